#include "boxpainter/blocks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/marking.h"
#include "boxpainter/record_list.h"
#include "support/script_screen.h"

namespace qel {
namespace {

using Lines = std::vector<std::string>;

void open(RecordList& list, std::int16_t width) {
    list = RecordList{};
    list.status = 0;
    list.length = width;
    list_open(list);
}

void append(RecordList& list, const std::string& line) {
    list.status = 0;
    list.length = static_cast<std::int16_t>(line.size());
    list_write(list, fullscreen::as_bytes(line));
}

std::string record(RecordList& list, int n) {
    std::array<fullscreen::Byte, 600> buf{};
    list.status = static_cast<std::int16_t>(n);
    list_read(list, buf);
    if (list.status != kListOk) return "<none>";
    return std::string(reinterpret_cast<const char*>(buf.data()), list.length);
}

// A started screen and a text file in view mode with its shadow, undo
// stack and the paste buffer open: the editor as the main loop hands it
// a file.
class Blocks : public ::testing::Test {
  protected:
    void SetUp() override {
        qel_test::start_script_screen();
        editor() = EditorState{};
        open(program().pst, 256);
        open(program().shadow, 256);
        open(program().rstack, 510);
    }
    void TearDown() override {
        for (RecordList* l : {&file_list(), &program().pst, &program().shadow, &program().rstack})
            list_close(*l);
        platform::host::set_backend(nullptr);
    }

    void load(const Lines& lines, int mode = kModeView) {
        open(file_list(), 256);
        for (const std::string& line : lines) append(file_list(), line);
        file_list().modified = 0;
        ViewState& v = view();
        v.cursor_line = v.cursor_col = v.top_line = v.left_col = 1;
        v.bottom_line = 23;
        v.right_col = 80;
        v.mode = static_cast<std::int16_t>(mode);
        set_limits();
        cursor_to_window();
    }
    // n lines, each "L<number>" padded with dots to `width`.
    void load_numbered(int n, int width = 8) {
        Lines lines;
        for (int i = 1; i <= n; ++i) {
            std::string s = "L" + std::to_string(i);
            s.resize(static_cast<std::size_t>(width), '.');
            lines.push_back(s);
        }
        load(lines);
    }
    void at(int line, int col) {
        ViewState& v = view();
        v.cursor_line = static_cast<std::int16_t>(line);
        v.cursor_col = static_cast<std::int16_t>(col);
        v.top_line = static_cast<std::int16_t>(std::max(1, line - 10));
        v.bottom_line = static_cast<std::int16_t>(v.top_line + 22);
        v.left_col = static_cast<std::int16_t>(std::max(1, col - 40));
        v.right_col = static_cast<std::int16_t>(v.left_col + 79);
        cursor_to_window();
    }
    void mark(int first_line, int last_line, int first_col, int last_col) {
        ViewState& v = view();
        v.mark_first_line = static_cast<std::int16_t>(first_line);
        v.mark_last_line = static_cast<std::int16_t>(last_line);
        v.mark_first_col = static_cast<std::int16_t>(first_col);
        v.mark_last_col = static_cast<std::int16_t>(last_col);
        shadow_take();
    }
    std::string line(int n) { return record(file_list(), n); }
    bool refused() {
        const bool e = editor().error;
        editor().error = false;
        return e;
    }
};

TEST_F(Blocks, TheShadowKeepsTheTextAroundTheRegion) {
    load({"abcdef", "gh"});
    mark(1, 2, 2, 4);
    EXPECT_EQ(record(program().shadow, 1), "a   ef");
    EXPECT_EQ(record(program().shadow, 2), "g");  // blanks to the region's end are trimmed
    ASSERT_EQ(cut_or_fill_region(Command::cut_to_buffer), 0);
    EXPECT_EQ(line(1), "a   ef");
    EXPECT_EQ(line(2), "g");
    EXPECT_EQ(record(program().pst, 1), "bcd");
    EXPECT_EQ(record(program().pst, 2), "h");
    EXPECT_EQ(program().pst.width, 3);
}

TEST_F(Blocks, APasteCoversItsWholeWidthAndACutGivesBackWhatWasUnder) {
    load({"12345678", "abcdefgh"});
    append(program().pst, "xy");
    append(program().pst, "z");
    program().pst.width = 4;
    at(1, 3);
    ASSERT_EQ(paste_block(), 0);
    EXPECT_EQ(line(1), "12xy  78");
    EXPECT_EQ(line(2), "abz   gh");
    ASSERT_EQ(cut_or_fill_region(Command::cut_to_buffer), 0);
    EXPECT_EQ(line(1), "12345678");
    EXPECT_EQ(line(2), "abcdefgh");
}

TEST_F(Blocks, AnEditModeCutKeepsLinesTheShadowGaveTextBack) {
    // Pasted in view mode over text, then cut in edit mode: the text comes
    // back and its lines stay.
    load({"ab", "cd", "after"});
    append(program().pst, "XYZ");
    program().pst.width = 3;
    at(1, 1);
    ASSERT_EQ(paste_block(), 0);
    view().mode = kModeEdit;
    ASSERT_EQ(cut_or_fill_region(Command::cut_to_buffer), 0);
    EXPECT_EQ(file_list().count, 3);
    EXPECT_EQ(line(1), "ab");
}

TEST_F(Blocks, MarkingAtTheEdgesOfTheFile) {
    load_numbered(kMaxRecords);
    at(kMaxRecords, 256);
    EXPECT_EQ(mark_step(kRight), 1);  // column 256
    EXPECT_TRUE(refused());
    EXPECT_EQ(mark_region(), 0);
    EXPECT_EQ(view().mark_first_line, kMaxRecords);
    EXPECT_EQ(view().mark_last_col, 256);
    EXPECT_EQ(squeeze_block(kRight), 1);  // a block at column 256 cannot open one more
    EXPECT_TRUE(refused());
    EXPECT_EQ(squeeze_block(kDown), 1);  // nor move below line 32767
    EXPECT_TRUE(refused());
    at(1, 1);
    EXPECT_EQ(mark_step(kUp), 1);
    EXPECT_TRUE(refused());
    EXPECT_EQ(file_list().count, kMaxRecords);
}

TEST_F(Blocks, SqueezingABlockOfTheWholeFile) {
    load_numbered(kMaxRecords);
    mark(1, kMaxRecords, 1, 4);
    at(1, 3);
    ASSERT_EQ(squeeze_block(kRight), 0);  // opens column 3 on every line
    EXPECT_EQ(line(1), "L1 .....");
    EXPECT_EQ(line(kMaxRecords), "L3 277..");  // column 5 is under the grown block
    EXPECT_EQ(view().mark_last_col, 5);
    // Too tall to keep for F9: the undo stack is emptied rather than left
    // with an older squeeze that no longer fits.
    at(1, 4);
    ASSERT_EQ(squeeze_block(kLeft), 0);
    EXPECT_EQ(line(1), "L1......");
    EXPECT_EQ(line(kMaxRecords), "L32767..");
    EXPECT_EQ(program().rstack.count, 0);
    EXPECT_EQ(undo_squeeze(), 0);
    EXPECT_EQ(line(1), "L1......");
    EXPECT_EQ(file_list().count, kMaxRecords);
}

TEST_F(Blocks, UndoTakesBackASqueezeOfAColumn) {
    load({"abcdef", "ghijkl", "mnopqr"});
    mark(1, 3, 1, 6);
    at(2, 4);
    ASSERT_EQ(squeeze_block(kLeft), 0);  // removes column 3
    EXPECT_EQ(line(1), "abdef");
    ASSERT_EQ(undo_squeeze(), 0);
    EXPECT_EQ(line(1), "abcdef");
    EXPECT_EQ(line(2), "ghijkl");
    EXPECT_EQ(line(3), "mnopqr");
    EXPECT_EQ(program().rstack.count, 0);
}

TEST_F(Blocks, PastingPastTheLastLine) {
    load_numbered(kMaxRecords - 2);
    for (int i = 0; i < 5; ++i) append(program().pst, "P");
    program().pst.width = 1;
    // A drawing mode overlays what fits and says the rest did not.
    view().mode = kModeSingle;
    at(kMaxRecords - 1, 1);
    EXPECT_EQ(paste_block(), 1);
    EXPECT_EQ(file_list().count, kMaxRecords);
    EXPECT_EQ(line(kMaxRecords), "P");
    EXPECT_EQ(view().mark_last_line, kMaxRecords);
    // Edit mode would open lines, and there is no room for them.
    ASSERT_EQ(cut_or_fill_region(Command::cut_to_buffer), 0);
    view().mode = kModeEdit;
    at(10, 1);
    EXPECT_EQ(paste_block(), 1);
    EXPECT_EQ(line(10), "L10.....");
    EXPECT_EQ(file_list().count, kMaxRecords);
}

TEST_F(Blocks, APasteBufferOfTheMostLines) {
    load({"top"});
    for (int i = 0; i < kMaxRecords; ++i) append(program().pst, "q");
    program().pst.width = 1;
    // Edit mode finds no room to open 32767 lines, on the text or below it
    // (where lines past the window's reach count as taken).
    view().mode = kModeEdit;
    for (int at_line : {1, 2}) {
        at(at_line, 1);
        EXPECT_EQ(paste_block(), 1);
        EXPECT_EQ(file_list().count, 1);
    }
    // A drawing mode overlays from line 2 to the last line there can be.
    view().mode = kModeSingle;
    EXPECT_EQ(paste_block(), 1);
    EXPECT_EQ(file_list().count, kMaxRecords);
    EXPECT_EQ(line(1), "top");
    EXPECT_EQ(line(kMaxRecords), "q");
}

}  // namespace
}  // namespace qel
