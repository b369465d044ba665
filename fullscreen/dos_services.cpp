/*
 * Carries out directory, drive, path, command-line, environment and console requests by turning
 * fixed fields into strings, asking the disk layer or console, and writing the answer back into
 * the caller's field. Names come in through name_text; results go out through put_name, which
 * clips and adds a blank, or through copy_text after a size check. Calls that take an IoRecord
 * report through succeed and fail, the others through their return value. The directory search is
 * the one state held here between calls: dir_first fills it and dir_next moves through it.
 */
#include "fullscreen/dos_services.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/disk.h"

namespace fullscreen {
namespace disk = platform::disk;

namespace {

// The same limit acts in two ways: a longer path part is cut to 80 bytes, a longer environment
// name is refused with -1.
constexpr std::size_t kPartMax = 80;  // path parts and environment names
constexpr std::size_t kEnvValueMax = 126;
constexpr std::size_t kWordMax = 80;  // the highest word number asked for

// DOS error codes that file_stamp reports.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpen = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;

// The text of a blank-terminated name, clipped to its field; a zero byte
// ends it too, as it would end the string handed to the system.
std::string name_text(CBuf field) {
    const auto len =
        std::min<std::size_t>(std::max<int>(field_name_length(field), 0), field.size());
    std::string_view text(reinterpret_cast<const char*>(field.data()), len);
    return std::string(text.substr(0, text.find('\0')));
}

std::string part_text(CBuf field) {
    std::string text = name_text(field);
    if (text.size() > kPartMax) text.resize(kPartMax);
    return text;
}

// Does no bounds check: the caller must have made sure that the text fits, since a longer one
// would be written past the field.
void copy_text(Buf field, std::string_view text) {
    std::copy(text.begin(), text.end(), field.begin());
}

// Writes text and its terminating blank, clipping the text to the field.
// Returns the number of text bytes written.
std::size_t put_name(Buf field, std::string_view text) {
    if (field.empty()) return 0;
    // One byte is held back for the blank, so a field of 8 takes at most 7 bytes of text.
    const std::size_t n = std::min(text.size(), field.size() - 1);
    copy_text(field, text.substr(0, n));
    field[n] = ' ';
    return n;
}

void fail(IoRecord& io) {
    io.status = -1;
    io.length = 0;
}

void succeed(IoRecord& io, std::size_t length) {
    io.status = 0;
    io.length = static_cast<std::int16_t>(length);
}

// A root is a lone backslash or a form like C:\, where the backslash is part of the name and must
// not be added or stripped.
bool is_root(std::string_view path) {
    return path == "\\" || (path.size() == 3 && path[1] == ':' && path[2] == '\\');
}

int dos_error(int err) {
    switch (err) {
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
            return kPathNotFound;
        case EMFILE:
        case ENFILE:
            return kTooManyOpen;
        default:
            return kAccessDenied;
    }
}

// The state of the directory search, shared by dir_first and dir_next as
// DOS keeps it in its transfer area.
struct Search {
    std::vector<disk::DirEntry> entries;
    std::size_t next = 0;
};

Search& search() {
    static Search s;
    return s;
}

// Skips "." entries, then delivers the next one. The end gives status 1, and further calls repeat
// it because the position stays at the end.
void deliver_next(IoRecord& io, Buf result, bool& is_dir) {
    Search& s = search();
    is_dir = false;
    while (s.next < s.entries.size() && s.entries[s.next].name == ".") ++s.next;
    if (s.next >= s.entries.size()) {
        io.status = 1;
        io.length = 0;
        return;
    }
    // The position moves on before the size check, so a name too long for the field gives -1 once
    // and the next call goes on with the entry after it.
    const disk::DirEntry& e = s.entries[s.next++];
    if (e.name.size() + 1 > result.size()) return fail(io);
    put_name(result.first(e.name.size() + 1), e.name);
    is_dir = e.is_dir;
    succeed(io, e.name.size());
}

// The n-th blank-separated word of the tail; tabs belong to words.
std::string_view tail_word(std::string_view tail, int n) {
    // With tail "  A  BC" and n = 2, the leading blanks go first, word 1 ends at "A", the blanks
    // behind it are dropped and "BC" is returned. Word 0 is the whole tail from its first
    // nonblank, trailing blanks included.
    const auto start = tail.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    tail.remove_prefix(start);
    if (n == 0) return tail;
    for (int i = 1;; ++i) {
        const auto end = std::min(tail.find(' '), tail.size());
        if (i == n) return tail.substr(0, end);
        const auto next = tail.find_first_not_of(' ', end);
        if (next == std::string_view::npos) return {};
        tail.remove_prefix(next);
    }
}

}  // namespace

FileStamp file_stamp(CBuf name) {
    const std::string path = name_text(name);
    if (path.empty()) return {kFileNotFound};
    if (!disk::host_path(path)) return {kPathNotFound};
    const int handle = disk::open_file(path, disk::Access::read);
    // errno is read straight after the failed open, before another call can change it.
    if (handle < 0) return {dos_error(errno)};
    FileStamp stamp;
    if (!disk::file_time(handle, stamp.time, stamp.date)) stamp = {kInvalidHandle};
    disk::close_file(handle);
    return stamp;
}

void dir_current(IoRecord& io, Buf field) {
    std::string text = disk::current_dir();
    if (text.empty()) return fail(io);
    const bool root = is_root(text);
    if (!root) text += '\\';
    const std::size_t room = text.size() + (root ? 0 : 1);  // the blank after a directory
    if (room > field.size()) return fail(io);
    copy_text(field, text);
    if (!root) field[text.size()] = ' ';
    succeed(io, text.size());
}

void dir_change(IoRecord& io, CBuf name) {
    std::string path = name_text(name);
    // Taken before the trailing backslash is removed, so the caller gets back the length of the
    // name as it was given.
    const std::size_t length = path.size();
    if (path.size() > 1 && path.back() == '\\' && !is_root(path)) path.pop_back();
    if (path.empty() || !disk::change_dir(path)) return fail(io);
    succeed(io, length);
}

void drive_select(IoRecord& io, CBuf name) {
    if (name.empty() || name[0] < 'A' || name[0] > 'Z') return fail(io);
    const int drive = name[0] - 'A' + 1;
    disk::select_drive(drive);
    // The selection is confirmed by reading the current drive back. Success delivers the number of
    // logical drives as the length.
    if (disk::current_drive() != drive) return fail(io);
    succeed(io, static_cast<std::size_t>(disk::logical_drives()));
}

void dir_first(IoRecord& io, Buf result, CBuf pattern, bool& is_dir) {
    // The whole listing is taken at once and replaces any earlier search, so two searches cannot
    // be interleaved.
    search() = Search{disk::list_dir(name_text(pattern)), 0};
    deliver_next(io, result, is_dir);
}

void dir_next(IoRecord& io, Buf result, bool& is_dir) {
    deliver_next(io, result, is_dir);
}

int path_compose(Buf path, CBuf drive, CBuf dir, CBuf name, CBuf ext) {
    // Every part is read before the path is written: they may share a buffer.
    const std::string d = part_text(drive), folder = part_text(dir), n = part_text(name),
                      e = part_text(ext);
    std::string text;
    if (!d.empty()) {
        // Just the first character of the drive counts, so "C" and "C:" give the same result.
        // Drive C, folder DOS, name A and extension TXT make C:DOS\A.TXT, 11 characters, and the
        // result is 12.
        text += d[0];
        text += ':';
    }
    text += folder;
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') text += '\\';
    text += n;
    if (!e.empty() && e[0] != '.') text += '.';
    text += e;
    if (path.empty()) return -1;
    // Counts what was written, so a clipped path gives the position of its blank in the field.
    return static_cast<int>(put_name(path, text)) + 1;
}

int path_split(CBuf path, Buf drive, Buf dir, Buf name, Buf ext) {
    // The views below point into this copy, so the output fields may overlap the path.
    const std::string text = name_text(path);
    std::string_view rest = text;
    const std::string_view d = rest.size() >= 2 && rest[1] == ':' ? rest.substr(0, 2) : "";
    rest.remove_prefix(d.size());
    const auto slash = rest.find_last_of("\\/");
    const std::string_view folder =
        slash == std::string_view::npos ? "" : rest.substr(0, slash + 1);
    rest.remove_prefix(folder.size());
    // "." and ".." name folders; they have no extension.
    const auto dot = rest == "." || rest == ".." ? std::string_view::npos : rest.rfind('.');
    const std::string_view n = rest.substr(0, dot);
    // The extension keeps its dot and starts at the last one: C:\DOS\A.B.TXT splits into C:,
    // \DOS\, A.B and .TXT.
    const std::string_view e = dot == std::string_view::npos ? "" : rest.substr(dot);

    const auto put_part = [](Buf field, std::string_view part) {
        put_name(field, part.substr(0, std::min(part.size(), kPartMax)));
    };
    put_part(drive, d);
    put_part(dir, folder);
    put_part(name, n);
    put_part(ext, e);
    return static_cast<int>(text.size());
}

int program_dir(Buf field) {
    const std::string dir = disk::program_dir();
    // The folder is written without a closing blank, so the caller must go by the returned length.
    if (dir.size() > field.size()) return -1;
    copy_text(field, dir);
    return static_cast<int>(dir.size());
}

int command_word(int n, Buf field) {
    if (n < 0 || n > static_cast<int>(kWordMax)) return 0;
    const std::string tail = disk::command_tail();
    const std::string_view word = tail_word(tail, n);
    if (word.size() > field.size()) return -1;
    copy_text(field, word);
    return static_cast<int>(word.size());
}

int env_value(CBuf name, Buf field) {
    const std::string key = name_text(name);
    if (key.size() > kPartMax) return -1;
    const auto value = key.empty() ? std::nullopt : disk::env(key);
    if (!value) {
        // An unset or empty name clears up to two bytes of the field, so old content there is not
        // taken for a value.
        std::fill_n(field.begin(), std::min<std::size_t>(2, field.size()), Byte{0});
        return 0;
    }
    if (value->size() > kEnvValueMax || value->size() > field.size()) return -1;
    copy_text(field, *value);
    field_case(field, 0, static_cast<std::int16_t>(value->size()), 2);
    return static_cast<int>(value->size());
}

void console_line(CBuf buf, int off, std::int16_t count, int suppress) {
    std::vector<unsigned char> out;
    if (count > 0 && off >= 0 && static_cast<std::size_t>(off) < buf.size()) {
        // Clips the count to what lies behind the offset: 10 bytes asked for at offset 75 of an
        // 80-byte buffer give 5.
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), buf.size() - off);
        out.assign(buf.begin() + off, buf.begin() + off + static_cast<std::ptrdiff_t>(n));
    }
    // The line end goes out even when the count or offset yields no text, which makes an empty
    // line.
    if (suppress != 1) {
        out.push_back('\r');
        out.push_back('\n');
    }
    if (!out.empty()) platform::console::write(out);
}

}  // namespace fullscreen
