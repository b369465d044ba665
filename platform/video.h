// A virtual VGA colour text adapter in mode 3: 8 pages of cells
// (character, attribute), a cursor position per page, the cursor shape, the
// 16 attribute-controller palette registers with the border register, the
// 256-entry DAC and the blink switch. Programs write into it; the host back
// end draws the active page from it. Its columns and rows are the
// terminal's, as a VGA in an extended text mode has them: 80x25 at power-on,
// any size a 16-bit page holds after set_size.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::video {

// The power-on size.
inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kPages = 8;
// A page's cells fit a 16-bit page size; a row counter and a column
// counter each fit a byte.
inline constexpr int kMaxCells = 32767;
inline constexpr int kMaxColumns = 255;
inline constexpr int kMaxRows = 255;
inline constexpr int kPageBytes = 2 * kMaxCells;
inline constexpr int kMode = 3;

// Display combination codes.
inline constexpr int kDisplayVgaColour = 8;
inline constexpr int kDisplayVgaMono = 7;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;  // 6-bit DAC values, 0 to 63
    bool operator==(const Rgb&) const = default;
};

// The 16 standard VGA text colours, as the DAC holds them at power-on.
const std::array<Rgb, 16>& default_colours();

struct CursorShape {
    std::uint8_t start = 6;  // 0x20 and up: hidden
    std::uint8_t end = 7;
    bool hidden() const { return (start & 0x20) != 0 || end < start; }
};

// Power-on state: page 0 active, blank pages in attribute 0x07, cursors at
// the top left, palette registers 0 to 15 and border 0, the default DAC,
// blinking on. The display is colour unless QEL_DISPLAY=mono is set.
void reset();

int display_code();
bool colour_display();

// The size of every page, in cells.
int columns();
int rows();
// The size in the VGA state table's page size word: the cells' bytes,
// rounded up to 256 (4096 at 80x25).
int page_size();
// Takes a new size, clamped to 1..kMaxColumns and 1..kMaxRows with at
// most kMaxCells cells (rows give way first). Each page keeps the cells
// that lie inside both sizes; the rest is blank (0x07), cursors are moved
// in. True when the size changed.
bool set_size(int columns, int rows);

// The least size the running program can use (80x25 unless it says
// less). A host with a smaller screen leaves the adapter as it is and
// shows a notice instead, until it is large enough.
void set_least_size(int columns, int rows);
int least_columns();
int least_rows();
// The size for a host screen of `columns` x `rows`: that size as set_size
// clamps it; false while the screen is smaller than the least size.
bool fits(int columns, int rows);

// Page memory: 2 bytes per cell, character then attribute, row by row;
// 2 * columns() * rows() bytes.
std::span<std::uint8_t> page(int page);
std::span<const std::uint8_t> page_view(int page);  // reading only
std::uint8_t char_at(int page, int row, int col);   // rows and columns 0-based
std::uint8_t attr_at(int page, int row, int col);
void put_cell(int page, int row, int col, std::uint8_t ch, std::uint8_t attr);

int active_page();
void set_active_page(int page);

struct Position {
    int row = 0, col = 0;  // 0-based
};
Position cursor(int page);
void set_cursor(int page, Position pos);
CursorShape cursor_shape();
void set_cursor_shape(CursorShape shape);

// Registers 0 to 15 and the border register 16.
std::uint8_t palette_register(int index);
void set_palette_register(int index, std::uint8_t value);
Rgb dac(int index);
void set_dac(int index, Rgb colour);
bool blink();
void set_blink(bool on);

// The colour that attribute colour index 0 to 15 shows, through the
// palette registers and the DAC.
Rgb shown_colour(int colour_index);

// BIOS-style output on a page at its cursor. Teletype output interprets
// BEL, BS, CR and LF, wraps at the end of a row and scrolls at the bottom.
void write_repeat(int page, std::uint8_t ch, std::uint8_t attr, int count);  // cursor stays
void teletype(std::uint8_t ch);  // on the active page, attribute as found in the cell
// Scrolls the window rows top..bottom, columns left..right (0-based,
// inclusive) up by `lines` (down when negative; 0 clears), filling with attr.
void scroll(int page, int top, int left, int bottom, int right, int lines, std::uint8_t attr);

// Goes up with every change of what is shown, so a back end can tell
// whether it has anything to draw.
std::uint64_t generation();
// A flag a row of the active page: whether it was written since the last
// call, which clears them; a switch of page, a new size and a writer of
// the page memory count as writing every row.
void take_changed_rows(std::vector<std::uint8_t>& rows);

}  // namespace platform::video
