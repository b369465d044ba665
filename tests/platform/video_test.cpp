#include "platform/video.h"

#include <gtest/gtest.h>

#include <vector>

namespace video = platform::video;

namespace {

std::vector<int> changed_rows() {
    std::vector<std::uint8_t> flags;
    video::take_changed_rows(flags);
    std::vector<int> rows;
    for (std::size_t r = 0; r < flags.size(); ++r)
        if (flags[r] != 0) rows.push_back(static_cast<int>(r));
    return rows;
}

// A new size keeps the cells both sizes hold and blanks the rest; the
// rows written since the last look are told, a new size or page counts
// as every row.
TEST(VideoSize, KeepsWhatFitsAndTellsTheRowsWritten) {
    video::reset();
    video::put_cell(0, 1, 2, 'a', 0x1E);
    video::put_cell(0, 24, 79, 'z', 0x1E);
    EXPECT_TRUE(video::set_size(132, 43));
    EXPECT_EQ(video::columns(), 132);
    EXPECT_EQ(video::page_view(0).size(), 2u * 132 * 43);
    EXPECT_EQ(video::char_at(0, 1, 2), 'a');
    EXPECT_EQ(video::char_at(0, 24, 79), 'z');
    EXPECT_EQ(video::char_at(0, 30, 100), ' ');
    EXPECT_EQ(changed_rows().size(), 43u);

    video::put_cell(0, 5, 120, 'x', 0x07);
    video::put_cell(1, 6, 0, 'y', 0x07);  // not the active page
    video::scroll(0, 10, 0, 12, 131, 1, 0x07);
    EXPECT_EQ(changed_rows(), (std::vector<int>{5, 10, 11, 12}));
    EXPECT_TRUE(changed_rows().empty());
    video::set_active_page(1);
    EXPECT_EQ(changed_rows().size(), 43u);

    EXPECT_TRUE(video::set_size(40, 10));
    EXPECT_EQ(video::char_at(0, 1, 2), 'a');
    EXPECT_EQ(video::char_at(0, 24, 79), ' ');  // outside: no cell
    EXPECT_FALSE(video::set_size(40, 10));
    // The most a 16-bit page holds: rows give way to columns.
    video::set_size(300, 200);
    EXPECT_EQ(video::columns(), 255);
    EXPECT_EQ(video::rows(), 128);
    EXPECT_EQ(video::page_size(), (2 * 255 * 128 + 255) / 256 * 256);
    video::reset();
    EXPECT_EQ(video::page_size(), 4096);
}

}  // namespace
