/*
 * Builds a 256-byte translation table at compile time and hands out a reference to it. The
 * constructor works in layers: bytes below 128 map to themselves and the rest to '.', then the
 * line characters and the arrows are overwritten from one replacement string.
 */
#include "boxpainter/ascii_table.h"

#include <array>
#include <string_view>

#include "platform/cp437.h"

namespace qel {
namespace {

// The line characters 0xB3 to 0xDA, then the arrowheads and arrows.
constexpr std::string_view kReplacements = "|++++++|+++++++++-++++++++=+++++++++++++^v<>^v<>";
constexpr std::array<fullscreen::Byte, 8> kArrows = {0x1E, 0x1F, 0x11, 0x10,
                                                     0x18, 0x19, 0x1B, 0x1A};
using platform::cp437::kFirstLineChar;
using platform::cp437::kLastLineChar;
static_assert(kReplacements.size() == kLastLineChar - kFirstLineChar + 1 + kArrows.size());

struct Table {
    fullscreen::Byte bytes[256];

    constexpr Table() : bytes{} {
        for (int c = 0; c < 256; ++c) bytes[c] = static_cast<fullscreen::Byte>(c < 128 ? c : '.');
        std::size_t next = 0;
        for (int c = kFirstLineChar; c <= kLastLineChar; ++c)
            bytes[c] = static_cast<fullscreen::Byte>(kReplacements[next++]);
        // `next` runs on from the 40 line characters, so 0x1E takes the string's character 40,
        // '^'.
        for (fullscreen::Byte c : kArrows)
            bytes[c] = static_cast<fullscreen::Byte>(kReplacements[next++]);
    }
};

constexpr Table kTable;

}  // namespace

const fullscreen::Byte (&ascii_table())[256] {
    return kTable.bytes;
}

}  // namespace qel
