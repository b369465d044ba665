/*
 * Times field_pack and field_unpack on the same 80-byte row, built by table_row(). The unpack
 * benchmark packs its row once before the loop, so only unpacking is timed, and it reports the
 * packed length as a counter. Both give throughput in unpacked bytes, 80 an iteration, so the two
 * rates can be compared.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "fullscreen/fields.h"

namespace {

constexpr int kWidth = 80;

// A row of a drawn table: frame edges, a column separator, labels and
// horizontal lines, padded with blanks to 80 columns.
std::array<fullscreen::Byte, kWidth> table_row() {
    std::array<fullscreen::Byte, kWidth> line;
    line.fill(' ');
    auto put = [&line](int col, std::string_view s) {
        for (char c : s) line[col++] = static_cast<fullscreen::Byte>(c);
    };
    line[0] = 0xB3;
    put(3, "Name");
    // Gives a run of 22 equal bytes, then one of 11 after the crossing at column 30, beside the
    // short texts and the blanks.
    for (int i = 8; i < 30; ++i) line[i] = 0xC4;
    line[30] = 0xC5;
    for (int i = 31; i < 42; ++i) line[i] = 0xC4;
    put(44, "Qty 12  Price 3.50");
    line[66] = 0xB3;
    return line;
}

void BM_PackBoxLine(benchmark::State& state) {
    const auto line = table_row();
    std::array<fullscreen::Byte, fullscreen::packed_capacity(kWidth)> packed;
    for (auto _ : state) {
        int n = fullscreen::field_pack(packed, 0, line, 0, kWidth);
        // Keeps the result in use, so the compiler cannot drop the work being timed.
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(state.iterations() * kWidth);
}
BENCHMARK(BM_PackBoxLine);

void BM_UnpackBoxLine(benchmark::State& state) {
    const auto line = table_row();
    std::array<fullscreen::Byte, fullscreen::packed_capacity(kWidth)> packed;
    const int len = fullscreen::field_pack(packed, 0, line, 0, kWidth);
    std::array<fullscreen::Byte, kWidth> out;
    for (auto _ : state) {
        int n = fullscreen::field_unpack(out, 0, packed, 0, len);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kWidth);
    state.counters["packed_bytes"] = len;
}
BENCHMARK(BM_UnpackBoxLine);

}  // namespace
