/*
 * Calls the DOS-style services for folders, drives, searches, path names, the command line, the
 * environment, file times and console output, and checks both the codes returned and the bytes
 * left in the caller's fields. Results are written into fixed-size fields pre-filled with '#',
 * which exposes a write past the result or by a refused call. Some services answer through an
 * IoRecord's status and length, others by return value. Drive, current folder, command tail,
 * environment and console sink belong to the whole process, so tests set what they depend on, and
 * fixtures undo the environment and sink changes.
 */
#include "fullscreen/dos_services.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/disk.h"
#include "support/temp_drive.h"

namespace disk = platform::disk;
namespace fs = std::filesystem;

namespace {

using Field = std::vector<fullscreen::Byte>;

// A field of `size` bytes filled with '#', so that writes past the text show.
Field field(std::size_t size) {
    // The parentheses matter: in braces the size and '#' would be taken as two elements.
    return Field(size, '#');
}

// A blank-terminated name in a field of its own.
Field name(const std::string& text) {
    // An empty text becomes a field holding one blank, which is not the same input as a field of
    // no bytes.
    Field f(text.begin(), text.end());
    f.push_back(' ');
    return f;
}

// n is not checked against the field, so it must not exceed its size.
std::string text(const Field& f, std::size_t n) {
    return {f.begin(), f.begin() + static_cast<long>(n)};
}
std::string text(const Field& f) {
    return text(f, f.size());
}

// A fresh host folder mapped as drive A: and made the current directory.
class DosServices : public ::testing::Test {
  protected:
    // Host names are in lower case while the tests ask for ONE.TXT or SUB, so lookups also have to
    // bridge the difference in case.
    void touch(const std::string& rel) const { std::ofstream(drive_.host(rel)) << "x"; }
    void mkdir(const std::string& rel) const { fs::create_directories(drive_.host(rel)); }

    qel_test::TempDrive drive_{"qel_dos"};
};

TEST_F(DosServices, DirCurrentEndsInABackslashAndABlankBelowTheRoot) {
    fs::current_path("/");
    disk::reset();
    fullscreen::IoRecord io;
    Field f = field(10);
    fullscreen::dir_current(io, f);
    EXPECT_EQ(io.status, 0);
    EXPECT_EQ(io.length, 3);
    // A root gets no blank: three characters are written and the fourth byte is still '#'.
    EXPECT_EQ(text(f), "C:\\#######");

    mkdir("sub");
    disk::select_drive(1);
    ASSERT_TRUE(disk::change_dir("A:\\SUB"));
    f = field(10);
    fullscreen::dir_current(io, f);
    EXPECT_EQ(io.status, 0);
    // The length leaves out the blank, so 7 stands for "A:\SUB\" although 8 bytes were written.
    EXPECT_EQ(io.length, 7);
    EXPECT_EQ(text(f), "A:\\SUB\\ ##");

    f = field(7);  // no room for the blank
    fullscreen::dir_current(io, f);
    EXPECT_EQ(io.status, -1);
    EXPECT_EQ(text(f), "#######");
}

TEST_F(DosServices, DirChangeDropsATrailingBackslashButNotFromARoot) {
    mkdir("sub/deep");
    struct Case {
        std::string name;
        int status, length;
        std::string dir;
    };
    // The rows build on each other: "DEEP" is found because the row before it moved to A:\SUB, and
    // the failing rows must leave the folder at A:\. The length on success counts the name as
    // given, trailing backslash included, so "SUB\" gives 4.
    const std::vector<Case> cases = {
        {"SUB\\", 0, 4, "A:\\SUB"}, {"DEEP", 0, 4, "A:\\SUB\\DEEP"},
        {"A:\\", 0, 3, "A:\\"},     {"\\SUB\\DEEP\\", 0, 10, "A:\\SUB\\DEEP"},
        {"\\", 0, 1, "A:\\"},       {"NOSUCH\\", -1, 0, "A:\\"},
        {"", -1, 0, "A:\\"},        {"B:\\", -1, 0, "A:\\"},
    };
    for (const auto& c : cases) {
        fullscreen::IoRecord io;
        fullscreen::dir_change(io, name(c.name));
        EXPECT_EQ(io.status, c.status) << c.name;
        EXPECT_EQ(io.length, c.length) << c.name;
        EXPECT_EQ(disk::current_dir(), c.dir) << c.name;
    }
    // A name that fills its field without a blank is read to the field's end.
    const std::string bare = "SUB";
    fullscreen::IoRecord io;
    fullscreen::dir_change(io, fullscreen::as_bytes(bare));
    EXPECT_EQ(io.status, 0);
    EXPECT_EQ(disk::current_dir(), "A:\\SUB");
}

TEST_F(DosServices, DriveSelectTakesAnUpperCaseLetter) {
    struct Case {
        std::string name;
        int status, length, drive;
    };
    // The drive is carried from row to row, so a refused letter must leave the last one selected.
    // On success the length is 26 whichever drive is chosen, not the length of a text. "A:\X"
    // selects drive 1, so what follows the letter is ignored.
    const std::vector<Case> cases = {
        {"C", 0, 26, 3}, {"B", -1, 0, 3}, {"a", -1, 0, 3}, {"A:\\X", 0, 26, 1}, {"", -1, 0, 1},
    };
    for (const auto& c : cases) {
        fullscreen::IoRecord io;
        // Built without the closing blank, so the empty name tests a field of no bytes.
        const Field f(c.name.begin(), c.name.end());
        fullscreen::drive_select(io, f);
        EXPECT_EQ(io.status, c.status) << c.name;
        EXPECT_EQ(io.length, c.length) << c.name;
        EXPECT_EQ(disk::current_drive(), c.drive) << c.name;
    }
}

TEST_F(DosServices, DirFirstAndNextListFilesAndFolders) {
    touch("one.txt");
    touch("two.txt");
    mkdir("sub");
    touch("sub/three.doc");

    // Walks a whole search: dir_next gets no pattern and carries on what dir_first began, until
    // the status is 1.
    const auto collect = [](const std::string& pattern) {
        // Keyed by name, so the order in which entries are listed does not matter.
        std::map<std::string, bool> found;
        fullscreen::IoRecord io;
        Field result = field(13);
        bool is_dir = false;
        fullscreen::dir_first(io, result, name(pattern), is_dir);
        while (io.status == 0) {
            // The blank after the name is written but not counted in the length.
            EXPECT_EQ(result[io.length], ' ');
            found[text(result, io.length)] = is_dir;
            fullscreen::dir_next(io, result, is_dir);
        }
        EXPECT_EQ(io.status, 1);
        // Asking again after the end must repeat the 1, not start over.
        fullscreen::dir_next(io, result, is_dir);
        EXPECT_EQ(io.status, 1);
        return found;
    };
    using Found = std::map<std::string, bool>;
    EXPECT_EQ(collect("*.*"), (Found{{"ONE.TXT", false}, {"TWO.TXT", false}, {"SUB", true}}));
    EXPECT_EQ(collect("*.TXT"), (Found{{"ONE.TXT", false}, {"TWO.TXT", false}}));
    // A subfolder lists ".." but not ".", while the root above lists neither.
    EXPECT_EQ(collect("A:\\SUB\\*.*"), (Found{{"..", true}, {"THREE.DOC", false}}));
    // A folder that does not exist looks like an empty one: the first call already answers 1.
    EXPECT_EQ(collect("NOSUCH\\*.*"), Found{});

    fullscreen::IoRecord io;
    Field small = field(7);  // "ONE.TXT" and its blank need 8
    // Starts as true to show that a refused search still clears it.
    bool is_dir = true;
    fullscreen::dir_first(io, small, name("ONE.TXT"), is_dir);
    EXPECT_EQ(io.status, -1);
    EXPECT_FALSE(is_dir);
    EXPECT_EQ(text(small), "#######");
}

// A path with its four parts. The first test uses each row in both directions; the second only
// composes, from parts that may lack their separators.
struct PathCase {
    std::string path, drive, dir, name, ext;
};

TEST(PathParts, SplitAndComposeAreInverse) {
    // The extension begins at the last dot, so ARCH.TAR.GZ gives ARCH.TAR and .GZ. A dot before
    // the last backslash belongs to the folder, and ".." counts as a name without an extension.
    const std::vector<PathCase> cases = {
        {"C:\\DIR\\SUB\\FILE.TXT", "C:", "\\DIR\\SUB\\", "FILE", ".TXT"},
        {"FILE", "", "", "FILE", ""},
        {"A:NAME.EXT", "A:", "", "NAME", ".EXT"},
        {"\\X\\", "", "\\X\\", "", ""},
        {"C:\\DIR\\..", "C:", "\\DIR\\", "..", ""},
        {"ARCH.TAR.GZ", "", "", "ARCH.TAR", ".GZ"},
        {"DIR.X\\NOEXT", "", "DIR.X\\", "NOEXT", ""},
        {"*.*", "", "", "*", ".*"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        // 81 bytes hold the longest part, 80 characters, and its blank.
        Field drive = field(81), dir = field(81), nm = field(81), ext = field(81);
        EXPECT_EQ(fullscreen::path_split(name(c.path), drive, dir, nm, ext),
                  static_cast<int>(c.path.size()));
        const auto part = [](const Field& f) {
            return text(f, static_cast<std::size_t>(fullscreen::field_name_length(f)));
        };
        EXPECT_EQ(part(drive), c.drive) << c.path;
        EXPECT_EQ(part(dir), c.dir) << c.path;
        EXPECT_EQ(part(nm), c.name) << c.path;
        EXPECT_EQ(part(ext), c.ext) << c.path;

        Field path = field(100);
        // Composing counts the closing blank and splitting does not: "FILE" gives 4 above and 5
        // here.
        EXPECT_EQ(fullscreen::path_compose(path, drive, dir, nm, ext),
                  static_cast<int>(c.path.size()) + 1);
        EXPECT_EQ(text(path, c.path.size() + 1), c.path + " ");
    }
}

TEST(PathParts, ComposeSuppliesColonBackslashAndDot) {
    // Separators are added where they are missing, so "C", "\X", "F" and "TXT" become C:\X\F.TXT.
    // "X/" already counts as ended. An empty part adds nothing, so four empty parts leave the
    // blank alone and return 1.
    const std::vector<PathCase> cases = {
        {"C:\\X\\F.TXT", "C", "\\X", "F", "TXT"},
        {"C:X/F.TXT", "C:", "X/", "F", ".TXT"},
        {"F", "", "", "F", ""},
        {".TXT", "", "", "", "TXT"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        Field path = field(30);
        EXPECT_EQ(
            fullscreen::path_compose(path, name(c.drive), name(c.dir), name(c.name), name(c.ext)),
            static_cast<int>(c.path.size()) + 1);
        EXPECT_EQ(text(path, c.path.size() + 1), c.path + " ") << c.path;
    }
}

TEST(PathParts, OverLongPartsAreClippedToTheirFields) {
    const std::string dir = "\\" + std::string(150, 'D') + "\\";
    const std::string file = std::string(100, 'N') + "." + std::string(90, 'E');
    // The one-byte field has room for the blank alone, and the field of no bytes must stay
    // unwritten. The return value is still the length of the whole path, 345.
    Field drive = field(1), d = field(200), n = field(5), e = field(0);
    const std::string path = "C:" + dir + file;
    EXPECT_EQ(fullscreen::path_split(fullscreen::as_bytes(path), drive, d, n, e),
              static_cast<int>(path.size()));
    EXPECT_EQ(text(drive), " ");
    EXPECT_EQ(text(d, 81), dir.substr(0, 80) + " ");  // at most 80 characters a part
    EXPECT_EQ(text(n), "NNNN ");

    const Field long_part(120, 'P');  // no blank at all
    Field out = field(300);
    // "C:" is 2, the folder 80 characters and a backslash, the name 80, the extension a dot and
    // 80, and the blank 1: 245 in all.
    EXPECT_EQ(fullscreen::path_compose(out, name("C"), long_part, long_part, long_part),
              2 + 81 + 80 + 81 + 1);
    Field tiny = field(6);
    // Unlike the folder services, composing clips instead of refusing: five characters and the
    // blank fill the six bytes. Only the field without room even for the blank gives -1.
    EXPECT_EQ(fullscreen::path_compose(tiny, name("C"), name("\\DIR"), name("FILE"), name("TXT")),
              6);
    EXPECT_EQ(text(tiny), "C:\\DI ");
    Field none;
    EXPECT_EQ(fullscreen::path_compose(none, name("C"), name(""), name("F"), name("")), -1);
}

TEST_F(DosServices, ProgramDirEndsInABackslash) {
    Field f = field(300);
    const int n = fullscreen::program_dir(f);
    ASSERT_GT(n, 3);
    EXPECT_EQ(text(f, static_cast<std::size_t>(n)), disk::program_dir());
    EXPECT_EQ(f[n - 1], '\\');
    // No blank follows the text here, unlike with dir_current; the caller has to use the returned
    // length.
    EXPECT_EQ(f[n], '#');
    Field small = field(3);
    EXPECT_EQ(fullscreen::program_dir(small), -1);
    EXPECT_EQ(text(small), "###");
}

TEST(CommandWord, WordsAreSeparatedByRunsOfBlanks) {
    struct Case {
        std::string tail;
        int n;
        std::string word;
    };
    // Words count from 1, and 0 asks for the whole tail without its leading blanks but with its
    // trailing ones. A tab does not separate words. Numbers outside the range give an empty word,
    // not an error.
    const std::vector<Case> cases = {
        {" A.TXT  /B", 1, "A.TXT"},
        {" A.TXT  /B", 2, "/B"},
        {" A.TXT  /B", 3, ""},
        {" A.TXT  /B", 0, "A.TXT  /B"},
        {" A.TXT  /B", 81, ""},
        {" A.TXT  /B", -1, ""},
        {"   X\tY Z ", 1, "X\tY"},
        {"   X\tY Z ", 2, "Z"},
        {"   X\tY Z ", 0, "X\tY Z "},
        {"", 0, ""},
        {"    ", 1, ""},
    };
    for (const auto& c : cases) {
        disk::set_command_tail(c.tail);
        Field f = field(130);
        const int n = fullscreen::command_word(c.n, f);
        EXPECT_EQ(n, static_cast<int>(c.word.size())) << c.tail << " word " << c.n;
        // The '#' right behind the word shows that no blank or zero byte is added.
        EXPECT_EQ(text(f, c.word.size() + 1), c.word + "#") << c.tail << " word " << c.n;
    }
    std::string eighty;
    for (int i = 1; i <= 80; ++i) eighty += " w";
    // 127 characters hold 63 pairs of blank and "w", which is 126, and then one lone blank, so
    // word 64 is missing.
    disk::set_command_tail(eighty.substr(0, 127));
    Field f = field(4);
    EXPECT_EQ(fullscreen::command_word(63, f), 1);
    EXPECT_EQ(fullscreen::command_word(64, f), 0);  // cut off by the 127-character limit
    disk::set_command_tail(" LONGWORD");
    // Eight characters do not fit in four bytes. The field is refused untouched and still shows
    // the "w" of word 63.
    EXPECT_EQ(fullscreen::command_word(1, f), -1);
    EXPECT_EQ(text(f), "w###");
}

class EnvValue : public ::testing::Test {
  protected:
    // Variables outlive the test in the process environment, so they are removed even when a check
    // has failed.
    void TearDown() override {
        unsetenv("QEL_T_PROFILE");
        unsetenv("QEL_T_LONG");
    }
};

TEST_F(EnvValue, FindsDottedNamesUpperCasesAndRefusesLongValues) {
    setenv("QEL_T_PROFILE", "c:\\qel\\m\x81ll.fsp", 1);
    Field f = field(20);
    // The dot in the name stands for an underscore in the variable. Byte 0x81 comes back as 0x9A,
    // so upper-casing goes beyond ASCII.
    EXPECT_EQ(fullscreen::env_value(name("QEL_T.PROFILE"), f), 15);
    EXPECT_EQ(text(f), "C:\\QEL\\M\x9aLL.FSP#####");

    f = field(4);
    EXPECT_EQ(fullscreen::env_value(name("QEL_T.MISSING"), f), 0);
    // A missing variable returns 0 and writes two zero bytes, whereas a found value gets nothing
    // written behind it.
    EXPECT_EQ(text(f), std::string("\0\0##", 4));

    const std::string max(126, 'v');
    setenv("QEL_T_LONG", max.c_str(), 1);
    f = field(127);
    EXPECT_EQ(fullscreen::env_value(name("QEL_T_LONG"), f), 126);
    EXPECT_EQ(text(f), std::string(126, 'V') + "#");
    f = field(100);  // fits the limit but not the field
    EXPECT_EQ(fullscreen::env_value(name("QEL_T_LONG"), f), -1);
    EXPECT_EQ(text(f), std::string(100, '#'));

    // One character over the limit of 126 is refused even though the field of 200 has room.
    setenv("QEL_T_LONG", (max + "v").c_str(), 1);
    f = field(200);
    EXPECT_EQ(fullscreen::env_value(name("QEL_T_LONG"), f), -1);
    EXPECT_EQ(text(f), std::string(200, '#'));

    const std::string bare = "QEL_T_LONG";  // a name that fills its field
    // -1 and not 0 shows that the name was found without a closing blank: the variable still holds
    // the value that is too long.
    EXPECT_EQ(fullscreen::env_value(fullscreen::as_bytes(bare), f), -1);
    EXPECT_EQ(fullscreen::env_value(Field(81, 'Q'), f), -1);  // name over 80 characters
    Field empty;
    EXPECT_EQ(fullscreen::env_value(name("QEL_T.MISSING"), empty), 0);
}

TEST_F(DosServices, FileStampGivesTheTimeWordsOrTheDosError) {
    touch("f.txt");
    std::tm when{};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 8 - 1;
    when.tm_mday = 9;
    when.tm_hour = 10;
    when.tm_min = 15;
    when.tm_sec = 30;
    // Lets mktime work out daylight saving, so the file gets 10:15:30 in local time, the time
    // expected in the stamp.
    when.tm_isdst = -1;
    const std::time_t t = std::mktime(&when);
    const utimbuf times{t, t};
    ASSERT_EQ(utime(drive_.host("f.txt").c_str(), &times), 0);

    fullscreen::FileStamp s = fullscreen::file_stamp(name("A:\\F.TXT"));
    EXPECT_EQ(s.error, 0);
    // DOS packs hours, minutes and halved seconds into one word, so 30 seconds are stored as 15.
    EXPECT_EQ(s.time, 10 << 11 | 15 << 5 | 15);
    // Years count from 1980, so 2024 is stored as 44, above the month and the day.
    EXPECT_EQ(s.date, 44 << 9 | 8 << 5 | 9);

    struct Case {
        std::string name;
        int error;
    };
    mkdir("sub");
    // A missing file gives 2, a missing folder on the way 3 and a folder in place of a file 5. On
    // error both words must be zero.
    for (const Case& c :
         {Case{"NOSUCH.TXT", 2}, Case{"NOSUCH\\F.TXT", 3}, Case{"SUB", 5}, Case{"", 2}}) {
        s = fullscreen::file_stamp(name(c.name));
        EXPECT_EQ(s.error, c.error) << c.name;
        EXPECT_EQ(s.time, 0) << c.name;
        EXPECT_EQ(s.date, 0) << c.name;
    }
}

class ConsoleLine : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::console::set_sink(
            [this](std::span<const unsigned char> b) { out_.append(b.begin(), b.end()); });
    }
    // The sink holds a pointer to this fixture, so it has to be removed before the fixture is
    // destroyed.
    void TearDown() override { platform::console::set_sink({}); }
    std::string out_;
};

TEST_F(ConsoleLine, WritesTheStretchAndCrLfUnlessSuppressed) {
    struct Case {
        int off, count, suppress;
        std::string out;
    };
    // The offset counts from 0, and a count beyond the end is cut to what is left. An offset
    // outside the text, 9 or -1, writes no text but still ends the line. Just the value 1
    // suppresses CR LF; 2 does not.
    const std::vector<Case> cases = {
        {0, 3, 0, "ABC\r\n"},  {1, 2, 1, "BC"},   {0, 0, 0, "\r\n"},  {0, -5, 1, ""},
        {1, 100, 0, "BC\r\n"}, {9, 2, 0, "\r\n"}, {-1, 2, 0, "\r\n"}, {0, 3, 2, "ABC\r\n"},
    };
    const std::string abc = "ABC";
    for (const auto& c : cases) {
        out_.clear();
        fullscreen::console_line(fullscreen::as_bytes(abc), c.off,
                                 static_cast<std::int16_t>(c.count), c.suppress);
        EXPECT_EQ(out_, c.out) << c.off << "," << c.count << "," << c.suppress;
    }
}

}  // namespace
