#include <benchmark/benchmark.h>

#include <array>

#include "boxpainter/record_list.h"

namespace {

// An 80-column line of a drawing: a box edge with text inside.
std::array<fullscreen::Byte, 80> sample_line() {
    std::array<fullscreen::Byte, 80> line;
    line.fill(' ');
    line[2] = 0xB3;
    for (int i = 3; i < 40; ++i) line[i] = 0xC4;
    line[40] = 0xC5;
    const char text[] = "Quarterly report, page 12";
    for (int i = 0; text[i] != 0; ++i) line[45 + i] = static_cast<fullscreen::Byte>(text[i]);
    line[77] = 0xB3;
    return line;
}

// An 80-byte binary record with no three equal bytes in a row, which
// packing cannot shrink.
std::array<fullscreen::Byte, 80> incompressible_line() {
    std::array<fullscreen::Byte, 80> line;
    for (int i = 0; i < 80; ++i) line[i] = static_cast<fullscreen::Byte>(i * 2654435761u >> 13);
    return line;
}

qel::RecordList filled_list(const std::array<fullscreen::Byte, 80>& line) {
    qel::RecordList list;
    list.status = 0;
    list.length = 256;
    qel::list_open(list);
    for (int i = 0; i < qel::kMaxRecords; ++i) {
        list.status = 0;
        list.length = 80;
        qel::list_write(list, line);
    }
    return list;
}

void append_32767(benchmark::State& state, const std::array<fullscreen::Byte, 80>& line) {
    for (auto _ : state) {
        qel::RecordList list = filled_list(line);
        benchmark::DoNotOptimize(list.count);
        state.PauseTiming();
        qel::list_close(list);
        state.ResumeTiming();
    }
}

void BM_Append32767(benchmark::State& state) {
    append_32767(state, sample_line());
}
BENCHMARK(BM_Append32767)->Unit(benchmark::kMillisecond);

void BM_AppendIncompressible32767(benchmark::State& state) {
    append_32767(state, incompressible_line());
}
BENCHMARK(BM_AppendIncompressible32767)->Unit(benchmark::kMillisecond);

// Reading every record back; 1 for records packing cannot shrink.
void BM_SequentialRead32767(benchmark::State& state) {
    const auto line = state.range(0) != 0 ? incompressible_line() : sample_line();
    qel::RecordList list = filled_list(line);
    std::array<fullscreen::Byte, 256> buffer;
    for (auto _ : state) {
        list.status = 1;
        qel::list_read(list, buffer);
        while (list.status == 0) qel::list_read(list, buffer);
        benchmark::DoNotOptimize(buffer);
    }
    qel::list_close(list);
}
BENCHMARK(BM_SequentialRead32767)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One record of 80 bytes packing cannot shrink written again and again:
// the test for runs and the copy, in the record's own block.
void BM_PackIncompressible(benchmark::State& state) {
    auto line = incompressible_line();
    qel::RecordList list;
    list.status = 2;
    list.length = 80;
    qel::list_open(list);
    list.status = 0;
    list.length = 80;
    qel::list_write(list, line);
    int at = 0;
    for (auto _ : state) {
        line[static_cast<std::size_t>(at++ % 80)] ^= 0x40;
        list.status = 1;
        list.length = 80;
        qel::list_write(list, line);
        benchmark::DoNotOptimize(list.status);
    }
    qel::list_close(list);
}
BENCHMARK(BM_PackIncompressible);

// One byte moved through 31,250 records of 80 bytes, as a byte typed at
// the start of a 2.5 MB binary file moves them (bench/history_bench.cpp
// does the same with a read and a write of every record).
void BM_ShiftIncompressible31250(benchmark::State& state) {
    constexpr int kRecords = 31250;
    qel::RecordList list;
    list.status = 2;
    list.length = 80;
    qel::list_open(list);
    for (int r = 0; r < kRecords; ++r) {
        auto line = incompressible_line();
        line[0] = static_cast<fullscreen::Byte>(r);
        list.status = 0;
        list.length = 80;
        qel::list_write(list, line);
    }
    // Arg 1: to the end of the run of full records, as a typed byte shifts.
    const bool to_run_end = state.range(0) == 1;
    for (auto _ : state) {
        qel::ListShift shift{1, to_run_end ? 0 : kRecords, 0, qel::ShiftWay::insert, 'Z'};
        shift.min_length = to_run_end ? 80 : 0;
        qel::list_shift(list, shift);
        benchmark::DoNotOptimize(shift.out);
    }
    qel::list_close(list);
}
BENCHMARK(BM_ShiftIncompressible31250)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
