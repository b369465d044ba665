/*
 * Checks how a key press becomes a command and how commands print. The fixture starts a scripted
 * screen in view mode; read() queues a key and hands it to read_command(), whose result is
 * compared with the command also left in editor(). The editing mode and the letters_are_commands
 * flag decide whether a letter is a command or typed text, so the tests set both through the
 * global state.
 */
#include "boxpainter/command_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include "boxpainter/editor_state.h"
#include "platform/host/script_backend.h"
#include "support/script_screen.h"

namespace qel {
namespace {

// Stored state, profiles and key remaps carry the numbers.
static_assert(code(Command::none) == 0 && code(Command::step_up) == 1 &&
              code(Command::view_mode) == 9 && code(Command::escape) == 10 &&
              code(Command::help) == 11 && code(Command::typed_char) == 44 &&
              code(Command::previous_corner) == 46 && code(Command::change_next) == 60 &&
              code(Command::switch_mouse) == 66 && code(Command::switch_file_kind) == 77 &&
              code(Command::undo) == 85 && code(Command::redo) == 87);

class CommandReader : public ::testing::Test {
  protected:
    // The view is reset and put into view mode after the screen has started, because in edit mode
    // the letter cases below would come back as typed text.
    void SetUp() override {
        script_ = qel_test::start_script_screen();
        editor() = EditorState{};
        view() = ViewState{};
        view().mode = kModeView;
    }
    void TearDown() override { platform::host::set_backend(nullptr); }

    Command read(const char* keys) {
        // keys() reports whether it understood the key names, so a misspelt name in a table fails
        // here and not as a wrong command.
        EXPECT_TRUE(script_->keys(keys)) << keys;
        return read_command();
    }

    platform::host::ScriptBackend* script_ = nullptr;
};

struct KeyCase {
    const char* keys;
    Command command;
};

TEST_F(CommandReader, SpecialCtrlAndLetterKeysGiveTheirCommands) {
    // Keys without a command, such as Ctrl-B or z, give none. "<lt>" stands for the '<' character,
    // which otherwise opens a key name.
    const KeyCase cases[] = {
        // Special keys.
        {"<up>", Command::step_up},
        {"<esc>", Command::escape},
        {"<tab>", Command::next_corner},
        {"<s-tab>", Command::previous_corner},
        {"<f1>", Command::help},
        {"<s-f2>", Command::change},
        {"<a-z>", Command::redo},
        {"<a-b>", Command::switch_file_kind},
        {"<s-pgup>", Command::mark_page_up},
        {"<s-home>", Command::mark_to_line_start},
        {"<c-left>", Command::arrow_left},
        {"<a-down>", Command::squeeze_down},
        {"<f12>", Command::next_file},
        // Ctrl with a letter.
        {"<c-z>", Command::undo},
        {"<c-a>", Command::pick_character},
        {"<c-y>", Command::delete_line},
        {"<c-b>", Command::none},
        // Letters: the line letters keep their case, the others fold.
        {"b", Command::single_frame},
        {"B", Command::double_frame},
        {"h", Command::single_horizontal},
        {"H", Command::double_horizontal},
        {"q", Command::quit},
        {"Q", Command::quit},
        {"x", Command::cut_to_buffer},
        {"+", Command::char_mode},
        {"<lt>", Command::squeeze_left},
        {"z", Command::none},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(read(c.keys), c.command) << c.keys;
        EXPECT_EQ(editor().command, c.command) << c.keys;
    }
}

TEST_F(CommandReader, LettersAreTypedInEditModeOrWhenTheyAreNoCommands) {
    // Each pass has one reason for typing: edit mode with the flag on, then view mode with the
    // flag off. Either is enough, and the letter itself arrives in command_char.
    for (const bool edit : {true, false}) {
        view().mode = edit ? kModeEdit : kModeView;
        editor().letters_are_commands = edit ? 1 : 0;
        EXPECT_EQ(read("b"), Command::typed_char) << edit;
        EXPECT_EQ(editor().command_char, 'b') << edit;
        EXPECT_EQ(read("<tab>"), Command::next_corner) << "special keys stay commands";
    }
}

TEST(CommandNames, PrintAsTheEnumSpellsThem) {
    EXPECT_EQ(command_name(Command::previous_corner), "previous_corner");
    EXPECT_EQ(command_name(Command::redo), "redo");
    // 88 is one past redo, the highest number pinned above. command_name() has one word for all
    // such values, while the stream operator prints the number.
    EXPECT_EQ(command_name(static_cast<Command>(88)), "unknown");
    std::ostringstream out;
    out << Command::take_back << ' ' << static_cast<Command>(-3);
    EXPECT_EQ(out.str(), "take_back command -3");
}

}  // namespace
}  // namespace qel
