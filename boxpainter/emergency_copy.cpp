#include "boxpainter/emergency_copy.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "boxpainter/copy_names.h"
#include "boxpainter/file_io.h"
#include "platform/disk.h"
#include "platform/host.h"
#include "platform/host_folders.h"

namespace qel {
namespace {

namespace disk = platform::disk;

constexpr std::string_view kPasteName = "PASTE";

ProgramState* g_program = nullptr;
bool g_editing = false;
std::string g_report;

template <std::size_t N>
std::string text_of(const std::array<fullscreen::Byte, N>& field) {
    const auto len = std::clamp<std::size_t>(fullscreen::field_name_length(field), 0, N);
    return {reinterpret_cast<const char*>(field.data()), len};
}

std::string dos_path_of(const OpenFile& file) {
    std::string path = text_of(file.dir);
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path + text_of(file.name);
}

std::string folder_part(const std::string& host) {
    const auto slash = host.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : host.substr(0, slash);
}

std::string name_part(const std::string& host) {
    return host.substr(host.rfind('/') + 1);
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Where a file is on the host, and whether its copies may go beside it:
// only where its folder is still there and its name holds a regular file
// or nothing (a new file). A folder, FIFO or device is no place to put a
// name beside: "." would give the parent folder a copy.
struct HostFile {
    std::string path;
    bool beside = false;
};

std::optional<HostFile> host_file_of(const OpenFile& file) {
    const std::string dos = dos_path_of(file);
    if (const auto host = disk::host_path(dos)) {
        const disk::FileStatus st = disk::file_status(dos);
        return HostFile{*host, !st.exists || st.is_regular};
    }
    if (const auto host = disk::remembered_host_path(dos)) return HostFile{*host, false};
    return std::nullopt;
}

// The folders for copies that cannot go beside their files, in the order
// they are tried: the state folder, then a folder of the user's own among
// the temporary files.
std::vector<std::string> away_folders() {
    std::vector<std::string> out;
    const auto state = disk::env("XDG_STATE_HOME");
    const std::string home = disk::home_folder();
    if (state && !state->empty() && (*state)[0] == '/') {
        out.push_back(*state + "/qel");
    } else if (!home.empty()) {
        out.push_back(home + "/.local/state/qel");
    }
    out.push_back(disk::temp_folder() + "/qel-" + std::to_string(disk::user_id()));
    return out;
}

// Writes the copy under the first free name of the folder; a copy that
// cannot be written whole is removed, and the folder given up.
std::optional<std::string> write_in(const std::string& folder, const std::string& stem,
                                    const std::string& file_name, bool partial, RecordList& list) {
    for (int n = 0; n < kMostCopies; ++n) {
        const std::string name = stem + copy_suffix(file_name, n, partial);
        if (name.size() > disk::kHostNameMax) return std::nullopt;
        const std::string path = joined(folder, name);
        const int h = disk::create_private_host(path);
        if (h < 0) {
            if (errno == EEXIST) continue;  // taken: the next name
            return std::nullopt;
        }
        if (write_list(list, h) == kSaveOk) return path;
        disk::unlink_host(path);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> write_copy(RecordList& list, const OpenFile& file) {
    const auto host = host_file_of(file);
    if (!host) return std::nullopt;
    const bool partial = (list.selected & kFileNotWhole) != 0;
    const std::string name = name_part(host->path);
    if (host->beside) {
        if (auto path = write_in(folder_part(host->path), name, name, partial, list)) return path;
    }
    const std::string stem = away_stem(host->path);
    for (const std::string& candidate : away_folders()) {
        const auto folder = disk::private_folder(candidate, true);
        if (!folder) continue;
        if (auto path = write_in(*folder, stem, name, partial, list)) return path;
    }
    return std::nullopt;
}

bool worth_keeping(const RecordList& list, const OpenFile& file) {
    return list.modified != 0 && list.anchor != nullptr && text_of(file.name) != kPasteName &&
           !text_of(file.name).empty();
}

struct Found {
    KeptCopy copy;
    int number = 0;
    std::int64_t mtime_ns = 0;
};

void collect(std::vector<Found>& out, const std::string& folder, const std::string& stem,
             bool beside) {
    for (const disk::HostEntry& e : disk::host_entries(folder)) {
        if (!e.is_regular) continue;
        const auto c = parse_copy_name(e.name, stem);
        if (!c) continue;
        out.push_back({{folder, e.name, beside, c->partial}, c->number, e.mtime_ns});
    }
}

// Every copy of the file, wherever it went; gaps in the numbers do not
// hide the copies after them.
std::vector<Found> find_copies(const OpenFile& file) {
    std::vector<Found> found;
    const auto host = host_file_of(file);
    if (!host) return found;
    if (host->beside) collect(found, folder_part(host->path), name_part(host->path), true);
    const std::string stem = away_stem(host->path);
    for (const std::string& candidate : away_folders()) {
        if (const auto folder = disk::private_folder(candidate, false))
            collect(found, *folder, stem, false);
    }
    return found;
}

// The newest copy holds the latest work.
const Found& newest(const std::vector<Found>& found) {
    return *std::max_element(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.mtime_ns != b.mtime_ns ? a.mtime_ns < b.mtime_ns : a.number < b.number;
    });
}

void hook() {
    if (g_program != nullptr) write_emergency_copies(*g_program);
}

}  // namespace

void keep_emergency_copies(ProgramState& p) {
    g_program = &p;
    platform::host::on_termination(hook);
}

EditingScope::EditingScope() {
    g_editing = true;
}
EditingScope::~EditingScope() {
    g_editing = false;
}

std::vector<std::string> write_emergency_copies(ProgramState& p) {
    std::vector<std::string> written;
    const auto keep = [&written](RecordList& list, const OpenFile& file) {
        if (!worth_keeping(list, file)) return;
        if (auto path = write_copy(list, file)) written.push_back(std::move(*path));
    };
    int first = 1;
    if (g_editing) {
        OpenFile current = p.open_file;
        keep(p.edit_list, current);
        first = 2;  // record 1 is the current file's, as it was before the run
    }
    for (int n = first; n <= p.mem.count; ++n) {
        OpenFile file = open_file_at(p, n);
        keep(file.list, file);
    }
    return written;
}

void note_emergency_copies(ProgramState& p) {
    g_report.clear();
    if (text_of(p.open_file.name) == kPasteName) return;
    const std::vector<Found> found = find_copies(p.open_file);
    if (found.empty()) return;
    g_report =
        copies_report(newest(found).copy, static_cast<int>(found.size()) - 1, disk::home_folder());
}

std::string take_emergency_report() {
    return std::exchange(g_report, {});
}

}  // namespace qel
