/*
 * Carries out the editing commands on the file in view, working on the state shared through view()
 * and editor(). type_command brings limits and hex position up to date, refuses what the view or
 * file kind does not allow, and hands over to one function per command. Text edits read a line
 * into a fixed buffer, change it and write it back, while inserts and deletes in a binary file go
 * through the byte stream. Changes to the line structure rest on split and join, which work on
 * whole lines or, in box edit, on the region's columns. The mark follows from the cursor's
 * position, so the order of edit, mark and cursor step matters.
 */
#include "boxpainter/typing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "boxpainter/byte_stream.h"
#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/status_lines.h"
#include "boxpainter/view_rules.h"
#include "platform/cp437.h"

namespace qel {
namespace {

using fullscreen::Byte;
using Line = std::array<Byte, kLineBufferSize>;

using platform::cp437::kBlank;
// split and join may also hand on a status of the line store, so their callers test against 0 and
// not against kRefused.
constexpr std::int16_t kDone = 0;
constexpr std::int16_t kRefused = 1;

bool binary_file() {
    return file_list().file_kind() != FileKind::text;
}
bool box_edit() {
    return view().box_edit == 1;
}
// In the four-line view this relies on type_command having set hex_digit from the cursor's line;
// in the dump view tab() and the cursor steps keep it.
bool on_digits() {
    return hex_view() && (view().hex_digit == 1 || view().hex_digit == 2);
}
bool on_empty_line() {
    return four_line_view() && view().hex_digit == 3;
}
// Display lines past the last record hold no data; writing there would
// add records.
bool has_record(int line) {
    return record_of(line) <= file_list().count;
}

// The end column: just after the last byte on a byte line, while that is
// still inside the area.
int end_column(int line) {
    // With max_col 80, a line of 10 bytes gives 11 and one of 80 gives 80. A digit line of 10
    // gives 10, because a digit needs an existing byte to belong to.
    const int length = line_length(line);
    return is_byte_line(line) && length < view().max_col ? length + 1 : length;
}

Byte upper(Byte ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<Byte>(ch - 'a' + 'A') : ch;
}

// Columns count from 1. A column outside the buffer is drawn to its first or last byte, which
// keeps single accesses inside the array; a block copy starting here must still bound its own
// length.
Byte& at_col(Line& line, int col) {
    return line[static_cast<std::size_t>(std::clamp(col, 1, kLineBufferSize) - 1)];
}

void redraw_from(int line) {
    const ViewState& v = view();
    // Lines above the window need no drawing, so the start is moved down to its top line; a start
    // below the window draws nothing.
    const int first = std::max<int>(line, v.top_line);
    if (first > v.bottom_line) return;
    window_draw(first, v.bottom_line - first + 1);
}

// The cursor's line, or in a hex view all the display lines of its record.
void redraw_cursor_line() {
    const int line = view().cursor_line;
    if (hex_view()) {
        window_draw(record_first_line(line), lines_per_record());
    } else {
        window_draw(line, 1);
    }
}

// Puts the cursor in column `col` of its line, shifting the window when
// the column is outside it.
void cursor_to_column(int col) {
    ViewState& v = view();
    const EditorState& e = editor();
    v.cursor_col = to16(col);
    if (col < v.left_col || col > v.right_col) {
        // Taking at least win_cols as the right edge keeps the left edge at 1 or more. With 80
        // window columns, column 100 gives 21 to 100 and column 5 gives 1 to 80.
        v.right_col = to16(std::max<int>(col, e.win_cols));
        v.left_col = to16(v.right_col - e.win_cols + 1);
        window_draw(v.top_line, e.win_rows);
    }
    cursor_to_window();
    cursor_step(0);
}

void unmark_all() {
    ViewState& v = view();
    v.mark_first_line = v.mark_last_line = v.mark_first_col = v.mark_last_col = 0;
}

// The marked region follows a line added (+1) or removed (-1) at the
// cursor line.
void follow_lines(int delta) {
    ViewState& v = view();
    // In box edit lines move only inside the region, so the region itself stays where it is.
    if (box_edit() || v.mark_first_line == 0) return;
    const int line = v.cursor_line;
    // A line added at the region's first line pushes the region down, but one removed there only
    // shortens it: 5 to 8 becomes 6 to 9 or 5 to 7.
    const bool first_moves = line < v.mark_first_line || (line == v.mark_first_line && delta > 0);
    if (line <= v.mark_last_line) v.mark_last_line = to16(v.mark_last_line + delta);
    if (first_moves) v.mark_first_line = to16(v.mark_first_line + delta);
    // Removing the only marked line leaves the last line before the first, which means that
    // nothing is marked any more.
    if (v.mark_first_line > v.mark_last_line) unmark_all();
}

// The marked region follows a character inserted (+1) or deleted (-1) at
// the cursor, on a region of the cursor's line alone.
void follow_chars(int delta) {
    ViewState& v = view();
    if (box_edit() || v.mark_first_line == 0) return;
    if (v.mark_first_line != v.cursor_line || v.mark_last_line != v.cursor_line) return;
    if (v.cursor_col > v.mark_last_col) return;
    // The same rule as for lines: with columns 10 to 12 marked, an insert at 10 gives 11 to 13 and
    // a delete at 10 gives 10 to 11.
    const bool first_moves =
        v.cursor_col < v.mark_first_col || (v.cursor_col == v.mark_first_col && delta > 0);
    v.mark_last_col = to16(v.mark_last_col + delta);
    if (first_moves) v.mark_first_col = to16(v.mark_first_col + delta);
    if (v.mark_first_col > v.mark_last_col) unmark_all();
}

// The last column of line at or before `last` (and not before `first`)
// that is not blank; 0 when they all are.
int last_non_blank(const Line& line, int first, int last) {
    // An empty range, with `last` below `first`, gives 0 as well; split relies on that at column
    // 1.
    for (int col = last; col >= first; --col) {
        if (line[static_cast<std::size_t>(col - 1)] != kBlank) return col;
    }
    return 0;
}

// Copies the region's columns of line `from` into line `to`.
void copy_region_part(int from, int to) {
    const ViewState& v = view();
    Line source, target;
    line_read(from, source);
    const int length = line_read(to, target).length;
    for (int col = v.mark_first_col; col <= v.mark_last_col; ++col)
        at_col(target, col) = at_col(source, col);
    // The target's columns outside the region are written back as read, and a shorter line grows
    // to the region's last column.
    line_write(to, target, std::max<int>(length, v.mark_last_col));
}

void blank_region_part(int line) {
    const ViewState& v = view();
    Line buffer;
    const int length = line_read(line, buffer).length;
    for (int col = v.mark_first_col; col <= v.mark_last_col; ++col) at_col(buffer, col) = kBlank;
    line_write(line, buffer, length);
}

// `removed` tells the caller to move the mark with follow_lines; it stays false when text moved
// but the number of lines did not change.
struct JoinResult {
    std::int16_t status = kDone;
    bool removed = false;  // a line of the file went
};

// Outside box edit the tail is inserted as a new line before the old line is cut, so a failed
// insert leaves the text as it was. In box edit the region's lines move down by one and no line is
// added to the file, so `added` stays false.
std::int16_t split(int line, int col, bool& added) {
    added = false;
    ViewState& v = view();
    // One column past the buffer is allowed: it splits just after a full line and moves nothing.
    col = std::clamp(col, 1, kLineBufferSize + 1);
    if (!box_edit()) {
        if (!has_record(line)) return kDone;  // nothing after the text to move down
        Line buffer, tail;
        tail.fill(kBlank);
        const int length = line_read(line, buffer).length;
        // Splitting a line of 10 bytes at column 4 moves 7 bytes and leaves 3; a column past the
        // text gives 0 and opens an empty line.
        const int moved = std::max(0, length - col + 1);
        if (moved > 0) std::memcpy(tail.data(), &at_col(buffer, col), moved);
        const std::int16_t status = line_insert(line + 1, tail, moved);
        if (status != 0) return status;
        if (moved > 0) {
            std::fill(buffer.begin() + (col - 1), buffer.end(), kBlank);
            if (line_write(line, buffer, col - 1) != 0) {
                // The tail is still in the old line when the cut fails, so the inserted copy has
                // to go again or the text would stand there twice.
                line_delete(line + 1);
                return kRefused;
            }
        }
        // No text left above the split: the line end goes down with the
        // rest, and the line opened above is the new one.
        if (last_non_blank(buffer, 1, col - 1) == 0) {
            set_line_end(line + 1, line_end_of(line));
            set_line_end(line, 0);
        }
        added = true;
        return kDone;
    }
    const int last = v.mark_last_line;
    // The split needs a line below it inside the region, so the region's last line cannot be
    // split.
    if (line >= last || line < v.mark_first_line) return kRefused;
    // The last line's part is overwritten by the shift, so it has to be blank or its text would be
    // lost.
    if (rect_blank(last, last, v.mark_first_col, v.mark_last_col) != 0) return kRefused;
    for (int j = last - 1; j >= line + 1; --j) copy_region_part(j, j + 1);
    Line here, below;
    const int here_length = line_read(line, here).length;
    const int below_length = line_read(line + 1, below).length;
    // The tail starts at the region's first column and blanks fill the rest. In columns 10 to 20,
    // a split at 15 moves 15 to 20 into 10 to 15 and blanks 16 to 20.
    for (int k = 0; k <= v.mark_last_col - v.mark_first_col; ++k) {
        const int from = col + k;
        at_col(below, v.mark_first_col + k) = from <= v.mark_last_col ? at_col(here, from) : kBlank;
    }
    line_write(line + 1, below, std::max<int>(below_length, v.mark_last_col));
    for (int c = col; c <= v.mark_last_col; ++c) at_col(here, c) = kBlank;
    line_write(line, here, here_length);
    return kDone;
}

// Moves as much of `line` up as fits from `col` on; what does not fit moves to the start of
// `line`, which then stays. If all of it fits, the line is deleted or, in box edit, the region's
// lines below close the gap.
JoinResult join(int line, int& col) {
    ViewState& v = view();
    Line above, here;
    if (!box_edit()) {
        if (line <= 1) return {kRefused};
        const int above_length = line_read(line - 1, above).length;
        if (above_length >= kLineBufferSize) return {kRefused};
        if (col == -1) col = above_length + 1;
        col = std::clamp(col, 1, kLineBufferSize);
        if (!has_record(line)) return {};  // nothing to pull up
        const int length = line_read(line, here).length;
        const int fit = std::min(length, kLineBufferSize - col + 1);
        // Whatever stood in the upper line from `col` on is dropped. delete_line uses this, with
        // `col` at min_col, to put the next line in place of the deleted one.
        std::fill(above.begin() + (col - 1), above.end(), kBlank);
        if (fit > 0) std::memcpy(&at_col(above, col), here.data(), fit);
        const int joined = std::min(length + col - 1, kLineBufferSize);
        const std::int16_t status = line_write(line - 1, above, joined);
        if (status != 0) return {status};
        // With 30 bytes to join and room for 20, the first 20 go up and the other 10 move to the
        // start of this line, so no line is removed.
        if (fit < length) {
            std::memmove(here.data(), here.data() + fit, length - fit);
            line_write(line, here, length - fit);
            return {};
        }
        // Pulled up onto an empty line, the text keeps its own line end.
        if (above_length == 0) set_line_end(line - 1, line_end_of(line));
        // Only now may the line go, because its line end may have been read just before.
        line_delete(line);
        return {kDone, true};
    }
    const int first_col = v.mark_first_col;
    const int last_col = v.mark_last_col;
    // The region's first line has nothing above it inside the region to join to.
    if (line <= v.mark_first_line || line > v.mark_last_line) return {kRefused};
    const int above_length = line_read(line - 1, above).length;
    const int above_last = last_non_blank(above, first_col, last_col);
    // Text in the region's last column leaves no room to append, even when the caller names a
    // column.
    if (above_last == last_col) return {kRefused};
    v.region_width = to16(last_col - first_col + 1);
    if (col == -1) col = above_last == 0 ? first_col : above_last + 1;
    col = std::clamp(col, first_col, last_col);
    const int length = line_read(line, here).length;
    const int here_last = last_non_blank(here, first_col, last_col);
    // `part` counts up to the last non-blank byte, so trailing blanks never force a remainder to
    // stay behind.
    const int part = here_last == 0 ? 0 : here_last - first_col + 1;
    const int room = last_col - col + 1;
    for (int k = 0; k < room; ++k)
        at_col(above, col + k) = k < part ? at_col(here, first_col + k) : kBlank;
    line_write(line - 1, above, std::max(above_length, col - 1 + std::min(part, room)));
    // In columns 10 to 20 with the upper text ending at 14, `room` is 6. Of a part of 8, 6 bytes
    // go up, the other 2 move to columns 10 and 11, and the rest turns blank.
    if (part > room) {
        for (int k = 0; k < v.region_width; ++k) {
            const int from = first_col + room + k;
            at_col(here, first_col + k) = k < part - room ? at_col(here, from) : kBlank;
        }
        line_write(line, here, length);
        return {};
    }
    // From the top down, so that each line is read before it is overwritten; the last line has
    // nothing below it to take and is blanked.
    for (int j = line; j < v.mark_last_line; ++j) copy_region_part(j + 1, j);
    blank_region_part(v.mark_last_line);
    return {};
}

std::int16_t move_right(bool after_low_digit) {
    ViewState& v = view();
    const int e = end_column(v.cursor_line);
    // On the high digit of the last byte the low digit still follows, so the column alone does not
    // tell that the line is at its end.
    const bool high_digit =
        dump_view() && v.hex_digit == 1 && v.cursor_col <= line_length(v.cursor_line);
    if (v.cursor_col < e || high_digit) {
        cursor_step(kRight);
        return kDone;
    }
    // On to the start of the next line or record, whole or not at all.
    const int down = after_low_digit ? lines_per_record() - 1 : lines_per_record();
    // Both tests come before any cursor movement, so a refused wrap leaves the cursor where it
    // was.
    if (v.cursor_line > v.max_line - lines_per_record()) return kRefused;
    if (position_allowed(v.cursor_line + down, v.min_col) != 0) return kRefused;
    cursor_jump(Command::line_start);
    for (int i = 0; i < down; ++i) cursor_step(kDown);
    return kDone;
}

std::int16_t move_left() {
    ViewState& v = view();
    const bool low_digit = dump_view() && v.hex_digit == 2;
    if (v.cursor_col > v.min_col || low_digit) {
        cursor_step(kLeft);
        return kDone;
    }
    if (v.cursor_line - lines_per_record() < v.min_line) return kRefused;
    // Up first, then to the line end, because the end wanted is that of the line reached.
    for (int i = 0; i < lines_per_record(); ++i) cursor_step(kUp);
    cursor_jump(Command::line_end);
    return kDone;
}

// Where the cursor goes after a character was typed in a hex view.
void move_on_after_typing() {
    const ViewState& v = view();
    // Each byte takes two digits in the four-line view: after the high one the cursor goes down to
    // the low one, and after that up and right to the next byte's high digit.
    if (four_line_view() && v.hex_digit == 1) {
        cursor_step(kDown);
    } else if (four_line_view() && v.hex_digit == 2) {
        if (v.cursor_col < end_column(v.cursor_line)) {
            cursor_step(kUp);
            cursor_step(kRight);
        } else {
            move_right(/*after_low_digit=*/true);  // at the end of the last record it stays
        }
    } else {
        move_right(false);
    }
}

// The character takes one of three ways: into the byte stream when inserting in a binary file,
// into a line whose tail is shifted right when inserting in text, or over what is there. The
// cursor moves on only after the write has succeeded.
std::int16_t type_char(Byte ch) {
    ViewState& v = view();
    const EditorState& e = editor();
    if (on_digits()) {
        if (!fullscreen::is_hex_digit(ch)) return kRefused;
        ch = upper(ch);
    }
    // Digits can only be overwritten, since inserting one would add half a byte.
    if (on_empty_line() || (on_digits() && e.insert_on == 1)) return kRefused;
    if (v.cursor_col < 1 || v.cursor_col > v.max_col) return kRefused;
    // A text file holds no line end inside a line: it would come back as
    // two lines, or lose the byte.
    if (!on_digits() && !line_can_hold(ch)) return kRefused;
    Line buffer;
    const LineResult read = line_read(v.cursor_line, buffer);
    if (read.status != 0) return kRefused;
    int length = read.length;
    if (on_digits() && v.cursor_col > length) return kRefused;  // no byte to show digits of

    if (e.insert_on == 1 && binary_file()) {
        // The stream counts offsets within the record from 0, the cursor its columns from 1.
        if (stream_insert(record_of(v.cursor_line), v.cursor_col - 1, ch) != 0) return kRefused;
        set_limits();
        redraw_from(record_first_line(v.cursor_line));
        move_right(false);
        return kDone;
    }
    bool inserted = false;
    if (e.insert_on == 1) {
        // An insert needs a free last column. In box edit a blank there counts as free, since
        // losing it costs no text.
        if (length >= v.max_col && !(box_edit() && at_col(buffer, v.max_col) == kBlank))
            return kRefused;
        // With 10 bytes, the cursor at column 4 and max_col 80, `end` is 11: the 7 bytes from
        // column 4 move to 5 to 11 and the length becomes 11. With the cursor at or past `end`
        // there is nothing to shift.
        const int end = end_column(v.cursor_line);
        if (v.cursor_col < end) {
            std::memmove(&at_col(buffer, v.cursor_col + 1), &at_col(buffer, v.cursor_col),
                         end - v.cursor_col);
            length = std::max(length, end);
        }
        inserted = true;
    }
    // The dump view's line holds the byte itself, so a digit replaces half of it: C typed on the
    // high digit of hex 41 gives C1. In the four-line view the digit is written as a character
    // into the digit line.
    if (dump_view() && on_digits()) {
        Byte& byte = at_col(buffer, v.cursor_col);
        const int digit = fullscreen::hex_digit_value(ch);
        byte = v.hex_digit == 1 ? static_cast<Byte>(digit << 4 | (byte & 0x0F))
                                : static_cast<Byte>((byte & 0xF0) | digit);
    } else {
        at_col(buffer, v.cursor_col) = ch;
    }
    // Typing past the end lengthens the line to the cursor: column 15 of a 10-byte line makes it
    // 15 long.
    length = std::max<int>(length, v.cursor_col);
    if (line_write(v.cursor_line, buffer, length) != 0) return kRefused;
    // Must come before the cursor moves, since follow_chars compares the mark with the column
    // typed in.
    if (inserted) follow_chars(+1);
    set_limits();
    redraw_cursor_line();
    if (hex_view()) {
        move_on_after_typing();
    } else if (v.cursor_col < v.max_col) {
        // The last column keeps the cursor: there is nowhere right to go.
        cursor_step(kRight);
    }
    return kDone;
}

// Deletes the character under the cursor, which is there.
std::int16_t delete_under_cursor() {
    ViewState& v = view();
    if (binary_file()) {
        if (stream_delete(record_of(v.cursor_line), v.cursor_col - 1) != 0) return kRefused;
        set_limits();
        follow_chars(-1);
        // Later bytes of the file have moved too, so everything from this record to the bottom of
        // the window is drawn again.
        redraw_from(record_first_line(v.cursor_line));
        cursor_to_window();
        cursor_step(0);
        return kDone;
    }
    Line buffer;
    int length = line_read(v.cursor_line, buffer).length;
    // In box edit the gap closes only up to max_col and text to the right stays put: with max_col
    // 20, a delete at 12 moves 13 to 20 into 12 to 19 and blanks 20.
    const int w = box_edit() ? v.max_col : length;
    const int col = v.cursor_col;
    if (col < w) std::memmove(&at_col(buffer, col), &at_col(buffer, col + 1), w - col);
    if (col <= w) at_col(buffer, w) = kBlank;
    // A line reaching beyond max_col keeps its length, because its end did not move.
    if (col <= length && length <= v.max_col) --length;
    if (line_write(v.cursor_line, buffer, length) != 0) return kRefused;
    follow_chars(-1);
    set_limits();
    redraw_cursor_line();
    cursor_step(0);
    return kDone;
}

std::int16_t del() {
    ViewState& v = view();
    if (on_empty_line()) return kRefused;
    // A character under the cursor goes, the last one of a full line too.
    if (v.cursor_col <= line_length(v.cursor_line)) return delete_under_cursor();
    // Nothing follows the last line, so this counts as done and not as refused.
    if (v.cursor_line >= v.max_line) return kDone;
    if (hex_view() || binary_file()) return kRefused;
    int col = v.cursor_col;
    // The next line's text comes up to the cursor's column, even where that lies past the end of
    // this line's text.
    const JoinResult joined = join(v.cursor_line + 1, col);
    if (joined.status != 0) return kRefused;
    if (joined.removed) follow_lines(-1);
    redraw_from(v.cursor_line);
    cursor_step(0);
    return kDone;
}

std::int16_t backspace() {
    ViewState& v = view();
    if (on_empty_line()) return kRefused;
    if (v.cursor_col > v.min_col) {
        cursor_step(kLeft);
        if (binary_file()) return del();
        if (v.cursor_col <= line_length(v.cursor_line)) return delete_under_cursor();
        // Past the end of the text there is no byte to remove, and the step left is all that
        // happens.
        return kDone;
    }
    if (v.cursor_line - lines_per_record() < v.min_line) return kRefused;
    if (binary_file()) {
        for (int i = 0; i < lines_per_record(); ++i) cursor_step(kUp);
        cursor_jump(Command::line_end);
        return del();
    }
    if (hex_view()) return kRefused;
    // With -1, join chooses the column where the upper text ended and returns it, which is where
    // the cursor goes afterwards.
    int col = -1;
    const JoinResult joined = join(v.cursor_line, col);
    if (joined.status != 0) return kRefused;
    cursor_step(kUp);
    // Comes after the step up, because follow_lines takes the cursor's line as the one that
    // received the text.
    if (joined.removed) follow_lines(-1);
    cursor_to_column(col);
    redraw_from(v.cursor_line);
    return kDone;
}

std::int16_t enter() {
    ViewState& v = view();
    const int line = v.cursor_line;
    bool added = false;
    if (split(line, v.cursor_col, added) != 0) return kRefused;
    // The cursor must still be on the line that was split, so the mark follows before the jump.
    if (added) follow_lines(+1);
    cursor_jump(Command::enter);
    redraw_from(line);
    return kDone;
}

std::int16_t clear_to_end() {
    ViewState& v = view();
    // Past the last record there is nothing to clear, and writing a line would add one.
    if (!has_record(v.cursor_line) || v.cursor_col > v.max_col) return kDone;
    Line buffer;
    const int length = line_read(v.cursor_line, buffer).length;
    for (int col = v.cursor_col; col <= v.max_col; ++col) at_col(buffer, col) = kBlank;
    if (line_write(v.cursor_line, buffer, length) != 0) return kRefused;
    set_limits();
    redraw_cursor_line();
    return kDone;
}

// The cursor line, whole, onto the delete stack.
std::int16_t push_line() {
    Line buffer;
    const LineResult read = line_read(view().cursor_line, buffer);
    if (read.status != 0) return kRefused;
    RecordList& del = program().del;
    // `status` carries the place in the list into the call and the outcome back, so it is set
    // before every call. Place 1 serves as the top of the stack.
    del.status = 1;
    del.length = read.length;
    list_insert(del, fullscreen::CBuf(buffer).first(static_cast<std::size_t>(read.length)));
    if (del.status != kListOk) return kRefused;
    show_indicator(2);
    return kDone;
}

std::int16_t delete_line() {
    ViewState& v = view();
    // The line is saved first, so that a failed push leaves the text unchanged.
    if (push_line() != kDone) return kRefused;
    const int line = v.cursor_line;
    if (has_record(line)) {
        Line buffer;
        const int length = line_read(line, buffer).length;
        // Blanking first matters in box edit, where join refuses an upper line with text in the
        // region's last column. On the last line it is the whole deletion.
        for (int col = v.min_col; col <= v.max_col; ++col) at_col(buffer, col) = kBlank;
        line_write(line, buffer, length);
    }
    if (line < v.max_line) {
        int col = v.min_col;
        if (join(line + 1, col).removed) follow_lines(-1);
    }
    set_limits();
    redraw_from(line);
    return kDone;
}

std::int16_t undelete_line() {
    ViewState& v = view();
    RecordList& del = program().del;
    if (del.count == 0) return kRefused;
    Line taken;
    // The stored line may be shorter than the columns copied below, so the buffer starts out
    // blank.
    taken.fill(kBlank);
    del.status = 1;
    list_read(del, taken);
    if (del.status != kListOk) return kRefused;
    const int line = v.cursor_line;
    bool added = false;
    // Opens an empty line at the cursor by moving the present one down; the saved text is then
    // written into it.
    if (split(line, v.min_col, added) != 0) return kRefused;
    if (added) follow_lines(+1);
    Line buffer;
    const int length = line_read(line, buffer).length;
    for (int col = v.min_col; col <= v.max_col; ++col) at_col(buffer, col) = at_col(taken, col);
    if (line_write(line, buffer, std::max<int>(length, v.max_col)) != 0) {
        int col = v.min_col;
        join(line + 1, col);  // close the opened line again
        return kRefused;
    }
    // The saved line leaves the stack only after its text has been written, so a failure on the
    // way does not lose it.
    del.status = 1;
    list_delete(del);
    show_indicator(2);
    set_limits();
    redraw_from(line);
    return kDone;
}

std::int16_t insert_line() {
    const int line = view().cursor_line;
    bool added = false;
    // Splitting at min_col moves the line's whole text down and leaves the cursor's line empty.
    if (split(line, view().min_col, added) != 0) return kRefused;
    if (added) follow_lines(+1);
    set_limits();
    redraw_from(line);
    return kDone;
}

// Tab in the dump view: between the characters and the hex digits.
std::int16_t tab() {
    ViewState& v = view();
    if (!dump_view()) return kRefused;
    if (v.hex_digit == 0) {
        // Only an existing byte has digits, so from just after the text the cursor goes back one:
        // from column 11 to 10 in a line of 10.
        if (v.cursor_col > line_length(v.cursor_line) && v.cursor_col > 1) --v.cursor_col;
        v.hex_digit = 1;
    } else {
        v.hex_digit = 0;
    }
    set_limits();
    cursor_to_window();
    cursor_step(0);
    return kDone;
}

// Commands that would split, join or replace whole lines are left out, as a hex view shows records
// and not text lines.
bool hex_view_handles(Command command) {
    switch (command) {
        case Command::step_right:
        case Command::step_left:
        case Command::delete_char:
        case Command::backspace:
        case Command::typed_char:
        case Command::next_corner:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::int16_t type_command(Command command) {
    set_limits();
    ViewState& v = view();
    // Has to come before the tests below: on_digits and on_empty_line read hex_digit, which in
    // this view follows from the cursor's line alone.
    if (four_line_view()) v.hex_digit = to16(sub_line_of(v.cursor_line));
    if (hex_view() && !hex_view_handles(command)) return kRefused;
    if (on_digits() && (command == Command::delete_char || command == Command::backspace))
        return kRefused;
    const bool line_command = command == Command::undelete || command == Command::delete_line ||
                              command == Command::insert_line || command == Command::copy_line;
    if (binary_file() && (line_command || command == Command::enter)) return kRefused;
    switch (command) {
        case Command::step_right:
            return move_right(false);
        case Command::step_left:
            return move_left();
        case Command::enter:
            return enter();
        case Command::delete_char:
            return del();
        case Command::backspace:
            return backspace();
        case Command::typed_char:
            return type_char(static_cast<Byte>(editor().command_char));
        case Command::next_corner:
            return tab();
        case Command::blank_to_line_end:
            return clear_to_end();
        case Command::undelete:
            return undelete_line();
        case Command::delete_line:
            return delete_line();
        case Command::insert_line:
            return insert_line();
        case Command::copy_line:
            return push_line();
        default:
            return kRefused;
    }
}

// Changes the text alone: unlike enter(), it neither moves the mark along nor redraws, which is
// left to the caller.
std::int16_t line_split(int line, int col) {
    bool added = false;
    return split(line, col, added);
}

// Like line_split, this leaves mark, cursor and window to the caller.
std::int16_t line_join(int line, int& col) {
    return join(line, col).status;
}

}  // namespace qel
