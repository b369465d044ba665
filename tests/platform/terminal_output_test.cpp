#include "platform/host/terminal_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/host/terminal_backend.h"
#include "platform/video.h"

namespace host = platform::host;
namespace cp437 = platform::cp437;
namespace video = platform::video;
using host::ColourMode;
using host::Frame;
using host::Renderer;

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

const std::array<video::Rgb, 16>& kVga = video::default_colours();

// A colour as the terminal holds it.
struct Colour {
    enum Kind { terminal_default, rgb, indexed, ansi } kind = terminal_default;
    std::uint32_t value = 0;
    bool operator==(const Colour&) const = default;
};

struct Cell {
    char32_t glyph = ' ';
    Colour fg, bg;
    bool blinking = false;
    bool reversed = false;  // drawn under SGR 7
};

// Just enough of a terminal to apply what the renderer sends: cursor moves
// (CUP, CUU, CUD, CUF, CUB, CHA, VPA, CR, LF, RI), SGR, clearing, cursor modes, scroll margins with
// LF and RI, and UTF-8 text on a grid of any size (80x25 unless told) with autowrap off. A row that
// scrolls in is blank in the current background with the terminal's default foreground, so a cell
// the renderer leaves undrawn there shows up. Anything else, any text written past a row's last
// column and margins left set are recorded as errors.
class Terminal {
  public:
    explicit Terminal(int columns = kColumns, int rows = kRows)
        : cells(static_cast<std::size_t>(columns * rows)),
          columns_(columns),
          rows_(rows),
          bottom_(rows - 1) {}

    void feed(std::string_view bytes) {
        touched.clear();
        scrolls = 0;
        for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
        if (sync_open) errors.push_back("synchronized update left open");
        if (top_ != 0 || bottom_ != rows_ - 1) errors.push_back("scroll margins left set");
    }

    const Cell& at(int row, int col) const { return cells[row * columns_ + col]; }

    std::vector<Cell> cells;
    int row = 0, col = 0;
    bool cursor_visible = true;
    int cursor_style = 0;
    bool autowrap = true;
    std::set<int> touched;  // cells written by the last feed
    int scrolls = 0;        // by the last feed
    Colour scroll_bg;       // of the last row scrolled in
    std::vector<std::string> errors;

  private:
    std::size_t step(std::string_view b, std::size_t i) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c == 0x1B) return escape(b, i);
        if (c == '\n') {
            line_feed();
            return i + 1;
        }
        if (c == '\r') {
            move(row, 0);
            return i + 1;
        }
        if (c < 0x20 || c == 0x7F) {
            errors.push_back("control byte " + std::to_string(c));
            return i + 1;
        }
        const int size = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        char32_t cp = size == 1 ? c : c & (0x7F >> size);
        for (int k = 1; k < size; ++k) cp = cp << 6 | (static_cast<unsigned char>(b[i + k]) & 0x3F);
        print(cp);
        return i + size;
    }

    void print(char32_t cp) {
        if (pending_) errors.push_back("text past the last column of row " + std::to_string(row));
        if (autowrap && row == rows_ - 1 && col == columns_ - 1) {
            errors.push_back("last cell written with autowrap on");
        }
        const int cell = row * columns_ + col;
        cells[cell] =
            reversed_ ? Cell{cp, bg_, fg_, blinking_, true} : Cell{cp, fg_, bg_, blinking_, false};
        touched.insert(cell);
        if (col + 1 < columns_) {
            ++col;
        } else {
            pending_ = true;
        }
    }

    // Down one row, the column kept; on the bottom margin the region scrolls up.
    void line_feed() {
        if (row == bottom_) {
            scroll(true);
        } else if (row < rows_ - 1) {
            ++row;
        }
        pending_ = false;
    }

    // Up one row; on the top margin the region scrolls down.
    void reverse_index() {
        if (row == top_) {
            scroll(false);
        } else if (row > 0) {
            --row;
        }
        pending_ = false;
    }

    void scroll(bool up) {
        const auto line = [&](int r) { return cells.begin() + r * columns_; };
        if (up) {
            std::copy(line(top_ + 1), line(bottom_ + 1), line(top_));
        } else {
            std::copy_backward(line(top_), line(bottom_), line(bottom_ + 1));
        }
        const int vacated = up ? bottom_ : top_;
        std::fill(line(vacated), line(vacated + 1), Cell{' ', {}, bg_, false});
        scroll_bg = bg_;
        ++scrolls;
    }

    void set_margins(const std::vector<int>& p) {
        const int top = p[0] == 0 ? 1 : p[0];
        const int bottom = p.size() > 1 && p[1] != 0 ? p[1] : rows_;
        const bool whole = top == 1 && bottom == rows_;  // a reset, even of a single row
        if ((top >= bottom && !whole) || bottom > rows_) {
            errors.push_back("bad margins");
        } else {
            top_ = top - 1;
            bottom_ = bottom - 1;
        }
        move(0, 0);
    }

    std::size_t escape(std::string_view b, std::size_t i) {
        if (i + 1 < b.size() && b[i + 1] == 'M') {
            reverse_index();
            return i + 2;
        }
        if (i + 1 >= b.size() || b[i + 1] != '[') {
            errors.push_back("escape other than CSI and RI");
            return i + 1;
        }
        std::size_t j = i + 2;
        std::string params, intermediates;
        while (j < b.size() && b[j] >= 0x30 && b[j] <= 0x3F) params += b[j++];
        while (j < b.size() && b[j] >= 0x20 && b[j] <= 0x2F) intermediates += b[j++];
        if (j >= b.size()) {
            errors.push_back("cut-off CSI");
            return j;
        }
        csi(params, intermediates, b[j]);
        return j + 1;
    }

    static std::vector<int> numbers(std::string_view s) {
        std::vector<int> out{0};
        for (char c : s) {
            if (c == ';') {
                out.push_back(0);
            } else {
                out.back() = out.back() * 10 + (c - '0');
            }
        }
        return out;
    }

    void csi(const std::string& params, const std::string& intermediates, char final) {
        if (!params.empty() && params[0] == '?') {
            private_mode(std::stoi(params.substr(1)), final == 'h');
            return;
        }
        const std::vector<int> p = numbers(params);
        const int first = p[0] == 0 ? 1 : p[0];
        if (intermediates == " " && final == 'q') {
            cursor_style = p[0];
        } else if (!intermediates.empty()) {
            errors.push_back("CSI with " + intermediates + final);
        } else if (final == 'H') {
            move(first - 1, (p.size() > 1 && p[1] != 0 ? p[1] : 1) - 1);
        } else if (final == 'A') {
            move(std::max(row - first, row >= top_ ? top_ : 0), col);
        } else if (final == 'B') {
            move(std::min(row + first, row <= bottom_ ? bottom_ : rows_ - 1), col);
        } else if (final == 'd') {
            move(first - 1, col);
        } else if (final == 'G') {
            move(row, first - 1);
        } else if (final == 'C') {
            move(row, std::min(col + first, columns_ - 1));
        } else if (final == 'D') {
            move(row, std::max(col - first, 0));
        } else if (final == 'm') {
            sgr(p);
        } else if (final == 'J' && p[0] == 2) {
            std::fill(cells.begin(), cells.end(), Cell{' ', {}, {}, false});
        } else if (final == 'r') {
            set_margins(p);
        } else {
            errors.push_back(std::string("CSI ") + final);
        }
    }

    void private_mode(int mode, bool set) {
        if (mode == 25) {
            cursor_visible = set;
        } else if (mode == 7) {
            autowrap = set;
        } else if (mode == 2026) {
            if (set == sync_open) errors.push_back("unbalanced synchronized update");
            sync_open = set;
        } else {
            errors.push_back("private mode " + std::to_string(mode));
        }
    }

    void move(int r, int c) {
        row = std::clamp(r, 0, rows_ - 1);
        col = std::clamp(c, 0, columns_ - 1);
        pending_ = false;
    }

    void sgr(const std::vector<int>& p) {
        for (std::size_t k = 0; k < p.size(); ++k) {
            const int n = p[k];
            if (n == 0) {
                fg_ = bg_ = {};
                blinking_ = false;
                reversed_ = false;
            } else if (n == 5 || n == 25) {
                blinking_ = n == 5;
            } else if (n == 7 || n == 27) {
                reversed_ = n == 7;
            } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
                fg_ = {Colour::ansi, static_cast<std::uint32_t>(n < 90 ? n - 30 : n - 82)};
            } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
                bg_ = {Colour::ansi, static_cast<std::uint32_t>(n < 100 ? n - 40 : n - 92)};
            } else if ((n == 38 || n == 48) && k + 2 < p.size() && p[k + 1] == 5) {
                (n == 38 ? fg_ : bg_) = {Colour::indexed, static_cast<std::uint32_t>(p[k + 2])};
                k += 2;
            } else if ((n == 38 || n == 48) && k + 4 < p.size() && p[k + 1] == 2) {
                const auto v =
                    static_cast<std::uint32_t>(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4]);
                (n == 38 ? fg_ : bg_) = {Colour::rgb, v};
                k += 4;
            } else {
                errors.push_back("SGR " + std::to_string(n));
            }
        }
    }

    Colour fg_, bg_;
    bool blinking_ = false;
    bool reversed_ = false;
    bool pending_ = false;
    bool sync_open = false;
    int columns_, rows_;
    int top_ = 0, bottom_;  // scroll margins
};

int scale(int v) {
    return (v * 255 + 31) / 63;
}

// The xterm 256-colour entries 16 to 255, searched exhaustively.
std::uint32_t nearest_256(int r, int g, int b) {
    static constexpr int kLevels[] = {0, 95, 135, 175, 215, 255};
    std::uint32_t best = 0;
    int best_distance = 1 << 30;
    for (int n = 16; n < 256; ++n) {
        const int k = n - 232;
        const int er = n < 232 ? kLevels[(n - 16) / 36] : 8 + 10 * k;
        const int eg = n < 232 ? kLevels[(n - 16) / 6 % 6] : 8 + 10 * k;
        const int eb = n < 232 ? kLevels[(n - 16) % 6] : 8 + 10 * k;
        const int d = (r - er) * (r - er) + (g - eg) * (g - eg) + (b - eb) * (b - eb);
        if (d < best_distance) best_distance = d, best = static_cast<std::uint32_t>(n);
    }
    return best;
}

Colour expected_colour(ColourMode mode, const Frame& f, int index) {
    const video::Rgb c = f.colours[index];
    switch (mode) {
        case ColourMode::truecolor:
            return {Colour::rgb,
                    static_cast<std::uint32_t>(scale(c.r) << 16 | scale(c.g) << 8 | scale(c.b))};
        case ColourMode::indexed256:
            return {Colour::indexed, nearest_256(scale(c.r), scale(c.g), scale(c.b))};
        case ColourMode::ansi16:
            break;
    }
    const int i = index;
    return {Colour::ansi,
            static_cast<std::uint32_t>((i & 8) | (i & 1) << 2 | (i & 2) | (i & 4) >> 2)};
}

bool cursor_on_page(const Frame& f) {
    return f.cursor_visible && f.cursor_row >= 0 && f.cursor_row < f.rows && f.cursor_col >= 0 &&
           f.cursor_col < f.columns;
}

// Compares the terminal with what the frame should show; reports the first
// few differences.
void expect_shows(const Terminal& t, const Frame& f, ColourMode mode) {
    for (const std::string& e : t.errors) ADD_FAILURE() << e;
    std::array<Colour, 16> colours;
    for (int i = 0; i < 16; ++i) colours[i] = expected_colour(mode, f, i);
    int reported = 0;
    for (int cell = 0; cell < f.columns * f.rows && reported < 5; ++cell) {
        const std::uint8_t ch = f.cells[2 * cell], attr = f.cells[2 * cell + 1];
        const bool bit7 = (attr & 0x80) != 0;
        const int bg = (attr >> 4 & 7) | (!f.blink && bit7 ? 8 : 0);
        const Cell& got = t.at(cell / f.columns, cell % f.columns);
        const bool ok = got.glyph == cp437::to_unicode(ch) && got.fg == colours[attr & 15] &&
                        got.bg == colours[bg] && got.blinking == (f.blink && bit7);
        if (!ok) {
            ++reported;
            ADD_FAILURE() << "cell " << cell / f.columns << "," << cell % f.columns << " char "
                          << int{ch} << " attr " << int{attr};
        }
    }
    if (cursor_on_page(f)) {
        EXPECT_TRUE(t.cursor_visible);
        EXPECT_EQ(t.row, f.cursor_row);
        EXPECT_EQ(t.col, f.cursor_col);
        EXPECT_EQ(t.cursor_style, f.cursor_block ? 2 : 4);
    } else {
        EXPECT_FALSE(t.cursor_visible);
    }
}

Frame blank_frame(int columns = kColumns, int rows = kRows) {
    Frame f;
    f.columns = columns;
    f.rows = rows;
    f.cells.clear();
    for (int cell = 0; cell < columns * rows; ++cell) f.cells.insert(f.cells.end(), {' ', 0x07});
    f.colours = kVga;
    return f;
}

void put(Frame& f, int row, int col, std::uint8_t ch, std::uint8_t attr) {
    f.cells[2 * (row * f.columns + col)] = ch;
    f.cells[2 * (row * f.columns + col) + 1] = attr;
}

std::string_view body(std::string_view out) {
    constexpr std::string_view begin = "\x1b[?2026h", end = "\x1b[?2026l";
    if (out.starts_with(begin) && out.ends_with(end)) {
        out.remove_prefix(begin.size());
        out.remove_suffix(end.size());
    }
    return out;
}

Frame random_frame(std::mt19937& rng, int columns = kColumns, int rows = kRows) {
    Frame f = blank_frame(columns, rows);
    for (auto& b : f.cells) b = static_cast<std::uint8_t>(rng());
    for (auto& c : f.colours) {
        c = {static_cast<std::uint8_t>(rng() % 64), static_cast<std::uint8_t>(rng() % 64),
             static_cast<std::uint8_t>(rng() % 64)};
    }
    f.blink = rng() % 2 == 0;
    f.cursor_row = static_cast<int>(rng() % rows);
    f.cursor_col = static_cast<int>(rng() % columns);
    return f;
}

// One random edit of the kind programs make between two waits.
void mutate(Frame& f, std::mt19937& rng) {
    const auto any_byte = [&] { return static_cast<std::uint8_t>(rng()); };
    const int rows = f.rows, columns = f.columns;
    const int row = static_cast<int>(rng() % rows), col = static_cast<int>(rng() % columns);
    switch (rng() % 8) {
        case 0:  // scattered cells
            for (int n = static_cast<int>(rng() % 12); n >= 0; --n) {
                put(f, static_cast<int>(rng() % rows), static_cast<int>(rng() % columns),
                    any_byte(), any_byte());
            }
            break;
        case 1: {  // a run of text in one attribute, maybe up to the last cell
            const std::uint8_t attr = any_byte();
            for (int c = col; c < columns && c < col + 30; ++c) put(f, row, c, any_byte(), attr);
            break;
        }
        case 2:  // characters only, with gaps
            for (int c = col; c < columns; c += 1 + static_cast<int>(rng() % 6)) {
                f.cells[2 * (row * columns + c)] = any_byte();
            }
            break;
        case 3:
            f.colours[rng() % 16] = {static_cast<std::uint8_t>(rng() % 64),
                                     static_cast<std::uint8_t>(rng() % 64),
                                     static_cast<std::uint8_t>(rng() % 64)};
            break;
        case 4:
            f.blink = !f.blink;
            break;
        case 5:
            f.cursor_row = static_cast<int>(rng() % (rows + 1));  // the last hides it
            f.cursor_col = col;
            break;
        case 6:
            f.cursor_visible = rng() % 3 != 0;
            f.cursor_block = rng() % 2 == 0;
            break;
        case 7:  // the bottom-right cell
            put(f, rows - 1, columns - 1, any_byte(), any_byte());
            break;
    }
}

constexpr ColourMode kModes[] = {ColourMode::truecolor, ColourMode::indexed256, ColourMode::ansi16};

// A terminal left by someone else: stray text and colours, the cursor
// anywhere, autowrap on.
Terminal used_terminal() {
    Terminal t;
    t.feed("\x1b[5;7H\x1b[38;2;1;2;3;48;5;200;5mjunk\x1b[25;80H\x1b[?25l\x1b[3 q");
    return t;
}

struct Size {
    int columns, rows;
};

std::string to_string(Size s) {
    return std::to_string(s.columns) + "x" + std::to_string(s.rows);
}

// A terminal of that size whose contents are unknown, as after a resize.
Terminal unknown_terminal(Size s) {
    Terminal t(s.columns, s.rows);
    std::fill(t.cells.begin(), t.cells.end(),
              Cell{U'#', {Colour::indexed, 200}, {Colour::indexed, 17}, true});
    return t;
}

TEST(TerminalOutputRender, FullRedrawReproducesFrameFromUnknownState) {
    for (ColourMode mode : kModes) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::mt19937 rng(7);
        const Frame f = random_frame(rng);
        Terminal t = used_terminal();
        Renderer r(mode);
        t.feed(r.render(f));
        expect_shows(t, f, mode);
    }
}

// From a noisy page and from a plain one, where unchanged gaps in the same
// colours are common.
TEST(TerminalOutputRender, IncrementalUpdatesKeepScreenRight) {
    for (ColourMode mode : kModes) {
        for (bool noisy : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + (noisy ? " noisy" : " plain"));
            std::mt19937 rng(11);
            Frame f = noisy ? random_frame(rng) : blank_frame();
            Terminal t;
            Renderer r(mode);
            t.feed(r.render(f));
            for (int step = 0; step < 250 && !HasFailure(); ++step) {
                SCOPED_TRACE(step);
                for (int n = static_cast<int>(rng() % 3); n >= 0; --n) mutate(f, rng);
                if (step % 97 == 96) r.invalidate();
                t.feed(r.render(f));
                expect_shows(t, f, mode);
            }
        }
    }
}

TEST(TerminalOutputRender, UnchangedFrameSendsNothing) {
    for (ColourMode mode : kModes) {
        std::mt19937 rng(3);
        const Frame f = random_frame(rng);
        Renderer r(mode);
        EXPECT_FALSE(r.render(f).empty());
        EXPECT_EQ(r.render(f), "");
    }
}

TEST(TerminalOutputRender, InvalidateRedrawsEverything) {
    const Frame f = blank_frame();
    Renderer r(ColourMode::truecolor);
    Terminal t;
    t.feed(r.render(f));
    r.invalidate();
    t = used_terminal();
    t.feed(r.render(f));
    expect_shows(t, f, ColourMode::truecolor);
    EXPECT_EQ(t.touched.size(), std::size_t{kColumns * kRows});
}

TEST(TerminalOutputRender, OneChangedCellIsShort) {
    struct Case {
        const char* what;
        std::uint8_t ch, attr;
        std::size_t limit;  // whole output, brackets included
    };
    // The last cell drawn before is at the bottom right, in 0x07; the cursor
    // is at the top left, far from the change.
    const Case cases[] = {
        {"character", 0xC4, 0x07, 40},
        {"foreground", 'x', 0x0F, 60},
        {"both colours", 0xDB, 0x1E, 75},
    };
    for (ColourMode mode : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in mode " +
                         std::to_string(static_cast<int>(mode)));
            Frame f = blank_frame();
            Renderer r(mode);
            Terminal t;
            t.feed(r.render(f));
            put(f, 12, 40, c.ch, c.attr);
            const std::string out = r.render(f);
            t.feed(out);
            expect_shows(t, f, mode);
            std::string glyph;
            cp437::append_glyph(glyph, c.ch);
            EXPECT_NE(out.find(glyph), std::string::npos);
            EXPECT_LE(out.size(), c.limit);
            EXPECT_LT(body(out).size(), 60u);
            EXPECT_EQ(t.touched, std::set<int>{12 * kColumns + 40});
        }
    }
}

TEST(TerminalOutputRender, TypingAtCursorSendsOnlyGlyph) {
    Frame f = blank_frame();
    f.cursor_row = 5;
    f.cursor_col = 10;
    Renderer r(ColourMode::truecolor);
    r.render(f);
    put(f, 5, 10, 'q', 0x07);
    f.cursor_col = 11;
    EXPECT_EQ(body(r.render(f)), "q");
}

// Between two changed cells on a row, the unchanged ones are rewritten when
// that takes no more bytes than moving over them.
TEST(TerminalOutputRender, GapIsRewrittenOnlyWhenCheaperThanMove) {
    struct Case {
        std::string_view gap;  // code page 437 bytes, drawn in 0x07 unless noted
        std::uint8_t attr;
        std::string_view expected;
    };
    const Case cases[] = {
        {"l", 0x07, "\x1b[4;11HXlY"},
        {"lmno", 0x07, "\x1b[4;11HXlmnoY"},
        {"lmnop", 0x07, "\x1b[4;11HX\x1b[5CY"},
        {"\xC4", 0x07, "\x1b[4;11HX\xE2\x94\x80Y"},
        {"\xC4\xC4", 0x07, "\x1b[4;11HX\x1b[2CY"},
        {"l", 0x70, "\x1b[4;11HX\x1b[CY"},  // its colours would cost more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Frame f = blank_frame();
        f.cursor_visible = false;
        const int after = 11 + static_cast<int>(c.gap.size());
        for (int i = 0; i < static_cast<int>(c.gap.size()); ++i) {
            put(f, 3, 11 + i, static_cast<std::uint8_t>(c.gap[i]), c.attr);
        }
        Renderer r(ColourMode::truecolor);
        r.render(f);
        put(f, 3, 10, 'X', 0x07);
        put(f, 3, after, 'Y', 0x07);
        EXPECT_EQ(body(r.render(f)), c.expected);
    }
}

TEST(TerminalOutputRender, PaletteChangeRedrawsOnlyCellsUsingColour) {
    Frame f = blank_frame();
    put(f, 2, 5, 'a', 0x1E);   // background 1
    put(f, 2, 40, 'b', 0x71);  // foreground 1
    put(f, 9, 20, 'c', 0x2E);  // colour 1 unused
    put(f, 20, 0, 'd', 0x19);  // both colours 1 and 9
    for (ColourMode mode : {ColourMode::truecolor, ColourMode::indexed256}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Frame g = f;
        Renderer r(mode);
        Terminal t;
        t.feed(r.render(g));
        g.colours[1] = {50, 10, 0};
        t.feed(r.render(g));
        expect_shows(t, g, mode);
        EXPECT_EQ(t.touched, (std::set<int>{2 * kColumns + 5, 2 * kColumns + 40, 20 * kColumns}));
    }
    // Sixteen fixed colours cannot show a palette change.
    Renderer r(ColourMode::ansi16);
    r.render(f);
    f.colours[1] = {50, 10, 0};
    EXPECT_EQ(r.render(f), "");
}

// With sixteen colours the terminal's palette follows the adapter's: every
// entry at the first drawing and after invalidate(), then only the changed
// ones, at their ANSI numbers, and no cell is drawn again for them.
TEST(TerminalOutputPalette, SixteenColoursSetTheTerminalsPalette) {
    using host::PaletteControl;
    struct Case {
        ColourMode mode;
        PaletteControl control;
        std::string first_entries;  // IBM 0 and 1 (ANSI 0 and 4)
        std::string changed;        // IBM 1 and 3 after the change
        std::string reset;
    };
    const std::string osc4_first = "\x1b]4;0;rgb:00/00/00;4;rgb:00/00/aa";
    const std::string osc4_changed = "\x1b]4;4;rgb:ca/28/00;6;rgb:ff/ff/ff\x1b\\";
    const Case cases[] = {
        {ColourMode::ansi16, PaletteControl::linux_console, "\x1b]P0000000\x1b]P40000aa",
         "\x1b]P4ca2800\x1b]P6ffffff", "\x1b]R"},
        {ColourMode::ansi16, PaletteControl::osc4, osc4_first, osc4_changed, "\x1b]104\x1b\\"},
        // 256 colours cannot show every mix exactly; a palette that answered can.
        {ColourMode::indexed256, PaletteControl::osc4, osc4_first, osc4_changed, "\x1b]104\x1b\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.control));
        Frame f = blank_frame();
        put(f, 3, 3, 'x', 0x13);
        Renderer r(c.mode);
        r.set_palette_control(c.control);
        const std::string first = r.render(f);
        EXPECT_NE(first.find(c.first_entries), std::string::npos);
        EXPECT_NE(first.find("36;44mx"), std::string::npos);  // cells keep their numbers
        EXPECT_EQ(r.render(f), "");

        f.colours[1] = {50, 10, 0};
        f.colours[3] = {63, 63, 63};
        EXPECT_EQ(r.render(f), c.changed);

        r.invalidate();
        const std::string again = r.render(f);
        for (int slot = 0; slot < 16; ++slot) {
            const std::string entry = c.control == PaletteControl::linux_console
                                          ? "\x1b]P" + std::string(1, "0123456789abcdef"[slot])
                                          : ";" + std::to_string(slot) + ";rgb:";
            EXPECT_NE(again.find(entry), std::string::npos) << slot;
        }
        EXPECT_EQ(Renderer::palette_reset(c.control), c.reset);
    }
    EXPECT_EQ(Renderer::palette_reset(PaletteControl::none), "");
}

TEST(TerminalOutputRender, BlinkSwitchesBitSevenBetweenBlinkAndBrightBackground) {
    Frame f = blank_frame();
    put(f, 4, 4, 'B', 0x9E);  // bit 7, background 1, yellow
    put(f, 4, 30, 'N', 0x1E);
    Renderer r(ColourMode::truecolor);
    Terminal t;
    t.feed(r.render(f));
    expect_shows(t, f, ColourMode::truecolor);
    EXPECT_TRUE(t.at(4, 4).blinking);
    EXPECT_EQ(t.at(4, 4).bg, (Colour{Colour::rgb, 0x0000AA}));

    f.blink = false;
    t.feed(r.render(f));
    expect_shows(t, f, ColourMode::truecolor);
    EXPECT_FALSE(t.at(4, 4).blinking);
    EXPECT_EQ(t.at(4, 4).bg, (Colour{Colour::rgb, 0x5555FF}));
    EXPECT_EQ(t.touched, std::set<int>{4 * kColumns + 4});
}

// A terminal may draw a reversed cell whose two colours are equal in its
// own default colours (rxvt-unicode does): such a cell is never sent under
// reverse video, however the pen stood before it.
TEST(TerminalOutputColours, EqualColoursAreNeverDrawnInReverseVideo) {
    // Every attribute, and after each its colours exchanged and then equal,
    // as QELATR's table and an edit cursor beside a blank of one colour.
    Frame f = blank_frame();
    for (int attr = 0; attr < 256; ++attr) {
        const int cell = attr * 3;
        const auto a = static_cast<std::uint8_t>(attr);
        const auto swapped = static_cast<std::uint8_t>((a & 0x88) | (a >> 4 & 7) | (a & 7) << 4);
        const auto equal = static_cast<std::uint8_t>((a & 0xF0) | (a >> 4 & 7));
        put(f, cell / kColumns, cell % kColumns, 'A', a);
        put(f, (cell + 1) / kColumns, (cell + 1) % kColumns, 'A', swapped);
        put(f, (cell + 2) / kColumns, (cell + 2) % kColumns, 'A', equal);
    }
    std::mt19937 rng(7);
    for (ColourMode mode : kModes) {
        for (const bool blink : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + (blink ? " blink" : ""));
            Frame g = f;
            g.blink = blink;
            Renderer r(mode);
            Terminal t;
            for (int update = 0; update < 40; ++update) {
                t.feed(r.render(g));
                expect_shows(t, g, mode);
                for (int cell = 0; cell < kColumns * kRows; ++cell) {
                    const Cell& c = t.cells[cell];
                    ASSERT_FALSE(c.reversed && c.fg == c.bg)
                        << "cell " << cell << " attr " << int{g.cells[2 * cell + 1]};
                }
                mutate(g, rng);
            }
        }
    }
}

TEST(TerminalOutputColours, Ansi16UsesAnsiOrder) {
    Frame f = blank_frame();
    put(f, 0, 0, 'a', 0x1C);  // light red on blue
    put(f, 0, 1, 'b', 0x46);  // brown on red
    f.blink = false;
    put(f, 0, 2, 'c', 0xE1);  // blue on yellow, a bright background
    Renderer r(ColourMode::ansi16);
    const std::string out = r.render(f);
    // Just after the full redraw's reset, no reset of its own.
    EXPECT_NE(out.find("\x1b[91;44ma"), std::string::npos);
    EXPECT_NE(out.find("\x1b[33;41mb"), std::string::npos);
    EXPECT_NE(out.find("\x1b[34;103mc"), std::string::npos);
}

TEST(TerminalOutputColours, Indexed256PicksNearestCubeOrGrey) {
    struct Case {
        video::Rgb rgb;
        std::uint32_t index;
    };
    const Case cases[] = {
        {{42, 0, 0}, 124},   {{0, 0, 0}, 16},     {{63, 63, 63}, 231},
        {{42, 42, 42}, 248}, {{21, 21, 21}, 240}, {{63, 21, 21}, 203},
    };
    for (const Case& c : cases) {
        Frame f = blank_frame();
        f.colours[7] = c.rgb;
        Renderer r(ColourMode::indexed256);
        Terminal t;
        t.feed(r.render(f));
        EXPECT_EQ(t.at(0, 0).fg, (Colour{Colour::indexed, c.index}))
            << int{c.rgb.r} << "," << int{c.rgb.g} << "," << int{c.rgb.b};
    }
}

TEST(TerminalOutputColours, TruecolorScalesDacValues) {
    Frame f = blank_frame();
    f.colours[7] = {42, 21, 63};
    f.colours[0] = {0, 1, 62};
    Renderer r(ColourMode::truecolor);
    const std::string out = r.render(f);
    EXPECT_NE(out.find("38;2;170;85;255;48;2;0;4;251m"), std::string::npos);
}

TEST(TerminalOutputCursor, MoveOnlySendsMove) {
    Frame f = blank_frame();
    Renderer r(ColourMode::truecolor);
    Terminal t;
    t.feed(r.render(f));
    f.cursor_row = 10;
    f.cursor_col = 20;
    const std::string out = r.render(f);
    t.feed(out);
    expect_shows(t, f, ColourMode::truecolor);
    EXPECT_EQ(body(out), "\x1b[11;21H");
    EXPECT_TRUE(t.touched.empty());
    f.cursor_col = 23;  // along the row
    EXPECT_EQ(body(r.render(f)), "\x1b[3C");
}

// From a known place the shortest form: relative steps, CR, LF, RI, CHA,
// VPA or CUP, and CUP on a tie.
TEST(TerminalOutputCursor, MovesTakeTheShortestForm) {
    struct Case {
        int from_row, from_col, row, col;
        std::string_view expected;
    };
    const Case cases[] = {
        {3, 10, 3, 13, "\x1b[3C"},   {3, 10, 3, 9, "\x1b[D"},   {3, 10, 3, 0, "\r"},
        {3, 10, 4, 0, "\r\n"},       {3, 10, 4, 10, "\n"},      {3, 10, 6, 10, "\n\n\n"},
        {3, 10, 10, 10, "\x1b[7B"},  {3, 10, 2, 10, "\x1bM"},   {5, 3, 3, 3, "\x1b[2A"},
        {3, 70, 3, 5, "\x1b[6G"},    {3, 70, 3, 1, "\r\x1b[C"}, {20, 10, 0, 10, "\x1b[d"},
        {20, 10, 5, 3, "\x1b[6;4H"}, {20, 10, 0, 0, "\x1b[H"},  {0, 0, 10, 20, "\x1b[11;21H"},
        {4, 10, 5, 11, "\x1b[C\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from_row) + "," + std::to_string(c.from_col) + " to " +
                     std::to_string(c.row) + "," + std::to_string(c.col));
        Frame f = blank_frame();
        f.cursor_row = c.from_row;
        f.cursor_col = c.from_col;
        Renderer r(ColourMode::truecolor);
        Terminal t;
        t.feed(r.render(f));
        f.cursor_row = c.row;
        f.cursor_col = c.col;
        const std::string out = r.render(f);
        t.feed(out);
        expect_shows(t, f, ColourMode::truecolor);
        EXPECT_EQ(body(out), c.expected);
    }
}

// After the last column the cursor may be waiting to wrap, so the next move
// is absolute.
TEST(TerminalOutputCursor, AfterTheLastColumnTheMoveIsAbsolute) {
    Frame f = blank_frame();
    f.cursor_visible = false;
    Renderer r(ColourMode::truecolor);
    r.render(f);
    put(f, 5, kColumns - 1, 'x', 0x07);
    EXPECT_EQ(body(r.render(f)), "\x1b[6;80Hx");
    f.cursor_visible = true;
    f.cursor_row = 5;
    EXPECT_EQ(body(r.render(f)), "\x1b[4 q\x1b[6H\x1b[?25h");
}

// A cell drawn right after another sends only what differs from the pen:
// nothing when the style is the same, else the one colour that changed,
// reverse video for exchanged colours, blinking alone. Sixteen-colour codes
// only where the terminal's palette holds the adapter's colours.
TEST(TerminalOutputColours, TheNextCellSendsOnlyWhatChanged) {
    using host::PaletteControl;
    struct Case {
        ColourMode mode;
        PaletteControl control;
        std::uint8_t before, attr;
        std::string_view expected;
    };
    const Case cases[] = {
        {ColourMode::ansi16, PaletteControl::none, 0x07, 0x07, "x"},
        {ColourMode::ansi16, PaletteControl::none, 0x07, 0x04, "\x1b[31mx"},
        {ColourMode::ansi16, PaletteControl::none, 0x07, 0x17, "\x1b[44mx"},
        {ColourMode::ansi16, PaletteControl::none, 0x17, 0x71, "\x1b[7mx"},
        {ColourMode::ansi16, PaletteControl::none, 0x71, 0x17, "\x1b[27mx"},
        {ColourMode::ansi16, PaletteControl::none, 0x07, 0x87, "\x1b[5mx"},
        {ColourMode::indexed256, PaletteControl::none, 0x07, 0x04, "\x1b[38;5;124mx"},
        {ColourMode::indexed256, PaletteControl::osc4, 0x07, 0x04, "\x1b[31mx"},
        {ColourMode::truecolor, PaletteControl::none, 0x07, 0x04, "\x1b[38;2;170;0;0mx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expected.substr(1)) + " in mode " +
                     std::to_string(static_cast<int>(c.mode)));
        Frame f = blank_frame();
        f.cursor_visible = false;
        Renderer r(c.mode);
        r.set_palette_control(c.control);
        Terminal t;
        t.feed(r.render(f));
        put(f, 3, 10, 'w', c.before);
        t.feed(r.render(f));
        put(f, 3, 11, 'x', c.attr);
        const std::string out = r.render(f);
        EXPECT_EQ(body(out), c.expected);
        if (c.control == PaletteControl::none) {
            t.feed(out);
            expect_shows(t, f, c.mode);
        }
    }
}

// The edit cursor as a drawing step leaves it: the cell it left redrawn, the
// cell it reached in its neighbours' colours exchanged, the column in the
// title. The runs go in the order that sends the fewest bytes: the new
// cursor cell first where the pen is already in its colours.
TEST(TerminalOutputRender, ACursorStepSendsTheFewestBytes) {
    Frame f = blank_frame();
    f.cursor_visible = false;
    for (int c = 0; c < kColumns; ++c) put(f, 0, c, ' ', 0x17);
    for (int c = 0; c < kColumns; ++c) put(f, 2, c, 'a' + c % 26, 0x70);
    Renderer r(ColourMode::ansi16);
    Terminal t;
    t.feed(r.render(f));
    std::size_t total = 0;
    for (int col = 0; col < 20; ++col) {
        SCOPED_TRACE(col);
        put(f, 2, col, 0xC4, 0x70);
        put(f, 2, col + 1, 'a' + (col + 1) % 26, 0x07);
        put(f, 0, 28, '0' + col % 10, 0x17);
        const std::string out = r.render(f);
        t.feed(out);
        expect_shows(t, f, ColourMode::ansi16);
        total += out.size();
    }
    // Row-major order would send about 31 bytes a step.
    EXPECT_LE(total, 20u * 28);
}

TEST(TerminalOutputCursor, VisibilityAndShapeChangeOnlyWhenTheyDo) {
    struct Step {
        bool visible, block;
        int row;
        std::string_view expected;  // the body sent
    };
    const Step steps[] = {
        {false, false, 0, "\x1b[?25l"},
        {false, true, 0, ""},  // a hidden cursor's shape waits
        {true, true, 0, "\x1b[2 q\x1b[?25h"},
        {true, false, 0, "\x1b[4 q"},
        {true, false, 25, "\x1b[?25l"},  // off the page
        {true, false, 3, "\n\n\n\x1b[?25h"},
    };
    Frame f = blank_frame();
    Renderer r(ColourMode::truecolor);
    Terminal t;
    t.feed(r.render(f));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.expected);
        f.cursor_visible = s.visible;
        f.cursor_block = s.block;
        f.cursor_row = s.row;
        const std::string out = r.render(f);
        t.feed(out);
        expect_shows(t, f, ColourMode::truecolor);
        EXPECT_EQ(body(out), s.expected);
    }
}

// Cursor types 1 and 2 show the terminal's own cursor in its shape, and no
// cell is drawn for it; the software cursor and type 4 hide it.
TEST(TerminalOutputCursor, TheAdaptersCursorShapeIsTheTerminals) {
    struct Case {
        const char* what;
        video::CursorShape before, shape;
        std::string_view expected;
    };
    constexpr video::CursorShape kHidden{0x20, 0x20};
    const Case cases[] = {
        {"underline", kHidden, {14, 15}, "\x1b[4 q\x1b[5;11H\x1b[?25h"},
        {"block", kHidden, {0, 15}, "\x1b[2 q\x1b[5;11H\x1b[?25h"},
        {"hidden", {14, 15}, kHidden, "\x1b[?25l"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        video::reset();
        video::set_cursor_shape(c.before);
        Renderer r(ColourMode::truecolor);
        r.render(host::capture_frame());
        video::set_cursor_shape(c.shape);
        video::set_cursor(video::active_page(), {4, 10});
        const std::string out = r.render(host::capture_frame());
        EXPECT_EQ(body(out), c.expected);
    }
    video::reset();
}

TEST(TerminalOutputCursor, TheLinuxConsoleGetsItsOwnShapes) {
    Frame f = blank_frame();
    f.cursor_visible = true;
    Renderer r(ColourMode::ansi16, true, /*linux_console=*/true);
    r.render(f);
    f.cursor_block = true;
    EXPECT_EQ(body(r.render(f)), "\x1b[?8c");
    f.cursor_block = false;
    EXPECT_EQ(body(r.render(f)), "\x1b[?2c");
}

TEST(TerminalOutputRender, GlyphsComeFromCodePage437) {
    Frame f = blank_frame();
    put(f, 1, 1, 0xC4, 0x07);
    put(f, 1, 2, 0x00, 0x07);
    put(f, 1, 3, 0xFF, 0x07);
    Renderer r(ColourMode::truecolor);
    Terminal t;
    t.feed(r.render(f));
    EXPECT_EQ(t.at(1, 1).glyph, U'─');
    EXPECT_EQ(t.at(1, 2).glyph, U' ');
    EXPECT_EQ(t.at(1, 3).glyph, U'\u00A0');
    put(f, 1, 2, ' ', 0x07);  // looks the same
    EXPECT_EQ(r.render(f), "");
}

TEST(TerminalOutputRender, SynchronizedOutputIsOptional) {
    Frame f = blank_frame();
    Renderer with(ColourMode::truecolor), without(ColourMode::truecolor, false);
    const std::string a = with.render(f), b = without.render(f);
    EXPECT_TRUE(a.starts_with("\x1b[?2026h"));
    EXPECT_TRUE(a.ends_with("\x1b[?2026l"));
    EXPECT_EQ(body(a), b);
    EXPECT_EQ(b.find("2026"), std::string::npos);
}

// An editor at document line `first`: a title with the line number, 23
// window rows of box drawings that differ from line to line inside a common
// border, and a key-help line.
Frame editor_page(int first) {
    static constexpr std::uint8_t kBox[] = {0xC4, 0xB3, 0xDA, 0xBF, 0xC0,
                                            0xD9, 0xC5, 0xCD, 0xBA, ' '};
    Frame f = blank_frame();
    const std::string title = "demo.txt  Line " + std::to_string(first);
    const std::string_view help = "F1 Help  F2 Save  F3 Quit";
    for (int c = 0; c < kColumns; ++c) {
        put(f, 0, c, c < static_cast<int>(title.size()) ? title[c] : ' ', 0x70);
        put(f, kRows - 1, c, c < static_cast<int>(help.size()) ? help[c] : ' ', 0x30);
    }
    for (int r = 1; r < kRows - 1; ++r) {
        const int line = first + r - 1;
        put(f, r, 0, 0xBA, 0x1E);
        put(f, r, kColumns - 1, 0xBA, 0x1E);
        for (int c = 1; c < kColumns - 1; ++c) put(f, r, c, kBox[(line * 7 + c * 3) % 10], 0x1F);
    }
    f.cursor_row = 12;
    f.cursor_col = 40;
    return f;
}

// Moves rows top to bottom of the frame one line up or down; the row left
// behind gets new random cells.
void shift_rows(Frame& f, int top, int bottom, bool up, std::mt19937& rng) {
    const auto line = [&](int r) { return f.cells.begin() + 2 * f.columns * r; };
    if (up) {
        std::copy(line(top + 1), line(bottom + 1), line(top));
    } else {
        std::copy_backward(line(top), line(bottom), line(bottom + 1));
    }
    const int vacated = up ? bottom : top;
    std::generate(line(vacated), line(vacated + 1),
                  [&] { return static_cast<std::uint8_t>(rng()); });
}

// The window moving by one line scrolls inside margins: the title and the key
// help stay, and only the row that scrolls in and the line number are drawn.
TEST(TerminalOutputScroll, WindowMovedOneLineScrollsOnlyIt) {
    struct Case {
        const char* what;
        int first;    // the document line the window shows next, from 10
        int new_row;  // the row that scrolls in
    };
    const Case cases[] = {{"up", 11, kRows - 2}, {"down", 9, 1}};
    for (ColourMode mode : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in mode " +
                         std::to_string(static_cast<int>(mode)));
            const Frame before = editor_page(10), after = editor_page(c.first);
            Renderer r(mode);
            Terminal t;
            t.feed(r.render(before));
            const std::string out = r.render(after);
            t.feed(out);
            expect_shows(t, after, mode);
            EXPECT_EQ(t.scrolls, 1);
            // Else a terminal wider than the page keeps a stripe of colour.
            EXPECT_EQ(t.scroll_bg, Colour{});
            EXPECT_LT(out.size(), 600u);
            Renderer fresh(mode);
            EXPECT_LT(out.size() * 8, fresh.render(after).size());
            for (int cell : t.touched) {
                const int row = cell / kColumns;
                EXPECT_TRUE(row == 0 || row == c.new_row) << "row " << row;
            }
        }
    }
}

// Fewer than four moved rows are diffed in place; four or more, up to the
// whole screen, scroll.
TEST(TerminalOutputScroll, ScrollsOnlyRunsOfFourRowsOrMore) {
    struct Case {
        int top, bottom;  // the rows that move; one fewer keep matching
        bool up;
        int scrolls;
    };
    const Case cases[] = {
        {5, 8, true, 0},  {5, 8, false, 0},        {5, 9, true, 1},
        {5, 9, false, 1}, {0, kRows - 1, true, 1}, {0, kRows - 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + ".." + std::to_string(c.bottom) +
                     (c.up ? " up" : " down"));
        std::mt19937 rng(17);
        Frame f = random_frame(rng);
        Renderer r(ColourMode::truecolor);
        Terminal t;
        t.feed(r.render(f));
        shift_rows(f, c.top, c.bottom, c.up, rng);
        t.feed(r.render(f));
        expect_shows(t, f, ColourMode::truecolor);
        EXPECT_EQ(t.scrolls, c.scrolls);
    }
}

// Shifts of random row ranges, mixed with the other edits, palette changes
// among them, from a noisy page and from a plain one.
// Rows below the 25th and margins of three digits scroll as well.
TEST(TerminalOutputScroll, ScrollsInFramesOfAnyHeight) {
    struct Case {
        Size size;
        int top, bottom;
        bool up;
    };
    const Case cases[] = {
        {{80, 60}, 40, 59, true},   {{80, 60}, 40, 59, false}, {{80, 60}, 0, 59, true},
        {{200, 60}, 30, 55, false}, {{40, 10}, 0, 9, true},    {{80, 255}, 200, 254, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.size) + " rows " + std::to_string(c.top) + ".." +
                     std::to_string(c.bottom) + (c.up ? " up" : " down"));
        std::mt19937 rng(31);
        Frame f = random_frame(rng, c.size.columns, c.size.rows);
        Renderer r(ColourMode::truecolor);
        Terminal t(c.size.columns, c.size.rows);
        t.feed(r.render(f));
        shift_rows(f, c.top, c.bottom, c.up, rng);
        t.feed(r.render(f));
        expect_shows(t, f, ColourMode::truecolor);
        EXPECT_EQ(t.scrolls, 1);
    }
}

TEST(TerminalOutputScroll, RandomShiftsKeepScreenRight) {
    for (ColourMode mode : kModes) {
        for (bool noisy : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + (noisy ? " noisy" : " plain"));
            std::mt19937 rng(5);
            Frame f = noisy ? random_frame(rng) : blank_frame();
            Terminal t;
            Renderer r(mode);
            t.feed(r.render(f));
            int scrolls = 0;
            for (int step = 0; step < 120 && !HasFailure(); ++step) {
                SCOPED_TRACE(step);
                if (rng() % 2 == 0) mutate(f, rng);
                const int top = static_cast<int>(rng() % (kRows - 1));
                const int bottom = top + 1 + static_cast<int>(rng() % (kRows - 1 - top));
                shift_rows(f, top, bottom, rng() % 2 == 0, rng);
                t.feed(r.render(f));
                expect_shows(t, f, mode);
                scrolls += t.scrolls;
            }
            EXPECT_GT(scrolls, 20);
        }
    }
}

// The extremes and the usual wide screens, the cursor just inside the
// bottom-right corner: after the last column the cursor may wait to wrap,
// so a relative move from there lands one column off.
TEST(TerminalOutputSize, AFullDrawPutsEveryCellInPlace) {
    const Size sizes[] = {{200, 60}, {40, 10}, {255, 128}, {1, 1}, {1, 255}, {255, 1}};
    for (ColourMode mode : {ColourMode::truecolor, ColourMode::ansi16}) {
        for (const Size size : sizes) {
            SCOPED_TRACE(to_string(size) + " in mode " + std::to_string(static_cast<int>(mode)));
            std::mt19937 rng(static_cast<unsigned>(size.columns * 1000 + size.rows));
            Frame f = random_frame(rng, size.columns, size.rows);
            f.cursor_visible = true;
            f.cursor_row = std::max(0, size.rows - 2);
            f.cursor_col = std::max(0, size.columns - 3);
            Renderer r(mode);
            Terminal t = unknown_terminal(size);
            t.feed(r.render(f));
            expect_shows(t, f, mode);
            EXPECT_EQ(t.touched.size(), static_cast<std::size_t>(size.columns * size.rows));
        }
    }
}

// Edits and shifts of every kind, as at 80x25, on frames of other shapes.
TEST(TerminalOutputSize, EditsAndShiftsKeepScreenRight) {
    const Size sizes[] = {{200, 60}, {40, 10}, {1, 1}, {3, 255}, {255, 3}};
    for (const Size size : sizes) {
        SCOPED_TRACE(to_string(size));
        std::mt19937 rng(23);
        Frame f = random_frame(rng, size.columns, size.rows);
        Renderer r(ColourMode::truecolor);
        Terminal t(size.columns, size.rows);
        t.feed(r.render(f));
        for (int step = 0; step < 150 && !HasFailure(); ++step) {
            SCOPED_TRACE(step);
            mutate(f, rng);
            if (size.rows > 1 && rng() % 3 == 0) {
                const int top = static_cast<int>(rng() % (size.rows - 1));
                const int bottom = top + 1 + static_cast<int>(rng() % (size.rows - 1 - top));
                shift_rows(f, top, bottom, rng() % 2 == 0, rng);
            }
            t.feed(r.render(f));
            expect_shows(t, f, ColourMode::truecolor);
        }
    }
}

// The cells of another size say nothing of what the terminal shows, even
// where their bytes are the same or their count is: the frame is drawn as
// after invalidate().
TEST(TerminalOutputSize, ANewSizeIsDrawnInFull) {
    struct Case {
        Size from, to;
    };
    const Case cases[] = {
        {{80, 25}, {200, 60}}, {{200, 60}, {40, 10}}, {{100, 20}, {80, 25}},
        {{80, 25}, {80, 60}},  {{80, 25}, {120, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.from) + " to " + to_string(c.to));
        std::mt19937 rng(29);
        const Frame before = random_frame(rng, c.from.columns, c.from.rows);
        Frame after = random_frame(rng, c.to.columns, c.to.rows);
        const std::size_t common = std::min(before.cells.size(), after.cells.size());
        std::copy_n(before.cells.begin(), common, after.cells.begin());
        after.colours = before.colours;
        after.blink = before.blink;
        Renderer r(ColourMode::indexed256), invalidated(ColourMode::indexed256);
        r.render(before);
        invalidated.render(before);
        invalidated.invalidate();
        const std::string out = r.render(after);
        Terminal t = unknown_terminal(c.to);
        t.feed(out);
        expect_shows(t, after, ColourMode::indexed256);
        EXPECT_EQ(t.touched.size(), static_cast<std::size_t>(c.to.columns * c.to.rows));
        EXPECT_EQ(out, invalidated.render(after));
    }
}

// Nothing is sent for the cells that stayed, however many there are.
TEST(TerminalOutputSize, OneChangedCellCostsTheSameAtAnySize) {
    const Size sizes[] = {{80, 25}, {200, 60}, {40, 10}, {255, 128}};
    std::size_t at_80x25 = 0;  // the first
    for (const Size size : sizes) {
        SCOPED_TRACE(to_string(size));
        Frame f = blank_frame(size.columns, size.rows);
        f.cursor_row = f.cursor_col = 0;
        Renderer r(ColourMode::truecolor);
        Terminal t(size.columns, size.rows);
        t.feed(r.render(f));
        put(f, 5, 20, 0xC4, 0x1E);
        const std::string out = r.render(f);
        t.feed(out);
        expect_shows(t, f, ColourMode::truecolor);
        EXPECT_EQ(t.touched, std::set<int>{5 * size.columns + 20});
        if (at_80x25 == 0) at_80x25 = out.size();
        EXPECT_LE(out.size(), at_80x25 + 2);
    }
}

// Off the frame is off the frame's own edge, whatever the page size.
TEST(TerminalOutputSize, TheCursorPastTheEdgeIsHidden) {
    struct Case {
        Size size;
        int row, col;
        bool visible;
    };
    const Case cases[] = {
        {{40, 10}, 9, 39, true},   {{40, 10}, 10, 0, false},   {{40, 10}, 0, 40, false},
        {{40, 10}, 20, 5, false},  {{200, 60}, 59, 199, true}, {{200, 60}, 30, 100, true},
        {{200, 60}, 60, 0, false}, {{200, 60}, 0, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.size) + " at " + std::to_string(c.row) + "," +
                     std::to_string(c.col));
        Frame f = blank_frame(c.size.columns, c.size.rows);
        f.cursor_row = f.cursor_col = 0;
        Renderer r(ColourMode::truecolor);
        Terminal t(c.size.columns, c.size.rows);
        t.feed(r.render(f));
        f.cursor_row = c.row;
        f.cursor_col = c.col;
        t.feed(r.render(f));
        expect_shows(t, f, ColourMode::truecolor);
        EXPECT_EQ(t.cursor_visible, c.visible);
    }
}

TEST(TerminalOutputDetect, ChoosesColourMode) {
    struct Case {
        const char* colorterm;
        const char* term;
        ColourMode mode;
    };
    const Case cases[] = {
        {"truecolor", "xterm-256color", ColourMode::truecolor},
        {"24bit", "linux", ColourMode::truecolor},
        {nullptr, "xterm-direct", ColourMode::truecolor},
        {nullptr, "xterm-256color", ColourMode::indexed256},
        {"", "screen-256color", ColourMode::indexed256},
        {nullptr, "linux", ColourMode::ansi16},
        {nullptr, "xterm", ColourMode::indexed256},
        {nullptr, "xterm-16color", ColourMode::ansi16},
        {nullptr, "rxvt-8color", ColourMode::ansi16},
        {nullptr, nullptr, ColourMode::indexed256},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Renderer::detect(c.colorterm, c.term), c.mode)
            << (c.colorterm ? c.colorterm : "null") << " " << (c.term ? c.term : "null");
    }
}

}  // namespace
