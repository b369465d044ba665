// The editor: one run on the current file (the working copy of its list),
// reading commands and carrying them out until one ends the run. The result
// is a program state for the main loop: '4' close the file, 'C' (67) the
// next open file, '>' open the file named in the current file name field.
#pragma once

#include <cstdint>

namespace qel {

std::int16_t edit_file();

}  // namespace qel
