// The terminal input decoder on arbitrary bytes, fed in pieces, with the
// kitty protocol on or off and the escape timeout at the end.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/host/terminal_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    platform::host::InputDecoder decoder;
    decoder.set_kitty(data[0] & 1);
    // The first byte also sets the piece length, as reads of a terminal
    // split a stream anywhere.
    const std::size_t piece = 1 + (data[0] >> 1) % 16;
    for (std::size_t at = 1; at < size; at += piece) {
        decoder.feed(std::span(data + at, std::min(piece, size - at)));
        if (data[0] & 0x80 && decoder.waiting()) decoder.timeout();
    }
    decoder.timeout();
    decoder.live_state();
    return 0;
}
