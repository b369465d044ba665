#include "fullscreen/key_input.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include "fullscreen/screen_service.h"
#include "fullscreen/screen_state.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/video.h"

namespace fullscreen {
namespace {

namespace kb = platform::keyboard;
namespace mouse = platform::mouse;
namespace video = platform::video;

constexpr int kPixelsPerCell = 8;
// The clock's count starts again from 0 after this many ticks, one day at about 18.2 a second.
constexpr std::uint32_t kTicksPerDay = 0x1800B0;
constexpr int kCtrlWatchPollMs = 10;

// Cancelled means that a key was pressed along with Ctrl, so letting go of Ctrl reports nothing.
enum CtrlWatch { kWatchIdle = 0, kWatchLeft = 1, kWatchRight = 2, kWatchCancelled = 3 };

// Library codes of kind 1.
constexpr std::int16_t kKeyLeftCtrl = 6;
constexpr std::int16_t kKeyRightCtrl = 7;
constexpr std::int16_t kKeyPause = 8;

bool shift_held(kb::ShiftState s) {
    return (s.flags17 & (kb::kLeftShift | kb::kRightShift)) != 0;
}
bool ctrl_held(kb::ShiftState s) {
    return (s.flags17 & kb::kCtrl) != 0;
}

// Scan codes of the keypad arrows and of the keys that Shift turns into
// library codes.
constexpr int kScanUp = 72, kScanLeft = 75, kScanRight = 77, kScanDown = 80;
constexpr int kScanBackspace = 14;
constexpr int kGreyPrefix = 0xE0;
constexpr int kKeypadEnter = 29;

bool is_arrow_scan(int scan) {
    return scan == kScanUp || scan == kScanLeft || scan == kScanRight || scan == kScanDown;
}

// The digit that the keypad arrow with this scan code types under NumLock.
int keypad_digit(int scan) {
    switch (scan) {
        case kScanDown:
            return '2';
        case kScanLeft:
            return '4';
        case kScanRight:
            return '6';
        case kScanUp:
            return '8';
        default:
            return -1;
    }
}

// The arrows pass through unchanged, as key_translate has already added 100 to theirs.
int shifted_navigation(int key) {
    switch (key) {
        case 71:
            return 178;  // Home
        case 73:
            return 181;  // PgUp
        case 79:
            return 179;  // End
        case 81:
            return 182;  // PgDn
        default:
            return key;
    }
}

// --- software cursor --------------------------------------------------------

bool soft_cursor_intact(const ScreenState& s) {
    return video::char_at(s.active_page, s.soft_cursor_row, s.soft_cursor_col) ==
               s.soft_cursor_char &&
           video::attr_at(s.active_page, s.soft_cursor_row, s.soft_cursor_col) ==
               s.soft_cursor_drawn_attr;
}

// --- mouse --------------------------------------------------------------------

// Next click state for each state (rows) and event (left press, right
// press, left release, right release, move); state 0 is a dead end.
constexpr int kClickNext[12][5] = {
    {0, 0, 0, 0, 0},   {2, 3, 0, 0, 5}, {0, 4, 6, 0, 7}, {4, 0, 0, 8, 9},
    {0, 0, 10, 11, 4}, {2, 3, 0, 0, 5}, {2, 3, 0, 0, 5}, {0, 4, 1, 0, 7},
    {2, 3, 0, 0, 5},   {4, 0, 0, 1, 9}, {4, 0, 0, 1, 9}, {0, 4, 1, 0, 7},
};
// Action on entering a state: 1 click, 2 right click, 3 left drag, 4 right
// drag, 5 move.
constexpr int kClickAction[12] = {0, 0, 0, 0, 0, 5, 1, 3, 2, 4, 0, 0};

constexpr int kEventMove = 5;
// The state a move leads to from a state without a button held.
constexpr int kRestMoved = 5;

struct MouseReport {
    bool activity = false;
    int kind = 0;  // 0: nothing to report
    int row = 0, col = 0;
};

int pointer_row() {
    return mouse::pointer_y() / kPixelsPerCell + 1;
}
int pointer_col() {
    return mouse::pointer_x() / kPixelsPerCell + 1;
}

// At 18.2 ticks a second, 9 ticks give 90000 / 182 = 494 ms. A count below `since` is taken as one
// passage of midnight.
std::int32_t elapsed_ms(std::uint32_t since) {
    const std::uint32_t now = platform::clock::ticks();
    const std::uint64_t diff = now >= since ? now - since : now + kTicksPerDay - since;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(diff * 10000 / 182, INT32_MAX));
}

// State 1 is at rest with no button down. Setting it is also the way out of state 0, which no
// event leaves.
void restart_clicks(MouseState& m) {
    m.click_state = 1;
    m.clicks = 0;
    m.deferred_kind = 0;
}

// The driver's news since the last look, one event at a time: presses
// first, then releases (left before right), then whether the pointer has
// left the text cursor's cell. With no button held, a pointer away from the
// cursor moves it first: a terminal's pointer rests where the user left it,
// so a press there is a click there, never a drag from the cursor.
int next_mouse_event(const ScreenState& s) {
    const video::Position at = video::cursor(s.active_page);
    const bool away = pointer_row() != at.row + 1 || pointer_col() != at.col + 1;
    if (away && kClickNext[s.mouse.click_state][kEventMove - 1] == kRestMoved) return kEventMove;
    // With presses looked at first, a press and release that both fell between two looks still
    // pass through the states as a click.
    if (mouse::presses(mouse::kLeft).count > 0) return 1;
    if (mouse::presses(mouse::kRight).count > 0) return 2;
    if (mouse::releases(mouse::kLeft).count > 0) return 3;
    if (mouse::releases(mouse::kRight).count > 0) return 4;
    return away ? kEventMove : 0;
}

MouseReport held_click(MouseState& m) {
    m.clicks = 0;
    return {true, -1, m.click_row, m.click_col};
}

// Takes at most one event and reports the entered state's action negated, with -6 for a double
// click. A left press and release go from state 1 to 2 to 6, whose action 1 is a click; a move
// while the button is down goes from 2 to 7 instead, a left drag reported as -3. A result with
// activity but kind 0 means that the state advanced with nothing to tell the caller yet.
MouseReport run_click_machine(ScreenState& s) {
    MouseState& m = s.mouse;
    if (m.deferred_kind != 0) {
        const MouseReport r{true, m.deferred_kind, m.deferred_row, m.deferred_col};
        m.deferred_kind = 0;
        return r;
    }
    // Checked before any new event, so that a second click coming too late starts a count of its
    // own instead of completing a double click.
    if (m.clicks == 1 && elapsed_ms(m.first_click_tick) >= m.double_click_ms) return held_click(m);
    if (m.click_state == 0) return {};
    const int event = next_mouse_event(s);
    if (event == 0) return {};
    m.click_state = kClickNext[m.click_state][event - 1];
    const int action = kClickAction[m.click_state];
    const int row = pointer_row(), col = pointer_col();
    if (action == 0) return {true};
    if (action == 1) {
        // Without a double-click time there is nothing to wait for, and the click is reported at
        // once.
        if (m.double_click_ms <= 0) return {true, -1, row, col};
        if (++m.clicks == 2) {
            m.clicks = 0;
            return {true, -6, row, col};
        }
        // The first click is held back with its own cell, since the pointer may have moved by the
        // time it is reported.
        m.first_click_tick = platform::clock::ticks();
        m.click_row = row;
        m.click_col = col;
        return {true};
    }
    if (m.clicks == 1) {
        // The held-back click goes first, so that no click is lost.
        m.deferred_kind = -action;
        m.deferred_row = row;
        m.deferred_col = col;
        return held_click(m);
    }
    return {true, -action, row, col};
}

// The pointer moves over the whole screen, whatever its size.
void set_mouse_range(const ScreenState& s) {
    mouse::set_range(0, kPixelsPerCell * (s.columns - 1), 0, kPixelsPerCell * (s.rows - 1));
}

std::int16_t mouse_start(ScreenState& s) {
    MouseState& m = s.mouse;
    // The driver reports 0 when there is none; 0xFFFF and counts above 2
    // count as two buttons.
    const int reported = mouse::driver_reset();
    const int buttons = reported == 0 ? 0 : reported == 1 ? 1 : 2;
    m.buttons = buttons;
    if (buttons == 0) {
        if (m.on) platform::host::backend().set_mouse_reporting(false);
        m.on = false;
        return 0;
    }
    restart_clicks(m);
    set_mouse_range(s);
    mouse::hide_pointer();
    mouse::enable();
    m.on = true;
    platform::host::backend().set_mouse_reporting(true);
    return static_cast<std::int16_t>(buttons);
}

// A field of four bytes or more gets the far pointer, 00 00 00 B8 for segment 0xB800; a shorter
// one gets the segment as a number.
void give_video_buffer(const ScreenState& s, Arg& b) {
    const std::uint16_t segment = s.colour != 0 ? 0xB800 : 0xB000;
    const Buf field = b.field();
    if (field.size() >= 4) {
        // A far pointer as it lies in memory: offset word, then segment word.
        field[0] = 0;
        field[1] = 0;
        field[2] = static_cast<Byte>(segment & 0xFF);
        field[3] = static_cast<Byte>(segment >> 8);
    } else {
        b.set(segment);
    }
}

// --- key wait -----------------------------------------------------------------

// Stands in for the timer handler: the pause state becomes the pause flag.
void poll_pause(ScreenState& s) {
    // Clearing the keyboard's state after copying it to the flag makes one pause count once. The
    // flag stays set until key_wait reports it, even if a waiting key is delivered first.
    if ((kb::shift_state().flags18 & kb::kPauseState) == 0) return;
    kb::clear_pause();
    s.pause_flag = true;
}

// One look of the lone-Ctrl watch; the key to report, or 0.
std::int16_t watch_ctrl(ScreenState& s, kb::ShiftState shift) {
    // While Ctrl is down this just notes which one; the report comes at the first look after its
    // release. A cancelled watch stays so until then, however many looks pass.
    if (ctrl_held(shift)) {
        if (s.ctrl_watch == kWatchCancelled) return 0;
        if ((shift.flags18 & kb::kLeftCtrl) != 0) {
            s.ctrl_watch = kWatchLeft;
        } else if (s.ctrl_watch == kWatchIdle) {
            s.ctrl_watch = kWatchRight;
        }
        return 0;
    }
    // Idle and cancelled both give 0 here, and any release makes the watch ready for the next
    // press.
    const std::int16_t key = s.ctrl_watch == kWatchLeft    ? kKeyLeftCtrl
                             : s.ctrl_watch == kWatchRight ? kKeyRightCtrl
                                                           : 0;
    s.ctrl_watch = kWatchIdle;
    return key;
}

// How long the wait may sleep in the back end before it has to look again.
int sleep_timeout(const ScreenState& s) {
    const MouseState& m = s.mouse;
    if (m.on && m.clicks == 1 && m.double_click_ms > 0) {
        // Sleeps no longer than the held click has left: with a limit of 500 ms and 3 ticks gone
        // (164 ms), 336 ms. The minimum of 1 keeps an expired limit from becoming 0 or the
        // negative value used below for no limit.
        return std::max(1, m.double_click_ms - elapsed_ms(m.first_click_tick));
    }
    // A lone Ctrl is recognised by reading the shift state again after its release, so the wait
    // must wake by itself to look.
    if (s.ctrl_watch == kWatchLeft || s.ctrl_watch == kWatchRight) return kCtrlWatchPollMs;
    return -1;
}

// Takes the software cursor off the screen before the caller acts on the key. The result is the
// key's word after remapping, or 0 for the pause and lone Ctrl reports.
std::int16_t deliver_key(ScreenState& s, KeyResult r, std::uint16_t word, Arg& kind, Arg& key) {
    kind.set(r.kind);
    key.set(r.key);
    soft_cursor_write_back(s.soft_cursor_attr);
    return static_cast<std::int16_t>(word);
}

}  // namespace

namespace {

std::function<void()>& resize_handler() {
    static std::function<void()> handler;
    return handler;
}

// The adapter took the terminal's new size: the screen's geometry follows
// it and the program draws its screen again.
void follow_size(ScreenState& s) {
    if (video::columns() == s.columns && video::rows() == s.rows) return;
    s.soft_cursor_shown = false;  // its cell may be gone, and is drawn anew
    s.columns = video::columns();
    s.rows = video::rows();
    s.page_size = video::page_size();
    s.window_rows = s.rows;
    s.window_columns = s.columns;
    s.window_left = std::min(s.window_left, s.columns - 1);
    s.window_right = std::min(s.window_right, s.columns - 1);
    if (s.mouse.buttons > 0) set_mouse_range(s);
    if (resize_handler()) resize_handler()();
    soft_cursor_show();
}

}  // namespace

std::function<void()> set_resize_handler(std::function<void()> handler) {
    return std::exchange(resize_handler(), std::move(handler));
}

// Draws the cursor by recolouring the cell under the text cursor, and remembers the character and
// both attributes so that the cell can be restored. Calling it again with the cursor unmoved and
// its cell untouched changes nothing; otherwise the old cell is restored first.
void soft_cursor_show() {
    ScreenState& s = screen_state();
    if (s.cursor_type != 3) return;
    const int page = s.active_page;
    const video::Position at = video::cursor(page);
    if (s.soft_cursor_shown) {
        if (at.row == s.soft_cursor_row && at.col == s.soft_cursor_col && soft_cursor_intact(s)) {
            return;
        }
        soft_cursor_write_back(s.soft_cursor_attr);
    }
    const Byte ch = video::char_at(page, at.row, at.col);
    const Byte attr = video::attr_at(page, at.row, at.col);
    s.attribute = attr;
    Byte shown = swap_nibbles(attr);
    // The table's first five attributes are paired with the five after them: a cell in colour k is
    // shown in colour k + 5. An attribute not among the first five keeps the swapped nibbles.
    for (int k = 0; k < 5; ++k) {
        if (s.colour_table[k] == attr) {
            shown = s.colour_table[k + 5];
            break;
        }
    }
    video::put_cell(page, at.row, at.col, ch, shown);
    s.soft_cursor_shown = true;
    s.soft_cursor_char = ch;
    s.soft_cursor_attr = attr;
    s.soft_cursor_drawn_attr = shown;
    s.soft_cursor_row = at.row;
    s.soft_cursor_col = at.col;
}

void soft_cursor_write_back(Byte attr) {
    ScreenState& s = screen_state();
    if (!s.soft_cursor_shown) return;
    s.soft_cursor_shown = false;
    // A cell written over since the cursor was drawn keeps what it got.
    if (!soft_cursor_intact(s)) return;
    video::put_cell(s.active_page, s.soft_cursor_row, s.soft_cursor_col, s.soft_cursor_char, attr);
}

// Tells keys that share a character apart by scan code and shift state. `cancel_ctrl_watch` is set
// when the word was typed with Ctrl, so that releasing Ctrl is not reported as a key as well.
KeyResult key_translate(std::uint16_t word, kb::ShiftState state, bool& cancel_ctrl_watch) {
    cancel_ctrl_watch = false;
    int ch = word & 0xFF;
    const int scan = word >> 8;
    const bool shift = shift_held(state);
    const bool ctrl = ctrl_held(state);

    // Shift with NumLock on still gives the shifted arrows.
    if (shift && ch == keypad_digit(scan)) ch = 0;

    if (ch >= 1 && ch <= 31) {
        // A control character without a scan code belongs to no key, so it is passed on as a plain
        // character.
        if (scan == 0) return {kKindChar, static_cast<std::int16_t>(ch)};
        // Scan 50 is M, the last of the letter keys. Ctrl+M, scan 50 with character 13, becomes
        // control key 13, while Enter, scan 28 with the same character, goes on to be special key
        // 28.
        if (ctrl && scan <= 50) {
            cancel_ctrl_watch = true;
            return {kKindCtrl, static_cast<std::int16_t>(ch)};
        }
    }
    // The separate cursor keys carry 0xE0 as their character; as 0 they are treated like those of
    // the keypad. With scan 0, 0xE0 is an ordinary character and stays.
    if (ch == kGreyPrefix && scan != 0) ch = 0;
    if (ch == 127 && scan == kScanBackspace) {
        cancel_ctrl_watch = true;
        return {kKindSpecial, 127};
    }

    // Unless a case below changes it, the scan code itself is the key: Esc gives 1 and Backspace
    // 14.
    KeyResult r{kKindSpecial, static_cast<std::int16_t>(scan)};
    switch (ch) {
        case 27:
        case 8:
            break;
        case 0:
            if (shift && is_arrow_scan(scan)) r.key = static_cast<std::int16_t>(scan + 100);
            break;
        case 9:
            // Shift+Tab comes with character 0 and so keeps its scan code 15, which sets it apart
            // from Tab.
            r.key = 5;
            break;
        case 10:
        case 13:
            if (scan == kGreyPrefix) r.key = kKeypadEnter;
            break;
        default:
            r = {kKindChar, static_cast<std::int16_t>(ch)};
    }
    if (ctrl && r.kind == kKindChar) {
        r.kind = kKindCtrl;
        cancel_ctrl_watch = true;
    }
    if (shift && r.kind == kKindSpecial)
        r.key = static_cast<std::int16_t>(shifted_navigation(r.key));
    return r;
}

std::int16_t key_wait(bool poll, Arg kind, Arg key, Arg c) {
    ScreenState& s = screen_state();
    const bool with_mouse = s.mouse.on && s.mouse.buttons > 0;
    if (poll) c.set(1);
    if (!poll && with_mouse) {
        const video::Position at = video::cursor(s.active_page);
        mouse::set_pointer(kPixelsPerCell * at.col, kPixelsPerCell * at.row);
    }
    soft_cursor_show();
    // A click held back by a poll stays counted until its time has passed.
    if (with_mouse && s.mouse.clicks == 0) s.mouse.first_click_tick = platform::clock::ticks();

    for (;;) {
        // A look at the keys may take in a new size as well.
        follow_size(s);
        const bool waiting = kb::peek().has_value();
        follow_size(s);
        poll_pause(s);
        const kb::ShiftState shift = kb::shift_state();
        kind.set(kKindSpecial);
        if (waiting) {
            const std::uint16_t word = remap_lookup(kb::read());
            bool cancel = false;
            const KeyResult r = key_translate(word, shift, cancel);
            if (cancel || ctrl_held(shift)) s.ctrl_watch = kWatchCancelled;
            return deliver_key(s, r, word, kind, key);
        }
        if (s.pause_flag) {
            s.pause_flag = false;
            return deliver_key(s, {kKindSpecial, kKeyPause}, 0, kind, key);
        }
        if (const std::int16_t ctrl_key = watch_ctrl(s, shift); ctrl_key != 0) {
            return deliver_key(s, {kKindSpecial, ctrl_key}, 0, kind, key);
        }
        bool activity = false;
        if (with_mouse) {
            const MouseReport r = run_click_machine(s);
            if (r.kind != 0) {
                kind.set(r.kind);
                key.set(r.row);
                c.set(r.col);
                return 0;
            }
            activity = r.activity;
        }
        if (activity) continue;
        if (poll) {
            c.set(0);
            return 0;
        }
        platform::host::backend().pump(sleep_timeout(s));
    }
}

// Functions 1 to 4 do nothing unless an earlier mouse_start found buttons. Unknown functions
// return -1.
std::int16_t mouse_call(Arg function, Arg b, Arg c) {
    ScreenState& s = screen_state();
    MouseState& m = s.mouse;
    switch (function.get()) {
        case 0:
            return mouse_start(s);
        case 1:
            if (m.buttons > 0 && !m.on) {
                mouse::enable();
                m.on = true;
                // Whatever click was half done when the mouse was switched off is forgotten.
                restart_clicks(m);
                platform::host::backend().set_mouse_reporting(true);
            }
            return 0;
        case 2:
            if (m.buttons > 0 && m.on) {
                mouse::disable();
                m.on = false;
                platform::host::backend().set_mouse_reporting(false);
            }
            return 0;
        case 3:
            if (m.buttons > 0) {
                // Cells count from 1 here: column 10 becomes pixel 72, which pointer_col turns
                // back into 10.
                mouse::set_pointer(kPixelsPerCell * (c.get() - 1), kPixelsPerCell * (b.get() - 1));
            }
            return 0;
        case 4:
            if (m.buttons > 0) {
                b.set(pointer_row());
                c.set(pointer_col());
            }
            return 0;
        case 5: {
            const std::int32_t previous = m.double_click_ms;
            // Sets the double-click time in milliseconds and returns the previous one; 0 or less
            // turns double clicks off.
            m.double_click_ms = b.get();
            return static_cast<std::int16_t>(previous);
        }
        case 6:
            b.set(m.double_click_ms);
            return 0;
        case 7:
            give_video_buffer(s, b);
            c.set(s.desqview ? 1 : 0);
            return 0;
        case 8:
            b.set(s.window_rows);
            c.set(s.window_columns);
            return 0;
        default:
            return -1;
    }
}

void mouse_start_if_wanted() {
    ScreenState& s = screen_state();
    if (s.mouse_wanted != 0 && s.variant != Variant::qelmix) mouse_start(s);
}

void key_flush() {
    kb::flush();
}

// Bypasses remapping, key_translate and the software cursor. With `wait` 0 and no key waiting, the
// result is an empty RawKey; otherwise the word is split into scan code and character.
RawKey key_raw(int wait) {
    if (wait == 0 && !kb::peek()) return {};
    const std::uint16_t word = kb::read();
    return {true, word >> 8, word & 0xFF};
}

// Packs the scan code above the character, so 28 and 13 make 0x1C0D; higher bits of either are
// dropped. Returns 0 when the keyboard took the word and 1 when it did not.
int key_stuff(int scan, int character) {
    const auto word = static_cast<std::uint16_t>(((scan & 0xFF) << 8) | (character & 0xFF));
    return kb::stuff(word) ? 0 : 1;
}

}  // namespace fullscreen
