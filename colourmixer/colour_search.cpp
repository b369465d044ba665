/*
 * Changes the mixed colour by counting through the colours or by repeated choice with a halving
 * step. Both ways write straight into the caller's Mixer and return with the colour reached still
 * in it. The menu search stacks the centres it leaves, so that a choice can be undone, and shows
 * its candidates by reloading the palette entries of swatches that are already on the screen.
 */
#include "colourmixer/colour_search.h"

#include <algorithm>
#include <cstdint>

#include "fullscreen/screen_service.h"
#include "platform/clock.h"

namespace qelmix {
namespace {

namespace clock = platform::clock;

// How long the scan sleeps before it looks for a key again.
constexpr std::uint32_t kSliceMs = 10;

// Half of each step is the offset: steps 32 to 2 give 16, 8, 4, 2 and 1, and step 1 has its own
// rule. The sixth choice builds with step 0, where all eight candidates equal the centre.
constexpr int kFirstStep = 32;
constexpr int kDeepestLevel = 6;

bool key_pressed() {
    std::int16_t kind = 0, key = 0, found = 0;
    fullscreen::poll_event(kind, key, found);
    return found != 0;
}

// Waits `delay_ms` on the platform clock; true when a key cut it short.
bool wait_or_key(std::int32_t delay_ms) {
    // Time is measured from the start, so sleeps that overrun do not add up. A delay of 25 asks
    // for sleeps of at most 10, 10 and 5. The delay must not be negative, since the unsigned
    // conversion would make it enormous.
    const std::uint64_t start = clock::millis();
    const auto delay = static_cast<std::uint64_t>(delay_ms);
    for (;;) {
        const std::uint64_t elapsed = clock::millis() - start;
        if (elapsed >= delay) return false;
        clock::sleep_ms(
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kSliceMs, delay - elapsed)));
        if (key_pressed()) return true;
    }
}

class MenuSearch {
  public:
    explicit MenuSearch(Mixer& mixer) : mixer_(mixer) {}

    void run() {
        show_help(Help::menu);
        show_marker(table_row(selected_));
        build(kFirstStep);
        for (;;) {
            const Command command = read_command();
            switch (command) {
                case Command::up:
                case Command::down:
                    clear_marker(table_row(selected_));
                    selected_ = (selected_ + command_step(command) + kTableRows) % kTableRows;
                    show_marker(table_row(selected_));
                    break;
                case Command::right:
                    select();
                    break;
                case Command::left:
                    previous();
                    break;
                case Command::quit:
                    leave_table(selected_);
                    return;
                default:
                    break;
            }
        }
    }

  private:
    struct Level {
        Colour centre;
        int selected;
        int step;
    };

    // The centre is read from mixer_.mixed, so callers must set that before building.
    void build(int step) {
        step_ = step;
        candidates_ = menu_candidates(mixer_.mixed, step);
        for (int k = 0; k < kTableRows; ++k) {
            load_palette(kFirstTableEntry + k, candidates_[k]);
            show_hex(table_row(k), kTableHexColumn, candidates_[k]);
        }
    }

    // The level keeps the step it was built from, so that going back
    // rebuilds the same candidates, after the step of 1 as well.
    void select() {
        if (level_ >= kDeepestLevel) return;
        // Pushed before `mixed` is overwritten. The check above keeps level_ within the stack's
        // six slots.
        stack_[level_++] = {mixer_.mixed, selected_, step_};
        mixer_.mixed = candidates_[selected_];
        show_mixed(mixer_);
        build(step_ / 2);
    }

    void previous() {
        if (level_ == 0) return;
        const Level& back = stack_[--level_];
        mixer_.mixed = back.centre;
        show_mixed(mixer_);
        // The marker is cleared while selected_ still names its row.
        clear_marker(table_row(selected_));
        selected_ = back.selected;
        show_marker(table_row(selected_));
        build(back.step);
    }

    Mixer& mixer_;
    int level_ = 0;
    int selected_ = 0;
    int step_ = kFirstStep;  // the step the current level was built from
    Candidates candidates_{};
    std::array<Level, kDeepestLevel> stack_{};
};

}  // namespace

// With green selected, blue 5, green 63, red 2 becomes 5, 0, 3: green wraps and carries into red,
// and blue is not reached. When all three are 63, all become 0.
void scan_step(Colour& colour, int selected) {
    for (int i = 0; i < kComponents; ++i) {
        int& value = colour[(selected + i) % kComponents];
        value = wrap(value, 1);
        if (value != 0) return;
    }
}

// The step comes before the key check, so each call moves the colour at least once. With a delay
// of 0 the loop goes on without sleeping.
void scan(Mixer& mixer) {
    for (;;) {
        scan_step(mixer.mixed, mixer.selected);
        show_mixed(mixer);
        if (key_pressed()) return;
        if (mixer.scan_delay > 0 && wait_or_key(mixer.scan_delay)) return;
    }
}

Candidates menu_candidates(const Colour& centre, int step) {
    const int half = step / 2;
    Candidates candidates;
    for (int k = 0; k < kTableRows; ++k) {
        for (int c = 0; c < kComponents; ++c) {
            const bool plus = ((k >> c) & 1) != 0;
            // Around black with step 32, candidate 5 (binary 101) asks for +16, -16, +16 and is
            // clamped to 16, 0, 16. Near the ends of the range several candidates can therefore
            // coincide.
            const int offset = plus ? (step == 1 ? 1 : half) : -half;
            candidates[k][c] = std::clamp(centre[c] + offset, 0, kLevels - 1);
        }
    }
    return candidates;
}

void menu_search(Mixer& mixer) {
    MenuSearch(mixer).run();
}

}  // namespace qelmix
