#include "platform/spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>

#include "platform/signals.h"

extern char** environ;

namespace platform::spawn {
namespace {

constexpr int kNotRun = -1;

bool is_executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The folders of PATH in order; an empty entry stands for the current folder.
std::vector<std::string> path_folders() {
    const char* path = std::getenv("PATH");
    const std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> folders;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = list.find(':', start);
        const std::string folder = list.substr(start, colon - start);
        folders.push_back(folder.empty() ? "." : folder);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return folders;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The names in a folder that equal `name` but for case, sorted so that the
// choice among several does not depend on the listing order.
std::vector<std::string> case_variants(const std::string& folder, std::string_view name) {
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) {
        if (same_ignoring_case(entry->d_name, name)) found.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<std::string> search_path(std::string_view name) {
    const std::vector<std::string> folders = path_folders();
    for (const std::string& folder : folders) {
        std::string candidate = folder + "/" + std::string(name);
        if (is_executable(candidate)) return candidate;
    }
    for (const std::string& folder : folders) {
        for (const std::string& variant : case_variants(folder, name)) {
            std::string candidate = folder + "/" + variant;
            if (is_executable(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

// While a child runs in the program's own process group, the keyboard's
// interrupt and quit keys reach both but are the child's: the waiting
// program ignores them, as a caller of system() does, and the child gets
// the default handling back unless they were ignored before.
class IgnoreInterrupts {
  public:
    IgnoreInterrupts() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &saved_int_);
        ::sigaction(SIGQUIT, &ignore, &saved_quit_);
    }
    ~IgnoreInterrupts() {
        ::sigaction(SIGINT, &saved_int_, nullptr);
        ::sigaction(SIGQUIT, &saved_quit_, nullptr);
    }
    IgnoreInterrupts(const IgnoreInterrupts&) = delete;
    IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

    sigset_t child_defaults() const {
        sigset_t set;
        sigemptyset(&set);
        if (saved_int_.sa_handler != SIG_IGN) sigaddset(&set, SIGINT);
        if (saved_quit_.sa_handler != SIG_IGN) sigaddset(&set, SIGQUIT);
        return set;
    }

  private:
    struct sigaction saved_int_ {};
    struct sigaction saved_quit_ {};
};

// While a child runs it has the terminal's foreground, in a process group
// of its own, when the program has it: the keys' signals (Ctrl-C, Ctrl-Z)
// are then the child's, and an end of the program can end the child's
// whole group with it. Otherwise the child stays in the program's group.
class Foreground {
  public:
    Foreground() : tty_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) { lent_ = ours(); }
    ~Foreground() {
        signals::child_gone();
        take_back();
        if (tty_ >= 0) ::close(tty_);
    }
    Foreground(const Foreground&) = delete;
    Foreground& operator=(const Foreground&) = delete;

    bool lent() const { return lent_; }
    void lend(pid_t child) {
        if (!lent_) {
            signals::child_running(child, -1);
            return;
        }
        if (ours()) signals::set_foreground(tty_, child);
        signals::child_running(-child, tty_);
    }
    void stopped(pid_t child, int sig);

  private:
    bool ours() const { return tty_ >= 0 && tcgetpgrp(tty_) == getpgrp(); }
    void take_back() {
        if (lent_ && !ours()) signals::set_foreground(tty_, getpgrp());
    }

    int tty_;
    bool lent_ = false;
};

// The program stops as a shell's job stops, with its child; where no shell
// can continue it (an orphaned process group) the stop does nothing.
void stop_self() {
    struct sigaction stop {};
    struct sigaction saved {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, &saved);
    raise(SIGTSTP);
    ::sigaction(SIGTSTP, &saved, nullptr);
}

// A child that touched the terminal before it had the foreground only has
// to go on; one stopped from the keyboard (Ctrl-Z) or from outside stops
// the program with it, and both go on together.
void Foreground::stopped(pid_t child, int sig) {
    const bool too_early =
        (sig == SIGTTIN || sig == SIGTTOU) && tty_ >= 0 && tcgetpgrp(tty_) == child;
    if (!too_early) {
        take_back();
        stop_self();
    }
    lend(child);
    ::kill(-child, SIGCONT);
}

int exit_code(const siginfo_t& info) {
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

// The child stays a zombie until it is no longer a target for the
// signals passed on to it, so that its pid cannot name another process.
int wait_for(pid_t pid, Foreground& terminal) {
    const int stops = terminal.lent() ? WSTOPPED : 0;
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | stops | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            return kNotRun;
        }
        if (info.si_code == CLD_STOPPED) {
            siginfo_t taken{};
            ::waitid(P_PID, static_cast<id_t>(pid), &taken, WSTOPPED | WNOHANG);
            terminal.stopped(pid, info.si_status);
            continue;
        }
        signals::child_gone();
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return exit_code(info);
    }
}

// Every signal the program changed is the default again in the child.
sigset_t child_defaults(const std::optional<IgnoreInterrupts>& guard) {
    sigset_t set = signals::changed();
    if (!guard) return set;
    const sigset_t interrupts = guard->child_defaults();
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&interrupts, sig) == 1) sigaddset(&set, sig);
    }
    return set;
}

int spawn_and_wait(const std::string& path, const std::vector<std::string>& args) {
    // A program that is to end starts nothing more.
    if (signals::end_signal()) return kNotRun;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    Foreground terminal;
    std::optional<IgnoreInterrupts> guard;
    if (!terminal.lent()) guard.emplace();
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return kNotRun;
    sigset_t defaults = child_defaults(guard);
    // A job of its own takes the terminal's job-control signals at their
    // default, as a shell's job does: one that touches the terminal before
    // it has the foreground stops and goes on, instead of failing.
    if (terminal.lent()) {
        sigaddset(&defaults, SIGTTIN);
        sigaddset(&defaults, SIGTTOU);
    }
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &mask);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (terminal.lent()) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return kNotRun;
    terminal.lend(pid);
    return wait_for(pid, terminal);
}

}  // namespace

std::optional<std::string> find_program(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    if (name.find('/') != std::string_view::npos) {
        std::string path(name);
        if (is_executable(path)) return path;
        return std::nullopt;
    }
    return search_path(name);
}

int run(std::string_view name, const std::vector<std::string>& args) {
    const auto path = find_program(name);
    if (!path) return kNotRun;
    return spawn_and_wait(*path, args);
}

int run_shell() {
    const char* shell = std::getenv("SHELL");
    return run(shell && *shell ? shell : "/bin/sh", {});
}

bool is_file(const std::string& host_path) {
    struct stat st {};
    return ::stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform::spawn
