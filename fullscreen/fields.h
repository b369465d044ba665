// Blank-padded byte fields and the routines that move, search, compare,
// convert, case-fold and pack them. Every routine takes a stretch: a buffer,
// a 0-based byte offset and a signed 16-bit count; a count of 0 or less is
// empty. Buffers are spans, and every routine clips its stretch to the span,
// so a wrong offset or count never reaches memory outside the buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace fullscreen {

using Byte = std::uint8_t;
using Buf = std::span<Byte>;
using CBuf = std::span<const Byte>;

inline constexpr std::int32_t kUndefinedLong = INT32_MIN;
double undefined_real();  // the most negative finite double

// Conversion status codes.
inline constexpr std::int16_t kConvOk = 0;
inline constexpr std::int16_t kConvRange = 1;
inline constexpr std::int16_t kConvEmpty = -1;
inline constexpr std::int16_t kConvSyntax = -2;
inline constexpr std::int16_t kConvTooLong = -4;

// Views a string literal or std::string as a read-only field.
inline CBuf as_bytes(std::string_view s) {
    return {reinterpret_cast<const Byte*>(s.data()), s.size()};
}

// Moves, fills and single bytes.
void field_move(Buf dst, int dst_off, CBuf src, int src_off, std::int16_t count);
void field_move_back(Buf dst, int dst_off, CBuf src, int src_off, std::int16_t count);
void field_fill(Buf buf, int off, std::int16_t count, int fill);
void field_move_padded(Buf dst, int dst_off, std::int16_t dst_count, CBuf src, int src_off,
                       std::int16_t src_count, int pad);
void field_put_char(Buf buf, int off, int code);
int field_get_char(CBuf buf, int off);

// Searches and comparisons; positions are 1-based within the stretch, 0 = none.
std::int16_t field_find_char(CBuf buf, int off, std::int16_t count, int byte);
std::int16_t field_skip_char(CBuf buf, int off, std::int16_t count, int byte);
std::int16_t field_find_text(CBuf buf, int off, std::int16_t count, CBuf pat, int pat_off,
                             std::int16_t pat_count);
std::int16_t field_name_length(CBuf buf);
std::int16_t field_first_wildcard(CBuf buf, int off, std::int16_t count);
int field_compare(CBuf a, int a_off, CBuf b, int b_off, std::int16_t count);
int field_compare_padded(CBuf a, int a_off, std::int16_t a_count, CBuf b, int b_off,
                         std::int16_t b_count, int pad);
int field_match_pattern(CBuf name, int name_off, std::int16_t name_count, CBuf pat, int pat_off,
                        std::int16_t pat_count);

// Case and translation.
void field_translate(Buf buf, int off, std::int16_t count, const Byte (&table)[256]);
void field_case(Buf buf, int off, std::int16_t count, int mode);

// Numbers and text.
std::int16_t field_from_long(Buf buf, int off, std::int16_t width, std::int32_t value);

struct RealResult {
    double value;
    std::int16_t status;
};
struct LongResult {
    std::int32_t value;
    std::int16_t status;
};
// `previous` is what the result holds when the text is too long (status -4).
RealResult field_to_real(CBuf buf, int off, std::int16_t count, double previous = 0.0);
LongResult field_to_long(CBuf buf, int off, std::int16_t count);
void field_to_hex(Buf dst, int dst_off, CBuf src, int src_off, std::int16_t count);
void field_from_hex(Buf dst, int dst_off, CBuf src, int src_off, std::int16_t digits);

// Packing: runs of three or more equal bytes cost two bytes.
// A hexadecimal digit in either case.
constexpr bool is_hex_digit(Byte ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}
// The value of a digit that is_hex_digit accepts.
constexpr int hex_digit_value(Byte ch) {
    return ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10;
}
// A colour attribute with background and foreground traded.
constexpr Byte swap_nibbles(Byte b) {
    return static_cast<Byte>((b << 4) | (b >> 4));
}

int field_pack(Buf dst, int dst_off, CBuf src, int src_off, std::int16_t count);
int field_unpack(Buf dst, int dst_off, CBuf packed, int packed_off, int packed_len);
int field_unpacked_length(CBuf packed, int packed_off, int packed_len);
// Room that the packed form of n bytes may need.
constexpr int packed_capacity(int n) {
    return n + (n + 126) / 127;
}

// Far blocks: the first bytes of a block hold the pointer to the next block
// of a chain. A block remembers its size, so puts and gets are clipped to it.
// Allocation failure can be injected for tests.
using BlockPtr = Byte*;
BlockPtr block_alloc(std::uint16_t size);
// As block_alloc, with the bytes left unset: for a caller that sets them all.
BlockPtr block_alloc_unset(std::uint16_t size);
void block_free_next(BlockPtr& block);
// Frees the chain of blocks from `first` through `last`, each linked to
// the next; what `last` links to is left alone. The blocks may go back to
// the pool only when the next block is taken.
void block_free_chain(BlockPtr first, BlockPtr last);
// The bytes the block holds, as asked of block_alloc.
std::size_t block_size(BlockPtr block);
void block_put(BlockPtr block, int block_off, CBuf src, int src_off, std::int16_t count);
void block_get(Buf dst, int dst_off, BlockPtr block, int block_off, std::int16_t count);
int block_unpack(Buf dst, int dst_off, BlockPtr block, int block_off, int packed_len);
int block_unpacked_length(BlockPtr block, int block_off, int packed_len);
// The link in a block's first bytes; a null block links to nothing. Inline,
// as every walk along a list takes one per step.
inline BlockPtr block_next(BlockPtr block) {
    if (block == nullptr) return nullptr;
    BlockPtr next = nullptr;
    std::memcpy(&next, block, sizeof next);
    return next;
}
inline void block_set_next(BlockPtr block, BlockPtr next) {
    if (block != nullptr) std::memcpy(block, &next, sizeof next);
}
inline constexpr int kBlockLinkSize = sizeof(BlockPtr);

// Test hook: the next `n` allocations succeed, the ones after fail; a negative
// n lets every allocation succeed again.
void block_fail_after(long n);

}  // namespace fullscreen
