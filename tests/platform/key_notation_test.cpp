/*
 * Checks how keys_from_notation turns plain characters and names in angle brackets into a list of
 * keys, each with a BIOS word and shift flags. Single keys are compared in full, then a mixed
 * string for order and count, and malformed strings must give no value.
 */
#include "platform/host/key_notation.h"

#include <gtest/gtest.h>

namespace platform::host {
namespace {

using keyboard::kAlt;
using keyboard::kCtrl;
using keyboard::kLeftShift;

TEST(KeyNotation, NamedKeysAndTextBecomeBiosWords) {
    // The high byte is the scan code and the low byte the character: A is 0x1E41, scan code 0x1E
    // with ASCII 0x41.
    struct Case {
        const char* notation;
        std::uint16_t word;
        std::uint8_t flags17;
    } cases[] = {
        {"<F10>", 0x4400, 0},           {"<f1>", 0x3B00, 0},
        {"<s-up>", 0x48E0, kLeftShift}, {"<c-x>", 0x2D18, kCtrl},
        {"<a-b>", 0x3000, kAlt},        {"A", 0x1E41, kLeftShift},
        {"<enter>", 0x1C0D, 0},         {"<c-enter>", 0x1C0A, kCtrl},
        {"<esc>", 0x011B, 0},           {"<s-tab>", 0x0F00, kLeftShift},
        {"<c-right>", 0x74E0, kCtrl},   {"<lt>", 0x333C, kLeftShift},
        {"<space>", 0x3920, 0},
    };
    for (const Case& c : cases) {
        const auto keys = keys_from_notation(c.notation);
        ASSERT_TRUE(keys.has_value()) << c.notation;
        ASSERT_EQ(keys->size(), 1u) << c.notation;
        EXPECT_EQ(keys->front().word, c.word) << c.notation;
        // The mask leaves other bits of flags17 out of the comparison.
        EXPECT_EQ(keys->front().state.flags17 & (kLeftShift | kCtrl | kAlt), c.flags17)
            << c.notation;
    }
}

TEST(KeyNotation, SequencesAndMalformedNotation) {
    const auto keys = keys_from_notation("ab<right><esc>1");
    ASSERT_TRUE(keys.has_value());
    ASSERT_EQ(keys->size(), 5u);
    EXPECT_EQ((*keys)[2].word, 0x4DE0);
    EXPECT_EQ((*keys)[3].word, 0x011B);
    EXPECT_EQ((*keys)[4].word, 0x0231);
    // An unknown name or an unclosed bracket is refused, not typed as text.
    EXPECT_FALSE(keys_from_notation("<nope>").has_value());
    EXPECT_FALSE(keys_from_notation("<up").has_value());
}

}  // namespace
}  // namespace platform::host
