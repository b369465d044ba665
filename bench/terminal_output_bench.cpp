/*
 * Times how a screen frame becomes terminal output, and counts the bytes of that output in the
 * cases where something is drawn. box_page builds the sample frame, and a renderer that lives
 * through the whole run turns it into a string on each pass. The cases are a full redraw, one
 * changed cell, a scroll by one line and an unchanged frame. The last three render a first frame
 * before the timed loop, so that the loop measures the step from one frame to the next.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/host/terminal_output.h"

namespace {

namespace host = platform::host;
namespace video = platform::video;

constexpr int kColumns = video::kColumns;
constexpr int kRows = video::kRows;

// A cell is two bytes, character then attribute, stored row by row. With 80 columns, row 1, column
// 2 is at bytes 164 and 165. Row and column count from 0 and must lie inside the frame.
void put(host::Frame& f, int row, int col, std::uint8_t ch, std::uint8_t attr) {
    f.cells[2 * (row * kColumns + col)] = ch;
    f.cells[2 * (row * kColumns + col) + 1] = attr;
}

// A framed form: a double border, a title bar, labels and single-line
// separators, in the colours of a typical full-screen program. Its rows
// inside the border show lines `first` + 1 onwards of a longer form.
host::Frame box_page(int first = 0) {
    host::Frame f;
    for (int i = 0; i < 16; ++i) f.colours[i] = video::shown_colour(i);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) put(f, r, c, ' ', 0x1F);
    }
    for (int c = 1; c < kColumns - 1; ++c) {
        put(f, 0, c, 0xCD, 0x1E);
        put(f, kRows - 1, c, 0xCD, 0x1E);
    }
    for (int r = 1; r < kRows - 1; ++r) {
        // Moving `first` from 0 to 1 gives each inner row what the row below it held, while the
        // border stays: a scroll by one line.
        const int line = first + r;
        put(f, r, 0, 0xBA, 0x1E);
        put(f, r, kColumns - 1, 0xBA, 0x1E);
        if (line % 3 == 0) {
            for (int c = 1; c < kColumns - 1; ++c) put(f, r, c, 0xC4, 0x17);
        } else {
            const char* label = "Field name:";
            for (int c = 0; label[c] != 0; ++c) put(f, r, 2 + c, label[c], 0x1F);
            for (int c = 15; c < 60; ++c) put(f, r, c, 'a' + (line + c) % 26, 0x70);
        }
    }
    put(f, 0, 0, 0xC9, 0x1E);
    put(f, 0, kColumns - 1, 0xBB, 0x1E);
    put(f, kRows - 1, 0, 0xC8, 0x1E);
    put(f, kRows - 1, kColumns - 1, 0xBC, 0x1E);
    f.cursor_row = 1;
    f.cursor_col = 15;
    return f;
}

void BM_FullRedraw(benchmark::State& state, host::ColourMode mode) {
    const host::Frame f = box_page();
    host::Renderer renderer(mode);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Without this, the passes after the first would measure an unchanged frame, as
        // BM_NothingChanged does.
        renderer.invalidate();
        const std::string out = renderer.render(f);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_FullRedraw, truecolor, host::ColourMode::truecolor);
BENCHMARK_CAPTURE(BM_FullRedraw, indexed256, host::ColourMode::indexed256);
BENCHMARK_CAPTURE(BM_FullRedraw, ansi16, host::ColourMode::ansi16);

// One field character typed away from the cursor's row, each frame.
void BM_OneCellChange(benchmark::State& state, host::ColourMode mode) {
    host::Frame f = box_page();
    host::Renderer renderer(mode);
    renderer.render(f);
    std::size_t bytes = 0;
    std::uint8_t ch = 'A';
    for (auto _ : state) {
        put(f, 10, 40, ch, 0x70);
        // The letter alternates so that each pass really changes the cell.
        ch = ch == 'A' ? 'B' : 'A';
        const std::string out = renderer.render(f);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_OneCellChange, truecolor, host::ColourMode::truecolor);
BENCHMARK_CAPTURE(BM_OneCellChange, ansi16, host::ColourMode::ansi16);

// The rows inside the border moving by one line each frame, down and back
// up in turn.
void BM_ScrollOneLine(benchmark::State& state, host::ColourMode mode) {
    const host::Frame frames[] = {box_page(0), box_page(1)};
    host::Renderer renderer(mode);
    renderer.render(frames[0]);
    std::size_t bytes = 0;
    // The renderer has just drawn frame 0, so the first timed pass must show frame 1.
    int next = 1;
    for (auto _ : state) {
        const std::string out = renderer.render(frames[next]);
        bytes += out.size();
        next ^= 1;
        benchmark::DoNotOptimize(out.data());
    }
    // Per frame, over both directions.
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_ScrollOneLine, truecolor, host::ColourMode::truecolor);
BENCHMARK_CAPTURE(BM_ScrollOneLine, ansi16, host::ColourMode::ansi16);

void BM_NothingChanged(benchmark::State& state) {
    const host::Frame f = box_page();
    host::Renderer renderer(host::ColourMode::truecolor);
    renderer.render(f);
    for (auto _ : state) {
        const std::string out = renderer.render(f);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_NothingChanged);

}  // namespace
