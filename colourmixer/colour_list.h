// The RGB.TXT list view: eight entries of the colour-name list at a time,
// each with its name, value and swatch, scrolled line by line.
#pragma once

#include <array>
#include <optional>

#include "colourmixer/mixer_screen.h"

namespace qelmix {

inline constexpr int kNameSize = 22;

struct ListEntry {
    Colour colour{};
    std::array<fullscreen::Byte, kNameSize> name{};
};

// One line of the list: red, green and blue from 0 to 255, separated by
// blanks or tabs, then the name. Tabs in `line` become blanks. Nothing when
// the line does not hold three such numbers followed by a name.
std::optional<ListEntry> parse_entry(fullscreen::Buf line, int length);

// F4 on the main page; nothing happens when RGB.TXT does not open.
void list_view();

}  // namespace qelmix
