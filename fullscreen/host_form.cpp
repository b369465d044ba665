#include "fullscreen/host_form.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"

namespace fs {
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

bool plain_byte(Byte b) {
    return (b >= 0x20 && b < 0x7F) || b == kTab;
}

}  // namespace

void FormScan::feed(const Byte* data, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        // Runs of printable ASCII are the bulk of most files: they change
        // nothing but the byte before the next line end.
        if (pending_ == 0 && i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, data + i, 8);
            if (plain_word(w)) {
                i += 8;
                offset_ += 8;
                prev_ = data[i - 1];
                continue;
            }
        }
        byte(data[i++]);
    }
}

void FormScan::byte(Byte b) {
    const std::uint64_t at = offset_++;
    const Byte prev = prev_;
    prev_ = b;
    if (b == kLf) ++(prev == kCr ? cr_lf_ : bare_lf_);
    if (!utf8_possible_) return;
    if (b < 0x80) {
        if (pending_ > 0 || !(plain_byte(b) || b == kLf || b == kCr)) utf8_possible_ = false;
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
    if (!cp437::file_byte(cp_)) utf8_possible_ = false;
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

void form_encode(std::int16_t form, CBuf line, std::vector<Byte>& out) {
    auto next = std::find_if_not(line.begin(), line.end(), plain_byte);
    if (!(form & kFormUtf8) || next == line.end()) {
        out.insert(out.end(), line.begin(), line.end());
        return;
    }
    out.insert(out.end(), line.begin(), next);
    std::string bytes;
    for (; next != line.end(); ++next) {
        const Byte b = *next;
        if (plain_byte(b) || b == 0) {
            out.push_back(b);  // NUL has no character of its own: it stays a byte
            continue;
        }
        bytes.clear();
        cp437::append_utf8(bytes, cp437::file_char(b));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
}

}  // namespace fs
