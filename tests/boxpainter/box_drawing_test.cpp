/*
 * Checks box drawing on a scripted screen: the arm tables that turn line characters into
 * junctions, cursor steps and arrowheads, frames and straight lines over the marked region, box
 * tracing, corner jumps and the character picker. The fixture starts the screen, and its load()
 * fills the edit list and resets the view. A test then places the cursor and the marks, runs a
 * command and compares the stored lines, the view, the screen cells and the error flag. The
 * fixture works on global state, so SetUp has to finish before its helpers are used.
 */
#include "boxpainter/box_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/status_lines.h"
#include "fullscreen/screen_service.h"
#include "fullscreen/screen_state.h"
#include "platform/cp437.h"
#include "platform/host/script_backend.h"
#include "platform/video.h"
#include "support/script_screen.h"

namespace qel {
namespace {

namespace video = platform::video;
namespace host = platform::host;
using fullscreen::Byte;

// Text as the file holds it: the box characters of the test source, written
// in UTF-8, become their code page 437 bytes.
std::string cp(std::string_view utf8) {
    // Decodes one code point per pass. The lead byte gives the length n, and 0x3F >> (n - 1) keeps
    // its payload bits: ─ is E2 94 80, so n is 3, the mask 0x0F leaves 2, and the two tail bytes
    // complete 0x2500. The input must be well-formed UTF-8, as the tail bytes are read on the word
    // of the lead byte alone.
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<std::size_t>(n);
        // A character without a code page 437 byte becomes '?', so one decoded character still
        // yields one byte and the columns stay in step.
        out += static_cast<char>(platform::cp437::from_unicode(c).value_or('?'));
    }
    return out;
}

// Takes the first character only; at(0) throws if the string is empty.
Byte ch(std::string_view utf8) {
    return static_cast<Byte>(cp(utf8).at(0));
}

// The high nibble is the background and the low one the foreground. Swapping them gives the turned
// colours the picker test expects, 0x70 becoming 0x07.
constexpr Byte kTextAttr = 0x70;    // pair 1
constexpr Byte kMarkedAttr = 0x2F;  // pair 3

// A started screen with the beep on, fresh editor state and a text file of the given lines
// in the working copy, with the view state the loader gives it but in
// single-line drawing mode.
class BoxDrawing : public ::testing::Test {
  protected:
    // Order matters: the palette is set before the screen starts, and load() comes last because it
    // draws the window and relies on the fresh editor state.
    void SetUp() override {
        script_ = qel_test::reset_with_script();
        fullscreen::screen_state().palette = fullscreen::default_palette();
        // A command that asks for more keys than the test queued ends in this exception instead of
        // waiting for input.
        script_->on_exhausted([] { throw std::runtime_error("script ran out"); });
        fullscreen::start_screen_without_profile();
        fullscreen::screen_state().beep = 1;
        editor() = EditorState{};
        build_key_help();
        load({});
    }

    void TearDown() override {
        close_lists();
        host::set_backend(nullptr);
    }

    static void close_lists() {
        for (RecordList* l : {&program().edit_list, &program().shadow}) {
            // The first load() of a test gets here before it has opened a list, hence the check of
            // the anchor.
            if (l->anchor != nullptr) list_close(*l);
        }
    }

    // status goes in as 0 and comes back as the result. A failed ASSERT returns from this helper
    // only, so load() would carry on after it.
    static void open(RecordList& l) {
        l.status = 0;
        l.length = 256;
        list_open(l);
        ASSERT_EQ(l.status, 0);
    }

    // Replaces the whole text and empties the shadow. The mark fields and editor().error are not
    // assigned here, so a test that loads twice has to set its own marks and clear the flag
    // itself.
    void load(const std::vector<std::string>& lines) {
        close_lists();
        open(file_list());
        open(program().shadow);
        for (const std::string& text : lines) {
            const std::string bytes = cp(text);
            file_list().status = 0;
            // The length counts code page 437 bytes, one per column: "───" is nine bytes in UTF-8
            // but a record of three.
            file_list().length = static_cast<std::int16_t>(bytes.size());
            list_write(file_list(), fullscreen::as_bytes(bytes));
        }
        ViewState& v = view();
        v.cursor_line = v.cursor_col = 1;
        v.top_line = v.left_col = 1;
        // The 23 text lines fill screen rows 2 to 24, so with top_line at 1 file line n is found
        // on row n + 1. Row 25 holds the key help.
        v.bottom_line = 23;
        v.right_col = 80;
        v.mode = kModeSingle;
        set_limits();
        cursor_to_window();
        window_draw(1, 23);
    }

    static void cursor_at(int line, int col) {
        view().cursor_line = static_cast<std::int16_t>(line);
        view().cursor_col = static_cast<std::int16_t>(col);
        cursor_to_window();
    }
    static void mark(int first_line, int last_line, int first_col, int last_col) {
        ViewState& v = view();
        v.mark_first_line = static_cast<std::int16_t>(first_line);
        v.mark_last_line = static_cast<std::int16_t>(last_line);
        v.mark_first_col = static_cast<std::int16_t>(first_col);
        v.mark_last_col = static_cast<std::int16_t>(last_col);
    }

    static std::string record(RecordList& list, int n) {
        std::array<Byte, 256> buffer;
        // status carries the record number into list_read() and the result out of it, so it has to
        // be set again before each read.
        list.status = static_cast<std::int16_t>(n);
        list_read(list, buffer);
        if (list.status != 0) return "<none>";
        std::string s(reinterpret_cast<const char*>(buffer.data()), list.length);
        // Trailing blanks are dropped, so expectations can't tell a blank cell at the end from a
        // missing one. For an all-blank record find_last_not_of gives npos, npos + 1 wraps to 0,
        // and the result is empty.
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    static std::string line(int n) { return record(file_list(), n); }
    // Rows and columns count from 1 here, while the video calls count from 0.
    static std::string screen_text(int row, int col, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s += static_cast<char>(video::char_at(video::active_page(), row - 1, col - 1 + i));
        }
        return s;
    }
    static Byte screen_attr(int row, int col) {
        return video::attr_at(video::active_page(), row - 1, col - 1);
    }
    static std::pair<int, int> cursor() { return {view().cursor_line, view().cursor_col}; }

    host::ScriptBackend* script_ = nullptr;
};

// ---- The tables ----

TEST(BoxDrawingTables, EveryLineCharacterIsTheJunctionOfItsOwnArms) {
    // Round trip: splitting a character into its arms and joining them again must give the same
    // character, so no two line characters may share a set of arms.
    for (int c = kFirstLineChar; c <= kLastLineChar; ++c) {
        const BoxArms a = arms_of(static_cast<Byte>(c));
        EXPECT_EQ(junction(a), c) << std::hex << c;
        // A corner piece has exactly two arms, one across the other.
        const int arms = (a.up != 0) + (a.down != 0) + (a.right != 0) + (a.left != 0);
        int corner = 0;
        // Two arms in one line, as in ─, pass none of the four tests below and leave corner at 0.
        // Arms going down and right belong to the top left corner, and so on.
        if (arms == 2) {
            if (a.down && a.right) corner = kTopLeft;
            if (a.down && a.left) corner = kTopRight;
            if (a.up && a.right) corner = kBottomLeft;
            if (a.up && a.left) corner = kBottomRight;
        }
        EXPECT_EQ(corner_of(static_cast<Byte>(c)), corner) << std::hex << c;
    }
}

TEST(BoxDrawingTables, JunctionsFollowFromTheArmTable) {
    // Runs through all arm combinations by reading code as four base-3 digits: up, down, right,
    // left, with 0 for no arm, 1 for single and 2 for double. Code 75 gives 2, 2, 1, 0, which is
    // ╟.
    for (int code = 0; code < 81; ++code) {
        const BoxArms a{code / 27, code / 9 % 3, code / 3 % 3, code % 3};
        // Opposite arms of different weight, such as single up with double down, have no
        // character, so a blank is expected.
        const bool mixed =
            (a.up && a.down && a.up != a.down) || (a.right && a.left && a.right != a.left);
        // A lone arm with nothing across it is drawn as the whole line.
        BoxArms want = a;
        // Up 1 with the rest 0 becomes up 1 and down 1, which is │. With no arms at all both lines
        // apply and change nothing, and the blank remains.
        if (!a.right && !a.left) want.up = want.down = std::max(a.up, a.down);
        if (!a.up && !a.down) want.right = want.left = std::max(a.right, a.left);
        Byte expected = ' ';
        for (int c = kFirstLineChar; c <= kLastLineChar && !mixed; ++c) {
            if (arms_of(static_cast<Byte>(c)) == want) expected = static_cast<Byte>(c);
        }
        EXPECT_EQ(junction(a), expected) << a.up << a.down << a.right << a.left;
    }
}

TEST(BoxDrawingTables, OtherCharactersHaveNoArms) {
    // 0xB2 and 0xDB are the direct neighbours of the line characters in code page 437, so they
    // catch a range that is off by one.
    for (int c : std::initializer_list<int>{0x00, ' ', 'A', 0xB2, 0xDB, 0xFF}) {
        EXPECT_FALSE(is_line_char(static_cast<Byte>(c)));
        EXPECT_EQ(arms_of(static_cast<Byte>(c)), BoxArms{});
        EXPECT_EQ(corner_of(static_cast<Byte>(c)), 0);
    }
    EXPECT_EQ(arms_of(ch("╟")), (BoxArms{2, 2, 1, 0}));
    // A corner may mix weights: ╓ has a double arm down and a single arm right.
    EXPECT_EQ(corner_of(ch("╓")), kTopLeft);
}

// ---- Drawing by moving the cursor ----

TEST_F(BoxDrawing, LineIsDrawnBehindTheCursorAndTurnsIntoACorner) {
    // A step draws in the cell the cursor leaves, so three steps fill columns 1 to 3 and column 4
    // is still blank.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(draw_step(kRight), 0);
    EXPECT_EQ(line(1), cp("───"));
    EXPECT_EQ(cursor(), std::make_pair(1, 4));
    // Column 4 is entered from the left and left downwards; those two arms make ┐.
    EXPECT_EQ(draw_step(kDown), 0);
    EXPECT_EQ(line(1), cp("───┐"));
    EXPECT_EQ(cursor(), std::make_pair(2, 4));
    EXPECT_EQ(screen_text(2, 1, 5), cp("───┐ "));
    EXPECT_EQ(screen_attr(2, 4), kTextAttr);
    EXPECT_FALSE(editor().error);
}

struct StepCase {
    const char* name;
    std::vector<std::string> lines;
    int mode;
    int line, col;  // the cursor
    std::vector<int> directions;
    int check_line;
    std::string expected;
};

TEST_F(BoxDrawing, StepsJoinTheLinesAroundTheCell) {
    // A cell is built from the arms its neighbours point at it plus the arm in the direction of
    // the step. In the first case column 1 becomes ═; column 2 then has single arms above and
    // below and double ones left and right, which makes ╪. Where single and double would meet on
    // one axis there is no such character, so the cell turns blank and line() trims it away.
    const StepCase cases[] = {
        {"double across single", {" │", " │", " │"}, 2, 2, 1, {kRight, kRight}, 2, "═╪"},
        {"single across double", {" ║", " ║", " ║"}, 1, 2, 1, {kRight, kRight}, 2, "─╫"},
        {"single into double on one axis", {"═x"}, 1, 1, 2, {kRight}, 1, "═"},
        {"double after single on one axis", {"─x"}, 2, 1, 2, {kRight}, 1, "─"},
        {"double below single on one axis", {"│", "x"}, 2, 2, 1, {kDown}, 2, ""},
        {"meeting a line gives a tee",
         {"", "", "──────"},
         1,
         1,
         3,
         {kDown, kDown, kRight},
         3,
         "──┴───"},
        {"old character plays no part", {"xyz"}, 1, 1, 2, {kLeft}, 1, "x─z"},
        {"left then up turns a corner", {}, 2, 3, 3, {kLeft, kUp}, 3, " ╚═"},
        {"character mode", {"abc"}, 3, 1, 2, {kRight, kRight}, 1, "a##"},
        {"blank mode", {"abc"}, 4, 1, 1, {kRight, kRight}, 1, "  c"},
    };
    for (const StepCase& c : cases) {
        load(c.lines);
        view().mode = static_cast<std::int16_t>(c.mode);
        // Only the character mode case shows this in its result, where '#' is written instead of a
        // line.
        editor().command_char = '#';
        cursor_at(c.line, c.col);
        for (int d : c.directions) EXPECT_EQ(draw_step(d), 0) << c.name;
        EXPECT_EQ(line(c.check_line), cp(c.expected)) << c.name;
    }
}

TEST_F(BoxDrawing, StepIsRefusedOutsideTheDrawingModes) {
    load({"abc"});
    view().mode = kModeView;
    // A refusal returns nonzero, sets the error flag and leaves both text and cursor alone.
    EXPECT_NE(draw_step(kRight), 0);
    EXPECT_TRUE(editor().error);
    EXPECT_EQ(line(1), "abc");
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST_F(BoxDrawing, ArrowheadsPointWhereTheCursorGoes) {
    const struct {
        Command command;
        const char* glyph;
        std::pair<int, int> after;
    } cases[] = {{Command::arrow_up, "▲", {4, 5}},
                 {Command::arrow_down, "▼", {6, 5}},
                 {Command::arrow_right, "►", {5, 6}},
                 {Command::arrow_left, "◄", {5, 4}}};
    for (const auto& c : cases) {
        load({});
        cursor_at(5, 5);
        EXPECT_EQ(draw_arrowhead(c.command), 0) << c.command;
        EXPECT_EQ(line(5), cp("    ") + cp(c.glyph)) << c.command;
        EXPECT_EQ(cursor(), c.after) << c.command;
        EXPECT_EQ(screen_text(6, 5, 1), cp(c.glyph)) << c.command;
    }
}

TEST_F(BoxDrawing, CellInTheMarkedRegionIsShownInTheMarkedColours) {
    // Columns 2 and 3 are inside, the last one included, so of the three cells drawn just the
    // third keeps the text colours.
    mark(1, 2, 2, 3);
    cursor_at(1, 2);
    draw_step(kRight);  // column 2, inside
    draw_step(kRight);  // column 3, inside
    draw_step(kRight);  // column 4, outside
    EXPECT_EQ(screen_attr(2, 2), kMarkedAttr);
    EXPECT_EQ(screen_attr(2, 3), kMarkedAttr);
    EXPECT_EQ(screen_attr(2, 4), kTextAttr);
    EXPECT_EQ(screen_text(2, 2, 3), cp("───"));
}

// ---- Frames and lines across the region ----

TEST_F(BoxDrawing, FrameWithNothingMarkedBoxesTheCursorAndStaysMarked) {
    load({"", "abcdef", "ghijkl", "mnopqr"});
    cursor_at(2, 3);
    EXPECT_EQ(draw_frame(1), 0);
    EXPECT_EQ(line(2), cp("ab┌─┐f"));
    EXPECT_EQ(line(3), cp("gh│ │l"));
    EXPECT_EQ(line(4), cp("mn└─┘r"));
    const ViewState& v = view();
    EXPECT_EQ(v.mark_first_line, 2);
    EXPECT_EQ(v.mark_last_line, 4);
    EXPECT_EQ(v.mark_first_col, 3);
    EXPECT_EQ(v.mark_last_col, 5);
    // What lay under the frame waits in the shadow.
    EXPECT_EQ(program().shadow.count, 3);
    // The shadow keeps whole lines, not just the framed columns.
    EXPECT_EQ(record(program().shadow, 1), "abcdef");
    EXPECT_EQ(record(program().shadow, 3), "mnopqr");
    EXPECT_EQ(screen_text(4, 3, 3), cp("│ │"));
    EXPECT_EQ(screen_attr(4, 3), kMarkedAttr);
    EXPECT_FALSE(editor().error);
}

TEST_F(BoxDrawing, FrameJoinsLinesThatEndOnItsInsideOnly) {
    load({
        "     │",
        "",
        "─    │ ─",
        "  ───│",
        "",
    });
    mark(2, 5, 2, 9);
    cursor_at(3, 3);
    EXPECT_EQ(draw_frame(2), 0);
    EXPECT_EQ(line(1), cp("     │"));
    EXPECT_EQ(line(2), cp(" ╔═══╤══╗"));
    EXPECT_EQ(line(3), cp("─║   │ ─╢"));
    EXPECT_EQ(line(4), cp(" ╟───│  ║"));
    EXPECT_EQ(line(5), cp(" ╚═══╧══╝"));
    EXPECT_EQ(screen_text(3, 2, 8), cp("╔═══╤══╗"));
    EXPECT_EQ(view().mark_last_col, 9);  // the region stays as it was
}

TEST_F(BoxDrawing, FrameIsRefusedOnAThinRegionOrWhereTheBoxDoesNotFit) {
    load({"abc", "def"});
    // One line high, so top and bottom would fall together.
    mark(1, 1, 1, 3);
    EXPECT_NE(draw_frame(1), 0);
    EXPECT_TRUE(editor().error);
    EXPECT_EQ(line(1), "abc");

    // Cleared by hand so that the next check sees the flag of the second refusal, not of the
    // first.
    editor().error = false;
    mark(0, 0, 0, 0);
    // A 3-column box from column 255 would reach 257, past the last column, 256.
    cursor_at(1, 255);
    EXPECT_NE(draw_frame(1), 0);
    EXPECT_TRUE(editor().error);
    // The refusal comes before anything is changed: no region is marked and no line is saved to
    // the shadow.
    EXPECT_EQ(view().mark_first_line, 0);
    EXPECT_EQ(program().shadow.count, 0);
}

TEST_F(BoxDrawing, VerticalLineCrossesAndJoinsHorizontalLines) {
    load({"", "─────", "", "═════"});
    mark(1, 4, 1, 5);
    cursor_at(2, 3);
    EXPECT_EQ(draw_vertical(1), 0);
    EXPECT_EQ(line(1), cp("  │"));
    EXPECT_EQ(line(2), cp("──┼──"));
    EXPECT_EQ(line(3), cp("  │"));
    EXPECT_EQ(line(4), cp("══╧══"));

    // A one-line region gets only the down arm.
    load({"─────"});
    mark(1, 1, 1, 5);
    cursor_at(1, 3);
    EXPECT_EQ(draw_vertical(2), 0);
    EXPECT_EQ(line(1), cp("──╥──"));
}

TEST_F(BoxDrawing, HorizontalLineCrossesAndJoinsVerticalLines) {
    load({"  ║ │", "  ║ │", "  ║"});
    mark(1, 3, 1, 5);
    cursor_at(2, 1);
    EXPECT_EQ(draw_horizontal(1), 0);
    EXPECT_EQ(line(1), cp("  ║ │"));
    EXPECT_EQ(line(2), cp("──╫─┘"));
    EXPECT_EQ(line(3), cp("  ║"));
    EXPECT_EQ(screen_text(3, 1, 5), cp("──╫─┘"));
}

TEST_F(BoxDrawing, LinesNeedTheCursorInsideAMarkedRegion) {
    load({"abc", "def"});
    // Nothing is marked yet, so both directions are refused.
    cursor_at(1, 2);
    EXPECT_NE(draw_vertical(1), 0);
    EXPECT_NE(draw_horizontal(2), 0);
    mark(2, 2, 1, 3);
    EXPECT_NE(draw_horizontal(1), 0);
    EXPECT_TRUE(editor().error);
    EXPECT_EQ(line(1), "abc");
    EXPECT_EQ(line(2), "def");
}

TEST_F(BoxDrawing, RegionCommandsChooseTheirStyle) {
    load({"", "", ""});
    cursor_at(1, 1);
    EXPECT_EQ(draw_region_command(Command::double_frame), 0);
    EXPECT_EQ(line(1), cp("╔═╗"));
    EXPECT_EQ(line(2), cp("║ ║"));
    // Works because the frame above left its 3 by 3 box marked and the cursor is inside it. The
    // single line joins the double sides as ╟ and ╢.
    cursor_at(2, 2);
    EXPECT_EQ(draw_region_command(Command::single_horizontal), 0);
    EXPECT_EQ(line(2), cp("╟─╢"));
    // A command that draws nothing on the region is turned down with a nonzero result.
    EXPECT_NE(draw_region_command(Command::delete_char), 0);
}

// ---- Tracing boxes and jumping between them ----

class BoxDrawingTrace : public BoxDrawing {
  protected:
    void SetUp() override {
        // The base has to run first, since load() needs the started screen and the fresh state.
        BoxDrawing::SetUp();
        load({
            "╔════╗ ┌──┬───┐",
            "║    ║ │  │   │",
            "╚════╝ └──┴───┘",
        });
    }
    // Traces from a one-cell region; the region afterwards, or nothing.
    static std::vector<int> trace(int line, int col, bool lenient) {
        // The marked cell is where the trace starts. On success trace_box() widens the region to
        // the box, and the result lists first line, last line, first column, last column.
        mark(line, line, col, col);
        if (trace_box(lenient) != 0) return {};
        const ViewState& v = view();
        return {v.mark_first_line, v.mark_last_line, v.mark_first_col, v.mark_last_col};
    }
};

TEST_F(BoxDrawingTrace, StrictRuleWantsCornerPiecesLenientRuleOpensCompartments) {
    EXPECT_EQ(trace(1, 1, false), (std::vector<int>{1, 3, 1, 6}));
    EXPECT_EQ(trace(1, 1, true), (std::vector<int>{1, 3, 1, 6}));
    // The right box spans columns 8 to 15 with a tee at 11. The strict rule passes over the tee to
    // ┐, the lenient one takes it as a corner.
    EXPECT_EQ(trace(1, 8, false), (std::vector<int>{1, 3, 8, 15}));
    EXPECT_EQ(trace(1, 8, true), (std::vector<int>{1, 3, 8, 11}));  // up to the tee
    EXPECT_EQ(trace(1, 11, false), std::vector<int>{});
    EXPECT_EQ(trace(1, 11, true), (std::vector<int>{1, 3, 11, 15}));
    EXPECT_EQ(trace(2, 1, true), std::vector<int>{});
    EXPECT_FALSE(editor().error);  // the callers decide what a failed trace means
}

TEST_F(BoxDrawingTrace, BrokenFrameFailsAndLeavesTheRegion) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
    } cases[] = {
        {"gap in the top", {"┌─ ─┐", "│   │", "└───┘"}},
        {"gap in the right side", {"┌───┐", "│", "└───┘"}},
        {"gap in the bottom", {"┌───┐", "│   │", "└ ──┘"}},
        {"no bottom", {"┌───┐", "│   │"}},
        {"no top right", {"┌────"}},
    };
    for (const auto& c : cases) {
        load(c.lines);
        mark(1, 1, 1, 1);
        // Both rules can run in a row from the same cell because a failed trace leaves the region
        // alone.
        EXPECT_NE(trace_box(false), 0) << c.name;
        EXPECT_NE(trace_box(true), 0) << c.name;
        EXPECT_EQ(view().mark_last_line, 1) << c.name;
        EXPECT_EQ(view().mark_last_col, 1) << c.name;
    }
    load({"┌──┐", "│  │", "└──┘"});
    mark(0, 0, 0, 0);
    EXPECT_NE(trace_box(false), 0);  // nothing marked
    mark(1, 1, 1, 1);
    EXPECT_EQ(trace_box(false), 0);  // the left side is not walked
    load({"┌──┐", "x  │", "└──┘"});
    mark(1, 1, 1, 1);
    EXPECT_EQ(trace_box(false), 0);
}

TEST_F(BoxDrawing, TabFamilyFindsBoxCorners) {
    constexpr Command kTab = Command::next_corner;
    constexpr Command kBack = Command::previous_corner;
    constexpr Command kCtrlTab = Command::next_top_left;
    load({
        "x ├─ ┬",
        "┌─╔═╒╓",
    });
    const struct {
        Command command;
        std::pair<int, int> from;
        std::pair<int, int> to;
    } cases[] = {
        {kTab, {1, 1}, {1, 3}},     {kTab, {1, 3}, {1, 6}},     {kTab, {1, 6}, {2, 1}},
        {kTab, {2, 4}, {2, 5}},     {kBack, {2, 1}, {1, 6}},    {kBack, {1, 6}, {1, 3}},
        {kBack, {2, 3}, {2, 1}},    {kCtrlTab, {1, 1}, {2, 1}}, {kCtrlTab, {2, 1}, {2, 3}},
        {kCtrlTab, {2, 3}, {2, 5}}, {kCtrlTab, {2, 5}, {2, 6}},
    };
    for (const auto& c : cases) {
        cursor_at(c.from.first, c.from.second);
        EXPECT_EQ(next_corner(c.command), 0) << c.command << " from " << c.from.second;
        EXPECT_EQ(cursor(), c.to) << c.command << " from " << c.from.first << "," << c.from.second;
    }
    EXPECT_FALSE(editor().error);
    // There is no wrap at either end of the text: the cursor stays and the error flag is set.
    for (const auto& [command, from] :
         {std::pair{kTab, std::pair{2, 6}}, {kCtrlTab, {2, 6}}, {kBack, {1, 3}}}) {
        cursor_at(from.first, from.second);
        EXPECT_EQ(next_corner(command), 1) << command;
        EXPECT_EQ(cursor(), from) << command;
    }
    EXPECT_TRUE(editor().error);
}

TEST_F(BoxDrawing, CornerOutsideTheWindowBringsTheWindowThere) {
    std::vector<std::string> lines(60, "");
    lines[39] = std::string(99, ' ') + "┌";
    lines[49] = std::string(249, ' ') + "╔";
    load(lines);
    EXPECT_EQ(next_corner(Command::next_corner), 0);
    EXPECT_EQ(cursor(), std::make_pair(40, 100));
    // A reference, so the checks after the second jump read the updated view.
    const ViewState& v = view();
    EXPECT_EQ(v.top_line, 35);
    EXPECT_EQ(v.bottom_line, 57);
    EXPECT_EQ(v.left_col, 100);
    EXPECT_EQ(v.right_col, 179);
    // 40 - 35 + 1 = 6: the window has been set so that five lines show above the corner.
    EXPECT_EQ(editor().win_row, 6);
    EXPECT_EQ(editor().win_col, 1);

    EXPECT_EQ(next_corner(Command::next_corner), 0);
    EXPECT_EQ(cursor(), std::make_pair(50, 250));
    EXPECT_EQ(v.top_line, 35);   // the line is in the window
    EXPECT_EQ(v.left_col, 177);  // the window stops at the line's last column
    EXPECT_EQ(v.right_col, 256);
    // Starting at column 250, 80 columns would end at 329. The window is held to 177 through 256,
    // which puts the cursor at 250 - 177 + 1 = 74.
    EXPECT_EQ(editor().win_col, 74);
}

// ---- The character picker ----

TEST_F(BoxDrawing, PickerDrawsTheSelectedCodeUntilEsc) {
    // The selection starts at code 0 in each case; left and right move by 1, up and down by 64,
    // wrapping modulo 256. Up from 0 gives 192 or 0xC0, four times down returns to 0, and down
    // then left gives 63, the '?'. Enter writes the code and moves on one column without closing
    // the picker.
    const struct {
        const char* keys;
        std::string expected;
    } cases[] = {
        {"<right><right><enter><esc>", std::string(1, '\x02')},
        {"<left><enter><esc>", std::string(1, '\xFF')},
        {"<up><enter><esc>", std::string(1, '\xC0')},
        {"<down><down><down><down><right><enter><enter><esc>", "\x01\x01"},
        {"<down><left><enter><esc>", "?"},
    };
    for (const auto& c : cases) {
        load({});
        cursor_at(3, 5);
        ASSERT_TRUE(script_->keys(c.keys)) << c.keys;
        EXPECT_EQ(pick_character(), 0) << c.keys;
        EXPECT_EQ(line(3), "    " + c.expected) << c.keys;
        EXPECT_EQ(view().cursor_col, 5 + static_cast<int>(c.expected.size())) << c.keys;
    }
    EXPECT_EQ(script_->bells(), 0);
}

TEST_F(BoxDrawing, PickerShowsItsRowOnTheKeyHelpLine) {
    cursor_at(3, 5);
    const std::int16_t old_type = fullscreen::cursor_position().type;
    // Down and right lead to code 64 + 1 = 65, the 41 hex shown on the row.
    ASSERT_TRUE(script_->keys("<down><right>"));
    // Queued between the keys, so the picture is taken while the picker is open, before the x is
    // read.
    script_->snapshot();
    ASSERT_TRUE(script_->keys("x<esc>"));
    EXPECT_EQ(pick_character(), 0);
    EXPECT_EQ(script_->bells(), 1);  // x is no picker command

    ASSERT_EQ(script_->snapshots().size(), 1u);
    const auto& shot = script_->snapshots()[0];
    // The row shows the 64 codes around the selection, here 64 to 127, and the remaining 16
    // columns hold the hint.
    std::string row;
    for (int i = 64; i < 128; ++i) row += static_cast<char>(i);
    EXPECT_EQ(shot.rows[24].substr(0, 64), row);
    EXPECT_EQ(shot.rows[24].substr(64, 16), " 41 \x12\x1D or Select");
    EXPECT_EQ(static_cast<Byte>(shot.attrs[24][0]), 0x17);   // pair 2
    EXPECT_EQ(static_cast<Byte>(shot.attrs[24][1]), 0xE1);   // the selection, pair 4 turned
    EXPECT_EQ(static_cast<Byte>(shot.attrs[24][64]), 0x1E);  // pair 4
    EXPECT_EQ(static_cast<Byte>(shot.attrs[3][4]), 0x07);    // the edit cursor, pair 1 turned
    EXPECT_EQ(shot.cursor_row, 24);
    EXPECT_EQ(shot.cursor_col, 1);

    // Afterwards the key-help line, the cursor and its shape are back.
    EXPECT_EQ(screen_text(25, 1, 8), " F1=Help");
    EXPECT_EQ(screen_attr(4, 5), kTextAttr);
    const auto [row_now, col_now, type_now] = fullscreen::cursor_position();
    EXPECT_EQ(type_now, old_type);
    EXPECT_EQ(row_now, 4);
    EXPECT_EQ(col_now, 5);
}

}  // namespace
}  // namespace qel
