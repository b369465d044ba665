#include "fullscreen/host_form.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/cp437.h"

namespace fs {

// Whether a character has a code page 437 byte, for every character below
// U+2670 (the last glyph's neighbourhood), in one look.
struct InCodePage {
    static constexpr char32_t kSize = 0x2670;
    std::array<bool, kSize> has{};
    InCodePage() {
        for (char32_t c = 0; c < kSize; ++c) has[c] = platform::cp437::file_byte(c).has_value();
    }
};

namespace {

namespace cp437 = platform::cp437;

constexpr Byte kTab = 0x09;
constexpr Byte kLf = 0x0A;
constexpr Byte kCr = 0x0D;
constexpr char32_t kBomChar = 0xFEFF;

constexpr std::uint64_t kOnes = ~std::uint64_t{0} / 255;
constexpr std::uint64_t kHighs = kOnes * 0x80;

// A word of eight bytes that are all printable ASCII: nothing to decode,
// no line end, no control character.
bool plain_word(std::uint64_t w) {
    return ((w | ((w - kOnes * 0x20) & ~w)) & kHighs) == 0;
}

const InCodePage& in_code_page() {
    static const InCodePage table;
    return table;
}

bool has_byte(const InCodePage& table, char32_t cp) {
    return cp < InCodePage::kSize && table.has[cp];
}

bool plain_byte(Byte b) {
    return (b >= 0x20 && b < 0x7F) || b == kTab;
}

}  // namespace

void FormScan::feed(const Byte* data, std::size_t n) {
    const InCodePage& table = in_code_page();
    std::size_t i = 0;
    while (i < n) {
        if (!utf8_possible_) return line_ends(data + i, n - i);
        if (pending_ == 0 && offset_ > 0) {
            // Runs of printable ASCII are the bulk of most files: they change
            // nothing but the byte before the next line end.
            if (i + 8 <= n) {
                std::uint64_t w;
                std::memcpy(&w, data + i, 8);
                if (plain_word(w)) {
                    i += 8;
                    offset_ += 8;
                    prev_ = data[i - 1];
                    continue;
                }
            }
            // Then single printable bytes and box characters, whole in the
            // piece.
            const std::size_t taken =
                plain_byte(data[i]) ? 1 : whole_character(table, data + i, n - i);
            if (taken > 0) {
                i += taken;
                offset_ += taken;
                prev_ = data[i - 1];
                continue;
            }
        }
        byte(data[i++]);
    }
}

// A two- or three-byte character that is valid and has a code page 437
// byte: its length; 0 for anything else, which goes byte by byte.
std::size_t FormScan::whole_character(const InCodePage& table, const Byte* at, std::size_t n) {
    const Byte b = at[0];
    if (b < 0xC2 || b >= 0xF0) return 0;
    const std::size_t length = b < 0xE0 ? 2 : 3;
    if (n < length) return 0;
    char32_t cp = b & (length == 2 ? 0x1F : 0x0F);
    for (std::size_t k = 1; k < length; ++k) {
        if ((at[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (at[k] & 0x3F);
    }
    if (cp < (length == 2 ? 0x80u : 0x800u) || !has_byte(table, cp)) return 0;
    beyond_ascii_ = true;
    return length;
}

// Once the file cannot be UTF-8, only its line ends are left to count.
void FormScan::line_ends(const Byte* data, std::size_t n) {
    offset_ += n;
    for (const Byte* at = data; (at = static_cast<const Byte*>(std::memchr(
                                     at, kLf, static_cast<std::size_t>(data + n - at))));
         ++at) {
        const Byte before = at == data ? prev_ : at[-1];
        ++(before == kCr ? cr_lf_ : bare_lf_);
    }
    if (n > 0) prev_ = data[n - 1];
}

void FormScan::byte(Byte b) {
    const std::uint64_t at = offset_++;
    const Byte prev = prev_;
    prev_ = b;
    if (b == kLf) ++(prev == kCr ? cr_lf_ : bare_lf_);
    if (!utf8_possible_) return;
    if (b < 0x80) {
        // NUL has no character: a UTF-8 file keeps it as a byte.
        const bool kept = plain_byte(b) || b == kLf || b == kCr || b == 0;
        if (pending_ > 0 || !kept) utf8_possible_ = false;
        return;
    }
    if (b < 0xC0) {  // a continuation byte
        if (pending_ == 0) {
            utf8_possible_ = false;
            return;
        }
        cp_ = (cp_ << 6) | (b & 0x3F);
        if (--pending_ == 0) character();
        return;
    }
    if (pending_ > 0 || b < 0xC2 || b > 0xF4) {  // C0 and C1 are always overlong
        utf8_possible_ = false;
        return;
    }
    length_ = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    pending_ = length_ - 1;
    cp_ = b & (0x7F >> length_);
    min_ = length_ == 2 ? 0x80 : length_ == 3 ? 0x800 : 0x10000;
    at_start_ = at == 0;
}

void FormScan::character() {
    const bool first = at_start_;
    at_start_ = false;
    if (cp_ < min_ || cp_ > 0x10FFFF || (cp_ >= 0xD800 && cp_ <= 0xDFFF)) {
        utf8_possible_ = false;
        return;
    }
    beyond_ascii_ = true;
    if (cp_ == kBomChar && first) {
        bom_ = true;
        return;
    }
    if (!has_byte(in_code_page(), cp_)) utf8_possible_ = false;
}

std::int16_t FormScan::form() const {
    const bool lf_only = bare_lf_ > 0 && cr_lf_ == 0;
    std::int16_t form = lf_only ? kFormLf : 0;
    const bool valid = utf8_possible_ && pending_ == 0;
    if (valid && (beyond_ascii_ || lf_only)) {
        form |= kFormUtf8;
        if (bom_) form |= kFormBom;
    }
    if (valid && !beyond_ascii_ && bare_lf_ == 0 && cr_lf_ == 0) form |= kFormOpen;
    return form;
}

std::size_t form_line_end(std::int16_t form, Byte out[2]) {
    if (form & kFormLf) {
        out[0] = kLf;
        return 1;
    }
    out[0] = kCr;
    out[1] = kLf;
    return 2;
}

namespace {

// Each byte's character in UTF-8. NUL has no character of its own: it
// stays a byte.
struct Utf8Table {
    struct Entry {
        std::uint8_t size = 0;
        Byte bytes[3] = {};
    };
    std::array<Entry, 256> entries;
    Utf8Table() {
        for (int b = 0; b < 256; ++b) {
            const char32_t c = cp437::file_char(static_cast<std::uint8_t>(b));
            std::string utf8;
            cp437::append_utf8(utf8, c == 0 ? 0 : c);
            Entry& e = entries[static_cast<std::size_t>(b)];
            e.size = static_cast<std::uint8_t>(utf8.size());
            std::copy(utf8.begin(), utf8.end(), e.bytes);
        }
    }
};

}  // namespace

void form_encode(std::int16_t form, CBuf line, std::vector<Byte>& out) {
    if (!(form & kFormUtf8)) {
        out.insert(out.end(), line.begin(), line.end());
        return;
    }
    static const Utf8Table table;
    const std::size_t at = out.size();
    out.resize(at + 3 * line.size());
    Byte* to = out.data() + at;
    for (const Byte b : line) {
        const Utf8Table::Entry& e = table.entries[b];
        to[0] = e.bytes[0];
        to[1] = e.bytes[1];
        to[2] = e.bytes[2];
        to += e.size;
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

}  // namespace fs
