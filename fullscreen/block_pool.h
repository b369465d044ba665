// Memory for far blocks. Small pieces are cut from large slabs and, once
// given back, kept by size for the next piece of that size: a file's tens
// of thousands of records then cost no heap call each, to make or to free.
#pragma once

#include <cstddef>

namespace fullscreen::pool {

// `bytes` of memory aligned for a pointer, or nullptr when none can be had.
void* take(std::size_t bytes);
// Gives back memory that take handed out for the same `bytes`.
void give(void* piece, std::size_t bytes);
// Memory a slab at a time, for a user that fills it with pieces of its
// own and gives it back whole: the pool cuts later pieces from it, so that
// pages once touched serve again rather than fresh ones, which on some
// hosts cost microseconds each.
inline constexpr std::size_t kSlabBytes = std::size_t{1} << 18;
void* take_slab();
void give_slab(void* slab);

// Whether given back pieces are kept for reuse; under AddressSanitizer
// every piece goes straight back to the heap.
bool keeps_pieces();

}  // namespace fullscreen::pool
