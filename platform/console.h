// The process's standard output as DOS sees it. While the screen is up the
// terminal back end redirects it into the adapter's teletype output; tests
// may capture it.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

namespace platform::console {

using Sink = std::function<void(std::span<const unsigned char>)>;

void write(std::span<const unsigned char> bytes);
// Replaces the destination; an empty sink restores standard output.
void set_sink(Sink sink);

}  // namespace platform::console
