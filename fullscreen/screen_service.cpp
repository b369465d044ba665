/*
 * Carries out the screen functions behind one numbered entry: the code picks a group function from
 * a table, and that function's switch does the work and answers through the arguments. The groups
 * share the record from screen_state(), which holds the size, active page, colours, cursor type
 * and scroll window, and they draw through platform::video. Code 9 fills that record, so the other
 * codes rely on its having run. It also saves the cursor shape and palette registers that code 6
 * and the suspend give back. Text goes out as single cells counted from the top left, starting at
 * the cursor and moving it along.
 */
#include "fullscreen/screen_service.h"

#include <algorithm>

#include "fullscreen/key_input.h"
#include "fullscreen/profile_reader.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/video.h"

namespace fullscreen {
namespace {

namespace video = platform::video;
namespace cp437 = platform::cp437;

// Each byte holds the background in its high half and the foreground in its low half, so 0x70 is
// colour 0 on colour 7. Entries 5 to 8 are entries 0 to 3 with the halves swapped, the same rule
// that derive_colours applies.
constexpr std::array<Byte, kColourEntries> kColourDefaults = {0x07, 0x0F, 0x70, 0xF0, 0x00,
                                                              0x70, 0xF0, 0x07, 0x0F, 0x77};
// Entry 6 breaks the swap rule here: 0x0A would turn into 0xA0, but the table has 0x70. That value
// lasts as long as derive_colours has no reason to work the entry out anew.
constexpr std::array<Byte, kColourEntries> kMonoDefaults = {0x07, 0x0A, 0x70, 0x70, 0x00,
                                                            0x70, 0x70, 0x07, 0x07, 0x77};

constexpr int kStyles = 2;
constexpr int kPieces = 11;
// The row is the style and the column the piece, both less one. The first six columns must stay in
// the order of Piece. The tees and the cross after them have no name there and are reached by
// number through codes 16 and 24.
constexpr Byte kBoxPieces[kStyles][kPieces] = {
    {cp437::kSingleTopLeft, cp437::kSingleTopRight, cp437::kSingleBottomLeft,
     cp437::kSingleBottomRight, cp437::kSingleHorizontal, cp437::kSingleVertical,
     cp437::kSingleTeeRight, cp437::kSingleTeeLeft, cp437::kSingleTeeDown, cp437::kSingleTeeUp,
     cp437::kSingleCross},
    {cp437::kDoubleTopLeft, cp437::kDoubleTopRight, cp437::kDoubleBottomLeft,
     cp437::kDoubleBottomRight, cp437::kDoubleHorizontal, cp437::kDoubleVertical,
     cp437::kDoubleTeeRight, cp437::kDoubleTeeLeft, cp437::kDoubleTeeDown, cp437::kDoubleTeeUp,
     cp437::kDoubleCross},
};
// Starts at 1 because piece_char subtracts one before it indexes the table.
enum Piece { kTopLeft = 1, kTopRight, kBottomLeft, kBottomRight, kHorizontal, kVertical };

constexpr Byte kFullBlock = 0xDB;
// Bit 5 in the cursor's start line switches the hardware cursor off, so this is not a line within
// the character cell.
constexpr Byte kHiddenScanLine = 0x20;

// 0 when the style or the piece does not exist.
Byte piece_char(int style, int piece) {
    // Zero works as the "no such piece" answer because no box character has that code; box_code
    // tests for it before it writes or answers.
    if (style < 1 || style > kStyles || piece < 1 || piece > kPieces) return 0;
    return kBoxPieces[style - 1][piece - 1];
}

// --- cursor and cells ---------------------------------------------------------

int cell_count() {
    return screen_state().rows * screen_state().columns;
}

// Row and column are 0-based here. On 80 columns, row 2 and column 5 make cell 2 * 80 + 5 = 165.
int cursor_cell() {
    const video::Position at = video::cursor(screen_state().active_page);
    return at.row * screen_state().columns + at.col;
}

// A write that fills the last cell ends one past it, for example at 2000 on an 80 by 25 screen.
// The clamp then leaves the cursor on cell 1999, and nothing scrolls.
void set_cursor_cell(int cell) {
    cell = std::clamp(cell, 0, cell_count() - 1);
    video::set_cursor(screen_state().active_page,
                      {cell / screen_state().columns, cell % screen_state().columns});
}

// Does no range check and leaves the cursor alone: the callers stop at write_end_cell and move the
// cursor once at the end.
void put(int cell, Byte ch) {
    video::put_cell(screen_state().active_page, cell / screen_state().columns,
                    cell % screen_state().columns, ch, screen_state().attribute);
}

// The programs' screens are laid out for 80 columns, where a write past a
// row's end goes on in the next row, as the adapter's memory runs. A
// narrower screen cuts it at the row's end instead of laying it over the
// next row.
constexpr int kLayoutColumns = 80;

// The cell after the last one a write from the cursor may reach.
int write_end_cell() {
    const int columns = screen_state().columns;
    if (columns >= kLayoutColumns) return cell_count();
    // On 40 columns with the cursor at cell 50, this is (50 / 40 + 1) * 40 = 80, the first cell of
    // the next row.
    return (cursor_cell() / columns + 1) * columns;
}

// Both output modes end in the adapter's memory: the BIOS calls of mode 1
// and the stores of mode 2 leave the same cells, and the cursor after the
// last character written, wrapping through the columns. Writing stops at
// the end of the screen, and of the row on a narrow one.
void write_text(CBuf text, int off, int count) {
    // An offset outside the field or a count below 1 writes nothing and leaves the cursor where it
    // is.
    if (count <= 0 || off < 0 || off >= static_cast<int>(text.size())) return;
    // The count is cut to what the field still holds: 10 characters, offset 7 and count 5 give 3.
    const int n = std::min(count, static_cast<int>(text.size()) - off);
    int cell = cursor_cell();
    const int end = write_end_cell();
    for (int i = 0; i < n && cell < end; ++i, ++cell) put(cell, text[off + i]);
    set_cursor_cell(cell);
}

// Keeps the same limits as write_text. With 5 cells left before the end and a count of 8, five are
// written and the rest dropped.
void write_repeat(Byte ch, int count) {
    if (count <= 0) return;
    int cell = cursor_cell();
    const int end = write_end_cell();
    for (; count > 0 && cell < end; --count, ++cell) put(cell, ch);
    set_cursor_cell(cell);
}

// Turns cursor_type into scan lines, using the cell height that detect_display chose. Type 1 takes
// the last two lines, 6 and 7 of 8 or 12 and 13 of 14, and type 2 the whole cell.
void apply_cursor_type() {
    const auto h = static_cast<std::uint8_t>(screen_state().cell_height);
    switch (screen_state().cursor_type) {
        case 1:
            video::set_cursor_shape(
                {static_cast<std::uint8_t>(h - 2), static_cast<std::uint8_t>(h - 1)});
            break;
        case 2:
            video::set_cursor_shape({0, static_cast<std::uint8_t>(h - 1)});
            break;
        // Types 3 and 4 both hide the hardware cursor; they differ in the software cursor, which
        // goes with type 3.
        default:
            video::set_cursor_shape({kHiddenScanLine, kHiddenScanLine});
    }
}

// Clears in colour-table entry 0, not in the current attribute. The software cursor's flag is
// dropped because the cell it stood on is wiped as well; a scroll of 0 lines blanks the whole
// area.
void clear_page() {
    ScreenState& s = screen_state();
    s.soft_cursor_shown = false;
    video::scroll(s.active_page, 0, 0, s.rows - 1, s.columns - 1, 0, s.colour_table[0]);
    video::set_cursor(s.active_page, {0, 0});
}

// --- palette --------------------------------------------------------------------

void load_dac(int index, const PaletteEntry& p) {
    video::set_dac(index, {p.red, p.green, p.blue});
}

// The spare byte is left out because load_dac does not send it to the adapter.
bool same_colour(const PaletteEntry& a, const PaletteEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Text colour i shows DAC register i; the border shows colour 1.
void write_palette_registers() {
    // With each register pointing at the DAC entry of its own number, the 16 entries that
    // load_palette fills are the ones that text shows.
    for (int i = 0; i < 16; ++i) video::set_palette_register(i, static_cast<std::uint8_t>(i));
    video::set_palette_register(
        16, screen_state().desqview ? screen_state().saved_palette_registers[16] : 1);
}

void load_palette() {
    for (int i = 0; i < 16; ++i) load_dac(i, screen_state().palette[i]);
}

// What code 6 and the suspend give back: the cursor shape and, on a colour
// display, the default colours and the palette registers found at start.
void restore_display() {
    ScreenState& s = screen_state();
    video::set_cursor_shape({s.saved_cursor_start, s.saved_cursor_end});
    // The palette registers are saved on a colour display alone, so without one there is nothing
    // valid to put back.
    if (s.colour == 0) return;
    const auto& defaults = default_palette();
    for (int i = 0; i < 16; ++i) {
        // The DAC is not read at the start, so the default palette stands in for its earlier
        // contents, and entries that still match it need no write.
        if (!same_colour(s.palette[i], defaults[i])) load_dac(i, defaults[i]);
    }
    for (int i = 0; i < 17; ++i) video::set_palette_register(i, s.saved_palette_registers[i]);
}

// Fills the colour-table entries that the profile (or code 12) left out:
// the cursor colours 5 to 9 and the role 4.
void derive_colours(ScreenState& s) {
    // The count tells how many leading entries were given. Below 1, the whole default table
    // stands. Otherwise entries 1 to 3 that were not given keep their defaults, as no rule here
    // fills them.
    const int n = s.colour_count;
    if (n < 1) return;
    auto& t = s.colour_table;
    if (n < kColourEntries) {
        // Multiplying by 0x11 puts one colour in both halves. With entry 0 at 0x1F and four
        // entries given, entry 9 becomes 0xFF and entry 4 becomes 0x11, text in its own background
        // colour.
        t[9] = static_cast<Byte>((t[0] & 0x0F) * 0x11);
        if (n >= 5) {
            // Once entry 4 has been given, entry 9 is its swap instead, as entries 5 to 8 are for
            // entries 0 to 3.
            t[9] = swap_nibbles(t[4]);
        } else {
            t[4] = static_cast<Byte>((t[0] >> 4) * 0x11);
        }
    }
    // Given entries stay. With a count of 7, entries 5 and 6 are kept, while 7 and 8 are made from
    // 2 and 3; 0x1F would give 0xF1.
    for (int i = 5; i <= 8; ++i) {
        if (i >= n) t[i] = swap_nibbles(t[i - 5]);
    }
}

// --- start, end and suspend ---------------------------------------------------------

// What the adapter says about the display, and the defaults that go with it.
void detect_display(ScreenState& s) {
    s.video_mode = video::kMode;
    s.columns = video::columns();
    s.rows = video::rows();
    s.page_size = video::page_size();
    s.pages = video::kPages;
    s.active_page = video::active_page();

    s.display_code = video::display_code();
    // Any other display code counts as monochrome, which means a 14-line cell, the other default
    // table and no palette.
    const bool colour = s.display_code == 8 || s.display_code == 4;
    s.colour = colour ? 1 : 0;
    s.cell_height = colour ? 8 : 14;
    s.colour_table = colour ? kColourDefaults : kMonoDefaults;
    if (colour) s.palette = default_palette();

    s.desqview = false;
    s.window_rows = s.rows;
    s.window_columns = s.columns;
}

// The arguments 1, 2, 3 together skip the profile; any other values read it. The order of the
// steps matters, since later ones use or overwrite what earlier ones set.
void start_service(int a, int b, int c) {
    ScreenState& s = screen_state();
    platform::host::backend().start_screen();
    // Must run before the profile is read, because it stores the defaults that the profile's
    // settings then replace.
    detect_display(s);

    // With blinking off, the top bit of an attribute gives a bright background, which table
    // entries such as 0xF0 depend on.
    video::set_blink(false);
    // The key wait polls the pause state in place of a timer handler.
    s.pause_flag = false;
    s.ctrl_watch = 0;
    s.soft_cursor_shown = false;

    // Emptied before the profile is read, so entries from an earlier start do not linger; a start
    // without a profile has no remapped keys.
    remap_clear();
    if (!(a == 1 && b == 2 && c == 3)) {
        ProfileCall call;
        call.function = 1;
        profile_call(call);
    }
    // Runs after the profile, when the number of given entries is known, and before entry 0 is
    // used for the first clear.
    derive_colours(s);

    if (s.colour != 0) {
        // The registers are saved before the next call overwrites them; that call may also need
        // the saved border value.
        for (int i = 0; i < 17; ++i) s.saved_palette_registers[i] = video::palette_register(i);
        write_palette_registers();
        load_palette();
    }

    s.attribute = s.colour_table[0];
    // The window columns are 0-based and both ends belong to the window; here they span the full
    // width.
    s.window_left = 0;
    s.window_right = s.columns - 1;
    clear_page();
    // Read before apply_cursor_type changes the shape, or restore_display would give back the
    // service's own cursor.
    const video::CursorShape shape = video::cursor_shape();
    s.saved_cursor_start = shape.start;
    s.saved_cursor_end = shape.end;
    apply_cursor_type();
    mouse_start_if_wanted();
}

void end_service() {
    restore_display();
    // The last clear uses entry 0, so setting it to 0x07 leaves a page of light grey on black
    // instead of the program's colours. A later start loads the table afresh.
    screen_state().colour_table[0] = 0x07;
    clear_page();
    platform::host::backend().end_screen();
}

// The suspend puts the display back but leaves the settings in ScreenState, and the resume applies
// those again. The screen's text is not redrawn here, and a selector other than 1 or 2 returns -1.
std::int16_t suspend_resume(int which) {
    ScreenState& s = screen_state();
    switch (which) {
        case 1:
            restore_display();
            platform::host::backend().suspend();
            return 0;
        case 2:
            platform::host::backend().resume();
            // The host and adapter are set up again as in start_service, but the registers are not
            // saved anew: the ones found at the start remain those to give back.
            video::set_blink(false);
            if (s.colour != 0) {
                write_palette_registers();
                load_palette();
            }
            apply_cursor_type();
            return 0;
        default:
            return -1;
    }
}

// Codes 6, 8, 9 and 22.
std::int16_t lifecycle_code(int code, Arg& a, Arg& b, Arg& c) {
    const ScreenState& s = screen_state();
    switch (code) {
        case 6:
            end_service();
            return 0;
        case 8:
            a.set(s.colour);
            b.set(s.colour_count);
            c.set(s.display_code);
            return 0;
        case 9:
            start_service(a.get(), b.get(), c.get());
            return 0;
        case 22:
            return suspend_resume(a.get());
        default:
            return 0;
    }
}

// --- cursor -------------------------------------------------------------------------

std::int16_t place_cursor(int row, int col, int type) {
    ScreenState& s = screen_state();
    // Both values must be at least 1 for a move: row 5 with column 0 leaves the cursor where it
    // was.
    if (row >= 1 && col >= 1) video::set_cursor(s.active_page, {row - 1, col - 1});
    if (type < 1) return 0;
    const std::int16_t previous = static_cast<std::int16_t>(s.cursor_type);
    // A type above 4 changes nothing but still returns the current type.
    if (type <= 4) {
        // Going to another type writes the software cursor's cell back first; choosing type 3
        // leaves it as it is.
        if (type != 3) soft_cursor_write_back(s.soft_cursor_attr);
        s.cursor_type = type;
        apply_cursor_type();
    }
    return previous;
}

void drop_soft_cursor() {
    ScreenState& s = screen_state();
    if (!s.soft_cursor_shown || s.cursor_type != 3) return;
    // The type is 3 at this point, so apply_cursor_type takes its default case and hides the
    // hardware cursor.
    if (s.soft_cursor_char == kFullBlock) apply_cursor_type();
    // Passes the current attribute, where place_cursor and switch_page pass the one kept in
    // soft_cursor_attr.
    soft_cursor_write_back(s.attribute);
}

// Unlike drop_soft_cursor, this does not ask whether the cursor is shown. For the other types it
// clears the flag and touches no cell.
void restore_soft_cursor() {
    ScreenState& s = screen_state();
    if (s.cursor_type == 3) {
        soft_cursor_write_back(s.attribute);
    } else {
        s.soft_cursor_shown = false;
    }
}

// Codes 3, 18, 28 and 32.
std::int16_t cursor_code(int code, Arg& a, Arg& b, Arg& c) {
    switch (code) {
        case 3:
            return place_cursor(a.get(), b.get(), c.get());
        case 18: {
            const video::Position at = video::cursor(screen_state().active_page);
            // Goes out 1-based, so a program can keep the three answers and hand them to code 3
            // later to put the cursor back.
            a.set(at.row + 1);
            b.set(at.col + 1);
            c.set(screen_state().cursor_type);
            return 0;
        }
        case 28:
            drop_soft_cursor();
            return 0;
        case 32:
            restore_soft_cursor();
            return 0;
        default:
            return 0;
    }
}

// --- text output --------------------------------------------------------------------

int select_role(int mode_bits) {
    // Bit 2 picks the pair 0 and 1 or the pair 2 and 3, and bit 8 the second of the pair, so 10
    // gives entry 3. Bits 4 and 8 together override that: 12 and 14 both give entry 4. Bit 4 alone
    // has no effect.
    int index = (mode_bits & 2) != 0 ? 2 : 0;
    if ((mode_bits & 4) != 0 && (mode_bits & 8) != 0) {
        index = 4;
    } else if ((mode_bits & 8) != 0) {
        ++index;
    }
    return index;
}

void write_role_text(int mode_bits, Buf text, int length) {
    ScreenState& s = screen_state();
    s.mode_bits = mode_bits;
    // The attribute stays set after the write, so later output through codes 4 and 5 keeps this
    // role's colour; the mode bits are kept for code 15.
    s.attribute = s.colour_table[select_role(mode_bits)];
    write_text(text, 0, length);
}

void repeat_from(Buf text, int off, int count) {
    if (off >= 0 && off < static_cast<int>(text.size())) write_repeat(text[off], count);
}

void output_mode(Arg& a, Arg& b) {
    // Only a first argument of 1 sets the mode; anything else reads it into the second. A new mode
    // other than 1 or 2 is ignored.
    if (a.get() != 1) {
        b.set(screen_state().output_mode);
    } else if (b.get() == 1 || b.get() == 2) {
        screen_state().output_mode = b.get();
    }
}

// Codes 0, 1, 2, 4, 5 and 25.
std::int16_t output_code(int code, Arg& a, Arg& b, Arg& c) {
    switch (code) {
        case 0:
            clear_page();
            return 0;
        case 1:
            if (screen_state().beep == 0) return 0;
            platform::host::backend().bell();
            return 7;
        case 2:
            write_role_text(a.get(), b.field(), c.get());
            return 0;
        case 4:
            write_text(a.field(), b.get(), c.get());
            return 0;
        case 5:
            repeat_from(a.field(), b.get(), c.get());
            return 0;
        case 25:
            output_mode(a, b);
            return 0;
        default:
            return 0;
    }
}

// --- boxes and scrolling ------------------------------------------------------------

void draw_box_frame(int height, int width, int flags) {
    const int style = (flags & 1) != 0 ? 2 : 1;
    const bool fill = (flags & 2) != 0;
    // A width below 2 has no inner part, but both side characters are still drawn.
    const int inner = std::max(0, width - 2);
    const video::Position origin = video::cursor(screen_state().active_page);
    int row = origin.row;
    // False when the next line would fall below the screen.
    auto next_line = [&] {
        // Rows are 0-based, so on 25 rows the line after row 24 is refused and a box that is too
        // tall ends without its bottom edge. Going back to the origin's column is needed because
        // each write has moved the cursor.
        if (++row >= screen_state().rows) return false;
        video::set_cursor(screen_state().active_page, {row, origin.col});
        return true;
    };
    write_repeat(piece_char(style, kTopLeft), 1);
    write_repeat(piece_char(style, kHorizontal), inner);
    write_repeat(piece_char(style, kTopRight), 1);
    // A height of 4 gives two middle rows. A height of 2 or less gives none, and the bottom edge
    // follows the top directly.
    for (int i = 0; i < height - 2; ++i) {
        if (!next_line()) return;
        write_repeat(piece_char(style, kVertical), 1);
        if (fill) {
            write_repeat(' ', inner);
        } else {
            // An unfilled box steps the cursor over its inside, so the text already there stays.
            set_cursor_cell(cursor_cell() + inner);
        }
        write_repeat(piece_char(style, kVertical), 1);
    }
    if (!next_line()) return;
    write_repeat(piece_char(style, kBottomLeft), 1);
    write_repeat(piece_char(style, kHorizontal), inner);
    write_repeat(piece_char(style, kBottomRight), 1);
}

void scroll_window(int first, int last, int lines) {
    ScreenState& s = screen_state();
    // The rows arrive 1-based and are lowered here, while the window columns were made 0-based
    // when code 27 stored them.
    video::scroll(s.active_page, first - 1, s.window_left, last - 1, s.window_right, lines,
                  s.colour_table[0]);
    // The window holds for one scroll; without this reset, later scrolls would keep to the old
    // columns.
    s.window_left = 0;
    s.window_right = s.columns - 1;
}

// Codes 14, 16, 17, 24 and 27.
std::int16_t box_code(int code, Arg& a, Arg& b, Arg& c) {
    ScreenState& s = screen_state();
    // Only these two codes carry a style and a piece in the first two arguments; for the others
    // the same arguments mean rows, sizes or columns.
    const Byte ch = code == 16 || code == 24 ? piece_char(a.get(), b.get()) : 0;
    switch (code) {
        case 14:
            scroll_window(a.get(), b.get(), c.get());
            return 0;
        case 16:
            if (ch != 0) write_repeat(ch, c.get());
            return 0;
        case 17:
            draw_box_frame(a.get(), b.get(), c.get());
            return 0;
        case 24:
            // For a missing piece the argument keeps its value, which is why box_character starts
            // from 0.
            if (ch != 0) c.set(ch);
            return 0;
        case 27:
            // Limited to the screen: on 80 columns, a left of 0 becomes column 0 and a right of
            // 200 becomes column 79.
            s.window_left = std::clamp(a.get() - 1, 0, s.columns - 1);
            s.window_right = std::clamp(b.get() - 1, 0, s.columns - 1);
            return 0;
        default:
            return 0;
    }
}

// --- colours and palette ------------------------------------------------------------

void store_palette(int index, Buf colour) {
    if (index < 0 || index >= 16 || colour.size() < 3) return;
    // The colour is kept as well as sent to the adapter, because the resume loads it again and
    // restore_display compares it with the default.
    PaletteEntry& p = screen_state().palette[index];
    p = {colour[0], colour[1], colour[2], colour.size() >= 4 ? colour[3] : Byte{0}};
    load_dac(index, p);
}

void fetch_palette(int index, Buf colour) {
    if (index < 0 || index >= 16) return;
    const PaletteEntry& p = screen_state().palette[index];
    const Byte bytes[4] = {p.red, p.green, p.blue, p.spare};
    // Copies what the field has room for, so a 3-byte field gets no spare byte and a longer one
    // keeps its bytes from the fifth on.
    for (std::size_t i = 0; i < colour.size() && i < 4; ++i) colour[i] = bytes[i];
}

// Splits the attribute into its halves: 0x1F gives background 1 and foreground 15.
void give_attribute(Arg& background, Arg& foreground) {
    background.set(screen_state().attribute >> 4);
    foreground.set(screen_state().attribute & 0x0F);
}

// Codes 10 to 13, 15, 19 and 20.
std::int16_t colour_code(int code, Arg& a, Arg& b, Arg& c) {
    ScreenState& s = screen_state();
    const int entry = c.get();
    const bool in_table = entry >= 0 && entry < kColourEntries;
    switch (code) {
        case 10:
        case 12:
            // Background 1 and foreground 15 make 1 * 16 + 15 = 0x1F; the cast keeps the low eight
            // bits.
            s.attribute = static_cast<Byte>(a.get() * 16 + b.get());
            if (code == 12 && in_table) {
                s.colour_table[entry] = s.attribute;
                s.colour_count = entry + 1;
            }
            return 0;
        case 13:
            // Returns before the shared answer below, so an entry outside the table leaves the
            // attribute and both colour arguments unchanged.
            if (!in_table) return 0;
            s.attribute = s.colour_table[entry];
            [[fallthrough]];
        case 11:
            give_attribute(a, b);
            return 0;
        case 15:
            a.set(s.mode_bits);
            return 0;
        case 19:
            store_palette(a.get(), b.field());
            return 0;
        case 20:
            fetch_palette(a.get(), b.field());
            return 0;
        default:
            return 0;
    }
}

// --- input --------------------------------------------------------------------------

// Codes 7, 21, 26 and 31.
std::int16_t input_code(int code, Arg& a, Arg& b, Arg& c) {
    switch (code) {
        case 7:
            return key_wait(false, a, b, c);
        case 21:
            return key_wait(true, a, b, c);
        case 26: {
            const int byte = platform::host::backend().read_input_byte();
            a.set(byte);
            return static_cast<std::int16_t>(byte);
        }
        case 31:
            return mouse_call(a, b, c);
        default:
            return 0;
    }
}

// --- settings and pages -------------------------------------------------------------

std::int16_t read_setting(int which, Arg& b, int length) {
    const ScreenState& s = screen_state();
    switch (which) {
        case 1:
            b.set(s.directory_setting);
            return 0;
        case 2:
            b.set(s.mouse_wanted);
            return 0;
        case 3:
            b.set(s.mouse.buttons);
            return 0;
        case 4:
            b.set(s.mouse.on ? 1 : 0);
            return 0;
        case 5:
            // The length counts for this selector alone; the name is filled up with blanks to it.
            field_move_padded(b.field(), 0, static_cast<std::int16_t>(length), s.editor_name, 0,
                              kEditorNameSize, ' ');
            return 0;
        case 6:
            b.set(s.frame_setting);
            return 0;
        case 7:
            b.set(s.utf8_files);
            return 0;
        default:
            // The second argument is left untouched, so the caller must look at the result to tell
            // this from a setting.
            return -1;
    }
}

std::int16_t switch_page(int page, Arg& previous) {
    ScreenState& s = screen_state();
    // Tested before anything changes, so a refused page leaves the software cursor, the active
    // page and the caller's argument alone.
    if (page < 0 || page >= s.pages) return 1;
    // The software cursor stays with the page it was drawn on.
    soft_cursor_write_back(s.soft_cursor_attr);
    // Must come before active_page is overwritten, so that the caller learns which page to return
    // to.
    previous.set(s.active_page);
    s.active_page = page;
    video::set_active_page(page);
    return 0;
}

// Codes 23, 29 and 30.
std::int16_t setting_code(int code, Arg& a, Arg& b, Arg& c) {
    switch (code) {
        case 23:
            return read_setting(a.get(), b, c.get());
        case 29:
            return switch_page(a.get(), b);
        case 30:
            a.set(screen_state().active_page);
            return 0;
        default:
            return 0;
    }
}

// --- the entry ----------------------------------------------------------------------

using CodeGroup = std::int16_t (*)(int code, Arg& a, Arg& b, Arg& c);

// The group that carries out each code, by code.
constexpr std::array<CodeGroup, 33> kCodeGroups = {
    output_code,  output_code,    output_code,    cursor_code,    output_code,     // 0-4
    output_code,  lifecycle_code, input_code,     lifecycle_code, lifecycle_code,  // 5-9
    colour_code,  colour_code,    colour_code,    colour_code,    box_code,        // 10-14
    colour_code,  box_code,       box_code,       cursor_code,    colour_code,     // 15-19
    colour_code,  input_code,     lifecycle_code, setting_code,   box_code,        // 20-24
    output_code,  input_code,     box_code,       cursor_code,    setting_code,    // 25-29
    setting_code, input_code,     cursor_code,                                     // 30-32
};

bool known_to_variant(int code) {
    switch (screen_state().variant) {
        case Variant::qelmix:
            return code != 22 && code != 31;
        case Variant::qelatr:
            // The upper limit shuts out codes 31 and 32 besides the two named ones.
            return code != 22 && code != 23 && code <= 30;
        default:
            return true;
    }
}

}  // namespace

std::int16_t screen_call(int code, Arg a, Arg b, Arg c) {
    // The range test comes first because the code indexes the table. A refused code returns 0 with
    // the arguments unchanged, which looks the same as the success of many codes.
    if (code < 0 || code >= static_cast<int>(kCodeGroups.size()) || !known_to_variant(code)) {
        return 0;
    }
    // A new code needs a place in the table and a case in its group's switch; with the table entry
    // alone it would end in the group's default and do nothing.
    return kCodeGroups[code](code, a, b, c);
}

void screen_variant(Variant variant) {
    screen_state().variant = variant;
}

// Goes straight to the video layer and uses nothing from ScreenState, so it does not depend on
// code 9 having run.
void set_least_screen(int columns, int rows) {
    platform::video::set_least_size(columns, rows);
}

}  // namespace fullscreen
