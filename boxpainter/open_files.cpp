// The MEM list of open files: one 222-byte record per file, the name in its
// first bytes, the file list's control block and the directory behind it.
#include <array>
#include <cstring>

#include "boxpainter/program_state.h"

namespace qel {
namespace {

using Record = std::array<fullscreen::Byte, kOpenFileRecordLength>;

// Offset 13 gives the control block no useful alignment, so it has to be moved with memcpy, never
// read through a cast pointer.
constexpr std::size_t kListOffset = kFileNameSize;
constexpr std::size_t kDirOffset = kListOffset + sizeof(RecordList);
static_assert(kDirOffset + kDirFieldSize <= kOpenFileRecordLength,
              "the control block no longer fits an open-file record");
// Copying the block byte by byte is defined only for a trivially copyable type. Its anchor pointer
// is copied as it stands, not what it points to.
static_assert(std::is_trivially_copyable_v<RecordList>);

// Twelve bytes hold the longest 8.3 name, so the field's thirteenth byte plays no part in a match.
constexpr int kCompared = 12;

Record to_record(const OpenFile& file) {
    Record r;
    // The blanks also cover the bytes behind the directory, which no memcpy below writes.
    r.fill(' ');
    std::memcpy(r.data(), file.name.data(), kFileNameSize);
    std::memcpy(r.data() + kListOffset, &file.list, sizeof(RecordList));
    std::memcpy(r.data() + kDirOffset, file.dir.data(), kDirFieldSize);
    return r;
}

OpenFile from_record(const Record& r) {
    OpenFile file;
    std::memcpy(file.name.data(), r.data(), kFileNameSize);
    std::memcpy(&file.list, r.data() + kListOffset, sizeof(RecordList));
    std::memcpy(file.dir.data(), r.data() + kDirOffset, kDirFieldSize);
    return file;
}

// MEM trims trailing blanks; a record reads back padded to its full length.
Record read_record(RecordList& mem, std::int16_t number) {
    Record r;
    r.fill(' ');
    mem.status = number;
    list_read(mem, r);
    return r;
}

}  // namespace

// A match moves to the front of MEM and into p.open_file. mem.status reports the outcome: 0 when
// found, 1 when not.
void find_open_file(ProgramState& p, fullscreen::CBuf name) {
    RecordList& mem = p.mem;
    for (int n = 1; n <= mem.count; ++n) {
        Record r = read_record(mem, static_cast<std::int16_t>(n));
        if (fullscreen::field_compare(r, 0, name, 0, kCompared) != 0) continue;
        // status carries the record number into a list call, so it is set anew before the delete
        // and again before the insert.
        mem.status = static_cast<std::int16_t>(n);
        list_delete(mem);
        mem.status = 1;
        mem.length = kOpenFileRecordLength;
        list_insert(mem, r);
        p.open_file = from_record(r);
        mem.status = 0;
        return;
    }
    mem.status = 1;
}

void remember_open_file(ProgramState& p) {
    const Record r = to_record(p.open_file);
    p.mem.status = 1;
    p.mem.length = kOpenFileRecordLength;
    list_insert(p.mem, r);
}

// Removes record 1, so the file to forget must be at the front, where find_open_file and
// remember_open_file put it.
void forget_open_file(ProgramState& p) {
    p.mem.status = 1;
    list_delete(p.mem);
}

OpenFile open_file_at(ProgramState& p, int n) {
    return from_record(read_record(p.mem, static_cast<std::int16_t>(n)));
}

// Overwrites record 1 under the same condition; with another file in front, that file's entry
// would be lost.
void update_open_file(ProgramState& p) {
    const Record r = to_record(p.open_file);
    p.mem.status = 1;
    p.mem.length = kOpenFileRecordLength;
    list_write(p.mem, r);
}

}  // namespace qel
