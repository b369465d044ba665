/*
 * Turns a soak case into a forked, isolated run of the editor and tells the parent how it went.
 * read_case and write_case move a case between its folder and memory, and line_step decides on
 * both sides whether a step has a line of its own. run_case seeds a place, forks, and waits; the
 * child sets up its surroundings, queues the steps on the script back end and enters the editor.
 * The result comes back by three ways: a count through a pipe, the exit status, and a file that
 * catches standard error. One flag, set by the signal handler, cuts runs short.
 */
#include "tests/soak/session_case.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "boxpainter/main_loop.h"
#include "platform/disk.h"
#include "platform/host/script_backend.h"
#include "tests/soak/invariants.h"

namespace soak {
namespace {

namespace fs = std::filesystem;
using platform::host::ScriptBackend;

// The blank belongs to the prefix: add_step skips exactly this many characters before it parses
// the numbers.
constexpr std::string_view kClick = "@mouse ";
constexpr std::string_view kSize = "@size ";

// A step of a line of its own: a click or a new size of the terminal.
bool line_step(const std::string& step) {
    return step.starts_with(kClick) || step.starts_with(kSize);
}

volatile std::sig_atomic_t g_stopped = 0;
constexpr int kTokensPerLine = 40;

// A file that is absent or can't be opened reads as empty text, so a case without an "args" file
// simply has no arguments.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void write_text(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// A step as the keys file holds it: a '#' would make a comment of the line
// it starts, and a blank at a line's end is easily lost.
std::string written(const std::string& step) {
    if (step == "#") return "<#>";
    if (step == " ") return "<space>";
    return step;
}

// The notation tokens of one line of keys.
void add_tokens(const std::string& line, std::vector<std::string>& out) {
    // Splits "a<c-z>b" into "a", "<c-z>" and "b": at i = 1 the '>' is found at 5, so n = 5 - 1 + 1
    // = 5. A '<' that is never closed takes the rest of the line as one token. Outside brackets,
    // UTF-8 continuation bytes stay with their lead byte, so a character is never cut in two.
    for (std::size_t i = 0; i < line.size();) {
        std::size_t n = 1;
        if (line[i] == '<') {
            const std::size_t end = line.find('>', i + 1);
            n = end == std::string::npos ? line.size() - i : end - i + 1;
        } else {
            while (i + n < line.size() && (line[i + n] & 0xC0) == 0x80) ++n;
        }
        out.push_back(line.substr(i, n));
        i += n;
    }
}

// Everything a session could reach and keep: its home (and the state
// folder under it, where emergency copies may go), the program's folder
// and an empty folder for PATH, all fresh; the work folder is the files.
void seed_place(const fs::path& place, const fs::path& files) {
    fs::remove_all(place);
    fs::create_directories(place / "home" / ".local" / "state");
    fs::create_directory(place / "program");
    fs::create_directory(place / "bin");
    copy_tree(files, place / "work");
}

// The child's environment is made, not inherited: nothing of the user's
// (an editor in VISUAL, a profile in FS_PROFILE, a mouse setting) changes
// what a session does, and no program can be started from it.
void enter_place(const fs::path& place) {
    // Must run in the child only, since it replaces the environment and current folder of the
    // whole process. `place` has to be absolute: a relative one would point elsewhere once the
    // current folder changes below.
    clearenv();
    setenv("HOME", (place / "home").c_str(), 1);
    setenv("XDG_STATE_HOME", (place / "home" / ".local" / "state").c_str(), 1);
    setenv("PATH", (place / "bin").c_str(), 1);
    setenv("TZ", "UTC0", 1);
    setenv("QEL_DRIVES", ("A=" + (place / "work").string()).c_str(), 1);
    fs::current_path(place / "work");
    platform::disk::reset();
    platform::disk::set_program_folder((place / "program").string());
}

void add_step(ScriptBackend& script, const std::string& step) {
    if (step.starts_with(kSize)) {
        int columns = 0, rows = 0;
        if (std::sscanf(step.c_str() + kSize.size(), "%dx%d", &columns, &rows) != 2)
            fail("a malformed size: " + step);
        script.resize(columns, rows);
        return;
    }
    if (step.starts_with(kClick)) {
        int button = 0, row = 0, col = 0;
        if (std::sscanf(step.c_str() + kClick.size(), "%d %d,%d", &button, &row, &col) != 3)
            fail("a malformed click: " + step);
        // One click step queues two events, press and release on the same cell.
        script.mouse(ScriptBackend::MouseAction::press, button, row, col);
        script.mouse(ScriptBackend::MouseAction::release, button, row, col);
        return;
    }
    if (!script.keys(step)) fail("a malformed key: " + step);
}

// Never returns to the code after the fork. Every step is queued before the editor starts, and the
// session ends either when the script runs dry or when the editor returns by itself; both go
// through `report`.
[[noreturn]] void run_child(const Case& c, std::size_t upto, const fs::path& place, int fd) {
    // The fork hands down the parent's handlers, which only set a flag; with the default action
    // back, a signal ends the child.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
    enter_place(place);
    auto backend = std::make_unique<ScriptBackend>();
    // Ownership moves to the platform layer below, so this plain pointer is kept for `report` to
    // ask how many steps are left.
    ScriptBackend* script = backend.get();
    const std::size_t n = std::min(upto, c.steps.size());
    for (std::size_t i = 0; i < n; ++i) add_step(*script, c.steps[i]);
    // A run cut short of the last step leaves the hangup out, as it belongs after the final step.
    if (c.hangup && n == c.steps.size()) script->hangup();
    // Counted once everything is queued, so that total minus what is left gives the steps taken
    // in: 500 queued with 120 left reports 380.
    const long total = static_cast<long>(script->steps_left());
    const auto report = [script, total, fd] {
        const long used = total - static_cast<long>(script->steps_left());
        [[maybe_unused]] const ssize_t written = ::write(fd, &used, sizeof used);
        _exit(0);
    };
    script->on_exhausted(report);
    check_every_wait(c.every_wait);
    script->on_wait(check_at_wait);
    platform::host::set_backend(std::move(backend));
    std::vector<std::string> words = {"qel"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    // These pointers reach into `words`, which must not change from here on.
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    qel::run_qel(static_cast<int>(argv.size()), argv.data());
    report();
    _exit(0);
}

}  // namespace

std::string resize(int columns, int rows) {
    return std::string(kSize) + std::to_string(columns) + "x" + std::to_string(rows);
}

std::string click(int button, int row, int col) {
    return std::string(kClick) + std::to_string(button) + " " + std::to_string(row) + "," +
           std::to_string(col);
}

Case read_case(const fs::path& folder) {
    Case c;
    std::istringstream args(read_text(folder / "args"));
    for (std::string w; args >> w;) c.args.push_back(w);
    std::istringstream keys(read_text(folder / "keys"));
    bool head = true;
    for (std::string line; std::getline(keys, line);) {
        if (!line.empty() && line[0] == '#') {
            if (head) c.note += (c.note.empty() ? "" : "\n") + line.substr(line.size() > 1 ? 2 : 1);
            continue;
        }
        // The first line that is not a comment, even an empty one, ends the note; later comments
        // are skipped.
        head = false;
        if (line_step(line)) {
            c.steps.push_back(line);
        } else {
            add_tokens(line, c.steps);
        }
    }
    c.hangup = fs::exists(folder / "hangup");
    c.every_wait = fs::exists(folder / "every_wait");
    return c;
}

void write_case(const fs::path& folder, const Case& c, const fs::path& files) {
    // The old folder goes first, so `files` must not lie inside it.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string args;
    // Arguments are joined by blanks and read back split at white space, so none may contain a
    // blank.
    for (const auto& a : c.args) args += (args.empty() ? "" : " ") + a;
    write_text(folder / "args", args + "\n");
    std::string keys;
    std::istringstream note(c.note);
    for (std::string line; std::getline(note, line);) keys += "# " + line + "\n";
    int on_line = 0;
    for (const auto& step : c.steps) {
        if (line_step(step)) {
            if (on_line > 0) keys += "\n";
            keys += step + "\n";
            on_line = 0;
            continue;
        }
        // Tokens follow each other without a separator, since add_tokens finds their bounds again;
        // the line breaks only keep lines short.
        keys += written(step);
        if (++on_line == kTokensPerLine) {
            keys += "\n";
            on_line = 0;
        }
    }
    if (on_line > 0) keys += "\n";
    write_text(folder / "keys", keys);
    if (c.hangup) write_text(folder / "hangup", "");
    if (c.every_wait) write_text(folder / "every_wait", "");
    copy_tree(files, folder / "in");
}

void copy_tree(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    // A case without files has no folder of them: Git keeps no empty folder.
    if (!fs::exists(from)) return;
    for (const auto& e : fs::directory_iterator(from)) {
        const fs::path target = to / e.path().filename();
        // Asked before the other kinds because those tests follow links; a link is copied as a
        // link, whatever it points to.
        if (e.is_symlink()) {
            fs::copy_symlink(e.path(), target);
        } else if (e.is_directory()) {
            copy_tree(e.path(), target);
        } else if (e.is_regular_file()) {
            fs::copy_file(e.path(), target);
        } else {
            continue;
        }
        if (!e.is_symlink()) {
            // Set after the content is in place: filling a folder changes its time, and a
            // read-only one might refuse new entries.
            fs::last_write_time(target, fs::last_write_time(e.path()));
            fs::permissions(target, fs::status(e.path()).permissions());
        }
    }
}

void stop_on_signals() {
    struct sigaction sa {};
    // No SA_RESTART is set, so a blocked read or waitpid comes back with EINTR and run_case gets
    // to see the flag.
    sa.sa_handler = [](int) { g_stopped = 1; };
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool stopped() {
    return g_stopped != 0;
}

Outcome run_case(const Case& c, std::size_t upto, const fs::path& files, const fs::path& place) {
    // A stopped run yields an Outcome that is not ok, so callers must ask stopped() before they
    // count a failure.
    if (stopped()) return {};
    seed_place(place, files);
    const fs::path messages = place / "stderr";
    int out[2];
    if (pipe(out) != 0) return {false, 0, "no pipe"};
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        const int fd = open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) dup2(fd, STDERR_FILENO);
        run_child(c, upto, place, out[1]);
    }
    // With the parent's copy of the write end closed, the read below meets end of file if the
    // child dies without reporting, instead of blocking forever.
    close(out[1]);
    long used = 0;
    const bool told = pid > 0 && ::read(out[0], &used, sizeof used) == sizeof used;
    close(out[0]);
    int status = 0;
    // A signal that stops the soak may reach the parent alone.
    if (pid > 0 && stopped()) kill(pid, SIGKILL);
    // Repeats only when a signal interrupts the wait, and passes a stop on to the child, so that
    // the child is always reaped.
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        if (stopped()) kill(pid, SIGKILL);
    }
    if (stopped()) return {};
    // A count must have arrived and the exit must be a normal 0; an exit with 0 that skips
    // `report` counts as failed.
    Outcome o{told && WIFEXITED(status) && WEXITSTATUS(status) == 0, used, read_text(messages)};
    // An abort follows the broken invariant's own message.
    if (!o.ok && WIFSIGNALED(status) && (WTERMSIG(status) != SIGABRT || o.why.empty()))
        o.why += "soak: the session ended on " + std::string(strsignal(WTERMSIG(status))) + "\n";
    return o;
}

Outcome replay(const Case& c, std::size_t upto, const fs::path& files) {
    char tmpl[] = "/tmp/qel-replay-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return {false, 0, "no temporary folder"};
    const fs::path root = tmpl;
    // run_case wipes and rebuilds its place, so it gets a subfolder and the whole temporary root
    // is removed after.
    Outcome o = run_case(c, upto, files, root / "session");
    fs::remove_all(root);
    return o;
}

}  // namespace soak
