#include "boxpainter/editor_loop.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "boxpainter/blocks.h"
#include "boxpainter/box_drawing.h"
#include "boxpainter/command_reader.h"
#include "boxpainter/edit_history.h"
#include "boxpainter/edit_window.h"
#include "boxpainter/editor_handoff.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/emergency_copy.h"
#include "boxpainter/file_io.h"
#include "boxpainter/find_change.h"
#include "boxpainter/help_viewer.h"
#include "boxpainter/marking.h"
#include "boxpainter/menu.h"
#include "boxpainter/status_lines.h"
#include "boxpainter/typing.h"
#include "boxpainter/view_rules.h"
#include "fullscreen/fields.h"
#include "fullscreen/key_input.h"
#include "fullscreen/screen_service.h"

namespace qel {
namespace {

using C = Command;
// The program state that ends the editor run; empty while it goes on.
using ExitState = std::optional<std::int16_t>;

bool edit_mode() {
    return view().mode == kModeEdit;
}
bool drawing_mode() {
    return is_drawing_mode(view().mode);
}
bool binary_or_hex() {
    return file_list().file_kind() == FileKind::binary || view().hex_view == 1;
}
bool plain_text_edit() {
    return file_list().file_kind() == FileKind::text && view().hex_view == 0 &&
           view().box_edit == 0;
}

bool is_paste_file() {
    return fullscreen::field_compare(program().file_name.bytes, 0,
                                     fullscreen::as_bytes("PASTE        "), 0, 13) == 0;
}

void flag_error() {
    editor().error = true;
}

void redraw_window() {
    window_draw(view().top_line, editor().win_rows);
}

// A report over the window's first line, in the message colours, until
// the user answers with a key.
void show_report(const std::string& text) {
    std::array<fullscreen::Byte, 80> line;
    line.fill(' ');
    const auto n = static_cast<std::int16_t>(std::min(text.size(), line.size()));
    fullscreen::field_move(line, 0, fullscreen::as_bytes(text), 0, n);
    fullscreen::cursor_to(editor().win_top, editor().win_left);
    use_pair(kPairMessage);
    fullscreen::write_field(line, 0, n);
    fullscreen::read_input_byte();
    use_pair(kPairText);
}

void switch_hex_view();

// The window and the file's view take the screen's size, which may not be
// the one the view was left at (a file switched to, a resize); the dump
// view ends on a screen too narrow for it.
void fit_to_screen() {
    fit_window_to_screen();
    if (dump_view() && !dump_fits()) switch_hex_view();
    fit_view_to_window();
}

// Everything of the editor screen but the title.
void draw_below_title() {
    show_keys();
    redraw_window();
    set_limits();
    if (edit_mode()) show_edit();
    cursor_to_window();
    restore_cursor();
    show_indicator(0);
    show_position(view().cursor_line, view().cursor_col);
}

// The start of a run; a result when the run ends at once.
ExitState start_run() {
    EditorState& e = editor();
    e.insert_on = 0;
    e.find_mode = FindMode::none;
    fit_to_screen();
    show_title();
    const std::int16_t status = file_list().status;
    if (!load_report(status).empty()) {
        if (status == kListNoMemory) redraw_window();
        show_report(load_report(status));
        if (status == kListNoMemory) {
            list_close(file_list());
            return kStateClose;
        }
    }
    if (const std::string kept = take_emergency_report(); !kept.empty()) show_report(kept);
    draw_below_title();
    return std::nullopt;
}

// The whole editor screen for the screen's size, the cursor kept in view:
// at the start of a run and after the terminal took another size.
void draw_editor_screen() {
    fit_to_screen();
    fullscreen::clear_screen();
    show_title();
    draw_below_title();
}

// Leaving edit mode on Esc or quit: the cursor goes back where edit mode
// began on a box, and view mode takes over.
void leave_edit_mode() {
    ViewState& v = view();
    EditorState& e = editor();
    if (v.restore_pending == 1) {
        v.cursor_line = e.saved_cursor_line;
        v.cursor_col = e.saved_cursor_col;
        const std::int16_t top = v.top_line, left = v.left_col;
        v.top_line = e.saved_top_line;
        v.left_col = e.saved_left_col;
        // The window may have another size than when edit mode began.
        fit_view_to_window();
        if (v.top_line != top || v.left_col != left) redraw_window();
        cursor_to_window();
        show_position(v.cursor_line, v.cursor_col);
    }
    clear_edit();
    show_indicator(0);
    if (v.restore_pending == 1) {
        if (marked()) unmark_region();
        v.restore_pending = 0;
    }
    v.box_edit = 0;
    set_limits();
    v.mode = kModeView;
    show_keys();
    restore_cursor();
}

Command adapt_quit(Command c) {
    const ViewState& v = view();
    if (edit_mode()) {
        if (v.box_edit == 0 && marked()) return C::unmark;
        if (binary_or_hex()) return c;
        leave_edit_mode();
        return C::view_mode;
    }
    if (drawing_mode()) return C::view_mode;
    return marked() ? C::unmark : c;
}

bool in(Command c, std::initializer_list<Command> list) {
    for (Command x : list) {
        if (c == x) return true;
    }
    return false;
}

// The squeezes, the marking steps and the buffer's copy and paste.
bool block_command(Command c) {
    return between(c, C::squeeze_up, C::paste_from_buffer);
}

// The commands that edit mode keeps only in a plain text file, and those it drops.
Command adapt_for_mode(Command c) {
    if (edit_mode()) {
        const bool text_only = block_command(c) ||
                               in(c, {C::mark, C::unmark, C::undo_squeeze, C::open_paste_buffer,
                                      C::cut_to_buffer, C::spare_shift_f12}) ||
                               between(c, C::mark_page_up, C::mark_to_line_start);
        if (text_only && !plain_text_edit()) return C::none;
        if (between(c, C::line_mode_single, C::view_mode) || c == C::edit_text ||
            between(c, C::arrow_up, C::arrow_left) ||
            between(c, C::single_frame, C::double_horizontal) ||
            between(c, C::read_buffer, C::fill_region) || between(c, C::click, C::switch_mouse) ||
            c == C::spare) {
            return C::none;
        }
        return c;
    }
    if (in(c, {C::backspace, C::hex_view, C::switch_file_kind, C::spare_shift_f12})) return C::none;
    if (drawing_mode() && (block_command(c) || between(c, C::mark, C::delete_char) ||
                           in(c, {C::open_file, C::choose_dir}))) {
        return C::none;
    }
    return c;
}

// In find mode the corner keys and Alt-Up and Alt-Down go on with the find
// or the change.
Command adapt_for_find(Command c) {
    const FindMode mode = editor().find_mode;
    const bool forward = in(c, {C::next_corner, C::squeeze_down});
    const bool backward = in(c, {C::previous_corner, C::squeeze_up, C::next_top_left});
    if (mode == FindMode::finding) {
        if (forward) return C::find_next;
        if (backward) return C::find_previous;
    } else if (mode != FindMode::none) {
        if (forward || c == C::find_next) return C::change_next;
        if (mode == FindMode::changing && backward) return C::take_back;
    }
    return c;
}

// The run's result for the next file is the command's own number.
static_assert(kStateNext == code(C::next_file));

// The adaptation of a command to the mode and state, in its fixed order;
// a result when the run ends.
ExitState adapt(Command& c) {
    EditorState& e = editor();
    if (c == C::next_file) {
        if (program().mem.count >= 2) return kStateNext;
        c = C::none;
    }
    if (c == C::open_paste_buffer && is_paste_file()) c = C::quit;
    if (c == C::click || c == C::double_click) {
        c = edit_mode() ? C::escape : (c == C::click ? C::mark : C::edit_text);
    }
    if (c == C::edit_text && edit_mode()) c = C::escape;
    if (c == C::escape || c == C::quit) c = adapt_quit(c);
    if (c == C::squeeze_up || c == C::squeeze_down) {
        const bool jump = (view().mode == kModeView && !cursor_in_marked_region()) ||
                          (edit_mode() && view().box_edit == 0 && !cursor_in_marked_region()) ||
                          (edit_mode() && view().box_edit == 1);
        if (jump) c = c == C::squeeze_up ? C::previous_corner : C::next_corner;
    }
    c = adapt_for_mode(adapt_for_find(c));
    if (!between(c, C::find_previous, C::take_back)) find_end();
    const bool needs_inside =
        between(c, C::squeeze_up, C::squeeze_left) ||
        in(c, {C::single_vertical, C::single_horizontal, C::double_vertical, C::double_horizontal});
    if (needs_inside && !cursor_in_marked_region()) c = C::none;
    if (c != C::switch_file_kind || e.last_command != C::switch_file_kind)
        e.kind_switch_confirmed = 0;
    e.last_command = c;
    return std::nullopt;
}

// Moves the window, the least it takes, so that it shows the cursor.
void bring_cursor_into_window() {
    ViewState& v = view();
    const EditorState& e = editor();
    const int top = std::clamp<int>(v.top_line, v.cursor_line - e.win_rows + 1, v.cursor_line);
    const int left = std::clamp<int>(v.left_col, v.cursor_col - e.win_cols + 1, v.cursor_col);
    if (top == v.top_line && left == v.left_col) return;
    v.top_line = static_cast<std::int16_t>(std::max(top, 1));
    v.left_col = static_cast<std::int16_t>(std::max(left, 1));
    v.bottom_line = static_cast<std::int16_t>(v.top_line + e.win_rows - 1);
    v.right_col = static_cast<std::int16_t>(v.left_col + e.win_cols - 1);
    redraw_window();
}

// E on a box's top left corner: the box's inside is the region edited.
void box_from_corner(Command c) {
    ViewState& v = view();
    EditorState& e = editor();
    const CharResult under = char_at(v.cursor_line, v.cursor_col);
    const BoxArms arms = arms_of(under.ch);
    if (under.status != 0 || arms.down == 0 || arms.right == 0) return;
    v.mark_first_line = v.mark_last_line = v.cursor_line;
    v.mark_first_col = v.mark_last_col = v.cursor_col;
    // A box without an inside (two lines tall or two columns wide) has
    // nothing to edit: it is refused as a failed trace is.
    if (trace_box(/*lenient=*/true) != 0 || v.mark_last_line - v.mark_first_line < 2 ||
        v.mark_last_col - v.mark_first_col < 2) {
        v.mark_first_line = v.mark_last_line = v.mark_first_col = v.mark_last_col = 0;
        shadow_discard();
        flag_error();
        return;
    }
    v.box_edit = 1;
    ++v.mark_first_line;
    --v.mark_last_line;
    ++v.mark_first_col;
    --v.mark_last_col;
    if (c != C::edit_text) return;
    v.restore_pending = 1;
    e.saved_cursor_line = v.cursor_line;
    e.saved_cursor_col = v.cursor_col;
    e.saved_top_line = v.top_line;
    e.saved_left_col = v.left_col;
    window_draw(v.mark_first_line - 1, v.mark_last_line - v.mark_first_line + 3);
    ++v.cursor_line;
    ++v.cursor_col;
    // A corner on the window's last line or column: the inside is brought
    // into view.
    bring_cursor_into_window();
    cursor_to_window();
    cursor_step(0);
}

// E in the marked region or on the ring around it: the region is edited.
void box_from_region() {
    ViewState& v = view();
    if (!marked() || v.cursor_line < v.mark_first_line - 1 ||
        v.cursor_line > v.mark_last_line + 1 || v.cursor_col < v.mark_first_col - 1 ||
        v.cursor_col > v.mark_last_col + 1)
        return;
    v.box_edit = 1;
    if (cursor_in_marked_region()) return;
    v.cursor_line = std::clamp(v.cursor_line, v.mark_first_line, v.mark_last_line);
    v.cursor_col = std::clamp(v.cursor_col, v.mark_first_col, v.mark_last_col);
    // From the ring on the window's edge the step inward may leave it.
    bring_cursor_into_window();
    cursor_to_window();
    cursor_step(0);
    flag_error();
}

// E and T: edit the text, inside a box when the cursor is on its top left
// corner or at the marked region.
void edit_text(Command c) {
    ViewState& v = view();
    // The hex and binary views show records, not a drawing: T has nothing
    // to hand over there, and their lines hold no box to edit inside. A
    // refused T leaves the view and the mode as they were.
    const bool records = binary_or_hex();
    if (c == C::hand_to_editor && records) {
        flag_error();
        return;
    }
    v.mode = kModeEdit;
    v.box_edit = 0;
    v.restore_pending = 0;
    if (!records) {
        box_from_corner(c);
        if (v.box_edit == 0) box_from_region();
    }
    if (c == C::edit_text) {
        set_limits();
        show_edit();
        show_keys();
        restore_cursor();
        return;
    }
    const std::int16_t handed = hand_to_editor();
    v.mode = kModeView;
    v.box_edit = 0;
    set_limits();
    clear_edit();
    show_keys();
    show_indicator(handed == kHandOffSurplus ? 1 : 0);
}

void switch_hex_view() {
    ViewState& v = view();
    EditorState& e = editor();
    v.hex_view = static_cast<std::int16_t>(1 - v.hex_view);
    if (v.hex_view == 1) {
        if (file_list().width == 16) {
            v.lines_per_record = 1;
            v.hex_digit = 1;
        } else {
            v.lines_per_record = 4;
            v.cursor_line = static_cast<std::int16_t>((v.cursor_line - 1) * 4 + 1);
        }
        e.hex_saved_cursor_type = fullscreen::set_cursor_type(fullscreen::CursorType::block);
    } else {
        const int sub = (v.cursor_line - 1) % v.lines_per_record;
        e.win_row = static_cast<std::int16_t>(std::max(1, e.win_row - sub));
        v.cursor_line = static_cast<std::int16_t>((v.cursor_line - 1) / v.lines_per_record + 1);
        v.lines_per_record = 1;
        v.hex_digit = 0;
        if (e.hex_saved_cursor_type > 0) fullscreen::set_cursor_type(e.hex_saved_cursor_type);
    }
    v.top_line = static_cast<std::int16_t>(std::max(1, v.cursor_line - e.win_row + 1));
    v.bottom_line = static_cast<std::int16_t>(v.top_line + e.win_rows - 1);
    redraw_window();
    set_limits();
    show_edit();
    cursor_to_window();
    cursor_step(0);
}

// A save that failed is reported in words and the window drawn again; the
// file stays open and modified.
bool save_ok_or_report(std::int16_t result) {
    if (result == kSaveOk) return true;
    show_report(save_report(result));
    redraw_window();
    restore_cursor();
    flag_error();
    return false;
}

// Alt-B: the same file again as binary, or as text.
void switch_file_kind() {
    ProgramState& p = program();
    RecordList& list = file_list();
    if (list.modified != 0) {
        EditorState& e = editor();
        const std::int16_t result = save_file(p, 4, e.kind_switch_confirmed);
        e.kind_switch_confirmed |= confirm_bit(result);
        if (!save_ok_or_report(result)) return;
    }
    const std::int16_t hex = list.view.hex_view;
    release_companions(p, list);
    list_close(list);
    p.file_kind = list.file_kind() == FileKind::binary ? kTextFile : kBinaryFile;
    p.file_width = static_cast<std::int16_t>(p.file_kind == kBinaryFile ? 72 : 256);
    load_file(p, list, p.file_name.bytes);
    list.view.mode = kModeEdit;
    list.view.hex_view = hex;
    list.view.lines_per_record = static_cast<std::int16_t>(hex == 0 ? 1 : 4);
    set_limits();
    redraw_window();
    cursor_to_window();
    show_title();
    show_edit();
    show_position(view().cursor_line, view().cursor_col);
    restore_cursor();
}

bool inside_region(const ViewState& v) {
    return v.cursor_line >= v.mark_first_line && v.cursor_line <= v.mark_last_line &&
           v.cursor_col >= v.mark_first_col && v.cursor_col <= v.mark_last_col;
}

// Tab, Shift-Tab and Ctrl-Tab outside the hex and binary views. While a box
// is edited, a corner outside it is refused and the cursor stays, as for a
// step out of the box.
void jump_to_corner(Command c) {
    ViewState& v = view();
    const ViewState before = v;
    const std::int16_t top = v.top_line, left = v.left_col;
    if (next_corner(c) != 0) {
        flag_error();
        return;
    }
    const bool moved = v.top_line != top || v.left_col != left;
    if (v.box_edit == 1 && !inside_region(v)) {
        v = before;
        cursor_to_window();
        if (moved) redraw_window();
        restore_cursor();
        flag_error();
        return;
    }
    if (moved) redraw_window();
    cursor_step(0);
}

// The window shows the file as the history left it, the cursor where the
// change was.
void take_step(bool undo) {
    if (!(undo ? history_undo() : history_redo())) {
        flag_error();
        return;
    }
    ViewState& v = view();
    set_limits();
    if (position_allowed(v.cursor_line, v.cursor_col) != 0) {
        v.cursor_line =
            std::clamp<std::int16_t>(v.cursor_line, v.min_line, std::max(v.min_line, v.end_line));
        v.cursor_col = v.min_col;
    }
    bring_cursor_into_window();
    redraw_window();
    cursor_to_window();
    show_title();
    show_indicator(0);
    if (edit_mode()) show_edit();
    show_position(v.cursor_line, v.cursor_col);
    restore_cursor();
}

// The dispatch's handlers, by the commands they carry out. A handler gives
// a result when the run ends.
using Handler = ExitState (*)(Command);

// Runs F, with the command where it takes one; what F gives back does not
// end the run.
template <auto F>
ExitState go_on(Command c) {
    if constexpr (std::is_invocable_v<decltype(F), Command>) {
        F(c);
    } else {
        F();
    }
    return std::nullopt;
}

void type(Command c) {
    if (type_command(c) != 0) flag_error();
}

static_assert(code(C::step_up) == kUp && code(C::step_down) == kDown &&
              code(C::step_right) == kRight && code(C::step_left) == kLeft);

void step(Command c) {
    const int direction = code(c);
    if (drawing_mode()) {
        draw_step(direction);
    } else {
        cursor_step(direction);
    }
}

void step_or_type(Command c) {
    if (edit_mode()) {
        type(c);
    } else {
        step(c);
    }
}

void set_mode(Command c) {
    ViewState& v = view();
    v.mode = static_cast<std::int16_t>(code(c) - code(C::line_mode_single) + kModeSingle);
    if (c == C::char_mode) editor().command_char = char_at(v.cursor_line, v.cursor_col).ch;
    if (c == C::blank_mode) editor().command_char = ' ';
}

ExitState run_menu(Command c) {
    editor().command = c;
    const std::int16_t result = menu_command();
    if (result != 0) return result;
    return std::nullopt;
}

void help(Command) {
    show_help(edit_mode() ? 3 : 1);
}

void enter(Command c) {
    if (edit_mode() && editor().insert_on == 1) {
        type(c);
    } else {
        cursor_jump(Command::enter);
    }
}

void pick(Command) {
    if (edit_mode() && (editor().insert_on == 1 || view().hex_view == 1)) {
        flag_error();
    } else {
        pick_character();
    }
}

void squeeze(Command c) {
    squeeze_block(code(c) - code(C::squeeze_up) + kUp);
}
void mark_with_cursor(Command c) {
    mark_step(code(c) - code(C::mark_up) + kUp);
}
void mark_repeated(Command c) {
    mark_repeat(code(c));
}

void type_in_edit_mode(Command c) {
    if (edit_mode()) {
        type(c);
    } else {
        flag_error();
    }
}

// F5 to F8 work on the line within the limits of the mode and the box.
void type_line_command(Command c) {
    set_limits();
    type(c);
}

void insert_toggle(Command) {
    if (edit_mode()) {
        toggle_insert();
    } else {
        flag_error();
    }
}

void corner_or_type(Command c) {
    if (binary_or_hex()) {
        type(c);
    } else {
        jump_to_corner(c);
    }
}

void find(Command c) {
    if (!find_and_show(c)) flag_error();
}

ExitState open_paste_buffer(Command) {
    program().file_name.set("PASTE");
    program().file_name.length = 5;
    return kStateOpen;
}

void hex_view_on_off(Command) {
    if (view().box_edit != 0) return;
    // The dump view needs a screen wide enough for it.
    if (view().hex_view == 0 && file_list().width == kDumpWidth && !dump_fits()) {
        flag_error();
        return;
    }
    switch_hex_view();
}

void file_kind_switch(Command) {
    if (view().box_edit == 1) {
        flag_error();
    } else {
        switch_file_kind();
    }
}

void history_step(Command c) {
    take_step(c == C::undo);
}

// Every command without a meaning here.
void refuse(Command) {
    flag_error();
}

struct Action {
    constexpr Action(Command c, Handler h) : first(c), last(c), run(h) {}
    constexpr Action(Command from, Command to, Handler h) : first(from), last(to), run(h) {}
    Command first, last;
    Handler run;
};

constexpr Action kActions[] = {
    {C::step_up, C::step_down, go_on<step>},
    {C::step_right, C::step_left, go_on<step_or_type>},
    {C::line_mode_single, C::view_mode, go_on<set_mode>},
    {C::escape, run_menu},
    {C::copy_to_buffer, C::paste_from_buffer, run_menu},
    {C::exit_and_save, C::fill_region, run_menu},
    {C::open_file, C::choose_dir, run_menu},
    {C::cut_to_buffer, run_menu},
    {C::menu, C::save_as, run_menu},
    {C::help, go_on<help>},
    {C::edit_text, go_on<edit_text>},
    {C::hand_to_editor, go_on<edit_text>},
    {C::enter, go_on<enter>},
    {C::pick_character, go_on<pick>},
    {C::squeeze_up, C::squeeze_left, go_on<squeeze>},
    {C::mark_up, C::mark_left, go_on<mark_with_cursor>},
    {C::mark_page_up, C::mark_to_line_start, go_on<mark_repeated>},
    {C::arrow_up, C::arrow_left, go_on<draw_arrowhead>},
    {C::mark, go_on<mark_region>},
    {C::unmark, go_on<unmark_region>},
    {C::undo_squeeze, go_on<undo_squeeze>},
    {C::single_frame, C::double_horizontal, go_on<draw_region_command>},
    {C::delete_char, go_on<type_in_edit_mode>},
    {C::blank_to_line_end, go_on<type_in_edit_mode>},
    {C::backspace, go_on<type>},
    {C::typed_char, go_on<type>},
    {C::undelete, go_on<type_line_command>},
    {C::delete_line, C::insert_line, go_on<type_line_command>},
    {C::copy_line, go_on<type_line_command>},
    {C::page_down, C::page_up, go_on<cursor_jump>},
    {C::line_start, C::line_end, go_on<cursor_jump>},
    {C::file_start, C::file_end, go_on<cursor_jump>},
    {C::insert_toggle, go_on<insert_toggle>},
    {C::next_corner, C::next_top_left, go_on<corner_or_type>},
    {C::find, C::take_back, go_on<find>},
    {C::open_paste_buffer, open_paste_buffer},
    {C::hex_view, go_on<hex_view_on_off>},
    {C::switch_file_kind, go_on<file_kind_switch>},
    {C::undo, go_on<history_step>},
    {C::redo, go_on<history_step>},
};

constexpr std::array<Handler, kCommandCount> handlers() {
    std::array<Handler, kCommandCount> table{};
    table.fill(go_on<refuse>);
    for (const Action& a : kActions) {
        for (int c = code(a.first); c <= code(a.last); ++c) table[c] = a.run;
    }
    return table;
}
constexpr auto kHandlers = handlers();

ExitState dispatch(Command c) {
    const int n = code(c);
    return n >= 0 && n < kCommandCount ? kHandlers[n](c) : go_on<refuse>(c);
}

void end_command(Command c) {
    EditorState& e = editor();
    if (e.error) {
        fullscreen::beep();
        fullscreen::key_flush();
        e.error = false;
    }
    if (between(c, C::line_mode_single, C::view_mode) || c == C::edit_text) show_keys();
}

// Typed characters on one line make one step, up to a blank; drawing steps
// in one mode and one direction make another.
StepRun run_of(Command c) {
    const ViewState& v = view();
    if (c == C::typed_char) return {1'000'000L + v.cursor_line, editor().command_char == ' '};
    if (between(c, C::step_up, C::step_left) && drawing_mode())
        return {2'000'000L + v.mode * 10L + code(c), false};
    return {};
}

struct Running {
    Running() { history_run(true); }
    ~Running() { history_run(false); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

}  // namespace

std::int16_t edit_file() {
    if (ExitState end = start_run()) return *end;
    const Running running;
    const fullscreen::ResizeHandler on_resize(draw_editor_screen);
    for (;;) {
        Command c = read_command();
        if (ExitState end = adapt(c)) return *end;
        history_begin(run_of(c));
        ExitState end = dispatch(c);
        history_end();
        end_command(c);
        if (end) return *end;
    }
}

}  // namespace qel
