/*
 * Makes, recognises and reports the names of copies that hold unsaved work. A copy's name is a
 * stem followed by a suffix; the suffix is written by copy_suffix and read back by
 * parse_copy_name, so a change of its form has to be made in both, and in the length set aside for
 * it. For a copy named after a whole path, away_stem folds that path into a single file name. The
 * report fits one copy's place into a line of limited width, shortening it from the front.
 */
#include "boxpainter/copy_names.h"

#include <algorithm>
#include <cstdint>

#include "platform/host_folders.h"

namespace qel {
namespace {

// ".partial.sav.999": the longest ending a copy's name gets.
constexpr std::size_t kLongestSuffix = 16;
constexpr std::size_t kReportWidth = 80;
constexpr std::string_view kDots = "...";

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The extension of a host name, or the name when it has none; a leading
// dot does not start an extension.
std::string_view extension_or_name(std::string_view name) {
    // For a name made of dots only, start becomes the name's length, so the name comes back whole.
    // "a.TXT" gives "TXT", and "name." gives an empty extension.
    const auto start = std::min(name.find_first_not_of('.'), name.size());
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot < start ? name : name.substr(dot + 1);
}

// The hash becomes part of file names, so another formula would no longer lead to copies already
// named with it. The cast makes bytes above 127 count the same whether char is signed or not; the
// multiplication is meant to wrap at 32 bits.
std::uint32_t path_hash(std::string_view s) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// Fills eight digits from the right, so 255 gives "000000ff" and the length is fixed.
std::string hex(std::uint32_t v) {
    static const char* digits = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 15];
    return out;
}

// "1" to "999" without leading zeros.
bool copy_number(std::string_view digits, int& n) {
    // Three digits at most matches the room counted in kLongestSuffix. On failure n may already be
    // changed ("1x" leaves 1), so use it only when the result is true.
    if (digits.empty() || digits.size() > 3 || digits[0] == '0') return false;
    n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return true;
}

// The dots count towards the width: 15 characters cut to 10 become "..." and the last 7. With a
// width of 3 or less only dots are left.
std::string tail(std::string_view s, std::size_t width) {
    if (s.size() <= width) return std::string(s);
    if (width <= kDots.size()) return std::string(kDots.substr(0, width));
    return std::string(kDots) + std::string(s.substr(s.size() - (width - kDots.size())));
}

// The folder and the name within `width`, each cut at its start where
// need be: their ends tell where the copy is and which file it is of. The
// name gets at least half the room.
std::string fit_path(const std::string& folder, const std::string& name, std::size_t width) {
    if (folder.size() + 1 + name.size() <= width) return folder + "/" + name;
    if (width < 2) return tail(name, width);
    const std::size_t room = width - 1;
    // The name may also take what the folder leaves free. With width 21 the room is 20: a folder
    // of 30 and a name of 15 get 10 each, but a folder of 6 stays whole and the name gets 14.
    const std::size_t name_width =
        std::min(name.size(), std::max(room / 2, room > folder.size() ? room - folder.size() : 0));
    return tail(folder, room - name_width) + "/" + tail(name, name_width);
}

std::string shown_folder(const std::string& folder, std::string_view home) {
    if (home.empty() || home == "/") return folder;
    if (folder == home) return "~";
    // The slash after the home part is required, so that with home "/home/a" the folder "/home/ab"
    // is not shortened.
    if (folder.size() > home.size() && folder.compare(0, home.size(), home) == 0 &&
        folder[home.size()] == '/')
        return "~" + folder.substr(home.size());
    return folder;
}

}  // namespace

// The suffix is in capitals unless the extension has a lower-case letter: "REPORT.TXT" with n = 2
// gives ".SAV.2". Keep n at 999 or less, as parse_copy_name accepts no more than three digits.
std::string copy_suffix(std::string_view host_name, int n, bool partial) {
    const std::string_view ext = extension_or_name(host_name);
    const bool lower_case =
        std::any_of(ext.begin(), ext.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    std::string s = partial ? ".partial.sav" : ".sav";
    if (n > 0) s += "." + std::to_string(n);
    if (!lower_case) std::transform(s.begin(), s.end(), s.begin(), [](char c) { return upper(c); });
    return s;
}

std::string away_stem(std::string_view host_path) {
    std::string stem(host_path);
    std::replace(stem.begin(), stem.end(), '/', '%');
    const std::size_t room = platform::disk::kHostNameMax - kLongestSuffix;
    // A '%' already in the path would make "a%b" and "a/b" the same stem, so such a path gets the
    // hash mark even when it is short.
    if (host_path.find('%') == std::string_view::npos && stem.size() <= room) return stem;
    const std::string mark = hex(path_hash(host_path)) + "~";
    const std::size_t keep = room - mark.size();
    // The end of the path is kept because it holds the file's name; the hash, taken over the full
    // path, tells apart long paths that end alike.
    if (stem.size() > keep) stem.erase(0, stem.size() - keep);
    return mark + stem;
}

std::optional<CopyName> parse_copy_name(std::string_view entry, std::string_view stem) {
    // The stem must match exactly, and something must follow it; only the suffix is compared
    // without regard to case.
    if (entry.size() <= stem.size() || entry.substr(0, stem.size()) != stem) return std::nullopt;
    std::string rest(entry.substr(stem.size()));
    std::transform(rest.begin(), rest.end(), rest.begin(), [](char c) { return lower(c); });
    std::string_view r = rest;
    CopyName c;
    if (r.starts_with(".partial.sav")) {
        c.partial = true;
        r.remove_prefix(12);
    } else if (r.starts_with(".sav")) {
        r.remove_prefix(4);
    } else {
        return std::nullopt;
    }
    if (r.empty()) return c;
    // ".sav.12" gives number 12, while ".sav.", ".sav.07" and ".sav.1000" are not taken as copies.
    if (r[0] != '.' || !copy_number(r.substr(1), c.number)) return std::nullopt;
    return c;
}

std::string copies_report(const KeptCopy& shown, int more, std::string_view home) {
    const std::string head = shown.partial ? "   * Unsaved work on part of the file is in "
                                           : "   * Unsaved work was kept in ";
    const std::string others = more > 0 ? " and " + std::to_string(more) + " more" : "";
    constexpr std::string_view kEnd = " *";
    constexpr std::string_view kContinue = "   Press Return to continue...";
    const std::string folder = shown_folder(shown.folder, home);
    std::string place = shown.beside ? shown.name : folder + "/" + shown.name;
    std::string line = head + place + others + std::string(kEnd);
    // The prompt is the first thing dropped, and the place is cut only after that. For a full copy
    // with no others, a place of up to 18 characters keeps the prompt, up to 48 is shown whole,
    // and a longer one is cut to 48.
    if (line.size() + kContinue.size() <= kReportWidth) return line + std::string(kContinue);
    if (line.size() <= kReportWidth) return line;
    const std::size_t fixed = head.size() + others.size() + kEnd.size();
    // The sizes are unsigned, so without this test a fixed part wider than the line would wrap to
    // a huge room.
    const std::size_t room = kReportWidth > fixed ? kReportWidth - fixed : 0;
    place = shown.beside ? tail(shown.name, room) : fit_path(folder, shown.name, room);
    return head + place + others + std::string(kEnd);
}

}  // namespace qel
