/*
 * Compares the first argument with two fixed options and answers either on the console, one call
 * per line.
 */
#include "fullscreen/standard_options.h"

#include <string>

#include "fullscreen/dos_services.h"

namespace fullscreen {
namespace {

void print(std::string_view line) {
    // The length goes as 16 bits, so a line may hold at most 32767 bytes.
    console_line(as_bytes(line), 0, static_cast<std::int16_t>(line.size()), 0);
}

}  // namespace

bool standard_option(int argc, const char* const* argv, std::string_view program,
                     std::span<const std::string_view> usage) {
    if (argc < 2 || argv[1] == nullptr) return false;
    const std::string_view option = argv[1];
    // Matches are exact: `--help=x` returns false.
    if (option == "--help") {
        for (std::string_view line : usage) print(line);
        return true;
    }
    if (option == "--version") {
        print(std::string(program) + " (QEL suite) " + std::string(kSuiteVersion));
        return true;
    }
    return false;
}

}  // namespace fullscreen
