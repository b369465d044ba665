#include "boxpainter/byte_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"

namespace qel {
namespace {

using fs::Byte;
using Line = std::array<Byte, kLineBufferSize>;

constexpr Byte kBlank = ' ';

int byte_line(int record) {
    return (record - 1) * std::max<int>(1, view().lines_per_record) + 1;
}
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

// Takes an insertion back from the full records first..last, whose last
// byte `carry` had not been placed yet.
void undo_insert(int first, int first_pos, int last, Byte carry) {
    for (int record = last; record >= first; --record) {
        Line buffer;
        int length = read(record, buffer);
        const int at = record == first ? first_pos : 0;
        if (at >= length) continue;
        const Byte removed = pull_out(buffer, length, at);
        buffer[static_cast<std::size_t>(length)] = carry;
        write(record, buffer, length + 1);
        carry = removed;
    }
}

// Takes a deletion back from records first..last, each of which took the
// next record's first byte at its end; `removed` is the deleted byte.
void undo_delete(int first, int first_pos, int last, Byte removed) {
    for (int record = last; record >= first; --record) {
        Byte back = removed;
        if (record > first) {
            Line before;
            const int length = read(record - 1, before);
            if (length > 0) back = before[static_cast<std::size_t>(length - 1)];
        }
        Line buffer;
        int length = read(record, buffer);
        if (length == 0) continue;
        --length;
        push_in(buffer, length, record == first ? first_pos : 0, back, kLineBufferSize);
        write(record, buffer, length);
    }
}

}  // namespace

std::int16_t stream_insert(int record, int pos, Byte byte) {
    const int count = file_list().count;
    const int width = record_width();
    if (record < 1 || record > count + 1) return 1;
    Line buffer;
    buffer.fill(kBlank);
    int length = record <= count ? read(record, buffer) : 0;
    if (pos < 0 || pos > length) return 1;
    // A record after the last starts only when the last one is full.
    if (record == count + 1 && count > 0) {
        Line last;
        if (read(count, last) < width) return 1;
    }
    Byte carry = byte;
    int at = pos;
    for (int k = record;; ++k) {
        if (k > file_list().count) {
            buffer.fill(kBlank);
            buffer[0] = carry;
            const std::int16_t status = write(k, buffer, 1);
            if (status != 0) undo_insert(record, pos, k - 1, carry);
            return status;
        }
        if (k != record) length = read(k, buffer);
        const bool full = length >= width;
        const Byte out = push_in(buffer, length, at, carry, width);
        const std::int16_t status = write(k, buffer, length);
        if (status != 0) {
            undo_insert(record, pos, k - 1, carry);
            return status;
        }
        if (!full) return 0;
        carry = out;
        at = 0;
    }
}

std::int16_t stream_delete(int record, int pos) {
    if (record < 1 || record > file_list().count) return 1;
    Line a, b;
    Line* current = &a;
    Line* next = &b;
    int length = read(record, *current);
    if (pos < 0 || pos >= length) return 1;
    const Byte removed = pull_out(*current, length, pos);
    int k = record;
    for (; k < file_list().count; ++k) {
        int next_length = read(k + 1, *next);
        if (next_length == 0) break;
        (*current)[static_cast<std::size_t>(length)] = (*next)[0];
        const std::int16_t status = write(k, *current, length + 1);
        if (status != 0) {
            undo_delete(record, pos, k - 1, removed);
            return status;
        }
        pull_out(*next, next_length, 0);
        std::swap(current, next);
        length = next_length;
    }
    const std::int16_t status = length == 0 && k == file_list().count ? line_delete(byte_line(k))
                                                                      : write(k, *current, length);
    if (status != 0) undo_delete(record, pos, k - 1, removed);
    return status;
}

}  // namespace qel
