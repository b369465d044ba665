/*
 * Runs the colour mixer from a scripted keyboard and checks the screens, palette and exit code it
 * leaves. A test queues its keys and snapshots first, then calls run(), which plays them in order;
 * only after that do screen(n) and seen(n) give what snapshot n caught, counted from 0. Expected
 * mixes come in two orders: hex() reads blue, green, red, while rgb() takes red, green, blue. The
 * last test stands apart from the sessions and checks how a word is turned into a scan delay.
 */
#include "colourmixer/colour_mixer.h"

#include <string>

#include "mixer_session.h"
#include "platform/console.h"

namespace mixer_test {
namespace {

using MainPage = MixerSession;

const platform::video::Rgb kBlack{};

TEST_F(MainPage, StartsBlackWithTheMarkerOnBlue) {
    shot();
    EXPECT_EQ(run(), 0);
    // The rows and attrs arrays count from 0, but text() and marked_rows() count screen rows from
    // 1. Blue is therefore rows[3] here and row 4 for the marker.
    const Screen& s = screen(0);
    EXPECT_EQ(s.text(2), "\xBA Tamsolt's little Color Mixer" + std::string(49, ' ') + "\xBA");
    EXPECT_EQ(s.rows[0], "\xC9" + std::string(78, '\xCD') + "\xBB");
    for (int row : {3, 7, 12}) {
        EXPECT_EQ(s.rows[row - 1], "\xCC" + std::string(78, '\xCD') + "\xB9") << row;
    }
    EXPECT_EQ(s.rows[20], "\xC8" + std::string(78, '\xCD') + "\xBC");
    EXPECT_EQ(s.rows[3].substr(2, 6), "Blue  ");
    EXPECT_EQ(s.rows[4].substr(2, 6), "Green ");
    EXPECT_EQ(s.rows[5].substr(2, 6), "Red   ");
    EXPECT_EQ(s.rows[7].substr(2, 6), "Result");
    EXPECT_EQ(hex(s), "000000");
    EXPECT_EQ(marked_rows(s, 4, 6), std::vector<int>{4});
    // Bars in blue, green and red; the yellow blocks mark value 0.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(scale_value(s, k), 0) << k;
        EXPECT_EQ(s.rows[3 + k].substr(10, 64), std::string(64, '\xDB'));
        // The check starts at column 11 because the marker block for value 0 covers column 10.
        // Indexing the literal with k picks the attribute byte of that bar.
        EXPECT_EQ(s.attrs[3 + k].substr(11, 63), std::string(63, "\x01\x02\x04"[k])) << k;
    }
    // The result swatch in entry 3, the table swatches in entries 5 to 12.
    for (int r = 8; r <= 11; ++r) EXPECT_EQ(s.attrs[r - 1].substr(10, 64), std::string(64, '\x03'));
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(s.rows[12 + p].substr(42, 32), std::string(32, '\xDB'));
        EXPECT_EQ(s.attrs[12 + p].substr(42, 32), std::string(32, static_cast<char>(5 + p)));
    }
    EXPECT_EQ(s.rows[12].substr(2, 29), "\x18/\x19      =>Switch Base Color ");
    EXPECT_EQ(s.rows[13].substr(2, 29), "\x1B/\x1A      =>Change Base Color ");
    EXPECT_EQ(s.rows[14].substr(2, 29), "PgUp/PgDn=>Change all  Colors");
    EXPECT_EQ(s.rows[19].substr(2, 29), "Esc/F3   =>Quit" + std::string(14, ' '));
    EXPECT_EQ(s.attrs[12].substr(2, 29), std::string(29, '\x0E'));
    // The palette must be read from the snapshot: the program restores it on leaving, so after
    // run() the live entries no longer hold the mix.
    EXPECT_EQ(seen(0).dac[3], kBlack);
    for (int e = 5; e <= 12; ++e) EXPECT_EQ(seen(0).dac[e], kBlack) << e;
    EXPECT_TRUE(seen(0).cursor_hidden);
    // The end puts the palette back.
    EXPECT_EQ(platform::video::dac(3), rgb(0, 42, 42));
    EXPECT_EQ(platform::video::dac(5), rgb(42, 0, 42));
    EXPECT_EQ(script->ends(), 1);
}

// A terminal of sixteen colours that does not let its palette be set is
// named once, below the frame; otherwise that row stays blank.
TEST_F(MainPage, AFixedPaletteIsSaidOnceBelowTheFrame) {
    script->fixed_palette = true;
    shot();
    repeat(kRight, 3);
    shot();
    EXPECT_EQ(run(), 0);
    const std::string note =
        "  This terminal's palette cannot be set: every mix shows in fixed colours.";
    for (const Screen& s : script->snapshots()) {
        EXPECT_EQ(s.text(23), note);
        for (int row : {22, 24, 25}) EXPECT_EQ(s.text(row), "") << row;
    }
    // Three steps of Right still count blue up to 3, so a fixed palette changes only what is
    // shown, not the mix.
    EXPECT_EQ(hex(screen(1)), "030000");
    // Two snapshots were taken, yet the question about the palette may be put only once.
    EXPECT_EQ(script->fixed_palette_asked, 1);
}

TEST_F(MainPage, APaletteThatFollowsNeedsNoNote) {
    shot();
    EXPECT_EQ(run(), 0);
    for (int row : {22, 23, 24, 25}) EXPECT_EQ(screen(0).text(row), "") << row;
}

TEST_F(MainPage, LeftAndRightWrapTheSelectedComponent) {
    // Left at 0 on blue, green and red in turn.
    keys({kLeft});
    shot();
    keys({kDown, kLeft});
    shot();
    keys({kDown, kLeft});
    shot();
    // Blue: 63 + 64 steps of Right is 63 again; one more gives 0.
    keys({kDown});
    repeat(kRight, 64);
    shot();
    // Enter steps the selected component up as Right does, taking blue from 63 to 0.
    keys({kEnter});
    shot();
    run();
    EXPECT_EQ(hex(screen(0)), "3F0000");
    EXPECT_EQ(scale_value(screen(0), 0), 63);
    EXPECT_EQ(hex(screen(1)), "3F3F00");
    EXPECT_EQ(hex(screen(2)), "3F3F3F");
    EXPECT_EQ(seen(2).dac[3], rgb(63, 63, 63));
    EXPECT_EQ(hex(screen(3)), "3F3F3F");
    EXPECT_EQ(hex(screen(4)), "003F3F");
    EXPECT_EQ(scale_value(screen(4), 0), 0);
    // The bar is back where the marker stood.
    EXPECT_EQ(screen(4).attrs[3][73], '\x01');
}

TEST_F(MainPage, UpAndDownCycleTheSelection) {
    for (int i = 0; i < 3; ++i) {
        keys({kDown});
        shot();
    }
    // Three Downs have brought the marker back to blue, so this Up has to wrap from the first
    // component to the last, row 6.
    keys({kUp});
    shot();
    run();
    // Searching all 25 rows also proves that no second marker was left behind.
    EXPECT_EQ(marked_rows(screen(0), 1, 25), std::vector<int>{5});
    EXPECT_EQ(marked_rows(screen(1), 1, 25), std::vector<int>{6});
    EXPECT_EQ(marked_rows(screen(2), 1, 25), std::vector<int>{4});
    EXPECT_EQ(marked_rows(screen(3), 1, 25), std::vector<int>{6});
}

TEST_F(MainPage, PageKeysStepEveryComponentOnItsOwn) {
    keys({kLeft, kDown});
    repeat(kRight, 10);  // (63, 10, 0)
    keys({kPgUp});
    shot();
    keys({kPgDn, kPgDn});
    shot();
    run();
    // Each component wraps without carrying into its neighbour: PgUp turns (63, 10, 0) into (0,
    // 11, 1), and two PgDn then give (62, 9, 63).
    EXPECT_EQ(hex(screen(0)), "000B01");
    EXPECT_EQ(seen(0).dac[3], rgb(1, 11, 0));
    EXPECT_EQ(hex(screen(1)), "3E093F");
    EXPECT_EQ(scale_value(screen(1), 0), 62);
    EXPECT_EQ(scale_value(screen(1), 1), 9);
    EXPECT_EQ(scale_value(screen(1), 2), 63);
}

// Fixture for the F7 and F8 tests, which need three unequal components in a known proportion. The
// mix relies on a fresh session, with blue selected and every component at 0, so it has to be
// queued first. It leaves the marker on red, the largest value.
class Dimming : public MixerSession {
  protected:
    // Blue 10, green 20, red 40.
    void mix_10_20_40() {
        repeat(kRight, 10);
        keys({kDown});
        repeat(kRight, 20);
        keys({kDown});
        repeat(kRight, 40);
    }
};

TEST_F(Dimming, KeepsTheProportionsUntilTheLeaderWraps) {
    mix_10_20_40();
    keys({kF7});
    shot();
    repeat(kF7, 39);  // red down to 0
    shot();
    keys({kF7});  // red wraps to 63, the others follow
    shot();
    keys({kF8});
    shot();
    run();
    // Red goes from 40 to 39 and the others follow: a quarter of 39 is 9.75, expected as 10, and
    // half is 19.5, expected as 19.
    EXPECT_EQ(hex(screen(0)), "0A1327");
    EXPECT_EQ(scale_value(screen(0), 1), 19);
    EXPECT_EQ(hex(screen(1)), "000000");
    // The proportions survive the pass through 0,0,0, so they cannot be worked out from the
    // current values. With red at 63, blue is 15.75, expected as 16, and green 31.5, expected as
    // 32.
    EXPECT_EQ(hex(screen(2)), "10203F");
    EXPECT_EQ(seen(2).dac[3], rgb(63, 32, 16));
    EXPECT_EQ(hex(screen(3)), "000000");
}

// From (10, 19, 39), F8 gives (10, 20, 40) along the first ratios and
// (11, 20, 40) along ratios captured anew.
TEST_F(Dimming, AnyOtherCommandCapturesNewRatios) {
    mix_10_20_40();
    // Up and Down cancel out, leaving red selected, so only the new capture can make the result
    // differ from (10, 20, 40).
    keys({kF7, kUp, kDown, kF8});
    shot();
    run();
    EXPECT_EQ(hex(screen(0)), "0B1428");
}

TEST_F(Dimming, KeysWithoutACommandKeepTheRatios) {
    mix_10_20_40();
    keys({kF7, 0x1E61, kF1, kF8});
    shot();
    run();
    // The starting mix is back exactly; a new capture would have given blue 0B, as in the test
    // before.
    EXPECT_EQ(hex(screen(0)), "0A1428");
}

TEST_F(MainPage, KeysWithoutACommandChangeNothing) {
    shot();
    keys({0x1E61, kF1, 0x4B00 | 0x34, 0x0E08});
    shot();
    run();
    EXPECT_EQ(screen(1).rows, screen(0).rows);
    EXPECT_EQ(screen(1).attrs, screen(0).attrs);
}

TEST_F(MainPage, MonochromeDisplayEndsWithTheMessage) {
    setenv("QEL_DISPLAY", "mono", 1);
    platform::video::reset();
    std::string out;
    // The sink holds a reference to the local string, so it has to be removed before the test
    // returns.
    platform::console::set_sink(
        [&](std::span<const unsigned char> bytes) { out.append(bytes.begin(), bytes.end()); });
    const int rc = run();
    platform::console::set_sink({});
    // The variable belongs to the whole process. It is cleared before the checks, so a failing
    // assertion that returns early cannot leave it set for later tests.
    unsetenv("QEL_DISPLAY");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "QELMIX: mono screen detected, program terminated!\r\n");
    EXPECT_TRUE(script->snapshots().empty());
    EXPECT_TRUE(script->exhausted());
    // No key was queued and no Escape may be supplied: the program has to end by itself.
    EXPECT_EQ(supplied_escapes, 0);
    for (int r = 0; r < 25; ++r) {
        // ASSERT stops at the first cell that is not blank instead of reporting up to 2000 of
        // them.
        for (int c = 0; c < 80; ++c) ASSERT_EQ(platform::video::char_at(0, r, c), ' ');
    }
    EXPECT_EQ(script->ends(), 1);
}

TEST(ScanDelay, TakesWholeNumbersAboveZero) {
    struct Case {
        const char* word;
        // A refused word gives 0, the same as the word "0". 2147483647 is the largest value the
        // type holds and is accepted, while 3000000000 does not fit and gives 0 rather than a
        // wrapped number.
        std::int32_t delay;
    } cases[] = {{"", 0},    {"250", 250},      {"1000", 1000},
                 {"0", 0},   {"-5", 0},         {"abc", 0},
                 {"12a", 0}, {"3000000000", 0}, {"2147483647", 2147483647}};
    for (const Case& c : cases) {
        const std::string w = c.word;
        EXPECT_EQ(qelmix::scan_delay_from(fullscreen::as_bytes(w), static_cast<int>(w.size())),
                  c.delay)
            << c.word;
    }
}

}  // namespace
}  // namespace mixer_test
