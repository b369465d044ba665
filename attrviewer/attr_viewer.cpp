/*
 * Draws a single screen and leaves: three lines of display values, then a grid of colour samples
 * under a heading, then a prompt. run() settles the profile, the variant and the least screen size
 * before it starts the screen, and asks for the display values only after that. The drawing
 * helpers share the cursor and the current colour, so each write takes the colour set last.
 */
#include "attrviewer/attr_viewer.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "fullscreen/dos_services.h"
#include "fullscreen/fields.h"
#include "fullscreen/profile_reader.h"
#include "fullscreen/screen_service.h"
#include "fullscreen/text_file.h"

namespace qelatr {
namespace {

using fullscreen::Byte;

// The profile named on the command line, else QEL.FSP here, else beside
// the program; nothing when none opens.
void choose_profile() {
    fullscreen::ProfileCall call;
    call.name.fill(' ');
    int len = fullscreen::command_word(1, call.name);
    if (len <= 0) len = fullscreen::find_own_profile(call.name);
    if (len <= 0) return;
    call.function = 0;
    call.length = static_cast<std::int16_t>(len);
    fullscreen::profile_call(call);
}

template <std::size_t N>
void write_at(int row, int col, std::array<Byte, N>& field, int len) {
    fullscreen::cursor_to(row, col);
    fullscreen::write_field(field, 0, len);
}

// The text may hold at most 80 characters, the size of the field it is copied through.
void write_text(int row, int col, std::string_view text) {
    std::array<Byte, 80> field;
    field.fill(' ');
    fullscreen::field_move(field, 0, fullscreen::as_bytes(text), 0,
                           static_cast<std::int16_t>(text.size()));
    write_at(row, col, field, static_cast<int>(text.size()));
}

// Copies 26 characters whatever the text's length, so callers pass exactly that many; the value
// then replaces the three dots at offsets 23 to 25.
void info_line(int row, std::string_view text, int value) {
    std::array<Byte, 26> line;
    fullscreen::field_move(line, 0, fullscreen::as_bytes(text), 0, 26);
    fullscreen::field_from_long(line, 23, 3, value);
    write_at(row, 1, line, 26);
}

void sample_rows() {
    std::array<Byte, 1> sample = {'A'};
    for (int bg = 0; bg <= 14; ++bg) {
        const int row = 7 + bg;
        std::array<Byte, 5> label;
        label.fill(' ');
        fullscreen::field_from_long(label, 0, 2, bg);
        // The row before ended in its last sample's colours, so the label needs its own again.
        fullscreen::set_colour(0, 7);
        write_at(row, 1, label, 5);
        for (int fg = 0; fg <= 15; ++fg) {
            // Samples are three columns wide to sit under the heading's numbers: foreground 0
            // starts at column 6, 15 at column 51.
            fullscreen::cursor_to(row, 6 + 3 * fg);
            fullscreen::set_colour(bg, fg);
            fullscreen::write_repeated(sample, 0, 3);
        }
    }
}

}  // namespace

int run() {
    choose_profile();
    fullscreen::screen_variant(fullscreen::Variant::qelatr);
    fullscreen::set_least_screen(80, 23);  // the table and the last line on row 23
    fullscreen::start_screen();
    const auto [colour, count, code] = fullscreen::display_info();
    fullscreen::set_colour(0, 7);
    info_line(1, "QELATR detected VGA   =...", colour);
    info_line(2, "                DEFATR=...", count);
    info_line(3, "                DCC   =...", code);
    write_text(5, 1, "BG\\FG  0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15");
    sample_rows();
    // Without this the prompt would appear in the last sample's colours, 15 on 14.
    fullscreen::set_colour(0, 7);
    write_text(23, 1, "Enter <Return> to end program... ");
    std::int16_t kind = 0, key = 0, column = 0;
    fullscreen::read_event(kind, key, column);
    fullscreen::end_screen();
    return 0;
}

}  // namespace qelatr
