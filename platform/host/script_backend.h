// The back end for tests: keys, modifier changes, mouse events and delays
// come from a script in order, time is the virtual clock, and what the
// program shows stays in the virtual adapter for the test to read.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/host.h"
#include "platform/keyboard.h"

namespace platform::host {

class ScriptBackend : public Backend {
  public:
    ScriptBackend();

    // The script. Each step is taken in by one pump, in order; a delay is
    // used up by waits of the program, so timing is deterministic.
    void key(std::uint16_t word, keyboard::ShiftState state = {});
    // Keys in the notation of key_notation.h; false when it is malformed.
    bool keys(std::string_view notation);
    void modifiers(keyboard::ShiftState live);
    void pause_key();
    enum class MouseAction { press, release, move };
    void mouse(MouseAction action, int button, int row, int col);  // 0-based cell
    void delay(int ms);
    void input_byte(int byte);  // for reads of standard input
    // The terminal's size when the screen starts (80x25 unless set), and a
    // change of it as a step, as a window resized by its user.
    void start_size(int columns, int rows);
    void resize(int columns, int rows);
    // Records the active page when the program has taken in every step
    // before it, i.e. when it waits for the next one.
    void snapshot();
    // The terminal goes away here: the termination hook runs as it would at
    // a wait on the terminal, then the script counts as run out.
    void hangup();

    struct Screen {
        std::vector<std::string> rows;  // code page 437 bytes, one a screen row
        std::vector<std::string> attrs;
        int cursor_row = 0, cursor_col = 0;
        bool cursor_hidden = false;
        // The text of row r (1-based), without trailing blanks.
        std::string text(int r) const;
    };
    const std::vector<Screen>& snapshots() const { return snapshots_; }

    // What happens when the program waits for input after the script ran
    // out; by default the process ends with a message.
    void on_exhausted(std::function<void()> handler) { exhausted_ = std::move(handler); }
    bool exhausted() const { return steps_.empty(); }
    std::size_t steps_left() const { return steps_.size(); }
    // Called at every wait of the program, before the next step is taken in.
    void on_wait(std::function<void()> handler) { on_wait_ = std::move(handler); }

    int bells() const { return bells_; }
    int presents() const { return presents_; }
    int starts() const { return starts_; }
    int ends() const { return ends_; }
    bool mouse_reporting() const { return mouse_reporting_; }
    const std::string& console_text() const { return console_; }

    void start_screen() override;
    void end_screen() override;
    void suspend() override;
    void resume() override;
    bool screen_up() const override { return up_; }
    void present() override { ++presents_; }
    bool pump(int timeout_ms) override;
    // The script's keys are typed when the program asks for them, never ahead.
    bool take_typed_ahead() override { return false; }
    void bell() override { ++bells_; }
    int read_input_byte() override;
    void set_mouse_reporting(bool on) override { mouse_reporting_ = on; }
    void console_output(std::span<const unsigned char> bytes) override;

  private:
    struct Key {
        std::uint16_t word;
        keyboard::ShiftState state;
    };
    struct Modifiers {
        keyboard::ShiftState live;
    };
    struct Pause {};
    struct Mouse {
        MouseAction action;
        int button, row, col;
    };
    struct Delay {
        int ms;
    };
    struct Snapshot {};
    struct Hangup {};
    struct Resize {
        int columns, rows;
    };
    using Step = std::variant<Key, Modifiers, Pause, Mouse, Delay, Snapshot, Hangup, Resize>;

    bool deliver(const Step& step);

    std::deque<Step> steps_;
    std::deque<int> input_;
    std::function<void()> exhausted_;
    std::function<void()> on_wait_;
    bool up_ = false;
    bool mouse_reporting_ = false;
    int start_columns_ = 80, start_rows_ = 25;
    int bells_ = 0, presents_ = 0, starts_ = 0, ends_ = 0;
    std::string console_;
    std::vector<Screen> snapshots_;
};

}  // namespace platform::host
