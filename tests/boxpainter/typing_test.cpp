/*
 * Runs the typing and line commands through type_command on real record lists and checks what they
 * leave behind. load fills the file list, at places the cursor, and the insert state and command
 * character are set in the global editor state before the command runs. A result of 0 means the
 * command was done and 1 that it was refused. The tests then compare records, line ends, cursor or
 * marked region, and for refusals that the file is unchanged.
 */
#include "boxpainter/typing.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/record_list.h"
#include "fullscreen/screen_state.h"
#include "platform/host/script_backend.h"
#include "support/file_list_fixture.h"
#include "support/script_screen.h"

namespace qel {
namespace {

constexpr Command kEnter = Command::enter, kDel = Command::delete_char,
                  kBackspace = Command::backspace, kTyped = Command::typed_char;
constexpr Command kUndelete = Command::undelete, kDeleteLine = Command::delete_line,
                  kInsertLine = Command::insert_line, kCopyLine = Command::copy_line;

// A started screen, fresh editor state, an open delete stack and a file
// list filled as the loader would, in edit mode.
class Typing : public ::testing::Test {
  protected:
    void SetUp() override {
        qel_test::start_script_screen();
        editor() = EditorState{};
        RecordList& del = program().del;
        del.status = 0;
        del.length = 256;
        list_open(del);
    }
    // Lifts a failure still armed by a test that stopped early, before the lists are closed and
    // the next test starts.
    void TearDown() override {
        fullscreen::block_fail_after(-1);
        list_close(file_list());
        list_close(program().del);
        platform::host::set_backend(nullptr);
    }

    void load(std::int16_t kind, std::int16_t width, const std::vector<std::string>& lines) {
        qel_test::load_file_list(kind, width, lines);
    }

    void at(int line, int col) {
        view().cursor_line = static_cast<std::int16_t>(line);
        view().cursor_col = static_cast<std::int16_t>(col);
        // Called after line and column are set, so that the window follows the new cursor position
        // before a command runs.
        cursor_to_window();
    }

    std::int16_t type(char ch) {
        // The cast through an unsigned byte keeps characters above 127 from turning negative where
        // char is signed.
        editor().command_char = static_cast<std::uint8_t>(ch);
        return type_command(kTyped);
    }

    static std::vector<std::string> records() { return qel_test::file_records(); }
};

// A run of n consecutive byte values, so no two neighbours are equal and nothing in it repeats as
// the run of "a" does.
std::string distinct(int n, int from) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(from + i);
    return s;
}

// The records the shift passes through: the first keeps its packed size,
// the run of "a" changes it, so the second write needs a new block.
const std::vector<std::string> kStream = {distinct(72, 100), std::string(72, 'a'), "tail"};

// The failure strikes when the first record can already be rewritten, so passing needs more than
// stopping at the error: the earlier change must not remain. Both directions are tried, an
// insertion that pushes bytes on and a deletion that pulls them back.
TEST_F(Typing, ByteStreamOutOfMemoryLeavesTheFileAsItWas) {
    for (const Command command : {kTyped, kDel}) {
        load(kBinaryFile, 72, kStream);
        editor().insert_on = command == kTyped ? 1 : 0;
        editor().command_char = 'Z';
        fullscreen::block_fail_after(0);
        EXPECT_EQ(type_command(command), 1) << command;
        // The failure is lifted before the records are read, so that it can't disturb the check
        // itself.
        fullscreen::block_fail_after(-1);
        EXPECT_EQ(records(), kStream) << command;
        list_close(file_list());
    }
    // The loop closed its list after each command; this leaves an open one for TearDown to close.
    load(kBinaryFile, 72, kStream);
}

// In a binary file the records form one stream. Z typed in the last column of record 2 pushes that
// record's last "a" into record 3, making "atail". Two deletions at the very start then pull every
// byte back by two, which leaves "ail", and three more empty that record.
TEST_F(Typing, ByteStreamInsertAndDeleteMoveEveryLaterByte) {
    load(kBinaryFile, 72, kStream);
    editor().insert_on = 1;
    at(2, 72);
    ASSERT_EQ(type('Z'), 0);
    EXPECT_EQ(records(),
              (std::vector<std::string>{kStream[0], std::string(71, 'a') + "Z", "atail"}));
    at(1, 1);
    ASSERT_EQ(type_command(kDel), 0);
    ASSERT_EQ(type_command(kDel), 0);
    EXPECT_EQ(records()[2], "ail");
    at(3, 1);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(type_command(kDel), 0);
    EXPECT_EQ(file_list().count, 2) << "the emptied last record goes";
}

// Commands that would add a record are refused at kMaxRecords, while those that change a record or
// only read it still work.
TEST_F(Typing, AFullFileRefusesNewLinesButTakesTyping) {
    load(kTextFile, 256, std::vector<std::string>(kMaxRecords, "l"));
    at(kMaxRecords, 1);
    editor().insert_on = 1;
    EXPECT_EQ(type_command(kEnter), 1);
    EXPECT_EQ(type_command(kInsertLine), 1);
    // Copying adds nothing to the file but puts a line on the delete stack, which gives the
    // undelete below something to refuse.
    ASSERT_EQ(type_command(kCopyLine), 0);
    EXPECT_EQ(type_command(kUndelete), 1);
    EXPECT_EQ(program().del.count, 1) << "a refused F8 keeps the line on the stack";
    EXPECT_EQ(file_list().count, kMaxRecords);
    EXPECT_EQ(type('a'), 0);
    EXPECT_EQ(records().back(), "al");
}

TEST_F(Typing, JoinRefusesAFullLineAndLeavesWhatDoesNotFit) {
    load(kTextFile, 256, {std::string(256, 'x'), "ab", std::string(250, 'y'), "0123456789"});
    at(2, 1);
    EXPECT_EQ(type_command(kBackspace), 1);
    at(4, 1);
    ASSERT_EQ(type_command(kBackspace), 0);
    const auto r = records();
    EXPECT_EQ(r[2], std::string(250, 'y') + "012345");
    EXPECT_EQ(r[3], "6789");
    EXPECT_EQ(view().cursor_line, 3);
    EXPECT_EQ(view().cursor_col, 251);
}

// Line ends stay with the text they ended: a split keeps the end on the
// upper part unless no text is left there, a join keeps the upper line's
// unless it was empty; the lines a command makes are new (0).
TEST_F(Typing, LineEndsStayWithTheirText) {
    struct Case {
        const char* what;
        Command command;
        int line, col;
        std::vector<std::string> lines;
        std::vector<std::int16_t> ends;
    };
    const Case cases[] = {
        {"Enter in a line", kEnter, 1, 2, {"a", "b", "cd", "", "ef"}, {2, 0, 1, 2, 1}},
        {"Enter at its end", kEnter, 1, 3, {"ab", "", "cd", "", "ef"}, {2, 0, 1, 2, 1}},
        {"Enter at its start", kEnter, 1, 1, {"", "ab", "cd", "", "ef"}, {0, 2, 1, 2, 1}},
        {"F5 above a line", kInsertLine, 2, 1, {"ab", "", "cd", "", "ef"}, {2, 0, 1, 2, 1}},
        {"Backspace onto a line", kBackspace, 2, 1, {"abcd", "", "ef"}, {2, 2, 1}},
        {"Backspace onto an empty line", kBackspace, 4, 1, {"ab", "cd", "ef"}, {2, 1, 1}},
        {"Del on an empty line", kDel, 3, 1, {"ab", "cd", "ef"}, {2, 1, 1}},
        {"F7", kDeleteLine, 2, 1, {"ab", "", "ef"}, {2, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(kTextFile, 256, {"ab", "cd", "", "ef"});
        RecordList& list = file_list();
        const std::int16_t loaded[] = {2, 1, 2, 1};
        for (int n = 1; n <= 4; ++n) {
            // list_seek takes the wanted record number from status, and list_set_end then works on
            // the record it found. Records count from 1, the array from 0.
            list.status = static_cast<std::int16_t>(n);
            list_seek(list);
            list_set_end(list, loaded[n - 1]);
        }
        editor().insert_on = 1;
        at(c.line, c.col);
        ASSERT_EQ(type_command(c.command), 0);
        EXPECT_EQ(records(), c.lines);
        std::vector<std::int16_t> ends;
        for (int line = 1; line <= list.count; ++line) ends.push_back(line_end_of(line));
        EXPECT_EQ(ends, c.ends);
    }
}

// Insert is off in the fresh editor state, so this overwrites. Column 17 lies just past a record
// of 16 bytes, and the refusal must not lengthen it.
TEST_F(Typing, OverwriteBeyondTheRecordWidthIsRefused) {
    load(kBinaryFile, 16, {distinct(16, 65)});
    at(1, 17);
    EXPECT_EQ(type('z'), 1);
    EXPECT_EQ(records(), std::vector<std::string>{distinct(16, 65)});
}

// Lines and columns count from 1 and both ends belong to the region; four zeros mean that nothing
// is marked.
struct Region {
    int first_line, last_line, first_col, last_col;
    bool operator==(const Region&) const = default;
};

struct FollowCase {
    const char* what;
    int line, col;
    Command command;
    bool insert;
    Region before, after;
};

// Typing moves only columns and line commands move only lines. An insertion on the first column or
// left of it shifts the region, 4 to 6 becoming 5 to 7, while one inside widens it to 4 to 7.
// Lines follow the same rule: Enter at the start of its first line moves the region down, inside
// it adds a line. Deleting the last marked column or line clears all four values.
TEST_F(Typing, TheMarkedRegionFollowsInsertionsAndDeletions) {
    const FollowCase cases[] = {
        {"insert left of a one-line region", 2, 2, kTyped, true, {2, 2, 4, 6}, {2, 2, 5, 7}},
        {"insert on its first column", 2, 4, kTyped, true, {2, 2, 4, 6}, {2, 2, 5, 7}},
        {"insert inside it", 2, 5, kTyped, true, {2, 2, 4, 6}, {2, 2, 4, 7}},
        {"insert right of it", 2, 7, kTyped, true, {2, 2, 4, 6}, {2, 2, 4, 6}},
        {"overwrite inside it", 2, 5, kTyped, false, {2, 2, 4, 6}, {2, 2, 4, 6}},
        {"delete left of it", 2, 2, kDel, false, {2, 2, 4, 6}, {2, 2, 3, 5}},
        {"delete its only column", 2, 4, kDel, false, {2, 2, 4, 4}, {0, 0, 0, 0}},
        {"line added above it", 1, 1, kEnter, true, {2, 3, 1, 3}, {3, 4, 1, 3}},
        {"line added on its first line", 2, 1, kEnter, true, {2, 3, 1, 3}, {3, 4, 1, 3}},
        {"line added inside it", 3, 1, kEnter, true, {2, 3, 1, 3}, {2, 4, 1, 3}},
        {"line added below it", 4, 1, kEnter, true, {2, 3, 1, 3}, {2, 3, 1, 3}},
        {"line removed above it", 1, 1, kDeleteLine, false, {2, 3, 1, 3}, {1, 2, 1, 3}},
        {"its only line removed", 2, 1, kDeleteLine, false, {2, 2, 1, 3}, {0, 0, 0, 0}},
    };
    for (const FollowCase& c : cases) {
        // Each case loads the same four lines again, since the command before it changed them.
        load(kTextFile, 256, {"abcdefgh", "abcdefgh", "abcdefgh", "abcdefgh"});
        ViewState& v = view();
        v.mark_first_line = static_cast<std::int16_t>(c.before.first_line);
        v.mark_last_line = static_cast<std::int16_t>(c.before.last_line);
        v.mark_first_col = static_cast<std::int16_t>(c.before.first_col);
        v.mark_last_col = static_cast<std::int16_t>(c.before.last_col);
        editor().insert_on = c.insert ? 1 : 0;
        editor().command_char = 'Z';
        at(c.line, c.col);
        EXPECT_EQ(type_command(c.command), 0) << c.what;
        EXPECT_EQ(Region(v.mark_first_line, v.mark_last_line, v.mark_first_col, v.mark_last_col),
                  c.after)
            << c.what;
        list_close(file_list());
    }
    // Here too the loop closed its last list, and TearDown expects an open one.
    load(kTextFile, 256, {});
}

}  // namespace
}  // namespace qel
