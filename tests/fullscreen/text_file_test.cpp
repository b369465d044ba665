/*
 * Drives the text and record file routines through real files on a temporary drive and compares
 * lines, statuses and bytes with exact expectations. Requests and answers share one IoRecord:
 * before a call its fields say what is wanted, afterwards they hold the result. Queries therefore
 * get a copy of the record wherever the reading goes on with the original. A read answers 0 for a
 * finished line or record, -1 for a piece of a line that goes on, and 4 at the end. Open slots
 * outlive a single test, so the fixture closes what is left.
 */
#include "fullscreen/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fullscreen/block_pool.h"
#include "support/temp_drive.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<fullscreen::Byte>;

Bytes bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The count `n` must not exceed the size of `b`. Callers pass the length a read reported, so stale
// bytes behind a short line are left out of the comparison.
std::string text(const Bytes& b, std::size_t n) {
    return {b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)};
}

// A fresh host folder mapped as drive A: and made the current directory.
class TextFile : public ::testing::Test {
  protected:
    // Runs before drive_ is destroyed, so the files are closed while their folder still exists.
    // The slot number alone is enough to close a file, and counting down leaves the lowest slot
    // closed here at the front of the free list.
    void TearDown() override {
        // Whatever a test left open; free slots just answer -8.
        for (int i = fullscreen::kFileSlots - 1; i >= 0; --i) {
            fullscreen::IoRecord io;
            io.file = static_cast<std::int16_t>(i);
            fullscreen::text_close(io);
        }
    }

    // Opens `name` with status type * 10 + access and the record length.
    static fullscreen::IoRecord open(const std::string& name, int type_access, int length = 80) {
        fullscreen::IoRecord io;
        // The status field carries the request into the open and the result out of it. For
        // example, 21 is type 2 with access 1, a binary file for reading, 2 is a text file for
        // writing, and 3 appends.
        io.status = static_cast<std::int16_t>(type_access);
        io.length = static_cast<std::int16_t>(length);
        // The name in the field ends at the first blank, so one is added behind it. The open also
        // changes the field, which is why it gets a copy and not the caller's string.
        Bytes field = bytes(name + " ");
        fullscreen::text_open(io, field);
        return io;
    }

    // Every (line, status) up to and including the first status other than 0
    // and -1.
    static std::vector<std::pair<std::string, int>> read_all(fullscreen::IoRecord& io,
                                                             std::size_t buffer = 200) {
        // The buffer has to be at least as long as the record length, or the lines come back in
        // smaller pieces than the test asked for. The entry that stops the loop is kept, so
        // expected lists end with the end-of-file entry.
        std::vector<std::pair<std::string, int>> out;
        Bytes line(buffer);
        // The bound turns a read that never reaches the end into a failed comparison instead of a
        // hang. It also limits this helper to files of fewer than 100 reads.
        for (int guard = 0; guard < 100; ++guard) {
            fullscreen::text_read(io, line);
            out.emplace_back(text(line, static_cast<std::size_t>(io.length)), io.status);
            if (io.status != 0 && io.status != -1) break;
        }
        return out;
    }

    qel_test::TempDrive drive_{"qel_text"};
};

using Lines = std::vector<std::pair<std::string, int>>;

TEST_F(TextFile, ProgramsAndObjectFilesAreReadAsRecordsOf72) {
    struct Case {
        std::string name;
        int type_access;
        int type, length;
    };
    // When reading, the extension overrides both the type and the length of 80 that open passes:
    // A.LIB asks for type 1 and still becomes type 2 with records of 72. DATA.BIN asks for type 2
    // itself and keeps its 80. The extension has to match in full, so PROG.EX stays a text file.
    const Case cases[] = {
        {"PROG.EXE", 1, 2, 72},  {"prog.obj", 1, 2, 72}, {"A.LIB", 11, 2, 72},
        {"X.COM", 1, 2, 72},     {"PROG.TXT", 1, 0, 80}, {"PROG", 1, 0, 80},
        {"PROG.EX", 1, 0, 80},   {"PROG.EXE", 2, 0, 80},  // only when reading
        {"DATA.BIN", 21, 2, 80},
    };
    for (const Case& c : cases) {
        drive_.put(c.name, "");
        fullscreen::IoRecord io = open(c.name, c.type_access);
        ASSERT_EQ(io.status, 0) << c.name;
        // This query puts the type into the status and the record length into the length, so the
        // result of the open has to be checked first.
        fullscreen::text_info(io);
        EXPECT_EQ(io.status, c.type) << c.name;
        EXPECT_EQ(io.length, c.length) << c.name;
        fullscreen::text_close(io);
        EXPECT_EQ(io.status, 0);
        // Closing also clears the number in the caller's record. A copy made earlier keeps the old
        // number, which then counts as a bad one.
        EXPECT_EQ(io.file, -1);
    }
}

TEST_F(TextFile, OpenUpperCasesTheNameInPlace) {
    drive_.put("notes.txt", "x\n");
    fullscreen::IoRecord io;
    io.status = 1;
    Bytes field = bytes("notes.txt rest");
    fullscreen::text_open(io, field);
    EXPECT_EQ(io.status, 0);
    // Only the name up to the first blank is put in upper case; the rest of the field keeps its
    // case.
    EXPECT_EQ(text(field, field.size()), "NOTES.TXT rest");
}

TEST_F(TextFile, TextLinesSplitDropAndEnd) {
    struct Case {
        std::string content;
        int record_length;
        Lines expected;
    };
    // A line of exactly the record length is finished, because the read takes the line end right
    // behind it: "abcd" at length 4 gives 0. With "abcde" the fifth character is still waiting, so
    // "abcd" gives -1 and "e" follows with 0. One literal is split in two because a b directly
    // after \x1A would be read as part of the hex escape.
    const Case cases[] = {
        {"abcd\r\n", 4, {{"abcd", 0}, {"", 4}}},
        {"abcde\r\n", 4, {{"abcd", -1}, {"e", 0}, {"", 4}}},
        {"abc\x1A", 80, {{"abc", 0}, {"", 4}}},
        {"abc\r\n\x1A", 80, {{"abc", 0}, {"", 4}}},
        {"a\x1A"
         "b\n",
         80,
         {{"a\x1A"
           "b",
           0},
          {"", 4}}},  // only a last Ctrl-Z goes
        {"", 80, {{"", 4}}},
        {"a\rb\r\n", 80, {{"ab", 0}, {"", 4}}},
        {"x\n\n\ty\f", 80, {{"x", 0}, {"", 0}, {"\ty\f", 0}, {"", 4}}},
        {"abc\x1A", 3, {{"abc", -1}, {"", 4}}},  // the Ctrl-Z waits for the next call
    };
    for (const Case& c : cases) {
        drive_.put("IN.TXT", c.content);
        fullscreen::IoRecord io = open("IN.TXT", 1, c.record_length);
        ASSERT_EQ(io.status, 0);
        EXPECT_EQ(read_all(io), c.expected) << testing::PrintToString(c.content);
        // There are more cases than file slots, so each file has to be closed before the next
        // round opens one.
        fullscreen::text_close(io);
    }
}

// A line, its status and the end that closed it.
using EndedLines = std::vector<std::tuple<std::string, int, std::int16_t>>;

EndedLines read_with_ends(fullscreen::IoRecord& io) {
    EndedLines out;
    Bytes line(200);
    // This bound is far higher than the one in read_all because the refill test reads a whole
    // buffer of five-byte lines through here.
    for (int guard = 0; guard < 100000; ++guard) {
        fullscreen::text_read(io, line);
        const auto status = io.status;
        // The query overwrites the status with the kind of line end and the length with the count
        // of dropped CRs. Asking through a copy keeps the length and status of the read for the
        // entry below.
        fullscreen::IoRecord met = io;
        fullscreen::text_line_end(met);
        out.emplace_back(text(line, static_cast<std::size_t>(io.length)), status, met.status);
        if (status != 0 && status != -1) break;
    }
    return out;
}

// The count runs on from line to line since the open, so asking after the last read gives the
// total for the file. A CR that ends a line, alone or before LF, is not counted.
std::int16_t dropped(const fullscreen::IoRecord& io) {
    fullscreen::IoRecord met = io;
    fullscreen::text_line_end(met);
    return met.length;
}

TEST_F(TextFile, EachLineTellsTheEndThatClosedIt) {
    constexpr std::int16_t kNone = fullscreen::kEndNone, kLf = fullscreen::kEndLf,
                           kCrLf = fullscreen::kEndCrLf, kCr = fullscreen::kEndCr;
    struct Case {
        const char* what;
        std::string content;
        int record_length;
        EndedLines expected;
        std::int16_t dropped;
    };
    // In these cases a CR alone ends a line if the file has no LF at all, or if the CR is its last
    // byte. In a file with LF any other lone CR is dropped and counted. In "a\r\r\nb\r \n" the
    // first CR is dropped, the second belongs to the LF, and the third goes while the blank behind
    // it stays, so the lines are "a" and "b " and the count is 2.
    const Case cases[] = {
        {"mixed",
         "a\r\nb\nc",
         80,
         {{"a", 0, kCrLf}, {"b", 0, kLf}, {"c", 0, kNone}, {"", 4, kNone}},
         0},
        {"CR alone",
         "a\rb\r\rc",
         80,
         {{"a", 0, kCr}, {"b", 0, kCr}, {"", 0, kCr}, {"c", 0, kNone}, {"", 4, kNone}},
         0},
        {"CR alone at the record length",
         "abcd\refgh\r",
         4,
         {{"abcd", 0, kCr}, {"efgh", 0, kCr}, {"", 4, kNone}},
         0},
        {"UTF-8, CR alone",
         "\xE2\x94\x8C\r\xE2\x94\x80\r",
         80,
         {{"\xDA", 0, kCr}, {"\xC4", 0, kCr}, {"", 4, kNone}},
         0},
        {"a CR inside a line", "a\rb\r\n", 80, {{"ab", 0, kCrLf}, {"", 4, kNone}}, 1},
        {"a CR before the end",
         "a\r\r\nb\r \n",
         80,
         {{"a", 0, kCrLf}, {"b ", 0, kLf}, {"", 4, kNone}},
         2},
        {"a CR last in the file", "x\ny\r", 80, {{"x", 0, kLf}, {"y", 0, kCr}, {"", 4, kNone}}, 0},
        {"a line cut at the record length",
         "abcde\n",
         4,
         {{"abcd", -1, kNone}, {"e", 0, kLf}, {"", 4, kNone}},
         0},
        {"a line of the record length", "abcd\r\n", 4, {{"abcd", 0, kCrLf}, {"", 4, kNone}}, 0},
        {"a CR inside a line at the record length",
         "abcd\re\n",
         4,
         {{"abcd", -1, kNone}, {"e", 0, kLf}, {"", 4, kNone}},
         1},
        {"Ctrl-Z after the last end", "a\r\x1A", 80, {{"a", 0, kCr}, {"", 4, kNone}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive_.put("IN.TXT", c.content);
        fullscreen::IoRecord io = open("IN.TXT", 1, c.record_length);
        ASSERT_EQ(io.status, 0);
        EXPECT_EQ(read_with_ends(io), c.expected);
        EXPECT_EQ(dropped(io), c.dropped);
        fullscreen::text_close(io);
    }
}

TEST_F(TextFile, ACrLfAcrossABufferRefillIsOneLineEnd) {
    std::string content;
    while (content.size() + 5 <= fullscreen::kReadBufferSize - 1) content += "aaaa\n";
    // Padding goes to the front so that the last line stays short and the text ends one byte
    // before the buffer does. Were the buffer 20 bytes, three lines of five would need four b's to
    // reach 19, and the CR added below would sit at index 19.
    content.insert(0, fullscreen::kReadBufferSize - 1 - content.size(), 'b');
    content.back() = 'c';
    content += "\r\nz\n";  // the CR is the buffer's last byte
    ASSERT_EQ(content[fullscreen::kReadBufferSize - 1], '\r');
    drive_.put("IN.TXT", content);
    fullscreen::IoRecord io = open("IN.TXT", 1);
    const EndedLines lines = read_with_ends(io);
    ASSERT_GE(lines.size(), 3u);
    // The last three entries are the line before the boundary, "z" and the end. Had the CR and LF
    // been taken as two line ends, an empty line would stand between them and shift this one away.
    EXPECT_EQ(lines[lines.size() - 3],
              std::make_tuple(std::string("aaaac"), 0, fullscreen::kEndCrLf));
    EXPECT_EQ(lines[lines.size() - 2], std::make_tuple(std::string("z"), 0, fullscreen::kEndLf));
    // The CR has to be held until the next buffer shows the LF. Dropping it as a stray one would
    // give the same text, but a count of 1.
    EXPECT_EQ(dropped(io), 0);
}

TEST_F(TextFile, LongLinesComeBackInPiecesAcrossBufferRefills) {
    const std::string line(300, 'q');
    drive_.put("LONG.TXT", line + "\r\nend\r\n");
    fullscreen::IoRecord io = open("LONG.TXT", 1, 128);
    // The 300 characters come as 128 + 128 + 44. Only the piece that meets the CR LF has status 0,
    // so a caller can join pieces by going on while the status is -1.
    EXPECT_EQ(read_all(io), (Lines{{std::string(128, 'q'), -1},
                                   {std::string(128, 'q'), -1},
                                   {std::string(44, 'q'), 0},
                                   {"end", 0},
                                   {"", 4}}));
}

TEST_F(TextFile, RecordLengthIsClippedToTheBuffer) {
    drive_.put("IN.TXT", "abcdefg\n");
    fullscreen::IoRecord io = open("IN.TXT", 1, 80);
    Bytes memory = bytes("########");
    // The span covers indices 1 to 5 of the eight, with one # in front and two behind as guards.
    // The read may use the smaller of the record length and the span, here 5 and not 80.
    const fullscreen::Buf line = fullscreen::Buf(memory).subspan(1, 5);
    fullscreen::text_read(io, line);
    EXPECT_EQ(io.status, -1);
    EXPECT_EQ(io.length, 5);
    EXPECT_EQ(text(memory, memory.size()), "#abcde##");
    fullscreen::text_read(io, line);
    EXPECT_EQ(io.status, 0);
    // The second read delivers two characters, so only the front guard and those two are compared.
    // What the rest of the span holds after a short line is left open.
    EXPECT_EQ(text(memory, 1 + 2), "#fg");
    EXPECT_EQ(memory.back(), '#');

    // A record length of 0 delivers nothing and says so.
    fullscreen::IoRecord none = open("IN.TXT", 1, 0);
    fullscreen::text_read(none, line);
    EXPECT_EQ(none.status, -1);
    EXPECT_EQ(none.length, 0);
}

TEST_F(TextFile, BinaryRecordsDeliverEveryByte) {
    std::string content;
    // The values 0 to 31 include NUL, LF, CR and Ctrl-Z, which a text read would split at, drop or
    // take for the end. In a binary record they are plain data.
    for (int i = 0; i < 150; ++i) content.push_back(static_cast<char>(i % 32));
    drive_.put("PROG.EXE", content);
    // The record length of 10 gives way to 72 because of the extension. The 150 bytes come as 72 +
    // 72 + 6, and the short last record still has status 0; the end is reported by the read after
    // it.
    fullscreen::IoRecord io = open("PROG.EXE", 1, 10);
    EXPECT_EQ(read_all(io), (Lines{{content.substr(0, 72), 0},
                                   {content.substr(72, 72), 0},
                                   {content.substr(144), 0},
                                   {"", 4}}));
}

// Many records a read: whole records only, up to 32767 bytes, across the
// read buffer's refills, the file's last record short; a buffer smaller
// than a record, and a text file, read as text_read does.
TEST_F(TextFile, RecordsManyAtATimeAreTheRecordsOneAtATime) {
    std::string content;
    // The pattern repeats only after 251 bytes, which is no multiple of the record length, so a
    // record that is lost, doubled or out of place changes the text.
    for (int i = 0; i < 100'003; ++i) content.push_back(static_cast<char>(i * 7 % 251));
    drive_.put("DATA.BIN", content);
    for (const std::size_t buffer : {35, 10, 40'000}) {
        SCOPED_TRACE(buffer);
        fullscreen::IoRecord io = open("DATA.BIN", 21, 10);
        Bytes chunk(buffer);
        std::string back;
        std::vector<int> lengths;
        // The smallest buffer needs the most rounds, 10,001 for 100,003 bytes, which stays below
        // this bound.
        for (int guard = 0; guard < 20'000; ++guard) {
            fullscreen::text_read_records(io, chunk);
            if (io.status != 0) break;
            back += text(chunk, static_cast<std::size_t>(io.length));
            lengths.push_back(io.length);
        }
        EXPECT_EQ(io.status, 4);
        EXPECT_EQ(back, content);
        // A read delivers as many whole records as fit, and never more than the 16-bit length can
        // express. A buffer of 35 gives 30, 10 gives 10, and 40,000 is first held to 32,767 and
        // then gives 32,760.
        const int whole = static_cast<int>(std::min<std::size_t>(buffer, 32767) / 10 * 10);
        // Every read but the last is full; the last ends in the short record.
        for (std::size_t i = 0; i + 1 < lengths.size(); ++i) ASSERT_EQ(lengths[i], whole) << i;
        // The file has 100,003 bytes, so its last record has 3. With reads of 30 bytes, 99,990 are
        // gone before the last read, which brings 13: one whole record and the short one.
        EXPECT_EQ(lengths.back() % 10, 3);
        fullscreen::text_close(io);
    }
    fullscreen::IoRecord small = open("DATA.BIN", 21, 10);
    Bytes five(5);
    fullscreen::text_read_records(small, five);
    // Not even one record fits, so the buffer's size takes the place of the record length and the
    // read brings part of a record instead of nothing.
    EXPECT_EQ(small.length, 5);
    EXPECT_EQ(text(five, 5), content.substr(0, 5));

    drive_.put("LINES.TXT", "one\r\ntwo\r\n");
    fullscreen::IoRecord lines = open("LINES.TXT", 1, 80);
    Bytes line(200);
    // On a text file the call brings a single line without its end, though the buffer has room for
    // both lines.
    fullscreen::text_read_records(lines, line);
    EXPECT_EQ(lines.status, 0);
    EXPECT_EQ(text(line, static_cast<std::size_t>(lines.length)), "one");
}

TEST_F(TextFile, SeventhOpenIsRefusedAndTheSixStayUsable) {
    std::vector<fullscreen::IoRecord> open_files;
    for (int i = 0; i < fullscreen::kFileSlots; ++i) {
        const std::string name = "F" + std::to_string(i) + ".TXT";
        drive_.put(name, "line " + std::to_string(i) + "\n");
        open_files.push_back(open(name, 1));
        ASSERT_EQ(open_files.back().status, 0);
    }
    drive_.put("KEEP.TXT", "precious\n");
    // Reading and writing are both tried, because only an open for writing could harm the file. A
    // slot has to be found before the host file is touched.
    for (int type_access : {1, 2}) {
        fullscreen::IoRecord seventh = open("KEEP.TXT", type_access);
        EXPECT_EQ(seventh.status, -5);
        EXPECT_EQ(seventh.file, -1);
    }
    EXPECT_EQ(drive_.get("KEEP.TXT"), "precious\n");  // a refused write open truncates nothing
    fullscreen::IoRecord fresh = open("NEW.TXT", 2);
    EXPECT_EQ(fresh.status, -5);
    // For a name that does not exist yet the same order matters: a refused open must not leave an
    // empty file behind.
    EXPECT_FALSE(fs::exists(drive_.host("new.txt")));

    // Each file holds its own number, so a slot disturbed by the refused opens would show up as
    // another file's line or a bad status.
    for (int i = 0; i < fullscreen::kFileSlots; ++i) {
        Bytes line(80);
        fullscreen::text_read(open_files[i], line);
        EXPECT_EQ(open_files[i].status, 0);
        EXPECT_EQ(text(line, open_files[i].length), "line " + std::to_string(i));
    }
}

TEST_F(TextFile, ClosedSlotsGoToTheFrontOfTheFreeList) {
    drive_.put("A.TXT", "");
    std::vector<fullscreen::IoRecord> files;
    for (int i = 0; i < 4; ++i) files.push_back(open("A.TXT", 1));
    const std::int16_t second = files[1].file;
    const std::int16_t fourth = files[3].file;
    fullscreen::text_close(files[1]);
    fullscreen::text_close(files[3]);
    // The slot closed last is handed out first, so the fourth file's number comes back before the
    // second's. The records of these two opens are not kept, and TearDown closes them by number.
    EXPECT_EQ(open("A.TXT", 1).file, fourth);
    EXPECT_EQ(open("A.TXT", 1).file, second);
}

TEST_F(TextFile, FailedOpenGivesMinusOneAndNoFile) {
    // A missing file, a missing directory and an empty name give the same answer. The file number
    // is -1 as well, so using the record anyway is answered like any bad number.
    for (std::string name : {"MISSING.TXT", "NODIR\\X.TXT", ""}) {
        fullscreen::IoRecord io = open(name, 1);
        EXPECT_EQ(io.status, -1) << name;
        EXPECT_EQ(io.file, -1) << name;
    }
    // Access 2 would create a missing file, so the absence of the file cannot be the reason for
    // this failure.
    fullscreen::IoRecord io = open(std::string(81, 'N'), 2);
    EXPECT_EQ(io.status, -1);  // a name longer than 80 characters
}

TEST_F(TextFile, BadFileNumbersGiveMinusEightFromEveryRoutine) {
    drive_.put("A.TXT", "data\n");
    fullscreen::IoRecord closed = open("A.TXT", 1);
    // The number has to be saved before the close, which sets the one in the record to -1.
    const std::int16_t stale = closed.file;
    fullscreen::text_close(closed);

    // The three kinds of bad number are the one a failed open or a close leaves, the first one
    // past the slots 0 to 5, and one whose slot is free again.
    for (std::int16_t number : {std::int16_t{-1}, std::int16_t{6}, stale}) {
        Bytes buffer = bytes("untouched");
        using Routine = void (*)(fullscreen::IoRecord&, fullscreen::Buf);
        // The routines that take no buffer are wrapped in lambdas without captures, which convert
        // to the common function pointer type, so one loop can check them all.
        const Routine routines[] = {
            fullscreen::text_read,
            fullscreen::text_write,
            [](fullscreen::IoRecord& io, fullscreen::Buf) { fullscreen::text_close(io); },
            [](fullscreen::IoRecord& io, fullscreen::Buf) { fullscreen::text_info(io); },
            [](fullscreen::IoRecord& io, fullscreen::Buf) { fullscreen::text_line_end(io); },
        };
        for (Routine routine : routines) {
            fullscreen::IoRecord io;
            io.file = number;
            // A length of 4 gives a write something to do if it missed the bad number. The record,
            // the buffer and the file are all checked to be unchanged, apart from the status.
            io.length = 4;
            routine(io, buffer);
            EXPECT_EQ(io.status, -8) << number;
            EXPECT_EQ(io.file, number);
            EXPECT_EQ(io.length, 4);
        }
        EXPECT_EQ(text(buffer, buffer.size()), "untouched");
    }
    EXPECT_EQ(drive_.get("A.TXT"), "data\n");
}

TEST_F(TextFile, TextWritesAddCrLfAndGiveTheBufferBack) {
    fullscreen::IoRecord io = open("OUT.TXT", 2);
    ASSERT_EQ(io.status, 0);
    // The two # stand where the CR LF would go if the write placed it in the caller's buffer
    // behind the line. They have to be there again after the call.
    Bytes memory = bytes("hello##tail");
    io.length = 5;
    fullscreen::text_write(io, memory);
    EXPECT_EQ(io.status, 0);
    EXPECT_EQ(io.length, 5);
    EXPECT_EQ(text(memory, memory.size()), "hello##tail");

    // No room behind the line inside the span: nothing outside it is touched.
    const fullscreen::Buf tight = fullscreen::Buf(memory).first(5);
    fullscreen::text_write(io, tight);
    EXPECT_EQ(text(memory, memory.size()), "hello##tail");

    // A raw write is asked for in the status and holds for one call, since the result then
    // replaces the request. It writes exactly the given length and adds no line end, so "tail"
    // ends the file without one.
    io.status = fullscreen::kRawWrite;
    io.length = 4;
    fullscreen::text_write(io, fullscreen::Buf(memory).subspan(7));
    EXPECT_EQ(io.status, 0);
    EXPECT_EQ(io.length, 4);
    fullscreen::text_close(io);
    EXPECT_EQ(drive_.get("out.txt"), "hello\r\nhello\r\ntail");

    fullscreen::IoRecord again = open("OUT.TXT", 1);
    EXPECT_EQ(read_all(again), (Lines{{"hello", 0}, {"hello", 0}, {"tail", 0}, {"", 4}}));
}

TEST_F(TextFile, WriteTruncatesAndAppendAdds) {
    drive_.put("LOG.TXT", "old contents\r\n");
    Bytes line = bytes("one  ");
    // The first round replaces the old contents and the second adds to what the first wrote. The
    // length of 3 keeps the blanks of the buffer out of the file.
    for (int type_access : {2, 3}) {
        fullscreen::IoRecord io = open("LOG.TXT", type_access);
        io.length = 3;
        fullscreen::text_write(io, line);
        fullscreen::text_close(io);
    }
    EXPECT_EQ(drive_.get("LOG.TXT"), "one\r\none\r\n");

    fullscreen::IoRecord created = open("NEW.TXT", 3);  // append creates a missing file
    EXPECT_EQ(created.status, 0);
    EXPECT_TRUE(fs::exists(drive_.host("new.txt")));
}

TEST_F(TextFile, BinaryWritesTakeTheRecordLengthUnlessRaw) {
    fullscreen::IoRecord io = open("DATA.BIN", 22, 4);
    Bytes record = bytes("\r\n\x1A\x01xyz");
    // The record takes the first four bytes, whatever the length says, and no CR LF is added. The
    // raw write below does go by the length and brings the remaining three, which makes 7 bytes in
    // all.
    io.length = 2;  // ignored: a record is written whole
    fullscreen::text_write(io, record);
    io.status = fullscreen::kRawWrite;
    io.length = 3;
    fullscreen::text_write(io, fullscreen::Buf(record).subspan(4));
    EXPECT_EQ(io.status, 0);
    fullscreen::text_close(io);
    EXPECT_EQ(drive_.get("data.bin"), std::string("\r\n\x1A\x01xyz", 7));

    fullscreen::IoRecord in = open("DATA.BIN", 21, 4);
    // With records of 4 the seven bytes come back as 4 + 3; the CR, LF and Ctrl-Z in the first
    // record have no effect on the read.
    EXPECT_EQ(read_all(in), (Lines{{std::string("\r\n\x1A\x01", 4), 0}, {"xyz", 0}, {"", 4}}));
}

TEST_F(TextFile, WritingAFileOpenForReadingFails) {
    drive_.put("IN.TXT", "keep\n");
    fullscreen::IoRecord io = open("IN.TXT", 1);
    Bytes line = bytes("xx  ");
    io.length = 2;
    fullscreen::text_write(io, line);
    // The slot is valid but open for reading, so the answer is -1 and not the -8 of a bad number.
    EXPECT_EQ(io.status, -1);
    EXPECT_EQ(drive_.get("IN.TXT"), "keep\n");
}

}  // namespace

// ---------------------------------------------------------------------------
// Host forms

TEST_F(TextFile, Utf8FilesDeliverACodePageByteForEachCharacter) {
    const std::string h = "\xE2\x94\x80";  // ─, 0xC4 in code page 437
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += h;
    struct Case {
        std::string content;
        int record_length;
        Lines expected;
        std::int16_t form;
    };
    // A file ending its lines in CR LF has no flag for it; kFormLf marks the ones with LF alone.
    // One faulty sequence decides for the whole file: \xC3 needs a continuation byte and gets a
    // bracket, so even the valid character before it comes as three bytes. In the same way a byte
    // order mark is left out of a valid file but delivered as data in an invalid one.
    const Case cases[] = {
        {"\xE2\x94\x8C" + h + "\xE2\x94\x90\n\xC3\x84\n",
         80,
         {{"\xDA\xC4\xBF", 0}, {"\x8E", 0}, {"", 4}},
         fullscreen::kFormUtf8 | fullscreen::kFormLf},
        // Record lengths count characters; a character never splits.
        {wide + "\n",
         256,
         {{std::string(256, '\xC4'), -1}, {std::string(44, '\xC4'), 0}, {"", 4}},
         fullscreen::kFormUtf8 | fullscreen::kFormLf},
        {"ab" + h + h + "\r\n", 4, {{"ab\xC4\xC4", 0}, {"", 4}}, fullscreen::kFormUtf8},
        {"ab" + h + "\r\n", 2, {{"ab", -1}, {"\xC4", 0}, {"", 4}}, fullscreen::kFormUtf8},
        // An arrow at the end is the byte 0x1A, but no end-of-file mark.
        {"a\xE2\x86\x92", 80, {{"a\x1A", 0}, {"", 4}}, fullscreen::kFormUtf8},
        {"\xEF\xBB\xBF" + h + "\r\n",
         80,
         {{"\xC4", 0}, {"", 4}},
         fullscreen::kFormUtf8 | fullscreen::kFormBom},
        {"\xEF\xBB\xBF", 80, {{"", 4}}, fullscreen::kFormUtf8 | fullscreen::kFormBom},
        // Anything else comes as it is.
        {h + "\xC3(\n", 80, {{h + "\xC3(", 0}, {"", 4}}, fullscreen::kFormLf},
        {"\xEF\xBB\xBF\xFF\r\n", 80, {{"\xEF\xBB\xBF\xFF", 0}, {"", 4}}, 0},
    };
    for (const Case& c : cases) {
        drive_.put("IN.TXT", c.content);
        fullscreen::IoRecord io = open("IN.TXT", 1, c.record_length);
        ASSERT_EQ(io.status, 0);
        fullscreen::IoRecord form = io;
        fullscreen::text_form(form);
        EXPECT_EQ(form.status, c.form) << testing::PrintToString(c.content);
        // One case has a record length of 256, more than the default buffer of read_all, so a
        // buffer of 300 is passed to let the record length set the cut.
        EXPECT_EQ(read_all(io, 300), c.expected) << testing::PrintToString(c.content);
        fullscreen::text_close(io);
    }
}

TEST_F(TextFile, ACharacterAcrossABufferRefillStaysWhole) {
    // The character starts this many bytes before the buffer's end.
    struct Case {
        std::string utf8;
        std::size_t before_end;
        char expected;
    };
    const Case cases[] = {
        {"\xE2\x94\x80", 1, '\xC4'}, {"\xE2\x94\x80", 2, '\xC4'}, {"\xE2\x94\x80", 3, '\xC4'},
        {"\xC3\x84", 1, '\x8E'},     {"\xC3\x84", 2, '\x8E'},
    };
    for (const Case& c : cases) {
        // With 1 or 2 bytes left, a three-byte character is split between two buffers; with 3 it
        // ends exactly at the boundary. The two-byte character is split at 1 and fits at 2.
        const std::size_t start = fullscreen::kReadBufferSize - c.before_end;
        std::string content;
        while (content.size() + 5 <= start) content += "aaaa\n";
        // The padding lengthens the first line, so the text still ends in LF and the character
        // opens a line of its own. The last line is then that one character and "y".
        content.insert(0, start - content.size(), 'b');
        content += c.utf8 + "y\n";
        ASSERT_EQ(content.substr(start, c.utf8.size()), c.utf8);
        drive_.put("IN.TXT", content);
        fullscreen::IoRecord io = open("IN.TXT", 1);
        Bytes line(80);
        std::string last;
        // The loop ends at the first status other than 0, so `last` keeps the final line that was
        // delivered and not the empty entry at the end.
        for (fullscreen::text_read(io, line); io.status == 0; fullscreen::text_read(io, line))
            last = text(line, static_cast<std::size_t>(io.length));
        EXPECT_EQ(last, std::string(1, c.expected) + "y") << c.before_end;
        fullscreen::text_close(io);
    }
}

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Runs of one character and of ASCII go several bytes at a time; whatever
// cuts them (a line end, a CR inside the line, another character, the
// record length) leaves the same lines as one character at a time would.
TEST_F(TextFile, RunsOfUtf8AndAsciiComeBackWhole) {
    const std::string h = "\xE2\x94\x80";  // ─, 0xC4
    const std::string v = "\xE2\x94\x82";  // │, 0xB3
    const std::string c = std::string(1, '\xC4');
    // Builds the expected bytes: `n` copies of one code page byte, by default the one for the
    // horizontal line.
    const auto cs = [](std::size_t n, char b = '\xC4') { return std::string(n, b); };
    struct Case {
        const char* what;
        std::string content;
        int record_length;
        Lines expected;
    };
    // The counts put the cut at, before and behind the places where a run may be taken in groups:
    // 16 characters at length 16 finish the line, 17 leave one for the next read, and 30 at length
    // 13 give 13 + 13 + 4. The ASCII cases carry a box character because pure ASCII would not get
    // the UTF-8 form checked below. The text with NUL needs its length given, since a plain
    // literal would end there.
    const Case cases[] = {
        {"a run", repeat(h, 40) + "\n", 80, {{cs(40), 0}, {"", 4}}},
        {"runs side by side",
         repeat(h, 17) + repeat(v, 9) + h + "\n",
         80,
         {{cs(17) + cs(9, '\xB3') + c, 0}, {"", 4}}},
        {"a run that changes at its ninth character",
         repeat(h, 8) + v + "\n",
         80,
         {{cs(8) + "\xB3", 0}, {"", 4}}},
        {"a run in pieces",
         repeat(h, 30) + "\n",
         13,
         {{cs(13), -1}, {cs(13), -1}, {cs(4), 0}, {"", 4}}},
        {"a run to the record length", repeat(h, 16) + "\n", 16, {{cs(16), 0}, {"", 4}}},
        {"a run beyond it by one", repeat(h, 17) + "\n", 16, {{cs(16), -1}, {c, 0}, {"", 4}}},
        {"a run to the end of the file", "a" + repeat(h, 33), 80, {{"a" + cs(33), 0}, {"", 4}}},
        {"a run then a CR inside the line",
         repeat(h, 24) + "\rx\n",
         80,
         {{cs(24) + "x", 0}, {"", 4}}},
        {"a run then CR LF",
         repeat(h, 24) + "\r\n" + h + "\r\n",
         80,
         {{cs(24), 0}, {c, 0}, {"", 4}}},
        {"a run of two-byte characters",
         repeat("\xC3\x84", 20) + "\n",
         80,
         {{cs(20, '\x8E'), 0}, {"", 4}}},
        {"a run ending in an arrow", repeat("\xE2\x86\x92", 9), 80, {{cs(9, '\x1A'), 0}, {"", 4}}},
        {"ASCII with LF at every place",
         "abcdefghijklmnopq\nabcdefgh\nabcdefg\nabcdefghi\n" + h + "\n",
         80,
         {{"abcdefghijklmnopq", 0},
          {"abcdefgh", 0},
          {"abcdefg", 0},
          {"abcdefghi", 0},
          {c, 0},
          {"", 4}}},
        {"ASCII with CR inside a word",
         "abcdefghijk\rlmnopqrstuvw\r\n" + h + "\n",
         80,
         {{"abcdefghijklmnopqrstuvw", 0}, {c, 0}, {"", 4}}},
        {"ASCII to the record length",
         "abcdefghijklmnopqrs" + h + "\n",
         8,
         {{"abcdefgh", -1}, {"ijklmnop", -1}, {"qrs" + c, 0}, {"", 4}}},
        {"ASCII with tabs and NUL",
         std::string("a\tb\0cdefghijkl\n", 15) + h + "\n",
         80,
         {{std::string("a\tb\0cdefghijkl", 14), 0}, {c, 0}, {"", 4}}},
        {"characters between ASCII",
         "ab" + h + "cdefghijkl" + v + "m\n",
         80,
         {{"ab" + c + "cdefghijkl\xB3m", 0}, {"", 4}}},
    };
    for (const Case& k : cases) {
        drive_.put("IN.TXT", k.content);
        fullscreen::IoRecord io = open("IN.TXT", 1, k.record_length);
        ASSERT_EQ(io.status, 0);
        fullscreen::IoRecord form = io;
        fullscreen::text_form(form);
        // Only the UTF-8 flag is tested, because the cases differ in their line ends and so in the
        // other flags.
        EXPECT_TRUE(form.status & fullscreen::kFormUtf8) << k.what;
        EXPECT_EQ(read_all(io, 300), k.expected) << k.what;
        fullscreen::text_close(io);
    }
}

TEST_F(TextFile, ARunAcrossABufferRefillStaysWhole) {
    const std::string h = "\xE2\x94\x80";
    // The run takes 60 bytes, so the boundary falls inside it each time, within or right behind
    // one of its first ten characters. Steps of one byte cover a cut after the first, second and
    // third byte of a character.
    for (std::size_t before_end = 1; before_end <= 30; ++before_end) {
        // The run of 20 starts this many bytes before the buffer's end.
        const std::size_t start = fullscreen::kReadBufferSize - before_end;
        std::string content;
        while (content.size() + 5 <= start) content += "aaaa\n";
        content.insert(0, start - content.size(), 'b');
        content += repeat(h, 20) + "y\n";
        drive_.put("IN.TXT", content);
        fullscreen::IoRecord io = open("IN.TXT", 1);
        Bytes line(80);
        std::string last;
        for (fullscreen::text_read(io, line); io.status == 0; fullscreen::text_read(io, line))
            last = text(line, static_cast<std::size_t>(io.length));
        EXPECT_EQ(last, std::string(20, '\xC4') + "y") << before_end;
        fullscreen::text_close(io);
    }
}

// A file that changes once its form is found reads on: a character
// without a code page byte comes as its lead byte, in runs as well.
TEST_F(TextFile, AFileChangedAfterItsOpenReadsOn) {
    drive_.put("IN.TXT", repeat("\xE2\x94\x80", 30) + "\n");
    fullscreen::IoRecord io = open("IN.TXT", 1);
    // The form was found from the first contents and is kept. The new character has no code page
    // 437 byte, so 30 of them come as 30 bytes \xE2, while the umlaut behind them is still decoded
    // to \x8E.
    drive_.put("IN.TXT", repeat("\xE2\x82\xAC", 30) + "\xC3\x84\n");
    EXPECT_EQ(read_all(io), (Lines{{std::string(30, '\xE2') + "\x8E", 0}, {"", 4}}));
    fullscreen::text_close(io);
}

TEST_F(TextFile, WritesTakeTheFormTheyAreGiven) {
    fullscreen::IoRecord io = open("OUT.TXT", 2);
    fullscreen::IoRecord form = io;
    fullscreen::text_form(form);
    // A file just created has no form to find. Until one is set, its writes put out the bytes as
    // they are, with CR LF.
    EXPECT_EQ(form.status, fullscreen::kFormNew);
    Bytes line = bytes("\xDA\xC4 x##");
    io.length = 4;
    fullscreen::text_write(io, line);
    // The form applies from the next write on and leaves earlier lines alone, so one file can hold
    // several. The length counts code page bytes: these 4 become 8 bytes in the file, and one LF.
    fullscreen::text_set_form(io, fullscreen::kFormUtf8 | fullscreen::kFormLf);
    io.length = 4;
    fullscreen::text_write(io, line);
    EXPECT_EQ(io.status, 0);
    EXPECT_EQ(text(line, line.size()), "\xDA\xC4 x##");
    fullscreen::text_set_form(io, fullscreen::kFormCr);
    io.length = 4;
    fullscreen::text_write(io, line);
    fullscreen::text_close(io);
    // The three lines show the three forms in turn: plain bytes with CR LF, UTF-8 with LF, and
    // plain bytes again with CR, since the last form has no UTF-8 flag.
    EXPECT_EQ(drive_.get("out.txt"), "\xDA\xC4 x\r\n\xE2\x94\x8C\xE2\x94\x80 x\n\xDA\xC4 x\r");
}

namespace {

// A file built from characters in UTF-8 beside the code page 437 bytes that
// its reads deliver.
struct Built {
    std::string file, bytes;
    void add(const std::string& utf8, const std::string& cp437) {
        file += utf8;
        bytes += cp437;
    }
};

// Lines of boxes, umlauts and ASCII ending in LF, the last one padded
// with ASCII so that the file is `size` bytes long.
Built box_lines(std::size_t size) {
    Built b;
    // A full line takes 42 bytes in the file and delivers 17, its LF included. For a size of 100,
    // two lines make 84 bytes, and the last line gets 15 p's and an LF.
    while (b.file.size() + 40 < size) {
        b.add("\xE2\x94\x8C", "\xDA");
        for (int i = 0; i < 10; ++i) b.add("\xE2\x94\x80", "\xC4");
        b.add("ab \xC3\x84", "ab \x8E");
        b.add("\xE2\x94\x90\n", "\xBF\n");
    }
    const std::string pad(size - b.file.size() - 1, 'p');
    b.add(pad + "\n", pad + "\n");
    return b;
}

// The lines that reads of `bytes` deliver: one a line end, then the end.
Lines lines_of(const std::string& bytes) {
    Lines out;
    std::size_t at = 0;
    for (std::size_t lf; (lf = bytes.find('\n', at)) != std::string::npos; at = lf + 1)
        out.emplace_back(bytes.substr(at, lf - at), 0);
    if (at < bytes.size()) out.emplace_back(bytes.substr(at), 0);
    out.emplace_back("", 4);
    return out;
}

// Every line up to the end of the file, in lines of up to 300 bytes.
Lines read_every_line(fullscreen::IoRecord& io) {
    Lines out;
    Bytes line(300);
    do {
        fullscreen::text_read(io, line);
        out.emplace_back(text(line, static_cast<std::size_t>(io.length)), io.status);
    } while (io.status == 0);
    return out;
}

}  // namespace

// The open reads a file once to find its form; however the file's size
// falls about the read buffer, and wherever a byte that makes it code page
// 437 lies, the reads deliver what the form says.
TEST_F(TextFile, FilesOfAnySizeReadInTheFormFoundAtOpen) {
    constexpr std::size_t kBlock = fullscreen::kReadBufferSize;
    // The sizes put the end of the file just before, on and just behind the buffer's edge, and
    // then several blocks further on.
    const std::size_t sizes[] = {100,        kBlock - 1,     kBlock,
                                 kBlock + 1, 3 * kBlock + 7, 20 * kBlock + 5};
    // A byte that has no character in UTF-8, at the start of the line after
    // `offset`.
    const auto with_ff = [](std::string s, std::size_t offset) {
        // The offset is held to the last byte, which is an LF, so the search finds a line end even
        // in a file shorter than the offset. The byte then goes to the very end.
        return s.insert(s.find('\n', std::min(offset, s.size() - 1)) + 1, "\xFF");
    };
    for (const std::size_t size : sizes) {
        const Built b = box_lines(size);
        ASSERT_EQ(b.file.size(), size);
        struct Case {
            const char* what;
            std::string file, expected;
            std::int16_t form;
        };
        // An invalid case expects its own file contents back, as not even the valid characters
        // ahead of the fault may be decoded. A Ctrl-Z at the end has the same effect on the form,
        // though the mark itself is not delivered.
        const Case cases[] = {
            {"valid", b.file, b.bytes, fullscreen::kFormUtf8 | fullscreen::kFormLf},
            {"with a byte order mark", "\xEF\xBB\xBF" + b.file, b.bytes,
             fullscreen::kFormUtf8 | fullscreen::kFormLf | fullscreen::kFormBom},
            {"an invalid byte in the last line", with_ff(b.file, size - 40),
             with_ff(b.file, size - 40), fullscreen::kFormLf},
            {"an invalid byte after the first block", with_ff(b.file, kBlock),
             with_ff(b.file, kBlock), fullscreen::kFormLf},
            {"a character cut off at the end", b.file + "\xE2\x94", b.file + "\xE2\x94",
             fullscreen::kFormLf},
            {"an end-of-file mark", b.file + "\x1A", b.file, fullscreen::kFormLf},
        };
        for (const Case& c : cases) {
            drive_.put("IN.TXT", c.file);
            fullscreen::IoRecord io = open("IN.TXT", 1, 300);
            ASSERT_EQ(io.status, 0);
            fullscreen::IoRecord form = io;
            fullscreen::text_form(form);
            EXPECT_EQ(form.status, c.form) << c.what << ", " << size << " bytes";
            EXPECT_TRUE(read_every_line(io) == lines_of(c.expected))
                << c.what << ", " << size << " bytes";
            fullscreen::text_close(io);
        }
    }

    // ASCII with CR LF is valid UTF-8 too, but read as it is.
    std::string ascii;
    while (ascii.size() < 2 * kBlock) ascii += "plain words\tand a tab\r\n";
    drive_.put("IN.TXT", ascii);
    fullscreen::IoRecord io = open("IN.TXT", 1, 300);
    fullscreen::IoRecord form = io;
    fullscreen::text_form(form);
    // Neither flag is set: the text has no character beyond ASCII, and its lines end in CR LF.
    EXPECT_EQ(form.status, 0);
    std::string no_cr = ascii;
    // The reads take the CR as part of the line end, while lines_of would leave it at the end of
    // each line.
    std::erase(no_cr, '\r');
    EXPECT_TRUE(read_every_line(io) == lines_of(no_cr));
    fullscreen::text_close(io);
}

// A file larger than the open keeps decoded is decoded again by the reads,
// to the same lines.
TEST_F(TextFile, AFileOfManyMegabytesReadsAsASmallOneDoes) {
    const Built b = box_lines(9 << 20);
    for (const bool valid : {true, false}) {
        // The invalid byte is the very last one, so the form is known only after the whole file
        // has been looked at, and yet the first line already has to come undecoded.
        drive_.put("IN.TXT", valid ? b.file : b.file + "\xFF");
        fullscreen::IoRecord io = open("IN.TXT", 1, 300);
        fullscreen::IoRecord form = io;
        fullscreen::text_form(form);
        EXPECT_EQ(form.status,
                  valid ? fullscreen::kFormUtf8 | fullscreen::kFormLf : fullscreen::kFormLf);
        const Lines expected = lines_of(valid ? b.bytes : b.file + "\xFF");
        const Lines got = read_every_line(io);
        // The sizes have to agree before the loop below uses one index for both lists. The loop
        // only counts differences, so a fault early in the file gives one number and not a message
        // for each line.
        ASSERT_EQ(got.size(), expected.size()) << valid;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < got.size(); ++i) wrong += got[i] != expected[i];
        EXPECT_EQ(wrong, 0u) << valid;
        fullscreen::text_close(io);
    }
}

// The decoded bytes kept at open go back to the block pool as the reads
// pass them, and the records made meanwhile take that memory: what the
// reads have yet to deliver stays whole.
TEST_F(TextFile, KeptBytesGoBackToThePoolOnlyOnceRead) {
    const Built b = box_lines(40 * fullscreen::kReadBufferSize + 11);
    drive_.put("IN.TXT", b.file);
    fullscreen::IoRecord io = open("IN.TXT", 1, 300);
    std::vector<void*> records;
    Lines got;
    Bytes line(300);
    do {
        fullscreen::text_read(io, line);
        got.emplace_back(text(line, static_cast<std::size_t>(io.length)), io.status);
        // A record is taken after each read and held, so the pool has to find new memory every
        // time, including blocks the reads have returned. A block returned too early would be
        // filled with \xEE here and show up in a later line.
        void* record = fullscreen::pool::take(200);
        ASSERT_NE(record, nullptr);
        std::memset(record, 0xEE, 200);
        records.push_back(record);
    } while (io.status == 0);
    // The pool is told the size again when memory goes back, so it has to be the 200 of the take.
    for (void* r : records) fullscreen::pool::give(r, 200);
    EXPECT_TRUE(got == lines_of(b.bytes));
    fullscreen::text_close(io);
}

// A file that grows or shrinks while it is read is read as it stands on
// the disk from then on.
TEST_F(TextFile, AFileChangedWhileItIsReadReadsOnFromTheDisk) {
    constexpr std::size_t kBlock = fullscreen::kReadBufferSize;
    for (const std::size_t size : {std::size_t{200}, 3 * kBlock + 7, 20 * kBlock + 3}) {
        const Built b = box_lines(size);
        // It grows by a line.
        drive_.put("IN.TXT", b.file);
        fullscreen::IoRecord io = open("IN.TXT", 1, 300);
        // Starts with one entry for the line read before the file changes; the lines read
        // afterwards are added behind it.
        Lines got = {{}};
        Bytes line(300);
        fullscreen::text_read(io, line);
        got[0] = {text(line, static_cast<std::size_t>(io.length)), io.status};
        // The old contents stay as they were and one line is added, so the reads have to notice
        // the new length instead of stopping at the end seen at open. Its box character is
        // expected decoded, as the form still holds.
        drive_.put("IN.TXT", b.file + "\xE2\x94\x80z\n");
        for (auto& l : read_every_line(io)) got.push_back(l);
        EXPECT_TRUE(got == lines_of(b.bytes + "\xC4z\n")) << size;
        fullscreen::text_close(io);

        // It loses all but its first block and a line.
        if (size < 2 * kBlock) continue;
        // The cut lies behind the first LF at or after the end of the first block, so the shorter
        // file ends with a whole line.
        const std::size_t cut = b.file.find('\n', kBlock) + 1;
        drive_.put("IN.TXT", b.file);
        io = open("IN.TXT", 1, 300);
        fullscreen::text_read(io, line);
        got = {{text(line, static_cast<std::size_t>(io.length)), io.status}};
        std::filesystem::resize_file(drive_.host("IN.TXT"), cut);
        for (auto& l : read_every_line(io)) got.push_back(l);
        Lines expected = lines_of(b.bytes);
        // Keeps as many lines as there are LFs before the cut, which also drops the old end entry,
        // so a new one is added. Lines behind the cut must not come, even if they were decoded at
        // open.
        expected.resize(
            static_cast<std::size_t>(std::count(b.file.begin(), b.file.begin() + cut, '\n')));
        expected.emplace_back("", 4);
        EXPECT_TRUE(got == expected) << size;
        fullscreen::text_close(io);
    }
}

// A slot that a UTF-8 file leaves before its end serves the next file
// alone.
TEST_F(TextFile, AFileClosedBeforeItsEndLeavesNothingToTheNext) {
    drive_.put("BOX.TXT", box_lines(3 * fullscreen::kReadBufferSize).file);
    drive_.put("PLAIN.TXT", "\xDA\xC4\r\nx\r\n");
    drive_.put("PROG.EXE", "MZ\r\n");
    // The first file is not valid UTF-8 and has to come byte for byte; the second is read as a
    // binary record, so its CR LF is data. Either would show bytes left over from the boxes.
    for (const auto& [name, expected] :
         {std::pair<std::string, Lines>{"PLAIN.TXT", {{"\xDA\xC4", 0}, {"x", 0}, {"", 4}}},
          std::pair<std::string, Lines>{"PROG.EXE", {{"MZ\r\n", 0}, {"", 4}}}}) {
        fullscreen::IoRecord box = open("BOX.TXT", 1);
        Bytes line(80);
        // One line out of three blocks is read, so the slot still has text to deliver when it is
        // closed.
        fullscreen::text_read(box, line);
        const std::int16_t slot = box.file;
        fullscreen::text_close(box);
        fullscreen::IoRecord io = open(name, 1);
        // Without the same slot the test would prove nothing, because leftovers could only show
        // there.
        EXPECT_EQ(io.file, slot);  // the slot just freed
        EXPECT_EQ(read_all(io), expected) << name;
        fullscreen::text_close(io);
    }
}
