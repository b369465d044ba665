#include "boxpainter/edit_window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "boxpainter/editor_state.h"
#include "boxpainter/record_list.h"
#include "boxpainter/status_lines.h"
#include "boxpainter/view_rules.h"
#include "fullscreen/key_input.h"
#include "fullscreen/screen_service.h"
#include "fullscreen/screen_state.h"
#include "platform/cp437.h"

namespace qel {
namespace {

using fullscreen::Byte;
using Line = std::array<Byte, kLineBufferSize>;

using platform::cp437::kBlank;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The dump view: 16 bytes to a line, laid out as offset, hex pairs and the
// bytes between two stars.
constexpr int kDumpFirstDigitCol = 9;
constexpr int kDumpLeftStarCol = 57;
constexpr int kDumpCharCol = 58;  // window column of byte c is c + 58
// The columns count from 1. The 16 characters fill columns 59 to 74, so a blank is left at 58 and
// at 75, inside the two stars.
constexpr int kDumpRightStarCol = 76;

// Counts every kind but text, which is a wider test than the comparison with FileKind::binary in
// line_can_hold and has_line_ends.
bool binary_file() {
    return file_list().file_kind() != FileKind::text;
}

// The last display line that can be read: one window height after the data.
long readable_lines() {
    return static_cast<long>(file_list().count) * lines_per_record() + editor().win_rows;
}

// Reads record `number` blank-padded into `buffer`; its length, 0 when it
// does not exist.
int read_record(int number, fullscreen::Buf buffer) {
    std::fill(buffer.begin(), buffer.end(), kBlank);
    RecordList& list = file_list();
    // The record number goes in through status and the outcome comes back in the same field. It
    // stays there after the return, and line_end_of tests it.
    list.status = to16(number);
    list_read(list, buffer);
    return list.status == kListOk ? list.length : 0;
}

// The length must lie between 0 and the size of the buffer, because first() has no defined result
// beyond it. The line functions pass their lengths through clamp_length for this.
std::int16_t write_record(int number, fullscreen::CBuf buffer, int length) {
    RecordList& list = file_list();
    list.status = to16(number);
    list.length = to16(length);
    list_write(list, buffer.first(static_cast<std::size_t>(length)));
    return list.status;
}

// Bounds the length by the line buffer and by the caller's span: 300 with a span of 80 bytes gives
// no more than 80, and a negative length gives 0.
int clamp_length(fullscreen::CBuf buffer, int length) {
    return std::clamp(length, 0, std::min<int>(kLineBufferSize, static_cast<int>(buffer.size())));
}

// Replaces one hex digit of every byte of record `number` by the digits of
// `digits`; the record keeps any bytes beyond them.
std::int16_t write_digit_line(int number, int sub_line, fullscreen::CBuf digits, int length) {
    Line bytes;
    // The record is read first because a digit line carries half of a byte. Past the stored end
    // the other half comes from the blank padding.
    const int stored = read_record(number, bytes);
    std::array<Byte, 2 * kLineBufferSize> hex;
    fullscreen::field_to_hex(hex, 0, bytes, 0, to16(length));
    for (int k = 0; k < length; ++k)
        hex[static_cast<std::size_t>(2 * k + sub_line - 1)] = digits[k];
    fullscreen::field_from_hex(bytes, 0, hex, 0, to16(2 * length));
    // With 10 bytes stored, 4 digits write 10 bytes back and 12 digits make the record 12 bytes
    // long.
    return write_record(number, bytes, std::max(stored, length));
}

// Works in place: the record's bytes are copied aside first, since the layout overwrites the cells
// they came in.
void format_dump_line(int record, int length, Line& line) {
    const Line bytes = line;
    line.fill(kBlank);
    // Records count from 1, so with 16 bytes to a record the third starts at offset 32 and is
    // shown as 000020.
    const long offset = (static_cast<long>(record) - 1) * kDumpWidth;
    // Fills the six digits from the right, lowest first; higher digits of a larger offset are not
    // shown.
    for (int i = 0; i < 6; ++i)
        line[static_cast<std::size_t>(5 - i)] = kHexDigits[(offset >> (4 * i)) & 0xF];
    const int len = std::clamp(length, 0, kDumpWidth);
    for (int k = 0; k < len; ++k) {
        // Three cells go to a byte, two digits and a blank. Byte k = 15 gets indexes 53 and 54,
        // which are window columns 54 and 55.
        const auto col = static_cast<std::size_t>(kDumpFirstDigitCol - 1 + 3 * k);
        line[col] = kHexDigits[bytes[k] >> 4];
        line[col + 1] = kHexDigits[bytes[k] & 0xF];
        line[static_cast<std::size_t>(kDumpCharCol + k)] = bytes[k];
    }
    line[kDumpLeftStarCol - 1] = '*';
    line[kDumpRightStarCol - 1] = '*';
}

// Writes columns first..last of the window's visible part, which starts at
// column `left`, in colour pair `pair`.
void draw_piece(int row, fullscreen::Buf visible, int left, int first, int last, int pair) {
    // draw_line passes an empty piece when the marked region reaches an edge of the visible part.
    if (last < first) return;
    const EditorState& e = editor();
    use_pair(pair);
    // `visible` begins at file column `left`. With left 11 and first 15 the piece starts at index
    // 4, four cells right of the window's edge.
    fullscreen::cursor_to(row, e.win_left + first - left);
    fullscreen::write_field(visible, first - left, last - first + 1);
}

void draw_line(int line, int row, Line& buffer, int length) {
    const EditorState& e = editor();
    const ViewState& v = view();
    const bool dump = dump_view();
    // Lines after the last record stay blank instead of showing an offset. Comparing the line with
    // the record count works because the dump view has one line to a record.
    if (dump && line <= file_list().count) format_dump_line(line, length, buffer);

    std::array<Byte, kLineBufferSize> visible;
    visible.fill(kBlank);
    const int cols = std::clamp<int>(e.win_cols, 0, kLineBufferSize);
    // Cells beyond the line buffer keep the blank they were given above, so a window scrolled far
    // right reads nothing outside it.
    for (int j = 0; j < cols; ++j) {
        const int index = v.left_col - 1 + j;
        if (index >= 0 && index < kLineBufferSize)
            visible[static_cast<std::size_t>(j)] = buffer[index];
    }
    const int left = v.left_col;
    const int right = v.left_col + cols - 1;
    // The dump view shows no marking, because its window columns are not the file columns that the
    // marks are kept in. A first marked line of 0 means that nothing is marked.
    const bool marked = !dump && v.mark_first_line != 0 && line >= v.mark_first_line &&
                        line <= v.mark_last_line && v.mark_last_col >= left &&
                        v.mark_first_col <= right;
    if (!marked) {
        draw_piece(row, visible, left, left, right, kPairText);
        return;
    }
    // The marks are cut to the visible columns. With columns 11 to 90 visible and 5 to 20 marked,
    // the pieces are 11 to 10 (nothing drawn), 11 to 20 marked, and 21 to 90.
    const int from = std::max<int>(v.mark_first_col, left);
    const int to = std::min<int>(v.mark_last_col, right);
    draw_piece(row, visible, left, left, from - 1, kPairText);
    draw_piece(row, visible, left, from, to, kPairMarked);
    draw_piece(row, visible, left, to + 1, right, kPairText);
}

// Window and screen positions both count from 1, hence the subtraction: row 1 of a window whose
// top is 3 lies on screen row 3.
void screen_from_window() {
    EditorState& e = editor();
    e.screen_row = to16(e.win_top + e.win_row - 1);
    e.screen_col = to16(e.win_left + e.win_col - 1);
}

// window_to_cursor without the title line.
void cursor_from_window() {
    EditorState& e = editor();
    ViewState& v = view();
    v.cursor_line = to16(v.top_line + e.win_row - 1);
    if (!dump_view()) {
        v.cursor_col = to16(v.left_col + e.win_col - 1);
    } else if (e.win_col > kDumpCharCol) {
        v.hex_digit = 0;
        v.cursor_col = to16(e.win_col - kDumpCharCol);
    } else {
        // Undoes the digit formula of cursor_to_window. Window column 12 gives t = 4 and q = 1, so
        // digit 1 of byte 2. The blank at column 11 would give a digit 3, so the caller must keep
        // the cursor off such columns.
        const int t = e.win_col - 8;
        const int q = (t - 1) / 3;
        v.hex_digit = to16(t - 3 * q);
        v.cursor_col = to16((t + 2) / 3);
    }
    screen_from_window();
}

// Takes the cursor back from the screen position, which a refused or
// scrolling move leaves where it was.
void cursor_from_screen() {
    // This works because cursor_step changes the window cell alone before the move is decided.
    // After a scroll the same screen cell names a new file position.
    EditorState& e = editor();
    e.win_row = to16(e.screen_row - e.win_top + 1);
    e.win_col = to16(e.screen_col - e.win_left + 1);
    cursor_from_window();
}

// A window column of the dump view that shows a byte: one of its two
// digits or its character.
bool dump_column_shows_byte(int col) {
    if (col > kDumpCharCol) return col <= kDumpCharCol + kDumpWidth;
    // The remainder tells the cells of a byte apart: columns 9 and 10 hold digits, column 11 gives
    // remainder 2 and is the gap.
    const int t = col - kDumpFirstDigitCol;
    return t >= 0 && t < 3 * kDumpWidth && t % 3 != 2;
}

// Moves the window as little as it takes to show (line, col).
void bring_into_view(int line, int col) {
    ViewState& v = view();
    const EditorState& e = editor();
    if (line < v.top_line) {
        v.top_line = to16(std::max(line, 1));
    } else if (line > v.bottom_line) {
        v.top_line = to16(std::max(line - e.win_rows + 1, 1));
    }
    // Worked out again even when the top did not move, so that the bottom agrees with the present
    // window height.
    v.bottom_line = to16(v.top_line + e.win_rows - 1);
    if (dump_view()) return;
    if (col < v.left_col) {
        v.left_col = to16(std::max(col, 1));
    } else if (col > v.right_col) {
        v.left_col = to16(std::max(col - e.win_cols + 1, 1));
    }
    v.right_col = to16(v.left_col + e.win_cols - 1);
}

}  // namespace

void fit_window_to_screen() {
    EditorState& e = editor();
    const fullscreen::ScreenState& s = fullscreen::screen_state();
    e.win_rows = to16(std::max(1, s.rows - 2));
    e.win_cols = to16(std::max(1, s.columns));
}

bool dump_fits() {
    return fullscreen::screen_state().columns >= kDumpCharCol + kDumpWidth;
}

void fit_view_to_window() {
    ViewState& v = view();
    const EditorState& e = editor();
    // A wider window than before stays inside the lines' width where it can.
    if (!dump_view())
        v.left_col =
            to16(std::clamp<int>(v.left_col, 1, std::max(1, file_list().width - e.win_cols + 1)));
    v.bottom_line = to16(v.top_line + e.win_rows - 1);
    v.right_col = to16(v.left_col + e.win_cols - 1);
    bring_into_view(v.cursor_line, v.cursor_col);
}

namespace {

// The last line from max_line up that the cursor may reach in its column.
int last_allowed_line() {
    const ViewState& v = view();
    // The column can be out of reach on the last lines when the last record is short, so the
    // search goes upward. It ends at the cursor's own line when nothing below it will do.
    for (int line = v.max_line; line > v.cursor_line; --line) {
        if (position_allowed(line, v.cursor_col) == 0) return line;
    }
    return v.cursor_line;
}

// Needs win_row to match the cursor, as cursor_jump sets it beforehand, because after the window
// moves the new cursor line is taken from that row.
void page_down() {
    ViewState& v = view();
    const EditorState& e = editor();
    if (position_allowed(v.cursor_line + e.win_rows - 1, v.cursor_col) == 0) {
        // A page is one line less than the window, so the old bottom line becomes the top one.
        // With 20 rows, bottom 20 and max_line 100 the new bottom is 39 and the top 20; with
        // max_line 30 the bottom stops at 30. The outer max keeps a window already past the limit
        // from moving back.
        const int bottom =
            std::max<int>(v.bottom_line, std::min<int>(v.bottom_line + e.win_rows - 1, v.max_line));
        if (bottom != v.bottom_line) {
            v.bottom_line = to16(bottom);
            v.top_line = to16(bottom - e.win_rows + 1);
            cursor_from_window();
            return;
        }
    }
    // The window cannot move a page: the cursor goes to the last line.
    if (v.cursor_line < v.max_line) {
        v.cursor_line = to16(last_allowed_line());
        bring_into_view(v.cursor_line, v.cursor_col);
    }
}

// Keeps one line in view as page_down does, and stops the window at the first line of the limits.
// Once the window is there, a further call moves the cursor to that line and leaves the window
// alone.
void page_up() {
    ViewState& v = view();
    const EditorState& e = editor();
    const int first = std::max<int>(v.min_line, 1);
    if (v.top_line > first) {
        v.top_line = to16(std::max(v.top_line - (e.win_rows - 1), first));
        v.bottom_line = to16(v.top_line + e.win_rows - 1);
        cursor_from_window();
    } else if (v.cursor_line > v.min_line) {
        v.cursor_line = v.min_line;
    }
}

void line_start() {
    ViewState& v = view();
    if (dump_view()) {
        v.cursor_col = 1;
        // Digit 0 means the cursor is on the character side, and it stays on that side; on the hex
        // side it goes to the first digit.
        if (v.hex_digit != 0) v.hex_digit = 1;
        return;
    }
    v.cursor_col = v.min_col;
    bring_into_view(v.cursor_line, v.cursor_col);
}

void line_end() {
    ViewState& v = view();
    const int length = line_length(v.cursor_line);
    if (dump_view()) {
        if (v.hex_digit == 0) {
            // On the character side the end is the place after the last byte, where the next can
            // be typed, unless the record is full. The hex side stops on the second digit of the
            // last byte instead.
            v.cursor_col = to16(length < v.max_col ? length + 1 : length);
        } else if (length == 0) {
            v.cursor_col = 1;  // nothing to stand on but the first byte's place
            v.hex_digit = 1;
        } else {
            v.cursor_col = to16(length);
            v.hex_digit = 2;
        }
        return;
    }
    int col = length;
    if (is_byte_line(v.cursor_line) && length < v.max_col) ++col;
    // In a region edit the left edge is the lowest column the cursor may take.
    v.cursor_col = to16(std::max<int>(col, v.min_col));
    bring_into_view(v.cursor_line, v.cursor_col);
}

void go_to(int line, int col) {
    ViewState& v = view();
    v.cursor_line = to16(std::max(line, 1));
    v.cursor_col = to16(std::max(col, 1));
    bring_into_view(v.cursor_line, v.cursor_col);
}

}  // namespace

LineResult line_read(int line, fullscreen::Buf buffer) {
    // A line outside the range leaves the buffer untouched, so callers must test the status or use
    // line_read_padded.
    if (line < 1 || line > readable_lines()) return {1, 0};
    const fullscreen::Buf area =
        buffer.first(std::min<std::size_t>(buffer.size(), kLineBufferSize));
    const int sub = four_line_view() ? sub_line_of(line) : 0;
    if (sub == 3) {
        std::fill(area.begin(), area.end(), kBlank);
        return {0, 0};
    }
    // A line after the data but within the range succeeds with blanks and length 0, which lets
    // window_draw clear the rows below the file.
    const int length = read_record(record_of(line), area);
    if (sub == 1 || sub == 2) {
        for (int k = 0; k < length; ++k) {
            const int digit = sub == 1 ? area[k] >> 4 : area[k] & 0xF;
            area[k] = kHexDigits[digit];
        }
    }
    return {0, to16(length)};
}

int line_read_padded(int line, fullscreen::Buf buffer) {
    const LineResult r = line_read(line, buffer);
    if (r.status != 0) {
        std::fill(buffer.begin(), buffer.end(), kBlank);
        return 0;
    }
    return r.length;
}

std::int16_t line_write(int line, fullscreen::CBuf buffer, int length) {
    // Lines outside what line_read reads hold no data; the empty line of a
    // record in the four-line view shows nothing of it either.
    if (line < 1 || line > readable_lines()) return 1;
    const int len = clamp_length(buffer, length);
    const int sub = four_line_view() ? sub_line_of(line) : 0;
    if (sub == 3) return 1;
    const long count = file_list().count;
    // The status is kept in a variable because set_limits calls line_length, which uses the list's
    // status field again.
    const std::int16_t status = sub == 1 || sub == 2
                                    ? write_digit_line(record_of(line), sub, buffer, len)
                                    : write_record(record_of(line), buffer, len);
    // A write past the end adds lines: the limits and the last line follow.
    if (file_list().count != count && view().box_edit == 0) set_limits();
    return status;
}

std::int16_t line_insert(int line, fullscreen::CBuf buffer, int length) {
    if (line < 1) return kListBelow;
    const int len = clamp_length(buffer, length);
    RecordList& list = file_list();
    list.status = to16(record_of(line));
    list.length = to16(len);
    list_insert(list, buffer.first(static_cast<std::size_t>(len)));
    const std::int16_t status = list.status;
    // A region edit takes its limits from the marks and not from the record count, so they are
    // left alone then.
    if (view().box_edit == 0) set_limits();
    return status;
}

// A line below 1 is passed on as record 0, and the result is whatever list_delete reports. The
// status is saved before set_limits overwrites it.
std::int16_t line_delete(int line) {
    RecordList& list = file_list();
    list.status = to16(line < 1 ? 0 : record_of(line));
    list_delete(list);
    const std::int16_t status = list.status;
    if (view().box_edit == 0) set_limits();
    return status;
}

// Changes the list's status, so a result still needed from an earlier list call must be saved
// first. Outside a region edit a missing line has length 0.
std::int16_t line_length(int line) {
    const ViewState& v = view();
    RecordList& list = file_list();
    if (v.box_edit == 0) {
        list.status = to16(line <= 0 ? 0 : record_of(line));
        list_length(list);
        return list.status == kListOk ? list.length : 0;
    }
    Line buffer;
    int length = line_read(line <= 0 ? v.max_line : line, buffer).length;
    const int last = std::clamp<int>(v.max_col, 0, kLineBufferSize);
    if (length > last) {
        length = 0;
        // A line running past the region's right edge counts up to its last nonblank cell within
        // that edge. With a region of columns 10 to 20 and text ending at 15 before the edge, the
        // length is 15; if columns 1 to 20 are blank, the result is raised to 10.
        for (int col = last; col >= 1; --col) {
            if (buffer[static_cast<std::size_t>(col - 1)] != kBlank) {
                length = col;
                break;
            }
        }
    }
    return to16(std::max<int>(length, v.min_col));
}

namespace {

// Only a text file's lines have ends: one display line to a record.
bool has_line_ends(int line) {
    return line >= 1 && file_list().file_kind() != FileKind::binary && view().lines_per_record == 1;
}

}  // namespace

std::int16_t line_end_of(int line) {
    if (!has_line_ends(line)) return 0;
    Line buffer;
    // The bytes are not used; the read selects the record and leaves the status that is tested
    // before list_read_end.
    read_record(record_of(line), buffer);
    return file_list().status == kListOk ? list_read_end(file_list()) : 0;
}

void set_line_end(int line, std::int16_t end) {
    if (!has_line_ends(line)) return;
    RecordList& list = file_list();
    list.status = to16(record_of(line));
    list_seek(list);
    // A line whose record cannot be found is left without a word, since the function reports no
    // status.
    if (list.status == kListOk) list_set_end(list, end);
}

// A column past the end of the line but within the file's width gives a blank with status 0;
// status 1 means that the position itself does not exist.
CharResult char_at(int line, int col) {
    if (col < 1 || col > file_list().width || col > kLineBufferSize) return {kBlank, 1};
    Line buffer;
    if (line_read(line, buffer).status != 0) return {kBlank, 1};
    return {buffer[static_cast<std::size_t>(col - 1)], 0};
}

bool line_can_hold(fullscreen::Byte ch) {
    return file_list().file_kind() == FileKind::binary || (ch != '\r' && ch != '\n');
}

std::int16_t char_put(int line, int col, fullscreen::Byte ch) {
    if (col < 1 || col > file_list().width || col > kLineBufferSize) return 1;
    if (!line_can_hold(ch)) return 1;
    Line buffer;
    const LineResult read = line_read(line, buffer);
    if (read.status != 0) return 1;
    buffer[static_cast<std::size_t>(col - 1)] = ch;
    // Typing in column 12 of a text line of 8 characters makes it 12 long, with the padding as
    // blanks in 9 to 11. Typing in column 3 leaves it at 8.
    return line_write(line, buffer, std::max<int>(read.length, col));
}

// Returns how many lines were gone through, including those outside the window, and stops at the
// first line that cannot be read.
int window_draw(int first_line, int count) {
    const EditorState& e = editor();
    const ViewState& v = view();
    int handled = 0;
    for (; handled < count; ++handled) {
        const int line = first_line + handled;
        // The row follows from top_line, so a caller that scrolls must update the view before it
        // draws.
        const int row = e.win_top + line - v.top_line;
        if (row < e.win_top || row > e.win_top + e.win_rows - 1) continue;
        Line buffer;
        const LineResult read = line_read(line, buffer);
        if (read.status != 0) break;
        draw_line(line, row, buffer, read.length);
    }
    restore_cursor();
    return handled;
}

void set_limits() {
    ViewState& v = view();
    const RecordList& list = file_list();
    const EditorState& e = editor();
    if (v.box_edit == 0) {
        v.min_line = 1;
        v.min_col = 1;
        v.max_col = list.width;
        const std::int16_t data = to16(static_cast<long>(list.count) * lines_per_record());
        v.max_line = data;
        v.end_line = to16(four_line_view() ? data - 1 : data);
        // Must come before max_line is extended below, while it still names a line of the last
        // record.
        v.end_col = line_length(v.max_line);
        const bool grows_by_record = binary_file() || v.hex_view == 1;
        if (list.count == 0) {
            // An empty file ends where its first line would begin.
            v.max_line = to16(grows_by_record ? 1 : e.win_rows - 1);
            v.end_line = 1;
            v.end_col = 1;
            return;
        }
        if (!grows_by_record) {
            // Text may be scrolled until its last line is at the top of the window: 100 lines and
            // 20 rows give 119.
            v.max_line = to16(v.max_line + e.win_rows - 1);
        } else if (v.end_col >= v.max_col) {
            v.max_line = to16(v.max_line + 1);  // the last record is full: a new one may start
        }
    } else {
        // The marks are the limits here, which keeps the cursor and the end position inside the
        // region.
        v.min_line = v.mark_first_line;
        v.max_line = v.mark_last_line;
        v.end_line = v.mark_last_line;
        v.min_col = v.mark_first_col;
        v.max_col = v.mark_last_col;
        v.end_col = line_length(v.max_line);
        // The end of a full last line is its last cell: the region has no
        // line after it.
        if (v.end_col >= v.max_col) {
            v.end_col = v.max_col;
            return;
        }
    }
    if (!is_byte_line(v.end_line)) return;
    if (v.end_col >= v.max_col) {
        v.end_line = to16(v.end_line + 1);
        v.end_col = v.min_col;
    } else {
        v.end_col = to16(v.end_col + 1);
    }
}

void cursor_to_window() {
    EditorState& e = editor();
    const ViewState& v = view();
    e.win_row = to16(v.cursor_line - v.top_line + 1);
    if (!dump_view()) {
        e.win_col = to16(v.cursor_col - v.left_col + 1);
    } else if (v.hex_digit == 0) {
        e.win_col = to16(v.cursor_col + kDumpCharCol);
    } else {
        // The second digit of byte 16 lands in column 3*16 + 2 + 5 = 55. cursor_from_window holds
        // the reverse and must change along with this.
        e.win_col = to16(3 * v.cursor_col + v.hex_digit + 5);
    }
    screen_from_window();
}

void window_to_cursor() {
    const ViewState& v = view();
    const std::int16_t line = v.cursor_line;
    const std::int16_t col = v.cursor_col;
    cursor_from_window();
    // The position is shown again when the line or column has changed; going from one digit of a
    // byte to the other changes neither.
    if (v.cursor_line != line || v.cursor_col != col) show_position(v.cursor_line, v.cursor_col);
}

int position_check() {
    const EditorState& e = editor();
    const ViewState& v = view();
    // The region is tested before the window, so a cell outside both is refused and does not cause
    // a scroll. The position comes from the window cell because cursor_step has not yet updated
    // the file position.
    if (v.box_edit == 1) {
        const int line = v.top_line + e.win_row - 1;
        const int col = v.left_col + e.win_col - 1;
        if (line < v.mark_first_line || line > v.mark_last_line || col < v.mark_first_col ||
            col > v.mark_last_col)
            return 2;
    }
    if (e.win_row < 1 || e.win_row > e.win_rows || e.win_col < 1 || e.win_col > e.win_cols)
        return 1;
    return 0;
}

// Returns 0 when the cursor may stand there. Text lines accept columns past their end, while byte
// views stop at the end of the data.
std::int16_t position_allowed(int line, int col) {
    const ViewState& v = view();
    if (line < 1 || line > v.max_line) return 1;
    if (four_line_view()) {
        if (line > v.end_line) return 1;
        // The last record's character line and two digit lines share one limit: its length, plus
        // one place for a new byte while it is not full.
        if (line >= v.end_line - 2) {
            int limit = line_length(line);
            if (is_byte_line(line) && limit < v.max_col) ++limit;
            if (col > limit) return 1;
        }
        return 0;
    }
    if (binary_file() || v.hex_view == 1) {
        if (line > v.end_line) return 1;
        if (line == v.end_line && col > v.end_col) return 1;
    }
    return 0;
}

// Tries the step on the window cell first, then lets position_check decide whether to accept it,
// scroll or take it back.
std::int16_t cursor_step(int direction) {
    EditorState& e = editor();
    const ViewState& v = view();
    const bool dump = dump_view();
    int row = e.win_row;
    int col = e.win_col;
    switch (direction) {
        case kUp:
            if (v.cursor_line > v.min_line) --row;
            break;
        case kDown:
            if (position_allowed(v.cursor_line + 1, v.cursor_col) == 0) ++row;
            break;
        case kRight:
            // From the second digit of a byte the step jumps the gap, as from column 10 to 12; the
            // step left goes from 12 to 10.
            col += dump && v.hex_digit == 2 ? 2 : 1;
            break;
        case kLeft:
            col -= dump && v.hex_digit == 1 ? 2 : 1;
            break;
        default:
            break;
    }
    // The dump view does not scroll sideways: a step off its bytes is refused.
    bool refused = dump && col != e.win_col && !dump_column_shows_byte(col);
    if (!refused) {
        e.win_row = to16(row);
        e.win_col = to16(col);
    }
    switch (position_check()) {
        case 0:
            cursor_from_window();
            break;
        case 1: {
            const int amount = direction == kUp || direction == kLeft ? -1 : 1;
            if (window_scroll(direction, amount) != 0) refused = true;
            cursor_from_screen();
            break;
        }
        default:
            cursor_from_screen();
            refused = true;
            break;
    }
    if (refused) refuse();
    show_position(v.cursor_line, v.cursor_col);
    restore_cursor();
    return refused ? 1 : 0;
}

std::int16_t cursor_jump(Command command) {
    // Limits and window cell are brought up to date first, because the jumps below read both.
    set_limits();
    cursor_to_window();
    ViewState& v = view();
    const std::int16_t top = v.top_line;
    const std::int16_t left = v.left_col;
    switch (command) {
        case Command::page_down:
            page_down();
            break;
        case Command::page_up:
            page_up();
            break;
        case Command::line_start:
        case Command::enter:
            line_start();
            break;
        case Command::line_end:
            line_end();
            break;
        case Command::file_start:
            go_to(v.min_line, v.min_col);
            break;
        case Command::file_end:
            go_to(v.end_line, v.end_col);
            break;
        default:
            return 1;
    }
    // The window is drawn again only if it moved; otherwise placing the cursor is enough.
    if (v.top_line != top || v.left_col != left) window_draw(v.top_line, editor().win_rows);
    cursor_to_window();
    show_position(v.cursor_line, v.cursor_col);
    restore_cursor();
    // The step down follows the move to the line start and may scroll by itself. Its refusal does
    // not change the result of the jump.
    if (command == Command::enter) cursor_step(kDown);
    return 0;
}

std::int16_t window_scroll(int direction, int amount) {
    if (amount == 0) return 1;
    // Only the sign of the amount counts: a call scrolls by one line or column.
    const int a = amount > 0 ? 1 : -1;
    const EditorState& e = editor();
    ViewState& v = view();
    bool allowed = false;
    switch (direction) {
        case kUp:
            allowed = v.top_line > 1;
            break;
        case kDown:
            // The second test keeps bottom_line within its 16 bits when it is raised by one.
            allowed = v.bottom_line <= v.max_line &&
                      v.bottom_line < std::numeric_limits<std::int16_t>::max();
            break;
        case kRight:
            allowed = v.left_col + e.win_cols <= file_list().width;
            break;
        case kLeft:
            allowed = v.left_col > 1;
            break;
        default:
            break;
    }
    if (!allowed) return 1;
    // Going up or down, the screen moves the rows and just the uncovered line is drawn; going
    // sideways, the whole window is drawn again.
    if (direction == kUp || direction == kDown) {
        fullscreen::set_window_columns(e.win_left, e.win_left + e.win_cols - 1);
        fullscreen::scroll(e.win_top, e.win_top + e.win_rows - 1, a);
        v.top_line = to16(v.top_line + a);
        v.bottom_line = to16(v.bottom_line + a);
        window_draw(a < 0 ? v.top_line : v.bottom_line, 1);
    } else {
        v.left_col = to16(v.left_col + a);
        v.right_col = to16(v.right_col + a);
        window_draw(v.top_line, e.win_rows);
    }
    return 0;
}

// Returns 0 when the rectangle is blank and 1 when it holds something or a line cannot be read. An
// empty rectangle counts as blank.
std::int16_t rect_blank(int first_line, int last_line, int first_col, int last_col) {
    const int from = std::max(first_col, 1);
    const int to = std::min(last_col, kLineBufferSize);
    for (int line = first_line; line <= last_line; ++line) {
        Line buffer;
        if (line_read(line, buffer).status != 0) return 1;
        for (int col = from; col <= to; ++col) {
            if (buffer[static_cast<std::size_t>(col - 1)] != kBlank) return 1;
        }
    }
    return 0;
}

// Called after drawing, which moves the screen's cursor and may leave the marked colours in use.
// The clamp keeps the position on a screen smaller than the stored cell.
void restore_cursor() {
    const EditorState& e = editor();
    const fullscreen::ScreenState& s = fullscreen::screen_state();
    fullscreen::cursor_to(std::clamp<int>(e.screen_row, 1, s.rows),
                          std::clamp<int>(e.screen_col, 1, s.columns));
    use_pair(kPairText);
}

void refuse() {
    fullscreen::beep();
    fullscreen::key_flush();
}

}  // namespace qel
