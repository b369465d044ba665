/*
 * Checks the disk layer that shows host folders as DOS drives. Each test builds files on the host
 * side in a temporary folder mapped as A:, acts through DOS names, and compares the result with
 * the host folder, or goes the other way. C: stands for the host's root, so a host path can lie on
 * two drives. The layer remembers the names it has given out and a current folder for each drive,
 * so the order of calls within a test matters.
 */
#include "platform/disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_drive.h"

namespace disk = platform::disk;
namespace fs = std::filesystem;

namespace {

// Builds the stamp in the local time zone, as the DOS time words are local too. The library counts
// years from 1900 and months from 0, and -1 lets it work out daylight saving itself.
std::time_t local_time(int year, int month, int day, int hour, int min, int sec) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// A fresh host folder mapped as drive A: and made the current directory.
class DiskTest : public ::testing::Test {
  protected:
    // Makes root/rel the host's current folder and lets the disk layer see it.
    void enter(const std::string& rel) {
        // The host has to move before the reset, since the reset takes the current directory from
        // the host's folder.
        fs::current_path(drive_.host(rel));
        disk::reset();
    }

    // The stream is a temporary, so the file is closed and its text written by the end of the
    // statement. The folder must exist already, as a stream does not create one.
    void touch(const std::string& rel, const std::string& text = "") const {
        std::ofstream(drive_.host(rel)) << text;
    }

    void mkdir(const std::string& rel) const { fs::create_directories(drive_.host(rel)); }

    // Gives the names exactly as the host spells them, folders included, so a test can tell
    // newfile.txt from NEWFILE.TXT. It does not look into subfolders.
    std::set<std::string> host_names(const std::string& rel = "") const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(drive_.host(rel)))
            names.insert(e.path().filename());
        return names;
    }

    // A file that does not open comes back as a marker text, which shows up in the failed
    // comparison. At most 256 bytes are read, and a failed read gives an empty string.
    static std::string read_dos(const std::string& dos) {
        const int h = disk::open_file(dos, disk::Access::read);
        if (h < 0) return "<cannot open>";
        char buf[256];
        const long n = disk::read_file(h, buf, sizeof buf);
        disk::close_file(h);
        return std::string(buf, static_cast<std::size_t>(std::max(n, 0L)));
    }

    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on and
    // reports its own mismatches after it.
    static void write_dos(const std::string& dos, const std::string& text) {
        const int h = disk::open_file(dos, disk::Access::write);
        ASSERT_GE(h, 0) << dos;
        EXPECT_EQ(disk::write_file(h, text.data(), text.size()), static_cast<long>(text.size()));
        EXPECT_EQ(disk::close_file(h), 0);
    }

    // The set loses order and duplicates, so a test that cares about the order of entries has to
    // call list_dir itself.
    static std::set<std::string> listed(const std::string& pattern) {
        std::set<std::string> names;
        for (const auto& e : disk::list_dir(pattern)) names.insert(e.name);
        return names;
    }

    qel_test::TempDrive drive_{"qel_disk"};
};

TEST_F(DiskTest, OpensAnExistingFileWhateverTheCase) {
    touch("readme.txt", "hello");
    // The last spelling below steps into X and out again, so a folder of that name is needed.
    mkdir("x");
    for (const std::string dos : {"A:\\README.TXT", "a:\\ReadMe.txt", "README.TXT", "\\README.TXT",
                                  "A:\\.\\X\\..\\README.TXT"}) {
        EXPECT_EQ(disk::host_path(dos), drive_.host("readme.txt")) << dos;
        EXPECT_EQ(read_dos(dos), "hello") << dos;
    }
}

TEST_F(DiskTest, HostPathNeedsExistingFoldersAndAKnownDrive) {
    // It is the missing folder that makes this fail; a missing file in an existing folder can
    // still be opened for writing, as the next test does.
    EXPECT_EQ(disk::host_path("A:\\NOSUCH\\FILE.TXT"), std::nullopt);
    EXPECT_EQ(disk::host_path("B:\\FILE.TXT"), std::nullopt);
    EXPECT_EQ(disk::host_path("A:\\*.TXT"), std::nullopt);
    EXPECT_EQ(disk::host_path("A:\\"), drive_.root());
    EXPECT_EQ(disk::open_file("A:\\NOSUCH\\FILE.TXT", disk::Access::write), -1);
    EXPECT_EQ(disk::open_file("A:\\", disk::Access::read), -1);  // folders do not open as files
}

TEST_F(DiskTest, CreatesUnseenNamesInLowerCaseAndKeepsExistingSpelling) {
    mkdir("Sub");
    touch("Sub/Keep.TXT", "old");
    write_dos("A:\\NEWFILE.TXT", "x");
    write_dos("A:\\SUB\\NOTE.TXT", "y");
    // Must land in the existing Keep.TXT; the listings below would show a second file, keep.txt,
    // if the case were taken literally.
    write_dos("A:\\SUB\\KEEP.TXT", "new");
    EXPECT_EQ(host_names(), (std::set<std::string>{"Sub", "newfile.txt"}));
    EXPECT_EQ(host_names("Sub"), (std::set<std::string>{"Keep.TXT", "note.txt"}));
    EXPECT_EQ(read_dos("A:\\SUB\\KEEP.TXT"), "new");
}

TEST_F(DiskTest, LongAndClashingNamesGetStableAliasesThatResolveBack) {
    // The alias is the upper-case name without the characters DOS does not take, cut to six
    // letters, then ~ and a number, and the first three letters of the last extension. So
    // archive.tar.gz loses its inner dot and becomes ARCHIV~1.GZ. A short name that lost a
    // character gets a number too, as a+b.c does, and one with no letters left starts with an
    // underscore.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"My long drawing.txt", "MYLONG~1.TXT"},
        {"README.TXT", "README.TXT"},
        {"readme.txt", "README~1.TXT"},  // the upper-case name was taken
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"x.html", "X~1.HTM"},
        {"\xc3\x84\xc3\x96.txt", "_~1.TXT"},  // non-ASCII bytes are dropped
        {"a+b.c", "AB~1.C"},
        {"notes", "NOTES"},
        {"Mixed.Txt", "MIXED.TXT"},
    };
    std::set<std::string> expected;
    for (const auto& [name, dos] : cases) {
        // Each file holds its own name, so reading through an alias tells which file answered.
        touch(name, name);
        expected.insert(dos);
    }
    EXPECT_EQ(listed("A:\\*.*"), expected);
    for (const auto& [name, dos] : cases) {
        EXPECT_EQ(read_dos("A:\\" + dos), name) << dos;
    }

    // Names stay with their files: a removed entry's name is not handed on.
    fs::remove(drive_.host("README.TXT"));
    fs::remove(drive_.host("My long drawing.txt"));
    touch("My long dog.txt");
    // README.TXT is free now, yet readme.txt keeps its alias, and the new file gets ~2 because ~1
    // stays with the deleted drawing.
    EXPECT_EQ(read_dos("A:\\README~1.TXT"), "readme.txt");
    EXPECT_TRUE(listed("A:\\*.*").count("MYLONG~2.TXT"));
    EXPECT_FALSE(listed("A:\\*.*").count("README.TXT"));
}

// Many long names alike number on past nine, where the base gives up a
// letter, and step over aliases another entry holds as its own name.
TEST_F(DiskTest, LongNamesAlikeNumberOnInOrderPastTakenAliases) {
    // This name is valid in DOS as it stands, so it keeps itself and the long names have to skip
    // number 3.
    touch("REPORT~3.TXT", "REPORT~3.TXT");
    std::vector<std::string> longs;
    for (int i = 1; i <= 12; ++i) {
        // The leading zero keeps byte order and number order the same; without it, 10 would sort
        // before 2.
        longs.push_back("report-2024-" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                        ".txt");
        touch(longs.back(), longs.back());
    }
    // Base and number share eight characters: REPORT~9 fills them, so from 10 on the base is cut
    // to REPOR. With 3 skipped, the twelfth name gets 13.
    const std::vector<std::string> aliases = {"REPORT~1.TXT", "REPORT~2.TXT", "REPORT~4.TXT",
                                              "REPORT~5.TXT", "REPORT~6.TXT", "REPORT~7.TXT",
                                              "REPORT~8.TXT", "REPORT~9.TXT", "REPOR~10.TXT",
                                              "REPOR~11.TXT", "REPOR~12.TXT", "REPOR~13.TXT"};
    for (std::size_t i = 0; i < longs.size(); ++i) {
        EXPECT_EQ(disk::dos_path_of(drive_.host(longs[i])), "A:\\" + aliases[i]) << longs[i];
    }
    // Names that come later go on from there, and so does another base
    // that shares the first letters.
    touch("report-2024-99.txt");
    touch("reports-old.txt");
    EXPECT_EQ(disk::dos_path_of(drive_.host("report-2024-99.txt")), "A:\\REPOR~14.TXT");
    EXPECT_EQ(disk::dos_path_of(drive_.host("reports-old.txt")), "A:\\REPOR~15.TXT");
    EXPECT_EQ(read_dos("A:\\REPOR~13.TXT"), "report-2024-12.txt");
    EXPECT_EQ(read_dos("A:\\REPORT~3.TXT"), "REPORT~3.TXT");
}

TEST_F(DiskTest, NamesSeenOnTheHostSideAreCreatedAsSeen) {
    // None of these files exists yet. Asking for the DOS path is what makes the layer remember the
    // host spelling, so the later write creates NewBox.txt and not newbox.txt.
    EXPECT_EQ(disk::dos_path_of(drive_.host("NewBox.txt")), "A:\\NEWBOX.TXT");
    EXPECT_EQ(disk::dos_path_of(drive_.host("My New.txt")), "A:\\MYNEW~1.TXT");
    EXPECT_EQ(disk::dos_path_of("Fresh.Dir/Inner.txt"), "A:\\FRESH.DIR\\INNER.TXT");
    write_dos("A:\\NEWBOX.TXT", "1");
    write_dos("A:\\MYNEW~1.TXT", "2");
    // Opening a file for writing does not create its folder, so the test makes it, in the spelling
    // seen before.
    fs::create_directory(drive_.host("Fresh.Dir"));
    write_dos("A:\\FRESH.DIR\\INNER.TXT", "3");
    EXPECT_EQ(host_names(), (std::set<std::string>{"NewBox.txt", "My New.txt", "Fresh.Dir"}));
    EXPECT_EQ(host_names("Fresh.Dir"), std::set<std::string>{"Inner.txt"});
}

TEST_F(DiskTest, DosPathOfPicksTheDriveWithTheLongestRoot) {
    mkdir("sub");
    EXPECT_EQ(disk::dos_path_of(drive_.root()), "A:\\");
    // Dot steps and the trailing slash are resolved before the path is matched to a drive.
    EXPECT_EQ(disk::dos_path_of(drive_.root() + "/sub/../sub/./"), "A:\\SUB");
    EXPECT_EQ(disk::dos_path_of("sub"), "A:\\SUB");
    EXPECT_EQ(disk::dos_path_of("/"), "C:\\");
    // The parent of A:'s root lies outside A:, so only C: can name it.
    EXPECT_EQ(disk::dos_path_of(fs::path(drive_.root()).parent_path().string()), "C:\\TMP");
}

TEST_F(DiskTest, DotFilesAreHiddenButOpenByName) {
    touch(".profile", "secret");
    touch("visible.txt");
    mkdir(".cache");
    EXPECT_EQ(listed("A:\\*.*"), std::set<std::string>{"VISIBLE.TXT"});
    EXPECT_EQ(disk::host_path("A:\\.PROFILE"), drive_.host(".profile"));
    EXPECT_EQ(read_dos("A:\\.Profile"), "secret");
    // This moves the current directory into .cache, so the read below names its file from the
    // root.
    EXPECT_TRUE(disk::change_dir("A:\\.CACHE"));
    // Of two spellings in other cases, the first in byte order.
    touch(".vimrc", "lower");
    touch(".VimRC", "mixed");
    // An upper-case V (0x56) sorts before a lower-case one (0x76), so .VimRC wins.
    EXPECT_EQ(read_dos("A:\\.VIMRC"), "mixed");
}

TEST_F(DiskTest, ListDirMatchesLikeDos) {
    mkdir("sub");
    // Every file gets five bytes, the size checked further down.
    for (const char* f : {"a.txt", "ab.txt", "b", "c.doc", "sub/inner.txt"}) touch(f, "12345");
    // A folder below the root also lists its parent as "..", a root does not. A bare "A:\\" names
    // a folder and no pattern, so it lists nothing, and a missing folder gives an empty list too.
    const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
        {"*.*", {"A.TXT", "AB.TXT", "B", "C.DOC", "SUB"}},
        {"A:\\*.*", {"A.TXT", "AB.TXT", "B", "C.DOC", "SUB"}},
        {"*", {"B", "SUB"}},  // no extension
        {"?.TXT", {"A.TXT"}},
        {"A?.TXT", {"A.TXT", "AB.TXT"}},  // "?" also matches a missing character
        {"*.T*", {"A.TXT", "AB.TXT"}},
        {"a*.txt", {"A.TXT", "AB.TXT"}},
        {"*.", {"B", "SUB"}},
        {"C.DOC", {"C.DOC"}},
        {"SUB\\*.*", {"..", "INNER.TXT"}},
        {"A:\\SUB\\*.DOC", {}},
        {"NOSUCH\\*.*", {}},
        {"A:\\", {}},
    };
    for (const auto& [pattern, names] : cases) EXPECT_EQ(listed(pattern), names) << pattern;

    for (const auto& e : disk::list_dir("SUB\\*.*")) {
        EXPECT_EQ(e.is_dir, e.name == "..") << e.name;
        if (e.name == "INNER.TXT") {
            EXPECT_EQ(e.size, 5u);
        }
    }
    const auto sub = disk::list_dir("SUB\\*.*");
    // Stops the test here if the list is empty, as front() on an empty vector is undefined.
    ASSERT_FALSE(sub.empty());
    EXPECT_EQ(sub.front().name, "..");
    EXPECT_FALSE(listed("C:\\*.*").count(".."));
}

TEST_F(DiskTest, DirectoriesAreKeptPerDriveAndTheHostFollowsTheCurrentOne) {
    mkdir("sub/Long folder name");
    touch("sub/a.txt");
    // Drives are numbered from 1, so A: is 1 and C: is 3.
    EXPECT_EQ(disk::current_drive(), 1);
    EXPECT_EQ(disk::current_dir(), "A:\\");

    EXPECT_TRUE(disk::change_dir("SUB\\LONGFO~1"));
    EXPECT_EQ(disk::current_dir(), "A:\\SUB\\LONGFO~1");
    EXPECT_EQ(fs::current_path(), drive_.host("sub/Long folder name"));
    EXPECT_TRUE(disk::change_dir(".."));
    EXPECT_EQ(disk::current_dir(), "A:\\SUB");
    // A missing folder, a file and an empty name are all refused, and the current directory stays
    // where it was.
    EXPECT_FALSE(disk::change_dir("A:\\NOSUCH"));
    EXPECT_FALSE(disk::change_dir("A.TXT"));
    EXPECT_FALSE(disk::change_dir(""));
    EXPECT_EQ(disk::current_dir(), "A:\\SUB");

    EXPECT_TRUE(disk::change_dir("C:\\TMP"));  // another drive: the host stays
    EXPECT_EQ(fs::current_path(), drive_.host("sub"));
    // Only selecting the drive moves the host, to the folder that change_dir stored for C: before.
    EXPECT_TRUE(disk::select_drive(3));
    EXPECT_EQ(disk::current_drive(), 3);
    EXPECT_EQ(fs::current_path(), "/tmp");
    EXPECT_FALSE(disk::select_drive(2));  // B: is not mapped
    EXPECT_FALSE(disk::select_drive(27));
    EXPECT_EQ(disk::current_drive(), 3);
    EXPECT_TRUE(disk::select_drive(1));
    EXPECT_EQ(fs::current_path(), drive_.host("sub"));
    // With A: selected, C: still keeps its own directory; an unmapped drive answers with an empty
    // string.
    EXPECT_EQ(disk::current_dir(3), "C:\\TMP");
    EXPECT_EQ(disk::current_dir(2), "");
    EXPECT_EQ(disk::logical_drives(), 26);

    enter("sub/Long folder name");
    EXPECT_EQ(disk::current_dir(), "A:\\SUB\\LONGFO~1");
}

TEST_F(DiskTest, CommandTailTurnsHostPathsIntoDosPaths) {
    touch("box.txt");
    mkdir("sub");
    touch("sub/My long.txt");
    mkdir("d");
    touch("d/b");
    struct Case {
        std::vector<std::string> args;
        std::string tail;
    };
    // A bare name is put in upper case. An argument with a host slash becomes a full DOS path, and
    // one with a backslash or a drive letter passes through untouched. Wildcard patterns and
    // options keep the case they were typed in, so box.txt/B gives BOX.TXT/B.
    const std::vector<Case> cases = {
        {{drive_.root() + "/box.txt/b20", "my.fsp"}, " A:\\BOX.TXT/b20 MY.FSP"},
        {{"box.txt/B"}, " BOX.TXT/B"},
        {{"?"}, " ?"},
        {{"c:\\x\\y.txt", "a:z", "x\\y"}, " c:\\x\\y.txt a:z x\\y"},
        {{"sub/My long.txt", "./box.txt"}, " A:\\SUB\\MYLONG~1.TXT A:\\BOX.TXT"},
        {{"sub/../box.txt"}, " A:\\BOX.TXT"},
        {{"*.txt", "sub/*.t?t"}, " *.txt A:\\SUB\\*.t?t"},
        {{drive_.root() + "/sub/"}, " A:\\SUB\\"},
        {{drive_.root() + "/sub/*.TxT"}, " A:\\SUB\\*.TxT"},
        {{"/"}, " C:\\"},
        {{"d/b"}, " A:\\D\\B"},  // an existing file is no option
        {{"/b"}, " C:\\B"},      // no name before the option
        // After an existing file the rest is an option, whatever it holds;
        // after a folder it is a name; a binary option may name a new file.
        {{"box.txt/x"}, " BOX.TXT/x"},
        {{"box.txt/bx", "box.txt/b20x", "box.txt/b-20"}, " BOX.TXT/bx BOX.TXT/b20x BOX.TXT/b-20"},
        {{"./box.txt/b16"}, " A:\\BOX.TXT/b16"},
        {{"sub/x", "sub/b"}, " A:\\SUB\\X A:\\SUB\\B"},
        {{"new.txt/B20"}, " NEW.TXT/B20"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        // The first argument is the program's own name and does not appear in the tail. Each word
        // after it is led by a space, so no arguments give an empty tail.
        std::vector<const char*> argv{"qel"};
        for (const auto& a : c.args) argv.push_back(a.c_str());
        disk::set_arguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(disk::command_tail(), c.tail) << (c.args.empty() ? "" : c.args[0]);
    }

    enter("sub");
    const char* up[] = {"qel", "../box.txt"};
    disk::set_arguments(2, up);
    EXPECT_EQ(disk::command_tail(), " A:\\BOX.TXT");
}

TEST_F(DiskTest, AFolderTooDeepForTheFieldsGetsADriveOfItsOwn) {
    std::string deep;
    // Twenty names of nine characters with their slash make 180, and box.txt brings it to 187
    // before the drive's own root is added.
    for (int i = 10; i < 30; ++i) deep += "folder" + std::to_string(i) + "/";
    mkdir(deep);
    touch(deep + "box.txt", "deep");
    const std::string host = drive_.host(deep + "box.txt");
    ASSERT_GE(host.size(), 200u);
    const char* argv[] = {"qel", host.c_str()};
    disk::set_arguments(2, argv);
    const std::string word = disk::command_tail().substr(1);
    // The test leaves the drive letter open and checks only that the file sits in that drive's
    // root.
    EXPECT_EQ(word.substr(1), ":\\BOX.TXT");
    EXPECT_EQ(disk::host_path(word), host);
    EXPECT_EQ(read_dos(word), "deep");
    const std::string folder = word.substr(0, 3);
    // host_path gives a folder without a trailing slash, so the one ending deep is cut off.
    EXPECT_EQ(disk::host_path(folder), drive_.host(deep.substr(0, deep.size() - 1)));

    // A folder that fits keeps its path on A:.
    const char* shallow[] = {"qel", "folder10/box.txt"};
    touch("folder10/box.txt");
    disk::set_arguments(2, shallow);
    EXPECT_EQ(disk::command_tail(), " A:\\FOLDER10\\BOX.TXT");

    // Started in the deep folder, the current directory is that drive's
    // root and a bare name opens there.
    enter(deep);
    EXPECT_LE(disk::current_dir().size(), 63u);
    EXPECT_EQ(disk::host_path("BOX.TXT"), host);
    EXPECT_EQ(read_dos("BOX.TXT"), "deep");
    write_dos("NEW.TXT", "made");
    EXPECT_EQ(drive_.get(deep + "new.txt"), "made");
}

TEST_F(DiskTest, CommandTailHoldsAtMost127Characters) {
    std::vector<const char*> argv{"qel"};
    // Seventy words of a space and a question mark would take 140 characters.
    for (int i = 0; i < 70; ++i) argv.push_back("?");
    disk::set_arguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(disk::command_tail().size(), 127u);
    const std::string many(200, 'X');
    disk::set_command_tail(" " + many);
    EXPECT_EQ(disk::command_tail(), " " + many.substr(0, 126));
}

TEST_F(DiskTest, RenameNeverReplacesAndUnlinkSparesFolders) {
    touch("old.txt", "o");
    touch("other.txt");
    mkdir("sub");
    EXPECT_TRUE(disk::rename_file("A:\\OLD.TXT", "A:\\NEW.TXT"));
    EXPECT_EQ(read_dos("NEW.TXT"), "o");
    // The target exists, so the rename is refused; both files are still there in the listing
    // below.
    EXPECT_FALSE(disk::rename_file("NEW.TXT", "OTHER.TXT"));
    EXPECT_FALSE(disk::rename_file("MISSING.TXT", "GONE.TXT"));
    EXPECT_TRUE(disk::rename_file("NEW.TXT", "new.txt"));  // the same file
    EXPECT_EQ(host_names(), (std::set<std::string>{"new.txt", "other.txt", "sub"}));

    EXPECT_TRUE(disk::unlink_file("A:\\NEW.TXT"));
    EXPECT_FALSE(disk::unlink_file("A:\\NEW.TXT"));
    EXPECT_FALSE(disk::unlink_file("A:\\SUB"));
    EXPECT_TRUE(disk::is_directory("A:\\SUB"));
    EXPECT_TRUE(disk::is_directory("A:\\"));
    EXPECT_TRUE(disk::is_directory("C:\\"));
    EXPECT_FALSE(disk::is_directory("A:\\OTHER.TXT"));
}

// Whether a replacement's folder sync covers the name's own folder: only
// where the file the name ends at lies beside it.
TEST_F(DiskTest, TargetInOwnFolderFollowsLinksToTheirEnd) {
    touch("plain.txt");
    mkdir("sub");
    touch("sub/far.txt");
    fs::create_symlink("plain.txt", drive_.host("near.lnk"));
    fs::create_symlink("sub/far.txt", drive_.host("far.lnk"));
    fs::create_symlink("far.lnk", drive_.host("chain.lnk"));
    fs::create_symlink("gone.txt", drive_.host("dangle.lnk"));
    enter("");
    // A link counts by where its chain ends: chain.lnk leads through far.lnk into sub, so it is
    // false. A dangling link, like a new name, counts by the place its file would have, here the
    // same folder. A name in a missing folder gives false.
    const std::pair<const char*, bool> cases[] = {
        {"A:\\PLAIN.TXT", true},    {"A:\\NEAR.LNK", true},     {"A:\\DANGLE.LNK", true},
        {"A:\\NEW.TXT", true},      {"A:\\FAR.LNK", false},     {"A:\\CHAIN.LNK", false},
        {"A:\\SUB\\FAR.TXT", true}, {"A:\\NO\\SUCH.TXT", false}};
    for (const auto& [name, beside] : cases)
        EXPECT_EQ(disk::target_in_own_folder(name), beside) << name;
}

TEST_F(DiskTest, TimeWordsFollowTheLocalModificationTime) {
    struct Case {
        std::time_t when;
        std::uint16_t time, date;
    };
    // Time packs hours, minutes and seconds as 5, 6 and 5 bits. Seconds count in twos, so 8 is
    // stored as 4 and 59 as 29. Date packs the years since 1980, the month and the day, so 2021 is
    // stored as 41.
    const std::vector<Case> cases = {
        {local_time(2021, 3, 4, 5, 6, 8), 5 << 11 | 6 << 5 | 4, 41 << 9 | 3 << 5 | 4},
        {local_time(1999, 12, 31, 23, 59, 59), 23 << 11 | 59 << 5 | 29, 19 << 9 | 12 << 5 | 31},
        {local_time(1975, 1, 1, 12, 0, 0), 0, 1 << 5 | 1},  // before 1980: the earliest DOS stamp
    };
    touch("f.txt");
    for (const auto& c : cases) {
        const utimbuf times{c.when, c.when};
        ASSERT_EQ(utime(drive_.host("f.txt").c_str(), &times), 0);
        const int h = disk::open_file("F.TXT", disk::Access::read_write);
        ASSERT_GE(h, 0);
        std::uint16_t time = 0, date = 0;
        EXPECT_TRUE(disk::file_time(h, time, date));
        disk::close_file(h);
        EXPECT_EQ(time, c.time);
        EXPECT_EQ(date, c.date);
        // A pattern without wildcards lists just that file, whose stamp must agree with the one
        // read through the handle.
        const auto entries = disk::list_dir("F.TXT");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].time, c.time);
        EXPECT_EQ(entries[0].date, c.date);
    }
}

TEST_F(DiskTest, ReadsWritesSeeksAndAppends) {
    write_dos("F.TXT", "abcdef");
    int h = disk::open_file("F.TXT", disk::Access::append);
    ASSERT_GE(h, 0);
    EXPECT_EQ(disk::write_file(h, "gh", 2), 2);
    disk::close_file(h);
    h = disk::open_file("F.TXT", disk::Access::read_write);
    // The file now holds eight bytes, so three back from the end is offset 5. The read asks for
    // eight bytes and gets the three that are left.
    EXPECT_EQ(disk::seek_file(h, -3, SEEK_END), 5);
    char buf[8] = {};
    EXPECT_EQ(disk::read_file(h, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "fgh");
    disk::close_file(h);
    // Unlike write access, read_write does not create a missing file.
    EXPECT_EQ(disk::open_file("MISSING.TXT", disk::Access::read_write), -1);
    EXPECT_EQ(disk::close_file(h), -1);
}

TEST_F(DiskTest, EnvironmentNamesWithADotFallBackToUnderscores) {
    setenv("QEL_T_PROFILE", "under", 1);
    EXPECT_EQ(disk::env("QEL_T.PROFILE"), "under");
    EXPECT_EQ(disk::env("QEL_T_PROFILE"), "under");
    setenv("QEL_T.PROFILE", "dotted", 1);
    // With both variables set, the exact name wins; the underscore form is tried only when it is
    // missing.
    EXPECT_EQ(disk::env("QEL_T.PROFILE"), "dotted");
    // The environment belongs to the whole process, so the variables are removed before another
    // test can see them.
    unsetenv("QEL_T.PROFILE");
    unsetenv("QEL_T_PROFILE");
    EXPECT_EQ(disk::env("QEL_T.PROFILE"), std::nullopt);
    setenv("QEL_T_X", "1", 1);
    EXPECT_EQ(disk::env("QEL_T-X"), std::nullopt);  // only dots are retried
    unsetenv("QEL_T_X");
}

TEST_F(DiskTest, ProgramDirResolvesToTheExecutablesFolder) {
    const std::string dir = disk::program_dir();
    ASSERT_GE(dir.size(), 3u);
    EXPECT_EQ(dir.substr(1, 2), ":\\");
    EXPECT_EQ(dir.back(), '\\');
    // /proc/self/exe is Linux's link to the running program. The DOS folder ends in a backslash,
    // but its host path carries no trailing slash.
    EXPECT_EQ(disk::host_path(dir), fs::read_symlink("/proc/self/exe").parent_path().string());
}

}  // namespace
