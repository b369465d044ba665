/*
 * Turns the notation into the bytes a terminal would send and runs them through one InputDecoder,
 * keeping only the key events. Plain characters gather in a run that is decoded as one chunk; a
 * "<name>" flushes that run before its own bytes are decoded, so the events keep the order of the
 * notation. A malformed name anywhere gives up the whole result, including the events already
 * decoded.
 */
#include "platform/host/key_notation.h"

#include <cctype>
#include <string>

namespace platform::host {
namespace {

struct Mods {
    bool shift = false, ctrl = false, alt = false;
    // The xterm modifier parameter: 1 plus a bit for each modifier, so Ctrl+Shift is 1 + 1 + 4 =
    // 6. Without modifiers it is 1, which the callers leave out by asking any() first.
    int param() const { return 1 + (shift ? 1 : 0) + (alt ? 2 : 0) + (ctrl ? 4 : 0); }
    bool any() const { return shift || ctrl || alt; }
};

struct Named {
    std::string_view name;
    char final;  // CSI final byte, or '~' with `number`
    int number;  // tilde keys
};

constexpr Named kNamed[] = {
    {"up", 'A', 0},   {"down", 'B', 0}, {"right", 'C', 0}, {"left", 'D', 0}, {"home", 'H', 0},
    {"end", 'F', 0},  {"ins", '~', 2},  {"del", '~', 3},   {"pgup", '~', 5}, {"pgdn", '~', 6},
    {"f1", 'P', 0},   {"f2", 'Q', 0},   {"f3", 'R', 0},    {"f4", 'S', 0},   {"f5", '~', 15},
    {"f6", '~', 17},  {"f7", '~', 18},  {"f8", '~', 19},   {"f9", '~', 20},  {"f10", '~', 21},
    {"f11", '~', 23}, {"f12", '~', 24},
};

// Modifiers need a first number to stand behind, hence the "1;" for keys with a letter: "<s-up>"
// becomes ESC [1;2A, while "<s-f5>" has its own number and becomes ESC [15;2~.
std::string csi_key(const Named& k, const Mods& m) {
    std::string s = "\x1b[";
    if (k.final == '~') {
        s += std::to_string(k.number);
        if (m.any()) s += ";" + std::to_string(m.param());
        return s + "~";
    }
    if (m.any()) return s + "1;" + std::to_string(m.param()) + k.final;
    // F1 to F4 come as SS3 without modifiers; a bare CSI P is the Linux
    // console's Pause.
    if (k.final >= 'P' && k.final <= 'S') return std::string("\x1bO") + k.final;
    return s + k.final;
}

// modifyOtherKeys form for keys that have no legacy way to carry modifiers.
std::string other_key(int code, const Mods& m) {
    return "\x1b[27;" + std::to_string(m.param()) + ";" + std::to_string(code) + "~";
}

// Shift acts on letters only: "<s-1>" gives a plain "1", and with Ctrl it makes no difference to a
// letter, as both cases give the same control byte.
std::optional<std::string> encode_char(unsigned char c, Mods m) {
    if (m.shift && std::isalpha(c)) c = static_cast<unsigned char>(std::toupper(c));
    std::string s;
    if (m.ctrl) {
        if (std::isalpha(c)) {
            // Letters map to 1 to 26 by their distance from '@': "x" is 88 - 64 = 24.
            s = std::string(1, static_cast<char>(std::toupper(c) - '@'));
        } else {
            // Returns at once, because the parameter already carries Alt and the ESC prefix below
            // would state it twice: "<c-a-1>" is ESC [27;7;49~.
            return other_key(c, m);
        }
    } else {
        s = std::string(1, static_cast<char>(c));
    }
    return m.alt ? "\x1b" + s : s;
}

// Names are compared exactly, so the caller has to lower the case of longer ones first. An empty
// or unknown name gives nothing.
std::optional<std::string> encode(std::string_view name, Mods m) {
    for (const Named& k : kNamed) {
        if (k.name == name) return csi_key(k, m);
    }
    if (name == "esc") return m.any() ? other_key(27, m) : std::string("\x1b");
    if (name == "enter") return m.any() ? other_key(13, m) : std::string("\r");
    if (name == "tab") {
        if (m.shift && !m.ctrl && !m.alt) return std::string("\x1b[Z");
        return m.any() ? other_key(9, m) : std::string("\t");
    }
    if (name == "bs") {
        if (m.ctrl && !m.alt && !m.shift) return std::string("\x08");
        return m.any() ? other_key(127, m) : std::string("\x7f");
    }
    if (name == "space") return encode_char(' ', m);
    if (name == "lt") return encode_char('<', m);
    if (name.size() == 1) return encode_char(static_cast<unsigned char>(name[0]), m);
    return std::nullopt;
}

// Decodes one chunk as a terminal read would deliver it.
void decode(InputDecoder& decoder, const std::string& bytes, std::vector<KeyEvent>& out) {
    auto take = [&out](const std::vector<InputEvent>& events) {
        for (const InputEvent& e : events) {
            if (const auto* k = std::get_if<KeyEvent>(&e)) out.push_back(*k);
        }
    };
    take(decoder.feed({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}));
    // A chunk that leaves the decoder waiting, as a lone Esc can, is settled by the timeout;
    // otherwise its bytes would run into the next chunk.
    if (decoder.waiting()) take(decoder.timeout());
}

}  // namespace

std::optional<std::vector<KeyEvent>> keys_from_notation(std::string_view notation) {
    InputDecoder decoder;
    std::vector<KeyEvent> out;
    std::string text;
    auto flush_text = [&] {
        if (!text.empty()) decode(decoder, text, out);
        text.clear();
    };
    for (std::size_t i = 0; i < notation.size(); ++i) {
        if (notation[i] != '<') {
            text += notation[i];
            continue;
        }
        const auto close = notation.find('>', i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        std::string name(notation.substr(i + 1, close - i - 1));
        Mods m;
        // More than two characters are required so that something remains after the prefix: "c--"
        // is Ctrl with "-", while "c-" is left whole and fails as an unknown name. Prefixes may
        // come in any order.
        while (name.size() > 2 && name[1] == '-') {
            const char prefix = static_cast<char>(std::tolower(name[0]));
            if (prefix == 's')
                m.shift = true;
            else if (prefix == 'c')
                m.ctrl = true;
            else if (prefix == 'a')
                m.alt = true;
            else
                break;
            name.erase(0, 2);
        }
        // A single character keeps its case, so "<a-B>" and "<a-b>" give different bytes.
        if (name.size() > 1) {
            for (char& c : name) c = static_cast<char>(std::tolower(c));
        }
        const auto bytes = encode(name, m);
        if (!bytes) return std::nullopt;
        flush_text();
        decode(decoder, *bytes, out);
        i = close;
    }
    flush_text();
    return out;
}

}  // namespace platform::host
