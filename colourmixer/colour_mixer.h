// QELMIX: mixes a colour in a VGA palette entry from its blue, green and
// red intensities, shows it in a swatch and as six hexadecimal digits, and
// offers the RGB.TXT list, scanning and the menu search. The optional
// command-line word is the scan delay in milliseconds.
#pragma once

#include <cstdint>

#include "colourmixer/mixer_screen.h"

namespace qelmix {

int run();

// The scan delay that a command-line word gives: its value when it is a
// whole number above 0, else 0.
std::int32_t scan_delay_from(fullscreen::CBuf word, int length);

// F7 and F8: darker or brighter along the hue that was captured when
// dimming started.
class Dimmer {
  public:
    void stop() { active_ = false; }
    void step(Colour& colour, int step);

  private:
    bool active_ = false;
    Colour ratio_{};
    int leading_ = kRed;
};

}  // namespace qelmix
