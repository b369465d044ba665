/*
 * Runs the mixer's main page: it reads the scan delay, starts the screen, draws the fixed parts
 * once and then turns commands into changes of one Mixer until the quit command. Drawing and
 * mixing are kept apart: the loop alters only the mixed values and the selection, and show_mixed
 * at the top of the next pass brings markers, palette entry and digits up to date. The list, scan
 * and search pages run inside the loop and return to it. Dimming keeps its own state between keys,
 * which the loop drops when another command comes.
 */
#include "colourmixer/colour_mixer.h"

#include <array>
#include <string_view>

#include "colourmixer/colour_list.h"
#include "colourmixer/colour_search.h"
#include "fullscreen/dos_services.h"
#include "fullscreen/screen_service.h"
#include "platform/host.h"

namespace qelmix {
namespace {

using fullscreen::Byte;

constexpr std::string_view kMonoMessage = "QELMIX: mono screen detected, program terminated!";
// One string holds three fields of kLabelWidth characters in component order, so each must stay
// padded to six: component 2 takes characters 12 to 17, "Red   ".
constexpr std::string_view kLabels = "Blue  Green Red   ";
constexpr int kLabelWidth = 6;
constexpr int kFrameRows = 21, kFrameColumns = 80;
constexpr int kDoubleStyle = 2, kLeftTee = 7, kHorizontal = 5, kRightTee = 8;
// These rows leave 4 to 6 for the scales, 8 to 11 for the result and 13 to 20 for the colour
// table.
constexpr int kSeparatorRows[] = {3, 7, 12};
constexpr int kResultTop = 8, kResultRows = 4, kResultColumn = 11, kResultWidth = 64;
// Below the frame, where nothing else is drawn.
constexpr std::string_view kFixedPaletteNote =
    "This terminal's palette cannot be set: every mix shows in fixed colours.";
constexpr int kNoteRow = 23, kNoteColumn = 3;

std::int32_t scan_delay_from_command_line() {
    std::array<Byte, 128> word;
    word.fill(' ');
    const int length = fullscreen::command_word(1, word);
    return scan_delay_from(word, length);
}

void draw_separator(int row) {
    fullscreen::cursor_to(row, 1);
    fullscreen::write_box_piece(kDoubleStyle, kLeftTee, 1);
    fullscreen::write_box_piece(kDoubleStyle, kHorizontal, kFrameColumns - 2);
    fullscreen::write_box_piece(kDoubleStyle, kRightTee, 1);
}

void draw_screen(const Mixer& mixer) {
    fullscreen::set_colour(0, kTextColour);
    fullscreen::set_cursor_type(fullscreen::CursorType::hidden);
    fullscreen::cursor_to(1, 1);
    fullscreen::draw_frame(kFrameRows, kFrameColumns, fullscreen::Frame::double_filled);
    write_text(2, 3, "Tamsolt's little Color Mixer");
    for (int row : kSeparatorRows) draw_separator(row);
    for (int k = 0; k < kComponents; ++k) {
        write_text(scale_row(k), 3, kLabels.substr(k * kLabelWidth, kLabelWidth));
        // The scale starts from the shown value, not the mixed one, because show_mixed later moves
        // only markers whose component differs from it.
        draw_scale(k, mixer.shown[k]);
    }
    show_marker(scale_row(mixer.selected));
    for (int p = 0; p < kTableRows; ++p) {
        load_palette(kFirstTableEntry + p, Colour{});
        draw_swatch(p, kFirstTableEntry + p);
    }
    write_text(kResultTop, 3, "Result");
    load_palette(kResultEntry, Colour{});
    for (int r = 0; r < kResultRows; ++r) {
        repeat_char(kResultTop + r, kResultColumn, kFullBlock, kResultWidth, kResultEntry);
    }
    show_help(Help::main);
}

// Said once: on a terminal of sixteen fixed colours the swatches cannot
// follow the mix, which would otherwise look like a fault of the program.
void note_fixed_palette() {
    if (platform::host::backend().palette_fixed()) {
        write_text(kNoteRow, kNoteColumn, kFixedPaletteNote);
    }
}

void select_component(Mixer& mixer, int step) {
    clear_marker(scale_row(mixer.selected));
    // Adding kComponents keeps the remainder from going negative: from 0 a step of -1 gives (0 - 1
    // + 3) % 3 = 2.
    mixer.selected = (mixer.selected + step + kComponents) % kComponents;
    show_marker(scale_row(mixer.selected));
}

void main_loop(Mixer& mixer) {
    Dimmer dimmer;
    for (;;) {
        show_mixed(mixer);
        const Command command = read_command();
        // A key without a command is passed over before the dimmer is stopped, so it does not end
        // a dimming run.
        if (command == Command::none) continue;
        const int step = command_step(command);
        if (command != Command::darker && command != Command::brighter) dimmer.stop();
        switch (command) {
            case Command::up:
            case Command::down:
                select_component(mixer, step);
                break;
            case Command::left:
            case Command::right:
                mixer.mixed[mixer.selected] = wrap(mixer.mixed[mixer.selected], step);
                break;
            case Command::page_down:
            case Command::page_up:
                for (int& value : mixer.mixed) value = wrap(value, step);
                // Each component wraps by itself, so 63, 10, 0 stepped up becomes 0, 11, 1.
                break;
            case Command::darker:
            case Command::brighter:
                dimmer.step(mixer.mixed, step);
                break;
            case Command::list:
                list_view();
                break;
            case Command::scan:
                scan(mixer);
                break;
            case Command::search:
                menu_search(mixer);
                break;
            case Command::quit:
                return;
            case Command::none:
                break;
        }
    }
}

}  // namespace

std::int32_t scan_delay_from(fullscreen::CBuf word, int length) {
    if (length <= 0) return 0;
    const fullscreen::LongResult r =
        fullscreen::field_to_long(word, 0, static_cast<std::int16_t>(length));
    return r.status == fullscreen::kConvOk && r.value > 0 ? r.value : 0;
}

// The ratios stay as captured until stop(), so rounding does not build up and the hue survives a
// pass through black. From 10, 20, 40 the ratios are 11, 21, 41 with red leading; one step darker
// gives lead 39 and the colour 10, 19, 39.
void Dimmer::step(Colour& colour, int step) {
    if (!active_) {
        // The later component leads on a tie: red before green before blue.
        leading_ = kBlue;
        for (int k = 0; k < kComponents; ++k) {
            // The added 1 keeps the divisor above zero for black, which then brightens as grey.
            ratio_[k] = colour[k] + 1;
            if (ratio_[k] >= ratio_[leading_]) leading_ = k;
        }
        active_ = true;
    }
    const int lead = wrap(colour[leading_], step);
    for (int k = 0; k < kComponents; ++k) colour[k] = lead * ratio_[k] / ratio_[leading_];
}

int run() {
    Mixer mixer;
    mixer.scan_delay = scan_delay_from_command_line();
    fullscreen::screen_variant(fullscreen::Variant::qelmix);
    // The frame and the note below it on row 23.
    fullscreen::set_least_screen(kFrameColumns, kNoteRow);
    // 1, 2, 3: no profile.
    fullscreen::start_screen_without_profile();
    const fullscreen::DisplayInfo display = fullscreen::display_info();
    if (display.colour == 0) {
        // The screen is ended first, so that the message goes to the console and not to the
        // full-screen display.
        fullscreen::end_screen();
        fullscreen::console_line(fullscreen::as_bytes(kMonoMessage), 0,
                                 static_cast<std::int16_t>(kMonoMessage.size()), 0);
        return 0;
    }
    draw_screen(mixer);
    note_fixed_palette();
    main_loop(mixer);
    fullscreen::clear_screen();
    fullscreen::end_screen();
    return 0;
}

}  // namespace qelmix
