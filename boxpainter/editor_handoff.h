// Handing the text, or the marked part of it, to an external editor through
// the file "QELVDE.TMP" in the current directory, and taking the edited
// lines back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

// Results of hand_to_editor.
inline constexpr std::int16_t kHandOffDone = 0;
inline constexpr std::int16_t kHandOffSurplus = 1;  // the block's surplus lines are in PST
inline constexpr std::int16_t kHandOffNoFile = -2;  // the file could not be made or read back

// What goes out: whole lines, or the columns of a block.
struct HandOffRange {
    int first_line = 1;
    int last_line = 0;
    int first_col = 1;
    int last_col = 0;
    int width = 72;
    bool block = false;
};

// The range of the current file as its view state gives it.
HandOffRange hand_off_range();

// The editor to run and the words it gets before the file's name.
struct EditorCommand {
    std::string program;
    std::vector<std::string> words;
    bool vde = false;  // the DOS editor: it gets "/A" and the file in code page 437
};

// The profile's E name when it gave one, else $VISUAL, else $EDITOR, else
// "vde". A name from the environment may carry words for the editor after
// it, split at blanks; the profile's name ends at its first blank.
EditorCommand chosen_editor();

// Hands the range to the editor and takes the lines back when the editor
// ended with 0 and wrote the file. An editor that cannot be started, a
// refused hand-off (a binary file, the hex view) and a file that cannot be
// taken back flag the command as failed; the text is then unchanged.
std::int16_t hand_to_editor();

}  // namespace qel
