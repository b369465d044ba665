/*
 * Drives the direct access reader through da_open, da_seek, da_read and da_close on files placed
 * on a temporary drive. One IoRecord carries both request and answer: status holds the access type
 * before an open and the wanted line or record before a seek, and afterwards the result. The
 * fixture's helpers hide this double use, so tests compare plain (text, status) pairs. Slots live
 * outside the records and are shared by the whole process, so a test that leaves one taken would
 * disturb the next. The last test lets the program end in a child process and checks what it
 * reported.
 */
#include "fullscreen/direct_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "support/temp_drive.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<fullscreen::Byte>;
using Lines = std::vector<std::pair<std::string, int>>;

// Copies by iterator, so a zero byte inside the text survives; the test of names ended by a zero
// byte needs that.
Bytes bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::string numbered(int i) {
    char line[24];
    std::snprintf(line, sizeof line, "Line %04d", i);
    return line;
}

// "Line 0001" to "Line <n>", each ended by CR LF: 11 bytes a line, so lines
// straddle the block boundaries.
std::string numbered_lines(int n) {
    std::string out;
    for (int i = 1; i <= n; ++i) out += numbered(i) + "\r\n";
    return out;
}

// A fresh host folder mapped as drive A: and made the current directory.
class DirectAccess : public ::testing::Test {
  protected:
    // Closes by slot number with fresh records, because the test's own records are gone by now.
    // Without this, a test stopped by a failed ASSERT would keep its slots and later opens would
    // answer -5.
    void TearDown() override {
        // Whatever a test left open; free slots just answer -6.
        for (int i = 0; i < fullscreen::kDaSlots; ++i) {
            fullscreen::IoRecord io;
            io.file = static_cast<std::int16_t>(i);
            fullscreen::da_close(io);
        }
    }

    // status goes in as the access type and comes back as the number of text lines, 0 for binary,
    // or a failure code. length goes in as the wanted record length and may come back changed, as
    // when a file is classified as binary.
    static fullscreen::IoRecord open(const std::string& name, int type_access = 1,
                                     int length = 80) {
        fullscreen::IoRecord io;
        io.status = static_cast<std::int16_t>(type_access);
        io.length = static_cast<std::int16_t>(length);
        // The added blank ends the name, so an empty name reaches da_open as a field of one blank.
        const Bytes field = bytes(name + " ");
        fullscreen::da_open(io, field);
        return io;
    }

    // The buffer size limits what one read may store. da_read overwrites io.length with the bytes
    // delivered, so the record length given at open has to be kept by the slot: a 3-byte line may
    // be followed by one of 5000 bytes.
    static std::pair<std::string, int> read(fullscreen::IoRecord& io, std::size_t buffer = 200) {
        Bytes line(buffer);
        fullscreen::da_read(io, line);
        return {std::string(line.begin(), line.begin() + io.length), io.status};
    }

    // Gives 0 when the line or record exists, 1 when it lies past the end and -6 when the slot is
    // not open. The number travels in 16 bits, so 32767 is the highest that can be asked for.
    static int seek(fullscreen::IoRecord& io, int line) {
        io.status = static_cast<std::int16_t>(line);
        fullscreen::da_seek(io);
        return io.status;
    }

    // Every (line, status) up to and including the first status other than 0
    // and -1.
    static Lines read_all(fullscreen::IoRecord& io, std::size_t buffer = 200) {
        Lines out;
        // The bound stops a reader that never reports the end; the tables here need four reads at
        // most.
        for (int guard = 0; guard < 100; ++guard) {
            out.push_back(read(io, buffer));
            // A cut line (-1) was still delivered, so reading goes on. The check follows the push,
            // which keeps the closing pair, such as {"", 4}, in the result.
            if (out.back().second != 0 && out.back().second != -1) break;
        }
        return out;
    }

    qel_test::TempDrive drive_{"qel_da"};
};

// 3000 lines of 11 bytes make 33000 bytes, spread over 17 blocks of 2048 and past the range of a
// signed 16-bit offset.
TEST_F(DirectAccess, EveryLineOfAManyBlockFileCanBeReached) {
    drive_.put("RGB.TXT", numbered_lines(3000));
    fullscreen::IoRecord io = open("RGB.TXT");
    ASSERT_EQ(io.status, 3000);
    EXPECT_EQ(io.length, 80);
    ASSERT_GE(io.file, 0);

    // A read leaves the position on the following line, so one seek serves the last two lines and
    // then the end, status 4.
    EXPECT_EQ(seek(io, 2999), 0);
    EXPECT_EQ(read(io), std::make_pair(numbered(2999), 0));
    EXPECT_EQ(read(io), std::make_pair(numbered(3000), 0));
    EXPECT_EQ(read(io), std::make_pair(std::string(), 4));

    // Line 187 starts at byte 2046 and ends in block 1. Seeks jump back and
    // forth over the whole file.
    for (int line = 3000; line >= 1; line -= 7) {
        ASSERT_EQ(seek(io, line), 0) << line;
        ASSERT_EQ(read(io), std::make_pair(numbered(line), 0)) << line;
    }
    // Goes line by line over the first boundary at byte 2048. After the first round, each seek
    // asks for the line where the previous read already stopped.
    for (int line = 180; line <= 195; ++line) {
        ASSERT_EQ(seek(io, line), 0) << line;
        ASSERT_EQ(read(io), std::make_pair(numbered(line), 0)) << line;
    }

    // Line numbers below 1 mean the first line; after the last there is none.
    for (int wanted : {0, -5}) {
        EXPECT_EQ(seek(io, wanted), 0);
        EXPECT_EQ(read(io), std::make_pair(numbered(1), 0));
    }
    // One past the last line and the highest possible number both give 1; a seek does not settle
    // for the last line.
    EXPECT_EQ(seek(io, 3001), 1);
    EXPECT_EQ(seek(io, 32767), 1);
}

TEST_F(DirectAccess, SequentialReadingCrossesEveryBlock) {
    drive_.put("RGB.TXT", numbered_lines(400));
    fullscreen::IoRecord io = open("RGB.TXT");
    ASSERT_EQ(io.status, 400);
    for (int line = 1; line <= 400; ++line)
        ASSERT_EQ(read(io), std::make_pair(numbered(line), 0)) << line;
    EXPECT_EQ(read(io), std::make_pair(std::string(), 4));
    EXPECT_EQ(read(io), std::make_pair(std::string(), 4));
}

TEST_F(DirectAccess, LongLineSpanningBlocksIsFoundWhereItStarts) {
    // 256 lines fill block 0 exactly; line 257 runs through blocks 1 to 3,
    // whose index nodes all name it.
    std::string content;
    for (int i = 0; i < 256; ++i) content += "abcdef\r\n";
    // Far above the 256 characters that would make a file binary, but the line starts at byte
    // 2048, just past the first block, which alone decides.
    const std::string long_line(5000, 'b');
    content += long_line + "\r\nend\r\n";
    drive_.put("B.TXT", content);
    // A record length of 6000 keeps the long line whole; the usual 80 would cut it.
    fullscreen::IoRecord io = open("B.TXT", 1, 6000);
    ASSERT_EQ(io.status, 258);
    EXPECT_EQ(seek(io, 258), 0);
    EXPECT_EQ(read(io), std::make_pair(std::string("end"), 0));
    EXPECT_EQ(seek(io, 257), 0);
    EXPECT_EQ(read(io, 6000), std::make_pair(long_line, 0));
    EXPECT_EQ(seek(io, 256), 0);
    EXPECT_EQ(read(io), std::make_pair(std::string("abcdef"), 0));
    EXPECT_EQ(read(io, 6000), std::make_pair(long_line, 0));
}

// Text comes back with its line count and the requested length of 80, binary with status 0 and a
// length of 72. An empty file also has status 0, so the length is what tells the two apart.
TEST_F(DirectAccess, FirstBlockDecidesTextOrBinary) {
    struct Case {
        std::string content;
        int status, length;
    };
    // The divisions by 3 belong to rows that mix CR LF with bare line feeds. They are no general
    // rule: the 256-byte row has a single CR LF and is still text.
    const Case cases[] = {
        {"a\r\nb\r\n", 2, 80},
        {"a\nb\n", 2, 80},                        // LF alone: a list written on Linux
        {"a\nb\nc\r\n", 0, 72},                   // 1 CR LF < 7 bytes / 3: as before
        {"", 0, 80},                              // empty: text without lines
        {"abc", 0, 72},                           // no line feed at all
        {std::string(300, 'x') + "\r\n", 0, 72},  // a line above 256
        {std::string(254, 'x') + "\r\n", 1, 80},  // 256 with CR LF
        {"a\r\nb\nc\nd\n", 0, 72},                // 1 CR LF < 9 bytes / 3
        {"a\r\nb\r\nc\n", 3, 80},                 // 2 CR LF = 8 bytes / 3
    };
    for (const Case& c : cases) {
        drive_.put("IN.TXT", c.content);
        fullscreen::IoRecord io = open("IN.TXT");
        EXPECT_EQ(io.status, c.status) << testing::PrintToString(c.content);
        EXPECT_EQ(io.length, c.length) << testing::PrintToString(c.content);
        // Needed in every round: with two slots in all, the third open would otherwise answer -5.
        // Closing also sets file to -1, so the record no longer names a slot.
        fullscreen::da_close(io);
        EXPECT_EQ(io.status, 0);
        EXPECT_EQ(io.file, -1);
    }
}

TEST_F(DirectAccess, TextLinesAreCutDroppedAndEnded) {
    struct Case {
        std::string content;
        int record_length;
        int lines;
        Lines expected;
    };
    const std::string hundred(100, 'h');
    // In the first row the 20 characters beyond the record length are dropped, and the next read
    // gives "next", not the remainder. An empty line reads as {"", 0}, so the status and not the
    // empty text marks the end. A Ctrl-Z alone after the last CR LF adds no line to the count.
    const Case cases[] = {
        {hundred + "\r\nnext\r\n", 80, 2, {{hundred.substr(0, 80), -1}, {"next", 0}, {"", 4}}},
        {"abcd\r\n", 4, 1, {{"abcd", 0}, {"", 4}}},
        {"abc\r\ndef\x1A", 80, 2, {{"abc", 0}, {"def", 0}, {"", 4}}},
        {"abc\r\n\x1A", 80, 1, {{"abc", 0}, {"", 4}}},
        {"abc\r\ndef", 80, 2, {{"abc", 0}, {"def", 0}, {"", 4}}},  // last line unended
        {"xyz\r\nabc\x1A",
         3,
         2,
         {{"xyz", 0}, {"abc", 0}, {"", 4}}},  // the Ctrl-Z does not make it long
        {"a\rb\r\n\r\nc\r\n", 80, 3, {{"ab", 0}, {"", 0}, {"c", 0}, {"", 4}}},
        {"a\x1A\r\n", 80, 1, {{"a\x1A", 0}, {"", 4}}},  // only a last Ctrl-Z goes
        {"", 80, 0, {{"", 4}}},
    };
    for (const Case& c : cases) {
        drive_.put("IN.TXT", c.content);
        fullscreen::IoRecord io = open("IN.TXT", 1, c.record_length);
        ASSERT_EQ(io.status, c.lines) << testing::PrintToString(c.content);
        EXPECT_EQ(read_all(io), c.expected) << testing::PrintToString(c.content);
        EXPECT_EQ(seek(io, c.lines + 1), 1) << testing::PrintToString(c.content);
        fullscreen::da_close(io);
    }
}

// The record lengths of 80 and 10 exceed the 5-byte buffer, so here the buffer causes the cut and
// the -1.
TEST_F(DirectAccess, ReadsStayInsideTheCallersBuffer) {
    drive_.put("IN.TXT", "abcdefg\r\nhi\r\n");
    fullscreen::IoRecord io = open("IN.TXT");
    ASSERT_EQ(io.status, 2);
    Bytes memory = bytes("########");
    // The span covers bytes 1 to 5 of 8, so the '#' at 0, 6 and 7 must survive every read.
    const fullscreen::Buf line = fullscreen::Buf(memory).subspan(1, 5);
    fullscreen::da_read(io, line);
    EXPECT_EQ(io.status, -1);
    EXPECT_EQ(io.length, 5);
    EXPECT_EQ(std::string(memory.begin(), memory.end()), "#abcde##");
    // The "fg" left over from the cut line is skipped. Two bytes are stored without padding, so
    // "cde" of the earlier read stays behind them.
    fullscreen::da_read(io, line);
    EXPECT_EQ(io.status, 0);
    EXPECT_EQ(io.length, 2);
    EXPECT_EQ(std::string(memory.begin(), memory.end()), "#hicde##");

    drive_.put("PROG.BIN", "0123456789abcdefghij");
    fullscreen::IoRecord bin = open("PROG.BIN", 21, 10);
    ASSERT_EQ(bin.status, 0);
    fullscreen::da_read(bin, line);
    EXPECT_EQ(bin.status, -1);
    EXPECT_EQ(std::string(memory.begin(), memory.end()), "#01234##");
    fullscreen::da_read(bin, line);  // the rest of the record was skipped
    EXPECT_EQ(std::string(memory.begin(), memory.end()), "#abcde##");
}

TEST_F(DirectAccess, BinaryRecordsAreReachedByNumber) {
    std::string content;
    // The pattern repeats after 251 bytes, so no two of the fifty 100-byte records are alike and
    // reading the wrong one would show.
    for (int i = 0; i < 5000; ++i) content.push_back(static_cast<char>(i * 7 % 251));
    drive_.put("DATA.BIN", content);
    fullscreen::IoRecord io = open("DATA.BIN", 21, 100);
    ASSERT_EQ(io.status, 0);
    EXPECT_EQ(io.length, 100);

    EXPECT_EQ(read(io), std::make_pair(content.substr(0, 100), 0));
    // Record n starts at (n - 1) * 100, here 20 * 100 = 2000, while block 0 ends at 2047.
    EXPECT_EQ(seek(io, 21), 0);  // bytes 2000 to 2099 span blocks 0 and 1
    EXPECT_EQ(read(io), std::make_pair(content.substr(2000, 100), 0));
    EXPECT_EQ(read(io), std::make_pair(content.substr(2100, 100), 0));
    EXPECT_EQ(seek(io, 50), 0);
    EXPECT_EQ(read(io), std::make_pair(content.substr(4900, 100), 0));
    EXPECT_EQ(read(io), std::make_pair(std::string(), 4));
    // 5000 bytes are exactly 50 records, so 51 is the first number refused.
    EXPECT_EQ(seek(io, 51), 1);
    EXPECT_EQ(seek(io, 1000), 1);

    // A short last record, with its Ctrl-Z kept.
    drive_.put("TAIL.BIN", "0123456789ab\x1A");
    fullscreen::IoRecord tail = open("TAIL.BIN", 21, 10);
    EXPECT_EQ(read_all(tail), (Lines{{"0123456789", 0}, {"ab\x1A", 0}, {"", 4}}));
    // Both slots are in use at this point; the open of BARE.TXT below needs one of them back.
    fullscreen::da_close(tail);
    fullscreen::da_close(io);

    // A text file taken as binary has 72-byte records.
    std::string bare;
    // Without a line feed the text is classified as binary, and the requested 80 becomes 72.
    // Record 3 then starts at 2 * 72 = 144.
    for (int i = 0; i < 40; ++i) bare += "bare line " + std::to_string(i) + ";";
    drive_.put("BARE.TXT", bare);
    fullscreen::IoRecord classified = open("BARE.TXT");
    EXPECT_EQ(classified.length, 72);
    EXPECT_EQ(seek(classified, 3), 0);
    EXPECT_EQ(read(classified), std::make_pair(bare.substr(144, 72), 0));
}

TEST_F(DirectAccess, OpenFailuresComeBackAsStatusCodes) {
    drive_.put("ONE.TXT", "1\r\n");
    fs::create_directory(drive_.host("SUB"));
    struct Case {
        std::string name;
        int type_access;
        int status;
    };
    const Case cases[] = {
        {"MISSING.TXT", 1, -2},
        {"NODIR\\X.TXT", 1, -2},
        {"SUB", 1, -3},
        {"ONE.TXT", 2, -1},
        {"ONE.TXT", 3, -1},
        {"ONE.TXT", 0, -1},
        {std::string(65, 'N'), 1, 100},
        {"", 1, -2},
    };
    // Nothing is closed between the rounds, so a failed open must not keep a slot; otherwise later
    // rows would answer -5.
    for (const Case& c : cases) {
        const fullscreen::IoRecord io = open(c.name, c.type_access);
        EXPECT_EQ(io.status, c.status) << c.name;
        EXPECT_EQ(io.file, -1) << c.name;
    }
    // 64 characters is still a name; here a missing one.
    EXPECT_EQ(open(std::string(64, 'N')).status, -2);
    // The name ends at a zero byte too.
    fullscreen::IoRecord io;
    io.status = 1;
    io.length = 80;
    // The explicit count of 12 takes in the zero byte and "junk"; without it the string would end
    // after ONE.TXT.
    const Bytes field = bytes(std::string("ONE.TXT\0junk", 12));
    fullscreen::da_open(io, field);
    EXPECT_EQ(io.status, 1);
}

// The file exists but has no permission bits, so the answer must be -3 and not the -2 of a missing
// file.
TEST_F(DirectAccess, UnreadableFileIsAccessDenied) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    drive_.put("LOCKED.TXT", "x\r\n");
    fs::permissions(drive_.host("LOCKED.TXT"), fs::perms::none);
    EXPECT_EQ(open("LOCKED.TXT").status, -3);
}

TEST_F(DirectAccess, TwoSlotsAreShared) {
    drive_.put("A.TXT", "a\r\n");
    drive_.put("B.TXT", "b\r\nb\r\n");
    fullscreen::IoRecord a = open("A.TXT");
    fullscreen::IoRecord b = open("B.TXT");
    ASSERT_EQ(a.status, 1);
    ASSERT_EQ(b.status, 2);
    EXPECT_NE(a.file, b.file);
    EXPECT_EQ(open("A.TXT").status, -5);
    EXPECT_EQ(open("MISSING.TXT").status, -5);  // no slot comes first

    fullscreen::da_close(a);
    EXPECT_EQ(a.status, 0);
    fullscreen::IoRecord again = open("A.TXT");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(read(again), std::make_pair(std::string("a"), 0));
    // Closing and reopening the other slot must not have moved this one's position.
    EXPECT_EQ(read(b), std::make_pair(std::string("b"), 0));

    // An unknown or closed slot reaches no file.
    const std::int16_t closed = b.file;
    fullscreen::da_close(b);
    for (std::int16_t file : {std::int16_t{-1}, std::int16_t{2}, closed}) {
        fullscreen::IoRecord stale;
        stale.file = file;
        Bytes line(10);
        fullscreen::da_read(stale, line);
        EXPECT_EQ(stale.status, -6) << file;
        EXPECT_EQ(stale.length, 0) << file;
        // Overwrites the -6 left by the read, so that the next check sees the answer of da_seek
        // itself.
        stale.status = 1;
        fullscreen::da_seek(stale);
        EXPECT_EQ(stale.status, -6) << file;
        fullscreen::da_close(stale);
        EXPECT_EQ(stale.status, -6) << file;
    }
}

// The slot's host handle, found through the process's open files.
int handle_of(const std::string& host_path) {
    // Each entry is a link named after a handle number and pointing to the open file. The host
    // path must match the link's target exactly; -1 means that no handle has it open.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // With an error code a link that cannot be read gives an empty path, which matches
        // nothing, instead of throwing.
        if (fs::read_symlink(entry.path(), ec) == host_path)
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

// The border of 35 bytes and two corners makes 37 columns, so code_line must be 33 characters long
// to line up with the fixed lines.
std::string expected_report(const std::string& code_line) {
    const std::string border(35, '\xCD');
    return "\r\n\r\n\xC9" + border + "\xBB\r\n" +               //
           "\xBA Direct access ERROR was detected! \xBA\r\n" +  //
           "\xBA " + code_line + " \xBA\r\n" +                  //
           "\xBA Execution TERMINATED due to error \xBA\r\n" +  //
           "\xC8" + border + "\xBC\r\n";
}

TEST_F(DirectAccess, ReadErrorShowsTheReportAndEndsTheProgram) {
    drive_.put("RGB.TXT", numbered_lines(400));
    fullscreen::IoRecord io = open("RGB.TXT");
    ASSERT_EQ(io.status, 400);
    const int handle = handle_of(drive_.host("RGB.TXT"));
    ASSERT_GE(handle, 0);
    drive_.put("WRITE.ONLY", "");

    // Runs in the child process that EXPECT_EXIT starts, so the changed sink and handle do not
    // reach the other tests.
    const auto provoke = [&] {
        // The report goes to the console in the program's bytes; the check
        // is passed to the parent on standard error.
        static std::string seen;
        const std::string expected = expected_report("Routine: MDRDAR    Error code:  6");
        platform::console::set_sink([expected](std::span<const unsigned char> out) {
            seen.append(out.begin(), out.end());
            // Output may arrive in several pieces, and a message follows each one. Early "report
            // differs" lines do no harm, since EXPECT_EXIT looks for its pattern anywhere in the
            // output.
            std::fputs(seen == expected ? "report as expected\n" : "report differs\n", stderr);
        });
        // A handle that cannot be read from: invalid handle, DOS error 6.
        const int write_only = ::open(drive_.host("WRITE.ONLY").c_str(), O_WRONLY);
        ::dup2(write_only, handle);
        seek(io, 300);
    };
    EXPECT_EXIT(provoke(), ::testing::ExitedWithCode(fullscreen::kDaErrorExit),
                "report as expected");
}

}  // namespace
