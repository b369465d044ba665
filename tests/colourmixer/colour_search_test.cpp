/*
 * Exercises two ways of finding a colour: a scan that steps through the colours by itself, and a
 * menu that offers eight candidates around a centre. Apart from the direct check of the step
 * function, a test first queues keys and snapshots, then run() plays the whole script, and the
 * assertions read what the snapshots saw. A snapshot therefore shows the state at its place among
 * the keys, and nothing can be read before run() has returned.
 */
#include "colourmixer/colour_search.h"

#include <string>
#include <vector>

#include "mixer_session.h"

namespace mixer_test {
namespace {

using qelmix::Colour;

// The selected component counts fastest; one that passes 63 returns to 0 and carries into the next
// in the ring blue, green, red, blue. From {63, 9, 63} with red selected, red wraps, its carry
// wraps blue too, and green goes from 9 to 10.
TEST(ScanStep, CountsLikeAnOdometerFromTheSelectedComponent) {
    struct Case {
        Colour from;  // blue, green, red
        int selected;
        Colour to;
    } cases[] = {
        {{0, 0, 0}, qelmix::kBlue, {1, 0, 0}},   {{63, 0, 0}, qelmix::kBlue, {0, 1, 0}},
        {{63, 63, 0}, qelmix::kBlue, {0, 0, 1}}, {{63, 63, 63}, qelmix::kBlue, {0, 0, 0}},
        {{0, 63, 5}, qelmix::kGreen, {0, 0, 6}}, {{7, 0, 63}, qelmix::kRed, {8, 0, 0}},
        {{63, 9, 63}, qelmix::kRed, {0, 10, 0}},
    };
    for (const Case& c : cases) {
        Colour colour = c.from;
        qelmix::scan_step(colour, c.selected);
        EXPECT_EQ(colour, c.to) << c.from[0] << ' ' << c.from[1] << ' ' << c.from[2];
    }
}

using Scanning = MixerSession;

TEST_F(Scanning, StepsUntilAKeyAndUsesTheKeyUp) {
    keys({kLeft, kF5});  // (63, 0, 0), blue selected
    shot();              // taken by the first look for a key
    keys({kEsc});        // stops the scan, not the program
    shot();
    keys({kRight});
    shot();
    EXPECT_EQ(run(), 0);
    // The digits run blue, green, red. One step from blue 63 wraps it to 0 and carries into green.
    EXPECT_EQ(hex(screen(0)), "000100");
    EXPECT_EQ(seen(0).dac[3], rgb(0, 1, 0));
    EXPECT_EQ(scale_value(screen(0), 0), 0);
    EXPECT_EQ(scale_value(screen(0), 1), 1);
    // The scan had made one more step before it looked again and found the Esc.
    EXPECT_EQ(hex(screen(1)), "010100");
    EXPECT_EQ(hex(screen(2)), "020100");
    // One supplied Esc ended the program, so the queued one was spent on the scan alone.
    EXPECT_EQ(supplied_escapes, 1);
}

class BadDelay : public MixerSession, public testing::WithParamInterface<const char*> {};

TEST_P(BadDelay, ScansWithoutWaiting) {
    keys({kF5});
    shot();
    shot();
    keys({kEsc});
    run({GetParam()});
    EXPECT_EQ(hex(screen(0)), "010000");
    EXPECT_EQ(hex(screen(1)), "020000");
    // The virtual clock has not moved although the scan has made two steps.
    EXPECT_EQ(seen(1).ms, 0u);
}

INSTANTIATE_TEST_SUITE_P(Words, BadDelay, testing::Values("-5", "0", "soon", "9x"));

// With a delay of 1000 ms a colour a second; a key at 2.5 s stops the scan
// at once, after three colours.
TEST_F(Scanning, KeepsThePaceOfTheDelay) {
    keys({kF5});
    script->at(2500, [](MixerBackend& b) {
        b.key(kEsc);
        b.snapshot();
    });
    run({"1000"});
    ASSERT_EQ(script->snapshots().size(), 1u);
    EXPECT_EQ(hex(screen(0)), "030000");
    // The upper bound lies well before 3000 ms, when the running delay would have ended, so the
    // key must cut the wait short.
    EXPECT_GE(seen(0).ms, 2500u);
    EXPECT_LT(seen(0).ms, 2550u);
}

TEST_F(Scanning, ShowsEachColourForTheWholeDelay) {
    keys({kF5});
    for (int i = 0; i < 300; ++i) shot();
    keys({kEsc});
    run({"1000"});
    ASSERT_EQ(script->snapshots().size(), 300u);
    // At the turn of a second the old and the new colour meet.
    for (std::size_t i = 0; i < 300; ++i) {
        if (seen(i).ms % 1000 == 0) continue;
        // The first step comes at time 0, hence the 1: at 1500 ms the division gives 1 and blue
        // must be 2.
        const int step = static_cast<int>(seen(i).ms / 1000) + 1;
        ASSERT_EQ(seen(i).dac[3], rgb(0, 0, step)) << seen(i).ms;
    }
    // Guards the loop above against passing on snapshots that all fell within the first colour.
    EXPECT_GT(seen(299).ms, 2000u);
}

class MenuSearch : public MixerSession {
  protected:
    static std::vector<std::string> candidates(const Screen& s) {
        std::vector<std::string> out;
        for (int p = 0; p < 8; ++p) out.push_back(table_hex(s, p));
        return out;
    }
};

// The position's bits pick the raised components: 1 for blue, 2 for green, 4 for red. Position 3
// is thus 101000, blue and green at 16.
const std::vector<std::string> kFirstLevel = {"000000", "100000", "001000", "101000",
                                              "000010", "100010", "001010", "101010"};

TEST_F(MenuSearch, NarrowsDownAndGoesBackExactly) {
    keys({kF6});
    shot();
    keys({kLeft});  // nothing at level 0
    shot();
    keys({kUp, kRight});  // candidate 8
    shot();
    keys({kLeft});
    shot();
    // Enter goes down a level as Right does, so Esc quits with 16, 16, 16 as the centre.
    keys({kEnter, kEsc});
    shot();
    EXPECT_EQ(run(), 0);

    const Screen& first = screen(0);
    EXPECT_EQ(candidates(first), kFirstLevel);
    // Palette entries 5 to 12 hold the candidates in table order, so entry 9 is position 4, red
    // alone.
    EXPECT_EQ(seen(0).dac[5], rgb(0, 0, 0));
    EXPECT_EQ(seen(0).dac[6], rgb(0, 0, 16));
    EXPECT_EQ(seen(0).dac[9], rgb(16, 0, 0));
    EXPECT_EQ(seen(0).dac[12], rgb(16, 16, 16));
    EXPECT_EQ(marked_rows(first, 13, 20), std::vector<int>{13});
    EXPECT_EQ(first.rows[12].substr(2, 29), "\x18/\x19      =>Switch Menu Color ");
    EXPECT_EQ(first.rows[13].substr(2, 29), "\x1A        =>Select Menu Color ");
    EXPECT_EQ(first.rows[14].substr(2, 29), "\x1B        =>Previous Menu     ");
    EXPECT_EQ(first.rows[15].substr(2, 29), "Esc/F3   =>Quit Menu         ");
    EXPECT_EQ(screen(1).rows, first.rows);

    const Screen& second = screen(2);
    EXPECT_EQ(hex(second), "101010");
    EXPECT_EQ(seen(2).dac[3], rgb(16, 16, 16));
    EXPECT_EQ(scale_value(second, 2), 16);
    // The step has halved to 8, giving 16 - 8 = 08 and 16 + 8 = 18 in hexadecimal.
    EXPECT_EQ(table_hex(second, 0), "080808");
    EXPECT_EQ(table_hex(second, 1), "180808");
    EXPECT_EQ(table_hex(second, 7), "181818");
    EXPECT_EQ(marked_rows(second, 13, 20), std::vector<int>{20});

    EXPECT_EQ(candidates(screen(3)), kFirstLevel);
    EXPECT_EQ(hex(screen(3)), "000000");
    // Going back marks the candidate that was chosen there, not the first row.
    EXPECT_EQ(marked_rows(screen(3), 13, 20), std::vector<int>{20});
    for (int e = 5; e <= 12; ++e) EXPECT_EQ(seen(3).dac[e], seen(0).dac[e]) << e;

    // Quitting keeps the centre as the mixed colour and clears the table.
    const Screen& back = screen(4);
    EXPECT_EQ(hex(back), "101010");
    EXPECT_EQ(scale_value(back, 0), 16);
    EXPECT_TRUE(marked_rows(back, 13, 20).empty());
    EXPECT_EQ(table_hex(back, 0), "      ");
    EXPECT_EQ(back.rows[12].substr(2, 29), "\x18/\x19      =>Switch Base Color ");
    for (int e = 5; e <= 12; ++e) EXPECT_EQ(seen(4).dac[e], rgb(0, 0, 0)) << e;
}

TEST_F(MenuSearch, SixLevelsDeepAndBackOverTheLastStep) {
    keys({kF6, kUp});
    repeat(kRight, 6);  // centres 16, 24, 28, 30, 31, 32
    shot();
    keys({kRight});  // no seventh level
    shot();
    keys({kLeft});
    shot();
    run();
    EXPECT_EQ(hex(screen(0)), "202020");
    // At the deepest level no step is left, so all eight candidates equal the centre.
    EXPECT_EQ(candidates(screen(0)), std::vector<std::string>(8, "202020"));
    EXPECT_EQ(screen(1).rows, screen(0).rows);
    // The level built from the step of 1 offers the centre and one above.
    EXPECT_EQ(hex(screen(2)), "1F1F1F");
    EXPECT_EQ(table_hex(screen(2), 0), "1F1F1F");
    EXPECT_EQ(table_hex(screen(2), 1), "201F1F");
    EXPECT_EQ(table_hex(screen(2), 7), "202020");
}

TEST_F(MenuSearch, CandidatesStayInsideTheRange) {
    // Left at 0 wraps a component to 63, and Down moves on to the next component.
    keys({kLeft, kDown, kLeft, kDown, kLeft, kF6});  // white
    shot();
    run();
    // Down from 63 by 16 is 47, 2F; upwards the value is held at 63, 3F.
    EXPECT_EQ(table_hex(screen(0), 0), "2F2F2F");
    EXPECT_EQ(table_hex(screen(0), 7), "3F3F3F");
    EXPECT_EQ(table_hex(screen(0), 1), "3F2F2F");
}

}  // namespace
}  // namespace mixer_test
