/*
 * Grows, shrinks and shifts a marked rectangle of text, and takes such shifts back. The mark and
 * the cursor live in the shared view state, while the shadow holds what lies under the marked
 * block, one record per block line. Marking sets the rectangle first and then brings the shadow
 * into line with it; a squeeze rewrites the text, the shadow and the mark together, then redraws
 * and moves the cursor. A squeeze inside the block also pushes its opposite on the undo stack, and
 * undoing runs that opposite through the same squeeze code. Lines and columns count from 1, so
 * column c is byte c - 1 of a line buffer.
 */
#include "boxpainter/marking.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "boxpainter/blocks.h"
#include "boxpainter/box_drawing.h"
#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "platform/cp437.h"

namespace qel {
namespace {

using fullscreen::Byte;
using Line = std::array<Byte, kLineBufferSize>;

using platform::cp437::kBlank;
using platform::cp437::kDoubleHorizontal;
using platform::cp437::kDoubleVertical;
using platform::cp437::kSingleHorizontal;
using platform::cp437::kSingleVertical;
// Three 16-bit words come before the saved bytes: the command, the line offset and the column
// offset.
constexpr int kUndoHeader = 6;
// A removed column is kept for at most this many lines.
constexpr int kUndoColumnLines = 506;

// Returns the status as well as setting the error, so that a caller can refuse in a single return
// statement.
std::int16_t refused() {
    editor().error = true;
    return 1;
}

// The narrower of the file width and the line buffer, so a column up to this one is also a valid
// place in a Line.
int last_column() {
    return std::min<int>(file_list().width, kLineBufferSize);
}

// Lines are written at least as long as the region reaches; a text line
// loses the trailing blanks this gives it.
void write_line(int line, const Line& buffer, int length) {
    // The mark still has its old right edge while a squeeze is writing, so the length is measured
    // against the region before the squeeze.
    line_write(line, buffer,
               std::clamp<int>(std::max<int>(length, view().mark_last_col), 0, kLineBufferSize));
}

// An empty range, with last before first, draws nothing.
void redraw(int first, int last) {
    if (last >= first) window_draw(first, last - first + 1);
}

// Both ends are included; the rest of the target line keeps its own text.
void copy_columns(Line& to, const Line& from, int first, int last) {
    for (int col = first; col <= last; ++col)
        to[static_cast<std::size_t>(col - 1)] = from[static_cast<std::size_t>(col - 1)];
}

// ---------------------------------------------------------------------------
// The undo stack of squeezes: RSTACK, newest record first.

struct Undo {
    // The direction that undoes the squeeze, plus 14, not the direction that was pressed.
    std::int16_t command = 0;
    // Where the cursor must stand for the undo, counted from the block's first line and column.
    // Being relative, it stays right when the whole block is moved in between.
    std::int16_t line_offset = 0;
    std::int16_t col_offset = 0;
    std::array<Byte, kUndoColumnLines> bytes{};  // blank beyond what was saved
};

RecordList& rstack() {
    return program().rstack;
}

// Puts the record in front as number 1. The status field carries the record number into the list
// call and the outcome back out, so it has to be set anew before each call.
void push_undo(int command, int line_offset, int col_offset, const Byte* bytes, int n) {
    RecordList& r = rstack();
    if (r.anchor == nullptr) return;
    std::array<Byte, kUndoHeader + kUndoColumnLines> record;
    record.fill(kBlank);
    const std::int16_t words[3] = {to16(command), to16(line_offset), to16(col_offset)};
    std::memcpy(record.data(), words, sizeof words);
    n = std::clamp(n, 0, kUndoColumnLines);
    if (n > 0) std::memcpy(record.data() + kUndoHeader, bytes, static_cast<std::size_t>(n));
    r.status = 1;
    r.length = to16(kUndoHeader + n);
    list_insert(r, record);
    // A stack with a squeeze missing would take back the wrong one.
    if (r.status != kListOk) list_clear(r);
}

// Only reads the record; the caller removes it with drop_newest_undo once it has been used. False
// means there is no list, no record, or a failed read.
bool newest_undo(Undo& undo) {
    RecordList& r = rstack();
    if (r.anchor == nullptr || r.count == 0) return false;
    // Records lose their trailing blanks in the list: read onto blanks.
    std::array<Byte, kUndoHeader + kUndoColumnLines + 16> record;
    record.fill(kBlank);
    r.status = 1;
    list_read(r, record);
    if (r.status != kListOk) return false;
    std::int16_t words[3];
    std::memcpy(words, record.data(), sizeof words);
    undo.command = words[0];
    undo.line_offset = words[1];
    undo.col_offset = words[2];
    std::memcpy(undo.bytes.data(), record.data() + kUndoHeader, undo.bytes.size());
    return true;
}

void drop_newest_undo() {
    RecordList& r = rstack();
    if (r.anchor == nullptr || r.count == 0) return;
    r.status = 1;
    list_delete(r);
}

// ---------------------------------------------------------------------------
// Squeezes

struct Block {
    // A copy of the mark and cursor taken before a squeeze, so that its arithmetic keeps the old
    // edges while the view state is being changed.
    int first_line, last_line, first_col, last_col;
    int line, col;  // the cursor
};

Block block() {
    const ViewState& v = view();
    return {v.mark_first_line, v.mark_last_line, v.mark_first_col,
            v.mark_last_col,   v.cursor_line,    v.cursor_col};
}

// The byte a stretched line puts into an opened cell, after the arms of
// its neighbour toward it.
Byte stretch(int arm, Byte single, Byte twin) {
    // An arm is the line a neighbouring character sends toward the opened cell. A single or double
    // arm is carried on through the cell, and without one the cell becomes blank, so borders stay
    // joined and text gets a gap.
    if (arm == kSingleLine) return single;
    if (arm == kDoubleLine) return twin;
    return kBlank;
}

// Opens a column at the cursor by pushing the rest of the block one to the right. With block
// columns 10 to 20 and the cursor at 13, columns 13 to 20 go to 14 to 21 and column 13 is filled.
// From the first column the whole block moves instead.
std::int16_t squeeze_right(const Undo* undo) {
    ViewState& v = view();
    const Block b = block();
    // The block needs one more column on its right; this also keeps the index last_col inside the
    // buffers below.
    if (b.last_col >= last_column()) return refused();
    const bool whole = b.col == b.first_col;
    Line buffer;
    Line record;
    for (int line = b.first_line; line <= b.last_line; ++line) {
        // Shadow records and saved undo bytes are both numbered from the block's first line, which
        // is 1.
        const int k = line - b.first_line + 1;
        const int length = line_read_padded(line, buffer);
        if (whole) {
            // The byte the block now covers goes under it.
            const int stored = shadow_read(k, record);
            record[static_cast<std::size_t>(b.last_col)] =
                buffer[static_cast<std::size_t>(b.last_col)];
            shadow_write(k, record, std::max(stored, b.last_col + 1));
        }
        // From right to left, so that each byte is copied before its place is overwritten.
        for (int col = b.last_col; col >= b.col; --col)
            buffer[static_cast<std::size_t>(col)] = buffer[static_cast<std::size_t>(col - 1)];
        Byte& opened = buffer[static_cast<std::size_t>(b.col - 1)];
        // What lay under the block's old first column comes into view again.
        if (whole) {
            opened = record[static_cast<std::size_t>(b.first_col - 1)];
        } else if (undo != nullptr) {
            // The undo of a removed column puts its own bytes back; lines beyond the saved number
            // get blanks.
            opened = k <= kUndoColumnLines ? undo->bytes[static_cast<std::size_t>(k - 1)] : kBlank;
        } else {
            // The neighbour is the cell that stood at the cursor and has just moved one to the
            // right. If it is a horizontal border the border runs on through the gap; if it is a
            // letter the gap is blank.
            opened = stretch(arms_of(buffer[static_cast<std::size_t>(b.col)]).left,
                             kSingleHorizontal, kDoubleHorizontal);
        }
        // Not write_line, because that goes by the old right edge and the block now reaches one
        // column further.
        line_write(line, buffer, std::min(kLineBufferSize, std::max(length + 1, b.last_col + 1)));
    }
    v.mark_last_col = to16(b.last_col + 1);
    if (whole) {
        v.mark_first_col = to16(b.first_col + 1);
    } else if (undo == nullptr) {
        // The undo must stand one column further right, where the cursor will be. For first column
        // 10 and cursor 13 the offset is 4, so the undo starts at column 14 and removes column 13.
        // Moves of the whole block are not recorded.
        push_undo(kLeft + 14, b.line - b.first_line, b.col - b.first_col + 1, nullptr, 0);
    }
    set_limits();
    redraw(b.first_line, b.last_line);
    // The cursor goes with the character it was on, so a repeated key works on the same spot of
    // the drawing.
    cursor_step(kRight);
    return 0;
}

// Removes the column before the cursor and closes the gap from the right. With columns 10 to 20
// and the cursor at 14, column 13 goes, 14 to 20 move to 13 to 19, and column 20 shows the shadow
// again. From the first column the whole block moves left.
std::int16_t squeeze_left(const Undo* undo) {
    ViewState& v = view();
    const Block b = block();
    // At column 1 there is nothing to the left, and one past the first column the squeeze would
    // remove the block's own left edge.
    if (b.col == 1 || b.col == b.first_col + 1) return refused();
    const bool whole = b.col == b.first_col;
    const int lines = b.last_line - b.first_line + 1;
    std::array<Byte, kUndoColumnLines> removed;
    removed.fill(kBlank);
    Line buffer;
    Line record;
    for (int line = b.first_line; line <= b.last_line; ++line) {
        const int k = line - b.first_line + 1;
        const int length = line_read_padded(line, buffer);
        // Column b.col - 1, read before the shift below overwrites it.
        const Byte gone = buffer[static_cast<std::size_t>(b.col - 2)];
        int stored = shadow_read(k, record);
        if (whole) {
            // The whole block is about to cover this byte, so it goes into the shadow under the
            // new first column; the stored length must reach at least that far.
            record[static_cast<std::size_t>(b.first_col - 2)] = gone;
            stored = std::max(stored, b.first_col - 1);
            shadow_write(k, record, stored);
        } else if (k <= kUndoColumnLines) {
            removed[static_cast<std::size_t>(k - 1)] = gone;
        }
        // From left to right here, the reverse of squeeze_right, for the same reason: no byte is
        // overwritten before it is copied.
        for (int col = b.col; col <= b.last_col; ++col)
            buffer[static_cast<std::size_t>(col - 2)] = buffer[static_cast<std::size_t>(col - 1)];
        // The block gives up its last column, so the text kept under it is put back.
        buffer[static_cast<std::size_t>(b.last_col - 1)] =
            record[static_cast<std::size_t>(b.last_col - 1)];
        write_line(line, buffer, length);
    }
    v.mark_last_col = to16(b.last_col - 1);
    if (whole) {
        v.mark_first_col = to16(b.first_col - 1);
    } else if (undo == nullptr) {
        if (lines <= kUndoColumnLines) {
            // With first column 10 and cursor 14 the offset is 3: the undo opens column 13 and
            // fills it with the bytes removed here.
            push_undo(kRight + 14, b.line - b.first_line, b.col - b.first_col - 1, removed.data(),
                      lines);
        } else if (rstack().anchor != nullptr) {
            // Too tall to keep: F9 must not take back an older squeeze
            // over this one.
            list_clear(rstack());
        }
    }
    set_limits();
    redraw(b.first_line, b.last_line);
    cursor_step(kLeft);
    return 0;
}

// Opens a line at the cursor by moving the region's columns down from there; from the first line
// the whole block moves. Text on either side of the region stays on its own line throughout.
std::int16_t squeeze_down(const Undo* undo) {
    ViewState& v = view();
    const Block b = block();
    if (b.last_line >= kMaxRecords) return refused();
    const bool whole = b.line == b.first_line;
    Line below;
    // Read before anything is changed, so a refusal leaves text, shadow and mark as they were.
    const LineResult r = line_read(b.last_line + 1, below);
    if (r.status != 0) return refused();
    // Kept before the block is written over it, since the block's new last line will cover it.
    shadow_keep_line(below, r.length);
    // From the bottom up, each line's region columns go one line down.
    Line to = below;
    int to_length = r.length;
    Line from;
    for (int line = b.last_line; line >= b.line; --line) {
        const int from_length = line_read_padded(line, from);
        copy_columns(to, from, b.first_col, b.last_col);
        write_line(line + 1, to, to_length);
        to = from;
        to_length = from_length;
    }
    // `to` is the cursor line now, its region columns gone down a line.
    if (whole) {
        Line record;
        shadow_read(1, record);
        copy_columns(to, record, b.first_col, b.last_col);
        // The block no longer covers its old first line; without this the shadow's numbers would
        // be one off from the block's lines.
        shadow_delete(1);
    } else if (undo != nullptr) {
        for (int col = b.first_col; col <= b.last_col; ++col)
            to[static_cast<std::size_t>(col - 1)] =
                undo->bytes[static_cast<std::size_t>(col - b.first_col)];
    } else {
        for (int col = b.first_col; col <= b.last_col; ++col) {
            Byte& cell = to[static_cast<std::size_t>(col - 1)];
            // The cell still holds the cursor line's old character, which now also stands one line
            // below; its upward arm decides the filling.
            cell = stretch(arms_of(cell).up, kSingleVertical, kDoubleVertical);
        }
    }
    write_line(b.line, to, to_length);
    v.mark_last_line = to16(b.last_line + 1);
    if (whole) {
        v.mark_first_line = to16(b.first_line + 1);
    } else if (undo == nullptr) {
        push_undo(kUp + 14, b.line - b.first_line + 1, b.col - b.first_col, nullptr, 0);
    }
    set_limits();
    // Lines above the cursor have not changed and are not drawn.
    redraw(b.line, b.last_line + 1);
    cursor_step(kDown);
    return 0;
}

// Removes the region's part of the line above the cursor and draws the lines below it up. From the
// first line the whole block moves up instead.
std::int16_t squeeze_up(const Undo* undo) {
    ViewState& v = view();
    const Block b = block();
    if (b.line == 1 || b.line == b.first_line + 1) return refused();
    const bool whole = b.line == b.first_line;
    Line to;
    int to_length = line_read_padded(b.line - 1, to);
    std::array<Byte, kLineBufferSize> removed;
    const int width = b.last_col - b.first_col + 1;
    if (whole) {
        // The line above is about to be covered by the block, so it becomes the first shadow line.
        shadow_keep_first(to, to_length);
    } else {
        // Only the region's columns are lost from that line, so only they are saved for the undo.
        std::memcpy(removed.data(), to.data() + b.first_col - 1, static_cast<std::size_t>(width));
    }
    // From the cursor line down, each line's region columns go one line up.
    Line from;
    // From the top down, so that each line is read before the one below it is written over it.
    for (int line = b.line; line <= b.last_line; ++line) {
        const int from_length = line_read_padded(line, from);
        copy_columns(to, from, b.first_col, b.last_col);
        write_line(line - 1, to, to_length);
        to = from;
        to_length = from_length;
    }
    // The old last line leaves the block: what lies under it comes back.
    Line record;
    // Counted only now, because a whole move has put another shadow line in front.
    const int last = shadow_count();
    shadow_read(last, record);
    copy_columns(to, record, b.first_col, b.last_col);
    write_line(b.last_line, to, to_length);
    shadow_delete(last);
    v.mark_last_line = to16(b.last_line - 1);
    if (whole) {
        v.mark_first_line = to16(b.first_line - 1);
    } else if (undo == nullptr) {
        push_undo(kDown + 14, b.line - b.first_line - 1, b.col - b.first_col, removed.data(),
                  width);
    }
    set_limits();
    redraw(b.line - 1, b.last_line);
    cursor_step(kUp);
    return 0;
}

// The common entry for a key press and for an undo. A null `undo` means a fresh squeeze, which
// fills opened cells from their neighbours and records itself; otherwise saved bytes are used and
// nothing is recorded.
std::int16_t squeeze(int direction, const Undo* undo) {
    if (!cursor_in_marked_region()) return refused();
    switch (direction) {
        case kUp:
            return squeeze_up(undo);
        case kDown:
            return squeeze_down(undo);
        case kRight:
            return squeeze_right(undo);
        case kLeft:
            return squeeze_left(undo);
        default:
            return refused();
    }
}

// Moves the window as little as it takes to show the cursor, then brings
// the cursor's screen place up to date.
void show_cursor() {
    ViewState& v = view();
    const EditorState& e = editor();
    const std::int16_t top = v.top_line;
    const std::int16_t left = v.left_col;
    if (v.cursor_line < v.top_line) {
        v.top_line = v.cursor_line;
    } else if (v.cursor_line > v.bottom_line) {
        v.top_line = to16(std::max(1, v.cursor_line - e.win_rows + 1));
    }
    if (v.cursor_col < v.left_col) {
        v.left_col = v.cursor_col;
    } else if (v.cursor_col > v.right_col) {
        v.left_col = to16(std::max(1, v.cursor_col - e.win_cols + 1));
    }
    v.bottom_line = to16(v.top_line + e.win_rows - 1);
    v.right_col = to16(v.left_col + e.win_cols - 1);
    // Drawn only if the window has really moved.
    if (v.top_line != top || v.left_col != left) window_draw(v.top_line, e.win_rows);
    cursor_to_window();
    cursor_step(0);
}

// ---------------------------------------------------------------------------
// Marking with the cursor

bool near(int at, int first, int last) {
    // True on an edge or one cell outside it: for 5 to 9 that is 4, 5, 9 and 10, but not 7.
    return at == first - 1 || at == first || at == last || at == last + 1;
}

// The mark has to be set before shadow_take, which is given no region of its own.
void mark_cell() {
    ViewState& v = view();
    v.mark_first_line = v.mark_last_line = v.cursor_line;
    v.mark_first_col = v.mark_last_col = v.cursor_col;
    shadow_take();
    window_draw(v.cursor_line, 1);
}

// The region one cell larger or smaller, the edge the cursor is not at
// staying where it is.
void resize(int direction) {
    ViewState& v = view();
    const int line = v.cursor_line;
    const int col = v.cursor_col;
    const int first = v.mark_first_line, last = v.mark_last_line;
    switch (direction) {
        case kUp:
            if (line < last || (first == last && line <= last)) {
                if (first <= 1) return;
                v.mark_first_line = to16(first - 1);
                shadow_grow_top();
                window_draw(first - 1, 1);
            } else if (last > first) {
                v.mark_last_line = to16(last - 1);
                // `last` still has the old value here, so the line drawn is the one that has just
                // left the region.
                shadow_shrink_bottom();
                window_draw(last, 1);
            } else {
                unmark_region();
            }
            break;
        case kDown:
            if (line > first || (first == last && line >= first)) {
                if (last >= kMaxRecords) return;
                v.mark_last_line = to16(last + 1);
                shadow_grow_bottom();
                window_draw(last + 1, 1);
            } else if (last > first) {
                v.mark_first_line = to16(first + 1);
                shadow_shrink_top();
                window_draw(first, 1);
            } else {
                unmark_region();
            }
            break;
        case kRight:
            if (col > v.mark_first_col ||
                (v.mark_first_col == v.mark_last_col && col >= v.mark_first_col)) {
                if (v.mark_last_col >= last_column()) return;
                ++v.mark_last_col;
                shadow_grow_right();
            } else if (v.mark_last_col > v.mark_first_col) {
                // A column is dropped from the mark alone; only growing sideways calls on the
                // shadow.
                ++v.mark_first_col;
            } else {
                unmark_region();
                // unmark_region has already drawn these lines.
                return;
            }
            // A change of column shows on every line of the region, unlike a change of line.
            redraw(first, last);
            break;
        case kLeft:
            if (col < v.mark_last_col ||
                (v.mark_first_col == v.mark_last_col && col <= v.mark_last_col)) {
                if (v.mark_first_col <= 1) return;
                --v.mark_first_col;
                shadow_grow_left();
            } else if (v.mark_last_col > v.mark_first_col) {
                --v.mark_last_col;
            } else {
                unmark_region();
                return;
            }
            redraw(first, last);
            break;
        default:
            break;
    }
}

}  // namespace

std::int16_t mark_region() {
    ViewState& v = view();
    int corner_line = v.cursor_line;
    int corner_col = v.cursor_col;
    if (marked()) {
        if (v.mark_first_line == v.mark_last_line && v.mark_first_col == v.mark_last_col) {
            corner_line = v.mark_first_line;
            corner_col = v.mark_first_col;
        } else {
            unmark_region();
        }
    }
    v.mark_first_line = to16(std::min<int>(corner_line, v.cursor_line));
    v.mark_last_line = to16(std::max<int>(corner_line, v.cursor_line));
    v.mark_first_col = to16(std::min<int>(corner_col, v.cursor_col));
    v.mark_last_col = to16(std::max<int>(corner_col, v.cursor_col));
    const int rectangle_last = v.mark_last_line;
    trace_box(/*lenient=*/false);  // a box starting there is marked whole; else the rectangle
    // Taken after trace_box, which may have changed the region.
    shadow_take();
    // Reaches to the lower of the rectangle's and the traced box's last lines.
    redraw(v.mark_first_line, std::max<int>(rectangle_last, v.mark_last_line));
    restore_cursor();
    return 0;
}

std::int16_t unmark_region() {
    ViewState& v = view();
    if (!marked()) return refused();
    // Saved before the mark is zeroed, as the redraw still needs them.
    const int first = v.mark_first_line;
    const int last = v.mark_last_line;
    v.mark_first_line = v.mark_last_line = v.mark_first_col = v.mark_last_col = 0;
    if (v.box_edit != 1) shadow_discard();
    redraw(first, last);
    restore_cursor();
    return 0;
}

// The first step marks the cursor's cell and moves on, which leaves the cursor one cell outside
// the region; later steps rely on near() accepting that place.
std::int16_t mark_step(int direction) {
    ViewState& v = view();
    const bool refuse = (direction == kUp && v.cursor_line <= 1) ||
                        (direction == kDown && v.cursor_line > v.end_line) ||
                        (direction == kLeft && v.cursor_col <= 1) ||
                        (direction == kRight && v.cursor_col >= last_column());
    // Tested before anything changes, so a refused step leaves both mark and cursor alone.
    if (refuse) return refused();
    if (marked() && (!near(v.cursor_line, v.mark_first_line, v.mark_last_line) ||
                     !near(v.cursor_col, v.mark_first_col, v.mark_last_col))) {
        unmark_region();
    }
    if (marked()) resize(direction);
    // A second test, not an else: resize may have unmarked the region, and the cursor's cell then
    // starts a new one.
    if (!marked()) mark_cell();
    // Last, because the resizing and the marking both go by the place the cursor is leaving.
    cursor_step(direction);
    return 0;
}

std::int16_t mark_repeat(int command) {
    ViewState& v = view();
    int direction = 0;
    int times = 0;
    switch (command) {
        case 81:
        case 82:
            direction = command == 81 ? kUp : kDown;
            times = v.bottom_line - v.top_line + 1;
            break;
        case 84:
            direction = kLeft;
            times = v.cursor_col;
            break;
        case 83: {
            direction = kRight;
            // With a line of 12 characters and the cursor at 5 this gives 8 steps, enough to mark
            // 5 to 12. Past the line's end it gives none.
            times = std::max(0, line_length(v.cursor_line) - v.cursor_col + 1);
            if (marked() && v.cursor_col == v.mark_last_col) {
                ++times;
                // From inside the block's height, the top edge keeps the
                // cursor next to the region as it goes.
                while (v.cursor_line > v.mark_first_line && v.cursor_line < v.mark_last_line) {
                    if (cursor_step(kUp) != 0) break;
                }
            }
            break;
        }
        default:
            return refused();
    }
    std::int16_t status = 0;
    for (int i = 0; i < times; ++i) {
        if (mark_step(direction) != 0) status = 1;
    }
    return status;
}

std::int16_t squeeze_block(int direction) {
    return squeeze(direction, nullptr);
}

// Runs the recorded opposite squeeze from the recorded place, measured from where the block is
// now.
std::int16_t undo_squeeze() {
    ViewState& v = view();
    Undo undo;
    if (!marked() || !newest_undo(undo)) return 0;
    const int direction = undo.command - 14;
    v.cursor_line = to16(v.mark_first_line + undo.line_offset);
    v.cursor_col = to16(v.mark_first_col + undo.col_offset);
    show_cursor();
    // Passing the record keeps this squeeze from being pushed as a new one.
    const std::int16_t status = squeeze(direction, &undo);
    // Removed even after a refusal, so the next undo goes on to the one before it.
    drop_newest_undo();
    return status;
}

}  // namespace qel
