// Find and change at their limits: find next over a file of 32,767 lines
// whose only match is on the last line, and 7,500 changes in a row with
// Tab, each one a whole keystroke with the window drawn for a terminal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/timed_session.h"
#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/find_change.h"
#include "boxpainter/main_loop.h"
#include "boxpainter/record_list.h"
#include "fullscreen/screen_service.h"
#include "fullscreen/screen_state.h"
#include "platform/disk.h"
#include "platform/host/script_backend.h"
#include "platform/host/terminal_backend.h"
#include "platform/host/terminal_output.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/video.h"

namespace {

constexpr int kLines = 32767;
constexpr int kChanges = 7500;

// The file list filled as the loader would: 80-character lines, the
// needle on the last one only.
void load_haystack() {
    qel::RecordList& list = qel::file_list();
    list = qel::RecordList{};
    list.status = qel::kTextFile;
    list.length = 256;
    qel::list_open(list);
    std::string line(80, ' ');
    for (int n = 1; n <= kLines; ++n) {
        for (int i = 0; i < 80; ++i) line[i] = static_cast<char>('a' + (n + i * 7) % 26);
        if (n == kLines) line.replace(40, 6, "NEEDLE");
        list.status = 0;
        list.length = static_cast<std::int16_t>(line.size());
        qel::list_write(list, fullscreen::as_bytes(line));
    }
    qel::ViewState& v = qel::view();
    v.cursor_line = v.cursor_col = v.top_line = v.left_col = 1;
    v.bottom_line = 23;
    v.right_col = 80;
    v.mode = 5;
    qel::set_limits();
}

void BM_FindNextToTheLastLine(benchmark::State& state) {
    platform::video::reset();
    platform::keyboard::reset();
    platform::mouse::reset();
    fullscreen::screen_state() = fullscreen::ScreenState{};
    platform::host::set_backend(std::make_unique<platform::host::ScriptBackend>());
    fullscreen::screen_state().palette = fullscreen::default_palette();
    fullscreen::start_screen_without_profile();
    load_haystack();
    qel::FindState& f = qel::find_state();
    f.search.fill(' ');
    std::string needle = "needle";
    for (std::size_t i = 0; i < needle.size(); ++i)
        f.search[i] = static_cast<fullscreen::Byte>('A' + needle[i] - 'a');
    f.search_length = static_cast<std::int16_t>(needle.size());
    for (auto _ : state) {
        qel::ViewState& v = qel::view();
        v.cursor_line = v.cursor_col = v.top_line = v.left_col = 1;
        v.bottom_line = 23;
        v.right_col = 80;
        qel::editor().find_mode = qel::FindMode::finding;
        // The whole command: the search, the window drawn again, the match shown.
        if (!qel::find_and_show(qel::Command::find_next) || v.cursor_line != kLines) {
            state.SkipWithError("the needle was not found");
            break;
        }
    }
    qel::list_close(qel::file_list());
    platform::host::set_backend(nullptr);
}

// Times a session on `file` that changes its first "box" to "crate" with
// Shift-F2 and Tab the next ones, `changes` in all; the time is per change.
void time_changes(benchmark::State& state, const char* file, int changes) {
    std::string keys = "<s-F2>box<enter>crate<enter>";
    for (int i = 1; i < changes; ++i) keys += "<tab>";
    for (auto _ : state) {
        const double seconds = qel_bench::timed_session(keys, file);
        state.SetIterationTime(seconds / changes);
    }
}

// One session: Shift-F2 changes the first of 7,500 lines' "box", then Tab
// the others, one after the other; the time given is per change.
void BM_ChangeNextInARow(benchmark::State& state) {
    std::string lines;
    for (int n = 1; n <= kChanges; ++n)
        lines += "line " + std::to_string(n) + " has a box in it\r\n";
    const qel_bench::SessionFolder folder("boxes.txt", lines);
    time_changes(state, "boxes.txt", kChanges);
}

// One session: Shift-F2 changes "box" near the start of a 2.5 MB binary
// file (31,250 records of 80 bytes) to "crate", two bytes longer, so every
// later byte moves on; then Tab changes the next "box", 40 records on. The
// time given is per change.
void BM_ChangeInABinaryFile(benchmark::State& state) {
    constexpr int kRecords = 31250;
    constexpr int kWidth = 80;
    constexpr int kBoxes = 20;
    std::string bytes;
    std::string record(kWidth, ' ');
    for (int r = 0; r < kRecords; ++r) {
        for (int i = 0; i < kWidth; ++i)
            record[i] = static_cast<char>(0x80 | ((r * 7 + i * 13) & 0x7F));
        if (r % 40 == 3 && r / 40 < kBoxes) record.replace(10, 3, "box");
        bytes += record;
    }
    const qel_bench::SessionFolder folder("big.bin", bytes);
    time_changes(state, "big.bin/b80", kBoxes);
}

}  // namespace

BENCHMARK(BM_ChangeInABinaryFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNextToTheLastLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeNextInARow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
