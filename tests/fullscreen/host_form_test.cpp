/*
 * Checks how a run of bytes is classed by form, a set of flags for UTF-8, line end, byte order
 * mark and open end, and how the same scan turns UTF-8 into code page 437 bytes. The tables of
 * cases go through one FormScan in pieces of several sizes, so the state it carries from one call
 * to the next is tested along with the answer. Later tests go the other way: lines are encoded for
 * a form, given their line end and scanned again, which must lead back to the form they were
 * written in.
 */
#include "fullscreen/host_form.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

using namespace std::string_literals;

using fullscreen::kFormBom;
using fullscreen::kFormCr;
using fullscreen::kFormLf;
using fullscreen::kFormOpen;
using fullscreen::kFormUtf8;

// One scan takes the whole string in pieces, so a character may be split between two calls. The
// piece size must not be 0, since the loop advances by it. An empty string feeds nothing, and the
// answer is then that of a fresh scan, which the cases expect to be kFormOpen.
std::int16_t form_of(const std::string& s, std::size_t piece) {
    fullscreen::FormScan scan;
    for (std::size_t i = 0; i < s.size(); i += piece) {
        // The last piece is cut to what is left: 10 bytes in pieces of 3 go in as 3, 3, 3 and 1.
        scan.feed(reinterpret_cast<const fullscreen::Byte*>(s.data()) + i,
                  std::min(piece, s.size() - i));
    }
    return scan.form();
}

// The form is compared as a whole, so a flag missing from a case is checked to be clear. A form of
// 0 stands for bytes taken as they are, with CR LF ends.
struct FormCase {
    const char* what;
    std::string bytes;
    std::int16_t form;
};

// "┌─┐" and "Ä" in UTF-8 and in code page 437.
const std::string kBoxUtf8 = "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90";
const std::string kUmlautUtf8 = "\xC3\x84";
// Three bytes for the nine of kBoxUtf8, in the same order, so one can serve as the expected
// decoding of the other.
const std::string kBox437 = "\xDA\xC4\xBF";
// The two line characters share their first two bytes and differ in the third, so a run that
// changes from one to the other changes in its last byte alone.
const std::string kH = "\xE2\x94\x80";  // ─
const std::string kV = "\xE2\x94\x82";  // │

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(HostForm, OnePassFindsTheForm) {
    // A sequence that is malformed, or whose character has no 437 byte, clears the UTF-8 flag for
    // the whole input but leaves the line end flag. The LF flag needs input free of CR LF:
    // "a\r\nb\n" before a box gives kFormUtf8 alone. The CR flag needs input free of LF:
    // "a\rb\rc\n" counts as LF. ASCII with LF or CR LF shows that the line end also bears on the
    // UTF-8 flag, which is set for the first and clear for the second.
    const FormCase cases[] = {
        {"ASCII, CR LF", "one\r\ntwo\r\n", 0},
        {"ASCII, LF", "one\ntwo\n", kFormUtf8 | kFormLf},
        {"ASCII, no line end", "one", kFormOpen},
        {"empty", "", kFormOpen},
        {"UTF-8 box, CR LF", kBoxUtf8 + "\r\n" + kUmlautUtf8 + "\r\n", kFormUtf8},
        {"UTF-8 box, LF", kBoxUtf8 + "\n" + kUmlautUtf8 + "\n", kFormUtf8 | kFormLf},
        {"UTF-8 box, no line end", kBoxUtf8, kFormUtf8},
        {"arrow glyphs", "\xE2\x86\x91\xE2\x86\x92\n", kFormUtf8 | kFormLf},
        {"code page 437, CR LF", kBox437 + "\r\n", 0},
        {"code page 437, LF", kBox437 + "\n", kFormLf},
        {"mixed line ends", "a\r\nb\n" + kBoxUtf8, kFormUtf8},
        {"euro sign, not in 437", kBoxUtf8 + "\xE2\x82\xAC\n", kFormLf},
        {"emoji", kBoxUtf8 + "\xF0\x9F\x98\x80\n", kFormLf},
        {"glyph of the tab byte", "\xE2\x97\x8B\n", kFormLf},
        {"BOM and box", "\xEF\xBB\xBF" + kBoxUtf8 + "\r\n", kFormUtf8 | kFormBom},
        {"BOM alone", "\xEF\xBB\xBF", kFormUtf8 | kFormBom},
        {"BOM inside", kBoxUtf8 + "\xEF\xBB\xBF\n", kFormLf},
        {"invalid mid-file", kBoxUtf8 + "\n\xFF\n" + kBoxUtf8 + "\n", kFormLf},
        {"overlong slash", "a\xC0\xAF\n", kFormLf},
        {"overlong three bytes", "a\xE0\x80\xAF\n", kFormLf},
        {"surrogate", "a\xED\xA0\x80\n", kFormLf},
        {"beyond U+10FFFF", "a\xF4\x90\x80\x80\n", kFormLf},
        {"cut off at the end", kBoxUtf8 + "\n\xE2\x94", kFormLf},
        {"lone continuation", "a\x80\n", kFormLf},
        {"NUL", "a\0b\n"s, kFormUtf8 | kFormLf},
        {"NUL beside a box", "\0"s + kBoxUtf8 + "\r\n", kFormUtf8},
        {"form feed", "a\fb\n", kFormLf},
        // A delete byte has no character, wherever it lies in a run of ASCII.
        {"DEL in a run of ASCII", std::string(20, 'a') + "\x7F" + std::string(20, 'a') + "\n",
         kFormLf},
        {"DEL in a run beside a box", kBoxUtf8 + std::string(17, ' ') + "\x7F" + "bcdefgh\r\n", 0},
        {"Ctrl-Z at the end", kBoxUtf8 + "\r\n\x1A", 0},
        {"ASCII, CR alone", "one\rtwo\r", kFormCr},
        {"one CR at the end", "word\r", kFormCr},
        {"UTF-8 box, CR alone", kBoxUtf8 + "\r" + kUmlautUtf8 + "\r", kFormUtf8 | kFormCr},
        {"code page 437, CR alone", kBox437 + "\r" + kBox437 + "\r", kFormCr},
        {"invalid first, CR later", "\xFF" + std::string(20, 'a') + "\ra\r", kFormCr},
        {"CR alone but one LF", "a\rb\rc\n", kFormUtf8 | kFormLf},
        {"code page 437, CR alone but one CR LF", kBox437 + "\ra\rb\r\n", 0},
        // Runs of one character, as drawn lines are, and what breaks them.
        {"a run of one box character", repeat(kH, 40) + "\n", kFormUtf8 | kFormLf},
        {"runs of two box characters", repeat(kH, 19) + repeat(kV, 33) + "\r\n", kFormUtf8},
        {"a run broken by the euro sign", repeat(kH, 20) + "\xE2\x82\xAC" + repeat(kH, 20) + "\n",
         kFormLf},
        // U+2501 differs from U+2500 in its last byte only, and has no byte.
        {"a run whose ninth character has no byte", repeat(kH, 8) + "\xE2\x94\x81\n", kFormLf},
        {"a run broken by a bad continuation",
         repeat(kH, 9) + "\xE2\x94\x28" + repeat(kH, 16) + "\n", kFormLf},
        {"a run broken by a lead byte alone", repeat(kH, 25) + "\xE2" + repeat(kH, 8) + "\n",
         kFormLf},
        {"a run then an overlong form", repeat(kH, 24) + "\xE0\x80\xAF\n", kFormLf},
        {"a run then a control character", repeat(kH, 32) + "\x1B\n", kFormLf},
        {"a run of a character without a byte", repeat("\xE2\x97\x8B", 30) + "\n", kFormLf},
        {"a run cut off at the end", repeat(kH, 17) + "\xE2\x94", 0},
        {"a run of two-byte characters", repeat(kUmlautUtf8, 30) + "\n", kFormUtf8 | kFormLf},
    };
    for (const FormCase& c : cases) {
        // Pieces of every size meet the word-at-a-time path at every offset.
        const std::string padded = std::string(13, 'x') + c.bytes;
        const bool bom = c.form & kFormBom;
        // Pieces of 1 split each multi-byte character, while 4096 exceeds the length of the cases
        // and hands them over in one call.
        for (std::size_t piece :
             {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{25}, std::size_t{4096}}) {
            EXPECT_EQ(form_of(c.bytes, piece), c.form) << c.what << ", pieces of " << piece;
            // A byte order mark counts at the very start alone. Behind the padding it would be the
            // "BOM inside" case, which loses the UTF-8 flag, so such cases are not padded.
            if (bom || c.bytes.empty()) continue;
            // The 13 bytes in front shift the character borders. In pieces of 3 a leading box
            // character fills a piece exactly, but behind the padding the piece of bytes 12 to 14
            // ends after E2 94 and the third byte comes with the next call. kFormOpen is masked on
            // both sides and so is not compared here.
            EXPECT_EQ(form_of(padded, piece) & ~kFormOpen, c.form & ~kFormOpen)
                << c.what << " behind ASCII, pieces of " << piece;
        }
    }
}

// The scan decodes what it finds valid to the code page 437 bytes that the
// reads deliver, in pieces of any size.
TEST(HostForm, TheScanDecodesWhatItFindsValid) {
    struct Case {
        const char* what;
        std::string bytes, decoded;
        std::size_t unfinished;  // after the last byte
    };
    // A byte order mark gives no output. A character cut off at the end gives none either, but its
    // bytes are counted: a box followed by E2 decodes to DA C4 BF with 1 byte unfinished.
    const Case cases[] = {
        {"ASCII and line ends", "ab\tc\r\nd\n\re"s, "ab\tc\r\nd\n\re"s, 0},
        {"NUL", "a\0b"s, "a\0b"s, 0},
        {"boxes and an umlaut", kBoxUtf8 + "x" + kUmlautUtf8 + "\n", kBox437 + "x\x8E\n", 0},
        {"a byte order mark first", "\xEF\xBB\xBF" + kBoxUtf8, kBox437, 0},
        {"an arrow", "\xE2\x86\x92", "\x1A", 0},
        {"runs of one character", repeat(kH, 41) + repeat(kV, 9) + "\n",
         std::string(41, '\xC4') + std::string(9, '\xB3') + "\n", 0},
        {"a run of ASCII", std::string(50, 'z') + kH, std::string(50, 'z') + "\xC4", 0},
        {"a character cut after one byte", kBoxUtf8 + "\xE2", kBox437, 1},
        {"a character cut after two bytes", "a\xE2\x94", "a", 2},
        {"a two-byte character cut", "a\xC3", "a", 1},
    };
    for (const Case& c : cases) {
        for (std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{8}, std::size_t{4096}}) {
            fullscreen::FormScan scan;
            std::string out;
            for (std::size_t i = 0; i < c.bytes.size(); i += piece) {
                const std::size_t n = std::min(piece, c.bytes.size() - i);
                // As much room as bytes go in is enough, because a character of one to three bytes
                // becomes one byte. In pieces of 1, the sequence E2 94 80 yields 0, 0 and then 1
                // byte. The returned count trims the filler away.
                std::string to(n, '?');
                to.resize(scan.decode(reinterpret_cast<const fullscreen::Byte*>(c.bytes.data()) + i,
                                      n, reinterpret_cast<fullscreen::Byte*>(to.data())));
                out += to;
            }
            // A character cut off at the end does not rule out UTF-8 here, since more bytes could
            // still complete it.
            EXPECT_TRUE(scan.may_be_utf8()) << c.what;
            EXPECT_EQ(out, c.decoded) << c.what << ", pieces of " << piece;
            EXPECT_EQ(scan.unfinished(), c.unfinished) << c.what << ", pieces of " << piece;
            // decode must leave the scan with the same verdict as feed does for the same pieces,
            // so a caller can use either one to learn the form.
            EXPECT_EQ(scan.form(), form_of(c.bytes, piece)) << c.what;
        }
    }
}

TEST(HostForm, EveryByteButNulHasOneCharacterAndBack) {
    std::set<char32_t> seen;
    // Starts at 1 because 0 does not come back: file_char(0) is 0, yet file_byte(0) has no value.
    // The set catches two bytes that share a character, and file_byte checks the way back.
    for (int b = 1; b < 256; ++b) {
        const char32_t c = platform::cp437::file_char(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(seen.insert(c).second) << b;
        EXPECT_EQ(platform::cp437::file_byte(c), b) << b;
    }
    EXPECT_EQ(platform::cp437::file_char(0), 0u);
    // The expectation is that the optional is empty, not that the byte is 0. These control codes
    // have no byte of their own, as the byte values in that range stand for glyphs, such as 1A for
    // the right arrow.
    for (char32_t raw : {0x00, 0x01, 0x0A, 0x0D, 0x1B, 0x7F}) {
        EXPECT_FALSE(platform::cp437::file_byte(raw)) << static_cast<int>(raw);
    }
}

TEST(HostForm, TheCodePageTableAnswersAsFileByte) {
    const fullscreen::CodePageBytes& table = fullscreen::CodePageBytes::get();
    int wrong = 0;
    // Runs one past the last code point, U+10FFFF, so the table is also asked for a value out of
    // range. Mismatches are counted, so a broken table gives one failure instead of up to a
    // million messages.
    for (char32_t cp = 0; cp <= 0x110000; ++cp) {
        const auto b = platform::cp437::file_byte(cp);
        if (table.of(cp) != (b ? *b : -1)) ++wrong;
        // The lead byte E2 covers U+2000 to U+2FFF, and of_e2 takes the offset into that block:
        // U+2500 is asked for as 0x500.
        if (cp >= 0x2000 && cp < 0x3000 && table.of_e2(cp - 0x2000) != table.of(cp)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

// What a save writes in a UTF-8 form is found to be that form again, so a
// file keeps its characters from one load to the next.
TEST(HostForm, EveryEncodedLineScansAsUtf8) {
    std::string every;
    // The line holds the values of control codes too. A raw form feed or escape would cost the
    // file its UTF-8 flag, so the scan below passes only if such bytes were written as glyphs.
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    for (const std::int16_t form : {kFormUtf8, fullscreen::kFormUnix}) {
        std::vector<fullscreen::Byte> out;
        fullscreen::form_encode(form, fullscreen::as_bytes(every), out);
        fullscreen::Byte end[2];
        // form_line_end fills the array and returns how many of its bytes count, at most the two
        // of CR LF. The call is complete before insert reads the array.
        out.insert(out.end(), end, end + fullscreen::form_line_end(form, end));
        const std::string file(out.begin(), out.end());
        EXPECT_EQ(form_of(file, 4096), form) << form;
        EXPECT_EQ(form_of(file, 1), form) << form;
    }
}

TEST(HostForm, LinesAreEncodedOnlyInUtf8) {
    // Box bytes, the umlaut and the arrow byte 18 grow to two or three bytes, while blank,
    // letters, tab and NUL stay single. The s suffix keeps the part after the NUL in the string.
    const std::string line = "\xDA\xC4 a\t\x8E\x18\x00z"s;
    std::vector<fullscreen::Byte> out;
    fullscreen::form_encode(kFormUtf8, fullscreen::as_bytes(line), out);
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "\xE2\x94\x8C\xE2\x94\x80 a\t\xC3\x84\xE2\x86\x91\x00z"s);
    out.clear();
    // Without the UTF-8 flag the bytes must pass through unchanged, whatever line end the form
    // names.
    fullscreen::form_encode(kFormLf, fullscreen::as_bytes(line), out);
    EXPECT_EQ(std::string(out.begin(), out.end()), line);

    fullscreen::Byte end[2];
    EXPECT_EQ(fullscreen::form_line_end(kFormUtf8 | kFormLf, end), 1u);
    EXPECT_EQ(end[0], 0x0A);
    EXPECT_EQ(fullscreen::form_line_end(kFormUtf8, end), 2u);
    EXPECT_EQ(end[0], 0x0D);
}

TEST(HostForm, ALineKeepsItsOwnEndOrTakesTheForms) {
    struct Case {
        std::int16_t end, form;
        std::string bytes;
    };
    // The end stored with a line wins over the form, so a CR LF line stays CR LF in an LF file.
    // kEndNone falls back to the form, where neither flag set means CR LF.
    const Case cases[] = {
        {fullscreen::kEndNone, 0, "\r\n"},
        {fullscreen::kEndNone, kFormUtf8 | kFormLf, "\n"},
        {fullscreen::kEndNone, kFormCr, "\r"},
        {fullscreen::kEndLf, 0, "\n"},
        {fullscreen::kEndCrLf, kFormUtf8 | kFormLf, "\r\n"},
        {fullscreen::kEndCr, kFormLf, "\r"},
        {fullscreen::kEndLf, kFormCr, "\n"},
    };
    for (const Case& c : cases) {
        fullscreen::Byte end[2];
        const std::size_t n = fullscreen::line_end_bytes(c.end, c.form, end);
        EXPECT_EQ(std::string(end, end + n), c.bytes) << c.end << " in form " << c.form;
    }

    // A form takes another usual end and keeps its characters.
    EXPECT_EQ(fullscreen::form_with_end(kFormUtf8 | kFormBom, fullscreen::kEndLf),
              kFormUtf8 | kFormBom | kFormLf);
    // CR LF has no flag, so choosing it clears the LF flag and leaves the UTF-8 one.
    EXPECT_EQ(fullscreen::form_with_end(kFormUtf8 | kFormLf, fullscreen::kEndCrLf), kFormUtf8);
    EXPECT_EQ(fullscreen::form_with_end(kFormLf, fullscreen::kEndCr), kFormCr);
    // kEndNone names no end to change to, so the form comes back as it was.
    EXPECT_EQ(fullscreen::form_with_end(kFormCr, fullscreen::kEndNone), kFormCr);
}

}  // namespace
