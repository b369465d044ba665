// What recording a step for undo costs a key, at the line store: a drawing
// step (one line of a 32,767-line file written) and a byte typed at the
// start of a 2.5 MB binary file (31,250 records of 80 bytes, each written
// again one byte on). Argument 0 runs the changes alone, 1 inside a step of
// the history, as the editor runs each command.
#include <benchmark/benchmark.h>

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
        qel::list_write(list, fs::as_bytes(line));
    }
    list.modified = 0;
}

void close_file(qel::RecordList& list) {
    qel::history_drop(list);
    qel::list_close(list);
    list = qel::RecordList{};
}

void BM_RecordDrawingStep(benchmark::State& state) {
    qel::RecordList& list = qel::program().edit_list;
    open_file(list, 0, 256, 32767, 60);
    const bool record = state.range(0) == 1;
    std::string line(60, 'x');
    int at = 16000;
    for (auto _ : state) {
        if (record) qel::history_begin({});
        line[at % 60] = static_cast<char>(0xC4);
        list.status = static_cast<std::int16_t>(at);
        list.length = 60;
        qel::list_write(list, fs::as_bytes(line));
        if (record) qel::history_end();
        ++at;
    }
    close_file(list);
}

void BM_RecordBinaryInsert(benchmark::State& state) {
    constexpr int kRecords = 31250, kWidth = 80;
    qel::RecordList& list = qel::program().edit_list;
    open_file(list, 2, kWidth, kRecords, kWidth);
    const bool record = state.range(0) == 1;
    fs::Byte buffer[kWidth + 1];
    for (auto _ : state) {
        if (record) qel::history_begin({});
        // Every record takes the last byte of the one before it.
        fs::Byte carry = 'Z';
        for (int n = 1; n <= kRecords; ++n) {
            list.status = static_cast<std::int16_t>(n);
            qel::list_read(list, buffer);
            const fs::Byte last = buffer[kWidth - 1];
            for (int i = kWidth - 1; i > 0; --i) buffer[i] = buffer[i - 1];
            buffer[0] = carry;
            carry = last;
            list.status = static_cast<std::int16_t>(n);
            list.length = kWidth;
            qel::list_write(list, buffer);
        }
        if (record) qel::history_end();
    }
    close_file(list);
}

}  // namespace

BENCHMARK(BM_RecordDrawingStep)->Arg(0)->Arg(1);
BENCHMARK(BM_RecordBinaryInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
