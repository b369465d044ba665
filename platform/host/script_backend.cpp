/*
 * Plays a test script in place of a terminal. The script methods queue steps, and each wait of the
 * program comes in through pump, which handles delays and hangups itself and hands the other steps
 * to deliver, to be passed on to the keyboard, the mouse or the video adapter. Waits move the
 * virtual clock instead of taking real time. Bytes for standard input sit in a queue of their own,
 * outside the order of the steps.
 */
#include "platform/host/script_backend.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/host/key_notation.h"
#include "platform/mouse.h"
#include "platform/video.h"

namespace platform::host {

ScriptBackend::ScriptBackend() {
    clock::use_virtual(true);
    exhausted_ = [] {
        std::fputs("script ended while the program waits for input\n", stderr);
        // _Exit runs no atexit handlers or static destructors, so the process stops right at the
        // wait with status 3.
        std::_Exit(3);
    };
}

void ScriptBackend::key(std::uint16_t word, keyboard::ShiftState state) {
    steps_.push_back(Key{word, state});
}
bool ScriptBackend::keys(std::string_view notation) {
    // The whole notation is decoded before the first key is queued, so a malformed one adds no
    // steps at all.
    const auto events = keys_from_notation(notation);
    if (!events) return false;
    for (const KeyEvent& k : *events) key(k.word, k.state);
    return true;
}

void ScriptBackend::modifiers(keyboard::ShiftState live) {
    steps_.push_back(Modifiers{live});
}
void ScriptBackend::pause_key() {
    steps_.push_back(Pause{});
}
void ScriptBackend::mouse(MouseAction action, int button, int row, int col) {
    steps_.push_back(Mouse{action, button, row, col});
}
void ScriptBackend::delay(int ms) {
    // pump relies on a positive count: a negative one would turn into a huge unsigned advance of
    // the clock.
    if (ms > 0) steps_.push_back(Delay{ms});
}
void ScriptBackend::input_byte(int byte) {
    input_.push_back(byte);
}
void ScriptBackend::start_size(int columns, int rows) {
    start_columns_ = columns;
    start_rows_ = rows;
}
void ScriptBackend::resize(int columns, int rows) {
    steps_.push_back(Resize{columns, rows});
}
void ScriptBackend::snapshot() {
    steps_.push_back(Snapshot{});
}
void ScriptBackend::hangup() {
    steps_.push_back(Hangup{});
}

std::string ScriptBackend::Screen::text(int r) const {
    if (r < 1 || r > static_cast<int>(rows.size())) return {};
    std::string t = rows[r - 1];
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
    // is erased.
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

namespace {

// As on a terminal, the adapter takes a size the program can use.
void take_size(int columns, int rows) {
    if (video::fits(columns, rows)) video::set_size(columns, rows);
}

}  // namespace

void ScriptBackend::start_screen() {
    up_ = true;
    ++starts_;
    take_size(start_columns_, start_rows_);
}
void ScriptBackend::end_screen() {
    up_ = false;
    ++ends_;
}
void ScriptBackend::suspend() {
    up_ = false;
}
// Neither counts a start nor applies the start size again, so a size set by a resize step outlasts
// a child program.
void ScriptBackend::resume() {
    up_ = true;
}

int ScriptBackend::read_input_byte() {
    // As on the terminal, standard input without bytes of its own takes the
    // next key of the script and its character is the byte.
    if (input_.empty()) return steps_.empty() && !keyboard::peek() ? -1 : keyboard::read() & 0xFF;
    const int byte = input_.front();
    input_.pop_front();
    return byte;
}

void ScriptBackend::console_output(std::span<const unsigned char> bytes) {
    console_.append(bytes.begin(), bytes.end());
    for (unsigned char b : bytes) video::teletype(b);
}

bool ScriptBackend::deliver(const Step& step) {
    struct Visitor {
        // False when the buffer has no room; pump then leaves the key at the front of the script.
        bool operator()(const Key& k) const { return keyboard::push(k.word, k.state); }
        bool operator()(const Modifiers& m) const {
            keyboard::set_live_state(m.live);
            return true;
        }
        bool operator()(const Pause&) const {
            keyboard::set_pause();
            return true;
        }
        bool operator()(const Mouse& m) const {
            switch (m.action) {
                case MouseAction::press:
                    mouse::host_press(m.button, m.row, m.col);
                    break;
                case MouseAction::release:
                    mouse::host_release(m.button, m.row, m.col);
                    break;
                case MouseAction::move:
                    mouse::host_move(m.row, m.col);
                    break;
            }
            return true;
        }
        // pump deals with delays and hangups before it calls deliver; these overloads are here
        // because std::visit needs one for every alternative.
        bool operator()(const Delay&) const { return false; }
        bool operator()(const Snapshot&) const { return true; }
        bool operator()(const Hangup&) const { return true; }
        bool operator()(const Resize& r) const {
            take_size(r.columns, r.rows);
            return true;
        }
    };
    // Taken outside the visitor, which has no access to snapshots_. Rows are stored from index 0,
    // while Screen::text counts them from 1.
    if (std::holds_alternative<Snapshot>(step)) {
        Screen screen;
        const int page = video::active_page();
        screen.rows.resize(static_cast<std::size_t>(video::rows()));
        screen.attrs.resize(screen.rows.size());
        for (int r = 0; r < video::rows(); ++r) {
            for (int c = 0; c < video::columns(); ++c) {
                screen.rows[r] += static_cast<char>(video::char_at(page, r, c));
                screen.attrs[r] += static_cast<char>(video::attr_at(page, r, c));
            }
        }
        screen.cursor_row = video::cursor(page).row;
        screen.cursor_col = video::cursor(page).col;
        screen.cursor_hidden = video::cursor_shape().hidden();
        snapshots_.push_back(std::move(screen));
    }
    return std::visit(Visitor{}, step);
}

bool ScriptBackend::pump(int timeout_ms) {
    present();
    // Runs before the script is looked at, so steps the handler adds can be taken in by this same
    // wait.
    if (on_wait_) on_wait_();
    for (;;) {
        if (steps_.empty()) {
            if (timeout_ms < 0) {
                // A handler set by a test may return; the endless wait then ends with nothing
                // arrived.
                exhausted_();
                return false;
            }
            clock::advance(static_cast<std::uint64_t>(timeout_ms));
            return false;
        }
        if (auto* d = std::get_if<Delay>(&steps_.front())) {
            // A poll uses up no time, so it neither shortens the delay nor reaches the steps
            // behind it.
            if (timeout_ms == 0) return false;
            // With a delay of 100, a wait of 30 advances the clock by 30, leaves 70 and returns
            // false; an endless wait then uses the 70 and goes on to the next step.
            const int used = timeout_ms < 0 ? d->ms : std::min(d->ms, timeout_ms);
            clock::advance(static_cast<std::uint64_t>(used));
            d->ms -= used;
            if (d->ms == 0) steps_.pop_front();
            if (timeout_ms > 0) return false;
            continue;
        }
        if (std::holds_alternative<Hangup>(steps_.front())) {
            // Emptied before the hook runs, so a wait inside the hook finds the script run out and
            // no later step is delivered.
            steps_.clear();
            run_termination_hook();
            exhausted_();
            return false;
        }
        // A key that does not fit the full buffer waits for the next pump.
        if (!deliver(steps_.front())) return false;
        steps_.pop_front();
        return true;
    }
}

}  // namespace platform::host
