// The line packer and unpacker: packing then unpacking gives the bytes back
// in the room packed_capacity promises; unpacking arbitrary packed bytes
// stays inside its buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fullscreen/fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int n = static_cast<int>(std::min<std::size_t>(size, 32767));
    std::vector<fullscreen::Byte> src(data, data + n);
    std::vector<fullscreen::Byte> packed(static_cast<std::size_t>(fullscreen::packed_capacity(n)) +
                                         1);
    const int packed_len = fullscreen::field_pack(packed, 0, src, 0, static_cast<std::int16_t>(n));
    if (packed_len < 0 || packed_len > fullscreen::packed_capacity(n)) std::abort();
    if (fullscreen::field_unpacked_length(packed, 0, packed_len) != n) std::abort();
    std::vector<fullscreen::Byte> back(static_cast<std::size_t>(n) + 1);
    if (fullscreen::field_unpack(back, 0, packed, 0, packed_len) != n) std::abort();
    if (std::memcmp(back.data(), src.data(), static_cast<std::size_t>(n)) != 0) std::abort();

    // The input as packed bytes of its own.
    const int len = fullscreen::field_unpacked_length(src, 0, n);
    if (len < 0) return 0;
    std::vector<fullscreen::Byte> out(static_cast<std::size_t>(std::min(len, 1 << 20)) + 1);
    fullscreen::field_unpack(out, 0, src, 0, n);
    return 0;
}
