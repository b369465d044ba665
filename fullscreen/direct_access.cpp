#include "fullscreen/direct_access.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "fullscreen/slot_table.h"
#include "fullscreen/text_file.h"
#include "platform/cp437.h"
#include "platform/disk.h"
#include "platform/host.h"

namespace fullscreen {
namespace disk = platform::disk;

namespace {

constexpr Byte kCr = 0x0D;
constexpr Byte kLf = 0x0A;
constexpr Byte kCtrlZ = 0x1A;
constexpr int kBinaryRecordLength = 72;
constexpr std::size_t kNameMax = 64;
constexpr int kLongestTextLine = 256;

// Status codes.
constexpr std::int16_t kOk = 0;
constexpr std::int16_t kNoLine = 1;    // seek
constexpr std::int16_t kTooLong = -1;  // read; open: access other than read
constexpr std::int16_t kEnd = 4;       // read: nothing delivered
constexpr std::int16_t kNoSlot = -5;
constexpr std::int16_t kNoMemory = -7;
constexpr std::int16_t kOtherFailure = -6;  // also a record that names no open slot
constexpr std::int16_t kNameTooLong = 100;

constexpr std::string_view kReadRoutine = "MDRDAR";

// One node per block of a text file: the line in which the block starts.
struct IndexNode {
    std::int32_t line;
    std::int32_t block;
};

struct Slot {
    int handle = -1;  // -1 while the slot is free
    int type = 0;
    std::int16_t record_length = 0;
    std::int32_t lines = 0;
    std::int32_t block = 0;  // the block in the buffer
    int count = 0;           // bytes in the buffer
    int pos = 0;             // read position in it
    std::vector<Byte> buffer;
    std::vector<IndexNode> index;
};

using DaTable = SlotTable<Slot, kDaSlots>;

DaTable& table() {
    static DaTable t;
    return t;
}

void release_slot(int i) {
    Slot& s = table()[i];
    // Swapping with empty vectors hands the memory back at once.
    std::vector<Byte>().swap(s.buffer);
    std::vector<IndexNode>().swap(s.index);
    table().give_back(i);
}

Slot* slot_of(IoRecord& io) {
    Slot* s = table().slot_of(io.file);
    if (!s) io.status = kOtherFailure;
    return s;
}

// ---- The error report --------------------------------------------------

// Code page 437 double-line frame.
using platform::cp437::kDoubleBottomLeft;
using platform::cp437::kDoubleBottomRight;
using platform::cp437::kDoubleHorizontal;
using platform::cp437::kDoubleTopLeft;
using platform::cp437::kDoubleTopRight;
using platform::cp437::kDoubleVertical;

void append_line(std::vector<Byte>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(kCr);
    out.push_back(kLf);
}

void append_border(std::vector<Byte>& out, Byte left, Byte right, std::size_t inner) {
    out.push_back(left);
    out.insert(out.end(), inner, kDoubleHorizontal);
    out.push_back(right);
    out.push_back(kCr);
    out.push_back(kLf);
}

void append_framed(std::vector<Byte>& out, std::string_view text) {
    out.push_back(kDoubleVertical);
    out.push_back(' ');
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(' ');
    out.push_back(kDoubleVertical);
    out.push_back(kCr);
    out.push_back(kLf);
}

std::vector<Byte> error_report(std::string_view routine, int dos_error) {
    char code_line[40];
    std::snprintf(code_line, sizeof code_line, "Routine: %-6.6s    Error code: %2d",
                  std::string(routine).c_str(), std::clamp(dos_error, 0, 99));
    const std::string_view lines[] = {"Direct access ERROR was detected!", code_line,
                                      "Execution TERMINATED due to error"};
    const std::size_t inner = lines[0].size() + 2;
    std::vector<Byte> out;
    append_line(out, "");
    append_line(out, "");
    append_border(out, kDoubleTopLeft, kDoubleTopRight, inner);
    for (std::string_view line : lines) append_framed(out, line);
    append_border(out, kDoubleBottomLeft, kDoubleBottomRight, inner);
    return out;
}

[[noreturn]] void fatal(std::string_view routine, int dos_error) {
    const std::vector<Byte> report = error_report(routine, dos_error);
    platform::host::end_with_report(report, kDaErrorExit);
}

// The DOS error code that stands for a failed host read.
int dos_read_error(int error) {
    switch (error) {
        case EBADF:
            return 6;  // invalid handle
        case EACCES:
        case EPERM:
        case EISDIR:
            return 5;  // access denied
        case EIO:
            return 30;  // read fault
        default:
            return 31;  // general failure
    }
}

// The open status that stands for a failed host open.
std::int16_t open_status(int error) {
    switch (error) {
        case ENOENT:
            return -2;
        case ENOTDIR:
            return -1;
        case EMFILE:
        case ENFILE:
            return -5;
        case EACCES:
        case EPERM:
        case EISDIR:
            return -3;
        default:
            return kOtherFailure;
    }
}

// ---- Blocks --------------------------------------------------------------

// Routine MDRDAR: reads block `block` into the slot's buffer and returns the
// bytes read, 0 at the end of the file. A failed read does not come back.
int read_block(Slot& s, std::int32_t block) {
    const long offset = static_cast<long>(block) * kDaBlockSize;
    if (disk::seek_file(s.handle, offset, SEEK_SET) != offset) return 0;
    int got = 0;
    // A short read is taken up again, so that a block always covers its
    // whole 2048 bytes when the file has them.
    while (got < kDaBlockSize) {
        const long n = disk::read_file(s.handle, s.buffer.data() + got,
                                       static_cast<std::size_t>(kDaBlockSize - got));
        if (n < 0) fatal(kReadRoutine, dos_read_error(errno));
        if (n == 0) break;
        got += static_cast<int>(n);
    }
    return got;
}

// Puts reading at `offset` in block `block`; false when the block is empty.
bool position(Slot& s, std::int32_t block, int offset) {
    s.block = block;
    s.count = read_block(s, block);
    s.pos = std::min(offset, s.count);
    return s.count > 0;
}

// Makes sure a byte is waiting, reading the next block when the buffer is
// used up; false at the end of the file.
bool refill(Slot& s) {
    if (s.pos < s.count) return true;
    if (s.count == 0) return false;
    const int got = read_block(s, s.block + 1);
    s.pos = 0;
    s.count = got;
    if (got > 0) ++s.block;
    return got > 0;
}

bool next_byte(Slot& s, Byte& b) {
    if (!refill(s)) return false;
    b = s.buffer[static_cast<std::size_t>(s.pos++)];
    return true;
}

// Moves reading behind the next `n` line feeds; false when the file ends first.
bool skip_line_feeds(Slot& s, std::int32_t n) {
    while (n > 0) {
        if (!refill(s)) return false;
        const auto begin = s.buffer.begin() + s.pos;
        const auto end = s.buffer.begin() + s.count;
        const auto lf = std::find(begin, end, kLf);
        s.pos = static_cast<int>(lf - s.buffer.begin());
        if (lf != end) {
            ++s.pos;
            --n;
        }
    }
    return true;
}

// ---- Classification and index -------------------------------------------

// A text file is read as binary records when its first block does not look
// like lines. Lines end in CR LF, or in LF alone where no line of the block
// ends in CR LF (a list written on Linux).
bool looks_binary(const Byte* data, int size) {
    int longest = 0;
    int cr_lf = 0;
    int lf = 0;
    int start = 0;
    for (int i = 0; i < size; ++i) {
        if (data[i] != kLf) continue;
        longest = std::max(longest, i + 1 - start);
        ++lf;
        if (i > 0 && data[i - 1] == kCr) ++cr_lf;
        start = i + 1;
    }
    if (size == 0) return false;
    const int lines = cr_lf > 0 ? cr_lf : lf;
    return longest == 0 || longest > kLongestTextLine || lines < size / longest;
}

// Reads every block, recording the line each block starts in. A last line
// without a line feed counts too, so that it can be reached; a final Ctrl-Z
// is no text.
void build_index(Slot& s) {
    s.index.clear();
    std::int32_t line = 1;
    std::int64_t tail = 0;  // bytes other than CR behind the last line feed
    Byte last = 0;
    for (std::int32_t block = 0;; ++block) {
        const int got = read_block(s, block);
        if (got == 0) break;
        s.index.push_back({line, block});
        const auto begin = s.buffer.begin();
        const auto end = begin + got;
        line += static_cast<std::int32_t>(std::count(begin, end, kLf));
        const auto last_lf =
            std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(begin), kLf);
        const auto after = last_lf.base();
        if (after != begin) tail = 0;
        tail += std::count_if(after, end, [](Byte b) { return b != kCr; });
        last = s.buffer[static_cast<std::size_t>(got - 1)];
        if (got < kDaBlockSize) break;
    }
    if (last == kCtrlZ) --tail;
    s.lines = line - 1 + (tail > 0 ? 1 : 0);
}

void fail_open(IoRecord& io, std::int16_t status) {
    io.status = status;
    io.file = -1;
}

// Classifies a text file and gives it its index; false when memory runs out.
bool prepare(Slot& s) {
    try {
        s.buffer.assign(kDaBlockSize, 0);
        if (s.type != kTypeBinary && looks_binary(s.buffer.data(), read_block(s, 0))) {
            s.type = kTypeBinary;
            s.record_length = kBinaryRecordLength;
        }
        if (s.type != kTypeBinary) build_index(s);
    } catch (const std::bad_alloc&) {
        return false;
    }
    position(s, 0, 0);
    return true;
}

// ---- Reading -------------------------------------------------------------

void deliver(IoRecord& io, std::int16_t status, std::size_t length) {
    io.status = status;
    io.length = static_cast<std::int16_t>(length);
}

void read_line(Slot& s, IoRecord& io, Buf buffer) {
    const std::size_t limit = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<int>(s.record_length, 0)), buffer.size());
    std::size_t n = 0;
    std::size_t dropped = 0;
    Byte b = 0;
    Byte last = 0;
    bool last_stored = false;
    while (next_byte(s, b)) {
        if (b == kLf) return deliver(io, dropped > 0 ? kTooLong : kOk, n);
        last = b;
        if (b == kCr) continue;
        last_stored = n < limit;
        if (last_stored) {
            buffer[n++] = b;
        } else {
            ++dropped;
        }
    }
    if (last == kCtrlZ) {
        if (last_stored) {
            --n;
        } else {
            --dropped;
        }
    }
    if (dropped > 0) return deliver(io, kTooLong, n);
    deliver(io, n == 0 ? kEnd : kOk, n);
}

// A record that does not fit the buffer is cut, and the rest of it skipped,
// so that the next read starts at the next record.
void read_record(Slot& s, IoRecord& io, Buf buffer) {
    if (s.record_length <= 0) return deliver(io, kTooLong, 0);
    const auto size = static_cast<std::size_t>(s.record_length);
    const std::size_t limit = std::min(size, buffer.size());
    std::size_t taken = 0;
    Byte b = 0;
    while (taken < size && next_byte(s, b)) {
        if (taken < limit) buffer[taken] = b;
        ++taken;
    }
    if (taken == 0) return deliver(io, kEnd, 0);
    deliver(io, taken > limit ? kTooLong : kOk, std::min(taken, limit));
}

std::int16_t seek_line(Slot& s, std::int32_t line) {
    if (line > s.lines) return kNoLine;
    // The last block that starts before the line; the line itself may have
    // begun in an earlier block than the one it is current in.
    const auto after = std::partition_point(s.index.begin(), s.index.end(),
                                            [line](const IndexNode& n) { return n.line < line; });
    if (after == s.index.begin()) {
        position(s, 0, 0);
        return kOk;
    }
    const IndexNode& node = *(after - 1);
    position(s, node.block, 0);
    return skip_line_feeds(s, line - node.line) ? kOk : kNoLine;
}

std::int16_t seek_record(Slot& s, std::int32_t record) {
    const std::int64_t offset =
        static_cast<std::int64_t>(record - 1) * std::max<int>(s.record_length, 0);
    const auto block = static_cast<std::int32_t>(offset / kDaBlockSize);
    const int rest = static_cast<int>(offset % kDaBlockSize);
    position(s, block, rest);
    return rest < s.count ? kOk : kNoLine;
}

}  // namespace

void da_open(IoRecord& io, CBuf name) {
    const auto stop =
        std::find_if(name.begin(), name.end(), [](Byte b) { return b == ' ' || b == 0; });
    const auto name_len = static_cast<std::size_t>(stop - name.begin());
    if (name_len > kNameMax) return fail_open(io, kNameTooLong);
    const int type = io.status / 10;
    const int access = io.status % 10;
    if (access != kAccessRead) return fail_open(io, kTooLong);

    const int i = table().take_slot();
    if (i < 0) return fail_open(io, kNoSlot);
    const std::string path(name.begin(), stop);
    const int handle = path.empty() ? -1 : disk::open_file(path, disk::Access::read);
    if (handle < 0) {
        const int error = path.empty() ? ENOENT : errno;
        release_slot(i);
        return fail_open(io, open_status(error));
    }

    Slot& s = table()[i];
    s.handle = handle;
    s.type = type == kTypeBinary ? kTypeBinary : 0;
    s.record_length = io.length;
    s.lines = 0;
    if (!prepare(s)) {
        disk::close_file(handle);
        release_slot(i);
        return fail_open(io, kNoMemory);
    }
    io.file = static_cast<std::int16_t>(i);
    io.length = s.record_length;
    io.status = s.type == kTypeBinary
                    ? kOk
                    : static_cast<std::int16_t>(std::min<std::int32_t>(s.lines, INT16_MAX));
}

void da_seek(IoRecord& io) {
    Slot* s = slot_of(io);
    if (!s) return;
    const std::int32_t line = std::max<std::int32_t>(io.status, 1);
    io.status = s->type == kTypeBinary ? seek_record(*s, line) : seek_line(*s, line);
}

void da_read(IoRecord& io, Buf buffer) {
    Slot* s = slot_of(io);
    if (!s) return deliver(io, kOtherFailure, 0);
    if (s->type == kTypeBinary) return read_record(*s, io, buffer);
    read_line(*s, io, buffer);
}

void da_close(IoRecord& io) {
    Slot* s = slot_of(io);
    if (!s) return;
    io.status = disk::close_file(s->handle) == 0 ? kOk : kOtherFailure;
    release_slot(io.file);
    io.file = -1;
}

}  // namespace fullscreen
