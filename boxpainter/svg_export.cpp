#include "boxpainter/svg_export.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "fullscreen/host_form.h"
#include "platform/cp437.h"

namespace qel {
namespace {

constexpr Side o = Side::none;
constexpr Side s = Side::single;
constexpr Side d = Side::twin;

struct SidesEntry {
    std::uint8_t ch;
    CellSides sides;  // up, down, right, left
};

// The geometry of every line character of the code page, in byte order.
constexpr std::array<SidesEntry, 40> kSides = {{
    {0xB3, {s, s, o, o}},  // │
    {0xB4, {s, s, o, s}},  // ┤
    {0xB5, {s, s, o, d}},  // ╡
    {0xB6, {d, d, o, s}},  // ╢
    {0xB7, {o, d, o, s}},  // ╖
    {0xB8, {o, s, o, d}},  // ╕
    {0xB9, {d, d, o, d}},  // ╣
    {0xBA, {d, d, o, o}},  // ║
    {0xBB, {o, d, o, d}},  // ╗
    {0xBC, {d, o, o, d}},  // ╝
    {0xBD, {d, o, o, s}},  // ╜
    {0xBE, {s, o, o, d}},  // ╛
    {0xBF, {o, s, o, s}},  // ┐
    {0xC0, {s, o, s, o}},  // └
    {0xC1, {s, o, s, s}},  // ┴
    {0xC2, {o, s, s, s}},  // ┬
    {0xC3, {s, s, s, o}},  // ├
    {0xC4, {o, o, s, s}},  // ─
    {0xC5, {s, s, s, s}},  // ┼
    {0xC6, {s, s, d, o}},  // ╞
    {0xC7, {d, d, s, o}},  // ╟
    {0xC8, {d, o, d, o}},  // ╚
    {0xC9, {o, d, d, o}},  // ╔
    {0xCA, {d, o, d, d}},  // ╩
    {0xCB, {o, d, d, d}},  // ╦
    {0xCC, {d, d, d, o}},  // ╠
    {0xCD, {o, o, d, d}},  // ═
    {0xCE, {d, d, d, d}},  // ╬
    {0xCF, {s, o, d, d}},  // ╧
    {0xD0, {d, o, s, s}},  // ╨
    {0xD1, {o, s, d, d}},  // ╤
    {0xD2, {o, d, s, s}},  // ╥
    {0xD3, {d, o, s, o}},  // ╙
    {0xD4, {s, o, d, o}},  // ╘
    {0xD5, {o, s, d, o}},  // ╒
    {0xD6, {o, d, s, o}},  // ╓
    {0xD7, {d, d, s, s}},  // ╫
    {0xD8, {s, s, d, d}},  // ╪
    {0xD9, {s, o, o, s}},  // ┘
    {0xDA, {o, s, s, o}},  // ┌
}};

// Coordinates are kept in half units, so that the half stroke width that
// closes a corner stays an integer.
constexpr int kCellWidth = 16;
constexpr int kCellHeight = 32;
constexpr int kHalfStroke = 1;
constexpr int kTwinGap = 4;  // a double line's strokes lie 2 units off the middle
constexpr int kBaseline = 12;
constexpr std::string_view kFontSize = "13.3";  // 8 units a column in a 0.6 em font

struct Stroke {
    int fixed;  // y of a horizontal stroke, x of a vertical one
    int from;
    int to;
};

// One axis of a cell seen along its strokes: the arms along it (towards
// the negative and the positive coordinate) and the arms across it.
struct Axis {
    int neg, pos, across_neg, across_pos;
    int reach;  // from the middle to the cell's edge
};

int level(Side side) {
    return static_cast<int>(side);
}

// How far past the middle a single stroke runs on a side without an arm:
// half a stroke past a single line across, to close the corner; only to
// the near stroke of a double line that runs on through the cell; else
// round the far stroke of a double line that turns there.
int single_stop(const Axis& a) {
    const int across = std::max(a.across_neg, a.across_pos);
    if (across == 0) return 0;
    if (across == 1) return kHalfStroke;
    if (a.across_neg == 2 && a.across_pos == 2) return -kTwinGap;
    return kTwinGap + kHalfStroke;
}

// One of a double line's two strokes, at `side` (-1 or +1) across the
// axis: cut where a double line crosses on that side, else running on to
// the single crossing line or round the corner.
template <typename Emit>
void twin_stroke(const Axis& a, int side, Emit emit) {
    const int offset = side * kTwinGap;
    const int near = side < 0 ? a.across_neg : a.across_pos;
    const int far = side < 0 ? a.across_pos : a.across_neg;
    if (near == 2) {
        if (a.neg == 2) emit(offset, -a.reach, -kTwinGap + kHalfStroke);
        if (a.pos == 2) emit(offset, kTwinGap - kHalfStroke, a.reach);
        return;
    }
    int stop = 0;
    if (near == 0) stop = far == 2 ? kTwinGap + kHalfStroke : far == 1 ? kHalfStroke : 0;
    emit(offset, a.neg == 2 ? -a.reach : -stop, a.pos == 2 ? a.reach : stop);
}

template <typename Emit>
void strokes_along(const Axis& a, Emit emit) {
    const int along = std::max(a.neg, a.pos);
    if (along == 1) {
        const int stop = single_stop(a);
        emit(0, a.neg != 0 ? -a.reach : -stop, a.pos != 0 ? a.reach : stop);
    } else if (along == 2) {
        twin_stroke(a, -1, emit);
        twin_stroke(a, 1, emit);
    }
}

struct Strokes {
    std::vector<Stroke> horizontal, vertical;
};

void add_cell_strokes(const CellSides& c, int col, int row, Strokes& out) {
    const int mx = col * kCellWidth + kCellWidth / 2;
    const int my = row * kCellHeight + kCellHeight / 2;
    const int u = level(c.up), dn = level(c.down), r = level(c.right), l = level(c.left);
    strokes_along(Axis{l, r, u, dn, kCellWidth / 2}, [&](int off, int from, int to) {
        if (from < to) out.horizontal.push_back({my + off, mx + from, mx + to});
    });
    strokes_along(Axis{u, dn, l, r, kCellHeight / 2}, [&](int off, int from, int to) {
        if (from < to) out.vertical.push_back({mx + off, my + from, my + to});
    });
}

// Strokes on one line that touch or overlap become one.
std::vector<Stroke> merged(std::vector<Stroke> strokes) {
    std::sort(strokes.begin(), strokes.end(), [](const Stroke& a, const Stroke& b) {
        return a.fixed != b.fixed ? a.fixed < b.fixed : a.from < b.from;
    });
    std::vector<Stroke> out;
    for (const Stroke& st : strokes) {
        if (!out.empty() && out.back().fixed == st.fixed && st.from <= out.back().to) {
            out.back().to = std::max(out.back().to, st.to);
        } else {
            out.push_back(st);
        }
    }
    return out;
}

// A coordinate in half units as SVG writes it: "12" or "12.5".
void put_number(std::string& out, int halves) {
    out += std::to_string(halves / 2);
    if (halves % 2 != 0) out += ".5";
}

// ---------------------------------------------------------------------------
// Filled shapes, in whole units

enum Fill { kSolid, kLight, kMedium, kDark, kFills };
constexpr std::array<std::string_view, kFills> kFillOpacity = {"", "0.25", "0.5", "0.75"};

struct Block {
    Fill fill;
    int x, y, w, h;  // within the cell; runs of one block widen w
    bool joins;      // neighbours of the same block make one rectangle
};

bool block_of(std::uint8_t ch, Block& b) {
    switch (ch) {
        case 0xB0:
            b = {kLight, 0, 0, 8, 16, true};
            return true;  // ░
        case 0xB1:
            b = {kMedium, 0, 0, 8, 16, true};
            return true;  // ▒
        case 0xB2:
            b = {kDark, 0, 0, 8, 16, true};
            return true;  // ▓
        case 0xDB:
            b = {kSolid, 0, 0, 8, 16, true};
            return true;  // █
        case 0xDC:
            b = {kSolid, 0, 8, 8, 8, true};
            return true;  // ▄
        case 0xDD:
            b = {kSolid, 0, 0, 4, 16, false};
            return true;  // ▌
        case 0xDE:
            b = {kSolid, 4, 0, 4, 16, false};
            return true;  // ▐
        case 0xDF:
            b = {kSolid, 0, 0, 8, 8, true};
            return true;  // ▀
        default:
            return false;
    }
}

// The arrowheads that line drawing puts at a line's end, each with its
// base on the side the line comes from: three corners within the cell.
struct Point {
    int x, y;
};
using Triangle = std::array<Point, 3>;

std::optional<Triangle> arrowhead_of(std::uint8_t ch) {
    switch (ch) {
        case 0x10:
            return Triangle{{{0, 4}, {8, 8}, {0, 12}}};  // ►
        case 0x11:
            return Triangle{{{8, 4}, {0, 8}, {8, 12}}};  // ◄
        case 0x1E:
            return Triangle{{{0, 16}, {4, 4}, {8, 16}}};  // ▲
        case 0x1F:
            return Triangle{{{0, 0}, {8, 0}, {4, 12}}};  // ▼
        default:
            return std::nullopt;
    }
}

void put_triangle(std::string& out, const Triangle& t, int x, int y) {
    char command = 'M';
    for (const Point& p : t) {
        out += command;
        out += std::to_string(x + p.x) + ' ' + std::to_string(y + p.y);
        command = 'L';
    }
    out += "z\n";
}

bool is_blank(std::uint8_t ch) {
    return ch == ' ' || ch == 0;
}

bool is_graphic(std::uint8_t ch) {
    Block b;
    return sides_of(ch) != CellSides{} || block_of(ch, b) || arrowhead_of(ch).has_value();
}

std::uint8_t byte_at(const std::string& line, std::size_t i) {
    return static_cast<std::uint8_t>(line[i]);
}

// ---------------------------------------------------------------------------
// The document's parts

struct Picture {
    Strokes strokes;
    std::array<std::string, kFills> fills;
    std::string text;
};

void add_blocks(const std::string& line, int row, Picture& pic) {
    for (std::size_t i = 0; i < line.size();) {
        Block b;
        if (!block_of(byte_at(line, i), b)) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (b.joins && end < line.size() && line[end] == line[i]) ++end;
        const int width = b.w + static_cast<int>(end - i - 1) * 8;
        std::string& out = pic.fills[b.fill];
        out += 'M' + std::to_string(static_cast<int>(i) * 8 + b.x) + ' ' +
               std::to_string(row * 16 + b.y) + 'h' + std::to_string(width) + 'v' +
               std::to_string(b.h) + 'h' + std::to_string(-width) + "z\n";
        i = end;
    }
}

void put_escaped(std::string& out, std::uint8_t ch) {
    switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            platform::cp437::append_utf8(out, platform::cp437::to_unicode(ch));
            break;
    }
}

void add_text_runs(const std::string& line, int row, Picture& pic) {
    for (std::size_t i = 0; i < line.size();) {
        const std::uint8_t ch = byte_at(line, i);
        if (is_blank(ch) || is_graphic(ch)) {
            ++i;
            continue;
        }
        pic.text += "<text x=\"" + std::to_string(static_cast<int>(i) * 8) + "\" y=\"" +
                    std::to_string(row * 16 + kBaseline) + "\">";
        for (; i < line.size() && !is_blank(byte_at(line, i)) && !is_graphic(byte_at(line, i)); ++i)
            put_escaped(pic.text, byte_at(line, i));
        pic.text += "</text>\n";
    }
}

void add_line(const std::string& line, int row, Picture& pic) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::uint8_t ch = byte_at(line, i);
        add_cell_strokes(sides_of(ch), static_cast<int>(i), row, pic.strokes);
        if (const auto head = arrowhead_of(ch))
            put_triangle(pic.fills[kSolid], *head, static_cast<int>(i) * 8, row * 16);
    }
    add_blocks(line, row, pic);
    add_text_runs(line, row, pic);
}

// One move and one line: "M x y H x2" along a row, "M x y V y2" down a column.
void put_stroke(std::string& d, int x, int y, char along, int to) {
    d += 'M';
    put_number(d, x);
    d += ' ';
    put_number(d, y);
    d += along;
    put_number(d, to);
    d += '\n';
}

std::string stroke_path(const Strokes& strokes) {
    std::string d;
    for (const Stroke& st : merged(strokes.horizontal))
        put_stroke(d, st.from, st.fixed, 'H', st.to);
    for (const Stroke& st : merged(strokes.vertical)) put_stroke(d, st.fixed, st.from, 'V', st.to);
    return d;
}

// The drawing's extent: up to its last non-blank column and line.
struct Extent {
    std::size_t columns = 0, lines = 0;
};

Extent extent_of(std::span<const std::string> lines) {
    Extent e;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        std::size_t end = line.size();
        while (end > 0 && is_blank(byte_at(line, end - 1))) --end;
        if (end == 0) continue;
        e.columns = std::max(e.columns, end);
        e.lines = n + 1;
    }
    return e;
}

void put_path(std::string& out, std::string_view attributes, const std::string& d) {
    if (d.empty()) return;
    out += "<path ";
    out += attributes;
    out += " d=\"";
    out.append(d, 0, d.size() - 1);  // without the last line break
    out += "\"/>\n";
}

}  // namespace

CellSides sides_of(std::uint8_t ch) {
    if (ch < kSides.front().ch || ch > kSides.back().ch) return {};
    return kSides[ch - kSides.front().ch].sides;
}

std::string svg_of(std::span<const std::string> lines) {
    const Extent e = extent_of(lines);
    Picture pic;
    for (std::size_t n = 0; n < e.lines; ++n) {
        std::string line = lines[n].substr(0, e.columns);
        add_line(line, static_cast<int>(n), pic);
    }
    const std::string w = std::to_string(e.columns * 8);
    const std::string h = std::to_string(e.lines * 16);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w +
           "\" height=\"" + h + "\" viewBox=\"0 0 " + w + ' ' + h + "\">\n";
    put_path(out, "fill=\"none\" stroke=\"currentColor\"", stroke_path(pic.strokes));
    put_path(out, "fill=\"currentColor\"", pic.fills[kSolid]);
    for (int f = kLight; f < kFills; ++f) {
        const std::string attributes =
            "fill=\"currentColor\" fill-opacity=\"" + std::string(kFillOpacity[f]) + '"';
        put_path(out, attributes, pic.fills[f]);
    }
    if (!pic.text.empty()) {
        out += "<g fill=\"currentColor\" font-family=\"monospace\" font-size=\"";
        out += kFontSize;
        out += "\" xml:space=\"preserve\">\n" + pic.text + "</g>\n";
    }
    out += "</svg>\n";
    return out;
}

std::string utf8_of(std::span<const std::string> lines) {
    std::vector<fullscreen::Byte> out;
    for (const std::string& line : lines) {
        fullscreen::form_encode(
            fullscreen::kFormUnix,
            fullscreen::CBuf(reinterpret_cast<const fullscreen::Byte*>(line.data()), line.size()),
            out);
        out.push_back('\n');
    }
    return std::string(out.begin(), out.end());
}

}  // namespace qel
