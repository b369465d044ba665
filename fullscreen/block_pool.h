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
// Whether given back pieces are kept for reuse; under AddressSanitizer
// every piece goes straight back to the heap.
bool keeps_pieces();

}  // namespace fullscreen::pool
