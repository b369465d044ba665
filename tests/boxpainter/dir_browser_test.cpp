/*
 * Checks the folder listing from the grid arithmetic up to the names themselves. The grid tests
 * map positions to entries and back without a disk. The listing tests put real files on a
 * temporary drive, build a record list for a pattern and read it back record by record as plain
 * strings. One list object serves all the builds of a test, so it is closed before it is built
 * again. The last test goes full circle and opens the host files by the names the list gave.
 */
#include "boxpainter/dir_browser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fullscreen/text_file.h"
#include "support/temp_drive.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

TEST(GridOrder, ColumnOrderOfTwelveEntries) {
    // Columns 1 and 2 hold three entries, columns 3 to 5 two.
    const int want[12] = {1, 4, 7, 9, 11, 2, 5, 8, 10, 12, 3, 6};
    // want counts from 0, positions from 1. The first row shows the head of each column: columns 1
    // and 2 take entries 1 to 6, so position 3 shows entry 7.
    for (int p = 1; p <= 12; ++p) {
        EXPECT_EQ(position_entry(p, 12, kColumnOrder), want[p - 1]) << p;
    }
}

TEST(GridOrder, PositionsAndEntriesAreOneToOne) {
    for (int order : {kRowOrder, kColumnOrder}) {
        for (int count = 1; count <= 60; ++count) {
            std::vector<bool> seen(static_cast<std::size_t>(count + 1), false);
            for (int e = 1; e <= count; ++e) {
                const int p = entry_position(e, count, order);
                // Both bounds are asserted, not just expected, because p indexes seen below.
                ASSERT_GE(p, 1);
                ASSERT_LE(p, count) << "count " << count << " entry " << e;
                EXPECT_EQ(position_entry(p, count, order), e);
                seen[static_cast<std::size_t>(p)] = true;
            }
            // Slot 0 is unused. Two entries sharing a position would leave another slot false and
            // the tally short of count.
            EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), true), count);
        }
    }
}

class DirList : public ::testing::Test {
  protected:
    void TearDown() override {
        if (dir_.anchor != nullptr) list_close(dir_);
    }

    // dir_.status carries the record number into list_read, and dir_.length brings the size of the
    // name out, so the blank fill of the record stays out of the result.
    std::vector<std::string> build(const std::string& pattern) {
        TextField<kFileNameSize> pat;
        pat.set(pattern);
        if (dir_.anchor != nullptr) list_close(dir_);
        build_dir_list(dir_, pat, directory_);
        std::vector<std::string> names;
        for (int n = 1; n <= dir_.count; ++n) {
            std::array<fullscreen::Byte, kDirListWidth> rec;
            rec.fill(' ');
            dir_.status = static_cast<std::int16_t>(n);
            list_read(dir_, rec);
            names.emplace_back(reinterpret_cast<const char*>(rec.data()),
                               static_cast<std::size_t>(dir_.length));
        }
        return names;
    }

    void touch(const std::string& rel, const std::string& content = "x") {
        drive_.put(rel, content);
    }

    qel_test::TempDrive drive_{"qel_dir"};
    RecordList dir_;
    TextField<kDirFieldSize> directory_;
};

// A hex escape runs on while hex digits follow. The dot ends this one, but "\x19" before ALPHA
// must be a literal of its own, since the A would be read as part of the number. ZETA needs no
// split.
const std::string kParent = "\x18..";

TEST_F(DirList, ParentThenFoldersThenFilesInByteOrder) {
    fs::create_directories(drive_.host("work/zeta"));
    fs::create_directories(drive_.host("work/alpha"));
    for (const char* f : {"work/c.txt", "work/ab", "work/abc", "work/b.txt"}) touch(f);
    fs::current_path(drive_.host("work"));
    platform::disk::reset();
    EXPECT_EQ(build("*.*"), (std::vector<std::string>{kParent,
                                                      "\x19"
                                                      "ALPHA",
                                                      "\x19ZETA", "AB", "ABC", "B.TXT", "C.TXT"}));
    EXPECT_EQ(directory_.view(), "A:\\WORK\\");
}

TEST_F(DirList, ManyNamesComeOutSortedWithoutDuplicates) {
    // The fixed seed gives the same names on each run. A number drawn twice writes the same file
    // again, which is why want loses its duplicates. No parent entry is expected here.
    std::mt19937 random(7);
    std::vector<std::string> want;
    for (int i = 0; i < 300; ++i) {
        std::string name = "N" + std::to_string(random() % 100000) + ".TXT";
        touch(name);
        want.push_back(name);
    }
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    EXPECT_EQ(build("*.*"), want);
}

TEST_F(DirList, PatternsSelectFiles) {
    for (const char* f : {"ABC", "ABCD", "ABC.TXT", "XYZ", "ABCDE.X", "ABCDEFGH.TXT"}) touch(f);
    fs::create_directories(drive_.host("abcsub"));
    struct Case {
        const char* pattern;
        std::vector<std::string> want;
    };
    // The folder appears under each pattern, as the patterns choose among files. "ABC*." ends in a
    // dot and takes names without an extension, so ABC.TXT stays out.
    const Case cases[] = {
        {"ABC*.",
         {"\x19"
          "ABCSUB",
          "ABC", "ABCD"}},
        {"*.TXT",
         {"\x19"
          "ABCSUB",
          "ABC.TXT", "ABCDEFGH.TXT"}},
        // Twelve wildcards: "?" takes exactly one byte.
        {"????????.???",
         {"\x19"
          "ABCSUB",
          "ABCDEFGH.TXT"}},
        {"************",
         {"\x19"
          "ABCSUB",
          "ABC", "ABC.TXT", "ABCD", "ABCDE.X", "ABCDEFGH.TXT", "XYZ"}},
        {"",
         {"\x19"
          "ABCSUB",
          "ABC", "ABC.TXT", "ABCD", "ABCDE.X", "ABCDEFGH.TXT", "XYZ"}},
    };
    for (const Case& c : cases) EXPECT_EQ(build(c.pattern), c.want) << c.pattern;
}

// The one record is the pattern text itself, with or without wildcards, so the list has a count of
// 1 rather than 0.
TEST_F(DirList, NothingMatchingGivesThePatternAlone) {
    touch("a.txt");
    EXPECT_EQ(build("*.DOC"), std::vector<std::string>{"*.DOC"});
    EXPECT_EQ(build("NEW.TXT"), std::vector<std::string>{"NEW.TXT"});
}

TEST_F(DirList, UnreadableOrVanishedFolderGivesThePatternAlone) {
    fs::create_directories(drive_.host("gone"));
    fs::current_path(drive_.host("gone"));
    platform::disk::reset();
    // The process stays in the folder while it is removed, so the listing starts from a current
    // folder that no longer exists.
    fs::remove(drive_.host("gone"));
    EXPECT_EQ(build("*.*"), std::vector<std::string>{"*.*"});

    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    fs::create_directories(drive_.host("locked"));
    touch("locked/a.txt");
    fs::current_path(drive_.host("locked"));
    platform::disk::reset();
    fs::permissions(drive_.host("locked"), fs::perms::none);
    EXPECT_EQ(build("*.*"), std::vector<std::string>{"*.*"});
    // A folder without permissions cannot be emptied, so they are given back before the drive
    // goes.
    fs::permissions(drive_.host("locked"), fs::perms::owner_all);
}

// Every name the list shows opens the host file it stands for.
TEST_F(DirList, HostNamesListUnderDosNamesThatOpen) {
    const std::vector<std::string> hosts = {
        "lower.txt",       "MiXeD.TxT",  "a long name.text", "my.dotted.name.txt",
        "caf\xc3\xa9.txt", "blank in.x", "\xe2\x82\xac.txt",
    };
    // Each file holds its number: the names themselves would be read as
    // UTF-8 where they can be.
    for (std::size_t i = 0; i < hosts.size(); ++i) touch(hosts[i], "file " + std::to_string(i));
    const std::vector<std::string> names = build("*.*");
    ASSERT_EQ(names.size(), hosts.size());
    std::vector<std::string> seen;
    for (const std::string& n : names) {
        EXPECT_LE(n.size(), 12u) << n;
        std::array<fullscreen::Byte, 32> name;
        name.fill(' ');
        std::copy(n.begin(), n.end(), name.begin());
        fullscreen::IoRecord io;
        // status takes type and access in as one decimal number and brings the result out.
        io.status = fullscreen::kTypeText * 10 + fullscreen::kAccessRead;
        io.length = 80;
        fullscreen::text_open(io, name);
        ASSERT_EQ(io.status, fullscreen::kFileOk) << n;
        std::array<fullscreen::Byte, 80> line;
        line.fill(' ');
        fullscreen::text_read(io, line);
        seen.emplace_back(reinterpret_cast<const char*>(line.data()),
                          static_cast<std::size_t>(io.length));
        fullscreen::text_close(io);
    }
    std::vector<std::string> want;
    for (std::size_t i = 0; i < hosts.size(); ++i) want.push_back("file " + std::to_string(i));
    // The listing need not follow the order of hosts, so both sides are sorted. Two names leading
    // to one file would show its number twice and miss another.
    std::sort(seen.begin(), seen.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);
}

}  // namespace
}  // namespace qel
