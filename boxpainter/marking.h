// Marking a region and working on a marked block: M marks a cell, a
// rectangle between two points or a whole box; the Shift arrows grow and
// shrink the region a cell at a time; the Alt arrows open or remove a line
// or column inside the block (so boxes stretch and shrink) or, from the
// block's first line or column, move the whole block by one over the
// text; F9 undoes the last squeeze from the file's RSTACK list.
//
// Every step returns 0 when done; a refusal returns 1 and sets
// editor().error, so the command ends with the beep.
#pragma once

#include <cstdint>

namespace qel {

std::int16_t mark_region();
std::int16_t unmark_region();
// One Shift arrow: kUp, kDown, kRight or kLeft (boxpainter/edit_window.h).
std::int16_t mark_step(int direction);
// Shift-PgUp (81), Shift-PgDn (82), Shift-End (83), Shift-Home (84): the
// Shift arrow repeated; a refused repetition beeps and the rest are tried.
std::int16_t mark_repeat(int command);
// One Alt arrow with the cursor inside the marked block.
std::int16_t squeeze_block(int direction);
// F9: the newest squeeze taken back; nothing when there is none, or when
// nothing is marked for it to work in.
std::int16_t undo_squeeze();

}  // namespace qel
