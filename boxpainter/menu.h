// The F10 menu: a boxed list of the block and file commands, and the
// dispatcher through which the editor runs every one of them, from the
// menu or from its shortcut key. A shortcut goes through the same checks;
// where a check fails, a file name is needed or a save went wrong, the
// menu is shown with the command highlighted and a message on its second
// row.
#pragma once

#include <cstdint>

#include "fullscreen/fields.h"

namespace qel {

// The generic boxed menu: `rows` rows of `columns` characters of `text`
// drawn at (top, left), items on rows 4 to rows - 1 (the last one leaves),
// hot letters at offset 2 of rows 4 to rows - 2. `item` 0 waits for a
// choice from item 1; k > 0 draws item k highlighted and returns k at
// once; -k draws item k highlighted and waits. The result is the chosen
// item, 0 when the menu was left.
std::int16_t show_menu(int item, int top, int left, fullscreen::CBuf text, int rows, int columns);

// The menu command in editor().command. The result is a state for the
// main loop ('4' close the file, 'C' the next file, '?' the browser, '>'
// open the file in program().file_name), or 0 to stay in the editor.
std::int16_t menu_command();

}  // namespace qel
