/*
 * Cuts a failing case down by replaying smaller versions of it and keeping a cut when the failure
 * is still of the same kind. reduce does this on a temporary copy of the files: it finds the
 * shortest failing start by halving, then drops runs of steps, then whole files and the ends of
 * files. Each trial is a full session through replay, so cutting the steps first makes the later
 * trials shorter.
 */
#include "tests/soak/reduce.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string_view>
#include <vector>

namespace soak {
namespace {

namespace fs = std::filesystem;

using Probe = std::function<bool(const Case&)>;

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void write_text(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// The first line of `why` that holds `marker`, from the marker up to `end`.
std::string cut(const std::string& why, std::string_view marker, std::string_view end) {
    std::istringstream in(why);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find(marker);
        if (at == std::string::npos) continue;
        // The end is looked for behind the marker, which may contain it; without one the rest of
        // the line is taken. "soak: invariant broken: mode out of range (cursor 1,1" gives
        // "invariant broken: mode out of range".
        const auto stop = line.find(end, at + marker.size());
        return line.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
    }
    return {};
}

// Drops runs of steps, the longest first, while the case still fails.
void drop_steps(Case& c, const Probe& fails) {
    // With 8 steps the runs are 4, 2 and 1 long. After a cut, at stays where it is, because the
    // steps behind have moved up to it. A case of one step starts with a run of 0 and is left
    // alone.
    for (std::size_t run = c.steps.size() / 2; run >= 1; run /= 2) {
        for (std::size_t at = 0; at + run <= c.steps.size();) {
            Case shorter = c;
            const auto from = shorter.steps.begin() + static_cast<std::ptrdiff_t>(at);
            shorter.steps.erase(from, from + static_cast<std::ptrdiff_t>(run));
            if (fails(shorter)) {
                c = std::move(shorter);
            } else {
                at += run;
            }
        }
    }
}

// Drops every file the failure does without, then shortens the others:
// first to nothing, else halves from the end while the failure stays.
void drop_files(const fs::path& files, const fs::path& aside, const std::function<bool()>& fails) {
    // Listed first, since the loop renames and removes entries of the folder; sorting makes the
    // order the same on each run.
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(files)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        fs::rename(files / name, aside / name);
        if (fails()) {
            fs::remove_all(aside / name);
            continue;
        }
        fs::rename(aside / name, files / name);
        if (!fs::is_regular_file(files / name)) continue;
        const std::string text = read_text(files / name);
        std::size_t keep = text.size();
        write_text(files / name, "");
        if (fails()) keep = 0;
        // A file that may be empty has keep at 0 and skips this loop. For 1000 bytes that still
        // fail at 500 and 250 but not at 125, keep ends as 250, and the write below puts those
        // bytes back.
        for (std::size_t next = keep / 2; next > 0; next = keep / 2) {
            write_text(files / name, text.substr(0, next));
            if (!fails()) break;
            keep = next;
        }
        write_text(files / name, text.substr(0, keep));
    }
}

}  // namespace

// Two failures count as the same when this gives equal text for both. The markers are tried in
// this order, and an earlier one wins wherever it stands in the text.
std::string failure_kind(const std::string& why) {
    for (const auto& [marker, end] :
         {std::pair{"invariant broken: ", " ("}, std::pair{"ERROR: ", " on "},
          std::pair{"runtime error: ", ":"}, std::pair{"soak: the session ended on ", "\n"}}) {
        std::string kind = cut(why, marker, end);
        if (!kind.empty()) return kind;
    }
    return why.empty() ? std::string() : "a failure without a message";
}

std::size_t shortest_failing(const Case& c, const fs::path& files) {
    const Outcome whole = replay(c, c.steps.size(), files);
    if (whole.ok) return 0;
    const std::string kind = failure_kind(whole.why);
    // good is a start taken to hold, bad one known to fail as the whole does; a failure of another
    // kind counts as holding. With 8 steps failing from 5 on, the trials are 4, 6 and 5, and bad
    // ends at 5.
    std::size_t good = 0, bad = c.steps.size();
    while (bad - good > 1) {
        const std::size_t mid = (good + bad) / 2;
        const Outcome o = replay(c, mid, files);
        (!o.ok && failure_kind(o.why) == kind ? bad : good) = mid;
    }
    return bad;
}

bool reduce(const fs::path& folder, const fs::path& out) {
    Case c = read_case(folder);
    const Outcome whole = replay(c, c.steps.size(), folder / "in");
    if (whole.ok) return false;
    const std::string kind = failure_kind(whole.why);
    const std::size_t steps = c.steps.size();
    char tmpl[] = "/tmp/qel-reduce-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return false;
    const fs::path root = tmpl, files = root / "in", aside = root / "aside";
    copy_tree(folder / "in", files);
    fs::create_directory(aside);
    const Probe fails = [&](const Case& t) {
        const Outcome o = replay(t, t.steps.size(), files);
        return !o.ok && failure_kind(o.why) == kind;
    };
    // Checked at every wait, the failure shows at once, so that steps can
    // go that only led up to the next check.
    Case eager = c;
    eager.every_wait = true;
    if (fails(eager)) c = eager;
    const std::size_t n = shortest_failing(c, files);
    if (n < c.steps.size()) c.hangup = false;  // the shorter start fails without it
    c.steps.resize(n);
    if (c.hangup) {
        Case t = c;
        t.hangup = false;
        if (fails(t)) c = t;
    }
    drop_steps(c, fails);
    std::size_t before = 0, after = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(files)) ++before;
    drop_files(files, aside, [&] { return fails(c); });
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(files)) ++after;
    c.note += (c.note.empty() ? "" : "\n") +
              ("Reduced to " + std::to_string(c.steps.size()) + " of its " + std::to_string(steps) +
               " steps and " + std::to_string(after) + " of its " + std::to_string(before) +
               " files; it fails with: " + kind + ".");
    // After a stop signal run_case returns without a real outcome, so cuts made from it prove
    // nothing and no case is written.
    const bool done = !stopped();
    if (done) write_case(out, c, files);
    fs::remove_all(root);
    return done;
}

}  // namespace soak
