/*
 * Checks how a typed entry turns into bytes and how the field editor reacts to keys. parse_entry
 * is tried alone with a table of entries; the editing tests queue keys on a scripted screen, call
 * edit_field and compare its result code, the field, the bells and the screen. A test fills field_
 * with set and then calls edit, whose keys must end with one that leaves the field, because
 * running out of keys ends the whole process.
 */
#include "boxpainter/field_editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "boxpainter/editor_state.h"
#include "fullscreen/screen_state.h"
#include "platform/host/script_backend.h"
#include "platform/video.h"
#include "support/script_screen.h"

namespace qel {
namespace {

std::string text_of(const FieldText& t, int n) {
    return std::string(reinterpret_cast<const char*>(t.data()), static_cast<std::size_t>(n));
}

// Blanks fill what s leaves free; s must not be longer than a FieldText.
FieldText field_of(const std::string& s) {
    FieldText t;
    t.fill(' ');
    std::copy(s.begin(), s.end(), t.begin());
    return t;
}

struct ParseCase {
    const char* entry;
    // 0, or the position of the fault counted from 1 with the quote included. In '12345x67 the x
    // is character 7; in 'abc the digit that is lacking would be character 5, one past the end.
    int error;
    std::string parsed;  // when there is no error
};

TEST(ParseEntry, QuotesAndHexBytes) {
    const ParseCase cases[] = {
        {"", 0, ""},
        {"plain text", 0, "plain text"},
        {"'", 2, ""},
        {"''", 0, ""},
        {"' a '", 0, " a "},
        {"'ab cd", 0, "\xAB\xCD"},
        {"'aBc D", 0, "\xAB\xCD"},
        {"'12345x67", 7, ""},
        {"'abc", 5, ""},
        {"'1 2 3", 7, ""},
    };
    for (const ParseCase& c : cases) {
        FieldText t = field_of(c.entry);
        // No case expects -1, so a length that parse_entry leaves unset fails the check below.
        int length = -1;
        EXPECT_EQ(parse_entry(t, length), c.error) << c.entry;
        if (c.error != 0) continue;
        EXPECT_EQ(length, static_cast<int>(c.parsed.size())) << c.entry;
        // Blanks must follow the parsed bytes up to 80, so nothing of the longer entry may remain
        // behind them.
        EXPECT_EQ(text_of(t, 80), c.parsed + std::string(80 - c.parsed.size(), ' ')) << c.entry;
    }
}

class FieldEditing : public ::testing::Test {
  protected:
    void SetUp() override {
        script_ = qel_test::start_script_screen();
        // A field that does not end with its keys fails the whole run.
        script_->on_exhausted([] {
            std::fputs("the field editor still waits after its keys\n", stderr);
            std::_Exit(1);
        });
        fullscreen::screen_state().beep = 1;
        // The editor and view state live outside the fixture, so each test starts them afresh.
        editor() = EditorState{};
        view() = ViewState{};
        view().mode = kModeView;
    }
    void TearDown() override { platform::host::set_backend(nullptr); }

    // Edits the field through `keys`; the result code.
    std::int16_t edit(const std::string& keys, int n = 5, int offset = 0) {
        EXPECT_TRUE(script_->keys(keys));
        // Row 10 and column 5 count from 1 and show up as 9 and 4 in the video calls; colours 1
        // and 14 make the attribute 0x1E, that is 1 * 16 + 14.
        return edit_field(10, 5, 1, 14, field_, offset, n);
    }
    void set(const std::string& s) {
        // A # behind the given text shows up in the field if Del or Backspace pulls in a byte from
        // beyond its end.
        field_.fill('#');
        std::copy(s.begin(), s.end(), field_.begin());
    }
    std::string field(int n = 5) const { return text_of(field_, n); }

    platform::host::ScriptBackend* script_ = nullptr;
    FieldText field_{};
};

struct EditCase {
    const char* what;
    const char* before;
    const char* keys;
    const char* after;
    int bells;
};

TEST_F(FieldEditing, EditingCommands) {
    // In the full field the first z beeps on position 1 and the second on position 2, hence two
    // bells and unchanged text.
    const EditCase cases[] = {
        {"typing overwrites", "abc  ", "XY<enter>", "XYc  ", 0},
        {"insert pushes right", "abc  ", "<right><ins>X<enter>", "aXbc ", 0},
        {"insert on a full field beeps", "abcde", "<ins>z<right>z<enter>", "abcde", 2},
        {"Right on the last position wraps", "abcde", "<end><right>Z<enter>", "Zbcde", 0},
        {"Left on position 1 stays", "abcde", "<left>Z<enter>", "Zbcde", 0},
        {"End on a full field stays on the last", "abcde", "<end>Z<enter>", "abcdZ", 0},
        {"End goes after the last character", "ab   ", "<end>Z<enter>", "abZ  ", 0},
        {"Home", "abcde", "<right><right><home>Z<enter>", "Zbcde", 0},
        {"Del closes up", "abcde", "<right><right><del><enter>", "abde ", 0},
        {"Backspace deletes left", "abcde", "<right><bs><bs><enter>", "bcde ", 0},
        {"Alt-End blanks the rest", "abcde", "<right><right><a-end><enter>", "ab   ", 0},
        {"typing at the last position stays", "abcde", "<end>XY<enter>", "abcdY", 0},
        {"Tab counts as Enter", "abcde", "Q<tab>", "Qbcde", 0},
    };
    for (const EditCase& c : cases) {
        set(c.before);
        // The script's bell count runs on through all the cases, so only the difference belongs to
        // this one.
        const int bells = script_->bells();
        EXPECT_EQ(edit(c.keys), kFieldEnter) << c.what;
        EXPECT_EQ(field(), c.after) << c.what;
        EXPECT_EQ(script_->bells() - bells, c.bells) << c.what;
    }
}

TEST_F(FieldEditing, EscLeavesTheFieldUnchanged) {
    set("abcde");
    // Typed characters reach field_ only when the field is left with Enter; Esc drops them.
    EXPECT_EQ(edit("XY<esc>"), kFieldEsc);
    EXPECT_EQ(field(), "abcde");
}

TEST_F(FieldEditing, AParseErrorKeepsTheInputOpenAtItsPosition) {
    set(std::string(20, ' '));
    // The first Enter fails at position 7 and leaves the cursor on the x. The 0 replaces it, and
    // the second Enter parses '12345067 into four bytes.
    EXPECT_EQ(edit("'12345x67<enter>0<enter>", 20), kFieldEnter);
    EXPECT_EQ(field(4), "\x12\x34\x50\x67");
    EXPECT_EQ(editor().entry_length, 4);
    EXPECT_EQ(text_of(editor().entry, 9), "'12345067");
    set(std::string(20, ' '));
    // Three digits leave the cursor behind the c, so the d completes the second pair.
    EXPECT_EQ(edit("'abc<enter>d<enter>", 20), kFieldEnter);
    EXPECT_EQ(field(2), "\xAB\xCD");
    EXPECT_EQ(editor().entry_length, 2);
}

TEST_F(FieldEditing, EditsOnlyItsStretchAndGivesTheEditorBack) {
    // These values differ from those of SetUp, so a state that is reset and not restored is
    // noticed.
    view().mode = kModeEdit;
    view().box_edit = 0;
    editor().insert_on = 1;
    editor().command = Command::redo;
    set("..abc..");
    // Offset 2 and length 3 cover just the letters; the dots on both sides must stay.
    EXPECT_EQ(edit("X<enter>", 3, 2), kFieldEnter);
    EXPECT_EQ(field(7), "..Xbc..") << "overwrite during the call, whatever insert_on was";
    EXPECT_EQ(view().mode, kModeEdit);
    EXPECT_EQ(view().box_edit, 0);
    EXPECT_EQ(editor().insert_on, 1);
    EXPECT_EQ(editor().command, Command::redo);
    // The position field is blank again; the field is drawn in its colours.
    for (int c = 19; c <= 31; ++c) EXPECT_EQ(platform::video::char_at(0, 0, c - 1), ' ') << c;
    EXPECT_EQ(platform::video::char_at(0, 9, 4), 'X');
    EXPECT_EQ(platform::video::attr_at(0, 9, 4), 0x1E);
}

}  // namespace
}  // namespace qel
