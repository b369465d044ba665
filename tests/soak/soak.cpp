// The soak: QEL on the script back end, fed random commands in every mode,
// view, file kind and region state, one session after another, while the
// invariants are checked at its waits: every list's count agrees with its
// chain, the view state stays inside its limits, and the current file saved
// and loaded again gives the same lines.
//
//   qel_soak [--commands N] [--seed S] [--keep DIR]
//
// Each session runs in a child process (fresh program state) in one work
// folder, so files saved by one session are loaded by the next. A session
// that crashes or breaks an invariant leaves its command line and keys in
// DIR (default: the work folder's "failed" folder) as a scripted session
// case, and the soak exits with 1.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "boxpainter/edit_history.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/file_io.h"
#include "boxpainter/main_loop.h"
#include "fullscreen/fields.h"
#include "platform/disk.h"
#include "platform/host/script_backend.h"

namespace {

namespace stdfs = std::filesystem;
using platform::host::ScriptBackend;

constexpr int kSessionCommands = 5000;
constexpr int kChainEvery = 50;
constexpr int kRoundTripEvery = 500;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "soak: invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// ---------------------------------------------------------------------------
// Invariants

void check_chain(const qel::RecordList& list, const char* name) {
    if (list.anchor == nullptr) return;
    int n = 0;
    fs::BlockPtr prev = list.anchor;
    for (fs::BlockPtr node = fs::block_next(list.anchor); node != list.anchor;
         node = fs::block_next(node)) {
        fs::BlockPtr back;
        std::memcpy(&back, node + fs::kBlockLinkSize, sizeof back);
        if (back != prev) fail(std::string(name) + ": a node's back link is wrong");
        prev = node;
        if (++n > qel::kMaxRecords + 1) fail(std::string(name) + ": the chain does not close");
    }
    if (n != list.count)
        fail(std::string(name) + ": count " + std::to_string(list.count) + " but " +
             std::to_string(n) + " nodes");
}

void check_view(const qel::RecordList& list) {
    const qel::ViewState& v = list.view;
    auto need = [&v](bool ok, const char* what) {
        if (ok) return;
        char text[400];
        std::snprintf(text, sizeof text,
                      "%s (cursor %d,%d window %d..%d x %d..%d mode %d hex %d box %d mark "
                      "%d..%d x %d..%d)",
                      what, v.cursor_line, v.cursor_col, v.top_line, v.bottom_line, v.left_col,
                      v.right_col, v.mode, v.hex_view, v.box_edit, v.mark_first_line,
                      v.mark_last_line, v.mark_first_col, v.mark_last_col);
        fail(text);
    };
    need(v.mode >= 1 && v.mode <= 6, "mode out of range");
    need(v.hex_view == 0 || v.hex_view == 1, "hex view flag");
    need(v.box_edit == 0 || v.box_edit == 1, "box edit flag");
    need(v.top_line >= 1 && v.left_col >= 1, "window before the start");
    need(v.bottom_line - v.top_line + 1 == 23, "window height");
    need(v.right_col - v.left_col + 1 == 80, "window width");
    need(v.cursor_line >= v.top_line && v.cursor_line <= v.bottom_line, "cursor line off window");
    need(v.cursor_col >= v.left_col && v.cursor_col <= v.right_col, "cursor column off window");
    need(v.cursor_line >= 1 && v.cursor_col >= 1, "cursor before the start");
    if (list.keep_blanks == qel::kTextFile && v.hex_view == 0)
        need(v.cursor_col <= 256, "cursor past column 256");
    const bool marked = v.mark_first_line != 0;
    if (marked) {
        need(v.mark_first_line >= 1 && v.mark_first_line <= v.mark_last_line, "marked lines");
        need(v.mark_first_col >= 1 && v.mark_first_col <= v.mark_last_col, "marked columns");
    }
    const qel::EditorState& e = qel::editor();
    need(e.win_row >= 1 && e.win_row <= 23 && e.win_col >= 1 && e.win_col <= 80,
         "window cursor out of the window");
}

std::string record(qel::RecordList& list, int n) {
    std::vector<fs::Byte> buf(32768);
    list.status = static_cast<std::int16_t>(n);
    qel::list_read(list, buf);
    if (list.status != qel::kListOk) return {};
    return {reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(list.length)};
}

// What a save writes, as records (text: up to the last line that is not
// empty) or as one stream of bytes (binary).
std::vector<std::string> content(qel::RecordList list) {
    std::vector<std::string> lines;
    for (int n = 1; n <= list.count; ++n) lines.push_back(record(list, n));
    if (list.keep_blanks == qel::kBinaryFile) {
        std::string all;
        for (const auto& l : lines) all += l;
        return {all};
    }
    // A CR or LF that reached a line (from the paste buffer of a binary
    // file) comes back as the reader takes it: LF ends a line, CR is dropped.
    std::vector<std::string> read_back(1);
    for (const auto& l : lines) {
        for (char c : l + "\n") {
            if (c == '\n') {
                read_back.emplace_back();
            } else if (c != '\r') {
                read_back.back() += c;
            }
        }
    }
    read_back.pop_back();
    for (auto& l : read_back) l.erase(l.find_last_not_of(' ') + 1);  // as the store keeps them
    while (!read_back.empty() && read_back.back().empty()) read_back.pop_back();
    return read_back;
}

int g_round_trips = 0;

void check_round_trip() {
    qel::ProgramState& p = qel::program();
    qel::RecordList copy = p.edit_list;
    if (copy.anchor == nullptr) return;
    const std::string name = "SOAKTRIP.TMP";
    std::string dir(reinterpret_cast<const char*>(p.open_file.dir.data()),
                    static_cast<std::size_t>(fs::field_name_length(p.open_file.dir)));
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    platform::disk::unlink_file(dir + name);
    if (qel::write_new_file(copy, dir + name) != qel::kSaveOk) fail("the round trip's save failed");

    static qel::ProgramState scratch;
    scratch.open_file.dir = p.open_file.dir;
    scratch.file_kind = copy.keep_blanks;
    scratch.file_width = copy.width;
    qel::RecordList loaded;
    std::array<fs::Byte, 13> field;
    field.fill(' ');
    std::memcpy(field.data(), name.data(), name.size());
    qel::load_file(scratch, loaded, field);
    platform::disk::unlink_file(dir + name);
    if (loaded.anchor == nullptr) fail("the round trip's load failed");
    // A text file whose bytes read as binary is opened as binary: the bytes
    // are still compared.
    std::vector<std::string> want = content(p.edit_list);
    std::vector<std::string> got = content(loaded);
    if (loaded.keep_blanks != copy.keep_blanks) {
        std::string a, b;
        for (const auto& l : want) a += l + "\r\n";
        for (const auto& l : got) b += l;
        want = {a};
        got = {b};
    }
    if (loaded.status != qel::kLoadOk && loaded.status <= 0) fail("the round trip's load failed");
    if (want != got) {
        std::string why = "a save and a load differ (kind " + std::to_string(copy.keep_blanks) +
                          ", hex view " + std::to_string(copy.view.hex_view) +
                          "): " + std::to_string(want.size()) + " lines, " +
                          std::to_string(got.size()) + " back";
        for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
            if (want[i] != got[i]) {
                std::size_t at = 0;
                while (at < want[i].size() && at < got[i].size() && want[i][at] == got[i][at]) ++at;
                char diff[64];
                std::snprintf(diff, sizeof diff,
                              " (column %zu: %02X became %02X, %zu and %zu long)", at + 1,
                              at < want[i].size() ? static_cast<unsigned char>(want[i][at]) : 0u,
                              at < got[i].size() ? static_cast<unsigned char>(got[i][at]) : 0u,
                              want[i].size(), got[i].size());
                why += "; line " + std::to_string(i + 1) + diff;
                break;
            }
        }
        fail(why);
    }
    qel::release_companions(scratch, loaded);
    qel::list_close(loaded);
    ++g_round_trips;
}

int g_waits = 0;
int g_check_every = 1;  // 1 when a case is replayed: every wait checks everything

// ---------------------------------------------------------------------------
// Undo and redo: taking back every step gives the file as loaded (while no
// step was dropped), doing them all again gives the file as edited.

struct HistoryBase {
    fs::BlockPtr anchor = nullptr;  // with the name: another file may get the same anchor
    std::string name;
    std::vector<std::string> lines;  // the file before its first step
    bool waiting = false;            // the history was empty at the last wait
};
HistoryBase g_base;
int g_history_checks = 0;

// At every wait: the file as it is before a history starts.
void note_history_base() {
    qel::ProgramState& p = qel::program();
    qel::RecordList& list = p.edit_list;
    const qel::HistorySize size = qel::history_size(list);
    const bool empty = size.undoable == 0 && size.redoable == 0 && size.complete;
    const std::string name(reinterpret_cast<const char*>(p.open_file.name.data()),
                           p.open_file.name.size());
    if (empty && (!g_base.waiting || g_base.anchor != list.anchor || g_base.name != name)) {
        g_base.anchor = list.anchor;
        g_base.name = name;
        g_base.lines = content(list);
    }
    g_base.waiting = empty;
}

void check_history() {
    qel::RecordList& list = qel::program().edit_list;
    const qel::HistorySize size = qel::history_size(list);
    const std::int16_t status = list.status, length = list.length;
    const std::vector<std::string> now = content(list);
    int taken = 0;
    while (qel::history_undo_lines(list)) ++taken;
    if (taken != size.undoable) fail("undo took back " + std::to_string(taken) + " steps");
    if (size.complete && g_base.anchor == list.anchor && content(list) != g_base.lines)
        fail("undoing every step does not give the file as loaded");
    for (int i = 0; i < taken; ++i) {
        if (!qel::history_redo_lines(list)) fail("a step taken back cannot be done again");
    }
    if (content(list) != now) fail("redoing every step does not give the file as edited");
    // The nodes the cursor knew may be new ones now.
    list.cursor = list.anchor;
    list.cursor_number = 0;
    list.status = status;
    list.length = length;
    ++g_history_checks;
}

void at_wait() {
    qel::ProgramState& p = qel::program();
    if (p.edit_list.anchor == nullptr) return;
    ++g_waits;
    check_view(p.edit_list);
    if (g_check_every == 1 || g_waits % kChainEvery == 0) {
        check_chain(p.edit_list, "the file list");
        check_chain(p.mem, "MEM");
        check_chain(p.pst, "PST");
        check_chain(p.del, "DEL");
        check_chain(p.shadow, "SHADOW");
        check_chain(p.rstack, "RSTACK");
    }
    if (g_check_every == 1 || g_waits % kRoundTripEvery == 0) check_round_trip();
    // A wait inside a command (a prompt, a report) sees a step half made.
    if (qel::history_in_step() || !qel::history_running()) return;
    note_history_base();
    if (g_check_every == 1 || g_waits % kRoundTripEvery == 250) check_history();
}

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

struct Plan {
    std::vector<std::string> args;
    bool mouse = false;
    bool hangup = false;
    std::string keys;  // the notation, for the failure's session case
};

Plan plan_session(std::mt19937& rng, ScriptBackend* script, int commands) {
    static const std::vector<std::vector<std::string>> files = {
        {"box.txt"},     {"empty.txt"},   {"wide.txt"},    {"lf.txt"},
        {"many.txt"},    {"new.txt"},     {"bin.dat/b"},   {"bin.dat/b16"},
        {"bin.dat/b72"}, {"empty.bin/b"}, {"box.txt/b20"},
    };
    Plan plan;
    plan.args = files[rng() % files.size()];
    plan.mouse = rng() % 4 == 0;
    if (plan.mouse) plan.args.push_back("mouse.fsp");
    plan.hangup = rng() % 3 == 0;
    const auto& table = command_table();
    int total = 0;
    for (const auto& w : table) total += w.weight;
    for (int i = 0; i < commands; ++i) {
        if (plan.mouse && rng() % 40 == 0) {
            const int row = static_cast<int>(rng() % 25), col = static_cast<int>(rng() % 80);
            const int button = static_cast<int>(rng() % 2);
            script->mouse(ScriptBackend::MouseAction::press, button, row, col);
            script->mouse(ScriptBackend::MouseAction::release, button, row, col);
            plan.keys += "\n# mouse " + std::to_string(button) + " at " + std::to_string(row) +
                         "," + std::to_string(col) + "\n";
            continue;
        }
        // The keys that close the file (and so may end the session) are rare.
        if (rng() % 1500 == 0) {
            static const std::vector<std::string> closing = {"<f3>", "<f3><f3>", "<f4>", "q",
                                                             "Q",    "<a-q>",    "<c-q>"};
            const std::string& key = closing[rng() % closing.size()];
            if (!script->keys(key)) fail("the soak's own notation is malformed: " + key);
            plan.keys += key;
            continue;
        }
        int pick = static_cast<int>(rng() % static_cast<unsigned>(total));
        const Weighted* w = &table.front();
        for (const auto& entry : table) {
            w = &entry;
            if ((pick -= entry.weight) < 0) break;
        }
        const std::string& key = w->keys[rng() % w->keys.size()];
        if (!script->keys(key)) fail("the soak's own notation is malformed: " + key);
        plan.keys += key;
        if (i % 40 == 39) plan.keys += "\n";
    }
    if (plan.hangup) script->hangup();
    return plan;
}

// ---------------------------------------------------------------------------
// The work folder

void write(const stdfs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

void make_files(const stdfs::path& dir, std::mt19937& rng) {
    stdfs::copy_file(stdfs::path(QEL_SOURCE_DIR) / "data" / "demo.txt", dir / "box.txt",
                     stdfs::copy_options::overwrite_existing);
    write(dir / "empty.txt", "");
    write(dir / "empty.bin", "");
    std::string wide;
    for (int i = 0; i < 40; ++i)
        wide += std::string(250 + i * 3, static_cast<char>('a' + i % 26)) + "\r\n";
    write(dir / "wide.txt", wide);
    std::string lf;
    for (int i = 0; i < 60; ++i) lf += "line " + std::to_string(i) + " \xDA\xC4\xBF\n";
    write(dir / "lf.txt", lf);
    std::string many;
    for (int i = 0; i < 3000; ++i) many += std::to_string(i) + std::string(i % 90, '.') + "\r\n";
    write(dir / "many.txt", many);
    std::string bin(3000, '\0');
    for (char& c : bin) c = static_cast<char>(rng());
    write(dir / "bin.dat", bin);
    write(dir / "mouse.fsp", "M=Y\r\n");
}

struct Outcome {
    bool ok = true;
    long commands = 0;
};

Outcome run_session(const stdfs::path& dir, unsigned seed, int commands,
                    const stdfs::path& failures) {
    int out[2];
    if (pipe(out) != 0) return {false, 0};
    const stdfs::path keys_file = dir / ".soak-keys";
    // The files as the session finds them, for a failure's case.
    const stdfs::path before = dir / ".before";
    stdfs::remove_all(before);
    stdfs::create_directory(before);
    for (const auto& e : stdfs::directory_iterator(dir)) {
        if (e.is_regular_file() && e.path().filename().string()[0] != '.')
            stdfs::copy_file(e.path(), before / e.path().filename());
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        stdfs::current_path(dir);
        setenv("QEL_DRIVES", ("A=" + dir.string()).c_str(), 1);
        setenv("COLORTERM", "", 1);
        platform::disk::reset();
        std::mt19937 rng(seed);
        auto backend = std::make_unique<ScriptBackend>();
        ScriptBackend* script = backend.get();
        const Plan plan = plan_session(rng, script, commands);
        const long steps = static_cast<long>(script->steps_left());
        std::string args;
        for (const auto& a : plan.args) args += a + " ";
        write(keys_file, args + "\n" + (plan.hangup ? "hangup\n" : "") + plan.keys + "\n");
        const auto report = [script, steps, fd = out[1]] {
            const long used = steps - static_cast<long>(script->steps_left());
            [[maybe_unused]] ssize_t n = ::write(fd, &used, sizeof used);
            _exit(0);
        };
        script->on_exhausted(report);
        script->on_wait(at_wait);
        platform::host::set_backend(std::move(backend));
        std::vector<std::string> words = {"qel"};
        words.insert(words.end(), plan.args.begin(), plan.args.end());
        std::vector<const char*> argv;
        for (const auto& a : words) argv.push_back(a.c_str());
        qel::run_qel(static_cast<int>(argv.size()), argv.data());
        report();
    }
    close(out[1]);
    long used = 0;
    const bool told = ::read(out[0], &used, sizeof used) == sizeof used;
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (told && WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, used};

    // The session as a case: the command line, the keys (a hangup at the
    // end where the session had one).
    std::ifstream in(keys_file, std::ios::binary);
    std::string args, hang, line, keys;
    std::getline(in, args);
    const bool hangup = in.peek() == 'h';
    if (hangup) std::getline(in, hang);
    for (; std::getline(in, line);) keys += line + "\n";
    const stdfs::path c = failures / ("soak_" + std::to_string(seed));
    stdfs::create_directories(c / "in");
    for (const auto& e : stdfs::directory_iterator(before))
        stdfs::copy_file(e.path(), c / "in" / e.path().filename(),
                         stdfs::copy_options::overwrite_existing);
    write(c / "args", args + "\n");
    write(c / "keys", "# Found by the soak, seed " + std::to_string(seed) + ".\n" + keys);
    if (hangup) write(c / "hangup", "");
    std::fprintf(stderr, "soak: session with seed %u failed (%s); its case is in %s\n", seed,
                 WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit", c.c_str());
    return {false, used};
}

// The keys of a case, one notation token each.
std::vector<std::string> tokens_of(const std::string& keys) {
    std::vector<std::string> out;
    std::istringstream in(keys);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        for (std::size_t i = 0; i < line.size();) {
            std::size_t n = 1;
            if (line[i] == '<') {
                n = line.find('>', i) - i + 1;
            } else {
                while (i + n < line.size() && (line[i + n] & 0xC0) == 0x80) ++n;
            }
            out.push_back(line.substr(i, n));
            i += n;
        }
    }
    return out;
}

// Runs a case's first `upto` keys with every invariant checked at every
// wait; true when they all hold.
bool replay(const stdfs::path& c, std::size_t upto) {
    char tmpl[] = "/tmp/qel-replay-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return false;
    const stdfs::path dir = tmpl;
    stdfs::copy(c / "in", dir, stdfs::copy_options::recursive);
    std::ifstream in(c / "keys", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    const auto tokens = tokens_of(all);
    std::string keys;
    for (std::size_t i = 0; i < std::min(upto, tokens.size()); ++i) keys += tokens[i];
    std::ifstream a(c / "args");
    std::vector<std::string> words = {"qel"};
    for (std::string w; a >> w;) words.push_back(w);
    const pid_t pid = fork();
    if (pid == 0) {
        stdfs::current_path(dir);
        setenv("QEL_DRIVES", ("A=" + dir.string()).c_str(), 1);
        setenv("COLORTERM", "", 1);
        platform::disk::reset();
        auto backend = std::make_unique<ScriptBackend>();
        ScriptBackend* script = backend.get();
        if (!script->keys(keys)) _exit(3);
        script->on_exhausted([] { _exit(0); });
        script->on_wait(at_wait);
        platform::host::set_backend(std::move(backend));
        std::vector<const char*> argv;
        for (const auto& w : words) argv.push_back(w.c_str());
        qel::run_qel(static_cast<int>(argv.size()), argv.data());
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    stdfs::remove_all(dir);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The shortest prefix of a case's keys that breaks an invariant.
int shortest_failing(const stdfs::path& c) {
    std::ifstream in(c / "keys", std::ios::binary);
    const auto tokens = tokens_of(std::string((std::istreambuf_iterator<char>(in)), {}));
    if (replay(c, tokens.size())) {
        std::fprintf(stderr, "soak: the case holds every invariant\n");
        return 1;
    }
    std::size_t good = 0, bad = tokens.size();
    while (bad - good > 1) {
        const std::size_t mid = (good + bad) / 2;
        (replay(c, mid) ? good : bad) = mid;
    }
    std::string tail;
    for (std::size_t i = bad > 30 ? bad - 30 : 0; i < bad; ++i) tail += tokens[i];
    std::fprintf(stderr, "soak: fails after %zu keys; the last ones: %s\n", bad, tail.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // qel_soak --shortest CASE: the prefix of a found case's keys that fails.
    if (argc == 3 && std::string(argv[1]) == "--shortest") {
        return shortest_failing(argv[2]);
    }
    if (argc == 4 && std::string(argv[1]) == "--replay") {
        return replay(argv[2], static_cast<std::size_t>(std::atol(argv[3]))) ? 0 : 1;
    }
    g_check_every = 0;
    long target = 100000;
    unsigned seed = 1;
    std::string keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--commands") target = std::atol(argv[i + 1]);
        if (opt == "--seed") seed = static_cast<unsigned>(std::atol(argv[i + 1]));
        if (opt == "--keep") keep = argv[i + 1];
    }
    char tmpl[] = "/tmp/qel-soak-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 2;
    const stdfs::path dir = tmpl;
    const stdfs::path failures = keep.empty() ? dir / "failed" : stdfs::path(keep);
    std::mt19937 rng(seed);
    make_files(dir, rng);
    long done = 0;
    int sessions = 0, failed = 0;
    while (done < target) {
        const unsigned session_seed = seed * 100003u + static_cast<unsigned>(sessions);
        const int commands = static_cast<int>(std::min<long>(kSessionCommands, target - done));
        // Emergency copies and backups would pile up; each session starts without them.
        for (const auto& e : stdfs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n.find(".sav") != std::string::npos || n.find(".SAV") != std::string::npos)
                stdfs::remove(e.path());
        }
        const Outcome o = run_session(dir, session_seed, commands, failures);
        ++sessions;
        // A session that ended early (the last file closed) still counts
        // what it ran; one that ran none counts its budget, so the soak ends.
        done += o.commands > 0 ? o.commands : commands;
        if (!o.ok) {
            ++failed;
            make_files(dir, rng);  // the next session starts from sound files
        }
    }
    std::printf("soak: %ld commands in %d sessions, %d failed\n", done, sessions, failed);
    if (failed == 0) stdfs::remove_all(dir);
    return failed == 0 ? 0 : 1;
}
