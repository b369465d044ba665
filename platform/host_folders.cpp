/*
 * Finds the user's home and temporary folders, checks or makes folders that only the user can
 * change, and lists, creates and removes files by host path. Whatever alters the disk asks
 * may_change() first and fails when it refuses; lookups and listings do not ask. No state is kept
 * here between calls.
 */
#include "platform/host_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/change_budget.h"

namespace platform::disk {
namespace {

using detail::may_change;

bool absolute(std::string_view path) {
    return !path.empty() && path[0] == '/';
}

// The size test keeps the root: "//" becomes "/", not an empty string.
std::string without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

// Only write permission counts, so mode 0755 passes while 0775 fails on the group's write bit.
bool is_private(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Makes the folder and the missing ones on the way, each 0700.
bool make_folders(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return true;  // what it is is checked after
    const auto slash = path.rfind('/');
    // Parents come first, as mkdir makes one level only: for /a/b/c with just /a present, the
    // recursion stops at /a, then /a/b and /a/b/c are made. A slash at index 0 ends it at the
    // root.
    if (slash != std::string::npos && slash > 0 && !make_folders(path.substr(0, slash)))
        return false;
    if (!may_change()) return false;
    // EEXIST counts as success because another process may make the folder between the lstat and
    // this call.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home && absolute(home))
        return without_trailing_slashes(home);
    const passwd* pw = ::getpwuid(::geteuid());
    if (pw && pw->pw_dir && absolute(pw->pw_dir)) return without_trailing_slashes(pw->pw_dir);
    return {};
}

std::string temp_folder() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp && absolute(tmp))
        return without_trailing_slashes(tmp);
    return "/tmp";
}

std::uint32_t user_id() {
    return static_cast<std::uint32_t>(::geteuid());
}

std::optional<std::string> private_folder(std::string_view host_folder, bool create) {
    if (!absolute(host_folder)) return std::nullopt;
    const std::string path = without_trailing_slashes(host_folder);
    if (create && !make_folders(path)) return std::nullopt;
    struct stat st {};
    // lstat: a link is refused, whatever it leads to.
    if (::lstat(path.c_str(), &st) != 0 || !is_private(st)) return std::nullopt;
    return path;
}

std::vector<HostEntry> host_entries(std::string_view host_folder) {
    std::vector<HostEntry> out;
    const std::string folder(host_folder);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        HostEntry entry;
        entry.name = std::string(name);
        struct stat st {};
        // An entry that cannot be examined, perhaps removed since readdir, is still listed, as not
        // regular and with time 0.
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.is_regular = S_ISREG(st.st_mode);
            entry.mtime_ns =
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        out.push_back(std::move(entry));
    }
    ::closedir(d);
    return out;
}

int create_private_host(std::string_view host_path) {
    if (!may_change()) return -1;
    const std::string path(host_path);
    // O_EXCL makes the test for an existing name and the creation one step, so no other process
    // can slip in between.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool unlink_host(std::string_view host_path) {
    const std::string path(host_path);
    struct stat st {};
    // may_change() stands last, so a missing path or a folder returns before it is asked.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || !may_change()) return false;
    return ::unlink(path.c_str()) == 0;
}

}  // namespace platform::disk
