// The line store: lists of variable-length records, each kept packed in a
// block of its own, addressed by record number from 1 and reached by walking
// from the node last positioned on. The record number goes in through
// `status`, the status code comes back in it; lengths travel in `length`.
#pragma once

#include <cstdint>
#include <functional>

#include "boxpainter/view_state.h"
#include "fullscreen/fields.h"

namespace qel {

// Status codes.
inline constexpr std::int16_t kListOk = 0;
inline constexpr std::int16_t kListEmpty = -1;
inline constexpr std::int16_t kListBelow = -2;
inline constexpr std::int16_t kListAbove = -3;
inline constexpr std::int16_t kListNoRecord = -4;
inline constexpr std::int16_t kListNoMemory = -5;

inline constexpr std::int16_t kMaxRecords = 32767;

// What a file list holds, as its keep_blanks word says: text keeps no
// trailing blanks, binary records keep every byte.
enum class FileKind : std::int16_t { text = 0, binary = 2 };

struct RecordList {
    fullscreen::BlockPtr anchor = nullptr;
    fullscreen::BlockPtr cursor = nullptr;  // the node last positioned on, or the anchor
    // Owner words: a file list keeps the saved copies of its SHADOW and
    // RSTACK control blocks here.
    RecordList* shadow_saved = nullptr;
    RecordList* rstack_saved = nullptr;
    std::int16_t status = 0;
    std::int16_t length = 0;
    std::int16_t count = 0;
    std::int16_t width = 0;
    std::int16_t max_records = 0;
    // 0 at the anchor after open, clear or a failed seek; count + 1 at the
    // anchor after the last record was read or deleted (on a full list that
    // wraps, so at the anchor any value other than 0 means count + 1).
    std::int16_t cursor_number = 0;
    std::int16_t modified = 0;
    std::int16_t keep_blanks = 0;  // for a file list: the file kind, 0 text, 2 binary
    std::int16_t selected = 0;     // for a file list: its load flags (boxpainter/file_io.h)
    ViewState view;

    FileKind file_kind() const { return static_cast<FileKind>(keep_blanks); }
};

void list_open(RecordList& list);
void list_close(RecordList& list);
void list_seek(RecordList& list);
void list_insert(RecordList& list, fullscreen::CBuf buffer);
void list_delete(RecordList& list);
void list_read(RecordList& list, fullscreen::Buf buffer);
void list_write(RecordList& list, fullscreen::CBuf buffer);
void list_length(RecordList& list);
void list_clear(RecordList& list);
// Appends the bytes cut into records of `width` bytes, the last one shorter
// where the bytes run out, each as list_write with status 0 would append
// it. Status kListOk, or that of the append that stopped; length that of
// the last record appended.
void list_append_records(RecordList& list, fullscreen::CBuf bytes, int width);

// Beside its bytes each record keeps a line end code (fullscreen/host_form.h:
// a file list's line as it ended on the disk), outside the record. A record
// that list_insert or an append makes has 0, a record that list_write
// replaces keeps its code.
//
// The code of the record that the last list_read delivered.
std::int16_t list_read_end(const RecordList& list);
// Gives the record at the cursor its code: the one the last list_insert or
// list_write wrote, or list_seek found.
void list_set_end(RecordList& list, std::int16_t end);

// Appends `length` bytes of the buffer as list_write with status 0 does,
// as a line that a file's read delivered: a text list's record does not
// hold the blanks the line ends in, but keeps their count beside it until
// the record is first written or shifted, and list_each_record delivers
// them with it, so that a line nobody changed is saved as it was read.
void list_append_line(RecordList& list, fullscreen::CBuf buffer);
// True while record n is such a line, never written since: empty lines
// read from a file are, blank lines added past its end are not.
bool list_as_read(RecordList& list, int n);

// The bytes of records first..last moved one place along, as one stream:
// by an insertion `in` goes in before byte `pos` of record first, each
// record passes its last byte on to the start of the next, and the last
// byte of record last comes out; by a removal byte `pos` of record first
// comes out, each record takes the first byte of the next at its end, and
// `in` goes in at the end of record last. A record with no byte at the
// place (an empty one, or pos at the end of record first) passes the byte
// on as it is. Every record keeps its length and its line end.
enum class ShiftWay : std::uint8_t { insert, remove };
struct ListShift {
    int first = 0;
    int last = 0;
    int pos = 0;
    ShiftWay way = ShiftWay::insert;
    fullscreen::Byte in = 0;
    fullscreen::Byte out = 0;  // set by list_shift: the byte that came out
    // An insertion with `last` 0 runs through the records from first on
    // that hold at least min_length bytes, as list_run_end finds them, and
    // sets `last` to the end of that run; record first must be one of them.
    int min_length = 0;
};
// Records stored as they are move their bytes where they lie; packed ones
// are packed again. Status kListOk; kListNoRecord when first..last are not
// records or pos is outside record first; kListNoMemory with every record
// as it was.
void list_shift(RecordList& list, ListShift& shift);
// The same shift the other way: it takes back the one given.
ListShift list_shift_reversed(const ListShift& shift);
// The last record of the run from record `first` on whose records hold at
// least `length` bytes; first - 1 when record first is shorter or is none.
int list_run_end(RecordList& list, int first, int length);

// A change about to be made to a record of a watched list. A removal, a
// replacement and a new line end carry the record as it is before the
// change: its bytes as the list keeps them, and its code: the line end
// with the bits that tell how the bytes are stored. Given back through
// list_insert (a negative length) and list_set_end, or list_replace_packed,
// the record is what it was. A shift is told once it is made, with the
// byte that came out; list_shift of list_shift_reversed takes it back.
enum class RecordChangeKind : std::uint8_t { insert, remove, replace, end, shift };
struct RecordChange {
    RecordChangeKind kind;
    int number;
    fullscreen::CBuf packed;
    std::int16_t end;
    ListShift shift = {};
};

class ListRecorder {
  public:
    virtual void record(const RecordList& list, const RecordChange& change) = 0;

  protected:
    ~ListRecorder() = default;
};

// The recorder hears of every change to the list's records (the list is
// known by its anchor) until list_unwatch or list_close. A few lists at a
// time; false when no place is left.
bool list_watch(const RecordList& list, ListRecorder* recorder);
void list_unwatch(const RecordList& list);

// Record n as the list keeps it, for putting it back later: its bytes
// (valid until the list changes) and its code (see RecordChange); false
// when there is no record n. Leaves status and length as they were.
bool list_packed(RecordList& list, int n, fullscreen::CBuf& packed, std::int16_t& end);
// Every record in order, packed, with its line end; the list's cursor
// stays where it is, so a recorder may look while a change is under way.
void list_each_packed(const RecordList& list,
                      const std::function<void(fullscreen::CBuf packed, std::int16_t end)>& visit);
// The first `count` records in order, each with its line end, as they go
// to a file: as list_read would deliver them into `scratch`, followed by
// the blanks a line as read keeps beside it (list_append_line); a packed
// record unpacked there, one stored as it is straight from the list. The
// list's cursor stays where it is.
void list_each_record(const RecordList& list, int count, fullscreen::Buf scratch,
                      const std::function<void(fullscreen::CBuf bytes, std::int16_t end)>& visit);
// The first records of a list, taken out in runs: the bytes of as many
// whole records as a buffer holds, one after another, as list_read would
// deliver each. For writing a list out in large pieces, with no call per
// record; the list must not change while a gather goes on.
struct ListGather {
    fullscreen::BlockPtr node = nullptr;
    int left = 0;
};
ListGather list_gather_start(const RecordList& list, int count);
// The next records into `out` from its start; the bytes written, 0 once
// no record is left or the next is longer than `out`.
std::size_t list_gather(ListGather& at, fullscreen::Buf out);
// Record n replaced by bytes and code as list_packed gave them; status as
// for list_write.
void list_replace_packed(RecordList& list, int n, fullscreen::CBuf packed, std::int16_t end);

}  // namespace qel
