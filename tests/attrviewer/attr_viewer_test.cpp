/*
 * Runs the attribute viewer against a scripted back end and checks the screen it drew. Each test
 * prepares its profile files, then run() queues a snapshot and a key, runs the program to its end
 * and hands back the first snapshot.
 */
#include "attrviewer/attr_viewer.h"

#include <gtest/gtest.h>

#include "fullscreen/screen_state.h"
#include "platform/disk.h"
#include "platform/host/script_backend.h"
#include "platform/video.h"
#include "support/script_screen.h"
#include "support/temp_drive.h"

namespace {

using platform::host::ScriptBackend;

class AttrViewer : public ::testing::Test {
  protected:
    void SetUp() override { script = qel_test::reset_with_script(); }
    void TearDown() override { platform::host::set_backend(nullptr); }
    // The snapshot and the key are queued before the program starts, because qelatr::run() returns
    // only once it has ended.
    const ScriptBackend::Screen& run(std::vector<const char*> args) {
        args.insert(args.begin(), "qelatr");
        platform::disk::set_arguments(static_cast<int>(args.size()), args.data());
        script->snapshot();
        script->key(0x1E61);  // any key ends it
        EXPECT_EQ(qelatr::run(), 0);
        return script->snapshots().at(0);
    }

    qel_test::TempDrive drive_{"qel_atr"};
    ScriptBackend* script = nullptr;
};

// Text rows count from 1 and attribute rows from 0, so text(8) and attrs[7] are the same row.
// Background n is on row 7 + n; foreground n starts at offset 5 + 3 * n, 47 for 14.
TEST_F(AttrViewer, DrawsInformationHeaderAndSamples) {
    const auto& s = run({});
    EXPECT_EQ(s.text(1), "QELATR detected VGA   =  1");
    EXPECT_EQ(s.text(2), "                DEFATR=  0");
    EXPECT_EQ(s.text(3), "                DCC   =  8");
    EXPECT_EQ(s.text(5), "BG\\FG  0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15");
    EXPECT_EQ(s.text(8).substr(0, 11), " 1   AAAAAA");
    EXPECT_EQ(s.text(23), "Enter <Return> to end program...");
    // Background 1, foreground 14: yellow on blue, in columns 48 to 50.
    EXPECT_EQ(s.attrs[7].substr(47, 3), std::string(3, '\x1E'));
    // The five columns of the row label keep the normal attribute.
    EXPECT_EQ(s.attrs[7].substr(0, 5), std::string(5, '\x07'));
    // Background 14 (row 21) is a bright background: blinking is off.
    EXPECT_EQ(static_cast<unsigned char>(s.attrs[20][5]), 0xE0);
    EXPECT_FALSE(platform::video::blink());
    EXPECT_EQ(script->ends(), 1);
}

// The two profiles give different counts, so the result shows which one was read: 1 for mine.fsp,
// 3 for qel.fsp.
TEST_F(AttrViewer, ProfileFromTheCommandLineWinsOverQelFsp) {
    drive_.put("qel.fsp", "A=1,14,7,0,4,2\r\n");
    drive_.put("mine.fsp", "A=1,14\r\n");
    EXPECT_EQ(run({"mine.fsp"}).text(2), "                DEFATR=  1");
}

TEST_F(AttrViewer, QelFspInTheCurrentFolder) {
    drive_.put("qel.fsp", "A=1,14,7,0,4,2\r\n");
    EXPECT_EQ(run({}).text(2), "                DEFATR=  3");
}

}  // namespace
