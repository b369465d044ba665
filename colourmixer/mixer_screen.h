// What the pages of QELMIX share: the colour model, the mixer's state, the
// twelve commands that keys turn into, and the pieces of the screen (texts,
// scales, the result swatch, the key help and the colour table rows).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "fullscreen/fields.h"

namespace qelmix {

// DAC intensities in the order blue, green, red.
inline constexpr int kComponents = 3;
inline constexpr int kBlue = 0, kGreen = 1, kRed = 2;
inline constexpr int kLevels = 64;  // 6-bit intensities 0 to 63
using Colour = std::array<int, kComponents>;

// Adds `step` and wraps within 0 to 63.
int wrap(int value, int step);

struct Mixer {
    Colour mixed{};
    int selected = kBlue;
    std::int32_t scan_delay = 0;  // milliseconds between scanning steps
    Colour shown{};               // the values the scale markers show now
};

enum class Command {
    none,
    left,
    right,
    quit,
    list,
    up,
    down,
    darker,
    brighter,
    page_down,
    page_up,
    scan,
    search,
};
// The step that a command moves by: -1, +1, or 0 for the others.
int command_step(Command command);
// Waits for a key and turns it into a command.
Command read_command();
Command command_for(std::int16_t kind, std::int16_t key);

// Screen layout.
inline constexpr int kTextColour = 14;  // yellow on black
inline constexpr int kResultEntry = 3;  // palette entry of the mixed colour
inline constexpr int kTableRows = 8;
inline constexpr int kTableTop = 13;  // row of table position 0
inline constexpr int kFirstTableEntry = 5;
inline constexpr int kHelpRows = 8, kHelpWidth = 29;
inline constexpr fullscreen::Byte kFullBlock = 0xDB;

void write_text(int row, int col, fullscreen::CBuf text, int length);
void write_text(int row, int col, std::string_view text);
void repeat_char(int row, int col, fullscreen::Byte ch, int count, int colour = kTextColour);
void show_hex(int row, int col, const Colour& colour);
void load_palette(int entry, const Colour& colour);

// The "<-" and diamond pair at columns 75 and 76.
void show_marker(int row);
void clear_marker(int row);

enum class Help { main, list, menu };
void show_help(Help help);

// The scales of rows 4 to 6 with their value markers.
void draw_scale(int component, int value);
int scale_row(int component);
// Moves the markers of the components that changed since they were drawn,
// loads the mixed colour into its palette entry and shows its value.
void show_mixed(Mixer& mixer);

// Colour table rows: position 0 to 7 on rows 13 to 20.
inline constexpr int kTableTextColumn = 15, kTableTextWidth = 27;  // columns 15 to 41
inline constexpr int kTableHexColumn = 36;
inline int table_row(int position) {
    return kTableTop + position;
}
void draw_swatch(int position, int entry);
// Puts the table back as the main page has it: entries 5 to 12 in order
// and black, columns 15 to 41 blank, the marker gone, the main key help.
void leave_table(int marked_position);

}  // namespace qelmix
