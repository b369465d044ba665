// The BIOS keyboard: a buffer of 15 key words and the shift-state bytes at
// 0040:0017 and 0040:0018. Each key carries the shift state it was typed
// with; while a key waits at the head of the buffer the shift bytes show
// that state, otherwise they show the live state (which only a terminal
// that reports modifier keys, such as one with the kitty protocol, keeps).
#pragma once

#include <cstdint>
#include <optional>

namespace platform::keyboard {

inline constexpr int kBufferSize = 15;

// 0040:0017
inline constexpr std::uint8_t kRightShift = 0x01;
inline constexpr std::uint8_t kLeftShift = 0x02;
inline constexpr std::uint8_t kCtrl = 0x04;
inline constexpr std::uint8_t kAlt = 0x08;
inline constexpr std::uint8_t kNumLock = 0x20;
// 0040:0018
inline constexpr std::uint8_t kLeftCtrl = 0x01;
inline constexpr std::uint8_t kLeftAlt = 0x02;
inline constexpr std::uint8_t kPauseState = 0x08;

struct ShiftState {
    std::uint8_t flags17 = 0;
    std::uint8_t flags18 = 0;
    bool operator==(const ShiftState&) const = default;
};

void reset();

// Host side: queue a key (false when the buffer is full) and keep the live
// shift state.
bool push(std::uint16_t word, ShiftState state = {});
void set_live_state(ShiftState state);
void set_pause();  // the Pause key: sets the pause bit of 0040:0018

// Program side. `peek` and `read` first take in whatever input the host
// back end has for them; `peek` never waits, `read` waits for a key.
std::optional<std::uint16_t> peek();
std::uint16_t read();
ShiftState shift_state();
void clear_pause();  // clears the pause bit, as the timer handler does

// Stuffs a key as INT 16h function 05h does; false when the buffer is full.
bool stuff(std::uint16_t word);
// Drops every key waiting in the buffer (a child program takes them).
void discard();
// Drops the keys typed ahead: those in the buffer and those the host has
// already received, without waiting for more.
void flush();

}  // namespace platform::keyboard
