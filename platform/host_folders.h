// Host folders outside the drives: places of the user's own for files that
// belong to no DOS path, such as a program's state folder or a folder of
// the user's own for temporary files. Paths here are host paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::disk {

// The longest name of an entry in a host folder.
inline constexpr std::size_t kHostNameMax = 255;

// The user's home folder: $HOME, else the password database's entry; empty
// when neither gives an absolute path.
std::string home_folder();
// The folder for temporary files: $TMPDIR when it is an absolute path,
// else "/tmp".
std::string temp_folder();
// The user the program runs as, for the names of per-user folders.
std::uint32_t user_id();

// A folder that no one but the caller (and the superuser) can change: a
// real folder, not a symbolic link, owned by the caller, without write
// permission for group or others. With `create` a missing folder is made
// with mode 0700, together with any missing folders on the way. The folder's
// host path without a trailing slash, or nothing when it is not such a
// folder (or cannot be made one).
std::optional<std::string> private_folder(std::string_view host_folder, bool create);

struct HostEntry {
    std::string name;
    bool is_regular = false;  // the entry itself, a symbolic link not followed
    std::int64_t mtime_ns = 0;
};
// The entries of a host folder, without "." and ".."; none when it cannot
// be read.
std::vector<HostEntry> host_entries(std::string_view host_folder);

// Creates a new empty file, readable and writable by its owner only, and
// returns a handle open for writing, or -1 with errno set (EEXIST when
// anything, a symbolic link included, has the name). As create_private.
int create_private_host(std::string_view host_path);
// Removes a file (never a folder).
bool unlink_host(std::string_view host_path);

}  // namespace platform::disk
