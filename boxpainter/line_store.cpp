#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "boxpainter/record_list.h"

namespace qel {
namespace {

using fullscreen::BlockPtr;
using fullscreen::Byte;

// Node layout: next link, previous link, stored length, line end, stored
// bytes. The anchor has the two links only. A record that packing would not
// shrink is stored as it is, which the line end byte's top bit says: most
// binary records, read and written back whole at every shift of the byte
// stream. A text line as a file's read gave it, never written since, keeps
// the blanks it ended in there, which a record does not hold: its stored
// bytes end in two more that count them, and the line end byte's next bit
// says so. Empty lines read from a file carry the count too, so that the
// lines the file ends in stay apart from those added past its end.
constexpr int kPrevOffset = fullscreen::kBlockLinkSize;
constexpr int kLengthOffset = 2 * fullscreen::kBlockLinkSize;
constexpr int kEndOffset = kLengthOffset + 2;
constexpr int kDataOffset = kEndOffset + 1;
constexpr int kAnchorSize = 2 * fullscreen::kBlockLinkSize;

constexpr Byte kStoredAsIs = 0x80;
constexpr Byte kAsRead = 0x40;
constexpr Byte kStorageBits = kStoredAsIs | kAsRead;
constexpr int kBlanksSize = 2;

// Holds the packed form of any record a 16-bit length can describe, or the
// record as it is when packing_as_is says so.
std::array<Byte, fullscreen::packed_capacity(kMaxRecords + 1)> packing_area;
bool packing_as_is = false;

BlockPtr next_of(BlockPtr node) {
    return fullscreen::block_next(node);
}
void set_next(BlockPtr node, BlockPtr next) {
    fullscreen::block_set_next(node, next);
}

BlockPtr prev_of(BlockPtr node) {
    BlockPtr prev;
    std::memcpy(&prev, node + kPrevOffset, sizeof prev);
    return prev;
}
void set_prev(BlockPtr node, BlockPtr prev) {
    std::memcpy(node + kPrevOffset, &prev, sizeof prev);
}

int packed_length(BlockPtr node) {
    std::uint16_t len;
    std::memcpy(&len, node + kLengthOffset, sizeof len);
    return len;
}
void set_packed_length(BlockPtr node, int len) {
    const auto len16 = static_cast<std::uint16_t>(len);
    std::memcpy(node + kLengthOffset, &len16, sizeof len16);
}

bool as_read(BlockPtr node) {
    return (node[kEndOffset] & kAsRead) != 0;
}
// The stored bytes that are the record's, without the count of blanks.
int data_length(BlockPtr node) {
    return packed_length(node) - (as_read(node) ? kBlanksSize : 0);
}
int kept_blanks(BlockPtr node) {
    if (!as_read(node)) return 0;
    std::uint16_t blanks;
    std::memcpy(&blanks, node + kDataOffset + data_length(node), sizeof blanks);
    return blanks;
}

std::int16_t end_of(BlockPtr node) {
    return node[kEndOffset] & ~kStorageBits;
}
void set_end(BlockPtr node, std::int16_t end) {
    node[kEndOffset] = static_cast<Byte>((node[kEndOffset] & kStorageBits) | (end & ~kStorageBits));
}
// The line end together with the bits that say how the bytes are stored:
// what a recorder keeps, to give the record back as it was.
std::int16_t stored_code(BlockPtr node) {
    return node[kEndOffset];
}

bool stored_as_is(BlockPtr node) {
    return (node[kEndOffset] & kStoredAsIs) != 0;
}
void set_stored_as_is(BlockPtr node, bool as_is) {
    node[kEndOffset] =
        static_cast<Byte>((node[kEndOffset] & ~kStoredAsIs) | (as_is ? kStoredAsIs : 0));
}

// The bytes a node stores, unpacked into `out` as far as it holds them.
int unpack_node(fullscreen::Buf out, BlockPtr node) {
    const int len = data_length(node);
    if (!stored_as_is(node)) return fullscreen::block_unpack(out, 0, node, kDataOffset, len);
    const int n = std::min<int>(len, static_cast<int>(out.size()));
    if (n > 0) std::memcpy(out.data(), node + kDataOffset, static_cast<std::size_t>(n));
    return n;
}

// The record's length as list_read delivers it.
int record_length(BlockPtr node) {
    const int stored = data_length(node);
    return stored_as_is(node) ? stored
                              : fullscreen::block_unpacked_length(node, kDataOffset, stored);
}

// Whether three equal bytes follow each other anywhere: only then may
// packing shrink the bytes. Many places are tested at once, the last
// stretch overlapping the one before it rather than ending byte by byte,
// and the marks of all stretches are gathered before one test.
#if defined(__SSE2__)
constexpr int kTripleStep = 16;
using TripleMarks = __m128i;
TripleMarks no_marks() {
    return _mm_setzero_si128();
}
TripleMarks triple_marks(const Byte* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    return _mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c));
}
TripleMarks either(TripleMarks x, TripleMarks y) {
    return _mm_or_si128(x, y);
}
bool any_mark(TripleMarks m) {
    return _mm_movemask_epi8(m) != 0;
}
#else
constexpr int kTripleStep = 8;
using TripleMarks = std::uint64_t;
TripleMarks no_marks() {
    return 0;
}
// The top bit of each byte where the stretch's place starts three equal
// bytes.
TripleMarks triple_marks(const Byte* p) {
    constexpr std::uint64_t kLow = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    std::uint64_t w0, w1, w2;
    std::memcpy(&w0, p, 8);
    std::memcpy(&w1, p + 1, 8);
    std::memcpy(&w2, p + 2, 8);
    const std::uint64_t x = (w0 ^ w1) | (w1 ^ w2);
    return (x - kLow) & ~x & kHigh;
}
TripleMarks either(TripleMarks x, TripleMarks y) {
    return x | y;
}
bool any_mark(TripleMarks m) {
    return m != 0;
}
#endif

bool has_triple(const Byte* p, int n) {
    // A stretch tests the kTripleStep places from its start, reading two
    // bytes beyond them.
    constexpr int kReach = kTripleStep + 2;
    if (n < kReach) {
        for (int at = 0; at + 3 <= n; ++at) {
            if (p[at] == p[at + 1] && p[at] == p[at + 2]) return true;
        }
        return false;
    }
    TripleMarks marks = no_marks();
    for (int at = 0; at + kReach <= n; at += kTripleStep)
        marks = either(marks, triple_marks(p + at));
    return any_mark(either(marks, triple_marks(p + n - kReach)));
}

struct Watch {
    BlockPtr anchor = nullptr;
    ListRecorder* recorder = nullptr;
};
std::array<Watch, 4> watches;

ListRecorder* recorder_of(const RecordList& list) {
    for (const Watch& w : watches) {
        if (w.anchor == list.anchor && w.anchor != nullptr) return w.recorder;
    }
    return nullptr;
}

fullscreen::CBuf data_of(BlockPtr node) {
    return {node + kDataOffset, static_cast<std::size_t>(packed_length(node))};
}

// Tells the list's recorder, if it has one, of a change to the record at
// `node` (the anchor for an insertion) that is about to be made.
void tell(const RecordList& list, RecordChangeKind kind, int n, BlockPtr node) {
    ListRecorder* recorder = recorder_of(list);
    if (recorder == nullptr) return;
    if (kind == RecordChangeKind::insert) {
        recorder->record(list, {kind, n, {}, 0});
    } else {
        recorder->record(list, {kind, n, data_of(node), stored_code(node)});
    }
}

// The record number the cursor stands for; see the note on cursor_number.
int cursor_position(const RecordList& list) {
    if (list.cursor == list.anchor && list.cursor_number != 0) return list.count + 1;
    return list.cursor_number;
}

void park_at_anchor(RecordList& list) {
    list.cursor = list.anchor;
    list.cursor_number = 0;
}

// Moves the cursor to record n; returns the status code.
std::int16_t seek_to(RecordList& list, int n) {
    std::int16_t status = kListOk;
    if (list.count == 0)
        status = kListEmpty;
    else if (n < 1)
        status = kListBelow;
    else if (n > list.count)
        status = kListAbove;
    if (status != kListOk) {
        park_at_anchor(list);
        return status;
    }
    int at = cursor_position(list);
    BlockPtr node = list.cursor;
    // The walk starts where it is shortest: at the cursor, so neighbouring
    // accesses stay cheap, or at the anchor, which neighbours both ends.
    const int from_cursor = at < n ? n - at : at - n;
    if (n < from_cursor && n <= list.count + 1 - n) {
        at = 0;
        node = list.anchor;
    } else if (list.count + 1 - n < from_cursor) {
        at = list.count + 1;
        node = list.anchor;
    }
    if (at < n) {
        for (; at < n; ++at) node = next_of(node);
    } else {
        for (; at > n; --at) node = prev_of(node);
    }
    list.cursor = node;
    list.cursor_number = static_cast<std::int16_t>(n);
    return kListOk;
}

int trimmed_length(const RecordList& list, fullscreen::CBuf buffer, int len) {
    if (list.keep_blanks != 0) return len;
    return fullscreen::field_skip_char(buffer, 0, static_cast<std::int16_t>(-len), ' ');
}

// Packs `len` bytes of the buffer into the packing area, or copies them as
// they are where packing would not shrink them; returns the stored length.
int pack_record(const RecordList& list, fullscreen::CBuf buffer, int len) {
    packing_as_is = false;
    len = std::min<int>(len, static_cast<int>(buffer.size()));
    if (len <= 0) return 0;
    len = trimmed_length(list, buffer, len);
    if (has_triple(buffer.data(), len)) {
        const int packed =
            fullscreen::field_pack(packing_area, 0, buffer, 0, static_cast<std::int16_t>(len));
        if (packed < len) return packed;
    }
    std::memcpy(packing_area.data(), buffer.data(), static_cast<std::size_t>(len));
    packing_as_is = true;
    return len;
}

// Whether bytes handed to a node are the record as it is: only the packing
// area can hold that, after pack_record.
bool as_is(fullscreen::CBuf stored) {
    return packing_as_is && !stored.empty() && stored.data() == packing_area.data();
}

// A node holding `stored`, with line end 0, not yet linked in; null when
// no block can be had.
BlockPtr new_node(fullscreen::CBuf stored, bool raw) {
    const int size = kDataOffset + static_cast<int>(stored.size());
    BlockPtr node = fullscreen::block_alloc_unset(static_cast<std::uint16_t>(size));
    if (node == nullptr) return nullptr;
    set_packed_length(node, static_cast<int>(stored.size()));
    node[kEndOffset] = raw ? kStoredAsIs : 0;
    if (!stored.empty()) std::memcpy(node + kDataOffset, stored.data(), stored.size());
    return node;
}

void link_before(BlockPtr node, BlockPtr at) {
    BlockPtr before = prev_of(at);
    set_next(node, at);
    set_prev(node, before);
    set_next(before, node);
    set_prev(at, node);
}

// Links a node holding `packed` in as record n (appending when n is not a
// record number) and makes it the cursor.
void insert_packed(RecordList& list, int n, fullscreen::CBuf packed) {
    if (list.count >= kMaxRecords) {
        list.status = kListNoRecord;
        return;
    }
    int target = n;
    if (seek_to(list, n) != kListOk) {
        target = list.count + 1;
        list.cursor = list.anchor;
    }
    BlockPtr node = new_node(packed, as_is(packed));
    if (node == nullptr) {
        list.status = kListNoMemory;
        return;
    }
    tell(list, RecordChangeKind::insert, target, list.anchor);
    link_before(node, list.cursor);

    list.cursor = node;
    ++list.count;
    list.cursor_number = static_cast<std::int16_t>(list.count == target ? list.count : n);
    list.modified = 1;
    list.status = kListOk;
}

fullscreen::CBuf packed_area(int len) {
    return fullscreen::CBuf(packing_area).first(static_cast<std::size_t>(len));
}

// Links `node` in where `old_node` is and frees the old one.
void swap_node(RecordList& list, BlockPtr old_node, BlockPtr node) {
    BlockPtr before = prev_of(old_node);
    BlockPtr after = next_of(old_node);
    set_next(node, after);
    set_prev(node, before);
    set_next(before, node);
    set_prev(after, node);
    if (list.cursor == old_node) list.cursor = node;
    set_next(old_node, nullptr);
    fullscreen::block_free_next(old_node);
}

// A new node takes the old one's place only once it exists, so a failed
// allocation leaves the record as it was.
void replace_packed(RecordList& list, int n, fullscreen::CBuf packed) {
    seek_to(list, n);
    const int packed_len = static_cast<int>(packed.size());
    const bool raw = as_is(packed);
    BlockPtr old_node = list.cursor;
    list.status = kListOk;
    if (packed_len == packed_length(old_node)) {
        tell(list, RecordChangeKind::replace, n, old_node);
        if (packed_len > 0) std::memmove(old_node + kDataOffset, packed.data(), packed_len);
        old_node[kEndOffset] &= static_cast<Byte>(~kAsRead);
        set_stored_as_is(old_node, raw);
        list.modified = 1;
        return;
    }
    BlockPtr node = fullscreen::block_alloc(static_cast<std::uint16_t>(kDataOffset + packed_len));
    if (node == nullptr) {
        list.status = kListNoMemory;
        return;
    }
    tell(list, RecordChangeKind::replace, n, old_node);
    set_packed_length(node, packed_len);
    node[kEndOffset] = 0;
    set_end(node, end_of(old_node));
    set_stored_as_is(node, raw);
    if (packed_len > 0) std::memcpy(node + kDataOffset, packed.data(), packed_len);
    swap_node(list, old_node, node);
    list.modified = 1;
}

void replace_record(RecordList& list, int n, fullscreen::CBuf buffer, int len) {
    replace_packed(list, n, packed_area(pack_record(list, buffer, len)));
}

// A packed record's bytes while a shift moves them.
std::array<Byte, kMaxRecords + 1> shift_area;

// Moves one byte through the `n` bytes at `b` at place `p`, as ListShift
// says; the byte that comes out.
Byte move_byte(Byte* b, int n, int p, ShiftWay way, Byte carry) {
    if (p >= n) return carry;
    const auto moved = static_cast<std::size_t>(n - 1 - p);
    if (way == ShiftWay::insert) {
        const Byte out = b[n - 1];
        std::memmove(b + p + 1, b + p, moved);
        b[p] = carry;
        return out;
    }
    const Byte out = b[p];
    std::memmove(b + p, b + p + 1, moved);
    b[n - 1] = carry;
    return out;
}

// Moves `carry` through the packed record at `node`, which is packed
// again, in its own block where the new form fits and else in one with
// room for any form of its bytes, so that the shift back always fits.
// False, with the record as it was, when no such block can be had.
bool pass_packed_byte(RecordList& list, BlockPtr& node, int p, ShiftWay way, Byte& carry) {
    const int stored = data_length(node);
    const int n = fullscreen::block_unpack(shift_area, 0, node, kDataOffset, stored);
    if (p >= n) return true;
    const Byte out = move_byte(shift_area.data(), n, p, way, carry);
    const int packed =
        fullscreen::field_pack(packing_area, 0, shift_area, 0, static_cast<std::int16_t>(n));
    if (kDataOffset + packed > static_cast<int>(fullscreen::block_size(node))) {
        const int room = kDataOffset + fullscreen::packed_capacity(n);
        BlockPtr fresh = fullscreen::block_alloc(static_cast<std::uint16_t>(room));
        if (fresh == nullptr) return false;
        fresh[kEndOffset] = node[kEndOffset];
        swap_node(list, node, fresh);
        node = fresh;
    }
    std::memcpy(node + kDataOffset, packing_area.data(), static_cast<std::size_t>(packed));
    set_packed_length(node, packed);
    node[kEndOffset] &= static_cast<Byte>(~kAsRead);  // a changed line keeps no blanks
    carry = out;
    return true;
}

// Moves `carry` through the record at `node`, which keeps the way it is
// stored: one stored as it is, most of a binary file, moves its bytes
// where they lie. False, with the record as it was, when a packed one
// finds no block (pass_packed_byte).
inline bool pass_byte(RecordList& list, BlockPtr& node, int p, ShiftWay way, Byte& carry) {
    if (!stored_as_is(node)) return pass_packed_byte(list, node, p, way, carry);
    if (as_read(node)) {
        set_packed_length(node, data_length(node));
        node[kEndOffset] &= static_cast<Byte>(~kAsRead);
    }
    carry = move_byte(node + kDataOffset, packed_length(node), p, way, carry);
    return true;
}

// Moves `carry` through `count` records from `node` on, towards the end
// for an insertion and towards the start for a removal; the record met
// `pos_at` steps in takes it at `pos`, the others at 0. The records done:
// fewer than count when a block could not be had, `node` then the record
// not done and `carry` the byte it was to take.
int pass_run(RecordList& list, BlockPtr& node, int count, ShiftWay way, int pos, int pos_at,
             Byte& carry) {
    for (int k = 0; k < count; ++k) {
        if (!pass_byte(list, node, k == pos_at ? pos : 0, way, carry)) return k;
        if (k + 1 < count) node = way == ShiftWay::insert ? next_of(node) : prev_of(node);
    }
    return count;
}

// As pass_run towards the end, through the records from `node` on that
// hold at least `min_length` bytes, `node` itself one of them; the records
// done, with `failed` set when a block could not be had.
int pass_full_run(RecordList& list, BlockPtr& node, int min_length, int pos, Byte& carry,
                  bool& failed) {
    for (int k = 0;; ++k) {
        if (!pass_byte(list, node, k == 0 ? pos : 0, ShiftWay::insert, carry)) {
            failed = true;
            return k;
        }
        BlockPtr next = next_of(node);
        if (next == list.anchor || record_length(next) < min_length) return k + 1;
        node = next;
    }
}

void tell_shift(const RecordList& list, const ListShift& shift) {
    ListRecorder* recorder = recorder_of(list);
    if (recorder != nullptr)
        recorder->record(list, {RecordChangeKind::shift, shift.first, {}, 0, shift});
}

bool shift_fits(RecordList& list, const ListShift& shift) {
    if (shift.first < 1 || shift.last < shift.first || shift.last > list.count) return false;
    if (seek_to(list, shift.first) != kListOk) return false;
    return shift.pos >= 0 && shift.pos <= record_length(list.cursor);
}

}  // namespace

void list_open(RecordList& list) {
    const std::int16_t keep = list.status;
    const std::int16_t width = list.length;
    list = RecordList{};
    list.status = keep;
    list.length = width;
    list.keep_blanks = keep;
    list.width = width;
    list.max_records = kMaxRecords;
    list.anchor = fullscreen::block_alloc(kAnchorSize);
    if (list.anchor == nullptr) {
        list.status = kListNoMemory;
        return;
    }
    set_next(list.anchor, list.anchor);
    set_prev(list.anchor, list.anchor);
    list.cursor = list.anchor;
    list.status = kListOk;
}

void list_close(RecordList& list) {
    list_unwatch(list);
    list_clear(list);
    BlockPtr anchor = list.anchor;
    set_next(anchor, nullptr);
    fullscreen::block_free_next(anchor);
    list.anchor = nullptr;
    list.cursor = nullptr;
    list.selected = 0;
}

void list_seek(RecordList& list) {
    list.status = seek_to(list, list.status);
}

void list_insert(RecordList& list, fullscreen::CBuf buffer) {
    const int n = list.status;
    int len = list.length;
    if (len > 0) {
        insert_packed(list, n, packed_area(pack_record(list, buffer, len)));
        return;
    }
    // A length of -n: the buffer already holds n packed bytes.
    len = std::min<int>(-len, static_cast<int>(buffer.size()));
    insert_packed(list, n, buffer.first(static_cast<std::size_t>(len)));
}

void list_delete(RecordList& list) {
    const int n = list.status;
    list.status = seek_to(list, n);
    if (list.status != kListOk) return;
    BlockPtr node = list.cursor;
    tell(list, RecordChangeKind::remove, n, node);
    BlockPtr before = prev_of(node);
    BlockPtr after = next_of(node);
    set_next(before, after);
    set_prev(after, before);
    set_next(node, nullptr);
    fullscreen::block_free_next(node);
    list.cursor = after;
    --list.count;
    if (list.count == 0) list.cursor_number = 0;
    list.modified = 1;
}

void list_read(RecordList& list, fullscreen::Buf buffer) {
    if (list.status >= 1) {
        if (seek_to(list, list.status) != kListOk) {
            list.status = kListNoRecord;
            list.length = 0;
            return;
        }
    } else if (list.cursor == list.anchor) {
        list.status = kListNoRecord;
        list.length = 0;
        return;
    }
    BlockPtr node = list.cursor;
    const int len = unpack_node(buffer, node);
    list.length = static_cast<std::int16_t>(len);
    list.cursor_number = static_cast<std::int16_t>(cursor_position(list) + 1);
    list.cursor = next_of(node);
    list.status = kListOk;
}

void list_write(RecordList& list, fullscreen::CBuf buffer) {
    // Wider than 16 bits: an append to a full list forms 32768.
    int n = list.status == 0 ? list.count + 1 : list.status;
    if (n > list.max_records) {
        list.status = kListNoRecord;
        return;
    }
    if (n < 1) n = list.count + 1;
    int len = std::min<int>(list.length, static_cast<int>(buffer.size()));
    if (len > 0) len = trimmed_length(list, buffer, len);
    if (n <= list.count) {
        replace_record(list, n, buffer, len);
        return;
    }
    list.status = kListOk;
    while (list.count < n - 1 && list.status == kListOk) {
        insert_packed(list, 0, {});
    }
    if (list.status != kListOk) return;
    list.length = static_cast<std::int16_t>(std::max(len, 0));
    insert_packed(list, 0, packed_area(pack_record(list, buffer, len)));
}

void list_append_records(RecordList& list, fullscreen::CBuf bytes, int width) {
    list.status = kListOk;
    if (width < 1) return;
    const bool heard = recorder_of(list) != nullptr;
    const int most = std::min<int>(list.max_records, kMaxRecords);
    // The new nodes are chained behind the last record and linked in to
    // the anchor once, at the end of the run or where it stops.
    BlockPtr last = prev_of(list.anchor);
    const int count_before = list.count;
    int last_len = 0;
    for (std::size_t at = 0; at < bytes.size(); at += static_cast<std::size_t>(width)) {
        if (list.count >= most) {
            list.status = kListNoRecord;
            break;
        }
        const fullscreen::CBuf piece =
            bytes.subspan(at).first(std::min(bytes.size() - at, static_cast<std::size_t>(width)));
        const int len = trimmed_length(list, piece, static_cast<int>(piece.size()));
        // A record packing would not shrink goes in straight from the bytes.
        fullscreen::CBuf stored = piece.first(static_cast<std::size_t>(len));
        bool raw = len > 0;
        if (len > 0 && has_triple(piece.data(), len)) {
            const int packed = pack_record(list, piece, len);
            if (!packing_as_is) {
                stored = packed_area(packed);
                raw = false;
            }
        }
        BlockPtr node = new_node(stored, raw);
        if (node == nullptr) {
            list.status = kListNoMemory;
            break;
        }
        if (heard) {
            // A recorder may look at the list: it is whole before each one.
            set_next(last, list.anchor);
            set_prev(list.anchor, last);
            tell(list, RecordChangeKind::insert, list.count + 1, list.anchor);
        }
        set_next(last, node);
        set_prev(node, last);
        last = node;
        last_len = len;
        ++list.count;
    }
    set_next(last, list.anchor);
    set_prev(list.anchor, last);
    if (list.count == count_before) return;
    list.cursor = last;
    list.cursor_number = list.count;
    list.length = static_cast<std::int16_t>(last_len);
    list.modified = 1;
}

void list_length(RecordList& list) {
    BlockPtr node = nullptr;
    if (list.status == 0) {
        if (list.count > 0) node = prev_of(list.anchor);
    } else if (seek_to(list, list.status) == kListOk) {
        node = list.cursor;
    }
    if (node == nullptr) {
        list.status = kListNoRecord;
        list.length = 0;
        return;
    }
    list.length = static_cast<std::int16_t>(std::min(record_length(node), 32767));
    list.status = kListOk;
}

std::int16_t list_read_end(const RecordList& list) {
    if (list.anchor == nullptr) return 0;
    // list_read leaves the cursor on the record after the one it delivered.
    BlockPtr node = prev_of(list.cursor);
    return node == list.anchor ? 0 : end_of(node);
}

void list_set_end(RecordList& list, std::int16_t end) {
    if (list.cursor == nullptr || list.cursor == list.anchor) return;
    // A code a recorder kept says how the bytes are stored, too: a record
    // given back through list_insert has none of those bits of its own yet.
    const Byte now = list.cursor[kEndOffset];
    const auto code = static_cast<Byte>((now & kStorageBits) | (end & 0xFF));
    if (code == now) return;
    tell(list, RecordChangeKind::end, list.cursor_number, list.cursor);
    list.cursor[kEndOffset] = code;
}

void list_append_line(RecordList& list, fullscreen::CBuf buffer) {
    if (list.keep_blanks != 0) {
        list.status = 0;
        list_write(list, buffer);
        return;
    }
    if (list.count >= std::min(list.max_records, kMaxRecords)) {
        list.status = kListNoRecord;
        return;
    }
    const int len = std::clamp<int>(list.length, 0, static_cast<int>(buffer.size()));
    const int kept = trimmed_length(list, buffer, len);
    int stored = pack_record(list, buffer, kept);
    const bool raw = packing_as_is;
    // Only lines that end in blanks, and empty ones, carry the count.
    const bool counted = kept < len || kept == 0;
    if (counted) {
        const auto blanks = static_cast<std::uint16_t>(len - kept);
        std::memcpy(packing_area.data() + stored, &blanks, sizeof blanks);
        stored += kBlanksSize;
        packing_as_is = false;  // the node takes bytes and count in one copy
    }
    insert_packed(list, 0, packed_area(stored));
    if (list.status != kListOk) return;
    if (counted) list.cursor[kEndOffset] = static_cast<Byte>(kAsRead | (raw ? kStoredAsIs : 0));
    list.length = static_cast<std::int16_t>(kept);
}

bool list_as_read(RecordList& list, int n) {
    return seek_to(list, n) == kListOk && as_read(list.cursor);
}

void list_clear(RecordList& list) {
    if (recorder_of(list) != nullptr) {
        // A watched list hears of each record going, the last first.
        BlockPtr last = prev_of(list.anchor);
        for (int n = list.count; n >= 1; --n, last = prev_of(last))
            tell(list, RecordChangeKind::remove, n, last);
    }
    if (next_of(list.anchor) != list.anchor)
        fullscreen::block_free_chain(next_of(list.anchor), prev_of(list.anchor));
    set_next(list.anchor, list.anchor);
    set_prev(list.anchor, list.anchor);
    park_at_anchor(list);
    list.count = 0;
}

void list_shift(RecordList& list, ListShift& shift) {
    const bool insert = shift.way == ShiftWay::insert;
    const bool to_run_end = insert && shift.last == 0 && shift.min_length > 0;
    if (to_run_end) shift.last = shift.first;
    if (!shift_fits(list, shift) || (to_run_end && record_length(list.cursor) < shift.min_length)) {
        if (to_run_end) shift.last = 0;
        list.status = kListNoRecord;
        return;
    }
    seek_to(list, insert ? shift.first : shift.last);
    BlockPtr node = list.cursor;
    Byte carry = shift.in;
    int count = shift.last - shift.first + 1;
    int done = 0;
    if (to_run_end) {
        bool failed = false;
        done = pass_full_run(list, node, shift.min_length, shift.pos, carry, failed);
        count = failed ? done + 1 : done;
        shift.last = failed ? 0 : shift.first + done - 1;
    } else {
        done = pass_run(list, node, count, shift.way, shift.pos, insert ? 0 : count - 1, carry);
    }
    if (done < count) {
        // The records done take the byte back, each in the block it has now.
        BlockPtr back = insert ? prev_of(node) : next_of(node);
        const ShiftWay other = insert ? ShiftWay::remove : ShiftWay::insert;
        pass_run(list, back, done, other, shift.pos, insert ? done - 1 : -1, carry);
        park_at_anchor(list);
        list.status = kListNoMemory;
        return;
    }
    shift.out = carry;
    list.cursor = node;
    list.cursor_number = static_cast<std::int16_t>(insert ? shift.last : shift.first);
    list.modified = 1;
    list.status = kListOk;
    tell_shift(list, shift);
}

ListShift list_shift_reversed(const ListShift& shift) {
    ListShift back = shift;
    back.way = shift.way == ShiftWay::insert ? ShiftWay::remove : ShiftWay::insert;
    back.in = shift.out;
    back.out = shift.in;
    return back;
}

int list_run_end(RecordList& list, int first, int length) {
    if (seek_to(list, first) != kListOk) return first - 1;
    int n = first - 1;
    for (BlockPtr node = list.cursor; node != list.anchor && record_length(node) >= length;
         node = next_of(node))
        ++n;
    return n;
}

bool list_watch(const RecordList& list, ListRecorder* recorder) {
    if (list.anchor == nullptr) return false;
    for (Watch& w : watches) {
        if (w.anchor == list.anchor) {
            w.recorder = recorder;
            return true;
        }
    }
    for (Watch& w : watches) {
        if (w.anchor != nullptr) continue;
        w = {list.anchor, recorder};
        return true;
    }
    return false;
}

void list_unwatch(const RecordList& list) {
    for (Watch& w : watches) {
        if (w.anchor == list.anchor) w = {};
    }
}

bool list_packed(RecordList& list, int n, fullscreen::CBuf& packed, std::int16_t& end) {
    if (seek_to(list, n) != kListOk) return false;
    packed = data_of(list.cursor);
    end = stored_code(list.cursor);
    return true;
}

void list_each_packed(const RecordList& list,
                      const std::function<void(fullscreen::CBuf packed, std::int16_t end)>& visit) {
    if (list.anchor == nullptr) return;
    for (BlockPtr node = next_of(list.anchor); node != list.anchor; node = next_of(node))
        visit(data_of(node), stored_code(node));
}

void list_each_record(const RecordList& list, int count, fullscreen::Buf scratch,
                      const std::function<void(fullscreen::CBuf bytes, std::int16_t end)>& visit) {
    if (list.anchor == nullptr) return;
    BlockPtr node = next_of(list.anchor);
    for (int n = 0; n < count && node != list.anchor; ++n, node = next_of(node)) {
        const int blanks = kept_blanks(node);
        if (stored_as_is(node) && blanks == 0) {
            const fullscreen::CBuf bytes =
                data_of(node).first(static_cast<std::size_t>(data_length(node)));
            visit(bytes.first(std::min(bytes.size(), scratch.size())), end_of(node));
            continue;
        }
        const int len = unpack_node(scratch, node);
        const int whole = std::min<int>(len + blanks, static_cast<int>(scratch.size()));
        std::fill(scratch.data() + len, scratch.data() + whole, Byte{' '});
        visit(fullscreen::CBuf(scratch).first(static_cast<std::size_t>(whole)), end_of(node));
    }
}

ListGather list_gather_start(const RecordList& list, int count) {
    if (list.anchor == nullptr) return {};
    return {next_of(list.anchor), std::min<int>(count, list.count)};
}

std::size_t list_gather(ListGather& at, fullscreen::Buf out) {
    std::size_t used = 0;
    for (; at.left > 0; --at.left, at.node = next_of(at.node)) {
        BlockPtr node = at.node;
        const auto len = static_cast<std::size_t>(record_length(node));
        if (len > out.size() - used) break;
        if (stored_as_is(node)) {
            std::memcpy(out.data() + used, node + kDataOffset, len);
        } else {
            unpack_node(out.subspan(used), node);
        }
        used += len;
    }
    return used;
}

void list_replace_packed(RecordList& list, int n, fullscreen::CBuf packed, std::int16_t end) {
    if (seek_to(list, n) != kListOk) {
        list.status = kListNoRecord;
        return;
    }
    replace_packed(list, n, packed);
    if (list.status == kListOk) list.cursor[kEndOffset] = static_cast<Byte>(end);
}

}  // namespace qel
