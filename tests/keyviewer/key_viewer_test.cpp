/*
 * Runs the key viewer against a scripted backend and compares the screens it leaves. A test queues
 * key words with keys(), calls jorkey::run(), then reads the snapshots taken between the keys. The
 * whole script has to be queued before the run.
 */
#include "keyviewer/key_viewer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/host/script_backend.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/video.h"

namespace {

using platform::host::ScriptBackend;
using platform::keyboard::ShiftState;

class KeyViewer : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::video::reset();
        platform::keyboard::reset();
        platform::mouse::reset();
        auto backend = std::make_unique<ScriptBackend>();
        // The backend is moved away on the next line, so the pointer is taken first; it owns
        // nothing and serves only until TearDown.
        script = backend.get();
        platform::host::set_backend(std::move(backend));
    }
    void TearDown() override { platform::host::set_backend(nullptr); }

    // Each key but the last (which ends the program) followed by a
    // snapshot of the five lines it produced.
    void keys(std::initializer_list<std::pair<std::uint16_t, ShiftState>> list) {
        // Counts down so that the last key gets no snapshot: five keys give four.
        std::size_t left = list.size();
        for (const auto& [word, state] : list) {
            script->key(word, state);
            if (--left > 0) script->snapshot();
        }
    }

    ScriptBackend* script = nullptr;
};

constexpr ShiftState kShift{0x02, 0};
constexpr std::uint16_t kEsc = 0x011B;

TEST_F(KeyViewer, ShowsWordKindAndCode) {
    // A key word holds the scan code in its high byte and the character in its low byte. The Scan
    // and hex lines show the low byte first, so 0x1C0D reads 0D1C.
    keys({{0x1C0D, {}}, {0x1E41, kShift}, {0x3B00, {}}, {kEsc, {}}, {kEsc, {}}});
    EXPECT_EQ(jorkey::run(), 0);
    const auto& shots = script->snapshots();
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_EQ(shots[0].text(1), "Keyboard scan codes:  to terminate enter Esc twice!");
    EXPECT_EQ(shots[0].text(3), "Enter Key =>");

    struct Expected {
        const char* scan;
        const char* kind;
        const char* code;
        const char* hex;
    } expected[] = {
        {"0D1C", "     1", "    28", "1C00"},  // Enter
        {"411E", "     0", "    65", "4100"},  // Shift+A
        {"003B", "     1", "    59", "3B00"},  // F1
    };
    // The fourth snapshot, taken after the first Esc, is only counted.
    for (int i = 0; i < 3; ++i) {
        const auto& s = shots[i];
        EXPECT_EQ(s.text(5), std::string("JORKEY return Scan=") + expected[i].scan) << i;
        EXPECT_EQ(s.text(6), std::string("              SKEY=") + expected[i].kind) << i;
        EXPECT_EQ(s.text(7), std::string("Char (dec)    C   =") + expected[i].code) << i;
        EXPECT_EQ(s.text(8), std::string("Char (hex)    C   =") + expected[i].hex) << i;
    }
    // rows and text() number the lines differently: text(8) is the hex line, rows[8] the character
    // line.
    EXPECT_EQ(shots[1].rows[8].substr(0, 20), "Char          C   =A");
    EXPECT_EQ(script->ends(), 1);
}

TEST_F(KeyViewer, OnlyTwoEscapesInARowEnd) {
    keys({{kEsc, {}}, {0x1E61, {}}, {kEsc, {}}, {kEsc, {}}});
    jorkey::run();
    // Esc, a, Esc, Esc: the letter breaks the pair, so the run goes on to the fourth key.
    EXPECT_EQ(script->snapshots().size(), 3u);
    EXPECT_TRUE(script->exhausted());
    EXPECT_EQ(script->ends(), 1);
}

}  // namespace
