// A QEL session on the script back end, drawn at every wait as a terminal
// would be, timed from the first key wait (after the load and the first
// screen) to the end of its keys.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "boxpainter/main_loop.h"
#include "platform/disk.h"
#include "platform/host/script_backend.h"
#include "platform/host/terminal_backend.h"
#include "platform/host/terminal_output.h"

namespace qel_bench {

// A fresh folder under /tmp holding one file, the current directory and
// drive A: while it lives; removed with it.
class SessionFolder {
  public:
    SessionFolder(const std::string& name, const std::string& bytes) {
        char tmpl[] = "/tmp/qel-bench-XXXXXX";
        path_ = mkdtemp(tmpl);
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        setenv("QEL_DRIVES", ("A=" + path_.string()).c_str(), 1);
        platform::disk::reset();
    }
    ~SessionFolder() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    SessionFolder(const SessionFolder&) = delete;
    SessionFolder& operator=(const SessionFolder&) = delete;

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

class TimedBackend : public platform::host::ScriptBackend {
  public:
    TimedBackend() : renderer_(platform::host::ColourMode::indexed256) {}
    void present() override {
        ScriptBackend::present();
        renderer_.render(platform::host::capture_frame());
    }
    bool pump(int timeout_ms) override {
        if (!started_) {
            started_ = true;
            start = std::chrono::steady_clock::now();
        }
        return ScriptBackend::pump(timeout_ms);
    }
    std::chrono::steady_clock::time_point start;

  private:
    bool started_ = false;
    platform::host::Renderer renderer_;
};

// Runs `qel FILE` through the keys in the current folder; the seconds from
// the first key wait until the keys ran out.
inline double timed_session(const std::string& keys, const char* file) {
    struct ScriptEnded {};
    auto backend = std::make_unique<TimedBackend>();
    TimedBackend* b = backend.get();
    b->keys(keys);
    std::chrono::steady_clock::time_point end;
    b->on_exhausted([&end] {
        end = std::chrono::steady_clock::now();
        throw ScriptEnded{};
    });
    platform::host::set_backend(std::move(backend));
    const char* argv[] = {"qel", file};
    try {
        qel::run_qel(2, argv);
    } catch (const ScriptEnded&) {
    }
    return std::chrono::duration<double>(end - b->start).count();
}

}  // namespace qel_bench
