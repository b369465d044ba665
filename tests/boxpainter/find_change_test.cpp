/*
 * Runs find, change and take back through find_command() on small text and binary files and checks
 * the result, the cursor, the find mode and the records. A test loads records, sets the search and
 * replacement, places the cursor and sets the mode, then issues commands. The mode decides where a
 * command starts; a successful command leaves it set for the next one, while a search that finds
 * nothing puts it back to none. Text lines change one by one, up to column 256, whereas a binary
 * file is one run of bytes cut into records, so a change can move bytes across record borders.
 */
#include "boxpainter/find_change.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "boxpainter/byte_stream.h"
#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/record_list.h"
#include "platform/host/script_backend.h"
#include "support/file_list_fixture.h"
#include "support/script_screen.h"

namespace qel {
namespace {

// A started screen, fresh editor and find state, and a file list filled as
// the loader would; the strings are set as the prompts would leave them.
class FindChange : public ::testing::Test {
  protected:
    // The tests share the editor, the find state and the file list, so each test replaces them and
    // no search, mode or record carries over from the one before.
    void SetUp() override {
        qel_test::start_script_screen();
        editor() = EditorState{};
        find_state() = FindState{};
        file_list() = RecordList{};
    }
    void TearDown() override {
        // GoogleTest calls this even when a failed ASSERT has ended the test early, so a forced
        // allocation failure is switched off here as well as in the test that asks for it.
        fullscreen::block_fail_after(-1);
        list_close(file_list());
        platform::host::set_backend(nullptr);
    }

    void load(std::int16_t kind, std::int16_t width, const std::vector<std::string>& lines,
              int mode = kModeEdit) {
        qel_test::load_file_list(kind, width, lines, mode);
    }

    // The field is blanked first so that no tail of a longer, earlier text stays behind. The
    // length marks the end, not the blanks: "one " counts four characters, and its blank must
    // match too. The text must fit the field, because std::copy does not check.
    static void set(FindField& field, std::int16_t& length, const std::string& text) {
        field.fill(' ');
        std::copy(text.begin(), text.end(), field.begin());
        length = static_cast<std::int16_t>(text.size());
    }
    // The search as the prompt leaves it: upper-cased.
    static void search(std::string text) {
        // Passing a negative char to toupper is undefined, hence the cast to unsigned char. In the
        // default C locale a byte such as 0x8E comes through unchanged.
        for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        set(find_state().search, find_state().search_length, text);
    }
    static void replacement(const std::string& text) {
        set(find_state().replacement, find_state().replacement_length, text);
    }

    // Lines and columns count from 1. The position is not checked against the text here, which
    // lets tests start below the last line or past a line's end.
    static void at(int line, int col) {
        view().cursor_line = static_cast<std::int16_t>(line);
        view().cursor_col = static_cast<std::int16_t>(col);
        cursor_to_window();
    }
    static std::pair<int, int> cursor() { return {view().cursor_line, view().cursor_col}; }

    static std::vector<std::string> records() { return qel_test::file_records(); }
    static std::string stream() {
        // Joins the records so that a test can check the bytes without regard to where the records
        // are cut.
        std::string all;
        for (const std::string& r : records()) all += r;
        return all;
    }
    // Starts a find (or change) mode as the prompt would, at the cursor.
    static void mode(FindMode m) { editor().find_mode = m; }
};

// Longer than any line of kText, the longest of which has 16 characters. It lives at namespace
// scope, so the c_str() pointer kept in the case table stays valid.
const std::string kLong(80, 'x');
const std::vector<std::string> kText = {"The box is here.", "A Box and a BOX.", "No match.",
                                        "last bOx"};

// One command run from a given mode and position. With FindMode::none the search includes the
// cursor's own position; with finding it starts beyond it, so that a repeated find does not stop
// at the same match again.
struct SearchCase {
    const char* what;
    FindMode find_mode;
    Command command;
    int line, col;
    const char* text;
    int result, to_line, to_col;  // result 1: nothing found, the cursor stays
};

TEST_F(FindChange, SearchesForwardsAndBackwardsInTextLines) {
    const SearchCase cases[] = {
        {"at the cursor", FindMode::none, Command::find_next, 1, 5, "box", 0, 1, 5},
        {"next one, any case", FindMode::finding, Command::find_next, 1, 5, "box", 0, 2, 3},
        {"on the same line", FindMode::finding, Command::find_next, 2, 3, "box", 0, 2, 13},
        {"over a line without one", FindMode::finding, Command::find_next, 2, 13, "box", 0, 4, 6},
        {"none past the last line", FindMode::finding, Command::find_next, 4, 6, "box", 1, 4, 6},
        {"previous on the same line", FindMode::finding, Command::find_previous, 2, 13, "box", 0, 2,
         3},
        {"previous over lines", FindMode::finding, Command::find_previous, 4, 6, "box", 0, 2, 13},
        {"previous from past the line's end", FindMode::finding, Command::find_previous, 2, 60,
         "box", 0, 2, 13},
        {"previous from below the text", FindMode::finding, Command::find_previous, 9, 1, "box", 0,
         4, 6},
        {"none before line 1", FindMode::finding, Command::find_previous, 1, 5, "box", 1, 1, 5},
        {"longer than any line", FindMode::finding, Command::find_next, 1, 1, kLong.c_str(), 1, 1,
         1},
        {"from a cursor below the text", FindMode::none, Command::find_next, 9, 1, "box", 1, 9, 1},
    };
    for (const SearchCase& c : cases) {
        load(kTextFile, 256, kText);
        search(c.text);
        mode(c.find_mode);
        at(c.line, c.col);
        // Only found or not found is compared, so a match that moves the window and returns -1
        // also counts as found.
        EXPECT_EQ(find_command(c.command) == 1, c.result == 1) << c.what;
        EXPECT_EQ(cursor(), std::make_pair(c.to_line, c.to_col)) << c.what;
        // A search that fails ends the find, so the mode falls back to none; otherwise the command
        // leaves finding set, whichever mode it started from.
        EXPECT_EQ(editor().find_mode, c.result == 1 ? FindMode::none : FindMode::finding) << c.what;
    }
}

TEST_F(FindChange, BytesUmlautsAndEmptyFiles) {
    // ä and Ä (0x84, 0x8E) are one letter to the search; 0x00 and 0xFF are bytes like others.
    load(kTextFile, 256,
         {"x\x84y",
          std::string("a\x00"
                      "b\xff",
                      4),
          "Z\x8EY"});
    search("\x8E");
    mode(FindMode::none);
    ASSERT_EQ(find_command(Command::find_next), 0);
    EXPECT_EQ(cursor(), std::make_pair(1, 2));
    mode(FindMode::finding);
    ASSERT_EQ(find_command(Command::find_next), 0);
    EXPECT_EQ(cursor(), std::make_pair(3, 2));
    // The explicit length of 1 keeps the zero byte, which would otherwise end the literal at once
    // and give an empty string.
    search(std::string("\x00", 1) + "B\xff");
    at(1, 1);
    ASSERT_EQ(find_command(Command::find_next), 0);
    EXPECT_EQ(cursor(), std::make_pair(2, 2));

    for (const std::int16_t kind : {kTextFile, kBinaryFile}) {
        load(kind, kind == kTextFile ? 256 : 72, {});
        search("a");
        for (const Command command : {Command::find_next, Command::find_previous,
                                      Command::change_next, Command::take_back}) {
            // The mode is set again for each command because a failed one resets it. Take back
            // gets changing, the mode a change leaves behind.
            mode(command == Command::take_back ? FindMode::changing : FindMode::finding);
            EXPECT_EQ(find_command(command), 1) << command;
        }
        EXPECT_EQ(file_list().count, 0);
    }
}

// No search text is set here, so the find state is the fresh one from SetUp. Both commands must
// fail, and the change must leave the lines alone.
TEST_F(FindChange, NothingSearchedYetFindsNothing) {
    load(kTextFile, 256, kText);
    mode(FindMode::none);
    EXPECT_EQ(find_command(Command::find_next), 1);
    EXPECT_EQ(find_command(Command::change_next), 1);
    EXPECT_EQ(records(), kText);
}

TEST_F(FindChange, AFarMatchLandsOnTheWindowsSixthLine) {
    std::vector<std::string> lines(200, "nothing");
    lines[149] = "    here";
    lines[0] = "here, far right:" + std::string(200, '.') + "here";
    load(kTextFile, 256, lines);
    search("here");
    mode(FindMode::finding);
    at(1, 1);
    ASSERT_EQ(find_command(Command::find_next), -1) << "the column is outside the window";
    // A window starting at the match's column 217 would reach column 296, so it is held at 177,
    // which makes 256 its last column.
    EXPECT_EQ(view().left_col, 256 - 80 + 1) << "the window never shows past column 256";
    // 16 characters of text and 200 dots come before the match, which puts it at column 217.
    EXPECT_EQ(cursor(), std::make_pair(1, 217));
    ASSERT_EQ(find_command(Command::find_next), -1);
    EXPECT_EQ(cursor(), std::make_pair(150, 5));
    // Five lines are kept above the match: 150 - 5 = 145. With 23 lines in the window the last one
    // is 167.
    EXPECT_EQ(view().top_line, 145);
    EXPECT_EQ(view().bottom_line, 167);
    EXPECT_EQ(view().left_col, 5) << "the window starts at the match's column";
    EXPECT_EQ(editor().win_row, 6);
    ASSERT_EQ(find_command(Command::find_previous), -1);
    EXPECT_EQ(view().top_line, 1);
}

// One replacement in a text file. Only the last line of the result is compared, so a case with
// many lines needs to give just that one in after.
struct ChangeCase {
    const char* what;
    std::vector<std::string> lines;
    const char *search, *replacement;
    int line, col;
    std::vector<std::string> after;
};

TEST_F(FindChange, ReplacesInTextLines) {
    const ChangeCase cases[] = {
        {"as typed, whatever the case found", {"a BoX"}, "box", "Crate", 1, 1, {"a Crate"}},
        {"longer moves the rest right", {"a b a"}, "a", "xyz", 1, 1, {"xyz b a"}},
        {"shorter moves it left", {"xyz b a"}, "xyz", "a", 1, 1, {"a b a"}},
        {"into nothing", {"one two"}, "one ", "", 1, 1, {"two"}},
        {"at the first one from the cursor", {"ab ab ab"}, "ab", "X", 1, 2, {"ab X ab"}},
        {"what passes column 256 is dropped",
         {std::string(250, '.') + "ab"},
         "ab",
         "0123456789",
         1,
         1,
         {std::string(250, '.') + "012345"}},
        {"on the last line of a full file",
         std::vector<std::string>(kMaxRecords, "q"),
         "q",
         "rs",
         kMaxRecords,
         1,
         {"rs"}},
    };
    for (const ChangeCase& c : cases) {
        load(kTextFile, 256, c.lines);
        search(c.search);
        replacement(c.replacement);
        at(c.line, c.col);
        // Starting from none lets a match right at the cursor be changed. With "ab ab ab" and the
        // cursor on column 2, the first whole match from there is at column 4.
        mode(FindMode::none);
        // Either 0 or -1 will do, because some matches, such as the one at column 251, can lie
        // outside the window.
        EXPECT_NE(find_command(Command::change_next), 1) << c.what;
        const std::vector<std::string> r = records();
        ASSERT_EQ(r.size(), c.lines.size()) << c.what;
        EXPECT_EQ(r.back(), c.after.back()) << c.what;
        EXPECT_EQ(editor().find_mode, FindMode::changing) << c.what;
    }
}

TEST_F(FindChange, TakeBackRestoresTheLineAndGoesOnBehindIt) {
    load(kTextFile, 256, {"box box box"});
    search("box");
    replacement("crate");
    mode(FindMode::none);
    ASSERT_EQ(find_command(Command::change_next), 0);
    // The second change starts behind the first replacement, at column 6, and finds the "box" that
    // now begins at column 7. The cursor stays on the start of the replacement.
    ASSERT_EQ(find_command(Command::change_next), 0);
    EXPECT_EQ(records()[0], "crate crate box");
    EXPECT_EQ(cursor(), std::make_pair(1, 7));
    ASSERT_EQ(find_command(Command::take_back), 0);
    EXPECT_EQ(records()[0], "crate box box");
    // The restored "box" covers columns 7 to 9, so the cursor goes to 10 and the next change does
    // not meet the same occurrence again.
    EXPECT_EQ(cursor(), std::make_pair(1, 10)) << "past the occurrence";
    EXPECT_EQ(editor().find_mode, FindMode::after_take_back);
    EXPECT_EQ(find_command(Command::take_back), 1) << "a second take back ends the change";
    EXPECT_EQ(editor().find_mode, FindMode::none);
    // The refused take back has reset the mode, so it is set again to go on from column 10; the
    // next match is the last "box".
    mode(FindMode::after_take_back);
    ASSERT_EQ(find_command(Command::change_next), 0);
    EXPECT_EQ(records()[0], "crate box crate");
}

TEST_F(FindChange, TakeBackAtTheLineEndGoesOnPastIt) {
    load(kTextFile, 256, {std::string(255, '.') + "a", "a"});
    search("a");
    replacement("b");
    at(1, 256);
    mode(FindMode::none);
    ASSERT_NE(find_command(Command::change_next), 1);
    ASSERT_NE(find_command(Command::take_back), 1);
    EXPECT_EQ(cursor(), std::make_pair(1, 256));
    ASSERT_NE(find_command(Command::change_next), 1);
    EXPECT_EQ(records(), (std::vector<std::string>{std::string(255, '.') + "a", "b"}));
}

TEST_F(FindChange, InsideABoxOnlyTheBoxsTextMoves) {
    // Interior: lines 2 to 4, columns 2 to 9; text right of it at column 11.
    load(kTextFile, 256,
         {"+--------+", "|ab box  | right", "|   box  | right", "|box     | x box"});
    ViewState& v = view();
    v.box_edit = 1;
    v.mark_first_line = 2;
    v.mark_last_line = 4;
    v.mark_first_col = 2;
    v.mark_last_col = 9;
    set_limits();
    at(2, 2);
    search("box");
    replacement("crates");
    mode(FindMode::none);
    // "ab box  " would become "ab crates", nine characters in a box eight wide, so the "s" is
    // dropped. The border in column 10 and the text right of it stay in place.
    ASSERT_EQ(find_command(Command::change_next), 0);
    ASSERT_EQ(find_command(Command::change_next), 0);
    ASSERT_EQ(find_command(Command::change_next), 0) << "the last inside line is searched";
    EXPECT_EQ(records(), (std::vector<std::string>{"+--------+", "|ab crate| right",
                                                   "|   crate| right", "|crates  | x box"}));
    EXPECT_EQ(find_command(Command::change_next), 1) << "nothing right of the box is found";
    search("a");
    replacement("");
    at(2, 2);
    mode(FindMode::none);
    ASSERT_EQ(find_command(Command::change_next), 0);
    // Removing the "a" pulls the inside of the box left and a blank fills column 9, so the border
    // does not move.
    EXPECT_EQ(records()[1], "|b crate | right");
    at(2, 2);
    mode(FindMode::finding);
    ASSERT_EQ(find_command(Command::find_previous), 1) << "nothing above the box's first line";
}

TEST_F(FindChange, BinaryOccurrencesAcrossRecordsAreFoundBothWays) {
    // Records of 16 bytes; "XY" crosses from record 1 into 2 and from 3 into 4.
    const std::string a = std::string(15, '.') + "X", b = "Y" + std::string(15, '.');
    load(kBinaryFile, 16, {a, b, a, b});
    search("xy");
    mode(FindMode::none);
    ASSERT_EQ(find_command(Command::find_next), 0);
    // A match is reported where its first byte lies, here the last column of record 1, although
    // its second byte is in record 2.
    EXPECT_EQ(cursor(), std::make_pair(1, 16));
    mode(FindMode::finding);
    ASSERT_EQ(find_command(Command::find_next), 0);
    EXPECT_EQ(cursor(), std::make_pair(3, 16));
    EXPECT_EQ(find_command(Command::find_next), 1);
    // The failed search before this has ended the find, so the mode must be set again.
    mode(FindMode::finding);
    at(4, 8);
    ASSERT_EQ(find_command(Command::find_previous), 0);
    EXPECT_EQ(cursor(), std::make_pair(3, 16));
    ASSERT_EQ(find_command(Command::find_previous), 0);
    EXPECT_EQ(cursor(), std::make_pair(1, 16));
    EXPECT_EQ(find_command(Command::find_previous), 1);
}

TEST_F(FindChange, BinaryFindGoesOnFromACursorPastTheRecord) {
    // Far more records than one buffer holds, the match in the last.
    std::vector<std::string> recs(200, std::string(16, 'z'));
    recs.back() = "zzzzzzzzzzzabczz";
    load(kBinaryFile, 16, recs);
    search("ABC");
    mode(FindMode::none);
    // The match is far below the window, so the result is -1. The later search backwards from the
    // same record stays in the window and gives 0.
    ASSERT_EQ(find_command(Command::find_next), -1);
    EXPECT_EQ(cursor(), std::make_pair(200, 12));
    mode(FindMode::finding);
    at(200, 16);
    ASSERT_EQ(find_command(Command::find_previous), 0);
    EXPECT_EQ(cursor(), std::make_pair(200, 12));
}

// One change to a binary file of the given record width. Records in after are full except perhaps
// the last: 36 bytes made one longer give records of 16, 16 and 5.
struct StreamCase {
    const char* what;
    int width;
    std::vector<std::string> recs;
    const char *search, *replacement;
    std::vector<std::string> after;
};

TEST_F(FindChange, BinaryChangesMoveEveryLaterByte) {
    const StreamCase cases[] = {
        {"2 bytes by 3: one byte longer",
         16,
         {std::string(15, '.') + "a", "b" + std::string(15, '.'), "tail"},
         "ab",
         "xyz",
         {std::string(15, '.') + "x", "yz" + std::string(14, '.'), ".tail"}},
        {"3 by 2: one shorter",
         16,
         {"abc" + std::string(13, '.'), "0123456789abcdef", "Z"},
         "abc",
         "xy",
         {"xy" + std::string(13, '.') + "0", "123456789abcdefZ"}},
        {"same length: in place",
         16,
         {std::string(15, '.') + "a", "b"},
         "ab",
         "AB",
         {std::string(15, '.') + "A", "B"}},
        {"one record grows into two",
         16,
         {"0123456789"},
         "5",
         "55555555",
         {"0123455555555678", "9"}},
        {"one record emptied", 16, {"abc"}, "abc", "", {}},
        {"many bytes longer: the later records written again",
         8,
         {"ab.cdefg", "hijklmno", "pq"},
         "ab",
         "0123456789ab",
         {"01234567", "89ab.cde", "fghijklm", "nopq"}},
        {"many bytes shorter",
         8,
         {"01234567", "89abcdef", "ghij"},
         "0123456789",
         "",
         {"abcdefgh", "ij"}},
        {"a few bytes longer across records",
         4,
         {"abxy", "zwcd", "e"},
         "xy",
         "12345",
         {"ab12", "345z", "wcde"}},
        {"a few bytes shorter across records",
         4,
         {"abxy", "zwcd", "efgh", "i"},
         "xyzw",
         "Q",
         {"abQc", "defg", "hi"}},
    };
    for (const StreamCase& c : cases) {
        load(kBinaryFile, static_cast<std::int16_t>(c.width), c.recs);
        search(c.search);
        replacement(c.replacement);
        mode(FindMode::none);
        // The change leaves the mode at changing, which the take back below relies on.
        EXPECT_NE(find_command(Command::change_next), 1) << c.what;
        EXPECT_EQ(records(), c.after) << c.what;
        EXPECT_NE(find_command(Command::take_back), 1) << c.what;
        // Taking back must restore the record borders as well as the bytes, even where the change
        // added a record or left the file with none.
        EXPECT_EQ(records(), c.recs) << c.what << ": taken back";
    }
}

TEST_F(FindChange, BinaryChangeNextGoesOnBehindTheReplacement) {
    load(kBinaryFile, 16, {"aaaaaaaaaaaaaaaa", "aa"});
    search("a");
    replacement("bb");
    mode(FindMode::none);
    // There are 16 + 2 = 18 matches, each growing by one byte, and the search must go on correctly
    // while the rest shifts across records. The result is 36 bytes in records of 16, 16 and 4.
    for (int i = 0; i < 18; ++i) ASSERT_NE(find_command(Command::change_next), 1) << i;
    EXPECT_EQ(find_command(Command::change_next), 1);
    EXPECT_EQ(stream(), std::string(36, 'b'));
    EXPECT_EQ(file_list().count, 3);
}

TEST_F(FindChange, ABinaryFileAtTheRecordLimitRefusesToGrow) {
    load(kBinaryFile, 16, std::vector<std::string>(kMaxRecords, std::string(16, 'k')));
    search("k");
    replacement("kk");
    mode(FindMode::none);
    // Every record is full, so one more byte would need a record beyond kMaxRecords. The change is
    // refused with 1, as if nothing were found, and count and last record stay as they were.
    EXPECT_EQ(find_command(Command::change_next), 1);
    EXPECT_EQ(file_list().count, kMaxRecords);
    EXPECT_EQ(records().back(), std::string(16, 'k'));
}

TEST_F(FindChange, StreamReplaceOutOfMemoryLeavesTheFileAsItWas) {
    const std::vector<std::string> recs = {std::string(16, 'a'), "0123456789abcdef", "z"};
    load(kBinaryFile, 16, recs);
    const std::array<fullscreen::Byte, 3> bytes = {'x', 'y', 'z'};
    // With 0 the next block allocation fails; -1 below turns this off again. The two bytes
    // replaced start at the last byte of record 1 and reach into record 2.
    fullscreen::block_fail_after(0);
    EXPECT_NE(stream_replace(1, 15, 2, bytes, 3), 0);
    fullscreen::block_fail_after(-1);
    EXPECT_EQ(records(), recs);
    // Record 3 holds a single byte and is the last, so two bytes from its start would run past the
    // end of the data.
    EXPECT_EQ(stream_replace(3, 0, 2, bytes, 3), 1) << "the bytes must all be in the data";
    EXPECT_EQ(records(), recs);
}

}  // namespace
}  // namespace qel
