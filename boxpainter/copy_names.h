// The names of emergency copies, and the line that reports them.
//
// A copy beside its file is named after the file's host name,
// "box.txt.sav"; a copy kept elsewhere after the file's whole host path with
// '/' written as '%', "%home%ann%box.txt.sav". Further copies of a file
// count on: ".sav.1", ".sav.2", ... A copy of a file that was loaded only in
// part says so: ".partial.sav", ".partial.sav.1", ...
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel {

// Copies of one file in one folder: ".sav" to ".sav.999".
inline constexpr int kMostCopies = 1000;

// The ending of copy n (0 for the first) of a file. It is in upper case
// when the file's host name has no lower case letter in its extension (in
// the name, when it has none), as the file's backup is named: "box.txt"
// gives ".sav", "README" gives ".SAV".
std::string copy_suffix(std::string_view host_name, int n, bool partial);

// The stem of the names of copies of the host file `host_path` that are
// kept away from its folder: the path with '/' as '%'. A path that would
// make too long a name with the longest ending, or one that holds a '%' of
// its own (and could be taken for another path), gets a short hash of the
// whole path in front and keeps as much of its end as fits.
std::string away_stem(std::string_view host_path);

struct CopyName {
    int number = 0;  // 0 for the first copy
    bool partial = false;
};
// Which copy `entry` is, when it is one of a file whose copies have this
// stem; the ending's case does not matter.
std::optional<CopyName> parse_copy_name(std::string_view entry, std::string_view stem);

struct KeptCopy {
    std::string folder;  // host path
    std::string name;
    bool beside = false;  // in the file's own folder
    bool partial = false;
};
// The line the editor shows when the file is loaded, at most 80 characters:
// the copy (by name when it is beside the file, else with its folder, the
// home folder written as "~"), and how many more there are.
std::string copies_report(const KeptCopy& shown, int more, std::string_view home);

}  // namespace qel
