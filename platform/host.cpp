/*
 * Holds the process's one back end and its one termination hook. The terminal back end is made by
 * the first call of backend() that finds none installed, so a test that calls set_backend()
 * earlier never constructs it.
 */
#include "platform/host.h"

#include <csignal>
#include <cstdlib>

#include "platform/console.h"
#include "platform/host/terminal_backend.h"

namespace platform::host {
namespace {

std::unique_ptr<Backend>& current() {
    static std::unique_ptr<Backend> b;
    return b;
}

// Plain data, as signal handlers read it.
volatile std::sig_atomic_t g_hook_started = 0;
TerminationHook g_hook = nullptr;

}  // namespace

void on_termination(TerminationHook hook) {
    g_hook = hook;
    // A newly set hook can run even when an earlier one already has.
    g_hook_started = 0;
}

bool run_termination_hook() {
    if (g_hook == nullptr || g_hook_started) return false;
    // Set before the call, so that a signal handler interrupting the hook finds it started and
    // does not enter it again.
    g_hook_started = 1;
    g_hook();
    return true;
}

void end_with_report(std::span<const unsigned char> report, int code) {
    Backend& b = backend();
    if (b.screen_up()) b.end_screen();
    run_termination_hook();
    console::write(report);
    std::exit(code);
}

Backend& backend() {
    if (!current()) current() = make_terminal_backend();
    return *current();
}

void set_backend(std::unique_ptr<Backend> backend) {
    current() = std::move(backend);
}

}  // namespace platform::host
