// The back end for real use: the controlling terminal in raw mode on the
// alternate screen, drawn from the virtual adapter at waits.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/host/terminal_output.h"

namespace platform::host {

std::unique_ptr<Backend> make_terminal_backend();

// The modes the screen set on the terminal.
struct TerminalModes {
    bool linux_console = false;
    bool kitty = false;  // keyboard flags pushed
    PaletteControl palette = PaletteControl::none;
};
// What the screen sets on the terminal as it starts: the alternate screen,
// autowrap off, Alt as ESC, modifyOtherKeys, the application keypad.
std::string_view screen_sequence();
// What gives the terminal back exactly as found: every mode undone, the
// main screen shown. Signal handlers write it as it stands.
std::string restore_sequence(const TerminalModes& modes);

// What the terminal should show now: the adapter's active page, its colours
// and its cursor.
Frame capture_frame();

}  // namespace platform::host
