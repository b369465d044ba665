/*
 * Turns key events into commands and draws the parts of the screen that the pages share. Colours
 * appear in two steps: cells are painted once with a palette entry as their colour, and
 * load_palette then changes what that entry looks like. The scales work differently, with `shown`
 * in the Mixer recording where the markers stand so that show_mixed repaints only those that
 * moved. Each text or block write sets its own foreground colour, so no drawing call depends on
 * the one before it.
 */
#include "colourmixer/mixer_screen.h"

#include <algorithm>
#include <initializer_list>

#include "fullscreen/key_input.h"
#include "fullscreen/screen_service.h"

namespace qelmix {
namespace {

using fullscreen::Byte;

constexpr int kLineSize = 80;
constexpr int kMarkerColumn = 75;
// A scale has one cell per level: value 0 is at column 11 and value 63 at column 74, just before
// the marker column.
constexpr int kScaleColumn = 11;
constexpr int kFirstScaleRow = 4;
constexpr int kHelpColumn = 3;
constexpr int kHexRow = 9, kHexColumn = 3;
constexpr int kSwatchColumn = 43, kSwatchWidth = 32;  // columns 43 to 74
// Indexed by component. These entries, like the text colour 14, lie outside the ones the pages
// reload (3 and 5 to 12), so the bars keep their colours.
constexpr int kBarColours[kComponents] = {1, 2, 4};

constexpr Byte kArrowUp = 0x18, kArrowDown = 0x19, kArrowRight = 0x1A, kArrowLeft = 0x1B;
constexpr Byte kDiamond = 0x04;

// Scan codes of the keys the pages use.
constexpr int kKeyEsc = 1, kKeyEnter = 28, kKeyPadEnter = 29;
constexpr int kKeyF3 = 61, kKeyF4 = 62, kKeyF5 = 63, kKeyF6 = 64, kKeyF7 = 65, kKeyF8 = 66;
constexpr int kKeyUp = 72, kKeyPgUp = 73, kKeyLeft = 75, kKeyRight = 77, kKeyDown = 80,
              kKeyPgDn = 81;

using HelpText = std::array<Byte, kHelpRows * kHelpWidth>;

// The text of eight rows, each padded with blanks to the row width; the
// first row starts with the up and down arrows.
HelpText help_text(std::initializer_list<std::string_view> rows) {
    // At most eight rows may be passed, as the copy does not check the row count. Rows longer than
    // 29 characters are cut, and rows not given stay blank.
    HelpText text;
    text.fill(' ');
    int r = 0;
    for (std::string_view row : rows) {
        const auto n = std::min<std::size_t>(row.size(), kHelpWidth);
        std::copy_n(row.begin(), n, text.begin() + r * kHelpWidth);
        ++r;
    }
    text[0] = kArrowUp;
    text[2] = kArrowDown;
    return text;
}

const HelpText& main_help() {
    static const HelpText text = [] {
        HelpText t = help_text({" /       =>Switch Base Color", " /       =>Change Base Color",
                                "PgUp/PgDn=>Change all  Colors", "F4       =>View RGB.TXT",
                                "F5       =>Start Scanning", "F6       =>Start Menu Search",
                                "F7/F8    =>Dim Mixed   Color", "Esc/F3   =>Quit"});
        // Offset kHelpWidth is the start of the second row; its arrows go on either side of the
        // slash, as help_text does for the first row.
        t[kHelpWidth] = kArrowLeft;
        t[kHelpWidth + 2] = kArrowRight;
        return t;
    }();
    return text;
}

// The texts end by column 13, left of the table text at column 15, but each row is still written
// at full width and blanks up to column 31.
const HelpText& list_help() {
    static const HelpText text =
        help_text({" /  =>Up/Dn", "F3  =>Quit", "", "Viewing ...", " RGB.TXT", "", "", ""});
    return text;
}

const HelpText& menu_help() {
    static const HelpText text = [] {
        HelpText t = help_text({" /       =>Switch Menu Color", "         =>Select Menu Color",
                                "         =>Previous Menu", "Esc/F3   =>Quit Menu"});
        // The select and previous rows start with blanks, and their arrows are put in here. The
        // four rows not given are blank and wipe the longer main help.
        t[kHelpWidth] = kArrowRight;
        t[2 * kHelpWidth] = kArrowLeft;
        return t;
    }();
    return text;
}

void set_colour(int foreground) {
    fullscreen::set_colour(0, foreground);
}

}  // namespace

int wrap(int value, int step) {
    // The remainder of a negative number is negative in C++, hence the added kLevels: 0 with step
    // -1 gives -1, then 63. Going up, 63 with step 1 gives 0.
    return ((value + step) % kLevels + kLevels) % kLevels;
}

int command_step(Command command) {
    switch (command) {
        case Command::left:
        case Command::up:
        case Command::darker:
        case Command::page_down:
            return -1;
        case Command::right:
        case Command::down:
        case Command::brighter:
        case Command::page_up:
            return 1;
        default:
            return 0;
    }
}

Command command_for(std::int16_t kind, std::int16_t key) {
    // Events of another kind are dropped before the switch, so a character whose code equals one
    // of these scan codes is not taken for a command.
    if (kind != fullscreen::kKindSpecial) return Command::none;
    switch (key) {
        case kKeyLeft:
            return Command::left;
        case kKeyRight:
        // Enter shares the command of the right arrow: it raises the selected component on the
        // main page and takes the marked candidate in the menu search.
        case kKeyEnter:
        case kKeyPadEnter:
            return Command::right;
        case kKeyEsc:
        case kKeyF3:
            return Command::quit;
        case kKeyF4:
            return Command::list;
        case kKeyUp:
            return Command::up;
        case kKeyDown:
            return Command::down;
        case kKeyF7:
            return Command::darker;
        case kKeyF8:
            return Command::brighter;
        case kKeyPgDn:
            return Command::page_down;
        case kKeyPgUp:
            return Command::page_up;
        case kKeyF5:
            return Command::scan;
        case kKeyF6:
            return Command::search;
        default:
            return Command::none;
    }
}

Command read_command() {
    std::int16_t kind = 0, key = 0, column = 0;
    fullscreen::read_event(kind, key, column);
    return command_for(kind, key);
}

void write_text(int row, int col, fullscreen::CBuf text, int length) {
    std::array<Byte, kLineSize> field;
    field.fill(' ');
    // The length is limited to one 80-column line. When it exceeds the text, the rest is written
    // as blanks, so a short text can clear what stood in its field.
    const int n = std::clamp(length, 0, kLineSize);
    std::copy_n(text.begin(), std::min<std::size_t>(n, text.size()), field.begin());
    set_colour(kTextColour);
    fullscreen::cursor_to(row, col);
    fullscreen::write_field(field, 0, n);
}

void write_text(int row, int col, std::string_view text) {
    write_text(row, col, fullscreen::as_bytes(text), static_cast<int>(text.size()));
}

void repeat_char(int row, int col, Byte ch, int count, int colour) {
    std::array<Byte, 1> field = {ch};
    set_colour(colour);
    fullscreen::cursor_to(row, col);
    fullscreen::write_repeated(field, 0, count);
}

void show_hex(int row, int col, const Colour& colour) {
    // Bytes go out in the order blue, green, red, so blue 16, green 2, red 33 reads 100221.
    const Byte values[kComponents] = {static_cast<Byte>(colour[kBlue]),
                                      static_cast<Byte>(colour[kGreen]),
                                      static_cast<Byte>(colour[kRed])};
    std::array<Byte, 2 * kComponents> digits;
    fullscreen::field_to_hex(digits, 0, values, 0, kComponents);
    write_text(row, col, digits, static_cast<int>(digits.size()));
}

void load_palette(int entry, const Colour& colour) {
    // The palette call takes red first, the reverse of the order in Colour, so the components are
    // swapped here.
    std::array<Byte, 4> rgb = {static_cast<Byte>(colour[kRed]), static_cast<Byte>(colour[kGreen]),
                               static_cast<Byte>(colour[kBlue]), 0};
    fullscreen::set_palette(entry, rgb);
}

void show_marker(int row) {
    const Byte marker[2] = {kArrowLeft, kDiamond};
    write_text(row, kMarkerColumn, marker, 2);
}

void clear_marker(int row) {
    write_text(row, kMarkerColumn, "  ");
}

void show_help(Help help) {
    const HelpText& text = help == Help::main   ? main_help()
                           : help == Help::list ? list_help()
                                                : menu_help();
    for (int r = 0; r < kHelpRows; ++r) {
        // All 29 columns of each row are written, blanks included, so one help text fully replaces
        // another.
        write_text(kTableTop + r, kHelpColumn,
                   fullscreen::CBuf(text).subspan(r * kHelpWidth, kHelpWidth), kHelpWidth);
    }
}

int scale_row(int component) {
    return kFirstScaleRow + component;
}

void draw_scale(int component, int value) {
    const int row = scale_row(component);
    repeat_char(row, kScaleColumn, kFullBlock, kLevels, kBarColours[component]);
    // The marker is a single cell in the default text colour, painted over the finished bar.
    repeat_char(row, kScaleColumn + value, kFullBlock, 1);
}

void show_mixed(Mixer& mixer) {
    for (int k = 0; k < kComponents; ++k) {
        const int old_value = mixer.shown[k], new_value = mixer.mixed[k];
        if (old_value == new_value) continue;
        // The old cell gets its bar colour back before the new one is marked. For a move from 5 to
        // 9, column 16 is restored and column 20 marked. Recording the new value in `shown` lets
        // the next call find the marker.
        repeat_char(scale_row(k), kScaleColumn + old_value, kFullBlock, 1, kBarColours[k]);
        repeat_char(scale_row(k), kScaleColumn + new_value, kFullBlock, 1);
        mixer.shown[k] = new_value;
    }
    // Entry and digits are refreshed even when no component changed, so calling this with an
    // unchanged colour does no harm to the display.
    load_palette(kResultEntry, mixer.mixed);
    show_hex(kHexRow, kHexColumn, mixer.mixed);
}

void draw_swatch(int position, int entry) {
    repeat_char(table_row(position), kSwatchColumn, kFullBlock, kSwatchWidth, entry);
}

void leave_table(int marked_position) {
    for (int p = 0; p < kTableRows; ++p) {
        const int entry = kFirstTableEntry + p;
        // Black is loaded before the swatch is painted, so the row does not come back in the
        // colour the entry held before.
        load_palette(entry, Colour{});
        draw_swatch(p, entry);
        repeat_char(table_row(p), kTableTextColumn, ' ', kTableTextWidth);
    }
    clear_marker(table_row(marked_position));
    // The help must come last: it covers columns 3 to 31, and the blanking above starts at column
    // 15 and would erase part of it.
    show_help(Help::main);
}

}  // namespace qelmix
