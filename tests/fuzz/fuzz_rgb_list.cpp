// The RGB.TXT reader's line parser on every line of the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "colourmixer/colour_list.h"

// Cuts the input at each newline and parses every piece, including the empty one after a final
// newline. An empty line still gets a one-byte buffer, while its length stays 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t start = 0;
    while (start <= size) {
        std::size_t end = start;
        while (end < size && data[end] != '\n') ++end;
        std::vector<fullscreen::Byte> line(data + start, data + end);
        const int length = static_cast<int>(std::min<std::size_t>(line.size(), 32767));
        line.resize(std::max<std::size_t>(line.size(), 1), ' ');
        qelmix::parse_entry(line, length);
        start = end + 1;
    }
    return 0;
}
