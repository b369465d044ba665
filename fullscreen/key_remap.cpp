// The key remap table that the profile's K lines fill: entries hang in
// chains by key word, the newest at the front, so a later line wins.
#include "fullscreen/key_input.h"

namespace fullscreen {
namespace {

RemapTable& remap() {
    return screen_state().remap;
}

int chain_of(std::uint16_t word) {
    return word % kRemapChains;
}

}  // namespace

void remap_clear() {
    remap() = RemapTable{};
}

bool remap_add(std::uint16_t from, std::uint16_t to) {
    RemapTable& t = remap();
    if (t.used < 0 || t.used >= kRemapEntries) return false;
    const int i = t.used++;
    std::int16_t& head = t.chains[chain_of(from)];
    t.entries[i] = {head, from, to};
    head = static_cast<std::int16_t>(i);
    return true;
}

std::uint16_t remap_lookup(std::uint16_t word) {
    const RemapTable& t = remap();
    // A chain never holds more than every entry; the bound keeps a damaged
    // table from looping.
    int i = t.chains[chain_of(word)];
    for (int steps = 0; i >= 0 && i < kRemapEntries && steps < kRemapEntries; ++steps) {
        if (t.entries[i].from == word) return t.entries[i].to;
        i = t.entries[i].next;
    }
    return word;
}

}  // namespace fullscreen
