// The DOS services that take or deliver blank-terminated fields: directories,
// drives, directory search, path names, the program's folder, command-line
// words, environment values, file time stamps and console output.
// Unless said otherwise `status` is 0 on success and -1 on failure, and
// `length` is the length of what was delivered.
#pragma once

#include <cstdint>

#include "fullscreen/fields.h"
#include "fullscreen/io_record.h"

namespace fullscreen {

struct FileStamp {
    int error = 0;  // DOS error code, 0 on success
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};
FileStamp file_stamp(CBuf name);

void dir_current(IoRecord& io, Buf field);
void dir_change(IoRecord& io, CBuf name);
void drive_select(IoRecord& io, CBuf name);

// `status` 0 with the entry's name and a blank in `result`, 1 when there is
// no (further) entry. `is_dir` tells whether the entry is a directory.
void dir_first(IoRecord& io, Buf result, CBuf pattern, bool& is_dir);
void dir_next(IoRecord& io, Buf result, bool& is_dir);

// Returns the path's length + 1 (the position of its terminating blank).
int path_compose(Buf path, CBuf drive, CBuf dir, CBuf name, CBuf ext);
// Returns the path's length.
int path_split(CBuf path, Buf drive, Buf dir, Buf name, Buf ext);

int program_dir(Buf field);
int command_word(int n, Buf field);
int env_value(CBuf name, Buf field);
void console_line(CBuf buf, int off, std::int16_t count, int suppress);

}  // namespace fullscreen
