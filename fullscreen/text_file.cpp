#include "fullscreen/text_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fullscreen/block_pool.h"
#include "fullscreen/host_form.h"
#include "fullscreen/slot_table.h"
#include "platform/cp437.h"
#include "platform/disk.h"

namespace fullscreen {
namespace disk = platform::disk;

namespace {

constexpr std::size_t kNameMax = 80;
constexpr Byte kCr = 0x0D;
constexpr Byte kLf = 0x0A;
constexpr Byte kCtrlZ = 0x1A;
constexpr std::string_view kBinaryExtensions = "EXEOBJLIBCOM";
constexpr int kBinaryRecordLength = 72;
// The most bytes of a file that its open keeps decoded: beyond them the
// reads decode the file again, so that memory stays in bounds.
constexpr long kKeptBytesMax = 128L * kReadBufferSize;
// A slab with less room than this left takes no further piece.
constexpr std::size_t kLeastRoom = 4096;

// The code page 437 bytes of a file that the form scan at open found
// valid, decoded there block by block, so that the reads need not read
// and decode the file a second time. The blocks lie one after another in
// slabs of the block pool, each given back once the reads have passed
// it: the file's records then fill the same pages.
struct Kept {
    struct GiveSlab {
        void operator()(Byte* slab) const { pool::give_slab(slab); }
    };
    struct Block {
        const Byte* bytes = nullptr;
        int count = 0;
        long raw_end = 0;  // the file offset where its characters end
        std::size_t slab = 0;
    };
    std::vector<Block> blocks;
    std::vector<std::unique_ptr<Byte, GiveSlab>> slabs;
    std::size_t slab_used = 0;  // bytes of the last slab that blocks fill
    std::size_t next = 0;       // the block the reads take next
    long start = 0;             // where the first line starts in the file
    long size = 0;              // the file's length at open
    bool keeping = false;       // while the scan at open keeps blocks

    // The room after the last block, `bytes` of it; null when no memory
    // is left.
    Byte* room(std::size_t& bytes) {
        if (slabs.empty() || pool::kSlabBytes - slab_used < kLeastRoom) {
            auto* slab = static_cast<Byte*>(pool::take_slab());
            if (slab == nullptr) return nullptr;
            slabs.emplace_back(slab);
            slab_used = 0;
        }
        bytes = pool::kSlabBytes - slab_used;
        return slabs.back().get() + slab_used;
    }
    // Gives back the slabs that hold only blocks before `next`.
    void give_served() {
        const std::size_t last = next < blocks.size() ? blocks[next].slab : slabs.size();
        for (std::size_t i = 0; i < last; ++i) slabs[i].reset();
    }
};

struct Slot {
    int handle = -1;  // -1 while the slot is free
    int type = kTypeText;
    int access = kAccessRead;
    std::int16_t record_length = 0;
    std::int16_t form = kFormNew;
    int count = 0;                     // bytes in the read buffer
    int pos = 0;                       // read position in it
    std::int16_t line_end = kEndNone;  // the end that closed the line last read
    long dropped = 0;                  // bytes that reads have dropped
    bool end_mark = false;             // a final Ctrl-Z was dropped
    const Byte* bytes = nullptr;       // the bytes being read: the buffer's or a kept block's
    Kept kept;
    // Left to the zero fill of static storage: pages no read uses stay
    // untouched.
    std::array<Byte, kReadBufferSize> buffer;
};

using FileTable = SlotTable<Slot, kFileSlots>;

FileTable& table() {
    static FileTable t;
    return t;
}

// The open slot that the record names, or null after setting status -8.
Slot* slot_of(IoRecord& io) {
    Slot* s = table().slot_of(io.file);
    if (!s) io.status = kFileBadNumber;
    return s;
}

disk::Access access_of(int access) {
    switch (access) {
        case kAccessWrite:
            return disk::Access::write;
        case kAccessAppend:
            return disk::Access::append;
        default:
            return disk::Access::read;
    }
}

// Programs and object files are read as fixed records, whatever the caller
// asked for: the three characters after the first dot decide.
bool binary_by_extension(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = name.substr(dot + 1, 3);
    return ext.size() == 3 && kBinaryExtensions.find(ext) != std::string_view::npos;
}

void fail_open(IoRecord& io, std::int16_t status) {
    io.status = status;
    io.file = -1;
}

// The bytes that a read may fill: the record length, clipped to the buffer.
std::size_t read_limit(const Slot& s, Buf buffer) {
    return std::min<std::size_t>(std::max<int>(s.record_length, 0), buffer.size());
}

// Whether the bytes being read are a kept block's, decoded already.
bool reading_kept(const Slot& s) {
    return s.bytes != s.buffer.data();
}

// Moves the reads on to the next kept block while the file keeps the
// length it had at open; a file changed since is read from the disk, from
// where the kept bytes served so far end. False once the reads go to the
// disk, with `failed` set when they cannot go back there.
bool next_kept(Slot& s, bool& failed) {
    Kept& k = s.kept;
    while (k.next < k.blocks.size() && k.blocks[k.next].count == 0) ++k.next;
    k.give_served();
    if (k.next < k.blocks.size() && disk::seek_file(s.handle, 0, SEEK_END) == k.size) {
        const Kept::Block& b = k.blocks[k.next++];
        s.bytes = b.bytes;
        s.count = b.count;
        return true;
    }
    const long resume = k.next == 0 ? k.start : k.blocks[k.next - 1].raw_end;
    k = Kept{};
    s.bytes = s.buffer.data();
    failed = disk::seek_file(s.handle, resume, SEEK_SET) != resume;
    return false;
}

// Makes sure a byte is waiting; false at the end of the file, and on a
// failed read with `failed` set.
bool fill(Slot& s, bool& failed) {
    if (s.pos < s.count) return true;
    s.pos = 0;
    s.count = 0;
    if (!s.kept.blocks.empty() && (next_kept(s, failed) || failed)) return !failed;
    const long got = disk::read_file(s.handle, s.buffer.data(), s.buffer.size());
    s.count = got > 0 ? static_cast<int>(got) : 0;
    failed = got < 0;
    return got > 0;
}

void deliver(IoRecord& io, std::int16_t status, std::size_t length) {
    io.status = status;
    io.length = static_cast<std::int16_t>(length);
}

void deliver_line(IoRecord& io, Slot& s, std::int16_t end, std::size_t length) {
    s.line_end = end;
    deliver(io, kFileOk, length);
}

// After a carriage return: the line's end in a file of CR line ends,
// before LF, and as the file's last byte; kEndNone where it stands inside a
// line and is dropped.
std::int16_t end_after_cr(Slot& s, bool& failed) {
    if (s.form & kFormCr) return kEndCr;
    if (!fill(s, failed)) return failed ? kEndNone : kEndCr;
    if (s.bytes[s.pos] != kLf) return kEndNone;
    ++s.pos;
    return kEndCrLf;
}

long write_bytes(const Slot& s, CBuf bytes) {
    return disk::write_file(s.handle, bytes.data(), bytes.size());
}

// A line and CR LF go out in one call: the two bytes behind the line are
// borrowed from the caller's buffer, or a copy is made when it has no room.
// Returns the bytes written and sets `expected` to the bytes that should be.
long write_line(const Slot& s, Buf buffer, std::size_t n, bool line_end, std::size_t& expected) {
    if (s.form != kFormNew) {
        std::vector<Byte> out;
        form_encode(s.form, buffer.first(n), out);
        if (line_end) {
            Byte end[2];
            out.insert(out.end(), end, end + form_line_end(s.form, end));
        }
        expected = out.size();
        return write_bytes(s, out);
    }
    expected = line_end ? n + 2 : n;
    if (!line_end) return write_bytes(s, buffer.first(n));
    if (n + 2 <= buffer.size()) {
        const Byte saved[2] = {buffer[n], buffer[n + 1]};
        buffer[n] = kCr;
        buffer[n + 1] = kLf;
        const long result = write_bytes(s, buffer.first(n + 2));
        buffer[n] = saved[0];
        buffer[n + 1] = saved[1];
        return result;
    }
    std::vector<Byte> line(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    line.push_back(kCr);
    line.push_back(kLf);
    return write_bytes(s, line);
}

// Feeds a block of the file to the scan, keeping its decoded bytes while
// the file may be UTF-8 and the kept bytes stay in bounds. A piece of the
// block goes to the room a slab has left: its characters take no more
// bytes decoded than they do in UTF-8. `raw_end` is the file offset after
// the block.
void scan_block(FormScan& scan, Kept& k, CBuf block, long raw_end) {
    if (k.keeping && scan.may_be_utf8() && raw_end <= kKeptBytesMax) {
        long end = raw_end - static_cast<long>(block.size());
        while (!block.empty()) {
            std::size_t room = 0;
            Byte* to = k.room(room);
            if (to == nullptr) break;
            const CBuf piece = block.first(std::min(room, block.size()));
            const std::size_t n = scan.decode(piece.data(), piece.size(), to);
            end += static_cast<long>(piece.size());
            k.slab_used += n;
            k.blocks.push_back({to, static_cast<int>(n), end - static_cast<long>(scan.unfinished()),
                                k.slabs.size() - 1});
            block = block.subspan(piece.size());
        }
        if (block.empty()) return;
    }
    k = Kept{};
    scan.feed(block.data(), block.size());
}

// Reads the file once to find its form. Where all of it is valid, its
// decoded bytes are kept for the reads; otherwise it goes back to where
// its first line starts. A file that cannot go back keeps the plain form.
std::int16_t find_form(Slot& s) {
    Kept& k = s.kept;
    if (disk::seek_file(s.handle, 0, SEEK_CUR) != 0) return kFormNew;
    FormScan scan;
    k.keeping = true;
    long got = 0;
    long size = 0;
    for (;;) {
        got = disk::read_file(s.handle, s.buffer.data(), s.buffer.size());
        if (got <= 0) break;
        size += got;
        scan_block(scan, k, CBuf(s.buffer).first(static_cast<std::size_t>(got)), size);
        if (scan.settled()) break;
    }
    const std::int16_t form = scan.form();
    const long start = form & kFormBom ? sizeof kBom : 0;
    if (got == 0 && k.keeping && !k.blocks.empty() && scan.may_be_utf8() &&
        scan.unfinished() == 0) {
        k.start = start;
        k.size = size;
        return form;
    }
    k = Kept{};
    if (disk::seek_file(s.handle, start, SEEK_SET) == start) return form;
    disk::seek_file(s.handle, 0, SEEK_SET);
    return kFormNew;
}

// One UTF-8 character from the read position on, as its code page 437
// byte. The form was checked at open; should the file have changed since,
// a byte that does not fit is delivered as it is.
Byte take_char(Slot& s, bool& failed) {
    const Byte lead = s.bytes[s.pos++];
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1) return lead;
    char32_t cp = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if (!fill(s, failed) || (s.bytes[s.pos] & 0xC0) != 0x80) return lead;
        cp = (cp << 6) | (s.bytes[s.pos++] & 0x3F);
    }
    return platform::cp437::file_byte(cp).value_or(lead);
}

bool line_byte(Byte b) {
    return b == kLf || b == kCr;
}

// The first LF or CR from `at` on, or `end`.
const Byte* find_line_byte(const Byte* at, const Byte* end) {
    const auto* lf =
        static_cast<const Byte*>(std::memchr(at, kLf, static_cast<std::size_t>(end - at)));
    if (lf) end = lf;
    const auto* cr =
        static_cast<const Byte*>(std::memchr(at, kCr, static_cast<std::size_t>(end - at)));
    return cr ? cr : end;
}

// Copies the bytes from the read position on into `out` from `n`, up to a
// line end or carriage return, the end of the buffered bytes or a full
// `out`; returns the new length. `last` is the last byte copied.
std::size_t copy_run(Slot& s, Buf out, std::size_t n, Byte& last) {
    const Byte* at = s.bytes + s.pos;
    const Byte* end = at + std::min<std::size_t>(s.count - s.pos, out.size() - n);
    const Byte* stop = find_line_byte(at, end);
    const auto take = static_cast<std::size_t>(stop - at);
    if (take == 0) return n;
    std::memcpy(out.data() + n, at, take);
    s.pos += static_cast<int>(take);
    last = stop[-1];
    return n + take;
}

constexpr std::uint64_t kOnes = ~std::uint64_t{0} / 255;
constexpr std::uint64_t kHighs = kOnes * 0x80;

// Eight bytes of ASCII, none of them LF or CR.
bool ascii_word(std::uint64_t w) {
    const auto has_zero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    return ((w & kHighs) | has_zero(w ^ (kOnes * kLf)) | has_zero(w ^ (kOnes * kCr))) == 0;
}

// Copies ASCII without line bytes eight bytes at a time while both sides
// have room for a word.
void copy_ascii_words(const Byte*& at, const Byte* end, Byte*& to, const Byte* full) {
    std::uint64_t w;
    while (end - at >= 8 && full - to >= 8 && (std::memcpy(&w, at, 8), ascii_word(w))) {
        std::memcpy(to, &w, 8);
        at += 8;
        to += 8;
    }
}

// A three-byte character just decoded that repeats, as in a drawn line,
// goes on in one step.
void copy_repeats(const Byte*& at, const Byte* end, Byte*& to, const Byte* full) {
    const auto room = static_cast<std::size_t>(full - to) * 3;
    const std::size_t repeats =
        repeated_bytes(at, std::min(static_cast<std::size_t>(end - at), room));
    at += repeats;
    put_repeats(to, to[-1], repeats / 3, static_cast<std::size_t>(full - to));
}

// As copy_run, decoding UTF-8 characters that lie whole in the buffered
// bytes, the way take_char does; it stops before anything else beyond
// ASCII, which is left to take_char.
std::size_t decode_run(Slot& s, Buf out, std::size_t n, Byte& last) {
    const CodePageBytes& table = CodePageBytes::get();
    const Byte* const start = s.bytes + s.pos;
    const Byte* const end = s.bytes + s.count;
    const Byte* at = start;
    Byte* to = out.data() + n;
    Byte* const full = out.data() + out.size();
    while (to < full && at < end) {
        const Byte b = *at;
        if (b < 0x80) {
            if (line_byte(b)) break;
            *to++ = b;
            ++at;
            // Two ASCII bytes in a row: likely a run.
            if (at < end && *at < 0x80) copy_ascii_words(at, end, to, full);
            continue;
        }
        // Anything but a whole character with a byte is left to take_char.
        std::int16_t mapped;
        const auto left = static_cast<std::size_t>(end - at);
        const std::size_t length = table.whole_character(at, left, mapped);
        if (length == 0) break;
        at += length;
        *to++ = static_cast<Byte>(mapped);
        if (length == 3) copy_repeats(at, end, to, full);
    }
    s.pos = static_cast<int>(at - s.bytes);
    // A decoded character ends in a byte beyond ASCII: a decoded arrow is
    // no end-of-file mark.
    if (at != start) last = at[-1] < 0x80 ? at[-1] : 0;
    return static_cast<std::size_t>(to - out.data());
}

// Where this much or more is still wanted and nothing is buffered, a
// binary read goes straight from the disk to the caller, saving a copy.
constexpr std::size_t kDirectRead = 4096;

// A record of a binary file: the record length's bytes, fewer at the end.

void read_record(IoRecord& io, Slot& s, Buf out) {
    std::size_t n = 0;
    bool failed = false;
    while (n < out.size()) {
        if (s.pos == s.count && out.size() - n >= kDirectRead) {
            const long got = disk::read_file(s.handle, out.data() + n, out.size() - n);
            failed = got < 0;
            if (got <= 0) break;
            n += static_cast<std::size_t>(got);
            continue;
        }
        if (!fill(s, failed)) break;
        const std::size_t take = std::min<std::size_t>(s.count - s.pos, out.size() - n);
        std::memcpy(out.data() + n, s.bytes + s.pos, take);
        n += take;
        s.pos += static_cast<int>(take);
    }
    if (failed) return deliver(io, kFileFailed, n);
    deliver(io, n == 0 ? kFileEnd : kFileOk, n);
}

// A line of a text file, decoded from UTF-8 in that form. A line longer
// than `out` comes in pieces, each with status -1.
void read_line(IoRecord& io, Slot& s, Buf out) {
    const bool utf8 = s.form & kFormUtf8;
    std::size_t n = 0;
    Byte last = 0;
    bool failed = false;
    while (fill(s, failed)) {
        const bool decoded = reading_kept(s);
        n = utf8 && !decoded ? decode_run(s, out, n, last) : copy_run(s, out, n, last);
        // Kept bytes hold no end-of-file mark: a 0x1A among them is an arrow.
        if (decoded) last = 0;
        if (s.pos == s.count) continue;
        const Byte b = s.bytes[s.pos];
        if (line_byte(b)) {
            ++s.pos;
            if (b == kLf) return deliver_line(io, s, kEndLf, n);
            const std::int16_t cr_end = end_after_cr(s, failed);
            if (cr_end != kEndNone) return deliver_line(io, s, cr_end, n);
            if (failed) break;
            ++s.dropped;
            last = kCr;
            continue;
        }
        if (n == out.size()) return deliver(io, kFileFailed, n);  // the rest waits
        out[n++] = take_char(s, failed);
        last = 0;
    }
    if (failed) return deliver(io, kFileFailed, n);
    if (last == kCtrlZ) {
        --n;
        s.end_mark = true;
    }
    deliver(io, n == 0 ? kFileEnd : kFileOk, n);
}

}  // namespace

void text_open(IoRecord& io, Buf name) {
    const auto name_len = static_cast<std::size_t>(field_name_length(name));
    field_case(name, 0, static_cast<std::int16_t>(name_len), 2);
    int type = io.status / 10;
    int access = io.status % 10;
    if (type < kTypeText || type > kTypeBinary) type = kTypeText;
    if (access < kAccessRead || access > kAccessOwn) access = kAccessRead;

    std::string path(reinterpret_cast<const char*>(name.data()), name_len);
    path.resize(std::min(path.find('\0'), path.size()));
    if (path.empty() || name_len > kNameMax) return fail_open(io, kFileFailed);
    // The slot is taken before the open, so that a refused open never
    // creates or truncates a file.
    const int i = table().take_slot();
    if (i < 0) return fail_open(io, kFileNoSlot);
    const int handle =
        access == kAccessOwn ? disk::open_own_file(path) : disk::open_file(path, access_of(access));
    if (handle < 0) {
        table().give_back(i);
        return fail_open(io, kFileFailed);
    }

    Slot& s = table()[i];
    s.handle = handle;
    s.type = type;
    s.access = access;
    s.record_length = io.length;
    s.form = kFormNew;
    s.count = 0;
    s.pos = 0;
    s.bytes = s.buffer.data();
    s.kept = Kept{};
    s.line_end = kEndNone;
    s.dropped = 0;
    s.end_mark = false;
    if (type != kTypeBinary && access == kAccessRead && binary_by_extension(path)) {
        s.type = kTypeBinary;
        s.record_length = kBinaryRecordLength;
    }
    if (s.type != kTypeBinary && access == kAccessRead) s.form = find_form(s);
    io.file = static_cast<std::int16_t>(i);
    io.status = kFileOk;
}

void text_read(IoRecord& io, Buf buffer) {
    Slot* s = slot_of(io);
    if (!s) return;
    const std::size_t limit = read_limit(*s, buffer);
    // Nothing fits: refuse rather than deliver empty pieces for ever.
    if (limit == 0) return deliver(io, kFileFailed, 0);
    s->line_end = kEndNone;
    if (s->type == kTypeBinary) return read_record(io, *s, buffer.first(limit));
    read_line(io, *s, buffer.first(limit));
}

void text_read_records(IoRecord& io, Buf buffer) {
    Slot* s = slot_of(io);
    if (!s) return;
    if (s->type != kTypeBinary || s->record_length <= 0) return text_read(io, buffer);
    const std::size_t record = static_cast<std::size_t>(s->record_length);
    const std::size_t room = std::min<std::size_t>(buffer.size(), 32767);
    if (room < record) return text_read(io, buffer);
    read_record(io, *s, buffer.first(room - room % record));
}

void text_write(IoRecord& io, Buf buffer) {
    Slot* s = slot_of(io);
    if (!s) return;
    const bool raw = io.status == kRawWrite;
    const bool text = s->type != kTypeBinary;
    const std::int16_t wanted = text || raw ? io.length : s->record_length;
    const std::size_t n = std::min<std::size_t>(std::max<int>(wanted, 0), buffer.size());
    std::size_t expected = n;
    const long result =
        text ? write_line(*s, buffer, n, !raw, expected) : write_bytes(*s, buffer.first(n));
    // A line that went out only in part (a full disk) is a failed write.
    io.status = result == static_cast<long>(expected) ? kFileOk : kFileFailed;
}

void text_flush(IoRecord& io) {
    Slot* s = slot_of(io);
    if (!s) return;
    io.status = disk::sync_file(s->handle) ? kFileOk : kFileFailed;
}

void text_close(IoRecord& io) {
    Slot* s = slot_of(io);
    if (!s) return;
    io.status = static_cast<std::int16_t>(disk::close_file(s->handle));
    s->kept = Kept{};
    table().give_back(io.file);
    io.file = -1;
}

void text_info(IoRecord& io) {
    Slot* s = slot_of(io);
    if (!s) return;
    io.status = static_cast<std::int16_t>(s->type);
    io.length = s->record_length;
}

void text_form(IoRecord& io) {
    Slot* s = slot_of(io);
    if (!s) return;
    io.status = s->type == kTypeBinary ? kFormNew : s->form;
}

void text_set_form(IoRecord& io, std::int16_t form) {
    Slot* s = slot_of(io);
    if (!s) return;
    if (s->access != kAccessRead)
        s->form = static_cast<std::int16_t>(form & (kFormUtf8 | kFormLf | kFormCr));
    io.status = kFileOk;
}

void text_line_end(IoRecord& io) {
    Slot* s = slot_of(io);
    if (!s) return;
    io.status = s->line_end;
    io.length = static_cast<std::int16_t>(std::min<long>(s->dropped, 32767));
}

void text_end_mark(IoRecord& io) {
    Slot* s = slot_of(io);
    if (!s) return;
    io.status = s->end_mark ? 1 : 0;
}

}  // namespace fullscreen
