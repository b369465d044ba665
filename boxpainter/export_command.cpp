/*
 * Turns a drawing into SVG or UTF-8 text for the command line, or into an SVG file from a record
 * list already in memory. On the command line, the arguments become a Request, the drawing is
 * loaded into a program state and list of its own, and its records become plain strings for the
 * converters. The result goes to the -o file or to standard output, and only after the request and
 * the input have passed their checks. A fault travels back as text through a reference parameter
 * beside status 2, and run_export prints it. run_export may be called only after is_export_command
 * has said yes.
 */
#include "boxpainter/export_command.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "boxpainter/file_io.h"
#include "boxpainter/program_state.h"
#include "boxpainter/svg_export.h"
#include "platform/console.h"
#include "platform/disk.h"

namespace qel {
namespace {

namespace disk = platform::disk;

constexpr std::string_view kExportOption = "--export";
constexpr std::string_view kExportUsage = "qel --export svg|utf8 FILE [-o OUT]";
constexpr std::size_t kLongestRecord = 32767;

std::string quoted(std::string_view name) {
    return '"' + std::string(name) + '"';
}

// ---------------------------------------------------------------------------
// Reading the drawing as QEL loads it

// A trailing /b or /bN, which opens a file as binary in QEL.
bool has_binary_option(std::string_view arg) {
    // The last slash decides: in "A.TXT/b2" it is at 5, the letter at 6 and the digits start at 7.
    // With "A.TXT/b" the digit range is empty and passes, while "A/bin" fails at the "i". A slash
    // in first place is refused, since no file name stands before it.
    const auto slash = arg.rfind('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 >= arg.size()) return false;
    if (arg[slash + 1] != 'b' && arg[slash + 1] != 'B') return false;
    return std::all_of(arg.begin() + static_cast<long>(slash) + 2, arg.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Reads the list from its first record to its last and leaves list.status changed, so a caller
// that needs the load's status must take it first.
std::vector<std::string> lines_of(RecordList& list) {
    std::vector<std::string> lines;
    std::vector<fullscreen::Byte> buffer(kLongestRecord + 1);
    // The status is also an input to list_read: 1 for the first read, 0 for each later one.
    list.status = 1;
    for (list_read(list, buffer); list.status == kListOk; list_read(list, buffer)) {
        const auto n = static_cast<std::size_t>(std::max<std::int16_t>(list.length, 0));
        // The explicit length keeps NUL bytes inside the line, and binary_by_content looks for
        // them.
        lines.emplace_back(reinterpret_cast<const char*>(buffer.data()), n);
        list.status = 0;
    }
    // Trailing empty lines are not saved either.
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// An empty result means the load can be used. A positive status is no fault here: load_drawing
// takes it as the number of split lines.
std::string load_fault(std::int16_t status, const RecordList& list) {
    if (status == kLoadNoMemory) return "out of memory";
    if (status == kLoadUnreadable) return "cannot be read";
    if (status == kLoadTooManyLines) return "has more than 32767 lines";
    if (list.file_kind() == FileKind::binary) return "is a binary file, not a drawing";
    return {};
}

// The fault that keeps the host file from being read as a drawing, if any.
std::string file_fault(const std::string& host_name, const disk::FileStatus& st) {
    const std::string name = quoted(host_name);
    // The order matters: a folder is not a regular file either, so it must be tested first to get
    // its own message.
    if (!st.exists) return "no file " + name;
    if (st.is_dir) return name + " is a folder";
    if (!st.is_regular) return name + " is not a regular file";
    return {};
}

// The file's folder as the open file's directory, and its plain name.
std::array<fullscreen::Byte, kFileNameSize> place_file(ProgramState& p, const std::string& dos) {
    // For "C:\ART\PIC.TXT" the last backslash is at 6, giving the folder "C:\ART" and the name
    // "PIC.TXT". For "C:\PIC.TXT" it is at 2, and three characters are kept as "C:\".
    const auto at = dos.find_last_of('\\');
    const std::string dir = dos.substr(0, at == 2 ? 3 : at);  // a drive's root keeps its "\"
    // The folder is copied without padding, so p must be a fresh state, as load_drawing gives it;
    // a longer folder from before would show through.
    std::memcpy(p.open_file.dir.data(), dir.data(), std::min(dir.size(), p.open_file.dir.size()));
    std::array<fullscreen::Byte, kFileNameSize> file;
    file.fill(' ');
    const std::string plain = dos.substr(at + 1);
    // At least one blank stays at the end of the field; a longer name is cut.
    std::memcpy(file.data(), plain.data(), std::min(plain.size(), file.size() - 1));
    return file;
}

// The file's lines, or nothing with the fault in `fault`; `split` counts
// the lines over 256 characters that the load split.
std::optional<std::vector<std::string>> load_drawing(const std::string& host_name,
                                                     std::string& fault, int& split) {
    const std::string dos = disk::dos_path_of(host_name);
    fault = file_fault(host_name, disk::file_status(dos));
    if (!fault.empty()) return std::nullopt;
    auto p = std::make_unique<ProgramState>();
    RecordList list;
    load_file(*p, list, place_file(*p, dos));
    std::optional<std::vector<std::string>> lines;
    fault = load_fault(list.status, list);
    if (fault.empty()) {
        // The count must be taken before lines_of, which overwrites list.status.
        split = std::max<int>(list.status, 0);
        lines = lines_of(list);
    } else {
        fault = quoted(host_name) + ' ' + fault;
    }
    // Runs after a failed load too, when the list may have no anchor and there is nothing to
    // close.
    release_companions(*p, list);
    if (list.anchor != nullptr) list_close(list);
    return lines;
}

// ---------------------------------------------------------------------------
// Writing it

std::string write_fault(std::int16_t result) {
    switch (result) {
        case kSaveNotAFile:
            return "it is not a regular file";
        case kSaveDiskFull:
            return "the disk is full";
        case kSaveTooLarge:
            return "the file is too large";
        case kSaveCannotOpen:
            return "no new file can be made there";
        case kSaveCannotReplace:
            return "it cannot be replaced";
        default:
            return "writing to the disk failed";
    }
}

// The views point into the argument text, which must outlive the request. has_out tells an empty
// -o name from no -o at all.
struct Request {
    std::string_view form, file, out;
    bool has_out = false;
};

// -o may stand before, between or after the two words, and whatever follows it is taken as the
// name, even another "-o".
std::optional<Request> parse(std::span<const std::string_view> args, std::string& fault) {
    Request r;
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "-o") {
            words.push_back(args[i]);
        } else if (i + 1 < args.size() && !r.has_out) {
            r.out = args[++i];
            r.has_out = true;
        } else {
            fault = r.has_out ? "-o is given twice" : "-o needs a file name";
            return std::nullopt;
        }
    }
    if (words.size() != 2) {
        fault = words.size() < 2 ? "a form and a file are needed" : "too many arguments";
        return std::nullopt;
    }
    r.form = words[0];
    r.file = words[1];
    if (r.form != "svg" && r.form != "utf8") {
        fault = "unknown form " + quoted(r.form);
        return std::nullopt;
    }
    return r;
}

// A file is binary by its content when it holds a NUL byte, which its
// loaded lines keep, or when it is larger than a block and its first block
// holds no line end.
constexpr std::size_t kContentBlock = 64 * 1024;

bool binary_by_content(const std::string& dos, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (line.find('\0') != std::string::npos) return true;
    // The loaded lines cannot show a missing line end, because the load splits long lines, so the
    // file itself is read again. A file of exactly 65536 bytes is not tested.
    if (disk::file_version(dos).size <= kContentBlock) return false;
    const int handle = disk::open_file(dos, disk::Access::read);
    if (handle < 0) return false;
    std::vector<char> block(kContentBlock);
    const long got = disk::read_file(handle, block.data(), block.size());
    disk::close_file(handle);
    const auto n = static_cast<std::size_t>(std::max(got, 0L));
    return !std::memchr(block.data(), '\n', n) && !std::memchr(block.data(), '\r', n);
}

// Whether the two names lead to one file: the same host path, or the same
// file under two names (a link).
bool same_file(std::string_view a, std::string_view b) {
    const std::string da = disk::dos_path_of(a), db = disk::dos_path_of(b);
    const auto ha = disk::host_path(da), hb = disk::host_path(db);
    if (ha && hb && *ha == *hb) return true;
    // Inode numbers are unique only within a device, so both are compared. An output that does not
    // exist yet cannot match here.
    const disk::FileVersion va = disk::file_version(da), vb = disk::file_version(db);
    return va.exists && vb.exists && va.device == vb.device && va.inode == vb.inode;
}

// True when the argument is no file but a name with QEL's binary option.
bool binary_option_given(std::string_view file) {
    // An existing file named "b" in a folder "ART" is exported as "ART/b"; the ending counts as an
    // option only when no such file is there.
    return has_binary_option(file) && !disk::file_status(disk::dos_path_of(file)).exists;
}

int export_request(const Request& r, std::string& fault) {
    if (binary_option_given(r.file)) {
        fault = "the binary option " + std::string(r.file.substr(r.file.rfind('/'))) +
                " does not export";
        return 2;
    }
    int split = 0;
    const auto lines = load_drawing(std::string(r.file), fault, split);
    if (!lines) return 2;
    if (binary_by_content(disk::dos_path_of(r.file), *lines)) {
        fault = quoted(r.file) + " is a binary file, not a drawing";
        return 2;
    }
    // Must come before the save, which would otherwise replace the drawing with its own export.
    if (r.has_out && same_file(r.out, r.file)) {
        fault = "the output is the input";
        return 2;
    }
    const std::string bytes = r.form == "svg" ? svg_of(*lines) : utf8_of(*lines);
    if (r.has_out) {
        const std::int16_t result = save_whole_file(disk::dos_path_of(r.out), bytes);
        if (result != kSaveOk) {
            fault = "cannot write " + quoted(r.out) + ": " + write_fault(result);
            return 2;
        }
    } else if (!platform::console::write_raw(
                   std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))) {
        fault = "cannot write to standard output";
        return 2;
    }
    // Splitting is only a warning: the export has been written and the status stays 0. It goes out
    // as an error line, apart from the exported bytes on standard output.
    if (split > 0) {
        const std::string lines = split == 1 ? " line longer than 256 characters was split"
                                             : " lines longer than 256 characters were split";
        platform::console::error_line("qel: warning: " + std::to_string(split) + lines);
    }
    return 0;
}

}  // namespace

bool is_export_command(int argc, const char* const* argv) {
    // The null test comes first because a string view cannot be compared with a null pointer; the
    // comparison is of text, not of addresses.
    return argc >= 2 && argv[1] != nullptr && argv[1] == kExportOption;
}

// Sets fault only when the status is not 0, adding the usage line to the reason.
int export_command(std::span<const std::string_view> args, std::string& fault) {
    std::string why;
    const auto request = parse(args, why);
    const int status = request ? export_request(*request, why) : 2;
    if (status != 0)
        fault = "qel: --export: " + why + " (usage: " + std::string(kExportUsage) + ")";
    return status;
}

int run_export(int argc, const char* const* argv) {
    // Skips the program name and the option itself; with argc below 2 the range would run
    // backwards.
    std::vector<std::string_view> args(argv + 2, argv + argc);
    std::string fault;
    const int status = export_command(args, fault);
    if (status != 0) platform::console::error_line(fault);
    return status;
}

bool is_svg_name(std::string_view name) {
    constexpr std::string_view kSvg = ".SVG";
    // Without this test the subtraction below would wrap round for a short name. ".SVG" alone
    // passes.
    if (name.size() < kSvg.size()) return false;
    const std::string_view tail = name.substr(name.size() - kSvg.size());
    return std::equal(tail.begin(), tail.end(), kSvg.begin(), [](char a, char b) {
        // The cast is needed because toupper is undefined for negative char values, which bytes
        // above 127 can be.
        return std::toupper(static_cast<unsigned char>(a)) == b;
    });
}

// Returns the save result of save_whole_file and, through lines_of, leaves list.status changed.
std::int16_t save_svg(RecordList& list, const std::string& dos_path) {
    const std::vector<std::string> lines = lines_of(list);
    return save_whole_file(dos_path, svg_of(lines));
}

}  // namespace qel
