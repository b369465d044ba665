/*
 * Builds the one state that callers share, on the first call that asks for it, and fills its
 * palette from the platform's VGA colours.
 */
#include "fullscreen/screen_state.h"

#include <algorithm>
#include <string_view>

#include "platform/video.h"

namespace fullscreen {

ScreenState initial_screen_state() {
    ScreenState s;
    s.palette = default_palette();
    constexpr std::string_view kEditor = "vde";
    s.editor_name.fill(' ');
    // No closing zero: three letters, then 77 blanks up to the field's 80 bytes.
    std::copy(kEditor.begin(), kEditor.end(), s.editor_name.begin());
    return s;
}

ScreenState& screen_state() {
    static ScreenState state = initial_screen_state();
    return state;
}

const std::array<PaletteEntry, 16>& default_palette() {
    static const std::array<PaletteEntry, 16> kPalette = [] {
        std::array<PaletteEntry, 16> p{};
        const auto& vga = platform::video::default_colours();
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = {vga[i].r, vga[i].g, vga[i].b, 0};
        return p;
    }();
    return kPalette;
}

}  // namespace fullscreen
