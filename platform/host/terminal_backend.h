// The back end for real use: the controlling terminal in raw mode on the
// alternate screen, drawn from the virtual adapter at waits.
#pragma once

#include <memory>

#include "platform/host.h"
#include "platform/host/terminal_output.h"

namespace platform::host {

std::unique_ptr<Backend> make_terminal_backend();

// What the terminal should show now: the adapter's active page, its colours
// and its cursor.
Frame capture_frame();

}  // namespace platform::host
