// Box drawing: the code page 437 line characters, which lines leave each of
// them in which direction (the arm table), which character joins a given
// set of lines (the junction table), and the drawing commands built on
// them: line drawing by moving the cursor, drawing with a fixed character,
// arrowheads, the character picker, frames and straight lines across the
// marked region, tracing a box from its top left corner and jumping from
// box corner to box corner. All text goes through the edit window.
//
// Every command returns a status, 0 when done; any other status also sets
// editor().error, so the command ends with the beep. trace_box is the
// exception: its callers decide whether a failed trace is an error.
#pragma once

#include <cstdint>

#include "boxpainter/commands.h"
#include "fullscreen/fields.h"
#include "platform/cp437.h"

namespace qel {

// Arm styles.
inline constexpr int kNoLine = 0;
inline constexpr int kSingleLine = 1;
inline constexpr int kDoubleLine = 2;

// Corner numbers of the four corner pieces.
inline constexpr int kTopLeft = 1;
inline constexpr int kTopRight = 2;
inline constexpr int kBottomLeft = 3;
inline constexpr int kBottomRight = 4;

using platform::cp437::kFirstLineChar;
using platform::cp437::kLastLineChar;

struct BoxArms {
    int up = kNoLine;
    int down = kNoLine;
    int right = kNoLine;
    int left = kNoLine;
    bool operator==(const BoxArms&) const = default;
};

// One of the 40 line characters 0xB3 to 0xDA.
bool is_line_char(fullscreen::Byte ch);
// The styles of the arms of a line character; no arms for any other byte.
BoxArms arms_of(fullscreen::Byte ch);
// 1 to 4 for the corner pieces, 0 for every other byte.
int corner_of(fullscreen::Byte ch);
// The character that joins the four arms; a blank when nothing does
// (no arm at all, or a single and a double line on one axis).
fullscreen::Byte junction(const BoxArms& arms);

// Commands 1 to 4 in modes 1 to 4: draws the cell under the cursor, then
// steps the cursor in the direction (1 up, 2 down, 3 right, 4 left).
std::int16_t draw_step(int direction);
// arrow_up to arrow_left: an arrowhead pointing up, down, right or left
// under the cursor, then a step in that direction.
std::int16_t draw_arrowhead(Command command);
// pick_character: picks one of the 256 codes on the key-help line and draws it
// at the cursor, as often as Enter is pressed, until Esc.
std::int16_t pick_character();

// single_frame and double_frame: a single or double frame around the marked region;
// with nothing marked, a 3x3 box from the cursor, which stays marked.
std::int16_t draw_frame(int style);
// single_vertical and double_vertical: a vertical line through the region at the cursor column.
std::int16_t draw_vertical(int style);
// single_horizontal and double_horizontal: a horizontal line through the region on the cursor line.
std::int16_t draw_horizontal(int style);
// single_frame to double_horizontal, each to its frame or line in its style.
std::int16_t draw_region_command(Command command);

// Finds the bottom right corner of the box whose top left corner is the
// marked region's first cell and makes it the region's last cell. The strict
// rule (marking) wants the corner pieces themselves; the lenient one (editing
// a box) any line character with the two arms a corner has, so a tee opens
// a compartment. 0 when traced; 1 when not, with the region unchanged.
std::int16_t trace_box(bool lenient);

// next_corner (Tab), previous_corner (Shift-Tab), next_top_left (Ctrl-Tab): moves the cursor to the
// next or previous line character with a down and a right arm (for Ctrl-Tab
// a true top left corner) and scrolls the window fields so that it shows the
// corner. The caller redraws the window when top_line or left_col changed
// and brings the position up to date. 1 when there is none.
std::int16_t next_corner(Command command);

}  // namespace qel
