/*
 * Carries out the editor's file and block commands through a small state machine shown as a boxed
 * menu. menu_command() builds a Menu, which turns the pending editor command into an item number
 * and then moves between checking the item, showing the menu and running the item until it reaches
 * a closed state. show_menu() does the drawing and the key reading. The two share one text buffer,
 * whose message field is rewritten before each showing, and editor().command, which changes while
 * the menu waits for a key.
 */
#include "boxpainter/menu.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "boxpainter/blocks.h"
#include "boxpainter/command_reader.h"
#include "boxpainter/dir_browser.h"
#include "boxpainter/edit_history.h"
#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/file_io.h"
#include "boxpainter/status_lines.h"
#include "fullscreen/key_input.h"
#include "fullscreen/screen_service.h"
#include "platform/cp437.h"

namespace qel {
namespace {

using fullscreen::Byte;

// Three rows above the items, one row for each item and the bottom border: 3 + 13 + 1 = 17. An
// added item needs a larger kRows as well as a larger kItemCount.
constexpr int kRows = 17;
constexpr int kColumns = 44;
// The message takes columns 9 to 28, counted from 0, of the second row.
constexpr int kMessageOffset = 9;
constexpr int kMessageWidth = 20;
constexpr int kNameWidth = 17;
constexpr int kItemCount = 13;
constexpr Byte kNameMarker = 0x10;

using MenuText = std::array<Byte, kRows * kColumns>;

// The label is copied to column 2 and has to end before the rule in column 34, which leaves it 32
// characters; its first character is also the item's hot letter. Two characters of the shortcut
// are copied whatever its length, so it may not be shorter. asks_name decides both the marker on
// the row and whether show() opens the name prompt.
struct MenuItem {
    std::string_view label;
    std::string_view shortcut;
    bool asks_name;
};

// Item k is kItems[k - 1] and stands on menu row k + 3: Open file, item 2, is kItems[1] on row 5.
// The item constants and the switches depend on this order, and the entry that leaves has to stay
// last, because show_menu() turns the last item into 0.
constexpr MenuItem kItems[kItemCount] = {
    {"D   => Drive/Dir select", "^D", true},
    {"O   => Open file", "^O", true},
    {"N   => Next file", "^N", false},
    {"S   => Save as...", "^S", true},
    {"C   => Copy  to   buffer", "^C", false},
    {"X   => X-cut to   buffer", "^X", false},
    {"P   => Paste from buffer", "^V", false},
    {"W   => Write buffer to   file", "^W", true},
    {"R   => Read  buffer from file", "^R", true},
    {"F   => Fill marked region", "^F", false},
    {"Q   => Quit & nosave", "F3", false},
    {"E   => Exit & save", "F4", false},
    {"Esc => return to QEL", "  ", false},
};

// Items.
constexpr int kDirectory = 1;
constexpr int kOpen = 2;
constexpr int kNext = 3;
constexpr int kSaveAsItem = 4;
constexpr int kCopy = 5;
constexpr int kCut = 6;
constexpr int kPaste = 7;
constexpr int kWrite = 8;
constexpr int kRead = 9;
constexpr int kFill = 10;
constexpr int kQuit = 11;
constexpr int kExit = 12;

constexpr std::string_view kNoMessage = "                    ";
constexpr std::string_view kFileNotEmpty = "File not empty!     ";
constexpr std::string_view kFileEmpty = "File empty!         ";
constexpr std::string_view kPasteNotEmpty = "Paste buf not empty!";
constexpr std::string_view kPasteEmpty = "Paste buffer empty! ";
constexpr std::string_view kFileModified = "File modified!      ";
constexpr std::string_view kFileNotModified = "File not modified!  ";
constexpr std::string_view kNoRegion = "No region marked!   ";
constexpr std::string_view kNameIsFolder = "Name is a folder!   ";

MenuText build_menu() {
    using namespace platform::cp437;
    MenuText t;
    t.fill(' ');
    // Rows count from 1 here, as in draw_row(): row(4), the first item, begins at byte 3 * 44 =
    // 132.
    auto row = [&t](int r) { return t.data() + (r - 1) * kColumns; };
    // The tees go in after the fill, at the columns where the item rows have their vertical rules.
    // The top border passes its own line character as the tee and so shows no joints.
    auto rule = [](Byte* r, Byte left, Byte line, Byte tee, Byte right) {
        r[0] = left;
        std::fill(r + 1, r + kColumns - 1, line);
        r[34] = tee;
        r[39] = tee;
        r[kColumns - 1] = right;
    };
    rule(row(1), kDoubleTopLeft, kDoubleHorizontal, kDoubleHorizontal, kDoubleTopRight);
    row(2)[0] = row(2)[kColumns - 1] = kDoubleVertical;
    rule(row(3), kDoubleVerticalSingleRight, kSingleHorizontal, kSingleTeeDown,
         kDoubleVerticalSingleLeft);
    for (int i = 0; i < kItemCount; ++i) {
        Byte* r = row(4 + i);
        const MenuItem& item = kItems[i];
        r[0] = r[kColumns - 1] = kDoubleVertical;
        std::memcpy(r + 2, item.label.data(), item.label.size());
        r[34] = r[39] = kSingleVertical;
        std::memcpy(r + 36, item.shortcut.data(), 2);
        r[41] = item.asks_name ? kNameMarker : Byte{' '};
    }
    rule(row(17), kDoubleBottomLeft, kDoubleHorizontal, kDoubleHorizontalSingleUp,
         kDoubleBottomRight);
    return t;
}

// A save under the name in the name field wrote the file itself.
bool names_own_file(const ProgramState& p) {
    // The last byte of the name fields is left out of the comparison.
    for (int i = 0; i < kFileNameSize - 1; ++i) {
        // toupper is defined only for unsigned char values and EOF, so a name byte above 127 must
        // not reach it as a negative number.
        const auto a = static_cast<unsigned char>(p.name_field[i]);
        const auto b = static_cast<unsigned char>(p.open_file.name[i]);
        if (std::toupper(a) != std::toupper(b)) return false;
    }
    return true;
}

// The menu as shown: made from the constant on first use; only its
// message field changes.
MenuText& menu_text() {
    // One buffer serves all showings. Resize handlers draw from it too, so a redraw shows the
    // message set last.
    static MenuText text = build_menu();
    return text;
}

void set_message(std::string_view message) {
    // The field starts at byte 44 + 9 = 53. It is blanked first, so that a shorter message leaves
    // nothing of a longer one behind.
    Byte* field = menu_text().data() + kColumns + kMessageOffset;
    std::memset(field, ' ', kMessageWidth);
    std::memcpy(field, message.data(), std::min<std::size_t>(message.size(), kMessageWidth));
}

// Columns `from` ... `to` (0-based) of a menu row, in a colour pair.
void draw_row(fullscreen::CBuf text, int top, int left, int columns, int row, int from, int to,
              int pair) {
    std::array<Byte, 80> line;
    line.fill(' ');
    // Both ends are included: columns 1 to 42 make 42 cells. A span that runs backwards draws
    // nothing, and one wider than the line buffer is cut to 80.
    const int n = std::clamp(to - from + 1, 0, static_cast<int>(line.size()));
    std::copy_n(text.begin() + (row - 1) * columns + from, n, line.begin());
    // Rows count from 1 but `from` counts from 0, hence the single - 1: with top 2 and left 1, row
    // 4 from column 1 begins at screen row 5, column 2.
    fullscreen::cursor_to(top + row - 1, left + from);
    use_pair(pair);
    fullscreen::write_field(line, 0, n);
}

// Every row is drawn in the title colours, which wipes out a highlight, so the highlighted row has
// to be drawn after this.
void draw_menu(fullscreen::CBuf text, int top, int left, int rows, int columns) {
    for (int r = 1; r <= rows; ++r)
        draw_row(text, top, left, columns, r, 0, columns - 1, kPairTitle);
}

// An item's row in the highlight colours.
void mark_item(fullscreen::CBuf text, int top, int left, int columns, int item) {
    // The span leaves out the first and last column, so the box border keeps the title colours.
    draw_row(text, top, left, columns, item + 3, 1, columns - 2, kPairMessage);
}

// A result of 0 means that no item was asked for: the menu then opens on its first item and waits.
int requested_item(Command command) {
    switch (command) {
        case Command::choose_dir:
            return kDirectory;
        case Command::open_file:
            return kOpen;
        case Command::save_as:
            return kSaveAsItem;
        case Command::copy_to_buffer:
            return kCopy;
        case Command::cut_to_buffer:
            return kCut;
        case Command::paste_from_buffer:
            return kPaste;
        case Command::write_buffer:
            return kWrite;
        case Command::read_buffer:
            return kRead;
        case Command::fill_region:
            return kFill;
        case Command::quit:
            return kQuit;
        case Command::exit_and_save:
            return kExit;
        default:
            return 0;  // F10, Esc
    }
}

// The name must be PASTE followed by blanks up to 13 characters, so PASTE with an extension does
// not count.
bool is_paste_file() {
    return fullscreen::field_compare(program().open_file.name, 0,
                                     fullscreen::as_bytes("PASTE        "), 0, 13) == 0;
}

// Where the menu stands with its item, which says what its next step is.
enum class MenuState : std::uint8_t {
    requested,      // asked for by a shortcut, or chosen after a refusal: checked first
    chosen,         // chosen on the menu on screen: its checks lead on to running it
    name_left,      // its name prompt was left: checked, then shown waiting
    forced,         // runs without its checks
    passing,        // shown highlighted with its message, and taken at once
    refusing,       // shown highlighted with why it cannot run, waiting for a choice
    closed,         // done with the menu on screen: the window is drawn back
    closed_unseen,  // done without the menu on screen
};

// The members carry the item, the message and the result from step to step. Save as by its
// shortcut, on a file that has records, goes from requested to passing, where show() highlights
// item 4 without waiting and asks for the name, then to chosen, where check() runs it, and to
// closed. Copy by its shortcut with a region marked goes from requested straight to closed_unseen,
// and the menu is not drawn.
class Menu {
  public:
    std::int16_t run() {
        EditorState& e = editor();
        item_ = requested_item(e.command);
        state_ = MenuState::requested;
        while (state_ != MenuState::closed && state_ != MenuState::closed_unseen) state_ = step();
        // With a nonzero result the editor is about to be left, so its window is not drawn back.
        if (state_ == MenuState::closed && result_ == 0) {
            window_draw(view().top_line, kRows);
            e.command = Command::none;
            cursor_to_window();
            // A name prompt used the position field for its own column.
            show_position(view().cursor_line, view().cursor_col);
            restore_cursor();
        }
        return result_;
    }

  private:
    MenuState step() {
        switch (state_) {
            case MenuState::requested:
            case MenuState::chosen:
            case MenuState::name_left:
                return check();
            case MenuState::forced:
                return execute() ? MenuState::closed : MenuState::refusing;
            case MenuState::passing:
            case MenuState::refusing:
                return show();
            default:
                return state_;
        }
    }

    // The checks of the item: it runs, or the message is set and the menu
    // is to show.
    MenuState check() {
        const ProgramState& p = program();
        const bool modified = file_list().modified != 0;
        // Save as, Write and Read run only in this state, when the menu has been up and a name was
        // entered. Asked for by a shortcut they just set a hint and go on to show(), which prompts
        // for the name.
        const bool shown = state_ == MenuState::chosen;
        // After an abandoned name prompt the menu must wait for a choice. Were this false, the
        // item would pass as before and the same prompt would open again at once.
        bool refused = state_ == MenuState::name_left;
        auto refuse = [&](std::string_view message) {
            message_ = message;
            refused = true;
        };
        message_ = kNoMessage;
        bool run = false;
        switch (item_) {
            // Plain F10: the message tells whether there are changes before the user picks Quit,
            // which runs from the menu without a further check.
            case 0:
                message_ = modified ? kFileModified : kFileNotModified;
                break;
            // These two are not run from here. They go on to show(), which asks for the name and
            // returns the forced state.
            case kDirectory:
            case kOpen:
                break;
            case kNext:
                run = true;
                break;
            case kSaveAsItem:
                // The count is tested before `shown`, so an empty file is refused even when a name
                // has already been entered.
                if (file_list().count == 0) {
                    refuse(kFileEmpty);
                } else if (shown) {
                    run = true;
                } else {
                    message_ = kFileNotEmpty;
                }
                break;
            case kCopy:
            case kCut:
            case kFill:
                if (marked()) {
                    run = true;
                } else {
                    refuse(kNoRegion);
                }
                break;
            case kPaste:
                if (p.pst.count > 0) {
                    run = true;
                } else {
                    refuse(kPasteEmpty);
                }
                break;
            case kWrite:
                if (p.pst.count == 0) {
                    refuse(kPasteEmpty);
                } else if (shown) {
                    run = true;
                } else {
                    message_ = kPasteNotEmpty;
                }
                break;
            case kRead:
                if (shown) {
                    run = true;
                } else {
                    message_ = p.pst.count > 0 ? kPasteNotEmpty : kPasteEmpty;
                }
                break;
            case kQuit:
                // The menu then waits on Quit, and Quit again goes ahead.
                if (!modified) {
                    run = true;
                } else {
                    refuse(kFileModified);
                }
                break;
            case kExit:
                // An unmodified file has nothing to write, so Exit becomes Quit and closes it
                // without calling save_file().
                if (!modified) item_ = kQuit;
                run = true;
                break;
            default:
                break;
        }
        if (run) {
            // execute() has by now replaced the message with the reason for its failure, and the
            // refusing state shows it.
            if (!execute()) return MenuState::refusing;
            return shown ? MenuState::closed : MenuState::closed_unseen;
        }
        return refused ? MenuState::refusing : MenuState::passing;
    }

    // Shows the menu and takes the user's choice.
    MenuState show() {
        EditorState& e = editor();
        // The menu stays over the editor, its chosen item marked, while its
        // prompt is open.
        const fullscreen::ResizeHandler on_resize(
            [this, &e] {
                // This reads item_ at the time of the resize, so the row marked is the item chosen
                // by then, not the one the menu opened with.
                draw_menu(menu_text(), e.win_top, e.win_left, kRows, kColumns);
                if (item_ > 0) mark_item(menu_text(), e.win_top, e.win_left, kColumns, item_);
            },
            fullscreen::ResizeHandler::Over::below);
        const bool refusing = state_ == MenuState::refusing;
        // The message has to be in the text before show_menu() draws it.
        set_message(message_);
        // The sign tells show_menu() whether to wait. A refused Quit is passed as -11 and waits
        // for a key; Save as that lacks only its name is passed as 4 and comes back at once; 0
        // waits on the first item.
        const int request = item_ == 0 ? 0 : refusing ? -item_ : item_;
        int choice = show_menu(request, e.win_top, e.win_left, menu_text(), kRows, kColumns);
        // Quit again on the warning confirms it.
        if (e.command == Command::quit && item_ == kQuit) choice = kQuit;
        if (choice == 0) return MenuState::closed;
        item_ = choice;
        // Chosen here, these two skip check(), so Quit closes even a modified file without saving
        // it.
        if (choice == kQuit || choice == kNext) return MenuState::forced;
        // After a refusal the choice is checked as if asked for anew.
        if (refusing) return MenuState::requested;
        // The index stays inside the table: leaving the menu has already returned above, and the
        // last item comes back from show_menu() as 0.
        if (!kItems[item_ - 1].asks_name) return MenuState::chosen;
        if (ask_name() == 0) {
            // The prompt reaches past the right edge of the menu, where drawing the menu again
            // would not cover it, so the window rows are drawn first.
            window_draw(view().top_line, kRows);
            return MenuState::name_left;
        }
        ProgramState& p = program();
        if (item_ == kDirectory || item_ == kOpen) {
            // This is a view of the name field and not a copy. The option is parsed before the
            // name is copied out of the field below.
            const fullscreen::Buf typed = fullscreen::Buf(p.name_field).first(kNameWidth);
            std::int16_t length = fullscreen::field_name_length(typed);
            if (item_ == kOpen) {
                parse_option(p, typed, length);
            } else {
                // No option is parsed for a directory choice, so the kind and width are set to
                // fixed values here.
                p.file_kind = kTextFile;
                p.file_width = 256;
            }
            p.file_name.bytes.fill(' ');
            std::memcpy(p.file_name.bytes.data(), p.name_field.data(), kFileNameSize);
            // Up to 17 characters can be typed, but file_name holds kFileNameSize. The bytes
            // copied and the length are both held to that size, so they agree.
            p.file_name.length =
                static_cast<std::int16_t>(std::clamp<int>(length, 0, kFileNameSize));
            return MenuState::forced;
        }
        // The name is kept so that the next Write or Read prompt can offer it again.
        if (item_ == kWrite || item_ == kRead) {
            std::memcpy(p.paste_file_name.data(), p.name_field.data(), p.paste_file_name.size());
        }
        return MenuState::chosen;
    }

    // The name prompt beside the item's row; 0 when the user left it.
    std::int16_t ask_name() {
        ProgramState& p = program();
        const EditorState& e = editor();
        p.name_field.fill(' ');
        switch (item_) {
            case kDirectory:
                std::memcpy(p.name_field.data(), p.list_pattern.bytes.data(), 12);
                break;
            case kOpen:
            case kSaveAsItem: {
                // The open file's name is offered only when this setting is 1; otherwise the field
                // starts blank.
                const std::int16_t setting = fullscreen::setting(fullscreen::Setting::frame);
                if (setting == 1) std::memcpy(p.name_field.data(), p.open_file.name.data(), 12);
                break;
            }
            default:
                std::memcpy(p.name_field.data(), p.paste_file_name.data(), 12);
                break;
        }
        // The item is on screen row win_top + item_ + 2, and the three-row frame starts one above
        // it, so the entry line is level with the item. With win_top 2, item 4 is on row 8 and the
        // frame takes rows 7 to 9.
        const int row = e.win_top + item_ + 1;
        // Beside the menu, or moved in over it on a narrow screen.
        const int col = std::max(1, std::min(e.win_left + kColumns,
                                             fullscreen::screen_state().columns - kNameWidth - 1));
        // The position is captured by value, so a resize draws the frame again where it was, on
        // the same row and column as the entry field.
        const auto frame = [row, col] {
            use_pair(kPairTitle);
            fullscreen::cursor_to(row, col);
            fullscreen::draw_frame(3, kNameWidth + 2, fullscreen::Frame::double_filled);
        };
        frame();
        const fullscreen::ResizeHandler on_resize(frame, fullscreen::ResizeHandler::Over::below);
        // Only Read can go round again: a file that is not found brings the prompt back with the
        // field as it stands, until a name is found or the user leaves.
        for (;;) {
            const std::int16_t key =
                name_entry(row + 1, col + 1, fullscreen::Buf(p.name_field).first(kNameWidth),
                           kNameWidth, kNameRequired | kNameUpperCase | kNameFile);
            if (key == 0 || item_ != kRead) return key;
            // The paste file is read from the edited file's folder: look there.
            enter_dir(p, p.open_file.dir);
            const std::int16_t missing = check_file_exists();
            // The folder is left before the result is looked at, so both the return and another
            // round start from where the prompt began.
            leave_dir(p);
            if (missing == 0) return key;
        }
    }

    // Carries out the item; true when the menu is done, false when a save
    // failed and the menu shows why.
    bool execute() {
        ProgramState& p = program();
        switch (item_) {
            case kDirectory:
            case kOpen:
                analyse_name(p, result_);
                // A folder is not opened as an empty file: the file stays.
                if (result_ == kStateOpen && names_a_folder(p, p.file_name.bytes)) {
                    // Back to 0, since the menu stays open: a state left over here would make the
                    // editor leave when the menu is closed later.
                    result_ = 0;
                    return refused_open();
                }
                break;
            case kNext:
                // With fewer than two open files there is no other to go to; the result stays 0
                // and the menu just closes.
                if (p.mem.count >= 2) result_ = kStateNext;
                break;
            case kSaveAsItem: {
                const bool done = save_ok_or_show_why(save_file(p, kSaveAs, confirmed_), kSaveAs);
                // A copy saved under another name leaves the open file's own changes unsaved, so
                // the history is told only when the names match.
                if (done && names_own_file(p)) history_saved(p.edit_list);
                return done;
            }
            case kCopy:
                copy_region();
                show_indicator(1);
                break;
            case kCut:
                cut_or_fill_region(Command::cut_to_buffer);
                show_indicator(1);
                break;
            case kFill:
                cut_or_fill_region(Command::fill_region);
                break;
            case kPaste:
                // A refused paste is reported through the error flag and not on the menu, which
                // still counts as done.
                if (paste_block() != 0) editor().error = true;
                break;
            case kWrite:
                return save_ok_or_show_why(save_file(p, kWritePaste, confirmed_), kWritePaste);
            case kRead: {
                const std::int16_t result = save_file(p, kReadPaste);
                show_indicator(1);
                return save_ok_or_show_why(result, kReadPaste);
            }
            case kQuit:
                // The list is closed here and the main loop gets the close state, on which it
                // drops the file from its list of open files.
                list_close(file_list());
                result_ = kStateClose;
                break;
            case kExit: {
                const bool paste = is_paste_file();
                // The save comes before the list is closed. When it fails, the return leaves the
                // list open and the text still there to edit.
                if (!save_ok_or_show_why(save_file(p, kSaveWithBackup, confirmed_),
                                         kSaveWithBackup))
                    return false;
                if (paste) show_indicator(1);  // the paste buffer changed
                list_close(file_list());
                result_ = kStateClose;
                break;
            }
            default:
                break;
        }
        return true;
    }

    // Returning false takes the menu to its refusing state, which shows this message and waits.
    bool refused_open() {
        message_ = kNameIsFolder;
        fullscreen::beep();
        fullscreen::key_flush();
        return false;
    }

    // A failed save keeps the file open, as it is, and the menu open with
    // the reason on it; true when the save went through.
    bool save_ok_or_show_why(std::int16_t result, int mode) {
        if (result == kSaveOk) return true;
        message_ = save_message(result, mode);
        // The same save again goes ahead past what it warned of.
        confirmed_ |= confirm_bit(result);
        // Keys typed ahead are dropped, because a waiting Enter could otherwise repeat the save
        // past the warning before it was read.
        fullscreen::beep();
        fullscreen::key_flush();
        return false;
    }

    MenuState state_ = MenuState::requested;
    int item_ = 0;
    // The message the menu shows next: a hint, or why the item was refused.
    std::string message_{kNoMessage};
    int confirmed_ = 0;  // the save warnings shown, which a second try passes
    // 0 keeps the editor running; any other value is the state for the main loop.
    std::int16_t result_ = 0;
};

}  // namespace

std::int16_t show_menu(int item, int top, int left, fullscreen::CBuf text, int rows, int columns) {
    EditorState& e = editor();
    // Less than this has no room for one item, and text shorter than rows * columns would be read
    // past its end.
    if (rows < 5 || columns < 3 || text.size() < static_cast<std::size_t>(rows * columns)) return 0;
    const std::int16_t cursor_type = fullscreen::set_cursor_type(fullscreen::CursorType::hidden);
    draw_menu(text, top, left, rows, columns);
    // Three rows above the items and the bottom border are not items: 17 rows give 13.
    const int items = rows - 4;
    std::array<Byte, 32> hot{};
    // The last item gets no hot letter, so 17 rows give 12. Items beyond the 32 that `hot` holds
    // can be reached only with the arrows.
    const int letters = std::min<int>(rows - 5, hot.size());
    for (int i = 0; i < letters; ++i)
        hot[static_cast<std::size_t>(i)] = text[(i + 3) * columns + 2];
    // An item out of range is pulled to the nearest one, and 0 starts on the first.
    int current = std::clamp(item == 0 ? 1 : std::abs(item), 1, items);
    // `current` is captured by reference, so a redraw after a resize highlights the item the user
    // has moved to.
    auto highlight = [&](int pair) {
        draw_row(text, top, left, columns, current + 3, 1, columns - 2, pair);
    };
    highlight(kPairMessage);
    const fullscreen::ResizeHandler on_resize(
        [&] {
            draw_menu(text, top, left, rows, columns);
            highlight(kPairMessage);
            fullscreen::set_cursor_type(fullscreen::CursorType::hidden);
        },
        fullscreen::ResizeHandler::Over::below);
    int choice = current;
    if (item <= 0) {
        // While the menu waits, letters have to arrive as typed characters to be matched with the
        // hot letters. The former setting is put back after the loop.
        const std::int16_t letters_were = e.letters_are_commands;
        e.letters_are_commands = 0;
        choice = -1;
        while (choice < 0) {
            switch (read_command()) {
                case Command::step_up:
                case Command::step_down: {
                    const int next =
                        std::clamp(current + (e.command == Command::step_down ? 1 : -1), 1, items);
                    // At either end the highlight stays put; it does not wrap round.
                    if (next == current) break;
                    highlight(kPairTitle);
                    current = next;
                    highlight(kPairMessage);
                    break;
                }
                case Command::enter:
                case Command::click:
                case Command::double_click:
                    choice = current;
                    break;
                case Command::escape:
                // Both keys return 0. Menu::show() looks at editor().command to tell Quit from
                // Esc, so the command must still be there when this returns.
                case Command::quit:
                    choice = 0;
                    break;
                case Command::exit_and_save:
                    // F4 on Exit & save, as after a warning, chooses it again.
                    if (current == kExit) choice = current;
                    break;
                case Command::typed_char: {
                    std::array<Byte, 1> c = {static_cast<Byte>(e.command_char)};
                    fullscreen::field_case(c, 0, 1, 2);
                    // The search does not stop at a match, so of two items with the same letter
                    // the later one is chosen.
                    for (int i = 0; i < letters; ++i) {
                        if (hot[static_cast<std::size_t>(i)] == c[0]) choice = i + 1;
                    }
                    break;
                }
                default:
                    break;
            }
        }
        if (choice == items) choice = 0;  // the last item goes back
        e.letters_are_commands = letters_were;
    }
    if (cursor_type > 0) fullscreen::set_cursor_type(cursor_type);
    return static_cast<std::int16_t>(choice);
}

// Each command gets a new Menu, so save warnings confirmed during one command do not carry over to
// the next.
std::int16_t menu_command() {
    return Menu().run();
}

}  // namespace qel
