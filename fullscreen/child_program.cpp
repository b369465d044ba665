#include "fullscreen/child_program.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"
#include "platform/keyboard.h"
#include "platform/spawn.h"

namespace fullscreen {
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

bool ends_with_ignoring_case(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    const std::string_view tail = text.substr(text.size() - end.size());
    return std::equal(tail.begin(), tail.end(), end.begin(), [](char a, char b) {
        return (a >= 'a' && a <= 'z' ? char(a - 'a' + 'A') : a) == b;
    });
}

// The host program for one spelling of a name: a name with a folder in it
// is a DOS path through the disk layer, else a host path; a bare name is
// looked up along PATH.
std::optional<std::string> host_program(const std::string& name) {
    if (name.find_first_of("\\:/") == std::string::npos) return spawn::find_program(name);
    if (const auto host = disk::host_path(name)) {
        if (const auto found = spawn::find_program(*host)) return found;
    }
    if (name.find('/') != std::string::npos) return spawn::find_program(name);
    return std::nullopt;
}

// A DOS program name ends in .EXE or .COM where the host name has no
// extension: both spellings are tried, the name as written first.
std::optional<std::string> program_path(CBuf field) {
    const std::string name = word_of(field);
    if (name.empty()) return std::nullopt;
    if (const auto found = host_program(name)) return found;
    for (const std::string_view ext : {".EXE", ".COM"}) {
        if (ends_with_ignoring_case(name, ext) && name.size() > ext.size()) {
            return host_program(name.substr(0, name.size() - ext.size()));
        }
    }
    return std::nullopt;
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

int run_with(CBuf program, std::vector<std::string> args) {
    const auto path = program_path(program);
    // Keys stuffed for the child are its own; they must never reach the
    // caller afterwards, even when the child cannot be started.
    platform::keyboard::discard();
    if (!path) return kNotRun;
    return spawn::run(*path, args);
}

}  // namespace

int run_program(Buf program, Buf argument, Buf option) {
    return run_with(program, {file_argument(argument), text_of(option, kOptionChars)});
}

int run_program_on(Buf program, const std::vector<std::string>& words, Buf argument) {
    std::vector<std::string> args = words;
    args.push_back(file_argument(argument));
    return run_with(program, std::move(args));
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

}  // namespace fullscreen
