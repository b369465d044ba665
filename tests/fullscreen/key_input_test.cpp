/*
 * Checks how BIOS key words become a kind and a key, and how the waiting call merges keys, a lone
 * Ctrl, Pause and the mouse into one stream of events. A test queues input on the script back end,
 * then calls wait() or poll() for one event at a time. Key events have kinds from 0 to 2 and mouse
 * events negative kinds. Time is virtual and passes through scripted delays and waiting, so the
 * double-click limits can be tested exactly. Screen state and clock are global, which is why the
 * fixtures set them up and put them back.
 */
#include "fullscreen/key_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "fullscreen/screen_service.h"
#include "fullscreen/screen_state.h"
#include "platform/clock.h"
#include "platform/host/script_backend.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "support/script_screen.h"

namespace kb = platform::keyboard;
namespace host = platform::host;
namespace clk = platform::clock;
using fullscreen::screen_call;
using Action = host::ScriptBackend::MouseAction;

namespace {

constexpr kb::ShiftState kNone{};
constexpr kb::ShiftState kShift{kb::kLeftShift, 0};
constexpr kb::ShiftState kNumShift{kb::kLeftShift | kb::kNumLock, 0};
constexpr kb::ShiftState kLeftCtrl{kb::kCtrl, kb::kLeftCtrl};
// Right Ctrl is the general Ctrl bit without the left one; there is no bit of its own here.
constexpr kb::ShiftState kRightCtrl{kb::kCtrl, 0};
constexpr kb::ShiftState kAlt{kb::kAlt, kb::kLeftAlt};

void fresh_state() {
    fullscreen::screen_state() = fullscreen::initial_screen_state();
}

// The word is the call's return value; the others are its output arguments. For mouse events key
// is the row and c the column, both counted from 1; for a poll c tells whether something was
// found.
struct Event {
    std::int16_t word, kind, key, c;
};

// The screen started without a profile on the script back end.
class KeyWait : public ::testing::Test {
  protected:
    void SetUp() override {
        script_ = qel_test::reset_with_script();
        // Turns a wait that would never end into a test failure.
        script_->on_exhausted([] { throw std::runtime_error("script ran out"); });
        fresh_state();
        // Comes after the fresh state, since the start works on that state, and it also empties
        // the table of remapped keys.
        fullscreen::start_screen_without_profile();
    }

    void TearDown() override {
        host::set_backend(nullptr);
        // The virtual clock is global and would otherwise stay in force for later tests.
        clk::use_virtual(false);
    }

    static Event wait() {
        // -99 marks an output that the call did not write.
        Event e{0, -99, -99, -99};
        e.word = screen_call(7, e.kind, e.key, e.c);
        return e;
    }
    static Event poll() {
        Event e{0, -99, -99, -99};
        // Code 21 looks once and returns, where code 7 waits.
        e.word = screen_call(21, e.kind, e.key, e.c);
        return e;
    }

    host::ScriptBackend* script_ = nullptr;
};

// --- translation --------------------------------------------------------------

TEST(KeyTranslate, KeyWordsBecomeKindAndKey) {
    struct Case {
        const char* name;
        std::uint16_t word;
        kb::ShiftState shift;
        std::int16_t kind, key;
    };
    // Kinds 0 and 2 carry the character, 2 being with Ctrl; kind 1 mostly carries the scan code.
    // Shift adds 100 for the arrows and End, so Down goes from 80 to 180, while Home, PgUp and
    // PgDn have 178, 181 and 182. With Shift and NumLock a keypad digit counts as the shifted
    // cursor key; the scan code keeps the 8 of the top row apart from it.
    const Case cases[] = {
        {"a", 0x1E61, kNone, 0, 'a'},
        {"Alt+keypad 5", 0x0005, kAlt, 0, 5},
        {"keypad 2", 0x5032, kNone, 0, '2'},
        {"Shift+keypad 2, NumLock", 0x5032, kNumShift, 1, 180},
        {"Shift+keypad 8, NumLock", 0x4838, kNumShift, 1, 172},
        {"Shift+8 of the top row", 0x0938, kShift, 0, '8'},
        {"Down", 0x5000, kNone, 1, 80},
        {"grey Down", 0x50E0, kNone, 1, 80},
        {"Shift+grey Down", 0x50E0, kShift, 1, 180},
        {"Shift+Left", 0x4B00, kShift, 1, 175},
        {"Shift+Right", 0x4DE0, kShift, 1, 177},
        {"Shift+Home", 0x4700, kShift, 1, 178},
        {"Shift+grey End", 0x4FE0, kShift, 1, 179},
        {"Shift+PgUp", 0x4900, kShift, 1, 181},
        {"Shift+PgDn", 0x5100, kShift, 1, 182},
        {"Home", 0x4700, kNone, 1, 71},
        {"Ctrl+A", 0x1E01, kLeftCtrl, 2, 1},
        {"Ctrl+Enter", 0x1C0A, kLeftCtrl, 2, 10},
        {"Enter", 0x1C0D, kNone, 1, 28},
        {"keypad Enter", 0xE00D, kNone, 1, 29},
        {"Ctrl+keypad Enter", 0xE00A, kLeftCtrl, 1, 29},
        {"Backspace", 0x0E08, kNone, 1, 14},
        {"Ctrl+Backspace", 0x0E7F, kLeftCtrl, 1, 127},
        {"Tab", 0x0F09, kNone, 1, 5},
        {"Shift+Tab", 0x0F00, kShift, 1, 15},
        {"Esc", 0x011B, kNone, 1, 1},
        {"Alt+A", 0x1E00, kAlt, 1, 30},
        {"Alt+F1", 0x6800, kAlt, 1, 104},
        {"Alt+Backspace", 0x0E00, kAlt, 1, 14},
        {"F1", 0x3B00, kNone, 1, 59},
        {"Ctrl+Space", 0x3920, kRightCtrl, 2, 32},
        {"alpha through Alt+224", 0x00E0, kAlt, 0, 224},
    };
    for (const Case& c : cases) {
        // Starts as true so that a call which fails to clear it is noticed.
        bool cancel = true;
        const fullscreen::KeyResult r = fullscreen::key_translate(c.word, c.shift, cancel);
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.key, c.key) << c.name;
        const bool ctrl = (c.shift.flags17 & kb::kCtrl) != 0;
        // Ctrl+Enter has kind 2 and sets the flag; Ctrl+keypad Enter has kind 1 and does not.
        // Ctrl+Backspace is the one key of kind 1 that sets it.
        EXPECT_EQ(cancel, (ctrl && c.kind != 1) || c.word == 0x0E7F) << c.name;
    }
}

// --- key wait -----------------------------------------------------------------

TEST_F(KeyWait, KeyComesBackAsWordKindAndKey) {
    script_->key(0x50E0, kShift);
    const Event e = wait();
    EXPECT_EQ(static_cast<std::uint16_t>(e.word), 0x50E0);
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.key, 180);
    // A key leaves the third output alone.
    EXPECT_EQ(e.c, -99);
}

TEST_F(KeyWait, RemappedKeysTranslateAsTheirNewWord) {
    ASSERT_TRUE(fullscreen::remap_add(0x3B00, 0x011B));  // F1 -> Esc
    script_->key(0x3B00);
    Event e = wait();
    // The caller gets the new word too, not the one that was typed.
    EXPECT_EQ(e.word, 0x011B);
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.key, 1);

    ASSERT_TRUE(fullscreen::remap_add(0x3B00, 0x1C0D));  // a later line for F1 wins
    script_->key(0x3B00);
    e = wait();
    EXPECT_EQ(e.key, 28);

    fullscreen::start_screen_without_profile();  // the start empties the table
    script_->key(0x3B00);
    // 59 is 3B, the scan code of F1 itself.
    EXPECT_EQ(wait().key, 59);
}

TEST_F(KeyWait, LoneCtrlBecomesAKey) {
    struct Case {
        kb::ShiftState held;
        std::int16_t key;
    };
    // Pressed and released with no key in between, Ctrl is reported on its own, with word 0
    // because no key word exists for it.
    for (const Case c : {Case{kLeftCtrl, 6}, Case{kRightCtrl, 7}}) {
        script_->modifiers(c.held);
        script_->delay(100);
        script_->modifiers(kNone);
        const Event e = wait();
        EXPECT_EQ(e.kind, 1);
        EXPECT_EQ(e.key, c.key);
        EXPECT_EQ(e.word, 0);
    }
}

TEST_F(KeyWait, KeyWhileCtrlIsHeldCancelsTheWatch) {
    script_->modifiers(kLeftCtrl);
    // Ctrl+C arrives while Ctrl is down, so the release that follows must not be reported as a
    // lone Ctrl: the second wait has to give the x.
    script_->key(0x2E03, kLeftCtrl);
    script_->modifiers(kNone);
    script_->key(0x2D78);
    Event e = wait();
    EXPECT_EQ(e.kind, 2);
    EXPECT_EQ(e.key, 3);
    e = wait();
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.key, 'x');
}

TEST_F(KeyWait, PauseBecomesKey8) {
    script_->pause_key();
    const Event e = wait();
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.key, 8);
    // The pause bit must be off again once the key has been reported.
    EXPECT_EQ(kb::shift_state().flags18 & kb::kPauseState, 0);
}

TEST_F(KeyWait, PollReturnsAtOnceWhenNothingIsPending) {
    const Event none = poll();
    EXPECT_EQ(none.c, 0);
    EXPECT_EQ(none.key, -99) << "b unchanged";
    EXPECT_EQ(none.word, 0);
    // The clock stands still, so the poll did not wait.
    EXPECT_EQ(clk::millis(), 0u);

    script_->key(0x1E61);
    const Event found = poll();
    EXPECT_EQ(found.c, 1);
    EXPECT_EQ(found.kind, 0);
    EXPECT_EQ(found.key, 'a');
}

TEST_F(KeyWait, StuffFlushAndRawKeys) {
    // Fills the buffer to its last place; each call returns 0 for success, and the next one
    // returns 1 because there is no room.
    for (int i = 0; i < kb::kBufferSize; ++i) EXPECT_EQ(fullscreen::key_stuff(0x1E, 'a' + i), 0);
    EXPECT_EQ(fullscreen::key_stuff(0x1E, 'z'), 1);

    // With 0 the call takes a key that is there already or reports none; with 1, further down, it
    // waits for the script to deliver one.
    const fullscreen::RawKey first = fullscreen::key_raw(0);
    EXPECT_TRUE(first.found);
    EXPECT_EQ(first.scan, 0x1E);
    EXPECT_EQ(first.character, 'a');

    fullscreen::key_flush();
    EXPECT_FALSE(fullscreen::key_raw(0).found);
    script_->key(0x011B);
    const fullscreen::RawKey waited = fullscreen::key_raw(1);
    EXPECT_EQ(waited.scan, 1);
    EXPECT_EQ(waited.character, 0x1B);
}

// --- mouse ----------------------------------------------------------------------

class MouseEvents : public KeyWait {
  protected:
    void SetUp() override {
        KeyWait::SetUp();
        // Starting the mouse returns the number of buttons. It needs the script back end, so the
        // base SetUp has to run first.
        ASSERT_EQ(screen_call(31, 0), 2);
        fullscreen::cursor_to(3, 5);  // text cursor at row 3, column 5 (cell 2, 4)
    }
    // The default cell is the one under the text cursor. That matters, because a press anywhere
    // else is reported as a move first.
    void click(int button = 0, int row = 2, int col = 4) {
        script_->mouse(Action::press, button, row, col);
        script_->mouse(Action::release, button, row, col);
    }
};

TEST_F(MouseEvents, StartAndSwitching) {
    EXPECT_TRUE(script_->mouse_reporting());
    std::int16_t value = 0;
    screen_call(23, 3, value);
    // Item 3 is the number of buttons, item 4 whether the mouse is switched on.
    EXPECT_EQ(value, 2);
    screen_call(23, 4, value);
    EXPECT_EQ(value, 1);

    screen_call(31, 2);
    EXPECT_FALSE(script_->mouse_reporting());
    screen_call(23, 4, value);
    EXPECT_EQ(value, 0);
    screen_call(31, 1);
    EXPECT_TRUE(script_->mouse_reporting());

    std::int16_t row = 0, col = 0;
    screen_call(31, 3, 7, 9);
    screen_call(31, 4, row, col);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(col, 9);

    // Setting the double-click time returns the old one, here the initial 250 ms.
    EXPECT_EQ(screen_call(31, 5, 400), 250);
    screen_call(31, 6, value);
    EXPECT_EQ(value, 400);
}

// The pointer moves over the whole screen after a resize, also one made
// while the mouse was off.
TEST_F(MouseEvents, ThePointerCoversAScreenThatGrew) {
    screen_call(31, 2);
    script_->resize(132, 43);
    // The key gives wait() something to return with; the resize is taken in on the way.
    script_->key(0x1C0D);
    wait();
    EXPECT_EQ(fullscreen::screen_state().columns, 132);
    screen_call(31, 1);
    std::int16_t row = 0, col = 0;
    // Both values lie outside a screen of 80 by 25, so limits kept from before the resize would
    // cut them.
    screen_call(31, 3, 40, 120);
    screen_call(31, 4, row, col);
    EXPECT_EQ(row, 40);
    EXPECT_EQ(col, 120);
}

TEST_F(MouseEvents, DoubleClickWithinTheTime) {
    click();
    script_->delay(100);
    click();
    // Two clicks 100 ms apart, within the 250, come as one event.
    const Event e = wait();
    EXPECT_EQ(e.kind, -6);
    EXPECT_EQ(e.key, 3);
    EXPECT_EQ(e.c, 5);
    EXPECT_EQ(e.word, 0);
}

TEST_F(MouseEvents, SingleClickComesWhenTheTimeHasPassed) {
    click();
    const Event e = wait();
    EXPECT_EQ(e.kind, -1);
    EXPECT_EQ(e.key, 3);
    EXPECT_EQ(e.c, 5);
    // A click is held back until no second one can join it, so it cannot be reported before 250
    // ms; the upper bound allows some slack for the polling.
    EXPECT_GE(clk::millis(), 250u);
    EXPECT_LT(clk::millis(), 350u);

    // Clicks further apart than the time are two single clicks.
    click();
    script_->delay(400);
    click();
    EXPECT_EQ(wait().kind, -1);
    EXPECT_EQ(wait().kind, -1);
}

TEST_F(MouseEvents, ZeroTimeReportsClicksAtOnce) {
    screen_call(31, 5, 0);
    click();
    EXPECT_EQ(wait().kind, -1);
    // With a time of 0 nothing is held back, so the wait takes no time at all.
    EXPECT_EQ(clk::millis(), 0u);
}

TEST_F(MouseEvents, RightClickMoveAndDrags) {
    click(1);
    Event e = wait();
    EXPECT_EQ(e.kind, -2);

    // Script cells count from 0 and events from 1: cell 10, 20 is reported as 11, 21.
    script_->mouse(Action::move, 0, 10, 20);
    e = wait();
    EXPECT_EQ(e.kind, -5);
    EXPECT_EQ(e.key, 11);
    EXPECT_EQ(e.c, 21);

    // Code 7 brings the pointer back to the text cursor first.
    script_->mouse(Action::press, 0, 2, 4);
    // Moving with the button down makes a drag, -3 for the left button and -4 for the right; the
    // position is where the pointer is now, column 6 + 1.
    script_->mouse(Action::move, 0, 2, 6);
    script_->mouse(Action::release, 0, 2, 6);
    script_->key(0x1E61);
    e = wait();
    EXPECT_EQ(e.kind, -3);
    EXPECT_EQ(e.key, 3);
    EXPECT_EQ(e.c, 7);
    EXPECT_EQ(wait().key, 'a') << "the release ends the drag quietly";

    script_->mouse(Action::press, 1, 2, 4);
    script_->mouse(Action::move, 1, 3, 4);
    EXPECT_EQ(wait().kind, -4);
}

// The pointer rests away from the text cursor and is pressed there without
// moving: first a move there, then the click there once the cursor has
// followed, never a drag from the cursor.
TEST_F(MouseEvents, PressAwayFromTheCursorMovesThenClicks) {
    for (const int button : {0, 1}) {
        SCOPED_TRACE(button);
        // The pass before left the cursor at the place of the press, where no move would be
        // reported.
        fullscreen::cursor_to(3, 5);
        script_->mouse(Action::press, button, 6, 10);
        script_->delay(50);  // the button is held a moment
        script_->mouse(Action::release, button, 6, 10);
        Event e = wait();
        EXPECT_EQ(e.kind, -5);
        EXPECT_EQ(e.key, 7);
        EXPECT_EQ(e.c, 11);
        // The click is reported at the cursor, so it needs the cursor to have followed the move.
        fullscreen::cursor_to(7, 11);  // the program moves the cursor there
        e = wait();
        EXPECT_EQ(e.kind, button == 0 ? -1 : -2);
        EXPECT_EQ(e.key, 7);
        EXPECT_EQ(e.c, 11);
    }
}

TEST_F(MouseEvents, ClickHeldBackIsNotLostToAMove) {
    click();
    // The move comes while the click still waits for a possible second one; the click has to come
    // out first, at its own place.
    script_->mouse(Action::move, 0, 5, 5);
    Event e = wait();
    EXPECT_EQ(e.kind, -1);
    EXPECT_EQ(e.key, 3);
    EXPECT_EQ(e.c, 5);
    e = wait();
    EXPECT_EQ(e.kind, -5);
    EXPECT_EQ(e.key, 6);
}

TEST_F(MouseEvents, KeysStillComeFirst) {
    click();
    script_->key(0x1E61);
    // The key overtakes the click, although the click was queued earlier, because the click is
    // still being held back.
    EXPECT_EQ(wait().key, 'a');
    EXPECT_EQ(wait().kind, -1) << "the click is still reported";
}

TEST_F(MouseEvents, ReleaseWithoutPressStopsTheMouse) {
    script_->mouse(Action::release, 0, 2, 4);
    click();
    script_->key(0x1E61);
    // The click after the stray release is swallowed, so the wait goes straight on to the key.
    EXPECT_EQ(wait().key, 'a');
    screen_call(31, 1);  // still on: nothing changes
    screen_call(31, 2);
    // Switching on works as a restart only from the off state, hence the off call before it.
    screen_call(31, 1);  // off and on again restarts the click machine
    click();
    EXPECT_EQ(wait().kind, -1);
}

TEST(MouseDriver, NoDriverMeansNoButtons) {
    auto backend = std::make_unique<host::ScriptBackend>();
    host::set_backend(std::move(backend));
    fresh_state();
    // Set just for the start call; the check below does not end the test on failure, so the
    // variable is removed in either case.
    setenv("QEL_MOUSE", "none", 1);
    EXPECT_EQ(screen_call(31, 0), 0);
    unsetenv("QEL_MOUSE");
    // Starts at -1 so that the 0 must have been written by the call.
    std::int16_t buttons = -1;
    screen_call(23, 3, buttons);
    EXPECT_EQ(buttons, 0);
    host::set_backend(nullptr);
    clk::use_virtual(false);
}

}  // namespace
