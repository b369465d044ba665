// Typing in edit mode: typed characters in insert and overwrite mode,
// Backspace and Del (which also join lines), Enter in insert mode (which
// splits a line), Alt-End, the line commands F5 to F8 with the stack of
// deleted lines, Right and Left wrapping from line to line, and Tab in the
// dump view. Text lines, binary records (where an insert or delete moves
// every later byte of the file) and the two hex views share the engine.
// While box_edit = 1 every change stays inside the marked region.
#pragma once

#include <cstdint>

#include "boxpainter/commands.h"

namespace qel {

// Carries out `command` (step right or left, Enter, Del, Backspace, a typed
// character in editor().command_char, Tab, Alt-End, F5 to F8). 0 when done; 1 when refused, with
// the text unchanged (the caller beeps).
std::int16_t type_command(Command command);

// Splits display line `line` at column `col`: the bytes from `col` on
// start a new line after it (inside the region only, while box_edit = 1).
// 0 when done; 1 when refused; the line store's status when it fails.
std::int16_t line_split(int line, int col);

// Joins display line `line` to the end of the previous one, at column
// `col` of it (-1: just after its end). `col` comes back as the column
// used. 0 when done; 1 when refused.
std::int16_t line_join(int line, int& col);

}  // namespace qel
