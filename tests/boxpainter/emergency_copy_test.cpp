/*
 * Checks that unsaved work is written to emergency copies, and that a later load of the same file
 * reports them. Each test opens a file through the fixture, changes its list and records it in
 * MEM, then calls write_emergency_copies() and compares the returned host paths with what is on
 * disk. The places are tried in order: beside the file, the state folder, then a folder for the
 * user under the temporary one. Tests spoil one place after another and check both where the copy
 * lands and that nothing is left in the places passed over. The process's environment, user id and
 * file size limit are changed on the way and must be put back.
 */
#include "boxpainter/emergency_copy.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "boxpainter/copy_names.h"
#include "boxpainter/file_io.h"
#include "platform/disk.h"
#include "support/saved_env.h"
#include "support/temp_drive.h"

namespace qel {
namespace {

namespace disk = platform::disk;
namespace fs = std::filesystem;
using Names = std::set<std::string>;

// The user id that tests run by the superuser switch to, or give a folder to; both need root, so
// other users take another path or skip the case.
constexpr uid_t kNobody = 65534;
constexpr std::string_view kKept = "   * Unsaved work was kept in ";

// Binary mode keeps the CR LF pairs that the tests compare. A file that cannot be opened reads as
// an empty string.
std::string read_host(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The error code makes a missing folder, or a path that is no folder, count as empty instead of
// throwing. Tests rely on this when they look into places that may not have been made. A link to a
// folder is followed.
Names names_in(const std::string& folder) {
    Names out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.insert(e.path().filename());
    return out;
}

// lstat looks at the entry itself, so a link does not pass for its target. If the call fails, the
// zeroed structure gives 0, which matches none of the modes expected here.
unsigned mode_of(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// Drive A: holds the files; the places away from them, $XDG_STATE_HOME
// and $TMPDIR, are in a folder of their own. Files are opened as the main
// loop opens them and changed, so that MEM holds modified lists.
class EmergencyCopy : public ::testing::Test {
  protected:
    // mkdtemp fills in the template in place, and the path is made canonical because the tests
    // compare whole paths and /tmp may itself be a link. Just the temporary folder is created; the
    // state folder is left missing so that tests can see it being made.
    void SetUp() override {
        char tmpl[] = "/tmp/qel_away_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        away_ = fs::canonical(tmpl).string();
        fs::create_directory(away_ + "/tmp");
        setenv("XDG_STATE_HOME", state_home().c_str(), 1);
        setenv("TMPDIR", (away_ + "/tmp").c_str(), 1);
        open_lists();
    }

    // The real user id comes back first, as unmounting and clearing up need its rights. Mounts are
    // detached before the folders are walked. The iterator enters a folder only after the loop
    // body has run, so a locked folder is opened up before its contents are read; links are
    // skipped so that their targets keep their modes.
    void TearDown() override {
        if (geteuid() != getuid()) {
            ASSERT_EQ(seteuid(getuid()), 0);
        }
        close_lists();
        for (const auto& m : mounts_) umount2(m.c_str(), MNT_DETACH);
        qel_test::restore_env("XDG_STATE_HOME", state_env_);
        qel_test::restore_env("TMPDIR", tmp_env_);
        for (const std::string& root : {away_, drive_.root()}) {
            for (const auto& e : fs::recursive_directory_iterator(root)) {
                if (e.is_directory() && !e.is_symlink()) fs::permissions(e.path(), fs::perms::all);
            }
        }
        fs::remove_all(away_);
    }

    void open_lists() {
        for (auto [list, width] : {std::pair{&p_.mem, kOpenFileRecordLength}, {&p_.pst, 256}}) {
            list->status = 0;
            list->length = static_cast<std::int16_t>(width);
            list_open(*list);
        }
    }
    // The lists of the open files are reached through the records of MEM, so they have to be
    // closed before MEM itself. The anchor checks allow for lists that were not opened.
    void close_lists() {
        for (int n = 1; n <= p_.mem.count; ++n) {
            OpenFile file = open_file_at(p_, n);
            release_companions(p_, file.list);
            if (file.list.anchor) list_close(file.list);
        }
        if (p_.mem.anchor) list_close(p_.mem);
        if (p_.pst.anchor) list_close(p_.pst);
    }
    // Closes every open file, for the next case of a table.
    void start_over() {
        // The old lists must be closed while p_ still refers to them; assigning a fresh state
        // first would lose them. Files on disk are not touched, so each loop removes its own.
        close_lists();
        p_ = ProgramState{};
        open_lists();
    }

    std::string state_home() const { return away_ + "/state"; }
    std::string state_folder() const { return state_home() + "/qel"; }
    // The name contains the effective user id, so the answer changes after seteuid. The two
    // functions above are fixed to the fixture's folder and do not follow a test that points
    // $XDG_STATE_HOME elsewhere.
    std::string tmp_folder() const { return away_ + "/tmp/qel-" + std::to_string(geteuid()); }

    // Starting from a fresh OpenFile clears what a longer earlier name would leave behind. The
    // copies are unchecked, so both strings must fit their fields.
    void point_at(const std::string& dir, const std::string& name) {
        p_.open_file = OpenFile{};
        std::copy(dir.begin(), dir.end(), p_.open_file.dir.begin());
        std::copy(name.begin(), name.end(), p_.open_file.name.begin());
    }

    // Opens the file `name` of the DOS folder `dir` and writes "drawn" over
    // its first line.
    void open_changed(const std::string& dir, const std::string& name) {
        point_at(dir, name);
        p_.file_kind = kTextFile;
        p_.file_width = 256;
        load_file(p_, p_.open_file.list, p_.open_file.name);
        RecordList& list = p_.open_file.list;
        // Status 1 overwrites the first record; status 0 adds a record, which is needed when a
        // folder or a FIFO has loaded as no lines. In both cases the text starts with "drawn", so
        // the copy can be told from the file.
        list.status = list.count > 0 ? 1 : 0;
        list.length = 5;
        list_write(list, fullscreen::as_bytes(std::string_view("drawn")));
        list.modified = 1;
        // Puts the changed file into MEM, where write_emergency_copies looks for its work.
        // Anything done to the list after this has to be passed on with update_open_file.
        remember_open_file(p_);
    }

    // The report that loading the file gives now.
    std::string report_for(const std::string& dir, const std::string& name) {
        // The current open file is set aside and put back, so asking for a report does not disturb
        // the lists under test. Taking the report straight after noting the copies ties the answer
        // to this one file.
        const OpenFile kept = p_.open_file;
        point_at(dir, name);
        note_emergency_copies(p_);
        p_.open_file = kept;
        return take_emergency_report();
    }

    qel_test::TempDrive drive_{"qel_copies"};
    ProgramState p_;
    std::string away_;
    std::vector<std::string> mounts_;
    const std::optional<std::string> state_env_ = qel_test::saved_env("XDG_STATE_HOME");
    const std::optional<std::string> tmp_env_ = qel_test::saved_env("TMPDIR");
};

// ---------------------------------------------------------------------------
// Beside the file

struct BesideCase {
    const char* host;  // the file, in a folder of its own
    Names present;     // what the folder holds besides; "name>target" is a link
    const char* want;  // the copy's name
};

TEST_F(EmergencyCopy, CopiesGoBesideTheFileUnderTheFirstFreeName) {
    // The number is the first one free and not one past the highest, so an existing .sav.1 alone
    // still leaves .sav to be used. A link counts as a taken name even when its target is missing.
    // A name all in capitals gets its ending in capitals.
    const BesideCase cases[] = {
        {"box.txt", {}, "box.txt.sav"},
        {"box.txt", {"box.txt.sav"}, "box.txt.sav.1"},
        {"box.txt", {"box.txt.sav", "box.txt.sav.1"}, "box.txt.sav.2"},
        {"box.txt", {"box.txt.sav.1"}, "box.txt.sav"},  // a gap is filled
        {"box.txt", {"box.txt.sav>planted"}, "box.txt.sav.1"},
        {"README", {}, "README.SAV"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + std::string(" ") + c.want);
        // Every case has a folder of its own, C0, C1 and so on, so the copies of one row cannot
        // occupy the names wanted by the next.
        const std::string rel = "C" + std::to_string(i++);
        fs::create_directory(drive_.host(rel));
        drive_.put(rel + "/" + c.host, "abc\r\n");
        for (const std::string& n : c.present) {
            const auto link = n.find('>');
            if (link == std::string::npos) {
                drive_.put(rel + "/" + n, "old\r\n");
            } else {
                fs::create_symlink(drive_.host(n.substr(link + 1)),
                                   drive_.host(rel + "/" + n.substr(0, link)));
            }
        }
        const Names before = names_in(drive_.host(rel));
        open_changed("A:\\" + rel + "\\", c.host);

        const auto written = write_emergency_copies(p_);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0], drive_.host(rel + "/" + c.want));
        EXPECT_EQ(drive_.get(rel + "/" + c.want), "drawn\r\n");
        EXPECT_EQ(mode_of(written[0]), 0600u);
        // With the wanted copy taken out, the folder must list exactly what it did before, which
        // would reveal a temporary file left behind or an older copy removed.
        Names after = names_in(drive_.host(rel));
        after.erase(c.want);
        EXPECT_EQ(after, before);
        EXPECT_EQ(drive_.get(rel + "/" + c.host), "abc\r\n");
        start_over();
    }
    // A write through the dangling link would have created its target. The state folder must not
    // appear either, since every copy found room beside its file.
    EXPECT_FALSE(fs::exists(drive_.host("planted")));
    EXPECT_FALSE(fs::exists(state_home()));
}

TEST_F(EmergencyCopy, TheNextLoadFindsEveryCopyAndShowsTheNewest) {
    drive_.put("box.txt", "abc\r\n");
    EXPECT_EQ(report_for("A:\\", "BOX.TXT"), "");
    // Not copies of BOX.TXT: another file's, a folder, other endings.
    fs::create_directory(drive_.host("box.txt.sav"));
    // Upper and lower case count here: "Box.txt.sav" belongs to a different host file. Numbers
    // start at 1, so ".sav.0" is not a copy, and "box.txt.save" merely begins like one.
    for (const char* n : {"Box.txt.sav", "box.txt.save", "box.txt.sav.0", "box.txt.bak"})
        drive_.put(n, "no\r\n");
    EXPECT_EQ(report_for("A:\\", "BOX.TXT"), "");

    // Fixed times an hour back put the copies in a known order, whatever the resolution of the
    // file system's clock, and leave the copy written later at the present time as the newest.
    const auto at = [](int seconds) {
        return fs::file_time_type::clock::now() - std::chrono::hours(1) +
               std::chrono::seconds(seconds);
    };
    drive_.put("box.txt.sav.3", "old\r\n");
    fs::last_write_time(drive_.host("box.txt.sav.3"), at(1));
    // Number 3 is found though 1 and 2 do not exist, so the search cannot stop at the first gap.
    // This message has 75 characters with its prompt; the next one would have 87 and is expected
    // without it, in keeping with the limit of 80 checked below.
    EXPECT_EQ(report_for("A:\\", "BOX.TXT"),
              std::string(kKept) + "box.txt.sav.3 *   Press Return to continue...");
    drive_.put("box.txt.sav.12", "newer\r\n");
    fs::last_write_time(drive_.host("box.txt.sav.12"), at(2));
    EXPECT_EQ(report_for("A:\\", "BOX.TXT"), std::string(kKept) + "box.txt.sav.12 and 1 more *");

    // Copies kept away from the file count too, the newest shown with its folder.
    fs::create_directories(state_folder());
    // create_directories leaves the mode to the umask, and with 002 the folder would be writable
    // by the group, which is a reason to pass it by. The mode is therefore set outright.
    fs::permissions(state_folder(), static_cast<fs::perms>(0700));
    const std::string stem = away_stem(drive_.host("box.txt"));
    std::ofstream(state_folder() + "/" + stem + ".sav") << "newest\r\n";
    const std::string report = report_for("A:\\", "BOX.TXT");
    // The folder's path differs from run to run and the message has to fit into 80 characters, so
    // pieces of it are checked instead of the whole. The copy without a number is shown ahead of
    // number 12, because the time decides.
    EXPECT_TRUE(report.starts_with(kKept)) << report;
    EXPECT_NE(report.find("/qel/"), std::string::npos) << report;
    EXPECT_NE(report.find("box.txt.sav and 2 more *"), std::string::npos) << report;
    EXPECT_LE(report.size(), 80u);
    // The paste buffer has none.
    EXPECT_EQ(report_for("A:\\", "PASTE"), "");
}

TEST_F(EmergencyCopy, AFileLoadedInPartSaysSoInItsCopy) {
    std::string text;
    // One line more than the 32,767 a signed 16-bit count can hold, so the last line is not loaded
    // and the list is flagged as not whole.
    for (int i = 0; i < 32768; ++i) text += "x\r\n";
    drive_.put("big.txt", text);
    drive_.put("big.txt.partial.sav", "earlier\r\n");
    open_changed("A:\\", "BIG.TXT");
    ASSERT_NE(p_.open_file.list.selected & kFileNotWhole, 0);

    const auto written = write_emergency_copies(p_);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], drive_.host("big.txt.partial.sav.1"));
    // "drawn" replaces the first line, and 32,766 lines of three bytes follow, which makes 32,767.
    // The ending ".partial.sav" is numbered like the plain one, and the plain name must stay
    // unused so that a part does not pass for the whole file.
    EXPECT_EQ(drive_.get("big.txt.partial.sav.1"), "drawn\r\n" + text.substr(3, 32766 * 3));
    EXPECT_FALSE(fs::exists(drive_.host("big.txt.sav")));
    // The older copy is moved back an hour because both may have been written within the same tick
    // of the clock, which would leave open which one is the newest.
    fs::last_write_time(drive_.host("big.txt.partial.sav"),
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(report_for("A:\\", "BIG.TXT"),
              "   * Unsaved work on part of the file is in big.txt.partial.sav.1 and 1 "
              "more *");
}

// ---------------------------------------------------------------------------
// Away from the file

struct AwayCase {
    const char* why;
    // std::function and not a plain function pointer, as one of the lambdas captures the long file
    // name.
    std::function<void(const qel_test::TempDrive&)> before;  // sets the file up
    const char* dir;
    const char* name;
    const char* host;                                       // the file's host path in the drive
    std::function<void(const qel_test::TempDrive&)> after;  // once it is open
};

TEST_F(EmergencyCopy, WhatCannotGoBesideItsFileGoesToTheStateFolder) {
    // The name has 254 characters, within the usual limit of 255 for one name, but ".sav" would
    // bring it to 258. The name used in the state folder must therefore be shortened as well.
    const std::string long_name = std::string(250, 'n') + ".txt";
    const auto nothing = [](const qel_test::TempDrive&) {};
    const AwayCase cases[] = {
        {"the name of the file's own folder",
         [](const auto& d) { fs::create_directory(d.host("dd")); }, "A:\\DD\\", ".", "dd", nothing},
        {"a FIFO", [](const auto& d) { mkfifo(d.host("pipe.txt").c_str(), 0600); }, "A:\\",
         "PIPE.TXT", "pipe.txt", nothing},
        {"a name too long for the ending", [&](const auto& d) { d.put(long_name, "abc\r\n"); },
         "A:\\", "NNNNNN~1.TXT", long_name.c_str(), nothing},
        {"a folder gone",
         [](const auto& d) {
             fs::create_directory(d.host("gone"));
             d.put("gone/box.txt", "abc\r\n");
         },
         "A:\\GONE\\", "BOX.TXT", "gone/box.txt",
         [](const auto& d) { fs::remove_all(d.host("gone")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        c.before(drive_);
        disk::list_dir("A:\\*.*");  // the host names get their DOS names, as a listing gives
        open_changed(c.dir, c.name);
        c.after(drive_);
        // Taken after the last change to the drive, so for the deleted folder it also proves that
        // the copy's writer does not create that folder again.
        const Names left = names_in(drive_.root());

        const auto written = write_emergency_copies(p_);
        const std::string host = drive_.host(c.host);
        // The copy's name is derived from the file's full host path, which keeps files of the same
        // name in different folders apart. away_stem is the same function the fixture's other
        // tests use to predict it.
        const std::string copy = state_folder() + "/" + away_stem(host) + ".sav";
        ASSERT_EQ(written, std::vector<std::string>{copy});
        EXPECT_EQ(read_host(copy), "drawn\r\n");
        EXPECT_EQ(names_in(drive_.root()), left);  // nothing beside, nor in the folder above
        EXPECT_EQ(mode_of(state_folder()), 0700u);
        EXPECT_EQ(mode_of(state_home()), 0700u);  // made on the way
        const std::string report = report_for(c.dir, c.name);
        EXPECT_TRUE(report.starts_with(kKept)) << report;
        EXPECT_TRUE(report.ends_with(".sav *")) << report;
        EXPECT_NE(report.find("/qel/"), std::string::npos) << report;
        EXPECT_LE(report.size(), 80u) << report;
        start_over();
        fs::remove(copy);
    }
}

TEST_F(EmergencyCopy, AFolderTheUserCannotWriteSendsTheCopyAway) {
    fs::create_directory(drive_.host("locked"));
    drive_.put("locked/box.txt", "abc\r\n");
    open_changed("A:\\LOCKED\\", "BOX.TXT");
    std::string state = state_folder();
    // Mode bits do not stop the superuser, so this branch changes the effective user instead. The
    // file is opened beforehand, and the folders above are opened to others since mkdtemp makes
    // them for their owner alone. The chown has to come before seteuid, after which there would be
    // no right to do it.
    if (geteuid() == 0) {
        // The superuser writes anywhere: the copy is made as nobody, whose
        // own state folder it then goes to.
        fs::permissions(drive_.root(), static_cast<fs::perms>(0755));
        fs::permissions(away_, static_cast<fs::perms>(0755));
        fs::create_directory(away_ + "/nobody");
        ASSERT_EQ(chown((away_ + "/nobody").c_str(), kNobody, kNobody), 0);
        setenv("XDG_STATE_HOME", (away_ + "/nobody/state").c_str(), 1);
        state = away_ + "/nobody/state/qel";
        ASSERT_EQ(seteuid(kNobody), 0);
    } else {
        fs::permissions(drive_.host("locked"), static_cast<fs::perms>(0555));
    }
    const auto written = write_emergency_copies(p_);
    const std::string copy = state + "/" + away_stem(drive_.host("locked/box.txt")) + ".sav";
    EXPECT_EQ(written, std::vector<std::string>{copy});
    // Asked while still running as the user who owns the state folder, because another user's
    // folder is passed by. The text shows how the path is turned into a name, with "%" in place of
    // each slash.
    EXPECT_NE(report_for("A:\\LOCKED\\", "BOX.TXT").find("%locked%box.txt.sav"), std::string::npos);
    if (geteuid() != getuid()) {
        ASSERT_EQ(seteuid(getuid()), 0);
    }
    EXPECT_EQ(read_host(copy), "drawn\r\n");
    EXPECT_EQ(names_in(drive_.host("locked")), Names{"box.txt"});
}

TEST_F(EmergencyCopy, AFullDiskLeavesNoPartBesideAndTheCopyGoesAway) {
    fs::create_directory(drive_.host("full"));
    // The mount needs root and may be refused even then, for instance in a container, so the test
    // is skipped in both cases. The path is noted for TearDown only once the mount has succeeded.
    if (geteuid() != 0 || mount("tmpfs", drive_.host("full").c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "needs a tmpfs of its own";
    mounts_.push_back(drive_.host("full"));
    drive_.put("full/box.txt", "abc\r\n");
    open_changed("A:\\FULL\\", "BOX.TXT");
    // Room for a part of the copy only.
    drive_.put("full/filler", std::string(8 * 1024, 'f'));
    RecordList& list = p_.open_file.list;
    const std::string line(200, 'w');
    // With pages of 4 KB the 16 KB hold box.txt in one page and the filler in two, which leaves
    // one. The copy needs 7 bytes for "drawn" and its line end plus 60 lines of 202, or 12,127 in
    // all, so writing starts well and then fails.
    for (int i = 0; i < 60; ++i) {
        list.status = 0;
        list.length = static_cast<std::int16_t>(line.size());
        list_write(list, fullscreen::as_bytes(line));
    }
    // MEM received its record before the 60 lines were added, so it has to be brought up to date
    // before the copies are written from it.
    update_open_file(p_);

    const auto written = write_emergency_copies(p_);
    const std::string copy = state_folder() + "/" + away_stem(drive_.host("full/box.txt")) + ".sav";
    ASSERT_EQ(written, std::vector<std::string>{copy});
    EXPECT_EQ(read_host(copy).size(), 7u + 60 * 202);
    // The cut-off copy must be gone from the full disk, not just replaced by a whole one
    // elsewhere.
    EXPECT_EQ(names_in(drive_.host("full")), (Names{"box.txt", "filler"}));

    // A new file written there is not left behind cut short either.
    EXPECT_EQ(write_new_file(list, "A:\\FULL\\NEW.TXT"), kSaveDiskFull);
    EXPECT_EQ(names_in(drive_.host("full")), (Names{"box.txt", "filler"}));
}

// ---------------------------------------------------------------------------
// Folders that are not to be trusted

struct FolderCase {
    const char* why;
    std::function<void(const std::string& folder, const std::string& away)> spoil;
    // Marks the case that needs chown to another user, which an ordinary user may not do; the
    // loops skip it then.
    bool root_only = false;
};

// Each entry has a single thing wrong. The link leads to a folder with the right owner and mode
// 0700, so it must be refused for being a link. Modes are set after creation because the umask
// would mask them: 0770 lets the group write, 0703 others.
const FolderCase kSpoiled[] = {
    {"a link to a folder of the user's own",
     [](const std::string& f, const std::string& a) {
         fs::create_directory(a + "/real");
         fs::permissions(a + "/real", static_cast<fs::perms>(0700));
         fs::create_symlink(a + "/real", f);
     }},
    {"writable by the group",
     [](const std::string& f, const std::string&) {
         fs::create_directory(f);
         fs::permissions(f, static_cast<fs::perms>(0770));
     }},
    {"writable by others",
     [](const std::string& f, const std::string&) {
         fs::create_directory(f);
         fs::permissions(f, static_cast<fs::perms>(0703));
     }},
    {"a file", [](const std::string& f, const std::string&) { std::ofstream(f) << "x"; }},
    {"another user's",
     [](const std::string& f, const std::string&) {
         fs::create_directory(f);
         fs::permissions(f, static_cast<fs::perms>(0700));
         ASSERT_EQ(chown(f.c_str(), kNobody, kNobody), 0);
     },
     true},
};

// The copy of "." can never go beside it.
TEST_F(EmergencyCopy, AStateFolderNotTheUsersOwnIsPassedByForTheTemporaryOne) {
    fs::create_directory(drive_.host("dd"));
    for (const auto& c : kSpoiled) {
        SCOPED_TRACE(c.why);
        if (c.root_only && geteuid() != 0) continue;
        fs::create_directories(state_home());
        c.spoil(state_folder(), away_);
        // For the link this lists the folder behind it, so the comparison after the write also
        // notices a copy that went through the link.
        const Names in_state = names_in(state_folder());
        open_changed("A:\\DD\\", ".");

        const auto written = write_emergency_copies(p_);
        const std::string copy = tmp_folder() + "/" + away_stem(drive_.host("dd")) + ".sav";
        ASSERT_EQ(written, std::vector<std::string>{copy});
        EXPECT_EQ(read_host(copy), "drawn\r\n");
        EXPECT_EQ(mode_of(tmp_folder()), 0700u);
        EXPECT_EQ(names_in(state_folder()), in_state);
        const std::string report = report_for("A:\\DD\\", ".");
        const std::string where = "/tmp/qel-" + std::to_string(geteuid()) + "/";
        EXPECT_NE(report.find(where), std::string::npos) << report;
        start_over();
        fs::remove_all(state_home());
        fs::remove_all(tmp_folder());
        // Removing the state folder takes away the link but not the folder it pointed to, so that
        // one is removed by name for the rows that follow.
        fs::remove_all(away_ + "/real");
    }
}

TEST_F(EmergencyCopy, WithNoFolderToTrustNothingIsWritten) {
    fs::create_directory(drive_.host("dd"));
    for (const auto& c : kSpoiled) {
        SCOPED_TRACE(c.why);
        if (c.root_only && geteuid() != 0) continue;
        fs::create_directories(state_home());
        // A plain file in the place of the state folder rules that out, so the spoiled temporary
        // folder is the last place left and the result must be empty.
        std::ofstream(state_folder()) << "not a folder";
        c.spoil(tmp_folder(), away_);
        const Names in_tmp = names_in(tmp_folder());
        open_changed("A:\\DD\\", ".");

        EXPECT_TRUE(write_emergency_copies(p_).empty());
        EXPECT_EQ(names_in(tmp_folder()), in_tmp);
        // In the rows without a link this folder does not exist and lists as empty, so the same
        // check holds for the whole table.
        EXPECT_EQ(names_in(away_ + "/real"), Names{});
        EXPECT_EQ(names_in(drive_.root()), Names{"dd"});
        // Reading follows the same rule as writing: the spoiled folders yield no report.
        EXPECT_EQ(report_for("A:\\DD\\", "."), "");
        start_over();
        fs::remove_all(state_home());
        fs::remove_all(tmp_folder());
        fs::remove_all(away_ + "/real");
    }
}

// Every write stops short of the end (the file size limit), wherever it
// is made: no copy is left anywhere that could pass for the work.
TEST_F(EmergencyCopy, CopiesCutShortAreRemovedWherever) {
    drive_.put("box.txt", "abc\r\n");
    open_changed("A:\\", "BOX.TXT");
    RecordList& list = p_.open_file.list;
    const std::string line(200, 'w');
    for (int i = 0; i < 50; ++i) {
        list.status = 0;
        list.length = static_cast<std::int16_t>(line.size());
        list_write(list, fullscreen::as_bytes(line));
    }
    update_open_file(p_);
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Once ignored, the
    // write fails with an error that the code can handle.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Copying the old values keeps the hard limit, so the soft one can be raised again without
    // special rights. At 4,096 bytes it cuts off the copy, which needs 7 + 50 * 202 = 10,107.
    rlimit small = was;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const auto written = write_emergency_copies(p_);
    const std::int16_t direct = write_new_file(list, "A:\\NEW.TXT");
    // The limit applies to the whole process, so it is lifted before the checks, whose output may
    // itself go to a file.
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_TRUE(written.empty());
    EXPECT_EQ(names_in(drive_.root()), Names{"box.txt"});
    EXPECT_EQ(names_in(state_folder()), Names{});
    EXPECT_EQ(names_in(tmp_folder()), Names{});
    // Hitting the size limit is told apart from a full disk, which gives kSaveDiskFull in the test
    // above.
    EXPECT_EQ(direct, kSaveTooLarge);
}

}  // namespace
}  // namespace qel
