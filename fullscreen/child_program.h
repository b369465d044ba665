// Other programs started while the caller waits. The caller suspends the
// screen service around a child and resumes it afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fullscreen/fields.h"
#include "fullscreen/io_record.h"

namespace fullscreen {

// Runs the program named by `program` (up to its first blank), found along
// PATH without regard to case, with two arguments: `argument` up to its
// first blank (the host path when it names an existing DOS file) and the
// first two characters of `option`. The fields are left as they are. Keys
// waiting in the keyboard buffer go to the child, so they are dropped.
// Returns the child's exit code, or -1 when it could not be run.
int run_program(Buf program, Buf argument, Buf option);

// As run_program, with `words` (exactly as given) and then `argument` as
// the program's arguments, and no option. A program name ending in ".EXE"
// or ".COM" also finds the host program named without it, here and in
// run_program.
int run_program_on(Buf program, const std::vector<std::string>& words, Buf argument);

// An empty text (count <= 0) runs an interactive shell and waits for it:
// `status` is its exit code, or -1 when it could not be started. A text of
// more than 128 characters gives `status` -1 and error number 7 in `file`;
// any other text is refused with `status` -1 and error number 1.
void run_command(IoRecord& io, CBuf text, int off, std::int16_t count);

}  // namespace fullscreen
