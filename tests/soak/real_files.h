// Text files that other people wrote, as the machine has them (licences,
// the copyright files of installed packages): each is opened in QEL, given
// a line that is taken out again, and saved; it must come back byte for
// byte, or its load must have warned that it cannot.
#pragma once

#include <filesystem>
#include <vector>

namespace soak {

// The regular files under /usr/share/common-licenses and the copyright
// files under /usr/share/doc/*/.
std::vector<std::filesystem::path> real_text_files();

// Runs the round trip on each file; prints what it found and returns 0
// when every file came back or warned, 1 otherwise.
int real_files_round_trip(const std::vector<std::filesystem::path>& files);

}  // namespace soak
