#include "platform/host/terminal_input.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/cp437.h"

namespace platform::host {
namespace {

namespace kb = platform::keyboard;

constexpr unsigned char kEsc = 0x1B;
// A sequence still incomplete beyond this many bytes is not one we know.
constexpr std::size_t kMaxHeld = 64;

// Modifier bits as xterm and kitty number them (the parameter minus one),
// with kitty's Caps Lock bit kept for choosing the letter's case.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kCaps = 64;

// The words one key gives plain, with Shift, with Ctrl and with Alt; 0 where
// the BIOS stores nothing for that combination.
struct Words {
    std::uint16_t plain, shift, ctrl, alt;
};

// Alt wins over Ctrl, and Ctrl over Shift, as on the BIOS.
std::uint16_t select(const Words& w, int mods) {
    if (mods & kAlt) return w.alt;
    if (mods & kCtrl) return w.ctrl;
    if (mods & kShift) return w.shift;
    return w.plain;
}

// clang-format off
enum class Key : std::uint8_t {
    esc, backspace, tab, enter,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    // the grey cursor and editing keys
    home, up, pgup, left, right, end, down, pgdn, ins, del,
    // the numeric keypad with NumLock off
    kp_home, kp_up, kp_pgup, kp_left, kp_right, kp_end, kp_down, kp_pgdn, kp_ins, kp_del, kp_begin,
    // the numeric keypad with NumLock on
    kp_0, kp_1, kp_2, kp_3, kp_4, kp_5, kp_6, kp_7, kp_8, kp_9, kp_decimal,
    kp_enter, kp_divide, kp_multiply, kp_minus, kp_plus,
    print_screen,
    count
};

constexpr Words kNamed[] = {
    {0x011B, 0x011B, 0x011B, 0x0100},  // Esc
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F00, 0x5800, 0x6200, 0x6C00},
    {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00},
    {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000},
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {0x47E0, 0x47E0, 0x77E0, 0x9700},  // grey Home
    {0x48E0, 0x48E0, 0x8DE0, 0x9800},  // grey Up
    {0x49E0, 0x49E0, 0x84E0, 0x9900},  // grey PgUp
    {0x4BE0, 0x4BE0, 0x73E0, 0x9B00},  // grey Left
    {0x4DE0, 0x4DE0, 0x74E0, 0x9D00},  // grey Right
    {0x4FE0, 0x4FE0, 0x75E0, 0x9F00},  // grey End
    {0x50E0, 0x50E0, 0x91E0, 0xA000},  // grey Down
    {0x51E0, 0x51E0, 0x76E0, 0xA100},  // grey PgDn
    {0x52E0, 0x52E0, 0x92E0, 0xA200},  // grey Ins
    {0x53E0, 0x53E0, 0x93E0, 0xA300},  // grey Del
    // Shift inverts NumLock; Alt with a keypad key enters a character code,
    // which stores nothing by itself.
    {0x4700, 0x4737, 0x7700, 0},  // keypad Home
    {0x4800, 0x4838, 0x8D00, 0},
    {0x4900, 0x4939, 0x8400, 0},
    {0x4B00, 0x4B34, 0x7300, 0},
    {0x4D00, 0x4D36, 0x7400, 0},
    {0x4F00, 0x4F31, 0x7500, 0},
    {0x5000, 0x5032, 0x9100, 0},
    {0x5100, 0x5133, 0x7600, 0},
    {0x5200, 0x5230, 0x9200, 0},
    {0x5300, 0x532E, 0x9300, 0},  // keypad Del
    {0x4C00, 0x4C35, 0x8F00, 0},  // keypad 5
    {0x5230, 0x5200, 0x9200, 0},  // keypad 0
    {0x4F31, 0x4F00, 0x7500, 0},
    {0x5032, 0x5000, 0x9100, 0},
    {0x5133, 0x5100, 0x7600, 0},
    {0x4B34, 0x4B00, 0x7300, 0},
    {0x4C35, 0x4C00, 0x8F00, 0},
    {0x4D36, 0x4D00, 0x7400, 0},
    {0x4737, 0x4700, 0x7700, 0},
    {0x4838, 0x4800, 0x8D00, 0},
    {0x4939, 0x4900, 0x8400, 0},  // keypad 9
    {0x532E, 0x5300, 0x9300, 0},  // keypad .
    {0xE00D, 0xE00D, 0xE00A, 0xA600},  // keypad Enter
    {0xE02F, 0xE02F, 0x9500, 0xA400},  // keypad /
    {0x372A, 0x372A, 0x9600, 0x3700},  // keypad *
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},  // keypad -
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},  // keypad +
    {0, 0, 0x7200, 0},                 // PrtSc: only Ctrl+PrtSc stores a word
};
static_assert(std::size(kNamed) == static_cast<std::size_t>(Key::count));

// The main block of a US keyboard: the two characters on each key, its
// scan code and its Ctrl and Alt words.
struct CharKey {
    char plain, shifted;
    std::uint8_t scan;
    std::uint16_t ctrl, alt;
};

constexpr CharKey kCharKeys[] = {
    {'a', 'A', 0x1E, 0x1E01, 0x1E00}, {'b', 'B', 0x30, 0x3002, 0x3000},
    {'c', 'C', 0x2E, 0x2E03, 0x2E00}, {'d', 'D', 0x20, 0x2004, 0x2000},
    {'e', 'E', 0x12, 0x1205, 0x1200}, {'f', 'F', 0x21, 0x2106, 0x2100},
    {'g', 'G', 0x22, 0x2207, 0x2200}, {'h', 'H', 0x23, 0x2308, 0x2300},
    {'i', 'I', 0x17, 0x1709, 0x1700}, {'j', 'J', 0x24, 0x240A, 0x2400},
    {'k', 'K', 0x25, 0x250B, 0x2500}, {'l', 'L', 0x26, 0x260C, 0x2600},
    {'m', 'M', 0x32, 0x320D, 0x3200}, {'n', 'N', 0x31, 0x310E, 0x3100},
    {'o', 'O', 0x18, 0x180F, 0x1800}, {'p', 'P', 0x19, 0x1910, 0x1900},
    {'q', 'Q', 0x10, 0x1011, 0x1000}, {'r', 'R', 0x13, 0x1312, 0x1300},
    {'s', 'S', 0x1F, 0x1F13, 0x1F00}, {'t', 'T', 0x14, 0x1414, 0x1400},
    {'u', 'U', 0x16, 0x1615, 0x1600}, {'v', 'V', 0x2F, 0x2F16, 0x2F00},
    {'w', 'W', 0x11, 0x1117, 0x1100}, {'x', 'X', 0x2D, 0x2D18, 0x2D00},
    {'y', 'Y', 0x15, 0x1519, 0x1500}, {'z', 'Z', 0x2C, 0x2C1A, 0x2C00},
    {'1', '!', 0x02, 0,      0x7800}, {'2', '@', 0x03, 0x0300, 0x7900},
    {'3', '#', 0x04, 0,      0x7A00}, {'4', '$', 0x05, 0,      0x7B00},
    {'5', '%', 0x06, 0,      0x7C00}, {'6', '^', 0x07, 0x071E, 0x7D00},
    {'7', '&', 0x08, 0,      0x7E00}, {'8', '*', 0x09, 0,      0x7F00},
    {'9', '(', 0x0A, 0,      0x8000}, {'0', ')', 0x0B, 0,      0x8100},
    {'-', '_', 0x0C, 0x0C1F, 0x8200}, {'=', '+', 0x0D, 0,      0x8300},
    {'[', '{', 0x1A, 0x1A1B, 0x1A00}, {']', '}', 0x1B, 0x1B1D, 0x1B00},
    {';', ':', 0x27, 0,      0x2700}, {'\'', '"', 0x28, 0,     0x2800},
    {'`', '~', 0x29, 0,      0x2900}, {'\\', '|', 0x2B, 0x2B1C, 0x2B00},
    {',', '<', 0x33, 0,      0x3300}, {'.', '>', 0x34, 0,      0x3400},
    {'/', '?', 0x35, 0,      0x3500}, {' ', ' ', 0x39, 0x3920, 0x3920},
};
// clang-format on

// A key and the modifiers it comes with.
struct Press {
    Words words;
    int mods = 0;
};

Press named(Key k, int mods = 0) {
    return {kNamed[static_cast<std::size_t>(k)], mods};
}

Key key_at(Key first, int offset) {
    return static_cast<Key>(static_cast<int>(first) + offset);
}

// The US key that types `c`, with Shift when `c` is its shifted character.
std::optional<Press> char_press(char32_t c) {
    for (const CharKey& k : kCharKeys) {
        if (c != static_cast<unsigned char>(k.plain) && c != static_cast<unsigned char>(k.shifted))
            continue;
        const auto scan = static_cast<std::uint16_t>(k.scan << 8);
        const Words w{static_cast<std::uint16_t>(scan | static_cast<unsigned char>(k.plain)),
                      static_cast<std::uint16_t>(scan | static_cast<unsigned char>(k.shifted)),
                      k.ctrl, k.alt};
        return Press{w, c == static_cast<unsigned char>(k.plain) ? 0 : kShift};
    }
    return std::nullopt;
}

Press letter_ctrl(unsigned char control) {
    return {char_press(U'a' + control - 1)->words, kCtrl};
}

// Bytes below 0x80 other than ESC, as the terminal sends the keys for them.
std::optional<Press> byte_press(unsigned char b) {
    switch (b) {
        case 0x00:
            return Press{char_press(U'2')->words, kCtrl};
        case 0x08:
            return named(Key::backspace, kCtrl);  // Backspace itself sends 7F
        case 0x09:
            return named(Key::tab);
        case 0x0A:
            return named(Key::enter, kCtrl);
        case 0x0D:
            return named(Key::enter);
        case 0x1C:
            return Press{char_press(U'\\')->words, kCtrl};
        case 0x1D:
            return Press{char_press(U']')->words, kCtrl};
        case 0x1E:
            return Press{char_press(U'6')->words, kCtrl};
        case 0x1F:
            return Press{char_press(U'-')->words, kCtrl};
        case 0x7F:
            return named(Key::backspace);
        default:
            break;
    }
    if (b >= 0x01 && b <= 0x1A) return letter_ctrl(b);
    if (b >= 0x20 && b < 0x7F) return char_press(b);
    return std::nullopt;
}

// xterm's 0 left, 1 middle, 2 right, 3 none as our 0 left, 1 right, 2 middle.
int mouse_button(int b) {
    constexpr int kMap[] = {0, 2, 1, -1};
    return kMap[b & 3];
}

// The parameters of a control sequence: fields split by ';', sub-fields by
// ':'; -1 where a number is absent.
struct Params {
    static constexpr int kFields = 4;
    static constexpr int kSubs = 8;
    static constexpr int kMaxNumber = 9'999'999;
    std::array<std::array<int, kSubs>, kFields> value;
    int fields = 0;  // 0 when the sequence has no parameter bytes at all
    Params() {
        for (auto& f : value) f.fill(-1);
    }
    int get(int field, int sub = 0, int fallback = -1) const {
        if (field >= kFields || sub >= kSubs || value[field][sub] < 0) return fallback;
        return value[field][sub];
    }
};

struct Utf8 {
    enum Status { ok, invalid, incomplete } status;
    std::size_t length;
    char32_t cp;
};

Utf8 decode_utf8(std::span<const unsigned char> in) {
    const unsigned char lead = in[0];
    std::size_t n = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return {Utf8::invalid, 1, 0};
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (i >= in.size()) return {Utf8::incomplete, i, 0};
        if ((in[i] & 0xC0) != 0x80) return {Utf8::invalid, 1, 0};
        cp = (cp << 6) | (in[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {Utf8::invalid, 1, 0};
    return {Utf8::ok, n, cp};
}

bool is_string_introducer(unsigned char c) {
    return c == 'P' || c == ']' || c == '_';
}

}  // namespace

// One pass over the held bytes; decodes one sequence at a time.
struct InputDecoder::Parser {
    InputDecoder& d;
    std::span<const unsigned char> in;
    std::vector<InputEvent>& out;

    struct Step {
        bool complete;
        std::size_t length;
    };
    static constexpr Step incomplete{false, 0};
    static Step done(std::size_t length) { return {true, length}; }

    // --- emitting -----------------------------------------------------------

    keyboard::ShiftState state_for(int mods) const {
        const Sides& s = d.sides_;
        keyboard::ShiftState st;
        if (mods & kShift) {
            st.flags17 |=
                (s.left_shift || s.right_shift)
                    ? (s.left_shift ? kb::kLeftShift : 0) | (s.right_shift ? kb::kRightShift : 0)
                    : kb::kLeftShift;
        }
        if (mods & kCtrl) {
            st.flags17 |= kb::kCtrl;
            if (s.left_ctrl || !s.right_ctrl) st.flags18 |= kb::kLeftCtrl;
        }
        if (mods & kAlt) {
            st.flags17 |= kb::kAlt;
            if (s.left_alt || !s.right_alt) st.flags18 |= kb::kLeftAlt;
        }
        return st;
    }

    void word(std::uint16_t w, int mods) {
        if (w != 0) out.push_back(KeyEvent{w, state_for(mods)});
    }
    void key(const Press& p, int extra = 0) {
        word(select(p.words, p.mods | extra), p.mods | extra);
    }
    void key(Key k, int mods) { key(named(k, mods)); }
    void typed_char(unsigned char c, int extra) {
        if (auto p = char_press(c)) key(*p, extra);
    }

    // A typed character: the word its character gives, the state `mods`.
    void text(char32_t cp, int mods) {
        if (cp < 0x80) {
            if (auto p = char_press(cp)) word(select(p->words, p->mods), mods);
            return;
        }
        if (mods & (kCtrl | kAlt)) return;  // no BIOS word for Alt or Ctrl with it
        if (auto b = cp437::from_unicode(cp)) word(*b, mods);
    }

    void set_sides(const Sides& s) {
        const auto before = d.live_state();
        d.sides_ = s;
        const auto after = d.live_state();
        if (after != before) out.push_back(ModifierEvent{after});
    }

    // kitty reports the modifiers held with every key: a modifier it no
    // longer reports was released where we could not see it (focus lost).
    void sync(int mods) {
        if (!d.kitty_) return;
        Sides s = d.sides_;
        if (!(mods & kShift)) s.left_shift = s.right_shift = false;
        if (!(mods & kCtrl)) s.left_ctrl = s.right_ctrl = false;
        if (!(mods & kAlt)) s.left_alt = s.right_alt = false;
        set_sides(s);
    }

    int modifiers(int param) const {
        const int bits = param >= 1 ? param - 1 : 0;
        int mods = bits & (kShift | kAlt | kCtrl | kCaps);
        // kitty's bit 8 is Super, xterm's is Meta; kitty's Meta is 32.
        if ((bits & 32) || (!d.kitty_ && (bits & 8))) mods |= kAlt;
        return mods;
    }

    // --- sequences ----------------------------------------------------------

    Step step(std::size_t pos, int extra) {
        const unsigned char b = in[pos];
        if (b == kEsc) return escape(pos, extra);
        if (b < 0x80) {
            if (auto p = byte_press(b)) key(*p, extra);
            return done(1);
        }
        const Utf8 u = decode_utf8(in.subspan(pos));
        if (u.status == Utf8::incomplete) return incomplete;
        if (u.status == Utf8::ok) text(u.cp, extra);
        return done(u.length);
    }

    Step escape(std::size_t pos, int extra) {
        if (pos + 1 >= in.size()) return incomplete;
        const unsigned char c = in[pos + 1];
        if (c == '[') return csi(pos, extra);
        if (c == 'O') return ss3(pos, extra);
        if (is_string_introducer(c)) return control_string(pos, extra);
        if (c == kEsc) return double_escape(pos, extra);
        if (c < 0x80) {
            if (auto p = byte_press(c)) key(*p, extra | kAlt);
            return done(2);
        }
        const Utf8 u = decode_utf8(in.subspan(pos + 1));
        if (u.status == Utf8::incomplete) return incomplete;
        if (u.status == Utf8::invalid) {
            key(Key::esc, extra);
            return done(1);
        }
        text(u.cp, extra | kAlt);
        return done(1 + u.length);
    }

    // ESC before a whole key sequence is Alt with that key (rxvt, the Linux
    // console). Otherwise the first ESC is an Esc key of its own: two Esc
    // typed fast, or an Esc just before a terminal's answer.
    Step double_escape(std::size_t pos, int extra) {
        if (pos + 2 >= in.size()) return incomplete;
        if (in[pos + 2] != '[' && in[pos + 2] != 'O') {
            key(Key::esc, extra);
            return done(1);
        }
        const std::size_t first = out.size();
        const Step s = escape(pos + 1, extra | kAlt);
        if (!s.complete) return incomplete;
        const bool keys =
            std::any_of(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                        [](const InputEvent& e) { return std::holds_alternative<KeyEvent>(e); });
        if (!keys) {
            key(Key::esc, extra);
            std::rotate(out.begin() + static_cast<std::ptrdiff_t>(first), out.end() - 1, out.end());
        }
        return done(s.length + 1);
    }

    // ESC [ that cannot start a sequence: Alt+[, the rest decoded on its own.
    Step alt_introducer(std::size_t pos, int extra) {
        typed_char(in[pos + 1], extra | kAlt);
        return done(2);
    }

    Step csi(std::size_t pos, int extra) {
        std::size_t i = pos + 2;
        if (i >= in.size()) return incomplete;
        if (in[i] == '[') return linux_function_key(pos, extra);

        Params p;
        unsigned char prefix = 0;
        unsigned char intermediate = 0;
        bool odd = false;  // a private marker in the middle: well-formed, not ours
        int field = 0;
        int sub = 0;
        if (in[i] >= 0x3C && in[i] <= 0x3F) prefix = in[i++];
        unsigned char final = 0;
        for (; i < in.size(); ++i) {
            const unsigned char b = in[i];
            if (b >= 0x30 && b <= 0x3F) {
                if (intermediate) return alt_introducer(pos, extra);
                if (b <= '9') {
                    if (field < Params::kFields && sub < Params::kSubs) {
                        int& v = p.value[field][sub];
                        v = std::min((v < 0 ? 0 : v) * 10 + (b - '0'), Params::kMaxNumber);
                    }
                } else if (b == ';') {
                    ++field, sub = 0;
                } else if (b == ':') {
                    ++sub;
                } else {
                    odd = true;
                }
                p.fields = std::min(field + 1, Params::kFields);
            } else if (b >= 0x20 && b <= 0x2F) {
                if (b == '$' && !prefix && !intermediate) {
                    final = b;  // rxvt's Shift+key: CSI n $ ends there
                    ++i;
                    break;
                }
                if (!intermediate) intermediate = b;
            } else if (b >= 0x40 && b <= 0x7E) {
                final = b;
                ++i;
                break;
            } else {
                return alt_introducer(pos, extra);
            }
        }
        if (!final) return incomplete;

        if (final == 'M' && !prefix && !intermediate && p.fields == 0) {
            if (i + 3 > in.size()) return incomplete;
            x10_mouse(in[i], in[i + 1], in[i + 2]);
            return done(i + 3 - pos);
        }
        if (!odd) dispatch_csi(p, prefix, intermediate, final, extra);
        return done(i - pos);
    }

    // The Linux console's F1 to F5: CSI [ A to CSI [ E.
    Step linux_function_key(std::size_t pos, int extra) {
        if (pos + 3 >= in.size()) return incomplete;
        const unsigned char f = in[pos + 3];
        if (f < 'A' || f > 'E') return alt_introducer(pos, extra);
        key(key_at(Key::f1, f - 'A'), extra);
        return done(4);
    }

    Step ss3(std::size_t pos, int extra) {
        // Old terminals put the modifier between SS3 and the final: SS3 2 P
        // or SS3 1 ; 2 P.
        std::array<int, 2> n = {-1, -1};
        int field = 0;
        for (std::size_t i = pos + 2; i < in.size(); ++i) {
            const unsigned char b = in[i];
            if (b >= '0' && b <= '9') {
                int& v = n[std::min(field, 1)];
                v = std::min((v < 0 ? 0 : v) * 10 + (b - '0'), Params::kMaxNumber);
            } else if (b == ';') {
                ++field;
            } else if (b >= 0x40 && b <= 0x7E) {
                const int m = modifiers(field == 0 ? n[0] : n[1]);
                dispatch_ss3(b, m | extra);
                return done(i + 1 - pos);
            } else {
                return alt_introducer(pos, extra);
            }
        }
        return incomplete;
    }

    // DCS, OSC and APC strings (answers to queries) are dropped whole. One
    // holding a byte no answer holds is a typed Alt+P, Alt+] or Alt+_.
    Step control_string(std::size_t pos, int extra) {
        for (std::size_t i = pos + 2; i < in.size(); ++i) {
            const unsigned char b = in[i];
            if (b == 0x07) return string_end(pos, i + 1);
            if (b == kEsc) {
                if (i + 1 >= in.size()) return incomplete;
                if (in[i + 1] == '\\') return string_end(pos, i + 2);
                if (!numbered_osc(pos, i)) return alt_introducer(pos, extra);
                // rxvt-unicode ends its answers with a lone ESC; an ESC that
                // begins the next sequence ends the string too.
                return string_end(pos, in[i + 1] == kEsc ? i + 1 : i);
            }
            if (b < 0x20 || b == 0x7F) return alt_introducer(pos, extra);
        }
        return incomplete;
    }

    // OSC digits ; ... up to `end`: the form of an answer, never typed.
    bool numbered_osc(std::size_t pos, std::size_t end) const {
        if (in[pos + 1] != ']') return false;
        std::size_t i = pos + 2;
        while (i < end && in[i] >= '0' && in[i] <= '9') ++i;
        return i > pos + 2 && i < end && in[i] == ';';
    }

    // Of the strings only the answer to a palette query (OSC 4 ; c ; rgb)
    // matters: it tells that the terminal's palette can be set.
    Step string_end(std::size_t pos, std::size_t end) {
        const std::string_view text(reinterpret_cast<const char*>(in.data()) + pos + 2,
                                    end - pos - 2);
        if (in[pos + 1] == ']' && text.starts_with("4;")) {
            out.push_back(ReplyEvent{ReplyEvent::palette, 0});
        }
        return done(end - pos);
    }

    // An incomplete sequence at `pos` that will not be completed: delivered
    // as what its bytes are where that makes sense, else dropped.
    std::size_t fallback(std::size_t pos, int extra) {
        const std::size_t rest = in.size() - pos;
        if (in[pos] != kEsc) return rest;  // part of a UTF-8 character
        if (rest == 1) {
            key(Key::esc, extra);
            return 1;
        }
        const unsigned char c = in[pos + 1];
        if (c == kEsc && rest == 2) {
            key(Key::esc, extra);  // Esc twice; the second waits no longer either
            return 1;
        }
        if (c == kEsc) return 1 + fallback(pos + 1, extra | kAlt);
        if (c >= 0x80) {
            key(Key::esc, extra);
            return 1;
        }
        if (in.back() == kEsc && numbered_osc(pos, in.size() - 1)) {
            return string_end(pos, in.size()).length;  // ended by a lone ESC
        }
        if (rest == 2 || is_string_introducer(c)) {
            typed_char(c, extra | kAlt);
            return 2;
        }
        return rest;  // a truncated CSI or SS3 sequence
    }

    // --- meanings -----------------------------------------------------------

    void dispatch_csi(const Params& p, unsigned char prefix, unsigned char intermediate,
                      unsigned char final, int extra) {
        if (prefix == '<') {
            if ((final == 'M' || final == 'm') && !intermediate) sgr_mouse(p, final == 'm');
            return;
        }
        if (prefix) return reply(p, prefix, intermediate, final);
        if (intermediate) return;
        if (final == '~' || final == '$' || final == '^' || final == '@')
            return tilde_key(p, final, extra);
        if (final == 'u') return code_key(p, extra);
        letter_key(p, final, extra);
    }

    void reply(const Params& p, unsigned char prefix, unsigned char intermediate,
               unsigned char final) {
        if (prefix == '?' && !intermediate && final == 'u') {
            out.push_back(ReplyEvent{ReplyEvent::kitty_flags, p.get(0, 0, 0)});
        } else if (prefix == '?' && !intermediate && final == 'c') {
            out.push_back(ReplyEvent{ReplyEvent::device_attributes, p.get(0, 0, 0)});
        } else if (prefix == '?' && intermediate == '$' && final == 'y') {
            const auto kind = p.get(0) == 2026 ? ReplyEvent::mode_report : ReplyEvent::other;
            out.push_back(ReplyEvent{kind, p.get(1, 0, 0)});
        } else if (prefix == '>' && !intermediate && final == 'c') {
            out.push_back(ReplyEvent{ReplyEvent::other, p.get(0, 0, 0)});
        }
    }

    // kitty's event type: 1 press, 2 repeat, 3 release. Releases only bring
    // the modifier state up to date.
    bool pressed(const Params& p, int mods) {
        const int event = p.get(1, 1, 1);
        sync(mods);
        return event == 1 || event == 2;
    }

    // CSI 1 ; m X for the cursor keys, Home, End, keypad 5, F1 to F4 and
    // Shift+Tab; rxvt's CSI a to d for Shift+arrows.
    void letter_key(const Params& p, unsigned char final, int extra) {
        if (p.get(0, 0, 1) != 1) return;  // CSI row ; col R is a cursor report
        const int mods = modifiers(p.get(1, 0, 1)) | extra;
        std::optional<Key> k;
        int implied = 0;
        switch (final) {
            case 'A':
                k = Key::up;
                break;
            case 'B':
                k = Key::down;
                break;
            case 'C':
                k = Key::right;
                break;
            case 'D':
                k = Key::left;
                break;
            case 'H':
                k = Key::home;
                break;
            case 'F':
                k = Key::end;
                break;
            case 'E':
            case 'G':
                k = Key::kp_begin;
                break;
            case 'P':
                // The Linux console's Pause; kitty's F1 when no modifiers.
                if (p.fields == 0 && !d.kitty_) {
                    out.push_back(PauseEvent{});
                    return;
                }
                k = Key::f1;
                break;
            case 'Q':
                k = Key::f2;
                break;
            case 'R':
                k = Key::f3;
                break;
            case 'S':
                k = Key::f4;
                break;
            case 'Z':
                k = Key::tab, implied = kShift;
                break;
            case 'a':
                k = Key::up, implied = kShift;
                break;
            case 'b':
                k = Key::down, implied = kShift;
                break;
            case 'c':
                k = Key::right, implied = kShift;
                break;
            case 'd':
                k = Key::left, implied = kShift;
                break;
            default:
                return;  // focus reports and the like
        }
        if (pressed(p, mods)) key(*k, mods | implied);
    }

    // CSI n ~ with an optional ; m. rxvt shows the modifiers in the final
    // instead: $ Shift, ^ Ctrl, @ Ctrl+Shift.
    void tilde_key(const Params& p, unsigned char final, int extra) {
        const int n = p.get(0);
        int mods = extra;
        if (final == '~') mods |= modifiers(p.get(1, 0, 1));
        if (final == '$' || final == '@') mods |= kShift;
        if (final == '^' || final == '@') mods |= kCtrl;
        if (n == 27 && final == '~') {  // modifyOtherKeys: CSI 27 ; m ; code ~
            const int code = p.get(2);
            if (code >= 0) char_code_key(code, mods);
            return;
        }
        const auto k = tilde_code(n);
        if (k && pressed(p, mods)) key(k->key, mods | k->mods);
    }

    struct CodedKey {
        Key key;
        int mods = 0;
    };

    static std::optional<CodedKey> tilde_code(int n) {
        switch (n) {
            case 1:
            case 7:
                return CodedKey{Key::home};
            case 2:
                return CodedKey{Key::ins};
            case 3:
                return CodedKey{Key::del};
            case 4:
            case 8:
                return CodedKey{Key::end};
            case 5:
                return CodedKey{Key::pgup};
            case 6:
                return CodedKey{Key::pgdn};
            case 23:
                return CodedKey{Key::f11};
            case 24:
                return CodedKey{Key::f12};
            case 57427:
                return CodedKey{Key::kp_begin};
            default:
                break;
        }
        if (n >= 11 && n <= 15) return CodedKey{key_at(Key::f1, n - 11)};
        if (n >= 17 && n <= 21) return CodedKey{key_at(Key::f6, n - 17)};
        // Shift+F3 to Shift+F10 on the Linux console and rxvt (their Shift+F1
        // and Shift+F2 send F11 and F12).
        if (n == 25 || n == 26) return CodedKey{key_at(Key::f3, n - 25), kShift};
        if (n == 28 || n == 29) return CodedKey{key_at(Key::f5, n - 28), kShift};
        if (n >= 31 && n <= 34) return CodedKey{key_at(Key::f7, n - 31), kShift};
        return std::nullopt;
    }

    // kitty's CSI code[:shifted[:base]] ; mods[:event] ; text u, and xterm's
    // CSI code ; m u.
    void code_key(const Params& p, int extra) {
        const int code = p.get(0, 0, 0);
        const int mods = modifiers(p.get(1, 0, 1)) | extra;
        if (modifier_key(code, p.get(1, 1, 1))) return;
        if (!pressed(p, mods)) return;
        if (code == 57362) {
            out.push_back(PauseEvent{});
            return;
        }
        if (auto k = kitty_functional(code)) return key(*k, mods);
        if (auto k = control_code(code)) return key(*k, mods);
        if (has_text(p) && !(mods & (kCtrl | kAlt))) {
            for (int s = 0; s < Params::kSubs && p.get(2, s) >= 0; ++s)
                text(static_cast<char32_t>(p.get(2, s)), mods);
            return;
        }
        char_code_key(code, mods);
    }

    // kitty's associated text (flag 16): the characters the key types.
    static bool has_text(const Params& p) {
        if (p.get(2) < 0) return false;
        for (int s = 0; s < Params::kSubs && p.get(2, s) >= 0; ++s) {
            if (p.get(2, s) < 0x20 || p.get(2, s) == 0x7F) return false;
        }
        return true;
    }

    static std::optional<Key> control_code(int code) {
        switch (code) {
            case 8:
            case 127:
                return Key::backspace;
            case 9:
                return Key::tab;
            case 13:
                return Key::enter;
            case 27:
                return Key::esc;
            default:
                return std::nullopt;
        }
    }

    static std::optional<Key> kitty_functional(int code) {
        if (code >= 57399 && code <= 57408) return key_at(Key::kp_0, code - 57399);
        if (code >= 57417 && code <= 57427) {
            constexpr Key kNav[] = {Key::kp_left, Key::kp_right, Key::kp_up,   Key::kp_down,
                                    Key::kp_pgup, Key::kp_pgdn,  Key::kp_home, Key::kp_end,
                                    Key::kp_ins,  Key::kp_del,   Key::kp_begin};
            return kNav[code - 57417];
        }
        switch (code) {
            case 57361:
                return Key::print_screen;
            case 57409:
                return Key::kp_decimal;
            case 57410:
                return Key::kp_divide;
            case 57411:
                return Key::kp_multiply;
            case 57412:
                return Key::kp_minus;
            case 57413:
                return Key::kp_plus;
            case 57414:
                return Key::kp_enter;
            default:
                return std::nullopt;
        }
    }

    // Left and right Shift, Ctrl and Alt (Meta counts as Alt) as kitty
    // reports them with flag 8. False for any other key.
    bool modifier_key(int code, int event) {
        Sides s = d.sides_;
        const bool down = event != 3;
        switch (code) {
            case 57441:
                s.left_shift = down;
                break;
            case 57442:
                s.left_ctrl = down;
                break;
            case 57443:
            case 57446:
                s.left_alt = down;
                break;
            case 57447:
                s.right_shift = down;
                break;
            case 57448:
                s.right_ctrl = down;
                break;
            case 57449:
            case 57452:
                s.right_alt = down;
                break;
            default:
                return false;
        }
        set_sides(s);
        return true;
    }

    // A key given by its character code (kitty, modifyOtherKeys).
    void char_code_key(int code, int mods) {
        if (auto k = control_code(code)) return key(*k, mods);
        if (code >= 0x20 && code < 0x7F) {
            auto p = char_press(static_cast<char32_t>(code));
            const bool letter = code >= 'a' && code <= 'z';
            if (letter && (mods & kCaps)) std::swap(p->words.plain, p->words.shift);
            return key(*p, mods);
        }
        if (code >= 0x80 && (code < 57344 || code > 63743)) text(static_cast<char32_t>(code), mods);
    }

    void dispatch_ss3(unsigned char final, int mods) {
        if (final >= 'p' && final <= 'y') return key(key_at(Key::kp_0, final - 'p'), mods);
        switch (final) {
            case 'A':
                return key(Key::up, mods);
            case 'B':
                return key(Key::down, mods);
            case 'C':
                return key(Key::right, mods);
            case 'D':
                return key(Key::left, mods);
            case 'H':
                return key(Key::home, mods);
            case 'F':
                return key(Key::end, mods);
            case 'E':
                return key(Key::kp_begin, mods);
            case 'P':
                return key(Key::f1, mods);
            case 'Q':
                return key(Key::f2, mods);
            case 'R':
                return key(Key::f3, mods);
            case 'S':
                return key(Key::f4, mods);
            case 'a':
                return key(Key::up, mods | kCtrl);  // rxvt's Ctrl+arrows
            case 'b':
                return key(Key::down, mods | kCtrl);
            case 'c':
                return key(Key::right, mods | kCtrl);
            case 'd':
                return key(Key::left, mods | kCtrl);
            case 'j':
                return key(Key::kp_multiply, mods);
            case 'k':
            case 'l':
                return key(Key::kp_plus, mods);  // the Linux console's keypad +
            case 'm':
                return key(Key::kp_minus, mods);
            case 'n':
                return key(Key::kp_decimal, mods);
            case 'o':
                return key(Key::kp_divide, mods);
            case 'M':
                return key(Key::kp_enter, mods);
            case 'X':
                return typed_char('=', mods);
            default:
                return;
        }
    }

    // --- mouse --------------------------------------------------------------

    void sgr_mouse(const Params& p, bool release) {
        const int b = p.get(0);
        const int x = p.get(1);
        const int y = p.get(2);
        if (b < 0 || x < 1 || y < 1 || (b & (64 | 128))) return;  // wheel and extra buttons
        const int button = mouse_button(b);
        MouseEvent e{MouseEvent::press, button, y - 1, x - 1};
        if (release) {
            e.kind = MouseEvent::release;
        } else if ((b & 32) || button < 0) {
            // rxvt-unicode reports motion before the first press as a press
            // of no button, with the modifier bits set.
            e.kind = MouseEvent::move;
        }
        if (button < 0 && e.kind != MouseEvent::move) return;
        out.push_back(e);
    }

    // The old CSI M Cb Cx Cy form, each value plus 32; a release does not
    // say which button went up.
    void x10_mouse(unsigned char cb, unsigned char cx, unsigned char cy) {
        const int b = cb - 32;
        const int x = cx - 32;
        const int y = cy - 32;
        if (b < 0 || x < 1 || y < 1 || (b & (64 | 128))) return;
        MouseEvent e{MouseEvent::press, mouse_button(b), y - 1, x - 1};
        if (b & 32) {
            e.kind = MouseEvent::move;
        } else if (e.button < 0) {
            if (d.x10_button_ < 0) return;
            e.kind = MouseEvent::release;
            e.button = std::exchange(d.x10_button_, -1);
        } else {
            d.x10_button_ = e.button;
        }
        out.push_back(e);
    }
};

keyboard::ShiftState InputDecoder::live_state() const {
    const Sides& s = sides_;
    keyboard::ShiftState st;
    if (s.left_shift) st.flags17 |= kb::kLeftShift;
    if (s.right_shift) st.flags17 |= kb::kRightShift;
    if (s.left_ctrl || s.right_ctrl) st.flags17 |= kb::kCtrl;
    if (s.left_alt || s.right_alt) st.flags17 |= kb::kAlt;
    if (s.left_ctrl) st.flags18 |= kb::kLeftCtrl;
    if (s.left_alt) st.flags18 |= kb::kLeftAlt;
    return st;
}

std::vector<InputEvent> InputDecoder::feed(std::span<const unsigned char> bytes) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    return run(false);
}

std::vector<InputEvent> InputDecoder::timeout() {
    return run(true);
}

std::vector<InputEvent> InputDecoder::run(bool flush) {
    std::vector<InputEvent> out;
    Parser parser{*this, held_, out};
    std::size_t pos = 0;
    while (pos < held_.size()) {
        const Parser::Step s = parser.step(pos, 0);
        if (s.complete) {
            pos += s.length;
            continue;
        }
        if (!flush && held_.size() - pos <= kMaxHeld) break;
        pos += parser.fallback(pos, 0);
    }
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(pos));
    return out;
}

}  // namespace platform::host
