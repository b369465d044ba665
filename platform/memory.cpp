/*
 * Maps private anonymous pages, which the kernel hands over zeroed, and turns mmap's MAP_FAILED
 * into null for the caller.
 */
#include "platform/memory.h"

#include <sys/mman.h>

namespace platform::memory {

void* take_pages(std::size_t bytes) {
#if defined(MAP_POPULATE)
    constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE;
#else
    constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
#endif
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, kFlags, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

}  // namespace platform::memory
