/*
 * Reads key events one at a time and shows each as five labelled rows. run() sets up the screen,
 * then loops: read_event fills the word, kind and key, and show_key builds a Line per value and
 * writes it. The rows start at the same place and keep their lengths, so a new key covers the last
 * one without clearing.
 */
#include "keyviewer/key_viewer.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "fullscreen/dos_services.h"
#include "fullscreen/fields.h"
#include "fullscreen/screen_service.h"

namespace jorkey {
namespace {

using fullscreen::Byte;

constexpr int kLabel = 19;
constexpr int kLineSize = 80;

void write_at(int row, int col, std::string_view text) {
    std::array<Byte, kLineSize> field;
    field.fill(' ');
    // Longer text is cut at 80, the size of the field it is copied into.
    const auto len = static_cast<std::int16_t>(std::min<std::size_t>(text.size(), kLineSize));
    fullscreen::field_move(field, 0, fullscreen::as_bytes(text), 0, len);
    fullscreen::cursor_to(row, col);
    fullscreen::write_field(field, 0, len);
}

// One output line: the 19-character label and the value behind it.
class Line {
  public:
    // Labels are padded to 19 characters, since that many are copied whatever the label's size.
    explicit Line(std::string_view label) {
        bytes_.fill(' ');
        fullscreen::field_move(bytes_, 0, fullscreen::as_bytes(label), 0, kLabel);
    }
    // 0x1234 becomes the bytes 34 12 and shows as 3412.
    void hex(std::uint16_t word) {
        // Memory order: the low byte first.
        const Byte pair[2] = {static_cast<Byte>(word & 0xFF), static_cast<Byte>(word >> 8)};
        fullscreen::field_to_hex(bytes_, kLabel, pair, 0, 2);
        length_ = kLabel + 4;
    }
    // Six columns hold the widest value, -32768.
    void number(std::int16_t value) {
        fullscreen::field_from_long(bytes_, kLabel, 6, value);
        length_ = kLabel + 6;
    }
    void character(Byte ch) {
        bytes_[kLabel] = ch;
        length_ = kLabel + 1;
    }
    void show() const {
        fullscreen::console_line(bytes_, 0, static_cast<std::int16_t>(length_), 0);
    }

  private:
    std::array<Byte, kLineSize> bytes_;
    int length_ = kLabel;
};

void show_key(std::uint16_t word, std::int16_t kind, std::int16_t key) {
    fullscreen::cursor_to(5, 1);
    Line scan("JORKEY return Scan=");
    scan.hex(word);
    scan.show();
    Line skey("              SKEY=");
    skey.number(kind);
    skey.show();
    Line dec("Char (dec)    C   =");
    dec.number(key);
    dec.show();
    Line hex("Char (hex)    C   =");
    hex.hex(static_cast<std::uint16_t>(key));
    hex.show();
    Line chr("Char          C   =");
    // Only the low byte fits one cell: a key of 0x0141 gives 0x41 here.
    chr.character(static_cast<Byte>(key & 0xFF));
    chr.show();
}

}  // namespace

int run() {
    fullscreen::screen_variant(fullscreen::Variant::jorkey);
    fullscreen::set_least_screen(52, 10);  // the heading and the five lines of a key
    fullscreen::start_screen();
    fullscreen::set_colour(0, 7);
    write_at(1, 1, "Keyboard scan codes:  to terminate enter Esc twice!");
    write_at(3, 1, "Enter Key =>");
    int escapes = 0;
    for (;;) {
        std::int16_t kind = 0, key = 0, column = 0;
        const auto word = static_cast<std::uint16_t>(fullscreen::read_event(kind, key, column));
        show_key(word, kind, key);
        // Any other event sets the count back to 0, so Esc, A, Esc leaves it at 1 and the loop
        // goes on.
        escapes = kind > 0 && key == 1 ? escapes + 1 : 0;
        if (escapes > 1) break;
        fullscreen::set_cursor_type(fullscreen::CursorType::soft);
    }
    fullscreen::end_screen();
    return 0;
}

}  // namespace jorkey
