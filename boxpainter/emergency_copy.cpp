#include "boxpainter/emergency_copy.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "boxpainter/file_io.h"
#include "platform/disk.h"
#include "platform/host.h"

namespace qel {
namespace {

namespace disk = platform::disk;

constexpr int kMostCopies = 1000;
constexpr std::string_view kPasteName = "PASTE";
constexpr std::size_t kReportWidth = 80;

ProgramState* g_program = nullptr;
bool g_editing = false;
std::string g_report;

template <std::size_t N>
std::string text_of(const std::array<fs::Byte, N>& field) {
    const auto len = std::clamp<std::size_t>(fs::field_name_length(field), 0, N);
    return {reinterpret_cast<const char*>(field.data()), len};
}

std::string dos_path_of(const OpenFile& file) {
    std::string path = text_of(file.dir);
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path + text_of(file.name);
}

// The suffix of copy n: SAV, SAV.1, SAV.2, ...
std::string suffix(int n) {
    return n == 0 ? std::string("SAV") : "SAV." + std::to_string(n);
}

std::optional<std::string> copy_name(const std::string& file, int n) {
    return disk::with_suffix(file, suffix(n));
}

bool taken(const std::string& dos) {
    const disk::FileStatus st = disk::file_status(dos);
    return st.exists || st.is_link;
}

std::string host_name(const std::string& dos) {
    const auto host = disk::host_path(dos);
    if (!host) return dos;
    return host->substr(host->rfind('/') + 1);
}

// The copy goes to the first free name; a name taken in between is passed by.
std::optional<std::string> write_copy(RecordList& list, const OpenFile& file) {
    const std::string path = dos_path_of(file);
    for (int n = 0; n < kMostCopies; ++n) {
        const auto name = copy_name(path, n);
        if (!name) return std::nullopt;
        if (taken(*name)) continue;
        const std::int16_t result = write_new_file(list, *name);
        if (result == kSaveOk) return host_name(*name);
        if (result != kSaveCannotOpen || !taken(*name)) return std::nullopt;
    }
    return std::nullopt;
}

bool worth_keeping(const RecordList& list, const OpenFile& file) {
    return list.modified != 0 && list.anchor != nullptr && text_of(file.name) != kPasteName &&
           !text_of(file.name).empty();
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
        if (auto name = write_copy(list, file)) written.push_back(std::move(*name));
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
    const std::string path = dos_path_of(p.open_file);
    int count = 0;
    std::string first;
    for (int n = 0; n < kMostCopies; ++n) {
        const auto name = copy_name(path, n);
        if (!name || !taken(*name)) break;
        if (count++ == 0) first = host_name(*name);
    }
    if (count == 0) return;
    std::string shown = first;
    if (count > 1) shown += " and " + std::to_string(count - 1) + " more";
    g_report = "   * Unsaved work was kept in " + shown + " *   Press Return to continue...";
    if (g_report.size() > kReportWidth) {
        g_report = "   * Unsaved work was kept in " + shown + " *";
        g_report.resize(std::min(g_report.size(), kReportWidth));
    }
}

std::string take_emergency_report() {
    return std::exchange(g_report, {});
}

}  // namespace qel
