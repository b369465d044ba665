// The BIOS tick count (18.2 Hz) and a millisecond clock. Tests switch to a
// virtual clock that moves only when told to, so timing is deterministic.
#pragma once

#include <cstdint>

namespace platform::clock {

// Ticks since midnight, as the BIOS keeps them (0x1800B0 a day).
std::uint32_t ticks();
// Milliseconds from an arbitrary start; never goes backwards.
std::uint64_t millis();
// Waits `ms` milliseconds (on the virtual clock: advances it).
void sleep_ms(std::uint32_t ms);

void use_virtual(bool on);
void advance(std::uint64_t ms);  // virtual clock only

}  // namespace platform::clock
