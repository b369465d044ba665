// Large pieces of memory from the host, for pools that cut them up.
#pragma once

#include <cstddef>

namespace platform::memory {

// `bytes` of zeroed memory, every page of it in place at once: touching it
// later costs no fault per page. Null when the host has none.
void* take_pages(std::size_t bytes);

}  // namespace platform::memory
