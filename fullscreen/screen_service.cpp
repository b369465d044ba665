#include "fullscreen/screen_service.h"

#include <algorithm>

#include "fullscreen/key_input.h"
#include "fullscreen/profile_reader.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/video.h"

namespace fs {
namespace {

namespace video = platform::video;
namespace cp437 = platform::cp437;

constexpr std::array<Byte, kColourEntries> kColourDefaults = {0x07, 0x0F, 0x70, 0xF0, 0x00,
                                                              0x70, 0xF0, 0x07, 0x0F, 0x77};
constexpr std::array<Byte, kColourEntries> kMonoDefaults = {0x07, 0x0A, 0x70, 0x70, 0x00,
                                                            0x70, 0x70, 0x07, 0x07, 0x77};

constexpr int kStyles = 2;
constexpr int kPieces = 11;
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
enum Piece { kTopLeft = 1, kTopRight, kBottomLeft, kBottomRight, kHorizontal, kVertical };

constexpr Byte kFullBlock = 0xDB;
constexpr Byte kHiddenScanLine = 0x20;

ScreenState& st() {
    return screen_state();
}

// 0 when the style or the piece does not exist.
Byte box_char(int style, int piece) {
    if (style < 1 || style > kStyles || piece < 1 || piece > kPieces) return 0;
    return kBoxPieces[style - 1][piece - 1];
}

// --- cursor and cells ---------------------------------------------------------

int cell_count() {
    return st().rows * st().columns;
}

int cursor_cell() {
    const video::Position at = video::cursor(st().active_page);
    return at.row * st().columns + at.col;
}

void set_cursor_cell(int cell) {
    cell = std::clamp(cell, 0, cell_count() - 1);
    video::set_cursor(st().active_page, {cell / st().columns, cell % st().columns});
}

void put(int cell, Byte ch) {
    video::put_cell(st().active_page, cell / st().columns, cell % st().columns, ch, st().attribute);
}

// Both output modes end in the adapter's memory: the BIOS calls of mode 1
// and the stores of mode 2 leave the same cells, and the cursor after the
// last character written, wrapping through the columns. Writing stops at
// the end of the screen.
void write_text(CBuf text, int off, int count) {
    if (count <= 0 || off < 0 || off >= static_cast<int>(text.size())) return;
    const int n = std::min(count, static_cast<int>(text.size()) - off);
    int cell = cursor_cell();
    for (int i = 0; i < n && cell < cell_count(); ++i, ++cell) put(cell, text[off + i]);
    set_cursor_cell(cell);
}

void write_repeat(Byte ch, int count) {
    if (count <= 0) return;
    int cell = cursor_cell();
    for (; count > 0 && cell < cell_count(); --count, ++cell) put(cell, ch);
    set_cursor_cell(cell);
}

void apply_cursor_type() {
    const auto h = static_cast<std::uint8_t>(st().cell_height);
    switch (st().cursor_type) {
        case 1:
            video::set_cursor_shape(
                {static_cast<std::uint8_t>(h - 2), static_cast<std::uint8_t>(h - 1)});
            break;
        case 2:
            video::set_cursor_shape({0, static_cast<std::uint8_t>(h - 1)});
            break;
        default:
            video::set_cursor_shape({kHiddenScanLine, kHiddenScanLine});
    }
}

void clear_screen() {
    ScreenState& s = st();
    s.soft_cursor_shown = false;
    video::scroll(s.active_page, 0, 0, s.rows - 1, s.columns - 1, 0, s.colour_table[0]);
    video::set_cursor(s.active_page, {0, 0});
}

// --- palette --------------------------------------------------------------------

void load_dac(int index, const PaletteEntry& p) {
    video::set_dac(index, {p.red, p.green, p.blue});
}

bool same_colour(const PaletteEntry& a, const PaletteEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Text colour i shows DAC register i; the border shows colour 1.
void write_palette_registers() {
    for (int i = 0; i < 16; ++i) video::set_palette_register(i, static_cast<std::uint8_t>(i));
    video::set_palette_register(16, st().desqview ? st().saved_palette_registers[16] : 1);
}

void load_palette() {
    for (int i = 0; i < 16; ++i) load_dac(i, st().palette[i]);
}

// What code 6 and the suspend give back: the cursor shape and, on a colour
// display, the default colours and the palette registers found at start.
void restore_display() {
    ScreenState& s = st();
    video::set_cursor_shape({s.saved_cursor_start, s.saved_cursor_end});
    if (s.colour == 0) return;
    const auto& defaults = default_palette();
    for (int i = 0; i < 16; ++i) {
        if (!same_colour(s.palette[i], defaults[i])) load_dac(i, defaults[i]);
    }
    for (int i = 0; i < 17; ++i) video::set_palette_register(i, s.saved_palette_registers[i]);
}

// Fills the colour-table entries that the profile (or code 12) left out:
// the cursor colours 5 to 9 and the role 4.
void derive_colours(ScreenState& s) {
    const int n = s.colour_count;
    if (n < 1) return;
    auto& t = s.colour_table;
    if (n < kColourEntries) {
        t[9] = static_cast<Byte>((t[0] & 0x0F) * 0x11);
        if (n >= 5) {
            t[9] = swap_nibbles(t[4]);
        } else {
            t[4] = static_cast<Byte>((t[0] >> 4) * 0x11);
        }
    }
    for (int i = 5; i <= 8; ++i) {
        if (i >= n) t[i] = swap_nibbles(t[i - 5]);
    }
}

// --- codes --------------------------------------------------------------------------

void start(int a, int b, int c) {
    ScreenState& s = st();
    platform::host::backend().start_screen();

    s.video_mode = video::kMode;
    s.columns = video::kColumns;
    s.rows = video::kRows;
    s.page_size = video::kPageSize;
    s.pages = video::kPages;
    s.active_page = video::active_page();

    s.display_code = video::display_code();
    const bool colour = s.display_code == 8 || s.display_code == 4;
    s.colour = colour ? 1 : 0;
    s.cell_height = colour ? 8 : 14;
    s.colour_table = colour ? kColourDefaults : kMonoDefaults;
    if (colour) s.palette = default_palette();

    s.desqview = false;
    s.window_rows = s.rows;
    s.window_columns = s.columns;

    video::set_blink(false);
    // The key wait polls the pause state in place of a timer handler.
    s.pause_flag = false;
    s.ctrl_watch = 0;
    s.soft_cursor_shown = false;

    remap_clear();
    if (!(a == 1 && b == 2 && c == 3)) {
        ProfileCall call;
        call.function = 1;
        profile_call(call);
    }
    derive_colours(s);

    if (colour) {
        for (int i = 0; i < 17; ++i) s.saved_palette_registers[i] = video::palette_register(i);
        write_palette_registers();
        load_palette();
    }

    s.attribute = s.colour_table[0];
    s.window_left = 0;
    s.window_right = s.columns - 1;
    clear_screen();
    const video::CursorShape shape = video::cursor_shape();
    s.saved_cursor_start = shape.start;
    s.saved_cursor_end = shape.end;
    apply_cursor_type();
    mouse_start_if_wanted();
}

void end() {
    restore_display();
    st().colour_table[0] = 0x07;
    clear_screen();
    platform::host::backend().end_screen();
}

std::int16_t suspend_resume(int which) {
    ScreenState& s = st();
    switch (which) {
        case 1:
            restore_display();
            platform::host::backend().suspend();
            return 0;
        case 2:
            platform::host::backend().resume();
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

int select_role(int mode_bits) {
    int index = (mode_bits & 2) != 0 ? 2 : 0;
    if ((mode_bits & 4) != 0 && (mode_bits & 8) != 0) {
        index = 4;
    } else if ((mode_bits & 8) != 0) {
        ++index;
    }
    return index;
}

std::int16_t set_cursor(int row, int col, int type) {
    ScreenState& s = st();
    if (row >= 1 && col >= 1) video::set_cursor(s.active_page, {row - 1, col - 1});
    if (type < 1) return 0;
    const std::int16_t previous = static_cast<std::int16_t>(s.cursor_type);
    if (type <= 4) {
        if (type != 3) soft_cursor_write_back(s.soft_cursor_attr);
        s.cursor_type = type;
        apply_cursor_type();
    }
    return previous;
}

void frame(int height, int width, int flags) {
    const int style = (flags & 1) != 0 ? 2 : 1;
    const bool fill = (flags & 2) != 0;
    const int inner = std::max(0, width - 2);
    const video::Position origin = video::cursor(st().active_page);
    int row = origin.row;
    // False when the next line would fall below the screen.
    auto next_line = [&] {
        if (++row >= st().rows) return false;
        video::set_cursor(st().active_page, {row, origin.col});
        return true;
    };
    write_repeat(box_char(style, kTopLeft), 1);
    write_repeat(box_char(style, kHorizontal), inner);
    write_repeat(box_char(style, kTopRight), 1);
    for (int i = 0; i < height - 2; ++i) {
        if (!next_line()) return;
        write_repeat(box_char(style, kVertical), 1);
        if (fill) {
            write_repeat(' ', inner);
        } else {
            set_cursor_cell(cursor_cell() + inner);
        }
        write_repeat(box_char(style, kVertical), 1);
    }
    if (!next_line()) return;
    write_repeat(box_char(style, kBottomLeft), 1);
    write_repeat(box_char(style, kHorizontal), inner);
    write_repeat(box_char(style, kBottomRight), 1);
}

void set_palette(int index, Buf colour) {
    if (index < 0 || index >= 16 || colour.size() < 3) return;
    PaletteEntry& p = st().palette[index];
    p = {colour[0], colour[1], colour[2], colour.size() >= 4 ? colour[3] : Byte{0}};
    load_dac(index, p);
}

void get_palette(int index, Buf colour) {
    if (index < 0 || index >= 16) return;
    const PaletteEntry& p = st().palette[index];
    const Byte bytes[4] = {p.red, p.green, p.blue, p.spare};
    for (std::size_t i = 0; i < colour.size() && i < 4; ++i) colour[i] = bytes[i];
}

std::int16_t setting(int which, Arg& b, int length) {
    const ScreenState& s = st();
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
            return -1;
    }
}

std::int16_t set_page(int page, Arg& previous) {
    ScreenState& s = st();
    if (page < 0 || page >= s.pages) return 1;
    // The software cursor stays with the page it was drawn on.
    soft_cursor_write_back(s.soft_cursor_attr);
    previous.set(s.active_page);
    s.active_page = page;
    video::set_active_page(page);
    return 0;
}

void drop_soft_cursor() {
    ScreenState& s = st();
    if (!s.soft_cursor_shown || s.cursor_type != 3) return;
    if (s.soft_cursor_char == kFullBlock) apply_cursor_type();
    soft_cursor_write_back(s.attribute);
}

void restore_soft_cursor() {
    ScreenState& s = st();
    if (s.cursor_type == 3) {
        soft_cursor_write_back(s.attribute);
    } else {
        s.soft_cursor_shown = false;
    }
}

bool known_to_variant(int code) {
    switch (st().variant) {
        case Variant::qelmix:
            return code != 22 && code != 31;
        case Variant::qelatr:
            return code != 22 && code != 23 && code <= 30;
        default:
            return true;
    }
}

}  // namespace

std::int16_t screen_call(int code, Arg a, Arg b, Arg c) {
    if (code < 0 || code > 32 || !known_to_variant(code)) return 0;
    ScreenState& s = st();
    switch (code) {
        case 0:
            clear_screen();
            return 0;
        case 1:
            if (s.beep == 0) return 0;
            platform::host::backend().bell();
            return 7;
        case 2:
            s.mode_bits = a.get();
            s.attribute = s.colour_table[select_role(a.get())];
            write_text(b.field(), 0, c.get());
            return 0;
        case 3:
            return set_cursor(a.get(), b.get(), c.get());
        case 4:
            write_text(a.field(), b.get(), c.get());
            return 0;
        case 5: {
            const Buf text = a.field();
            const int off = b.get();
            if (off >= 0 && off < static_cast<int>(text.size())) write_repeat(text[off], c.get());
            return 0;
        }
        case 6:
            end();
            return 0;
        case 7:
            return key_wait(false, a, b, c);
        case 8:
            a.set(s.colour);
            b.set(s.colour_count);
            c.set(s.display_code);
            return 0;
        case 9:
            start(a.get(), b.get(), c.get());
            return 0;
        case 10:
            s.attribute = static_cast<Byte>(a.get() * 16 + b.get());
            return 0;
        case 11:
            a.set(s.attribute >> 4);
            b.set(s.attribute & 0x0F);
            return 0;
        case 12: {
            s.attribute = static_cast<Byte>(a.get() * 16 + b.get());
            const int entry = c.get();
            if (entry >= 0 && entry < kColourEntries) {
                s.colour_table[entry] = s.attribute;
                s.colour_count = entry + 1;
            }
            return 0;
        }
        case 13: {
            const int entry = c.get();
            if (entry < 0 || entry >= kColourEntries) return 0;
            s.attribute = s.colour_table[entry];
            a.set(s.attribute >> 4);
            b.set(s.attribute & 0x0F);
            return 0;
        }
        case 14:
            video::scroll(s.active_page, a.get() - 1, s.window_left, b.get() - 1, s.window_right,
                          c.get(), s.colour_table[0]);
            s.window_left = 0;
            s.window_right = s.columns - 1;
            return 0;
        case 15:
            a.set(s.mode_bits);
            return 0;
        case 16: {
            const Byte ch = box_char(a.get(), b.get());
            if (ch != 0) write_repeat(ch, c.get());
            return 0;
        }
        case 17:
            frame(a.get(), b.get(), c.get());
            return 0;
        case 18: {
            const video::Position at = video::cursor(s.active_page);
            a.set(at.row + 1);
            b.set(at.col + 1);
            c.set(s.cursor_type);
            return 0;
        }
        case 19:
            set_palette(a.get(), b.field());
            return 0;
        case 20:
            get_palette(a.get(), b.field());
            return 0;
        case 21:
            return key_wait(true, a, b, c);
        case 22:
            return suspend_resume(a.get());
        case 23:
            return setting(a.get(), b, c.get());
        case 24: {
            const Byte ch = box_char(a.get(), b.get());
            if (ch != 0) c.set(ch);
            return 0;
        }
        case 25:
            if (a.get() != 1) {
                b.set(s.output_mode);
            } else if (b.get() == 1 || b.get() == 2) {
                s.output_mode = b.get();
            }
            return 0;
        case 26: {
            const int byte = platform::host::backend().read_input_byte();
            a.set(byte);
            return static_cast<std::int16_t>(byte);
        }
        case 27:
            s.window_left = std::clamp(a.get() - 1, 0, s.columns - 1);
            s.window_right = std::clamp(b.get() - 1, 0, s.columns - 1);
            return 0;
        case 28:
            drop_soft_cursor();
            return 0;
        case 29:
            return set_page(a.get(), b);
        case 30:
            a.set(s.active_page);
            return 0;
        case 31:
            return mouse_call(a, b, c);
        case 32:
            restore_soft_cursor();
            return 0;
        default:
            return 0;
    }
}

void screen_variant(Variant variant) {
    screen_state().variant = variant;
}

}  // namespace fs
