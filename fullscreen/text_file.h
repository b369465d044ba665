// Text and binary files read and written line by line or record by record
// through a table of six slots. Callers talk through an I/O record: `status`
// carries the request in and the status code out, `file` the slot number,
// `length` the record length or the number of bytes.
#pragma once

#include "fullscreen/fields.h"
#include "fullscreen/host_form.h"
#include "fullscreen/io_record.h"

namespace fullscreen {

inline constexpr int kFileSlots = 6;
inline constexpr int kReadBufferSize = 64 * 1024;

// Status codes.
inline constexpr std::int16_t kFileOk = 0;
inline constexpr std::int16_t kFileFailed = -1;  // open or write failed, or a line too long
inline constexpr std::int16_t kFileNoSlot = -5;
inline constexpr std::int16_t kFileBadNumber = -8;
inline constexpr std::int16_t kFileEnd = 4;
inline constexpr std::int16_t kRawWrite = 4711;  // on entry to text_write

// Types and access, as status = type * 10 + access for text_open.
inline constexpr int kTypeText = 0;
inline constexpr int kTypeBinary = 2;
inline constexpr int kAccessRead = 1;
inline constexpr int kAccessWrite = 2;
inline constexpr int kAccessAppend = 3;
// Write to a file of one's own: created or truncated, but never through a
// symbolic link, nor a file with other names or another owner's
// (platform::disk::open_own_file).
inline constexpr int kAccessOwn = 4;

// The name is blank-terminated and upper-cased in place.
void text_open(IoRecord& io, Buf name);
void text_read(IoRecord& io, Buf buffer);
// A binary file's records many at a time: as text_read, with as many whole
// records as the buffer holds, up to 32767 bytes, the file's last record
// perhaps short. A text file's read is text_read's.
void text_read_records(IoRecord& io, Buf buffer);
// A text line needs two bytes of room behind it in the buffer for CR LF.
// `status` is -1 unless every byte was written.
void text_write(IoRecord& io, Buf buffer);
// Writes what has been written so far through to the disk: `status` 0, or
// -1 when the system cannot.
void text_flush(IoRecord& io);
void text_close(IoRecord& io);
void text_info(IoRecord& io);

// The host form of a text file (fullscreen/host_form.h) in `status`. A file
// opened for reading has the form found in it when it was opened: a UTF-8
// file is delivered as code page 437 bytes, a character to a byte, so the
// record length counts characters. A file opened for writing has
// kFormNew until text_set_form gives it another.
void text_form(IoRecord& io);
void text_set_form(IoRecord& io, std::int16_t form);

// What the reads of a text file met: in `status` the line end
// (fullscreen/host_form.h) that closed the line the last text_read
// delivered, kEndNone when the file or the record length ended it; in
// `length` how many bytes the reads have dropped so far, up to 32767 (a
// carriage return inside a line). With none dropped, the lines written
// with their own ends give the file back, but for a last Ctrl-Z.
void text_line_end(IoRecord& io);
// In `status`: 1 when the reads have dropped a Ctrl-Z (0x1A) that was the
// file's last byte, the DOS end-of-file mark; 0 when not.
void text_end_mark(IoRecord& io);

}  // namespace fullscreen
