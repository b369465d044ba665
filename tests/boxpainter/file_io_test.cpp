/*
 * Tests the loading and saving of files by running them against real files in a temporary folder
 * that stands in for drive A:. A test puts bytes on the host, loads them by DOS name into the edit
 * list, changes records through the list calls, saves, and then compares the resulting bytes,
 * names, modes and owners with what it expects. The fixture holds the program state that these
 * steps share, so the order matters: a load comes before an edit, and a save works on whatever was
 * loaded last. Failing saves are checked as closely as good ones, for the result code and for what
 * they leave on disk.
 */
#include "boxpainter/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "boxpainter/ascii_table.h"
#include "fullscreen/host_form.h"
#include "fullscreen/screen_state.h"
#include "platform/disk.h"
#include "support/temp_drive.h"

namespace qel {
namespace {

namespace disk = platform::disk;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The customary number of the user and group "nobody" on Linux. Tests started as root switch to it
// where root's rights would hide a permission failure.
constexpr std::uint16_t kNobody = 65534;

// A fresh folder as drive A:, the current directory and the file's
// directory; PST is open, as the program opens it at start.
class FileIo : public ::testing::Test {
  protected:
    // The paste buffer's record length is set before list_open, and the folder is set last, so a
    // test that needs a subfolder simply calls set_dir again before it loads.
    void SetUp() override {
        p_.pst.status = 0;
        p_.pst.length = 256;
        list_open(p_.pst);
        set_dir("A:\\");
    }

    // Undoes things in the reverse order of their making: first the user, then the lists, then the
    // mounts, then the folder modes. The drive itself goes when drive_ is destroyed after this, so
    // a mount or a locked folder left here would get in the way of removing it.
    void TearDown() override {
        // An effective user other than root with a real user of root means that a test stopped at
        // a failed ASSERT between its two seteuid calls. Without root back, the unmounting and the
        // permission changes below could fail.
        if (geteuid() != 0 && getuid() == 0) {
            ASSERT_EQ(seteuid(0), 0);
        }
        drop_file();
        list_close(p_.pst);
        // MNT_DETACH takes the mount out of the tree at once, even while something still holds a
        // file open on it.
        for (const auto& m : mounts_) umount2(m.c_str(), MNT_DETACH);
        // Folders a test locked must open again for the drive to be removed.
        for (const auto& e : fs::recursive_directory_iterator(drive_.root())) {
            if (e.is_directory() && !e.is_symlink()) fs::permissions(e.path(), fs::perms::all);
        }
    }

    // The folder field has a fixed size and is padded with blanks. Filling it first wipes the rest
    // of a longer folder set before, as when "A:\RO\" is followed by "A:\".
    void set_dir(const std::string& dir) {
        p_.open_file.dir.fill(' ');
        std::copy(dir.begin(), dir.end(), p_.open_file.dir.begin());
    }
    // Gives the bare host names in one folder, without going into subfolders. Comparing the whole
    // set shows leftover temporary files and unexpected backups as well as missing names.
    std::set<std::string> names(const std::string& rel = "") const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(drive_.host(rel)))
            out.insert(e.path().filename().string());
        return out;
    }
    // Follows links, so for a link the bits are those of its target; stat_of below uses lstat and
    // looks at the link itself. The mask keeps the nine permission bits and drops the file type.
    static unsigned mode_of(const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mode & 0777;
    }
    // The zeroed structure is what comes back if lstat fails, so a file that does not exist shows
    // up as owner 0, no links and mode 0.
    static struct stat stat_of(const std::string& path) {
        struct stat st {};
        lstat(path.c_str(), &st);
        return st;
    }
    // The DOS name (in the current folder) of a host file in the drive's root.
    static std::string dos_name_of(const std::string& host_path) {
        const std::string dos = disk::dos_path_of(host_path);
        return dos.substr(dos.rfind('\\') + 1);
    }
    // Loads the file, adds a line and saves it with a backup.
    std::int16_t add_and_save(const std::string& name, const std::string& line) {
        load(name);
        append(p_.edit_list, line);
        return save_file(p_, kSaveWithBackup);
    }
    // Removes the files whose names begin with QEL$, the temporary names of a save, which a save
    // cut off halfway can leave behind. The search with rfind at position 0 is a test for the
    // beginning of the name.
    void remove_temporaries() {
        for (const auto& n : names())
            if (n.rfind("QEL$", 0) == 0) fs::remove(drive_.host(n));
    }

    // Loads as the main loop does and hands the list to the "editor".
    void load(const std::string& name, std::int16_t kind = kTextFile, std::int16_t width = 256) {
        drop_file();
        std::array<fullscreen::Byte, kFileNameSize> field;
        field.fill(' ');
        std::copy(name.begin(), name.end(), field.begin());
        p_.file_kind = kind;
        p_.file_width = width;
        load_file(p_, p_.open_file.list, field);
        loaded_ = true;
        p_.edit_list = p_.open_file.list;
        fetch_companions(p_, p_.edit_list);
    }
    // Safe to call twice or before a load, because loaded_ is cleared at the end and checked at
    // the start. The companions are released while the list is still open, and a list without an
    // anchor is not closed.
    void drop_file() {
        if (!loaded_) return;
        release_companions(p_, p_.edit_list);
        if (p_.edit_list.anchor) list_close(p_.edit_list);
        loaded_ = false;
    }
    // Sets the name that kSaveAs, kWritePaste and kReadPaste work on. kSaveWithBackup uses the
    // name of the loaded file instead and ignores this field. The blanks wipe the rest of a longer
    // name set before.
    void set_name_field(const std::string& name) {
        p_.name_field.fill(' ');
        std::copy(name.begin(), name.end(), p_.name_field.begin());
    }

    // Reads the list from its first record to its end. In list calls status goes both ways: on
    // entry 1 asks for record 1 and 0 for the one after the last read, and on return 0 means that
    // a record came. The loop therefore ends at the first status that is not 0, and an empty list
    // gives no lines. The buffer is far larger than the record widths used here, and length says
    // how much of it counts.
    static Lines lines_of(RecordList& list) {
        Lines out;
        std::vector<fullscreen::Byte> buf(32768);
        list.status = 1;
        for (list_read(list, buf); list.status == 0; list_read(list, buf)) {
            out.emplace_back(buf.begin(), buf.begin() + list.length);
            list.status = 0;
        }
        return out;
    }
    // Status 0 on a write adds the line behind the last record, while a number n replaces record
    // n. The line's length travels in a 16-bit field of the list, so lines must stay below 32768
    // bytes.
    static void append(RecordList& list, const std::string& line) {
        list.status = 0;
        list.length = static_cast<std::int16_t>(line.size());
        list_write(list, fullscreen::as_bytes(line));
    }
    Lines edited() { return lines_of(p_.edit_list); }

    // A small tmpfs at `rel`; false when this process may not mount.
    bool mount_tmpfs(const std::string& rel, const char* options) {
        fs::create_directory(drive_.host(rel));
        if (geteuid() != 0 || mount("tmpfs", drive_.host(rel).c_str(), "tmpfs", 0, options) != 0)
            return false;
        mounts_.push_back(drive_.host(rel));
        return true;
    }

    qel_test::TempDrive drive_{"qel_fileio"};
    ProgramState p_;
    bool loaded_ = false;
    std::vector<std::string> mounts_;
};

// ---------------------------------------------------------------------------
// Loading

TEST_F(FileIo, LongLinesAreSplitAndCounted) {
    drive_.put("box.txt", std::string(600, 'x') + "\r\nend\r\n");
    load("BOX.TXT");
    EXPECT_EQ(p_.edit_list.status, 2);
    const Lines got = edited();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].size(), 256u);
    EXPECT_EQ(got[1].size(), 256u);
    EXPECT_EQ(got[2].size(), 88u);
    EXPECT_EQ(got[3], "end");

    // The number is set right-aligned, so one and two digits leave the words in the same columns
    // and the report keeps its length of 67. The singular form is padded behind its text so that
    // the prompt starts in the same column too. The reports checked against 80 must fit on one
    // screen row.
    EXPECT_EQ(load_report(2),
              "   * Warning *     2 lines were split.  Press Return to continue...");
    EXPECT_EQ(load_report(12),
              "   * Warning *    12 lines were split.  Press Return to continue...");
    EXPECT_EQ(load_report(12).size(), 67u);
    EXPECT_EQ(load_report(1),
              "   * Warning *     1 line was split.    Press Return to continue...");
    EXPECT_EQ(load_report(kLoadNoMemory), "   * Out of Memory *   Press Return to continue...");
    EXPECT_EQ(load_report(kLoadNoMemory).size(), 50u);
    EXPECT_EQ(load_report(0), "");
    EXPECT_LE(load_report(kLoadUnreadable).size(), 80u);
    EXPECT_LE(load_report(kLoadTooManyLines).size(), 80u);

    // A failed save has a line of its own in the same place.
    EXPECT_EQ(save_report(kSaveOk), "");
    // Walks the failure codes from kSaveBadMode up to, but not including, kSaveOk. A new code
    // placed in this range without a text of its own gives an empty report and fails here.
    for (std::int16_t result = kSaveBadMode; result < kSaveOk; ++result) {
        EXPECT_NE(save_report(result), "") << result;
        EXPECT_LE(save_report(result).size(), 80u) << result;
    }
}

// One load: the host file, the kind and width asked for, and the kind, width, view mode and
// records that should result. An empty want leaves the records themselves unchecked, and for width
// 16 the record lengths are checked in any case.
struct KindCase {
    const char* host;
    std::int16_t kind, width;
    std::int16_t want_kind, want_width, want_mode;
    Lines want;
};

// The kind asked for is not always the kind used: PROG.COM asked for as text with width 256 is
// loaded as binary with width 72, so its 100 bytes become records of 72 and 28. Its last byte is a
// blank and must survive, because binary records keep their blanks, while the text load of
// DATA.TXT turns "ab   " into "ab". That file has 15 bytes, fewer than the width 16, so as binary
// it is one short record with its line ends inside.
TEST_F(FileIo, KindAndWidthDecideTheRecords) {
    std::string program(100, 'p');
    program[99] = ' ';
    const std::string text = "ab   \r\n  cd  \r\n";
    const KindCase cases[] = {
        {"prog.com",
         kTextFile,
         256,
         kBinaryFile,
         72,
         6,
         {program.substr(0, 72), program.substr(72)}},
        {"prog.com", kBinaryFile, 16, kBinaryFile, 16, 6, {}},
        {"data.txt", kTextFile, 256, kTextFile, 256, 5, {"ab", "  cd"}},
        {"data.txt", kBinaryFile, 16, kBinaryFile, 16, 6, {text.substr(0, 15)}},
        {"data.txt", kBinaryFile, 72, kBinaryFile, 72, 6, {text}},
    };
    drive_.put("prog.com", program);
    drive_.put("data.txt", text);
    for (const KindCase& c : cases) {
        const std::string dos = std::string(c.host) == "prog.com" ? "PROG.COM" : "DATA.TXT";
        load(dos, c.kind, c.width);
        SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.width));
        EXPECT_EQ(p_.edit_list.status, 0);
        EXPECT_EQ(p_.edit_list.keep_blanks, c.want_kind);
        EXPECT_EQ(p_.edit_list.width, c.want_width);
        EXPECT_EQ(p_.edit_list.view.mode, c.want_mode);
        const Lines got = edited();
        if (!c.want.empty()) {
            EXPECT_EQ(got, c.want);
        }
        if (c.width == 16) {
            // The last record is left out, as it may be short: 100 bytes at width 16 give six full
            // records and one of 4. Writing the bound as i + 1 keeps an empty list from wrapping
            // the unsigned size.
            for (std::size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].size(), 16u);
        }
    }
}

// Checks the state that the editor relies on right after a load: cursor and window at the first
// line and column, nothing modified, and both companion lists open. The copies of the companions
// in the program state must share their anchors with those saved in the list, or the two would
// drift apart. A file that does not exist is no error but an empty list with status 0.
TEST_F(FileIo, LoadingSetsTheEditorStateAndTheCompanions) {
    drive_.put("box.txt", "one\r\n");
    load("BOX.TXT");
    const RecordList& l = p_.edit_list;
    EXPECT_EQ(l.modified, 0);
    EXPECT_EQ(l.selected, 0);
    EXPECT_EQ(l.view.cursor_line, 1);
    EXPECT_EQ(l.view.cursor_col, 1);
    EXPECT_EQ(l.view.top_line, 1);
    EXPECT_EQ(l.view.left_col, 1);
    EXPECT_EQ(l.view.bottom_line, 23);
    EXPECT_EQ(l.view.right_col, 80);
    EXPECT_EQ(l.view.mode, kModeView);
    // The stored name keeps its blank padding: 7 characters and 6 blanks fill a field of 13.
    EXPECT_EQ(std::string(p_.open_file.name.begin(), p_.open_file.name.end()), "BOX.TXT      ");
    ASSERT_NE(l.shadow_saved, nullptr);
    ASSERT_NE(l.rstack_saved, nullptr);
    EXPECT_EQ(l.shadow_saved->width, 256);
    EXPECT_EQ(l.rstack_saved->width, 510);
    EXPECT_EQ(p_.shadow.anchor, l.shadow_saved->anchor);
    EXPECT_EQ(p_.rstack.anchor, l.rstack_saved->anchor);

    load("NEW.TXT");  // missing: a new, empty file
    EXPECT_EQ(p_.edit_list.status, 0);
    EXPECT_EQ(p_.edit_list.count, 0);
    EXPECT_EQ(p_.edit_list.selected, 0);
}

TEST_F(FileIo, RunningOutOfMemoryEmptiesTheList) {
    std::string many;
    for (int i = 0; i < 50; ++i) many += "line " + std::to_string(i) + "\r\n";
    drive_.put("box.txt", many);
    // One allowed block makes the load fail almost at once and 20 make it fail with some of the 50
    // lines already in. Both must end with an empty list, since half a file in the editor could be
    // saved over the whole one.
    for (long allowed : {1L, 20L}) {
        fullscreen::block_fail_after(allowed);
        load("BOX.TXT");
        // The limit is taken off before anything else runs, as later list calls need blocks too.
        fullscreen::block_fail_after(-1);
        EXPECT_EQ(p_.edit_list.status, kLoadNoMemory) << allowed;
        EXPECT_EQ(p_.edit_list.count, 0) << allowed;
    }
}

// The first 5000 bytes come from a formula, so they look random but are the same on each run. They
// are followed by 100000 letters in one line and by NUL bytes after the last LF. Cutting 100000 by
// 256 needs 391 pieces, which is 390 cuts.
TEST_F(FileIo, GarbageNulsAndHugeLinesLoadWithoutHarm) {
    std::string garbage;
    for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919 + i / 3) & 0xFF);
    garbage += std::string(100000, 'L') + "\n" + std::string(10, '\0');
    drive_.put("junk.dat", garbage);
    load("JUNK.DAT");
    EXPECT_GE(p_.edit_list.status, 390);  // the long line alone makes 390 splits
    EXPECT_GT(p_.edit_list.count, 400);

    // Saving it, once the split lines are confirmed, keeps the exact
    // previous bytes as the backup.
    ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveSplitsLines);
    ASSERT_EQ(save_file(p_, kSaveWithBackup, confirm_bit(kSaveSplitsLines)), kSaveChangesBytes);
    const int both = confirm_bit(kSaveSplitsLines) | confirm_bit(kSaveChangesBytes);
    ASSERT_EQ(save_file(p_, kSaveWithBackup, both), kSaveOk);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the whole content, more than 100
    // KB of raw bytes.
    EXPECT_TRUE(drive_.get("junk.bak") == garbage);

    // A binary list writes back byte for byte.
    load("JUNK.BAK", kBinaryFile, 16);
    ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
    EXPECT_TRUE(drive_.get("junk.bak") == garbage);
}

// The list stops at 32767 records, the largest number a signed 16-bit field can hold. The file of
// exactly that many lines loads with status 0, and the one of 32769 lines is cut off with
// kLoadTooManyLines. Saving the cut list over its own file would lose the last two lines, so it is
// refused under both save modes, with no confirmation taking part.
TEST_F(FileIo, MoreThan32767LinesStopAt32767AndRefuseToReplaceTheFile) {
    std::string exact, over;
    for (int i = 0; i < 32767; ++i) exact += "x\r\n";
    over = exact + "y\r\nz\r\n";
    drive_.put("exact.txt", exact);
    drive_.put("over.txt", over);

    load("EXACT.TXT");
    EXPECT_EQ(p_.edit_list.status, 0);
    EXPECT_EQ(p_.edit_list.count, 32767);

    load("OVER.TXT");
    EXPECT_EQ(p_.edit_list.status, kLoadTooManyLines);
    EXPECT_EQ(p_.edit_list.count, 32767);
    EXPECT_EQ(save_file(p_, kSaveWithBackup), kSaveNotWhole);
    set_name_field("OVER.TXT");
    EXPECT_EQ(save_file(p_, kSaveAs), kSaveNotWhole);
    EXPECT_TRUE(drive_.get("over.txt") == over);
    // Another name is fine.
    set_name_field("PART.TXT");
    EXPECT_EQ(save_file(p_, kSaveAs), kSaveOk);
    EXPECT_TRUE(drive_.get("part.txt") == exact);
}

// ---------------------------------------------------------------------------
// The paste file and the paste buffer

TEST_F(FileIo, ThePasteFileIsThePasteBuffer) {
    append(p_.pst, "one");
    append(p_.pst, "two  x");
    drive_.put("paste", "from disk\r\n");
    load("PASTE", kBinaryFile, 16);  // the option has no effect
    EXPECT_EQ(edited(), (Lines{"one", "two  x"}));
    EXPECT_EQ(p_.edit_list.keep_blanks, 0);
    EXPECT_EQ(p_.edit_list.width, 256);

    append(p_.edit_list, "three and more");
    append(p_.edit_list, "");
    EXPECT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
    // An empty last line stays here, unlike one added at the end of a file, which the save drops.
    // The buffer's width becomes the length of its longest line, 14 for "three and more".
    EXPECT_EQ(lines_of(p_.pst), (Lines{"one", "two  x", "three and more", ""}));
    EXPECT_EQ(p_.pst.width, 14);
    EXPECT_EQ(drive_.get("paste"), "from disk\r\n");
    EXPECT_EQ(names(), (std::set<std::string>{"paste"}));
}

// Both directions use the name field and leave the loaded file alone. Reading replaces what the
// buffer held and sets its width to the longest line read, so 11 for "second line" and then 2 for
// "bb". When the file cannot be opened the buffer is left empty, with width 0, and the attempt
// does not create the file.
TEST_F(FileIo, ThePasteBufferGoesToAFileAndBack) {
    drive_.put("box.txt", "x\r\n");
    load("BOX.TXT");
    append(p_.pst, "first");
    append(p_.pst, "second line");
    set_name_field("PASTE.QEL");
    EXPECT_EQ(save_file(p_, kWritePaste), kSaveOk);
    EXPECT_EQ(drive_.get("paste.qel"), "first\r\nsecond line\r\n");

    list_clear(p_.pst);
    EXPECT_EQ(save_file(p_, kReadPaste), kSaveOk);
    EXPECT_EQ(lines_of(p_.pst), (Lines{"first", "second line"}));
    EXPECT_EQ(p_.pst.width, 11);

    // A line over 256 bytes ends the reading; the lines before it stay.
    drive_.put("long.txt", "a\r\nbb\r\n" + std::string(300, 'z') + "\r\nafter\r\n");
    set_name_field("LONG.TXT");
    EXPECT_EQ(save_file(p_, kReadPaste), kSaveLineTooLong);
    EXPECT_EQ(lines_of(p_.pst), (Lines{"a", "bb"}));
    EXPECT_EQ(p_.pst.width, 2);

    set_name_field("MISSING.TXT");
    EXPECT_EQ(save_file(p_, kReadPaste), kSaveCannotOpen);
    EXPECT_EQ(p_.pst.count, 0);
    EXPECT_EQ(p_.pst.width, 0);
    EXPECT_FALSE(fs::exists(drive_.host("missing.txt")));
}

// Covers the two ways in which reading stops early: 40000 lines are more than the buffer holds, so
// it ends up with kMaxRecords of them, and a line that is too long ends the reading before it is
// stored. The messages belong to the pair of result and mode, and here speak of a part read. They
// are 20 characters long, and the shorter one ends in a blank for that reason.
TEST_F(FileIo, ReadingAHugeOrBinaryFileIntoThePasteBufferStops) {
    drive_.put("box.txt", "x\r\n");
    load("BOX.TXT");
    std::string many;
    for (int i = 0; i < 40000; ++i) many += "l\r\n";
    drive_.put("many.txt", many);
    set_name_field("MANY.TXT");
    EXPECT_EQ(save_file(p_, kReadPaste), kSaveNotWhole);
    EXPECT_EQ(p_.pst.count, kMaxRecords);
    EXPECT_EQ(save_message(kSaveNotWhole, kReadPaste), "Part read: too long ");

    // No line ends in the first 256 bytes: nothing is read.
    drive_.put("prog.bin", std::string(2000, '\x01'));
    set_name_field("PROG.BIN");
    EXPECT_EQ(save_file(p_, kReadPaste), kSaveLineTooLong);
    EXPECT_EQ(p_.pst.count, 0);
    EXPECT_EQ(save_message(kSaveLineTooLong, kReadPaste), "Part read: long line");
}

// With a binary file of width 16 loaded, the paste lines go out as records of 16 bytes without
// line ends. "abc" is filled up with 13 blanks and the line of 20 letters is cut to 16, 32 bytes
// in all. Reading back removes the filling again, so "abc" returns as it was, but the 4 letters
// cut off are gone.
TEST_F(FileIo, ABinaryFileTakesThePasteBufferInFullRecords) {
    drive_.put("data.bin", std::string(32, 'd'));
    load("DATA.BIN", kBinaryFile, 16);
    append(p_.pst, "abc");
    append(p_.pst, std::string(20, 'q'));
    set_name_field("OUT.BIN");
    EXPECT_EQ(save_file(p_, kWritePaste), kSaveOk);
    EXPECT_EQ(drive_.get("out.bin"), "abc" + std::string(13, ' ') + std::string(16, 'q'));

    EXPECT_EQ(save_file(p_, kReadPaste), kSaveOk);
    EXPECT_EQ(lines_of(p_.pst), (Lines{"abc", std::string(16, 'q')}));
    EXPECT_EQ(p_.pst.width, 16);
}

// ---------------------------------------------------------------------------
// Saving with a backup

struct BackupCase {
    const char* host;
    const char* dos;
    const char* backup;  // host name of the backup; null: none
};

// The backup's ending follows the case of the file's own name: box.txt gives box.bak, and README
// gives README.BAK. A file that already ends in .bak gets no backup, as that would be the file
// itself. The older backup is replaced, so one earlier version is kept.
TEST_F(FileIo, SavingKeepsThePreviousVersionAsTheBackup) {
    const BackupCase cases[] = {
        {"box.txt", "BOX.TXT", "box.bak"},  {"BOX.TXT", "BOX.TXT", "BOX.BAK"},
        {"README", "README", "README.BAK"}, {"readme", "README", "readme.bak"},
        {"x.bak", "X.BAK", nullptr},
    };
    int folder = 0;
    for (const BackupCase& c : cases) {
        SCOPED_TRACE(c.host);
        // A folder per case: DOS names, once given, stay for the whole run.
        const std::string dir = "c" + std::to_string(folder++);
        fs::create_directory(drive_.host(dir));
        set_dir("A:\\" + dir + "\\");
        const std::string file = dir + "/" + c.host;
        const std::string backup = c.backup ? dir + "/" + c.backup : "";
        drive_.put(file, "old text\r\n");
        if (c.backup) drive_.put(backup, "old backup\r\n");
        load(c.dos);
        // Status 1 with length 8 replaces the first record, so the file holds the new text alone
        // and not the old line as well.
        p_.edit_list.status = 1;
        p_.edit_list.length = 8;
        list_write(p_.edit_list, fullscreen::as_bytes("new text"));
        ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
        EXPECT_EQ(drive_.get(file), "new text\r\n");
        std::set<std::string> want{c.host};
        if (c.backup) {
            EXPECT_EQ(drive_.get(backup), "old text\r\n");
            want.insert(c.backup);
        }
        EXPECT_EQ(names(dir), want);  // nothing left behind
        // A good save does not clear the modified mark that the write has set; that is left to the
        // caller.
        EXPECT_EQ(p_.edit_list.modified, 1);
    }
}

// The lines added are "", "b", "", "" and "   ". The first empty one stands before text and stays,
// and the three behind "b" leave both the file and the list. A line of blanks counts as empty.
// Dropping them must not set the modified mark, which is cleared just before the save to show
// this.
TEST_F(FileIo, TrailingEmptyLinesLeaveFileAndList) {
    drive_.put("box.txt", "a\r\n");
    load("BOX.TXT");
    for (const char* l : {"", "b", "", "", "   "}) append(p_.edit_list, l);
    p_.edit_list.modified = 0;
    ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
    EXPECT_EQ(drive_.get("box.txt"), "a\r\n\r\nb\r\n");
    EXPECT_EQ(edited(), (Lines{"a", "", "b"}));
    EXPECT_EQ(p_.edit_list.modified, 0);
}

// The ending of the target decides about the conversion: .eml turns the drawing into ASCII while
// .txt gets the same bytes as the source. Corners become "+", single and double lines "-", "=" and
// "|", and the byte FB, which has no ASCII likeness in the table, becomes a dot. The set of names
// shows that save as leaves no backup.
TEST_F(FileIo, SaveAsConvertsForEmlAndMakesNoBackup) {
    const std::string drawing =
        "\xDA\xC4\xC4\xBF \xC9\xCD\xBB\r\n\xB3\x10\x1E\xB3 \xBA\xFB\xBA\r\n";
    drive_.put("box.txt", drawing);
    load("BOX.TXT");
    set_name_field("box.eml");
    EXPECT_EQ(save_file(p_, kSaveAs), kSaveOk);
    EXPECT_EQ(drive_.get("box.eml"), "+--+ +=+\r\n|>^| |.|\r\n");
    set_name_field("BOX2.TXT");
    EXPECT_EQ(save_file(p_, kSaveAs), kSaveOk);
    EXPECT_EQ(drive_.get("box2.txt"), drawing);
    EXPECT_EQ(names(), (std::set<std::string>{"box.txt", "box.eml", "box2.txt"}));
    EXPECT_EQ(drive_.get("box.txt"), drawing);
    EXPECT_EQ(edited()[0], "\xDA\xC4\xC4\xBF \xC9\xCD\xBB");  // the list is not converted
    EXPECT_EQ(p_.edit_list.modified, 0);
}

// Codes below 0x80 map to themselves except for the arrows among the control codes, which become
// <, >, ^ and v. From 0x80 up, line pieces map to their likeness and the others tried here to a
// dot, so no byte above 0x7F is left in the output.
TEST_F(FileIo, TheAsciiTable) {
    const std::pair<int, char> cases[] = {
        {0xB3, '|'},  {0xBA, '|'},  {0xC4, '-'}, {0xCD, '='}, {0xB4, '+'}, {0xC5, '+'},
        {0xCE, '+'},  {0xDA, '+'},  {0xD9, '+'}, {0x1E, '^'}, {0x1F, 'v'}, {0x11, '<'},
        {0x10, '>'},  {0x18, '^'},  {0x19, 'v'}, {0x1B, '<'}, {0x1A, '>'}, {'A', 'A'},
        {0x00, 0x00}, {0x7F, 0x7F}, {0x80, '.'}, {0xB2, '.'}, {0xDB, '.'}, {0xFF, '.'},
    };
    for (const auto& [code, want] : cases) EXPECT_EQ(ascii_table()[code], want) << code;
}

// ---------------------------------------------------------------------------
// Host forms

// ┌─┐ and ÄÖü in UTF-8, and the same in code page 437.
const std::string kBoxUtf8 = "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90";
const std::string kUmlautsUtf8 = "\xC3\x84\xC3\x96\xC3\xBC";
const std::string kBox437 = "\xDA\xC4\xBF";
const std::string kUmlauts437 = "\x8E\x99\x81";

// A load followed at once by a save must give back the same bytes, whatever the encoding, line
// ends or damage in the file. No confirmation is passed, so these contents must not raise a
// warning either. The second round catches a form that would survive one save but be judged
// differently when the saved file is read again.
TEST_F(FileIo, TextFilesGoBackByteForByte) {
    using namespace std::string_literals;
    // The strings with NUL bytes carry the suffix s, which takes their length from the literal.
    // Without it they would end at the first NUL and the case would test next to nothing.
    const std::pair<const char*, std::string> cases[] = {
        {"UTF-8 drawing, LF", kBoxUtf8 + "\n" + kUmlautsUtf8 + " \xE2\x86\x92 x\n\n\tend\n"},
        {"UTF-8 drawing, CR LF", kBoxUtf8 + "\r\n" + kUmlautsUtf8 + "\r\n"},
        {"code page 437 drawing", kBox437 + "\r\n" + kUmlauts437 + "\r\n"},
        {"code page 437, LF", kBox437 + "\n" + kUmlauts437 + "\n"},
        {"ASCII, CR LF", "one\r\ntwo\r\n"},
        {"ASCII, LF", "one\ntwo\n"},
        {"a character outside code page 437", kBoxUtf8 + " \xE2\x82\xAC\n" + kUmlautsUtf8 + "\n"},
        {"BOM", "\xEF\xBB\xBF" + kBoxUtf8 + "\r\n"},
        {"BOM alone", "\xEF\xBB\xBF"},
        {"invalid UTF-8 mid-file", kBoxUtf8 + "\n\xC3(\n" + kBoxUtf8 + "\n"},
        {"overlong", "a\xC0\xAF\n" + kBoxUtf8 + "\n"},
        {"surrogate", kBoxUtf8 + "\xED\xA0\x80\n"},
        {"NUL bytes", kBoxUtf8 + "\0\0x\n"s},
        {"runs of NUL bytes", "\0\0\0\0\0a\0\0\0\r\n\0\0\0\0\r\n"s},
        {"CR LF and LF mixed", "one\r\ntwo\n\r\nthree\n"},
        {"CR alone", "one\rtwo\r\rthree\r"},
        {"UTF-8 drawing, CR alone", kBoxUtf8 + "\r" + kUmlautsUtf8 + "\r"},
        {"UTF-8 drawing, mixed", kBoxUtf8 + "\n" + kUmlautsUtf8 + "\r\n" + kBoxUtf8 + "\n"},
        {"a CR last in the file", "one\r\ntwo\r"},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        drive_.put("box.txt", content);
        load("BOX.TXT");
        ASSERT_EQ(p_.edit_list.status, 0);
        EXPECT_EQ(p_.edit_list.selected & kFileChangedBytes, 0);
        ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
        EXPECT_EQ(drive_.get("box.txt"), content);
        // Loaded again, the file keeps its form.
        load("BOX.TXT");
        ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
        EXPECT_EQ(drive_.get("box.txt"), content);
    }
}

// The width of 256 counts characters after the conversion to code page 437, not bytes of the file.
// A line of 256 double strokes has 768 bytes in UTF-8 and still fits in one record, and the line
// of 257 is cut into 256 and 1, which gives status 1.
TEST_F(FileIo, TheListHoldsCodePageBytesAndColumnsCountCharacters) {
    std::string wide;
    for (int i = 0; i < 256; ++i) wide += "\xE2\x95\x90";  // ═
    drive_.put("box.txt",
               kBoxUtf8 + "\n" + kUmlautsUtf8 + "\n" + wide + "\n" + wide + "\xE2\x95\x90\n");
    load("BOX.TXT");
    EXPECT_EQ(p_.edit_list.status, 1);  // only the line of 257 characters is split
    EXPECT_EQ(edited(), (Lines{kBox437, kUmlauts437, std::string(256, '\xCD'),
                               std::string(256, '\xCD'), "\xCD"}));
    EXPECT_EQ(host_form(p_.edit_list), fullscreen::kFormUtf8 | fullscreen::kFormLf);

    // The same file as binary records is bytes.
    load("BOX.TXT", kBinaryFile, 16);
    EXPECT_EQ(host_form(p_.edit_list), 0);
    // Three box characters of 3 bytes, one LF and three umlauts of 2 bytes make 9 + 1 + 6 = 16
    // bytes, exactly the first record.
    EXPECT_EQ(edited()[0], (kBoxUtf8 + "\n" + kUmlautsUtf8).substr(0, 16));
}

// A file has a form, made of its encoding and its usual line end, and added lines follow it. The
// usual end is the one found more often, and with as many of each it is CR LF. An ASCII file fits
// both encodings, so its ends decide once box characters are added: UTF-8 with LF, code page 437
// with CR LF. The backup must hold the loaded bytes in each case.
TEST_F(FileIo, EditedFilesAreWrittenInTheirForm) {
    struct Case {
        const char* what;
        std::string content;
        std::string added;  // a line appended in code page 437
        std::string saved;
    };
    const Case cases[] = {
        {"an ASCII file with LF gets box characters", "one\ntwo\n", kBox437,
         "one\ntwo\n" + kBoxUtf8 + "\n"},
        {"an ASCII file with CR LF stays code page 437", "one\r\n", kBox437,
         "one\r\n" + kBox437 + "\r\n"},
        {"a UTF-8 drawing gets umlauts", kBoxUtf8 + "\r\n", kUmlauts437,
         kBoxUtf8 + "\r\n" + kUmlautsUtf8 + "\r\n"},
        {"outside code page 437: unedited lines unchanged", "\xE2\x82\xAC " + kBoxUtf8 + "\n",
         kBox437, "\xE2\x82\xAC " + kBoxUtf8 + "\n" + kBox437 + "\n"},
        {"a byte order mark stays in front", "\xEF\xBB\xBFx\n", kBox437,
         "\xEF\xBB\xBFx\n" + kBoxUtf8 + "\n"},
        {"mostly LF: a new line ends in LF", "a\r\nb\nc\n", "d", "a\r\nb\nc\nd\n"},
        {"mostly CR LF: a new line ends in CR LF", "a\nb\r\nc\r\n", "d", "a\nb\r\nc\r\nd\r\n"},
        {"as many of each: CR LF", "a\nb\r\n", "c", "a\nb\r\nc\r\n"},
        {"CR alone", "a\rb\r", "c", "a\rb\rc\r"},
        {"mostly CR", "a\rb\r\rc\n", "d",
         "abc\nd\n"},  // a CR ends a line only in a file without LF
        {"a UTF-8 drawing, mostly LF", kBoxUtf8 + "\r\n" + kBoxUtf8 + "\n" + kBoxUtf8 + "\n",
         kUmlauts437, kBoxUtf8 + "\r\n" + kBoxUtf8 + "\n" + kBoxUtf8 + "\n" + kUmlautsUtf8 + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive_.put("box.txt", c.content);
        load("BOX.TXT");
        append(p_.edit_list, c.added);
        // Only the CRs that cannot stay warn first.
        const bool dropped = (p_.edit_list.selected & kFileChangedBytes) != 0;
        // In "a\rb\r\rc\n" the one LF makes the CRs plain bytes inside a line, and text records do
        // not keep them, so the load gives "abc" and sets the flag. The confirmation passed below
        // is needed for this case and has no effect in the others.
        EXPECT_EQ(dropped, c.content == "a\rb\r\rc\n");
        ASSERT_EQ(save_file(p_, kSaveWithBackup, confirm_bit(kSaveChangesBytes)), kSaveOk);
        EXPECT_EQ(drive_.get("box.txt"), c.saved);
        EXPECT_EQ(drive_.get("box.bak"), c.content);
    }
}

// The file ends in "b" and a CR without LF, and this last CR is kept as the file's ending. Once
// "c" follows, line "b" is no longer last and takes the usual CR LF, so that a new load finds
// three separate lines.
TEST_F(FileIo, ACrEndingTheLastLineStaysOnlyWhileTheLineIsLast) {
    drive_.put("box.txt", "a\r\nb\r");
    load("BOX.TXT");
    set_name_field("SAME.TXT");
    ASSERT_EQ(save_file(p_, kSaveAs), kSaveOk);
    EXPECT_EQ(drive_.get("same.txt"), "a\r\nb\r");
    // A line after it: the CR would read back inside a line.
    append(p_.edit_list, "c");
    ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
    EXPECT_EQ(drive_.get("box.txt"), "a\r\nb\r\nc\r\n");
    load("BOX.TXT");
    EXPECT_EQ(edited(), (Lines{"a", "b", "c"}));
}

// The bytes C3 84 are two box pieces in code page 437 but also a valid UTF-8 umlaut, so a file
// holding them would be taken for UTF-8 at the next load. Writing the characters in UTF-8 avoids
// this. C4 C4 cannot be mistaken: C4 begins a UTF-8 character but the second C4 cannot continue
// one, so the bytes stay.
TEST_F(FileIo, CodePageLinesThatWouldReadBackAsUtf8AreWrittenInUtf8) {
    struct Case {
        const char* what;
        std::string line;  // in code page 437
        std::string saved;
    };
    const Case cases[] = {
        {"box pieces that look like an umlaut", "\xC3\x84", "\xE2\x94\x9C\xC3\xA4\r\n"},
        {"one box piece stays code page 437", "\xC4\xC4", "\xC4\xC4\r\n"},
        {"plain ASCII stays as it is", "abc", "abc\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from a file that does not exist, so that the form left by the case
        // before has no influence.
        fs::remove(drive_.host("new.txt"));
        load("NEW.TXT");
        append(p_.edit_list, c.line);
        ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
        EXPECT_EQ(drive_.get("new.txt"), c.saved);
        // What comes back is what was in memory.
        load("NEW.TXT");
        EXPECT_EQ(edited(), Lines{c.line});
    }
}

// The file has two CR LF and three LF, so LF is the usual end and the inserted line takes it. A
// line end belongs to its record: "one" and "four" keep CR LF when their text is replaced, and
// deleting "three" takes its own end away without moving the others.
TEST_F(FileIo, EditedLinesKeepTheirEndsAndNewOnesTakeTheUsualOne) {
    drive_.put("box.txt", "one\r\ntwo\nthree\nfour\r\nfive\n");
    load("BOX.TXT");
    RecordList& list = p_.edit_list;
    // Replaces record n. The number is set anew for each call because the list calls use status
    // for their result as well.
    const auto write = [&list](int n, const std::string& text) {
        list.status = static_cast<std::int16_t>(n);
        list.length = static_cast<std::int16_t>(text.size());
        list_write(list, fullscreen::as_bytes(text));
    };
    write(1, "one, longer");
    write(4, "FOUR");
    // Inserting at 2 makes "new" the second record and moves the rest down by one, which is why
    // "three" is record 4 when it is deleted.
    list.status = 2;
    list.length = 3;
    list_insert(list, fullscreen::as_bytes("new"));
    list.status = 4;  // "three"
    list_delete(list);
    ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
    EXPECT_EQ(drive_.get("box.txt"), "one, longer\r\nnew\ntwo\nFOUR\r\nfive\n");

    // Saved and loaded again, each line still has its end.
    load("BOX.TXT");
    write(3, "2");
    ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
    EXPECT_EQ(drive_.get("box.txt"), "one, longer\r\nnew\n2\nFOUR\r\nfive\n");
}

// Two flags mark what a later save would alter: kFileChangedBytes for CRs that were dropped and
// kFileSplitLines for lines that were cut. The cases with 0 matter as much. Trailing blanks, a
// final Ctrl-Z or a last line without an end can be given back, so a warning there would be a
// false alarm.
TEST_F(FileIo, LoadFlagsSayWhatASaveCannotGiveBack) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string content;
        std::int16_t kind, flags;
    };
    const Case cases[] = {
        {"a CR inside a line", "a\rb\r\n", kTextFile, kFileChangedBytes},
        {"a CR before CR LF", "a\r\r\nb\r\n", kTextFile, kFileChangedBytes},
        {"CRs in a file with an LF", "a\rb\rc\n", kTextFile, kFileChangedBytes},
        {"CR, LF and a line over 256", "a\rb\n" + std::string(300, 'x') + "\n", kTextFile,
         kFileChangedBytes | kFileSplitLines},
        {"a line over 256", std::string(300, 'x') + "\n", kTextFile, kFileSplitLines},
        {"CR alone", "a\rb\r", kTextFile, 0},
        {"a CR last in the file", "a\nb\r", kTextFile, 0},
        {"NUL bytes", "\0a\0\0\0\0\n"s, kTextFile, 0},
        {"trailing blanks", "a  \r\nb \r\n", kTextFile, 0},
        {"a Ctrl-Z at the end", "a\r\n\x1A", kTextFile, 0},
        {"no last line end", "a\r\nb", kTextFile, 0},
        {"binary records keep every CR", "a\rb\r\n\rc", kBinaryFile, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive_.put("box.txt", c.content);
        load("BOX.TXT", c.kind, c.kind == kBinaryFile ? 16 : 256);
        // The mask keeps other bits of selected out of the comparison.
        EXPECT_EQ(p_.edit_list.selected & (kFileChangedBytes | kFileSplitLines), c.flags);
    }
}

// CR ends the lines here because the file has no LF at all. That form carries over to everything
// written while the file is loaded: save as, the .eml copy, the paste buffer and the copy made by
// write_new_file. Box characters added to such a file stay in code page 437, unlike those added to
// an ASCII file with LF.
TEST_F(FileIo, AFileOfCrLineEndsStaysOne) {
    drive_.put("box.txt", "one\rtwo\r");
    load("BOX.TXT");
    EXPECT_EQ(edited(), (Lines{"one", "two"}));
    EXPECT_EQ(host_form(p_.edit_list), fullscreen::kFormCr);
    append(p_.edit_list, kBox437);
    set_name_field("COPY.TXT");
    ASSERT_EQ(save_file(p_, kSaveAs), kSaveOk);
    EXPECT_EQ(drive_.get("copy.txt"), "one\rtwo\r" + kBox437 + "\r");
    set_name_field("COPY.EML");
    ASSERT_EQ(save_file(p_, kSaveAs), kSaveOk);
    EXPECT_EQ(drive_.get("copy.eml"), "one\rtwo\r+-+\r");
    // The paste buffer written to a file takes the file's line end.
    append(p_.pst, "pasted");
    set_name_field("PASTE.QEL");
    ASSERT_EQ(save_file(p_, kWritePaste), kSaveOk);
    EXPECT_EQ(drive_.get("paste.qel"), "pasted\r");
    // So does an emergency copy.
    ASSERT_EQ(write_new_file(p_.edit_list, "A:\\RESCUE.TXT"), kSaveOk);
    EXPECT_EQ(drive_.get("rescue.txt"), "one\rtwo\r" + kBox437 + "\r");
}

// Every byte the user did not change comes back: a file with one line
// changed is the file as it was but for that line, and a blank drawn past
// the end of the file (lines added up to it, then emptied) adds nothing.
TEST_F(FileIo, UntouchedLinesAndTheFilesEndAreSavedAsTheyWereRead) {
    struct Case {
        const char* what;
        std::string file;
        int line;  // the line changed to "X" (typed with trailing blanks)
        std::string changed;
    };
    // The strings with a NUL are built with their length, 11 bytes before and 9 after the change,
    // as the literal alone would end at the NUL. The literal with two Ctrl-Z is split before "b"
    // because b is also a hex digit and would be read as part of the escape.
    const Case cases[] = {
        {"trailing blanks", "top\r\nkeep   \r\n   \r\nend  \r\n", 1,
         "X\r\nkeep   \r\n   \r\nend  \r\n"},
        {"a changed line loses its blanks", "a\r\nb   \r\n", 2, "a\r\nX\r\n"},
        {"trailing empty lines", "a\r\nb\r\n\r\n\r\n", 1, "X\r\nb\r\n\r\n\r\n"},
        {"one empty line", "a\r\n\r\n", 1, "X\r\n\r\n"},
        {"no final line end", "a\r\nlast  ", 1, "X\r\nlast  "},
        {"no final end, last line changed", "a\r\nlast", 2, "a\r\nX"},
        {"a final Ctrl-Z", "a\r\nb\r\n\x1a", 1, "X\r\nb\r\n\x1a"},
        {"a Ctrl-Z after a line without end", "a\r\nb\x1a", 1, "X\r\nb\x1a"},
        {"bytes after a Ctrl-Z",
         "a\r\n\x1a\x1a"
         "b\r\n",
         1,
         "X\r\n\x1a\x1a"
         "b\r\n"},
        {"LF ends", "a\nb \n\n", 1, "X\nb \n\n"},
        {"CR ends", "a\rb  \r\r", 1, "X\rb  \r\r"},
        {"mixed ends", "a\r\nb \n  \r\nc", 1, "X\r\nb \n  \r\nc"},
        {"UTF-8", "\xE2\x94\x8C\xE2\x94\x90  \n\xE2\x94\x82 \n\n", 1, "X\n\xE2\x94\x82 \n\n"},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF\xC3\x84  \r\n\r\n", 1,
         "\xEF\xBB\xBFX\r\n\r\n"},
        {"tabs, NUL and form feeds", std::string("a\t \r\n\0 \f \r\n", 11), 1,
         std::string("X\r\n\0 \f \r\n", 9)},
        {"a line of 256 blanks", "a\r\n" + std::string(256, ' ') + "\r\n", 1,
         "X\r\n" + std::string(256, ' ') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each file is saved twice: once with a line replaced, and once after a line was drawn
        // beyond the end and emptied again, which must leave the file as it was.
        for (const bool change : {true, false}) {
            drive_.put("box.txt", c.file);
            load("BOX.TXT");
            ASSERT_EQ(p_.edit_list.status, kLoadOk);
            RecordList& list = p_.edit_list;
            const std::string typed = "X  ";
            // Three past the last record makes the write fill the gap with empty lines. With 2
            // records in the list it goes to record 5, and records 3 and 4 come into being on the
            // way.
            const int at = change ? c.line : list.count + 3;
            list.status = static_cast<std::int16_t>(at);
            list.length = static_cast<std::int16_t>(typed.size());
            list_write(list, fullscreen::as_bytes(typed));
            if (!change) {
                // The number is set again because the first write has used status for its result.
                // Length 0 then empties the record, whatever the buffer holds.
                list.status = static_cast<std::int16_t>(at);
                list.length = 0;
                list_write(list, fullscreen::as_bytes(typed));
            }
            ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
            EXPECT_EQ(drive_.get("box.txt"), change ? c.changed : c.file) << change;
            EXPECT_EQ(drive_.get("box.bak"), c.file);
            // A copy written for rescue is the same.
            fs::remove(drive_.host("rescue.txt"));
            ASSERT_EQ(write_new_file(list, "A:\\RESCUE.TXT"), kSaveOk);
            EXPECT_EQ(drive_.get("rescue.txt"), change ? c.changed : c.file) << change;
        }
    }
}

// Mixed line ends pass line by line into the copies as well, not just into a save over the file.
// There are two LF and one CR LF, so the added "x" ends in LF. The .eml copy changes the
// characters but keeps the ends, and the three umlauts become three dots.
TEST_F(FileIo, CopiesKeepEachLinesEnd) {
    drive_.put("box.txt", kBoxUtf8 + "\r\n" + kUmlautsUtf8 + "\n" + kBoxUtf8 + "\n");
    load("BOX.TXT");
    append(p_.edit_list, "x");
    const std::string saved = kBoxUtf8 + "\r\n" + kUmlautsUtf8 + "\n" + kBoxUtf8 + "\n" + "x\n";
    set_name_field("COPY.TXT");
    ASSERT_EQ(save_file(p_, kSaveAs), kSaveOk);
    EXPECT_EQ(drive_.get("copy.txt"), saved);
    set_name_field("COPY.EML");
    ASSERT_EQ(save_file(p_, kSaveAs), kSaveOk);
    EXPECT_EQ(drive_.get("copy.eml"), "+-+\r\n...\n+-+\nx\n");
    ASSERT_EQ(write_new_file(p_.edit_list, "A:\\RESCUE.TXT"), kSaveOk);
    EXPECT_EQ(drive_.get("rescue.txt"), saved);
}

// utf8_files decides for files that show no form of their own: one that does not exist, an empty
// one and one with a single ASCII word and no line end. With 0 they get code page 437 and CR LF,
// with 1 UTF-8 and LF. The setting belongs to the state shared by the whole program, so the old
// value is kept and put back at the end.
TEST_F(FileIo, NewFilesTakeTheProfilesForm) {
    fullscreen::ScreenState& s = fullscreen::screen_state();
    const int saved = s.utf8_files;
    drive_.put("empty.txt", "");
    drive_.put("word.txt", "word");
    for (int utf8 : {0, 1}) {
        s.utf8_files = utf8;
        for (const char* name : {"NEW.TXT", "EMPTY.TXT", "WORD.TXT"}) {
            SCOPED_TRACE(std::string(name) + " U=" + std::to_string(utf8));
            load(name);
            append(p_.edit_list, kBox437);
            ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
            std::string host = name;
            std::transform(host.begin(), host.end(), host.begin(), ::tolower);
            const std::string first = std::string(name) == "WORD.TXT" ? "word" : "";
            // A file that ended without a line end still does.
            const std::string end = first.empty() ? (utf8 ? "\n" : "\r\n") : "";
            // This inner variable is the expected text, while the outer one of the same name holds
            // the setting to restore. For WORD.TXT the new line end goes between the old word and
            // the added line, and the file still ends without one.
            const std::string saved = utf8 ? first + (first.empty() ? "" : "\n") + kBoxUtf8 + end
                                           : first + (first.empty() ? "" : "\r\n") + kBox437 + end;
            EXPECT_EQ(drive_.get(host), saved);
            // Puts the folder back as it was, so that the second pass meets the same three
            // starting points and not the files and backups of the first.
            fs::remove(drive_.host(host));
            fs::remove(drive_.host(host.substr(0, host.find('.')) + ".bak"));
            if (std::string(name) != "NEW.TXT") drive_.put(host, first);
        }
    }
    s.utf8_files = saved;
}

TEST_F(FileIo, SaveAsEmlStaysPlainAsciiWithTheFilesLineEnds) {
    drive_.put("box.txt", kBoxUtf8 + "\n" + kUmlautsUtf8 + "\n");
    load("BOX.TXT");
    set_name_field("BOX.EML");
    ASSERT_EQ(save_file(p_, kSaveAs), kSaveOk);
    EXPECT_EQ(drive_.get("box.eml"), "+-+\n...\n");
    set_name_field("COPY.TXT");
    ASSERT_EQ(save_file(p_, kSaveAs), kSaveOk);
    EXPECT_EQ(drive_.get("copy.txt"), drive_.get("box.txt"));
}

// A rewritten file keeps its own mode, and its backup gets the same. A save as over an existing
// file takes the mode of the file it replaces: KEEP.TXT stays 0600 although the loaded RUN.SH has
// 0755, so private text does not become readable by others.
TEST_F(FileIo, PermissionBitsSurviveTheRewrite) {
    drive_.put("run.sh", "#!/bin/sh\r\n");
    drive_.put("keep.txt", "private\r\n");
    fs::permissions(drive_.host("run.sh"), static_cast<fs::perms>(0755));
    fs::permissions(drive_.host("keep.txt"), static_cast<fs::perms>(0600));
    load("RUN.SH");
    ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
    EXPECT_EQ(mode_of(drive_.host("run.sh")), 0755u);
    EXPECT_EQ(mode_of(drive_.host("run.bak")), 0755u);
    set_name_field("KEEP.TXT");  // save as over an existing file
    ASSERT_EQ(save_file(p_, kSaveAs), kSaveOk);
    EXPECT_EQ(drive_.get("keep.txt"), "#!/bin/sh\r\n");
    EXPECT_EQ(mode_of(drive_.host("keep.txt")), 0600u);
}

// QEL$0000.NEW is a name that a save may use for its temporary file. If the save opened it without
// care, the drawing would go through the link into victim.txt. It must reach box.txt and leave the
// link's target alone.
TEST_F(FileIo, APlantedLinkUnderTheTemporaryNameTakesNoWrites) {
    drive_.put("victim.txt", "precious\r\n");
    fs::create_symlink(drive_.host("victim.txt"), drive_.host("QEL$0000.NEW"));
    load("BOX.TXT");
    append(p_.edit_list, "drawing");
    // The mask is fixed for the save because the bits of a new file depend on it: 0666 without 022
    // gives 0644. The mask belongs to the whole process and is put back at once.
    const mode_t mask = umask(022);
    ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
    umask(mask);
    EXPECT_EQ(drive_.get("victim.txt"), "precious\r\n");
    EXPECT_EQ(drive_.get("box.txt"), "drawing\r\n");
    EXPECT_EQ(mode_of(drive_.host("box.txt")), 0644u);  // a new file's ordinary bits
}

// A link that was there at the load is followed: the text, and the mode 0750, belong to the
// target, and the link still points to it afterwards. The backup goes beside the link under the
// link's name and is an ordinary file, and the target's folder gets nothing extra.
TEST_F(FileIo, ALinkStaysALinkAndItsTargetIsRewritten) {
    fs::create_directory(drive_.host("real"));
    drive_.put("real/target.txt", "old\r\n");
    fs::permissions(drive_.host("real/target.txt"), static_cast<fs::perms>(0750));
    fs::create_symlink("real/target.txt", drive_.host("box.txt"));
    load("BOX.TXT");
    EXPECT_EQ(edited(), (Lines{"old"}));
    append(p_.edit_list, "added");
    ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
    ASSERT_TRUE(fs::is_symlink(drive_.host("box.txt")));
    EXPECT_EQ(fs::read_symlink(drive_.host("box.txt")), "real/target.txt");
    EXPECT_EQ(drive_.get("real/target.txt"), "old\r\nadded\r\n");
    EXPECT_EQ(mode_of(drive_.host("real/target.txt")), 0750u);
    EXPECT_FALSE(fs::is_symlink(drive_.host("box.bak")));
    EXPECT_EQ(drive_.get("box.bak"), "old\r\n");
    EXPECT_EQ(names("real"), (std::set<std::string>{"target.txt"}));
    EXPECT_EQ(names(), (std::set<std::string>{"box.txt", "box.bak", "real"}));

    // A link to a file still to be made: saving makes the target.
    fs::create_symlink("real/later.txt", drive_.host("new.txt"));
    load("NEW.TXT");
    EXPECT_EQ(p_.edit_list.status, 0);
    append(p_.edit_list, "made");
    ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
    EXPECT_TRUE(fs::is_symlink(drive_.host("new.txt")));
    EXPECT_EQ(drive_.get("real/later.txt"), "made\r\n");
}

// The host names contain characters that a shell would act on. If one of them reached a command
// line, a file called pwned could appear, and the load or save would miss the real file. The DOS
// names must fit the 8.3 form of at most 12 characters, while the backup keeps the full host name
// with its ending changed.
TEST_F(FileIo, NamesNeverReachAShell) {
    const std::string hosts[] = {"a;b $(touch pwned).txt", "$(id)&.txt", "`touch pwned`.txt"};
    for (const std::string& h : hosts) {
        drive_.put(h, "text\r\n");
        const std::string dos = disk::dos_path_of(drive_.host(h));
        const std::string name = dos.substr(dos.rfind('\\') + 1);
        SCOPED_TRACE(h + " as " + name);
        ASSERT_LE(name.size(), 12u);
        load(name);
        EXPECT_EQ(edited(), (Lines{"text"}));
        append(p_.edit_list, "more");
        ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveOk);
        EXPECT_EQ(drive_.get(h), "text\r\nmore\r\n");
        const std::string bak = h.substr(0, h.rfind('.')) + ".bak";
        EXPECT_EQ(drive_.get(bak), "text\r\n");
    }
    // Three files and three backups, and nothing else.
    EXPECT_EQ(names().size(), 6u);
    EXPECT_FALSE(fs::exists(drive_.host("pwned")));
    EXPECT_FALSE(fs::exists(drive_.previous_dir() / "pwned"));
}

// ---------------------------------------------------------------------------
// Failing saves keep everything as it was

TEST_F(FileIo, AReadOnlyFolderFailsTheSaveAndKeepsTheFile) {
    const bool root = geteuid() == 0;
    if (root) {
        if (!mount_tmpfs("ro", "size=256k")) GTEST_SKIP() << "cannot mount a tmpfs";
    } else {
        fs::create_directory(drive_.host("ro"));
    }
    drive_.put("ro/box.txt", "precious\r\n");
    drive_.put("ro/box.bak", "older\r\n");
    if (root) {
        ASSERT_EQ(
            mount(nullptr, drive_.host("ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    } else {
        fs::permissions(drive_.host("ro"), static_cast<fs::perms>(0555));
    }
    disk::reset();
    set_dir("A:\\RO\\");
    load("BOX.TXT");
    append(p_.edit_list, "changed");
    for (int mode : {kSaveWithBackup, kSaveAs}) {
        set_name_field("OTHER.TXT");
        EXPECT_LT(save_file(p_, mode), 0) << mode;
    }
    EXPECT_EQ(drive_.get("ro/box.txt"), "precious\r\n");
    EXPECT_EQ(drive_.get("ro/box.bak"), "older\r\n");
    EXPECT_EQ(names("ro"), (std::set<std::string>{"box.txt", "box.bak"}));
    EXPECT_EQ(edited(), (Lines{"precious", "changed"}));
    EXPECT_EQ(p_.edit_list.modified, 1);
}

// The disk of 64 KB holds 40 KB of filler, so less than 24 KB is free. The 100 added lines of 250
// bytes and their line ends need 25200 bytes and no longer fit. A save over the file, one to a new
// name and one over the backup must all report the full disk, remove what they had begun and leave
// both old versions whole.
TEST_F(FileIo, AFullDiskFailsTheSaveAndKeepsBothVersions) {
    if (!mount_tmpfs("full", "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs";
    drive_.put("full/box.txt", "precious\r\n");
    drive_.put("full/box.bak", "older\r\n");
    drive_.put("full/filler", std::string(40 * 1024, 'f'));
    disk::reset();
    set_dir("A:\\FULL\\");
    load("BOX.TXT");
    // 25 KB goes out in one write that the disk takes only in part; 150 KB
    // in several, of which the later ones fail outright.
    for (int lines : {100, 600}) {
        SCOPED_TRACE(lines);
        while (p_.edit_list.count < lines + 1) append(p_.edit_list, std::string(250, 'a'));
        EXPECT_EQ(save_file(p_, kSaveWithBackup), kSaveDiskFull);
        set_name_field("NEW.TXT");
        EXPECT_EQ(save_file(p_, kSaveAs), kSaveDiskFull);
        set_name_field("BOX.BAK");
        EXPECT_EQ(save_file(p_, kSaveAs), kSaveDiskFull);
        EXPECT_EQ(drive_.get("full/box.txt"), "precious\r\n");
        EXPECT_EQ(drive_.get("full/box.bak"), "older\r\n");
        EXPECT_EQ(names("full"), (std::set<std::string>{"box.txt", "box.bak", "filler"}));
        EXPECT_EQ(p_.edit_list.count, lines + 1);
        EXPECT_EQ(p_.edit_list.modified, 1);
    }
}

// The name is taken by a folder, which the load reports as unreadable instead of treating the name
// as free. Neither save may replace the folder or make a backup of it, and the typed line stays in
// the list.
TEST_F(FileIo, AFolderOfTheNameIsNotANewFile) {
    fs::create_directory(drive_.host("box.txt"));
    drive_.put("box.txt/inside", "x");
    load("BOX.TXT");
    EXPECT_EQ(p_.edit_list.status, kLoadUnreadable);
    EXPECT_EQ(p_.edit_list.count, 0);
    append(p_.edit_list, "typed");
    EXPECT_EQ(save_file(p_, kSaveWithBackup), kSaveNotAFile);
    set_name_field("BOX.TXT");
    EXPECT_EQ(save_file(p_, kSaveAs), kSaveNotAFile);
    EXPECT_TRUE(fs::is_directory(drive_.host("box.txt")));
    EXPECT_EQ(drive_.get("box.txt/inside"), "x");
    EXPECT_FALSE(fs::exists(drive_.host("box.bak")));
}

// The list is empty because the file could not be read, so a save would replace text that the user
// has never seen. It is refused for a save with backup, a save as and a written paste buffer. Once
// the file can be read, a save with backup is possible because the old text is kept; save as makes
// no backup and is still refused.
TEST_F(FileIo, AnUnreadableFileIsNotReplacedUntilItCanBeRead) {
    drive_.put("box.txt", "secret\r\n");
    fs::permissions(drive_.host("box.txt"), fs::perms::none);
    // Root reads everything: look as an ordinary user while loading.
    const bool root = geteuid() == 0;
    if (root) {
        // The other user must be able to enter the drive's folder; otherwise the failure would
        // come from the folder and not from the file.
        fs::permissions(drive_.root(), fs::perms::all);
        ASSERT_EQ(seteuid(kNobody), 0);
    }
    load("BOX.TXT");
    EXPECT_EQ(p_.edit_list.status, kLoadUnreadable);
    EXPECT_EQ(p_.edit_list.count, 0);
    EXPECT_NE(load_report(p_.edit_list.status), "");
    append(p_.edit_list, "typed");
    EXPECT_EQ(save_file(p_, kSaveWithBackup), kSaveNotRead);
    set_name_field("BOX.TXT");
    EXPECT_EQ(save_file(p_, kSaveAs), kSaveNotRead);
    EXPECT_EQ(save_file(p_, kWritePaste), kSaveNotRead);
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    // Readable again (the check itself must read it, also as a user): the
    // save goes ahead and the content is the backup.
    fs::permissions(drive_.host("box.txt"), static_cast<fs::perms>(0644));
    EXPECT_EQ(drive_.get("box.txt"), "secret\r\n");
    EXPECT_EQ(save_file(p_, kSaveAs), kSaveNotRead);  // no backup: still refused
    // A change of its bits is a change on disk too.
    ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveChangedOnDisk);
    ASSERT_EQ(save_file(p_, kSaveWithBackup, confirm_bit(kSaveChangedOnDisk)), kSaveOk);
    EXPECT_EQ(drive_.get("box.txt"), "typed\r\n");
    EXPECT_EQ(drive_.get("box.bak"), "secret\r\n");
    // The save clears the flags of the failed load, since the file and the list now agree.
    EXPECT_EQ(p_.edit_list.selected, 0);
}

// When the name is free at the time of the save there is nothing left to lose, so the refusal for
// unread files no longer holds. The file has still changed since the load, which needs a
// confirmation. No backup appears, as there is no old text to keep.
TEST_F(FileIo, AnUnreadableFileThatIsGoneMayBeWritten) {
    fs::create_directory(drive_.host("box.txt"));
    load("BOX.TXT");
    EXPECT_EQ(p_.edit_list.status, kLoadUnreadable);
    fs::remove(drive_.host("box.txt"));
    append(p_.edit_list, "typed");
    ASSERT_EQ(save_file(p_, kSaveWithBackup), kSaveChangedOnDisk);
    ASSERT_EQ(save_file(p_, kSaveWithBackup, confirm_bit(kSaveChangedOnDisk)), kSaveOk);
    EXPECT_EQ(drive_.get("box.txt"), "typed\r\n");
    EXPECT_EQ(names(), (std::set<std::string>{"box.txt"}));
}

// ---------------------------------------------------------------------------
// Saving never harms what it replaces

TEST_F(FileIo, TheOwnerAndGroupStay) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    fs::permissions(drive_.root(), fs::perms::all);
    drive_.put("user.txt", "mine\r\n");
    ASSERT_EQ(chown(drive_.host("user.txt").c_str(), kNobody, kNobody), 0);
    fs::permissions(drive_.host("user.txt"), static_cast<fs::perms>(0640));

    // Root gives the new file to its owner.
    ASSERT_EQ(add_and_save("USER.TXT", "by root"), kSaveOk);
    EXPECT_EQ(drive_.get("user.txt"), "mine\r\nby root\r\n");
    for (const char* name : {"user.txt", "user.bak"}) {
        const struct stat st = stat_of(drive_.host(name));
        EXPECT_EQ(st.st_uid, kNobody) << name;
        EXPECT_EQ(st.st_gid, kNobody) << name;
        EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
    }
    set_name_field("USER.TXT");
    ASSERT_EQ(save_file(p_, kSaveAs), kSaveOk);
    EXPECT_EQ(stat_of(drive_.host("user.txt")).st_uid, kNobody);

    // A user who may write root's file but cannot give a new one to root
    // rewrites it in place, after the backup.
    drive_.put("shared.txt", "root's\r\n");
    fs::permissions(drive_.host("shared.txt"), static_cast<fs::perms>(0666));
    // The inode number tells the two ways of saving apart: a new file renamed into place has
    // another number, and a file rewritten in place keeps it.
    const ino_t inode = stat_of(drive_.host("shared.txt")).st_ino;
    ASSERT_EQ(seteuid(kNobody), 0);
    // The result is kept and checked after root is back, so a failed check does not leave the test
    // running as the other user.
    const std::int16_t result = add_and_save("SHARED.TXT", "by nobody");
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_EQ(result, kSaveOk);
    EXPECT_EQ(drive_.get("shared.txt"), "root's\r\nby nobody\r\n");
    EXPECT_EQ(drive_.get("shared.bak"), "root's\r\n");
    const struct stat st = stat_of(drive_.host("shared.txt"));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    EXPECT_EQ(names(), (std::set<std::string>{"user.txt", "user.bak", "shared.txt", "shared.bak"}));
}

// A rename would give the new text to one name and leave the other with the old file. The save
// therefore writes into the existing file, which both names share. The backup has a link count of
// 1: it must be a true copy, as a further link to the file would change together with it.
TEST_F(FileIo, BothHardLinksGetTheNewText) {
    drive_.put("box.txt", "old\r\n");
    fs::create_hard_link(drive_.host("box.txt"), drive_.host("other.txt"));
    ASSERT_EQ(add_and_save("BOX.TXT", "new"), kSaveOk);
    EXPECT_EQ(drive_.get("box.txt"), "old\r\nnew\r\n");
    EXPECT_EQ(drive_.get("other.txt"), "old\r\nnew\r\n");
    EXPECT_EQ(stat_of(drive_.host("box.txt")).st_nlink, 2u);
    EXPECT_EQ(drive_.get("box.bak"), "old\r\n");
    EXPECT_EQ(stat_of(drive_.host("box.bak")).st_nlink, 1u);

    // Save as over a linked file keeps the link too.
    set_name_field("OTHER.TXT");
    append(p_.edit_list, "again");
    ASSERT_EQ(save_file(p_, kSaveAs), kSaveOk);
    EXPECT_EQ(drive_.get("box.txt"), "old\r\nnew\r\nagain\r\n");
    EXPECT_EQ(names(), (std::set<std::string>{"box.txt", "other.txt", "box.bak"}));
}

// Opening a FIFO that nobody writes to can block for good, and replacing a device node by a plain
// file would destroy it. The load must report both as unreadable without waiting, the saves must
// refuse them by type, and afterwards the node must still be of its own kind.
TEST_F(FileIo, AFifoOrADeviceIsNeitherWaitedOnNorReplaced) {
    ASSERT_EQ(mkfifo(drive_.host("pipe.txt").c_str(), 0644), 0);
    std::vector<std::string> specials = {"pipe.txt"};
    // Device nodes need root; /dev/null's numbers make a harmless one.
    if (mknod(drive_.host("null.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        specials.push_back("null.txt");
    } else {
        std::cout << "[ SKIPPED  ] the device case: mknod needs root\n";
    }
    drive_.put("box.txt", "drawing\r\n");
    // The signal is not caught, so it ends the whole test program and not just this test. The
    // alarm(0) after the loop calls it off.
    alarm(20);  // an open that blocks ends the test here
    for (const std::string& host : specials) {
        SCOPED_TRACE(host);
        const std::string dos = dos_name_of(drive_.host(host));
        load(dos);
        EXPECT_EQ(p_.edit_list.status, kLoadUnreadable);
        EXPECT_EQ(p_.edit_list.count, 0);
        append(p_.edit_list, "typed");
        EXPECT_EQ(save_file(p_, kSaveWithBackup), kSaveNotAFile);
        load("BOX.TXT");
        set_name_field(dos);
        EXPECT_EQ(save_file(p_, kSaveAs), kSaveNotAFile);
        EXPECT_EQ(save_file(p_, kWritePaste), kSaveNotAFile);
        EXPECT_EQ(save_file(p_, kReadPaste), kSaveCannotOpen);
        const struct stat st = stat_of(drive_.host(host));
        EXPECT_TRUE(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
    }
    alarm(0);
    std::set<std::string> want(specials.begin(), specials.end());
    want.insert("box.txt");
    EXPECT_EQ(names(), want);
}

// The two ways in which a save puts the new text in place, chosen by whether the file has a second
// name.
struct KilledCase {
    const char* what;
    bool second_link;  // another hard link: the save rewrites in place
};

// Repeats one save, letting 0, 1, 2 and more changes to the disk succeed before the rest fail,
// until it gets through. Each possible point of breaking off is thus tried once. The limit of 200
// only keeps the loop from running on if no save succeeds, which the check after it reports.
TEST_F(FileIo, ASaveKilledAtAnyStepLeavesTheOldOrTheNewText) {
    const std::string older = "older\r\n", old_text = "old\r\n", new_text = "old\r\nnew\r\n";
    for (const KilledCase& c :
         {KilledCase{"renamed into place", false}, KilledCase{"rewritten in place", true}}) {
        bool saved = false;
        for (long steps = 0; !saved && steps < 200; ++steps) {
            SCOPED_TRACE(std::string(c.what) + ", killed after " + std::to_string(steps));
            // The old names are removed before the files are written, so box.txt is a fresh file
            // and not the one still shared with link.txt from the round before.
            fs::remove(drive_.host("box.txt"));
            fs::remove(drive_.host("link.txt"));
            remove_temporaries();
            drive_.put("box.txt", old_text);
            drive_.put("box.bak", older);
            if (c.second_link)
                fs::create_hard_link(drive_.host("box.txt"), drive_.host("link.txt"));
            load("BOX.TXT");
            append(p_.edit_list, "new");
            disk::fail_changes_after(steps);
            const std::int16_t result = save_file(p_, kSaveWithBackup);
            // Changes are allowed again before the results are read and the next round cleans up.
            disk::fail_changes_after(-1);
            saved = result == kSaveOk;
            const std::string file = drive_.get("box.txt"), backup = drive_.get("box.bak");
            if (saved) {
                EXPECT_EQ(file, new_text);
                EXPECT_EQ(backup, old_text);
            } else if (!c.second_link) {
                EXPECT_TRUE(file == old_text || file == new_text) << file;
            } else {
                // In place the old text is safe in the backup before the
                // file is touched.
                EXPECT_TRUE(file == old_text || file == new_text || backup == old_text) << file;
            }
            // The backup must be one whole version, the earlier backup or the old text, and never
            // a partly written one, even when the save itself breaks off.
            EXPECT_TRUE(backup == older || backup == old_text) << backup;
            if (c.second_link) {
                EXPECT_EQ(drive_.get("link.txt"), file);
            }
        }
        EXPECT_TRUE(saved) << c.what;
    }
}

// On the host these are two files, so their DOS names must differ, and each backup must follow its
// own file's spelling. Two rounds are needed: after the second, each backup holds the text of the
// first, and a shared backup would show the other file's lines.
TEST_F(FileIo, NamesThatDifferOnlyInCaseKeepTheirOwnBackups) {
    drive_.put("Box.txt", "upper\r\n");
    drive_.put("box.txt", "lower\r\n");
    const std::string upper_name = dos_name_of(drive_.host("Box.txt"));
    const std::string lower_name = dos_name_of(drive_.host("box.txt"));
    ASSERT_NE(upper_name, lower_name);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(add_and_save(upper_name, "u"), kSaveOk);
        ASSERT_EQ(add_and_save(lower_name, "l"), kSaveOk);
    }
    EXPECT_EQ(drive_.get("Box.txt"), "upper\r\nu\r\nu\r\n");
    EXPECT_EQ(drive_.get("Box.bak"), "upper\r\nu\r\n");
    EXPECT_EQ(drive_.get("box.txt"), "lower\r\nl\r\nl\r\n");
    EXPECT_EQ(drive_.get("box.bak"), "lower\r\nl\r\n");
    EXPECT_EQ(names(), (std::set<std::string>{"Box.txt", "box.txt", "Box.bak", "box.bak"}));
}

// ---------------------------------------------------------------------------
// Saving over a name whose file is not what was loaded, or that the load
// could not keep: the first save warns and writes nothing, a confirmed one
// goes ahead

TEST_F(FileIo, AFileChangedOnDiskIsNotOverwrittenUnasked) {
    struct Case {
        const char* what;
        // The lambdas below capture nothing and so fit into a plain function pointer; they get the
        // drive as an argument instead.
        void (*change)(const qel_test::TempDrive&);
    };
    // Each change is of a kind that a simple comparison could miss. The touched file has a new
    // time and the same text. The one rewritten alike keeps its size, inode and modification time,
    // so its content or its change time, which cannot be set back this way, must give it away. The
    // replaced one has the same text in another inode.
    const Case cases[] = {
        {"rewritten", [](const auto& d) { d.put("box.txt", "theirs\r\n"); }},
        {"touched",
         [](const auto& d) {
             const timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
             utimensat(AT_FDCWD, d.host("box.txt").c_str(), times, 0);
         }},
        {"rewritten alike in place, its time put back",
         [](const auto& d) {
             struct stat st {};
             stat(d.host("box.txt").c_str(), &st);
             std::fstream(d.host("box.txt"), std::ios::binary | std::ios::in | std::ios::out)
                 << "MINE\r\n";
             const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
             utimensat(AT_FDCWD, d.host("box.txt").c_str(), times, 0);
         }},
        {"replaced",
         [](const auto& d) {
             d.put("other", "mine\r\n");
             fs::rename(d.host("other"), d.host("box.txt"));
         }},
        {"removed", [](const auto& d) { fs::remove(d.host("box.txt")); }},
    };
    for (const Case& c : cases) {
        drive_.put("box.txt", "mine\r\n");
        fs::remove(drive_.host("box.bak"));
        load("BOX.TXT");
        append(p_.edit_list, "added");
        c.change(drive_);
        const std::string before = drive_.get("box.txt");
        for (int mode : {kSaveWithBackup, kSaveAs}) {
            set_name_field("BOX.TXT");
            EXPECT_EQ(save_file(p_, mode), kSaveChangedOnDisk) << c.what << " " << mode;
        }
        EXPECT_EQ(drive_.get("box.txt"), before) << c.what;
        // A save that stops to ask must do so before it makes a backup or a temporary file.
        const std::set<std::string> left = names();
        EXPECT_FALSE(left.count("box.bak")) << c.what;
        EXPECT_FALSE(std::any_of(left.begin(), left.end(), [](const std::string& n) {
            return n.rfind("QEL$", 0) == 0;
        })) << c.what;
        // Save as to another name is not a save over the file.
        set_name_field("ELSE.TXT");
        EXPECT_EQ(save_file(p_, kSaveAs), kSaveOk) << c.what;
        ASSERT_EQ(save_file(p_, kSaveWithBackup, confirm_bit(kSaveChangedOnDisk)), kSaveOk)
            << c.what;
        EXPECT_EQ(drive_.get("box.txt"), "mine\r\nadded\r\n") << c.what;
        // The file saved is the one the next save expects.
        append(p_.edit_list, "more");
        // After a confirmed save the state remembered for the file is that of the new file. If it
        // were not renewed, this save would warn about the program's own writing.
        EXPECT_EQ(save_file(p_, kSaveWithBackup), kSaveOk) << c.what;
    }
}

// At the load there was no file, and that too is remembered: one that has appeared since counts as
// changed on disk. After the confirmation the other text is not lost but becomes the backup.
TEST_F(FileIo, ANewFileMadeMeanwhileIsNotOverwrittenUnasked) {
    load("NEW.TXT");
    append(p_.edit_list, "mine");
    drive_.put("new.txt", "theirs\r\n");
    EXPECT_EQ(save_file(p_, kSaveWithBackup), kSaveChangedOnDisk);
    EXPECT_EQ(drive_.get("new.txt"), "theirs\r\n");
    ASSERT_EQ(save_file(p_, kSaveWithBackup, confirm_bit(kSaveChangedOnDisk)), kSaveOk);
    EXPECT_EQ(drive_.get("new.txt"), "mine\r\n");
    EXPECT_EQ(drive_.get("new.bak"), "theirs\r\n");
}

// A link found at the load is followed, but one that took the file's place afterwards is not. The
// confirmed save replaces the link itself, so neither the text nor the mode of the victim changes,
// and no backup is made that would copy its content under a new name.
TEST_F(FileIo, AFileSwappedForALinkIsNeverWrittenThrough) {
    fs::create_directory(drive_.host("elsewhere"));
    drive_.put("elsewhere/victim.txt", "victim\r\n");
    fs::permissions(drive_.host("elsewhere/victim.txt"), static_cast<fs::perms>(0600));
    drive_.put("box.txt", "mine\r\n");
    fs::permissions(drive_.host("box.txt"), static_cast<fs::perms>(0640));
    load("BOX.TXT");
    append(p_.edit_list, "added");
    fs::remove(drive_.host("box.txt"));
    fs::create_symlink("elsewhere/victim.txt", drive_.host("box.txt"));

    EXPECT_EQ(save_file(p_, kSaveWithBackup), kSaveChangedOnDisk);
    ASSERT_EQ(save_file(p_, kSaveWithBackup, confirm_bit(kSaveChangedOnDisk)), kSaveOk);
    // The name itself holds the new file, with the loaded file's mode; the
    // link's target is untouched and no backup reads it.
    EXPECT_FALSE(fs::is_symlink(drive_.host("box.txt")));
    EXPECT_EQ(drive_.get("box.txt"), "mine\r\nadded\r\n");
    EXPECT_EQ(mode_of(drive_.host("box.txt")), 0640u);
    EXPECT_EQ(drive_.get("elsewhere/victim.txt"), "victim\r\n");
    EXPECT_EQ(names(), (std::set<std::string>{"box.txt", "elsewhere"}));
}

// A rename into place would get around the file's own mode, so a read-only file has to be noticed
// by looking at its bits. The test does not give up root's rights, so the warning must come for
// root as well. The rewritten file is read-only again.
TEST_F(FileIo, AReadOnlyFileWarnsFirstAndKeepsItsMode) {
    drive_.put("box.txt", "mine\r\n");
    fs::permissions(drive_.host("box.txt"), static_cast<fs::perms>(0444));
    load("BOX.TXT");
    append(p_.edit_list, "added");
    EXPECT_EQ(save_file(p_, kSaveWithBackup), kSaveReadOnly);
    EXPECT_EQ(drive_.get("box.txt"), "mine\r\n");
    ASSERT_EQ(save_file(p_, kSaveWithBackup, confirm_bit(kSaveReadOnly)), kSaveOk);
    EXPECT_EQ(drive_.get("box.txt"), "mine\r\nadded\r\n");
    EXPECT_EQ(mode_of(drive_.host("box.txt")), 0444u);
    // A save as over it warns the same way; elsewhere it does not.
    set_name_field("BOX.TXT");
    EXPECT_EQ(save_file(p_, kSaveAs), kSaveReadOnly);
    set_name_field("ELSE.TXT");
    EXPECT_EQ(save_file(p_, kSaveAs), kSaveOk);
}

// The flags are set by hand on a harmless file, which tests the warnings apart from the loading
// that normally raises them. With the file read-only too, the order shows: the mode comes first,
// then the flag, and confirming one does not confirm the other.
TEST_F(FileIo, LoadsThatCannotComeBackWarnOnEachSaveOverTheFile) {
    struct Case {
        std::int16_t flag;
        std::int16_t warning;
    };
    for (const Case& c :
         {Case{kFileSplitLines, kSaveSplitsLines}, Case{kFileChangedBytes, kSaveChangesBytes}}) {
        drive_.put("box.txt", "mine\r\n");
        fs::permissions(drive_.host("box.txt"), static_cast<fs::perms>(0444));
        load("BOX.TXT");
        p_.edit_list.selected |= c.flag;
        append(p_.edit_list, "added");
        // Each warning in turn; confirming one leaves the next.
        EXPECT_EQ(save_file(p_, kSaveWithBackup), kSaveReadOnly);
        EXPECT_EQ(save_file(p_, kSaveWithBackup, confirm_bit(kSaveReadOnly)), c.warning);
        set_name_field("BOX.TXT");
        EXPECT_EQ(save_file(p_, kSaveAs, confirm_bit(kSaveReadOnly)), c.warning);
        EXPECT_EQ(drive_.get("box.txt"), "mine\r\n");
        set_name_field("ELSE.TXT");
        EXPECT_EQ(save_file(p_, kSaveAs), kSaveOk);
        const int both = confirm_bit(kSaveReadOnly) | confirm_bit(c.warning);
        ASSERT_EQ(save_file(p_, kSaveWithBackup, both), kSaveOk);
        EXPECT_EQ(drive_.get("box.txt"), "mine\r\nadded\r\n");
        // The file now holds the list: nothing to warn of but the mode.
        EXPECT_EQ(save_file(p_, kSaveWithBackup, confirm_bit(kSaveReadOnly)), kSaveOk);
        // Makes the file writable again, so that the next round can put its starting text there as
        // an ordinary user too.
        fs::permissions(drive_.host("box.txt"), static_cast<fs::perms>(0644));
    }
}

// The list needs over 20 KB and the limit is 8 KB, so writing fails partway. The limit is set in a
// child process, because lowering the hard limit is not something an ordinary process can take
// back. The parent then looks at the folder, which must hold the old file and nothing more.
TEST_F(FileIo, AFileSizeLimitFailsTheSaveAndLeavesNothing) {
    drive_.put("box.txt", "mine\r\n");
    load("BOX.TXT");
    for (int i = 0; i < 100; ++i) append(p_.edit_list, std::string(200, 'x'));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends a process that writes beyond the limit. When it is ignored
        // the write fails with an error instead, which the save can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::int16_t result = save_file(p_, kSaveWithBackup);
        set_name_field("ELSE.TXT");
        const std::int16_t as = save_file(p_, kSaveAs);
        // _exit leaves at once, without the test framework's ending and without TearDown, which
        // would otherwise remove the parent's folder. The exit code is the child's one way to pass
        // on its result.
        _exit(result == kSaveTooLarge && as == kSaveTooLarge ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(drive_.get("box.txt"), "mine\r\n");
    EXPECT_EQ(names(), (std::set<std::string>{"box.txt"}));
    EXPECT_EQ(save_message(kSaveTooLarge, kSaveWithBackup), "Not saved: too large");
}

}  // namespace
}  // namespace qel
