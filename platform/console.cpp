#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/host.h"

namespace platform::console {
namespace {

Sink& sink() {
    static Sink s;
    return s;
}

bool write_all(int fd, std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

void write_stdout(std::span<const unsigned char> bytes) {
    write_all(1, bytes);  // nowhere to report a failed console write
}

// Programs write DOS text: a line feed alone ends a line as CR LF does,
// which a terminal in raw mode and the adapter's teletype would otherwise
// take as a bare move down.
std::vector<unsigned char> dos_text(std::span<const unsigned char> bytes) {
    static bool after_cr = false;
    std::vector<unsigned char> out;
    out.reserve(bytes.size() + 8);
    for (unsigned char b : bytes) {
        if (b == '\n' && !after_cr) out.push_back('\r');
        out.push_back(b);
        after_cr = b == '\r';
    }
    return out;
}

// The host's text is UTF-8: bytes past ASCII become the glyphs they show on
// the program's screen.
void write_host_text(std::span<const unsigned char> bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            text += static_cast<char>(b);
        } else {
            cp437::append_utf8(text, cp437::to_unicode(b));
        }
    }
    write_stdout({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
}

void deliver(std::span<const unsigned char> bytes) {
    if (sink()) {
        sink()(bytes);
    } else if (host::backend().screen_up()) {
        // While the screen is up, output lands in the cells as on a console.
        host::backend().console_output(bytes);
    } else {
        write_host_text(bytes);
    }
}

}  // namespace

void write(std::span<const unsigned char> bytes) {
    const std::vector<unsigned char> text = dos_text(bytes);
    deliver(text);
}

bool write_raw(std::span<const unsigned char> bytes) {
    if (sink()) {
        sink()(bytes);
        return true;
    }
    return write_all(1, bytes);
}

void error_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    write_all(2, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

void set_sink(Sink s) {
    sink() = std::move(s);
}

int read_byte() {
    return host::backend().read_input_byte();
}

}  // namespace platform::console
