// The help viewer: QEL.HLP from the program's folder, read once per run,
// shown a page of 25 lines at a time on display page 2.
#pragma once

namespace qel {

// Shows the help from page `page` (1 drawing and view modes, 2 the
// browser, 3 edit mode) until the user leaves it; the caller's screen,
// cursor position and cursor type are back as they were.
void show_help(int page);

}  // namespace qel
