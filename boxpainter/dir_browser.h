// The directory browser: the DIR list of a folder's entries matching a
// pattern, the full-screen grid the user picks from, and the framed name
// prompt that the browser and the menu ask for names with.
#pragma once

#include <cstdint>

#include "boxpainter/program_state.h"
#include "fullscreen/fields.h"

namespace qel {

// Marks in front of a directory entry: the parent, any other subfolder.
inline constexpr fullscreen::Byte kParentMark = 0x18;
inline constexpr fullscreen::Byte kFolderMark = 0x19;
inline constexpr int kDirListWidth = 80;

// Fills the closed or empty DIR list with the current directory's entries
// that match `pattern` (subfolders always), sorted; the pattern itself when
// nothing matches. `directory` becomes the current directory.
void build_dir_list(RecordList& dir, const TextField<kFileNameSize>& pattern,
                    TextField<kDirFieldSize>& directory);

// Grid order of the entries: the profile's directory setting.
inline constexpr int kRowOrder = 0;
inline constexpr int kColumnOrder = 1;
// Cells of 16 columns across the screen: 5 at 80 columns.
int grid_columns();
// Entry number (1 ... count) and grid position (1 ... count) in each other.
int entry_position(int entry, int count, int order);
int position_entry(int position, int count, int order);

// Runs the browser on the DIR list; the result in dir.status: '>' with the
// chosen name in program().file_name, '?' when a pattern, drive or folder
// was typed, '4' when the user left.
void browse(RecordList& dir);

// Flags of name_prompt and name_entry.
inline constexpr int kNameRequired = 1;
inline constexpr int kNameUpperCase = 2;
// The entry names a file or folder: a name part longer than 12 characters
// (after any drive and folders, before any option) is refused with a beep.
inline constexpr int kNameFile = 4;

// Frames `prompt` at (row, col) and a field box beside it, then lets the
// user edit the first `width` bytes of `field` (name_entry). The result is
// 0 when the user cancelled with Esc, else the key that ended the edit (13).
std::int16_t name_prompt(int row, int col, fullscreen::CBuf prompt, fullscreen::Buf field,
                         int width, int flags);
// The field part alone, for callers that draw their own frame: edits the
// field at (row, col) until it is acceptable. A blank field is refused with
// "Filename blank?" when a name is required; a ":" anywhere but in a lone
// drive ("A:") is refused without a word.
std::int16_t name_entry(int row, int col, fullscreen::Buf field, int width, int flags);

// Tries to open the name in program().name_field for reading in the
// current directory: 0 when it opens, else the failing status after
// "File not found!" has been shown.
std::int16_t check_file_exists();

}  // namespace qel
