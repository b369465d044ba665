/*
 * Sends lines or a block of columns out to a temporary text file, runs an editor on it and merges
 * what comes back into the current file. hand_to_editor drives it: the range and the editor are
 * chosen first, the lines go out through write_out, and read_back fetches them once the editor has
 * ended. Whole lines then go through put_lines_back, a block through lay_block_back. The list of
 * lines sent is kept until the end, since comparing it with the list read back helps decide
 * whether the text is touched at all. The view's marks, top line and cursor are shared state and
 * are adjusted after the merge, before the screen is redrawn.
 */
#include "boxpainter/editor_handoff.h"

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <string_view>

#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/status_lines.h"
#include "fullscreen/child_program.h"
#include "fullscreen/fields.h"
#include "fullscreen/host_form.h"
#include "fullscreen/key_input.h"
#include "fullscreen/screen_service.h"
#include "fullscreen/text_file.h"
#include "platform/disk.h"

namespace qel {
namespace {

using fullscreen::Byte;

constexpr std::string_view kTempName = "QELVDE.TMP";
constexpr int kRecordLength = kLineBufferSize;
constexpr int kMarginDigits = 5;  // the position field's number width
constexpr int kEditorNameLength = 80;

// A line with room for the two line-end bytes that text_write borrows.
using Line = std::array<Byte, kLineBufferSize + 2>;
using Lines = std::vector<std::string>;

std::string text_of(const Line& line, int length) {
    // The clamp turns a negative length, as a failed read may give, into an empty string and keeps
    // the copy inside the record part of the buffer.
    return std::string(reinterpret_cast<const char*>(line.data()),
                       static_cast<std::size_t>(std::clamp(length, 0, kLineBufferSize)));
}

std::string trimmed(std::string s) {
    // For an all-blank string find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // string is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Compares the bare program name without regard to case: "C:\BIN\vde.exe" loses its path, becomes
// "VDE.EXE" and then "VDE". The answer decides the file's text form and how run_editor builds the
// call.
bool is_vde(std::string_view program) {
    const auto cut = program.find_last_of("\\/:");
    std::string base = upper(cut == std::string_view::npos ? program : program.substr(cut + 1));
    for (const std::string_view ext : {".EXE", ".COM"}) {
        // The size test leaves a name that is nothing but an extension as it is.
        if (base.size() > ext.size() && base.ends_with(ext)) base.resize(base.size() - ext.size());
    }
    return base == "VDE";
}

// Splits at white space and knows no quoting, so a quoted path with a blank in it comes apart into
// two words.
std::vector<std::string> words_of(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The lines of the range as they go out.
Lines lines_out(const HandOffRange& r) {
    Lines out;
    for (int l = r.first_line; l <= r.last_line; ++l) {
        Line line;
        const LineResult read = line_read(l, line);
        if (read.status != 0) break;
        if (!r.block) {
            out.push_back(text_of(line, read.length));
            continue;
        }
        // Starting from blanks keeps the columns in place where a line ends inside the block. With
        // columns 5 to 10 and a line of length 7, columns 5 to 7 land in part[0] to part[2] and
        // the other three stay blank until trimmed drops them.
        std::string part(static_cast<std::size_t>(r.width), ' ');
        const int end = std::min<int>(read.length, r.last_col);
        for (int col = r.first_col; col <= end; ++col) {
            part[static_cast<std::size_t>(col - r.first_col)] = static_cast<char>(line[col - 1]);
        }
        out.push_back(trimmed(part));
    }
    return out;
}

std::array<Byte, 13> temp_name() {
    std::array<Byte, 13> name;
    // The name field is 13 bytes wide and blank-padded; the ten characters of the name leave three
    // blanks behind them.
    name.fill(' ');
    std::copy(kTempName.begin(), kTempName.end(), name.begin());
    return name;
}

bool write_out(const Lines& lines, std::int16_t form) {
    std::array<Byte, 13> name = temp_name();
    fullscreen::IoRecord io;
    // The status field carries the request into text_open, file type in the tens and access in the
    // units, and brings the outcome back, so it must be set before the call.
    io.status = fullscreen::kTypeText * 10 + fullscreen::kAccessOwn;
    io.length = kRecordLength;
    fullscreen::text_open(io, name);
    if (io.status != fullscreen::kFileOk) return false;
    fullscreen::text_set_form(io, form);
    bool ok = true;
    for (const std::string& text : lines) {
        Line line;
        std::copy(text.begin(), text.end(), line.begin());
        io.length = static_cast<std::int16_t>(text.size());
        fullscreen::text_write(io, line);
        // One failed write makes the whole result false, but the loop runs on so that the file is
        // still closed below.
        ok = ok && io.status == fullscreen::kFileOk;
    }
    fullscreen::text_close(io);
    return ok && io.status == 0;
}

// The file's lines, a line longer than a record being split into records
// as a load splits it. Nothing when the file cannot be read or holds more
// lines than a list takes.
std::optional<Lines> read_back() {
    std::array<Byte, 13> name = temp_name();
    fullscreen::IoRecord io;
    io.status = fullscreen::kTypeText * 10 + fullscreen::kAccessRead;
    io.length = kRecordLength;
    fullscreen::text_open(io, name);
    if (io.status != fullscreen::kFileOk) return std::nullopt;
    Lines lines;
    bool ok = true;
    for (;;) {
        Line line;
        fullscreen::text_read(io, line);
        if (io.status == fullscreen::kFileEnd) break;
        // A failed read that delivers nothing is the disk failing; one that
        // delivers bytes is a long line's first record.
        if ((io.status != fullscreen::kFileOk && io.length <= 0) || lines.size() >= kMaxRecords) {
            ok = false;
            break;
        }
        lines.push_back(text_of(line, io.length));
    }
    fullscreen::text_close(io);
    if (!ok) return std::nullopt;
    return lines;
}

// Queues the keystrokes ahead of the editor's start, so that they are waiting when it first reads
// the keyboard. The width goes in right-aligned over five places: 72 becomes three blanks, then 7
// and 2.
void margin_keys(int width) {
    fullscreen::key_stuff(0x18, 0x0F);
    fullscreen::key_stuff(0x13, 'R');
    std::string digits = std::to_string(width);
    if (digits.size() < kMarginDigits) digits.insert(0, kMarginDigits - digits.size(), ' ');
    for (const char d : digits) {
        // On the PC keyboard the digit row runs 1 to 9 and then 0, with scan codes 2 to 10 and 11,
        // so '7' gives 8 and '0' needs its own case.
        const int scan = d == ' ' ? 0x39 : d == '0' ? 11 : d - '1' + 2;
        fullscreen::key_stuff(scan, d);
    }
    fullscreen::key_stuff(0x1C, 0x0D);
}

int run_editor(const EditorCommand& editor_command) {
    std::vector<Byte> program(editor_command.program.begin(), editor_command.program.end());
    program.push_back(' ');
    std::array<Byte, 13> argument = temp_name();
    if (editor_command.vde) {
        std::array<Byte, 3> option = {'/', 'A', ' '};
        return fullscreen::run_program(program, argument, option);
    }
    return fullscreen::run_program_on(program, editor_command.words, argument);
}

std::string text_of(int line) {
    Line buffer;
    const LineResult read = line_read(line, buffer);
    return {reinterpret_cast<const char*>(buffer.data()),
            static_cast<std::size_t>(std::max<int>(read.length, 0))};
}

// Whole lines. Those at the range's start and end that came back as they
// went keep their records, so that a save writes their bytes as they were
// read (trailing blanks, line ends); the new lines for the rest go in
// after it before its old lines go, so that a failure on the way can take
// them out again. False, with the text as it was, when the lines do not
// fit.
bool put_lines_back(const HandOffRange& r, const Lines& lines) {
    const int old_count = r.last_line - r.first_line + 1;
    // The count is the one after the exchange: a file of 100 lines where 5 come back as 8 ends at
    // 103.
    if (file_list().count - old_count + static_cast<int>(lines.size()) > kMaxRecords) return false;
    int first = r.first_line, last = r.last_line;
    std::size_t from = 0, to = lines.size();
    for (; first <= last && from < to && text_of(first) == lines[from]; ++from) ++first;
    // The same bounds stop both scans, so no line is matched from both ends. If A A comes back as
    // a single A, the first A is kept and the second remains to be deleted.
    for (; first <= last && from < to && text_of(last) == lines[to - 1]; --to) --last;
    int inserted = 0;
    for (std::size_t i = from; i < to; ++i) {
        const std::string& text = lines[i];
        Line line;
        line.fill(' ');
        std::copy(text.begin(), text.end(), line.begin());
        if (line_insert(last + 1 + inserted, line, static_cast<int>(text.size())) != kListOk) {
            while (inserted-- > 0) line_delete(last + 1);
            return false;
        }
        ++inserted;
    }
    // Here too the number stays at first while i merely counts the old lines.
    for (int i = first; i <= last; ++i) line_delete(first);
    return true;
}

// A block: its columns blanked, the file's lines laid into them, and the
// lines beyond the block's last line into the paste buffer.
std::int16_t lay_block_back(const HandOffRange& r, const Lines& lines) {
    for (int l = r.first_line; l <= r.last_line; ++l) {
        Line line;
        const LineResult read = line_read(l, line);
        // A line that ends before the block has nothing to blank and is not written, so its record
        // stays as it is.
        if (read.status != 0 || read.length < r.first_col) continue;
        std::fill(line.begin() + r.first_col - 1, line.begin() + r.last_col, Byte{' '});
        // Written with its old length, so blanking does not lengthen the line. This pass also
        // covers rows for which no line came back: they stay blank.
        line_write(l, line, read.length);
    }
    std::int16_t result = kHandOffDone;
    RecordList& pst = program().pst;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Text the editor made wider than the block is cut here, so it cannot run into the columns
        // to the right.
        const std::string text = lines[i].substr(0, static_cast<std::size_t>(r.width));
        const int l = r.first_line + static_cast<int>(i);
        if (l > r.last_line) {
            // The paste buffer is cleared at the first surplus line and not before, so its old
            // contents survive when the lines fit the block.
            if (result == kHandOffDone) {
                list_clear(pst);
                pst.width = static_cast<std::int16_t>(r.width);
                result = kHandOffSurplus;
            }
            pst.status = 0;
            pst.length = static_cast<std::int16_t>(text.size());
            list_write(pst, fullscreen::as_bytes(text));
            if (pst.status != kListOk) break;
            continue;
        }
        Line line;
        const LineResult read = line_read(l, line);
        if (read.status != 0) continue;
        std::fill(line.begin() + r.first_col - 1, line.begin() + r.last_col, Byte{' '});
        std::copy(text.begin(), text.end(), line.begin() + r.first_col - 1);
        // A line shorter than the block's right edge grows to it: with columns 5 to 10, a line of
        // length 7 becomes 10 long. A longer one keeps its length and what stands right of the
        // block.
        line_write(l, line, std::max<int>(read.length, r.last_col));
    }
    return result;
}

std::int16_t moved(int position, int by) {
    return static_cast<std::int16_t>(std::max(position + by, 1));
}

// Whole lines that came back more or fewer: what lies after the range
// follows them.
void follow_line_difference(const HandOffRange& r, int difference) {
    ViewState& v = view();
    if (r.first_line < v.top_line) {
        v.top_line = moved(v.top_line, difference);
        v.bottom_line = static_cast<std::int16_t>(v.top_line + editor().win_rows - 1);
        v.cursor_line = moved(v.cursor_line, difference);
    }
    if (v.mark_first_line == 0) return;
    v.mark_last_line = static_cast<std::int16_t>(v.mark_last_line + difference);
    if (v.mark_last_line < v.mark_first_line) {
        v.mark_first_line = v.mark_last_line = v.mark_first_col = v.mark_last_col = 0;
    }
}

void unmark_block() {
    ViewState& v = view();
    // A first line of 0 is what the rest of the code tests for "nothing marked"; the other three
    // are cleared with it.
    v.mark_first_line = v.mark_last_line = v.mark_first_col = v.mark_last_col = 0;
}

void refresh_screen() {
    set_limits();
    window_draw(view().top_line, editor().win_rows);
    cursor_to_window();
    show_title();
    show_keys();
    show_indicator(0);
    show_position(view().cursor_line, view().cursor_col);
    restore_cursor();
}

}  // namespace

HandOffRange hand_off_range() {
    const ViewState& v = view();
    HandOffRange r;
    // Marks whose columns do not span at least two count as whole lines, so a block one column
    // wide is not handed out as a block.
    if (v.mark_first_line != 0 && v.mark_first_col < v.mark_last_col) {
        r.block = true;
        r.first_line = v.mark_first_line;
        r.last_line = v.mark_last_line;
        r.first_col = std::clamp<int>(v.mark_first_col, 1, kLineBufferSize);
        r.last_col = std::clamp<int>(v.mark_last_col, r.first_col, kLineBufferSize);
        r.width = r.last_col - r.first_col + 1;
        return r;
    }
    if (v.mark_first_line != 0) {
        r.first_line = v.mark_first_line;
        r.last_line = v.mark_last_line;
    } else {
        r.last_line = file_list().count;
    }
    for (int l = r.first_line; l <= r.last_line; ++l) {
        Line line;
        const LineResult read = line_read(l, line);
        if (read.status != 0) break;
        // Starts from the default of 72, so short text still gets that margin and longer lines
        // widen it.
        r.width = std::max<int>(r.width, read.length);
    }
    return r;
}

EditorCommand chosen_editor() {
    EditorCommand command;
    std::array<Byte, kEditorNameLength> name;
    fullscreen::editor_name(name, kEditorNameLength);
    const int length = std::max<int>(fullscreen::field_name_length(name), 0);
    const std::string named(reinterpret_cast<const char*>(name.data()),
                            static_cast<std::size_t>(std::min(length, kEditorNameLength)));
    if (fullscreen::screen_state().editor_named && !named.empty()) {
        command.program = named;
    } else {
        for (const char* variable : {"VISUAL", "EDITOR"}) {
            std::vector<std::string> words = words_of(platform::disk::env(variable).value_or(""));
            // A variable that is unset or holds nothing but blanks falls through to the next one.
            if (words.empty()) continue;
            command.program = words.front();
            command.words.assign(words.begin() + 1, words.end());
            break;
        }
        if (command.program.empty()) command.program = named.empty() ? "vde" : named;
    }
    command.vde = is_vde(command.program);
    // run_editor gives this editor its own option instead, so words from the environment are
    // dropped.
    if (command.vde) command.words.clear();
    return command;
}

std::int16_t hand_to_editor() {
    const ViewState& v = view();
    EditorState& e = editor();
    // A binary record may hold line ends, and the hex view shows digits:
    // neither would come back as it went.
    if (file_list().file_kind() == FileKind::binary || v.hex_view == 1) {
        // The refusal is told by the error flag alone, for which the command loop beeps; the
        // result stays kHandOffDone.
        e.error = true;
        return kHandOffDone;
    }
    const HandOffRange range = hand_off_range();
    const EditorCommand command = chosen_editor();
    const Lines sent = lines_out(range);
    // A host editor is given the text as the host writes text; the DOS
    // editor gets the code page and CR LF.
    const std::int16_t form = command.vde ? fullscreen::kFormNew : fullscreen::kFormUnix;
    if (!write_out(sent, form)) {
        e.error = true;
        return kHandOffNoFile;
    }
    // Taken after write_out, so that writing the file here does not count as a change by the
    // editor.
    const platform::disk::FileVersion before = platform::disk::file_version(kTempName);

    fullscreen::suspend_screen();
    margin_keys(range.width);
    const int exit_code = run_editor(command);
    fullscreen::resume_screen();
    const platform::disk::FileVersion after = platform::disk::file_version(kTempName);

    const std::optional<Lines> back = read_back();
    std::int16_t result = kHandOffDone;
    if (!back) {
        e.error = true;
        result = kHandOffNoFile;
    } else if (exit_code < 0) {
        // An exit code above 0 matches no branch: the edited lines are dropped without an error.
        e.error = true;  // the editor could not be started
    } else if (exit_code == 0 && (before != after || *back != sent)) {
        const int difference =
            static_cast<int>(back->size()) - (range.last_line - range.first_line + 1);
        if (range.block) {
            result = lay_block_back(range, *back);
            if (difference != 0) unmark_block();
        } else if (put_lines_back(range, *back)) {
            if (difference != 0) follow_line_difference(range, difference);
        } else {
            e.error = true;
        }
    }
    // Reached on every path once the editor has run, failures included, since the screen was given
    // up to it.
    refresh_screen();
    return result;
}

}  // namespace qel
