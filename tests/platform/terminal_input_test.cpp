#include "platform/host/terminal_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace host = platform::host;
using host::InputDecoder;
using host::InputEvent;

namespace {

// Events written out so that a table reads like the fact sheet:
// "1E41 02.00" is key word 1E41 with 0040:0017 = 02 and 0040:0018 = 00.
std::string show(const InputEvent& e) {
    char buf[48];
    if (auto* k = std::get_if<host::KeyEvent>(&e)) {
        std::snprintf(buf, sizeof buf, "%04X %02X.%02X", k->word, k->state.flags17,
                      k->state.flags18);
    } else if (auto* m = std::get_if<host::ModifierEvent>(&e)) {
        std::snprintf(buf, sizeof buf, "mod %02X.%02X", m->live.flags17, m->live.flags18);
    } else if (std::holds_alternative<host::PauseEvent>(e)) {
        std::snprintf(buf, sizeof buf, "pause");
    } else if (auto* mo = std::get_if<host::MouseEvent>(&e)) {
        static const char* const kKinds[] = {"press", "release", "move"};
        std::snprintf(buf, sizeof buf, "%s %d at %d,%d", kKinds[mo->kind], mo->button, mo->row,
                      mo->col);
    } else {
        const auto& r = std::get<host::ReplyEvent>(e);
        static const char* const kKinds[] = {"kitty", "da", "mode", "palette", "other"};
        std::snprintf(buf, sizeof buf, "reply %s %d", kKinds[r.kind], r.value);
    }
    return buf;
}

using Shown = std::vector<std::string>;

Shown feed(InputDecoder& d, std::string_view bytes) {
    Shown out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (const auto& e : d.feed({p, bytes.size()})) out.push_back(show(e));
    return out;
}

Shown timeout(InputDecoder& d) {
    Shown out;
    for (const auto& e : d.timeout()) out.push_back(show(e));
    return out;
}

struct Case {
    std::string_view bytes;
    Shown expected;
};

// Each case is one complete read: it decodes with nothing held back.
void check(const std::vector<Case>& cases, bool kitty = false) {
    for (const Case& c : cases) {
        InputDecoder d;
        d.set_kitty(kitty);
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(feed(d, c.bytes), c.expected);
        EXPECT_FALSE(d.waiting());
    }
}

TEST(TerminalInputLegacy, TypedCharactersAndControlBytes) {
    check({
        {"\r", {"1C0D 00.00"}},
        {"\t", {"0F09 00.00"}},
        {"\x7f", {"0E08 00.00"}},
        {"\x08", {"0E7F 04.01"}},  // Ctrl+Backspace where Backspace sends DEL
        {"\n", {"1C0A 04.01"}},    // Ctrl+Enter
        {"a", {"1E61 00.00"}},
        {"A", {"1E41 02.00"}},
        {"!", {"0221 02.00"}},
        {"~", {"297E 02.00"}},
        {" ", {"3920 00.00"}},
        {"\x01", {"1E01 04.01"}},
        {"\x1a", {"2C1A 04.01"}},
        {std::string_view("\0", 1), {"0300 04.01"}},
        {"\x1c\x1d\x1e\x1f", {"2B1C 04.01", "1B1D 04.01", "071E 04.01", "0C1F 04.01"}},
        {"ab", {"1E61 00.00", "3062 00.00"}},
    });
}

TEST(TerminalInputLegacy, Utf8TextThroughCodePage437) {
    check({
        {"\xc3\xbc", {"0081 00.00"}},      // ü
        {"\xe2\x96\x91", {"00B0 00.00"}},  // ░
        {"a\xe2\x82\xac"
         "b",
         {"1E61 00.00", "3062 00.00"}},  // € has no byte: dropped
        {"\xf0\x9f\x98\x80", {}},        // an emoji
        // Invalid bytes are dropped one at a time without losing what follows.
        {"\xff"
         "a",
         {"1E61 00.00"}},
        {"\xc3(", {"0A28 02.00"}},
        {"\x80\xbc"
         "a",
         {"1E61 00.00"}},
        {"\xc0\xaf"
         "a",
         {"1E61 00.00"}},  // overlong
        {"\xed\xa0\x80"
         "a",
         {"1E61 00.00"}},  // a surrogate
        {"\x9b"
         "A",
         {"1E41 02.00"}},  // an 8-bit CSI is not one in UTF-8
    });
}

TEST(TerminalInputLegacy, FunctionKeysInEveryForm) {
    check({
        {"\x1bOP", {"3B00 00.00"}},
        {"\x1b[11~", {"3B00 00.00"}},
        {"\x1b[[A", {"3B00 00.00"}},  // Linux console
        {"\x1b[[E", {"3F00 00.00"}},
        {"\x1bOS", {"3E00 00.00"}},
        {"\x1b[15~", {"3F00 00.00"}},
        {"\x1b[21~", {"4400 00.00"}},
        {"\x1b[23~", {"8500 00.00"}},
        {"\x1b[24~", {"8600 00.00"}},
        {"\x1b[15;2~", {"5800 02.00"}},
        {"\x1b[24;5~", {"8A00 04.01"}},
        {"\x1b[1;3P", {"6800 08.02"}},
        {"\x1b[1;2R", {"5600 02.00"}},  // Shift+F3, not a cursor report
        {"\x1bO2P", {"5400 02.00"}},    // modifier between SS3 and the final
        {"\x1bO1;5Q", {"5F00 04.01"}},
        // Linux console and rxvt: Shift+F3..F10 arrive as F13..F20.
        {"\x1b[25~", {"5600 02.00"}},
        {"\x1b[29~", {"5900 02.00"}},
        {"\x1b[34~", {"5D00 02.00"}},
        {"\x1b[11^", {"5E00 04.01"}},  // rxvt Ctrl+F1
        {"\x1b[23$", {"8700 02.00"}},  // rxvt Shift+F11
    });
}

TEST(TerminalInputLegacy, CursorAndEditingKeysGiveGreyKeyWords) {
    check({
        {"\x1b[A", {"48E0 00.00"}},
        {"\x1bOB", {"50E0 00.00"}},
        {"\x1b[1;2A", {"48E0 02.00"}},
        {"\x1b[1;5A", {"8DE0 04.01"}},
        {"\x1b[1;3A", {"9800 08.02"}},
        {"\x1b[1;9A", {"9800 08.02"}},  // xterm's Meta counts as Alt
        {"\x1b[1;7D", {"9B00 0C.03"}},  // Ctrl+Alt: Alt wins
        {"\x1b[1;6C", {"74E0 06.01"}},
        {"\x1b[H", {"47E0 00.00"}},
        {"\x1b[1;5F", {"75E0 04.01"}},
        {"\x1b[1~", {"47E0 00.00"}},
        {"\x1b[4~", {"4FE0 00.00"}},
        {"\x1b[2~", {"52E0 00.00"}},
        {"\x1b[3;5~", {"93E0 04.01"}},
        {"\x1b[5~", {"49E0 00.00"}},
        {"\x1b[6;5~", {"76E0 04.01"}},
        {"\x1b[Z", {"0F00 02.00"}},
        // rxvt
        {"\x1b[a", {"48E0 02.00"}},
        {"\x1bOd", {"73E0 04.01"}},
        {"\x1b[3$", {"53E0 02.00"}},
        {"\x1b[3^", {"93E0 04.01"}},
        {"\x1b[7@", {"77E0 06.01"}},
        {"\x1b[8~", {"4FE0 00.00"}},
        {"\x1b\x1b[A", {"9800 08.02"}},  // Alt as an ESC before the sequence
    });
}

TEST(TerminalInputLegacy, KeypadApplicationCodesGiveKeypadWords) {
    check({
        {"\x1bOx", {"4838 00.00"}},
        {"\x1bOp", {"5230 00.00"}},
        {"\x1bOn", {"532E 00.00"}},
        {"\x1bOM", {"E00D 00.00"}},
        {"\x1bOo", {"E02F 00.00"}},
        {"\x1bOj", {"372A 00.00"}},
        {"\x1bOm", {"4A2D 00.00"}},
        {"\x1bOk", {"4E2B 00.00"}},
        {"\x1bO5M", {"E00A 04.01"}},
        {"\x1b[E", {"4C00 00.00"}},
        {"\x1b[G", {"4C00 00.00"}},
    });
}

TEST(TerminalInputLegacy, AltAsEscPrefix) {
    check({
        {"\x1bx", {"2D00 08.02"}},
        {"\x1bX", {"2D00 0A.02"}},
        {"\x1b"
         "1",
         {"7800 08.02"}},
        {"\x1b;", {"2700 08.02"}},
        {"\x1b\r", {"1C00 08.02"}},
        {"\x1b\t", {"A500 08.02"}},
        {"\x1b\x7f", {"0E00 08.02"}},
        {"\x1b\x01", {"1E00 0C.03"}},
        {"\x1b\xc3\xbc", {}},  // Alt with a character off the US keyboard
    });
}

TEST(TerminalInputLegacy, ModifyOtherKeys) {
    check({
        // Level 2 tells Ctrl-I and Ctrl-M from Tab and Enter, in both forms.
        {"\x1b[27;5;105~", {"1709 04.01"}},
        {"\x1b[27;5;109~", {"320D 04.01"}},
        {"\x1b[105;5u", {"1709 04.01"}},
        {"\x1b[109;5u", {"320D 04.01"}},
        {"\t\r", {"0F09 00.00", "1C0D 00.00"}},
        {"\x1b[27;2;13~", {"1C0D 02.00"}},
        {"\x1b[27;2;65~", {"1E41 02.00"}},  // xterm's Shift+A at level 2
        {"\x1b[27;5;13~", {"1C0A 04.01"}},
        {"\x1b[27;5;9~", {"9400 04.01"}},
        {"\x1b[27;3;9~", {"A500 08.02"}},
        {"\x1b[27;2;9~", {"0F00 02.00"}},
        {"\x1b[27;5;97~", {"1E01 04.01"}},
        {"\x1b[27;6;65~", {"1E01 06.01"}},  // a shifted code implies Shift
        {"\x1b[27;3;27~", {"0100 08.02"}},
        {"\x1b[27;7;127~", {"0E00 0C.03"}},
        {"\x1b[27;5;49~", {}},  // Ctrl+1: the BIOS has no word for it
        {"\x1b[13;5u", {"1C0A 04.01"}},
        {"\x1b[120;3u", {"2D00 08.02"}},
    });
}

TEST(TerminalInputLegacy, SgrMouse) {
    check({
        {"\x1b[<0;10;5M", {"press 0 at 4,9"}},
        {"\x1b[<0;10;5m", {"release 0 at 4,9"}},
        {"\x1b[<2;1;1M", {"press 1 at 0,0"}},
        {"\x1b[<1;80;25M", {"press 2 at 24,79"}},
        {"\x1b[<0;250;120M", {"press 0 at 119,249"}},  // past what the old form holds
        {"\x1b[<20;3;4M", {"press 0 at 3,2"}},  // Shift and Ctrl bits ignored
        {"\x1b[<32;11;5M", {"move 0 at 4,10"}},
        {"\x1b[<35;12;6M", {"move -1 at 5,11"}},
        // rxvt-unicode before the first press: no button, modifier bits set.
        {"\x1b[<31;7;3M", {"move -1 at 2,6"}},
        {"\x1b[<3;7;3M", {"move -1 at 2,6"}},
        {"\x1b[<3;7;3m", {}},
        {"\x1b[<64;1;1M\x1b[<65;1;1M", {}},  // wheel
        {"\x1b[<0;0;5M", {}},
        // The old encoding: values plus 32; a release names no button.
        {"\x1b[M #!\x1b[M##!", {"press 0 at 0,2", "release 0 at 0,2"}},
    });
}

TEST(TerminalInputLegacy, RepliesAndUnknownSequences) {
    check({
        {"\x1b[?31u", {"reply kitty 31"}},
        {"\x1b[?u", {"reply kitty 0"}},
        {"\x1b[?62;22c", {"reply da 62"}},
        {"\x1b[?2026;2$y", {"reply mode 2"}},
        {"\x1b[?1;2$y", {"reply other 2"}},
        // Dropped whole, never typed.
        {"\x1b[I\x1b[O", {}},
        {"\x1b[12;40R", {}},
        {"\x1b[99~", {}},
        {"\x1b[200~", {}},
        {"\x1b[2 q", {}},
        {"\x1b[1;2;3;4;5;6;7;8;9X", {}},
        {"\x1bOz", {}},
        {"\x1b]11;rgb:0000/0000/0000\x1b\\", {}},
        {"\x1bP>|term 1.0\x1b\\", {}},
        // The answer to a palette query: the palette can be set.
        {"\x1b]4;1;rgb:aaaa/0000/0000\x07", {"reply palette 0"}},
        {"\x1b]4;1;rgb:aaaa/0000/0000\x1b\\", {"reply palette 0"}},
        // rxvt-unicode ends it with a lone ESC; what follows is kept.
        {"\x1b]4;1;rgb:cdcd/0000/0000\x1b\x1b[?1;2c", {"reply palette 0", "reply da 1"}},
        {"\x1b]4;1;rgb:cdcd/0000/0000\x1b[?1;2c", {"reply palette 0", "reply da 1"}},
        {"\x1b]4;1;rgb:cdcd/0000/0000\x1b\x1b[A", {"reply palette 0", "48E0 00.00"}},
        {"\x1b]4;1;rgb:cdcd/0000/0000\x1b"
         "a",
         {"reply palette 0", "1E00 08.02"}},
    });
}

TEST(TerminalInputLegacy, MalformedSequencesBecomeAltAndTheRest) {
    check({
        {"\x1b[\x01", {"1A00 08.02", "1E01 04.01"}},
        {"\x1b[1;\r", {"1A00 08.02", "0231 00.00", "273B 00.00", "1C0D 00.00"}},
        {"\x1b[[x", {"1A00 08.02", "1A5B 00.00", "2D78 00.00"}},
        {"\x1bO\r", {"1800 0A.02", "1C0D 00.00"}},
        {"\x1b]a\r", {"1B00 08.02", "1E61 00.00", "1C0D 00.00"}},
        {"\x1b[1;\x1b[B", {"1A00 08.02", "0231 00.00", "273B 00.00", "50E0 00.00"}},
    });
}

TEST(TerminalInputLegacy, BareCsiPIsTheLinuxConsolePause) {
    check({{"\x1b[P", {"pause"}}});
}

TEST(TerminalInputKitty, KeyEvents) {
    check(
        {
            {"\x1b[97u", {"1E61 00.00"}},
            {"\x1b[97;1:2u", {"1E61 00.00"}},  // repeat
            {"\x1b[97;1:3u", {}},              // release
            {"\x1b[97;2;65u", {"1E41 02.00"}},
            {"\x1b[97;2u", {"1E41 02.00"}},   // without the text field
            {"\x1b[97;65u", {"1E41 00.00"}},  // Caps Lock
            {"\x1b[97;65;65u", {"1E41 00.00"}},
            {"\x1b[97;5u", {"1E01 04.01"}},
            {"\x1b[97;6u", {"1E01 06.01"}},
            {"\x1b[97;3u", {"1E00 08.02"}},
            {"\x1b[97;33u", {"1E00 08.02"}},  // kitty's Meta
            {"\x1b[97;9u", {"1E61 00.00"}},   // kitty's Super: no BIOS bit
            {"\x1b[49;2;33u", {"0221 02.00"}},
            {"\x1b[32;;32u", {"3920 00.00"}},
            {"\x1b[252;;252u", {"0081 00.00"}},
            {"\x1b[0;;8364u", {}},
            {"\x1b[27u", {"011B 00.00"}},
            {"\x1b[27;3u", {"0100 08.02"}},
            {"\x1b[13u", {"1C0D 00.00"}},
            {"\x1b[13;5u", {"1C0A 04.01"}},
            {"\x1b[9;2u", {"0F00 02.00"}},
            {"\x1b[9;5u", {"9400 04.01"}},
            {"\x1b[127u", {"0E08 00.00"}},
            {"\x1b[127;5u", {"0E7F 04.01"}},
            {"\x1b[57362u", {"pause"}},
            {"\x1b[57362;1:3u", {}},
            {"\x1b[P", {"3B00 00.00"}},  // F1 in kitty's own form
            {"\x1b[1;2P", {"5400 02.00"}},
            {"\x1b[13~", {"3D00 00.00"}},
            {"\x1b[1;5:3A", {}},
            {"\x1b[5;1:2~", {"49E0 00.00"}},
            // The keypad keys are told apart from the grey ones.
            {"\x1b[57407u", {"4838 00.00"}},
            {"\x1b[57419u", {"4800 00.00"}},
            {"\x1b[57419;2u", {"4838 02.00"}},
            {"\x1b[57399;129;48u", {"5230 00.00"}},  // KP_0 with its text
            {"\x1b[57414u", {"E00D 00.00"}},
            {"\x1b[57410;5u", {"9500 04.01"}},
            {"\x1b[57427~", {"4C00 00.00"}},
            {"\x1b[57358u\x1b[57376u\x1b[57428u", {}},  // Caps Lock, F13, media
        },
        true);
}

class TerminalInputKittyModifiers : public ::testing::Test {
  protected:
    void SetUp() override { d.set_kitty(true); }
    Shown in(std::string_view bytes) { return feed(d, bytes); }
    InputDecoder d;
};

TEST_F(TerminalInputKittyModifiers, LeftCtrlPressAndRelease) {
    EXPECT_EQ(in("\x1b[57442;5u"), Shown{"mod 04.01"});
    EXPECT_EQ(in("\x1b[57442;5:2u"), Shown{});  // repeat: nothing changed
    EXPECT_EQ(in("\x1b[57442;1:3u"), Shown{"mod 00.00"});
}

TEST_F(TerminalInputKittyModifiers, SidesAreTrackedApart) {
    EXPECT_EQ(in("\x1b[57448;5u"), Shown{"mod 04.00"});  // right Ctrl: no left Ctrl bit
    EXPECT_EQ(in("\x1b[97;5u"), Shown{"1E01 04.00"});
    EXPECT_EQ(in("\x1b[57442;5u"), Shown{"mod 04.01"});
    EXPECT_EQ(in("\x1b[57448;5:3u"), Shown{});  // left Ctrl still down
    EXPECT_EQ(in("\x1b[57442;1:3u"), Shown{"mod 00.00"});
    EXPECT_EQ(in("\x1b[57447;2u\x1b[97;2;65u"), (Shown{"mod 01.00", "1E41 01.00"}));
    EXPECT_EQ(in("\x1b[57441;2u\x1b[57449;4u"), (Shown{"mod 03.00", "mod 0B.00"}));
    EXPECT_EQ(d.live_state(), (platform::keyboard::ShiftState{0x0B, 0x00}));
}

TEST_F(TerminalInputKittyModifiers, AMissedReleaseIsCaughtUpByTheNextKey) {
    EXPECT_EQ(in("\x1b[57443;3u"), Shown{"mod 08.02"});
    EXPECT_EQ(in("\x1b[98u"), (Shown{"mod 00.00", "3062 00.00"}));
}

TEST(TerminalInputTiming, LoneEscWaitsForTheTimeout) {
    InputDecoder d;
    EXPECT_EQ(feed(d, "\x1b"), Shown{});
    EXPECT_TRUE(d.waiting());
    EXPECT_EQ(timeout(d), Shown{"011B 00.00"});
    EXPECT_FALSE(d.waiting());
    EXPECT_EQ(timeout(d), Shown{});
}

TEST(TerminalInputTiming, EscThenAKeyInTheNextReadIsAlt) {
    InputDecoder d;
    EXPECT_EQ(feed(d, "a\x1b"), Shown{"1E61 00.00"});
    EXPECT_EQ(feed(d, "x"), Shown{"2D00 08.02"});
}

TEST(TerminalInputTiming, SequencesSplitAcrossReads) {
    InputDecoder d;
    EXPECT_EQ(feed(d, "\x1b[1;"), Shown{});
    EXPECT_TRUE(d.waiting());
    EXPECT_EQ(feed(d, "5A"), Shown{"8DE0 04.01"});
    EXPECT_EQ(feed(d, "\xc3"), Shown{});
    EXPECT_EQ(feed(d, "\xbc"), Shown{"0081 00.00"});
    EXPECT_EQ(feed(d, "\x1b[<0;1"), Shown{});
    EXPECT_EQ(feed(d, "0;5M"), Shown{"press 0 at 4,9"});
    EXPECT_EQ(feed(d, "\x1b]11;rgb:00"), Shown{});
    EXPECT_EQ(feed(d, "/00/00\x1b"), Shown{});
    EXPECT_EQ(feed(d, "\\a"), Shown{"1E61 00.00"});
    EXPECT_FALSE(d.waiting());
}

TEST(TerminalInputTiming, IncompleteSequencesAtTheTimeout) {
    const std::vector<Case> cases = {
        {"\x1b[", {"1A00 08.02"}},
        {"\x1bO", {"1800 0A.02"}},
        {"\x1bP", {"1900 0A.02"}},
        {"\x1b]ab", {"1B00 08.02", "1E61 00.00", "3062 00.00"}},
        {"\x1b\x1b[", {"1A00 08.02"}},
        {"\x1b[1;5", {}},
        {"\x1b[<0;10", {}},
        {"\x1b[M #", {}},
        {"\x1b\xc3", {"011B 00.00"}},
        {"\xe2\x82", {}},
    };
    for (const Case& c : cases) {
        InputDecoder d;
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(feed(d, c.bytes), Shown{});
        EXPECT_TRUE(d.waiting());
        EXPECT_EQ(timeout(d), c.expected);
        EXPECT_FALSE(d.waiting());
        EXPECT_EQ(feed(d, "a"), Shown{"1E61 00.00"});
    }
}

// ESC ESC is two Esc keys unless the second ESC begins a whole sequence
// that a terminal sends for one key with Alt (rxvt-unicode).
TEST(TerminalInputTiming, TwoEscAreTwoKeysUnlessAKeySequenceFollows) {
    const std::vector<Case> cases = {
        {"\x1b\x1b", {"011B 00.00", "011B 00.00"}},
        {"\x1b\x1b\x1b", {"011B 00.00", "011B 00.00", "011B 00.00"}},
        {"\x1b\x1bx", {"011B 00.00", "2D00 08.02"}},
        {"\x1b\x1b]a", {"011B 00.00", "1B00 08.02", "1E61 00.00"}},
        {"\x1b\x1b[A", {"9800 08.02"}},
        {"\x1b\x1bOA", {"9800 08.02"}},
        {"\x1b\x1b[5~", {"9900 08.02"}},
        {"\x1b\x1b[6~", {"A100 08.02"}},
        {"\x1b\x1b[2$", {"A200 0A.02"}},
        {"\x1b\x1b[3^", {"A300 0C.03"}},
        {"\x1b\x1b[11~", {"6800 08.02"}},
        {"\x1b\x1b[24~", {"8C00 08.02"}},
        {"\x1b\x1bOP", {"6800 08.02"}},
        {"\x1b\x1bOd", {"9B00 0C.03"}},
        // An Esc just before a terminal's answer or a mouse report.
        {"\x1b\x1b[?62c", {"011B 00.00", "reply da 62"}},
        {"\x1b\x1b[<0;1;1M", {"011B 00.00", "press 0 at 0,0"}},
    };
    for (const Case& c : cases) {
        InputDecoder d;
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        Shown got = feed(d, c.bytes);
        for (const auto& e : timeout(d)) got.push_back(e);
        EXPECT_EQ(got, c.expected);
        EXPECT_FALSE(d.waiting());
    }
    // A terminal's one write may still reach us in two reads.
    InputDecoder d;
    EXPECT_EQ(feed(d, "\x1b\x1b"), Shown{});
    EXPECT_EQ(feed(d, "[A"), Shown{"9800 08.02"});
}

// The answer ends with the lone ESC when nothing comes after it in time.
TEST(TerminalInputTiming, AnAnswerEndedByALoneEscAtTheTimeout) {
    InputDecoder d;
    EXPECT_EQ(feed(d, "\x1b]4;1;rgb:cdcd/0000/0000\x1b"), Shown{});
    EXPECT_EQ(timeout(d), Shown{"reply palette 0"});
    EXPECT_EQ(feed(d, "a"), Shown{"1E61 00.00"});
}

TEST(TerminalInputRobustness, AnOverlongSequenceIsDropped) {
    InputDecoder d;
    EXPECT_EQ(feed(d, "\x1b[" + std::string(70, '1')), Shown{});
    EXPECT_FALSE(d.waiting());
    // Fed a little at a time, the held part stays bounded and the decoder
    // comes back in step.
    InputDecoder e;
    feed(e, "\x1b[");
    for (int i = 0; i < 20; ++i) feed(e, "1;1;1;1;1;");
    EXPECT_EQ(feed(e, "\x1b[A"), Shown{"48E0 00.00"});
}

TEST(TerminalInputRobustness, RandomBytesNeverBreakTheDecoder) {
    // Bytes drawn mostly from what sequences are made of, in chunks of
    // random size, then a timeout: the decoder must end clean and in step.
    const std::string alphabet = "\x1b\x1b\x1b[[O;;:<?$~uMm0123456789A\x07\\]P\xc3\xbc\xe2\x80\x7f";
    std::mt19937 rng(1234);
    for (int round = 0; round < 2000; ++round) {
        InputDecoder d;
        d.set_kitty(round % 2 == 1);
        const int chunks = 1 + static_cast<int>(rng() % 6);
        for (int c = 0; c < chunks; ++c) {
            std::string bytes(rng() % 24, '\0');
            for (char& b : bytes) {
                b = rng() % 4 == 0 ? static_cast<char>(rng() % 256)
                                   : alphabet[rng() % alphabet.size()];
            }
            for (const auto& e : feed(d, bytes)) EXPECT_NE(e.substr(0, 5), "0000 ");
        }
        timeout(d);
        ASSERT_FALSE(d.waiting());
        const Shown after = feed(d, "\x1b[B");  // kitty may first report a modifier change
        ASSERT_FALSE(after.empty());
        ASSERT_EQ(after.back(), "50E0 00.00");
    }
}

}  // namespace
