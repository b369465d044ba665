#include "boxpainter/editor_loop.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "boxpainter/blocks.h"
#include "boxpainter/box_drawing.h"
#include "boxpainter/command_reader.h"
#include "boxpainter/edit_history.h"
#include "boxpainter/edit_window.h"
#include "boxpainter/editor_handoff.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/emergency_copy.h"
#include "boxpainter/file_io.h"
#include "boxpainter/find_change.h"
#include "boxpainter/help_viewer.h"
#include "boxpainter/marking.h"
#include "boxpainter/menu.h"
#include "boxpainter/status_lines.h"
#include "boxpainter/typing.h"
#include "fullscreen/fields.h"
#include "fullscreen/key_input.h"
#include "fullscreen/screen_service.h"

namespace qel {
namespace {

constexpr int kModeView = 5;
constexpr int kModeEdit = 6;
constexpr std::int16_t kNextFile = 67;
constexpr std::int16_t kSwitchKindCommand = 77;  // Alt-B
constexpr std::int16_t kTypedChar = 44;
constexpr std::int16_t kUndoCommand = 85;  // Ctrl-Z
constexpr std::int16_t kRedoCommand = 87;  // Alt-Z

// The program state that ends the editor run; empty while it goes on.
using ExitState = std::optional<std::int16_t>;

bool edit_mode() {
    return view().mode == kModeEdit;
}
bool drawing_mode() {
    return view().mode >= 1 && view().mode <= 4;
}
bool binary_or_hex() {
    return file_list().keep_blanks == kBinaryFile || view().hex_view == 1;
}
bool plain_text_edit() {
    return file_list().keep_blanks == kTextFile && view().hex_view == 0 && view().box_edit == 0;
}

bool is_paste_file() {
    return fs::field_compare(program().file_name.bytes, 0, fs::as_bytes("PASTE        "), 0, 13) ==
           0;
}

void flag_error() {
    editor().error = true;
}

void redraw_window() {
    window_draw(view().top_line, editor().win_rows);
}

// A report over the window's first line, in the message colours, until
// the user answers with a key.
void show_report(const std::string& text) {
    std::array<fs::Byte, 80> line;
    line.fill(' ');
    const auto n = static_cast<std::int16_t>(std::min(text.size(), line.size()));
    fs::field_move(line, 0, fs::as_bytes(text), 0, n);
    fs::screen_call(3, editor().win_top, editor().win_left, 0);
    use_pair(kPairMessage);
    fs::screen_call(4, line, 0, n);
    std::int16_t byte = 0;
    fs::screen_call(26, byte);
    use_pair(kPairText);
}

// The start of a run; a result when the run ends at once.
ExitState start_run() {
    EditorState& e = editor();
    e.insert_on = 0;
    e.find_mode = 0;
    show_title();
    const std::int16_t status = file_list().status;
    if (!load_report(status).empty()) {
        if (status == kListNoMemory) redraw_window();
        show_report(load_report(status));
        if (status == kListNoMemory) {
            list_close(file_list());
            return kStateClose;
        }
    }
    if (const std::string kept = take_emergency_report(); !kept.empty()) show_report(kept);
    show_keys();
    redraw_window();
    set_limits();
    if (edit_mode()) show_edit();
    cursor_to_window();
    restore_cursor();
    show_indicator(0);
    show_position(view().cursor_line, view().cursor_col);
    return std::nullopt;
}

// Leaving edit mode on Esc or quit: the cursor goes back where edit mode
// began on a box, and view mode takes over.
void leave_edit_mode() {
    ViewState& v = view();
    EditorState& e = editor();
    if (v.restore_pending == 1) {
        v.cursor_line = e.saved_cursor_line;
        v.cursor_col = e.saved_cursor_col;
        if (v.top_line != e.saved_top_line || v.left_col != e.saved_left_col) {
            v.top_line = e.saved_top_line;
            v.left_col = e.saved_left_col;
            v.bottom_line = static_cast<std::int16_t>(v.top_line + e.win_rows - 1);
            v.right_col = static_cast<std::int16_t>(v.left_col + e.win_cols - 1);
            redraw_window();
        }
        cursor_to_window();
        show_position(v.cursor_line, v.cursor_col);
    }
    clear_edit();
    show_indicator(0);
    if (v.restore_pending == 1) {
        if (marked()) unmark_region();
        v.restore_pending = 0;
    }
    v.box_edit = 0;
    set_limits();
    v.mode = kModeView;
    show_keys();
    restore_cursor();
}

std::int16_t adapt_quit(std::int16_t c) {
    const ViewState& v = view();
    if (edit_mode()) {
        if (v.box_edit == 0 && marked()) return 30;
        if (binary_or_hex()) return c;
        leave_edit_mode();
        return 9;
    }
    if (drawing_mode()) return 9;
    return marked() ? 30 : c;
}

bool in(std::int16_t c, std::initializer_list<int> list) {
    for (int x : list) {
        if (c == x) return true;
    }
    return false;
}
bool between(std::int16_t c, int lo, int hi) {
    return c >= lo && c <= hi;
}

// The commands that edit mode keeps only in a plain text file, and those it drops.
std::int16_t adapt_for_mode(std::int16_t c) {
    if (edit_mode()) {
        const bool text_only =
            between(c, 15, 24) || in(c, {29, 30, 68, 71, 73, 86}) || between(c, 81, 84);
        if (text_only && !plain_text_edit()) return 0;
        if (between(c, 5, 9) || c == 12 || between(c, 25, 28) || between(c, 31, 36) ||
            between(c, 53, 55) || between(c, 64, 66) || c == 69) {
            return 0;
        }
        return c;
    }
    if (in(c, {41, 76, 77, 86})) return 0;
    if (drawing_mode() && (between(c, 15, 24) || between(c, 29, 37) || in(c, {62, 63}))) return 0;
    return c;
}

// The adaptation of a command to the mode and state, in its fixed order;
// a result when the run ends.
ExitState adapt(std::int16_t& c) {
    EditorState& e = editor();
    if (c == kNextFile) {
        if (program().mem.count < 2) {
            c = 0;
        } else {
            return kNextFile;
        }
    }
    if (c == 71 && is_paste_file()) c = 52;
    if (c == 64 || c == 65) c = edit_mode() ? 10 : (c == 64 ? 29 : 12);
    if (c == 12 && edit_mode()) c = 10;
    if (c == 10 || c == 52) c = adapt_quit(c);
    if (c == 15 || c == 16) {
        const bool jump = (view().mode == kModeView && !cursor_in_marked_region()) ||
                          (edit_mode() && view().box_edit == 0 && !cursor_in_marked_region()) ||
                          (edit_mode() && view().box_edit == 1);
        if (jump) c = c == 15 ? 46 : 45;
    }
    if (e.find_mode == 1) {
        if (in(c, {45, 16}))
            c = 58;
        else if (in(c, {46, 15, 47}))
            c = 57;
    } else if (e.find_mode >= 2) {
        if (in(c, {45, 16, 58}))
            c = 60;
        else if (e.find_mode == 2 && in(c, {46, 15, 47}))
            c = 61;
    }
    c = adapt_for_mode(c);
    if (!between(c, 57, 61)) find_end();
    if (in(c, {15, 16, 17, 18, 32, 33, 35, 36}) && !cursor_in_marked_region()) c = 0;
    if (c != kSwitchKindCommand || e.last_command != kSwitchKindCommand)
        e.kind_switch_confirmed = 0;
    e.last_command = c;
    return std::nullopt;
}

// Moves the window, the least it takes, so that it shows the cursor.
void bring_cursor_into_window() {
    ViewState& v = view();
    const EditorState& e = editor();
    const int top = std::clamp<int>(v.top_line, v.cursor_line - e.win_rows + 1, v.cursor_line);
    const int left = std::clamp<int>(v.left_col, v.cursor_col - e.win_cols + 1, v.cursor_col);
    if (top == v.top_line && left == v.left_col) return;
    v.top_line = static_cast<std::int16_t>(std::max(top, 1));
    v.left_col = static_cast<std::int16_t>(std::max(left, 1));
    v.bottom_line = static_cast<std::int16_t>(v.top_line + e.win_rows - 1);
    v.right_col = static_cast<std::int16_t>(v.left_col + e.win_cols - 1);
    redraw_window();
}

// E on a box's top left corner: the box's inside is the region edited.
void box_from_corner(std::int16_t c) {
    ViewState& v = view();
    EditorState& e = editor();
    const CharResult under = char_at(v.cursor_line, v.cursor_col);
    const BoxArms arms = arms_of(under.ch);
    if (under.status != 0 || arms.down == 0 || arms.right == 0) return;
    v.mark_first_line = v.mark_last_line = v.cursor_line;
    v.mark_first_col = v.mark_last_col = v.cursor_col;
    // A box without an inside (two lines tall or two columns wide) has
    // nothing to edit: it is refused as a failed trace is.
    if (trace_box(/*lenient=*/true) != 0 || v.mark_last_line - v.mark_first_line < 2 ||
        v.mark_last_col - v.mark_first_col < 2) {
        v.mark_first_line = v.mark_last_line = v.mark_first_col = v.mark_last_col = 0;
        shadow_discard();
        flag_error();
        return;
    }
    v.box_edit = 1;
    ++v.mark_first_line;
    --v.mark_last_line;
    ++v.mark_first_col;
    --v.mark_last_col;
    if (c != 12) return;
    v.restore_pending = 1;
    e.saved_cursor_line = v.cursor_line;
    e.saved_cursor_col = v.cursor_col;
    e.saved_top_line = v.top_line;
    e.saved_left_col = v.left_col;
    window_draw(v.mark_first_line - 1, v.mark_last_line - v.mark_first_line + 3);
    ++v.cursor_line;
    ++v.cursor_col;
    // A corner on the window's last line or column: the inside is brought
    // into view.
    bring_cursor_into_window();
    cursor_to_window();
    cursor_step(0);
}

// E in the marked region or on the ring around it: the region is edited.
void box_from_region() {
    ViewState& v = view();
    if (!marked() || v.cursor_line < v.mark_first_line - 1 ||
        v.cursor_line > v.mark_last_line + 1 || v.cursor_col < v.mark_first_col - 1 ||
        v.cursor_col > v.mark_last_col + 1)
        return;
    v.box_edit = 1;
    if (cursor_in_marked_region()) return;
    v.cursor_line = std::clamp(v.cursor_line, v.mark_first_line, v.mark_last_line);
    v.cursor_col = std::clamp(v.cursor_col, v.mark_first_col, v.mark_last_col);
    // From the ring on the window's edge the step inward may leave it.
    bring_cursor_into_window();
    cursor_to_window();
    cursor_step(0);
    flag_error();
}

// E and T: edit the text, inside a box when the cursor is on its top left
// corner or at the marked region.
void edit_text(std::int16_t c) {
    ViewState& v = view();
    // The hex and binary views show records, not a drawing: T has nothing
    // to hand over there, and their lines hold no box to edit inside. A
    // refused T leaves the view and the mode as they were.
    const bool records = binary_or_hex();
    if (c == 70 && records) {
        flag_error();
        return;
    }
    v.mode = kModeEdit;
    v.box_edit = 0;
    v.restore_pending = 0;
    if (!records) {
        box_from_corner(c);
        if (v.box_edit == 0) box_from_region();
    }
    if (c == 12) {
        set_limits();
        show_edit();
        show_keys();
        restore_cursor();
        return;
    }
    const std::int16_t handed = hand_to_editor();
    v.mode = kModeView;
    v.box_edit = 0;
    set_limits();
    clear_edit();
    show_keys();
    show_indicator(handed == kHandOffSurplus ? 1 : 0);
}

void switch_hex_view() {
    ViewState& v = view();
    EditorState& e = editor();
    v.hex_view = static_cast<std::int16_t>(1 - v.hex_view);
    if (v.hex_view == 1) {
        if (file_list().width == 16) {
            v.lines_per_record = 1;
            v.hex_digit = 1;
        } else {
            v.lines_per_record = 4;
            v.cursor_line = static_cast<std::int16_t>((v.cursor_line - 1) * 4 + 1);
        }
        e.hex_saved_cursor_type = fs::screen_call(3, 0, 0, 2);
    } else {
        const int sub = (v.cursor_line - 1) % v.lines_per_record;
        e.win_row = static_cast<std::int16_t>(std::max(1, e.win_row - sub));
        v.cursor_line = static_cast<std::int16_t>((v.cursor_line - 1) / v.lines_per_record + 1);
        v.lines_per_record = 1;
        v.hex_digit = 0;
        if (e.hex_saved_cursor_type > 0) fs::screen_call(3, 0, 0, e.hex_saved_cursor_type);
    }
    v.top_line = static_cast<std::int16_t>(std::max(1, v.cursor_line - e.win_row + 1));
    v.bottom_line = static_cast<std::int16_t>(v.top_line + e.win_rows - 1);
    redraw_window();
    set_limits();
    show_edit();
    cursor_to_window();
    cursor_step(0);
}

// A save that failed is reported in words and the window drawn again; the
// file stays open and modified.
bool save_ok_or_report(std::int16_t result) {
    if (result == kSaveOk) return true;
    show_report(save_report(result));
    redraw_window();
    restore_cursor();
    flag_error();
    return false;
}

// Alt-B: the same file again as binary, or as text.
void switch_file_kind() {
    ProgramState& p = program();
    RecordList& list = file_list();
    if (list.modified != 0) {
        EditorState& e = editor();
        const std::int16_t result = save_file(p, 4, e.kind_switch_confirmed);
        e.kind_switch_confirmed |= confirm_bit(result);
        if (!save_ok_or_report(result)) return;
    }
    const std::int16_t hex = list.view.hex_view;
    release_companions(p, list);
    list_close(list);
    p.file_kind = static_cast<std::int16_t>(kBinaryFile - list.keep_blanks);
    p.file_width = static_cast<std::int16_t>(p.file_kind == kBinaryFile ? 72 : 256);
    load_file(p, list, p.file_name.bytes);
    list.view.mode = kModeEdit;
    list.view.hex_view = hex;
    list.view.lines_per_record = static_cast<std::int16_t>(hex == 0 ? 1 : 4);
    set_limits();
    redraw_window();
    cursor_to_window();
    show_title();
    show_edit();
    show_position(view().cursor_line, view().cursor_col);
    restore_cursor();
}

bool inside_region(const ViewState& v) {
    return v.cursor_line >= v.mark_first_line && v.cursor_line <= v.mark_last_line &&
           v.cursor_col >= v.mark_first_col && v.cursor_col <= v.mark_last_col;
}

// Tab, Shift-Tab and Ctrl-Tab outside the hex and binary views. While a box
// is edited, a corner outside it is refused and the cursor stays, as for a
// step out of the box.
void jump_to_corner(std::int16_t c) {
    ViewState& v = view();
    const ViewState before = v;
    const std::int16_t top = v.top_line, left = v.left_col;
    if (next_corner(c) != 0) {
        flag_error();
        return;
    }
    const bool moved = v.top_line != top || v.left_col != left;
    if (v.box_edit == 1 && !inside_region(v)) {
        v = before;
        cursor_to_window();
        if (moved) redraw_window();
        restore_cursor();
        flag_error();
        return;
    }
    if (moved) redraw_window();
    cursor_step(0);
}

// The window shows the file as the history left it, the cursor where the
// change was.
void take_step(bool undo) {
    if (!(undo ? history_undo() : history_redo())) {
        flag_error();
        return;
    }
    ViewState& v = view();
    set_limits();
    if (position_allowed(v.cursor_line, v.cursor_col) != 0) {
        v.cursor_line =
            std::clamp<std::int16_t>(v.cursor_line, v.min_line, std::max(v.min_line, v.end_line));
        v.cursor_col = v.min_col;
    }
    bring_cursor_into_window();
    redraw_window();
    cursor_to_window();
    show_title();
    show_indicator(0);
    if (edit_mode()) show_edit();
    show_position(v.cursor_line, v.cursor_col);
    restore_cursor();
}

void type(std::int16_t c) {
    if (type_command(c) != 0) flag_error();
}

void step(std::int16_t c) {
    const int direction = c;  // 1 up, 2 down, 3 right, 4 left
    if (drawing_mode()) {
        draw_step(direction);
    } else {
        cursor_step(direction);
    }
}

ExitState dispatch(std::int16_t c) {
    ViewState& v = view();
    switch (c) {
        case 1:
        case 2:
            step(c);
            return std::nullopt;
        case 3:
        case 4:
            if (edit_mode()) {
                type(c);
            } else {
                step(c);
            }
            return std::nullopt;
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
            v.mode = static_cast<std::int16_t>(c - 4);
            if (c == 7) editor().command_char = char_at(v.cursor_line, v.cursor_col).ch;
            if (c == 8) editor().command_char = ' ';
            return std::nullopt;
        case 10:
        case 23:
        case 24:
        case 51:
        case 52:
        case 53:
        case 54:
        case 55:
        case 62:
        case 63:
        case 73:
        case 79:
        case 80: {
            editor().command = c;
            const std::int16_t result = menu_command();
            if (result != 0) return result;
            return std::nullopt;
        }
        case 11:
            show_help(edit_mode() ? 3 : 1);
            return std::nullopt;
        case 12:
        case 70:
            edit_text(c);
            return std::nullopt;
        case 13:
            if (edit_mode() && editor().insert_on == 1) {
                type(c);
            } else {
                cursor_jump(kJumpEnter);
            }
            return std::nullopt;
        case 14:
            if (edit_mode() && (editor().insert_on == 1 || v.hex_view == 1)) {
                flag_error();
            } else {
                pick_character();
            }
            return std::nullopt;
        case 25:
        case 26:
        case 27:
        case 28:
            draw_arrowhead(c);
            return std::nullopt;
        case 15:
        case 16:
        case 17:
        case 18:
            squeeze_block(c - 14);
            return std::nullopt;
        case 19:
        case 20:
        case 21:
        case 22:
            mark_step(c - 18);
            return std::nullopt;
        case 81:
        case 82:
        case 83:
        case 84:
            mark_repeat(c);
            return std::nullopt;
        case 29:
            mark_region();
            return std::nullopt;
        case 30:
            unmark_region();
            return std::nullopt;
        case 68:
            undo_squeeze();
            return std::nullopt;
        case 31:
        case 32:
        case 33:
        case 34:
        case 35:
        case 36:
            draw_region_command(c);
            return std::nullopt;
        case 37:
        case 50:
            if (edit_mode()) {
                type(c);
            } else {
                flag_error();
            }
            return std::nullopt;
        case 41:
        case 44:
            type(c);
            return std::nullopt;
        case 72:
        case 74:
        case 75:
        case 78:
            set_limits();
            type(c);
            return std::nullopt;
        case 38:
        case 39:
        case 42:
        case 43:
        case 48:
        case 49:
            cursor_jump(c);
            return std::nullopt;
        case 40:
            if (edit_mode()) {
                toggle_insert();
            } else {
                flag_error();
            }
            return std::nullopt;
        case 45:
        case 46:
        case 47:
            if (binary_or_hex()) {
                type(c);
            } else {
                jump_to_corner(c);
            }
            return std::nullopt;
        case 56:
        case 57:
        case 58:
        case 59:
        case 60:
        case 61:
            if (!find_and_show(c)) flag_error();
            return std::nullopt;
        case 71:
            program().file_name.set("PASTE");
            program().file_name.length = 5;
            return kStateOpen;
        case 76:
            if (v.box_edit == 0) switch_hex_view();
            return std::nullopt;
        case kSwitchKindCommand:
            if (v.box_edit == 1) {
                flag_error();
            } else {
                switch_file_kind();
            }
            return std::nullopt;
        case kUndoCommand:
        case kRedoCommand:
            take_step(c == kUndoCommand);
            return std::nullopt;
        default:
            // Every command without a meaning here.
            flag_error();
            return std::nullopt;
    }
}

void end_command(std::int16_t c) {
    EditorState& e = editor();
    if (e.error) {
        fs::screen_call(1);
        fs::key_flush();
        e.error = false;
    }
    if ((c >= 5 && c <= 9) || c == 12) show_keys();
}

// Typed characters on one line make one step, up to a blank; drawing steps
// in one mode and one direction make another.
StepRun run_of(std::int16_t c) {
    const ViewState& v = view();
    if (c == kTypedChar) return {1'000'000L + v.cursor_line, editor().command_char == ' '};
    if (c >= 1 && c <= 4 && drawing_mode()) return {2'000'000L + v.mode * 10L + c, false};
    return {};
}

struct Running {
    Running() { history_run(true); }
    ~Running() { history_run(false); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

}  // namespace

std::int16_t edit_file() {
    if (ExitState end = start_run()) return *end;
    const Running running;
    for (;;) {
        std::int16_t c = read_command();
        if (ExitState end = adapt(c)) return *end;
        history_begin(run_of(c));
        ExitState end = dispatch(c);
        history_end();
        end_command(c);
        if (end) return *end;
    }
}

}  // namespace qel
