/*
 * Runs the export command in-process on files in a temporary drive, checking its status, its fault
 * text and the bytes it produces. The fixture catches console output through a sink, and run()
 * empties both texts before each call, so they belong to the latest run alone. The tests go from
 * refused arguments and files to UTF-8 and SVG output, output files and the test for an SVG name.
 */
#include "boxpainter/export_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "boxpainter/file_io.h"
#include "platform/console.h"
#include "support/temp_drive.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// A code page 437 box with CR LF line ends, and the same in UTF-8 with LF.
constexpr std::string_view kBox = "\xDA\xC4\xBF\r\n\xC0\xC4\xD9\r\n";
// Each box character is one byte in the code page and three here, so a row of 3 + 2 bytes becomes
// 9 + 1.
constexpr std::string_view kBoxUtf8 =
    "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\n\xE2\x94\x94\xE2\x94\x80\xE2\x94\x98\n";

class ExportCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        drive_.put("box.txt", std::string(kBox));
        // The sink appends because output may arrive in several pieces. It holds a pointer to this
        // fixture, so TearDown has to remove it before the fixture is destroyed.
        platform::console::set_sink(
            [this](std::span<const unsigned char> b) { output_.append(b.begin(), b.end()); });
    }
    void TearDown() override { platform::console::set_sink({}); }

    // The arguments are views, so the strings behind them must live until the call returns.
    int run(std::vector<std::string_view> args) {
        fault_.clear();
        output_.clear();
        return export_command(args, fault_);
    }

    // Names of the drive's files, to see that no temporary file stays.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(drive_.root()))
            names.push_back(e.path().filename().string());
        // A directory iterator gives names in no fixed order; sorting makes the lists comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    qel_test::TempDrive drive_{"qel_export"};
    std::string output_;
    std::string fault_;
};

TEST_F(ExportCommand, FaultsEndWithStatusTwoAndOneLineNamingTheFaultAndTheForms) {
    fs::create_directory(drive_.host("folder"));
    drive_.put("prog.exe", "MZ\x90");
    // The length is given because the NUL would otherwise end the string after "ab".
    drive_.put("nul.txt", std::string("ab\0c\r\n", 6));
    // 65,537 characters without a line end count as binary, while a line of 300 is merely split.
    drive_.put("oneline.txt", std::string(64 * 1024 + 1, 'x'));
    // A second name for the same file: comparing paths would not show that output and input are
    // one.
    fs::create_hard_link(drive_.host("box.txt"), drive_.host("link.txt"));
    struct Case {
        std::vector<std::string_view> args;
        const char* named;
    };
    // Each text is only the part of the message that names the fault; the common start and the
    // list of forms are checked in the loop.
    const Case cases[] = {
        {{}, "a form and a file are needed"},
        {{"svg"}, "a form and a file are needed"},
        {{"svg", "box.txt", "more.txt"}, "too many arguments"},
        {{"png", "box.txt"}, "unknown form \"png\""},
        {{"svg", "missing.txt"}, "no file \"missing.txt\""},
        {{"utf8", "folder"}, "\"folder\" is a folder"},
        {{"svg", "prog.exe"}, "\"prog.exe\" is a binary file"},
        {{"utf8", "nul.txt"}, "\"nul.txt\" is a binary file"},
        {{"svg", "oneline.txt"}, "\"oneline.txt\" is a binary file"},
        {{"svg", "box.txt", "-o", "box.txt"}, "the output is the input"},
        {{"utf8", "box.txt", "-o", "./box.txt"}, "the output is the input"},
        {{"utf8", "box.txt", "-o", "link.txt"}, "the output is the input"},
        {{"svg", "box.txt/b"}, "the binary option /b does not export"},
        {{"svg", "box.txt/B40"}, "the binary option /B40 does not export"},
        {{"svg", "box.txt", "-o"}, "-o needs a file name"},
        {{"svg", "box.txt", "-o", "a.svg", "-o", "b.svg"}, "-o is given twice"},
        {{"svg", "box.txt", "-o", "no/such/a.svg"}, "cannot write \"no/such/a.svg\""},
        {{"svg", "box.txt", "-o", "folder"}, "\"folder\": it is not a regular file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), 2) << c.named;
        EXPECT_NE(fault_.find(c.named), std::string::npos) << fault_;
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(fault_.rfind("qel: --export: ", 0), 0u) << fault_;
        EXPECT_NE(fault_.find("svg|utf8"), std::string::npos) << fault_;
        EXPECT_EQ(fault_.find('\n'), std::string::npos) << fault_;
        EXPECT_EQ(output_, "") << c.named;
    }
    // Only the files made above are there: no a.svg or b.svg from a refused command, and no
    // temporary file.
    EXPECT_EQ(files(), (std::vector<std::string>{"box.txt", "folder", "link.txt", "nul.txt",
                                                 "oneline.txt", "prog.exe"}));
    // The input is still whole after the three cases that named it as the output.
    EXPECT_EQ(drive_.get("box.txt"), kBox);
}

TEST_F(ExportCommand, Utf8TurnsACodePageDrawingIntoUtf8WithLfLineEnds) {
    EXPECT_EQ(run({"utf8", "box.txt"}), 0) << fault_;
    EXPECT_EQ(output_, kBoxUtf8);
    // A UTF-8 file reads as QEL reads it, and comes out the same.
    drive_.put("utf.txt", std::string(kBoxUtf8) + "\n\n");
    EXPECT_EQ(run({"utf8", "utf.txt"}), 0) << fault_;
    // The two empty lines added at the end of the file are not exported.
    EXPECT_EQ(output_, kBoxUtf8);
    // Below the drive's root, under a name that is no 8.3 name.
    fs::create_directories(drive_.host("a folder/deeper"));
    drive_.put("a folder/deeper/a long name.txt", std::string(kBox));
    EXPECT_EQ(run({"utf8", "a folder/deeper/a long name.txt"}), 0) << fault_;
    EXPECT_EQ(output_, kBoxUtf8);
}

// As QEL loads it: a line over 256 characters is split (with a warning).
TEST_F(ExportCommand, LongLinesAreSplitAsQelLoadsThem) {
    drive_.put("long.txt", std::string(300, 'a') + "\r\n");
    EXPECT_EQ(run({"utf8", "long.txt"}), 0) << fault_;
    // 300 characters become lines of 256 and 44, and the split does not change the status from 0.
    EXPECT_EQ(output_, std::string(256, 'a') + "\n" + std::string(44, 'a') + "\n");
}

TEST_F(ExportCommand, SvgGoesToStandardOutput) {
    EXPECT_EQ(run({"svg", drive_.host("box.txt")}), 0) << fault_;
    EXPECT_EQ(output_.rfind("<?xml", 0), 0u);
    // The drawing has 3 columns and 2 rows, so each character takes 8 by 16.
    EXPECT_NE(output_.find(R"(width="24" height="32")"), std::string::npos) << output_;
    EXPECT_EQ(output_.substr(output_.size() - 7), "</svg>\n");
}

TEST_F(ExportCommand, OutputFileIsWrittenOrReplacedKeepingItsPermissions) {
    EXPECT_EQ(run({"svg", "box.txt", "-o", "box.svg"}), 0) << fault_;
    EXPECT_EQ(output_, "");
    const std::string svg = drive_.get("box.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);

    drive_.put("old.txt", "old");
    ASSERT_EQ(chmod(drive_.host("old.txt").c_str(), 0640), 0);
    // The option may stand before the form and the file. The new content is longer than the old
    // "old", and the permissions set above must survive the replacement.
    EXPECT_EQ(run({"-o", "old.txt", "utf8", "box.txt"}), 0) << fault_;
    EXPECT_EQ(drive_.get("old.txt"), kBoxUtf8);
    struct stat st {};
    ASSERT_EQ(stat(drive_.host("old.txt").c_str(), &st), 0);
    // The mask removes the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(files(), (std::vector<std::string>{"box.svg", "box.txt", "old.txt"}));
}

TEST(SvgName, OnlyTheSvgExtensionMakesAPicture) {
    struct Case {
        const char* name;
        bool svg;
    };
    // Letter case does not matter and the name before the dot may be empty, but the dot is needed
    // and the extension has to match in full.
    const Case cases[] = {{"BOX.SVG", true},   {"box.svg", true}, {".SVG", true},
                          {"BOX.SVGX", false}, {"BOX.SV", false}, {"SVG", false},
                          {"BOX.TXT", false},  {"", false}};
    for (const Case& c : cases) EXPECT_EQ(is_svg_name(c.name), c.svg) << c.name;
}

}  // namespace
}  // namespace qel
