/*
 * Gives each command its name as text and prints commands by that name. The names stand in a list
 * indexed by command number, and compile-time checks on its length and order hold it in step with
 * the enum. Printing goes through the same lookup and falls back to the bare number when there is
 * no name.
 */
#include "boxpainter/commands.h"

#include <array>
#include <ostream>

namespace qel {
namespace {

// The lookup goes by position alone; the command member is there so that the order can be checked
// at compile time.
struct Named {
    Command command;
    std::string_view name;
};

// A new command needs a row at the place of its number, and kCommandCount raised to match, or the
// build stops at one of the checks below.
constexpr Named kNames[] = {
    {Command::none, "none"},
    {Command::step_up, "step_up"},
    {Command::step_down, "step_down"},
    {Command::step_right, "step_right"},
    {Command::step_left, "step_left"},
    {Command::line_mode_single, "line_mode_single"},
    {Command::line_mode_double, "line_mode_double"},
    {Command::char_mode, "char_mode"},
    {Command::blank_mode, "blank_mode"},
    {Command::view_mode, "view_mode"},
    {Command::escape, "escape"},
    {Command::help, "help"},
    {Command::edit_text, "edit_text"},
    {Command::enter, "enter"},
    {Command::pick_character, "pick_character"},
    {Command::squeeze_up, "squeeze_up"},
    {Command::squeeze_down, "squeeze_down"},
    {Command::squeeze_right, "squeeze_right"},
    {Command::squeeze_left, "squeeze_left"},
    {Command::mark_up, "mark_up"},
    {Command::mark_down, "mark_down"},
    {Command::mark_right, "mark_right"},
    {Command::mark_left, "mark_left"},
    {Command::copy_to_buffer, "copy_to_buffer"},
    {Command::paste_from_buffer, "paste_from_buffer"},
    {Command::arrow_up, "arrow_up"},
    {Command::arrow_down, "arrow_down"},
    {Command::arrow_right, "arrow_right"},
    {Command::arrow_left, "arrow_left"},
    {Command::mark, "mark"},
    {Command::unmark, "unmark"},
    {Command::single_frame, "single_frame"},
    {Command::single_vertical, "single_vertical"},
    {Command::single_horizontal, "single_horizontal"},
    {Command::double_frame, "double_frame"},
    {Command::double_vertical, "double_vertical"},
    {Command::double_horizontal, "double_horizontal"},
    {Command::delete_char, "delete_char"},
    {Command::page_down, "page_down"},
    {Command::page_up, "page_up"},
    {Command::insert_toggle, "insert_toggle"},
    {Command::backspace, "backspace"},
    {Command::line_start, "line_start"},
    {Command::line_end, "line_end"},
    {Command::typed_char, "typed_char"},
    {Command::next_corner, "next_corner"},
    {Command::previous_corner, "previous_corner"},
    {Command::next_top_left, "next_top_left"},
    {Command::file_start, "file_start"},
    {Command::file_end, "file_end"},
    {Command::blank_to_line_end, "blank_to_line_end"},
    {Command::exit_and_save, "exit_and_save"},
    {Command::quit, "quit"},
    {Command::read_buffer, "read_buffer"},
    {Command::write_buffer, "write_buffer"},
    {Command::fill_region, "fill_region"},
    {Command::find, "find"},
    {Command::find_previous, "find_previous"},
    {Command::find_next, "find_next"},
    {Command::change, "change"},
    {Command::change_next, "change_next"},
    {Command::take_back, "take_back"},
    {Command::open_file, "open_file"},
    {Command::choose_dir, "choose_dir"},
    {Command::click, "click"},
    {Command::double_click, "double_click"},
    {Command::switch_mouse, "switch_mouse"},
    {Command::next_file, "next_file"},
    {Command::undo_squeeze, "undo_squeeze"},
    {Command::spare, "spare"},
    {Command::hand_to_editor, "hand_to_editor"},
    {Command::open_paste_buffer, "open_paste_buffer"},
    {Command::undelete, "undelete"},
    {Command::cut_to_buffer, "cut_to_buffer"},
    {Command::delete_line, "delete_line"},
    {Command::insert_line, "insert_line"},
    {Command::hex_view, "hex_view"},
    {Command::switch_file_kind, "switch_file_kind"},
    {Command::copy_line, "copy_line"},
    {Command::menu, "menu"},
    {Command::save_as, "save_as"},
    {Command::mark_page_up, "mark_page_up"},
    {Command::mark_page_down, "mark_page_down"},
    {Command::mark_to_line_end, "mark_to_line_end"},
    {Command::mark_to_line_start, "mark_to_line_start"},
    {Command::undo, "undo"},
    {Command::spare_shift_f12, "spare_shift_f12"},
    {Command::redo, "redo"},
};
// The order check looks at the first kCommandCount rows only, so a surplus row at the end would
// pass it; this comparison catches that.
static_assert(std::size(kNames) == kCommandCount);

// Row i must hold command i. If the rows for find_previous (57) and find_next (58) changed places,
// the loop would stop at i = 57, where it finds 58.
constexpr bool in_number_order() {
    for (int i = 0; i < kCommandCount; ++i) {
        if (code(kNames[i].command) != i) return false;
    }
    return true;
}
static_assert(in_number_order(), "kNames is indexed by the command's number");

}  // namespace

// A Command can hold any 16-bit number, for instance one made by a cast, so the range is tested
// before indexing: 87 gives "redo", while 88 and -1 give "unknown". The view points at a string
// literal and stays valid for the whole run.
std::string_view command_name(Command c) {
    const int n = code(c);
    return n >= 0 && n < kCommandCount ? kNames[n].name : "unknown";
}

std::ostream& operator<<(std::ostream& out, Command c) {
    // The text "unknown" doubles as the sign of a number outside the list, so no row may use it as
    // its name. Number 90 prints as "command 90", which still tells which value was met.
    if (command_name(c) == "unknown") return out << "command " << code(c);
    return out << command_name(c);
}

}  // namespace qel
