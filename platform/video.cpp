/*
 * Keeps the state of a text-mode display in one static object and counts the changes to it.
 * Setters check or clamp their arguments, store the value and raise the counter when the result
 * can show on the screen; a back end compares counter values to decide whether to draw. Teletype
 * output, repeated writes and scrolling are built on the cell and cursor functions, so the same
 * limits hold for them. The state is set up on first use, so the other functions need no earlier
 * call to reset().
 */
#include "platform/video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"

namespace platform::video {

const std::array<Rgb, 16>& default_colours() {
    // The index works as bits: 1 adds 42 of blue, 2 of green, 4 of red, and 8 adds 21 to all
    // three, so 14 = 8 + 4 + 2 gives {63, 63, 21}. Index 6 is the exception: its green is 21
    // instead of 42, which makes it brown.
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

struct Adapter {
    std::array<std::array<std::uint8_t, kPageSize>, kPages> pages{};
    std::array<Position, kPages> cursors{};
    CursorShape shape;
    int active = 0;
    std::array<std::uint8_t, 17> registers{};
    std::array<Rgb, 256> dac{};
    bool blink = true;
    int display = kDisplayVgaColour;
    // Keeps rising across reset(), so a back end also notices a reset.
    std::uint64_t generation = 1;

    Adapter() { reset(); }
    void reset();
};

void Adapter::reset() {
    for (auto& p : pages) {
        // Covers all 4096 bytes, including the 96 past the last visible cell (80 * 25 * 2 = 4000).
        for (int i = 0; i < kPageSize; i += 2) {
            p[i] = ' ';
            p[i + 1] = 0x07;
        }
    }
    cursors.fill({});
    shape = {};
    active = 0;
    // Each register points to the DAC entry of its own number, so colours 0 to 15 show the
    // defaults copied below. DAC entries 16 to 255 start black.
    for (int i = 0; i < 16; ++i) registers[i] = static_cast<std::uint8_t>(i);
    registers[16] = 0;
    dac.fill({});
    std::copy(default_colours().begin(), default_colours().end(), dac.begin());
    blink = true;
    // Read again at each reset; a value other than exactly "mono" gives colour.
    const char* display_env = std::getenv("QEL_DISPLAY");
    display = display_env != nullptr && std::strcmp(display_env, "mono") == 0 ? kDisplayVgaMono
                                                                              : kDisplayVgaColour;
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
    return row >= 0 && row < kRows && col >= 0 && col < kColumns;
}
// Row 24, column 79 gives 2 * (24 * 80 + 79) = 3998, with its attribute at 3999. Callers check or
// clamp the cell first.
int offset(int row, int col) {
    return 2 * (row * kColumns + col);
}

// A write to a hidden page is not counted; set_active_page() counts when that page comes into
// view.
void changed(int page) {
    if (page == adapter().active) ++adapter().generation;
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

std::span<std::uint8_t, kPageSize> page(int page) {
    // Writers through the span may change what is shown.
    ++adapter().generation;
    // A page number out of range falls back to page 0, because a fixed-size span has to refer to
    // real memory.
    return adapter().pages[valid_page(page) ? page : 0];
}

std::span<const std::uint8_t, kPageSize> page_view(int page) {
    return adapter().pages[valid_page(page) ? page : 0];
}

std::uint8_t char_at(int page, int row, int col) {
    if (!valid_page(page) || !valid_cell(row, col)) return ' ';
    return adapter().pages[page][offset(row, col)];
}

std::uint8_t attr_at(int page, int row, int col) {
    if (!valid_page(page) || !valid_cell(row, col)) return 0x07;
    return adapter().pages[page][offset(row, col) + 1];
}

void put_cell(int page, int row, int col, std::uint8_t ch, std::uint8_t attr) {
    if (!valid_page(page) || !valid_cell(row, col)) return;
    auto& p = adapter().pages[page];
    p[offset(row, col)] = ch;
    p[offset(row, col) + 1] = attr;
    changed(page);
}

int active_page() {
    return adapter().active;
}

void set_active_page(int page) {
    if (!valid_page(page)) return;
    adapter().active = page;
    ++adapter().generation;
}

Position cursor(int page) {
    return adapter().cursors[valid_page(page) ? page : 0];
}

void set_cursor(int page, Position pos) {
    if (!valid_page(page)) return;
    // Stored cursors stay on the page, so teletype() and write_repeat() can start from them
    // without a check.
    pos.row = std::clamp(pos.row, 0, kRows - 1);
    pos.col = std::clamp(pos.col, 0, kColumns - 1);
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
    adapter().registers[index] = value & 0x3F;
    ++adapter().generation;
}

Rgb dac(int index) {
    return index >= 0 && index < 256 ? adapter().dac[index] : Rgb{};
}

void set_dac(int index, Rgb colour) {
    if (index < 0 || index >= 256) return;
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

// After a reset, index 14 goes through register 14 to DAC entry 14, {63, 63, 21}. Registers hold 6
// bits, so the lookup stays within entries 0 to 63.
Rgb shown_colour(int colour_index) {
    return adapter().dac[palette_register(colour_index & 0x0F)];
}

void write_repeat(int page, std::uint8_t ch, std::uint8_t attr, int count) {
    if (!valid_page(page)) return;
    const Position at = cursor(page);
    int cell = at.row * kColumns + at.col;
    // Runs on into the following rows but stops at the end of the page without scrolling: from row
    // 24, column 78, a count of 5 writes cells 1998 and 1999 only.
    for (; count > 0 && cell < kRows * kColumns; --count, ++cell) {
        put_cell(page, cell / kColumns, cell % kColumns, ch, attr);
    }
}

void teletype(std::uint8_t ch) {
    const int page = active_page();
    Position at = cursor(page);
    switch (ch) {
        case 0x07:
            host::backend().bell();
            return;
        case 0x08:
            // Backspace only moves the cursor; the character stays, and column 0 is the limit.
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
            if (++at.col == kColumns) {
                at.col = 0;
                ++at.row;
            }
    }
    // Has to come before set_cursor(), which would clamp row 25 to 24 with nothing scrolled. The
    // new row takes the attribute of the bottom row's first cell, read before the text moves.
    if (at.row == kRows) {
        scroll(page, 0, 0, kRows - 1, kColumns - 1, 1, attr_at(page, kRows - 1, 0));
        at.row = kRows - 1;
    }
    set_cursor(page, at);
}

void scroll(int page, int top, int left, int bottom, int right, int lines, std::uint8_t attr) {
    if (!valid_page(page)) return;
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, kRows - 1);
    right = std::min(right, kColumns - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    // A full clear uses the upward branch for either direction: with `lines` equal to the height
    // no row is copied and every row is blanked.
    if (lines == 0 || std::abs(lines) >= height) lines = height;
    auto& p = adapter().pages[page];
    const int width = 2 * (right - left + 1);
    if (lines > 0) {
        for (int row = top; row + lines <= bottom; ++row) {
            std::memmove(&p[offset(row, left)], &p[offset(row + lines, left)], width);
        }
        for (int row = std::max(top, bottom - lines + 1); row <= bottom; ++row) {
            for (int col = left; col <= right; ++col) put_cell(page, row, col, ' ', attr);
        }
    } else {
        lines = -lines;
        // Copies from the bottom up, so that a row is read before it is overwritten. For rows 5 to
        // 10 and 2 lines down, row 10 takes row 8, on to row 7 from row 5; then rows 5 and 6 are
        // blanked.
        for (int row = bottom; row - lines >= top; --row) {
            std::memmove(&p[offset(row, left)], &p[offset(row - lines, left)], width);
        }
        for (int row = top; row <= std::min(bottom, top + lines - 1); ++row) {
            for (int col = left; col <= right; ++col) put_cell(page, row, col, ' ', attr);
        }
    }
    // The copied rows bypass put_cell(), so the change is counted here.
    changed(page);
}

std::uint64_t generation() {
    return adapter().generation;
}

}  // namespace platform::video
