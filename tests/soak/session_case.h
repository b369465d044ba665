// A soak session as a case: QEL's command line, its steps, whether the
// terminal goes away at the end, and the files it finds. The soak and a
// replay run a case the same way: in a child process, in a fresh folder
// seeded with the files, with a home, a program folder and an environment
// of its own, on the script back end's virtual clock, with the invariants
// checked at the same waits. So a replay does what the session did.
//
// A case on disk is a folder: "args" (the command line), "keys" (one
// notation token after another; a line "@mouse B R,C" is a click of
// button B on the 0-based cell R,C; lines starting with '#' are comments),
// "hangup" (empty: the terminal goes away after the last step),
// "every_wait" (empty: every invariant is checked at every wait) and "in/"
// (the files).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace soak {

struct Case {
    std::vector<std::string> args;
    std::vector<std::string> steps;  // a notation token each, or a click
    bool hangup = false;
    bool every_wait = false;  // every invariant checked at every wait
    std::string note;         // the comment at the head of the keys
};

// The step of a click of `button` on the 0-based cell row, col.
std::string click(int button, int row, int col);
// The step of the terminal taking a new size (a line "@size 132x43").
std::string resize(int columns, int rows);

Case read_case(const std::filesystem::path& folder);
// Writes the case into `folder`, with a copy of `files` as its files.
void write_case(const std::filesystem::path& folder, const Case& c,
                const std::filesystem::path& files);

// Copies a folder with its subfolders, keeping permissions and times.
void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

struct Outcome {
    bool ok = false;  // it ran out of steps or ended, every invariant held
    long steps = 0;   // the steps it took in
    std::string why;  // what the session wrote on its standard error
};

// Runs the case's first `upto` steps (every step, and the hangup, when
// `upto` reaches the end) in `place`, which it makes afresh: its work
// folder, "place/work", starts as a copy of `files` and is left for the
// caller to take.
Outcome run_case(const Case& c, std::size_t upto, const std::filesystem::path& files,
                 const std::filesystem::path& place);

// After SIGINT, SIGTERM or SIGHUP, stopped() is true and nothing more is
// run: the callers leave, removing their folders on the way. A session
// that the signal ended is no failure.
void stop_on_signals();
bool stopped();

// Replays the case in a temporary folder of its own, removed afterwards.
Outcome replay(const Case& c, std::size_t upto, const std::filesystem::path& files);

}  // namespace soak
