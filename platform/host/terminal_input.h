// Turns the bytes a Linux terminal sends into BIOS keyboard events, mouse
// reports and answers to our queries. Pure: no I/O, no clock; the back end
// reads the bytes, feeds them in and calls `timeout` when no more came.
//
// Understood: legacy xterm/VT keys (CSI, SS3, tilde keys, modifier
// parameters), the Linux console and rxvt variants, Alt as an ESC prefix,
// xterm modifyOtherKeys, the kitty keyboard protocol, SGR (and X10) mouse
// reports, UTF-8 text mapped to code page 437.
#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "platform/keyboard.h"

namespace platform::host {

// A BIOS key word (scan << 8 | char, as INT 16h function 10h gives it) and
// the shift bytes 0040:0017/0018 at that moment.
struct KeyEvent {
    std::uint16_t word = 0;
    keyboard::ShiftState state;
    bool operator==(const KeyEvent&) const = default;
};

// kitty only: a modifier key went down or up; `live` is the new state.
struct ModifierEvent {
    keyboard::ShiftState live;
    bool operator==(const ModifierEvent&) const = default;
};

// The Pause key (kitty code 57362, the Linux console's CSI P).
struct PauseEvent {
    bool operator==(const PauseEvent&) const = default;
};

struct MouseEvent {
    enum Kind { press, release, move };
    Kind kind = press;
    int button = 0;  // 0 left, 1 right, 2 middle; -1 for a move with no button down
    int row = 0;     // 0-based cells
    int col = 0;
    bool operator==(const MouseEvent&) const = default;
};

// kitty_flags: CSI ? flags u. device_attributes: CSI ? Ps ... c (value = the
// first Ps). mode_report: CSI ? 2026 ; Ps $ y (value = Ps). other: a report
// of another DEC mode (value = Ps) or a secondary device attributes answer.
// palette: OSC 4 ; c ; rgb:... , the answer to a palette colour query.
struct ReplyEvent {
    enum Kind { kitty_flags, device_attributes, mode_report, palette, other };
    Kind kind = other;
    int value = 0;
    bool operator==(const ReplyEvent&) const = default;
};

using InputEvent = std::variant<KeyEvent, ModifierEvent, PauseEvent, MouseEvent, ReplyEvent>;

class InputDecoder {
  public:
    // Decodes as much as is complete; an incomplete tail is held back.
    std::vector<InputEvent> feed(std::span<const unsigned char> bytes);
    // True while an incomplete sequence or a lone ESC is held back.
    bool waiting() const { return !held_.empty(); }
    // No more bytes came in time: a lone ESC becomes the Esc key, ESC [ and
    // ESC O become Alt+[ and Alt+O, a started DCS/OSC/APC string becomes
    // Alt+P, Alt+] or Alt+_ and its bytes as typed; a truncated CSI or SS3
    // sequence or UTF-8 character is dropped.
    std::vector<InputEvent> timeout();

    // The back end calls this once the terminal runs the kitty keyboard
    // protocol: then a bare CSI P is F1 (not the Linux console's Pause),
    // modifier bit 8 is Super rather than Meta, and key reports keep the
    // live modifier state in step.
    void set_kitty(bool on) { kitty_ = on; }

    // The live modifier state as kitty last reported it.
    keyboard::ShiftState live_state() const;

  private:
    struct Sides {
        bool left_shift = false, right_shift = false;
        bool left_ctrl = false, right_ctrl = false;
        bool left_alt = false, right_alt = false;
    };
    struct Parser;

    std::vector<InputEvent> run(bool flush);

    std::vector<unsigned char> held_;
    bool kitty_ = false;
    Sides sides_;
    int x10_button_ = -1;  // the button an X10 release refers to
};

}  // namespace platform::host
