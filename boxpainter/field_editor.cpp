/*
 * Edits a short stretch of a caller's buffer on one screen line and interprets what was typed when
 * Enter ends it. edit_field saves the shared editor and view state, copies the characters into a
 * FieldEditor and starts its loop. There each command either moves the cursor or changes the
 * working copy, which is redrawn only after a change. Enter sends a copy through parse_entry, and
 * an error puts the cursor at the fault and keeps the loop going. The caller's buffer is written
 * only after a successful parse.
 */
#include "boxpainter/field_editor.h"

#include <algorithm>
#include <cstring>

#include "boxpainter/command_reader.h"
#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/status_lines.h"
#include "fullscreen/screen_service.h"
#include "platform/cp437.h"

namespace qel {
namespace {

using fullscreen::Byte;

using platform::cp437::kBlank;
constexpr Byte kQuote = '\'';

// The position of the last non-blank among the first n; 0 when all blank.
int last_non_blank(const FieldText& text, int n) {
    // Positions are 1-based, so 0 is free to mean an all-blank field.
    for (int p = n; p >= 1; --p) {
        if (text[static_cast<std::size_t>(p - 1)] != kBlank) return p;
    }
    return 0;
}

// Clamping keeps the address valid one step past the end: with p_ at 80, at(work, p_ + 1) is the
// last character, and the move that uses it has length 0.
Byte& at(FieldText& text, int p) {
    return text[static_cast<std::size_t>(std::clamp(p, 1, kFieldSize) - 1)];
}

// Keeps p_ within 1..n_ and everything in work beyond n_ blank. The caller fills work before
// run().
class FieldEditor {
  public:
    FieldEditor(int row, int col, int background, int foreground, int n)
        : row_(row), col_(col), background_(background), foreground_(foreground), n_(n) {}

    FieldText work;

    // Runs the editing loop; the result code.
    std::int16_t run() {
        const fullscreen::ResizeHandler on_resize(
            [this] {
                draw();
                show_position(0, p_);
                fullscreen::cursor_to(row_, col_ + p_ - 1);
            },
            fullscreen::ResizeHandler::Over::below);
        bool changed = true;
        for (;;) {
            if (changed) draw();
            show_position(0, p_);
            fullscreen::cursor_to(row_, col_ + p_ - 1);
            Command command = read_command();
            if (command == Command::click || command == Command::double_click ||
                command == Command::next_corner)
                command = Command::enter;
            if (command == Command::quit) command = Command::escape;
            if (command == Command::escape) return kFieldEsc;
            if (command == Command::enter) {
                // Stored before parsing, which rewrites its text; parsing a copy also leaves work
                // as typed when there is an error.
                editor().entry = work;
                int parsed = 0;
                FieldText parsed_text = work;
                const int error = parse_entry(parsed_text, parsed);
                if (error == 0) {
                    work = parsed_text;
                    editor().entry_length = static_cast<std::int16_t>(parsed);
                    return kFieldEnter;
                }
                // The error can lie one past the entry, so it may exceed the field's last column.
                p_ = std::min(error, n_);
                changed = false;
                continue;
            }
            changed = edit(command);
        }
    }

  private:
    void draw() {
        fullscreen::cursor_to(row_, col_);
        fullscreen::set_colour(background_, foreground_);
        fullscreen::write_field(work, 0, n_);
    }

    // One editing command; whether the field changed.
    bool edit(Command command) {
        switch (command) {
            case Command::step_left:
                p_ = std::max(1, p_ - 1);
                return false;
            case Command::step_right:
                p_ = p_ < n_ ? p_ + 1 : 1;
                return false;
            case Command::line_start:
                p_ = 1;
                return false;
            case Command::line_end:
                p_ = std::min(last_non_blank(work, n_) + 1, n_);
                return false;
            case Command::insert_toggle:
                toggle_insert();
                return false;
            case Command::backspace:
                if (p_ <= 1) return false;
                // Beyond the text, erase() finds nothing to remove and only the cursor moves.
                --p_;
                return erase();
            case Command::delete_char:
                return erase();
            case Command::blank_to_line_end:
                for (int p = p_; p <= n_; ++p) at(work, p) = kBlank;
                return true;
            case Command::typed_char:
                return put(static_cast<Byte>(editor().command_char));
            default:
                return false;
        }
    }

    bool erase() {
        const int t = last_non_blank(work, n_);
        if (p_ > t) return false;
        // With "abcd" and p_ = 2, t is 4: two bytes move left and position 4 is blanked, giving
        // "acd".
        std::memmove(&at(work, p_), &at(work, p_ + 1), static_cast<std::size_t>(t - p_));
        at(work, t) = kBlank;
        return true;
    }

    bool put(Byte ch) {
        if (editor().insert_on == 1) {
            if (at(work, n_) != kBlank) {
                refuse();  // the field is full
                return false;
            }
            // The last character is known to be blank here, so the shift loses no text.
            std::memmove(&at(work, p_ + 1), &at(work, p_), static_cast<std::size_t>(n_ - p_));
        }
        at(work, p_) = ch;
        if (p_ < n_) ++p_;
        return true;
    }

    int row_, col_, background_, foreground_, n_;
    int p_ = 1;
};

}  // namespace

// Unquoted text passes unchanged. Otherwise ' a ' in quotes yields three characters, blanks kept,
// and '41 42 without a closing quote yields the two bytes 41 and 42 hex.
int parse_entry(FieldText& text, int& parsed_length) {
    const int length = last_non_blank(text, kFieldSize);
    parsed_length = length;
    if (length == 0 || text[0] != kQuote) return 0;
    if (length == 1) return 2;
    // Tested before the hex form, so '41' is the text 41, not one byte. Two quotes alone give
    // length 0.
    if (at(text, length) == kQuote) {
        parsed_length = length - 2;
        std::memmove(text.data(), text.data() + 1, static_cast<std::size_t>(parsed_length));
        std::fill(text.begin() + parsed_length, text.end(), kBlank);
        return 0;
    }
    FieldText digits;
    int count = 0;
    for (int p = 2; p <= length; ++p) {
        const Byte ch = at(text, p);
        if (ch == kBlank) continue;
        if (!fullscreen::is_hex_digit(ch)) return p;
        digits[static_cast<std::size_t>(count++)] = ch;
    }
    // Two digits make a byte. For '414 the length is 4, so the error is position 5, where the
    // missing digit belongs.
    if (count % 2 != 0) return length + 1;
    fullscreen::field_case(digits, 0, static_cast<std::int16_t>(count), 2);
    text.fill(kBlank);
    fullscreen::field_from_hex(text, 0, digits, 0, static_cast<std::int16_t>(count));
    parsed_length = count / 2;
    return 0;
}

std::int16_t edit_field(int row, int col, int background, int foreground, fullscreen::Buf field,
                        int offset, int length) {
    // A field of 100 bytes with offset 60 leaves room for 40, even if length asks for 80.
    const int room = std::max(0, static_cast<int>(field.size()) - std::max(offset, 0));
    const int n = std::min({length, kFieldSize, room});
    // Leaves before any shared state is changed, so nothing needs restoring.
    if (n <= 0 || offset < 0) return kFieldEsc;
    EditorState& e = editor();
    ViewState& v = view();
    const std::int16_t saved_box_edit = v.box_edit;
    const std::int16_t saved_mode = v.mode;
    const std::int16_t saved_insert = e.insert_on;
    const Command saved_command = e.command;
    v.box_edit = 1;
    v.mode = kModeEdit;
    e.insert_on = 0;
    show_edit();

    FieldEditor editor_(row, col, background, foreground, n);
    editor_.work.fill(kBlank);
    std::memcpy(editor_.work.data(), field.data() + offset, static_cast<std::size_t>(n));
    const std::int16_t result = editor_.run();

    show_position(-1, 0);
    clear_edit();
    v.box_edit = saved_box_edit;
    v.mode = saved_mode;
    e.insert_on = saved_insert;
    // Tests the restored mode, so the indicator returns only if the caller was already editing.
    if (v.mode == kModeEdit) show_edit();
    e.command = saved_command;
    // Copies all n characters, so blanks after a shortened entry overwrite the old text.
    if (result == kFieldEnter)
        std::memcpy(field.data() + offset, editor_.work.data(), static_cast<std::size_t>(n));
    return result;
}

}  // namespace qel
