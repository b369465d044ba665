// Building the browser's list for a folder of 20,000 files, and the host
// listing alone beside it (list_dir_ms), which every build starts with; and
// the first list of a folder of long names alike, which gives them aliases.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "boxpainter/dir_browser.h"
#include "platform/disk.h"

namespace {

namespace fs = std::filesystem;

// A folder of `files` empty files with 8.3 names in random order (or long
// ones, numbered), as drive A: and current while it lives.
class BigFolder {
  public:
    explicit BigFolder(int files, bool long_names = false) {
        char templ[] = "/tmp/qel-bench-dir-XXXXXX";
        root_ = mkdtemp(templ);
        saved_ = fs::current_path();
        std::mt19937 random(12);
        for (int i = 0; i < files; ++i) {
            char name[40];
            if (long_names) {
                std::snprintf(name, sizeof name, "photo from the trip %05d.jpeg", i);
            } else {
                std::snprintf(name, sizeof name, "F%07u.TXT",
                              static_cast<unsigned>(random() % 10000000));
            }
            const int fd = ::open((root_ + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) ::close(fd);
        }
        setenv("QEL_DRIVES", ("A=" + root_).c_str(), 1);
        fs::current_path(root_);
        platform::disk::reset();
    }
    ~BigFolder() {
        fs::current_path(saved_);
        unsetenv("QEL_DRIVES");
        platform::disk::reset();
        fs::remove_all(root_);
    }

  private:
    std::string root_;
    fs::path saved_;
};

void build_dir_list(benchmark::State& state, int files, bool long_names) {
    BigFolder folder(files, long_names);
    qel::TextField<qel::kFileNameSize> pattern;
    pattern.set("*.*");
    qel::TextField<qel::kDirFieldSize> directory;
    qel::RecordList dir;
    int entries = 0;
    for (auto _ : state) {
        qel::build_dir_list(dir, pattern, directory);
        entries = dir.count;
        qel::list_close(dir);
    }
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(platform::disk::list_dir("*.*").size());
    const auto t1 = std::chrono::steady_clock::now();
    state.counters["entries"] = entries;
    state.counters["list_dir_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void BM_BuildDirList20000(benchmark::State& state) {
    build_dir_list(state, 20000, false);
}
BENCHMARK(BM_BuildDirList20000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One iteration: only the first list gives the names their aliases.
void BM_FirstDirListLongNames5000(benchmark::State& state) {
    build_dir_list(state, 5000, true);
}
BENCHMARK(BM_FirstDirListLongNames5000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
