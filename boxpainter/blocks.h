// The marked region's two companions and the block commands on them. The
// paste buffer PST is shared by every open file; its width word is the
// number of columns a paste covers. The current file's SHADOW list holds,
// for every line of the region (record k for line first + k - 1), what the
// line shows once the region's contents are taken away, so that a cut puts
// back what lay underneath: blanks under a region marked on the text, the
// earlier text under a block just pasted on top of it.
#pragma once

#include <cstdint>

#include "boxpainter/commands.h"
#include "fullscreen/fields.h"

namespace qel {

// The shadow in step with the region. Each takes the region as it is now,
// just after the change its name says.
void shadow_take();
void shadow_discard();  // also empties the undo stack of squeezes
void shadow_grow_top();
void shadow_grow_bottom();
void shadow_shrink_top();
void shadow_shrink_bottom();
void shadow_grow_right();
void shadow_grow_left();
// A line as it was, appended as the next record.
void shadow_keep_line(fullscreen::CBuf line, int length);
// A line as it is, inserted as record 1.
void shadow_keep_first(fullscreen::CBuf line, int length);

// Record k (1-based), blank-padded into the 256-byte buffer; its length, 0
// when there is no such record.
int shadow_read(int k, fullscreen::Buf buffer);
void shadow_write(int k, fullscreen::CBuf buffer, int length);
void shadow_delete(int k);
int shadow_count();

// Menu items C, X and F, P. Each returns 0 when done and 1 when there was
// nothing to work on (no region; for a paste, an empty paste buffer or no
// room for the block in the file). A paste that ran into the file's last
// line keeps what it pasted, marked, and returns 1.
std::int16_t copy_region();
std::int16_t cut_or_fill_region(Command command);
std::int16_t paste_block();

}  // namespace qel
