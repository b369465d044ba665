// What recording a step for undo costs a key, at the line store: a drawing
// step (one line of a 32,767-line file written) and a byte typed at the
// start of a 2.5 MB binary file (31,250 records of 80 bytes, each written
// again one byte on, or moved by one shift). Argument 0 runs the changes
// alone, 1 inside a step of the history, as the editor runs each command.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "boxpainter/edit_history.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/record_list.h"

namespace {

void open_file(qel::RecordList& list, int kind, int width, int records, int length) {
    list.status = static_cast<std::int16_t>(kind);
    list.length = static_cast<std::int16_t>(width);
    qel::list_open(list);
    std::string line(static_cast<std::size_t>(length), ' ');
    for (int r = 0; r < records; ++r) {
        for (int i = 0; i < length; ++i)
            line[i] = static_cast<char>(kind ? (r * 7 + i * 13) : 'a' + (r + i) % 26);
        list.status = 0;
        list.length = static_cast<std::int16_t>(length);
        qel::list_write(list, fullscreen::as_bytes(line));
    }
    list.modified = 0;
}

void close_file(qel::RecordList& list) {
    qel::history_drop(list);
    qel::list_close(list);
    list = qel::RecordList{};
}

// One key: the change, inside a step of the history when `record` says so.
// Kept out of line, so that a profiler can count a key's instructions.
[[gnu::noinline]] void one_key(bool record, const std::function<void()>& change) {
    if (record) qel::history_begin({});
    change();
    if (record) qel::history_end();
}

void BM_RecordDrawingStep(benchmark::State& state) {
    qel::RecordList& list = qel::program().edit_list;
    open_file(list, 0, 256, 32767, 60);
    const bool record = state.range(0) == 1;
    std::string line(60, 'x');
    int at = 16000;
    for (auto _ : state) {
        one_key(record, [&] {
            line[at % 60] = static_cast<char>(0xC4);
            list.status = static_cast<std::int16_t>(at);
            list.length = 60;
            qel::list_write(list, fullscreen::as_bytes(line));
        });
        ++at;
    }
    close_file(list);
}

void BM_RecordBinaryInsert(benchmark::State& state) {
    constexpr int kRecords = 31250, kWidth = 80;
    qel::RecordList& list = qel::program().edit_list;
    open_file(list, 2, kWidth, kRecords, kWidth);
    const bool record = state.range(0) == 1;
    fullscreen::Byte buffer[kWidth + 1];
    // Every record takes the last byte of the one before it.
    const auto insert = [&] {
        fullscreen::Byte carry = 'Z';
        for (int n = 1; n <= kRecords; ++n) {
            list.status = static_cast<std::int16_t>(n);
            qel::list_read(list, buffer);
            const fullscreen::Byte last = buffer[kWidth - 1];
            for (int i = kWidth - 1; i > 0; --i) buffer[i] = buffer[i - 1];
            buffer[0] = carry;
            carry = last;
            list.status = static_cast<std::int16_t>(n);
            list.length = kWidth;
            qel::list_write(list, buffer);
        }
    };
    for (auto _ : state) one_key(record, insert);
    close_file(list);
}

// The same byte as the editor moves it now: one shift through the full
// records and the last record written one byte longer.
void BM_RecordBinaryShift(benchmark::State& state) {
    constexpr int kRecords = 31250, kWidth = 80;
    qel::RecordList& list = qel::program().edit_list;
    open_file(list, 2, kWidth, kRecords, kWidth);
    list.status = kRecords;
    list.length = kWidth / 2;
    fullscreen::Byte half[kWidth] = {};
    qel::list_write(list, half);
    const bool record = state.range(0) == 1;
    fullscreen::Byte buffer[kWidth + 1];
    const auto shift_on = [&] {
        qel::ListShift shift{1, kRecords - 1, 0, qel::ShiftWay::insert, 'Z'};
        qel::list_shift(list, shift);
        list.status = kRecords;
        qel::list_read(list, buffer);
        const int length = list.length;
        for (int i = length; i > 0; --i) buffer[i] = buffer[i - 1];
        buffer[0] = shift.out;
        list.status = kRecords;
        list.length = static_cast<std::int16_t>(length + 1 > kWidth ? kWidth : length + 1);
        qel::list_write(list, buffer);
    };
    for (auto _ : state) one_key(record, shift_on);
    close_file(list);
}

}  // namespace

BENCHMARK(BM_RecordDrawingStep)->Arg(0)->Arg(1);
BENCHMARK(BM_RecordBinaryInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordBinaryShift)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
