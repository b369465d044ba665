#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/host/terminal_output.h"

namespace {

namespace host = platform::host;
namespace video = platform::video;

void put(host::Frame& f, int row, int col, std::uint8_t ch, std::uint8_t attr) {
    f.cells[2 * (row * f.columns + col)] = ch;
    f.cells[2 * (row * f.columns + col) + 1] = attr;
}

// The time per changed cell over the run, to compare sizes by.
benchmark::Counter per_cell(double cells) {
    return benchmark::Counter(cells, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A framed form: a double border, a title bar, labels and single-line
// separators, in the colours of a typical full-screen program. Its rows
// inside the border show lines `first` + 1 onwards of a longer form.
host::Frame box_page(int first = 0, int columns = video::kColumns, int rows = video::kRows) {
    host::Frame f;
    f.columns = columns;
    f.rows = rows;
    f.cells.assign(static_cast<std::size_t>(2 * columns * rows), 0);
    for (int i = 0; i < 16; ++i) f.colours[i] = video::shown_colour(i);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) put(f, r, c, ' ', 0x1F);
    }
    for (int c = 1; c < columns - 1; ++c) {
        put(f, 0, c, 0xCD, 0x1E);
        put(f, rows - 1, c, 0xCD, 0x1E);
    }
    for (int r = 1; r < rows - 1; ++r) {
        const int line = first + r;
        put(f, r, 0, 0xBA, 0x1E);
        put(f, r, columns - 1, 0xBA, 0x1E);
        if (line % 3 == 0) {
            for (int c = 1; c < columns - 1; ++c) put(f, r, c, 0xC4, 0x17);
        } else {
            const char* label = "Field name:";
            for (int c = 0; label[c] != 0; ++c) put(f, r, 2 + c, label[c], 0x1F);
            for (int c = 15; c < columns - 20; ++c) put(f, r, c, 'a' + (line + c) % 26, 0x70);
        }
    }
    put(f, 0, 0, 0xC9, 0x1E);
    put(f, 0, columns - 1, 0xBB, 0x1E);
    put(f, rows - 1, 0, 0xC8, 0x1E);
    put(f, rows - 1, columns - 1, 0xBC, 0x1E);
    f.cursor_row = 1;
    f.cursor_col = 15;
    return f;
}

void BM_FullRedraw(benchmark::State& state, host::ColourMode mode, int columns, int rows) {
    const host::Frame f = box_page(0, columns, rows);
    host::Renderer renderer(mode);
    std::size_t bytes = 0;
    for (auto _ : state) {
        renderer.invalidate();
        const std::string out = renderer.render(f);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["per_cell"] = per_cell(static_cast<double>(state.iterations()) * columns * rows);
}
BENCHMARK_CAPTURE(BM_FullRedraw, truecolor, host::ColourMode::truecolor, 80, 25);
BENCHMARK_CAPTURE(BM_FullRedraw, indexed256, host::ColourMode::indexed256, 80, 25);
BENCHMARK_CAPTURE(BM_FullRedraw, ansi16, host::ColourMode::ansi16, 80, 25);
BENCHMARK_CAPTURE(BM_FullRedraw, truecolor_200x60, host::ColourMode::truecolor, 200, 60);
BENCHMARK_CAPTURE(BM_FullRedraw, ansi16_200x60, host::ColourMode::ansi16, 200, 60);

// The edit cursor, a cell in its field's colours exchanged, stepping along
// a field and back, with its column in the title: the old cell, the new one
// and a digit or two change each frame.
void BM_EditCursorStep(benchmark::State& state, host::ColourMode mode, int columns, int rows) {
    host::Frame f = box_page(0, columns, rows);
    f.cursor_visible = false;
    constexpr int kRow = 2, kFirst = 15, kLast = 58;
    const auto field = [](int col) { return static_cast<std::uint8_t>('a' + (kRow + col) % 26); };
    const auto step_to = [&](int col) {
        put(f, kRow, col, field(col), 0x07);
        put(f, 0, 4, static_cast<std::uint8_t>('0' + col / 10), 0x1E);
        put(f, 0, 5, static_cast<std::uint8_t>('0' + col % 10), 0x1E);
    };
    int col = kFirst, step = 1;
    step_to(col);
    host::Renderer renderer(mode);
    renderer.render(f);
    // As the adapter tells them: the title's row and the cursor's.
    f.changed_rows.assign(static_cast<std::size_t>(rows), 0);
    f.changed_rows[0] = f.changed_rows[kRow] = 1;
    std::size_t bytes = 0, cells = 0;
    for (auto _ : state) {
        put(f, kRow, col, field(col), 0x70);
        const int next = col + step;
        if (next == kFirst || next == kLast) step = -step;
        step_to(next);
        cells += next / 10 != col / 10 ? 4 : 3;
        col = next;
        const std::string out = renderer.render(f);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    state.counters["per_cell"] = per_cell(static_cast<double>(cells));
}
BENCHMARK_CAPTURE(BM_EditCursorStep, ansi16, host::ColourMode::ansi16, 80, 25);
BENCHMARK_CAPTURE(BM_EditCursorStep, ansi16_200x60, host::ColourMode::ansi16, 200, 60);
BENCHMARK_CAPTURE(BM_EditCursorStep, truecolor, host::ColourMode::truecolor, 80, 25);
BENCHMARK_CAPTURE(BM_EditCursorStep, truecolor_200x60, host::ColourMode::truecolor, 200, 60);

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
