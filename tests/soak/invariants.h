// The soak's invariants, checked at the program's waits: every list's count
// agrees with its chain, the view state stays inside its limits, and the
// current file saved and loaded again gives the same lines.
#pragma once

#include <string>

namespace soak {

// Ends the process with the message, as a broken invariant does.
[[noreturn]] void fail(const std::string& what);

// The checks of one wait. The view is checked at every wait, the chains at
// every 50th and the round trip at every 500th, counted from the session's
// start, so that a replay checks at the same waits as the session did; or
// everything at every wait, for a case cut down to fail at once.
void check_at_wait();
void check_every_wait(bool on);

// Each wait writes its number, the last command and the view state on
// standard output.
void trace_waits(bool on);

}  // namespace soak
