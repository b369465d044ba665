#include "platform/host.h"

#include "platform/host/terminal_backend.h"

namespace platform::host {
namespace {

std::unique_ptr<Backend>& current() {
    static std::unique_ptr<Backend> b;
    return b;
}

}  // namespace

Backend& backend() {
    if (!current()) current() = make_terminal_backend();
    return *current();
}

void set_backend(std::unique_ptr<Backend> backend) {
    current() = std::move(backend);
}

}  // namespace platform::host
