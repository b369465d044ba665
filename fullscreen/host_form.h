// How a text file stands on the host's disk. Inside, the programs always see
// code page 437 bytes; on the disk a file keeps the form it was found in:
// its line ends (CR LF or LF alone) and its characters (code page 437 bytes,
// or UTF-8 where every character has a byte in the code page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fullscreen/fields.h"

namespace fs {

struct InCodePage;

// Form bits.
inline constexpr std::int16_t kFormUtf8 = 1;  // characters in UTF-8
inline constexpr std::int16_t kFormLf = 2;    // lines end in LF alone
inline constexpr std::int16_t kFormBom = 4;   // a byte order mark before the first line
// Nothing in the file decides its form: ASCII without a line end, or empty.
inline constexpr std::int16_t kFormOpen = 8;

inline constexpr std::int16_t kFormNew = 0;                     // new files: code page 437, CR LF
inline constexpr std::int16_t kFormUnix = kFormUtf8 | kFormLf;  // new files with U=Y

// Finds a file's form in one pass over its bytes, fed in pieces.
//
// A file is read as UTF-8 when it is valid UTF-8 (no overlong forms, no
// surrogates), every character has a code page 437 byte (NUL, which has no
// character, stays a byte, as form_encode writes it), and it holds a
// character beyond ASCII or ends its lines in LF alone. Its lines end in LF
// alone when some line ends in LF and none in CR LF.
class FormScan {
  public:
    void feed(const Byte* data, std::size_t n);
    // True once no further byte can change the form.
    bool settled() const { return !utf8_possible_ && cr_lf_ > 0; }
    std::int16_t form() const;

  private:
    void byte(Byte b);
    void character();
    std::size_t whole_character(const InCodePage& table, const Byte* at, std::size_t n);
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
};

// The form's line end: 1 byte (LF) or 2 (CR LF).
std::size_t form_line_end(std::int16_t form, Byte out[2]);

// Appends a line's bytes in the form's characters, without a line end.
void form_encode(std::int16_t form, CBuf line, std::vector<Byte>& out);

// The byte order mark, as a UTF-8 file with kFormBom begins.
inline constexpr Byte kBom[3] = {0xEF, 0xBB, 0xBF};

}  // namespace fs
