/*
 * Checks how a colour list is read and how the mixer shows it in a table of eight rows. Two tests
 * give single lines to parse_entry; the others play whole sessions: they write a list, queue keys
 * and screen shots, call run and then examine the shots and the palette seen with each. Shots are
 * numbered from 0 in the order they were queued, so keys and shots must be in place before run. F4
 * opens the list, Up and Down move the mark, and Esc returns to the main page.
 */
#include "colourmixer/colour_list.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "mixer_session.h"

namespace mixer_test {
namespace {

using qelmix::Colour;

// Pads the line with blanks to 80 bytes but passes its real length, so the parser has to go by the
// length and not by the size of the buffer.
std::optional<qelmix::ListEntry> parse(std::string line) {
    std::vector<fullscreen::Byte> bytes(line.begin(), line.end());
    bytes.resize(80, ' ');
    return qelmix::parse_entry(bytes, static_cast<int>(line.size()));
}

// Values from 0 to 255 become palette levels from 0 to 63 by dropping the remainder of a division
// by 4: 250 gives 62, and 3 gives 0. The line has red first and the colour blue first, so "4 8 12"
// becomes {3, 2, 1}. Blanks inside a name are kept.
TEST(ListEntry, ReadsRedGreenBlueAndTheName) {
    struct Case {
        const char* line;
        Colour colour;  // blue, green, red
        const char* name;
    } cases[] = {
        {"255 0 0 red", {0, 0, 63}, "red"},
        {"255\t0\t0\tred", {0, 0, 63}, "red"},
        {"\t 255 250  250   snow", {62, 62, 63}, "snow"},
        {"  1   2   3   dark  sea green ", {0, 0, 0}, "dark  sea green"},
        {"4 8 12 x", {3, 2, 1}, "x"},
        {"0 0 0 a name that runs well past twenty-two", {0, 0, 0}, "a name that runs wel"},
    };
    for (const Case& c : cases) {
        const auto entry = parse(c.line);
        ASSERT_TRUE(entry) << c.line;
        EXPECT_EQ(entry->colour, c.colour) << c.line;
        std::string name(entry->name.begin(), entry->name.end());
        // The name field is 22 bytes wide, but a name fills at most its first 20, so only those
        // are compared, without the padding.
        EXPECT_EQ(name.size(), 22u);
        name = name.substr(0, 20);
        name.erase(name.find_last_not_of(' ') + 1);
        EXPECT_EQ(name, c.name) << c.line;
    }
}

// Each line breaks one rule: a value or the name is missing, a value lies outside 0 to 255, or a
// number has other characters in it, as 12a and 1e9 do.
TEST(ListEntry, RefusesLinesWithoutThreeValuesAndAName) {
    for (const char* line :
         {"", "   ", "255 0 0", "255 0 0   ", "255 0 red", "red 255 0 0", "256 0 0 too much",
          "0 -1 0 below", "12a 0 0 x", "0 0 1e9 x", "! comment line"}) {
        EXPECT_FALSE(parse(line)) << line;
    }
}

class ListView : public MixerSession {
  protected:
    // Lines "n n n colourN" for n = 1 to count.
    static std::string numbered(int count) {
        std::string s;
        for (int n = 1; n <= count; ++n) {
            // Four times n, so that the palette level after the division by 4 is n again and a
            // row's colour tells which line it shows.
            const std::string v = std::to_string(4 * n);
            s += v + " " + v + " " + v + "  colour" + std::to_string(n) + "\r\n";
        }
        return s;
    }
    static std::vector<std::string> names(const Screen& s) {
        std::vector<std::string> out;
        for (int p = 0; p < 8; ++p) out.push_back(table_name(s, p));
        return out;
    }
};

// The table shows a colour as blue, green, red in hex, so pure red reads 00003F. The first three
// rows take palette entries 5 to 7, and a swatch is 32 cells drawn with its entry's number as
// attribute. The empty line in the list gives no row.
TEST_F(ListView, ShowsNamesValuesAndSwatches) {
    write_list("255 0 0  red\r\n\r\n0\t255\t0\tlime green\r\n0 0 255  blue\r\n");
    keys({kF4});
    shot();
    keys({kEsc});
    shot();
    EXPECT_EQ(run(), 0);
    const Screen& s = screen(0);
    EXPECT_EQ(table_name(s, 0), "red");
    EXPECT_EQ(table_hex(s, 0), "00003F");
    EXPECT_EQ(table_name(s, 1), "lime green");
    EXPECT_EQ(table_hex(s, 1), "003F00");
    EXPECT_EQ(table_name(s, 2), "blue");
    EXPECT_EQ(table_hex(s, 2), "3F0000");
    EXPECT_EQ(seen(0).dac[5], rgb(63, 0, 0));
    EXPECT_EQ(seen(0).dac[6], rgb(0, 63, 0));
    EXPECT_EQ(seen(0).dac[7], rgb(0, 0, 63));
    EXPECT_EQ(s.attrs[12].substr(42, 32), std::string(32, '\x05'));
    // Rows below the list stay as they were.
    EXPECT_EQ(table_hex(s, 3), "      ");
    EXPECT_EQ(seen(0).dac[8], rgb(0, 0, 0));
    EXPECT_EQ(marked_rows(s, 13, 20), std::vector<int>{13});
    EXPECT_EQ(s.rows[12].substr(2, 12), "\x18/\x19 =>Up/Dn ");
    EXPECT_EQ(s.rows[13].substr(2, 12), "F3  =>Quit  ");
    EXPECT_EQ(s.rows[15].substr(2, 29), "Viewing ..." + std::string(18, ' '));
    EXPECT_EQ(s.rows[16].substr(2, 29), " RGB.TXT" + std::string(21, ' '));
    // Leaving puts the main page back.
    const Screen& back = screen(1);
    EXPECT_EQ(back.rows[12].substr(2, 29), "\x18/\x19      =>Switch Base Color ");
    EXPECT_EQ(back.rows[12].substr(30, 12), std::string(12, ' '));
    EXPECT_TRUE(marked_rows(back, 13, 20).empty());
    // Leaving the view must also set the eight entries used by the swatches back to black.
    for (int e = 5; e <= 12; ++e) EXPECT_EQ(seen(1).dac[e], rgb(0, 0, 0)) << e;
}

// The Up at the first entry does nothing. Seven Downs take the mark from row 13 to row 20 with the
// window standing still, and only the eighth scrolls it. The way back is the same in reverse.
TEST_F(ListView, ScrollsOnlyPastTheEndsOfTheWindow) {
    write_list(numbered(20));
    keys({kF4, kUp});
    shot();
    repeat(kDown, 7);
    shot();
    keys({kDown});
    shot();
    repeat(kUp, 7);
    shot();
    keys({kUp});
    shot();
    run();
    const std::vector<std::string> lines_1_to_8 = {"colour1", "colour2", "colour3", "colour4",
                                                   "colour5", "colour6", "colour7", "colour8"};
    EXPECT_EQ(names(screen(0)), lines_1_to_8);
    EXPECT_EQ(marked_rows(screen(0), 13, 20), std::vector<int>{13});
    EXPECT_EQ(names(screen(1)), lines_1_to_8);
    EXPECT_EQ(marked_rows(screen(1), 13, 20), std::vector<int>{20});

    // Lines 2 to 9; the new row takes the entry that left at the top.
    const Screen& down = screen(2);
    EXPECT_EQ(names(down), (std::vector<std::string>{"colour2", "colour3", "colour4", "colour5",
                                                     "colour6", "colour7", "colour8", "colour9"}));
    EXPECT_EQ(table_hex(down, 7), "090909");
    EXPECT_EQ(marked_rows(down, 13, 20), std::vector<int>{20});
    EXPECT_EQ(down.attrs[19].substr(42, 32), std::string(32, '\x05'));
    EXPECT_EQ(down.attrs[12].substr(42, 32), std::string(32, '\x06'));
    EXPECT_EQ(down.rows[19].substr(42, 32), std::string(32, '\xDB'));
    EXPECT_EQ(seen(2).dac[5], rgb(9, 9, 9));
    EXPECT_EQ(seen(2).dac[6], rgb(2, 2, 2));

    EXPECT_EQ(names(screen(3)), names(down));
    EXPECT_EQ(marked_rows(screen(3), 13, 20), std::vector<int>{13});
    const Screen& up = screen(4);
    EXPECT_EQ(names(up), lines_1_to_8);
    EXPECT_EQ(up.attrs[12].substr(42, 32), std::string(32, '\x05'));
    EXPECT_EQ(seen(4).dac[5], rgb(1, 1, 1));
}

// With nine lines and eight rows one scroll is possible, on the eighth Down. The four Downs after
// it must change nothing.
TEST_F(ListView, StopsAtTheLastLine) {
    write_list(numbered(9));
    keys({kF4});
    repeat(kDown, 12);
    shot();
    run();
    EXPECT_EQ(table_name(screen(0), 0), "colour2");
    EXPECT_EQ(table_name(screen(0), 7), "colour9");
}

// The second line has only two values. Reading stops there instead of skipping it, so the valid
// blue line after it isn't shown either.
TEST_F(ListView, MalformedLineEndsTheReading) {
    write_list("255 0 0 red\r\n0 255 green\r\n0 0 255 blue\r\n");
    keys({kF4});
    shot();
    run();
    EXPECT_EQ(table_name(screen(0), 0), "red");
    EXPECT_EQ(table_name(screen(0), 1), "");
    EXPECT_EQ(table_name(screen(0), 2), "");
}

// Walks the list with Down from the first entry to beyond the last, then
// back with Up, and gives the selected entry's name at every step.
class ListWalk : public ListView {
  protected:
    // Takes one shot at the start and one after each key, 2 * steps + 1 in all. Shot i up to steps
    // follows i Downs, and the later ones follow the Ups, so the result can be split at index
    // steps.
    std::vector<std::string> walk(const std::string& list, int steps) {
        write_list(list);
        keys({kF4});
        shot();
        for (int i = 0; i < steps; ++i) {
            keys({kDown});
            shot();
        }
        for (int i = 0; i < steps; ++i) {
            keys({kUp});
            shot();
        }
        keys({kEsc});
        EXPECT_EQ(run(), 0);
        std::vector<std::string> out;
        for (int i = 0; i <= 2 * steps; ++i) {
            const std::vector<int> marked = marked_rows(screen(i), 13, 20);
            // Exactly one row may be marked. Anything else gives "?", which matches no name and
            // makes the comparison fail. The rows 13 to 20 become table places 0 to 7.
            out.push_back(marked.size() == 1 ? table_name(screen(i), marked[0] - 13) : "?");
        }
        return out;
    }
};

// Line feeds alone must separate entries just as CR LF does. Eleven Downs reach the last of twelve
// entries and eleven Ups return to the first.
TEST_F(ListWalk, AListWithLfLineEndsGoesEntryByEntry) {
    std::string list;
    std::vector<std::string> names;
    for (int n = 1; n <= 12; ++n) {
        list += std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n) + " colour " +
                std::to_string(n) + "\n";
        names.push_back("colour " + std::to_string(n));
    }
    const std::vector<std::string> got = walk(list, 11);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 12), names);
    EXPECT_EQ(got.back(), "colour 1");
}

TEST_F(ListWalk, AnX11ListFromItsFirstEntryToItsLast) {
    // Opened in binary mode so that the line ends reach the mixer as they stand in the file.
    std::ifstream in(QEL_SOURCE_DIR "/tests/colourmixer/x11_rgb.txt", std::ios::binary);
    const std::string list{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(list.empty());
    const std::vector<std::string> names = {
        "snow",      "ghost white",     "white smoke",     "black",     "gray",   "light grey",
        "navy blue", "cornflower blue", "dark slate blue", "SlateBlue", "yellow", "light green"};
    // Two more than the 11 moves that twelve entries need, so the walk also presses against both
    // ends.
    const int steps = 14;
    const std::vector<std::string> got = walk(list, steps);
    // Down: every entry once, comments and the empty line passed over, and
    // the last entry held.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 12), names);
    EXPECT_EQ(got[steps], "light green");
    // Up: every entry once more, back to the first.
    std::vector<std::string> back(got.begin() + steps, got.end());
    // The upward half has 15 shots: twelve names in reverse order, then the first one again for
    // the Ups that find no earlier entry.
    std::vector<std::string> want(names.rbegin(), names.rend());
    while (want.size() < back.size()) want.push_back("snow");
    EXPECT_EQ(back, want);
}

// Without a list F4 must change nothing on the page. The Right key afterwards raises the colour to
// 010000, which shows that keys still go to the main page.
TEST_F(ListView, MissingListLeavesTheMainPage) {
    shot();
    keys({kF4});
    shot();
    keys({kRight});
    shot();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(screen(1).rows, screen(0).rows);
    EXPECT_EQ(hex(screen(2)), "010000");
    EXPECT_EQ(supplied_escapes, 1);
}

class BadList : public MixerSession, public testing::WithParamInterface<std::string> {};

// Whatever the file holds, moving ten entries down and up must end, and Esc must bring back the
// main page with the swatch entries black again. The number of entries read is left open.
TEST_P(BadList, NeitherCrashesNorSticks) {
    write_list(GetParam());
    keys({kF4});
    repeat(kDown, 10);
    repeat(kUp, 10);
    keys({kEsc});
    shot();
    EXPECT_EQ(run(), 0);
    const Screen& s = screen(0);
    EXPECT_EQ(s.rows[12].substr(2, 29), "\x18/\x19      =>Switch Base Color ");
    for (int e = 5; e <= 12; ++e) EXPECT_EQ(seen(0).dac[e], rgb(0, 0, 0)) << e;
    EXPECT_EQ(supplied_escapes, 1);
}

// 37 is odd, so its multiples run through all 256 byte values in every 256 steps, line ends and
// the 1A byte included. The bytes are the same in each run, so a failure can be repeated.
std::string binary_bytes() {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += static_cast<char>((i * 37) & 0xFF);
    return bytes;
}

// Besides the mixed bytes these are an empty file, bare line feeds, a value above 255, a number of
// 200 digits that fits no integer type, a lone 1A, which DOS takes as the end of a text, and empty
// lines only.
INSTANTIATE_TEST_SUITE_P(
    Files, BadList,
    testing::Values(std::string(), binary_bytes(),
                    std::string("255 0 0 red\n0 255 0 green\n"),  // bare line feeds: records
                    std::string("300 0 0 red\r\n"), std::string(200, '7') + " 0 0 long\r\n",
                    std::string("\x1A"), std::string("\r\n\r\n\r\n")));

}  // namespace
}  // namespace mixer_test
