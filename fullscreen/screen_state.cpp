#include "fullscreen/screen_state.h"

#include <algorithm>
#include <string_view>

namespace fs {
namespace {

ScreenState initial_state() {
    ScreenState s;
    s.palette = default_palette();
    constexpr std::string_view kEditor = "vde";
    s.editor_name.fill(' ');
    std::copy(kEditor.begin(), kEditor.end(), s.editor_name.begin());
    return s;
}

}  // namespace

ScreenState& screen_state() {
    static ScreenState state = initial_state();
    return state;
}

const std::array<PaletteEntry, 16>& default_palette() {
    // Red, green, blue as 6-bit DAC values.
    static constexpr std::array<PaletteEntry, 16> kPalette = {{
        {0, 0, 0, 0},     // black
        {0, 0, 42, 0},    // blue
        {0, 42, 0, 0},    // green
        {0, 42, 42, 0},   // cyan
        {42, 0, 0, 0},    // red
        {42, 0, 42, 0},   // magenta
        {42, 21, 0, 0},   // brown
        {42, 42, 42, 0},  // light grey
        {21, 21, 21, 0},  // dark grey
        {21, 21, 63, 0},  // light blue
        {21, 63, 21, 0},  // light green
        {21, 63, 63, 0},  // light cyan
        {63, 21, 21, 0},  // light red
        {63, 21, 63, 0},  // light magenta
        {63, 63, 21, 0},  // yellow
        {63, 63, 63, 0},  // white
    }};
    return kPalette;
}

}  // namespace fs
