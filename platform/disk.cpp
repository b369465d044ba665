#include "platform/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/change_budget.h"
#include "platform/signals.h"

namespace platform::disk {
namespace {

constexpr int kDriveCount = 26;
constexpr int kDriveC = 3;
constexpr std::size_t kTailMax = 127;
// The longest DOS path of a folder that the programs' fields take with a
// file name and a binary option behind it (80 characters in all).
constexpr std::size_t kFolderPathMax = 63;

using Names = std::vector<std::string>;

// The changes left before the file system "stops" (tests of interrupted
// saves); negative while there is no limit.
long& change_budget() {
    static long budget = -1;
    return budget;
}

}  // namespace

// Every change to the file system asks first.
bool detail::may_change() {
    long& budget = change_budget();
    if (budget < 0) return true;
    if (budget == 0) {
        errno = EIO;
        return false;
    }
    --budget;
    return true;
}

namespace {

using detail::may_change;

// ---------------------------------------------------------------------------
// Characters and 8.3 names

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return upper(c); });
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return lower(c); });
    return out;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

// Letters count as valid in either case; bytes above 0x7F never do.
bool valid_char(char c) {
    const char u = upper(c);
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool valid_part(std::string_view s, std::size_t max) {
    return !s.empty() && s.size() <= max && std::all_of(s.begin(), s.end(), valid_char);
}

bool is_valid_83(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return valid_part(name, 8);
    return valid_part(name.substr(0, dot), 8) && valid_part(name.substr(dot + 1), 3);
}

bool has_wildcard(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

std::string valid_chars(std::string_view s, std::size_t max) {
    std::string out;
    for (char c : s) {
        if (out.size() == max) break;
        if (valid_char(c)) out += upper(c);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The registry of DOS names, one table per host folder, kept for the life of
// the process so that a name never changes once it has been shown.

struct Folder {
    std::unordered_map<std::string, std::string> dos_of_host;
    std::unordered_map<std::string, std::string> host_of_dos;
    // By an alias's letters, digits and extension, the lowest ~N still
    // worth trying: names are never given back, so every N below it stays
    // taken.
    std::unordered_map<std::string, int> next_alias;

    bool taken(const std::string& dos) const { return host_of_dos.count(dos) != 0; }
    void add(const std::string& host, const std::string& dos) {
        dos_of_host.emplace(host, dos);
        host_of_dos.emplace(dos, host);
    }
    const std::string* dos(const std::string& host) const {
        const auto it = dos_of_host.find(host);
        return it == dos_of_host.end() ? nullptr : &it->second;
    }
    const std::string* host(const std::string& dos) const {
        const auto it = host_of_dos.find(dos);
        return it == host_of_dos.end() ? nullptr : &it->second;
    }
};

std::unordered_map<std::string, Folder>& registry() {
    static std::unordered_map<std::string, Folder> folders;
    return folders;
}

// BASE~N.EXT with the lowest free N; a leading dot does not start an extension.
// The base gives up a letter for each digit N takes past the first. The
// caller takes the alias, so the next search among aliases of the same
// letters and digits starts beyond it: many long names alike cost one step
// each.
std::string make_alias(Folder& folder, std::string_view host) {
    const auto start = host.find_first_not_of('.');
    const std::string_view bare = start == std::string_view::npos ? "" : host.substr(start);
    const auto dot = bare.rfind('.');
    const std::string base = valid_chars(bare.substr(0, dot), 8);
    const std::string ext =
        dot == std::string_view::npos ? "" : valid_chars(bare.substr(dot + 1), 3);
    const std::string tail = ext.empty() ? "" : "." + ext;
    int first = 1;
    for (std::size_t digits = 1;; ++digits, first *= 10) {
        const std::size_t keep = std::min<std::size_t>(6, 8 - std::min<std::size_t>(digits + 1, 8));
        std::string letters = base.substr(0, keep);
        if (letters.empty()) letters = "_";
        const int last = first * 10 - 1;
        int& next = folder.next_alias[letters + "~" + std::to_string(digits) + tail];
        for (int n = std::max(next, first); n <= last; ++n) {
            std::string alias = letters + "~" + std::to_string(n) + tail;
            if (!folder.taken(alias)) {
                next = n + 1;
                return alias;
            }
        }
        next = last + 1;
    }
}

void assign(Folder& folder, const std::string& host) {
    if (folder.dos(host)) return;
    if (is_valid_83(host) && !folder.taken(upper(host))) {
        folder.add(host, upper(host));
    } else {
        folder.add(host, make_alias(folder, host));
    }
}

bool is_hidden(std::string_view host) {
    return !host.empty() && host[0] == '.';
}

// The entries of a host folder in listing order, without "." and "..".
Names read_names(const std::string& dir) {
    Names names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    closedir(d);
    return names;
}

// Gives names to the visible entries that have none yet. Valid 8.3 names
// go first, in byte order, so that the result does not depend on the order
// in which the host lists them.
void scan(Folder& folder, const Names& names) {
    Names fresh;
    for (const auto& n : names) {
        if (!is_hidden(n) && !folder.dos(n)) fresh.push_back(n);
    }
    std::sort(fresh.begin(), fresh.end());
    for (const auto& n : fresh) {
        if (is_valid_83(n) && !folder.taken(upper(n))) folder.add(n, upper(n));
    }
    for (const auto& n : fresh) assign(folder, n);
}

std::string join_host(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// The DOS name of a host entry; an entry that does not exist yet is
// registered, so that a later create uses this spelling.
std::string dos_name(const std::string& dir, const std::string& host) {
    Folder& folder = registry()[dir];
    if (const auto* known = folder.dos(host)) return *known;
    const Names names = read_names(dir);
    scan(folder, names);
    if (const auto* known = folder.dos(host)) return *known;
    // Names match without regard to case: "box.txt" typed for a host
    // BOX.TXT is that file, not a new one.
    for (const auto& n : names) {
        if (!equal_nocase(n, host)) continue;
        if (const auto* known = folder.dos(n)) return *known;
    }
    assign(folder, host);
    return *folder.dos(host);
}

// The host spelling of a DOS component: a registered name, else an entry
// with the same name in another case (dot-files, long names typed in full),
// else the name in lower case for a file still to be created.
std::string host_name(const std::string& dir, std::string_view component) {
    Folder& folder = registry()[dir];
    const std::string key = upper(component);
    if (const auto* known = folder.host(key)) return *known;
    Names names = read_names(dir);
    scan(folder, names);
    if (const auto* known = folder.host(key)) return *known;
    if (std::find(names.begin(), names.end(), component) != names.end())
        return std::string(component);
    // Of the entries in another case, the first in byte order.
    const std::string* first = nullptr;
    for (const auto& n : names) {
        if (equal_nocase(n, component) && (first == nullptr || n < *first)) first = &n;
    }
    return first ? *first : lower(component);
}

// ---------------------------------------------------------------------------
// Host paths

Names split(std::string_view s, std::string_view seps) {
    Names parts;
    std::size_t pos = 0;
    while (pos <= s.size()) {
        const auto end = std::min(s.find_first_of(seps, pos), s.size());
        if (end > pos) parts.emplace_back(s.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

std::string host_cwd() {
    std::string buf(PATH_MAX, '\0');
    if (!getcwd(buf.data(), buf.size())) return "/";
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

// Lexical normalisation of an absolute host path into its components.
Names normalise(std::string_view path) {
    Names out;
    for (auto& part : split(path, "/")) {
        if (part == ".") continue;
        if (part == "..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(std::move(part));
    }
    return out;
}

std::string host_of(const Names& parts, std::size_t count) {
    std::string path = "/";
    for (std::size_t i = 0; i < count; ++i) path = join_host(path, parts[i]);
    return path;
}

bool host_exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool host_is_dir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------------------
// Drives

struct Drive {
    Names root;  // host components of the drive's root folder
    Names dir;   // current directory: host names below the root
    bool mapped = false;
};

struct State {
    bool ready = false;
    std::array<Drive, kDriveCount> drives;
    int current = kDriveC;
    std::string tail;
};

State& raw_state() {
    static State s;
    return s;
}

State& state() {
    if (!raw_state().ready) reset();
    return raw_state();
}

bool drive_exists(int drive) {
    return drive >= 1 && drive <= kDriveCount && state().drives[drive - 1].mapped;
}

Drive& drive_at(int drive) {
    return state().drives[drive - 1];
}

// The host folder of a drive's root plus `parts`.
std::string host_dir(const Drive& d, const Names& parts, std::size_t count) {
    Names all = d.root;
    all.insert(all.end(), parts.begin(), parts.begin() + static_cast<long>(count));
    return host_of(all, all.size());
}

std::string host_dir(const Drive& d, const Names& parts) {
    return host_dir(d, parts, parts.size());
}

// The mapped drive whose root is the longest prefix of `parts`; C: holds all.
int drive_holding(const Names& parts) {
    int best = kDriveC;
    std::size_t best_len = 0;
    for (int i = 0; i < kDriveCount; ++i) {
        const Drive& d = raw_state().drives[i];
        if (!d.mapped || d.root.size() <= best_len || d.root.size() > parts.size()) continue;
        if (std::equal(d.root.begin(), d.root.end(), parts.begin())) {
            best = i + 1;
            best_len = d.root.size();
        }
    }
    return best;
}

void map_drives(std::array<Drive, kDriveCount>& drives) {
    drives[kDriveC - 1].mapped = true;
    const char* setting = std::getenv("QEL_DRIVES");
    if (!setting) return;
    for (const auto& item : split(setting, ";")) {
        if (item.size() < 3 || item[1] != '=') continue;
        const char letter = upper(item[0]);
        if (letter < 'A' || letter > 'Z' || letter == 'C') continue;
        char resolved[PATH_MAX];
        if (!realpath(item.c_str() + 2, resolved) || !host_is_dir(resolved)) continue;
        Drive& d = drives[letter - 'A'];
        d.root = normalise(resolved);
        d.mapped = true;
    }
}

// The host process's current folder follows the current drive's directory,
// so that child programs start where the user is.
void follow_host() {
    const Drive& d = drive_at(raw_state().current);
    // A folder removed behind our back leaves the host where it was.
    if (chdir(host_dir(d, d.dir).c_str()) != 0) return;
}

// ---------------------------------------------------------------------------
// DOS paths

struct Target {
    int drive = kDriveC;
    Names parts;  // host components below the drive's root
};

bool usable_component(std::string_view c) {
    return !has_wildcard(c) && c.find('\0') == std::string_view::npos;
}

// Walks a DOS path down the host tree. Every component but the last must be
// an existing folder; the last may be missing. Without `need_folders` the
// folders on the way are taken as the names known so far spell them, even
// where they have gone since.
std::optional<Target> locate(std::string_view dos, bool need_folders = true) {
    Target t{state().current, {}};
    if (dos.size() >= 2 && dos[1] == ':') {
        t.drive = upper(dos[0]) - 'A' + 1;
        dos.remove_prefix(2);
    }
    if (!drive_exists(t.drive)) return std::nullopt;
    const Drive& d = drive_at(t.drive);
    const bool rooted = !dos.empty() && (dos[0] == '\\' || dos[0] == '/');
    if (!rooted) t.parts = d.dir;
    const Names comps = split(dos, "\\/");
    for (std::size_t i = 0; i < comps.size(); ++i) {
        const std::string& c = comps[i];
        if (c == ".") continue;
        if (c == "..") {
            if (!t.parts.empty()) t.parts.pop_back();
            continue;
        }
        if (!usable_component(c)) return std::nullopt;
        t.parts.push_back(host_name(host_dir(d, t.parts), c));
        if (need_folders && i + 1 < comps.size() && !host_is_dir(host_dir(d, t.parts)))
            return std::nullopt;
    }
    return t;
}

// The DOS path of parts[from..] below the host folder `base` on `drive`.
// Patterns typed by the user keep their wildcards instead of getting aliases.
std::string dos_path(int drive, const Names& parts, std::size_t from, const std::string& base,
                     bool keep_wildcards) {
    std::string out(1, static_cast<char>('A' + drive - 1));
    out += ":\\";
    std::string dir = base;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (i > from) out += '\\';
        out += keep_wildcards && has_wildcard(parts[i]) ? parts[i] : dos_name(dir, parts[i]);
        dir = join_host(dir, parts[i]);
    }
    return out;
}

// A folder too deep for the programs' fields gets a drive of its own: the
// highest free letter is mapped to it, so that its DOS path is short.
void fit_folder(const Names& parts, std::size_t count) {
    const Names folder(parts.begin(), parts.begin() + static_cast<long>(count));
    const int drive = drive_holding(folder);
    const Names& root = drive_at(drive).root;
    if (dos_path(drive, folder, root.size(), host_of(root, root.size()), true).size() <=
        kFolderPathMax)
        return;
    for (int letter = kDriveCount; letter > kDriveC; --letter) {
        Drive& d = raw_state().drives[letter - 1];
        if (d.mapped) continue;
        d.root = folder;
        d.dir.clear();
        d.mapped = true;
        return;
    }
}

std::string parent_of(const std::string& dir) {
    const Names parts = normalise(dir + "/..");
    return host_of(parts, parts.size());
}

// A relative host path as a relative DOS path: "." and ".." stay.
std::string relative_dos_path(std::string_view host) {
    std::string dir = host_cwd();
    std::string out;
    for (const auto& c : split(host, "/")) {
        if (!out.empty()) out += '\\';
        if (c == "." || c == "..") {
            out += c;
            if (c == "..") dir = parent_of(dir);
            continue;
        }
        out += has_wildcard(c) ? c : dos_name(dir, c);
        dir = join_host(dir, c);
    }
    return out;
}

// A bare name stays relative; a path with folders becomes absolute, since a
// relative directory would later be taken for a drive letter and change
// meaning with the current directory.
std::string host_to_dos(std::string_view host) {
    const bool bare = host.find('/') == std::string_view::npos;
    std::string out = bare ? relative_dos_path(host) : dos_path_of(host);
    if (host.size() > 1 && host.back() == '/' && !out.empty() && out.back() != '\\') out += '\\';
    return out;
}

// "name/b" or "name/b20" in either case: the length of the option, else 0.
std::size_t binary_option(std::string_view word) {
    const auto slash = word.rfind('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 >= word.size()) return 0;
    if (upper(word[slash + 1]) != 'B') return 0;
    const auto digits = word.substr(slash + 2);
    const bool numeric =
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    return numeric ? word.size() - slash : 0;
}

bool looks_like_dos(std::string_view word) {
    return (word.size() >= 2 && word[1] == ':') || word.find('\\') != std::string_view::npos;
}

// The text from the last "/" on, when it is an option rather than the last
// step of a path: after the name of an existing file any text is, and so is
// a binary option after a name that does not exist yet; after a folder it
// is a name in that folder.
std::size_t option_length(std::string_view word) {
    if (host_exists(std::string(word))) return 0;
    const auto slash = word.rfind('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 >= word.size()) return 0;
    const std::string before(word.substr(0, slash));
    if (host_is_dir(before)) return 0;
    if (host_exists(before)) return word.size() - slash;
    return binary_option(word);
}

std::string tail_word(std::string_view word) {
    if (word == "?" || looks_like_dos(word)) return std::string(word);
    const std::size_t option = option_length(word);
    const auto path = word.substr(0, word.size() - option);
    return host_to_dos(path) + std::string(word.substr(path.size()));
}

// ---------------------------------------------------------------------------
// Time words

void dos_words(std::time_t t, std::uint16_t& time, std::uint16_t& date) {
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1;  // 1980-01-01, the earliest DOS date
        return;
    }
    if (tm.tm_year > 207) {  // 2107-12-31 23:59:58, the latest DOS stamp
        tm.tm_year = 207;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 23;
        tm.tm_min = 59;
        tm.tm_sec = 58;
    }
    time = static_cast<std::uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    date = static_cast<std::uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

DirEntry entry_of(const std::string& path, std::string name) {
    DirEntry e;
    e.name = std::move(name);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return e;
    e.is_dir = S_ISDIR(st.st_mode);
    e.size = e.is_dir ? 0 : static_cast<std::uint64_t>(st.st_size);
    dos_words(st.st_mtime, e.time, e.date);
    return e;
}

// ---------------------------------------------------------------------------
// Patterns, matched as DOS matches them: both sides become an 8-character
// name and a 3-character extension padded with blanks.

using Template = std::array<char, 11>;

Template to_template(std::string_view s) {
    Template t;
    t.fill(' ');
    if (s == "..") {
        t[0] = t[1] = '.';
        return t;
    }
    const auto dot = s.find('.');
    const auto fill = [&t](std::string_view part, std::size_t at, std::size_t len) {
        for (std::size_t i = 0; i < part.size() && i < len; ++i) {
            if (part[i] == '*') {
                std::fill(t.begin() + static_cast<long>(at + i),
                          t.begin() + static_cast<long>(at + len), '?');
                return;
            }
            t[at + i] = upper(part[i]);
        }
    };
    fill(s.substr(0, dot), 0, 8);
    if (dot != std::string_view::npos) fill(s.substr(dot + 1), 8, 3);
    return t;
}

bool matches(const Template& pattern, const Template& name) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

int open_flags(Access access) {
    switch (access) {
        case Access::write:
            return O_WRONLY | O_CREAT | O_TRUNC;
        case Access::append:
            return O_WRONLY | O_CREAT | O_APPEND;
        case Access::read_write:
            return O_RDWR;
        case Access::read:
            break;
    }
    return O_RDONLY;
}

}  // namespace

// ---------------------------------------------------------------------------

void reset() {
    // Before any write: one past the file-size limit fails instead of
    // ending the process.
    signals::init();
    State& s = raw_state();
    s.ready = true;
    s.drives = {};
    map_drives(s.drives);
    const Names cwd = normalise(host_cwd());
    fit_folder(cwd, cwd.size());
    s.current = drive_holding(cwd);
    Drive& d = s.drives[s.current - 1];
    d.dir.assign(cwd.begin() + static_cast<long>(d.root.size()), cwd.end());
}

int current_drive() {
    return state().current;
}

bool select_drive(int drive) {
    if (!drive_exists(drive)) return false;
    state().current = drive;
    follow_host();
    return true;
}

int logical_drives() {
    return kDriveCount;
}

std::string current_dir(int drive) {
    if (drive == 0) drive = state().current;
    if (!drive_exists(drive)) return {};
    const Drive& d = drive_at(drive);
    return dos_path(drive, d.dir, 0, host_dir(d, {}), false);
}

bool change_dir(std::string_view dos) {
    if (dos.empty()) return false;
    const auto t = locate(dos);
    if (!t) return false;
    Drive& d = drive_at(t->drive);
    if (!host_is_dir(host_dir(d, t->parts))) return false;
    d.dir = t->parts;
    if (t->drive == state().current) follow_host();
    return true;
}

std::optional<std::string> host_path(std::string_view dos) {
    const auto t = locate(dos);
    if (!t) return std::nullopt;
    return host_dir(drive_at(t->drive), t->parts);
}

std::optional<std::string> remembered_host_path(std::string_view dos) {
    const auto t = locate(dos, false);
    if (!t) return std::nullopt;
    return host_dir(drive_at(t->drive), t->parts);
}

std::string dos_path_of(std::string_view host) {
    state();
    const std::string absolute =
        !host.empty() && host[0] == '/' ? std::string(host) : host_cwd() + "/" + std::string(host);
    const Names parts = normalise(absolute);
    if (!parts.empty()) fit_folder(parts, parts.size() - 1);
    const int drive = drive_holding(parts);
    const Names& root = drive_at(drive).root;
    return dos_path(drive, parts, root.size(), host_of(root, root.size()), true);
}

std::vector<DirEntry> list_dir(std::string_view dos_pattern) {
    const auto cut = dos_pattern.find_last_of("\\/");
    std::size_t split_at = cut == std::string_view::npos ? 0 : cut + 1;
    if (split_at == 0 && dos_pattern.size() >= 2 && dos_pattern[1] == ':') split_at = 2;
    const auto t = locate(dos_pattern.substr(0, split_at));
    if (!t) return {};
    const Drive& d = drive_at(t->drive);
    const std::string dir = host_dir(d, t->parts);
    if (!host_is_dir(dir)) return {};

    const Template pattern = to_template(dos_pattern.substr(split_at));
    std::vector<DirEntry> out;
    if (!t->parts.empty() && matches(pattern, to_template("..")))
        out.push_back(entry_of(dir + "/..", ".."));
    const Names names = read_names(dir);
    Folder& folder = registry()[dir];
    scan(folder, names);
    for (const auto& n : names) {
        if (is_hidden(n)) continue;
        const std::string& dos = *folder.dos(n);
        if (matches(pattern, to_template(dos))) out.push_back(entry_of(join_host(dir, n), dos));
    }
    return out;
}

int open_file(std::string_view dos_path, Access access) {
    const auto path = host_path(dos_path);
    if (!path) {
        errno = ENOENT;
        return -1;
    }
    // A FIFO or a device is turned away before it is opened: an open may
    // block (a FIFO without a writer) or do something (a tape, a modem).
    struct stat st {};
    const auto not_regular = [](const struct stat& s) {
        errno = S_ISDIR(s.st_mode) ? EISDIR : ENXIO;
        return -1;
    };
    if (::stat(path->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return not_regular(st);
    if (access != Access::read && !may_change()) return -1;
    // Without blocking, in case the name became a FIFO in between.
    const int fd =
        ::open(path->c_str(), open_flags(access) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return not_regular(st);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int create_private(std::string_view dos_path) {
    const auto path = host_path(dos_path);
    if (!path || !may_change()) return -1;
    return ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int open_own_file(std::string_view dos_path) {
    const auto path = host_path(dos_path);
    if (!path || !may_change()) return -1;
    const auto own = [](const struct stat& s) {
        return S_ISREG(s.st_mode) && s.st_nlink <= 1 && s.st_uid == ::geteuid();
    };
    struct stat st {};
    // Looked at first, so that a FIFO or device is never opened at all.
    if (::lstat(path->c_str(), &st) == 0 && !own(st)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EPERM;
        return -1;
    }
    const int fd = ::open(
        path->c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // The name may have changed hands in between: what was opened decides.
    if (fstat(fd, &st) != 0 || !own(st) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

unsigned new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

bool set_handle_mode(int handle, std::uint32_t mode) {
    return may_change() && ::fchmod(handle, static_cast<mode_t>(mode & 0777)) == 0;
}

bool keep_owner(int handle, std::uint32_t owner, std::uint32_t group) {
    struct stat st {};
    if (fstat(handle, &st) != 0) return false;
    if (st.st_uid == owner && st.st_gid == group) return true;
    if (!may_change()) return false;
    // Root may give the file to anyone; an owner may change the group to
    // one of its own. Anything else is refused by the host.
    return ::fchown(handle, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0;
}

long read_file(int handle, void* buf, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(handle, buf, n);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

long write_file(int handle, const void* buf, std::size_t n) {
    if (!may_change()) return -1;
    const auto* bytes = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(handle, bytes + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return done > 0 ? static_cast<long>(done) : -1;
        done += static_cast<std::size_t>(put);
    }
    return static_cast<long>(done);
}

long seek_file(int handle, long offset, int whence) {
    return static_cast<long>(::lseek(handle, offset, whence));
}

int close_file(int handle) {
    return ::close(handle) == 0 ? 0 : -1;
}

bool file_time(int handle, std::uint16_t& time, std::uint16_t& date) {
    struct stat st {};
    if (fstat(handle, &st) != 0) return false;
    dos_words(st.st_mtime, time, date);
    return true;
}

FileVersion file_version(std::string_view dos_path) {
    FileVersion v;
    const auto path = host_path(dos_path);
    struct stat st {};
    if (!path) return v;
    v.is_link = ::lstat(path->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (::stat(path->c_str(), &st) != 0) return v;
    v.exists = true;
    v.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    v.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    v.size = static_cast<std::uint64_t>(st.st_size);
    v.inode = static_cast<std::uint64_t>(st.st_ino);
    v.device = static_cast<std::uint64_t>(st.st_dev);
    v.mode = static_cast<std::uint32_t>(st.st_mode & 0777);
    return v;
}

// As DOS does, a rename never replaces another file.
bool rename_file(std::string_view from_dos, std::string_view to_dos) {
    const auto from = host_path(from_dos);
    const auto to = host_path(to_dos);
    if (!from || !to || !host_exists(*from)) return false;
    if (*from == *to) return true;
    if (host_exists(*to) || !may_change()) return false;
    return ::rename(from->c_str(), to->c_str()) == 0;
}

bool unlink_file(std::string_view dos_path) {
    const auto path = host_path(dos_path);
    if (!path || host_is_dir(*path) || !may_change()) return false;
    return ::unlink(path->c_str()) == 0;
}

bool is_directory(std::string_view dos_path) {
    const auto path = host_path(dos_path);
    return path && host_is_dir(*path);
}

namespace {

bool in_group(gid_t group) {
    if (group == ::getegid()) return true;
    std::array<gid_t, 256> groups{};
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    return n > 0 && std::find(groups.begin(), groups.begin() + n, group) != groups.begin() + n;
}

bool lacks_write_bit(const struct stat& st) {
    const uid_t user = ::geteuid();
    if (user == 0) return (st.st_mode & 0222) == 0;
    if (st.st_uid == user) return (st.st_mode & S_IWUSR) == 0;
    if (in_group(st.st_gid)) return (st.st_mode & S_IWGRP) == 0;
    return (st.st_mode & S_IWOTH) == 0;
}

}  // namespace

FileStatus file_status(std::string_view dos_path) {
    FileStatus f;
    const auto path = host_path(dos_path);
    if (!path) return f;
    struct stat st {};
    f.is_link = lstat(path->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (stat(path->c_str(), &st) != 0) return f;
    f.exists = true;
    f.is_dir = S_ISDIR(st.st_mode);
    f.is_regular = S_ISREG(st.st_mode);
    f.mode = static_cast<std::uint32_t>(st.st_mode & 0777);
    f.owner = static_cast<std::uint32_t>(st.st_uid);
    f.group = static_cast<std::uint32_t>(st.st_gid);
    f.links = static_cast<std::uint32_t>(st.st_nlink);
    f.read_only = lacks_write_bit(st);
    if (f.is_regular) {
        // Opening is the only test that agrees with what a load will meet.
        const int fd = ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        f.readable = fd >= 0;
        if (fd >= 0) ::close(fd);
    }
    return f;
}

bool sync_file(int handle) {
    if (!may_change()) return false;
    for (;;) {
        if (::fsync(handle) == 0) return true;
        // Some file systems (pipes, a few virtual ones) cannot sync at all.
        if (errno == EINVAL || errno == EROFS) return true;
        if (errno != EINTR) return false;
    }
}

void start_writeback(int handle, std::uint64_t offset, std::size_t n) {
#if defined(__linux__)
    ::sync_file_range(handle, static_cast<off_t>(offset), static_cast<off_t>(n),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)handle;
    (void)offset;
    (void)n;
#endif
}

namespace {

std::string host_parent(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool sync_host_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = sync_file(fd);
    ::close(fd);
    return ok;
}

// The file that a chain of symbolic links ends at, which need not exist.
std::string final_target(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n <= 0) return path;
        link.resize(static_cast<std::size_t>(n));
        path = link[0] == '/' ? link : host_parent(path) + "/" + link;
    }
    return path;
}

bool write_all(int fd, const char* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, bytes, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// Copies the data of one open file into another from where each stands.
// The number of bytes written, or -1.
long copy_data(int in, int out) {
    std::vector<char> buf(1 << 16);
    long total = 0;
    for (;;) {
        const ssize_t got = ::read(in, buf.data(), buf.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) return total;
        if (!may_change() || !write_all(out, buf.data(), static_cast<std::size_t>(got))) return -1;
        total += got;
    }
}

// Copies the data of one host file into another, which is created when
// missing and truncated otherwise, never through a link, and syncs it. With
// `meta` the copy gets its permission bits and, where the host allows, its
// owner and group.
bool copy_host(const std::string& from, const std::string& to, const struct stat* meta) {
    if (!may_change()) return false;
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    if (meta && (meta->st_uid != ::geteuid() || meta->st_gid != ::getegid())) {
        if (::fchown(out, meta->st_uid, meta->st_gid) != 0) {
            // Not allowed: the copy stays ours.
        }
    }
    bool ok = !meta || ::fchmod(out, meta->st_mode & 0777) == 0;
    ok = ok && copy_data(in, out) >= 0;
    ok = sync_file(out) && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

// Only a regular file, a symbolic link or nothing may be replaced.
bool replaceable(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

bool host_is_regular(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool sync_folder(std::string_view dos_path) {
    const auto path = host_path(dos_path);
    return path && sync_host_folder(host_parent(*path));
}

bool replace_file(std::string_view from_dos, std::string_view to_dos) {
    const auto from = host_path(from_dos);
    const auto to = host_path(to_dos);
    if (!from || !to || !host_exists(*from) || host_is_dir(*from)) return false;
    const std::string target = final_target(*to);
    if (!replaceable(target) || !may_change()) return false;
    if (::rename(from->c_str(), target.c_str()) == 0) {
        sync_host_folder(host_parent(target));
        return true;
    }
    if (errno != EXDEV) return false;
    if (!copy_host(*from, target, nullptr)) return false;
    ::unlink(from->c_str());
    return true;
}

bool target_in_own_folder(std::string_view dos_path) {
    const auto path = host_path(dos_path);
    return path && host_parent(final_target(*path)) == host_parent(*path);
}

bool rename_over(std::string_view from_dos, std::string_view to_dos) {
    const auto from = host_path(from_dos);
    const auto to = host_path(to_dos);
    struct stat st {};
    if (!from || !to || lstat(from->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!replaceable(*to) || !may_change()) return false;
    return ::rename(from->c_str(), to->c_str()) == 0;
}

bool link_file(std::string_view from_dos, std::string_view to_dos) {
    const auto from = host_path(from_dos);
    const auto to = host_path(to_dos);
    if (!from || !to || !host_is_regular(*from) || host_exists(*to) || !may_change()) return false;
    return ::linkat(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool copy_file(std::string_view from_dos, std::string_view to_dos) {
    const auto from = host_path(from_dos);
    const auto to = host_path(to_dos);
    struct stat st {};
    if (!from || !to || stat(from->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    struct stat dst {};
    if (lstat(to->c_str(), &dst) == 0 &&
        (!S_ISREG(dst.st_mode) || (dst.st_dev == st.st_dev && dst.st_ino == st.st_ino)))
        return false;  // a copy onto itself would truncate it first
    return copy_host(*from, *to, &st);
}

bool rewrite_file(std::string_view from_dos, std::string_view to_dos) {
    const auto from = host_path(from_dos);
    const auto to = host_path(to_dos);
    if (!from || !to || !may_change()) return false;
    const int in = ::open(from->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to->c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {
    }, out_st{};
    bool ok = out >= 0 && fstat(in, &st) == 0 && S_ISREG(st.st_mode) && fstat(out, &out_st) == 0 &&
              S_ISREG(out_st.st_mode) && (st.st_dev != out_st.st_dev || st.st_ino != out_st.st_ino);
    // Written over from the start and cut afterwards: what the file already
    // holds needs no new room on a full disk.
    const long n = ok ? copy_data(in, out) : -1;
    ok = n >= 0 && may_change() && ::ftruncate(out, static_cast<off_t>(n)) == 0;
    if (out >= 0) {
        ok = sync_file(out) && ok;
        ok = ::close(out) == 0 && ok;
    }
    ::close(in);
    return ok;
}

void fail_changes_after(long steps) {
    change_budget() = steps;
}

namespace {

// The DOS path of the host name `wanted` in the host folder `dir`, exact
// even where another case of it is there: that entry belongs to another
// file. The host spelling is remembered for a create.
std::string dos_path_beside(const std::string& dir, const std::string& wanted) {
    Folder& folder = registry()[dir];
    if (!folder.dos(wanted)) {
        scan(folder, read_names(dir));
        assign(folder, wanted);
    }
    std::string out = dos_path_of(dir);
    if (out.back() != '\\') out += '\\';
    return out + *folder.dos(wanted);
}

struct HostName {
    std::string dir, name, base, ext;
    bool lower_case = false;  // the extension (or the name without one) has lower case
};

std::optional<HostName> host_name_of(std::string_view dos_path) {
    const auto path = host_path(dos_path);
    if (!path) return std::nullopt;
    HostName h;
    h.dir = host_parent(*path);
    h.name = path->substr(h.dir.size() == 1 ? 1 : h.dir.size() + 1);
    // A leading dot does not start an extension.
    const auto start = std::min(h.name.find_first_not_of('.'), h.name.size());
    auto dot = h.name.rfind('.');
    if (dot == std::string::npos || dot < start) dot = h.name.size();
    h.base = h.name.substr(0, dot);
    h.ext = dot < h.name.size() ? h.name.substr(dot + 1) : h.base;
    h.lower_case =
        std::any_of(h.ext.begin(), h.ext.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    return h;
}

}  // namespace

std::optional<std::string> with_extension(std::string_view dos_path, std::string_view ext) {
    const auto h = host_name_of(dos_path);
    if (!h) return std::nullopt;
    return dos_path_beside(h->dir, h->base + "." + (h->lower_case ? lower(ext) : upper(ext)));
}

std::optional<std::string> with_suffix(std::string_view dos_path, std::string_view suffix) {
    const auto h = host_name_of(dos_path);
    if (!h) return std::nullopt;
    return dos_path_beside(h->dir, h->name + "." + (h->lower_case ? lower(suffix) : upper(suffix)));
}

namespace {
std::string& program_folder_override() {
    static std::string folder;
    return folder;
}
}  // namespace

void set_program_folder(std::string_view host_folder) {
    program_folder_override() = std::string(host_folder);
}

std::string program_dir() {
    if (!program_folder_override().empty()) {
        std::string dir = dos_path_of(program_folder_override());
        if (dir.back() != '\\') dir += '\\';
        return dir;
    }
    std::string buf(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return dos_path_of(host_cwd()) + "\\";
    buf.resize(static_cast<std::size_t>(n));
    const auto slash = buf.rfind('/');
    std::string dir = dos_path_of(slash == 0 ? "/" : buf.substr(0, slash));
    if (dir.back() != '\\') dir += '\\';
    return dir;
}

void set_arguments(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || !*argv[i]) continue;
        tail += ' ';
        tail += tail_word(argv[i]);
    }
    set_command_tail(tail);
}

void set_command_tail(std::string_view tail) {
    state().tail = std::string(tail.substr(0, std::min(tail.size(), kTailMax)));
}

std::string command_tail() {
    return state().tail;
}

std::optional<std::string> env(std::string_view name) {
    const std::string key(name);
    if (const char* v = std::getenv(key.c_str())) return std::string(v);
    if (key.find('.') == std::string::npos) return std::nullopt;
    std::string alt = key;
    std::replace(alt.begin(), alt.end(), '.', '_');
    if (const char* v = std::getenv(alt.c_str())) return std::string(v);
    return std::nullopt;
}

}  // namespace platform::disk
