#pragma once
// --help and --version, which every program of the suite takes before its
// own command line.
#include <span>
#include <string_view>

namespace fullscreen {

inline constexpr std::string_view kSuiteVersion = "1.0";

// With --help or --version as the first argument, prints the usage lines or
// the program's name and the suite's version on standard output and returns
// true: the program then ends with 0. Any other command line is left alone.
bool standard_option(int argc, const char* const* argv, std::string_view program,
                     std::span<const std::string_view> usage);

}  // namespace fullscreen
