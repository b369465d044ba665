#include "boxpainter/file_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "boxpainter/ascii_table.h"
#include "boxpainter/edit_history.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/export_command.h"
#include "fullscreen/host_form.h"
#include "fullscreen/screen_service.h"
#include "fullscreen/text_file.h"
#include "platform/disk.h"

namespace qel {
namespace {

namespace disk = platform::disk;
using Bytes = std::vector<fullscreen::Byte>;

constexpr std::int16_t kTextWidth = 256;
constexpr std::int16_t kShadowWidth = 256;
constexpr std::int16_t kRstackWidth = 510;
constexpr std::int16_t kDefaultBinaryWidth = 72;
constexpr std::size_t kLongestRecord = 32767;
constexpr std::size_t kOpenNameMax = 80;  // the longest name text_open takes
constexpr std::size_t kPlainNameMax = 12;
constexpr std::string_view kPasteName = "PASTE";
constexpr std::string_view kAsciiMark = ".EML";
constexpr std::string_view kBackupExt = "BAK";

// ---------------------------------------------------------------------------
// Names and paths

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The text of a blank-terminated name.
std::string name_of(fullscreen::CBuf field) {
    const auto len = std::clamp<std::size_t>(fullscreen::field_name_length(field), 0, field.size());
    std::string text(reinterpret_cast<const char*>(field.data()), len);
    return text.substr(0, text.find('\0'));
}

bool is_paste(std::string_view name) {
    return upper(name) == kPasteName;
}

// A name in the directory field. path_compose clips its parts to 80
// characters, and a directory field may be longer.
std::string path_in(fullscreen::CBuf dir, const std::string& name) {
    if ((name.size() >= 2 && name[1] == ':') || (!name.empty() && name[0] == '\\')) return name;
    std::string path = name_of(dir);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + name;
}

// A file as the disk layer names it (`path`), and as text_open may name it
// once the current directory is the file's (`bare`).
struct Target {
    std::string path;
    std::string bare;
};

Target target_in(fullscreen::CBuf dir, const std::string& name) {
    return {path_in(dir, name), name};
}

bool same_file(const std::string& a, const std::string& b) {
    const auto ha = disk::host_path(a);
    const auto hb = disk::host_path(b);
    return ha && hb && *ha == *hb;
}

// The folder part of a path, up to its last backslash (or the drive).
std::string folder_of(const std::string& path) {
    const auto at = path.find_last_of("\\:");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// A name that nothing in the folder has: QEL$0000.NEW, QEL$0001.NEW, ...
// The folder is a path's folder part (folder_of).
std::optional<Target> free_name(const std::string& folder, std::string_view ext) {
    for (int n = 0; n < 10000; ++n) {
        std::string number = std::to_string(n);
        number.insert(0, 4 - number.size(), '0');
        const std::string name = "QEL$" + number + "." + std::string(ext);
        Target t{folder + name, name};
        const disk::FileStatus st = disk::file_status(t.path);
        if (!st.exists && !st.is_link) return t;
    }
    return std::nullopt;
}

// A file of a free name, created at once, exclusively and without
// following a link; the handle is the only way the lines go in.
struct Reserved {
    Target name;
    int handle = -1;
};

std::optional<Reserved> reserve_name(const std::string& folder, std::string_view ext) {
    for (int tries = 0; tries < 100; ++tries) {
        const auto t = free_name(folder, ext);
        if (!t) return std::nullopt;
        const int handle = disk::create_private(t->path);
        if (handle >= 0) return Reserved{*t, handle};
        if (errno != EEXIST) return std::nullopt;  // taken in between: the next one
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Files through the library's file table

// The full path while it fits text_open; beyond that the bare name, which
// the current directory (the file's, entered first) completes.
fullscreen::IoRecord open_text(const Target& t, int type, int access, std::int16_t length) {
    const std::string& name = t.path.size() <= kOpenNameMax ? t.path : t.bare;
    std::array<fullscreen::Byte, kOpenNameMax + 1> field;
    field.fill(' ');
    std::memcpy(field.data(), name.data(), std::min(name.size(), kOpenNameMax));
    fullscreen::IoRecord io;
    io.status = static_cast<std::int16_t>(type * 10 + access);
    io.length = length;
    fullscreen::text_open(io, field);
    return io;
}

// Collects lines into chunks, each written in one call: a 2.5 MB file in
// ten writes.
constexpr std::size_t kWriteChunk = std::size_t{1} << 18;

class ChunkWriter {
  public:
    explicit ChunkWriter(int handle) : handle_(handle), chunk_(kWriteChunk) {}

    void put(const fullscreen::Byte* bytes, std::size_t n) {
        while (n > 0 && ok_) {
            if (used_ == chunk_.size()) flush();
            const std::size_t take = std::min(n, chunk_.size() - used_);
            std::memcpy(chunk_.data() + used_, bytes, take);
            used_ += take;
            bytes += take;
            n -= take;
        }
    }

    // Room to fill in place and then hand over with filled(): at least
    // `least` bytes, the chunk written out first where less is left.
    fullscreen::Buf room(std::size_t least) {
        if (chunk_.size() - used_ < least) flush();
        return fullscreen::Buf(chunk_).subspan(used_);
    }
    void filled(std::size_t n) { used_ += n; }
    bool ok() const { return ok_; }

    // Writes what is left; false when any write failed.
    bool finish() {
        flush();
        return ok_;
    }

    // The system's error number of the write that failed, 0 when none did.
    int error() const { return error_; }

  private:
    void flush() {
        if (used_ > 0 && ok_) {
            errno = 0;
            ok_ = disk::write_file(handle_, chunk_.data(), used_) == static_cast<long>(used_);
            if (!ok_) error_ = errno;
            // The disk works on this chunk while the next is gathered.
            if (ok_) disk::start_writeback(handle_, written_, used_);
            written_ += used_;
        }
        used_ = 0;
    }

    int handle_;
    Bytes chunk_;
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;  // the writer alone writes the file, from its start
    bool ok_ = true;
    int error_ = 0;
};

// How the current file's lines go to disk: its type for text_open and the
// record length (256 for text, the file list's width for binary).
struct RecordFormat {
    int type = fullscreen::kTypeText;
    std::int16_t record = kTextWidth;
};

RecordFormat record_format_of(const RecordList& list) {
    if (list.file_kind() != FileKind::binary) return {};
    return {fullscreen::kTypeBinary, std::max<std::int16_t>(list.width, 1)};
}

struct WriteOptions {
    bool to_ascii = false;      // through the ASCII conversion table
    bool full_records = false;  // binary: every line padded with blanks to the record
};

// The result of a save that failed with the system's error number `error`.
std::int16_t write_failure(int error) {
    if (error == EFBIG) return kSaveTooLarge;
    if (error == ENOSPC || error == EDQUOT) return kSaveDiskFull;
    return kSaveIoFailed;
}

std::int16_t create_failure(int error) {
    return write_failure(error) == kSaveIoFailed ? kSaveCannotOpen : write_failure(error);
}

// The line end to write after line n (from 0) of `lines`. A CR that ended
// the last line of a file with CR LF or LF ends stays only while the line
// is the last: with lines after it, it would read back as a CR inside a
// line.
std::int16_t end_to_write(std::int16_t end, std::int16_t form, int n, int lines) {
    const bool cr_file = (form & fullscreen::kFormCr) != 0;
    return end == fullscreen::kEndCr && !cr_file && n + 1 < lines ? fullscreen::kEndNone : end;
}

// The bytes that end line n (from 0) of `lines` in `out`: none after the
// last line of a file that ended without a line end.
std::size_t line_end_to_write(std::int16_t end, std::int16_t form, int n, int lines,
                              fullscreen::Byte out[2]) {
    if (n + 1 == lines && (form & fullscreen::kFormOpenEnd)) return 0;
    return fullscreen::line_end_bytes(end_to_write(end, form, n, lines), form, out);
}

constexpr fullscreen::Byte kEndMark = 0x1A;

bool has_byte_beyond_ascii(fullscreen::CBuf bytes) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        any |= w;
    }
    for (; i < bytes.size(); ++i) any |= bytes[i];
    return (any & 0x8080808080808080u) != 0;
}

// Whether code page 437 lines would read back as UTF-8: their bytes beyond
// ASCII happen to be valid UTF-8 of characters the code page has, so that
// a load would take them for other characters ("\xC3\x84" as one umlaut).
// The scan sees the bytes as they would be written, line ends and the
// file's end included; lines of ASCII alone, the most, need none.
bool reads_back_as_utf8(const RecordList& source, int lines, std::int16_t form) {
    Bytes line(kLongestRecord + 1);
    bool beyond_ascii = false;
    list_each_record(source, lines, line, [&](fullscreen::CBuf bytes, std::int16_t) {
        beyond_ascii = beyond_ascii || has_byte_beyond_ascii(bytes);
    });
    if (!beyond_ascii) return false;
    fullscreen::FormScan scan;
    fullscreen::Byte line_end[2];
    int n = 0;
    list_each_record(source, lines, line, [&](fullscreen::CBuf bytes, std::int16_t end) {
        const int at = n++;
        if (!scan.may_be_utf8()) return;
        scan.feed(bytes.data(), bytes.size());
        scan.feed(line_end, line_end_to_write(end, form, at, lines, line_end));
    });
    if (form & fullscreen::kFormEndMark) scan.feed(&kEndMark, 1);
    return scan.may_be_utf8() && (scan.form() & fullscreen::kFormUtf8);
}

// Writes the first `lines` records of `source` into the open file, text
// lines in the host form, each with its own line end or the form's; false
// when a write failed, with `error` its error number. Bytes that go out
// as the list keeps them are not copied on the way.
bool write_lines(int handle, const RecordFormat& format, std::int16_t form, RecordList& source,
                 int lines, WriteOptions options, int& error) {
    const bool binary = format.type == fullscreen::kTypeBinary;
    // A plain ASCII copy has no characters to encode.
    if (options.to_ascii) form &= ~(fullscreen::kFormUtf8 | fullscreen::kFormBom);
    // Such lines go out in UTF-8, which reads back as what the list holds.
    if (!binary && !options.to_ascii && !(form & fullscreen::kFormUtf8) &&
        reads_back_as_utf8(source, lines, form))
        form |= fullscreen::kFormUtf8;
    const bool utf8 = !binary && (form & fullscreen::kFormUtf8);
    const auto record =
        binary && options.full_records ? static_cast<std::size_t>(format.record) : std::size_t{0};
    fullscreen::Byte line_end[2];
    ChunkWriter out(handle);
    if (binary && record == 0 && !options.to_ascii) {
        // The records go out as they are, gathered straight into the chunk.
        ListGather at = list_gather_start(source, lines);
        while (at.left > 0 && out.ok()) {
            const std::size_t n = list_gather(at, out.room(kMaxRecords + 1));
            if (n == 0) break;
            out.filled(n);
        }
        const bool ok = out.finish() && at.left == 0;
        error = out.error();
        return ok;
    }
    if (utf8 && (form & fullscreen::kFormBom)) out.put(fullscreen::kBom, sizeof fullscreen::kBom);
    Bytes scratch(kLongestRecord + 1);
    Bytes line(kLongestRecord + 1);
    Bytes encoded;
    int n = 0;
    list_each_record(source, lines, scratch, [&](fullscreen::CBuf bytes, std::int16_t end) {
        if (options.to_ascii || bytes.size() < record) {
            std::copy(bytes.begin(), bytes.end(), line.begin());
            std::size_t len = bytes.size();
            if (options.to_ascii)
                fullscreen::field_translate(line, 0, static_cast<std::int16_t>(len), ascii_table());
            // Binary records padded with blanks to the full record.
            if (len < record)
                std::fill(line.data() + len, line.data() + record, fullscreen::Byte{' '});
            bytes = fullscreen::CBuf(line).first(std::max(len, record));
        }
        if (record > 0) bytes = bytes.first(record);
        if (utf8) {
            encoded.clear();
            fullscreen::form_encode(form, bytes, encoded);
            out.put(encoded.data(), encoded.size());
        } else {
            out.put(bytes.data(), bytes.size());
        }
        if (!binary) out.put(line_end, line_end_to_write(end, form, n, lines, line_end));
        ++n;
    });
    if (!binary && (form & fullscreen::kFormEndMark)) out.put(&kEndMark, 1);
    const bool ok = out.finish();
    error = out.error();
    return ok;
}

// ---------------------------------------------------------------------------
// Putting a written temporary file in place
//
// The file's name holds the old or the new content at every moment: the
// temporary file is renamed over it in one step. Where a rename would harm
// the file (its owner cannot be kept, or it has more hard links) the file
// is rewritten in place instead, and only after its old content is safe in
// the backup.

struct Replacement {
    const Target& file;
    const Target& temp;
    bool in_place;
};

std::int16_t put_in_place(const Replacement& at) {
    if (at.in_place) {
        errno = 0;
        const bool ok = disk::rewrite_file(at.temp.path, at.file.path);
        const int error = errno;
        disk::unlink_file(at.temp.path);
        return ok ? kSaveOk : write_failure(error);
    }
    if (disk::replace_file(at.temp.path, at.file.path)) return kSaveOk;
    disk::unlink_file(at.temp.path);
    return kSaveCannotReplace;
}

// The old content under a free name: a second link to the file where it
// is to be replaced by a rename, else (or where links cannot be made) a
// copy, since a rewrite in place would change a link too.
std::optional<Target> copy_aside(const Target& file, bool in_place) {
    if (!in_place) {
        const auto name = free_name(folder_of(file.path), "OLD");
        if (name && disk::link_file(file.path, name->path)) return name;
    }
    const auto reserved = reserve_name(folder_of(file.path), "OLD");
    if (!reserved) return std::nullopt;
    disk::close_file(reserved->handle);
    if (disk::copy_file(file.path, reserved->name.path)) return reserved->name;
    disk::unlink_file(reserved->name.path);
    return std::nullopt;
}

// Mode 4: the previous version becomes the backup first, made under a free
// name and renamed over the old backup in one step; then the new content
// takes the file's name. A link keeps pointing at its target: the backup is
// the target's old content.
std::int16_t install_with_backup(const Replacement& at, const disk::FileStatus& st) {
    if (!st.exists) return put_in_place(at);  // new, or a link to a file still to be made
    const auto backup = disk::with_extension(at.file.path, kBackupExt);
    // "X.BAK" is its own backup name: it is replaced without one.
    if (!backup || same_file(*backup, at.file.path)) return put_in_place(at);

    const disk::FileStatus old_backup = disk::file_status(*backup);
    std::optional<Target> aside;
    if (!old_backup.exists || old_backup.is_regular) aside = copy_aside(at.file, at.in_place);
    if (!aside || !disk::rename_over(aside->path, *backup)) {
        if (aside) disk::unlink_file(aside->path);
        disk::unlink_file(at.temp.path);
        return kSaveCannotReplace;
    }
    const std::int16_t result = put_in_place(at);
    // A rewrite that failed part way gets the old content back.
    if (result != kSaveOk && at.in_place) disk::rewrite_file(*backup, at.file.path);
    // The backup's rename lasts once its folder is synced, which the rename
    // of the new content over the file has done where it lies there too.
    const bool synced =
        result == kSaveOk && !at.in_place && disk::target_in_own_folder(at.file.path);
    if (!synced) disk::sync_folder(at.file.path);
    return result;
}

// ---------------------------------------------------------------------------
// What QEL keeps of an open file beside its control block

// The control block travels whole into the file's open-file record, which
// it fills; what QEL adds per file is kept here instead.
struct FileSide {
    std::int16_t host_form = 0;  // fullscreen/host_form.h; saves write it
    // What the file's name held at load or at the last save: a save over
    // the name checks that it still holds the same.
    std::optional<disk::FileVersion> on_disk;
};

// By the file list's anchor, which no other open list shares and which
// every copy of the control block carries: the entry follows its file into
// MEM and back, and a load starts a fresh one.
std::unordered_map<fullscreen::BlockPtr, FileSide>& side_table() {
    static std::unordered_map<fullscreen::BlockPtr, FileSide> table;
    return table;
}

const FileSide* side_of(const RecordList& list) {
    const auto at = side_table().find(list.anchor);
    return at == side_table().end() ? nullptr : &at->second;
}

FileSide* side_for(const RecordList& list) {
    if (list.anchor == nullptr) return nullptr;
    return &side_table()[list.anchor];
}

void start_side(const RecordList& list) {
    if (list.anchor != nullptr) side_table()[list.anchor] = FileSide{};
}

void forget_side(const RecordList& list) {
    side_table().erase(list.anchor);
}

void remember_on_disk(const RecordList& list, const std::string& path) {
    if (FileSide* side = side_for(list)) side->on_disk = disk::file_version(path);
}

const disk::FileVersion* known_on_disk(const RecordList& list) {
    const FileSide* side = side_of(list);
    return side && side->on_disk ? &*side->on_disk : nullptr;
}

// A link that took the file's name since the load: the new file takes its
// place, and what it points to is left alone.
std::int16_t replace_link(const Replacement& at) {
    if (disk::rename_over(at.temp.path, at.file.path)) {
        disk::sync_folder(at.file.path);
        return kSaveOk;
    }
    disk::unlink_file(at.temp.path);
    return kSaveCannotReplace;
}

// ---------------------------------------------------------------------------
// Saving

// A file that the list holds only in part (or not at all) must not be
// replaced by it; with a backup, a file that has become readable may be.
std::int16_t refusal(std::int16_t flags, const disk::FileStatus& st, bool with_backup) {
    if (!st.exists) return kSaveOk;
    if (flags & kFileNotWhole) return kSaveNotWhole;
    if ((flags & kFileNotRead) && (!st.readable || !with_backup)) return kSaveNotRead;
    return kSaveOk;
}

// The number of records up to the last one that is not empty or that is
// an empty line of the file as it was read: blank lines added past the
// file's end are not written.
int lines_to_write(RecordList& list) {
    int n = list.count;
    for (; n > 0; --n) {
        list.status = static_cast<std::int16_t>(n);
        list_length(list);
        if (list.status != kListOk || list.length != 0) break;
        if (list.file_kind() == FileKind::text && list_as_read(list, n)) break;
    }
    return n;
}

// Trailing empty lines leave the list once the file is written without
// them; `modified` stays as it was, as saving never changes it.
void drop_lines_after(RecordList& list, int last) {
    const std::int16_t modified = list.modified;
    while (list.count > last) {
        list.status = list.count;
        list_delete(list);
        if (list.status != kListOk) break;
    }
    list.modified = modified;
}

struct SaveJob {
    ProgramState& p;
    Target file;
    RecordList& source;
    bool whole_list;  // the file list (trailing empty lines dropped), else PST
    bool backup;
    WriteOptions options;
    int confirmed;  // the warnings the user has seen and confirmed
};

// The first warning about saving over the file's own name that the user
// has not confirmed yet; kSaveOk when there is none.
std::int16_t warning(const SaveJob& job, const disk::FileVersion* known,
                     const disk::FileStatus& st) {
    const std::int16_t flags = job.p.edit_list.selected;
    const auto unconfirmed = [&job](std::int16_t w) { return !(job.confirmed & confirm_bit(w)); };
    if (known && *known != disk::file_version(job.file.path) && unconfirmed(kSaveChangedOnDisk))
        return kSaveChangedOnDisk;
    if (st.exists && st.read_only && unconfirmed(kSaveReadOnly)) return kSaveReadOnly;
    if ((flags & kFileSplitLines) && unconfirmed(kSaveSplitsLines)) return kSaveSplitsLines;
    if ((flags & kFileChangedBytes) && unconfirmed(kSaveChangesBytes)) return kSaveChangesBytes;
    return kSaveOk;
}

// Where the lines go: the file that the name holds (a link followed, when
// it was one at load), or a name that became a link since, which is then
// replaced itself and never written through.
struct Destination {
    disk::FileStatus st;  // the file replaced; `exists` false when none is
    bool replace_name = false;
};

Destination destination_of(const SaveJob& job, const disk::FileVersion* known) {
    Destination d{disk::file_status(job.file.path)};
    if (!known || known->is_link || !d.st.is_link) return d;
    d.replace_name = true;
    d.st = {};
    d.st.mode = known->exists ? known->mode : disk::new_file_mode();
    return d;
}

// Writes a new version of `file` into a temporary file beside it, so that
// it can take the file's name in one step: `write` fills it (false, with
// the error number, when a write failed); it is synced and given the
// replaced file's owner and permissions, or a new file's ordinary ones,
// and put in the file's place, with a backup when `backup` says so.
std::int16_t write_beside(const Target& file, const Destination& to, bool backup,
                          const std::function<bool(int handle, int& error)>& write) {
    const disk::FileStatus& st = to.st;
    const auto temp = reserve_name(folder_of(file.path), "NEW");
    if (!temp) return create_failure(errno);
    const int h = temp->handle;
    int error = 0;
    bool written = write(h, error);
    // The temporary was made private. The bits come after the owner, as a
    // change of owner may clear some.
    const bool owner_kept = !st.exists || disk::keep_owner(h, st.owner, st.group);
    const std::uint32_t mode = st.exists || to.replace_name ? st.mode : disk::new_file_mode();
    written = written && disk::set_handle_mode(h, mode);
    errno = 0;
    const bool synced = disk::sync_file(h);
    if (!synced && error == 0) error = errno;
    written = synced && written;
    errno = 0;
    const bool closed = disk::close_file(h) == 0;
    if (!closed && error == 0) error = errno;
    written = closed && written;
    if (!written) {
        disk::unlink_file(temp->name.path);
        return write_failure(error);
    }
    const Replacement at{file, temp->name, st.exists && (!owner_kept || st.links > 1)};
    if (to.replace_name) return replace_link(at);
    return backup ? install_with_backup(at, st) : put_in_place(at);
}

std::int16_t save_lines(const SaveJob& job) {
    ProgramState& p = job.p;
    const fullscreen::CBuf dir = p.open_file.dir;
    const Target current = target_in(dir, name_of(p.open_file.name));
    const bool own = job.backup || same_file(job.file.path, current.path);
    const disk::FileVersion* known = own ? known_on_disk(p.edit_list) : nullptr;
    const Destination to = destination_of(job, known);
    const disk::FileStatus& st = to.st;
    // Only a regular file is replaced: never a folder, a FIFO or a device.
    if (st.exists && !st.is_regular) return kSaveNotAFile;
    if (own) {
        const std::int16_t refused = refusal(p.edit_list.selected, st, job.backup);
        if (refused != kSaveOk) return refused;
        const std::int16_t warned = warning(job, known, st);
        if (warned != kSaveOk) return warned;
    }

    const int lines = job.whole_list ? lines_to_write(job.source) : job.source.count;
    // How the file ends belongs to the file list, not to the paste buffer.
    std::int16_t form = host_form(p.edit_list);
    if (!job.whole_list) form &= ~(fullscreen::kFormOpenEnd | fullscreen::kFormEndMark);
    const std::int16_t result = write_beside(job.file, to, job.backup, [&](int handle, int& error) {
        return write_lines(handle, record_format_of(p.edit_list), form, job.source, lines,
                           job.options, error);
    });
    if (result != kSaveOk) return result;
    if (job.whole_list) drop_lines_after(job.source, lines);
    if (own && job.whole_list) {
        // The file now holds what the list holds.
        p.edit_list.selected &= static_cast<std::int16_t>(~kLoadFlags);
        remember_on_disk(p.edit_list, job.file.path);
    }
    return kSaveOk;
}

// Mode 4 on the paste file: its lines become the paste buffer.
std::int16_t save_paste(ProgramState& p) {
    RecordList& pst = p.pst;
    RecordList& list = p.edit_list;
    list_clear(pst);
    pst.width = 0;
    Bytes line(kLongestRecord + 1);
    list.status = 1;
    for (list_read(list, line); list.status == kListOk; list_read(list, line)) {
        pst.status = 0;
        pst.length = list.length;
        list_write(pst, line);
        if (pst.status != kListOk)
            return pst.status == kListNoMemory ? kSaveNoMemory : kSaveNotWhole;
        pst.width = std::max(pst.width, pst.length);
        list.status = 0;
    }
    return kSaveOk;
}

// Mode 3: the file's lines replace the paste buffer. Reading stops at the
// first text line longer than 256 bytes.
std::int16_t read_paste(ProgramState& p, const Target& file) {
    RecordList& pst = p.pst;
    list_clear(pst);
    pst.width = 0;
    const RecordFormat kind = record_format_of(p.edit_list);
    fullscreen::IoRecord io = open_text(file, kind.type, fullscreen::kAccessRead, kind.record);
    if (io.status != fullscreen::kFileOk) return kSaveCannotOpen;
    fullscreen::IoRecord info = io;
    fullscreen::text_info(info);
    const bool text = info.status != fullscreen::kTypeBinary;
    Bytes buffer(static_cast<std::size_t>(std::max<std::int16_t>(info.length, 1)));
    std::int16_t result = kSaveOk;
    for (;;) {
        fullscreen::text_read(io, buffer);
        if (io.status == fullscreen::kFileEnd) break;
        if (io.status != fullscreen::kFileOk) {
            const bool long_line = text && io.length == static_cast<std::int16_t>(buffer.size());
            result = long_line ? kSaveLineTooLong : kSaveIoFailed;
            break;
        }
        pst.status = 0;
        pst.length = io.length;
        list_write(pst, buffer);
        if (pst.status != kListOk) {
            result = pst.status == kListNoMemory ? kSaveNoMemory : kSaveNotWhole;
            break;
        }
        pst.width = std::max(pst.width, io.length);
    }
    fullscreen::text_close(io);
    return result;
}

std::int16_t save_in_mode(ProgramState& p, int mode, int confirmed) {
    const fullscreen::CBuf dir = p.open_file.dir;
    if (mode == kSaveWithBackup) {
        const std::string name = name_of(p.open_file.name);
        if (is_paste(name)) return save_paste(p);
        if (name.empty()) return kSaveCannotOpen;
        return save_lines({p, target_in(dir, name), p.edit_list, true, true, {}, confirmed});
    }
    const std::string name = name_of(p.name_field);
    if (name.empty()) return kSaveCannotOpen;
    const Target file = target_in(dir, name);
    switch (mode) {
        case kSaveAs: {
            // The file's own name gets its text, whatever the name says: a
            // picture or a plain ASCII copy goes only to another name.
            const bool own = same_file(file.path, path_in(dir, name_of(p.open_file.name)));
            if (!own && is_svg_name(name)) return save_svg(p.edit_list, file.path);
            const bool ascii = !own && upper(name).find(kAsciiMark) != std::string::npos;
            return save_lines({p, file, p.edit_list, true, false, {ascii, false}, confirmed});
        }
        case kWritePaste:
            return save_lines({p, file, p.pst, false, false, {false, true}, confirmed});
        case kReadPaste:
            return read_paste(p, file);
        default:
            return kSaveBadMode;
    }
}

// ---------------------------------------------------------------------------
// Loading

void copy_paste_buffer(ProgramState& p, RecordList& list) {
    Bytes line(kLongestRecord + 1);
    RecordList& pst = p.pst;
    pst.status = 1;
    for (list_read(pst, line); pst.status == kListOk; list_read(pst, line)) {
        list.status = 0;
        list.length = pst.length;
        list_write(list, line);
        if (list.status != kListOk) {
            list_clear(list);
            list.status = kLoadNoMemory;
            return;
        }
        pst.status = 0;
    }
    list.status = kLoadOk;
}

struct ReadOutcome {
    int split = 0;
    std::int16_t append = kListOk;  // the status of the append that stopped the reading
    bool failed = false;
    bool dropped = false;       // reading dropped bytes that a save cannot give back
    std::array<int, 4> ends{};  // lines by the line end they met
    std::int16_t last_end = fullscreen::kEndNone;  // the end of the last line read
    bool end_mark = false;                         // a final Ctrl-Z was dropped
};

// How the file ends, as form bits: a last line without a line end, a
// Ctrl-Z after it.
std::int16_t end_form(const ReadOutcome& r, const RecordList& list) {
    std::int16_t bits = 0;
    if (list.count > 0 && r.last_end == fullscreen::kEndNone) bits |= fullscreen::kFormOpenEnd;
    if (r.end_mark) bits |= fullscreen::kFormEndMark;
    return bits;
}

// The line end that most lines met, kEndNone when none met one; CR LF
// wins a tie.
std::int16_t usual_end(const std::array<int, 4>& ends) {
    std::int16_t best = fullscreen::kEndCrLf;
    for (const std::int16_t end : {fullscreen::kEndLf, fullscreen::kEndCr})
        if (ends[end] > ends[best]) best = end;
    return ends[best] > 0 ? best : fullscreen::kEndNone;
}

// The end the line just read met, kept beside the record just written.
void keep_line_end(const fullscreen::IoRecord& io, RecordList& list, ReadOutcome& r) {
    fullscreen::IoRecord met = io;
    fullscreen::text_line_end(met);
    list_set_end(list, met.status);
    ++r.ends[static_cast<std::size_t>(met.status & 3)];
    r.last_end = met.status;
}

// A binary file's records, read and appended many at a time: the bytes
// read_records would give, where the file's records are the list's width.
bool whole_records_fit(fullscreen::IoRecord& io, const RecordList& list) {
    fullscreen::IoRecord info = io;
    fullscreen::text_info(info);
    return list.file_kind() == FileKind::binary && info.status == fullscreen::kTypeBinary &&
           info.length == std::clamp<int>(list.width, 1, kLongestRecord);
}

ReadOutcome read_binary_records(fullscreen::IoRecord& io, RecordList& list) {
    ReadOutcome r;
    const int width = list.width;
    Bytes buffer(static_cast<std::size_t>(std::max(1, 32767 / width) * width));
    for (;;) {
        fullscreen::text_read_records(io, buffer);
        if (io.status == fullscreen::kFileEnd) break;
        if (io.status != fullscreen::kFileOk) {
            r.failed = true;
            break;
        }
        list_append_records(list, fullscreen::CBuf(buffer).first(io.length), width);
        if (list.status != kListOk) {
            r.append = list.status;
            break;
        }
    }
    return r;
}

ReadOutcome read_records(fullscreen::IoRecord& io, RecordList& list) {
    ReadOutcome r;
    const bool text = list.file_kind() != FileKind::binary;
    Bytes buffer(static_cast<std::size_t>(std::clamp<int>(list.width, 1, kLongestRecord)));
    for (;;) {
        fullscreen::text_read(io, buffer);
        if (io.status == fullscreen::kFileEnd) break;
        // -1 with a full piece is the head of a long line; anything else is an error.
        const bool piece = io.status == fullscreen::kFileFailed && text &&
                           io.length == static_cast<std::int16_t>(buffer.size());
        if (io.status != fullscreen::kFileOk && !piece) {
            r.failed = true;
            break;
        }
        if (piece) ++r.split;
        list.status = 0;
        list.length = io.length;
        if (text) {
            list_append_line(list, buffer);
        } else {
            list_write(list, buffer);
        }
        if (list.status != kListOk) {
            r.append = list.status;
            break;
        }
        if (text) keep_line_end(io, list, r);
    }
    fullscreen::IoRecord met = io;
    fullscreen::text_line_end(met);
    r.dropped = met.length > 0;
    fullscreen::text_end_mark(met);
    r.end_mark = text && met.status == 1;
    return r;
}

// The form of new text files: code page 437 with CR LF, or what the
// profile's U letter asks for.
std::int16_t new_file_form() {
    return fullscreen::setting(fullscreen::Setting::utf8) == 1 ? fullscreen::kFormUnix
                                                               : fullscreen::kFormNew;
}

// `ends` are the bits of how the file ends (end_form).
void keep_form(RecordList& list, std::int16_t form, std::int16_t ends = 0) {
    if (list.file_kind() == FileKind::binary) form = fullscreen::kFormNew;
    if (form & fullscreen::kFormOpen) form = new_file_form();  // nothing in the file says
    if (list.file_kind() != FileKind::binary) form |= ends;
    set_host_form(list, form);
}

void load_from_disk(ProgramState& p, RecordList& list, const std::string& name) {
    const Target file = target_in(p.open_file.dir, name);
    remember_on_disk(list, file.path);
    fullscreen::IoRecord io =
        open_text(file, list.keep_blanks, fullscreen::kAccessRead, list.width);
    if (io.status != fullscreen::kFileOk) {
        // A missing file is a new one; one that is there but cannot be read is not.
        if (disk::file_status(file.path).exists) {
            list.status = kLoadUnreadable;
            list.selected = kFileNotRead;
        } else {
            list.status = kLoadOk;
        }
        keep_form(list, fullscreen::kFormOpen);
        return;
    }
    fullscreen::IoRecord info = io;
    fullscreen::text_info(info);
    if (list.file_kind() == FileKind::text && info.status == fullscreen::kTypeBinary) {
        list.keep_blanks = kBinaryFile;
        list.width = info.length > 0 ? info.length : kDefaultBinaryWidth;
    }
    fullscreen::IoRecord form = io;
    fullscreen::text_form(form);
    const ReadOutcome r =
        whole_records_fit(io, list) ? read_binary_records(io, list) : read_records(io, list);
    fullscreen::text_close(io);
    if (r.append == kListNoMemory) {
        list_clear(list);
        list.status = kLoadNoMemory;
    } else if (r.failed) {
        list_clear(list);
        list.status = kLoadUnreadable;
        list.selected = kFileNotWhole;
    } else if (r.append != kListOk) {
        list.status = kLoadTooManyLines;  // the line store is full
        list.selected = kFileNotWhole;
    } else {
        list.status = static_cast<std::int16_t>(r.split);
        if (r.split > 0) list.selected |= kFileSplitLines;
        if (r.dropped) list.selected |= kFileChangedBytes;
    }
    // New lines take the end that most lines of the file have.
    keep_form(list, fullscreen::form_with_end(form.status, usual_end(r.ends)), end_form(r, list));
}

bool open_companion(RecordList& block, std::int16_t width, RecordList*& saved) {
    block.status = 0;
    block.length = width;
    list_open(block);
    if (block.status != kListOk) return false;
    saved = new (std::nothrow) RecordList(block);
    if (saved != nullptr) return true;
    list_close(block);
    return false;
}

// Editing needs both companions: without them the file is dropped as if
// memory had run out while loading.
void open_companions(ProgramState& p, RecordList& list) {
    list.shadow_saved = nullptr;
    list.rstack_saved = nullptr;
    if (open_companion(p.shadow, kShadowWidth, list.shadow_saved) &&
        open_companion(p.rstack, kRstackWidth, list.rstack_saved))
        return;
    release_companions(p, list);
    list_clear(list);
    list.status = kLoadNoMemory;
    list.selected = 0;
}

void set_view(RecordList& list) {
    ViewState& v = list.view;
    v.cursor_line = 1;
    v.cursor_col = 1;
    v.top_line = 1;
    v.left_col = 1;
    v.bottom_line = editor().win_rows;
    v.right_col = editor().win_cols;
    v.mode = list.file_kind() == FileKind::binary ? kModeEdit : kModeView;
}

void close_companion(RecordList& live, RecordList*& saved) {
    if (saved == nullptr) return;
    // During a run of the editor the live block is the newer one.
    RecordList& block = live.anchor == saved->anchor ? live : *saved;
    if (block.anchor != nullptr) list_close(block);
    delete saved;
    saved = nullptr;
}

}  // namespace

void load_file(ProgramState& p, RecordList& list, fullscreen::CBuf name) {
    std::string plain = name_of(name);
    if (plain.size() > kPlainNameMax) plain.resize(kPlainNameMax);
    const bool paste = is_paste(plain);
    list.status = paste ? kTextFile : p.file_kind;
    list.length = paste ? kTextWidth : p.file_width;
    list_open(list);
    if (list.status != kListOk) {
        list.status = kLoadNoMemory;
    } else {
        start_side(list);
        if (paste) {
            copy_paste_buffer(p, list);
        } else {
            enter_dir(p, p.open_file.dir);
            load_from_disk(p, list, plain);
            leave_dir(p);
        }
        const std::int16_t status = list.status;
        open_companions(p, list);
        if (list.status == kListOk) list.status = status;
        list.modified = 0;
        set_view(list);
    }
    p.open_file.name.fill(' ');
    std::memcpy(p.open_file.name.data(), plain.data(), plain.size());
}

std::int16_t save_file(ProgramState& p, int mode, int confirmed) {
    if (mode < kSaveAs || mode > kSaveWithBackup) return kSaveBadMode;
    enter_dir(p, p.open_file.dir);
    const std::int16_t result = save_in_mode(p, mode, confirmed);
    leave_dir(p);
    return result;
}

std::int16_t save_whole_file(const std::string& dos_path, std::string_view bytes) {
    const Destination to{disk::file_status(dos_path)};
    if (to.st.exists && !to.st.is_regular) return kSaveNotAFile;
    const Target file{dos_path, dos_path.substr(dos_path.find_last_of("\\:") + 1)};
    return write_beside(file, to, false, [bytes](int handle, int& error) {
        ChunkWriter out(handle);
        out.put(reinterpret_cast<const fullscreen::Byte*>(bytes.data()), bytes.size());
        const bool ok = out.finish();
        error = out.error();
        return ok;
    });
}

std::int16_t write_list(RecordList& list, int handle) {
    int error = 0;
    bool written = write_lines(handle, record_format_of(list), host_form(list), list,
                               lines_to_write(list), {}, error);
    errno = 0;
    written = disk::sync_file(handle) && written;
    if (!written && error == 0) error = errno;
    errno = 0;
    written = disk::close_file(handle) == 0 && written;
    if (!written && error == 0) error = errno;
    if (written) return kSaveOk;
    return write_failure(error);
}

std::int16_t write_new_file(RecordList& list, const std::string& path) {
    const int h = disk::create_private(path);
    if (h < 0) return kSaveCannotOpen;
    const std::int16_t result = write_list(list, h);
    // A file cut short must not pass for the whole list.
    if (result != kSaveOk) disk::unlink_file(path);
    return result;
}

bool names_a_folder(const ProgramState& p, fullscreen::CBuf name) {
    std::string plain = name_of(name);
    if (plain.size() > kPlainNameMax) plain.resize(kPlainNameMax);
    if (plain.empty() || is_paste(plain)) return false;
    return disk::is_directory(path_in(p.open_file.dir, plain));
}

std::string load_report(std::int16_t status) {
    constexpr std::string_view kContinue = "Press Return to continue...";
    if (status == kLoadNoMemory) return "   * Out of Memory *   " + std::string(kContinue);
    if (status == kLoadUnreadable)
        return "   * Cannot read this file *   " + std::string(kContinue);
    if (status == kLoadTooManyLines)
        return "   * Only the first 32767 lines were loaded *   " + std::string(kContinue);
    if (status <= 0) return {};
    std::string line = "   * Warning *  ";
    line += status == 1 ? "Some line was split.    " : "Some lines were split.  ";
    line += kContinue;
    fullscreen::field_from_long(
        fullscreen::Buf(reinterpret_cast<fullscreen::Byte*>(line.data()), line.size()), 14, 6,
        status);
    return line;
}

bool is_save_warning(std::int16_t result) {
    return result <= kSaveChangedOnDisk && result >= kSaveChangesBytes;
}

int confirm_bit(std::int16_t warning) {
    return is_save_warning(warning) ? 1 << (kSaveChangedOnDisk - warning) : 0;
}

std::string save_report(std::int16_t result) {
    if (is_save_warning(result)) {
        std::string words = save_message(result, kSaveWithBackup);
        words.erase(words.find_last_not_of(' ') + 1);
        return "   * " + words + " Alt-B again saves *   Press Return to continue...";
    }
    std::string_view why;
    switch (result) {
        case kSaveOk:
            return {};
        case kSaveCannotOpen:
            why = "no new file can be made here";
            break;
        case kSaveIoFailed:
            why = "writing to the disk failed";
            break;
        case kSaveCannotReplace:
            why = "the file cannot be replaced";
            break;
        case kSaveNotAFile:
            why = "this is not a regular file";
            break;
        case kSaveNoMemory:
            why = "out of memory";
            break;
        case kSaveNotRead:
            why = "the file could not be read";
            break;
        case kSaveNotWhole:
            why = "only part of the file is loaded";
            break;
        case kSaveDiskFull:
            why = "the disk is full";
            break;
        case kSaveTooLarge:
            why = "the file is too large";
            break;
        default:
            why = "the save failed";
            break;
    }
    return "   * Not saved: " + std::string(why) + " *   Press Return to continue...";
}

std::int16_t host_form(const RecordList& list) {
    const FileSide* side = side_of(list);
    return side ? side->host_form : std::int16_t{0};
}

void set_host_form(const RecordList& list, std::int16_t form) {
    if (FileSide* side = side_for(list)) side->host_form = form;
}

std::string save_message(std::int16_t result, int mode) {
    if (result == kSaveOk) return {};
    std::string_view words;
    if (mode == kReadPaste) {
        switch (result) {
            case kSaveCannotOpen:
                words = "Cannot read file!";
                break;
            case kSaveNoMemory:
                words = "Out of memory!";
                break;
            case kSaveLineTooLong:
                words = "Part read: long line";
                break;
            case kSaveNotWhole:
                words = "Part read: too long";
                break;
            default:
                words = "Read error!";
                break;
        }
    } else {
        switch (result) {
            case kSaveCannotOpen:
                words = "Not saved: no access";
                break;
            case kSaveDiskFull:
                words = "Not saved: disk full";
                break;
            case kSaveTooLarge:
                words = "Not saved: too large";
                break;
            case kSaveChangedOnDisk:
                words = "Changed on disk!";
                break;
            case kSaveReadOnly:
                words = "File is read-only!";
                break;
            case kSaveSplitsLines:
                words = "Saves split lines!";
                break;
            case kSaveChangesBytes:
                words = "Saves changed bytes!";
                break;
            case kSaveIoFailed:
                words = "Not saved: I/O error";
                break;
            case kSaveCannotReplace:
                words = "Not saved: no rename";
                break;
            case kSaveNotAFile:
                words = "Name is not a file!";
                break;
            case kSaveNoMemory:
                words = "Out of memory!";
                break;
            case kSaveNotRead:
                words = "Not saved: not read";
                break;
            case kSaveNotWhole:
                words = "Not saved: partial";
                break;
            default:
                words = "Not saved!";
                break;
        }
    }
    std::string text(words);
    text.resize(20, ' ');
    return text;
}

void fetch_companions(ProgramState& p, const RecordList& list) {
    if (list.shadow_saved) p.shadow = *list.shadow_saved;
    if (list.rstack_saved) p.rstack = *list.rstack_saved;
}

void store_companions(const ProgramState& p, RecordList& list) {
    if (list.shadow_saved) *list.shadow_saved = p.shadow;
    if (list.rstack_saved) *list.rstack_saved = p.rstack;
}

void release_companions(ProgramState& p, RecordList& list) {
    forget_side(list);
    history_drop(list);
    close_companion(p.shadow, list.shadow_saved);
    close_companion(p.rstack, list.rstack_saved);
}

}  // namespace qel
