#include "platform/host/terminal_backend.h"

#include <gtest/gtest.h>

#include <string>

namespace host = platform::host;

namespace {

// Every mode the screen sets is undone by the one sequence that every exit
// path writes, signals included.
TEST(TerminalRestore, UndoesEveryModeTheScreenSet) {
    struct Case {
        host::TerminalModes modes;
        std::string must_hold;
        std::string must_not_hold;
    };
    const Case cases[] = {
        {{false, false, host::PaletteControl::none}, "\x1b[0 q", "\x1b[<u"},
        {{false, true, host::PaletteControl::none}, "\x1b[<u", "\x1b]"},
        {{true, false, host::PaletteControl::linux_console}, "\x1b]R", "\x1b[0 q"},
        {{false, false, host::PaletteControl::osc4}, "\x1b]104\x1b\\", "\x1b]R"},
    };
    for (const Case& c : cases) {
        const std::string undo = host::restore_sequence(c.modes);
        SCOPED_TRACE(undo);
        for (const char* mode : {"\x1b[?1003l", "\x1b[?1006l", "\x1b[>4;0m", "\x1b>", "\x1b[?25h",
                                 "\x1b[?7h", "\x1b[?1036r"}) {
            EXPECT_NE(undo.find(mode), std::string::npos) << mode;
        }
        EXPECT_NE(undo.find(c.must_hold), std::string::npos);
        EXPECT_EQ(undo.find(c.must_not_hold), std::string::npos);
        // The keyboard flags are popped first and the main screen comes last.
        if (c.modes.kitty) {
            EXPECT_EQ(undo.find("\x1b[<u"), 0u);
        }
        EXPECT_TRUE(undo.ends_with("\x1b[?1049l"));
        EXPECT_LE(undo.size(), 200u);  // what the signal handlers hold
    }
}

// The screen asks for modifyOtherKeys level 2 after level 1, so that a
// terminal without level 2 keeps level 1, and for the application keypad;
// the restore undoes both.
TEST(TerminalRestore, TheScreenSetsTheKeyModesThatTheRestoreUndoes) {
    const std::string_view set = host::screen_sequence();
    const std::size_t level1 = set.find("\x1b[>4;1m");
    ASSERT_NE(level1, std::string::npos);
    EXPECT_NE(set.find("\x1b[>4;2m", level1), std::string::npos);
    EXPECT_NE(set.find("\x1b="), std::string::npos);
    EXPECT_TRUE(set.starts_with("\x1b[?1049h"));
    const std::string undo = host::restore_sequence({});
    EXPECT_NE(undo.find("\x1b[>4;0m"), std::string::npos);
    EXPECT_NE(undo.find("\x1b>"), std::string::npos);
}

}  // namespace
