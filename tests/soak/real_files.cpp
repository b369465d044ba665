#include "tests/soak/real_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "tests/soak/session_case.h"

namespace soak {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Types a line below the last one, deletes it again and saves: no line of
// the file is touched. A load that cannot keep every byte makes the first
// F4 warn instead of saving, and the session stays open.
Case round_trip_case() {
    Case c;
    c.args = {"real.txt"};
    c.steps = {"E", "<c-end>", "<down>", "x", "<F7>", "<esc>", "<F4>"};
    return c;
}

}  // namespace

std::vector<fs::path> real_text_files() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it("/usr/share/common-licenses", ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path());
    }
    for (fs::directory_iterator it("/usr/share/doc", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path copyright = it->path() / "copyright";
        if (fs::is_regular_file(fs::symlink_status(copyright, ec))) files.push_back(copyright);
    }
    // Directory iteration has no set order, so sorting keeps runs comparable.
    std::sort(files.begin(), files.end());
    return files;
}

int real_files_round_trip(const std::vector<fs::path>& files) {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/qel-real-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 2;
    const fs::path root = tmpl;
    const fs::path seed = root / "files", place = root / "session";
    int same = 0, warned = 0, differ = 0, failed = 0;
    for (const fs::path& file : files) {
        const std::string original = bytes_of(file);
        fs::remove_all(seed);
        fs::create_directory(seed);
        // The temporary stream closes at the end of this statement, so the bytes are written
        // before the session starts.
        std::ofstream(seed / "real.txt", std::ios::binary) << original;
        const Case c = round_trip_case();
        const Outcome out = run_case(c, c.steps.size(), seed, place);
        // An interrupted file is not counted, but the cleanup and the summary still run.
        if (stopped()) break;
        const fs::path work = place / "work";
        // Equal bytes alone cannot tell a save from no save; the backup does.
        const bool saved = fs::exists(work / "real.bak");
        if (!out.ok) {
            ++failed;
            std::fprintf(stderr, "real files: %s: the session failed: %s", file.c_str(),
                         out.why.c_str());
        } else if (bytes_of(work / "real.txt") != original) {
            ++differ;
            std::fprintf(stderr, "real files: %s: saved with other bytes\n", file.c_str());
        } else if (saved) {
            ++same;
        } else {
            ++warned;
            std::printf("real files: %s: not saved, as its load could not keep every byte\n",
                        file.c_str());
        }
    }
    fs::remove_all(root);
    std::printf(
        "real files: %zu files, %d saved byte for byte, %d not saved (the load warned), %d "
        "differ, %d failed\n",
        files.size(), same, warned, differ, failed);
    return differ == 0 && failed == 0 ? 0 : 1;
}

}  // namespace soak
