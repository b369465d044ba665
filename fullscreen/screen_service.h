// The single entry of the screen service: a function code and three 16-bit
// in/out arguments; where a code takes text or a colour, the argument is a
// field. Rows and columns are 1-based.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include "fullscreen/fields.h"
#include "fullscreen/screen_state.h"

namespace fullscreen {

// One argument: a word passed by reference, a value (its output is
// dropped), or a field.
class Arg {
  public:
    Arg(std::int16_t& word) : word_(&word) {}
    Arg(int value) : value_(static_cast<std::int16_t>(value)), word_(&value_) {}
    // An int variable would take no answer back, silently: pass a
    // std::int16_t for an answer, or in(x) for a value alone.
    Arg(int&) = delete;
    Arg(long&) = delete;
    Arg(Buf field) : word_(&value_), field_(field) {}
    template <std::size_t N>
    Arg(std::array<Byte, N>& field) : Arg(Buf(field)) {}
    Arg(const Arg& other)
        : value_(other.value_),
          word_(other.word_ == &other.value_ ? &value_ : other.word_),
          field_(other.field_) {}
    Arg& operator=(const Arg&) = delete;

    std::int16_t get() const { return *word_; }
    void set(int v) { *word_ = static_cast<std::int16_t>(v); }
    Buf field() const { return field_; }

  private:
    std::int16_t value_ = 0;
    std::int16_t* word_;
    Buf field_;
};

// An argument passed as a value alone, whatever variable holds it.
constexpr int in(int value) {
    return value;
}

std::int16_t screen_call(int code, Arg a = 0, Arg b = 0, Arg c = 0);

// --- named forms of the common codes ---------------------------------------
// Thin forwards to screen_call, so that a call reads as what it does.

enum class CursorType : std::int16_t { underline = 1, block = 2, soft = 3, hidden = 4 };

// What code 23 reads back; the editor name (5) has a form of its own.
enum class Setting : std::int16_t {
    directory = 1,
    mouse_wanted = 2,
    mouse_buttons = 3,
    mouse_on = 4,
    frame = 6,
    utf8 = 7,  // the profile says U=Y
};

// Code 17's flags: bit 0 double lines, bit 1 a blank inside.
enum class Frame : std::int16_t {
    single = 0,
    double_lines = 1,
    single_filled = 2,
    double_filled = 3
};

struct DisplayInfo {
    std::int16_t colour = 0;  // 1 on a colour display
    std::int16_t colour_count = 0;
    std::int16_t display_code = 0;
};

struct CursorPosition {
    std::int16_t row = 0;
    std::int16_t col = 0;
    std::int16_t type = 0;
};

struct Colour {
    std::int16_t background = 0;
    std::int16_t foreground = 0;
};

// Code 9; the start without a profile is the one with 1, 2, 3.
// The least terminal the program can use, said before the screen starts:
// below it the host shows a notice until the window is made larger.
void set_least_screen(int columns, int rows);
inline void start_screen() {
    screen_call(9, 0, 0, 0);
}
inline void start_screen_without_profile() {
    screen_call(9, 1, 2, 3);
}
inline void end_screen() {
    screen_call(6);
}
inline void clear_screen() {
    screen_call(0);
}
// 7 when the bell sounded, 0 when the profile switched it off.
inline std::int16_t beep() {
    return screen_call(1);
}
inline DisplayInfo display_info() {
    DisplayInfo d;
    screen_call(8, d.colour, d.colour_count, d.display_code);
    return d;
}
// Around a child program (code 22).
inline std::int16_t suspend_screen() {
    return screen_call(22, 1);
}
inline std::int16_t resume_screen() {
    return screen_call(22, 2);
}

// Code 3 in its three forms; a row or column below 1 leaves the position,
// a type below 1 leaves the type. The type forms return the previous type.
inline void cursor_to(int row, int col) {
    screen_call(3, in(row), in(col), 0);
}
inline std::int16_t set_cursor_type(CursorType type) {
    return screen_call(3, 0, 0, static_cast<int>(type));
}
// A type remembered from an earlier call.
inline std::int16_t set_cursor_type(int type) {
    return screen_call(3, 0, 0, in(type));
}
inline std::int16_t set_cursor(int row, int col, int type) {
    return screen_call(3, in(row), in(col), in(type));
}
inline CursorPosition cursor_position() {
    CursorPosition p;
    screen_call(18, p.row, p.col, p.type);
    return p;
}

// Output at the cursor in the current attribute (codes 4, 5, 2, 16, 17).
inline void write_field(Buf field, int offset, int length) {
    screen_call(4, field, in(offset), in(length));
}
// The character at `offset`, `count` times.
inline void write_repeated(Buf field, int offset, int count) {
    screen_call(5, field, in(offset), in(count));
}
// In the role that the mode bits select.
inline void write_in_role(int mode_bits, Buf field, int length) {
    screen_call(2, in(mode_bits), field, in(length));
}
inline void write_box_piece(int style, int piece, int count) {
    screen_call(16, in(style), in(piece), in(count));
}
inline void draw_frame(int rows, int columns, Frame kind) {
    screen_call(17, in(rows), in(columns), static_cast<int>(kind));
}
// 0 when the style or the piece does not exist (code 24).
inline std::int16_t box_character(int style, int piece) {
    std::int16_t ch = 0;
    screen_call(24, in(style), in(piece), ch);
    return ch;
}
// Rows `first` to `last` between the window columns: up for positive
// lines, down for negative, cleared for 0 (code 14).
inline void scroll(int first, int last, int lines) {
    screen_call(14, in(first), in(last), in(lines));
}
// The columns that the next scroll keeps to (code 27).
inline void set_window_columns(int left, int right) {
    screen_call(27, in(left), in(right));
}

// Runs at a key wait once the terminal has taken another size the program
// can use, with the screen's rows and columns already the new ones: the
// program lays out and draws its screen again. Returns the handler it
// replaces, so that a dialog can put the one below it back.
std::function<void()> set_resize_handler(std::function<void()> handler);

// Keeps a handler for as long as it lives, then puts the one before back.
// A screen that stands over the one below it (a menu, a prompt) has that
// one drawn first, then draws itself; one that takes the whole screen (on
// a page of its own) draws alone.
class ResizeHandler {
  public:
    enum class Over { nothing, below };
    explicit ResizeHandler(std::function<void()> draw, Over over = Over::nothing)
        : before_(set_resize_handler({})) {
        if (over == Over::nothing) {
            set_resize_handler(std::move(draw));
            return;
        }
        set_resize_handler([below = before_, draw = std::move(draw)] {
            if (below) below();
            draw();
        });
    }
    ~ResizeHandler() { set_resize_handler(std::move(before_)); }
    ResizeHandler(const ResizeHandler&) = delete;
    ResizeHandler& operator=(const ResizeHandler&) = delete;
    // What the screen below draws, for one that takes the screen and gives
    // it back.
    void draw_below() const {
        if (before_) before_();
    }

  private:
    std::function<void()> before_;
};

// Colours (codes 10 to 13, 15).
inline void set_colour(int background, int foreground) {
    screen_call(10, in(background), in(foreground));
}
inline Colour current_colour() {
    Colour c;
    screen_call(11, c.background, c.foreground);
    return c;
}
// Sets the colour and stores it as colour-table entry `entry`.
inline void set_role(int background, int foreground, int entry) {
    screen_call(12, in(background), in(foreground), in(entry));
}
// Makes colour-table entry `entry` the current colour and returns it.
inline Colour use_role(int entry) {
    Colour c;
    screen_call(13, c.background, c.foreground, in(entry));
    return c;
}
inline std::int16_t mode_bits() {
    std::int16_t bits = 0;
    screen_call(15, bits);
    return bits;
}

// A 4-byte colour: red, green, blue, spare (codes 19 and 20).
inline void set_palette(int entry, Buf colour) {
    screen_call(19, in(entry), colour);
}
inline void get_palette(int entry, Buf colour) {
    screen_call(20, in(entry), colour);
}

// Key and mouse events (codes 7 and 21): the key word comes back, with
// the kind, the key (a mouse row) and a mouse column or the found flag.
inline std::int16_t read_event(std::int16_t& kind, std::int16_t& key, std::int16_t& column) {
    return screen_call(7, kind, key, column);
}
inline std::int16_t poll_event(std::int16_t& kind, std::int16_t& key, std::int16_t& found) {
    return screen_call(21, kind, key, found);
}
// The next byte of standard input, -1 at its end (code 26).
inline std::int16_t read_input_byte() {
    std::int16_t byte = 0;
    return screen_call(26, byte);
}

// Code 23; a selector that the variant lacks leaves 0.
inline std::int16_t setting(Setting which) {
    std::int16_t value = 0;
    screen_call(23, static_cast<int>(which), value, 0);
    return value;
}
// The external editor's name, blank-padded to `length`.
inline void editor_name(Buf field, int length) {
    screen_call(23, 5, field, in(length));
}

// Display pages (codes 29, 30): 1 and no change for a page out of range.
inline std::int16_t set_page(int page, std::int16_t& previous) {
    return screen_call(29, in(page), previous);
}
inline std::int16_t active_page() {
    std::int16_t page = 0;
    screen_call(30, page);
    return page;
}

// Code 31's first functions; the start returns the number of buttons.
inline std::int16_t start_mouse() {
    return screen_call(31, 0, 0, 0);
}
inline void enable_mouse() {
    screen_call(31, 1, 0, 0);
}
inline void disable_mouse() {
    screen_call(31, 2, 0, 0);
}

// Chooses which program's version of the service and profile reader runs;
// set once before the start (code 9).
void screen_variant(Variant variant);

}  // namespace fullscreen
