/*
 * Queues keys, each with its own shift state, beside one live shift state. Keys join at the back
 * and are read from the front; peek() and read() pump the host back end only when the queue is
 * empty.
 */
#include "platform/keyboard.h"

#include <deque>

#include "platform/host.h"

namespace platform::keyboard {
namespace {

struct Key {
    std::uint16_t word;
    ShiftState state;
};

struct Keyboard {
    std::deque<Key> buffer;
    ShiftState live;
};

Keyboard& kbd() {
    static Keyboard k;
    return k;
}

}  // namespace

void reset() {
    kbd() = Keyboard{};
}

bool push(std::uint16_t word, ShiftState state) {
    if (kbd().buffer.size() >= kBufferSize) return false;
    kbd().buffer.push_back({word, state});
    return true;
}

void set_live_state(ShiftState state) {
    // The pause bit belongs to the Pause key, not to the modifier keys.
    const std::uint8_t pause = kbd().live.flags18 & kPauseState;
    kbd().live = state;
    kbd().live.flags18 = static_cast<std::uint8_t>((state.flags18 & ~kPauseState) | pause);
}

void set_pause() {
    kbd().live.flags18 |= kPauseState;
}
void clear_pause() {
    kbd().live.flags18 &= static_cast<std::uint8_t>(~kPauseState);
}

std::optional<std::uint16_t> peek() {
    if (kbd().buffer.empty()) host::backend().pump(0);
    if (kbd().buffer.empty()) return std::nullopt;
    return kbd().buffer.front().word;
}

// A pump may end without a key having been queued, hence the loop.
std::uint16_t read() {
    while (kbd().buffer.empty()) host::backend().pump(-1);
    const std::uint16_t word = kbd().buffer.front().word;
    kbd().buffer.pop_front();
    return word;
}

ShiftState shift_state() {
    if (kbd().buffer.empty()) return kbd().live;
    ShiftState s = kbd().buffer.front().state;
    // The pause bit is taken from the live state even while a key waits: a key with 0x02 and a
    // live 0x08 give 0x0A.
    s.flags18 =
        static_cast<std::uint8_t>((s.flags18 & ~kPauseState) | (kbd().live.flags18 & kPauseState));
    return s;
}

bool stuff(std::uint16_t word) {
    return push(word, {});
}

void discard() {
    kbd().buffer.clear();
}

void flush() {
    // Clears again after each round in which the back end reports taking input, since that may
    // have queued more keys.
    do {
        kbd().buffer.clear();
    } while (host::backend().take_typed_ahead());
}

}  // namespace platform::keyboard
