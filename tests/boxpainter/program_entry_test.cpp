/*
 * Checks how a command line becomes a ProgramState, and how that state then follows directories,
 * file names and recently opened files. The StartUp tests pass arguments to start_up on a
 * temporary drive A: while a console sink collects the output, then compare the state's fields.
 * Tests of enter_dir and analyse_name call start first, since they build on the state and current
 * directory it leaves. Option parsing and the open-file list use a bare ProgramState without
 * start_up, so the latter opens and closes its list itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "boxpainter/program_state.h"
#include "fullscreen/profile_reader.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "support/temp_drive.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

std::string text_of(const fullscreen::Byte* bytes, int length) {
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}
template <std::size_t N>
std::string text_of(const TextField<N>& f) {
    // Only the bytes within the field's length are compared, so padding behind it goes unnoticed
    // here.
    return text_of(f.bytes.data(), f.length);
}

struct OptionCase {
    const char* name;
    const char* stripped;
    std::int16_t kind;
    std::int16_t width;
};

TEST(ParseOption, StripsTheBinaryOptionAndRoundsTheWidth) {
    // Widths round up to a multiple of 8: 17 and 20 give 24, while 16 and 80 stay. With 8, 81,
    // 100, a negative number or no number the width is 72. A slash needs text on both sides, so
    // "/B" and "BOX/" stay whole. "C:/X/BOX.TXT" loses "/BOX.TXT" and turns binary because a B
    // follows its last slash.
    const OptionCase cases[] = {
        {"BOX.TXT/B20", "BOX.TXT", kBinaryFile, 24},
        {"BOX.TXT/B", "BOX.TXT", kBinaryFile, 72},
        {"BOX.TXT/B100", "BOX.TXT", kBinaryFile, 72},
        {"BOX.TXT/X", "BOX.TXT", kTextFile, 256},
        {"box.txt/b17", "box.txt", kBinaryFile, 24},
        {"box.txt/b8", "box.txt", kBinaryFile, 72},
        {"box.txt/b81", "box.txt", kBinaryFile, 72},
        {"box.txt/b16", "box.txt", kBinaryFile, 16},
        {"box.txt/b80", "box.txt", kBinaryFile, 80},
        {"box.txt/bx", "box.txt", kBinaryFile, 72},
        {"box.txt/b-24", "box.txt", kBinaryFile, 72},
        {"/B", "/B", kTextFile, 256},
        {"BOX/", "BOX/", kTextFile, 256},
        {"A", "A", kTextFile, 256},
        {"C:/X/BOX.TXT", "C:/X", kBinaryFile, 72},
        {"", "", kTextFile, 256},
    };
    for (const OptionCase& c : cases) {
        ProgramState p;
        // Preset the kind, so that the text cases also show parse_option assigning it when there
        // is no option.
        p.file_kind = 7;
        TextField<80> name;
        name.set(c.name);
        parse_option(p, name.bytes, name.length);
        EXPECT_EQ(text_of(name), c.stripped) << c.name;
        EXPECT_EQ(p.file_kind, c.kind) << c.name;
        EXPECT_EQ(p.file_width, c.width) << c.name;
        // The byte just past the new length must be blank, not the slash of the removed option.
        EXPECT_EQ(name.bytes[name.length], ' ') << c.name;
    }
}

// Runs start-up in a fresh folder that is drive A:.
class StartUp : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(drive_.host("boxes"));
        platform::console::set_sink(
            [this](std::span<const unsigned char> b) { output_.append(b.begin(), b.end()); });
    }
    void TearDown() override {
        // The sink captures this fixture, so it is removed before the fixture goes away.
        platform::console::set_sink({});
        shut_down(p_);
    }
    StartResult start(std::vector<const char*> args) {
        // The program name takes the first place, as in argv; the caller's arguments follow it.
        args.insert(args.begin(), "qel");
        // The pointer array belongs to args, which lives until start_up has returned.
        platform::disk::set_arguments(static_cast<int>(args.size()), args.data());
        return start_up(p_);
    }

    qel_test::TempDrive drive_{"qel_start"};
    std::string output_;
    ProgramState p_;
};

TEST_F(StartUp, QuestionMarkPrintsTheUsageOnly) {
    EXPECT_EQ(start({"?"}), StartResult::usage_shown);
    std::ifstream in(QEL_SOURCE_DIR "/tests/programs/qel_usage.txt", std::ios::binary);
    const std::string help((std::istreambuf_iterator<char>(in)), {});
    // --help goes on with the export lines, which `qel ?` leaves out.
    const auto export_at = help.find("\nUsage:");
    ASSERT_NE(export_at, std::string::npos);
    // export_at is the newline before "Usage:", and the + 1 keeps that newline in the expected
    // text.
    EXPECT_EQ(output_, help.substr(0, export_at + 1));
    // The usage path returns without opening the mem list.
    EXPECT_EQ(p_.mem.anchor, nullptr);
}

TEST_F(StartUp, NoArgumentShowsTheCurrentDirectory) {
    EXPECT_EQ(start({}), StartResult::ready);
    EXPECT_EQ(text_of(p_.start_dir), "A:\\");
    EXPECT_EQ(p_.state, kStateBrowse);
    EXPECT_EQ(text_of(p_.wanted_pattern), "*.*");
    EXPECT_EQ(text_of(p_.list_pattern), "*.*");
    EXPECT_EQ(text_of(p_.arg_dir), "A:\\");
    EXPECT_EQ(p_.mem.width, 222);
    EXPECT_EQ(p_.pst.width, 256);
    EXPECT_EQ(p_.profile_found, 0);
    EXPECT_EQ(output_, "");
}

TEST_F(StartUp, PatternWithDirectory) {
    start({"a:\\boxes\\*.txt/b"});
    EXPECT_EQ(p_.state, kStateBrowse);
    EXPECT_EQ(text_of(p_.arg_dir), "A:\\BOXES\\");
    EXPECT_EQ(text_of(p_.wanted_pattern), "*.TXT");
}

TEST_F(StartUp, FileWithBinaryOption) {
    start({"box.txt/b17"});
    EXPECT_EQ(p_.state, kStateOpen);
    EXPECT_EQ(text_of(p_.file_name), "BOX.TXT");
    EXPECT_EQ(p_.file_kind, kBinaryFile);
    EXPECT_EQ(p_.file_width, 24);
    // dir and paste_file_name are plain byte arrays without a length, so the number of bytes to
    // compare is given; the paste name is padded with blanks to 12.
    EXPECT_EQ(text_of(p_.open_file.dir.data(), 3), "A:\\");
    EXPECT_EQ(text_of(p_.paste_file_name.data(), 12), "PASTE.QEL   ");
}

TEST_F(StartUp, OverLongNameIsCutToEightDotThree) {
    start({"a:\\ABCDEFGHIJKLMN.TEXT"});
    EXPECT_EQ(text_of(p_.file_name), "ABCDEFGH.TEX");
}

TEST_F(StartUp, ProfileSearch) {
    start({"box.txt", "my.fsp"});
    EXPECT_EQ(p_.profile_found, 6);
    EXPECT_EQ(fullscreen::profile_name(), "MY.FSP");
    // Shut down the first run while p_ still refers to its lists; the assignment below replaces
    // that state.
    shut_down(p_);

    drive_.put("qel.fsp", "A=1\r\n");
    p_ = ProgramState{};
    start({"box.txt"});
    EXPECT_EQ(p_.profile_found, 7);
    EXPECT_EQ(fullscreen::profile_name(), "QEL.FSP");
}

TEST_F(StartUp, EnterAndLeaveDirectory) {
    start({});
    TextField<kDirFieldSize> boxes;
    boxes.set("A:\\BOXES\\");
    enter_dir(p_, boxes.bytes);
    EXPECT_EQ(platform::disk::current_dir(), "A:\\BOXES");
    leave_dir(p_);
    EXPECT_EQ(platform::disk::current_dir(), "A:\\");

    enter_dir(p_, p_.start_dir.bytes);  // already there: nothing to go back to
    EXPECT_EQ(p_.saved_dir[0], 0);
    EXPECT_EQ(p_.saved_dir[1], 0);
}

TEST_F(StartUp, AnalyseNameWithDrive) {
    start({});
    p_.file_name.set("A:");
    std::int16_t state = 0;
    analyse_name(p_, state);
    EXPECT_EQ(state, kStateBrowse);
    EXPECT_EQ(text_of(p_.file_name), "*.*");
    // A bare drive replaces the list pattern with "*.*" as the wanted name, leaving list_pattern
    // empty.
    EXPECT_EQ(p_.list_pattern.length, 0);
    EXPECT_EQ(text_of(p_.arg_dir), "A:\\");

    p_.file_name.set("Q:");  // no such drive: taken as a file name
    analyse_name(p_, state);
    EXPECT_EQ(state, kStateOpen);
    EXPECT_EQ(text_of(p_.file_name), "Q:");

    // With an empty name, the pattern comes from list_pattern instead.
    p_.file_name.set("");
    p_.list_pattern.set("*.BOX");
    analyse_name(p_, state);
    EXPECT_EQ(state, kStateBrowse);
    EXPECT_EQ(text_of(p_.wanted_pattern), "*.BOX");
}

TEST(OpenFiles, MostRecentlyUsedFirst) {
    ProgramState p;
    // list_open takes its input from these fields: status 0 asks for trailing blanks to be
    // trimmed, length gives the record width. It then overwrites status with its result.
    p.mem.status = 0;
    p.mem.length = kOpenFileRecordLength;
    list_open(p.mem);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
        p.open_file = OpenFile{};
        fullscreen::field_move(p.open_file.name, 0, fullscreen::as_bytes(name), 0, 5);
        // The first letter serves as a mark, 65 for A.TXT, that tells which record a search
        // brought back.
        p.open_file.list.count = static_cast<std::int16_t>(name[0]);
        p.open_file.dir[0] = 'A';
        remember_open_file(p);
    }
    find_open_file(p, fullscreen::as_bytes("A.TXT       "));
    EXPECT_EQ(p.mem.status, 0);
    EXPECT_EQ(p.open_file.list.count, 'A');
    EXPECT_EQ(p.open_file.dir[0], 'A');
    EXPECT_EQ(p.open_file.dir[1], ' ');

    p.open_file.list.count = 99;
    update_open_file(p);
    find_open_file(p, fullscreen::as_bytes("B.TXT       "));
    // Searching for B first loads another record into open_file, so the 99 seen afterwards must
    // come from the list.
    find_open_file(p, fullscreen::as_bytes("A.TXT       "));
    EXPECT_EQ(p.open_file.list.count, 99);

    find_open_file(p, fullscreen::as_bytes("D.TXT       "));
    // The failed search leaves the order alone, so A is still the first record when
    // forget_open_file runs.
    EXPECT_NE(p.mem.status, 0);

    forget_open_file(p);  // A leaves; B is now first, then C
    find_open_file(p, fullscreen::as_bytes("C.TXT       "));
    EXPECT_EQ(p.mem.count, 2);
    list_close(p.mem);
}

}  // namespace
}  // namespace qel
