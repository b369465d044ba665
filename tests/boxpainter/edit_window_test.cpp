/*
 * Drives the edit window on a scripted screen and checks the position in the file, the position in
 * the window and the characters shown against each other. Loading a file sets the limits, places
 * the cursor and draws; steps and jumps then move the file position and scroll when it leaves the
 * window. A test that moves the cursor fields by hand calls cursor_to_window before the next step,
 * or the window position would be stale. List, view and editor state are global, so they are set
 * up afresh for each test.
 */
#include "boxpainter/edit_window.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "boxpainter/editor_state.h"
#include "boxpainter/record_list.h"
#include "fullscreen/screen_service.h"
#include "fullscreen/screen_state.h"
#include "platform/host/script_backend.h"
#include "platform/video.h"
#include "support/script_screen.h"

namespace qel {
namespace {

namespace video = platform::video;
namespace host = platform::host;

constexpr fullscreen::Byte kText = 0x70;    // pair 1
constexpr fullscreen::Byte kMarked = 0x2F;  // pair 3

using Line = std::array<fullscreen::Byte, kLineBufferSize>;

std::string text_of(const Line& line, int length) {
    return std::string(reinterpret_cast<const char*>(line.data()),
                       static_cast<std::size_t>(length));
}

// The 80 characters of screen row r (1-based).
std::string screen_row(int r) {
    std::string s;
    // Screen rows count from 1 in these tests, video rows and columns from 0.
    for (int c = 0; c < 80; ++c) s += static_cast<char>(video::char_at(0, r - 1, c));
    return s;
}

std::string trimmed(std::string s) {
    // For a row of blanks the search gives npos, and npos + 1 wraps to 0, so the whole string
    // goes.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

fullscreen::Byte attr(int row, int col) {
    return video::attr_at(0, row - 1, col - 1);
}

// Reads from the list itself and not through line_read, so a test sees the stored bytes whatever
// view is on.
std::string record(int n) {
    Line buf;
    file_list().status = static_cast<std::int16_t>(n);
    list_read(file_list(), buf);
    return text_of(buf, file_list().length);
}

// A started screen without a profile and the beep on, fresh editor state,
// and a file list that `load` fills as the loader would.
class EditWindow : public ::testing::Test {
  protected:
    // The beep is switched on because tests count the bells. The editor state is global and would
    // otherwise carry over from the test before.
    void SetUp() override {
        script_ = qel_test::start_script_screen();
        fullscreen::screen_state().beep = 1;
        editor() = EditorState{};
    }

    // opened_ keeps the list from being closed twice: a test that closes it itself clears the
    // flag.
    void TearDown() override {
        if (opened_) list_close(file_list());
        host::set_backend(nullptr);
    }

    void load(std::int16_t kind, std::int16_t width, const std::vector<std::string>& lines) {
        RecordList& list = file_list();
        list = RecordList{};
        list.status = kind;
        list.length = width;
        list_open(list);
        ASSERT_EQ(list.status, 0);
        opened_ = true;
        for (const std::string& line : lines) {
            list.status = 0;
            list.length = static_cast<std::int16_t>(line.size());
            list_write(list, fullscreen::as_bytes(line));
        }
        list.modified = 0;
        ViewState& v = view();
        v.cursor_line = 1;
        v.cursor_col = 1;
        v.top_line = 1;
        v.left_col = 1;
        v.bottom_line = 23;
        v.right_col = 80;
        v.mode = kind == kTextFile ? kModeView : kModeEdit;
        show();
    }

    // Limits, window position, the whole window: what the editor does when
    // it starts on a file.
    void show() {
        set_limits();
        cursor_to_window();
        window_draw(view().top_line, editor().win_rows);
    }

    // Tests pass 1 for the dump with one line per record and 4 for the view with the digits on
    // lines of their own. The line count changes the limits, so the window is set up again.
    void hex_view(int lines_per_record) {
        view().hex_view = 1;
        view().lines_per_record = static_cast<std::int16_t>(lines_per_record);
        show();
    }

    void steps(int direction, int n) {
        for (int i = 0; i < n; ++i) cursor_step(direction);
    }

    int bells() const { return script_->bells(); }

    host::ScriptBackend* script_ = nullptr;
    bool opened_ = false;
};

// Line n holds its own number, so a screen row tells which line it shows.
std::vector<std::string> numbered_lines(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

TEST_F(EditWindow, ReadsUpToOneWindowHeightAfterTheLastLine) {
    load(kTextFile, 256, {"one", "two", "three", "four", "five"});
    Line buf;
    struct Case {
        int line;
        std::int16_t status;
        std::string text;
    };
    const Case cases[] = {{0, 1, ""},  {-3, 1, ""}, {3, 0, "three"},
                          {28, 0, ""}, {29, 1, ""}, {6, 0, ""}};
    for (const Case& c : cases) {
        // Filled with # so that the blanks found after the text, as far as byte 255, must come
        // from line_read.
        buf.fill('#');
        const LineResult r = line_read(c.line, buf);
        EXPECT_EQ(r.status, c.status) << c.line;
        if (r.status != 0) continue;
        EXPECT_EQ(text_of(buf, r.length), c.text) << c.line;
        EXPECT_EQ(buf[r.length], ' ') << c.line;
        EXPECT_EQ(buf[255], ' ') << c.line;
    }
}

TEST_F(EditWindow, CursorReachesLine27OfAFiveLineFileAndWritingThereFillsTheGap) {
    load(kTextFile, 256, {"one", "two", "three", "four", "five"});
    steps(kDown, 40);
    EXPECT_EQ(view().cursor_line, 27);
    EXPECT_EQ(view().bottom_line, 27);
    EXPECT_EQ(view().top_line, 5);
    EXPECT_EQ(editor().screen_row, 24);
    EXPECT_EQ(bells(), 0);  // the limit below the text is silent
    EXPECT_EQ(trimmed(screen_row(2)), "five");
    EXPECT_EQ(trimmed(screen_row(1).substr(18, 13)), "L 27    C 1");

    // Creates records 6 to 26 empty and starts record 27 with two blanks to get the X into column
    // 3.
    EXPECT_EQ(char_put(27, 3, 'X'), 0);
    EXPECT_EQ(file_list().count, 27);
    EXPECT_EQ(record(6), "");
    EXPECT_EQ(record(26), "");
    EXPECT_EQ(record(27), "  X");

    const std::string x = "X";
    EXPECT_EQ(line_write(0, fullscreen::as_bytes(x), 1), 1);
    EXPECT_EQ(file_list().count, 27);
}

TEST_F(EditWindow, CharAtAndCharPutStayInsideTheRecordWidth) {
    load(kBinaryFile, 72, {std::string(72, 'b')});
    EXPECT_EQ(char_at(1, 72).ch, 'b');
    // 0 and 73 are the nearest columns outside 1 to 72. A refused read still gives a blank as its
    // character, and a refused put leaves the record as it was.
    for (int col : {0, -1, 73, 300}) {
        EXPECT_EQ(char_at(1, col).status, 1) << col;
        EXPECT_EQ(char_at(1, col).ch, ' ') << col;
        EXPECT_EQ(char_put(1, col, 'X'), 1) << col;
    }
    EXPECT_EQ(char_at(100, 1).status, 1);
    EXPECT_EQ(char_put(100, 1, 'X'), 1);
    EXPECT_EQ(file_list().count, 1);
    EXPECT_EQ(record(1), std::string(72, 'b'));
}

TEST_F(EditWindow, LimitsFollowTheFileKindAndTheLastRecord) {
    struct Case {
        const char* name;
        std::int16_t kind, width;
        std::vector<std::string> lines;
        std::int16_t max_line, end_line, end_col;
    };
    // A text may be entered 22 lines beyond its last record: 2 + 22 = 24. A binary file stops at
    // its data. The end is the place after the last byte: column 5 after "abcd", but column 1 of
    // the next line when the last record fills its width, since there is no column 257 or 9.
    const Case cases[] = {
        {"text", kTextFile, 256, {"ab", "abcd"}, 24, 2, 5},
        {"full text line", kTextFile, 256, {std::string(256, 'x')}, 23, 2, 1},
        {"empty text", kTextFile, 256, {}, 22, 1, 1},
        {"binary", kBinaryFile, 8, {"12345678", "123"}, 2, 2, 4},
        {"full binary", kBinaryFile, 8, {"12345678", "12345678"}, 3, 3, 1},
        {"empty binary", kBinaryFile, 8, {}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        load(c.kind, c.width, c.lines);
        EXPECT_EQ(view().max_line, c.max_line) << c.name;
        EXPECT_EQ(view().end_line, c.end_line) << c.name;
        EXPECT_EQ(view().end_col, c.end_col) << c.name;
        EXPECT_EQ(view().max_col, c.width) << c.name;
        list_close(file_list());
        opened_ = false;
    }
}

TEST_F(EditWindow, BinaryCursorStopsAtTheEndOfTheData) {
    load(kBinaryFile, 8, {"12345678", "123"});
    EXPECT_EQ(position_allowed(2, 4), 0);
    EXPECT_EQ(position_allowed(2, 5), 1);
    EXPECT_EQ(position_allowed(3, 1), 1);
    view().cursor_col = 6;
    cursor_to_window();
    cursor_step(kDown);
    EXPECT_EQ(view().cursor_line, 1);
    // Page down takes the cursor to the last line its column may reach.
    cursor_jump(Command::page_down);
    EXPECT_EQ(view().cursor_line, 1);
    view().cursor_col = 2;
    cursor_to_window();
    cursor_jump(Command::page_down);
    EXPECT_EQ(view().cursor_line, 2);
}

TEST_F(EditWindow, ScrollingRightStopsAtTheLastColumnWithABeep) {
    struct Case {
        const char* name;
        std::int16_t kind, width;
        int last_left_col;
    };
    // With 256 columns the window stops at 177 to 256, as 256 - 79 = 177. A record of 80 columns
    // fits without scrolling.
    const Case cases[] = {{"text", kTextFile, 256, 177}, {"binary", kBinaryFile, 80, 1}};
    for (const Case& c : cases) {
        load(c.kind, c.width, {std::string(static_cast<std::size_t>(c.width), 'a')});
        const int bells_before = bells();
        int moves = 0;
        // Steps until the bell tells of a refused one. 400 is more than the widest record and ends
        // the loop should no bell come.
        while (bells() == bells_before && moves < 400) {
            cursor_step(kRight);
            ++moves;
        }
        EXPECT_EQ(view().left_col, c.last_left_col) << c.name;
        EXPECT_EQ(view().right_col, c.last_left_col + 79) << c.name;
        EXPECT_EQ(view().cursor_col, c.width) << c.name;
        EXPECT_EQ(editor().screen_col, 80) << c.name;
        EXPECT_EQ(window_scroll(kRight, 1), 1) << c.name;
        list_close(file_list());
        opened_ = false;
    }
    EXPECT_EQ(trimmed(screen_row(2)), std::string(80, 'a'));
}

TEST_F(EditWindow, ScrollingUpAndDownRedrawsOnlyTheWindow) {
    load(kTextFile, 256, numbered_lines(40));
    std::string title = "title row";
    const fullscreen::Buf text(reinterpret_cast<fullscreen::Byte*>(title.data()), title.size());
    // Rows 1 and 25 lie just outside the window's rows 2 to 24, so a scroll that reached too far
    // would disturb the title.
    for (int row : {1, 25}) {
        fullscreen::cursor_to(row, 1);
        fullscreen::write_field(text, 0, static_cast<int>(title.size()));
    }

    // At the top of the file this is refused with 1. The count carries a sign, -1 for up and 1 for
    // down.
    EXPECT_EQ(window_scroll(kUp, -1), 1);
    EXPECT_EQ(window_scroll(kDown, 1), 0);
    EXPECT_EQ(view().top_line, 2);
    EXPECT_EQ(view().bottom_line, 24);
    EXPECT_EQ(trimmed(screen_row(2)), "line 2");
    EXPECT_EQ(trimmed(screen_row(24)), "line 24");
    // The row that scrolled in has the text attribute out to its last column, not just under its
    // characters.
    EXPECT_EQ(attr(24, 80), kText);
    EXPECT_EQ(window_scroll(kUp, -1), 0);
    EXPECT_EQ(trimmed(screen_row(2)), "line 1");
    EXPECT_EQ(trimmed(screen_row(24)), "line 23");
    EXPECT_EQ(trimmed(screen_row(1)), "title row");
    EXPECT_EQ(trimmed(screen_row(25)), "title row");
}

TEST_F(EditWindow, StepsOffTheWindowEdgeScrollTheTextUnderTheCursor) {
    load(kTextFile, 256, numbered_lines(40));
    steps(kDown, 22);
    EXPECT_EQ(editor().screen_row, 24);
    cursor_step(kDown);
    EXPECT_EQ(view().cursor_line, 24);
    EXPECT_EQ(editor().screen_row, 24);
    EXPECT_EQ(trimmed(screen_row(24)), "line 24");
    steps(kUp, 22);
    cursor_step(kUp);
    EXPECT_EQ(view().cursor_line, 1);
    EXPECT_EQ(editor().screen_row, 2);
    EXPECT_EQ(trimmed(screen_row(2)), "line 1");
    EXPECT_EQ(bells(), 0);
    cursor_step(kLeft);
    EXPECT_EQ(bells(), 1);
    EXPECT_EQ(view().cursor_col, 1);
    const video::Position at = video::cursor(0);
    EXPECT_EQ(at.row, 1);
    EXPECT_EQ(at.col, 0);
}

TEST_F(EditWindow, CursorJumps) {
    std::vector<std::string> lines = numbered_lines(40);
    lines[4] = "abc";
    lines[5] = std::string(120, 'w');
    load(kTextFile, 256, lines);
    struct Step {
        Command command;
        std::int16_t line, col, top, left;
    };
    // Each step starts where the one before it ended.
    const Step steps[] = {
        {Command::page_down, 23, 1, 23, 1}, {Command::page_up, 1, 1, 1, 1},
        {Command::file_end, 40, 8, 18, 1},  {Command::file_start, 1, 1, 1, 1},
        {Command::page_up, 1, 1, 1, 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(cursor_jump(s.command), 0) << s.command;
        EXPECT_EQ(view().cursor_line, s.line) << s.command;
        EXPECT_EQ(view().cursor_col, s.col) << s.command;
        EXPECT_EQ(view().top_line, s.top) << s.command;
        EXPECT_EQ(view().left_col, s.left) << s.command;
    }

    view().cursor_line = 5;
    cursor_to_window();
    cursor_jump(Command::line_end);
    EXPECT_EQ(view().cursor_col, 4);
    view().cursor_line = 6;
    cursor_to_window();
    cursor_jump(Command::line_end);
    EXPECT_EQ(view().cursor_col, 121);
    EXPECT_EQ(view().right_col, 121);
    EXPECT_EQ(view().left_col, 42);
    EXPECT_EQ(editor().screen_col, 80);
    EXPECT_EQ(screen_row(7)[0], 'w');
    cursor_jump(Command::enter);
    EXPECT_EQ(view().cursor_line, 7);
    EXPECT_EQ(view().cursor_col, 1);
    EXPECT_EQ(view().left_col, 1);
    EXPECT_EQ(trimmed(screen_row(8)), "line 7");
    EXPECT_EQ(trimmed(screen_row(1).substr(18, 13)), "L 7     C 1");
}

TEST_F(EditWindow, PageDownAtTheBottomMovesTheCursorToTheLastLine) {
    load(kTextFile, 256, {"one", "two", "three", "four", "five"});
    cursor_jump(Command::page_down);
    EXPECT_EQ(view().top_line, 5);
    EXPECT_EQ(view().cursor_line, 5);
    cursor_jump(Command::page_down);
    EXPECT_EQ(view().top_line, 5);
    EXPECT_EQ(view().cursor_line, 27);
    EXPECT_EQ(editor().screen_row, 24);
}

TEST_F(EditWindow, DumpViewDrawsOffsetHexAndBytes) {
    load(kBinaryFile, 16, {"0123456789abcdef", std::string("Hi\x01", 3)});
    hex_view(1);
    // The second record of 16 bytes starts at hex 10. The resizes pad with blanks up to the stars
    // at columns 57 and 76, which keep their places however short the record is. The byte 01 is
    // drawn as it stands.
    std::string expected = "000010  48 69 01";
    expected.resize(56, ' ');
    expected += "* Hi\x01";
    expected.resize(75, ' ');
    expected += "*";
    expected.resize(80, ' ');
    EXPECT_EQ(screen_row(3), expected);
    EXPECT_EQ(screen_row(2).substr(0, 13), "000000  30 31");
    EXPECT_EQ(screen_row(2).substr(56, 20), "* 0123456789abcdef *");
    EXPECT_EQ(trimmed(screen_row(4)), "");
}

TEST_F(EditWindow, DumpViewCursorSkipsTheBlankBetweenBytes) {
    load(kBinaryFile, 16, {"0123456789abcdef"});
    hex_view(1);
    // Byte n has its high digit at 9 + 3 * (n - 1) and its low digit right after. For byte 3 the
    // low digit is at 16; 17 is the blank, and byte 4 starts at 18.
    view().hex_digit = 2;
    view().cursor_col = 3;
    cursor_to_window();
    EXPECT_EQ(editor().win_col, 16);
    cursor_step(kRight);
    EXPECT_EQ(editor().win_col, 18);
    EXPECT_EQ(view().cursor_col, 4);
    EXPECT_EQ(view().hex_digit, 1);
    cursor_step(kLeft);
    EXPECT_EQ(editor().win_col, 16);
    EXPECT_EQ(view().cursor_col, 3);
    EXPECT_EQ(view().hex_digit, 2);
    EXPECT_EQ(bells(), 0);

    // Window columns and the bytes they show.
    struct Case {
        std::int16_t col, digit, win_col;
    };
    // Digits 1 and 2 are the high and low hex digit, 0 is the character at column 58 + n. Byte 16
    // thus has its low digit at 55 and its character at 74.
    const Case cases[] = {{1, 1, 9}, {1, 2, 10}, {16, 2, 55}, {1, 0, 59}, {16, 0, 74}};
    for (const Case& c : cases) {
        view().cursor_col = c.col;
        view().hex_digit = c.digit;
        cursor_to_window();
        EXPECT_EQ(editor().win_col, c.win_col);
        // Wrong values on purpose, so that the way back has to set both from win_col.
        view().cursor_col = 0;
        view().hex_digit = 9;
        window_to_cursor();
        EXPECT_EQ(view().cursor_col, c.col) << c.win_col;
        EXPECT_EQ(view().hex_digit, c.digit) << c.win_col;
    }
    // Off the bytes there is nothing to stand on.
    cursor_step(kRight);
    EXPECT_EQ(bells(), 1);
    EXPECT_EQ(editor().win_col, 74);
    cursor_jump(Command::line_start);
    EXPECT_EQ(editor().win_col, 59);
    cursor_step(kLeft);
    EXPECT_EQ(bells(), 2);
    EXPECT_EQ(view().cursor_col, 1);
}

TEST_F(EditWindow, DumpViewLineEnd) {
    load(kBinaryFile, 16, {"0123456789abcdef", "xyz"});
    hex_view(1);
    view().cursor_line = 2;
    cursor_to_window();
    // Among the characters the cursor may stand after the last byte, 58 + 4 = 62. Among the
    // digits, further down, it stops on the last byte itself.
    cursor_jump(Command::line_end);
    EXPECT_EQ(editor().win_col, 62);  // after the third byte
    view().hex_digit = 1;
    cursor_to_window();
    cursor_jump(Command::line_end);
    EXPECT_EQ(editor().win_col, 16);  // low digit of the last byte
    cursor_jump(Command::line_start);
    EXPECT_EQ(editor().win_col, 9);
}

TEST_F(EditWindow, FourLineViewShowsBytesDigitsAndAnEmptyLine) {
    std::string second = std::string("!AB") + std::string(69, '.');
    load(kBinaryFile, 72, {std::string(72, 'a'), second});
    hex_view(4);
    struct Case {
        int line;
        std::string text;
    };
    const Case cases[] = {{5, second},
                          {6, "244" + std::string(69, '2')},
                          {7, "112" + std::string(69, 'E')},
                          {8, ""},
                          {4, ""}};
    Line buf;
    for (const Case& c : cases) {
        const LineResult r = line_read(c.line, buf);
        EXPECT_EQ(r.status, 0) << c.line;
        EXPECT_EQ(text_of(buf, r.length), c.text) << c.line;
    }
    EXPECT_EQ(trimmed(screen_row(7)), "244" + std::string(69, '2'));
    EXPECT_EQ(view().end_line, 7);

    // Typing a digit over the high digit of 0x21 makes it 0x41.
    line_read(6, buf);
    buf[0] = '4';
    EXPECT_EQ(line_write(6, buf, 72), 0);
    EXPECT_EQ(record(2).substr(0, 3), "AAB");
    // Changes the low digit of the second byte: hex 41 becomes 42, so A turns into B.
    EXPECT_EQ(char_put(7, 2, '2'), 0);
    EXPECT_EQ(record(2).substr(0, 3), "ABB");
    // A shorter digit line leaves the rest of the record alone.
    const std::string digit = "5";
    // Changes the low digit of the first byte from 1 to 5: hex 41 becomes 45, so A turns into E.
    EXPECT_EQ(line_write(7, fullscreen::as_bytes(digit), 1), 0);
    EXPECT_EQ(record(2), std::string("EBB") + std::string(69, '.'));
    // The empty line holds nothing to write.
    EXPECT_EQ(line_write(8, buf, 72), 1);
    EXPECT_EQ(record(2), std::string("EBB") + std::string(69, '.'));
    EXPECT_EQ(file_list().count, 2);
}

TEST_F(EditWindow, MarkedRegionAcrossTheLeftEdgeShowsOnlyItsVisibleColumns) {
    load(kTextFile, 256, {std::string(200, 'm'), std::string(200, 'n'), std::string(200, 'o')});
    view().left_col = 11;
    view().right_col = 90;
    view().mark_first_line = 2;
    view().mark_last_line = 3;
    view().mark_first_col = 5;
    view().mark_last_col = 15;
    window_draw(1, 23);
    for (int col = 1; col <= 5; ++col) {
        EXPECT_EQ(attr(3, col), kMarked) << col;
        EXPECT_EQ(attr(4, col), kMarked) << col;
        EXPECT_EQ(attr(2, col), kText) << col;
    }
    EXPECT_EQ(attr(3, 6), kText);
    EXPECT_EQ(attr(3, 80), kText);
    EXPECT_EQ(screen_row(3), std::string(80, 'n'));

    // Scrolled far enough right, the region is out of sight.
    view().left_col = 16;
    view().right_col = 95;
    window_draw(1, 23);
    EXPECT_EQ(attr(3, 1), kText);
}

TEST_F(EditWindow, BoxEditKeepsTheCursorInsideTheRegion) {
    load(kTextFile, 256, numbered_lines(10));
    ViewState& v = view();
    v.mark_first_line = 3;
    v.mark_last_line = 5;
    v.mark_first_col = 10;
    v.mark_last_col = 20;
    // The marks and this flag must be set before set_limits, which then takes its limits from the
    // region instead of the file.
    v.box_edit = 1;
    set_limits();
    EXPECT_EQ(v.min_line, 3);
    EXPECT_EQ(v.max_col, 20);
    struct Case {
        std::int16_t row, col;
        int result;
    };
    const Case cases[] = {{3, 10, 0}, {5, 20, 0}, {2, 10, 2}, {6, 15, 2}, {4, 9, 2}, {4, 21, 2}};
    for (const Case& c : cases) {
        editor().win_row = c.row;
        editor().win_col = c.col;
        EXPECT_EQ(position_check(), c.result) << c.row << "," << c.col;
    }
    v.cursor_line = 3;
    v.cursor_col = 10;
    cursor_to_window();
    cursor_step(kLeft);
    EXPECT_EQ(bells(), 1);
    EXPECT_EQ(v.cursor_col, 10);
    EXPECT_EQ(editor().win_col, 10);
    cursor_step(kUp);  // at min_line: silent
    EXPECT_EQ(bells(), 1);
    cursor_step(kRight);
    EXPECT_EQ(v.cursor_col, 11);
}

TEST_F(EditWindow, RectBlank) {
    load(kTextFile, 256, {"ab   cd", "", "      x"});
    struct Case {
        int l1, l2, c1, c2;
        std::int16_t result;
    };
    // 0 means blank. Columns 3 to 5 hold nothing on the three lines, but reaching to column 7
    // meets cd and x. Three records and 23 rows make 26 the last readable line, so 4 to 26 count
    // as blank, even out to column 300, while 27 to 29 give 1.
    const Case cases[] = {
        {1, 2, 3, 5, 0},   {1, 3, 3, 5, 0},   {1, 3, 3, 7, 1},    {1, 1, 2, 3, 1},
        {2, 2, 1, 256, 0}, {27, 29, 1, 5, 1}, {4, 26, 1, 300, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rect_blank(c.l1, c.l2, c.c1, c.c2), c.result)
            << c.l1 << "-" << c.l2 << " " << c.c1 << "-" << c.c2;
    }
}

TEST_F(EditWindow, InsertAndDeleteKeepTheLimitsUpToDate) {
    load(kBinaryFile, 4, {"abcd", "ef"});
    EXPECT_EQ(view().max_line, 2);
    const std::string full = "wxyz";
    EXPECT_EQ(line_insert(3, fullscreen::as_bytes(full), 4), 0);
    EXPECT_EQ(file_list().count, 3);
    EXPECT_EQ(record(3), "wxyz");
    EXPECT_EQ(view().max_line, 4);
    EXPECT_EQ(view().end_line, 4);
    EXPECT_EQ(line_delete(3), 0);
    EXPECT_EQ(view().max_line, 2);
    EXPECT_EQ(view().end_col, 3);
    // Number 0 does not append here, as it does for list_write in load; it is refused and the
    // count stays.
    EXPECT_EQ(line_insert(0, fullscreen::as_bytes(full), 4), kListBelow);
    EXPECT_EQ(file_list().count, 2);
}

}  // namespace
}  // namespace qel
