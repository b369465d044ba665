/*
 * Copies, cuts, fills and pastes the marked region, and keeps the shadow: a list with one record
 * for each marked line, holding what lies under the region. Record k belongs to line
 * mark_first_line + k - 1, so the shadow has to grow and shrink together with the region's edges.
 * A cut puts the shadow's columns in place of the region's, while a paste stores the lines it
 * covers in the shadow and marks the pasted block as the new region. A list's status carries the
 * record number into a call and the result out of it.
 */
#include "boxpainter/blocks.h"

#include <algorithm>
#include <array>

#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/marking.h"
#include "boxpainter/status_lines.h"
#include "platform/cp437.h"

namespace qel {
namespace {

using fullscreen::Byte;
using Line = std::array<Byte, kLineBufferSize>;

using platform::cp437::kBlank;

RecordList& shadow() {
    return program().shadow;
}
// A null anchor means there is no shadow list; the shadow functions then do nothing or report
// length 0.
bool have_shadow() {
    return shadow().anchor != nullptr;
}

// Columns count from 1 and are held to the buffer, so a region of columns 0 to 0 blanks nothing.
void blank_columns(Line& buffer, int first, int last) {
    for (int col = std::max(first, 1); col <= std::min(last, kLineBufferSize); ++col)
        buffer[static_cast<std::size_t>(col - 1)] = kBlank;
}

// A line as the shadow keeps it: the region's columns blanked, as long as
// the line or the region, whichever reaches further.
int blanked_line(int line, Line& buffer) {
    const ViewState& v = view();
    const int length = line_read_padded(line, buffer);
    blank_columns(buffer, v.mark_first_col, v.mark_last_col);
    // A line of 10 characters under a region that ends at column 20 is kept with length 20; one of
    // 30 stays at 30.
    return std::clamp<int>(std::max<int>(length, v.mark_last_col), 0, kLineBufferSize);
}

// Record number 0 with a plain write appends. The buffer must hold kLineBufferSize bytes whatever
// `length` says, because that many are handed on. The result stays in the shadow's status, where
// shadow_take looks for it.
void put_record(int k, fullscreen::CBuf buffer, int length, bool insert) {
    RecordList& s = shadow();
    if (!have_shadow()) return;
    s.status = to16(k);
    s.length = to16(std::clamp(length, 0, kLineBufferSize));
    if (insert) {
        list_insert(s, buffer.first(kLineBufferSize));
    } else {
        list_write(s, buffer.first(kLineBufferSize));
    }
}

// Sets one column of every shadow record to a blank.
void blank_shadow_column(int col) {
    if (!have_shadow() || col < 1 || col > kLineBufferSize) return;
    Line record;
    for (int k = 1; k <= shadow_count(); ++k) {
        const int length = shadow_read(k, record);
        if (length < col) continue;  // a blank there already
        record[static_cast<std::size_t>(col - 1)] = kBlank;
        shadow_write(k, record, length);
    }
}

// The line's region columns from the shadow, which keeps blanks there from
// then on.
void shadow_restore_line(int line, Line& buffer, int& length) {
    const ViewState& v = view();
    const int k = line - v.mark_first_line + 1;
    Line record;
    int stored = shadow_read(k, record);
    // A short record still counts as reaching the column before the region: length 4 becomes 9
    // when the region starts at column 10.
    stored = std::max<int>(stored, v.mark_first_col - 1);
    for (int col = v.mark_first_col; col <= v.mark_last_col; ++col)
        buffer[static_cast<std::size_t>(col - 1)] = record[static_cast<std::size_t>(col - 1)];
    length = std::max(length, stored);
    // The columns have now gone back to the file, so a second cut of the same region finds blanks
    // here.
    blank_columns(record, v.mark_first_col, v.mark_last_col);
    shadow_write(k, record, stored);
}

// n lines of the file from `first` on, deleted or opened empty. Straight
// on the file list where a display line is a record, so that the line
// store walks only once.
std::int16_t delete_lines(int first, int n) {
    RecordList& list = file_list();
    // Where a record is not exactly one display line, a record number does not name a line, so
    // each line goes through line_delete.
    if (view().lines_per_record != 1) {
        for (int i = 0; i < n; ++i) {
            if (line_delete(first) != kListOk) return 1;
        }
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        // Status is set again on each pass because the call before left its result there. The
        // number stays the same, as the following records move up.
        list.status = to16(first);
        list_delete(list);
        if (list.status != kListOk) break;
    }
    set_limits();
    return list.status == kListOk ? 0 : 1;
}

std::int16_t insert_empty_lines(int before, int n) {
    const Line empty{};
    RecordList& list = file_list();
    if (view().lines_per_record != 1) {
        for (int i = 0; i < n; ++i) {
            if (line_insert(before, empty, 0) != kListOk) return 1;
        }
        return 0;
    }
    for (int i = 0; i < n && list.status == kListOk; ++i) {
        list.status = to16(before);
        list.length = 0;
        list_insert(list, empty);
    }
    const std::int16_t status = list.status;
    set_limits();
    return status == kListOk ? 0 : 1;
}

// The paste's target is blank: no character of it shows, and every line
// of it can be read.
bool target_blank(int first_line, int lines, int first_col, int last_col) {
    Line buffer;
    for (int i = 0; i < lines; ++i) {
        const LineResult r = line_read(first_line + i, buffer);
        if (r.status != 0) return false;
        for (int col = first_col; col <= last_col; ++col) {
            if (buffer[static_cast<std::size_t>(col - 1)] != kBlank) return false;
        }
    }
    return true;
}

void cut_lines_away() {
    ViewState& v = view();
    const EditorState& e = editor();
    const int first = v.mark_first_line;
    const int last = v.mark_last_line;
    const int n = last - first + 1;
    delete_lines(first, n);
    if (v.top_line > first) {
        v.top_line = to16(v.top_line <= last ? first : v.top_line - n);
        v.bottom_line = to16(v.top_line + e.win_rows - 1);
    }
    if (v.cursor_line > first) {
        v.cursor_line = to16(v.cursor_line <= last ? first : v.cursor_line - n);
        cursor_to_window();
    }
    // The marks still name lines that were cut, so they go before the window is drawn again.
    unmark_region();
    window_draw(v.top_line, e.win_rows);
    show_position(v.cursor_line, v.cursor_col);
}

}  // namespace

int shadow_count() {
    return have_shadow() ? shadow().count : 0;
}

// The whole buffer is blanked first, so a missing record reads as a blank line of length 0.
// shadow_restore_line relies on this when it copies columns without looking at the length.
int shadow_read(int k, fullscreen::Buf buffer) {
    std::fill(buffer.begin(), buffer.end(), kBlank);
    RecordList& s = shadow();
    if (!have_shadow() || k < 1 || k > s.count) return 0;
    s.status = to16(k);
    list_read(s, buffer.first(kLineBufferSize));
    return s.status == kListOk ? std::min<int>(s.length, kLineBufferSize) : 0;
}

void shadow_write(int k, fullscreen::CBuf buffer, int length) {
    put_record(k, buffer, length, false);
}

void shadow_delete(int k) {
    RecordList& s = shadow();
    if (!have_shadow() || k < 1 || k > s.count) return;
    s.status = to16(k);
    list_delete(s);
}

// Takes the shadow afresh from the file, so the marks must be set first. Appending in line order
// is what ties record k to its line.
void shadow_take() {
    const ViewState& v = view();
    if (!have_shadow()) return;
    list_clear(shadow());
    Line buffer;
    for (int line = v.mark_first_line; line <= v.mark_last_line; ++line) {
        const int length = blanked_line(line, buffer);
        put_record(0, buffer, length, false);
        if (shadow().status != kListOk) break;
    }
}

void shadow_discard() {
    if (have_shadow()) list_clear(shadow());
    if (program().rstack.anchor != nullptr) list_clear(program().rstack);
}

// Call this after mark_first_line has moved up: it reads the new first line from the file and puts
// it before the other records.
void shadow_grow_top() {
    Line buffer;
    const int length = blanked_line(view().mark_first_line, buffer);
    put_record(1, buffer, length, true);
}

// Likewise, mark_last_line must already name the new line.
void shadow_grow_bottom() {
    Line buffer;
    const int length = blanked_line(view().mark_last_line, buffer);
    put_record(0, buffer, length, false);
}

void shadow_shrink_top() {
    shadow_delete(1);
}

void shadow_shrink_bottom() {
    shadow_delete(shadow_count());
}

// Blanks the new edge column alone, so the region must widen one column at a time, with the mark
// moved first. Going from column 10 to 11 blanks column 11.
void shadow_grow_right() {
    blank_shadow_column(view().mark_last_col);
}

void shadow_grow_left() {
    blank_shadow_column(view().mark_first_col);
}

// Unlike the grow functions, this stores the line as given, with the region's columns not blanked,
// so a later cut brings that text back.
void shadow_keep_line(fullscreen::CBuf line, int length) {
    put_record(0, line, length, false);
}

void shadow_keep_first(fullscreen::CBuf line, int length) {
    put_record(1, line, length, true);
}

std::int16_t copy_region() {
    const ViewState& v = view();
    if (!marked()) return 1;
    RecordList& pst = program().pst;
    list_clear(pst);
    const int offset = v.mark_first_col - 1;
    // Columns 5 to 12 give offset 4 and width 8.
    const int width = std::min<int>(v.mark_last_col, kLineBufferSize) - offset;
    pst.width = to16(width);
    long total = 0;
    Line buffer;
    for (int line = v.mark_first_line; line <= v.mark_last_line; ++line) {
        if (line_read(line, buffer).status != 0) break;
        const fullscreen::CBuf part = fullscreen::CBuf(buffer).subspan(
            static_cast<std::size_t>(offset), static_cast<std::size_t>(width));
        // Trailing blanks are not stored. A blank line still gets a record of length 0, so the
        // block keeps its height.
        int length = width;
        while (length > 0 && part[static_cast<std::size_t>(length - 1)] == kBlank) --length;
        pst.status = 0;
        pst.length = to16(length);
        list_write(pst, part);
        if (pst.status != kListOk) break;
        total += length;
    }
    // A region of nothing but blanks leaves the buffer empty, and paste_block then returns 1.
    if (total == 0) list_clear(pst);
    return 0;
}

std::int16_t cut_or_fill_region(Command command) {
    const ViewState& v = view();
    if (!marked()) return 1;
    const bool cut = command == Command::cut_to_buffer;
    Byte fill = kBlank;
    if (cut) {
        copy_region();
    } else {
        // Read before the loop, since the cursor's own cell may lie in the region being filled.
        fill = char_at(v.cursor_line, v.cursor_col).ch;
    }
    // The longest length before the change. The lines can be taken away below only if the region
    // reaches at least this far.
    int longest = 0;
    Line buffer;
    for (int line = v.mark_first_line; line <= v.mark_last_line; ++line) {
        const LineResult r = line_read(line, buffer);
        if (r.status != 0) break;
        longest = std::max<int>(longest, r.length);
        int length = r.length;
        if (cut) {
            shadow_restore_line(line, buffer, length);
        } else {
            for (int col = v.mark_first_col; col <= v.mark_last_col; ++col)
                buffer[static_cast<std::size_t>(col - 1)] = fill;
        }
        line_write(line, buffer, std::max<int>(length, v.mark_last_col));
    }
    // In edit mode a cut that leaves nothing on its lines takes the lines
    // away. Only lines blank from end to end go: what the shadow gave back
    // stays.
    if (cut && v.mode == kModeEdit && v.box_edit == 0 && v.mark_last_col >= longest &&
        rect_blank(v.mark_first_line, v.mark_last_line, 1, kLineBufferSize) == 0) {
        cut_lines_away();
    } else {
        window_draw(v.mark_first_line, v.mark_last_line - v.mark_first_line + 1);
    }
    restore_cursor();
    return 0;
}

std::int16_t paste_block() {
    ViewState& v = view();
    RecordList& pst = program().pst;
    // Inside a box every change stays in the region, and the region is the
    // box's inside: a paste would open lines through the box and take the
    // region away.
    if (v.box_edit == 1) return 1;
    if (marked()) unmark_region();
    const int n = pst.count;
    if (n == 0) return 1;
    // With the cursor at column 70, a block 20 wide and a file width of 80, last_col is 80 and the
    // block's last 9 columns are dropped.
    const int first_col = v.cursor_col;
    // A paste reaches no further than a line does.
    const int last_col = std::min<int>(first_col + std::max<int>(pst.width, 1) - 1,
                                       std::min<int>(file_list().width, kLineBufferSize));
    if (first_col < 1 || first_col > last_col) return 1;
    if (v.mode == kModeEdit && !target_blank(v.cursor_line, n, first_col, last_col)) {
        // Edit mode never pastes over text: it opens lines for the block,
        // all of them or none.
        if (file_list().count + n > kMaxRecords) return 1;
        if (insert_empty_lines(v.cursor_line, n) != 0) return 1;
        window_draw(v.cursor_line, v.bottom_line - v.cursor_line + 1);
    }
    // The pasted block becomes the marked region. Its last line is set once the number of lines
    // written is known.
    v.mark_first_line = v.cursor_line;
    v.mark_last_line = v.cursor_line;
    v.mark_first_col = to16(first_col);
    v.mark_last_col = to16(last_col);
    if (have_shadow()) list_clear(shadow());
    int pasted = 0;
    Line record;
    Line buffer;
    // Reading starts at record 1; the status of 0 set at the end of each pass asks for the next
    // record.
    pst.status = 1;
    for (int line = v.cursor_line; line <= kMaxRecords; ++line) {
        // Stored records lack their trailing blanks, so the rest of the block's width must be
        // blank here.
        record.fill(kBlank);
        list_read(pst, record);
        if (pst.status != kListOk) break;
        const LineResult r = line_read(line, buffer);
        if (r.status != 0) break;
        shadow_keep_line(buffer, r.length);
        for (int col = first_col; col <= last_col; ++col)
            buffer[static_cast<std::size_t>(col - 1)] =
                record[static_cast<std::size_t>(col - first_col)];
        if (line_write(line, buffer, std::max<int>(r.length, last_col)) != 0) {
            // The line was stored before the write failed. Dropping it keeps one shadow record for
            // each pasted line.
            shadow_delete(shadow_count());
            break;
        }
        ++pasted;
        pst.status = 0;
    }
    if (pasted == 0) {
        v.mark_first_line = v.mark_last_line = v.mark_first_col = v.mark_last_col = 0;
        shadow_discard();
        return 1;
    }
    v.mark_last_line = to16(v.mark_first_line + pasted - 1);
    window_draw(v.mark_first_line, pasted);
    restore_cursor();
    // A block pasted in part stays marked and returns 1.
    return pasted < n ? 1 : 0;
}

}  // namespace qel
