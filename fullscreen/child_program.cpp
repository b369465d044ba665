#include "fullscreen/child_program.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/disk.h"
#include "platform/keyboard.h"
#include "platform/spawn.h"

namespace fs {
namespace {

namespace disk = platform::disk;
namespace spawn = platform::spawn;

constexpr std::int16_t kCommandMax = 128;
constexpr int kOptionChars = 2;
constexpr int kNotRun = -1;

// Run-time error numbers left in the record's `file` word.
constexpr std::int16_t kNoError = 0;
constexpr std::int16_t kRefused = 1;
constexpr std::int16_t kNotFound = 2;
constexpr std::int16_t kTooLong = 7;

// The text of the first `len` bytes of a field; a zero byte ends it too, as
// it would end the string handed to the system.
std::string text_of(CBuf field, std::size_t len) {
    std::string_view text(reinterpret_cast<const char*>(field.data()), std::min(len, field.size()));
    return std::string(text.substr(0, text.find('\0')));
}

std::string word_of(CBuf field) {
    return text_of(field, static_cast<std::size_t>(std::max<int>(field_name_length(field), 0)));
}

// A DOS path (drive or backslash in it) names its host file; anything else
// is a host name or path that the PATH search takes as it is.
std::string program_name(CBuf field) {
    std::string name = word_of(field);
    if (name.find_first_of("\\:") == std::string::npos) return name;
    return disk::host_path(name).value_or(std::string());
}

// An argument that names an existing DOS file reaches the child as the
// host path of that file, so that a host program can open it.
std::string file_argument(CBuf field) {
    std::string arg = word_of(field);
    if (arg.empty()) return arg;
    const auto host = disk::host_path(arg);
    if (host && spawn::is_file(*host)) return *host;
    return arg;
}

}  // namespace

int run_program(Buf program, Buf argument, Buf option) {
    const std::string name = program_name(program);
    const std::string arg = file_argument(argument);
    const std::string opt = text_of(option, kOptionChars);
    // Keys stuffed for the child are its own; they must never reach the
    // caller afterwards, even when the child cannot be started.
    platform::keyboard::discard();
    if (name.empty()) return kNotRun;
    return spawn::run(name, {arg, opt});
}

void run_command(IoRecord& io, CBuf /*text*/, int /*off*/, std::int16_t count) {
    io.status = kNotRun;
    if (count > kCommandMax) {
        io.file = kTooLong;
        return;
    }
    // A command line is never handed to a shell: a file name inside it could
    // change what the command does. File handling renames and deletes
    // through the disk layer instead, so only the interactive shell is left.
    if (count > 0) {
        io.file = kRefused;
        return;
    }
    platform::keyboard::discard();
    const int result = spawn::run_shell();
    io.status = static_cast<std::int16_t>(result);
    io.file = result == kNotRun ? kNotFound : kNoError;
}

}  // namespace fs
