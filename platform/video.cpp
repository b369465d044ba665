/*
 * Holds the text screen in memory: cells, cursors, palette and colour table live in one Adapter,
 * built on first use, which the free functions read and change. Cell writes go through put_cell,
 * or through a span or block move that flags its rows itself. A change to what is shown raises the
 * generation counter, and writes to the active page also set a flag per row. A reader compares
 * generation() to learn whether to draw, then collects the row flags with take_changed_rows.
 */
#include "platform/video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host.h"

namespace platform::video {

// The index bits are 1 blue, 2 green, 4 red and 8 bright. A set colour bit gives 42 and bright
// adds 21 to all three parts, so 12 (8 + 4) is {63, 21, 21}. Entry 6 is the exception: brown, with
// green at 21 instead of 42.
const std::array<Rgb, 16>& default_colours() {
    static constexpr std::array<Rgb, 16> kColours = {{
        {0, 0, 0},
        {0, 0, 42},
        {0, 42, 0},
        {0, 42, 42},
        {42, 0, 0},
        {42, 0, 42},
        {42, 21, 0},
        {42, 42, 42},
        {21, 21, 21},
        {21, 21, 63},
        {21, 63, 21},
        {21, 63, 63},
        {63, 21, 21},
        {63, 21, 63},
        {63, 63, 21},
        {63, 63, 63},
    }};
    return kColours;
}

namespace {

// Each page is sized for the largest screen, so a new size never reallocates; only the first 2 *
// columns * rows bytes are in use.
struct Adapter {
    std::array<std::array<std::uint8_t, kPageBytes>, kPages> pages{};
    int columns = kColumns;
    int rows = kRows;
    std::array<Position, kPages> cursors{};
    CursorShape shape;
    int active = 0;
    std::array<std::uint8_t, 17> registers{};
    std::array<Rgb, 256> dac{};
    bool blink = true;
    int display = kDisplayVgaColour;
    std::uint64_t generation = 1;
    // A byte per possible row, 1 when written since the flags were last taken.
    std::array<std::uint8_t, kMaxRows> changed_rows{};  // of the active page

    Adapter() { reset(); }
    void reset();
};

// `count` is in cells, not bytes.
void blank(std::uint8_t* cells, int count) {
    for (int i = 0; i < count; ++i) {
        cells[2 * i] = ' ';
        cells[2 * i + 1] = 0x07;
    }
}

void Adapter::reset() {
    columns = kColumns;
    rows = kRows;
    for (auto& p : pages) blank(p.data(), kMaxCells);
    cursors.fill({});
    shape = {};
    active = 0;
    // Each register points at the DAC entry of its own number, so the 16 attribute colours show as
    // default_colours() until either table is changed.
    for (int i = 0; i < 16; ++i) registers[i] = static_cast<std::uint8_t>(i);
    registers[16] = 0;
    dac.fill({});
    std::copy(default_colours().begin(), default_colours().end(), dac.begin());
    blink = true;
    changed_rows.fill(1);
    const char* display_env = std::getenv("QEL_DISPLAY");
    display = display_env != nullptr && std::strcmp(display_env, "mono") == 0 ? kDisplayVgaMono
                                                                              : kDisplayVgaColour;
    // Raised, not set back to its first value, so that a reader holding an older number still sees
    // a change.
    ++generation;
}

Adapter& adapter() {
    static Adapter a;
    return a;
}

bool valid_page(int page) {
    return page >= 0 && page < kPages;
}
bool valid_cell(int row, int col) {
    return row >= 0 && row < adapter().rows && col >= 0 && col < adapter().columns;
}
// Byte offset of a cell's character; its attribute follows at + 1. At 80 columns, row 1, column 2
// gives 2 * 82 = 164. It checks nothing, so callers keep the cell in range.
int offset(int row, int col) {
    return 2 * (row * adapter().columns + col);
}
std::size_t used_bytes() {
    return static_cast<std::size_t>(2 * adapter().columns * adapter().rows);
}

// A write to a hidden page shows nothing, so it is not counted; set_active_page makes up for it by
// flagging every row.
void changed(int page) {
    if (page == adapter().active) ++adapter().generation;
}

void all_rows_changed() {
    adapter().changed_rows.fill(1);
}

void row_changed(int page, int row) {
    if (page == adapter().active) adapter().changed_rows[static_cast<std::size_t>(row)] = 1;
}

}  // namespace

void reset() {
    adapter().reset();
}

int display_code() {
    return adapter().display;
}
bool colour_display() {
    return adapter().display == kDisplayVgaColour;
}

int columns() {
    return adapter().columns;
}

int rows() {
    return adapter().rows;
}

// At 80x25, 4000 bytes become 4255 / 256 = 16 blocks, or 4096.
int page_size() {
    return (static_cast<int>(used_bytes()) + 255) / 256 * 256;
}

bool set_size(int new_columns, int new_rows) {
    Adapter& a = adapter();
    new_columns = std::clamp(new_columns, 1, kMaxColumns);
    // Columns are settled first and are at least 1, so the division is sound. At 255 columns,
    // 32767 / 255 leaves at most 128 rows.
    new_rows = std::clamp(new_rows, 1, std::min(kMaxRows, kMaxCells / new_columns));
    if (new_columns == a.columns && new_rows == a.rows) return false;
    // Sized while the adapter still has its old dimensions. The copy is needed because the row
    // stride changes: going from 80 to 100 columns, row 1 moves from byte 160 to byte 200, over
    // cells not yet moved.
    std::vector<std::uint8_t> old(used_bytes());
    const int keep_rows = std::min(a.rows, new_rows);
    const int keep_columns = std::min(a.columns, new_columns);
    for (int p = 0; p < kPages; ++p) {
        std::copy_n(a.pages[p].begin(), old.size(), old.begin());
        blank(a.pages[p].data(), new_columns * new_rows);
        for (int row = 0; row < keep_rows; ++row)
            std::copy_n(old.begin() + 2 * row * a.columns, 2 * keep_columns,
                        a.pages[p].begin() + 2 * row * new_columns);
    }
    a.columns = new_columns;
    a.rows = new_rows;
    for (Position& at : a.cursors) {
        at.row = std::min(at.row, new_rows - 1);
        at.col = std::min(at.col, new_columns - 1);
    }
    ++a.generation;
    all_rows_changed();
    return true;
}

namespace {
// Kept outside Adapter, so reset() leaves the least size alone.
int least_columns_ = kColumns;
int least_rows_ = kRows;
}  // namespace

void set_least_size(int columns, int rows) {
    least_columns_ = std::clamp(columns, 1, kMaxColumns);
    least_rows_ = std::clamp(rows, 1, kMaxRows);
}

int least_columns() {
    return least_columns_;
}

int least_rows() {
    return least_rows_;
}

bool fits(int columns, int rows) {
    return columns >= least_columns_ && rows >= least_rows_;
}

// The change is counted when the span is handed out, not when it is written. Take a new span for
// each round of writing, and after set_size, since its length is fixed here.
std::span<std::uint8_t> page(int page) {
    // Writers through the span may change what is shown.
    ++adapter().generation;
    if (page == adapter().active) all_rows_changed();
    return std::span(adapter().pages[valid_page(page) ? page : 0]).first(used_bytes());
}

// Leaves the counter and the row flags alone, so that drawing does not itself call for another
// drawing.
std::span<const std::uint8_t> page_view(int page) {
    return std::span<const std::uint8_t>(adapter().pages[valid_page(page) ? page : 0])
        .first(used_bytes());
}

std::uint8_t char_at(int page, int row, int col) {
    if (!valid_page(page) || !valid_cell(row, col)) return ' ';
    return adapter().pages[page][offset(row, col)];
}

std::uint8_t attr_at(int page, int row, int col) {
    if (!valid_page(page) || !valid_cell(row, col)) return 0x07;
    return adapter().pages[page][offset(row, col) + 1];
}

// A cell outside the page is dropped silently. A write counts as a change even when the cell
// already held the same values.
void put_cell(int page, int row, int col, std::uint8_t ch, std::uint8_t attr) {
    if (!valid_page(page) || !valid_cell(row, col)) return;
    auto& p = adapter().pages[page];
    p[offset(row, col)] = ch;
    p[offset(row, col) + 1] = attr;
    changed(page);
    row_changed(page, row);
}

int active_page() {
    return adapter().active;
}

void set_active_page(int page) {
    if (!valid_page(page)) return;
    adapter().active = page;
    ++adapter().generation;
    all_rows_changed();
}

Position cursor(int page) {
    return adapter().cursors[valid_page(page) ? page : 0];
}

// Clamping here keeps every stored cursor on a real cell, which teletype and write_repeat rely on.
// A move raises the generation but flags no row, as no cell changes.
void set_cursor(int page, Position pos) {
    if (!valid_page(page)) return;
    pos.row = std::clamp(pos.row, 0, adapter().rows - 1);
    pos.col = std::clamp(pos.col, 0, adapter().columns - 1);
    adapter().cursors[page] = pos;
    changed(page);
}

CursorShape cursor_shape() {
    return adapter().shape;
}

void set_cursor_shape(CursorShape shape) {
    adapter().shape = shape;
    ++adapter().generation;
}

std::uint8_t palette_register(int index) {
    return index >= 0 && index < 17 ? adapter().registers[index] : 0;
}

void set_palette_register(int index, std::uint8_t value) {
    if (index < 0 || index >= 17) return;
    // Six bits are kept, so 0x47 is stored as 0x07 and the value stays a valid DAC index.
    adapter().registers[index] = value & 0x3F;
    ++adapter().generation;
}

Rgb dac(int index) {
    return index >= 0 && index < 256 ? adapter().dac[index] : Rgb{};
}

void set_dac(int index, Rgb colour) {
    if (index < 0 || index >= 256) return;
    // Masked, not clamped: 64 becomes 0, not 63.
    adapter().dac[index] = {static_cast<std::uint8_t>(colour.r & 0x3F),
                            static_cast<std::uint8_t>(colour.g & 0x3F),
                            static_cast<std::uint8_t>(colour.b & 0x3F)};
    ++adapter().generation;
}

bool blink() {
    return adapter().blink;
}

void set_blink(bool on) {
    adapter().blink = on;
    ++adapter().generation;
}

Rgb shown_colour(int colour_index) {
    // The mask keeps the border register, 16, out of reach: index 0x17 reads register 7.
    return adapter().dac[palette_register(colour_index & 0x0F)];
}

// Control codes are written as plain cells. The run goes on into following rows but stops at the
// page's end without scrolling: at 80x25 from row 24, column 78, a count of 5 writes two cells.
void write_repeat(int page, std::uint8_t ch, std::uint8_t attr, int count) {
    if (!valid_page(page)) return;
    const Position at = cursor(page);
    const int columns = adapter().columns;
    int cell = at.row * columns + at.col;
    for (; count > 0 && cell < adapter().rows * columns; --count, ++cell) {
        put_cell(page, cell / columns, cell % columns, ch, attr);
    }
}

void teletype(std::uint8_t ch) {
    const int page = active_page();
    Position at = cursor(page);
    switch (ch) {
        case 0x07:
            host::backend().bell();
            // Returns at once, as the bell moves no cursor.
            return;
        case 0x08:
            // Moves back without erasing, and stays put at column 0.
            if (at.col > 0) --at.col;
            break;
        case 0x0D:
            at.col = 0;
            break;
        case 0x0A:
            ++at.row;
            break;
        default:
            put_cell(page, at.row, at.col, ch, attr_at(page, at.row, at.col));
            // The wrap comes with the character that fills the last column, not with the next one.
            if (++at.col == adapter().columns) {
                at.col = 0;
                ++at.row;
            }
    }
    const int last = adapter().rows - 1;
    // The row is at most one past the end, so one line is enough. The fill attribute is read from
    // the last row before scroll moves it.
    if (at.row > last) {
        scroll(page, 0, 0, last, adapter().columns - 1, 1, attr_at(page, last, 0));
        at.row = last;
    }
    set_cursor(page, at);
}

void scroll(int page, int top, int left, int bottom, int right, int lines, std::uint8_t attr) {
    if (!valid_page(page)) return;
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, adapter().rows - 1);
    right = std::min(right, adapter().columns - 1);
    if (top > bottom || left > right) return;
    // The block moves below bypass put_cell, so the rows are flagged here.
    for (int row = top; row <= bottom; ++row) row_changed(page, row);
    const int height = bottom - top + 1;
    // A full clear takes the upward branch: its move loop finds no source row and the fill loop
    // covers the window.
    if (lines == 0 || std::abs(lines) >= height) lines = height;
    auto& p = adapter().pages[page];
    const int width = 2 * (right - left + 1);
    if (lines > 0) {
        // Runs from the top so that each source row is read before it is overwritten. For rows 5
        // to 9 and 2 lines, rows 7 to 9 move to 5 to 7, then 8 and 9 are blanked.
        for (int row = top; row + lines <= bottom; ++row) {
            std::memmove(&p[offset(row, left)], &p[offset(row + lines, left)], width);
        }
        for (int row = std::max(top, bottom - lines + 1); row <= bottom; ++row) {
            for (int col = left; col <= right; ++col) put_cell(page, row, col, ' ', attr);
        }
    } else {
        lines = -lines;
        // Runs from the bottom for the same reason, with the source now above.
        for (int row = bottom; row - lines >= top; --row) {
            std::memmove(&p[offset(row, left)], &p[offset(row - lines, left)], width);
        }
        for (int row = top; row <= std::min(bottom, top + lines - 1); ++row) {
            for (int col = left; col <= right; ++col) put_cell(page, row, col, ' ', attr);
        }
    }
    changed(page);
}

// One call can raise it many times, as scroll does for each blanked cell, so compare for a
// difference and not for a step of one.
std::uint64_t generation() {
    return adapter().generation;
}

// `rows` is resized to the current row count. Taking the flags clears them, so a second reader
// would miss what the first one took.
void take_changed_rows(std::vector<std::uint8_t>& rows) {
    Adapter& a = adapter();
    rows.assign(a.changed_rows.begin(), a.changed_rows.begin() + a.rows);
    a.changed_rows.fill(0);
}

}  // namespace platform::video
