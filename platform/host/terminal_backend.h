// The back end for real use: the controlling terminal in raw mode on the
// alternate screen, drawn from the virtual adapter at waits.
#pragma once

#include <memory>

#include "platform/host.h"

namespace platform::host {

std::unique_ptr<Backend> make_terminal_backend();

}  // namespace platform::host
