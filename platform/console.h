// The process's standard output as DOS sees it. While the screen is up the
// terminal back end redirects it into the adapter's teletype output; tests
// may capture it. Otherwise it reaches the host's standard output in UTF-8.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

namespace platform::console {

using Sink = std::function<void(std::span<const unsigned char>)>;

void write(std::span<const unsigned char> bytes);
// Bytes as they are, without the DOS line ends, for output that goes on to
// other programs (a pipe, a file); false when not all of them were written.
bool write_raw(std::span<const unsigned char> bytes);
// One line on standard error, for faults reported without a screen.
void error_line(std::string_view line);
// Replaces the destination; an empty sink restores standard output.
void set_sink(Sink sink);

// The next byte of standard input, -1 at its end or on an error. While the
// screen is up it is the next byte typed at the terminal.
int read_byte();

}  // namespace platform::console
