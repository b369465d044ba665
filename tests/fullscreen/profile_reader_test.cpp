/*
 * Tests the reading of profile files, text files of one-letter option lines that set colours,
 * keys, mouse and other screen settings. The fixture makes a temporary drive, fills the shared
 * screen state with values that stand out, and captures console output. A test writes profile
 * lines, has them read through profile_call and compares the state or the key remap table, where a
 * marker still in place shows that a line was ignored. The profile name, the environment, the
 * state and the remap table outlive a read, so they are reset around each test.
 */
#include "fullscreen/profile_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fullscreen/key_input.h"
#include "fullscreen/screen_state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/host/script_backend.h"
#include "support/temp_drive.h"

namespace {

// The name sits in a field of fixed size padded with blanks. For a blank field find_last_not_of
// gives npos, and npos + 1 wraps to 0, so the result is an empty string.
std::string editor_name(const fullscreen::ScreenState& s) {
    std::string name(s.editor_name.begin(), s.editor_name.end());
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

// Function 0 sets the name that later reads use, and it stays set until the next such call. A
// length of 0 takes it back. The copy does not check the size, so the name must fit the field of
// the call.
void name_profile(const std::string& name) {
    fullscreen::ProfileCall call;
    call.function = 0;
    call.length = static_cast<std::int16_t>(name.size());
    std::copy(name.begin(), name.end(), call.name.begin());
    fullscreen::profile_call(call);
}

// A fresh folder as drive A:, a screen state with recognisable settings, an
// empty remap table, console output captured and standard input scripted.
class Profile : public ::testing::Test {
  protected:
    void SetUp() override {
        // Variables from the shell that runs the tests would otherwise send the search to some
        // other profile.
        unsetenv("FS_PROFILE");
        unsetenv("FS.PROFILE");
        name_profile("");

        // The copy has to be taken before the markers go in, because TearDown puts it back for the
        // tests that follow.
        saved_state_ = fullscreen::screen_state();
        fullscreen::ScreenState& s = state();
        s.variant = fullscreen::Variant::qel;
        // The markers, here 0x99 and below mostly 9, differ from what the option lines of the
        // tests set, so an untouched field can be told from one that was written.
        s.colour_table.fill(0x99);
        s.colour_count = 5;
        s.cursor_type = 4;
        s.output_mode = 9;
        s.directory_setting = 9;
        s.mouse_wanted = 9;
        s.beep = 9;
        s.frame_setting = 9;
        s.utf8_files = 9;
        s.mouse.double_click_ms = 999;
        s.palette = fullscreen::default_palette();
        fullscreen::remap_clear();

        auto backend = std::make_unique<platform::host::ScriptBackend>();
        // The plain pointer is kept for scripting input, since ownership goes to the platform
        // layer on the next line.
        backend_ = backend.get();
        platform::host::set_backend(std::move(backend));
        platform::console::set_sink(
            [this](std::span<const unsigned char> b) { console_.append(b.begin(), b.end()); });
    }

    void TearDown() override {
        // The sink refers to this fixture object, so it must be gone before the object is
        // destroyed.
        platform::console::set_sink({});
        platform::host::set_backend(nullptr);
        platform::clock::use_virtual(false);
        fullscreen::remap_clear();
        fullscreen::screen_state() = saved_state_;
        name_profile("");
        unsetenv("FS_PROFILE");
    }

    static fullscreen::ScreenState& state() { return fullscreen::screen_state(); }

    void write(const std::string& rel, const std::vector<std::string>& lines) const {
        // Binary mode with CR LF written out gives the same bytes on any host.
        std::ofstream out(drive_.host(rel), std::ios::binary);
        for (const std::string& line : lines) out << line << "\r\n";
    }

    static void read_profile() {
        fullscreen::ProfileCall call;
        call.function = 1;
        // The call returns 0 for a missing profile too, so this check does not show that a file
        // was read.
        EXPECT_EQ(fullscreen::profile_call(call), 0);
    }

    // Writes the default profile and reads it.
    void read(const std::vector<std::string>& lines) const {
        // The default name, which is looked for when no name is set and the environment names
        // none.
        write("fscreen.fsp", lines);
        read_profile();
    }

    qel_test::TempDrive drive_{"qel_profile"};
    fullscreen::ScreenState saved_state_;
    platform::host::ScriptBackend* backend_ = nullptr;
    std::string console_;
};

TEST_F(Profile, WithoutAProfileTheDefaultsStandButTheColourCountIsCleared) {
    const fullscreen::ScreenState before = state();
    read_profile();
    const fullscreen::ScreenState& s = state();
    // The read clears the count from 5 to 0 even though no file turns up, while the table itself
    // keeps its entries.
    EXPECT_EQ(s.colour_count, 0);
    EXPECT_EQ(s.colour_table, before.colour_table);
    EXPECT_EQ(s.cursor_type, 4);
    EXPECT_EQ(s.output_mode, 9);
    EXPECT_EQ(s.mouse.double_click_ms, 999);
    EXPECT_EQ(s.editor_name, before.editor_name);
    // The lookup hands back the word itself when nothing is remapped, so callers need no separate
    // test.
    EXPECT_EQ(fullscreen::remap_lookup(0x3B00), 0x3B00);
}

TEST_F(Profile, ColourPairsFillTheTableFromEntryZero) {
    struct Case {
        std::string line;
        std::vector<fullscreen::Byte> entries;
    };
    // The first number of a pair becomes the high four bits and the second the low four: 1,14
    // gives 0x1E and 7,0 gives 0x70. An empty number between commas counts as 0, so ",3" after a
    // pair gives 0x03. The long line holds eleven pairs and fills ten entries; the last pair, 3,3,
    // is dropped.
    const Case cases[] = {
        {"A=1,14,7,0", {0x1E, 0x70}},
        {"a = 1 , 14", {0x1E}},
        {"A=1,14,7", {0x1E}},  // a pair without its second number ends the line
        {"A=1,14,7,", {0x1E}},
        {"A=1,14,,3", {0x1E, 0x03}},
        {"A=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,0,1,1,2,2,3,3",
         {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22}},
    };
    for (const Case& c : cases) {
        state().colour_table.fill(0x99);
        read({c.line});
        std::array<fullscreen::Byte, fullscreen::kColourEntries> expected;
        // Entries behind the last pair must keep their old value, so the expected table begins as
        // markers and takes the pairs from the front.
        expected.fill(0x99);
        std::copy(c.entries.begin(), c.entries.end(), expected.begin());
        EXPECT_EQ(state().colour_table, expected) << c.line;
        EXPECT_EQ(state().colour_count, static_cast<int>(c.entries.size())) << c.line;
    }
}

TEST_F(Profile, OneValueOptions) {
    using Field = std::function<int(const fullscreen::ScreenState&)>;
    // The accessors bring fields of different types to int, so one table can cover them.
    const Field cursor = [](const fullscreen::ScreenState& s) { return s.cursor_type; };
    const Field output = [](const fullscreen::ScreenState& s) { return s.output_mode; };
    const Field directory = [](const fullscreen::ScreenState& s) { return s.directory_setting; };
    const Field mouse = [](const fullscreen::ScreenState& s) { return s.mouse_wanted; };
    const Field beep = [](const fullscreen::ScreenState& s) { return s.beep; };
    const Field frame = [](const fullscreen::ScreenState& s) { return s.frame_setting; };
    const Field click = [](const fullscreen::ScreenState& s) { return s.mouse.double_click_ms; };
    const Field utf8 = [](const fullscreen::ScreenState& s) { return s.utf8_files; };
    struct Case {
        std::string line;
        Field field;
        int expected;
    };
    // The first letter of the value decides, in either case and after blanks, and an unknown
    // letter leaves the setting alone. T differs: digits are read up to the first other character,
    // so "300 MS" gives 300, but a value above the range, a negative one or no number at all sets
    // 250 rather than keeping the 999 of the fixture.
    const Case cases[] = {
        {"C=U", cursor, 1},     {"C=BLOCK", cursor, 2},  {"C=SOFT", cursor, 3},
        {"c=s", cursor, 3},     {"C=   B", cursor, 2},   {"C=X", cursor, 4},
        {"C=", cursor, 4},      {"CS", cursor, 4},  // without "=" the value is the line
        {"O=B", output, 1},     {"O=V", output, 2},      {"O=X", output, 9},
        {"D=R", directory, 0},  {"D=C", directory, 1},   {"M=Y", mouse, 1},
        {"M=N", mouse, 0},      {"B=Y", beep, 1},        {"B=N", beep, 0},
        {"B=", beep, 9},        {"F=C", frame, 1},       {"F=B", frame, 2},
        {"T=0", click, 0},      {"T=1024", click, 1024}, {"T=300 MS", click, 300},
        {"T=2000", click, 250}, {"T=-1", click, 250},    {"T=FAST", click, 250},
        {"T=", click, 250},     {"U=Y", utf8, 1},        {"u = n", utf8, 0},
        {"U=X", utf8, 9},
    };
    const fullscreen::ScreenState preset = state();
    for (const Case& c : cases) {
        // The whole state goes back to the markers, or a value from the line before could pass for
        // the result of this one.
        state() = preset;
        read({c.line});
        EXPECT_EQ(c.field(state()), c.expected) << c.line;
    }
}

TEST_F(Profile, KeyLinesRemapAndTheLaterLineWins) {
    read({"K=003B  1B01", "K=0044  0D1C", "K=0044--1B01", "K=0G3C..20"});
    EXPECT_EQ(fullscreen::remap_lookup(0x3B00), 0x011B);  // F1 comes back as Esc
    EXPECT_EQ(fullscreen::remap_lookup(0x4400), 0x011B);
    EXPECT_EQ(fullscreen::remap_lookup(0x3C00),
              0x0020);  // non-digits and missing digits count as 0
    EXPECT_EQ(fullscreen::remap_lookup(0x3B00 + 35), 0x3B00 + 35);  // same chain, not remapped
    EXPECT_EQ(console_, "");
}

// rxvt-unicode sends Shift-F1 and Shift-F2 as F11 and F12; the line the
// sample profile offers it, without its '#', makes that F12 QEL's Shift-F2.
TEST_F(Profile, TheSampleLineForRxvtUnicodeMakesF12ShiftF2) {
    std::ifstream sample(QEL_SOURCE_DIR "/data/sample.fsp", std::ios::binary);
    std::string line, offered;
    while (std::getline(sample, line)) {
        // Takes the text between "# " and the CR, because the file is read in binary and getline
        // leaves the CR in place.
        if (line.starts_with("# K=0086")) offered = line.substr(2, line.find('\r') - 2);
    }
    // Pins the wording in the sample file, so a change to that line is noticed here and not just
    // through the lookups.
    ASSERT_EQ(offered, "K=0086  0055");
    read({offered});
    EXPECT_EQ(fullscreen::remap_lookup(0x8600), 0x5500);
    EXPECT_EQ(fullscreen::remap_lookup(0x8500), 0x8500);  // F11 keeps working as Enter
    EXPECT_EQ(fullscreen::remap_lookup(0x5500), 0x5500);
    EXPECT_EQ(console_, "");
}

TEST_F(Profile, TheTwentyFirstKeyIsRefusedWithAMessageAndAKey) {
    std::vector<std::string> lines;
    // The lines cover scan codes 0x10 to 0x25. The table is full with the 20th, 0x23, so 0x24 and
    // 0x25 are refused.
    for (int i = 0; i < 22; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "K=00%02X  1B01", 0x10 + i);
        lines.push_back(line);
    }
    // Each refusal prints the message and waits for a key. Two keys are queued for the two refused
    // lines, and the 'x' must be left over; a reader that took more or fewer would show at
    // read_byte.
    backend_->input_byte('\r');
    backend_->input_byte('\r');
    backend_->input_byte('x');
    read(lines);
    // DOS text: each line ends with CR LF, so the messages do not step
    // down the screen as a staircase.
    const std::string message = "Number of remappable keys exceeded! (max= 20)\r\n";
    EXPECT_EQ(console_, message + message);
    EXPECT_EQ(platform::console::read_byte(), 'x');       // one key per refused line
    EXPECT_EQ(fullscreen::remap_lookup(0x2300), 0x011B);  // the 20th
    EXPECT_EQ(fullscreen::remap_lookup(0x2400), 0x2400);  // the 21st
    EXPECT_EQ(fullscreen::remap_lookup(0x2500), 0x2500);
}

TEST_F(Profile, PaletteLinesSetSixBitBlueGreenRed) {
    // The digits come in the order blue, green, red, and the low six bits of a byte count: FF8001
    // gives blue 63, green 0 and red 1, where a clamp would have made 80 into 63. Missing digits
    // count as 0. Numbers outside 0 to 15, and a line without a value, must change nothing.
    read({"P=1,3F0000", "P=2,FF8001", "P= 3 ,0A", "P=16,3F3F3F", "P=-1,3F3F3F", "P=4"});
    const auto& p = state().palette;
    const auto& d = fullscreen::default_palette();
    EXPECT_EQ((std::array{p[1].red, p[1].green, p[1].blue}),
              (std::array<fullscreen::Byte, 3>{0, 0, 63}));
    EXPECT_EQ((std::array{p[2].red, p[2].green, p[2].blue}),
              (std::array<fullscreen::Byte, 3>{1, 0, 63}));
    EXPECT_EQ((std::array{p[3].red, p[3].green, p[3].blue}),
              (std::array<fullscreen::Byte, 3>{0, 0, 10}));
    EXPECT_EQ(p[0].red, d[0].red);
    EXPECT_EQ(p[4].red, d[4].red);
    EXPECT_EQ(p[15].blue, d[15].blue);
}

TEST_F(Profile, EditorNameIsTheRestOfTheLineUpperCased) {
    read({"E=myed /x"});
    EXPECT_EQ(editor_name(state()), "MYED /X");
    // The rest of the field is filled with blanks, which editor_name relies on to find the end.
    EXPECT_EQ(state().editor_name.back(), ' ');
}

TEST_F(Profile, ALineLongerThan80StopsTheReading) {
    // The second line is 80 characters long and still counts. The third has 81, so neither it nor
    // the good line behind it takes effect.
    read({"C=B", "E=" + std::string(78, 'L'), "O=B" + std::string(78, ' '), "B=Y"});
    EXPECT_EQ(state().cursor_type, 2);
    EXPECT_EQ(editor_name(state()), std::string(78, 'L'));  // 80 characters still count
    EXPECT_EQ(state().output_mode, 9);
    EXPECT_EQ(state().beep, 9);
}

TEST_F(Profile, CommentsAndEmptyLinesAreSkipped) {
    // An option letter has to stand in the first column, so " C=B" is passed over like a comment
    // and the cursor type stays at 4. Skipped lines do not end the reading, as the last line still
    // sets the output mode.
    read({"; colours for the night", "", "X=1", " C=B", "=B", "O=B"});
    EXPECT_EQ(state().cursor_type, 4);
    EXPECT_EQ(state().output_mode, 1);
}

TEST_F(Profile, EachProgramKnowsItsOwnLetters) {
    struct Case {
        fullscreen::Variant variant;
        int beep, mouse, output;
    };
    // A 9 means that the program leaves that letter alone: qelmix passes over B, and qelatr passes
    // over both B and M.
    const Case cases[] = {
        {fullscreen::Variant::qel, 1, 1, 1},
        {fullscreen::Variant::jorkey, 1, 1, 1},
        {fullscreen::Variant::qelmix, 9, 1, 1},
        {fullscreen::Variant::qelatr, 9, 9, 1},
    };
    const fullscreen::ScreenState preset = state();
    for (const Case& c : cases) {
        state() = preset;
        state().variant = c.variant;
        read({"B=Y", "M=Y", "O=B"});
        EXPECT_EQ(state().beep, c.beep);
        EXPECT_EQ(state().mouse_wanted, c.mouse);
        EXPECT_EQ(state().output_mode, c.output);
    }
}

TEST_F(Profile, TheNamedProfileWinsThenTheEnvironmentThenTheDefault) {
    write("fscreen.fsp", {"C=U"});
    write("env.fsp", {"C=B"});
    write("named.fsp", {"C=S"});
    read_profile();
    EXPECT_EQ(state().cursor_type, 1);

    setenv("FS_PROFILE", "env.fsp", 1);  // FS.PROFILE as a shell can set it
    read_profile();
    EXPECT_EQ(state().cursor_type, 2);

    name_profile("named.fsp");
    read_profile();
    EXPECT_EQ(state().cursor_type, 3);

    // A named profile that is missing leaves the settings alone.
    name_profile("gone.fsp");
    // Both env.fsp and fscreen.fsp are still there and would set 2 or 1. The 4 that stays shows
    // that a missing named profile does not fall back to them.
    state().cursor_type = 4;
    read_profile();
    EXPECT_EQ(state().cursor_type, 4);
}

// A profile that is a FIFO is no file: it is passed over, nothing waits for
// a writer, and QEL's own search goes on to the program's folder.
TEST_F(Profile, AFifoIsNoProfileAndNothingWaitsOnIt) {
    ASSERT_EQ(mkfifo(drive_.host("named.fsp").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(drive_.host("QEL.FSP").c_str(), 0644), 0);
    // SIGALRM ends the process by default, so a blocked open fails the run instead of hanging it.
    // The alarm covers both reads and is cancelled once they are done.
    alarm(20);  // an open that blocks ends the test here
    name_profile("named.fsp");
    state().cursor_type = 4;
    read_profile();
    EXPECT_EQ(state().cursor_type, 4);
    std::array<fullscreen::Byte, 81> name;
    name.fill(' ');
    const int len = fullscreen::find_own_profile(name);
    alarm(0);
    // A negative length is treated as 0, so found is then empty and the range stays valid.
    const std::string found(name.begin(), name.begin() + std::max(len, 0));
    // Whatever else the search finds depends on the folder of the program, so the check rules out
    // the FIFO and nothing more.
    EXPECT_NE(found, "QEL.FSP");
}

}  // namespace
