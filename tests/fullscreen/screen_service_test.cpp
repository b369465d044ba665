/*
 * Calls the screen service by its numeric codes and checks the outcome in three places: the result
 * and the answer arguments, the video adapter, and the global screen state. Input and the bell
 * come from a script back end that a fixture installs, along with a fresh adapter and state,
 * before a test runs. A test then starts the screen with code 9 and makes its calls in sequence,
 * since cursor, colour and page carry over from one call to the next. Two derived fixtures build
 * on this: one runs a named function and its numeric code on the same scene and compares the
 * traces, the other writes a temporary profile and starts from it.
 */
#include "fullscreen/screen_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "fullscreen/key_input.h"
#include "fullscreen/profile_reader.h"
#include "fullscreen/screen_state.h"
#include "platform/clock.h"
#include "platform/disk.h"
#include "platform/host/script_backend.h"
#include "platform/video.h"
#include "support/script_screen.h"

namespace video = platform::video;
namespace host = platform::host;
namespace fs = std::filesystem;
using fullscreen::Byte;
using fullscreen::screen_call;

namespace {

// The state is one global object, so a value such as beep = 1 set in one test would otherwise
// still be there in the next.
void fresh_state() {
    fullscreen::screen_state() = fullscreen::initial_screen_state();
}

// A fresh adapter, keyboard and mouse, the script back end, and the screen
// started without a profile.
class ScreenService : public ::testing::Test {
  protected:
    void SetUp() override {
        // Replaces the back end and the devices first; the tests that need a special cursor shape
        // or palette set it after this and before start().
        script_ = qel_test::reset_with_script();
        // A test that asks for more input than it scripted fails with this exception instead of
        // waiting for a key.
        script_->on_exhausted([] { throw std::runtime_error("script ran out"); });
        fresh_state();
    }

    // The back end and the clock are process-wide settings, so both are put back for whatever runs
    // next.
    void TearDown() override {
        host::set_backend(nullptr);
        platform::clock::use_virtual(false);
    }

    // With 1, 2, 3 the start skips the profile. With no arguments, as in start_with_profile, or
    // with three zeros, it reads one.
    void start() { screen_call(9, 1, 2, 3); }

    // Characters of the active page from row, col (1-based).
    static std::string text_at(int row, int col, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            // The service counts rows and columns from 1 and the video module from 0, hence the
            // two subtractions. The column simply runs on, so a stretch must end within its row.
            s += static_cast<char>(video::char_at(video::active_page(), row - 1, col - 1 + i));
        }
        return s;
    }
    static Byte attr_at(int row, int col) {
        return video::attr_at(video::active_page(), row - 1, col - 1);
    }
    // Places the cursor without changing its type (the final 0), then writes the whole string in
    // the current colour. The text is taken by value because the buffer argument needs writable
    // bytes, and in() is there because a plain int variable is refused as an argument.
    static void write(int row, int col, std::string text) {
        screen_call(3, fullscreen::in(row), fullscreen::in(col), 0);
        screen_call(4, fullscreen::Buf(reinterpret_cast<Byte*>(text.data()), text.size()), 0,
                    static_cast<int>(text.size()));
    }
    // Code 18 answers with the row, column and type in 16-bit words; the type is dropped here. The
    // pair is 1-based, like the arguments of code 3.
    static std::pair<int, int> cursor() {
        std::int16_t row = 0, col = 0, type = 0;
        screen_call(18, row, col, type);
        return {row, col};
    }

    // Set anew by each SetUp and not deleted here.
    host::ScriptBackend* script_ = nullptr;
};

// Only a 16-bit word takes an answer back; an int variable, which would
// lose it silently, does not compile as an argument.
static_assert(std::is_constructible_v<fullscreen::Arg, std::int16_t&>);
// A plain value is fine as input, since nothing can be written back to it.
static_assert(std::is_constructible_v<fullscreen::Arg, int>);
static_assert(!std::is_constructible_v<fullscreen::Arg, int&>);
static_assert(!std::is_constructible_v<fullscreen::Arg, long&>);

TEST_F(ScreenService, StartSetsUpTheColourDisplay) {
    video::set_cursor_shape({6, 7});
    start();
    const fullscreen::ScreenState& s = fullscreen::screen_state();
    EXPECT_EQ(script_->starts(), 1);
    EXPECT_EQ(s.colour, 1);
    EXPECT_EQ(s.cell_height, 8);
    // An entry packs the background in the high half and the foreground in the low half: 0x70 is
    // background 7, foreground 0.
    EXPECT_EQ(s.colour_table,
              (std::array<Byte, 10>{0x07, 0x0F, 0x70, 0xF0, 0x00, 0x70, 0xF0, 0x07, 0x0F, 0x77}));
    // With blinking off, the top bit of an attribute selects a bright background, which entries
    // such as 0xF0 rely on.
    EXPECT_FALSE(video::blink());
    EXPECT_EQ(video::palette_register(16), 1);
    EXPECT_TRUE(video::cursor_shape().hidden());  // the software cursor
    EXPECT_EQ(s.saved_cursor_start, 6);

    // Preset to -1 so that an answer of 0, as for the count of colours without a profile, shows
    // that it was really written.
    std::int16_t colour = -1, count = -1, code = -1;
    screen_call(8, colour, count, code);
    EXPECT_EQ(colour, 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(code, 8);
}

TEST_F(ScreenService, MonochromeDisplayUsesItsOwnDefaultsAndCellHeight) {
    // The variable has to be set before the adapter is reset, which picks the display kind. It is
    // removed at once so that later tests get the colour display again.
    setenv("QEL_DISPLAY", "mono", 1);
    video::reset();
    unsetenv("QEL_DISPLAY");
    start();
    const fullscreen::ScreenState& s = fullscreen::screen_state();
    EXPECT_EQ(s.colour, 0);
    EXPECT_EQ(s.colour_table[1], 0x0A);
    EXPECT_EQ(s.colour_table[3], 0x70);
    screen_call(3, 0, 0, 1);
    EXPECT_EQ(video::cursor_shape().start, 12);
    EXPECT_EQ(video::cursor_shape().end, 13);
    std::int16_t segment = 0, desqview = -1;
    screen_call(31, 7, segment, desqview);
    // The answer word is signed, so 0xB000 arrives as a negative number and has to be cast before
    // the comparison.
    EXPECT_EQ(static_cast<std::uint16_t>(segment), 0xB000);
}

// Code 3 does two jobs in one call: a row above 0 moves the cursor, a type above 0 selects a shape
// and returns the type before it. The first change returns 3, the type that the start left set.
TEST_F(ScreenService, CursorCallMovesAndChangesTypeSeparately) {
    start();
    EXPECT_EQ(screen_call(3, 5, 10, 0), 0);
    EXPECT_EQ(cursor(), std::make_pair(5, 10));

    // Row 0: only the type changes; the previous type comes back.
    EXPECT_EQ(screen_call(3, 0, 7, 2), 3);
    // The column 7 was ignored along with row 0.
    EXPECT_EQ(cursor(), std::make_pair(5, 10));
    EXPECT_EQ(video::cursor_shape().start, 0);
    EXPECT_EQ(video::cursor_shape().end, 7);

    // Type 0 returns 0 and keeps the type; an unknown type is reported but ignored.
    EXPECT_EQ(screen_call(3, 2, 3, 0), 0);
    EXPECT_EQ(cursor(), std::make_pair(2, 3));
    EXPECT_EQ(screen_call(3, 0, 0, 9), 2);
    // Still 2, so type 9 was not stored by the call before; this call then selects type 1, whose
    // shape is checked next.
    EXPECT_EQ(screen_call(3, 0, 0, 1), 2);
    EXPECT_EQ(video::cursor_shape().start, 6);
    EXPECT_EQ(video::cursor_shape().end, 7);
}

TEST_F(ScreenService, RoleFollowsTheModeBits) {
    start();
    // Entry n gets background n and foreground n + 1, so the attribute tells which entry was used:
    // entry 3 is 3 * 16 + 4 = 0x34.
    for (int entry = 0; entry < 5; ++entry)
        screen_call(12, fullscreen::in(entry), entry + 1, fullscreen::in(entry));
    struct Case {
        int bits, entry;
    };
    // Bit 8 selects entry 1, bit 2 entry 2, and both together (10) entry 3. Bit 4 has no effect
    // alone, but with bit 8 it selects entry 4, even when bit 2 is set as well (14). Bit 1 leaves
    // entry 0.
    for (const Case c : {Case{0, 0}, Case{4, 0}, Case{8, 1}, Case{2, 2}, Case{10, 3}, Case{12, 4},
                         Case{14, 4}, Case{1, 0}}) {
        std::string a = "a";
        screen_call(3, 1, 1, 0);
        screen_call(2, c.bits, fullscreen::Buf(reinterpret_cast<Byte*>(a.data()), 1), 1);
        EXPECT_EQ(attr_at(1, 1), c.entry * 16 + c.entry + 1) << "mode bits " << c.bits;
        // Code 15 gives back the bits as they were passed, not the entry: 12 and 14 both use entry
        // 4 but are reported as 12 and 14.
        std::int16_t bits = -1;
        screen_call(15, bits);
        EXPECT_EQ(bits, c.bits);
    }
}

TEST_F(ScreenService, BothOutputModesPutTheCursorAfterTheTextAndWrap) {
    start();
    for (int mode : {1, 2}) {
        // Clears the text of the first round, so that it cannot pass for the output of the second
        // mode.
        screen_call(0);
        // The first argument of code 25 is 1 to set the output mode and 0 to read it.
        screen_call(25, 1, fullscreen::in(mode));
        std::int16_t got = 0;
        screen_call(25, 0, got);
        EXPECT_EQ(got, mode);

        // Background 1 and foreground 14 make the attribute 0x1E that is checked after the wrap.
        screen_call(10, 1, 14);
        // Columns 79 and 80 take "ab", then the text goes on at the start of row 4, which leaves
        // the cursor in column 3.
        write(3, 79, "abcd");
        EXPECT_EQ(text_at(3, 79, 2), "ab");
        EXPECT_EQ(text_at(4, 1, 2), "cd");
        EXPECT_EQ(attr_at(4, 2), 0x1E);
        EXPECT_EQ(cursor(), std::make_pair(4, 3)) << "mode " << mode;

        // The last cell of the screen is as far as writing goes.
        write(25, 79, "xyz");
        // The z has no cell left and is dropped. The cursor stays on column 80 instead of moving
        // past the screen.
        EXPECT_EQ(text_at(25, 79, 2), "xy");
        EXPECT_EQ(cursor(), std::make_pair(25, 80));
        // A write running past the last cell must not spill into the page that follows.
        EXPECT_EQ(video::char_at(1, 0, 0), ' ') << "page 1 untouched";
    }
}

// The numbers after the field are a 0-based offset and a length. The cursor is placed once, so
// each write goes on where the one before ended, and the expected strings grow from left to right.
TEST_F(ScreenService, WriteTakesItsStretchFromTheField) {
    start();
    std::string text = "hello";
    const fullscreen::Buf field(reinterpret_cast<Byte*>(text.data()), text.size());
    screen_call(3, 1, 1, 0);
    // Offset 1, length 3 of "hello" is "ell".
    screen_call(4, field, 1, 3);
    EXPECT_EQ(text_at(1, 1, 4), "ell ");
    screen_call(4, field, 3, 40);  // clipped to the field
    EXPECT_EQ(text_at(1, 1, 7), "elllo  ");
    // Code 5 takes the one character at the offset, here the final "o", and writes it three times.
    // The row is then 8 characters long and the cursor is in column 9.
    screen_call(5, field, 4, 3);
    EXPECT_EQ(text_at(1, 1, 9), "ellloooo ");
    EXPECT_EQ(cursor(), std::make_pair(1, 9));
    // Style 2, piece 5 is the double horizontal line, written twice.
    screen_call(16, 2, 5, 2);
    EXPECT_EQ(text_at(1, 9, 2), "\xCD\xCD");
}

TEST_F(ScreenService, FrameSingleStyleWithAndWithoutFill) {
    start();
    // The background is wider than the frame, so the x in column 5 shows that nothing is drawn
    // past the right edge.
    for (int row = 1; row <= 3; ++row) write(row, 1, "xxxxxx");
    screen_call(3, 1, 1, 0);
    // Three rows by four columns from the cursor. Style 0 is single lines and 1 double, both
    // leaving the inside alone, so the x characters survive; 2 and 3 are the same lines with the
    // inside blanked.
    screen_call(17, 3, 4, 0);
    EXPECT_EQ(text_at(1, 1, 5),
              "\xDA\xC4\xC4\xBF"
              "x");
    EXPECT_EQ(text_at(2, 1, 5), "\xB3xx\xB3x");
    EXPECT_EQ(text_at(3, 1, 5), "\xC0\xC4\xC4\xD9x");
    // The cursor ends just after the lower right corner, not back where the frame began.
    EXPECT_EQ(cursor(), std::make_pair(3, 5));

    screen_call(3, 1, 1, 0);
    screen_call(17, 3, 4, 3);  // double lines, filled
    EXPECT_EQ(text_at(1, 1, 4), "\xC9\xCD\xCD\xBB");
    EXPECT_EQ(text_at(2, 1, 4), "\xBA  \xBA");
    EXPECT_EQ(text_at(3, 1, 4), "\xC8\xCD\xCD\xBC");

    std::int16_t ch = 0;
    // Code 24 hands over a box character without drawing it. Styles count from 1 here, unlike the
    // frame styles: 1 is single lines, and piece 11 is the crossing.
    screen_call(24, 1, 11, ch);
    EXPECT_EQ(ch, 0xC5);
}

TEST_F(ScreenService, ScrollStaysWithinTheWindowColumns) {
    start();
    // Each row is filled with its own digit, so a cell shows which row its content came from.
    for (int row = 1; row <= 4; ++row) write(row, 1, std::string(8, static_cast<char>('0' + row)));
    // Limits the next scroll to columns 3 to 5; the limit holds for that one scroll.
    screen_call(27, 3, 5);
    // Rows 1 to 3 move up by one. Row 3 gets blanks in the window, not the 4s from below, because
    // row 4 is outside the range.
    screen_call(14, 1, 3, 1);
    EXPECT_EQ(text_at(1, 1, 8), "11222111");
    EXPECT_EQ(text_at(2, 1, 8), "22333222");
    EXPECT_EQ(text_at(3, 1, 8), "33   333");
    EXPECT_EQ(text_at(4, 1, 8), "44444444");

    // The window is back to the full width: scrolling down moves whole rows.
    screen_call(14, 1, 2, -1);
    // A negative count moves down: the old row 1 is now in row 2, the old row 2 is gone, and row 1
    // is blank.
    EXPECT_EQ(text_at(1, 1, 8), "        ");
    EXPECT_EQ(text_at(2, 1, 8), "11222111");
    // Lines 0 clears.
    screen_call(14, 2, 2, 0);
    EXPECT_EQ(text_at(2, 1, 8), "        ");
    EXPECT_EQ(attr_at(2, 1), 0x07);
}

TEST_F(ScreenService, PagesInRangeOnly) {
    start();
    std::int16_t previous = -1;
    // The valid pages are 0 to 7. Outside them the call returns 1 and leaves both the page and the
    // answer word alone, which is why previous is still -1.
    EXPECT_EQ(screen_call(29, 8, previous), 1);
    EXPECT_EQ(previous, -1);
    EXPECT_EQ(screen_call(29, -1, previous), 1);
    EXPECT_EQ(screen_call(29, 3, previous), 0);
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(video::active_page(), 3);
    std::int16_t page = -1;
    screen_call(30, page);
    EXPECT_EQ(page, 3);
    // Writing follows the active page. The two checks after it name the page themselves instead of
    // using text_at, which would look at the active one.
    write(1, 1, "p3");
    EXPECT_EQ(video::char_at(3, 0, 0), 'p');
    EXPECT_EQ(video::char_at(0, 0, 0), ' ');
}

TEST_F(ScreenService, SettingsAndUnknownCodes) {
    start();
    std::array<Byte, 3> name{};
    // The name is cut or padded with blanks to the length asked for; it has no terminating zero,
    // so the strings are built from the whole array.
    EXPECT_EQ(screen_call(23, 5, name, 3), 0);
    EXPECT_EQ(std::string(name.begin(), name.end()), "vde");
    std::array<Byte, 6> wide{};
    screen_call(23, 5, wide, 6);
    EXPECT_EQ(std::string(wide.begin(), wide.end()), "vde   ");

    std::int16_t value = -1;
    screen_call(23, 1, value);
    EXPECT_EQ(value, 1);
    screen_call(23, 6, value);
    EXPECT_EQ(value, 1);
    // An unknown subcode of a known code gives -1, while an unknown code, as in the last two
    // checks, gives 0.
    EXPECT_EQ(screen_call(23, 8, value), -1);
    EXPECT_EQ(screen_call(22, 3), -1);
    EXPECT_EQ(screen_call(31, 9), -1);

    EXPECT_EQ(screen_call(33), 0);
    EXPECT_EQ(screen_call(-1), 0);
}

TEST_F(ScreenService, VariantsLackTheirCodes) {
    start();
    std::int16_t value = -1;
    // The subcodes used here are invalid on purpose. A code that exists answers them with -1, so a
    // result of 0 shows that the variant does not have the code at all.
    fullscreen::screen_variant(fullscreen::Variant::qelmix);
    EXPECT_EQ(screen_call(22, 3), 0);
    EXPECT_EQ(screen_call(31, 9), 0);
    EXPECT_EQ(screen_call(23, 8, value), -1);
    fullscreen::screen_variant(fullscreen::Variant::qelatr);
    // This variant lacks code 23 too, so the -1 of the variant before turns into 0.
    EXPECT_EQ(screen_call(23, 8, value), 0);
    EXPECT_EQ(screen_call(22, 3), 0);
    EXPECT_EQ(screen_call(31, 9), 0);
    EXPECT_EQ(screen_call(27, 3, 5), 0);
    // Code 27 does work in this variant: column 3 is stored 0-based as 2.
    EXPECT_EQ(fullscreen::screen_state().window_left, 2);
    // Leaves the usual variant selected for whatever runs next.
    fullscreen::screen_variant(fullscreen::Variant::qel);
}

TEST_F(ScreenService, BeepOnlyWhenSwitchedOn) {
    start();
    EXPECT_EQ(screen_call(1), 0);
    EXPECT_EQ(script_->bells(), 0);
    // Starting without a profile leaves the beep off, so it is switched on directly. The call then
    // returns 7, the bell character, instead of 0.
    fullscreen::screen_state().beep = 1;
    EXPECT_EQ(screen_call(1), 7);
    EXPECT_EQ(script_->bells(), 1);
}

TEST_F(ScreenService, StandardInputByte) {
    start();
    script_->input_byte('y');
    std::int16_t byte = 0;
    EXPECT_EQ(screen_call(26, byte), 'y');
    EXPECT_EQ(byte, 'y');
    // The script held a single byte, so the second read finds the end of the input and returns -1.
    EXPECT_EQ(screen_call(26, byte), -1);
}

TEST_F(ScreenService, VideoBufferAddressAndWindowSize) {
    start();
    // Filled with 1 so that the zero bytes are seen to be written. A four-byte buffer receives the
    // whole far address, offset first and low byte first, here B800:0000; a single word gets the
    // segment alone.
    std::array<Byte, 4> address{1, 1, 1, 1};
    std::int16_t desqview = -1;
    screen_call(31, 7, address, desqview);
    EXPECT_EQ(address, (std::array<Byte, 4>{0x00, 0x00, 0x00, 0xB8}));
    EXPECT_EQ(desqview, 0);
    std::int16_t rows = 0, columns = 0;
    screen_call(31, 8, rows, columns);
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(columns, 80);
}

TEST_F(ScreenService, PaletteEntriesReachTheDac) {
    start();
    // The colour parts range from 0 to 63. The fourth byte does not go to the DAC, but it is kept
    // and comes back with code 20, hence the 9.
    std::array<Byte, 4> red{63, 0, 0, 9};
    screen_call(19, 1, red);
    EXPECT_EQ(video::dac(1), (video::Rgb{63, 0, 0}));
    std::array<Byte, 4> got{};
    screen_call(20, 1, got);
    EXPECT_EQ(got, red);
    screen_call(19, 16, red);  // no such entry
    // Entries run from 0 to 15. Number 16 is ignored, and the last valid entry still has its own
    // white.
    EXPECT_EQ(video::dac(15), (video::Rgb{63, 63, 63}));
}

TEST_F(ScreenService, EndGivesBackPaletteCursorAndScreen) {
    video::set_cursor_shape({6, 7});
    // Register 3 is given a value that differs from the usual one, so the end must restore what it
    // found and not simply load the defaults.
    video::set_palette_register(16, 0);
    video::set_palette_register(3, 5);
    start();
    EXPECT_EQ(video::palette_register(3), 3);
    std::array<Byte, 4> red{63, 0, 0, 0};
    screen_call(19, 1, red);
    screen_call(10, 1, 14);
    write(2, 2, "text");

    // Ending undoes the palette, the cursor shape and the screen content together; the blank cells
    // have attribute 0x07, not the 0x1E that was current before the call.
    screen_call(6);
    EXPECT_EQ(video::dac(1), (video::Rgb{0, 0, 42}));
    EXPECT_EQ(video::palette_register(3), 5);
    EXPECT_EQ(video::palette_register(16), 0);
    EXPECT_EQ(video::cursor_shape().start, 6);
    EXPECT_EQ(video::cursor_shape().end, 7);
    EXPECT_EQ(text_at(2, 2, 4), "    ");
    EXPECT_EQ(attr_at(2, 2), 0x07);
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
    EXPECT_EQ(script_->ends(), 1);
}

TEST_F(ScreenService, SuspendAndResumeAroundAChild) {
    start();
    std::array<Byte, 4> red{63, 0, 0, 0};
    // A changed colour and a block cursor are in force when the screen is suspended, so both the
    // way out and the way back can be seen.
    screen_call(19, 1, red);
    screen_call(3, 0, 0, 2);

    EXPECT_EQ(screen_call(22, 1), 0);
    EXPECT_FALSE(script_->screen_up());
    EXPECT_EQ(video::dac(1), (video::Rgb{0, 0, 42}));
    EXPECT_EQ(video::cursor_shape().start, 6);
    // Stands for a child program that changes the display while it runs; the resume has to turn
    // blinking off again.
    video::set_blink(true);

    EXPECT_EQ(screen_call(22, 2), 0);
    EXPECT_TRUE(script_->screen_up());
    EXPECT_EQ(video::dac(1), (video::Rgb{63, 0, 0}));
    EXPECT_FALSE(video::blink());
    EXPECT_EQ(video::cursor_shape().start, 0);  // block again
}

// The software cursor, observed through a poll that leaves it shown.
TEST_F(ScreenService, SoftCursorShowsRoleColoursAndGoesAway) {
    start();
    // 0x0F is entry 1 of the default table. Entries 5 to 8 are the cursor colours for entries 0 to
    // 3, so this cell should show entry 6.
    screen_call(10, 0, 15);  // entry 1
    write(1, 1, "A");
    screen_call(10, 1, 14);  // in no entry
    write(1, 2, "B");

    std::int16_t kind = 0, key = 0, found = 0;
    screen_call(3, 1, 1, 0);
    screen_call(21, kind, key, found);
    // No key is waiting yet, so the poll returns at once with the cursor still drawn.
    EXPECT_EQ(found, 0);
    EXPECT_EQ(text_at(1, 1, 1), "A");
    EXPECT_EQ(attr_at(1, 1), 0xF0);  // entry 6
    std::int16_t bg = 0, fg = 0;
    // Colour 1, 14 was set last, but showing the cursor on a cell takes over the colour of that
    // cell, here 0, 15.
    screen_call(11, bg, fg);
    EXPECT_EQ(bg * 16 + fg, 0x0F) << "the cell's attribute is current";

    // Moved: the old cell gets its colours back, the new one is drawn.
    screen_call(3, 1, 2, 0);
    screen_call(21, kind, key, found);
    // Only one soft cursor can be seen at a time.
    EXPECT_EQ(attr_at(1, 1), 0x0F);
    EXPECT_EQ(attr_at(1, 2), 0xE1);  // nibbles swapped

    script_->key(0x1E61);
    // Unlike the poll, the read takes the cursor down once it has a key. The cell gets 0x1E back
    // and its character was never changed.
    EXPECT_EQ(screen_call(7, kind, key, found), 0x1E61);
    EXPECT_EQ(attr_at(1, 2), 0x1E);
    EXPECT_EQ(text_at(1, 2, 1), "B");
    EXPECT_FALSE(fullscreen::screen_state().soft_cursor_shown);
}

TEST_F(ScreenService, SoftCursorWrittenOverIsLeftAlone) {
    start();
    std::int16_t kind = 0, key = 0, found = 0;
    screen_call(3, 1, 1, 0);
    screen_call(21, kind, key, found);
    EXPECT_EQ(attr_at(1, 1), 0x70);  // blank in entry 0 shows in entry 5
    screen_call(10, 1, 14);
    // Overwrites the cell while the cursor is drawn there, so the colours remembered for it, 0x07,
    // are out of date.
    write(1, 1, "Z");
    screen_call(3, 1, 1, 0);
    screen_call(32);
    // The Z must keep the colour it was written in. Putting back the remembered 0x07 here would
    // spoil the new text.
    EXPECT_EQ(text_at(1, 1, 1), "Z");
    EXPECT_EQ(attr_at(1, 1), 0x1E);
}

TEST_F(ScreenService, DroppingTheSoftCursorRewritesTheCell) {
    start();
    write(1, 1, "Q");
    screen_call(3, 1, 1, 0);
    std::int16_t kind = 0, key = 0, found = 0;
    screen_call(21, kind, key, found);
    // The Q was written in entry 0, so the cursor shows it in entry 5.
    EXPECT_EQ(attr_at(1, 1), 0x70);
    // After code 28 the cell has its own colour 0x07 again and the state no longer counts a cursor
    // as shown.
    screen_call(28);
    EXPECT_EQ(text_at(1, 1, 1), "Q");
    EXPECT_EQ(attr_at(1, 1), 0x07);
    EXPECT_FALSE(fullscreen::screen_state().soft_cursor_shown);
}

// The named forms: each does what its code does. Every case runs twice on
// the same scene, once named and once by number, and what comes back and
// what is left on the screen must agree.
class NamedForms : public ScreenService {
  protected:
    // Builds the same starting point from nothing each time, including a fresh script and adapter,
    // so the second run of a case cannot see what the first one left. One key and one input byte
    // are queued, enough for a single read, and the cursor waits at row 3, column 7.
    void scene() {
        ScreenService::SetUp();
        start();
        screen_call(10, 1, 14);
        write(2, 1, "scene");
        screen_call(3, 3, 7, 0);
        fullscreen::screen_state().beep = 1;
        script_->key(0x1E61);
        script_->input_byte('y');
        text = {'h', 'e', 'l', 'l', 'o', '!'};
        rgb = {63, 10, 20, 0};
        // Bytes that a call does not write stay visible as dots in the trace.
        out.fill('.');
    }

    // Results and screen, as text, so that a mismatch shows what differs.
    std::string trace(const std::vector<int>& results) const {
        // Gathers what a call can change: the state, the adapter, the back end counters and the
        // output buffer. Bytes are turned into int because a stream would print them as
        // characters.
        const fullscreen::ScreenState& s = fullscreen::screen_state();
        // Read straight from the adapter, so these positions are 0-based, and reading them makes
        // no service call that could alter the scene.
        const video::Position at = video::cursor(video::active_page());
        std::ostringstream o;
        for (const int r : results) o << r << ' ';
        o << "| cursor " << at.row << ',' << at.col << " type " << s.cursor_type << " shape "
          << int{video::cursor_shape().start} << " | attr " << int{s.attribute} << " bits "
          << s.mode_bits << " output " << s.output_mode << " | page " << s.active_page << " window "
          << s.window_left << '-' << s.window_right << " | table";
        for (const Byte t : s.colour_table) o << ' ' << int{t};
        o << " count " << s.colour_count << " dac1 " << int{video::dac(1).r} << " | mouse buttons "
          << s.mouse.buttons << " on " << s.mouse.on << " | bells " << script_->bells()
          << " starts " << script_->starts() << " ends " << script_->ends() << " up "
          << script_->screen_up() << " | out " << std::string(out.begin(), out.end()) << " |";
        // The area around the scene's text in row 2 and its cursor at row 3, column 7, where the
        // drawing calls leave their marks.
        for (int row = 1; row <= 4; ++row) o << ' ' << text_at(row, 1, 12);
        return o.str();
    }

    std::array<Byte, 6> text{};
    std::array<Byte, 4> rgb{};
    std::array<Byte, 4> out{};
};

TEST_F(NamedForms, EachForwardsToItsCode) {
    using Results = std::vector<int>;
    using Call = std::function<Results()>;
    std::int16_t a = 0, b = 0, c = 0;
    // The service call is the argument, so it has finished before the body reads a, b and c; the
    // list therefore holds the fresh answers.
    const auto abc = [&](int result) { return Results{result, a, b, c}; };
    struct Case {
        const char* name;
        Call named, raw;
    };
    // A form without a result stands for a code whose result is 0.
    const auto done = [] { return Results{0}; };
    // Both functions of a case return lists of equal length: the result of the code first, then
    // its answers. Where the named form does not return the code's result, the list has 0 in that
    // place.
    const Case cases[] = {
        {"start_screen",
         [&] {
             // The scene has already started the screen, so this is a second start, visible in the
             // count of starts.
             fullscreen::start_screen();
             return done();
         },
         [] { return Results{screen_call(9, 0, 0, 0)}; }},
        {"start_screen_without_profile",
         [&] {
             fullscreen::start_screen_without_profile();
             return done();
         },
         [] { return Results{screen_call(9, 1, 2, 3)}; }},
        {"end_screen",
         [&] {
             fullscreen::end_screen();
             return done();
         },
         [] { return Results{screen_call(6)}; }},
        {"clear_screen",
         [&] {
             fullscreen::clear_screen();
             return done();
         },
         [] { return Results{screen_call(0)}; }},
        {"beep", [] { return Results{fullscreen::beep()}; },
         [] { return Results{screen_call(1)}; }},
        {"display_info",
         [] {
             const fullscreen::DisplayInfo d = fullscreen::display_info();
             return Results{0, d.colour, d.colour_count, d.display_code};
         },
         [&] { return abc(screen_call(8, a, b, c)); }},
        {"suspend_screen", [] { return Results{fullscreen::suspend_screen()}; },
         [] { return Results{screen_call(22, 1)}; }},
        {"resume_screen",
         [] {
             // Resuming means something only after a suspend, so both sides suspend first and
             // compare the result of the resume.
             fullscreen::suspend_screen();
             return Results{fullscreen::resume_screen()};
         },
         [] {
             screen_call(22, 1);
             return Results{screen_call(22, 2)};
         }},
        {"cursor_to",
         [&] {
             fullscreen::cursor_to(5, 9);
             return done();
         },
         [] { return Results{screen_call(3, 5, 9, 0)}; }},
        {"set_cursor_type",
         [] { return Results{fullscreen::set_cursor_type(fullscreen::CursorType::block)}; },
         [] { return Results{screen_call(3, 0, 0, 2)}; }},
        {"set_cursor_type (remembered)", [] { return Results{fullscreen::set_cursor_type(1)}; },
         [] { return Results{screen_call(3, 0, 0, 1)}; }},
        {"set_cursor", [] { return Results{fullscreen::set_cursor(4, 2, 4)}; },
         [] { return Results{screen_call(3, 4, 2, 4)}; }},
        {"cursor_position",
         [] {
             // The named form returns the three answers in a struct; they are listed in the order
             // in which code 18 fills its arguments.
             const fullscreen::CursorPosition p = fullscreen::cursor_position();
             return Results{0, p.row, p.col, p.type};
         },
         [&] { return abc(screen_call(18, a, b, c)); }},
        {"write_field",
         [&] {
             fullscreen::write_field(text, 1, 3);
             return done();
         },
         [&] { return Results{screen_call(4, text, 1, 3)}; }},
        {"write_repeated",
         [&] {
             fullscreen::write_repeated(text, 5, 4);
             return done();
         },
         [&] { return Results{screen_call(5, text, 5, 4)}; }},
        {"write_in_role",
         [&] {
             fullscreen::write_in_role(10, text, 2);
             return done();
         },
         [&] { return Results{screen_call(2, 10, text, 2)}; }},
        {"write_box_piece",
         [&] {
             fullscreen::write_box_piece(2, 7, 3);
             return done();
         },
         [] { return Results{screen_call(16, 2, 7, 3)}; }},
        {"draw_frame",
         [&] {
             fullscreen::draw_frame(3, 6, fullscreen::Frame::double_lines);
             return done();
         },
         [] { return Results{screen_call(17, 3, 6, 1)}; }},
        {"draw_frame (filled)",
         [&] {
             fullscreen::draw_frame(2, 4, fullscreen::Frame::single_filled);
             return done();
         },
         [] { return Results{screen_call(17, 2, 4, 2)}; }},
        {"box_character",
         [] {
             return Results{0, fullscreen::box_character(1, 11)};
         },
         [&] {
             return Results{screen_call(24, 1, 11, c), c};
         }},
        {"scroll",
         [&] {
             fullscreen::scroll(1, 3, -1);
             return done();
         },
         [] { return Results{screen_call(14, 1, 3, -1)}; }},
        {"set_window_columns",
         [&] {
             fullscreen::set_window_columns(3, 6);
             return done();
         },
         [] { return Results{screen_call(27, 3, 6)}; }},
        {"set_colour",
         [&] {
             fullscreen::set_colour(4, 11);
             return done();
         },
         [] { return Results{screen_call(10, 4, 11)}; }},
        {"current_colour",
         [] {
             // Code 11 has two answers, so c keeps its 0 and the list needs a 0 at the end to
             // match.
             const fullscreen::Colour k = fullscreen::current_colour();
             return Results{0, k.background, k.foreground, 0};
         },
         [&] { return abc(screen_call(11, a, b)); }},
        {"set_role",
         [&] {
             fullscreen::set_role(3, 5, 2);
             return done();
         },
         [] { return Results{screen_call(12, 3, 5, 2)}; }},
        {"use_role",
         [] {
             // The role number is the third argument of code 13; the first two receive the colour
             // of that role.
             const fullscreen::Colour k = fullscreen::use_role(2);
             return Results{0, k.background, k.foreground, 0};
         },
         [&] { return abc(screen_call(13, a, b, 2)); }},
        {"mode_bits",
         [] {
             // An empty field writes nothing but still sets the mode bits, which gives the query a
             // value other than 0.
             fullscreen::write_in_role(8, {}, 0);
             return Results{0, fullscreen::mode_bits()};
         },
         [&] {
             screen_call(2, 8, fullscreen::Buf{}, 0);
             return Results{screen_call(15, a), a};
         }},
        {"set_palette",
         [&] {
             fullscreen::set_palette(1, rgb);
             return done();
         },
         [&] { return Results{screen_call(19, 1, rgb)}; }},
        {"get_palette",
         [&] {
             fullscreen::get_palette(4, out);
             return done();
         },
         [&] { return Results{screen_call(20, 4, out)}; }},
        {"read_event", [&] { return abc(fullscreen::read_event(a, b, c)); },
         [&] { return abc(screen_call(7, a, b, c)); }},
        {"poll_event", [&] { return abc(fullscreen::poll_event(a, b, c)); },
         [&] { return abc(screen_call(21, a, b, c)); }},
        {"read_input_byte",
         [] {
             // The byte is both the result and the answer of code 26, so the single value is
             // listed twice.
             const int byte = fullscreen::read_input_byte();
             return Results{byte, byte};
         },
         [&] {
             return Results{screen_call(26, a), a};
         }},
        {"setting",
         [] {
             return Results{0, fullscreen::setting(fullscreen::Setting::frame)};
         },
         [&] {
             return Results{screen_call(23, 6, b), b};
         }},
        {"setting (mouse buttons)",
         [] {
             // The named form gives just the value; code 23 returns 0 and puts the value in its
             // second argument.
             return Results{0, fullscreen::setting(fullscreen::Setting::mouse_buttons)};
         },
         [&] {
             return Results{screen_call(23, 3, b), b};
         }},
        {"editor_name",
         [&] {
             fullscreen::editor_name(out, 4);
             return done();
         },
         [&] { return Results{screen_call(23, 5, out, 4)}; }},
        {"set_page", [&] { return abc(fullscreen::set_page(3, b)); },
         [&] { return abc(screen_call(29, 3, b)); }},
        {"set_page (out of range)", [&] { return abc(fullscreen::set_page(8, b)); },
         [&] { return abc(screen_call(29, 8, b)); }},
        {"active_page",
         [] {
             return Results{0, fullscreen::active_page()};
         },
         [&] {
             return Results{screen_call(30, a), a};
         }},
        {"start_mouse", [] { return Results{fullscreen::start_mouse()}; },
         [] { return Results{screen_call(31, 0, 0, 0)}; }},
        {"disable_mouse",
         [&] {
             // Disabling needs a started mouse to have something to switch off. The case after it
             // enables the mouse without starting it, to compare that path too.
             fullscreen::start_mouse();
             fullscreen::disable_mouse();
             return done();
         },
         [] {
             screen_call(31, 0);
             return Results{screen_call(31, 2, 0, 0)};
         }},
        {"enable_mouse (not started)",
         [&] {
             fullscreen::enable_mouse();
             return done();
         },
         [] { return Results{screen_call(31, 1, 0, 0)}; }},
        {"enable_mouse",
         [&] {
             fullscreen::start_mouse();
             fullscreen::disable_mouse();
             fullscreen::enable_mouse();
             return done();
         },
         [] {
             screen_call(31, 0);
             screen_call(31, 2);
             return Results{screen_call(31, 1, 0, 0)};
         }},
    };
    // The named trace is turned into a string before the scene is rebuilt, since the rebuild wipes
    // the state it describes. The answers are zeroed before both runs, so a word that one side
    // fails to write shows up as a difference.
    for (const Case& k : cases) {
        a = b = c = 0;
        scene();
        const std::string named = trace(k.named());
        a = b = c = 0;
        scene();
        const std::string raw = trace(k.raw());
        EXPECT_EQ(named, raw) << k.name;
    }
}

// Profiles that set some colour entries; the start fills in the rest.
class ScreenProfile : public ScreenService {
  protected:
    void SetUp() override {
        ScreenService::SetUp();
        // mkdtemp replaces the X characters in place, so this must be a writable array. If it
        // fails, the assertion ends SetUp and the test body is not run.
        char templ[] = "/tmp/qel_screen_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        // The name is cleared before the directory goes, so that no later start looks for a
        // profile in it.
        set_profile_name("");
        fs::remove_all(dir_);
        ScreenService::TearDown();
    }
    // Function 0 sets the profile name. The length travels separately from the characters, so an
    // empty name is simply length 0. The copy does not check the size: the name must fit the array
    // in the call.
    static void set_profile_name(const std::string& name) {
        fullscreen::ProfileCall call;
        call.function = 0;
        call.length = static_cast<std::int16_t>(name.size());
        std::copy(name.begin(), name.end(), call.name.begin());
        fullscreen::profile_call(call);
    }
    void start_with_profile(const std::string& content) {
        const std::string path = dir_ + "/test.fsp";
        // Binary mode keeps the line ends exactly as given. The stream is a temporary that closes
        // at the end of this statement, so the content is in the file before the start reads it; a
        // second call replaces the old content.
        std::ofstream(path, std::ios::binary) << content;
        // The service takes a DOS path, so the host path is translated first.
        set_profile_name(platform::disk::dos_path_of(path));
        screen_call(9);
    }

    std::string dir_;
};

TEST_F(ScreenProfile, ColourTableDerivedFromTheEntriesGiven) {
    using Table = std::array<Byte, 10>;
    struct Case {
        const char* line;
        Table table;
    };
    // The numbers are background and foreground pairs in entry order. In the first line entries 2
    // and 3 are not given and keep their defaults 0x70 and 0xF0; entry 0 is 0x1E, which makes
    // entry 4 0x11 and entry 9 0xEE. With five pairs entry 9 is entry 4 swapped, 0x67 to 0x76, and
    // with ten pairs nothing is derived.
    const Case cases[] = {
        // Two entries: role 4 and cursor entry 9 come from entry 0's halves,
        // cursor entries 5 to 8 are roles 0 to 3 swapped.
        {"A=1,14,7,0\r\n", {0x1E, 0x70, 0x70, 0xF0, 0x11, 0xE1, 0x07, 0x07, 0x0F, 0xEE}},
        {"A=1,14,7,0,2,3,4,5,6,7\r\n",
         {0x1E, 0x70, 0x23, 0x45, 0x67, 0xE1, 0x07, 0x32, 0x54, 0x76}},
        {"A=1,2,1,3,1,4,1,5,1,6,1,7,1,8,1,9,1,10,1,11\r\n",
         {0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B}},
    };
    for (const Case& c : cases) {
        start_with_profile(c.line);
        EXPECT_EQ(fullscreen::screen_state().colour_table, c.table) << c.line;
        EXPECT_EQ(attr_at(1, 1), c.table[0]) << "cleared in entry 0";
        // Ends the screen so that the next profile goes through a complete start of its own.
        screen_call(6);
    }
}

TEST_F(ScreenProfile, ProfileWithoutColoursKeepsTheDefaults) {
    start_with_profile("B=Y\r\n");
    // The defaults would also be there if the file had not been found, so a setting from the same
    // profile is checked first.
    EXPECT_EQ(fullscreen::screen_state().beep, 1) << "the profile was read";
    EXPECT_EQ(fullscreen::screen_state().colour_count, 0);
    // The defaults follow the same rule as a given entry 0: 0x07 has foreground 7, doubled to
    // 0x77, and background 0, doubled to 0x00 in entry 4.
    EXPECT_EQ(fullscreen::screen_state().colour_table[9], 0x77);
    EXPECT_EQ(fullscreen::screen_state().colour_table[4], 0x00);
}

}  // namespace
