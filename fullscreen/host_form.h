// How a text file stands on the host's disk. Inside, the programs always see
// code page 437 bytes; on the disk a file keeps the form it was found in:
// its line ends (CR LF, LF alone or CR alone) and its characters (code page
// 437 bytes, or UTF-8 where every character has a byte in the code page).
// The form's line end is the file's usual one; a file list keeps each
// line's own beside it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fullscreen/fields.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fullscreen {

// Form bits.
inline constexpr std::int16_t kFormUtf8 = 1;  // characters in UTF-8
inline constexpr std::int16_t kFormLf = 2;    // lines end in LF alone
inline constexpr std::int16_t kFormBom = 4;   // a byte order mark before the first line
// Nothing in the file decides its form: ASCII without a line end, or empty.
inline constexpr std::int16_t kFormOpen = 8;
inline constexpr std::int16_t kFormCr = 16;  // lines end in CR alone
// How the file ends, kept beside a file list for its saves; the library's
// writes ignore them. The last line has no line end of its own:
inline constexpr std::int16_t kFormOpenEnd = 32;
// A DOS end-of-file mark (0x1A) follows the last line:
inline constexpr std::int16_t kFormEndMark = 64;

inline constexpr std::int16_t kFormNew = 0;                     // new files: code page 437, CR LF
inline constexpr std::int16_t kFormUnix = kFormUtf8 | kFormLf;  // new files with U=Y

// Each character's code page 437 byte (platform::cp437::file_byte), or -1
// where it has none, in one look. The table holds every character below
// U+3000, where all those with a byte lie, so that a three-byte sequence
// led by 0xE2 (the box and block characters, the arrows) needs no bound.
class CodePageBytes {
  public:
    static const CodePageBytes& get();
    std::int16_t of(char32_t cp) const { return cp < kSize ? bytes_[cp] : -1; }
    // U+2000 + `low`, a number below 0x1000.
    std::int16_t of_e2(unsigned low) const { return bytes_[0x2000 + low]; }
    // The character of two or three bytes at `at`, lying whole in the `n`
    // bytes there: its length when it is valid and has a byte, with the
    // byte in `mapped`; 0 for anything else.
    std::size_t whole_character(const Byte* at, std::size_t n, std::int16_t& mapped) const {
        const Byte b = at[0];
        if ((b & 0xF0) == 0xE0 && n >= 3) {
            const unsigned c1 = at[1] ^ 0x80u;
            const unsigned c2 = at[2] ^ 0x80u;
            if ((c1 | c2) >= 0x40) return 0;
            const char32_t cp = (b & 0x0Fu) << 12 | c1 << 6 | c2;
            if (cp < 0x800) return 0;  // overlong
            mapped = of(cp);
            return mapped >= 0 ? 3 : 0;
        }
        if (b >= 0xC2 && b < 0xE0 && n >= 2) {
            const unsigned c1 = at[1] ^ 0x80u;
            if (c1 >= 0x40) return 0;
            mapped = of((b & 0x1Fu) << 6 | c1);
            return mapped >= 0 ? 2 : 0;
        }
        return 0;
    }

  private:
    static constexpr char32_t kSize = 0x3000;
    CodePageBytes();
    std::int16_t bytes_[kSize];
};

// How many of the `n` bytes from `at` on repeat the three-byte character
// just before `at`, in whole characters: a drawn line is mostly runs of one
// character. Compared sixteen bytes at a time where the processor can.
inline std::size_t repeated_bytes(const Byte* at, std::size_t n) {
    // Most characters are not followed by themselves: two bytes tell.
    if (n < 3 || at[2] != at[-1] || at[1] != at[-2]) return 0;
    std::size_t k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= n; k += 16) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k - 3));
        const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(now, before)));
        if (same != 0xFFFFu) return (k + static_cast<std::size_t>(std::countr_one(same))) / 3 * 3;
    }
#endif
    for (; k + 8 <= n; k += 8) {
        std::uint64_t now, before;
        std::memcpy(&now, at + k, 8);
        std::memcpy(&before, at + k - 3, 8);
        if (now != before) {
            if constexpr (std::endian::native == std::endian::little)
                return (k + static_cast<std::size_t>(std::countr_zero(now ^ before)) / 8) / 3 * 3;
            break;
        }
    }
    while (k < n && at[k] == at[k - 3]) ++k;
    return k / 3 * 3;
}

// Writes `count` copies of `b` from `to` on, where `room` bytes may be
// written, eight at a time where they fit.
inline void put_repeats(Byte*& to, Byte b, std::size_t count, std::size_t room) {
    const std::uint64_t eight = ~std::uint64_t{0} / 255 * b;
    std::size_t c = 0;
    for (; c < count && c + 8 <= room; c += 8) std::memcpy(to + c, &eight, 8);
    for (; c < count; ++c) to[c] = b;
    to += count;
}

// Finds a file's form in one pass over its bytes, fed in pieces.
//
// A file is read as UTF-8 when it is valid UTF-8 (no overlong forms, no
// surrogates), every character has a code page 437 byte (NUL, which has no
// character, stays a byte, as form_encode writes it), and it holds a
// character beyond ASCII or ends its lines in LF alone. Its lines end in LF
// alone when some line ends in LF and none in CR LF, and in CR alone when
// it holds carriage returns and no LF at all.
class FormScan {
  public:
    void feed(const Byte* data, std::size_t n);
    // As feed, and writes to `out`, which has room for `n` bytes, the code
    // page 437 bytes of the characters that end in these bytes, as the
    // reads of a UTF-8 file deliver them (the byte order mark that begins
    // the file has none); returns how many. Meaningful while may_be_utf8().
    std::size_t decode(const Byte* data, std::size_t n, Byte* out);
    // The bytes at the end of what was fed that begin a character still
    // unfinished.
    std::size_t unfinished() const { return pending_ > 0 ? length_ - pending_ : 0; }
    // True once no further byte can change the form.
    bool settled() const { return !utf8_possible_ && cr_lf_ > 0; }
    // False once the bytes cannot be UTF-8.
    bool may_be_utf8() const { return utf8_possible_; }
    std::int16_t form() const;

  private:
    template <bool kOut>
    std::size_t scan(const Byte* data, std::size_t n, Byte* out);
    // The byte that a read delivers for `b`, -1 for none (yet).
    int byte(Byte b);
    int character();
    void line_ends(const Byte* data, std::size_t n);

    std::uint64_t offset_ = 0;
    std::uint64_t cr_lf_ = 0;
    std::uint64_t bare_lf_ = 0;
    char32_t cp_ = 0;
    char32_t min_ = 0;  // the least code point the sequence may encode
    int pending_ = 0;   // continuation bytes still to come
    int length_ = 0;
    Byte prev_ = 0;
    bool utf8_possible_ = true;
    bool beyond_ascii_ = false;
    bool at_start_ = false;  // the character being read began the file
    bool bom_ = false;
    bool cr_ = false;  // a carriage return was seen
};

// Line ends, one line's at a time: the end a read met, and the end a file
// list keeps beside each line. kEndNone is a line without one of its own
// (the file ended, the line was cut, or it is new), which takes the form's.
inline constexpr std::int16_t kEndNone = 0;
inline constexpr std::int16_t kEndLf = 1;
inline constexpr std::int16_t kEndCrLf = 2;
inline constexpr std::int16_t kEndCr = 3;

// The form's line end: 1 byte (LF or CR) or 2 (CR LF).
std::size_t form_line_end(std::int16_t form, Byte out[2]);
// A line's end, or the form's where the line has none of its own.
std::size_t line_end_bytes(std::int16_t end, std::int16_t form, Byte out[2]);
// The form with `end` as its line end; kEndNone leaves it as it is.
std::int16_t form_with_end(std::int16_t form, std::int16_t end);

// Appends a line's bytes in the form's characters, without a line end.
void form_encode(std::int16_t form, CBuf line, std::vector<Byte>& out);

// The byte order mark, as a UTF-8 file with kFormBom begins.
inline constexpr Byte kBom[3] = {0xEF, 0xBB, 0xBF};

}  // namespace fullscreen
