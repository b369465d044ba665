/*
 * Turns the next key press or mouse event into one Command for the caller. Rows pairing a key with
 * a command are spread at compile time into 256-entry tables, so a key lookup is a single index.
 * read_command first hands out steps still owed from editor().mouse_path and reads a new event
 * only when none are left. A mouse movement is thus delivered as a run of single-step commands,
 * one per call, the same ones the arrow keys give. The command that switches the mouse is carried
 * out here and is not returned.
 */
#include "boxpainter/command_reader.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "boxpainter/editor_state.h"
#include "fullscreen/fields.h"
#include "fullscreen/key_input.h"
#include "fullscreen/key_numbers.h"
#include "fullscreen/screen_service.h"

namespace qel {
namespace {

using C = Command;
using namespace fullscreen::key;

// The key is used as it stands as an index into a 256-entry KeyTable, so it has to lie in 0 to
// 255.
struct KeyCommand {
    Number key;
    Command command;
};

// Special keys (kind 1) by key number; every other number gives none.
constexpr KeyCommand kSpecialKeys[] = {
    {kUp, C::step_up},
    {kDown, C::step_down},
    {kRight, C::step_right},
    {kLeft, C::step_left},
    {kEsc, C::escape},
    {kTab, C::next_corner},
    {kLeftCtrlAlone, C::find_next},
    {kRightCtrlAlone, C::enter},
    {kBackspace, C::backspace},
    {kShiftTab, C::previous_corner},
    {kAltQ, C::quit},
    {kAltW, C::write_buffer},
    {kAltE, C::edit_text},
    {kAltR, C::read_buffer},
    {kAltT, C::hand_to_editor},
    {kAltU, C::unmark},
    {kAltI, C::open_paste_buffer},
    {kAltO, C::open_file},
    {kEnter, C::enter},
    {kKeypadEnter, C::enter},
    {kAltA, C::pick_character},
    {kAltS, C::save_as},
    {kAltD, C::choose_dir},
    {kAltF, C::fill_region},
    {kAltH, C::hex_view},
    {kAltL, C::choose_dir},
    {kAltZ, C::redo},
    {kAltX, C::cut_to_buffer},
    {kAltC, C::copy_to_buffer},
    {kAltB, C::switch_file_kind},
    {kAltN, C::next_file},
    {kAltM, C::mark},
    {kF1, C::help},
    {kF2, C::find},
    {kF3, C::quit},
    {kF4, C::exit_and_save},
    {kF5, C::insert_line},
    {kF6, C::copy_line},
    {kF7, C::delete_line},
    {kF8, C::undelete},
    {kF9, C::undo_squeeze},
    {kF10, C::menu},
    {kHome, C::line_start},
    {kPgUp, C::page_up},
    {kEnd, C::line_end},
    {kPgDn, C::page_down},
    {kIns, C::insert_toggle},
    {kDel, C::delete_char},
    {kShiftF2, C::change},
    {kShiftF5, C::switch_mouse},
    {kShiftF6, C::copy_to_buffer},
    {kShiftF7, C::cut_to_buffer},
    {kShiftF8, C::paste_from_buffer},
    {kShiftF9, C::write_buffer},
    {kShiftF10, C::read_buffer},
    {kCtrlLeft, C::arrow_left},
    {kCtrlRight, C::arrow_right},
    {kCtrlEnd, C::file_end},
    {kCtrlHome, C::file_start},
    {kCtrlBackspace, C::take_back},
    {kF11, C::enter},
    {kF12, C::next_file},
    {kShiftF11, C::fill_region},
    {kShiftF12, C::spare_shift_f12},
    {kCtrlUp, C::arrow_up},
    {kCtrlDown, C::arrow_down},
    {kCtrlTab, C::next_top_left},
    {kAltUp, C::squeeze_up},
    {kAltLeft, C::squeeze_left},
    {kAltRight, C::squeeze_right},
    {kAltEnd, C::blank_to_line_end},
    {kAltDown, C::squeeze_down},
    {kShiftUp, C::mark_up},
    {kShiftLeft, C::mark_left},
    {kShiftRight, C::mark_right},
    {kShiftHome, C::mark_to_line_start},
    {kShiftEnd, C::mark_to_line_end},
    {kShiftDown, C::mark_down},
    {kShiftPgUp, C::mark_page_up},
    {kShiftPgDn, C::mark_page_down},
};

// Ctrl with a letter (kind 2), by control code; the others give none.
constexpr KeyCommand kCtrlKeys[] = {
    {ctrl('A'), C::pick_character}, {ctrl('C'), C::copy_to_buffer},
    {ctrl('D'), C::choose_dir},     {ctrl('E'), C::edit_text},
    {ctrl('F'), C::fill_region},    {ctrl('I'), C::open_paste_buffer},
    {ctrl('L'), C::choose_dir},     {ctrl('M'), C::mark},
    {ctrl('N'), C::next_file},      {ctrl('O'), C::open_file},
    {ctrl('Q'), C::quit},           {ctrl('R'), C::read_buffer},
    {ctrl('S'), C::save_as},        {ctrl('T'), C::hand_to_editor},
    {ctrl('U'), C::unmark},         {ctrl('V'), C::paste_from_buffer},
    {ctrl('W'), C::write_buffer},   {ctrl('X'), C::cut_to_buffer},
    {ctrl('Y'), C::delete_line},    {ctrl('Z'), C::undo},
};

// Letters outside edit mode. The six line letters keep their case; every
// other character is looked up upper-cased.
constexpr KeyCommand kLetterKeys[] = {
    {'b', C::single_frame},
    {'v', C::single_vertical},
    {'h', C::single_horizontal},
    {'B', C::double_frame},
    {'V', C::double_vertical},
    {'H', C::double_horizontal},
    {'1', C::line_mode_single},
    {'2', C::line_mode_double},
    {'+', C::char_mode},
    {'-', C::blank_mode},
    {'0', C::view_mode},
    {'Q', C::quit},
    {'E', C::edit_text},
    {'X', C::cut_to_buffer},
    {'A', C::pick_character},
    {'R', C::read_buffer},
    {'W', C::write_buffer},
    {'>', C::squeeze_right},
    {'<', C::squeeze_left},
    {'M', C::mark},
    {'U', C::unmark},
    {'C', C::copy_to_buffer},
    {'P', C::paste_from_buffer},
    {'O', C::open_file},
    {'F', C::fill_region},
    {'N', C::next_file},
    {'L', C::choose_dir},
    {'T', C::hand_to_editor},
    {'I', C::open_paste_buffer},
    {'S', C::save_as},
    {'D', C::choose_dir},
};

using KeyTable = std::array<Command, 256>;

template <std::size_t N>
constexpr KeyTable by_key(const KeyCommand (&rows)[N]) {
    // Value-initialising fills the table with command 0, which is Command::none, so a key without
    // a row gives no command. If two rows name the same key, the later one wins.
    KeyTable t{};
    for (const KeyCommand& row : rows) t[row.key] = row.command;
    return t;
}
constexpr KeyTable kSpecialTable = by_key(kSpecialKeys);
constexpr KeyTable kCtrlTable = by_key(kCtrlKeys);
constexpr KeyTable kLetterTable = by_key(kLetterKeys);

// The letters whose case matters.
bool line_letter(int ch) {
    return std::string_view("bvhBVH").find(static_cast<char>(ch)) != std::string_view::npos;
}

// The line letters are tested before the case is changed, since 'b' and 'B' are different
// commands. Any other letter is raised first: 'q' becomes 'Q' and gives quit. A character that
// only turns into a line letter by the change gives none, so it cannot draw a line by accident.
Command letter_command(int ch) {
    if (line_letter(ch)) return kLetterTable[ch];
    std::array<fullscreen::Byte, 1> c = {static_cast<fullscreen::Byte>(ch)};
    fullscreen::field_case(c, 0, 1, 2);
    return line_letter(c[0]) ? C::none : kLetterTable[c[0]];
}

// The next step of a mouse path: the rows first, then the columns; moves,
// or the Shift moves of a left drag or the Alt moves of a right drag.
Command path_step() {
    // Call this only while steps is above 0. The count starts as the row distance plus the column
    // distance, so it reaches 0 just as the target is reached. From row 5, column 10 to row 3,
    // column 11 it is 3: up, up, right.
    MousePath& m = editor().mouse_path;
    --m.steps;
    Command step;
    if (m.row != m.target_row) {
        step = m.row > m.target_row ? C::step_up : C::step_down;
        // The path keeps its own position and does not ask for the cursor again, so the steps
        // handed out do not depend on what the caller did with the earlier ones.
        m.row = static_cast<std::int16_t>(m.row + (step == C::step_up ? -1 : 1));
    } else {
        step = m.col < m.target_col ? C::step_right : C::step_left;
        m.col = static_cast<std::int16_t>(m.col + (step == C::step_right ? 1 : -1));
    }
    // The offset moves the step into the matching Shift or Alt group: step_right is 3, so a left
    // drag gives 3 + 18 = 21, mark_right, and a right drag 3 + 14 = 17, squeeze_right.
    return static_cast<Command>(code(step) + m.offset);
}

// One offset serves all four directions only because the step, mark and squeeze commands each run
// in the order up, down, right, left. Keep that order if the commands are ever renumbered.
constexpr int kShiftMoves = code(C::mark_up) - code(C::step_up);
constexpr int kAltMoves = code(C::squeeze_up) - code(C::step_up);
static_assert(kShiftMoves == 18 && kAltMoves == 14);

// Overwrites the whole path, starting from where the cursor is now. A target on the cursor's own
// cell leaves steps at 0, which the callers take as nothing to do.
void start_path(int kind, int row, int col) {
    MousePath& m = editor().mouse_path;
    const auto [cur_row, cur_col, type] = fullscreen::cursor_position();
    m.target_row = static_cast<std::int16_t>(row);
    m.target_col = static_cast<std::int16_t>(col);
    m.row = cur_row;
    m.col = cur_col;
    m.steps = static_cast<std::int16_t>(std::abs(row - cur_row) + std::abs(col - cur_col));
    m.offset = static_cast<std::int16_t>(kind == fullscreen::kKindLeftDrag    ? kShiftMoves
                                         : kind == fullscreen::kKindRightDrag ? kAltMoves
                                                                              : 0);
}

// Shift-F5: start the mouse, or switch it on or off.
void switch_mouse() {
    // No buttons on record is taken to mean that the mouse has not been started, so this is tested
    // before the on or off state.
    if (fullscreen::setting(fullscreen::Setting::mouse_buttons) == 0) {
        fullscreen::start_mouse();
    } else if (fullscreen::setting(fullscreen::Setting::mouse_on) != 0) {
        fullscreen::disable_mouse();
    } else {
        fullscreen::enable_mouse();
    }
}

// These are the kinds for which mouse_command returns a command of its own without starting a
// path. Keep the two in step: read_command uses this to tell a press from the first step of a
// path.
bool is_press(int kind) {
    return kind == fullscreen::kKindClick || kind == fullscreen::kKindRightClick ||
           kind == fullscreen::kKindDoubleClick;
}

Command mouse_command(int kind, int row, int col) {
    switch (kind) {
        case fullscreen::kKindClick:
            return C::click;
        case fullscreen::kKindRightClick:
            return C::escape;
        case fullscreen::kKindDoubleClick:
            return C::double_click;
        default:
            break;
    }
    start_path(kind, row, col);
    // The first step is returned at once, so a path of three steps leaves two for the next calls
    // of read_command.
    return editor().mouse_path.steps > 0 ? path_step() : C::none;
}

Command key_command(int kind, int key) {
    EditorState& e = editor();
    switch (kind) {
        case fullscreen::kKindSpecial:
            // The cast keeps the index within the 256 entries whatever number arrives.
            return kSpecialTable[static_cast<std::uint8_t>(key)];
        case fullscreen::kKindCtrl:
            return key >= ctrl('A') && key <= ctrl('Z') ? kCtrlTable[key] : C::none;
        default:
            break;
    }
    // In edit mode, or while letters are not commands, the character is text: its low byte goes to
    // command_char and the caller gets typed_char. Special and Ctrl keys were dealt with above, so
    // they work as commands in either case.
    if (view().mode == kModeEdit || e.letters_are_commands == 0) {
        e.command_char = static_cast<std::int16_t>(key & 0xFF);
        return C::typed_char;
    }
    return letter_command(key & 0xFF);
}

}  // namespace

Command read_command() {
    EditorState& e = editor();
    e.mouse_path.stepped = false;
    for (;;) {
        // Owed steps come before any new event, so a key pressed during a path is not read until
        // the path has run out. The stepped flag tells the caller that the command came from a
        // path and not from a key or a press.
        if (e.mouse_path.steps > 0) {
            e.mouse_path.stepped = true;
            return e.command = path_step();
        }
        std::int16_t kind = 0, key = 0, col = 0;
        fullscreen::read_event(kind, key, col);
        if (kind < 0) {
            // A negative kind is a mouse event, and the second value read is then its row, not a
            // key.
            e.command = mouse_command(kind, key, col);
            // A mouse event on the cursor's own cell has no step to give, so the loop waits for
            // the next event. A key without a command is different: it does return, with none.
            if (e.command == C::none && e.mouse_path.steps == 0) continue;
            e.mouse_path.stepped = !is_press(kind);
            return e.command;
        }
        e.command = key_command(kind, key);
        if (e.command != C::switch_mouse) return e.command;
        switch_mouse();
    }
}

}  // namespace qel
