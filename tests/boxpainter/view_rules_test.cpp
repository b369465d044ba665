#include "boxpainter/view_rules.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "boxpainter/editor_state.h"
#include "boxpainter/record_list.h"

namespace qel {
namespace {

// The file list's view words as the hex switch and a file switch leave
// them, and what each layout makes of one display line.
struct LayoutCase {
    const char* name;
    std::int16_t hex_view, width, lines_per_record;
    bool four_line, dump;
};

class ViewRules : public ::testing::Test {
  protected:
    void SetUp() override { file_list() = RecordList{}; }
    void TearDown() override { file_list() = RecordList{}; }
    static void set(std::int16_t hex, std::int16_t width, std::int16_t per_record) {
        file_list().width = width;
        view().hex_view = hex;
        view().lines_per_record = per_record;
    }
};

TEST_F(ViewRules, LayoutFollowsTheHexSwitchAndTheRecordWidth) {
    const LayoutCase cases[] = {
        {"text", 0, 256, 1, false, false},
        {"binary", 0, 72, 1, false, false},
        {"dump", 1, 16, 1, false, true},
        {"four-line binary", 1, 72, 4, true, false},
        {"four-line text", 1, 256, 4, true, false},
        // Four lines a record with the hex view off is no hex layout: the
        // window, typing and finding all show the records plainly.
        {"four lines, hex off", 0, 72, 4, false, false},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        set(c.hex_view, c.width, c.lines_per_record);
        EXPECT_EQ(four_line_view(), c.four_line);
        EXPECT_EQ(dump_view(), c.dump);
        EXPECT_EQ(hex_view(), c.hex_view == 1);
        EXPECT_EQ(is_byte_line(2), !c.four_line);
        EXPECT_TRUE(is_byte_line(5));
    }
}

TEST_F(ViewRules, FourLineViewSubLinesRepeatBeforeTheFirstLineToo) {
    set(1, 72, 4);
    // line -> sub-line, and the first line of the record it belongs to
    const struct {
        int line, sub, first;
    } cases[] = {{1, 0, 1},  {2, 1, 1},   {3, 2, 1},   {4, 3, 1},   {5, 0, 5},  {8, 3, 5},
                 {0, 3, -3}, {-1, 2, -3}, {-2, 1, -3}, {-3, 0, -3}, {-4, 3, -7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(sub_line_of(c.line), c.sub);
        EXPECT_EQ(record_first_line(c.line), c.first);
        EXPECT_EQ(is_byte_line(c.line), c.sub == 0);
    }
    EXPECT_EQ(record_of(1), 1);
    EXPECT_EQ(record_of(4), 1);
    EXPECT_EQ(record_of(5), 2);
    EXPECT_EQ(byte_line(3), 9);
}

TEST_F(ViewRules, PlainAndDumpLayoutsHaveOneLineARecord) {
    for (const std::int16_t hex : {0, 1}) {
        set(hex, 16, 1);
        for (const int line : {-2, 0, 1, 7}) {
            SCOPED_TRACE(line);
            EXPECT_EQ(sub_line_of(line), 0);
            EXPECT_EQ(record_first_line(line), line);
        }
        EXPECT_EQ(record_of(7), 7);
        EXPECT_EQ(byte_line(7), 7);
    }
    // A stored 0 counts as one line a record.
    set(0, 72, 0);
    EXPECT_EQ(lines_per_record(), 1);
    EXPECT_EQ(record_of(3), 3);
}

TEST_F(ViewRules, DumpViewByteLinesAreTheCharacterColumns) {
    set(1, 16, 1);
    view().hex_digit = 0;
    EXPECT_TRUE(is_byte_line(3));
    view().hex_digit = 1;
    EXPECT_FALSE(is_byte_line(3));
    view().hex_digit = 2;
    EXPECT_FALSE(is_byte_line(3));
}

}  // namespace
}  // namespace qel
