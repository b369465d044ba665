#include "platform/spawn.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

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

int exit_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return kNotRun;
}

// While a child runs, the keyboard's interrupt and quit keys are its own:
// the waiting program ignores them, as a caller of system() does, and the
// child gets the default handling back unless they were ignored before.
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

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return kNotRun;
    }
    return exit_code(status);
}

int spawn_and_wait(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    IgnoreInterrupts guard;
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return kNotRun;
    const sigset_t defaults = guard.child_defaults();
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return kNotRun;
    return wait_for(pid);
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
