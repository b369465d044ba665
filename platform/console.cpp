#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform::console {
namespace {

Sink& sink() {
    static Sink s;
    return s;
}

void write_stdout(std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(1, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to report a failed console write
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

}  // namespace

void write(std::span<const unsigned char> bytes) {
    if (sink()) {
        sink()(bytes);
    } else {
        write_stdout(bytes);
    }
}

void set_sink(Sink s) {
    sink() = std::move(s);
}

}  // namespace platform::console
