#include "fullscreen/fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "fullscreen/block_pool.h"
#include "platform/cp437.h"

namespace fullscreen {

namespace {

using platform::cp437::kBlank;

// The part of a stretch that lies inside a buffer of `size` bytes. A negative
// offset gives an empty stretch; an overlong count is cut at the buffer's end.
struct Range {
    std::size_t begin = 0;
    std::size_t len = 0;
};

Range clip(std::size_t size, long off, long count) {
    if (off < 0 || count <= 0 || static_cast<std::size_t>(off) >= size) return {};
    std::size_t begin = static_cast<std::size_t>(off);
    return {begin, std::min(static_cast<std::size_t>(count), size - begin)};
}

// Bytes from `off` to the end of the buffer, 0 for a bad offset.
std::size_t room(std::size_t size, long off) {
    if (off < 0 || static_cast<std::size_t>(off) >= size) return 0;
    return size - static_cast<std::size_t>(off);
}

CBuf view(CBuf buf, Range r) {
    return buf.subspan(r.begin, r.len);
}
Buf view(Buf buf, Range r) {
    return buf.subspan(r.begin, r.len);
}

Byte low_byte(int code) {
    return static_cast<Byte>(code & 0xFF);
}

// Positions travel as 16-bit words; a stretch is at most 32767 bytes long.
constexpr long kMaxStretch = std::numeric_limits<std::int16_t>::max();

// A negative count -n stands for the same n bytes searched from the end.
long magnitude(std::int16_t count) {
    return std::min<long>(std::labs(count), kMaxStretch);
}

}  // namespace

double undefined_real() {
    return -std::numeric_limits<double>::max();
}

// ---------------------------------------------------------------------------
// Moves, fills and single bytes

void field_move(Buf dst, int dst_off, CBuf src, int src_off, std::int16_t count) {
    std::size_t n = std::min(clip(dst.size(), dst_off, count).len, room(src.size(), src_off));
    if (n == 0) return;
    // Byte by byte from the front: an overlapping destination at a higher
    // address repeats the leading bytes, which callers use to replicate.
    Byte* d = dst.data() + dst_off;
    const Byte* s = src.data() + src_off;
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
}

void field_move_back(Buf dst, int dst_off, CBuf src, int src_off, std::int16_t count) {
    std::size_t n = std::min(clip(dst.size(), dst_off, count).len, room(src.size(), src_off));
    if (n == 0) return;
    Byte* d = dst.data() + dst_off;
    const Byte* s = src.data() + src_off;
    for (std::size_t i = n; i > 0; --i) d[i - 1] = s[i - 1];
}

void field_fill(Buf buf, int off, std::int16_t count, int fill) {
    std::ranges::fill(view(buf, clip(buf.size(), off, count)), low_byte(fill));
}

void field_move_padded(Buf dst, int dst_off, std::int16_t dst_count, CBuf src, int src_off,
                       std::int16_t src_count, int pad) {
    Buf d = view(dst, clip(dst.size(), dst_off, dst_count));
    CBuf s = view(src, clip(src.size(), src_off, src_count));
    std::size_t n = std::min(d.size(), s.size());
    // Source and destination may share memory; copy from the front as field_move does.
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
    std::ranges::fill(d.subspan(n), low_byte(pad));
}

void field_put_char(Buf buf, int off, int code) {
    if (room(buf.size(), off) > 0) buf[static_cast<std::size_t>(off)] = low_byte(code);
}

int field_get_char(CBuf buf, int off) {
    // Beyond its end a field reads as its padding.
    return room(buf.size(), off) > 0 ? buf[static_cast<std::size_t>(off)] : kBlank;
}

// ---------------------------------------------------------------------------
// Searches and comparisons

namespace {

// Position of the first (or, searching backwards, last) byte for which
// `hit` holds; 0 when there is none.
template <typename Pred>
std::int16_t scan(CBuf buf, int off, std::int16_t count, Pred hit) {
    CBuf s = view(buf, clip(buf.size(), off, magnitude(count)));
    if (count > 0) {
        for (std::size_t i = 0; i < s.size(); ++i)
            if (hit(s[i])) return static_cast<std::int16_t>(i + 1);
    } else {
        for (std::size_t i = s.size(); i > 0; --i)
            if (hit(s[i - 1])) return static_cast<std::int16_t>(i);
    }
    return 0;
}

}  // namespace

std::int16_t field_find_char(CBuf buf, int off, std::int16_t count, int byte) {
    Byte b = low_byte(byte);
    return scan(buf, off, count, [b](Byte c) { return c == b; });
}

std::int16_t field_skip_char(CBuf buf, int off, std::int16_t count, int byte) {
    Byte b = low_byte(byte);
    return scan(buf, off, count, [b](Byte c) { return c != b; });
}

std::int16_t field_find_text(CBuf buf, int off, std::int16_t count, CBuf pat, int pat_off,
                             std::int16_t pat_count) {
    CBuf s = view(buf, clip(buf.size(), off, static_cast<std::uint16_t>(count)));
    CBuf p = view(pat, clip(pat.size(), pat_off, static_cast<std::uint16_t>(pat_count)));
    if (s.empty() || p.empty() || p.size() > s.size()) return 0;
    // std::search rather than the ranges one, which clang 14 cannot compile
    // with libstdc++ 12 (the fuzz build).
    const auto found = std::search(s.begin(), s.end(), p.begin(), p.end());
    if (found == s.end()) return 0;
    // Positions are 16-bit words, as the counts are.
    auto last = static_cast<std::size_t>(found - s.begin()) + p.size();
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(last));
}

std::int16_t field_name_length(CBuf buf) {
    constexpr std::size_t kLongest = 32736;
    CBuf looked_at = buf.first(std::min(buf.size(), kLongest + 1));
    auto blank = std::ranges::find(looked_at, kBlank);
    return static_cast<std::int16_t>(std::min<std::size_t>(blank - looked_at.begin(), kLongest));
}

std::int16_t field_first_wildcard(CBuf buf, int off, std::int16_t count) {
    if (count <= 0) return 0;
    return scan(buf, off, count, [](Byte c) { return c == '*' || c == '?'; });
}

namespace {

int order(Byte a, Byte b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

int field_compare(CBuf a, int a_off, CBuf b, int b_off, std::int16_t count) {
    // Only the bytes that both buffers hold take part.
    std::size_t n = std::min(clip(a.size(), a_off, count).len, room(b.size(), b_off));
    for (std::size_t i = 0; i < n; ++i) {
        Byte x = a[a_off + i];
        Byte y = b[b_off + i];
        if (x != y) return order(x, y);
    }
    return 0;
}

int field_compare_padded(CBuf a, int a_off, std::int16_t a_count, CBuf b, int b_off,
                         std::int16_t b_count, int pad) {
    CBuf x = view(a, clip(a.size(), a_off, a_count));
    CBuf y = view(b, clip(b.size(), b_off, b_count));
    Byte p = low_byte(pad);
    std::size_t n = std::max(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        Byte cx = i < x.size() ? x[i] : p;
        Byte cy = i < y.size() ? y[i] : p;
        if (cx != cy) return order(cx, cy);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Pattern match

namespace {

CBuf trim_trailing_blanks(CBuf s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == kBlank) --n;
    return s.first(n);
}

// Whether `seg` matches `name` at `at` in place, "?" standing for any byte.
bool matches_at(CBuf name, std::size_t at, CBuf seg) {
    if (at > name.size() || seg.size() > name.size() - at) return false;
    for (std::size_t i = 0; i < seg.size(); ++i)
        if (seg[i] != '?' && seg[i] != name[at + i]) return false;
    return true;
}

// Finds the leftmost place at or after `from` where `seg` matches; returns the
// offset just after it, or npos. The literal head of the segment (up to its
// first "?") is searched for, the rest is compared in place.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::size_t search_segment(CBuf name, std::size_t from, CBuf seg) {
    std::size_t head = std::ranges::find(seg, Byte{'?'}) - seg.begin();
    for (std::size_t at = from; at <= name.size() && seg.size() <= name.size() - at; ++at) {
        if (head > 0) {
            auto rest = name.subspan(at);
            std::int16_t last = field_find_text(rest, 0, static_cast<std::int16_t>(rest.size()),
                                                seg, 0, static_cast<std::int16_t>(head));
            if (last == 0) return kNone;
            at += static_cast<std::uint16_t>(last) - head;
            if (seg.size() > name.size() - at) return kNone;
        }
        if (matches_at(name, at, seg)) return at + seg.size();
    }
    return kNone;
}

}  // namespace

int field_match_pattern(CBuf name, int name_off, std::int16_t name_count, CBuf pat, int pat_off,
                        std::int16_t pat_count) {
    constexpr int kMatch = 0;
    constexpr int kNoMatch = -1;
    CBuf n = trim_trailing_blanks(view(name, clip(name.size(), name_off, name_count)));
    CBuf p = trim_trailing_blanks(view(pat, clip(pat.size(), pat_off, pat_count)));
    if (p.empty()) return kMatch;

    std::size_t pos = 0;  // next unmatched byte of the name
    std::size_t i = 0;    // next unread byte of the pattern
    bool after_star = false;
    while (i < p.size()) {
        if (p[i] == '*') {
            after_star = true;
            ++i;
            continue;
        }
        std::size_t end = std::find(p.begin() + i, p.end(), Byte{'*'}) - p.begin();
        CBuf seg = p.subspan(i, end - i);
        bool last = end == p.size();
        if (!after_star) {
            if (!matches_at(n, pos, seg)) return kNoMatch;
            pos += seg.size();
        } else if (last) {
            // A final segment behind a "*" belongs at the end of the name.
            if (seg.size() > n.size() - pos) return kNoMatch;
            return matches_at(n, n.size() - seg.size(), seg) ? kMatch : kNoMatch;
        } else {
            pos = search_segment(n, pos, seg);
            if (pos == kNone) return kNoMatch;
        }
        i = end;
    }
    return p.back() == '*' || pos == n.size() ? kMatch : kNoMatch;
}

// ---------------------------------------------------------------------------
// Case and translation

void field_translate(Buf buf, int off, std::int16_t count, const Byte (&table)[256]) {
    for (Byte& b : view(buf, clip(buf.size(), off, count))) b = table[b];
}

namespace {

struct CaseTables {
    Byte lower[256];
    Byte upper[256];
};

CaseTables& case_tables() {
    static CaseTables tables = [] {
        CaseTables t;
        for (int i = 0; i < 256; ++i) t.lower[i] = t.upper[i] = static_cast<Byte>(i);
        auto pair = [&t](Byte up, Byte low) {
            t.lower[up] = low;
            t.upper[low] = up;
        };
        for (Byte c = 'A'; c <= 'Z'; ++c) pair(c, static_cast<Byte>(c + ('a' - 'A')));
        // The German letters of code page 437; the sharp s has no capital.
        pair(0x8E, 0x84);
        pair(0x99, 0x94);
        pair(0x9A, 0x81);
        pair(0xE1, 0xE1);
        return t;
    }();
    return tables;
}

}  // namespace

void field_case(Buf buf, int off, std::int16_t count, int mode) {
    CaseTables& t = case_tables();
    switch (mode) {
        case 1:
            field_translate(buf, off, count, t.lower);
            break;
        case 2:
            field_translate(buf, off, count, t.upper);
            break;
        case 3:
        case 4:
            if (off >= 0 && off <= 255) (mode == 3 ? t.lower : t.upper)[off] = low_byte(count);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Numbers and text

std::int16_t field_from_long(Buf buf, int off, std::int16_t width, std::int32_t value) {
    Buf f = view(buf, clip(buf.size(), off, width));
    if (value == kUndefinedLong) {
        std::ranges::fill(f, Byte{0x00});
        return kConvEmpty;
    }
    if (f.empty()) return kConvSyntax;
    char text[16];
    auto [end, ec] = std::to_chars(std::begin(text), std::end(text), value);
    (void)ec;  // sixteen characters always hold a 32-bit value
    auto len = static_cast<std::size_t>(end - text);
    if (len > f.size()) {
        std::ranges::fill(f, Byte{'9'});
        return kConvRange;
    }
    std::size_t lead = f.size() - len;
    std::ranges::fill(f.first(lead), kBlank);
    std::ranges::copy(std::span(text, len), f.begin() + lead);
    return kConvOk;
}

namespace {

// Character classes of number text, in the column order of kMoves.
enum CharClass { kSign, kDigit, kPoint, kExponent, kSpace, kOther };

CharClass classify(Byte c) {
    if (c == '+' || c == '-') return kSign;
    if (c >= '0' && c <= '9') return kDigit;
    if (c == '.') return kPoint;
    if (c == 'E' || c == 'e') return kExponent;
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return kSpace;
    return kOther;
}

// The syntax of a number: optional sign, digits with an optional point (a
// digit on at least one side), an exponent of one or two digits, white space
// around it. A row per state, a column per class; -1 fails.
constexpr std::int8_t kMoves[9][6] = {
    // sign digit point exp space other
    {1, 2, 3, -1, 0, -1},     // 0 start
    {-1, 2, 3, -1, -1, -1},   // 1 after a sign
    {-1, 2, 4, 5, 8, -1},     // 2 integer digits
    {-1, 4, -1, -1, -1, -1},  // 3 point without digits
    {-1, 4, -1, 5, 8, -1},    // 4 fraction digits
    {6, 7, -1, -1, -1, -1},   // 5 after the exponent letter
    {-1, 7, -1, -1, -1, -1},  // 6 after the exponent sign
    {-1, 8, -1, -1, 8, -1},   // 7 one exponent digit
    {-1, -1, -1, -1, 8, -1},  // 8 trailing white space
};
constexpr bool kAccepting[9] = {false, false, true, false, true, false, false, true, true};

bool valid_number(CBuf text) {
    int state = 0;
    for (Byte c : text) {
        state = kMoves[state][classify(c)];
        if (state < 0) return false;
    }
    return kAccepting[state];
}

// The value of unsigned number text that a double cannot hold: infinity when
// its decimal magnitude is positive, else zero.
double beyond_range(std::string_view s) {
    std::size_t e = std::min(s.find_first_of("Ee"), s.size());
    double mantissa = 0.0;
    std::from_chars(s.data(), s.data() + e, mantissa);
    std::string_view exp = s.substr(std::min(e + 1, s.size()));
    bool minus = exp.starts_with('-');
    if (minus || exp.starts_with('+')) exp.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    if (minus) exponent = -exponent;
    return std::log10(mantissa) + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Converts number text that has passed valid_number.
double to_double(std::string_view s) {
    while (!s.empty() && classify(static_cast<Byte>(s.front())) == kSpace) s.remove_prefix(1);
    bool negative = s.starts_with('-');
    if (negative || s.starts_with('+')) s.remove_prefix(1);
    double v = 0.0;
    if (std::from_chars(s.data(), s.data() + s.size(), v).ec == std::errc::result_out_of_range)
        v = beyond_range(s);
    return negative ? -v : v;
}

}  // namespace

RealResult field_to_real(CBuf buf, int off, std::int16_t count, double previous) {
    CBuf s = view(buf, clip(buf.size(), off, count));
    if (s.empty()) return {undefined_real(), kConvEmpty};
    if (!valid_number(s)) return {undefined_real(), kConvSyntax};

    constexpr std::size_t kLongest = 256;
    std::size_t first = 0;
    std::size_t last = s.size();
    while (first < last && s[first] == kBlank) ++first;
    while (last > first && s[last - 1] == kBlank) --last;
    if (last - first > kLongest) return {previous, kConvTooLong};

    double v = to_double({reinterpret_cast<const char*>(s.data()) + first, last - first});
    // The largest double below 1e100 bounds every value.
    constexpr double kBound = 9.999999999999998e99;
    if (v > kBound) return {kBound, kConvRange};
    if (v < -kBound) return {-kBound, kConvRange};
    return {v, kConvOk};
}

LongResult field_to_long(CBuf buf, int off, std::int16_t count) {
    if (clip(buf.size(), off, count).len == 0) return {kUndefinedLong, kConvEmpty};
    RealResult r = field_to_real(buf, off, count);
    if (r.status != kConvOk) return {kUndefinedLong, r.status};
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    if (std::fabs(r.value) > kMax) return {std::numeric_limits<std::int32_t>::max(), kConvRange};
    // Halves round upwards: 2.5 gives 3, -2.5 gives -2.
    return {static_cast<std::int32_t>(std::floor(r.value + 0.5)), kConvOk};
}

void field_to_hex(Buf dst, int dst_off, CBuf src, int src_off, std::int16_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    CBuf s = view(src, clip(src.size(), src_off, count));
    std::size_t n = std::min(s.size(), room(dst.size(), dst_off) / 2);
    for (std::size_t i = 0; i < n; ++i) {
        dst[dst_off + 2 * i] = static_cast<Byte>(kDigits[s[i] >> 4]);
        dst[dst_off + 2 * i + 1] = static_cast<Byte>(kDigits[s[i] & 0x0F]);
    }
}

namespace {

// Upper-case digits only: anything else, lower-case letters too, counts as 0.
int upper_hex_value(Byte c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

void field_from_hex(Buf dst, int dst_off, CBuf src, int src_off, std::int16_t digits) {
    CBuf s = view(src, clip(src.size(), src_off, digits));
    Buf d = dst.subspan(dst.size() - room(dst.size(), dst_off));
    // With an odd count the first byte has only a low digit.
    std::size_t i = 0;
    std::size_t out = 0;
    if (s.size() % 2 == 1 && out < d.size()) d[out++] = static_cast<Byte>(upper_hex_value(s[i++]));
    for (; i + 1 < s.size() && out < d.size(); i += 2)
        d[out++] = static_cast<Byte>((upper_hex_value(s[i]) << 4) | upper_hex_value(s[i + 1]));
}

// ---------------------------------------------------------------------------
// Packing

namespace {

constexpr std::size_t kGroupMax = 127;  // bytes per group the packer writes
constexpr std::size_t kMinRun = 3;      // shortest run worth a repeat group

// Appends whole groups to a destination; a group that does not fit is dropped
// together with everything after it, so what is written stays well formed.
class GroupWriter {
  public:
    explicit GroupWriter(Buf out) : out_(out) {}

    void literal(CBuf bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += kGroupMax) {
            CBuf group = bytes.subspan(at, std::min(kGroupMax, bytes.size() - at));
            if (!fits(group.size() + 1)) return;
            out_[len_++] = static_cast<Byte>(group.size() - 1);
            std::memcpy(out_.data() + len_, group.data(), group.size());
            len_ += group.size();
        }
    }

    void run(Byte b, std::size_t copies) {
        for (std::size_t left = copies; left > 0;) {
            std::size_t n = std::min(kGroupMax, left);
            if (!fits(2)) return;
            out_[len_++] = static_cast<Byte>(n + 127);
            out_[len_++] = b;
            left -= n;
        }
    }

    int length() const { return static_cast<int>(len_); }

  private:
    bool fits(std::size_t n) {
        if (full_ || n > out_.size() - len_) full_ = true;
        return !full_;
    }

    Buf out_;
    std::size_t len_ = 0;
    bool full_ = false;
};

std::size_t run_length(CBuf s, std::size_t at) {
    std::size_t end = at + 1;
    while (end < s.size() && s[end] == s[at]) ++end;
    return end - at;
}

std::uint64_t load8(const Byte* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Where the next three equal bytes start, from `at` on; the size when there
// are none. Eight places are tested at once: a zero byte in the two XORs of
// neighbouring bytes marks a place whose next two bytes equal it.
std::size_t next_triple(CBuf s, std::size_t at) {
    const Byte* p = s.data();
    const std::size_t n = s.size();
    constexpr std::uint64_t kLow = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    while (at + 10 <= n) {
        const std::uint64_t w1 = load8(p + at + 1);
        const std::uint64_t x = (load8(p + at) ^ w1) | (w1 ^ load8(p + at + 2));
        if (((x - kLow) & ~x & kHigh) != 0) break;
        at += 8;
    }
    for (; at + kMinRun <= n; ++at) {
        if (p[at] == p[at + 1] && p[at] == p[at + 2]) return at;
    }
    return n;
}

// Walks the groups of packed text, handing each one's bytes (a literal
// stretch, or one byte and its number of copies) to `emit`. A group cut short
// by the end of the packed text yields only the bytes that are there.
template <typename Emit>
void for_each_group(CBuf packed, Emit emit) {
    std::size_t at = 0;
    while (at < packed.size()) {
        Byte c = packed[at++];
        if (c < 0x80) {
            std::size_t n = std::min<std::size_t>(c + 1u, packed.size() - at);
            if (!emit(packed.subspan(at, n), 1)) return;
            at += n;
        } else {
            if (at == packed.size()) return;
            if (!emit(packed.subspan(at, 1), (c & 0x7Fu) + 1)) return;
            ++at;
        }
    }
}

}  // namespace

int field_pack(Buf dst, int dst_off, CBuf src, int src_off, std::int16_t count) {
    CBuf s = view(src, clip(src.size(), src_off, count));
    GroupWriter out(dst.subspan(dst.size() - room(dst.size(), dst_off)));
    // Every longest stretch of three or more equal bytes becomes a repeat
    // group; the first three equal bytes after a stretch start the next one.
    std::size_t pending = 0;  // start of the literal bytes not yet written
    for (std::size_t at = next_triple(s, 0); at < s.size(); at = next_triple(s, pending)) {
        const std::size_t run = run_length(s, at);
        out.literal(s.subspan(pending, at - pending));
        out.run(s[at], run);
        pending = at + run;
    }
    out.literal(s.subspan(pending));
    return out.length();
}

int field_unpack(Buf dst, int dst_off, CBuf packed, int packed_off, int packed_len) {
    Buf d = dst.subspan(dst.size() - room(dst.size(), dst_off));
    std::size_t out = 0;
    for_each_group(view(packed, clip(packed.size(), packed_off, packed_len)),
                   [&](CBuf bytes, std::size_t copies) {
                       // Stop when the destination is full.
                       std::size_t want = bytes.size() * copies;
                       std::size_t n = std::min(want, d.size() - out);
                       if (copies == 1)
                           std::memcpy(d.data() + out, bytes.data(), n);
                       else
                           std::memset(d.data() + out, bytes[0], n);
                       out += n;
                       return n == want;
                   });
    return static_cast<int>(out);
}

int field_unpacked_length(CBuf packed, int packed_off, int packed_len) {
    std::size_t total = 0;
    for_each_group(view(packed, clip(packed.size(), packed_off, packed_len)),
                   [&](CBuf bytes, std::size_t copies) {
                       total += bytes.size() * copies;
                       return true;
                   });
    return static_cast<int>(total);
}

// ---------------------------------------------------------------------------
// Far blocks

namespace {

// Every block carries its size in a header in front of the bytes handed out.
struct BlockHeader {
    std::size_t size;
};

long allocations_left = -1;  // negative: no failure is pending

// Chains freed whole, linked by the blocks' next links and ending in null:
// they go back to the pool, in their order, when the next block is taken,
// so that a list of many records is freed at once and no walk over it is
// made at the end of a program.
BlockPtr released = nullptr;

BlockHeader* header_of(BlockPtr block) {
    return reinterpret_cast<BlockHeader*>(block) - 1;
}

Buf block_span(BlockPtr block) {
    if (block == nullptr) return {};
    return {block, header_of(block)->size};
}

}  // namespace

void block_fail_after(long n) {
    allocations_left = n;
}

BlockPtr block_alloc_unset(std::uint16_t size) {
    if (allocations_left == 0) return nullptr;
    if (allocations_left > 0) --allocations_left;
    while (released != nullptr) block_free_next(released);
    // There is always room for the link, whatever size is asked for.
    std::size_t bytes = std::max<std::size_t>(size, kBlockLinkSize);
    void* raw = pool::take(sizeof(BlockHeader) + bytes);
    if (raw == nullptr) return nullptr;
    auto* header = new (raw) BlockHeader{bytes};
    return reinterpret_cast<BlockPtr>(header + 1);
}

BlockPtr block_alloc(std::uint16_t size) {
    BlockPtr block = block_alloc_unset(size);
    if (block != nullptr) std::memset(block, 0, block_size(block));
    return block;
}

std::size_t block_size(BlockPtr block) {
    return block_span(block).size();
}

void block_free_next(BlockPtr& block) {
    if (block == nullptr) return;
    BlockPtr next = block_next(block);
    BlockHeader* header = header_of(block);
    const std::size_t bytes = sizeof(BlockHeader) + header->size;
    header->~BlockHeader();
    pool::give(header, bytes);
    block = next;
}

void block_free_chain(BlockPtr first, BlockPtr last) {
    if (first == nullptr || last == nullptr) return;
    if (!pool::keeps_pieces()) {
        block_set_next(last, nullptr);
        while (first != nullptr) block_free_next(first);
        return;
    }
    block_set_next(last, released);
    released = first;
}

void block_put(BlockPtr block, int block_off, CBuf src, int src_off, std::int16_t count) {
    field_move(block_span(block), block_off, src, src_off, count);
}

void block_get(Buf dst, int dst_off, BlockPtr block, int block_off, std::int16_t count) {
    field_move(dst, dst_off, block_span(block), block_off, count);
}

int block_unpack(Buf dst, int dst_off, BlockPtr block, int block_off, int packed_len) {
    return field_unpack(dst, dst_off, block_span(block), block_off, packed_len);
}

int block_unpacked_length(BlockPtr block, int block_off, int packed_len) {
    return field_unpacked_length(block_span(block), block_off, packed_len);
}

}  // namespace fullscreen
