// The editor's program-wide state: the window geometry and where the cursor
// is on the screen, QEL's five colour pairs, and the words the editor loop
// and its commands share. The current file's own state is its view state,
// in the editor's working copy of the file list (ProgramState::edit_list).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iosfwd>

#include "boxpainter/commands.h"
#include "boxpainter/program_state.h"

namespace qel {

struct ColourPair {
    std::int16_t background = 0;
    std::int16_t foreground = 0;
};

// Colour pair numbers (1-based, as the drawing code names them).
inline constexpr int kPairText = 1;
inline constexpr int kPairTitle = 2;
inline constexpr int kPairMarked = 3;
inline constexpr int kPairName = 4;
inline constexpr int kPairMessage = 5;

// Find mode: what Tab, Shift-Tab and their like do after a find or change.
enum class FindMode : std::int16_t {
    none = 0,
    finding = 1,          // they find the next or previous match
    changing = 2,         // they change the next match or take the last change back
    after_take_back = 3,  // they change the next match
};
std::ostream& operator<<(std::ostream& out, FindMode mode);

struct MousePath {
    std::int16_t steps = 0;  // pending steps, 0 = none
    std::int16_t target_row = 0, target_col = 0;
    std::int16_t row = 0, col = 0;
    std::int16_t offset = 0;  // 0, 14 or 18
    bool stepped = false;     // the last command read was a step of the path
};

struct EditorState {
    // Window geometry, fixed at start: rows 2 to 24 of an 80x25 screen.
    std::int16_t win_top = 2;
    std::int16_t win_left = 1;
    std::int16_t win_rows = 23;
    std::int16_t win_cols = 80;
    // The cursor inside the window and on the screen (1-based).
    std::int16_t win_row = 1, win_col = 1;
    std::int16_t screen_row = 2, screen_col = 1;

    std::array<ColourPair, 5> pairs = {{{7, 0}, {1, 7}, {2, 15}, {1, 14}, {14, 1}}};

    Command command = Command::none;
    std::int16_t command_char = ' ';
    std::int16_t letters_are_commands = 1;
    std::int16_t dir_setting = 1;  // the browser's grid: 0 row order, 1 column order
    std::int16_t insert_on = 0;
    FindMode find_mode = FindMode::none;
    Command last_command = Command::none;
    // The save warnings that the last Alt-B showed; Alt-B again passes them.
    int kind_switch_confirmed = 0;
    std::int16_t saved_cursor_line = 0, saved_cursor_col = 0;
    std::int16_t saved_top_line = 0, saved_left_col = 0;
    MousePath mouse_path;
    std::int16_t hex_saved_cursor_type = 0;  // the cursor type before the hex view
    bool error = false;  // the command ends with a beep and the typed-ahead keys dropped
    // The field editor's last entry as typed, for prompts that offer it
    // again, and the length of what its parsing gave.
    std::array<fullscreen::Byte, 80> entry{};
    std::int16_t entry_length = 0;

    // Indicator state of the title line.
    fullscreen::Byte paste_char = 0xB2;
    fullscreen::Byte delete_char = '=';
    // The key-help texts of row 25, built once at start (build_key_help).
    std::array<fullscreen::Byte, 80> keys_drawing{};
    std::array<fullscreen::Byte, 80> keys_edit{};
    std::array<fullscreen::Byte, 80> keys_box_edit{};
};

// The process's program and editor state.
ProgramState& program();
EditorState& editor();
// The current file's list and view state: the editor's working copy.
inline RecordList& file_list() {
    return program().edit_list;
}
inline ViewState& view() {
    return program().edit_list.view;
}

// Whether a region is marked in the current file.
inline bool marked() {
    return view().mark_first_line != 0;
}
// Whether a cell, or the cursor, lies in the marked region; never when
// nothing is marked.
inline bool in_marked_region(int line, int col) {
    const ViewState& v = view();
    return marked() && line >= v.mark_first_line && line <= v.mark_last_line &&
           col >= v.mark_first_col && col <= v.mark_last_col;
}
inline bool cursor_in_marked_region() {
    return in_marked_region(view().cursor_line, view().cursor_col);
}

// A word of the 16-bit interfaces from wider arithmetic, clamped to its range.
inline std::int16_t to16(long value) {
    return static_cast<std::int16_t>(std::clamp<long>(value, -32768, 32767));
}

// Makes colour pair n (1 to 5) the current colour.
void use_pair(int n);

}  // namespace qel
