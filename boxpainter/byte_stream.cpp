#include "boxpainter/byte_stream.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/view_rules.h"
#include "platform/cp437.h"

namespace qel {
namespace {

using fullscreen::Byte;
using Line = std::array<Byte, kLineBufferSize>;

using platform::cp437::kBlank;

int record_width() {
    return std::clamp<int>(file_list().width, 1, kLineBufferSize);
}
int read(int record, Line& buffer) {
    return line_read(byte_line(record), buffer).length;
}
std::int16_t write(int record, const Line& buffer, int length) {
    return line_write(byte_line(record), buffer, length);
}

// Puts `byte` before position `at`, pushing the rest on; the byte pushed
// off the end of a full line comes back.
Byte push_in(Line& buffer, int& length, int at, Byte byte, int width) {
    const bool full = length >= width;
    const Byte out = full ? buffer[static_cast<std::size_t>(length - 1)] : kBlank;
    const int moved = (full ? length - 1 : length) - at;
    if (moved > 0) std::memmove(&buffer[static_cast<std::size_t>(at + 1)], &buffer[at], moved);
    buffer[static_cast<std::size_t>(at)] = byte;
    if (!full) ++length;
    return out;
}

// Takes out the byte at `at`, pulling the rest back.
Byte pull_out(Line& buffer, int& length, int at) {
    const Byte out = buffer[static_cast<std::size_t>(at)];
    const int moved = length - at - 1;
    if (moved > 0) std::memmove(&buffer[at], &buffer[static_cast<std::size_t>(at + 1)], moved);
    buffer[static_cast<std::size_t>(length - 1)] = kBlank;
    --length;
    return out;
}

// Shifts records first..last one byte along (see ListShift); the byte
// that came out, with `status` the line store's.
Byte shift(int first, int last, int pos, ShiftWay way, Byte in, std::int16_t& status) {
    ListShift s{first, last, pos, way, in};
    list_shift(file_list(), s);
    status = file_list().status;
    return s.out;
}

void shift_back(int first, int last, int pos, ShiftWay way, Byte in, Byte out) {
    ListShift s = list_shift_reversed({first, last, pos, way, in, out});
    list_shift(file_list(), s);
}

// Record `record` takes `byte` at `at` and grows by it; the record after
// the last starts with it.
std::int16_t take_in(int record, int at, Byte byte) {
    Line buffer;
    buffer.fill(kBlank);
    int length = record <= file_list().count ? read(record, buffer) : 0;
    push_in(buffer, length, at, byte, kLineBufferSize);
    return write(record, buffer, length);
}

// Writes `bytes` as records from `first` on, each of the record width but
// the last; the records after them up to `last_old` are deleted. The
// record whose write failed, or 0.
int write_records(int first, const std::vector<Byte>& bytes, int last_old, std::int16_t& status) {
    const int width = record_width();
    const int n = static_cast<int>((bytes.size() + width - 1) / width);
    Line buffer;
    status = 0;
    for (int i = 0; i < n; ++i) {
        const int from = i * width;
        const int length = std::min<int>(width, static_cast<int>(bytes.size()) - from);
        buffer.fill(kBlank);
        std::memcpy(buffer.data(), bytes.data() + from, static_cast<std::size_t>(length));
        status = write(first + i, buffer, length);
        if (status != 0) return first + i;
    }
    for (int k = first + n; k <= last_old && file_list().count >= first + n; ++k) {
        status = line_delete(byte_line(first + n));
        if (status != 0) return first + n;
    }
    return 0;
}

// Beyond this many bytes more or fewer, rewriting the later records is
// quicker than moving them a byte at a time.
constexpr int kShiftedMost = 8;

// The record and place of the byte `offset` bytes on from the start of
// record `record`, every record but the last being full.
std::pair<int, int> place_of(int record, long offset) {
    const int width = record_width();
    return {record + static_cast<int>(offset / width), static_cast<int>(offset % width)};
}

// The bytes from the start of record `record` to the end of the data.
long bytes_from(int record) {
    const int count = file_list().count;
    if (record > count) return 0;
    Line last;
    return static_cast<long>(count - record) * record_width() + read(count, last);
}

// The `n` bytes `offset` bytes on from the start of record `record`.
std::vector<Byte> read_bytes(int record, long offset, int n) {
    std::vector<Byte> out;
    while (static_cast<int>(out.size()) < n) {
        const auto [r, p] = place_of(record, offset + static_cast<long>(out.size()));
        Line buffer;
        const int length = read(r, buffer);
        if (p >= length) break;
        const int take = std::min(length - p, n - static_cast<int>(out.size()));
        out.insert(out.end(), buffer.begin() + p, buffer.begin() + p + take);
    }
    return out;
}

// A replacement as long as what it replaces: only the records the bytes
// lie in are read and written.
std::int16_t replace_in_place(int record, int pos, fullscreen::CBuf bytes, int count) {
    const int width = record_width();
    if (pos + static_cast<long>(count) > bytes_from(record)) return 1;
    if (record > file_list().count) return 0;  // nothing there, nothing given
    const int skip = pos / width * width;
    const int end = std::max(pos + count, pos + 1);
    const int span = (end + width - 1) / width * width - skip;
    const int first = record + skip / width;
    const std::vector<Byte> before = read_bytes(first, 0, span);
    std::vector<Byte> changed = before;
    std::copy(bytes.begin(), bytes.begin() + count, changed.begin() + (pos - skip));
    const int last_old = first + static_cast<int>((before.size() + width - 1) / width) - 1;
    std::int16_t status = 0;
    if (write_records(first, changed, last_old, status) == 0) return 0;
    std::int16_t ignored = 0;
    write_records(first, before, last_old, ignored);
    return status;
}

// A replacement a few bytes longer or shorter than what it replaces: the
// bytes they share are written over, and the rest go in or come out one
// at a time, each moving the later bytes in one walk over the records.
// On failure every step done is taken back.
std::int16_t replace_by_shifts(int record, int pos, int old_count, fullscreen::CBuf bytes,
                               int count) {
    const int common = std::min(old_count, count);
    const long at = pos + common;
    const std::vector<Byte> shared = read_bytes(record, pos, common);
    const std::vector<Byte> removed = read_bytes(record, at, old_count - common);
    std::int16_t status = common > 0 ? stream_replace(record, pos, common, bytes, common) : 0;
    if (status != 0) return status;
    int done = 0;
    if (count > old_count) {
        for (; done < count - old_count && status == 0; ++done) {
            const auto [r, p] = place_of(record, at + done);
            status = stream_insert(r, p, bytes[static_cast<std::size_t>(common + done)]);
        }
        if (status == 0) return 0;
        for (int k = done - 1; k-- > 0;) {
            const auto [r, p] = place_of(record, at + k);
            stream_delete(r, p);
        }
    } else {
        for (; done < old_count - count && status == 0; ++done) {
            const auto [r, p] = place_of(record, at);
            status = stream_delete(r, p);
        }
        if (status == 0) return 0;
        for (int k = done - 1; k-- > 0;) {
            const auto [r, p] = place_of(record, at);
            stream_insert(r, p, removed[static_cast<std::size_t>(k)]);
        }
    }
    if (common > 0) stream_replace(record, pos, common, shared, common);
    return status;
}

}  // namespace

std::int16_t stream_replace(int record, int pos, int old_count, fullscreen::CBuf bytes, int count) {
    const int records = file_list().count;
    const int width = record_width();
    count = std::clamp(count, 0, static_cast<int>(bytes.size()));
    // The record after the last may be given, to put bytes back at the end.
    if (record < 1 || record > records + 1 || pos < 0 || old_count < 0) return 1;
    if (count == old_count) return replace_in_place(record, pos, bytes, count);
    if (std::abs(count - old_count) <= kShiftedMost && record <= records) {
        const long from = bytes_from(record);
        const long total = static_cast<long>(record - 1) * width + from + count - old_count;
        if (pos + static_cast<long>(old_count) > from) return 1;
        if ((total + width - 1) / width > kMaxRecords) return 1;
        return replace_by_shifts(record, pos, old_count, bytes, count);
    }
    // The records from `record` on, as one run of bytes, written again.
    const std::vector<Byte> old = read_bytes(record, 0, static_cast<int>(bytes_from(record)));
    if (static_cast<std::size_t>(pos) + old_count > old.size()) return 1;
    std::vector<Byte> fresh(old.begin(), old.begin() + pos);
    fresh.insert(fresh.end(), bytes.begin(), bytes.begin() + count);
    fresh.insert(fresh.end(), old.begin() + pos + old_count, old.end());
    const long needed = record - 1L + static_cast<long>((fresh.size() + width - 1) / width);
    if (needed > kMaxRecords) return 1;
    std::int16_t status = 0;
    if (write_records(record, fresh, records, status) == 0) return 0;
    // Put the old records back: rewrite them and drop any added after them.
    std::int16_t ignored = 0;
    write_records(record, old, file_list().count, ignored);
    return status;
}

std::int16_t stream_insert(int record, int pos, Byte byte) {
    const int count = file_list().count;
    const int width = record_width();
    if (record < 1 || record > count + 1) return 1;
    Line buffer;
    const int length = record <= count ? read(record, buffer) : 0;
    if (pos < 0 || pos > length) return 1;
    // A record after the last starts only when the last one is full.
    if (record == count + 1 && count > 0) {
        Line last;
        if (read(count, last) < width) return 1;
    }
    // The full records from `record` on pass the byte along as one shift;
    // the record after them takes the byte they push out.
    if (record > count || length < width) return take_in(record, pos, byte);
    ListShift s{record, 0, pos, ShiftWay::insert, byte};
    s.min_length = width;
    list_shift(file_list(), s);
    std::int16_t status = file_list().status;
    if (status != 0) return status;
    const int last = s.last;
    const Byte out = s.out;
    status = take_in(last + 1, 0, out);
    if (status != 0) shift_back(record, last, pos, ShiftWay::insert, byte, out);
    return status;
}

std::int16_t stream_delete(int record, int pos) {
    const int count = file_list().count;
    if (record < 1 || record > count) return 1;
    Line buffer;
    int length = read(record, buffer);
    if (pos < 0 || pos >= length) return 1;
    // Each record after it, up to an empty one, passes its first byte back.
    const int last = list_run_end(file_list(), record + 1, 1);
    int end_record = record;
    int at = pos;
    Byte in = 0;
    Byte out = 0;
    std::int16_t status = 0;
    if (last > record) {
        length = read(last, buffer);
        in = buffer[0];
        out = shift(record, last - 1, pos, ShiftWay::remove, in, status);
        if (status != 0) return status;
        end_record = last;
        at = 0;
    }
    pull_out(buffer, length, at);
    status = length == 0 && end_record == count ? line_delete(byte_line(end_record))
                                                : write(end_record, buffer, length);
    if (status != 0 && last > record) shift_back(record, last - 1, pos, ShiftWay::remove, in, out);
    return status;
}

}  // namespace qel
