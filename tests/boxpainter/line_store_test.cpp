#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boxpainter/record_list.h"

namespace qel {
namespace {

class LineStore : public ::testing::Test {
  protected:
    void SetUp() override { open(list, 0, 256); }
    void TearDown() override {
        fullscreen::block_fail_after(-1);
        if (list.anchor != nullptr) list_close(list);
    }

    static void open(RecordList& l, int keep_blanks, int width) {
        l.status = static_cast<std::int16_t>(keep_blanks);
        l.length = static_cast<std::int16_t>(width);
        list_open(l);
        ASSERT_EQ(l.status, 0);
    }

    std::int16_t insert(int n, const std::string& text) {
        list.status = static_cast<std::int16_t>(n);
        list.length = static_cast<std::int16_t>(text.size());
        list_insert(list, fullscreen::as_bytes(text));
        return list.status;
    }
    std::int16_t write(int n, const std::string& text) {
        list.status = static_cast<std::int16_t>(n);
        list.length = static_cast<std::int16_t>(text.size());
        list_write(list, fullscreen::as_bytes(text));
        return list.status;
    }
    std::string read(int n) {
        list.status = static_cast<std::int16_t>(n);
        list_read(list, buffer);
        return std::string(reinterpret_cast<char*>(buffer), list.length);
    }
    std::vector<std::string> all() {
        std::vector<std::string> out;
        if (list.count == 0) return out;
        out.push_back(read(1));
        while (list.status == 0) {
            std::string s = read(0);
            if (list.status == 0) out.push_back(s);
        }
        return out;
    }
    void fill(std::initializer_list<const char*> texts) {
        for (const char* t : texts) ASSERT_EQ(insert(0, t), 0);
    }

    RecordList list;
    fullscreen::Byte buffer[600] = {};
};

using Lines = std::vector<std::string>;

TEST_F(LineStore, NewListIsEmpty) {
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.cursor_number, 0);
    EXPECT_EQ(list.max_records, 32767);
    EXPECT_EQ(list.width, 256);
    EXPECT_EQ(list.view.lines_per_record, 1);
    EXPECT_EQ(read(1), "");
    EXPECT_EQ(list.status, kListNoRecord);
    list.status = 1;
    list_seek(list);
    EXPECT_EQ(list.status, kListEmpty);
}

TEST_F(LineStore, SeekStatusCodesAndPositions) {
    fill({"A", "B", "C"});
    struct Case {
        int n;
        std::int16_t status;
        std::int16_t number;
    } cases[] = {{0, kListBelow, 0}, {-7, kListBelow, 0}, {4, kListAbove, 0},
                 {3, 0, 3},          {1, 0, 1},           {2, 0, 2}};
    for (const Case& c : cases) {
        list.status = static_cast<std::int16_t>(c.n);
        list_seek(list);
        EXPECT_EQ(list.status, c.status) << c.n;
        EXPECT_EQ(list.cursor_number, c.number) << c.n;
        if (c.status == 0) {
            EXPECT_EQ(read(0), std::string(1, static_cast<char>('A' + c.n - 1)));
        }
    }
}

TEST_F(LineStore, InsertAppendsWhenNumberIsNoRecord) {
    EXPECT_EQ(insert(0, "first"), 0);
    EXPECT_EQ(list.cursor_number, 1);
    fill({"2", "3", "4", "5"});
    for (int n : {0, -3, 9}) {
        const int before = list.count;
        EXPECT_EQ(insert(n, "tail"), 0);
        EXPECT_EQ(list.count, before + 1);
        EXPECT_EQ(list.cursor_number, list.count);
        EXPECT_EQ(read(list.count), "tail");
    }
}

TEST_F(LineStore, InsertInTheMiddle) {
    fill({"A", "B", "C"});
    list.modified = 0;
    EXPECT_EQ(insert(2, "new"), 0);
    EXPECT_EQ(list.cursor_number, 2);
    EXPECT_EQ(list.modified, 1);
    EXPECT_EQ(read(0), "new");
    EXPECT_EQ(all(), (Lines{"A", "new", "B", "C"}));
}

TEST_F(LineStore, TrailingBlanks) {
    EXPECT_EQ(insert(0, "AB   "), 0);
    EXPECT_EQ(insert(0, "     "), 0);
    EXPECT_EQ(insert(0, "  x  y  "), 0);
    EXPECT_EQ(all(), (Lines{"AB", "", "  x  y"}));

    RecordList kept;
    open(kept, 1, 256);
    kept.status = 0;
    kept.length = 5;
    list_insert(kept, fullscreen::as_bytes("AB   "));
    kept.status = 1;
    list_read(kept, buffer);
    EXPECT_EQ(kept.length, 5);
    list_close(kept);
}

TEST_F(LineStore, LongRecordsRoundTrip) {
    std::string line;
    for (int i = 0; i < 510; ++i)
        line += static_cast<char>(i % 7 == 0 ? 'x' : "\xC4\xB3 "[i / 40 % 3]);
    EXPECT_EQ(insert(0, line), 0);
    EXPECT_EQ(read(1), line);
}

TEST_F(LineStore, WriteAppendsAndFillsGaps) {
    fill({"A", "B", "C"});
    EXPECT_EQ(write(0, "D  "), 0);
    EXPECT_EQ(list.length, 1);  // what was stored after trimming
    EXPECT_EQ(write(8, "H"), 0);
    EXPECT_EQ(list.cursor_number, 8);
    EXPECT_EQ(all(), (Lines{"A", "B", "C", "D", "", "", "", "H"}));
}

TEST_F(LineStore, ReplaceKeepsNodeOnlyForEqualPackedLength) {
    fill({"AAAA", "BBBB", "CCCC"});
    list.status = 2;
    list_seek(list);
    fullscreen::BlockPtr node = list.cursor;

    EXPECT_EQ(write(2, "XXXXXX"), 0);  // a run: packs to two bytes, as BBBB did
    EXPECT_EQ(list.cursor, node);
    EXPECT_EQ(write(2, "a longer line"), 0);
    EXPECT_NE(list.cursor, node);
    EXPECT_EQ(list.cursor_number, 2);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(all(), (Lines{"AAAA", "a longer line", "CCCC"}));
}

// Records that packing shrinks are packed, the others kept as they are; a
// rewrite may change a record from one to the other, in its node or a new one.
TEST_F(LineStore, PackedAndUnpackedRecordsReadBackAlike) {
    std::string mixed(200, 'q');
    for (std::size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<char>('a' + i % 26);
    const std::string rewrites[] = {
        "abcdefgh",            // packing would add a byte
        "xxxxxxxx",            // packs to two bytes
        "abcdefgh",            // back to as it is, in a new node
        "aaaaaaab",            // packs to four bytes
        "abcd",                // four bytes as they are, in the same node
        mixed,                 // no three equal bytes anywhere
        mixed + "zzzzzzzzzz",  // a run at the end
        "aab",                 // two equal bytes are no run
    };
    fill({"first", "second", "third"});
    list.status = 2;
    list_seek(list);
    list_set_end(list, 3);
    for (const std::string& text : rewrites) {
        SCOPED_TRACE(text);
        ASSERT_EQ(write(2, text), 0);
        EXPECT_EQ(read(2), text);
        EXPECT_EQ(list_read_end(list), 3);
        list.status = 2;
        list_length(list);
        EXPECT_EQ(list.length, static_cast<std::int16_t>(text.size()));
        // A short buffer takes what fits.
        list.status = 2;
        list_read(list, fullscreen::Buf(buffer, 5));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), list.length), text.substr(0, 5));
    }
    EXPECT_EQ(all(), (Lines{"first", "aab", "third"}));

    // Inserted records are stored the same way.
    EXPECT_EQ(insert(1, "zzzzzz"), 0);
    EXPECT_EQ(insert(1, "uvwxyz"), 0);
    EXPECT_EQ(all(), (Lines{"uvwxyz", "zzzzzz", "first", "aab", "third"}));
    read(1);
    EXPECT_EQ(list_read_end(list), 0);
}

TEST_F(LineStore, EachRecordKeepsItsLineEndBesideIt) {
    const std::string long_line(400, 'q');
    const std::pair<std::string, std::int16_t> loaded[] = {
        {"AAAA", 2}, {"B", 1}, {long_line, 3}, {"", 2}, {"E", 0}};
    for (const auto& [text, end] : loaded) {
        ASSERT_EQ(write(0, text), 0);
        list_set_end(list, end);
    }
    const auto ends = [this] {
        std::vector<std::int16_t> out;
        for (int n = 1; n <= list.count; ++n) {
            read(n);
            out.push_back(list_read_end(list));
        }
        return out;
    };
    using Ends = std::vector<std::int16_t>;
    EXPECT_EQ(ends(), (Ends{2, 1, 3, 2, 0}));
    EXPECT_EQ(all(), (Lines{"AAAA", "B", long_line, "", "E"}));  // the end is no byte of them

    // Rewritten records keep theirs, whether their node stays or goes; new
    // records have none; deleting one leaves the others theirs.
    EXPECT_EQ(write(1, "XXXX"), 0);
    EXPECT_EQ(write(2, "a longer line"), 0);
    EXPECT_EQ(write(3, "short"), 0);
    EXPECT_EQ(insert(2, "new"), 0);
    EXPECT_EQ(write(8, "far"), 0);
    list_set_end(list, 1);
    EXPECT_EQ(ends(), (Ends{2, 0, 1, 3, 2, 0, 0, 1}));
    list.status = 1;
    list_delete(list);
    EXPECT_EQ(ends(), (Ends{0, 1, 3, 2, 0, 0, 1}));

    // A seek finds the record whose code is set.
    list.status = 2;
    list_seek(list);
    list_set_end(list, 3);
    EXPECT_EQ(ends(), (Ends{0, 3, 3, 2, 0, 0, 1}));

    // Reading the last record leaves the cursor on the anchor.
    EXPECT_EQ(read(7), "far");
    EXPECT_EQ(list.cursor, list.anchor);
    EXPECT_EQ(list_read_end(list), 1);

    list_clear(list);
    EXPECT_EQ(list_read_end(list), 0);
    list_set_end(list, 3);  // no record: nothing to set
    EXPECT_EQ(list_read_end(list), 0);
}

// Visiting the records gives what list_read gives, packed or stored as they
// are, cut to the scratch buffer, with each record's line end; it stops at
// the count or the last record and leaves the cursor where it was.
TEST_F(LineStore, EachRecordDeliversWhatReadDelivers) {
    const std::string long_line(300, 'x');                             // packed
    const std::string mixed = "abcdefghijklmnopqrstuvwxyz0123456789";  // as it is
    const std::pair<std::string, std::int16_t> loaded[] = {
        {mixed, 1}, {long_line, 2}, {"", 3}, {"aab", 0}, {"zzzzzzzzzz", 2}};
    for (const auto& [text, end] : loaded) {
        ASSERT_EQ(write(0, text), 0);
        list_set_end(list, end);
    }
    struct Case {
        int count;
        std::size_t scratch;
        std::size_t visits;
    };
    for (const Case c :
         {Case{5, 600, 5}, Case{9, 600, 5}, Case{2, 600, 2}, Case{0, 600, 0}, Case{5, 8, 5}}) {
        SCOPED_TRACE(testing::Message() << c.count << " records, scratch " << c.scratch);
        read(2);  // the cursor stands on record 3
        std::vector<fullscreen::Byte> scratch(c.scratch);
        std::vector<std::pair<std::string, std::int16_t>> seen;
        list_each_record(list, c.count, scratch, [&](fullscreen::CBuf bytes, std::int16_t end) {
            seen.emplace_back(std::string(bytes.begin(), bytes.end()), end);
        });
        ASSERT_EQ(seen.size(), c.visits);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].first, loaded[i].first.substr(0, c.scratch));
            EXPECT_EQ(seen[i].second, loaded[i].second);
        }
        EXPECT_EQ(list.cursor_number, 3);
        EXPECT_EQ(read(0), "");
    }
    RecordList closed;
    list_each_record(closed, 3, {}, [](fullscreen::CBuf, std::int16_t) { FAIL(); });
}

TEST_F(LineStore, SequentialReadEndsWithMinusFourAndWalksBack) {
    fill({"A", "B", "C"});
    EXPECT_EQ(read(1), "A");
    EXPECT_EQ(read(0), "B");
    EXPECT_EQ(read(0), "C");
    EXPECT_EQ(list.cursor_number, 4);
    EXPECT_EQ(read(0), "");
    EXPECT_EQ(list.status, kListNoRecord);
    list.status = 2;
    list_seek(list);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.cursor_number, 2);
    EXPECT_EQ(read(0), "B");
}

TEST_F(LineStore, Delete) {
    fill({"only"});
    list.status = 1;
    list_delete(list);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.cursor_number, 0);

    fill({"A", "B", "C"});
    list.status = 2;
    list_delete(list);
    EXPECT_EQ(list.cursor_number, 2);
    EXPECT_EQ(read(0), "C");
    list.status = 3;
    list_delete(list);
    EXPECT_EQ(list.status, kListAbove);
    EXPECT_EQ(list.cursor, list.anchor);
    EXPECT_EQ(all(), (Lines{"A", "C"}));

    list.status = 2;  // the last record: the cursor ends on the anchor as count + 1
    list_delete(list);
    EXPECT_EQ(list.cursor_number, 2);
    EXPECT_EQ(read(1), "A");
}

TEST_F(LineStore, Length) {
    fill({"A", "BCD"});
    list.status = 1;
    list_seek(list);
    list.status = 0;
    list_length(list);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.length, 3);
    EXPECT_EQ(list.cursor_number, 1);
    list.status = 1;
    list_length(list);
    EXPECT_EQ(list.length, 1);

    list_clear(list);
    list.status = 0;
    list_length(list);
    EXPECT_EQ(list.status, kListNoRecord);
    EXPECT_EQ(list.length, 0);
}

TEST_F(LineStore, ClearKeepsTheListOpen) {
    fill({"A", "B"});
    list.status = 1;
    list.modified = 1;
    list_clear(list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.cursor_number, 0);
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.modified, 1);
    EXPECT_EQ(insert(0, "again"), 0);
    EXPECT_EQ(all(), (Lines{"again"}));
}

TEST_F(LineStore, OutOfMemoryChangesNothing) {
    fill({"A", "B", "C"});
    fullscreen::block_fail_after(0);
    EXPECT_EQ(insert(2, "new"), kListNoMemory);
    EXPECT_EQ(write(0, "D"), kListNoMemory);
    EXPECT_EQ(write(2, "a much longer record"), kListNoMemory);
    EXPECT_EQ(list.count, 3);
    fullscreen::block_fail_after(2);  // two of the four records a write to 7 needs
    EXPECT_EQ(write(7, "G"), kListNoMemory);
    fullscreen::block_fail_after(-1);
    EXPECT_EQ(all(), (Lines{"A", "B", "C", "", ""}));

    RecordList other;
    fullscreen::block_fail_after(0);
    other.status = 0;
    other.length = 80;
    list_open(other);
    EXPECT_EQ(other.status, kListNoMemory);
}

TEST_F(LineStore, FullListRefusesMore) {
    for (int i = 1; i <= kMaxRecords; ++i) ASSERT_EQ(write(0, std::to_string(i)), 0);
    EXPECT_EQ(list.count, 32767);
    EXPECT_EQ(write(0, "more"), kListNoRecord);
    EXPECT_EQ(write(32767, "last"), 0);
    EXPECT_EQ(insert(1, "more"), kListNoRecord);
    EXPECT_EQ(list.count, 32767);

    // Reading the last record leaves the cursor on the anchor; both ways
    // back from there still land on the right records.
    EXPECT_EQ(read(32767), "last");
    EXPECT_EQ(read(0), "");
    list.status = 32766;
    list_seek(list);
    EXPECT_EQ(read(0), "32766");
    EXPECT_EQ(read(0), "last");
    EXPECT_EQ(read(1), "1");
}

// Records a binary list holds as they are, with no blanks trimmed.
class ByteRecords : public LineStore {
  protected:
    void SetUp() override { open(list, 2, 8); }

    void load(const Lines& records) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            ASSERT_EQ(insert(0, records[i]), 0);
            list_set_end(list, static_cast<std::int16_t>(i + 1));
        }
    }
    // Each record's stored bytes and code, which tell how it is stored.
    std::vector<std::pair<std::string, int>> stored() {
        std::vector<std::pair<std::string, int>> out;
        for (int n = 1; n <= list.count; ++n) {
            fullscreen::CBuf packed;
            std::int16_t end = 0;
            EXPECT_TRUE(list_packed(list, n, packed, end));
            out.emplace_back(std::string(packed.begin(), packed.end()), end);
        }
        return out;
    }
    std::vector<int> ends() {
        std::vector<int> out;
        for (int n = 1; n <= list.count; ++n) {
            read(n);
            out.push_back(list_read_end(list));
        }
        return out;
    }
};

// "aaaaaaaa" and "qqqqrstu" are packed, the others stored as they are.
const Lines kShiftRecords = {"abcdefgh", "aaaaaaaa", "ijklmnop", "qqqqrstu"};

TEST_F(ByteRecords, ShiftMovesOneByteAlongAndBack) {
    using W = ShiftWay;
    struct Case {
        const char* name;
        Lines records;
        ListShift shift;
        Lines after;
        char out;
    };
    const std::vector<Case> cases = {
        {"insert through all",
         kShiftRecords,
         {1, 4, 2, W::insert, 'X'},
         {"abXcdefg", "haaaaaaa", "aijklmno", "pqqqqrst"},
         'u'},
        {"remove through all",
         kShiftRecords,
         {1, 4, 2, W::remove, 'Y'},
         {"abdefgha", "aaaaaaai", "jklmnopq", "qqqrstuY"},
         'c'},
        {"insert in the last record alone",
         kShiftRecords,
         {4, 4, 0, W::insert, 'Z'},
         {"abcdefgh", "aaaaaaaa", "ijklmnop", "Zqqqqrst"},
         'u'},
        {"remove at the last byte of the first",
         kShiftRecords,
         {1, 1, 7, W::remove, 'W'},
         {"abcdefgW", "aaaaaaaa", "ijklmnop", "qqqqrstu"},
         'h'},
        {"insert at the end of the first passes the byte on",
         kShiftRecords,
         {1, 2, 8, W::insert, 'X'},
         {"abcdefgh", "Xaaaaaaa", "ijklmnop", "qqqqrstu"},
         'a'},
        {"a packed record outgrowing its block",
         kShiftRecords,
         {2, 3, 4, W::insert, 'X'},
         {"abcdefgh", "aaaaXaaa", "aijklmno", "qqqqrstu"},
         'p'},
        {"an empty record passes the byte on",
         {"abc", "", "def"},
         {1, 3, 0, W::insert, 'X'},
         {"Xab", "", "cde"},
         'f'},
        {"records of other lengths",
         {"ab", "cdefghijklmnopqrstuvwxyz", "z"},
         {1, 3, 1, W::remove, '!'},
         {"ac", "defghijklmnopqrstuvwxyzz", "!"},
         'b'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_close(list);
        open(list, 2, 8);
        load(c.records);
        const auto before = stored();
        const auto codes = ends();
        ListShift shift = c.shift;
        list_shift(list, shift);
        ASSERT_EQ(list.status, kListOk);
        EXPECT_EQ(shift.out, c.out);
        EXPECT_EQ(all(), c.after);
        EXPECT_EQ(ends(), codes) << "line ends stay";
        const auto moved = stored();
        for (std::size_t i = 0; i < before.size(); ++i) {
            const bool packed = before[i].first.size() < c.records[i].size();
            EXPECT_EQ(moved[i].second, before[i].second) << "record " << i + 1 << " stored alike";
            if (!packed) {
                EXPECT_EQ(moved[i].first, c.after[i]);
            }
        }
        // The reverse shift gives back every record byte for byte.
        ListShift back = list_shift_reversed(shift);
        list_shift(list, back);
        ASSERT_EQ(list.status, kListOk);
        EXPECT_EQ(back.out, c.shift.in);
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(read(2), c.records[1]) << "the cursor is sound";
    }
}

TEST_F(ByteRecords, ShiftRefusesRecordsThatAreNotThere) {
    load(kShiftRecords);
    const ListShift refused[] = {
        {0, 2, 0, ShiftWay::insert, 'X'},  {1, 5, 0, ShiftWay::insert, 'X'},
        {3, 2, 0, ShiftWay::remove, 'X'},  {1, 2, 9, ShiftWay::insert, 'X'},
        {2, 2, -1, ShiftWay::remove, 'X'},
    };
    for (ListShift shift : refused) {
        SCOPED_TRACE(shift.first * 100 + shift.last * 10 + shift.pos);
        list_shift(list, shift);
        EXPECT_EQ(list.status, kListNoRecord);
        EXPECT_EQ(all(), kShiftRecords);
    }
}

// Both packed records need a larger block: running out at either one
// leaves every record as it was.
TEST_F(ByteRecords, ShiftOutOfMemoryChangesNothing) {
    const Lines records = {"aaaaaaaa", "bcdefghi", "jjjjjjjj"};
    for (const ShiftWay way : {ShiftWay::insert, ShiftWay::remove}) {
        for (const long allowed : {0, 1}) {
            SCOPED_TRACE(allowed);
            // Blocks a shift took stay with their records: load afresh.
            list_close(list);
            open(list, 2, 8);
            load(records);
            const auto before = stored();
            fullscreen::block_fail_after(allowed);
            ListShift shift{1, 3, 4, way, 'X'};
            list_shift(list, shift);
            fullscreen::block_fail_after(-1);
            EXPECT_EQ(list.status, kListNoMemory);
            EXPECT_EQ(stored(), before);
            EXPECT_EQ(all(), records);
        }
    }
}

// An insertion given no last record runs to the end of the full records,
// as list_run_end finds it, and says where that was.
TEST_F(ByteRecords, ShiftToTheRunEndStopsAtTheFirstShorterRecord) {
    struct Case {
        Lines records;
        int first, pos;
        int last;  // 0: refused
        Lines after;
    };
    const Case cases[] = {
        {{"abcdefgh", "aaaaaaaa", "abc"}, 1, 1, 2, {"aXbcdefg", "haaaaaaa", "abc"}},
        {{"abcdefgh", "ijklmnop"}, 2, 0, 2, {"abcdefgh", "Xijklmno"}},  // to the last record
        {{"abcdefgh", "", "ijklmnop"}, 1, 8, 1, {"abcdefgh", "", "ijklmnop"}},
        {{"abc", "abcdefgh"}, 1, 0, 0, {"abc", "abcdefgh"}},  // record first is short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first * 10 + c.pos);
        list_close(list);
        open(list, 2, 8);
        load(c.records);
        const auto before = stored();
        ListShift shift{c.first, 0, c.pos, ShiftWay::insert, 'X'};
        shift.min_length = 8;
        list_shift(list, shift);
        EXPECT_EQ(list.status, c.last == 0 ? kListNoRecord : kListOk);
        EXPECT_EQ(shift.last, c.last);
        EXPECT_EQ(all(), c.after);
        if (c.last == 0) continue;
        ListShift back = list_shift_reversed(shift);
        list_shift(list, back);
        EXPECT_EQ(stored(), before);
    }
    // Out of memory at the packed second record: nothing moves.
    list_close(list);
    open(list, 2, 8);
    load({"bcdefghi", "aaaaaaaa", "jklmnopq"});
    const auto before = stored();
    fullscreen::block_fail_after(0);
    ListShift shift{1, 0, 0, ShiftWay::insert, 'X'};
    shift.min_length = 8;
    list_shift(list, shift);
    fullscreen::block_fail_after(-1);
    EXPECT_EQ(list.status, kListNoMemory);
    EXPECT_EQ(stored(), before);
}

TEST_F(ByteRecords, RunEndFindsTheFirstShorterRecord) {
    load({"abcdefgh", "aaaaaaaa", "abc", "ijklmnop", "", "qrstuvwx"});
    struct Case {
        int first, length, end;
    };
    const Case cases[] = {
        {1, 8, 2},  // a packed record counts by its bytes
        {3, 8, 2},  // none: the first is shorter
        {4, 8, 4},  {4, 1, 4}, {6, 1, 6}, {1, 1, 4}, {7, 1, 6},  // no record
        {0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first * 10 + c.length);
        EXPECT_EQ(list_run_end(list, c.first, c.length), c.end);
    }
}

// A run that packing shrinks is found wherever it lies; with no three
// equal bytes in a row a record is stored as it is, whatever its length.
TEST_F(ByteRecords, PackingFindsARunWhereverItLies) {
    constexpr int kRun = 10;
    for (const int n : {2, 10, 17, 18, 19, 33, 80, 300}) {
        std::string base(static_cast<std::size_t>(n), ' ');
        for (int i = 0; i < n; ++i) base[i] = static_cast<char>(i * 7 + 1);
        ASSERT_EQ(write(1, base), 0);
        EXPECT_EQ(stored()[0].first, base) << n;
        for (int at = 0; at + kRun <= n; ++at) {
            std::string text = base;
            for (int k = 1; k < kRun; ++k) text[at + k] = text[at];
            ASSERT_EQ(write(1, text), 0);
            EXPECT_LT(stored()[0].first.size(), text.size()) << n << " at " << at;
            EXPECT_EQ(read(1), text);
        }
    }
}

// Bytes appended many records at a time are stored as one list_write
// append a record would store them: packed where that shrinks them, as
// they are elsewhere, even when a run crosses from one record into the next.
TEST_F(ByteRecords, AppendingManyStoresEachAsOneWriteWould) {
    const std::string cases[] = {
        "abcdefghijklmnop",           // two records as they are
        "abcdefgaaaaaaaaaijklmnopq",  // a packed record between two, one byte last
        "abcdefgggijklmno",           // a run across the records' border
        "ab  cdefgh  ",               // blanks kept
        "",                           // nothing
        std::string(8 * 5 + 3, 'z'),  // all packed, the last short
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        list_clear(list);
        for (std::size_t at = 0; at < bytes.size(); at += 8)
            ASSERT_EQ(write(0, bytes.substr(at, 8)), 0);
        const auto one_by_one = stored();
        list_clear(list);
        list_append_records(list, fullscreen::as_bytes(bytes), 8);
        ASSERT_EQ(list.status, 0);
        EXPECT_EQ(stored(), one_by_one);
        EXPECT_EQ(list.count, static_cast<std::int16_t>(one_by_one.size()));
        if (!bytes.empty()) {
            EXPECT_EQ(list.length, static_cast<std::int16_t>((bytes.size() - 1) % 8 + 1));
        }
        std::string back;
        for (const std::string& r : all()) back += r;
        EXPECT_EQ(back, bytes);
    }
    // A text list trims each record's blanks, to nothing for a blank one.
    list_close(list);
    open(list, 0, 8);
    const std::string text = "abc             xyz";
    for (std::size_t at = 0; at < text.size(); at += 8) ASSERT_EQ(write(0, text.substr(at, 8)), 0);
    const auto one_by_one = stored();
    list_clear(list);
    list_append_records(list, fullscreen::as_bytes(text), 8);
    EXPECT_EQ(stored(), one_by_one);
    EXPECT_EQ(all(), (Lines{"abc", "", "xyz"}));
}

TEST_F(ByteRecords, AppendingManyStopsWhereTheListOrMemoryEnds) {
    list_append_records(list, fullscreen::as_bytes("abcdefgh"), 8);
    fullscreen::block_fail_after(1);
    list_append_records(list, fullscreen::as_bytes("ijklmnopqrstuvwxyz"), 8);
    EXPECT_EQ(list.status, kListNoMemory);
    fullscreen::block_fail_after(-1);
    EXPECT_EQ(all(), (Lines{"abcdefgh", "ijklmnop"}));

    list.max_records = 3;
    list_append_records(list, fullscreen::as_bytes("qrstuvwxyz"), 8);
    EXPECT_EQ(list.status, kListNoRecord);
    EXPECT_EQ(all(), (Lines{"abcdefgh", "ijklmnop", "qrstuvwx"}));
}

}  // namespace
}  // namespace qel
