#include "fullscreen/block_pool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "platform/memory.h"

namespace fullscreen::pool {
namespace {

// Under AddressSanitizer every piece comes from the heap, so that a use
// after free or a block never freed is still reported where it happens.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

constexpr std::size_t kGrain = alignof(void*);
// Larger pieces (long packed lines, whole screens) are rare enough for the
// heap, which also gives their memory back to other uses.
constexpr std::size_t kPooledMax = 512;

// A kept piece holds the link to the next kept piece of its size.
std::array<void*, kPooledMax / kGrain + 1> kept{};

// Slabs stay for the program's life, chained through their first word;
// those given back wait in `spare` to be cut up.
void* slabs = nullptr;
void* spare = nullptr;
char* fresh = nullptr;
std::size_t fresh_left = 0;

void* link_of(void* piece) {
    void* next;
    std::memcpy(&next, piece, sizeof next);
    return next;
}
void set_link(void* piece, void* next) {
    std::memcpy(piece, &next, sizeof next);
}

// Every piece holds at least a link, whatever is asked for.
std::size_t class_of(std::size_t bytes) {
    return (std::max(bytes, kGrain) + kGrain - 1) / kGrain;
}

void* map_slab() {
    if (void* slab = spare) {
        spare = link_of(slab);
        return slab;
    }
    return platform::memory::take_pages(kSlabBytes);
}

bool new_slab() {
    void* slab = map_slab();
    if (slab == nullptr) return false;
    set_link(slab, slabs);
    slabs = slab;
    fresh = static_cast<char*>(slab) + kGrain;
    fresh_left = kSlabBytes - kGrain;
    return true;
}

}  // namespace

void* take(std::size_t bytes) {
    if (!kPooled || bytes > kPooledMax) return ::operator new(bytes, std::nothrow);
    const std::size_t size_class = class_of(bytes);
    if (void* piece = kept[size_class]) {
        kept[size_class] = link_of(piece);
        return piece;
    }
    const std::size_t size = size_class * kGrain;
    if (fresh_left < size && !new_slab()) return nullptr;
    void* piece = fresh;
    fresh += size;
    fresh_left -= size;
    return piece;
}

void give(void* piece, std::size_t bytes) {
    if (!kPooled || bytes > kPooledMax) {
        ::operator delete(piece);
        return;
    }
    const std::size_t size_class = class_of(bytes);
    set_link(piece, kept[size_class]);
    kept[size_class] = piece;
}

void* take_slab() {
    if (!kPooled) return ::operator new(kSlabBytes, std::nothrow);
    return map_slab();
}

void give_slab(void* slab) {
    if (!kPooled) {
        ::operator delete(slab);
        return;
    }
    if (slab == nullptr) return;
    set_link(slab, spare);
    spare = slab;
}

bool keeps_pieces() {
    return kPooled;
}

}  // namespace fullscreen::pool
