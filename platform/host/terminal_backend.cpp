#include "platform/host/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "platform/clock.h"
#include "platform/host/terminal_input.h"
#include "platform/host/terminal_output.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/signals.h"
#include "platform/video.h"

namespace platform::host {
namespace {

// The kitty keyboard flags we ask for: disambiguate, event types, all keys
// as escape codes, associated text. Modifier keys then arrive on their own,
// which makes lone Ctrl taps and Pause real keys.
constexpr int kKittyFlags = 1 | 2 | 8 | 16;
constexpr int kEscapeTimeoutMs = 25;
constexpr int kReplyTimeoutMs = 150;
constexpr std::uint64_t kFrameMs = 40;

// What the signal handlers need to give the terminal back; plain data, so
// that the handlers stay async-signal-safe. `active` while the screen is
// up; `lent` while a child has the terminal, which an end gives back in
// full whatever the child left it in.
struct Restore {
    int fd = -1;
    volatile std::sig_atomic_t active = false;
    volatile std::sig_atomic_t lent = false;
    termios saved{};
    char sequence[200] = {};
    std::size_t length = 0;
};
Restore g_restore;
// Signals that the main loop must act on: 'r' resize, 'c' continued, 't'
// a request to end.
int g_signal_pipe[2] = {-1, -1};

// Also from the background, where setting the modes would stop the process.
void put_terminal_back() {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    [[maybe_unused]] ssize_t n = ::write(g_restore.fd, g_restore.sequence, g_restore.length);
    tcsetattr(g_restore.fd, TCSAFLUSH, &g_restore.saved);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The screen's modes undone, as a stop needs.
void restore_terminal() {
    if (!g_restore.active) return;
    g_restore.active = false;
    put_terminal_back();
}

// The terminal given back for good, also after a child had it.
void give_back_terminal() {
    if (!g_restore.active && !g_restore.lent) return;
    g_restore.active = false;
    g_restore.lent = false;
    put_terminal_back();
}

void tell_main_loop(char byte) {
    const int saved = errno;
    [[maybe_unused]] ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
    errno = saved;
}

void wake_for_end() {
    tell_main_loop('t');
}

void on_resize(int) {
    tell_main_loop('r');
}

// A stop gives the terminal back first, as the shell expects it; the main
// loop takes it again when the program continues.
void on_stop(int) {
    const int saved = errno;
    restore_terminal();
    raise(SIGSTOP);
    errno = saved;
}

void on_continue(int) {
    tell_main_loop('c');
}

bool is_linux_console(const char* term) {
    return term != nullptr && std::strncmp(term, "linux", 5) == 0;
}

void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    signals::take_ending_signals({give_back_terminal, wake_for_end});
    if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        const std::pair<int, void (*)(int)> handlers[] = {
            {SIGWINCH, on_resize}, {SIGCONT, on_continue}, {SIGTSTP, on_stop}};
        for (const auto& [sig, handler] : handlers) {
            struct sigaction old {};
            // A stop that the parent chose to ignore stays ignored.
            if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
            struct sigaction sa {};
            sa.sa_handler = handler;
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = SA_RESTART;
            signals::install(sig, sa);
        }
    }
    std::atexit(give_back_terminal);
}

class TerminalBackend : public Backend {
  public:
    TerminalBackend()
        : linux_console_(is_linux_console(std::getenv("TERM"))),
          renderer_(Renderer::detect(std::getenv("COLORTERM"), std::getenv("TERM")), true,
                    linux_console_) {
        // With 256 colours too the palette shows every mix exactly where
        // the terminal answers for it.
        const ColourMode mode = Renderer::detect(std::getenv("COLORTERM"), std::getenv("TERM"));
        if (mode == ColourMode::ansi16 && linux_console_) {
            renderer_.set_palette_control(PaletteControl::linux_console);
        } else if (mode != ColourMode::truecolor) {
            palette_query_ = true;
        }
    }

    void start_screen() override;
    void end_screen() override;
    void suspend() override;
    void resume() override { enter(); }
    bool screen_up() const override { return up_; }
    void present() override;
    bool pump(int timeout_ms) override;
    void bell() override;
    int read_input_byte() override;
    void set_mouse_reporting(bool on) override;
    void console_output(std::span<const unsigned char> bytes) override;
    bool palette_fixed() override;

  private:
    bool open_terminal();
    void enter();
    void leave();
    void send(std::string_view bytes);
    bool read_some(int timeout_ms);
    void lose_terminal();
    void end_if_asked();
    bool apply(const std::vector<InputEvent>& events);
    bool refill();
    void take_signals();
    void retake_terminal();
    void arm_restore();
    void store_undo();
    void query_terminal();
    void take_answer(const ReplyEvent& r);
    void check_size();
    void draw_size_notice();

    bool linux_console_;
    int fd_ = -1;
    bool up_ = false;
    bool kitty_ = false;
    bool mouse_on_ = false;
    bool too_small_ = false;
    int cols_ = 80, rows_ = 25;
    std::uint64_t drawn_generation_ = 0;
    std::uint64_t presented_at_ = 0;
    bool palette_query_ = false;  // asked whether OSC 4 sets the palette
    bool awaiting_answers_ = false;
    bool kitty_offered_ = false;
    termios saved_{};
    termios raw_{};
    InputDecoder decoder_;
    Renderer renderer_;
    // Decoded keys the BIOS buffer has no room for yet, and those held while
    // the terminal is too small to show what they would act on.
    std::deque<KeyEvent> pending_;
};

bool TerminalBackend::open_terminal() {
    if (fd_ >= 0) return true;
    fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    return fd_ >= 0 && tcgetattr(fd_, &saved_) == 0;
}

void TerminalBackend::send(std::string_view bytes) {
    // Once the program is to end, the terminal is the shell's again.
    while (!bytes.empty() && !signals::end_signal()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            lose_terminal();
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// A terminal that hung up or closed under the program: nothing can be shown
// or read any more, so the program ends as on a hangup.
void TerminalBackend::lose_terminal() {
    g_restore.active = false;
    g_restore.lent = false;
    signals::ask_end(SIGHUP);
}

// At a wait: a request to end is carried out here, where the program's
// state is whole, with the terminal given back before the hook writes.
void TerminalBackend::end_if_asked() {
    if (!signals::end_signal()) return;
    up_ = false;
    signals::end_now();
}

void TerminalBackend::start_screen() {
    if (!open_terminal()) {
        std::fputs("This program needs a terminal.\n", stderr);
        std::exit(1);
    }
    install_handlers();
    enter();
}

void TerminalBackend::end_screen() {
    leave();
}

void TerminalBackend::enter() {
    // Once the program is to end, the terminal stays the shell's.
    if (up_ || signals::end_signal()) return;
    termios raw = saved_;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_ = raw;

    g_restore.fd = fd_;
    g_restore.saved = saved_;
    arm_restore();
    tcsetattr(fd_, TCSAFLUSH, &raw);
    up_ = true;
    send(screen_sequence());
    query_terminal();
    if (mouse_on_) send("\x1b[?1003h\x1b[?1006h");
    renderer_.invalidate();
    drawn_generation_ = 0;
    check_size();
}

// What undoes the screen set-up as it stands, ready for a signal handler.
void TerminalBackend::arm_restore() {
    store_undo();
    g_restore.active = true;
}

void TerminalBackend::store_undo() {
    const std::string undo =
        restore_sequence({linux_console_, kitty_, renderer_.palette_control()});
    g_restore.active = false;
    g_restore.lent = false;
    const std::size_t n = std::min(undo.size(), sizeof g_restore.sequence);
    std::memcpy(g_restore.sequence, undo.data(), n);
    g_restore.length = n;
}

// A child may leave the terminal in any state, or be ended with the
// program: an end while it has the terminal gives it back in full.
void TerminalBackend::suspend() {
    if (!up_) return;
    leave();
    store_undo();
    g_restore.lent = true;
}

void TerminalBackend::leave() {
    if (!up_) return;
    // Answers still on their way would land in the shell's input.
    for (int waited = 0; awaiting_answers_ && waited < kReplyTimeoutMs; waited += 10) {
        read_some(10);
    }
    awaiting_answers_ = false;
    present();
    send(std::string_view(g_restore.sequence, g_restore.length));
    tcsetattr(fd_, TCSAFLUSH, &saved_);
    g_restore.active = false;
    up_ = false;
    kitty_ = false;
    decoder_.set_kitty(false);
}

// Asks whether the terminal speaks the kitty keyboard protocol and, with
// sixteen colours, whether it answers for its palette. The answers come
// in as input whenever they arrive, so a terminal that never answers
// costs nothing; the device attributes answer marks their end.
void TerminalBackend::query_terminal() {
    send(palette_query_ ? "\x1b[?u\x1b]4;1;?\x1b\\\x1b[c" : "\x1b[?u\x1b[c");
    awaiting_answers_ = true;
    kitty_offered_ = false;
}

bool TerminalBackend::palette_fixed() {
    for (int waited = 0; up_ && awaiting_answers_ && waited < kReplyTimeoutMs; waited += 10) {
        read_some(10);
    }
    return up_ && renderer_.mode() == ColourMode::ansi16 &&
           renderer_.palette_control() == PaletteControl::none;
}

void TerminalBackend::take_answer(const ReplyEvent& r) {
    switch (r.kind) {
        case ReplyEvent::kitty_flags:
            kitty_offered_ = awaiting_answers_;
            return;
        case ReplyEvent::palette:
            if (!palette_query_ || renderer_.palette_control() == PaletteControl::osc4) return;
            renderer_.set_palette_control(PaletteControl::osc4);
            renderer_.invalidate();
            drawn_generation_ = 0;
            arm_restore();
            return;
        case ReplyEvent::device_attributes:
            if (!awaiting_answers_) return;
            awaiting_answers_ = false;
            if (!kitty_offered_ || kitty_) return;
            kitty_ = true;
            decoder_.set_kitty(true);
            send("\x1b[>" + std::to_string(kKittyFlags) + "u");
            arm_restore();
            return;
        default:
            return;
    }
}

void TerminalBackend::check_size() {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        cols_ = ws.ws_col;
        rows_ = ws.ws_row;
    }
    // The window's size is the user's: a program never asks to change it.
    // The adapter takes it where the program can use it.
    const bool small = !video::fits(cols_, rows_);
    if (!small) video::set_size(cols_, rows_);
    renderer_.invalidate();
    too_small_ = small;
    drawn_generation_ = 0;
}

void TerminalBackend::draw_size_notice() {
    char text[120];
    std::snprintf(text, sizeof text,
                  "\x1b[0m\x1b[2J\x1b[H\x1b[?25hThis program needs a terminal of %dx%d; "
                  "this one is %dx%d.",
                  video::least_columns(), video::least_rows(), cols_, rows_);
    send(text);
}

void TerminalBackend::present() {
    if (!up_ || signals::end_signal()) return;
    presented_at_ = clock::millis();
    const std::uint64_t generation = video::generation();
    if (generation == drawn_generation_) return;
    if (too_small_) {
        draw_size_notice();
    } else {
        send(renderer_.render(capture_frame()));
    }
    drawn_generation_ = generation;
}

bool TerminalBackend::apply(const std::vector<InputEvent>& events) {
    struct Visitor {
        TerminalBackend& self;
        void operator()(const KeyEvent& k) const { self.pending_.push_back(k); }
        void operator()(const ModifierEvent& m) const { keyboard::set_live_state(m.live); }
        void operator()(const PauseEvent&) const { keyboard::set_pause(); }
        void operator()(const MouseEvent& m) const {
            const int button = m.button == 2 ? mouse::kRight : m.button == 0 ? mouse::kLeft : -1;
            switch (m.kind) {
                case MouseEvent::press:
                    // A click on a screen that is not shown means nothing.
                    if (button >= 0 && !self.too_small_) mouse::host_press(button, m.row, m.col);
                    break;
                case MouseEvent::release:
                    if (button >= 0) mouse::host_release(button, m.row, m.col);
                    break;
                case MouseEvent::move:
                    mouse::host_move(m.row, m.col);
                    break;
            }
        }
        void operator()(const ReplyEvent& r) const { self.take_answer(r); }
    };
    for (const InputEvent& e : events) std::visit(Visitor{*this}, e);
    return !events.empty();
}

// Moves waiting keys into the BIOS buffer as far as it has room; true when
// any moved.
bool TerminalBackend::refill() {
    bool moved = false;
    while (!too_small_ && !pending_.empty() &&
           keyboard::push(pending_.front().word, pending_.front().state)) {
        pending_.pop_front();
        moved = true;
    }
    return moved;
}

void TerminalBackend::take_signals() {
    char bytes[16];
    bool resized = false, continued = false;
    for (ssize_t n; (n = ::read(g_signal_pipe[0], bytes, sizeof bytes)) > 0;) {
        for (ssize_t i = 0; i < n; ++i) {
            resized = resized || bytes[i] == 'r';
            continued = continued || bytes[i] == 'c';
        }
    }
    if (continued) retake_terminal();
    if (resized || continued) {
        check_size();
        present();
    }
}

// After a stop and a continue: the shell has had the terminal, so it is
// taken again from the start; the screen is drawn whole.
void TerminalBackend::retake_terminal() {
    if (!up_) return;
    if (g_restore.active) {
        tcsetattr(fd_, TCSANOW, &raw_);  // stopped without giving the terminal back
        renderer_.invalidate();
        return;
    }
    up_ = false;
    kitty_ = false;
    decoder_.set_kitty(false);
    enter();
}

// Reads what the terminal has within the timeout; false when nothing came.
bool TerminalBackend::read_some(int timeout_ms) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
    const int n = poll(p, g_signal_pipe[0] >= 0 ? 2 : 1, timeout_ms);
    if (n <= 0) return false;
    if (g_signal_pipe[0] >= 0 && (p[1].revents & POLLIN)) take_signals();
    if (p[0].revents & (POLLERR | POLLNVAL)) lose_terminal();
    if (!(p[0].revents & (POLLIN | POLLHUP))) return false;
    unsigned char buf[512];
    const ssize_t got = ::read(fd_, buf, sizeof buf);
    // End of input or an error other than an interruption: the terminal is gone.
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) lose_terminal();
    if (got <= 0) return false;
    bool any = apply(decoder_.feed({buf, static_cast<std::size_t>(got)}));
    while (decoder_.waiting()) {
        pollfd more{fd_, POLLIN, 0};
        if (poll(&more, 1, kEscapeTimeoutMs) <= 0) {
            any = apply(decoder_.timeout()) || any;
            break;
        }
        const ssize_t extra = ::read(fd_, buf, sizeof buf);
        if (extra <= 0) break;
        any = apply(decoder_.feed({buf, static_cast<std::size_t>(extra)})) || any;
    }
    return any;
}

// While keys typed ahead are waiting, the program goes on without drawing
// (over a slow link a burst of keys costs one drawing, not one per key), but
// never for longer than a frame time, so a stream of mouse moves still shows.
bool TerminalBackend::pump(int timeout_ms) {
    end_if_asked();
    if (!up_) return false;
    bool got = read_some(0);
    got = refill() || got;
    end_if_asked();
    if (!got || clock::millis() - presented_at_ >= kFrameMs) present();
    if (got || timeout_ms == 0) return got;
    got = read_some(timeout_ms < 0 ? -1 : timeout_ms);
    end_if_asked();
    return refill() || got;
}

void TerminalBackend::bell() {
    present();
    if (up_) send("\a");
}

int TerminalBackend::read_input_byte() {
    if (!up_) {
        unsigned char b;
        return ::read(0, &b, 1) == 1 ? b : -1;
    }
    // A key arrives as a whole sequence of bytes: the next key is taken in
    // and its character is the byte, so no rest of a sequence is left over
    // to be read as keys of its own.
    return keyboard::read() & 0xFF;
}

void TerminalBackend::set_mouse_reporting(bool on) {
    mouse_on_ = on;
    if (up_) send(on ? "\x1b[?1003h\x1b[?1006h" : "\x1b[?1003l\x1b[?1006l");
}

void TerminalBackend::console_output(std::span<const unsigned char> bytes) {
    for (unsigned char b : bytes) video::teletype(b);
}

}  // namespace

std::string_view screen_sequence() {
    // modifyOtherKeys level 2 tells Ctrl-I and Ctrl-M from Tab and Enter; a
    // terminal without it keeps level 1. The keypad in application mode
    // sends its Enter as ESC O M, never as a bare CR or LF (tmux, screen).
    return "\x1b[?1049h\x1b[?7l\x1b[?1036s\x1b[?1036h\x1b[>4;1m\x1b[>4;2m\x1b=\x1b[2J";
}

std::string restore_sequence(const TerminalModes& modes) {
    std::string undo = modes.kitty ? "\x1b[<u" : "";
    undo += "\x1b[?1003l\x1b[?1006l\x1b[>4;0m\x1b>\x1b[0m";
    undo += modes.linux_console ? "\x1b[?0c" : "\x1b[0 q";
    undo += Renderer::palette_reset(modes.palette);
    undo += "\x1b[?25h\x1b[?7h\x1b[?1036r\x1b[?1049l";
    return undo;
}

Frame capture_frame() {
    Frame f;
    f.columns = video::columns();
    f.rows = video::rows();
    const auto page = video::page_view(video::active_page());
    f.cells.assign(page.begin(), page.end());
    video::take_changed_rows(f.changed_rows);
    for (int i = 0; i < 16; ++i) f.colours[i] = video::shown_colour(i);
    f.blink = video::blink();
    const video::Position at = video::cursor(video::active_page());
    f.cursor_row = at.row;
    f.cursor_col = at.col;
    const video::CursorShape shape = video::cursor_shape();
    f.cursor_visible = !shape.hidden();
    f.cursor_block = shape.start < 4;
    return f;
}

std::unique_ptr<Backend> make_terminal_backend() {
    return std::make_unique<TerminalBackend>();
}

}  // namespace platform::host
