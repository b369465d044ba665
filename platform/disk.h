// The host file system seen as DOS drives.
//
// Drive C: is the host root "/". The environment setting QEL_DRIVES maps more
// letters to host folders: "A=/tmp/floppy;D=/srv/data". DOS paths use
// backslashes and are matched against host names without regard to case.
// Host names that are not valid 8.3 names (too long, blanks, several dots,
// other characters, a name that differs only in case from an earlier one)
// get stable aliases in the DOS style (LONGNA~1.TXT) that resolve back;
// a name keeps its alias for the life of the process. Dot-files are hidden:
// they are not listed, though an exact name still opens them.
//
// A folder whose DOS path would be longer than the programs' fields take
// (63 characters) gets a drive letter of its own, the highest free one,
// when it is the host's current folder or the folder of a host path made
// into a DOS path: "/very/deep/.../box.txt" becomes "Z:\BOX.TXT".
//
// A file created under a DOS name that the host side has not shown before is
// created in lower case; a name seen before (command line, listing) is
// created as it was seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::disk {

// Re-reads QEL_DRIVES and takes the host's current folder as the current
// directory of the drive that holds it. Called on first use; tests call it
// after changing the setting or the host folder.
void reset();

// Drives are numbered 1 = A. Unmapped letters other than C do not exist.
int current_drive();
bool select_drive(int drive);
int logical_drives();  // the number of drive letters, 26

// "C:\" for a root, else "C:\DIR\SUB" (no trailing backslash), upper case,
// aliases for long host names. Drive 0 is the current drive.
std::string current_dir(int drive = 0);
bool change_dir(std::string_view dos_path);

// The host path of a DOS path (absolute, relative to the current directory,
// "D:REL" relative to drive D's directory, "\ROOTED"). The last component
// need not exist; the result then names the host file that a create makes.
// Fails when a folder on the way does not exist or the drive is unknown.
std::optional<std::string> host_path(std::string_view dos_path);
// The host path of a DOS path as the names seen so far spell it, also where
// a folder on the way has gone since (removed while a file in it was open):
// for telling the user where the file was. Fails only for an unknown drive
// or a name that no host file can have.
std::optional<std::string> remembered_host_path(std::string_view dos_path);

// The absolute DOS path of a host path (absolute or relative to the host's
// current folder); every component is given its DOS name, and components
// that do not exist yet are remembered so that a later create uses their
// host spelling. Components with wildcards (* ?) stay as they are written.
std::string dos_path_of(std::string_view host_path);

struct DirEntry {
    std::string name;  // DOS name: 8.3 in upper case, or an alias
    bool is_dir = false;
    std::uint64_t size = 0;
    std::uint16_t time = 0;  // DOS time and date words
    std::uint16_t date = 0;
};
// The entries of a folder that match a DOS pattern ("C:\X\*.TXT", "*.*"),
// in host listing order, with ".." (outside a drive root) and without "."
// or hidden entries. Patterns match as DOS does: "*" fills the rest of the
// name or extension with "?", and "?" also matches a missing character.
// Returns nothing when the folder does not exist.
std::vector<DirEntry> list_dir(std::string_view dos_pattern);

enum class Access { read, write, append, read_write };
// Returns a handle (>= 0) or -1. `write` creates or truncates, `append`
// creates or appends, `read_write` opens an existing file. Only regular
// files open: a folder, a FIFO or a device is refused (errno EISDIR or
// ENXIO) without being opened for real, so nothing blocks on it and no
// device sees an open or a truncation.
int open_file(std::string_view dos_path, Access access);
// Creates a new empty file, only readable and writable by its owner, and
// returns a handle open for writing, or -1; fails when anything, a symbolic
// link included, already has the name. The handle is the only way in: the
// name is never opened again for writing, so nothing planted under it can
// take the writes.
int create_private(std::string_view dos_path);
// Creates or truncates a file of the caller's own and returns a handle open
// for writing, or -1. Only a regular file that the caller owns and that has
// no other name (hard link) is truncated; a symbolic link under the name is
// never followed, and a folder, FIFO or device is refused untouched.
int open_own_file(std::string_view dos_path);
// The permission bits an ordinary new file gets: 0666 less the umask.
unsigned new_file_mode();
// Sets the permission bits (the low nine) of an open file.
bool set_handle_mode(int handle, std::uint32_t mode);
// Gives an open file this owner and group where the host allows it; true
// when the file has them afterwards.
bool keep_owner(int handle, std::uint32_t owner, std::uint32_t group);
long read_file(int handle, void* buf, std::size_t n);
long write_file(int handle, const void* buf, std::size_t n);
long seek_file(int handle, long offset, int whence);  // SEEK_SET, SEEK_CUR, SEEK_END
int close_file(int handle);                           // 0 or -1

// The DOS time and date words of an open file's modification time.
bool file_time(int handle, std::uint16_t& time, std::uint16_t& date);
// What changes whenever a file is written or replaced, as finely as the
// host keeps it: the modification and status-change times in nanoseconds,
// the size and the file's identity, and whether the name itself is a
// symbolic link (the other fields are its target's). `exists` is false
// when the name leads to no file.
struct FileVersion {
    bool exists = false;
    bool is_link = false;
    std::int64_t mtime_ns = 0;
    // The status-change time, which every write, rename and change of the
    // file's owner or bits sets and no one can set back, unlike mtime.
    std::int64_t ctime_ns = 0;
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    // The permission bits, which a new version does not need to change.
    std::uint32_t mode = 0;
    bool operator==(const FileVersion& o) const {
        return exists == o.exists && is_link == o.is_link && mtime_ns == o.mtime_ns &&
               ctime_ns == o.ctime_ns && size == o.size && inode == o.inode && device == o.device;
    }
};
FileVersion file_version(std::string_view dos_path);
bool rename_file(std::string_view from_dos, std::string_view to_dos);
bool unlink_file(std::string_view dos_path);
bool is_directory(std::string_view dos_path);

// What the host knows of a file. A symbolic link is followed for every
// field but `is_link`; a link whose target is missing has `is_link` only.
struct FileStatus {
    bool exists = false;   // the name leads to a file or folder
    bool is_link = false;  // the entry itself is a symbolic link
    bool is_dir = false;
    bool is_regular = false;  // a regular file (not a folder, FIFO, device or socket)
    bool readable = false;    // a regular file that opens for reading
    // No write bit for the caller: the owner's bit for its owner, the
    // group's for its group, else the others'; for root, none at all.
    bool read_only = false;
    std::uint32_t mode = 0;  // permission bits (rwx for user, group, others)
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t links = 0;  // hard links to the file
};
FileStatus file_status(std::string_view dos_path);
// Writes the file's data through to the disk.
bool sync_file(int handle);
// Starts writing the `n` bytes from `offset` on to the disk, without
// waiting: a sync_file after it has less left to wait for. Does nothing
// where the host cannot.
void start_writeback(int handle, std::uint64_t offset, std::size_t n);
// Writes the folder that holds the file through to the disk, so that
// renames in it survive a crash.
bool sync_folder(std::string_view dos_path);
// Puts `from` in the place of `to`, replacing it in one step; a symbolic
// link `to` stays and its final target gets the new content (created when
// the link dangles). A target on another file system is rewritten in place
// and `from` removed; a failure there may leave the target partly written.
// A target that is there and not a regular file is refused. A rename
// syncs the target's folder.
bool replace_file(std::string_view from_dos, std::string_view to_dos);
// Whether the file that `dos_path` names (links followed) lies in the
// name's own folder, which a replace_file of it then syncs.
bool target_in_own_folder(std::string_view dos_path);
// Renames `from` over `to` in one step, replacing `to` itself (a symbolic
// link `to` is replaced, not followed); a `to` that is a folder, FIFO or
// device is refused.
bool rename_over(std::string_view from_dos, std::string_view to_dos);
// Gives the file `from` (a link followed) a second name `to`, which must
// not exist; fails where the host has no hard links for it.
bool link_file(std::string_view from_dos, std::string_view to_dos);
// Copies the content of `from` (a link followed) into `to`, created or
// truncated, with the permission bits of `from`, and syncs it. A `to` that
// is a symbolic link, or not a regular file, is refused.
bool copy_file(std::string_view from_dos, std::string_view to_dos);
// Writes the content of `from` (never through a link) into the existing
// regular file `to` (a link followed) in place, so that the file keeps its
// inode, owner, hard links and permissions; cuts it to the new length and
// syncs it. A failure may leave `to` partly written.
bool rewrite_file(std::string_view from_dos, std::string_view to_dos);
// The DOS path of the file beside `dos_path` whose host name is that file's
// host name with its extension replaced by `ext` (appended when it has
// none), written in the case of the name's extension: "box.txt" gives
// "box.bak", "README" gives "README.BAK". The name is exact: an entry that
// differs only in case is another file's (Box.txt and box.txt have Box.bak
// and box.bak). The host spelling is remembered for a create.
std::optional<std::string> with_extension(std::string_view dos_path, std::string_view ext);
// The same with `suffix` appended to the whole host name: "box.txt" and
// "SAV.1" give "box.txt.sav.1", "README" and "SAV" give "README.SAV".
std::optional<std::string> with_suffix(std::string_view dos_path, std::string_view suffix);

// For tests of interrupted saves: after `steps` more changes to the file
// system (creating, writing, syncing, renaming, linking, copying, removing,
// changing modes or owners) every further change fails, as if the program
// had been killed there. A negative number lifts the limit.
void fail_changes_after(long steps);

// The folder of the running executable as a DOS path with its trailing
// backslash ("C:\OPT\QEL\BIN\").
std::string program_dir();
// For tests: the host folder that program_dir reports instead of the
// executable's; an empty path goes back to the executable's.
void set_program_folder(std::string_view host_folder);

// The DOS command tail built from the program's arguments: each argument
// that is a host path becomes a DOS path, a trailing binary option such as
// /b or /b20 stays an option, "?" and DOS paths stay as they are. Words are
// joined by one blank; the tail starts with a blank, as DOS gives it, and
// holds at most 127 characters.
void set_arguments(int argc, const char* const* argv);
// Sets the tail as DOS would hand it over (clipped to 127 characters), for
// tests and for callers that already hold one.
void set_command_tail(std::string_view tail);
std::string command_tail();

// An environment value; a name with a dot (FS.PROFILE) is also found with
// the dot written as an underscore (FS_PROFILE).
std::optional<std::string> env(std::string_view name);

}  // namespace platform::disk
