#include "fullscreen/host_form.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/cp437.h"

namespace fullscreen {

CodePageBytes::CodePageBytes() {
    for (char32_t c = 0; c < kSize; ++c) {
        const auto b = platform::cp437::file_byte(c);
        bytes_[c] = b ? static_cast<std::int16_t>(*b) : -1;
    }
}

const CodePageBytes& CodePageBytes::get() {
    static const CodePageBytes table;
    return table;
}

namespace {

namespace cp437 = platform::cp437;

constexpr Byte kTab = 0x09;
constexpr Byte kLf = 0x0A;
constexpr Byte kCr = 0x0D;
constexpr char32_t kBomChar = 0xFEFF;

constexpr std::uint64_t kOnes = ~std::uint64_t{0} / 255;
constexpr std::uint64_t kHighs = kOnes * 0x80;

// A word of eight bytes that are all printable ASCII: nothing to decode,
// no line end, no control character. Adding one to each byte sets the high
// bit of a delete byte (0x7F) alone.
bool plain_word(std::uint64_t w) {
    return ((w | (w + kOnes) | ((w - kOnes * 0x20) & ~w)) & kHighs) == 0;
}

bool plain_byte(Byte b) {
    return (b >= 0x20 && b < 0x7F) || b == kTab;
}

// The bytes from `at` on that are printable ASCII, LF after another byte
// of the run, or whole characters with a code page 437 byte: the bulk of
// most files. Counts the LFs in `lfs`, and sets `beyond` when a character
// was among them. With kOut, their code page 437 bytes go to `to`.
template <bool kOut>
std::size_t plain_run(const CodePageBytes& table, const Byte* at, std::size_t n, bool& beyond,
                      std::uint64_t& lfs, Byte*& to) {
    std::size_t i = 0;
    bool character = false;
    while (i < n) {
        const Byte b = at[i];
        if (b < 0x80) {
            if (!plain_byte(b)) {
                // A CR before it would have ended the run.
                if (b != kLf || i == 0) break;
                ++lfs;
            }
            if constexpr (kOut) *to++ = b;
            // Two plain bytes in a row: likely a run, taken eight at a time.
            if (++i + 8 <= n && at[i] < 0x80) {
                std::uint64_t w;
                for (; i + 8 <= n && (std::memcpy(&w, at + i, 8), plain_word(w)); i += 8) {
                    if constexpr (kOut) {
                        std::memcpy(to, &w, 8);
                        to += 8;
                    }
                }
            }
            continue;
        }
        std::int16_t mapped;
        // The box characters first, in one look.
        if (b == 0xE2 && i + 3 <= n) {
            const unsigned c1 = at[i + 1] ^ 0x80u;
            const unsigned c2 = at[i + 2] ^ 0x80u;
            if ((c1 | c2) >= 0x40 || (mapped = table.of_e2(c1 << 6 | c2)) < 0) break;
            if constexpr (kOut) *to++ = static_cast<Byte>(mapped);
            i += 3;
            character = true;
            if (i < n && at[i] == b) {
                // `to` has room for at least the bytes not yet read.
                const std::size_t repeats = repeated_bytes(at + i, n - i);
                if constexpr (kOut) put_repeats(to, static_cast<Byte>(mapped), repeats / 3, n - i);
                i += repeats;
            }
            continue;
        }
        const std::size_t length = table.whole_character(at + i, n - i, mapped);
        if (length == 0) break;
        i += length;
        if constexpr (kOut) *to++ = static_cast<Byte>(mapped);
        character = true;
    }
    if (character) beyond = true;
    return i;
}

}  // namespace

void FormScan::feed(const Byte* data, std::size_t n) {
    scan<false>(data, n, nullptr);
}

std::size_t FormScan::decode(const Byte* data, std::size_t n, Byte* out) {
    return scan<true>(data, n, out);
}

template <bool kOut>
std::size_t FormScan::scan(const Byte* data, std::size_t n, Byte* out) {
    const CodePageBytes& table = CodePageBytes::get();
    Byte* to = out;
    std::size_t i = 0;
    while (i < n) {
        if (!utf8_possible_) {
            line_ends(data + i, n - i);
            break;
        }
        if (pending_ == 0 && offset_ > 0) {
            const std::size_t taken =
                plain_run<kOut>(table, data + i, n - i, beyond_ascii_, bare_lf_, to);
            if (taken > 0) {
                i += taken;
                offset_ += taken;
                prev_ = data[i - 1];
                continue;
            }
        }
        const int delivered = byte(data[i++]);
        if constexpr (kOut) {
            if (delivered >= 0) *to++ = static_cast<Byte>(delivered);
        }
    }
    return static_cast<std::size_t>(to - out);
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
    // Carriage returns matter only while the file has no LF.
    if (!cr_ && cr_lf_ + bare_lf_ == 0) cr_ = std::memchr(data, kCr, n) != nullptr;
}

int FormScan::byte(Byte b) {
    const std::uint64_t at = offset_++;
    const Byte prev = prev_;
    prev_ = b;
    if (b == kLf) ++(prev == kCr ? cr_lf_ : bare_lf_);
    if (b == kCr) cr_ = true;
    if (!utf8_possible_) return -1;
    if (b < 0x80) {
        // NUL has no character: a UTF-8 file keeps it as a byte.
        const bool kept = plain_byte(b) || b == kLf || b == kCr || b == 0;
        if (pending_ > 0 || !kept) utf8_possible_ = false;
        return b;
    }
    if (b < 0xC0) {  // a continuation byte
        if (pending_ == 0) {
            utf8_possible_ = false;
            return -1;
        }
        cp_ = (cp_ << 6) | (b & 0x3F);
        return --pending_ == 0 ? character() : -1;
    }
    if (pending_ > 0 || b < 0xC2 || b > 0xF4) {  // C0 and C1 are always overlong
        utf8_possible_ = false;
        return -1;
    }
    length_ = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    pending_ = length_ - 1;
    cp_ = b & (0x7F >> length_);
    min_ = length_ == 2 ? 0x80 : length_ == 3 ? 0x800 : 0x10000;
    at_start_ = at == 0;
    return -1;
}

int FormScan::character() {
    const bool first = at_start_;
    at_start_ = false;
    if (cp_ < min_ || cp_ > 0x10FFFF || (cp_ >= 0xD800 && cp_ <= 0xDFFF)) {
        utf8_possible_ = false;
        return -1;
    }
    beyond_ascii_ = true;
    if (cp_ == kBomChar && first) {
        bom_ = true;
        return -1;
    }
    const std::int16_t mapped = CodePageBytes::get().of(cp_);
    if (mapped < 0) utf8_possible_ = false;
    return mapped;
}

std::int16_t FormScan::form() const {
    const bool lf_only = bare_lf_ > 0 && cr_lf_ == 0;
    const bool cr_only = cr_ && bare_lf_ == 0 && cr_lf_ == 0;
    std::int16_t form = lf_only ? kFormLf : cr_only ? kFormCr : 0;
    const bool valid = utf8_possible_ && pending_ == 0;
    if (valid && (beyond_ascii_ || lf_only)) {
        form |= kFormUtf8;
        if (bom_) form |= kFormBom;
    }
    if (valid && !beyond_ascii_ && bare_lf_ == 0 && cr_lf_ == 0 && !cr_only) form |= kFormOpen;
    return form;
}

std::size_t form_line_end(std::int16_t form, Byte out[2]) {
    return line_end_bytes(kEndNone, form, out);
}

std::size_t line_end_bytes(std::int16_t end, std::int16_t form, Byte out[2]) {
    if (end == kEndNone) end = form & kFormLf ? kEndLf : form & kFormCr ? kEndCr : kEndCrLf;
    if (end == kEndLf || end == kEndCr) {
        out[0] = end == kEndLf ? kLf : kCr;
        return 1;
    }
    out[0] = kCr;
    out[1] = kLf;
    return 2;
}

std::int16_t form_with_end(std::int16_t form, std::int16_t end) {
    if (end == kEndNone) return form;
    const auto bits = static_cast<std::int16_t>(form & ~(kFormLf | kFormCr));
    if (end == kEndLf) return static_cast<std::int16_t>(bits | kFormLf);
    if (end == kEndCr) return static_cast<std::int16_t>(bits | kFormCr);
    return bits;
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

}  // namespace fullscreen
