// QELATR: what the screen service found about the display, and a sample
// cell for every background 0 to 14 and foreground 0 to 15.
#pragma once

namespace qelatr {

int run();

}  // namespace qelatr
