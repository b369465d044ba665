// The editor's command reader: turns the next key or mouse event into one
// of QEL's command codes (1 to 87; 0 = none). Also used by the menu, the
// help viewer, the line-input field editor, the browser and the picker.
#pragma once

#include <cstdint>

namespace qel {

// Reads one command into editor().command (and editor().command_char for
// command 44) and returns it.
std::int16_t read_command();

}  // namespace qel
