// The numbers of special keys (kind 1 of codes 7 and 21): the BIOS scan
// codes of the keys, with numbers of their own for the keys that the BIOS
// does not tell apart (Shift with an arrow, Home or End; Ctrl-Backspace; a
// lone left or right Ctrl). Also the kinds of mouse events.
#pragma once

#include <cstdint>

namespace fullscreen {

// Mouse events (kinds below 0); key is then the row, c the column.
inline constexpr std::int16_t kKindClick = -1;
inline constexpr std::int16_t kKindRightClick = -2;
inline constexpr std::int16_t kKindLeftDrag = -3;
inline constexpr std::int16_t kKindRightDrag = -4;
inline constexpr std::int16_t kKindMove = -5;
inline constexpr std::int16_t kKindDoubleClick = -6;

}  // namespace fullscreen

namespace fullscreen::key {

using Number = std::uint8_t;

inline constexpr Number kEsc = 1;
inline constexpr Number kTab = 5;
inline constexpr Number kLeftCtrlAlone = 6;
inline constexpr Number kRightCtrlAlone = 7;
inline constexpr Number kPause = 8;
inline constexpr Number kBackspace = 14;
inline constexpr Number kShiftTab = 15;
inline constexpr Number kAltQ = 16;
inline constexpr Number kAltW = 17;
inline constexpr Number kAltE = 18;
inline constexpr Number kAltR = 19;
inline constexpr Number kAltT = 20;
inline constexpr Number kAltU = 22;
inline constexpr Number kAltI = 23;
inline constexpr Number kAltO = 24;
inline constexpr Number kEnter = 28;
inline constexpr Number kKeypadEnter = 29;
inline constexpr Number kAltA = 30;
inline constexpr Number kAltS = 31;
inline constexpr Number kAltD = 32;
inline constexpr Number kAltF = 33;
inline constexpr Number kAltH = 35;
inline constexpr Number kAltL = 38;
inline constexpr Number kAltZ = 44;
inline constexpr Number kAltX = 45;
inline constexpr Number kAltC = 46;
inline constexpr Number kAltB = 48;
inline constexpr Number kAltN = 49;
inline constexpr Number kAltM = 50;
inline constexpr Number kF1 = 59;
inline constexpr Number kF2 = 60;
inline constexpr Number kF3 = 61;
inline constexpr Number kF4 = 62;
inline constexpr Number kF5 = 63;
inline constexpr Number kF6 = 64;
inline constexpr Number kF7 = 65;
inline constexpr Number kF8 = 66;
inline constexpr Number kF9 = 67;
inline constexpr Number kF10 = 68;
inline constexpr Number kHome = 71;
inline constexpr Number kUp = 72;
inline constexpr Number kPgUp = 73;
inline constexpr Number kLeft = 75;
inline constexpr Number kRight = 77;
inline constexpr Number kEnd = 79;
inline constexpr Number kDown = 80;
inline constexpr Number kPgDn = 81;
inline constexpr Number kIns = 82;
inline constexpr Number kDel = 83;
inline constexpr Number kShiftF2 = 85;
inline constexpr Number kShiftF5 = 88;
inline constexpr Number kShiftF6 = 89;
inline constexpr Number kShiftF7 = 90;
inline constexpr Number kShiftF8 = 91;
inline constexpr Number kShiftF9 = 92;
inline constexpr Number kShiftF10 = 93;
inline constexpr Number kCtrlLeft = 115;
inline constexpr Number kCtrlRight = 116;
inline constexpr Number kCtrlEnd = 117;
inline constexpr Number kCtrlHome = 119;
inline constexpr Number kCtrlBackspace = 127;
inline constexpr Number kF11 = 133;
inline constexpr Number kF12 = 134;
inline constexpr Number kShiftF11 = 135;
inline constexpr Number kShiftF12 = 136;
inline constexpr Number kCtrlUp = 141;
inline constexpr Number kCtrlDown = 145;
inline constexpr Number kCtrlTab = 148;
inline constexpr Number kAltUp = 152;
inline constexpr Number kAltLeft = 155;
inline constexpr Number kAltRight = 157;
inline constexpr Number kAltEnd = 159;
inline constexpr Number kAltDown = 160;
inline constexpr Number kShiftUp = 172;
inline constexpr Number kShiftLeft = 175;
inline constexpr Number kShiftRight = 177;
inline constexpr Number kShiftHome = 178;
inline constexpr Number kShiftEnd = 179;
inline constexpr Number kShiftDown = 180;
inline constexpr Number kShiftPgUp = 181;
inline constexpr Number kShiftPgDn = 182;

// The control code of Ctrl with a letter (kind 2): 1 for Ctrl-A to 26 for Ctrl-Z.
constexpr Number ctrl(char letter) {
    return static_cast<Number>(letter - 'A' + 1);
}

}  // namespace fullscreen::key
