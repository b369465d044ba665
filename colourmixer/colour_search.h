// Scanning, which steps the mixed colour through the whole colour space
// until a key is pressed, and the menu search, which narrows a colour down
// by repeated choice among eight candidates around it.
#pragma once

#include "colourmixer/mixer_screen.h"

namespace qelmix {

// One step of the scan: the selected component counts fastest, carrying
// into the next one (blue, green, red, blue) when it wraps to 0.
void scan_step(Colour& colour, int selected);
void scan(Mixer& mixer);

// The eight candidates of a menu level built from `step` around `centre`:
// candidate k takes + or - half the step per component from the bits of k
// (bit 0 blue, bit 1 green, bit 2 red); after a step of 1 the + sides take
// 1, so that the last levels offer the centre and its neighbours.
using Candidates = std::array<Colour, kTableRows>;
Candidates menu_candidates(const Colour& centre, int step);
void menu_search(Mixer& mixer);

}  // namespace qelmix
