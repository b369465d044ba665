// Find and change: the search and replacement strings, which live for the
// whole run across files, the two prompts, the search forwards and
// backwards (line by line in text files, across record boundaries in
// binary files, inside the box being edited), the replacement, taking it
// back, and the match shown in the highlight colours.
#pragma once

#include <array>
#include <cstdint>

#include "boxpainter/commands.h"
#include "fullscreen/fields.h"

namespace qel {

// The editor's command codes handled here.

inline constexpr int kFindFieldSize = 80;
using FindField = std::array<fullscreen::Byte, kFindFieldSize>;

struct FindState {
    FindState();
    FindField search;  // as searched: parsed and upper-cased
    std::int16_t search_length = 0;
    FindField search_entry;  // as typed, offered by the next prompt
    FindField replacement;   // parsed, case kept
    std::int16_t replacement_length = 0;
    FindField replacement_entry;
    std::int16_t used_length = 0;  // what the last replacement wrote
    std::array<fullscreen::Byte, 256> line_before;
    std::int16_t line_before_length = 0;
    FindField bytes_before;  // binary files: the bytes the last replacement overwrote
    // The last match or replacement: record, column and the length shown
    // in the highlight colours (0: nothing shown).
    std::int16_t match_record = 0, match_col = 0, match_length = 0;
    // Where change next goes on after a take back (the cursor may not
    // stand past the line's last column).
    std::int32_t resume_offset = 0;
};

// The process's find state.
FindState& find_state();

// Runs find command `command` (Command::find to take_back) on the current file. 0: done, the
// window is up to date; 1: nothing found, refused or nothing to search
// (find mode is then 0); -1: the window moved and must be drawn again.
// Esc at a prompt gives 0 with find mode 0.
std::int16_t find_command(Command command);

// The find commands as the editor loop runs them: the previous match back
// in its own colours, the find, the window drawn again when it moved, the
// new match in the highlight colours and the key-help line of the find
// mode. False when the command failed (the caller beeps).
bool find_and_show(Command command);

// Ends find mode before another command: the match back in its own
// colours and the normal key-help line.
void find_end();

}  // namespace qel
