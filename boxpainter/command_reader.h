// The editor's command reader: turns the next key or mouse event into one
// of QEL's commands (boxpainter/commands.h). Also used by the menu, the
// help viewer, the line-input field editor, the browser and the picker.
#pragma once

#include "boxpainter/commands.h"

namespace qel {

// Reads one command into editor().command (and editor().command_char for
// Command::typed_char) and returns it.
Command read_command();

}  // namespace qel
