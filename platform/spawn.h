// Child programs, started with an argument vector and the current
// environment and waited for. Nothing here goes through a command
// interpreter: a program's arguments reach it exactly as given.
//
// Results are the child's exit code, 128 + the signal number when a signal
// ends it, or -1 when it cannot be found or started.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::spawn {

// The executable regular file that runs for `name`. A name with a slash is
// taken as a host path; otherwise the folders of PATH are searched, first
// for the exact name, then for a name that differs only in case.
std::optional<std::string> find_program(std::string_view name);

// Runs `name` (found as find_program finds it) with `args` after the
// program's own name, and waits for it.
int run(std::string_view name, const std::vector<std::string>& args);

// Runs an interactive shell, the one named by SHELL or else /bin/sh, and
// waits for it.
int run_shell();

// Whether a host path names an existing regular file.
bool is_file(const std::string& host_path);

}  // namespace platform::spawn
