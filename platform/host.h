// The host back end behind the virtual adapter, keyboard and mouse: the
// terminal for real use, a script for tests. Everything the programs see of
// the outside world while their screen is up goes through one back end.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace platform::host {

class Backend {
  public:
    virtual ~Backend() = default;

    // Screen start and end: raw mode and the alternate screen, and the
    // terminal given back exactly as found.
    virtual void start_screen() = 0;
    virtual void end_screen() = 0;
    // Around a child program: the terminal as found, then the screen again.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual bool screen_up() const = 0;

    // Draws the active page if anything changed since the last drawing.
    virtual void present() = 0;
    // Takes in pending input, feeding the keyboard and the mouse; waits up
    // to `timeout_ms` for some (-1: as long as it takes) after presenting.
    // Returns whether anything arrived.
    virtual bool pump(int timeout_ms) = 0;
    // Takes in what has already arrived, without waiting: the keys a user
    // typed ahead. Returns whether anything came.
    virtual bool take_typed_ahead() { return pump(0); }
    virtual void bell() = 0;
    // The next byte of standard input, -1 at its end.
    virtual int read_input_byte() = 0;
    // Mouse reports from the terminal, only while the program's mouse is on.
    virtual void set_mouse_reporting(bool on) = 0;
    // Standard output while the screen is up.
    virtual void console_output(std::span<const unsigned char> bytes) = 0;
    // Whether palette changes cannot show while the screen is up: sixteen
    // fixed colours, the terminal not having answered for its palette.
    // Waits briefly for the terminal's answers to the start-up questions.
    virtual bool palette_fixed() { return false; }
};

// The back end in use: the terminal unless a test installed another.
Backend& backend();
void set_backend(std::unique_ptr<Backend> backend);

// What a program keeps when it is ended from outside (SIGHUP, SIGTERM,
// SIGINT, a terminal that went away) or by a fatal error: the hook writes
// it, once, before the process ends. The terminal back end runs it at the
// program's next wait for input, with the terminal already given back; a
// program that does not come to a wait in time, or one that crashed, has it
// run from the signal handler as a last attempt.
using TerminationHook = void (*)();
void on_termination(TerminationHook hook);
// Runs the hook unless it has run or is running; false then, or when there
// is none.
bool run_termination_hook();

// Ends the program on an error it cannot go on from: the hook keeps what it
// keeps, the terminal is given back, and only then is `report` written to
// standard output, so that the user still sees it once the program is
// gone; the process ends with `code`.
[[noreturn]] void end_with_report(std::span<const unsigned char> report, int code);

}  // namespace platform::host
