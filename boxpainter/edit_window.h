// The edit window: rows 2 to 24 showing the current file's display lines,
// the mapping between file, window and screen positions, reading and
// writing the lines it shows, drawing them, scrolling and the cursor moves
// every mode shares. Nothing else touches the edited file's lines or the
// window directly.
#pragma once

#include <cstdint>

#include "boxpainter/commands.h"
#include "fullscreen/fields.h"

namespace qel {

inline constexpr int kLineBufferSize = 256;

// Directions of cursor_step and window_scroll.
inline constexpr int kUp = 1;
inline constexpr int kDown = 2;
inline constexpr int kRight = 3;
inline constexpr int kLeft = 4;

struct LineResult {
    std::int16_t status = 0;
    std::int16_t length = 0;
};
// The buffer must hold at least kLineBufferSize bytes; it is blank-padded.
LineResult line_read(int line, fullscreen::Buf buffer);
// The line blank-padded, as line_read gives it; its length, 0 (all blank)
// when it cannot be read.
int line_read_padded(int line, fullscreen::Buf buffer);
std::int16_t line_write(int line, fullscreen::CBuf buffer, int length);
std::int16_t line_insert(int line, fullscreen::CBuf buffer, int length);
std::int16_t line_delete(int line);
std::int16_t line_length(int line);
// The line end a text line keeps (fullscreen/host_form.h), 0 when it has
// none of its own or is no record; setting it.
std::int16_t line_end_of(int line);
void set_line_end(int line, std::int16_t end);

struct CharResult {
    fullscreen::Byte ch = ' ';
    std::int16_t status = 0;
};
CharResult char_at(int line, int col);
// Refused (1) for a byte the file cannot keep in a line: a text file
// reads CR and LF as line ends.
std::int16_t char_put(int line, int col, fullscreen::Byte ch);
bool line_can_hold(fullscreen::Byte ch);

int window_draw(int first_line, int count);
void set_limits();
// The window takes every row between the title and the key help, and every
// column of the screen.
void fit_window_to_screen();
// The current file's view takes the window's size, its cursor in view.
void fit_view_to_window();
// Whether the screen is wide enough for the dump view of 16-byte records:
// the hex digits and the characters beside them.
bool dump_fits();
void cursor_to_window();
void window_to_cursor();
int position_check();
std::int16_t position_allowed(int line, int col);
// A direction of 0 only brings the position up to date.
std::int16_t cursor_step(int direction);
std::int16_t cursor_jump(Command command);
std::int16_t window_scroll(int direction, int amount);
std::int16_t rect_blank(int first_line, int last_line, int first_col, int last_col);

// Puts the hardware cursor at the edit cursor and the colour back to pair 1.
void restore_cursor();
// The beep and the dropped typed-ahead keys of a refused move.
void refuse();

}  // namespace qel
