/*
 * Checks the names given to saved copies of a file and the message that reports them.
 * copy_suffix() builds the ending from the file name, a number and a partial flag, and
 * parse_copy_name() reads it back from a directory entry. away_stem() flattens a full path into a
 * single name, and copies_report() fits folder, name and count into one screen line. The functions
 * are called directly with plain values, so the tests need no fixture or order.
 */
#include "boxpainter/copy_names.h"

#include <gtest/gtest.h>

#include <string>

namespace qel {
namespace {

struct SuffixCase {
    const char* host_name;
    int n;
    bool partial;
    const char* want;
};

TEST(CopyNames, SuffixesCountOnAndFollowTheCaseOfTheName) {
    // Number 0 means no number at all. The suffix is in capitals only if the extension is, or the
    // whole name where there is none: "Box.TXT" gives ".SAV", but "BOX.Txt" and "Makefile" give
    // ".sav".
    const SuffixCase cases[] = {
        {"box.txt", 0, false, ".sav"},
        {"box.txt", 1, false, ".sav.1"},
        {"box.txt", 999, false, ".sav.999"},
        {"README", 0, false, ".SAV"},
        {"BOX.TXT", 2, false, ".SAV.2"},
        {"Box.TXT", 0, false, ".SAV"},  // the extension decides
        {"BOX.Txt", 0, false, ".sav"},
        {"Makefile", 0, false, ".sav"},
        {".profile", 0, false, ".sav"},  // a leading dot starts no extension
        {"box.txt", 0, true, ".partial.sav"},
        {"box.txt", 3, true, ".partial.sav.3"},
        {"README", 0, true, ".PARTIAL.SAV"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(copy_suffix(c.host_name, c.n, c.partial), c.want)
            << c.host_name << " " << c.n << " " << c.partial;
    }
}

TEST(CopyNames, TheCopiesOfAStemAreRecognisedAndNothingElse) {
    struct Case {
        const char* entry;
        bool is_copy;
        int number;
        bool partial;
    };
    // A number runs from 1 to 999 without leading zeros, as copy_suffix() writes it; 0 is reported
    // for the bare ending. The stem must match in case, while the ending may be in either case.
    const Case cases[] = {
        {"box.txt.sav", true, 0, false},
        {"box.txt.SAV", true, 0, false},
        {"box.txt.sav.7", true, 7, false},
        {"box.txt.sav.999", true, 999, false},
        {"box.txt.partial.sav", true, 0, true},
        {"box.txt.PARTIAL.SAV.12", true, 12, true},
        {"box.txt", false, 0, false},
        {"box.txt.save", false, 0, false},
        {"box.txt.sav.", false, 0, false},
        {"box.txt.sav.0", false, 0, false},
        {"box.txt.sav.01", false, 0, false},
        {"box.txt.sav.1000", false, 0, false},
        {"box.txt.sav.1a", false, 0, false},
        {"box.txt.sav.sav", false, 0, false},  // a copy of the copy
        {"box.txt.bak", false, 0, false},
        {"box.txt2.sav", false, 0, false},
        {"Box.txt.sav", false, 0, false},  // another file's
        {"xbox.txt.sav", false, 0, false},
    };
    for (const auto& c : cases) {
        const auto got = parse_copy_name(c.entry, "box.txt");
        // Has to be fatal: past this point got and is_copy agree, so the skip below drops just the
        // entries that are no copies.
        ASSERT_EQ(got.has_value(), c.is_copy) << c.entry;
        if (!got) continue;
        EXPECT_EQ(got->number, c.number) << c.entry;
        EXPECT_EQ(got->partial, c.partial) << c.entry;
    }
}

bool starts_with_hash(const std::string& stem) {
    // The length check comes first so that stem[8] exists.
    if (stem.size() < 9 || stem[8] != '~') return false;
    // Finding the first other character at index 8 proves that the eight before it are lowercase
    // hex digits.
    return stem.find_first_not_of("0123456789abcdef") == 8;
}

TEST(CopyNames, AwayStemsShowThePathAndStayShortAndDistinct) {
    // Each '/' becomes '%', which makes the path usable as one file name. A path that is short and
    // has no '%' gets no hash.
    EXPECT_EQ(away_stem("/home/ann/notes/box.txt"), "%home%ann%notes%box.txt");
    EXPECT_EQ(away_stem("/x/dd"), "%x%dd");

    // A '%' of the path's own would make "/x/a%b" look like "/x/a/b".
    const std::string own = away_stem("/x/a%b");
    EXPECT_TRUE(starts_with_hash(own)) << own;
    EXPECT_TRUE(own.ends_with("%x%a%b")) << own;
    EXPECT_NE(own, away_stem("/x/a/b"));

    // Too long for a name with the longest ending: the end of the path stays.
    const std::string deep = "/" + std::string(200, 'd') + "/" + std::string(100, 'n') + ".txt";
    const std::string stem = away_stem(deep);
    EXPECT_TRUE(starts_with_hash(stem)) << stem;
    // The longest ending, ".partial.sav.999", takes 16 characters, which leaves 239 for the stem.
    EXPECT_LE(stem.size() + copy_suffix("n.txt", 999, true).size(), 255u);
    EXPECT_TRUE(stem.ends_with("%" + std::string(100, 'n') + ".txt"));
    std::string other = deep;
    other[1] = 'e';  // differs only where the stem has cut
    // Both stems keep the same tail, so the hash in front must tell them apart.
    EXPECT_NE(away_stem(other), stem);
    EXPECT_EQ(away_stem(deep), stem);  // the same path always gives the same stem
}

struct ReportCase {
    KeptCopy copy;
    int more;
    const char* home;
    const char* want;
};

TEST(CopyNames, TheReportNamesTheCopyAndWhereItIsInEightyColumns) {
    const std::string long_name = std::string(90, 'l') + ".txt.sav";
    const std::string far = "/var/lib/a/very/deep/folder/of/state/that/goes/on";
    // The folder is shown only when the third field of the copy is false, and a home folder at its
    // start turns into ~. "/home/ann" does not shorten "/home/annie", as it has to match a whole
    // folder name. The prompt is added if it fits: the first line ends at column 73 with it, the
    // second would need 86. Longer text loses its front to "...", as in the /tmp case, where the
    // name is cut from 36 to 26 characters to end exactly at column 80.
    const ReportCase cases[] = {
        {{"/w", "box.txt.sav", true, false},
         0,
         "/root",
         "   * Unsaved work was kept in box.txt.sav *   Press Return to continue..."},
        {{"/w", "box.txt.sav.5", true, false},
         2,
         "/root",
         "   * Unsaved work was kept in box.txt.sav.5 and 2 more *"},
        {{"/w", "box.txt.partial.sav", true, true},
         0,
         "/root",
         "   * Unsaved work on part of the file is in box.txt.partial.sav *"},
        {{"/home/ann/.local/state/qel", "%w%b.sav", false, false},
         0,
         "/home/ann",
         "   * Unsaved work was kept in ~/.local/state/qel/%w%b.sav *"},
        {{"/home/annie/qel", "%w%b.sav", false, false},
         0,
         "/home/ann",
         "   * Unsaved work was kept in /home/annie/qel/%w%b.sav *"},
        {{"/tmp/qel-0", "%home%ann%notes%drawings%box.txt.sav", false, false},
         1,
         "/root",
         "   * Unsaved work was kept in /tmp/qel-0/...es%drawings%box.txt.sav and 1 more *"},
        {{"/w", long_name, true, false},
         0,
         "/root",
         "   * Unsaved work was kept in ...lllllllllllllllllllllllllllllllllllll.txt.sav *"},
        {{far, "%w%box.txt.sav", false, false},
         0,
         "",
         "   * Unsaved work was kept in ...p/folder/of/state/that/goes/on/%w%box.txt.sav *"},
    };
    for (const auto& c : cases) {
        const std::string got = copies_report(c.copy, c.more, c.home);
        EXPECT_EQ(got, c.want) << c.copy.name;
        EXPECT_LE(got.size(), 80u) << got;
    }
}

}  // namespace
}  // namespace qel
