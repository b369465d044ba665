// The soak: QEL on the script back end, fed random commands in every mode,
// view, file kind and region state, one session after another, while the
// invariants are checked at its waits (tests/soak/invariants.h).
//
//   qel_soak [--commands N] [--seed S] [--keep DIR]
//   qel_soak --replay CASE [STEPS]   0 when every invariant holds
//   qel_soak --trace CASE [STEPS]    the same, with the view at each wait
//   qel_soak --shortest CASE         the fewest first steps that fail
//   qel_soak --reduce CASE OUT       the case cut to the steps and files
//                                    that its failure needs
//   qel_soak --real-files            the text files of the machine's
//                                    licences and packages, each saved
//                                    with no line changed, byte for byte
//
// Each session runs in a child process (fresh program state) in a fresh
// folder seeded with the files the sessions before it left, so files saved
// by one session are loaded by the next. A session that crashes or breaks
// an invariant leaves its case (tests/soak/session_case.h) in DIR (default:
// the soak's own folder, "failed"); the soak replays it at once to show
// that the case holds all the session depended on, and exits with 1. The
// soak's folder goes when it ends, but for the cases it reports.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/soak/invariants.h"
#include "tests/soak/real_files.h"
#include "tests/soak/reduce.h"
#include "tests/soak/session_case.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSessionCommands = 5000;

// ---------------------------------------------------------------------------
// Commands

struct Weighted {
    int weight;
    std::vector<std::string> keys;
};

std::vector<std::string> letters(const std::string& chars) {
    std::vector<std::string> out;
    for (char c : chars) out.push_back(c == '<' ? "<lt>" : std::string(1, c));
    return out;
}

std::vector<std::string> named(std::initializer_list<const char*> names, const char* prefix = "") {
    std::vector<std::string> out;
    for (const char* n : names) out.push_back(std::string("<") + prefix + n + ">");
    return out;
}

// Ctrl-Z and Alt-Z, beside the Ctrl-Z among the Ctrl letters.
void add_history_commands(std::vector<Weighted>& t) {
    t.push_back({3, named({"z"}, "c-")});
    t.push_back({2, named({"z"}, "a-")});
}

const std::vector<Weighted>& command_table() {
    static const std::vector<Weighted> table = [] {
        std::vector<Weighted> t;
        t.push_back({30, named({"up", "down", "left", "right"})});
        t.push_back({6, named({"up", "down", "left", "right"}, "s-")});
        t.push_back(
            {3, named({"up", "down", "left", "right", "home", "end", "pgup", "pgdn"}, "c-")});
        t.push_back({10, letters("12+-0")});
        t.push_back({14, letters("abcdefghijklmnoprstuvwxyz0123456789 .,;:!?=*/\\'\"()[]{}<>#")});
        t.push_back({4, letters("EBbTNI")});
        t.push_back({14, named({"enter", "bs", "del", "ins", "tab", "home", "end", "pgup", "pgdn",
                                "space"})});
        t.push_back({2, named({"tab", "enter", "bs"}, "s-")});
        t.push_back({2, named({"tab", "bs", "enter"}, "c-")});
        t.push_back({5, named({"f1", "f2", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"})});
        t.push_back(
            {2, named({"f1", "f2", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"}, "s-")});
        t.push_back({3, named({"esc"})});
        t.push_back({6, named({"h", "b", "i", "m", "end", "home", "left", "right", "up", "down",
                               "c", "d", "e", "f", "j", "l", "t", "y"},
                              "a-")});
        t.push_back(
            {4, named({"a", "b", "c", "d", "e", "f", "k", "l", "n",    "o",     "p",    "r",
                       "s", "t", "u", "v", "w", "x", "y", "z", "left", "right", "home", "end"},
                      "c-")});
        add_history_commands(t);
        return t;
    }();
    return table;
}

// The session of `seed`: a command line and `commands` random commands.
soak::Case plan_session(unsigned seed, int commands) {
    static const std::vector<std::vector<std::string>> files = {
        {"box.txt"},     {"empty.txt"},   {"wide.txt"},    {"lf.txt"},
        {"many.txt"},    {"new.txt"},     {"bin.dat/b"},   {"bin.dat/b16"},
        {"bin.dat/b72"}, {"empty.bin/b"}, {"box.txt/b20"}, {"mixed.txt"},
    };
    std::mt19937 rng(seed);
    soak::Case c;
    c.note = "Found by the soak, seed " + std::to_string(seed) + ".";
    c.args = files[rng() % files.size()];
    const bool mouse = rng() % 4 == 0;
    if (mouse) c.args.push_back("mouse.fsp");
    c.hangup = rng() % 3 == 0;
    const auto& table = command_table();
    int total = 0;
    for (const auto& w : table) total += w.weight;
    for (int i = 0; i < commands; ++i) {
        // The terminal resized now and then, to sizes QEL takes and some it
        // is too small for.
        if (rng() % 300 == 0) {
            static const int sizes[][2] = {{80, 25},   {80, 24},  {80, 23}, {80, 20},
                                           {132, 43},  {200, 60}, {79, 24}, {100, 30},
                                           {255, 128}, {40, 10},  {60, 15}, {39, 9}};
            const auto& size = sizes[rng() % std::size(sizes)];
            c.steps.push_back(soak::resize(size[0], size[1]));
            continue;
        }
        if (mouse && rng() % 40 == 0) {
            const int row = static_cast<int>(rng() % 25), col = static_cast<int>(rng() % 80);
            c.steps.push_back(soak::click(static_cast<int>(rng() % 2), row, col));
            continue;
        }
        // The keys that close the file (and so may end the session) are rare.
        if (rng() % 1500 == 0) {
            static const std::vector<std::vector<std::string>> closing = {
                {"<f3>"}, {"<f3>", "<f3>"}, {"<f4>"}, {"q"}, {"Q"}, {"<a-q>"}, {"<c-q>"}};
            const auto& keys = closing[rng() % closing.size()];
            c.steps.insert(c.steps.end(), keys.begin(), keys.end());
            continue;
        }
        int pick = static_cast<int>(rng() % static_cast<unsigned>(total));
        const Weighted* w = &table.front();
        for (const auto& entry : table) {
            w = &entry;
            if ((pick -= entry.weight) < 0) break;
        }
        c.steps.push_back(w->keys[rng() % w->keys.size()]);
    }
    return c;
}

// ---------------------------------------------------------------------------
// The files

void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

void make_files(const fs::path& dir, std::mt19937& rng) {
    fs::copy_file(fs::path(QEL_SOURCE_DIR) / "data" / "demo.txt", dir / "box.txt",
                  fs::copy_options::overwrite_existing);
    write(dir / "empty.txt", "");
    write(dir / "empty.bin", "");
    std::string wide;
    for (int i = 0; i < 40; ++i)
        wide += std::string(250 + i * 3, static_cast<char>('a' + i % 26)) + "\r\n";
    write(dir / "wide.txt", wide);
    // Trailing blanks, trailing empty lines and no line end after the last.
    std::string lf;
    for (int i = 0; i < 60; ++i)
        lf += "line " + std::to_string(i) + " \xDA\xC4\xBF" + std::string(i % 4, ' ') + "\n";
    write(dir / "lf.txt", lf + "\n  \n\nlast  ");
    // Every kind of line end, blank lines of blanks, a Ctrl-Z inside a line
    // and one that ends the file.
    std::string mixed;
    const char* ends[] = {"\r\n", "\n", "\r\n", "\r\n"};
    for (int i = 0; i < 80; ++i)
        mixed += std::string(i % 7, ' ') + "\xB3 row " + std::to_string(i) +
                 (i % 9 == 0 ? " \x1A" : "") + std::string(i % 5, ' ') + ends[i % 4];
    write(dir / "mixed.txt", mixed + "   \r\n\r\n\n\x1A");
    std::string many;
    for (int i = 0; i < 3000; ++i) many += std::to_string(i) + std::string(i % 90, '.') + "\r\n";
    write(dir / "many.txt", many);
    std::string bin(3000, '\0');
    for (char& c : bin) c = static_cast<char>(rng());
    write(dir / "bin.dat", bin);
    write(dir / "mouse.fsp", "M=Y\r\n");
}

// Emergency copies and backups would pile up; each session starts without them.
void drop_copies(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.find(".sav") != std::string::npos || n.find(".SAV") != std::string::npos)
            fs::remove_all(e.path());
    }
}

// Keeps the failed session's case, and replays it: a case that holds on
// replay would not hold everything the session depended on.
void keep_case(const fs::path& failures, unsigned seed, const soak::Case& c, const fs::path& files,
               const std::string& why) {
    const fs::path folder = failures / ("soak_" + std::to_string(seed));
    soak::write_case(folder, c, files);
    const soak::Outcome again =
        soak::replay(soak::read_case(folder), c.steps.size(), folder / "in");
    const bool alike = !again.ok && soak::failure_kind(again.why) == soak::failure_kind(why);
    std::fprintf(stderr, "%ssoak: session with seed %u failed; its case is in %s%s\n", why.c_str(),
                 seed, folder.c_str(),
                 alike ? " (it fails alike on replay)" : ", but its replay does not fail alike");
}

// The soak's own folder goes, but for the failed cases kept in it.
void clean_up(const fs::path& root, const fs::path& failures, int failed) {
    for (const auto& e : fs::directory_iterator(root)) {
        if (failed == 0 || e.path() != failures) fs::remove_all(e.path());
    }
    if (fs::is_empty(root)) fs::remove(root);
}

struct Options {
    long commands = 100000;
    unsigned seed = 1;
    std::string keep;
};

int soak_run(const Options& o) {
    char tmpl[] = "/tmp/qel-soak-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 2;
    const fs::path root = tmpl;
    const fs::path files = root / "files", place = root / "session";
    const fs::path failures = o.keep.empty() ? root / "failed" : fs::path(o.keep);
    std::mt19937 rng(o.seed);
    fs::create_directory(files);
    make_files(files, rng);
    long done = 0;
    int sessions = 0, failed = 0;
    while (done < o.commands) {
        const unsigned session_seed = o.seed * 100003u + static_cast<unsigned>(sessions);
        const int commands = static_cast<int>(std::min<long>(kSessionCommands, o.commands - done));
        drop_copies(files);
        const soak::Case c = plan_session(session_seed, commands);
        const soak::Outcome out = soak::run_case(c, c.steps.size(), files, place);
        if (soak::stopped()) break;
        ++sessions;
        // A session that ended early (the last file closed) still counts
        // what it ran; one that ran none counts its budget, so the soak ends.
        done += out.steps > 0 ? out.steps : commands;
        if (out.ok) {
            fs::remove_all(files);
            fs::rename(place / "work", files);
        }
        fs::remove_all(place);
        if (!out.ok) {
            ++failed;
            keep_case(failures, session_seed, c, files, out.why);
            make_files(files, rng);  // the next session starts from sound files
        }
    }
    std::printf("soak: %ld commands in %d sessions, %d failed%s\n", done, sessions, failed,
                soak::stopped() ? " (stopped)" : "");
    clean_up(root, failures, failed);
    if (soak::stopped()) return 130;
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    soak::stop_on_signals();
    const std::string verb = argc > 1 ? argv[1] : "";
    if ((argc == 3 || argc == 4) && (verb == "--replay" || verb == "--trace")) {
        soak::trace_waits(verb == "--trace");
        const soak::Case c = soak::read_case(argv[2]);
        if (c.steps.empty()) {
            std::fprintf(stderr, "soak: %s holds no steps\n", argv[2]);
            return 2;
        }
        const std::size_t upto =
            argc == 4 ? static_cast<std::size_t>(std::atol(argv[3])) : c.steps.size();
        const soak::Outcome o = soak::replay(c, upto, fs::path(argv[2]) / "in");
        std::fputs(o.why.c_str(), stderr);
        return o.ok ? 0 : 1;
    }
    if (argc == 3 && verb == "--shortest") {
        const soak::Case c = soak::read_case(argv[2]);
        const std::size_t n = soak::shortest_failing(c, fs::path(argv[2]) / "in");
        if (n == 0) {
            std::fprintf(stderr, "soak: the case holds every invariant\n");
            return 1;
        }
        std::string tail;
        for (std::size_t i = n > 30 ? n - 30 : 0; i < n; ++i) tail += c.steps[i];
        std::fprintf(stderr, "soak: fails after %zu steps; the last ones: %s\n", n, tail.c_str());
        return 0;
    }
    if (argc == 2 && verb == "--real-files") {
        return soak::real_files_round_trip(soak::real_text_files());
    }
    if (argc == 4 && verb == "--reduce") {
        if (soak::reduce(argv[2], argv[3])) return 0;
        std::fprintf(
            stderr, soak::stopped() ? "soak: stopped\n" : "soak: the case holds every invariant\n");
        return soak::stopped() ? 130 : 1;
    }
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--commands") o.commands = std::atol(argv[i + 1]);
        if (opt == "--seed") o.seed = static_cast<unsigned>(std::atol(argv[i + 1]));
        if (opt == "--keep") o.keep = argv[i + 1];
    }
    return soak_run(o);
}
