// Drawings for documents: a drawing (lines of code page 437 bytes) as one
// SVG 1.1 picture, and as UTF-8 text.
//
// The picture has 8 units per column and 16 per line and covers the
// drawing up to its last non-blank column and line, on a transparent
// background. Line characters become strokes through the cell's middle to
// the edge of every side they connect (a double line is two strokes, 2
// units either side of the middle); collinear strokes merge into one path.
// The four arrowheads are filled triangles, the shade and half blocks
// filled rectangles (the shades as grey levels). Every other non-blank run
// of a line is a <text> element on the cell grid. Everything is drawn in
// currentColor, black unless the page around it says otherwise.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qel {

// The style of one side of a cell.
enum class Side : std::uint8_t { none, single, twin };

// Which sides of its cell a character connects to its neighbours.
struct CellSides {
    Side up = Side::none;
    Side down = Side::none;
    Side right = Side::none;
    Side left = Side::none;
    bool operator==(const CellSides&) const = default;
};

// The sides of a line character; none at all for any other byte.
CellSides sides_of(std::uint8_t ch);

// The SVG document of a drawing.
std::string svg_of(std::span<const std::string> lines);

// The drawing as UTF-8 text, each line ended by LF.
std::string utf8_of(std::span<const std::string> lines);

}  // namespace qel
