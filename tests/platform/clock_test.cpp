/*
 * Checks the millisecond and tick counts, on a virtual clock that the test moves by hand and on
 * the real one.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace clk = platform::clock;

namespace {

class VirtualClock : public ::testing::Test {
  protected:
    void SetUp() override { clk::use_virtual(true); }
    void TearDown() override { clk::use_virtual(false); }
};

TEST_F(VirtualClock, MovesOnlyWhenTold) {
    EXPECT_EQ(clk::millis(), 0u);
    EXPECT_EQ(clk::ticks(), 0u);
    clk::advance(1000);
    EXPECT_EQ(clk::millis(), 1000u);
    EXPECT_EQ(clk::ticks(), 18u);  // 18.2 ticks a second
    // Sleeping moves the virtual clock too: 1055 ms at 18.2 ticks a second is 19.2, cut to 19.
    clk::sleep_ms(55);
    EXPECT_EQ(clk::millis(), 1055u);
    EXPECT_EQ(clk::ticks(), 19u);
}

TEST_F(VirtualClock, TicksRunOverAtMidnight) {
    clk::advance(86'400'000 - 1);
    EXPECT_EQ(clk::ticks(), 0x1800B0u - 1);
    // The last millisecond of the day wraps the ticks to 0, while millis runs on.
    clk::advance(1);
    EXPECT_EQ(clk::ticks(), 0u);
    EXPECT_EQ(clk::millis(), 86'400'000u);
}

TEST(RealClock, StaysWithinADayAndNeverGoesBack) {
    EXPECT_LT(clk::ticks(), 0x1800B0u);
    const auto before = clk::millis();
    clk::sleep_ms(20);
    EXPECT_GE(clk::millis(), before + 20);
    clk::advance(1'000'000);  // ignored outside the virtual clock
    EXPECT_LT(clk::millis(), before + 1'000'000);
}

}  // namespace
