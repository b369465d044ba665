// Drawing keystrokes through the whole editor: a replayed session of
// 100,000 keys on a file of 32,767 lines, with every wait drawn for a
// terminal, so both the CPU time and the bytes per keystroke show.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/timed_session.h"
#include "boxpainter/main_loop.h"
#include "platform/disk.h"
#include "platform/host/script_backend.h"
#include "platform/host/terminal_backend.h"
#include "platform/host/terminal_output.h"

namespace {

using platform::host::ScriptBackend;

struct ScriptEnded {};

// The script back end, drawing every wait the way the terminal would.
class CountingBackend : public ScriptBackend {
  public:
    explicit CountingBackend(platform::host::ColourMode mode) : renderer_(mode) {}
    void present() override {
        ScriptBackend::present();
        bytes += renderer_.render(platform::host::capture_frame()).size();
    }
    std::size_t bytes = 0;

  private:
    platform::host::Renderer renderer_;
};

constexpr int kLines = 32767;
constexpr int kKeys = 100000;

std::string text_file() {
    std::string bytes;
    const std::string line(80, 'x');
    for (int i = 0; i < kLines; ++i) bytes += line.substr(0, 40 + i % 40) + "\r\n";
    return bytes;
}

// Lines drawn back and forth across the first 60 columns, single lines one
// way and double lines back, so every step changes a cell; with `down`, one
// line further down each time, so the window scrolls through the file.
// Without `draw` the same steps only move the cursor (0).
std::string session_keys(bool down, bool draw = true) {
    std::string keys;
    int sent = 0;
    bool right = true;
    while (sent < kKeys) {
        keys += draw ? (right ? "1" : "2") : "0";
        ++sent;
        for (int i = 0; i < 60 && sent < kKeys; ++i, ++sent) keys += right ? "<right>" : "<left>";
        if (down && sent < kKeys) {
            keys += "<down>";
            ++sent;
        }
        right = !right;
    }
    return keys;
}

void run_session(benchmark::State& state, bool draw) {
    const qel_bench::SessionFolder folder("big.txt", text_file());
    const std::string keys = session_keys(state.range(0) != 0, draw);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto mode = state.range(1) != 0 ? platform::host::ColourMode::truecolor
                                              : platform::host::ColourMode::indexed256;
        auto backend = std::make_unique<CountingBackend>(mode);
        CountingBackend* b = backend.get();
        b->keys(keys);
        b->on_exhausted([] { throw ScriptEnded{}; });
        platform::host::set_backend(std::move(backend));
        const char* argv[] = {"qel", "big.txt"};
        try {
            qel::run_qel(2, argv);
        } catch (const ScriptEnded&) {
        }
        bytes = b->bytes;
    }
    state.counters["keys"] = kKeys;
    state.counters["bytes_per_key"] = static_cast<double>(bytes) / kKeys;
}

void BM_DrawingKeystrokes(benchmark::State& state) {
    run_session(state, true);
}
void BM_CursorSteps(benchmark::State& state) {
    run_session(state, false);
}

}  // namespace

// The whole session is one iteration (the program's state is process-wide);
// the time per key is the session's time over the key count.
// Arguments: 0 along one line (each step draws one cell, moves the software
// cursor and updates the position field), 1 scrolling through the file too;
// 0 in 256 colours, 1 in truecolor.
BENCHMARK(BM_DrawingKeystrokes)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorSteps)->Args({0, 0})->Args({1, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
