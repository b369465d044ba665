/*
 * Checks that a fixed-size slot table hands out rising indices, answers -1 when full and reuses
 * the last returned index first. A taken index finds its slot only once the handle is set.
 */
#include "fullscreen/slot_table.h"

#include <gtest/gtest.h>

namespace fullscreen {
namespace {

struct TestSlot {
    int handle = -1;
};

TEST(SlotTable, HandsOutEverySlotOnceAndTakesTheLastFreedFirst) {
    SlotTable<TestSlot, 3> t;
    EXPECT_EQ(t.take_slot(), 0);
    EXPECT_EQ(t.take_slot(), 1);
    EXPECT_EQ(t.take_slot(), 2);
    EXPECT_EQ(t.take_slot(), -1);
    t.give_back(1);
    t.give_back(0);
    EXPECT_EQ(t.take_slot(), 0);
    EXPECT_EQ(t.take_slot(), 1);
    EXPECT_EQ(t.take_slot(), -1);
}

TEST(SlotTable, OnlyAnOpenSlotAnswersToItsNumber) {
    SlotTable<TestSlot, 2> t;
    const int i = t.take_slot();
    EXPECT_EQ(t.slot_of(i), nullptr);  // taken, but not yet open
    t[i].handle = 7;
    EXPECT_EQ(t.slot_of(i), &t[i]);
    for (const int bad : {-1, 2, 1000}) EXPECT_EQ(t.slot_of(bad), nullptr) << bad;
    // Giving a slot back resets its handle to -1, which is what makes the old number stop
    // answering.
    t.give_back(i);
    EXPECT_EQ(t[i].handle, -1);
    EXPECT_EQ(t.slot_of(i), nullptr);  // a stale number
}

}  // namespace
}  // namespace fullscreen
