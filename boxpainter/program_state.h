// QEL's program-wide state: the command-line argument, the directories and
// names the browser and the editor hand back and forth, the program state
// word, the current open file and the program-wide record lists.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "boxpainter/record_list.h"
#include "fullscreen/fields.h"

namespace qel {

// A blank-padded field with the length of its text.
template <std::size_t N>
struct TextField {
    std::array<fullscreen::Byte, N> bytes;
    std::int16_t length = 0;

    TextField() { bytes.fill(' '); }
    void set(std::string_view text) {
        bytes.fill(' ');
        fullscreen::field_move(bytes, 0, fullscreen::as_bytes(text), 0,
                               static_cast<std::int16_t>(text.size()));
        length = static_cast<std::int16_t>(std::min(text.size(), N));
    }
    std::string_view view() const {
        return {reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::size_t>(std::clamp<int>(length, 0, N))};
    }
};

inline constexpr int kOpenFileRecordLength = 222;
inline constexpr int kDirFieldSize = 113;
inline constexpr int kFileNameSize = 13;

// One open file: its name, its file list's control block by value, its
// directory. Stored in MEM as one record of 222 bytes.
struct OpenFile {
    std::array<fullscreen::Byte, kFileNameSize> name;
    RecordList list;
    std::array<fullscreen::Byte, kDirFieldSize> dir;

    OpenFile() {
        name.fill(' ');
        dir.fill(' ');
    }
};

// Program states.
inline constexpr std::int16_t kStateBrowse = '?';
inline constexpr std::int16_t kStateOpen = '>';
inline constexpr std::int16_t kStateClose = '4';
inline constexpr std::int16_t kStateNext = 'C';

// File kinds.
inline constexpr std::int16_t kTextFile = static_cast<std::int16_t>(FileKind::text);
inline constexpr std::int16_t kBinaryFile = static_cast<std::int16_t>(FileKind::binary);

struct ProgramState {
    TextField<80> argument;
    TextField<kDirFieldSize> start_dir;
    TextField<kDirFieldSize> arg_dir;
    TextField<kFileNameSize> file_name;
    TextField<kFileNameSize> list_pattern;
    TextField<kFileNameSize> wanted_pattern;
    std::array<fullscreen::Byte, 12> paste_file_name{};
    std::int16_t state = 0;
    std::int16_t file_kind = kTextFile;
    std::int16_t file_width = 256;
    std::int16_t profile_found = 0;
    std::array<fullscreen::Byte, kDirFieldSize> saved_dir{};  // first word 0: nothing to go back to
    OpenFile open_file;

    // The editor's working copy of the current file list and the program's
    // two companion control blocks, SHADOW and RSTACK of the current file.
    RecordList edit_list;
    RecordList shadow;
    RecordList rstack;
    // The menu's name field: a plain name of up to 12 characters, blank-padded.
    std::array<fullscreen::Byte, 80> name_field{};

    RecordList mem;  // open files, the most recently edited first
    RecordList pst;  // the paste buffer
    RecordList del;  // deleted lines, newest first
    RecordList hlp;  // the help text
    RecordList dir;  // the directory browser's entries
};

enum class StartResult { usage_shown, ready };

// Start-up up to the screen: remembers the starting directory, reads the
// command line (printing the usage for "?"), decides what to show first,
// finds the profile and opens the program-wide lists.
StartResult start_up(ProgramState& p);
// The lines `qel ?` prints.
std::span<const std::string_view> usage_lines();
// Closes the program-wide lists and returns to the starting directory.
void shut_down(ProgramState& p);

void parse_option(ProgramState& p, fullscreen::Buf name, std::int16_t& length);
void analyse_name(ProgramState& p, std::int16_t& state);
void enter_dir(ProgramState& p, fullscreen::CBuf directory);
void leave_dir(ProgramState& p);
// The current drive and directory into `dir`, blanks after it: a root is
// shorter than what the field held before.
void take_current_dir(TextField<kDirFieldSize>& dir);

void find_open_file(ProgramState& p, fullscreen::CBuf name);
void remember_open_file(ProgramState& p);
void forget_open_file(ProgramState& p);
void update_open_file(ProgramState& p);
// Record n (from 1) of MEM.
OpenFile open_file_at(ProgramState& p, int n);

}  // namespace qel
