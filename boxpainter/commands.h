// QEL's commands: what the command reader makes of a key or mouse event
// and what the editor loop dispatches. The numbers are fixed: key remaps,
// profiles and the stored per-file state carry them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace qel {

// Each command with the keys that give it (letters only outside edit mode).
enum class Command : std::int16_t {
    none = 0,                // no command
    step_up = 1,             // Up
    step_down = 2,           // Down
    step_right = 3,          // Right
    step_left = 4,           // Left
    line_mode_single = 5,    // "1"
    line_mode_double = 6,    // "2"
    char_mode = 7,           // "+": draws the character under the cursor
    blank_mode = 8,          // "-"
    view_mode = 9,           // "0"
    escape = 10,             // Esc, right click
    help = 11,               // F1
    edit_text = 12,          // E, Alt-E
    enter = 13,              // Enter
    pick_character = 14,     // A, Alt-A
    squeeze_up = 15,         // Alt-Up: squeezes or moves the marked block
    squeeze_down = 16,       // Alt-Down
    squeeze_right = 17,      // Alt-Right, ">"
    squeeze_left = 18,       // Alt-Left, "<"
    mark_up = 19,            // Shift-Up
    mark_down = 20,          // Shift-Down
    mark_right = 21,         // Shift-Right
    mark_left = 22,          // Shift-Left
    copy_to_buffer = 23,     // C, Alt-C
    paste_from_buffer = 24,  // P, Shift-F8
    arrow_up = 25,           // Ctrl-Up: an arrowhead, then a step
    arrow_down = 26,         // Ctrl-Down
    arrow_right = 27,        // Ctrl-Right
    arrow_left = 28,         // Ctrl-Left
    mark = 29,               // M, Alt-M
    unmark = 30,             // U, Alt-U
    single_frame = 31,       // b
    single_vertical = 32,    // v
    single_horizontal = 33,  // h
    double_frame = 34,       // B
    double_vertical = 35,    // V
    double_horizontal = 36,  // H
    delete_char = 37,        // Del
    page_down = 38,          // PgDn
    page_up = 39,            // PgUp
    insert_toggle = 40,      // Ins
    backspace = 41,          // Backspace
    line_start = 42,         // Home
    line_end = 43,           // End
    typed_char = 44,         // a character typed as text (editor().command_char)
    next_corner = 45,        // Tab
    previous_corner = 46,    // Shift-Tab
    next_top_left = 47,      // Ctrl-Tab
    file_start = 48,         // Ctrl-Home
    file_end = 49,           // Ctrl-End
    blank_to_line_end = 50,  // Alt-End
    exit_and_save = 51,      // F4
    quit = 52,               // Q, Alt-Q, F3
    read_buffer = 53,        // R, Alt-R
    write_buffer = 54,       // W, Alt-W
    fill_region = 55,        // F, Alt-F
    find = 56,               // F2
    find_previous = 57,
    find_next = 58,  // left Ctrl alone
    change = 59,     // Shift-F2
    change_next = 60,
    take_back = 61,           // Ctrl-Backspace
    open_file = 62,           // O, Alt-O
    choose_dir = 63,          // D, L, Alt-D, Alt-L
    click = 64,               // mouse click
    double_click = 65,        // mouse double click
    switch_mouse = 66,        // Shift-F5
    next_file = 67,           // N, Alt-N, F12
    undo_squeeze = 68,        // F9
    spare = 69,               // no key gives it
    hand_to_editor = 70,      // T, Alt-T
    open_paste_buffer = 71,   // I, Alt-I
    undelete = 72,            // F8
    cut_to_buffer = 73,       // X, Alt-X
    delete_line = 74,         // F7
    insert_line = 75,         // F5
    hex_view = 76,            // Alt-H
    switch_file_kind = 77,    // Alt-B
    copy_line = 78,           // F6
    menu = 79,                // F10
    save_as = 80,             // S, Alt-S
    mark_page_up = 81,        // Shift-PgUp
    mark_page_down = 82,      // Shift-PgDn
    mark_to_line_end = 83,    // Shift-End
    mark_to_line_start = 84,  // Shift-Home
    undo = 85,                // Ctrl-Z
    spare_shift_f12 = 86,     // Shift-F12: no action
    redo = 87,                // Alt-Z
};

inline constexpr int kCommandCount = 88;

// The command's number, for the interfaces that take one.
constexpr int code(Command c) {
    return static_cast<int>(c);
}

// Whether c is one of lo to hi, in number order.
constexpr bool between(Command c, Command lo, Command hi) {
    return code(c) >= code(lo) && code(c) <= code(hi);
}

// The command's name as the enum spells it; "unknown" outside 0 to 87.
std::string_view command_name(Command c);
// Prints the name, so that a failed comparison of commands reads.
std::ostream& operator<<(std::ostream& out, Command c);

}  // namespace qel
