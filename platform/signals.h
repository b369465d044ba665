// The signals that would end a program. Every one that can be caught is
// taken, so that the termination hook (platform/host.h) keeps the work and
// the terminal is given back before the process dies of the signal.
//
// Requests to end, sent from outside (SIGHUP, SIGTERM, SIGINT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR, SIGIO, the
// real-time signals, and SIGPIPE or SIGXFSZ from another process), are
// carried out at the program's next wait for input, where its state is
// whole; a grace alarm ends a program that does not come to one. SIGQUIT
// and the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
// SIGABRT) end it at once, from the handler.
//
// A SIGPIPE or SIGXFSZ of the process's own making, a write to a closed
// pipe or past the file-size limit, ends nothing: the write fails with
// EPIPE or EFBIG and the caller reports it.
//
// A request that the process started with ignored stays ignored (as nohup
// and a shell's `trap ''` intend), except SIGHUP, SIGTERM, SIGINT, SIGQUIT
// and SIGALRM, which always end the program with its work kept, and the
// faults, which cannot be ignored.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace platform::signals {

// Notes the dispositions the process started with and ignores SIGXFSZ
// (unless the process started with it ignored already), so that a write
// past the file-size limit fails instead of ending the process. Each
// program calls it first; the disk layer calls it on first use, for
// programs (tests) that do not. Later calls do nothing.
void init();

// What the handlers do with the terminal; both run in signal handlers.
struct Hooks {
    void (*give_back)() = nullptr;  // cooked mode, main screen, every mode undone
    void (*wake)() = nullptr;       // ends the program's wait for input
};
// Takes every signal that ends the process, as described above. Once.
void take_ending_signals(Hooks hooks);

// Sets a disposition and notes that the process changed it.
bool install(int sig, const struct sigaction& action);
// Every signal whose disposition the process changed: a child gets them
// back at their default.
sigset_t changed();

// The signal the process is to end with; 0 while no end is asked for.
int end_signal();
// Asks for an end at the next wait, as `sig` asks, without a grace alarm
// (the terminal went away: nothing more can be shown or read).
void ask_end(int sig);
// Carries out the end asked for: the terminal given back, the hook run,
// and the process dead of the signal.
[[noreturn]] void end_now();

// The child that runs while the program waits: `target` is what kill()
// reaches it by (-pgid for a process group of its own), `tty` the terminal
// lent to it (-1: none). A request to end goes on to it as SIGHUP (for a
// hangup) or SIGTERM; an end from a handler takes the terminal back from
// it first. child_gone() once it is gone.
void child_running(pid_t target, int tty);
void child_gone();

// Makes `group` the terminal's foreground process group, also from the
// background; true when it is. Safe in a signal handler.
bool set_foreground(int tty, pid_t group);

}  // namespace platform::signals
