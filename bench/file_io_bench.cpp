// Loading and saving big files, beside the time `cp` takes for the same
// file (cp_ms; cp_sync_ms adds the fsync that a save does).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "boxpainter/file_io.h"
#include "fullscreen/host_form.h"
#include "fullscreen/text_file.h"
#include "platform/cp437.h"
#include "platform/disk.h"

// POSIX leaves this declaration to the program; cp_ms() passes it on so that cp runs with the same
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using qel::ProgramState;
using qel::RecordList;

constexpr int kCpRuns = 10;

// A folder as drive A: holding one file, made current for the run.
class Folder {
  public:
    // mkdtemp writes the final name into templ, which is why it is a local array. The file, the
    // drive variable and the current folder are all in place before disk::reset(), and the lists
    // are opened after it.
    Folder(const std::string& name, const std::string& content) : name_(name) {
        char templ[] = "/tmp/qel-bench-XXXXXX";
        root_ = mkdtemp(templ);
        saved_ = fs::current_path();
        std::ofstream(root_ + "/" + name, std::ios::binary) << content;
        setenv("QEL_DRIVES", ("A=" + root_).c_str(), 1);
        fs::current_path(root_);
        platform::disk::reset();
        // list_open gets its settings through the record itself, so status and length are filled
        // in before the call.
        p_.pst.status = 0;
        p_.pst.length = 256;
        qel::list_open(p_.pst);
        p_.open_file.dir.fill(' ');
        p_.open_file.dir[0] = 'A';
        p_.open_file.dir[1] = ':';
        p_.open_file.dir[2] = '\\';
    }
    // Undoes the constructor. The saved folder becomes current again before remove_all, so the
    // process does not stand in the folder being deleted, and the drive variable is gone before
    // the disk layer is reset.
    ~Folder() {
        qel::list_close(p_.pst);
        fs::current_path(saved_);
        unsetenv("QEL_DRIVES");
        platform::disk::reset();
        fs::remove_all(root_);
    }

    ProgramState& p() { return p_; }

    // Puts the name in a blank-padded field, which it must fit, and sets kind and width in the
    // state before load_file is called. The loaded list is then handed to edit_list, the one
    // drop() releases, so each load() needs its drop() before the next.
    void load(std::int16_t kind, std::int16_t width) {
        std::array<fullscreen::Byte, qel::kFileNameSize> field;
        field.fill(' ');
        std::copy(name_.begin(), name_.end(), field.begin());
        p_.file_kind = kind;
        p_.file_width = width;
        qel::load_file(p_, p_.open_file.list, field);
        p_.edit_list = p_.open_file.list;
    }
    void drop() {
        // The companions go first, while the list they are found by is still open.
        qel::release_companions(p_, p_.edit_list);
        qel::list_close(p_.edit_list);
    }

    // Milliseconds per `cp` of the file, optionally with an fsync of the copy.
    double cp_ms(bool sync) const {
        const std::string from = root_ + "/" + name_;
        const std::string to = root_ + "/cp.out";
        // The clock covers starting cp, the copy, the wait and the optional fsync, ten times over;
        // the result is the mean. The first round creates cp.out and the later ones write over it.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCpRuns; ++i) {
            const char* argv[] = {"cp", from.c_str(), to.c_str(), nullptr};
            pid_t pid = 0;
            // When cp cannot be started the result is -1, which then shows up as the counter's
            // value.
            if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
                return -1;
            int status = 0;
            waitpid(pid, &status, 0);
            if (sync) {
                // Opening for reading is enough here: fsync flushes the file's data, whichever
                // descriptor wrote it.
                const int fd = ::open(to.c_str(), O_RDONLY);
                ::fsync(fd);
                ::close(fd);
            }
        }
        const std::chrono::duration<double, std::milli> spent =
            std::chrono::steady_clock::now() - start;
        // Deleted only after the clock has been read, so the removal is not part of the time.
        fs::remove(to);
        return spent.count() / kCpRuns;
    }

  private:
    std::string name_;
    std::string root_;
    fs::path saved_;
    ProgramState p_;
};

std::string text_file() {
    std::string line(80, ' ');
    std::string out;
    out.reserve(32767 * 82);
    for (int i = 0; i < 32767; ++i) {
        for (int c = 0; c < 80; ++c) line[c] = static_cast<char>('!' + (i + c * 7) % 90);
        out += line;
        out += "\r\n";
    }
    return out;
}

// The same lines as a UTF-8 drawing with LF line ends: every other
// character a box-drawing one (three bytes).
std::string utf8_file() {
    static const char* const kBox[] = {"\u2500", "\u2502", "\u250C", "\u2510", "\u2550", "\u256C"};
    std::string out;
    // A line takes 161 bytes: 40 plain characters, 40 of three bytes and the LF. The reserve
    // therefore covers the whole text.
    out.reserve(32767 * 162);
    for (int i = 0; i < 32767; ++i) {
        for (int c = 0; c < 80; ++c) {
            if (c % 2 == 0) {
                out += static_cast<char>('!' + (i + c * 7) % 90);
            } else {
                out += kBox[(i + c) % 6];
            }
        }
        out += "\n";
    }
    return out;
}

// The comparison's drawing: 32,767 lines of boxes, four across and five
// lines deep, in UTF-8 with LF or in code page 437 (the same characters).
std::string drawing(bool utf8) {
    const auto put = [utf8](std::string& out, char32_t c) {
        if (utf8) {
            platform::cp437::append_utf8(out, c);
        } else {
            // file_byte's result is used without a test, so put() may only be given characters
            // that code page 437 has, as all the box characters below are.
            out += static_cast<char>(c < 0x80 ? c : *platform::cp437::file_byte(c));
        }
    };
    // Builds a line of 77 characters: four runs of 18 and five corners or crossings. In UTF-8 that
    // is 231 bytes, within the 240 a line reserved below.
    const auto rule = [&](char32_t left, char32_t cross, char32_t right) {
        std::string r;
        put(r, left);
        for (int box = 0; box < 4; ++box) {
            for (int i = 0; i < 18; ++i) put(r, U'\u2500');
            put(r, box < 3 ? cross : right);
        }
        return r;
    };
    const std::string rows[] = {rule(U'\u250C', U'\u252C', U'\u2510'),
                                rule(U'\u251C', U'\u253C', U'\u2524'),
                                rule(U'\u2514', U'\u2534', U'\u2518')};
    std::string out;
    out.reserve(32767 * 240);
    char cell[32];
    for (int i = 0; i < 32767; ++i) {
        if (i % 5 % 2 == 0) {
            out += rows[i % 5 / 2];
        } else {
            put(out, U'\u2502');
            for (int c = 0; c < 4; ++c) {
                std::snprintf(cell, sizeof cell, "item %5d.%d", i, c);
                // Cut to 18 characters, the length of a rule's run, so that the uprights stand
                // under the crossings.
                out += (std::string(cell) + std::string(18, ' ')).substr(0, 18);
                put(out, U'\u2502');
            }
        }
        out += utf8 ? "\n" : "\r\n";
    }
    return out;
}

std::string binary_file() {
    std::string out(2'500'000, '\0');
    // The product is shifted before the cast cuts it to one byte, so the content is the same on
    // every run. Byte 1 is 324027 cut to 0xBB.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(i * 2654435761u >> 13);
    return out;
}

// Both callers do this before their timed loop, so the copies do not count in the benchmark's own
// time.
void add_cp(benchmark::State& state, const Folder& f) {
    state.counters["cp_ms"] = f.cp_ms(false);
    state.counters["cp_sync_ms"] = f.cp_ms(true);
}

void load_bench(benchmark::State& state, const std::string& name, const std::string& content,
                std::int16_t kind, std::int16_t width) {
    Folder f(name, content);
    add_cp(state, f);
    for (auto _ : state) {
        f.load(kind, width);
        benchmark::DoNotOptimize(f.p().edit_list.count);
        // Only the load is timed. Dropping the list with the clock stopped lets each round load
        // without the previous list still held.
        state.PauseTiming();
        f.drop();
        state.ResumeTiming();
    }
    // Counts the bytes of the file, so a box character counts as three in UTF-8 and as one in code
    // page 437.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}

void save_bench(benchmark::State& state, const std::string& name, const std::string& content,
                std::int16_t kind, std::int16_t width) {
    Folder f(name, content);
    add_cp(state, f);
    // Loaded once, outside the timing; every round then saves the same unchanged list, backup
    // included.
    f.load(kind, width);
    for (auto _ : state) {
        const std::int16_t result = qel::save_file(f.p(), qel::kSaveWithBackup);
        // A failed save marks the run as an error, so it does not pass for a fast one.
        if (result != qel::kSaveOk) state.SkipWithError("save failed");
    }
    f.drop();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}

void BM_LoadText(benchmark::State& state) {
    load_bench(state, "BOX.TXT", text_file(), qel::kTextFile, 256);
}
void BM_SaveText(benchmark::State& state) {
    save_bench(state, "BOX.TXT", text_file(), qel::kTextFile, 256);
}
void BM_LoadUtf8Text(benchmark::State& state) {
    load_bench(state, "BOX.TXT", utf8_file(), qel::kTextFile, 256);
}
void BM_SaveUtf8Text(benchmark::State& state) {
    save_bench(state, "BOX.TXT", utf8_file(), qel::kTextFile, 256);
}
void BM_LoadDrawing(benchmark::State& state) {
    load_bench(state, "BOX.TXT", drawing(false), qel::kTextFile, 256);
}
void BM_LoadUtf8Drawing(benchmark::State& state) {
    load_bench(state, "BOX.TXT", drawing(true), qel::kTextFile, 256);
}
void BM_LoadBinary(benchmark::State& state) {
    // At width 80 the 2,500,000 bytes make 31,250 records with none left over.
    load_bench(state, "DATA.BIN", binary_file(), qel::kBinaryFile, 80);
}
void BM_SaveBinary(benchmark::State& state) {
    save_bench(state, "DATA.BIN", binary_file(), qel::kBinaryFile, 80);
}

// Open and read of a text file through the file table alone, in lines of
// 256 without the line store: the form scan and the reads.
void read_bench(benchmark::State& state, const std::string& content) {
    Folder f("BOX.TXT", content);
    std::vector<fullscreen::Byte> line(256);
    for (auto _ : state) {
        std::array<fullscreen::Byte, 9> name;
        std::memcpy(name.data(), "BOX.TXT ", 8);
        fullscreen::IoRecord io;
        // status carries the request in, type times ten plus access, and the outcome back, so it
        // has to be set for each open.
        io.status = fullscreen::kTypeText * 10 + fullscreen::kAccessRead;
        io.length = 256;
        fullscreen::text_open(io, name);
        int lines = 0;
        // The first read comes before the first test, so lines counts only reads that returned
        // kFileOk; any other status, the end of the file included, stops the loop.
        for (fullscreen::text_read(io, line); io.status == fullscreen::kFileOk;
             fullscreen::text_read(io, line))
            ++lines;
        fullscreen::text_close(io);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
void BM_ReadDrawing(benchmark::State& state) {
    read_bench(state, drawing(false));
}
void BM_ReadUtf8Drawing(benchmark::State& state) {
    read_bench(state, drawing(true));
}

// The pass at open that finds a text file's form, alone.
void scan_bench(benchmark::State& state, const std::string& content) {
    for (auto _ : state) {
        // A new scan for each round, so nothing found in the round before carries over.
        fullscreen::FormScan scan;
        scan.feed(reinterpret_cast<const fullscreen::Byte*>(content.data()), content.size());
        benchmark::DoNotOptimize(scan.form());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
void BM_FormScanText(benchmark::State& state) {
    // The text is built as the argument, before scan_bench starts its loop, and so is not timed.
    scan_bench(state, text_file());
}
void BM_FormScanUtf8Text(benchmark::State& state) {
    scan_bench(state, utf8_file());
}
void BM_FormScanUtf8Drawing(benchmark::State& state) {
    scan_bench(state, drawing(true));
}

// The scan, the read and the load each run on the same UTF-8 drawing, so their times can be set
// side by side to see what each stage adds.
BENCHMARK(BM_FormScanText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormScanUtf8Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormScanUtf8Drawing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDrawing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadUtf8Drawing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUtf8Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUtf8Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDrawing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUtf8Drawing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond);

}  // namespace
