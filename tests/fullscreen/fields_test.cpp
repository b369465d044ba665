/*
 * Checks the byte-field routines and the far-block allocator with GoogleTest, from moves,
 * searches, comparisons and pattern matching to case folding, number conversion and packing. Many
 * tests walk a table of cases and name the current one with SCOPED_TRACE. Input is viewed through
 * as_bytes, and output often goes into a Guarded, whose border bytes reveal a write outside the
 * field. Offsets count from 0, while search results count from 1 relative to the offset, with 0
 * for nothing found. Two kinds of state outlast a call and have to be put back: the case-folding
 * tables and the allocation failure counter, which the block fixture resets after each of its
 * tests.
 */
#include "fullscreen/fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fullscreen/block_pool.h"

namespace fullscreen {
namespace {

using namespace std::literals;
using Bytes = std::vector<Byte>;

Bytes bytes(std::string_view s) {
    return {s.begin(), s.end()};
}
std::string text(CBuf b) {
    return {b.begin(), b.end()};
}

// A field of `s` with guard bytes on both sides; the routines see only the
// field, and the guards show any write outside it.
class Guarded {
  public:
    // The view keeps its length, so a field may contain zero bytes if the caller passes an sv
    // literal. "abc" gives a store of 19 bytes with the field at 8 to 10.
    explicit Guarded(std::string_view s)
        : store_(bytes(std::string(kGuard, '#') + std::string(s) + std::string(kGuard, '#'))) {}
    // This is a view into store_, so it stays valid only while the Guarded object lives.
    Buf field() { return Buf(store_).subspan(kGuard, store_.size() - 2 * kGuard); }
    std::string str() { return text(field()); }
    // One index walks both guards, i from the front and size - 1 - i from the back. A stray '#'
    // would look like an untouched guard, so test data should not write that byte.
    bool guards_intact() const {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (store_[i] != '#' || store_[store_.size() - 1 - i] != '#') return false;
        return true;
    }

  private:
    static constexpr std::size_t kGuard = 8;
    Bytes store_;
};

// ---------------------------------------------------------------------------
// Moves and fills

TEST(FieldMove, ForwardCopyRepeatsLeadingBytesOnOverlap) {
    Bytes b = bytes("ABCDEF");
    // The copy has to run byte by byte from the front: b[1] takes A from b[0], b[2] then takes
    // that new A from b[1], and so on for four bytes. A memmove would give "AABCDF" and fail here.
    field_move(b, 1, b, 0, 4);
    EXPECT_EQ(text(b), "AAAAAF");
}

TEST(FieldMove, BackwardCopyShiftsTextUp) {
    Bytes b = bytes("ABCDEF");
    // Starting from the last byte, D goes to index 4, then C to 3, B to 2 and A to 1, so each
    // source byte is read before it is overwritten. Only E is lost.
    field_move_back(b, 1, b, 0, 4);
    EXPECT_EQ(text(b), "AABCDF");
}

struct MoveCase {
    const char* name;
    int dst_off;
    int src_off;
    // Signed, so that negative counts can be tried; they move nothing.
    std::int16_t count;
    const char* expected;
};

TEST(FieldMove, ClipsToBothBuffers) {
    // A count is cut to what both buffers have left: offset 4 of six bytes leaves room for "xy",
    // and offset 3 of "xyzuv" leaves "uv" to read. A negative offset cancels the whole move
    // instead of dropping just the bytes before the buffer.
    const MoveCase cases[] = {
        {"plain", 1, 0, 3, ".xyz.."},
        {"count past destination end", 4, 0, 5, "....xy"},
        {"count past source end", 0, 3, 9, "uv...."},
        {"zero count", 0, 0, 0, "......"},
        {"negative count", 0, 0, -3, "......"},
        {"destination offset at end", 6, 0, 2, "......"},
        {"negative destination offset", -1, 0, 3, "......"},
        {"source offset at end", 0, 5, 2, "......"},
        {"negative source offset", 0, -2, 3, "......"},
    };
    const Bytes src = bytes("xyzuv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Source and destination are separate buffers here, so both directions must give the same
        // result. The list compiles only while the two functions share one signature.
        for (auto move : {field_move, field_move_back}) {
            // A fresh field for each direction keeps the second move from passing on the first
            // one's output.
            Guarded dst("......");
            move(dst.field(), c.dst_off, src, c.src_off, c.count);
            EXPECT_EQ(dst.str(), c.expected);
            EXPECT_TRUE(dst.guards_intact());
        }
    }
}

struct PaddedCase {
    const char* name;
    int dst_off;
    std::int16_t dst_count;
    std::int16_t src_count;
    const char* expected;
};

TEST(FieldMovePadded, CopiesThenPads) {
    // dst_count decides how many bytes are written, and src_count how many of them come from the
    // source. With 4 and 2 the result is "ab" and two pads. Offset 4 with count 9 is first cut to
    // two bytes, which leaves 'a' and one pad. A negative source count acts as zero.
    const PaddedCase cases[] = {
        {"shorter source is padded", 1, 4, 2, ".ab--."},
        {"longer source is cut", 0, 3, 5, "abc..."},
        {"empty source fills all", 0, 4, 0, "----.."},
        {"negative source count fills all", 2, 4, -1, "..----"},
        {"empty destination does nothing", 0, 0, 3, "......"},
        {"destination cut at buffer end", 4, 9, 1, "....a-"},
        {"destination offset at end", 6, 3, 3, "......"},
    };
    const Bytes src = bytes("abcde");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Guarded dst("......");
        field_move_padded(dst.field(), c.dst_off, c.dst_count, src, 0, c.src_count, '-');
        EXPECT_EQ(dst.str(), c.expected);
        EXPECT_TRUE(dst.guards_intact());
    }
}

TEST(FieldFill, FillsOnlyInsideTheField) {
    Guarded f("......");
    field_fill(f.field(), 4, 100, 0x1C4);  // the low byte counts
    // A negative offset fills nothing, although two of the three bytes would fall inside the
    // field.
    field_fill(f.field(), -1, 3, 'x');
    field_fill(f.field(), 0, -5, 'x');
    EXPECT_EQ(f.str(), "....\xC4\xC4");
    EXPECT_TRUE(f.guards_intact());
}

TEST(FieldChar, PutAndGetStayInsideTheField) {
    Guarded f("abc");
    // Only the low byte of the value is stored: 0x142 becomes 0x42, which is 'B'.
    field_put_char(f.field(), 1, 0x142);
    field_put_char(f.field(), 3, 'x');
    field_put_char(f.field(), -1, 'x');
    EXPECT_EQ(f.str(), "aBc");
    EXPECT_TRUE(f.guards_intact());
    EXPECT_EQ(field_get_char(f.field(), 2), 'c');
    // The byte comes back as 255 and not as -1, so callers can use the result as an unsigned
    // value.
    EXPECT_EQ(field_get_char(as_bytes("\xFF"), 0), 0xFF);
    // Outside the field there is only padding.
    EXPECT_EQ(field_get_char(f.field(), 3), ' ');
    EXPECT_EQ(field_get_char(f.field(), -1), ' ');
}

// ---------------------------------------------------------------------------
// Searches

std::int16_t first_wildcard(CBuf buf, int off, std::int16_t count, int) {
    // Drops the unused byte argument, so that the wildcard search fits the function pointer in
    // ScanCase.
    return field_first_wildcard(buf, off, count);
}

struct ScanCase {
    const char* name;
    // For field_find_char and field_skip_char the sign of the count sets the direction: a negative
    // count searches the same stretch from its end. The wildcard search takes a negative count as
    // empty.
    std::int16_t (*scan)(CBuf, int, std::int16_t, int);
    const char* field;
    int off;
    std::int16_t count;
    int byte;
    // Counted from 1 at the offset, whichever way the search runs.
    std::int16_t expected;
};

TEST(FieldScan, FindsAndSkipsBytesBothWays) {
    // In "A:B:C" with offset 1 and count -3 the stretch is ":B:", and its last colon is the third
    // byte, so the result is 3. Skipping blanks backwards over "AB  " stops at B and gives 2,
    // which is the length without trailing blanks. An all-blank stretch gives 0.
    const ScanCase cases[] = {
        {"first colon", field_find_char, "A:B:", 0, 4, ':', 2},
        {"last colon", field_find_char, "A:B:", 0, -4, ':', 4},
        {"counted from offset", field_find_char, "A:B:", 2, 2, ':', 2},
        {"backwards from offset", field_find_char, "A:B:C", 1, -3, ':', 3},
        {"absent", field_find_char, "ABCD", 0, 4, ':', 0},
        {"zero count", field_find_char, "::::", 0, 0, ':', 0},
        {"count past end", field_find_char, "ABC:", 1, 100, ':', 3},
        {"negative count past end", field_find_char, ":BC", 0, -100, ':', 1},
        {"offset at end", field_find_char, "ABC:", 4, 1, ':', 0},
        {"negative offset", field_find_char, ":BC:", -1, 3, ':', 0},
        {"trimmed length", field_skip_char, "AB  ", 0, -4, ' ', 2},
        {"all blanks", field_skip_char, "    ", 0, -4, ' ', 0},
        {"first non-blank", field_skip_char, "  AB", 0, 4, ' ', 3},
        {"skip with offset past end", field_skip_char, "AB", 5, -4, ' ', 0},
        {"wildcard star", first_wildcard, "AB*?", 0, 4, 0, 3},
        {"wildcard query first", first_wildcard, "A?*", 0, 3, 0, 2},
        {"no wildcard", first_wildcard, "ABC", 0, 3, 0, 0},
        {"wildcard negative count", first_wildcard, "*", 0, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.scan(as_bytes(c.field), c.off, c.count, c.byte), c.expected);
    }
}

struct FindTextCase {
    const char* name;
    const char* field;
    int off;
    std::int16_t count;
    const char* pattern;
    // Kept apart from the pattern text, so that an empty pattern can be tried on a buffer that is
    // not empty.
    std::int16_t pat_count;
    std::int16_t expected;
};

TEST(FieldFindText, GivesPositionOfLastByteOfFirstMatch) {
    // "CD" starts at position 3 of "ABCDEF" and ends at 4, so 4 is expected; the start is the
    // result minus pat_count plus 1. With offset 2 the same match ends at 2. An empty pattern is
    // not found, unlike in field_match_pattern, where it matches.
    const FindTextCase cases[] = {
        {"middle", "ABCDEF", 0, 6, "CD", 2, 4},
        {"leftmost of two", "ABABAB", 0, 6, "BA", 2, 3},
        {"at the end", "ABCDEF", 0, 6, "EF", 2, 6},
        {"counted from offset", "ABCDEF", 2, 4, "CD", 2, 2},
        {"pattern longer", "ABCDEF", 0, 6, "ABCDEFG", 7, 0},
        {"absent", "ABCDEF", 0, 6, "CE", 2, 0},
        {"empty pattern", "ABCDEF", 0, 6, "A", 0, 0},
        {"empty field", "ABCDEF", 0, 0, "A", 1, 0},
        // Counts are unsigned, so -1 reaches to the end of the buffer.
        {"unsigned count", "ABCDEF", 0, -1, "EF", 2, 6},
        {"offset at end", "ABCDEF", 6, 2, "F", 1, 0},
        {"negative offset", "ABCDEF", -1, 3, "A", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            field_find_text(as_bytes(c.field), c.off, c.count, as_bytes(c.pattern), 0, c.pat_count),
            c.expected);
    }
}

TEST(FieldNameLength, EndsAtFirstBlankOrBufferEnd) {
    EXPECT_EQ(field_name_length(as_bytes("PASTE.QEL ")), 9);
    EXPECT_EQ(field_name_length(as_bytes(" X")), 0);
    EXPECT_EQ(field_name_length(as_bytes("NOBLANK")), 7);
    // None of the 40000 bytes is blank, so here an upper limit on the result ends the count and
    // not the buffer end.
    EXPECT_EQ(field_name_length(Bytes(40000, 'x')), 32736);
}

// ---------------------------------------------------------------------------
// Comparisons

struct CompareCase {
    const char* name;
    const char* a;
    std::int16_t a_count;
    const char* b;
    // field_compare takes a single count, so its test passes a_count alone; b_count matters only
    // in the padded comparison.
    std::int16_t b_count;
    int expected;
};

TEST(FieldCompare, OrdersBytesUnsigned) {
    // 0x81 must rank above 'a' (0x61), which a comparison of signed chars would reverse. In the
    // last case the count of 9 is cut to the two bytes both buffers have, so "AB" equals "ABC".
    const CompareCase cases[] = {
        {"equal", "ABC", 3, "ABC", 3, 0},
        {"greater", "ABD", 3, "ABC", 3, 1},
        {"smaller", "ABC", 3, "ABD", 3, -1},
        {"high byte is greater", "\x81", 1, "a", 1, 1},
        {"zero count", "A", 0, "B", 0, 0},
        {"negative count", "A", -1, "B", -1, 0},
        {"only the common part", "AB", 9, "ABC", 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(field_compare(as_bytes(c.a), 0, as_bytes(c.b), 0, c.a_count), c.expected);
    }
}

TEST(FieldComparePadded, ExtendsShorterWithPad) {
    // The shorter field is read as if pads followed it. "AB" against "ABC" compares a blank with C
    // and gives -1, while "AB\x1F" sorts before "AB" because 0x1F is below the blank, although it
    // is the longer one. Counts are cut at the buffer end before padding, and a negative count
    // means an empty field.
    const CompareCase cases[] = {
        {"shorter sorts first", "AB", 2, "ABC", 3, -1},
        {"longer sorts last", "ABC", 3, "AB", 2, 1},
        {"trailing blanks equal", "AB", 2, "AB  ", 4, 0},
        {"below blank", "AB\x1F", 3, "AB", 2, -1},
        {"high byte", "\xC4", 1, "A", 1, 1},
        {"both empty", "A", 0, "B", -3, 0},
        {"empty against blanks", "A", 0, "   ", 3, 0},
        {"count cut at buffer end", "AB", 50, "AB ", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            field_compare_padded(as_bytes(c.a), 0, c.a_count, as_bytes(c.b), 0, c.b_count, ' '),
            c.expected);
    }
}

// ---------------------------------------------------------------------------
// Pattern match

struct MatchCase {
    // This is the text to be matched and not a label, so the trace below is built from name and
    // pattern together.
    const char* name;
    const char* pattern;
    bool matches;
};

TEST(FieldMatchPattern, MatchesSegmentsBetweenStars) {
    // Text before the first star must match at the start of the name, and text after the last star
    // at its end. "*A?" matches "XAYAZ" through the final "AZ", although "AY" comes earlier.
    // Segments may not share bytes: in "*AB*AB" the first segment uses up all of "AB". Trailing
    // blanks are ignored on both sides, and a pattern that is empty or blank matches every name
    // tried here.
    const MatchCase cases[] = {
        {"QEL.FSP", "*.FSP", true},
        {"QEL.FSP", "Q?L.*", true},
        {"QEL.FSP", "*", true},
        {"QEL.FSP", "QEL.FSP", true},
        {"QEL.FSP", "*.FS", false},
        {"QEL.FSP", "EL*", false},
        {"QEL.FSP", "qel.fsp", false},
        {"AB", "AB?", false},
        {"AB", "A", false},
        {"AB", "AB*", true},
        {"ABC", "*B*", true},
        {"ABC", "*?B*", true},
        {"ABC", "*B?*", true},
        {"ABC", "*C?*", false},
        {"ABAC", "*A?*C", true},
        {"ABACAD", "*AC*D", true},
        {"ABAB", "*ABA*B", true},
        {"AB", "*AB*AB", false},
        {"", "*", true},
        {"", "?", false},
        {"A.B", "**.**B", true},
        {"QEL.FSP   ", "*.FSP  ", true},
        {"ABADC", "*A?C*", true},
        {"XAYAZ", "*A?", true},
        {"XAYAZ", "?A*Y", false},
        {"ANY", "", true},
        {"ANY", "   ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
        CBuf name = as_bytes(c.name);
        CBuf pat = as_bytes(c.pattern);
        // The routine gives 0 for a match and -1 for none, so its result must not be used as a
        // bool.
        EXPECT_EQ(field_match_pattern(name, 0, static_cast<std::int16_t>(name.size()), pat, 0,
                                      static_cast<std::int16_t>(pat.size())),
                  c.matches ? 0 : -1);
    }
}

TEST(FieldMatchPattern, ClipsBothStretches) {
    CBuf name = as_bytes("QEL.FSP");
    CBuf pat = as_bytes("*.FSP");
    EXPECT_EQ(field_match_pattern(name, 0, 1000, pat, 0, 1000), 0);
    EXPECT_EQ(field_match_pattern(name, 0, 7, pat, 0, -4), 0);  // empty pattern
    EXPECT_EQ(field_match_pattern(name, 7, 3, pat, 0, 5), -1);  // empty name
    // Offset -1 makes the name empty and offset 5 lies at the end of the pattern, so empty meets
    // empty, which counts as a match.
    EXPECT_EQ(field_match_pattern(name, -1, 7, pat, 5, 5), 0);
}

// ---------------------------------------------------------------------------
// Case and translation

TEST(FieldCase, FoldsLettersAndUmlauts) {
    Bytes b = bytes("gr\x81n \x84\x94\xE1 \x82z");
    // Mode 2 folds to upper case and mode 1 to lower. 0x81 becomes 0x9A, 0x84 becomes 0x8E and
    // 0x94 becomes 0x99; the second call brings back the starting text.
    field_case(b, 0, static_cast<std::int16_t>(b.size()), 2);
    EXPECT_EQ(text(b), "GR\x9AN \x8E\x99\xE1 \x82Z");  // é has no fold
    field_case(b, 0, static_cast<std::int16_t>(b.size()), 1);
    EXPECT_EQ(text(b), "gr\x81n \x84\x94\xE1 \x82z");
}

TEST(FieldCase, StaysInsideStretchAndIgnoresBadModes) {
    Guarded f("abcd");
    // Only "cd" lies between offset 2 and the end. The two calls after this one, with a negative
    // offset and an unknown mode, must change nothing.
    field_case(f.field(), 2, 10, 2);
    field_case(f.field(), -1, 2, 2);
    field_case(f.field(), 0, 4, 5);
    EXPECT_EQ(f.str(), "abCD");
    EXPECT_TRUE(f.guards_intact());
}

TEST(FieldCase, TablesChangeEntryByEntry) {
    // The comma and 0xFF are there to catch wrapped table indexes: 300 & 0xFF is 0x2C, the comma,
    // and -1 & 0xFF is 0xFF. If either bad index were accepted, that byte would turn into X in one
    // of the folds below.
    Bytes b = bytes("\xE1,\xFF");
    // Modes 3 and 4 change an entry of the lower-case and upper-case table: the offset argument is
    // the byte to map and the count argument its replacement. The buffer stays as it is.
    field_case(b, 0xE1, 0x153, 4);  // upper-case sharp s as S, the low byte counts
    field_case(b, 300, 'X', 4);     // outside the table: ignored, not taken as 300 & 0xFF
    field_case(b, -1, 'X', 3);
    field_case(b, 0, 3, 2);
    EXPECT_EQ(text(b), "S,\xFF");
    // S becomes a plain s and not 0xE1, because the change above touched only the upper-case
    // table.
    field_case(b, 0, 3, 1);
    EXPECT_EQ(text(b), "s,\xFF");
    // The tables keep their changes between calls, so the entry is mapped to itself again. Without
    // this, the umlaut test would fail if it ran afterwards, since it expects 0xE1 to stay.
    field_case(b, 0xE1, 0xE1, 4);
    b[0] = 0xE1;
    field_case(b, 0, 1, 2);
    EXPECT_EQ(b[0], 0xE1);
}

TEST(FieldTranslate, MapsEveryByteThroughTable) {
    Byte table[256];
    // No value satisfies i == 255 - i, so every byte changes and one left untranslated would show.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<Byte>(255 - i);
    // The sv literal keeps the leading zero byte, at which a plain C string would end. The
    // translation starts at offset 1, so this zero has to survive.
    Guarded f("\x00\x01\xFF"sv);
    field_translate(f.field(), 1, 9, table);
    EXPECT_EQ(f.str(), "\x00\xFE\x00"sv);
    EXPECT_TRUE(f.guards_intact());
}

// ---------------------------------------------------------------------------
// Numbers

struct FromLongCase {
    std::int32_t value;
    std::int16_t width;
    std::string_view expected;  // the whole field of five bytes
    std::int16_t status;
};

TEST(FieldFromLong, RightJustifiesOrOverflows) {
    // -12345 needs six characters, so a width of five is filled with nines. kUndefinedLong writes
    // zero bytes over the width, and it is recognised before the width is checked: with width 0 it
    // reports kConvEmpty, where 7 reports kConvSyntax. Bytes beyond the width stay as they were.
    const FromLongCase cases[] = {
        {-45, 5, "  -45", kConvOk},
        {12345, 5, "12345", kConvOk},
        {-1234, 5, "-1234", kConvOk},
        {-12345, 5, "99999", kConvRange},
        {123456, 5, "99999", kConvRange},
        {0, 1, "0....", kConvOk},
        {2147483647, 5, "99999", kConvRange},
        {kUndefinedLong, 3, "\0\0\0.."sv, kConvEmpty},
        {kUndefinedLong, 0, ".....", kConvEmpty},
        {7, 0, ".....", kConvSyntax},
        {7, -3, ".....", kConvSyntax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Guarded f(".....");
        EXPECT_EQ(field_from_long(f.field(), 0, c.width, c.value), c.status);
        EXPECT_EQ(f.str(), c.expected);
        EXPECT_TRUE(f.guards_intact());
    }
}

TEST(FieldFromLong, WidthIsCutAtBufferEnd) {
    Guarded f(".....");
    // Three bytes remain from offset 2, so the width of 10 becomes 3 and 42 gets one leading
    // blank. At offset 5 nothing remains, which is reported like a width of zero.
    EXPECT_EQ(field_from_long(f.field(), 2, 10, 42), kConvOk);
    EXPECT_EQ(f.str(), ".. 42");
    EXPECT_EQ(field_from_long(f.field(), 5, 3, 42), kConvSyntax);
    EXPECT_TRUE(f.guards_intact());
}

// Real values that are too large come back as this magnitude with the sign of the text.
constexpr double kBound = 9.999999999999998e99;

struct RealCase {
    std::string field;
    double value;
    std::int16_t status;
};

TEST(FieldToReal, ValidatesThenConverts) {
    const double undef = undefined_real();
    // Syntax is checked before size. An exponent has at most two digits, so "1E100" is a syntax
    // error, while "10E99" has the same value and is a range error. The 250 nines with E99 exceed
    // even a double and must still give the bound. The long fraction stands for 1E-340, which
    // underflows to zero and counts as valid. White space may surround a number but not split it.
    const RealCase cases[] = {
        {"12.", 12.0, kConvOk},
        {".5", 0.5, kConvOk},
        {"-3E7", -3e7, kConvOk},
        {"1e-05", 1e-5, kConvOk},
        {"+7", 7.0, kConvOk},
        {"  -1.25  ", -1.25, kConvOk},
        {"\t 2 \r\n", 2.0, kConvOk},
        {"1E99", 1e99, kConvOk},
        {"50E99", kBound, kConvRange},
        {"-50E99", -kBound, kConvRange},
        {"10E99", kBound, kConvRange},
        {"1E100", undef, kConvSyntax},
        {std::string(250, '9') + "E99", kBound, kConvRange},
        {"0." + std::string(240, '0') + "1E-99", 0.0, kConvOk},
        {"2E200", undef, kConvSyntax},
        {".", undef, kConvSyntax},
        {"1E", undef, kConvSyntax},
        {"1E123", undef, kConvSyntax},
        {"+ 1", undef, kConvSyntax},
        {"1 2", undef, kConvSyntax},
        {"-", undef, kConvSyntax},
        {"1.2.3", undef, kConvSyntax},
        {"0x10", undef, kConvSyntax},
        {"1,5", undef, kConvSyntax},
        {"   ", undef, kConvSyntax},
        {"1E+", undef, kConvSyntax},
    };
    for (const auto& c : cases) {
        // Two of the fields are about 250 characters long, so the trace shows only their start.
        SCOPED_TRACE(c.field.substr(0, 20));
        RealResult r =
            field_to_real(as_bytes(c.field), 0, static_cast<std::int16_t>(c.field.size()));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.value, c.value);
    }
}

TEST(FieldToReal, BoundAndUndefinedAreExactDoubles) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(kBound), 0x54B249AD2594C37Cu);
    // This is the lowest finite double and not a NaN, which is why the tests can compare it with
    // EXPECT_EQ.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(undefined_real()), 0xFFEFFFFFFFFFFFFFu);
}

TEST(FieldToReal, EmptyAndOverlongText) {
    CBuf one = as_bytes("1");
    for (auto [off, count] :
         std::initializer_list<std::pair<int, int>>{{0, 0}, {0, -1}, {1, 1}, {-1, 1}}) {
        // The last argument is handed back only for overlong text; an empty stretch gives the
        // undefined value even though 5.0 is passed. A stretch with no bytes is kConvEmpty,
        // whereas the blank field in the table above is kConvSyntax.
        RealResult r = field_to_real(one, off, static_cast<std::int16_t>(count), 5.0);
        EXPECT_EQ(r.status, kConvEmpty);
        EXPECT_EQ(r.value, undefined_real());
    }
    // Blanks around do not count towards the limit of 256 characters.
    std::string longest = "  " + std::string(255, '0') + "7  ";
    // The 260 characters are two blanks, 256 digits and two blanks, so the trimmed text just fits.
    // The 257 digits below are one too many.
    RealResult fits = field_to_real(as_bytes(longest), 0, 260, 5.0);
    EXPECT_EQ(fits.status, kConvOk);
    EXPECT_EQ(fits.value, 7.0);
    std::string overlong = std::string(257, '1');
    RealResult r = field_to_real(as_bytes(overlong), 0, 257, 5.0);
    EXPECT_EQ(r.status, kConvTooLong);
    EXPECT_EQ(r.value, 5.0);
}

struct LongCase {
    const char* field;
    std::int32_t value;
    std::int16_t status;
};

TEST(FieldToLong, RoundsHalvesUpAndClamps) {
    // Rounding works like floor(x + 0.5): -2.5 gives -2 and -2.6 gives -3. A number beyond 32 bits
    // becomes 2147483647 even when it is negative. "50E99" already fails as a real number, so it
    // gives kUndefinedLong under the same kConvRange status; callers cannot tell the value from
    // the status alone.
    const LongCase cases[] = {
        {" 12.5 ", 13, kConvOk},
        {"1.5E3", 1500, kConvOk},
        {"2.5", 3, kConvOk},
        {"-2.5", -2, kConvOk},
        {"-2.6", -3, kConvOk},
        {"2147483647", 2147483647, kConvOk},
        {"-2147483647", -2147483647, kConvOk},
        {"3000000000", 2147483647, kConvRange},
        {"-3000000000", 2147483647, kConvRange},
        {"50E99", kUndefinedLong, kConvRange},
        {"12a", kUndefinedLong, kConvSyntax},
        {"", kUndefinedLong, kConvEmpty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        CBuf f = as_bytes(c.field);
        LongResult r = field_to_long(f, 0, static_cast<std::int16_t>(f.size()));
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.status, c.status);
    }
    // The temporary string lives until the end of this statement, so the view into it is valid
    // throughout the call.
    LongResult overlong = field_to_long(as_bytes(std::string(300, '1')), 0, 300);
    EXPECT_EQ(overlong.status, kConvTooLong);
    EXPECT_EQ(overlong.value, kUndefinedLong);
    EXPECT_EQ(field_to_long(as_bytes("12"), 2, 5).status, kConvEmpty);
}

// ---------------------------------------------------------------------------
// Hexadecimal

TEST(FieldHex, ToHexWritesTwoDigitsPerByte) {
    Guarded f("........");
    field_to_hex(f.field(), 1, as_bytes("\x00\xAB\xFF"sv), 0, 3);
    EXPECT_EQ(f.str(), ".00ABFF.");
    // Three bytes remain from offset 5, which is one pair and a half. The odd byte stays a dot
    // because half a pair is not written.
    field_to_hex(f.field(), 5, as_bytes("\x12\x34"), 0, 2);  // room for one pair only
    EXPECT_EQ(f.str(), ".00AB12.");
    field_to_hex(f.field(), 0, as_bytes("\x12"), 0, 5);  // source cut at its end
    EXPECT_EQ(f.str(), "120AB12.");
    EXPECT_TRUE(f.guards_intact());
}

struct FromHexCase {
    const char* digits;
    // A std::string, because some results contain zero bytes and need an explicit length.
    std::string expected;
};

TEST(FieldHex, FromHexPairsDigits) {
    // Pairs are formed from the right, so an odd first digit stands alone: "12345" gives 01 23 45.
    // A character that is not accepted counts as zero, so "1g" gives 0x10. Lower-case letters are
    // among those, so "abc" gives two zero bytes, although is_hex_digit accepts them.
    const FromHexCase cases[] = {
        {"F", "\x0F...."},
        {"1g", "\x10...."},
        {"ABCD", "\xAB\xCD..."},
        {"abc", std::string("\0\0...", 5)},
        {"12345", std::string("\x01\x23\x45..", 5)},
        {"0123456789ABCDEF", "\x01\x23\x45\x67\x89"},  // stops when the field is full
        {"", "....."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        Guarded f(".....");
        CBuf d = as_bytes(c.digits);
        field_from_hex(f.field(), 0, d, 0, static_cast<std::int16_t>(d.size()));
        EXPECT_EQ(f.str(), c.expected);
        EXPECT_TRUE(f.guards_intact());
    }
}

// ---------------------------------------------------------------------------
// Packing

std::string distinct(std::size_t n) {
    std::string s;
    // Neighbouring bytes differ, also where the cycle of 90 restarts, so the text has no run and
    // must be packed as literals.
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('!' + i % 90);
    return s;
}

struct PackCase {
    const char* name;
    std::string plain;
    std::string packed;
};

// A control byte c below 0x80 is followed by c + 1 literal bytes; from 0x80 on, one byte follows
// that is repeated c - 0x7F times. The string literals are split after some hex escapes because a
// following letter such as A would otherwise be read as part of the escape.
std::vector<PackCase> pack_cases() {
    const std::string lit130 = distinct(130);
    // Runs are packed from three bytes on; a pair stays literal. "ab-----c" becomes 01 "ab", 84
    // "-" and 00 "c", and its s suffix keeps the zero byte. Groups hold at most 127 bytes, so 200
    // blanks become FE for 127 and C8 for the other 73. A single byte left over from a long run is
    // still written as a repeat, with 80.
    return {
        {"empty", "", ""},
        {"literal", "AB",
         "\x01"
         "AB"},
        {"pair stays literal", "AAB",
         "\x02"
         "AAB"},
        {"run of three", "AAA",
         "\x82"
         "A"},
        {"127 copies", std::string(127, 'x'),
         "\xFE"
         "x"},
        {"128 copies", std::string(128, 'x'),
         "\xFE"
         "x\x80"
         "x"},
        {"200 blanks", std::string(200, ' '), "\xFE \xC8 "},
        {"run inside literals", "ab-----c",
         "\x01"
         "ab\x84-\x00"
         "c"s},
        {"short tail stays literal", "abccc dd",
         "\x01"
         "ab\x82"
         "c\x02"
         " dd"},
        {"long literal split at 127", lit130,
         "\x7E" + lit130.substr(0, 127) + "\x02" + lit130.substr(127)},
        {"long literal before a run", lit130 + "zzzz",
         "\x7E" + lit130.substr(0, 127) + "\x02" + lit130.substr(127) + "\x83z"},
        {"box line", "\xB3  Name \xC4\xC4\xC4\xC4\xC5\xC4\xC4  \xB3",
         "\x07\xB3  Name \x83\xC4\x05\xC5\xC4\xC4  \xB3"},
    };
}

TEST(FieldPack, WritesGreedyGroups) {
    for (const auto& c : pack_cases()) {
        SCOPED_TRACE(c.name);
        Bytes out(packed_capacity(static_cast<int>(c.plain.size())) + 1, 0xEE);
        int n = field_pack(out, 0, as_bytes(c.plain), 0, static_cast<std::int16_t>(c.plain.size()));
        EXPECT_EQ(text(CBuf(out).first(n)), c.packed);
    }
}

TEST(FieldPack, UnpackReversesPack) {
    for (const auto& c : pack_cases()) {
        SCOPED_TRACE(c.name);
        CBuf packed = as_bytes(c.packed);
        int len = static_cast<int>(packed.size());
        // The destination is exactly as long as the expected text, so a byte too many would land
        // in the guards. The input comes from the table and not from field_pack, which keeps the
        // two directions independent.
        Guarded out(std::string(c.plain.size(), '.'));
        EXPECT_EQ(field_unpacked_length(packed, 0, len), static_cast<int>(c.plain.size()));
        EXPECT_EQ(field_unpack(out.field(), 0, packed, 0, len), static_cast<int>(c.plain.size()));
        EXPECT_EQ(out.str(), c.plain);
        EXPECT_TRUE(out.guards_intact());
    }
}

// Lines made of runs of every length up to a few hundred bytes, checked for a
// round trip, well-formed groups and the room that packed_capacity promises.
TEST(FieldPack, RoundTripsRunsOfAllLengths) {
    // A fixed seed and wrapping unsigned arithmetic give the same 500 lines on each run, so a
    // failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int line = 0; line < 500; ++line) {
        std::string plain;
        std::size_t limit = next(600);
        while (plain.size() < limit) {
            // About one run in four has 1 to 300 bytes and the others 1 to 3, close to the length
            // at which packing starts. Adjacent runs may pick the same byte and merge into a
            // longer one.
            std::size_t run = next(4) == 0 ? next(300) + 1 : next(3) + 1;
            plain.append(run, "ab \xC4"[next(4)]);
        }
        plain.resize(limit);
        const int n = static_cast<int>(plain.size());
        SCOPED_TRACE(n);
        // There is no spare byte here: if packed_capacity promised too little, the output would be
        // cut and the round trip would fail.
        Bytes packed(packed_capacity(n));
        int len = field_pack(packed, 0, as_bytes(plain), 0, static_cast<std::int16_t>(n));
        ASSERT_LE(len, packed_capacity(n));
        for (int at = 0; at < len;) {
            Byte c = packed[at];
            ASSERT_NE(c, 0x7F);  // the packer writes at most 127 literals
            ASSERT_NE(c, 0xFF);  // and at most 127 copies
            // A literal group takes its control byte and c + 1 bytes, a repeat just two. Each step
            // has to land at or before len, so the last group must be complete.
            at += c < 0x80 ? c + 2 : 2;
            ASSERT_LE(at, len);
        }
        Bytes out(n);
        ASSERT_EQ(field_unpack(out, 0, packed, 0, len), n);
        ASSERT_EQ(text(out), plain);
    }
}

TEST(FieldPack, ClipsSourceAndDestination) {
    CBuf src = as_bytes("ab-----c");
    Guarded small("....");
    // Only whole groups are written: "ab" fits, the run after it does not.
    EXPECT_EQ(field_pack(small.field(), 0, src, 0, 8), 3);
    EXPECT_EQ(small.str(),
              "\x01"
              "ab.");
    EXPECT_TRUE(small.guards_intact());

    Bytes out(16, 0);
    EXPECT_EQ(field_pack(out, 0, src, 6, 100), 3);  // source cut at its end: "-c"
    EXPECT_EQ(field_pack(out, 0, src, 0, 0), 0);
    EXPECT_EQ(field_pack(out, 0, src, 0, -5), 0);
    EXPECT_EQ(field_pack(out, 0, src, 8, 2), 0);
    EXPECT_EQ(field_pack(out, 16, src, 0, 8), 0);
    EXPECT_EQ(field_pack(out, -1, src, 0, 8), 0);
}

struct UnpackCase {
    const char* name;
    std::string packed;
    int off;
    int len;
    std::string expected;
};

TEST(FieldUnpack, NeverReadsPastPackedText) {
    // Damaged text yields whatever is really there: 05 announces six literals but two follow, so
    // "AB" comes out, and a repeat without its byte adds nothing. Groups of 128, under 7F and FF,
    // are read although the packer does not write them.
    const UnpackCase cases[] = {
        {"literal cut short",
         "\x05"
         "AB",
         0, 3, "AB"},
        {"repeat without its byte",
         "\x01"
         "AB\x90",
         0, 4, "AB"},
        {"length beyond buffer",
         "\x82"
         "A",
         0, 100, "AAA"},
        {"128 literals are read", "\x7F" + std::string(128, 'q'), 0, 129, std::string(128, 'q')},
        {"copies count from 1",
         "\x80"
         "Z\xFF"
         "Y",
         0, 4, "Z" + std::string(128, 'Y')},
        {"offset into packed text",
         "xx\x82"
         "A",
         2, 2, "AAA"},
        {"negative length",
         "\x82"
         "A",
         0, -2, ""},
        {"offset at end",
         "\x82"
         "A",
         2, 2, ""},
        {"negative offset",
         "\x82"
         "A",
         -1, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBuf packed = as_bytes(c.packed);
        // The computed length must agree with field_unpack on damaged text too, so that a buffer
        // sized by it fits.
        EXPECT_EQ(field_unpacked_length(packed, c.off, c.len), static_cast<int>(c.expected.size()));
        // The longest result is 129 bytes, so the destination does not cut any of these cases.
        Bytes out(200, '.');
        int n = field_unpack(out, 0, packed, c.off, c.len);
        EXPECT_EQ(text(CBuf(out).first(n)), c.expected);
    }
}

TEST(FieldUnpack, StopsWhenDestinationIsFull) {
    CBuf packed = as_bytes("\xFE \xC8 ");
    Guarded out("..........");
    // The packed text stands for 200 blanks, but only six bytes remain from offset 4. Unlike
    // packing, unpacking may stop in the middle of a group.
    EXPECT_EQ(field_unpack(out.field(), 4, packed, 0, 4), 6);
    EXPECT_EQ(out.str(), "....      ");
    EXPECT_EQ(field_unpack(out.field(), 10, packed, 0, 4), 0);
    EXPECT_EQ(field_unpack(out.field(), -3, packed, 0, 4), 0);
    CBuf literal = as_bytes(
        "\x05"
        "ABCDEF");
    EXPECT_EQ(field_unpack(out.field(), 7, literal, 0, 7), 3);
    EXPECT_EQ(out.str(), "....   ABC");
    EXPECT_TRUE(out.guards_intact());
}

// ---------------------------------------------------------------------------
// Far blocks

class Blocks : public ::testing::Test {
  protected:
    void TearDown() override {
        // The failure counter lives outside the fixture, so without this reset later tests could
        // run out of blocks.
        block_fail_after(-1);
        // block_free_next moves b on to the following block, so this loop frees the whole chain
        // behind each entry. A block may therefore be reached from one entry only, and a test must
        // not free it itself.
        for (BlockPtr& b : owned_)
            while (b) block_free_next(b);
    }
    BlockPtr alloc(std::uint16_t size) {
        BlockPtr b = block_alloc(size);
        if (b) owned_.push_back(b);
        return b;
    }
    std::vector<BlockPtr> owned_;
};

TEST_F(Blocks, PutAndGetAreClippedToTheBlock) {
    BlockPtr b = alloc(16);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(block_next(b), nullptr);  // a new block ends its chain
    block_put(b, 8, as_bytes("HELLO"), 0, 5);
    block_put(b, 14, as_bytes("XYZ"), 0, 3);  // only "XY" fits
    block_put(b, 16, as_bytes("Q"), 0, 1);
    block_put(b, -1, as_bytes("Q"), 0, 1);

    Guarded got("........");
    // Bytes 8 to 12 hold HELLO, byte 13 was not written and is still zero, and XY fills 14 and 15.
    // The count of 100 is cut to these eight bytes.
    block_get(got.field(), 0, b, 8, 100);
    EXPECT_EQ(got.str(), "HELLO\0XY"sv);
    block_get(got.field(), 0, b, 16, 4);
    block_get(got.field(), 0, b, -2, 4);
    EXPECT_EQ(got.str(), "HELLO\0XY"sv);
    EXPECT_TRUE(got.guards_intact());
}

TEST_F(Blocks, LinksFormAChainThatFreesFromTheFront) {
    // These three blocks come from block_alloc and not from the fixture's alloc, because the test
    // frees them itself and TearDown would free them again.
    BlockPtr first = block_alloc(0);  // even an empty block holds its link
    BlockPtr second = block_alloc(20);
    BlockPtr third = block_alloc(kBlockLinkSize);
    ASSERT_TRUE(first && second && third);
    block_set_next(first, second);
    block_set_next(second, third);
    EXPECT_EQ(block_next(first), second);
    EXPECT_EQ(block_next(second), third);

    BlockPtr cursor = first;
    block_free_next(cursor);
    EXPECT_EQ(cursor, second);
    block_free_next(cursor);
    block_free_next(cursor);
    EXPECT_EQ(cursor, nullptr);
    block_free_next(cursor);  // nothing to free
    EXPECT_EQ(cursor, nullptr);
}

TEST_F(Blocks, AllocationFailureCanBeInjected) {
    // Two more allocations succeed and then each one fails until the counter is set again; 0 fails
    // at once and -1 turns failures off.
    block_fail_after(2);
    EXPECT_NE(alloc(8), nullptr);
    EXPECT_NE(alloc(8), nullptr);
    EXPECT_EQ(alloc(8), nullptr);
    EXPECT_EQ(alloc(8), nullptr);
    block_fail_after(0);
    EXPECT_EQ(alloc(8), nullptr);
    block_fail_after(-1);
    EXPECT_NE(alloc(8), nullptr);
}

// Small blocks share large pieces of memory and are used again once freed:
// whatever the sizes and the order of frees, no two live blocks overlap and
// a block comes new, zeroed and of the size asked for.
TEST_F(Blocks, BlocksOfAnySizeStayApartAndComeBackZeroed) {
    const std::uint16_t sizes[] = {0, 1, 7, 8, 9, 31, 99, 100, 496, 497, 504, 505, 600, 4000};
    struct Live {
        BlockPtr block;
        Byte fill;
    };
    std::vector<Live> live;
    Byte fill = 1;
    const auto make = [&](std::uint16_t size) {
        BlockPtr b = block_alloc(size);
        // A failed ASSERT leaves only this lambda, so the loops that call it carry on.
        ASSERT_NE(b, nullptr);
        const std::size_t want = std::max<std::size_t>(size, kBlockLinkSize);
        ASSERT_EQ(block_size(b), want);
        ASSERT_TRUE(std::all_of(b, b + want, [](Byte x) { return x == 0; })) << "size " << size;
        // The link bytes are left at zero, so each block ends its own chain and block_free_next
        // frees just that one.
        std::memset(b + kBlockLinkSize, fill, want - kBlockLinkSize);
        live.push_back({b, fill});
        // The fill runs from 1 to 250 and skips 0, so used memory cannot pass for zeroed memory.
        fill = static_cast<Byte>(fill % 250 + 1);
    };
    // Enough records of one size to need more than one large piece.
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 1200; ++k)
            for (const std::uint16_t size : sizes) make(size);
        make(65535);
        // Every other block goes, from the back, and the next round takes
        // their memory again.
        std::vector<Live> kept;
        // The condition tests i before lowering it, so the unsigned index also reaches 0. The
        // first round leaves 16801 blocks, of which the 8401 with even indexes are freed.
        for (std::size_t i = live.size(); i-- > 0;) {
            if (i % 2 == 0) {
                block_free_next(live[i].block);
            } else {
                kept.push_back(live[i]);
            }
        }
        live = std::move(kept);
    }
    // Contents are checked after all rounds, when a block that overlapped another would show the
    // other one's fill.
    for (const Live& l : live) {
        const std::size_t size = block_size(l.block);
        const Byte want = l.fill;
        ASSERT_TRUE(std::all_of(l.block + kBlockLinkSize, l.block + size,
                                [want](Byte x) { return x == want; }));
    }
    for (Live& l : live) block_free_next(l.block);
}

// A chain freed whole goes back once a later block is taken: its memory
// is used again, no block is handed out twice, and the block after the
// chain stays its owner's.
TEST_F(Blocks, AChainFreedWholeIsUsedAgainAsLaterBlocksAreTaken) {
    const std::uint16_t sizes[] = {8, 40, 107, 300};
    BlockPtr after = alloc(40);  // a size the later blocks take
    ASSERT_NE(after, nullptr);
    std::memset(after + kBlockLinkSize, 0x5A, 40 - kBlockLinkSize);
    std::vector<BlockPtr> chain;
    for (int k = 0; k < 3000; ++k) {
        chain.push_back(block_alloc(sizes[k % 4]));
        ASSERT_NE(chain.back(), nullptr);
        if (k > 0) block_set_next(chain[k - 1], chain.back());
    }
    block_set_next(chain.back(), after);
    // Both ends are included. The last block still links to after, and that link must not be
    // followed, since after belongs to the fixture.
    block_free_chain(chain.front(), chain.back());

    std::vector<BlockPtr> taken;
    // Twice as many blocks are taken as were freed, 1500 of each size against 750, so the freed
    // memory can be used up completely and new memory is needed too.
    for (int k = 0; k < 6000; ++k) {
        BlockPtr b = block_alloc(sizes[k % 4]);
        ASSERT_NE(b, nullptr);
        std::memset(b + kBlockLinkSize, static_cast<int>(k % 251), block_size(b) - kBlockLinkSize);
        taken.push_back(b);
    }
    for (int k = 0; k < 6000; ++k) {
        const BlockPtr b = taken[static_cast<std::size_t>(k)];
        const auto want = static_cast<Byte>(k % 251);
        ASSERT_TRUE(std::all_of(b + kBlockLinkSize, b + block_size(b),
                                [want](Byte x) { return x == want; }))
            << "block " << k << " shared";
    }
    EXPECT_EQ(std::count(taken.begin(), taken.end(), after), 0);
    EXPECT_TRUE(std::all_of(after + kBlockLinkSize, after + 40, [](Byte x) { return x == 0x5A; }));
    // Getting the same addresses back is expected only when the pool keeps its pieces. Then all
    // 3000 blocks of the chain must turn up among the 6000 taken.
    if (fullscreen::pool::keeps_pieces()) {
        // Sorted for the binary search; from here on the list serves only to compare addresses.
        std::sort(chain.begin(), chain.end());
        const auto reused = std::count_if(taken.begin(), taken.end(), [&](BlockPtr b) {
            return std::binary_search(chain.begin(), chain.end(), b);
        });
        EXPECT_EQ(reused, 3000);
    }
    for (BlockPtr b : taken) block_free_next(b);
}

TEST_F(Blocks, UnpackReadsPackedTextInsideTheBlock) {
    const std::string line = "\xB3" + std::string(70, '\xC4') + "\xB3";
    const int n = static_cast<int>(line.size());
    Bytes packed(packed_capacity(n));
    int len = field_pack(packed, 0, as_bytes(line), 0, static_cast<std::int16_t>(n));
    // The 72 bytes pack into three groups, 00 B3, C5 C4 and 00 B3, so len is 6. The block ends
    // right after them, which is what cuts the length of 1000 further down.
    BlockPtr b = alloc(static_cast<std::uint16_t>(kBlockLinkSize + len));
    block_put(b, kBlockLinkSize, packed, 0, static_cast<std::int16_t>(len));

    EXPECT_EQ(block_unpacked_length(b, kBlockLinkSize, len), n);
    Bytes out(n);
    EXPECT_EQ(block_unpack(out, 0, b, kBlockLinkSize, len), n);
    EXPECT_EQ(text(out), line);
    // A packed length beyond the block is cut at its end.
    EXPECT_EQ(block_unpacked_length(b, kBlockLinkSize, 1000), n);
    EXPECT_EQ(block_unpacked_length(nullptr, 0, 10), 0);
}

TEST(HexDigits, EitherCaseReadsAndNothingElseCounts) {
    const std::string_view digits = "0123456789abcdefABCDEF";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const auto ch = static_cast<Byte>(digits[i]);
        SCOPED_TRACE(digits[i]);
        EXPECT_TRUE(is_hex_digit(ch));
        // Indexes 0 to 15 equal the digit's value. The upper-case letters start at index 16, so A
        // gives 16 - 6 = 10.
        EXPECT_EQ(hex_digit_value(ch), i < 16 ? static_cast<int>(i) : static_cast<int>(i) - 6);
    }
    // Apart from the blank, these characters sit directly before or after the ranges 0-9, A-F and
    // a-f, where a wrong bound would show.
    for (const char ch : std::string_view("/:@G`g "))
        EXPECT_FALSE(is_hex_digit(static_cast<Byte>(ch))) << ch;
}

}  // namespace
}  // namespace fullscreen
