// Block-oriented reading of files for QELMIX: 2048-byte blocks at aligned
// positions, a line index so any line can be reached, two slots. A read
// error is fatal: it prints the error report and ends the program with 16.
#pragma once

#include "fullscreen/fields.h"
#include "fullscreen/io_record.h"

namespace fullscreen {

inline constexpr int kDaSlots = 2;
inline constexpr int kDaBlockSize = 2048;
inline constexpr int kDaErrorExit = 16;

// On entry status = type * 10 + access (access 1 only), length = record
// length. On success status is 0, or for a text file the number of lines;
// length is the record length in force (72 when classified as binary).
void da_open(IoRecord& io, CBuf name);
// status = line number on entry (values below 1 count as 1); 0 or 1 (no such line).
void da_seek(IoRecord& io);
void da_read(IoRecord& io, Buf buffer);
void da_close(IoRecord& io);

}  // namespace fullscreen
