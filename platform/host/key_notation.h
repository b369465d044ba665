// A readable notation for keys, used by test scripts: plain text stands for
// itself, "<name>" for a named key, with modifier prefixes "s-", "c-" and
// "a-" ("<F10>", "<s-up>", "<c-x>", "<a-b>", "<c-s-home>"). Names: up,
// down, left, right, home, end, pgup, pgdn, ins, del, f1 to f12, esc,
// enter, tab, bs, space, lt (a literal "<"), and any single character.
// The keys are encoded as an xterm would send them and decoded by the
// terminal decoder, so a script sees exactly what a terminal user types.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/host/terminal_input.h"

namespace platform::host {

// The key events of a notation; nothing when the notation is malformed.
std::optional<std::vector<KeyEvent>> keys_from_notation(std::string_view notation);

}  // namespace platform::host
