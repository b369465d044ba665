// One byte typed in insert mode at the start of a 2.5 MB binary file
// (31,250 records of 80 bytes, within the 32,767 a list holds): every later byte of the file moves
// one place on. The time is the keystroke's whole cost, from the key wait to the next one, the
// window's redraw for a terminal included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/timed_session.h"
#include "boxpainter/main_loop.h"
#include "platform/disk.h"
#include "platform/host/script_backend.h"
#include "platform/host/terminal_backend.h"
#include "platform/host/terminal_output.h"

namespace {

constexpr int kRecords = 31250;
constexpr int kWidth = 80;
constexpr int kKeys = 50;

std::string binary_file() {
    std::string bytes;
    std::string record(kWidth, ' ');
    for (int r = 0; r < kRecords; ++r) {
        for (int i = 0; i < kWidth; ++i) record[i] = static_cast<char>((r * 7 + i * 13) & 0xFF);
        bytes += record;
    }
    return bytes;
}

void BM_InsertAtBinaryStart(benchmark::State& state) {
    const qel_bench::SessionFolder folder("big.bin", binary_file());
    // Insert mode, then each key goes in at the start of the file.
    std::string keys = "<ins>";
    for (int i = 0; i < kKeys; ++i) keys += "x<home>";
    for (auto _ : state) {
        const double seconds = qel_bench::timed_session(keys, "big.bin/b80");
        state.SetIterationTime(seconds / kKeys);
    }
    state.counters["records"] = kRecords;
}

}  // namespace

// One iteration is one session of kKeys insertions (each followed by Home,
// whose cost is small beside it); the time given is per insertion.
BENCHMARK(BM_InsertAtBinaryStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
