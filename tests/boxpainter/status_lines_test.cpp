/*
 * Draws the parts of the editor's two status rows on a scripted text screen and checks them: row 1
 * with position, paste and delete marks, edit state and title, row 25 with the key help. A test
 * sets the global view, editor, program and list state, calls a drawing function, then reads
 * characters and attributes back from the active video page. Neighbouring cells, the cursor and
 * the current attribute are checked too, so a field that runs over its ends or leaves the cursor
 * behind is noticed. The fixture must start the screen before anything is drawn.
 */
#include "boxpainter/status_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "boxpainter/editor_state.h"
#include "boxpainter/file_io.h"
#include "fullscreen/host_form.h"
#include "fullscreen/screen_service.h"
#include "fullscreen/screen_state.h"
#include "platform/host/script_backend.h"
#include "platform/video.h"
#include "support/script_screen.h"

namespace qel {
namespace {

namespace video = platform::video;
namespace host = platform::host;

// Attributes of QEL's default colour pairs.
constexpr fullscreen::Byte kText = 0x70;     // pair 1
constexpr fullscreen::Byte kTitle = 0x17;    // pair 2
constexpr fullscreen::Byte kName = 0x1E;     // pair 4
constexpr fullscreen::Byte kMessage = 0xE1;  // pair 5
// Light grey on black, the attribute of cells that no drawing call has reached. Finding it on both
// sides of a field shows that the field kept to its columns.
constexpr fullscreen::Byte kUntouched = 0x07;

// Exactly 80 characters, so one comparison covers the whole of row 25. The bytes C4 and CD are the
// single and double horizontal lines of code page 437.
constexpr std::string_view kDrawingKeys =
    " F1=Help 1=\xC4\xC4\xC4 2=\xCD\xCD\xCD +=Chr -=Blnk 0=View E=Edt A=Ascii F3=Quit F4=Exit "
    "F10=Menu ";

// A started screen without a profile, fresh editor state with the key-help
// texts built, the edit cursor at row 7, column 12, and a text file.
class StatusLines : public ::testing::Test {
  protected:
    void SetUp() override {
        qel_test::start_script_screen();

        // The state objects are global and outlive a test, so each one that the tests change is
        // set up anew here.
        editor() = EditorState{};
        editor().screen_row = 7;
        editor().screen_col = 12;
        build_key_help();
        file_list() = RecordList{};
        file_list().width = 256;
        view().mode = kModeView;
        open(program().pst);
        open(program().del);
    }

    // The two lists are closed while program() still holds them; assigning a new ProgramState
    // first would overwrite what list_close needs. The backend is detached last.
    void TearDown() override {
        list_close(program().pst);
        list_close(program().del);
        program() = ProgramState{};
        editor() = EditorState{};
        host::set_backend(nullptr);
    }

    // Opens an empty list with status cleared, so that the check sees what list_open left there. A
    // failed ASSERT leaves only this helper, but when SetUp made the call, gtest also skips the
    // test body.
    static void open(RecordList& list) {
        list = RecordList{};
        list.status = 0;
        list.length = 256;
        list_open(list);
        ASSERT_EQ(list.status, 0);
    }
    // Adds a one-byte record. Its content doesn't matter, since the indicator tests only need a
    // list that is no longer empty.
    static void append(RecordList& list) {
        list.status = 0;
        list.length = 1;
        list_insert(list, fullscreen::as_bytes("x"));
        ASSERT_EQ(list.status, 0);
    }

    // Characters and attributes of the active page (rows and columns 1-based).
    static std::string text_at(int row, int col, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            // The video functions count rows and columns from 0, hence the two subtractions.
            s += static_cast<char>(video::char_at(video::active_page(), row - 1, col - 1 + i));
        }
        return s;
    }
    static fullscreen::Byte attr_at(int row, int col) {
        return video::attr_at(video::active_page(), row - 1, col - 1);
    }
    // Both ends of the range are included. EXPECT rather than ASSERT lets one run report every
    // wrong column.
    static void expect_attrs(int row, int first, int last, fullscreen::Byte attr) {
        for (int col = first; col <= last; ++col) {
            EXPECT_EQ(attr_at(row, col), attr) << "row " << row << " column " << col;
        }
    }

    // The hardware cursor is back at the edit cursor and pair 1 is current.
    static void expect_restored() {
        // The position counts from 0, so 6 and 11 are the row 7 and column 12 given in SetUp.
        const video::Position at = video::cursor(video::active_page());
        EXPECT_EQ(at.row, 6);
        EXPECT_EQ(at.col, 11);
        EXPECT_EQ(fullscreen::screen_state().attribute, kText);
    }
};

// The inputs of one call and the 13 characters expected in columns 19 to 31. The field is padded
// with blanks, so leftovers of a longer earlier text would show up.
struct PositionCase {
    std::int16_t kind;
    std::int16_t hex_view;
    std::int16_t lines_per_record;
    std::int16_t width;
    int line, col;
    std::string_view field;
};

TEST_F(StatusLines, PositionFieldFollowsTheLineAndTheView) {
    const PositionCase cases[] = {
        {kTextFile, 0, 1, 256, 1234, 7, "L 1234  C 7  "},
        {kTextFile, 0, 1, 256, 32767, 256, "L 32767 C 256"},
        {kTextFile, 1, 1, 256, 3, 1, "L 3     C 1  "},  // only a binary file shows offsets
        {kBinaryFile, 0, 1, 72, 5, 2, "L 5     C 2  "},
        {kBinaryFile, 1, 4, 72, 6, 3, "Offset 00004A"},
        {kBinaryFile, 1, 4, 72, 8, 72, "Offset 00008F"},
        {kBinaryFile, 1, 1, 16, 3, 16, "Offset 00002F"},
        {kBinaryFile, 1, 1, 30000, 32767, 1, "Offset 9715A0"},  // the low 6 digits
        {kBinaryFile, 1, 4, 72, 0, 42, "        C 42 "},
        {kTextFile, 0, 1, 256, 0, 32767, "        C 327"},  // cut at the field's end
        {kTextFile, 0, 1, 256, -1, 5, "             "},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(std::string(c.field));
        // The list's keep_blanks word carries the file kind, and an offset needs both kBinaryFile
        // here and the hex view below.
        file_list().keep_blanks = c.kind;
        file_list().width = c.width;
        view().hex_view = c.hex_view;
        view().lines_per_record = c.lines_per_record;
        show_position(c.line, c.col);
        EXPECT_EQ(text_at(1, 19, 13), c.field);
        expect_attrs(1, 19, 31, kTitle);
        EXPECT_EQ(attr_at(1, 18), kUntouched);
        EXPECT_EQ(attr_at(1, 32), kUntouched);
        expect_restored();
    }
}

// The argument tells what changed: 0 redraws without a step, 1 steps the paste character, 2 the
// delete character. An empty stack shows 0 whatever the argument.
TEST_F(StatusLines, PasteCharacterStepsOnEachChangeAndShowsZeroWhenEmpty) {
    show_indicator(0);
    EXPECT_EQ(text_at(1, 34, 5), "Pst00");

    append(program().pst);
    show_indicator(0);
    // The literal is split because a hex escape takes in every hex digit that follows, and the 0
    // would become part of it.
    EXPECT_EQ(text_at(1, 34, 5),
              "Pst\xB2"
              "0");
    // The redraw above showed B2, so the first change wraps round to B0. Four steps prove the
    // cycle of three shades and its second wrap.
    for (const char* shade : {"\xB0", "\xB1", "\xB2", "\xB0"}) {
        show_indicator(1);
        EXPECT_EQ(text_at(1, 37, 1), shade);
    }
    show_indicator(2);  // a change of the delete stack leaves the paste character
    EXPECT_EQ(text_at(1, 37, 1), "\xB0");

    // Emptying the stack must win over the step asked for in the next call.
    list_clear(program().pst);
    show_indicator(1);
    EXPECT_EQ(text_at(1, 34, 5), "Pst00");
    expect_attrs(1, 34, 38, kMessage);
    EXPECT_EQ(attr_at(1, 33), kUntouched);
    EXPECT_EQ(attr_at(1, 39), kUntouched);
    expect_restored();
}

// The delete character has two forms, "=" at first and "-" after a change, so two changes bring
// the first one back. The call with 1 in between belongs to the paste stack and must leave it
// alone.
TEST_F(StatusLines, DeleteCharacterSwitchesOnEachChangeAndShowsZeroWhenEmpty) {
    append(program().del);
    show_indicator(0);
    EXPECT_EQ(text_at(1, 34, 5), "Pst0=");
    show_indicator(2);
    EXPECT_EQ(text_at(1, 38, 1), "-");
    show_indicator(1);
    EXPECT_EQ(text_at(1, 38, 1), "-");
    show_indicator(2);
    EXPECT_EQ(text_at(1, 38, 1), "=");

    list_clear(program().del);
    show_indicator(2);
    EXPECT_EQ(text_at(1, 34, 5), "Pst00");
    expect_restored();
}

// The entry is written with the blanks on both sides, because the highlight covers them as well.
struct HighlightCase {
    std::int16_t mode;
    std::string_view entry;
};

TEST_F(StatusLines, DrawingKeysHighlightTheCurrentMode) {
    const HighlightCase cases[] = {
        {1, " 1=\xC4\xC4\xC4 "}, {2, " 2=\xCD\xCD\xCD "}, {3, " +=Chr "},
        {4, " -=Blnk "},         {5, " 0=View "},
    };
    for (const HighlightCase& c : cases) {
        SCOPED_TRACE(c.mode);
        view().mode = c.mode;
        show_keys();
        EXPECT_EQ(text_at(25, 1, 80), kDrawingKeys);
        // find counts from 0 and columns from 1. The entry for mode 1 is found at 8 and has 7
        // characters, so it takes columns 9 to 15. Column 15 is also the blank before the next
        // entry, which is why only one entry can be highlighted in full.
        const int first = static_cast<int>(kDrawingKeys.find(c.entry)) + 1;
        const int last = first + static_cast<int>(c.entry.size()) - 1;
        expect_attrs(25, 1, first - 1, kTitle);
        expect_attrs(25, first, last, kMessage);
        expect_attrs(25, last + 1, 80, kTitle);
        expect_restored();
    }
}

// Box edit blanks the hints for the binary and hex switches but keeps the other keys in their
// columns, so the row stays 80 wide. clear_keys differs from both: it leaves blanks in the text
// colour, not in the title colour.
TEST_F(StatusLines, EditModeShowsTheEditOrBoxEditKeys) {
    view().mode = kModeEdit;
    show_keys();
    // The first split is needed because B is a hex digit and would be read as part of the escape
    // before it.
    EXPECT_EQ(text_at(25, 1, 80),
              " F1=Help F2=Find !F2=Change \xE0"
              "B=Bin<>Txt \xE0"
              "H=Hex<>Chr    F3=Quit F4=Exit F10=Menu ");
    expect_attrs(25, 1, 80, kTitle);

    view().box_edit = 1;
    show_keys();
    EXPECT_EQ(text_at(25, 1, 80),
              " F1=Help F2=Find !F2=Change                            F3=Quit F4=Exit F10=Menu ");
    expect_attrs(25, 1, 80, kTitle);
    expect_restored();

    clear_keys();
    EXPECT_EQ(text_at(25, 1, 80), std::string(80, ' '));
    expect_attrs(25, 1, 80, kText);
    expect_restored();
}

// One state and the nine columns it gives. insert_attr applies to the last three of them, the
// place of "Ins", which changes colour with the insert state even when it is blank.
struct EditCase {
    std::int16_t box_edit;
    std::int16_t hex_view;
    std::int16_t insert_on;
    std::string_view text;  // columns 40 to 48
    fullscreen::Byte insert_attr;
};

TEST_F(StatusLines, EditIndicatorShowsTheViewAndTheInsertState) {
    const EditCase cases[] = {
        {0, 0, 0, "Edt      ", kTitle},
        {0, 1, 1, "Edth  Ins", kMessage},
        {1, 1, 0, "Edt\xFE     ", kTitle},  // box edit wins over the hex view
        {1, 0, 1, "Edt\xFE  Ins", kMessage},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        view().box_edit = c.box_edit;
        view().hex_view = c.hex_view;
        editor().insert_on = c.insert_on;
        show_edit();
        EXPECT_EQ(text_at(1, 40, 9), c.text);
        expect_attrs(1, 40, 43, kMessage);
        expect_attrs(1, 46, 48, c.insert_attr);
        // show_edit only displays the insert state; switching it is the work of toggle_insert.
        EXPECT_EQ(editor().insert_on, c.insert_on);
        expect_restored();
    }

    clear_edit();
    EXPECT_EQ(text_at(1, 40, 9), std::string(9, ' '));
    expect_attrs(1, 40, 48, kTitle);
    EXPECT_EQ(attr_at(1, 39), kUntouched);
    EXPECT_EQ(attr_at(1, 49), kUntouched);
    expect_restored();
}

// The fresh editor state starts with insert off, so the first call turns it on and the second off
// again. Only columns 46 to 48 are redrawn, which the untouched column 45 confirms.
TEST_F(StatusLines, ToggleInsertSwitchesTheStateAndItsIndicator) {
    toggle_insert();
    EXPECT_EQ(editor().insert_on, 1);
    EXPECT_EQ(text_at(1, 46, 3), "Ins");
    expect_attrs(1, 46, 48, kMessage);
    expect_restored();

    toggle_insert();
    EXPECT_EQ(editor().insert_on, 0);
    EXPECT_EQ(text_at(1, 46, 3), "   ");
    expect_attrs(1, 46, 48, kTitle);
    EXPECT_EQ(attr_at(1, 45), kUntouched);
    expect_restored();
}

// The form defaults to 0, so a case names it only when it matters.
struct TitleCase {
    std::string_view name;
    std::int16_t kind;
    std::string_view shown;  // from column 3
    std::int16_t form = 0;   // the host form, in the list's load flags
};

// A binary file gets "/B" after its name and a UTF-8 form "/U"; the LF flag alone adds nothing.
// The program title starts in column 51 whatever the name's length.
TEST_F(StatusLines, TitleShowsTheFileNameAndTheProgramTitle) {
    const TitleCase cases[] = {
        {"BOX.TXT", kTextFile, "BOX.TXT"},
        {"BOX.TXT", kBinaryFile, "BOX.TXT/B"},
        {"AB CD.TXT", kTextFile, "AB"},  // the name ends at its first blank
        {"ABCDEFGH.TXTX", kBinaryFile, "ABCDEFGH.TXTX/B"},
        {"BOX.TXT", kTextFile, "BOX.TXT/U", fullscreen::kFormUtf8 | fullscreen::kFormLf},
        {"BOX.TXT", kTextFile, "BOX.TXT", fullscreen::kFormLf},
    };
    open(file_list());  // the host form is kept beside an open list
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        program().file_name.set(c.name);
        file_list().keep_blanks = c.kind;
        set_host_form(file_list(), c.form);
        show_title();
        // The first column after the name. "BOX.TXT/B" has 9 characters, so this is 12, and 51 -
        // 12 = 39 blanks fill the row up to the title.
        const int after = 3 + static_cast<int>(c.shown.size());
        EXPECT_EQ(text_at(1, 1, 80), "  " + std::string(c.shown) +
                                         std::string(static_cast<std::size_t>(51 - after), ' ') +
                                         "Tamsolt's little Box Painter  ");
        expect_attrs(1, 1, 2, kTitle);
        expect_attrs(1, 3, after - 1, kName);
        expect_attrs(1, after, 80, kTitle);
        expect_restored();
    }
    // TearDown closes only the paste and delete stacks, so the list opened in this test is closed
    // here.
    list_close(file_list());
}

}  // namespace
}  // namespace qel
