#include "platform/signals.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "platform/host.h"

namespace platform::signals {
namespace {

// How long a request to end waits for the program to come to a wait.
constexpr unsigned kGraceSeconds = 3;
// How long the hook may take to write, from a wait or from a handler,
// before the process ends regardless.
constexpr unsigned kWriteSeconds = 30;

// How a signal ends the process.
enum class Handling {
    request,       // ends at the next wait
    from_outside,  // a request when another process sent it, else nothing
    alarm,         // the grace alarm, or a request when none is pending
    fatal,         // ends at once
};

struct Ending {
    int sig;
    Handling handling;
    bool always;  // taken even when the process started with it ignored
};

constexpr Ending kEndings[] = {
    {SIGHUP, Handling::request, true},        {SIGINT, Handling::request, true},
    {SIGTERM, Handling::request, true},       {SIGALRM, Handling::alarm, true},
    {SIGUSR1, Handling::request, false},      {SIGUSR2, Handling::request, false},
    {SIGVTALRM, Handling::request, false},    {SIGPROF, Handling::request, false},
    {SIGXCPU, Handling::request, false},      {SIGIO, Handling::request, false},
#ifdef SIGPWR
    {SIGPWR, Handling::request, false},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, Handling::request, false},
#endif
    {SIGPIPE, Handling::from_outside, false}, {SIGXFSZ, Handling::from_outside, false},
    {SIGQUIT, Handling::fatal, true},         {SIGSEGV, Handling::fatal, true},
    {SIGBUS, Handling::fatal, true},          {SIGFPE, Handling::fatal, true},
    {SIGILL, Handling::fatal, true},          {SIGTRAP, Handling::fatal, true},
    {SIGSYS, Handling::fatal, true},          {SIGABRT, Handling::fatal, true},
};

bool g_ready = false;
sigset_t g_ignored_at_start;
sigset_t g_changed;

// What the handlers read and write: plain data.
Hooks g_hooks;
volatile std::sig_atomic_t g_end_signal = 0;
volatile std::sig_atomic_t g_child = 0;
volatile std::sig_atomic_t g_child_tty = -1;

void give_back() {
    if (g_hooks.give_back != nullptr) g_hooks.give_back();
}

void wake() {
    if (g_hooks.wake != nullptr) g_hooks.wake();
}

// The signal's default action, no longer blocked.
void to_default(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

[[noreturn]] void die_of(int sig) {
    to_default(sig);
    raise(sig);
    _exit(128 + sig);
}

// The hook runs with an alarm of the default action armed, so that a hook
// that hangs (a lock held by the code the signal interrupted, a disk that
// does not answer) still ends the process.
[[noreturn]] void end_with_hook(int sig) {
    to_default(SIGALRM);
    alarm(kWriteSeconds);
    host::run_termination_hook();
    die_of(sig);
}

// A request goes on to the child that runs; false when none does.
bool pass_on(int sig) {
    const pid_t target = g_child;
    if (target == 0) return false;
    kill(target, sig == SIGHUP ? SIGHUP : SIGTERM);
    kill(target, SIGCONT);  // a stopped child takes it at once
    return true;
}

// Before an end from a handler: the child goes, and the terminal is the
// program's again before it is given back.
void end_child(int sig) {
    const pid_t target = g_child;
    if (target == 0) return;
    g_child = 0;
    kill(target, sig);
    kill(target, SIGCONT);
    const int tty = g_child_tty;
    if (tty >= 0 && tcgetpgrp(tty) != getpgrp()) set_foreground(tty, getpgrp());
}

void on_fatal(int sig) {
    end_child(SIGHUP);
    give_back();
    // A crash inside the hook itself ends at once.
    if (!g_end_signal) g_end_signal = sig;
    end_with_hook(sig);
}

void on_request(int sig) {
    if (g_end_signal) return;
    g_end_signal = sig;
    // While a child has the terminal it is the child's to give back first.
    if (!pass_on(sig)) give_back();
    wake();
    alarm(kGraceSeconds);
}

// The kernel sends SIGPIPE and SIGXFSZ to the writer itself, as if the
// process had sent them (SI_USER with its own pid).
void on_signal_from_outside(int sig, siginfo_t* info, void*) {
    if (info == nullptr || info->si_code > 0 || info->si_pid == getpid()) return;
    on_request(sig);
}

// The program did not come to a wait in time: a last attempt from here.
void on_alarm(int sig) {
    if (!g_end_signal) {
        on_request(sig);
        return;
    }
    end_child(SIGKILL);
    give_back();
    end_with_hook(g_end_signal);
}

// The requests block one another, so that only the first counts; a handler
// that sets the terminal's modes from the background is not stopped.
sigset_t handler_mask() {
    sigset_t mask;
    sigemptyset(&mask);
    for (const Ending& e : kEndings) {
        if (e.handling != Handling::fatal) sigaddset(&mask, e.sig);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&mask, sig);
    sigaddset(&mask, SIGTTOU);
    return mask;
}

void take(int sig, Handling kind, bool always, const sigset_t& mask) {
    if (!always && sigismember(&g_ignored_at_start, sig)) return;
    struct sigaction sa {};
    sa.sa_mask = mask;
    sa.sa_flags = SA_RESTART;
    switch (kind) {
        case Handling::request:
            sa.sa_handler = on_request;
            break;
        case Handling::from_outside:
            sa.sa_sigaction = on_signal_from_outside;
            sa.sa_flags |= SA_SIGINFO;
            break;
        case Handling::alarm:
            sa.sa_handler = on_alarm;
            break;
        case Handling::fatal:
            sa.sa_handler = on_fatal;
            break;
    }
    install(sig, sa);
}

}  // namespace

void init() {
    if (g_ready) return;
    g_ready = true;
    sigemptyset(&g_ignored_at_start);
    sigemptyset(&g_changed);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
            old.sa_handler == SIG_IGN) {
            sigaddset(&g_ignored_at_start, sig);
        }
    }
    if (sigismember(&g_ignored_at_start, SIGXFSZ)) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    install(SIGXFSZ, ignore);
}

void take_ending_signals(Hooks hooks) {
    init();
    g_hooks = hooks;
    static bool taken = false;
    if (taken) return;
    taken = true;
    const sigset_t mask = handler_mask();
    for (const Ending& e : kEndings) take(e.sig, e.handling, e.always, mask);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take(sig, Handling::request, false, mask);
}

bool install(int sig, const struct sigaction& action) {
    init();
    if (sigaction(sig, &action, nullptr) != 0) return false;
    sigaddset(&g_changed, sig);
    return true;
}

sigset_t changed() {
    init();
    return g_changed;
}

int end_signal() {
    return g_end_signal;
}

void ask_end(int sig) {
    if (!g_end_signal) g_end_signal = sig;
}

void end_now() {
    alarm(0);
    give_back();
    end_with_hook(g_end_signal ? static_cast<int>(g_end_signal) : SIGTERM);
}

void child_running(pid_t target, int tty) {
    g_child_tty = tty;
    g_child = target;
    // A request that came while the child was starting.
    if (g_end_signal) pass_on(g_end_signal);
}

void child_gone() {
    g_child = 0;
    g_child_tty = -1;
}

bool set_foreground(int tty, pid_t group) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigaddset(&block, SIGTTIN);
    sigprocmask(SIG_BLOCK, &block, &old);
    const bool done = tcsetpgrp(tty, group) == 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return done;
}

}  // namespace platform::signals
