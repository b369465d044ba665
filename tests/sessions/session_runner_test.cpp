// Scripted sessions: every folder under tests/sessions/cases is one session
// of QEL driven through the script back end.
//
//   args     the command line (default: box.txt)
//   keys     the keys, in the notation of platform/host/key_notation.h; line
//            ends are ignored, lines starting with '#' are comments; a
//            line "@screen" takes the screen there instead of at the end,
//            so a session can check the screen and still save and leave;
//            a line "@size 132x43" is the terminal taking that size there
//   size     optional: the terminal's size at the start, "80x24" (default
//            80x25)
//   in/      files put into the session's folder, which is drive A: and
//            the current directory
//   program/ optional: files put into the program's folder (QEL.HLP,
//            QEL.FSP), a folder of its own that is drive B:
//   bin/     optional: programs (stand-in editors) in a folder of their
//            own, put first on PATH
//   env      optional: lines NAME=value set for the session; VISUAL and
//            EDITOR are unset unless it sets them, and XDG_STATE_HOME is a
//            folder of the session's own (emergency copies that cannot go
//            beside their files land there, never in the user's home)
//   expect/  files that must be in the folder afterwards, byte for byte
//   screen   the screen when the keys have run out (UTF-8, 25 lines,
//            trailing blanks ignored)
//   attrs    optional: rows of the screen's attributes, as "row: hex..."
//            lines for the rows that matter (an empty file is given every
//            row when recording)
//   cursor   optional: where the cursor is, "row col" (1-based), or
//            "hidden"
//   bells    optional: the number of beeps
//   to_end   optional, empty: the program must still be running when the
//            keys run out
//   ends     optional, empty: the program must have ended by then
//   hangup   optional, empty: the terminal goes away when the keys have run
//            out, as on SIGHUP
//
// Each session runs in a child process, so that the program's state starts
// fresh. With QEL_SESSION_UPDATE=1 the runner writes what it saw as the
// expected screen and files, for writing new cases.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "boxpainter/main_loop.h"
#include "platform/cp437.h"
#include "platform/disk.h"
#include "platform/host/script_backend.h"
#include "platform/video.h"

namespace {

namespace fs = std::filesystem;
using platform::host::ScriptBackend;

const fs::path kCases = fs::path(QEL_SOURCE_DIR) / "tests" / "sessions" / "cases";

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void write_text(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

constexpr std::string_view kScreenMark = "@screen";
constexpr std::string_view kSizeMark = "@size ";

struct Size {
    int columns = 80, rows = 25;
};

// "132x43"; nothing when malformed.
std::optional<Size> size_of(const std::string& text) {
    Size size;
    char x = 0;
    std::istringstream in(text);
    if (!(in >> size.columns >> x >> size.rows) || x != 'x') return std::nullopt;
    return size;
}

// The keys in pieces, each ended by a size the terminal takes or by the
// screen mark; whether there is a screen mark.
struct KeyScript {
    struct Piece {
        std::string keys;
        std::optional<Size> size;  // a resize after the keys
        bool screen = false;       // the screen is taken after the keys
    };
    std::vector<Piece> pieces{1};
    bool marked = false;
};

KeyScript notation_of(const std::string& keys_file) {
    std::istringstream in(keys_file);
    std::string line;
    KeyScript script;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '#') continue;
        if (line == kScreenMark || line.starts_with(kSizeMark)) {
            KeyScript::Piece& piece = script.pieces.back();
            if (line == kScreenMark) {
                script.marked = piece.screen = true;
            } else {
                piece.size = size_of(line.substr(kSizeMark.size()));
                if (!piece.size) piece.keys += "<malformed size>";
            }
            script.pieces.emplace_back();
            continue;
        }
        script.pieces.back().keys += line;
    }
    return script;
}

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string trim_right(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The screen as UTF-8 text, one line per row.
std::string screen_text(const ScriptBackend::Screen& s) {
    std::string out;
    for (const std::string& row : s.rows) {
        std::string line;
        for (char c : row) platform::cp437::append_glyph(line, static_cast<unsigned char>(c));
        out += trim_right(line) + "\n";
    }
    return out;
}

std::string attr_row(const ScriptBackend::Screen& s, int row) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char c : s.attrs[row - 1]) {
        const auto b = static_cast<unsigned char>(c);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string cursor_text(const ScriptBackend::Screen& s) {
    if (s.cursor_hidden) return "hidden\n";
    return std::to_string(s.cursor_row + 1) + " " + std::to_string(s.cursor_col + 1) + "\n";
}

// The child's side: runs QEL in `dir` and leaves the screen and the beep
// count in files beside the case's own.
[[noreturn]] void run_session(const fs::path& folder, const fs::path& dir,
                              const fs::path& program) {
    fs::current_path(dir);
    setenv("QEL_DRIVES", ("A=" + dir.string() + ";B=" + program.string()).c_str(), 1);
    setenv("COLORTERM", "", 1);
    unsetenv("VISUAL");
    unsetenv("EDITOR");
    setenv("XDG_STATE_HOME", (dir.string() + "-state").c_str(), 1);
    if (fs::exists(folder / "bin")) {
        const fs::path bin = program.string() + "-bin";
        fs::copy(folder / "bin", bin, fs::copy_options::recursive);
        for (const auto& entry : fs::directory_iterator(bin)) {
            fs::permissions(entry.path(),
                            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        }
        const char* path = getenv("PATH");
        setenv("PATH", (bin.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }
    std::istringstream env(read_text(folder / "env"));
    for (std::string line; std::getline(env, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) setenv(line.substr(0, eq).c_str(), line.c_str() + eq + 1, 1);
    }
    platform::disk::reset();
    platform::disk::set_program_folder(program.string());
    auto backend = std::make_unique<ScriptBackend>();
    ScriptBackend* script = backend.get();
    if (fs::exists(folder / "size")) {
        const auto size = size_of(read_text(folder / "size"));
        if (!size) {
            std::fputs("malformed size\n", stderr);
            _exit(2);
        }
        script->start_size(size->columns, size->rows);
    }
    const KeyScript keys = notation_of(read_text(folder / "keys"));
    for (const KeyScript::Piece& piece : keys.pieces) {
        if (!script->keys(piece.keys)) {
            std::fputs("malformed key notation\n", stderr);
            _exit(2);
        }
        if (piece.size) script->resize(piece.size->columns, piece.size->rows);
        if (piece.screen) script->snapshot();
    }
    if (!keys.marked) script->snapshot();
    if (fs::exists(folder / "hangup")) script->hangup();
    const fs::path results = dir / ".session";
    auto record = [script, results] {
        const auto& s = script->snapshots();
        if (!s.empty()) {
            write_text(results / "screen", screen_text(s.back()));
            std::string attrs = "\n";
            for (int r = 1; r <= static_cast<int>(s.back().rows.size()); ++r)
                attrs += std::to_string(r) + ": " + attr_row(s.back(), r) + "\n";
            write_text(results / "attrs", attrs);
            write_text(results / "cursor", cursor_text(s.back()));
        }
        write_text(results / "bells", std::to_string(script->bells()) + "\n");
    };
    script->on_exhausted([record, results] {
        record();
        write_text(results / "to_end", "");
        _exit(0);
    });
    platform::host::set_backend(std::move(backend));
    std::vector<std::string> args = {"qel"};
    const auto given = words_of(read_text(folder / "args"));
    if (fs::exists(folder / "args")) {
        args.insert(args.end(), given.begin(), given.end());
    } else {
        args.push_back("box.txt");
    }
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    const int rc = qel::run_qel(static_cast<int>(argv.size()), argv.data());
    record();
    _exit(rc == 0 ? 0 : 1);
}

class Session : public ::testing::TestWithParam<std::string> {};

// The folders of one session, gone when the test ends, however it ends.
struct SessionFolders {
    fs::path dir;
    fs::path program;
    ~SessionFolders() {
        std::error_code ec;
        for (const std::string& f :
             {dir.string(), program.string(), program.string() + "-bin", dir.string() + "-state"}) {
            if (!f.empty()) fs::remove_all(f, ec);
        }
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The rows that differ, numbered, each as expected (-) and seen (+);
// empty when the screens agree.
std::string screen_diff(const std::string& expected, const std::string& seen) {
    const auto want = lines_of(expected);
    const auto got = lines_of(seen);
    std::string diff;
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "";
        const std::string g = i < got.size() ? got[i] : "";
        if (w == g) continue;
        const std::string row = (i < 9 ? " " : "") + std::to_string(i + 1);
        diff += row + " - " + w + "\n" + row + " + " + g + "\n";
    }
    return diff;
}

// The attribute rows that a case lists, compared with what was seen.
void check_attrs(const fs::path& folder, const std::string& seen) {
    std::istringstream want(read_text(folder / "attrs"));
    for (std::string line; std::getline(want, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::string row = line.substr(0, line.find(':') + 1);
        const auto at = seen.find("\n" + row);
        const std::string actual =
            at == std::string::npos ? "" : seen.substr(at + 1, seen.find('\n', at + 1) - at - 1);
        EXPECT_EQ(actual, line);
    }
}

TEST_P(Session, Runs) {
    const fs::path folder = kCases / GetParam();
    char tmpl[] = "/tmp/qel-session-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const fs::path program = dir.string() + "-program";
    const SessionFolders folders{dir, program};
    if (fs::exists(folder / "in")) {
        fs::copy(folder / "in", dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    fs::create_directory(dir / ".session");
    fs::create_directory(program);
    if (fs::exists(folder / "program")) {
        fs::copy(folder / "program", program, fs::copy_options::recursive);
    }

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) run_session(folder, dir, program);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the session crashed";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the session failed";

    const fs::path results = dir / ".session";
    const bool update = getenv("QEL_SESSION_UPDATE") != nullptr;
    if (fs::exists(results / "screen")) {
        const std::string seen = read_text(results / "screen");
        if (update && fs::exists(folder / "screen")) write_text(folder / "screen", seen);
        if (fs::exists(folder / "screen")) {
            const std::string diff = screen_diff(read_text(folder / "screen"), seen);
            EXPECT_TRUE(diff.empty()) << "the screen differs:\n" << diff;
        }
        // An empty attrs file is given every row, to be cut down by hand.
        if (update && fs::exists(folder / "attrs") && read_text(folder / "attrs").empty()) {
            write_text(folder / "attrs", read_text(results / "attrs").substr(1));
        }
        if (fs::exists(folder / "attrs")) check_attrs(folder, read_text(results / "attrs"));
        if (update && fs::exists(folder / "cursor")) {
            write_text(folder / "cursor", read_text(results / "cursor"));
        }
        if (fs::exists(folder / "cursor")) {
            EXPECT_EQ(read_text(results / "cursor"), read_text(folder / "cursor"));
        }
    } else {
        EXPECT_FALSE(fs::exists(folder / "screen")) << "the session ended before its keys";
    }
    if (fs::exists(folder / "to_end")) {
        EXPECT_TRUE(fs::exists(results / "to_end")) << "the program ended before its keys";
    }
    if (fs::exists(folder / "ends")) {
        EXPECT_FALSE(fs::exists(results / "to_end")) << "the program was still running";
    }
    if (fs::exists(folder / "bells")) {
        EXPECT_EQ(read_text(results / "bells"), read_text(folder / "bells"));
    }
    if (fs::exists(folder / "expect")) {
        for (const auto& entry : fs::recursive_directory_iterator(folder / "expect")) {
            if (!entry.is_regular_file()) continue;
            const auto rel = fs::relative(entry.path(), folder / "expect");
            if (update && fs::exists(dir / rel)) write_text(entry.path(), read_text(dir / rel));
            EXPECT_TRUE(fs::exists(dir / rel)) << rel;
            EXPECT_EQ(read_text(dir / rel), read_text(entry.path())) << rel;
        }
    }
}

std::vector<std::string> cases() {
    std::vector<std::string> names;
    if (!fs::exists(kCases)) return names;
    for (const auto& entry : fs::directory_iterator(kCases)) {
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Cases, Session, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string name = info.param;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

}  // namespace

// Saves that fail on a real file system, which a case folder cannot set
// up: the menu says why, the file on disk stays as it was, the text stays
// in memory, and Save as to a good place then writes it.
struct FailingSave {
    const char* name;
    const char* message;  // on the menu's second row
    bool needs_root;
};

class FailedSave : public ::testing::TestWithParam<FailingSave> {
  protected:
    void TearDown() override {
        for (const auto& m : mounts_) umount2(m.c_str(), MNT_DETACH);
        if (!dir_.empty()) {
            fs::permissions(dir_ / "bad", fs::perms::owner_all, fs::perm_options::add);
            fs::remove_all(dir_);
            fs::remove_all(dir_.string() + "-program");
            fs::remove_all(dir_.string() + "-case");
            fs::remove_all(dir_.string() + "-state");
        }
    }

    bool mount_tmpfs(const fs::path& at, const char* options) {
        if (geteuid() != 0 || mount("tmpfs", at.c_str(), "tmpfs", 0, options) != 0) return false;
        mounts_.push_back(at);
        return true;
    }

    fs::path dir_;
    std::vector<fs::path> mounts_;
};

TEST_P(FailedSave, SaysWhyKeepsTheFileAndSavesElsewhere) {
    const FailingSave& c = GetParam();
    const bool root = geteuid() == 0;
    if (c.needs_root && !root) GTEST_SKIP() << "needs a tmpfs of its own";
    char tmpl[] = "/tmp/qel-failed-save-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const fs::path bad = dir_ / "bad";
    fs::create_directory(bad);
    const std::string old_text = "precious\r\n";
    const std::string kind = c.name;
    if (kind == "read_only_folder") {
        if (root && !mount_tmpfs(bad, "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs";
        write_text(bad / "box.txt", old_text);
        if (root) {
            ASSERT_EQ(mount(nullptr, bad.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        } else {
            fs::permissions(bad, static_cast<fs::perms>(0555));
        }
    } else if (kind == "full_disk") {
        if (!mount_tmpfs(bad, "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs";
        write_text(bad / "box.txt", old_text);
        write_text(bad / "filler", std::string(64 * 1024, 'f'));  // as much as goes in
    } else if (kind == "fifo") {
        ASSERT_EQ(mkfifo((bad / "box.txt").c_str(), 0600), 0);
    } else {
        fs::create_directory(bad / "box.txt");
        write_text(bad / "box.txt" / "inside", "x");
    }
    fs::create_directory(dir_ / ".session");
    const fs::path folder = dir_.string() + "-case";
    fs::create_directory(folder);
    fs::create_directory(dir_.string() + "-program");
    // A folder named on the command line would be listed: the drawing is
    // made in a new file and saved as the folder's name instead.
    write_text(folder / "args", kind == "folder" ? "bad/new.txt" : "bad/box.txt");
    // A modified file, F4; then Esc, and Save as \GOOD.TXT at the drive's
    // root; quit. (A FIFO gets its load report first.)
    write_text(folder / "keys", std::string(kind == "fifo" ? "<enter>" : "") + "1<right><right>" +
                                    (kind == "folder" ? "<F10>sBOX.TXT<enter>" : "<F4>") +
                                    "\n@screen\n"
                                    "<esc>0<F10>s\\GOOD.TXT<del><del><enter>QQ\n");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) run_session(folder, dir_, dir_.string() + "-program");
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string screen = read_text(dir_ / ".session" / "screen");
    std::istringstream rows(screen);
    std::string row;
    for (int i = 0; i < 3; ++i) std::getline(rows, row);
    EXPECT_NE(row.find(c.message), std::string::npos) << screen;
    if (kind == "folder") {
        EXPECT_TRUE(fs::is_directory(bad / "box.txt"));
        EXPECT_EQ(read_text(bad / "box.txt" / "inside"), "x");
    } else if (kind == "fifo") {
        EXPECT_TRUE(fs::is_fifo(bad / "box.txt"));
    } else {
        EXPECT_EQ(read_text(bad / "box.txt"), old_text);
        EXPECT_FALSE(fs::exists(bad / "box.bak"));
    }
    const std::string saved = read_text(dir_ / "good.txt");
    EXPECT_FALSE(saved.empty());
    EXPECT_NE(saved, old_text);
    EXPECT_EQ(saved.substr(0, 2), "\xC4\xC4");  // the line drawn before the failed save
}

INSTANTIATE_TEST_SUITE_P(Saves, FailedSave,
                         ::testing::Values(FailingSave{"read_only_folder", "Not saved: no access",
                                                       false},
                                           FailingSave{"full_disk", "Not saved: disk full", true},
                                           FailingSave{"folder", "Name is not a file!", false},
                                           FailingSave{"fifo", "Name is not a file!", false}),
                         [](const auto& info) { return std::string(info.param.name); });
