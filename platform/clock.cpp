/*
 * Serves time from the system clocks or from a counter that only advance() moves, chosen by one
 * flag that each public function but use_virtual() tests. use_virtual(true) must come before
 * advance(), which otherwise does nothing.
 */
#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/host.h"

namespace platform::clock {
namespace {

constexpr std::uint64_t kTicksPerDay = 0x1800B0;
constexpr std::uint64_t kMillisPerDay = 86'400'000;

std::atomic<bool> virtual_on{false};
std::atomic<std::uint64_t> virtual_ms{0};

std::uint64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

// Milliseconds since local midnight.
std::uint64_t local_day_ms() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    const auto seconds = static_cast<std::uint64_t>(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    return seconds * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

}  // namespace

std::uint32_t ticks() {
    // The virtual day starts at midnight, so tests see tick 0 first.
    const std::uint64_t ms = virtual_on ? virtual_ms.load() % kMillisPerDay : local_day_ms();
    // Multiplied first to keep the fraction until the end: 1000 ms gives 1000 * 1573040 / 86400000
    // = 18. The product needs 64 bits.
    return static_cast<std::uint32_t>(ms * kTicksPerDay / kMillisPerDay);
}

std::uint64_t millis() {
    if (virtual_on) return virtual_ms;
    // Set by the first call on the real clock, which therefore returns about 0.
    static const std::uint64_t start = monotonic_ms();
    return monotonic_ms() - start;
}

void sleep_ms(std::uint32_t ms) {
    host::backend().present();
    if (virtual_on) {
        advance(ms);
        return;
    }
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    // A signal cuts the wait short and leaves the remainder in `left`, so the loop sleeps only
    // what is still due.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void use_virtual(bool on) {
    // Zeroed before the flag goes up, so no reader meets an earlier run's count.
    if (on) virtual_ms = 0;
    virtual_on = on;
}

void advance(std::uint64_t ms) {
    if (virtual_on) virtual_ms += ms;
}

}  // namespace platform::clock
