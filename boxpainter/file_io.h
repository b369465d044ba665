// Moving files between the disk and the line store: loading a file into its
// file list (or the paste buffer, for the name "PASTE"), saving it back with
// a backup, saving it under another name, and moving the paste buffer to and
// from a file.
//
// Saving never harms the file it replaces. The lines go into a temporary
// file beside it, which is synced and given the file's owner, group and
// permission bits. The previous version becomes the backup (name.BAK, after
// the file's own host name), made under a temporary name and renamed over
// the old backup; then the temporary file is renamed over the file, so the
// file's name holds the old or the new content at every moment. Where a
// rename would change the file's owner or cut a hard link, the file is
// rewritten in place instead, once its old content is safe in the backup.
// Only regular files are replaced: a folder, a FIFO or a device is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boxpainter/program_state.h"
#include "fullscreen/fields.h"

namespace qel {

// Status of a file list after load_file (a positive value n: n lines were
// longer than 256 bytes and were split).
inline constexpr std::int16_t kLoadOk = 0;
inline constexpr std::int16_t kLoadNoMemory = -5;      // the list is empty; the file is dropped
inline constexpr std::int16_t kLoadUnreadable = -6;    // the file exists but could not be read
inline constexpr std::int16_t kLoadTooManyLines = -7;  // only the first 32767 lines are loaded

// Load flags, kept in the file list's `selected` word (an owner word that
// no one else uses on a file list, and one that travels with the control
// block into the open-file record). They stop a save from replacing a file
// that the list does not hold in full.
//
// Bit 0: it could not be read; a save is refused while it still cannot.
inline constexpr std::int16_t kFileNotRead = 1;
// Bit 1: the list holds part of it; a save is refused while it exists.
inline constexpr std::int16_t kFileNotWhole = 2;
// Bits 2 and 3: loads that a save cannot give back byte for byte; the first
// save over the file warns instead of writing.
inline constexpr std::int16_t kFileSplitLines = 4;    // lines over 256 were split
inline constexpr std::int16_t kFileChangedBytes = 8;  // bytes a text file cannot keep
inline constexpr std::int16_t kLoadFlags =
    kFileNotRead | kFileNotWhole | kFileSplitLines | kFileChangedBytes;

// A text file's host form (fullscreen/host_form.h): found when the file is
// loaded, or the profile's choice for a new file, and kept beside the file
// list until the file is closed. Saves write it; 0 for a list that no load
// made.
std::int16_t host_form(const RecordList& list);
void set_host_form(const RecordList& list, std::int16_t form);

// Save modes.
inline constexpr int kSaveAs = 1;          // the file list to the name field's file
inline constexpr int kWritePaste = 2;      // the paste buffer to the name field's file
inline constexpr int kReadPaste = 3;       // the name field's file into the paste buffer
inline constexpr int kSaveWithBackup = 4;  // the file list to its own file, with a backup

// Results of save_file.
inline constexpr std::int16_t kSaveOk = 0;
inline constexpr std::int16_t kSaveCannotOpen = -1;  // the file (or the temporary) cannot be opened
inline constexpr std::int16_t kSaveIoFailed = -2;    // reading, writing or syncing failed
inline constexpr std::int16_t kSaveCannotReplace = -3;  // a rename failed; all was put back
inline constexpr std::int16_t kSaveNotAFile = -4;       // a folder, FIFO or device has the name
inline constexpr std::int16_t kSaveNoMemory = -5;       // the paste buffer ran out of memory
inline constexpr std::int16_t kSaveNotRead = -6;        // refused: the file could not be read
inline constexpr std::int16_t kSaveNotWhole = -7;     // refused: only part of the file is in memory
inline constexpr std::int16_t kSaveLineTooLong = -8;  // mode 3 stopped before a line over 256
inline constexpr std::int16_t kSaveBadMode = -9;
inline constexpr std::int16_t kSaveDiskFull = -10;  // the disk had no room for the file
inline constexpr std::int16_t kSaveTooLarge = -11;  // past the host's file-size limit
// Warnings: nothing was written, and a save that confirms the warning
// (confirm_bit in `confirmed`) goes ahead. The file's own name is checked,
// at a save with backup or a save under the name it was loaded from.
inline constexpr std::int16_t kSaveChangedOnDisk = -12;  // not what was loaded or last saved
inline constexpr std::int16_t kSaveReadOnly = -13;       // no write bit for the user
inline constexpr std::int16_t kSaveSplitsLines = -14;    // lines over 256 were split at load
inline constexpr std::int16_t kSaveChangesBytes = -15;   // the load changed bytes
bool is_save_warning(std::int16_t result);
int confirm_bit(std::int16_t warning);

// Loads the file `name` (blank-terminated) of the directory p.open_file.dir
// into `list`, as p.file_kind and p.file_width say; opens the file's
// SHADOW and RSTACK lists in p.shadow and p.rstack and keeps copies of their
// control blocks in list.shadow_saved and list.rstack_saved (null when no
// memory was left). The name goes into p.open_file.name. The result is in
// list.status. A list that already has companions must release them first.
void load_file(ProgramState& p, RecordList& list, fullscreen::CBuf name);

// Saves in the given mode; works on p.edit_list, p.pst, p.open_file.name and
// .dir, and p.name_field. Returns kSaveOk, the first warning not in
// `confirmed` (a set of confirm_bit), or one of the failure codes above;
// `modified` is never changed.
std::int16_t save_file(ProgramState& p, int mode, int confirmed = 0);

// Writes the lines of `list` as a save writes them into a new file of the
// DOS name `path`, readable and writable by its owner only; never replaces
// anything. Returns kSaveOk, kSaveCannotOpen (the name is taken or cannot be
// made), kSaveDiskFull or kSaveIoFailed; a file that could not be written
// whole is removed again.
std::int16_t write_new_file(RecordList& list, const std::string& path);
// The same into a file already open for writing, which is synced and
// closed; what was written stays when it fails.
std::int16_t write_list(RecordList& list, int handle);

// Writes `bytes` into the file `dos_path` as a save does: a temporary file
// beside it, synced and given the replaced file's owner and permissions,
// takes the name in one step (rewriting it in place where a rename would
// cut hard links or lose the owner). Returns a save result.
std::int16_t save_whole_file(const std::string& dos_path, std::string_view bytes);

// True when `name`, taken in p.open_file.dir as a load takes it, is a
// folder: a load would open an empty file in its place. The paste buffer's
// name never is.
bool names_a_folder(const ProgramState& p, fullscreen::CBuf name);

// The line the editor shows after loading a file with this status; empty
// when there is nothing to report.
std::string load_report(std::int16_t status);

// The line the editor shows when a save fails with this result, in the
// load report's place; empty for kSaveOk.
std::string save_report(std::int16_t result);

// The words of the menu's 20-character message field for a save in this
// mode that ended with this result; empty for kSaveOk.
std::string save_message(std::int16_t result, int mode);

// The companions of the current file: fetch copies the saved control blocks
// into p.shadow and p.rstack, store copies them back, release closes the
// lists and frees the saved copies (when the file is closed, or before it is
// loaded again).
void fetch_companions(ProgramState& p, const RecordList& list);
void store_companions(const ProgramState& p, RecordList& list);
void release_companions(ProgramState& p, RecordList& list);

}  // namespace qel
