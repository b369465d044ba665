/*
 * Draws lines, frames and arrowheads into the open file with the line characters of code page 437,
 * and finds corners and boxes already drawn there. A line cell is worked out from four arms: the
 * drawing command sets its own arms to the style, takes the others from the neighbours' facing
 * arms, and the junction table turns the four into one character. Drawing at the cursor repaints
 * that one cell before the cursor steps on, while the region commands write all their cells first
 * and then redraw the lines. The cursor, the marks and the window's place are shared through
 * view(). A status of 0 means done, and the commands that end in result() raise the editor's error
 * flag for anything else.
 */
#include "boxpainter/box_drawing.h"

#include <algorithm>
#include <array>
#include <optional>

#include "boxpainter/command_reader.h"
#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/status_lines.h"
#include "fullscreen/screen_service.h"
#include "platform/cp437.h"

namespace qel {
namespace {

using fullscreen::Byte;

using platform::cp437::kBlank;

// The style of line leaving the cell on each side: 0 none, 1 single, 2 double. The corner is 1 top
// left, 2 top right, 3 bottom left, 4 bottom right, and 0 for edges, tees and crosses, so ┬ has
// the arms of two corners but counts as none.
struct ArmEntry {
    std::uint8_t up, down, right, left, corner;
};

// Indexed by character - 0xB3.
constexpr std::array<ArmEntry, 40> kArmTable = {{
    {1, 1, 0, 0, 0},  // B3 │
    {1, 1, 0, 1, 0},  // B4 ┤
    {1, 1, 0, 2, 0},  // B5 ╡
    {2, 2, 0, 1, 0},  // B6 ╢
    {0, 2, 0, 1, 2},  // B7 ╖
    {0, 1, 0, 2, 2},  // B8 ╕
    {2, 2, 0, 2, 0},  // B9 ╣
    {2, 2, 0, 0, 0},  // BA ║
    {0, 2, 0, 2, 2},  // BB ╗
    {2, 0, 0, 2, 4},  // BC ╝
    {2, 0, 0, 1, 4},  // BD ╜
    {1, 0, 0, 2, 4},  // BE ╛
    {0, 1, 0, 1, 2},  // BF ┐
    {1, 0, 1, 0, 3},  // C0 └
    {1, 0, 1, 1, 0},  // C1 ┴
    {0, 1, 1, 1, 0},  // C2 ┬
    {1, 1, 1, 0, 0},  // C3 ├
    {0, 0, 1, 1, 0},  // C4 ─
    {1, 1, 1, 1, 0},  // C5 ┼
    {1, 1, 2, 0, 0},  // C6 ╞
    {2, 2, 1, 0, 0},  // C7 ╟
    {2, 0, 2, 0, 3},  // C8 ╚
    {0, 2, 2, 0, 1},  // C9 ╔
    {2, 0, 2, 2, 0},  // CA ╩
    {0, 2, 2, 2, 0},  // CB ╦
    {2, 2, 2, 0, 0},  // CC ╠
    {0, 0, 2, 2, 0},  // CD ═
    {2, 2, 2, 2, 0},  // CE ╬
    {1, 0, 2, 2, 0},  // CF ╧
    {2, 0, 1, 1, 0},  // D0 ╨
    {0, 1, 2, 2, 0},  // D1 ╤
    {0, 2, 1, 1, 0},  // D2 ╥
    {2, 0, 1, 0, 3},  // D3 ╙
    {1, 0, 2, 0, 3},  // D4 ╘
    {0, 1, 2, 0, 1},  // D5 ╒
    {0, 2, 1, 0, 1},  // D6 ╓
    {2, 2, 1, 1, 0},  // D7 ╫
    {1, 1, 2, 2, 0},  // D8 ╪
    {1, 0, 0, 1, 4},  // D9 ┘
    {0, 1, 1, 0, 1},  // DA ┌
}};

// Indexed by 27 x up + 9 x down + 3 x right + left: one row of nine per
// (up, down), the columns (right, left) = 00 01 02 10 11 12 20 21 22.
constexpr std::array<Byte, 81> kJunctionTable = {
    0x20, 0xC4, 0xCD, 0xC4, 0xC4, 0x20, 0xCD, 0x20, 0xCD,  // 0,0
    0xB3, 0xBF, 0xB8, 0xDA, 0xC2, 0x20, 0xD5, 0x20, 0xD1,  // 0,1
    0xBA, 0xB7, 0xBB, 0xD6, 0xD2, 0x20, 0xC9, 0x20, 0xCB,  // 0,2
    0xB3, 0xD9, 0xBE, 0xC0, 0xC1, 0x20, 0xD4, 0x20, 0xCF,  // 1,0
    0xB3, 0xB4, 0xB5, 0xC3, 0xC5, 0x20, 0xC6, 0x20, 0xD8,  // 1,1
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,  // 1,2
    0xBA, 0xBD, 0xBC, 0xD3, 0xD0, 0x20, 0xC8, 0x20, 0xCA,  // 2,0
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,  // 2,1
    0xBA, 0xB6, 0xB9, 0xC7, 0xD7, 0x20, 0xCC, 0x20, 0xCE,  // 2,2
};

// Arrowheads of Ctrl-Up, Ctrl-Down, Ctrl-Right and Ctrl-Left.
constexpr std::array<Byte, 4> kArrowheads = {0x1E, 0x1F, 0x10, 0x11};

// Passes the status through and raises the error flag when it is not 0. It never lowers the flag,
// so a later success does not hide an earlier failure.
std::int16_t result(std::int16_t status) {
    if (status != 0) editor().error = true;
    return status;
}

BoxArms arms_at(int line, int col) {
    return arms_of(char_at(line, col).ch);
}

// Pair numbers start at 1, hence the index one lower. Exchanging swaps foreground and background,
// which makes a cell stand out in whichever pair it has.
void set_colour(int pair, bool exchanged) {
    const ColourPair& p = editor().pairs[static_cast<std::size_t>(pair - 1)];
    if (exchanged) {
        fullscreen::set_colour(p.foreground, p.background);
    } else {
        fullscreen::set_colour(p.background, p.foreground);
    }
}

// Moves the hardware cursor to the cell, so a caller that wants it back at the editing position
// must call restore_cursor afterwards.
void put_screen_char(int row, int col, Byte ch) {
    std::array<Byte, 1> cell = {ch};
    fullscreen::cursor_to(row, col);
    fullscreen::write_field(cell, 0, 1);
}

// Paints the cell under the cursor in the colours it shows in the window;
// `exchanged` shows where the cursor is while the hardware cursor is away.
void show_cursor_cell(Byte ch, bool exchanged = false) {
    // The colour depends on whether the cursor is inside the region, so a character drawn there
    // keeps the region's marking on the screen.
    set_colour(cursor_in_marked_region() ? kPairMarked : kPairText, exchanged);
    put_screen_char(editor().screen_row, editor().screen_col, ch);
}

// The file comes first: the screen shows the new character only if char_put took it. The cursor
// stays on the cell, and callers step it on themselves.
std::int16_t put_under_cursor(Byte ch) {
    const std::int16_t status = char_put(view().cursor_line, view().cursor_col, ch);
    if (status == 0) show_cursor_cell(ch);
    restore_cursor();
    return status;
}

// The junction algorithm: the cell the cursor leaves gets an arm towards
// where it goes and joins every line that ends next to it.
Byte step_junction(int direction, int style) {
    // A neighbour counts with the arm that faces this cell: the one above with its down arm, the
    // one on the left with its right arm. The character now in the cell plays no part. Going right
    // in single style with │ above and nothing else around gives up 1 and right 1, index 27 + 3 =
    // 30, which is └; with ─ on the left as well it is 31, ┴.
    const int line = view().cursor_line;
    const int col = view().cursor_col;
    BoxArms a;
    a.up = direction == kUp ? style : arms_at(line - 1, col).down;
    a.down = direction == kDown ? style : arms_at(line + 1, col).up;
    a.right = direction == kRight ? style : arms_at(line, col + 1).left;
    a.left = direction == kLeft ? style : arms_at(line, col - 1).right;
    return junction(a);
}

// The picker: the 256 codes as 4 rows of 64 on the key-help line.
constexpr int kPickerRows = 4;
constexpr int kPickerCols = 64;
// The 16 columns of the hint follow the 64 codes directly, filling columns 65 to 80.
constexpr int kInfoCol = 65;
constexpr int kInfoSize = 16;

// Row and column count from 1, and every move wraps, so code() stays within 0 to 255. Row 2,
// column 2 is 64 + 1 = 65, the letter A.
struct PickerPosition {
    int row = 1;
    int col = 1;
    Byte code() const { return static_cast<Byte>(kPickerCols * (row - 1) + col - 1); }
    void up() { row = row == 1 ? kPickerRows : row - 1; }
    void down() { row = row == kPickerRows ? 1 : row + 1; }
    // Sideways moves run through the codes in order: past column 64 comes column 1 of the next
    // row, and after code 255 comes code 0. left() is the mirror image.
    void right() {
        if (++col > kPickerCols) {
            col = 1;
            down();
        }
    }
    void left() {
        if (--col < 1) {
            col = kPickerCols;
            up();
        }
    }
};

// Shows only the row of 64 codes that holds the selected one, so moving up or down replaces the
// whole strip.
void show_picker(const PickerPosition& p) {
    std::array<Byte, kPickerCols> row;
    for (int i = 0; i < kPickerCols; ++i) row[i] = static_cast<Byte>(kPickerCols * (p.row - 1) + i);
    set_colour(kPairTitle, false);
    fullscreen::cursor_to(key_help_row(), 1);
    fullscreen::write_field(row, 0, kPickerCols);

    constexpr char kHex[] = "0123456789ABCDEF";
    // Places 1 and 2 are filled in below with the code's two hex digits; code 65 shows as 41.
    std::array<Byte, kInfoSize> info = {' ', ' ', ' ', ' ', 0x12, 0x1D, ' ', 'o',
                                        'r', ' ', 'S', 'e', 'l',  'e',  'c', 't'};
    info[1] = static_cast<Byte>(kHex[p.code() >> 4]);
    info[2] = static_cast<Byte>(kHex[p.code() & 0x0F]);
    set_colour(kPairName, false);
    fullscreen::cursor_to(key_help_row(), kInfoCol);
    fullscreen::write_field(info, 0, kInfoSize);

    // The hardware cursor is needed on the picker line, so the cell to be filled is shown in
    // exchanged colours instead.
    show_cursor_cell(char_at(view().cursor_line, view().cursor_col).ch, true);

    // Must follow the writing of the row, which would otherwise paint over the highlighted code.
    // The cursor is set last so that it rests on the selection.
    set_colour(kPairName, true);
    put_screen_char(key_help_row(), p.col, p.code());
    fullscreen::cursor_to(key_help_row(), p.col);
}

// A click anywhere takes the code selected at the moment, as its position is not looked at. Quit
// and a second call for the picker only close the picker.
Command picker_command() {
    const Command c = read_command();
    if (c == Command::click || c == Command::double_click) return Command::enter;
    if (c == Command::quit || c == Command::pick_character) return Command::escape;
    return c;
}

// The frame cell (line, col) of the marked region: its own arms in the
// frame's style, and on the edges between the corners the arm of the line
// that ends on it from inside.
BoxArms frame_arms(int line, int col, int style) {
    // Only neighbours inside the region are read, so lines that reach the frame from outside are
    // not joined to it. The region must span at least two lines and two columns, which draw_frame
    // checks. On the top edge of a single frame with ║ below, the arms are down 2, right 1 and
    // left 1: index 18 + 3 + 1 = 22, which is ╥.
    const ViewState& v = view();
    const bool top = line == v.mark_first_line;
    const bool bottom = line == v.mark_last_line;
    const bool left = col == v.mark_first_col;
    const bool right = col == v.mark_last_col;
    BoxArms a;
    if (top || bottom) {
        if (!left) a.left = style;
        if (!right) a.right = style;
        const bool corner = left || right;
        if (top) a.down = corner ? style : arms_at(line + 1, col).up;
        if (bottom) a.up = corner ? style : arms_at(line - 1, col).down;
    } else {
        // On the left and right sides the frame itself runs up and down, and only the inward arm
        // depends on what is drawn there.
        a.up = a.down = style;
        if (left) a.right = arms_at(line, col + 1).left;
        if (right) a.left = arms_at(line, col - 1).right;
    }
    return a;
}

// With nothing marked, b and B box the 3x3 cells from the cursor. The
// shadow keeps the three lines as they are, since the frame takes their
// place; a shadow left over from an earlier region does not belong to it.
std::int16_t mark_small_box() {
    ViewState& v = view();
    const int line = v.cursor_line;
    const int col = v.cursor_col;
    std::array<Byte, kLineBufferSize> buffer;
    // Both tests come before any change: the box needs two more columns within the line width and
    // two more lines in the file. A refusal leaves the marks and the shadow as they were.
    if (col + 2 > file_list().width || line_read(line + 2, buffer).status != 0) return 1;
    RecordList& shadow = program().shadow;
    if (shadow.anchor != nullptr) {
        list_clear(shadow);
        for (int i = 0; i < 3; ++i) {
            shadow.length = line_read(line + i, buffer).length;
            shadow.status = 0;
            list_write(shadow, buffer);
            if (shadow.status != 0) {
                list_clear(shadow);
                return shadow.status;
            }
        }
    }
    v.mark_first_line = static_cast<std::int16_t>(line);
    v.mark_last_line = static_cast<std::int16_t>(line + 2);
    v.mark_first_col = static_cast<std::int16_t>(col);
    v.mark_last_col = static_cast<std::int16_t>(col + 2);
    // The middle is the one cell the frame does not cover. Blank, it has no arms, so the edges
    // come out plain.
    return char_put(line + 1, col + 1, kBlank);
}

struct Cell {
    int line = 0;
    int col = 0;
};

// Any character with arms down and right can be the top left corner of some box, so ├, ┬ and ┼
// count beside ┌. With top_left_only an arm up or left rules it out, which leaves the four true
// corners ┌ ╒ ╓ ╔.
bool is_corner_target(Byte ch, bool top_left_only) {
    const BoxArms a = arms_of(ch);
    if (a.down == kNoLine || a.right == kNoLine) return false;
    return !top_left_only || (a.up == kNoLine && a.left == kNoLine);
}

// Starts one column past the cursor so that repeating the command moves on from the corner just
// found. The search ends at the first line that cannot be read and does not wrap round to the
// start of the file.
std::optional<Cell> scan_forward(bool top_left_only) {
    std::array<Byte, kLineBufferSize> buffer;
    int line = view().cursor_line;
    int col = view().cursor_col + 1;
    for (;;) {
        const LineResult r = line_read(line, buffer);
        if (r.status != 0) return std::nullopt;
        // Keeps the index inside the buffer whatever length is reported. A start column beyond a
        // short line simply skips that line.
        const int length = std::min<int>(r.length, kLineBufferSize);
        for (; col <= length; ++col) {
            if (is_corner_target(buffer[col - 1], top_left_only)) return Cell{line, col};
        }
        ++line;
        col = 1;
    }
}

// On the cursor's line the search begins left of the cursor; from column 1 that is column 0 and
// the line is passed over. For earlier lines col is set to the buffer size, so the line's own
// length decides where to begin.
std::optional<Cell> scan_backward(bool top_left_only) {
    std::array<Byte, kLineBufferSize> buffer;
    int line = view().cursor_line;
    int col = view().cursor_col - 1;
    for (; line >= 1; --line, col = kLineBufferSize) {
        const LineResult r = line_read(line, buffer);
        if (r.status != 0) return std::nullopt;
        for (col = std::min<int>({col, r.length, kLineBufferSize}); col >= 1; --col) {
            if (is_corner_target(buffer[col - 1], top_left_only)) return Cell{line, col};
        }
    }
    return std::nullopt;
}

// Puts the cursor on the cell; a cell outside the window brings the window
// there, with a few lines of context above it. The window never reaches
// past the line width.
void move_cursor_to(Cell cell) {
    ViewState& v = view();
    const EditorState& e = editor();
    v.cursor_line = static_cast<std::int16_t>(cell.line);
    v.cursor_col = static_cast<std::int16_t>(cell.col);
    if (cell.line < v.top_line || cell.line > v.bottom_line) {
        v.top_line = static_cast<std::int16_t>(std::max(1, cell.line - 5));
        v.bottom_line = static_cast<std::int16_t>(v.top_line + e.win_rows - 1);
    }
    if (cell.col < v.left_col || cell.col > v.right_col) {
        // The furthest left column that still keeps the right edge within the width. With a width
        // of 100 and a window of 80 columns it is 21, so a cell in column 50 shows columns 21 to
        // 100. A width smaller than the window gives 1.
        const int last_left = std::max(1, file_list().width - e.win_cols + 1);
        v.left_col = static_cast<std::int16_t>(std::min(cell.col, last_left));
        v.right_col = static_cast<std::int16_t>(v.left_col + e.win_cols - 1);
    }
    // Comes last because it needs the new cursor and the new window bounds together.
    cursor_to_window();
}

}  // namespace

// Guards every use of kArmTable, whose 40 entries run from B3 to DA.
bool is_line_char(Byte ch) {
    return ch >= kFirstLineChar && ch <= kLastLineChar;
}

// Anything but a line character has no arms, so text beside a line never joins it. The values are
// given in the order up, down, right, left, which must match the order of the fields in BoxArms.
BoxArms arms_of(Byte ch) {
    if (!is_line_char(ch)) return {};
    const ArmEntry& e = kArmTable[ch - kFirstLineChar];
    return {e.up, e.down, e.right, e.left};
}

int corner_of(Byte ch) {
    return is_line_char(ch) ? kArmTable[ch - kFirstLineChar].corner : 0;
}

// Arms outside the three styles give a blank, as they would index outside the table or into a
// wrong entry. Up 1, down 1, right 2, left 0 is 27 + 9 + 6 = 42, which is ╞. Where code page 437
// has no character, as for single up with double down, the table holds a blank. A lone arm gives
// the full line: up 1 alone is │.
Byte junction(const BoxArms& a) {
    const auto valid = [](int style) { return style >= kNoLine && style <= kDoubleLine; };
    if (!valid(a.up) || !valid(a.down) || !valid(a.right) || !valid(a.left)) return kBlank;
    return kJunctionTable[static_cast<std::size_t>(27 * a.up + 9 * a.down + 3 * a.right + a.left)];
}

std::int16_t draw_step(int direction) {
    const int mode = view().mode;
    if (direction < kUp || direction > kLeft || !is_drawing_mode(mode)) {
        return result(1);
    }
    Byte ch = kBlank;
    // The mode number itself is handed on as the line style, so the line modes must keep the same
    // numbers as the styles. A drawing mode that neither branch takes writes the blank.
    if (mode <= kModeDouble) {
        ch = step_junction(direction, mode);
    } else if (mode == kModeChar) {
        ch = static_cast<Byte>(editor().command_char);
    }
    const std::int16_t status = put_under_cursor(ch);
    // The step follows the write, since both work at the current cursor. It is made even when the
    // write failed; the error flag then tells of it.
    cursor_step(direction);
    return result(status);
}

std::int16_t draw_arrowhead(Command command) {
    // Relies on the four arrow commands having consecutive codes in the order of the directions,
    // which is also the order of kArrowheads. The command two past arrow_up gives direction 3 and
    // so the third arrowhead.
    const int direction = code(command) - code(Command::arrow_up) + kUp;
    if (direction < kUp || direction > kLeft) return result(1);
    const std::int16_t status = put_under_cursor(kArrowheads[direction - 1]);
    cursor_step(direction);
    return result(status);
}

// Stays in its own loop until escape and then returns 0. Each call starts again at code 0, and
// Enter does not leave, so several characters can be placed in a row.
std::int16_t pick_character() {
    clear_keys();
    const std::int16_t old_cursor_type = fullscreen::set_cursor_type(fullscreen::CursorType::block);
    // Declared before the resize handler, which holds a reference to it and so must be destroyed
    // first.
    PickerPosition p;
    // The picker stands on the key-help row of any size.
    const fullscreen::ResizeHandler on_resize(
        [&p] {
            clear_keys();
            show_picker(p);
        },
        fullscreen::ResizeHandler::Over::below);
    for (;;) {
        show_picker(p);
        switch (picker_command()) {
            case Command::step_up:
                p.up();
                break;
            case Command::step_down:
                p.down();
                break;
            case Command::step_right:
                p.right();
                break;
            case Command::step_left:
                p.left();
                break;
            case Command::enter:
                // A refused character is only signalled by a beep here; the status is not passed
                // to result(), and the cursor moves right all the same.
                if (put_under_cursor(p.code()) != 0) fullscreen::beep();
                cursor_step(kRight);
                break;
            case Command::escape:
                clear_keys();
                show_keys();
                if (old_cursor_type >= 1) fullscreen::set_cursor_type(old_cursor_type);
                // Puts the cell back into its normal colours, which show_picker had exchanged,
                // before the hardware cursor returns to it.
                show_cursor_cell(char_at(view().cursor_line, view().cursor_col).ch);
                restore_cursor();
                return 0;
            default:
                fullscreen::beep();
                break;
        }
    }
}

std::int16_t draw_frame(int style) {
    if (style != kSingleLine && style != kDoubleLine) return result(1);
    if (!marked()) {
        const std::int16_t status = mark_small_box();
        if (status != 0) return result(status);
    }
    const ViewState& v = view();
    // A region of one line or one column would make its edges fall together, so there is no frame
    // to draw.
    if (v.mark_first_line == v.mark_last_line || v.mark_first_col == v.mark_last_col) {
        return result(1);
    }
    std::int16_t status = 0;
    // Remembers the first failure but goes on with the remaining cells, so one refused cell does
    // not leave the rest of the frame undrawn.
    const auto frame_cell = [&](int line, int col) {
        const std::int16_t s = char_put(line, col, junction(frame_arms(line, col, style)));
        if (status == 0) status = s;
    };
    for (int line = v.mark_first_line; line <= v.mark_last_line; ++line) {
        if (line == v.mark_first_line || line == v.mark_last_line) {
            for (int col = v.mark_first_col; col <= v.mark_last_col; ++col) frame_cell(line, col);
        } else {
            frame_cell(line, v.mark_first_col);
            frame_cell(line, v.mark_last_col);
        }
    }
    window_draw(v.mark_first_line, v.mark_last_line - v.mark_first_line + 1);
    return result(status);
}

std::int16_t draw_vertical(int style) {
    if ((style != kSingleLine && style != kDoubleLine) || !cursor_in_marked_region())
        return result(1);
    const ViewState& v = view();
    const int col = v.cursor_col;
    // A region of a single line is first and last at once. Without this exception its cell would
    // get neither up nor down arm, and with no neighbours the result would be a blank instead of
    // │.
    const bool one_line = v.mark_first_line == v.mark_last_line;
    std::int16_t status = 0;
    for (int line = v.mark_first_line; line <= v.mark_last_line; ++line) {
        BoxArms a;
        // The line ends at the region's edges, so it has no outward arm there. Crossing a ─ on the
        // first line gives down, right and left: 9 + 3 + 1 = 13, ┬. On the last line it is 27 + 3
        // + 1 = 31, ┴.
        a.up = line == v.mark_first_line ? kNoLine : style;
        a.down = line == v.mark_last_line && !one_line ? kNoLine : style;
        a.left = arms_at(line, col - 1).right;
        a.right = arms_at(line, col + 1).left;
        const std::int16_t s = char_put(line, col, junction(a));
        if (status == 0) status = s;
    }
    window_draw(v.mark_first_line, v.mark_last_line - v.mark_first_line + 1);
    return result(status);
}

std::int16_t draw_horizontal(int style) {
    if ((style != kSingleLine && style != kDoubleLine) || !cursor_in_marked_region())
        return result(1);
    const ViewState& v = view();
    const int line = v.cursor_line;
    std::int16_t status = 0;
    for (int col = v.mark_first_col; col <= v.mark_last_col; ++col) {
        BoxArms a;
        // No arm points out of the region, so a line drawn across a single frame joins its sides:
        // │ above and below the first column gives 27 + 9 + 3 = 39, ├, and the last column gives
        // 27 + 9 + 1 = 37, ┤.
        a.left = col == v.mark_first_col ? kNoLine : style;
        a.right = col == v.mark_last_col ? kNoLine : style;
        a.up = arms_at(line - 1, col).down;
        a.down = arms_at(line + 1, col).up;
        const std::int16_t s = char_put(line, col, junction(a));
        if (status == 0) status = s;
    }
    window_draw(line, 1);
    return result(status);
}

std::int16_t draw_region_command(Command command) {
    switch (command) {
        case Command::single_frame:
            return draw_frame(kSingleLine);
        case Command::single_vertical:
            return draw_vertical(kSingleLine);
        case Command::single_horizontal:
            return draw_horizontal(kSingleLine);
        case Command::double_frame:
            return draw_frame(kDoubleLine);
        case Command::double_vertical:
            return draw_vertical(kDoubleLine);
        case Command::double_horizontal:
            return draw_horizontal(kDoubleLine);
        default:
            return result(1);
    }
}

// Takes the start of the region as a box's top left corner and moves the region's end to the
// opposite corner. The marks change only once the whole walk has succeeded. Failure returns 1
// without raising the error flag, so the caller can try something else.
std::int16_t trace_box(bool lenient) {
    ViewState& v = view();
    if (!marked()) return 1;
    // The walk goes clockwise: along the top, down the right side, back
    // along the bottom; the left side is not walked.
    enum class Seek { top_left, top_right, bottom_right, bottom_left };
    // Strict accepts only true corner characters; lenient accepts any character with the two arms
    // needed. In ┌─┬─┐ the lenient walk turns down at ┬ and finds the first compartment, while the
    // strict one goes on to ┐.
    const auto is_corner = [lenient](Byte ch, Seek seek) {
        const BoxArms a = arms_of(ch);
        switch (seek) {
            case Seek::top_left:
                return lenient ? a.down && a.right : corner_of(ch) == kTopLeft;
            case Seek::top_right:
                return lenient ? a.down && a.left : corner_of(ch) == kTopRight;
            case Seek::bottom_right:
                return lenient ? a.up && a.left : corner_of(ch) == kBottomRight;
            case Seek::bottom_left:
                return lenient ? a.up && a.right : corner_of(ch) == kBottomLeft;
        }
        return false;
    };
    const int start_col = v.mark_first_col;
    int line = v.mark_first_line;
    int col = start_col;
    int last_line = 0;
    int last_col = 0;
    Seek seek = Seek::top_left;
    for (;;) {
        const CharResult cell = char_at(line, col);
        // Every cell on the way must be a line character, so a gap ends the walk. The test also
        // ends the way down when the lines run out.
        if (cell.status != 0 || !is_line_char(cell.ch)) return 1;
        const bool found = is_corner(cell.ch, seek);
        switch (seek) {
            case Seek::top_left:
                if (!found) return 1;
                ++col;
                seek = Seek::top_right;
                break;
            case Seek::top_right:
                if (found) {
                    last_col = col;
                    ++line;
                    seek = Seek::bottom_right;
                } else {
                    if (col >= kLineBufferSize) return 1;
                    ++col;
                }
                break;
            case Seek::bottom_right:
                if (found) {
                    last_line = line;
                    --col;
                    seek = Seek::bottom_left;
                } else {
                    ++line;
                }
                break;
            case Seek::bottom_left:
                if (found) {
                    v.mark_last_line = static_cast<std::int16_t>(last_line);
                    v.mark_last_col = static_cast<std::int16_t>(last_col);
                    return 0;
                }
                // Tested after the corner, so the starting column itself still gets its chance
                // before the walk gives up.
                if (col == start_col) return 1;
                --col;
                break;
        }
    }
}

std::int16_t next_corner(Command command) {
    // The range covers the three corner commands, of which only previous_corner searches
    // backwards. When nothing is found the cursor stays where it is and the error flag is raised.
    if (!between(command, Command::next_corner, Command::next_top_left)) return result(1);
    const bool top_left_only = command == Command::next_top_left;
    const std::optional<Cell> cell = command == Command::previous_corner
                                         ? scan_backward(top_left_only)
                                         : scan_forward(top_left_only);
    if (!cell) return result(1);
    move_cursor_to(*cell);
    return 0;
}

}  // namespace qel
