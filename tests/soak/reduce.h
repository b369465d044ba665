// Cutting a failed case down to what its failure needs, so that it can
// become a scripted session.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "tests/soak/session_case.h"

namespace soak {

// What broke, without the numbers that came with it ("invariant broken:
// cursor column off window"); empty when nothing did.
std::string failure_kind(const std::string& why);

// The fewest first steps of the case that still fail as the whole case
// does; 0 when the whole case holds.
std::size_t shortest_failing(const Case& c, const std::filesystem::path& files);

// Writes into `out` the case cut to the steps and files that it needs to
// fail as it does: its shortest failing start, then without every run of
// steps and every file it does without, and with files shortened where the
// failure does not need their content. False when the case holds.
bool reduce(const std::filesystem::path& folder, const std::filesystem::path& out);

}  // namespace soak
