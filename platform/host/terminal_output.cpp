#include "platform/host/terminal_output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/cp437.h"

namespace platform::host {
namespace {

// Unchanged cells rewritten to save a cursor move; beyond this a relative
// move is always shorter.
constexpr int kMaxGap = 8;
// Fewer moved rows than this are diffed in place: scrolling them hardly pays
// for the margins and the row that scrolls in.
constexpr int kMinShiftRows = 4;
// The cursor position is unknown after a scroll; the next move is a CUP.
constexpr int kRepositionCost = 8;

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
// Plain colours, no scroll margins, autowrap off, blank screen: a known
// state from whatever the terminal was left in.
constexpr std::string_view kFullRedraw = "\x1b[0m\x1b[r\x1b[?7l\x1b[2J";

constexpr std::array<std::uint8_t, 16> kAnsiOrder = {0, 4,  2,  6,  1, 5,  3,  7,
                                                     8, 12, 10, 14, 9, 13, 11, 15};
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

struct Glyph {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
    bool operator==(const Glyph&) const = default;
};

// The UTF-8 of every byte's glyph, so drawing a cell costs no allocation.
const std::array<Glyph, 256>& glyphs() {
    static const std::array<Glyph, 256> table = [] {
        std::array<Glyph, 256> t{};
        std::string utf8;
        for (int b = 0; b < 256; ++b) {
            utf8.clear();
            cp437::append_glyph(utf8, static_cast<std::uint8_t>(b));
            t[b].size = static_cast<std::uint8_t>(std::min(utf8.size(), t[b].bytes.size()));
            std::copy_n(utf8.begin(), t[b].size, t[b].bytes.begin());
        }
        return t;
    }();
    return table;
}

void append_glyph(std::string& out, std::uint8_t ch) {
    const Glyph& g = glyphs()[ch];
    out.append(g.bytes.data(), g.size);
}

std::size_t digits(unsigned v) {
    return v >= 100 ? 3 : v >= 10 ? 2 : 1;
}

void append_uint(std::string& out, unsigned v) {
    if (v >= 100) out += static_cast<char>('0' + v / 100);
    if (v >= 10) out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
}

int to_8bit(std::uint8_t v) {
    return ((v & 0x3F) * 255 + 31) / 63;
}

int distance(int r1, int g1, int b1, int r2, int g2, int b2) {
    return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

int nearest_cube_level(int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
    }
    return best;
}

// The nearest of the colour cube and the grey ramp; entries 0 to 15 are the
// user's own colours and are never used.
std::uint32_t nearest_256(int r, int g, int b) {
    const int ri = nearest_cube_level(r), gi = nearest_cube_level(g), bi = nearest_cube_level(b);
    std::uint32_t best = 16 + 36 * ri + 6 * gi + bi;
    int best_distance = distance(r, g, b, kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]);
    for (int k = 0; k < 24; ++k) {
        const int grey = 8 + 10 * k;
        const int d = distance(r, g, b, grey, grey, grey);
        if (d < best_distance) {
            best_distance = d;
            best = 232 + k;
        }
    }
    return best;
}

std::uint32_t colour_code(ColourMode mode, int index, video::Rgb rgb) {
    const int r = to_8bit(rgb.r), g = to_8bit(rgb.g), b = to_8bit(rgb.b);
    switch (mode) {
        case ColourMode::truecolor:
            return static_cast<std::uint32_t>(r << 16 | g << 8 | b);
        case ColourMode::indexed256:
            return nearest_256(r, g, b);
        case ColourMode::ansi16:
            break;
    }
    return kAnsiOrder[index];
}

void append_colour(std::string& out, ColourMode mode, std::uint32_t code, bool background) {
    switch (mode) {
        case ColourMode::truecolor:
            out += background ? "48;2;" : "38;2;";
            append_uint(out, code >> 16 & 0xFF);
            out += ';';
            append_uint(out, code >> 8 & 0xFF);
            out += ';';
            append_uint(out, code & 0xFF);
            return;
        case ColourMode::indexed256:
            out += background ? "48;5;" : "38;5;";
            append_uint(out, code);
            return;
        case ColourMode::ansi16:
            append_uint(out, (code < 8 ? 30 : 82) + (background ? 10 : 0) + code);
            return;
    }
}

// Only the parts that differ from `from`, after `reverse` (SGR 7 or 27, or
// nothing). With no `from` every part, after a reset unless the terminal's
// attributes are known to be plain already (`plain`: just reset).
template <typename Style>
void append_sgr(std::string& out, ColourMode mode, const Style* from, const Style& to,
                std::string_view reverse, bool plain) {
    out += "\x1b[";
    const std::size_t start = out.size();
    auto separate = [&] {
        if (out.size() != start) out += ';';
    };
    if (from == nullptr && !plain) out += '0';
    if (!reverse.empty()) {
        separate();
        out += reverse;
    }
    if (from == nullptr || from->fg != to.fg) {
        separate();
        append_colour(out, mode, to.fg, false);
    }
    if (from == nullptr || from->bg != to.bg) {
        separate();
        append_colour(out, mode, to.bg, true);
    }
    if (from == nullptr ? to.blinking : from->blinking != to.blinking) {
        separate();
        out += to.blinking ? "5" : "25";
    }
    out += 'm';
}

template <typename Style>
Style exchanged(Style s) {
    std::swap(s.fg, s.bg);
    return s;
}

std::size_t cup_length(int row, int col) {
    if (row == 0 && col == 0) return 3;  // CSI H
    return 3 + digits(row + 1) + (col == 0 ? 0 : 1 + digits(col + 1));
}

void append_cup(std::string& out, int row, int col) {
    out += "\x1b[";
    if (row != 0 || col != 0) append_uint(out, row + 1);
    if (col != 0) {
        out += ';';
        append_uint(out, col + 1);
    }
    out += 'H';
}

// CSI n and the final byte; a count of 1 is the default and left out.
void append_csi(std::string& out, unsigned n, char final) {
    out += "\x1b[";
    if (n != 1) append_uint(out, n);
    out += final;
}

std::size_t csi_length(unsigned n) {
    return n == 1 ? 3 : 3 + digits(n);
}

// Along the row: CR to the first column; else CUF or CUB, CR and CUF, or
// CHA, whichever is shortest.
enum class Across { none, cr, relative, from_start, absolute };

Across across(int from_col, int col, std::size_t& length) {
    length = 0;
    if (from_col == col) return Across::none;
    length = 1;
    if (col == 0) return Across::cr;
    const auto n = static_cast<unsigned>(col);
    Across best = Across::relative;
    length = csi_length(static_cast<unsigned>(std::abs(col - from_col)));
    if (1 + csi_length(n) < length) best = Across::from_start, length = 1 + csi_length(n);
    if (csi_length(n + 1) < length) best = Across::absolute, length = csi_length(n + 1);
    return best;
}

void append_across(std::string& out, Across how, int from_col, int col) {
    switch (how) {
        case Across::none:
            return;
        case Across::cr:
            out += '\r';
            return;
        case Across::relative:
            append_csi(out, static_cast<unsigned>(std::abs(col - from_col)),
                       col > from_col ? 'C' : 'D');
            return;
        case Across::from_start:
            out += '\r';
            append_csi(out, static_cast<unsigned>(col), 'C');
            return;
        case Across::absolute:
            append_csi(out, static_cast<unsigned>(col + 1), 'G');
            return;
    }
}

// Up or down, the column kept: LF (a pure index with OPOST off) or RI for a
// step or few, else CUD or CUU. Neither meets a margin: the scroll margins
// are the whole screen whenever cells are drawn.
std::size_t vertical_length(int from_row, int row) {
    const auto n = static_cast<unsigned>(std::abs(row - from_row));
    if (row > from_row) return n <= 3 ? n : csi_length(n);
    return n == 1 ? 2 : n == 0 ? 0 : csi_length(n);
}

void append_vertical(std::string& out, int from_row, int row) {
    const auto n = static_cast<unsigned>(std::abs(row - from_row));
    if (row > from_row && n <= 3) {
        out.append(n, '\n');
    } else if (row > from_row) {
        append_csi(out, n, 'B');
    } else if (n == 1) {
        out += "\x1bM";
    } else if (n > 1) {
        append_csi(out, n, 'A');
    }
}

// The shortest way from one cell to another: relative steps, VPA and then
// along the row, or CUP, which is taken when the cursor's place is unknown
// (row -1) and on a tie.
struct Move {
    enum Kind { cup, relative, line } kind = cup;
    Across how = Across::none;
    std::size_t length = 0;
};

Move plan_move(int from_row, int from_col, int row, int col) {
    Move m{Move::cup, Across::none, cup_length(row, col)};
    if (from_row < 0) return m;
    std::size_t along = 0;
    const Across how = across(from_col, col, along);
    const std::size_t relative = along + vertical_length(from_row, row);
    if (relative < m.length) m = {Move::relative, how, relative};
    const std::size_t line = csi_length(static_cast<unsigned>(row + 1)) + along;
    if (row != from_row && line < m.length) m = {Move::line, how, line};
    return m;
}

void append_move(std::string& out, int from_row, int from_col, int row, int col) {
    const Move m = plan_move(from_row, from_col, row, col);
    switch (m.kind) {
        case Move::cup:
            append_cup(out, row, col);
            return;
        case Move::relative:
            append_across(out, m.how, from_col, col);
            append_vertical(out, from_row, row);
            return;
        case Move::line:
            append_csi(out, static_cast<unsigned>(row + 1), 'd');
            append_across(out, m.how, from_col, col);
            return;
    }
}

std::size_t move_cost(int from_row, int from_col, int row, int col) {
    return plan_move(from_row, from_col, row, col).length;
}

// Setting and resetting the margins, the colour reset and scrolling once.
int scroll_cost(int top, int bottom, bool up) {
    const int margins = static_cast<int>(4 + digits(top + 1) + digits(bottom + 1)) + 3;
    const int index = static_cast<int>(cup_length(up ? bottom : top, 0)) + (up ? 1 : 2);
    return margins + 3 + index + kRepositionCost;
}

bool cursor_on_page(const Frame& f) {
    return f.cursor_visible && f.cursor_row >= 0 && f.cursor_row < f.rows && f.cursor_col >= 0 &&
           f.cursor_col < f.columns;
}

std::size_t row_bytes(const Frame& f) {
    return 2 * static_cast<std::size_t>(f.columns);
}

bool same_bytes(const std::uint8_t* a, const std::uint8_t* b, int cell) {
    return a[2 * cell] == b[2 * cell] && a[2 * cell + 1] == b[2 * cell + 1];
}

// The first cell after `cell` up to `end` whose bytes differ. A wide row
// holds few changes: equal cells are skipped four at a time.
int next_difference(const std::uint8_t* a, const std::uint8_t* b, int cell, int end) {
    for (++cell; cell + 4 <= end; cell += 4) {
        if (std::memcmp(a + 2 * cell, b + 2 * cell, 8) != 0) break;
    }
    while (cell < end && same_bytes(a, b, cell)) ++cell;
    return cell;
}

}  // namespace

Renderer::Renderer(ColourMode mode, bool synchronized, bool linux_console)
    : mode_(mode), synchronized_(synchronized), linux_console_(linux_console) {
    out_.reserve(16 * 1024);
    scratch_.reserve(64);
}

void Renderer::invalidate() {
    drawn_ = false;
    palette_set_.reset();
    pen_known_ = false;
    pen_reset_ = false;
    at_ = {};
    cursor_shown_.reset();
    cursor_block_.reset();
}

ColourMode Renderer::detect(const char* colorterm, const char* term) {
    const std::string_view ct = colorterm != nullptr ? colorterm : "";
    const std::string_view t = term != nullptr ? term : "";
    if (ct == "truecolor" || ct == "24bit" || t.ends_with("-direct")) return ColourMode::truecolor;
    if (t.find("256color") != std::string_view::npos) return ColourMode::indexed256;
    if (t == "linux" || t.starts_with("linux-")) return ColourMode::ansi16;
    if (t.find("16color") != std::string_view::npos || t.find("8color") != std::string_view::npos) {
        return ColourMode::ansi16;
    }
    return ColourMode::indexed256;
}

std::string Renderer::render(const Frame& frame) {
    // Cells of another size say nothing about these; the terminal has likely
    // been resized too.
    if (frame.columns != shown_columns_ || frame.rows != shown_rows_) invalidate();
    const auto rows = static_cast<std::size_t>(frame.rows);
    if (same_rows_.size() != rows) {
        unknown_rows_.assign(rows, 0);
        stale_rows_.assign(rows, 0);
        same_rows_.assign(rows, 0);
        row_costs_.assign(rows, 0);
        cost_sums_.assign(rows + 1, 0);
        full_costs_.assign(rows, 0);
    }
    // The styles follow the colours alone; most frames keep them.
    const StylesKey key{frame.colours, frame.blink, cell_mode()};
    if (key != styles_key_ || !drawn_) {
        styles_ = styles_for(frame);
        styles_key_ = key;
        same_styles_ = styles_ == shown_styles_;
    } else {
        same_styles_ = true;
    }
    out_.clear();
    if (synchronized_) out_ += kSyncBegin;
    const std::size_t body = out_.size();

    if (palette_control_ != PaletteControl::none) set_palette(frame);
    if (!drawn_) begin_full_redraw();
    hide_cursor(frame);
    std::fill(same_rows_.begin(), same_rows_.end(), 0);
    const bool diffed = drawn_;
    if (diffed) {
        const std::size_t bytes = row_bytes(frame);
        for (int row = 0; row < frame.rows; ++row) {
            const auto line = frame.cells.begin() + row * bytes;
            const bool may_differ =
                frame.changed_rows.size() != rows || frame.changed_rows[row] != 0;
            stale_rows_[row] =
                may_differ && !std::equal(line, line + bytes, shown_.begin() + row * bytes);
            row_costs_[row] = stale_rows_[row] || !same_styles_ ? row_cost(frame, row) : 0;
            same_rows_[row] = row_costs_[row] == 0;
        }
        if (const std::optional<Shift> shift = find_shift(frame)) scroll(frame, *shift);
    }
    draw_cells(frame);
    show_cursor(frame);

    // Only the rows that differ: a wide frame mostly keeps its cells.
    if (diffed) {
        const std::size_t bytes = row_bytes(frame);
        for (int row = 0; row < frame.rows; ++row) {
            if (stale_rows_[row] == 0) continue;
            const auto line = frame.cells.begin() + row * bytes;
            std::copy(line, line + bytes, shown_.begin() + row * bytes);
        }
    } else {
        shown_.assign(frame.cells.begin(), frame.cells.end());
        shown_columns_ = frame.columns;
        shown_rows_ = frame.rows;
    }
    std::fill(unknown_rows_.begin(), unknown_rows_.end(), 0);
    shown_styles_ = styles_;
    drawn_ = true;
    if (out_.size() == body) return {};
    // A few cells cannot tear; the brackets would cost more than they draw.
    constexpr std::size_t kSmallUpdate = 96;
    if (synchronized_ && out_.size() - body < kSmallUpdate) {
        out_.erase(0, body);
    } else if (synchronized_) {
        out_ += kSyncEnd;
    }
    return out_;
}

Renderer::Styles Renderer::styles_for(const Frame& frame) const {
    std::array<std::uint32_t, 16> colour{};
    for (int i = 0; i < 16; ++i) colour[i] = colour_code(cell_mode(), i, frame.colours[i]);
    Styles styles;
    for (int attr = 0; attr < 256; ++attr) {
        const bool bit7 = (attr & 0x80) != 0;
        const int bg = (attr >> 4 & 0x07) | (!frame.blink && bit7 ? 0x08 : 0);
        styles[attr] = {colour[attr & 0x0F], colour[bg], frame.blink && bit7};
    }
    return styles;
}

// Cells compare by how they look, whatever the bytes: a palette change
// recolours the cells that use it, and 0x00 and 0x20 are the same blank.
bool Renderer::looks_same(const Frame& frame, int cell, int shown_cell) const {
    const std::uint8_t ch = frame.cells[2 * cell], was = shown_[2 * shown_cell];
    const std::uint8_t attr = frame.cells[2 * cell + 1];
    const std::uint8_t was_attr = shown_[2 * shown_cell + 1];
    if (ch != was) {
        const auto& glyph = glyphs();
        if (glyph[ch] != glyph[was]) return false;
    }
    return (attr == was_attr && same_styles_) || styles_[attr] == shown_styles_[was_attr];
}

int Renderer::next_changed(const Frame& frame, int row, int col) const {
    if (unknown_rows_[row] != 0) return col;
    const std::uint8_t *cells = frame.cells.data(), *shown = shown_.data();
    const int base = row * frame.columns, end = base + frame.columns;
    for (int cell = base + col;; ++cell) {
        // Under the same styles equal bytes look the same.
        if (same_styles_ && cell < end && same_bytes(cells, shown, cell)) {
            cell = next_difference(cells, shown, cell, end);
        }
        if (cell == end || !looks_same(frame, cell, cell)) return cell - base;
    }
}

bool Renderer::row_matches(const Frame& frame, int row, int shown_row) const {
    const std::size_t bytes = row_bytes(frame);
    const auto line = frame.cells.begin() + row * bytes;
    if (same_styles_ && std::equal(line, line + bytes, shown_.begin() + shown_row * bytes)) {
        return true;
    }
    const int columns = frame.columns;
    for (int col = 0; col < columns; ++col) {
        if (!looks_same(frame, row * columns + col, shown_row * columns + col)) return false;
    }
    return true;
}

// Roughly the bytes that diffing the row in place sends: the glyphs of its
// changed cells. Every glyph takes a byte at least, so 0 means unchanged.
// The walk of next_changed() is written out: a scroll diffs whole rows of
// changed cells, where a call per cell slows the render by a third.
int Renderer::row_cost(const Frame& frame, int row) const {
    const auto& glyph = glyphs();
    const std::uint8_t *cells = frame.cells.data(), *shown = shown_.data();
    const int base = row * frame.columns, end = base + frame.columns;
    int cost = 0;
    for (int cell = base; cell < end; ++cell) {
        if (same_styles_ && same_bytes(cells, shown, cell)) {
            cell = next_difference(cells, shown, cell, end);
            if (cell == end) break;
        }
        if (!looks_same(frame, cell, cell)) cost += glyph[cells[2 * cell]].size;
    }
    return cost;
}

int Renderer::full_row_cost(const Frame& frame, int row) const {
    const auto& glyph = glyphs();
    int cost = 0;
    for (int cell = row * frame.columns; cell < (row + 1) * frame.columns; ++cell) {
        cost += glyph[frame.cells[2 * cell]].size;
    }
    return cost;
}

// Among the runs of rows that match the shown rows one line further down
// (moved up) or up (moved down), the scroll that saves the most over diffing
// in place, if one saves anything. The row left behind is drawn in full, so
// the run's far end is also tried shorter, leaving a cheaper row behind.
std::optional<Renderer::Shift> Renderer::find_shift(const Frame& frame) {
    const int rows = frame.rows;
    std::vector<int>& in_place = cost_sums_;
    for (int row = 0; row < rows; ++row) in_place[row + 1] = in_place[row] + row_costs_[row];
    // A scroll costs at least the full row it leaves behind; this keeps the
    // search off the small updates of typing and cursor moves.
    if (in_place[rows] <= frame.columns) return std::nullopt;

    std::vector<int>& full = full_costs_;
    std::fill(full.begin(), full.end(), 0);
    std::optional<Shift> best;
    int best_saving = 0;
    const auto consider = [&](const Shift& s) {
        const int left_behind = s.up ? s.bottom : s.top;
        if (full[left_behind] == 0) full[left_behind] = full_row_cost(frame, left_behind);
        const int saving = in_place[s.bottom + 1] - in_place[s.top] - full[left_behind] -
                           scroll_cost(s.top, s.bottom, s.up);
        if (saving > best_saving) {
            best = s;
            best_saving = saving;
        }
    };
    for (const bool up : {true, false}) {
        int run = 0;
        for (int row = 0; row <= rows; ++row) {
            const int from = up ? row + 1 : row - 1;
            if (row < rows && from >= 0 && from < rows && row_matches(frame, row, from)) {
                ++run;
                continue;
            }
            // New rows row - run to row - 1 show what the shown rows `from` held.
            const int first = row - run, last = row - 1;
            for (int n = kMinShiftRows; n <= run; ++n) {
                consider(up ? Shift{first, first + n, true} : Shift{last - n, last, false});
            }
            run = 0;
        }
    }
    return best;
}

// LF on the bottom margin and RI on the top one scroll the region; with
// OPOST off LF is a pure index. Setting the margins homes the cursor. The
// colours are reset first: the row that scrolls in is blanked in the current
// background across the terminal's whole width, and a terminal wider than the
// page would keep a coloured stripe beyond the last column.
void Renderer::scroll(const Frame& frame, const Shift& shift) {
    out_ += "\x1b[m";
    pen_known_ = false;
    pen_reset_ = true;
    out_ += "\x1b[";
    append_uint(out_, static_cast<unsigned>(shift.top + 1));
    out_ += ';';
    append_uint(out_, static_cast<unsigned>(shift.bottom + 1));
    out_ += 'r';
    const int left_behind = shift.up ? shift.bottom : shift.top;
    append_move(out_, 0, 0, left_behind, 0);
    out_ += shift.up ? "\n" : "\x1bM";
    out_ += "\x1b[r";
    at_ = {};

    const auto row = [&](int r) { return shown_.begin() + r * row_bytes(frame); };
    if (shift.up) {
        std::copy(row(shift.top + 1), row(shift.bottom + 1), row(shift.top));
    } else {
        std::copy_backward(row(shift.top), row(shift.bottom), row(shift.bottom + 1));
    }
    // Blank in the terminal's default colours, which no cell is drawn in.
    unknown_rows_[left_behind] = 1;
    for (int r = shift.top; r <= shift.bottom; ++r) {
        same_rows_[r] = r != left_behind && row_matches(frame, r, r);
        stale_rows_[r] = 1;
    }
}

void Renderer::begin_full_redraw() {
    out_ += kFullRedraw;
    pen_known_ = false;
    pen_reset_ = true;
    at_ = {};
}

// An update first draws the changed cells in the colours the terminal is
// already set to, then the rest, which saves a colour switch when the edit
// cursor's cell and the title's position field both change.
void Renderer::draw_cells(const Frame& frame) {
    if (drawn_ && collect_runs(frame)) {
        draw_ordered(frame);
        return;
    }
    if (drawn_ && pen_known_) {
        const Style first = pen_;
        draw_pass(frame, &first, nullptr);
        draw_pass(frame, nullptr, &first);
        return;
    }
    draw_pass(frame, nullptr, nullptr);
}

// The runs of changed cells, or false when there are too many to order.
bool Renderer::collect_runs(const Frame& frame) {
    run_count_ = 0;
    int cells = 0;
    for (int row = 0; row < frame.rows; ++row) {
        if (same_rows_[row]) continue;
        for (int col = next_changed(frame, row, 0); col < frame.columns;
             col = next_changed(frame, row, col + 1)) {
            const int cell = row * frame.columns + col;
            if (++cells > kMaxOrderedCells) return false;
            Run* last = run_count_ > 0 ? &runs_[run_count_ - 1] : nullptr;
            if (last != nullptr && last->row == row && last->last == col - 1 &&
                style_at(frame, cell) == style_at(frame, row * frame.columns + last->first)) {
                last->last = col;
                continue;
            }
            if (run_count_ == kMaxOrderedRuns) return false;
            runs_[run_count_++] = {row, col, col};
        }
    }
    return true;
}

void Renderer::draw_ordered(const Frame& frame) {
    OrderSearch search;
    search.base = out_.size();
    try_orders(frame, search, 0);
    out_ += best_runs_;
    set_draw_state(search.best_state);
}

// Depth first over the orders, cut off where the bytes so far reach the
// best whole order's.
void Renderer::try_orders(const Frame& frame, OrderSearch& search, int depth) {
    const std::size_t sent = out_.size() - search.base;
    if (sent >= search.best) return;
    if (depth == run_count_) {
        const std::size_t total = sent + cursor_move_cost(frame);
        if (total >= search.best) return;
        search.best = total;
        search.best_state = draw_state();
        best_runs_.assign(out_, search.base);
        return;
    }
    const DrawState before = draw_state();
    const std::size_t mark = out_.size();
    for (int i = 0; i < run_count_; ++i) {
        if (search.used[i]) continue;
        search.used[i] = true;
        draw_run(frame, runs_[i]);
        try_orders(frame, search, depth + 1);
        out_.resize(mark);
        set_draw_state(before);
        search.used[i] = false;
    }
    if (depth == 0) out_.resize(search.base);
}

void Renderer::draw_run(const Frame& frame, const Run& run) {
    for (int col = run.first; col <= run.last; ++col) {
        reach(frame, run.row, col);
        put_cell(frame, run.row, col);
    }
}

// What show_cursor() sends to move the terminal's cursor to its cell.
std::size_t Renderer::cursor_move_cost(const Frame& frame) const {
    if (!cursor_on_page(frame) || at_ == Position{frame.cursor_row, frame.cursor_col}) return 0;
    return move_cost(at_.row, at_.col, frame.cursor_row, frame.cursor_col);
}

void Renderer::set_draw_state(const DrawState& s) {
    pen_ = s.pen;
    pen_reversed_ = s.reversed;
    pen_known_ = s.known;
    at_ = s.at;
}

void Renderer::draw_pass(const Frame& frame, const Style* only, const Style* skip) {
    for (int row = 0; row < frame.rows; ++row) {
        if (same_rows_[row]) continue;
        // A full redraw draws every cell.
        const auto next = [&](int col) { return drawn_ ? next_changed(frame, row, col) : col; };
        for (int col = next(0); col < frame.columns; col = next(col + 1)) {
            const int cell = row * frame.columns + col;
            if (only != nullptr && style_at(frame, cell) != *only) continue;
            if (skip != nullptr && style_at(frame, cell) == *skip) continue;
            reach(frame, row, col);
            put_cell(frame, row, col);
        }
    }
}

// Gets the cursor to the cell, by rewriting the unchanged cells before it
// on the row when that takes fewer bytes than a move.
void Renderer::reach(const Frame& frame, int row, int col) {
    if (at_ == Position{row, col}) return;
    const bool behind_on_row = at_.row == row && at_.col < col && col - at_.col <= kMaxGap;
    if (behind_on_row) {
        const Style target = style_at(frame, row * frame.columns + col);
        bool reversed = pen_reversed_;
        const std::size_t move = move_cost(at_.row, at_.col, row, col) +
                                 (pen_known_ && pen_ == target
                                      ? 0
                                      : sgr_cost(pen_known_ ? &pen_ : nullptr, reversed, target));
        if (gap_cost(frame, row, col) <= move) {
            for (int c = at_.col; c < col; ++c) put_cell(frame, row, c);
            return;
        }
    }
    append_move(out_, at_.row, at_.col, row, col);
    at_ = {row, col};
}

// Bytes to rewrite the cells from the cursor up to `col` and set the pen for
// the cell at `col`.
std::size_t Renderer::gap_cost(const Frame& frame, int row, int col) {
    std::size_t cost = 0;
    Style pen = pen_;
    bool reversed = pen_reversed_;
    bool known = pen_known_;
    for (int c = at_.col; c <= col; ++c) {
        const int cell = row * frame.columns + c;
        const Style& s = style_at(frame, cell);
        if (!known || s != pen) cost += sgr_cost(known ? &pen : nullptr, reversed, s);
        pen = s;
        known = true;
        if (c < col) cost += glyphs()[frame.cells[2 * cell]].size;
    }
    return cost;
}

void Renderer::put_cell(const Frame& frame, int row, int col) {
    const int cell = row * frame.columns + col;
    const Style& s = style_at(frame, cell);
    if (!pen_known_ || s != pen_) {
        pen_reversed_ = append_pen(out_, pen_known_ ? &pen_ : nullptr, pen_reversed_, s);
        pen_ = s;
        pen_known_ = true;
    }
    append_glyph(out_, frame.cells[2 * cell]);
    // After the last column the cursor may wait to wrap: treat it as unknown.
    at_ = col + 1 < frame.columns ? Position{row, col + 1} : Position{};
}

// The terminal's colours set as the cell shows them, or set exchanged under
// reverse video, whichever switch is shorter: the edit cursor's cell, shown
// in its neighbours' colours exchanged, then costs SGR 7 and SGR 27.
bool Renderer::append_pen(std::string& out, const Style* from, bool from_reversed,
                          const Style& to) {
    Style set;  // the colours the terminal holds
    if (from != nullptr) set = from_reversed ? exchanged(*from) : *from;
    const Style* known = from != nullptr ? &set : nullptr;
    const bool was_reversed = from != nullptr && from_reversed;
    plain_.clear();
    swapped_.clear();
    // An unknown pen just reset needs no reset of its own.
    const bool reset = from == nullptr && pen_reset_;
    append_sgr(plain_, cell_mode(), known, to, was_reversed ? "27" : "", reset);
    append_sgr(swapped_, cell_mode(), known, exchanged(to), was_reversed ? "" : "7", reset);
    // A terminal may draw a reversed cell of two equal colours in its own
    // default colours (rxvt-unicode does), so such a cell is never reversed.
    const bool reversed = to.fg != to.bg && swapped_.size() < plain_.size();
    out += reversed ? swapped_ : plain_;
    return reversed;
}

std::size_t Renderer::sgr_cost(const Style* from, bool& reversed, const Style& to) {
    scratch_.clear();
    reversed = append_pen(scratch_, from, reversed, to);
    return scratch_.size();
}

std::string_view Renderer::palette_reset(PaletteControl control) {
    switch (control) {
        case PaletteControl::linux_console:
            return "\x1b]R";
        case PaletteControl::osc4:
            return "\x1b]104\x1b\\";
        case PaletteControl::none:
            break;
    }
    return {};
}

// The entries that differ from what the terminal holds, each at its ANSI
// number; OSC 4 takes them all in one string.
void Renderer::set_palette(const Frame& frame) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto hex2 = [&](int v) {
        out_ += kHex[v >> 4];
        out_ += kHex[v & 15];
    };
    bool open = false;
    for (int i = 0; i < 16; ++i) {
        const video::Rgb c = frame.colours[i];
        if (palette_set_ && (*palette_set_)[i] == c) continue;
        const int slot = kAnsiOrder[i];
        if (palette_control_ == PaletteControl::linux_console) {
            out_ += "\x1b]P";
            out_ += kHex[slot];
            hex2(to_8bit(c.r));
            hex2(to_8bit(c.g));
            hex2(to_8bit(c.b));
            continue;
        }
        out_ += open ? ";" : "\x1b]4;";
        open = true;
        append_uint(out_, static_cast<unsigned>(slot));
        out_ += ";rgb:";
        hex2(to_8bit(c.r));
        out_ += '/';
        hex2(to_8bit(c.g));
        out_ += '/';
        hex2(to_8bit(c.b));
    }
    if (open) out_ += "\x1b\\";
    palette_set_ = frame.colours;
}

// Hiding goes first, so the cursor does not travel with the drawing.
void Renderer::hide_cursor(const Frame& frame) {
    if (cursor_on_page(frame) || cursor_shown_ == false) return;
    out_ += "\x1b[?25l";
    cursor_shown_ = false;
}

void Renderer::show_cursor(const Frame& frame) {
    if (!cursor_on_page(frame)) return;
    if (cursor_block_ != frame.cursor_block) {
        if (linux_console_) {
            out_ += frame.cursor_block ? "\x1b[?8c" : "\x1b[?2c";
        } else {
            out_ += frame.cursor_block ? "\x1b[2 q" : "\x1b[4 q";
        }
        cursor_block_ = frame.cursor_block;
    }
    const Position target{frame.cursor_row, frame.cursor_col};
    if (at_ != target) {
        append_move(out_, at_.row, at_.col, target.row, target.col);
        at_ = target;
    }
    if (cursor_shown_ != true) {
        out_ += "\x1b[?25h";
        cursor_shown_ = true;
    }
}

}  // namespace platform::host
