/*
 * Checks the export of box drawings, given as lines of code page 437 bytes, to SVG and to UTF-8
 * text. One test holds the geometry of each byte against the tables of the line drawing; the
 * others pass small drawings to svg_of or utf8_of and look for the expected paths, shapes, text
 * elements and sizes. Coordinates follow a grid in which a character cell is 8 units wide and 16
 * high. The tests share no state.
 */
#include "boxpainter/svg_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boxpainter/box_drawing.h"

namespace qel {
namespace {

using Lines = std::vector<std::string>;

// The braces fill BoxArms by position, so the order up, down, right, left must match its fields. A
// swap would make the comparison with arms_of fail.
BoxArms arms_from(const CellSides& s) {
    return {static_cast<int>(s.up), static_cast<int>(s.down), static_cast<int>(s.right),
            static_cast<int>(s.left)};
}

// The geometry table and the line drawing's junction table describe the
// same characters: neither may contradict the other.
TEST(SvgGeometry, EveryLineCharacterHasTheSidesTheJunctionTableGivesIt) {
    int line_chars = 0;
    for (int b = 0; b < 256; ++b) {
        const auto ch = static_cast<fullscreen::Byte>(b);
        const CellSides sides = sides_of(ch);
        EXPECT_EQ(arms_from(sides), arms_of(ch)) << "byte " << b;
        if (!is_line_char(ch)) {
            // Bytes that draw no line must have no sides at all, or the export would put strokes
            // under letters and shades.
            EXPECT_EQ(sides, CellSides{}) << "byte " << b;
            continue;
        }
        ++line_chars;
        // The way back, from sides to arms to byte, must end at the same character. This also
        // proves that no two line characters share the same sides.
        EXPECT_EQ(junction(arms_from(sides)), ch) << "byte " << b;
    }
    // Code page 437 has its line characters at B3 to DA, which makes 40. Without the count the
    // test would pass even if is_line_char refused every byte.
    EXPECT_EQ(line_chars, 40);
}

// The stroke path of a drawing, or "" when it has none.
std::string strokes(const std::vector<std::string>& lines) {
    const std::string svg = svg_of(lines);
    // The mark ends with the opening quote of the path, so the text up to the next quote is the
    // path itself.
    const std::string mark = "stroke=\"currentColor\" d=\"";
    const auto at = svg.find(mark);
    if (at == std::string::npos) return {};
    const auto from = at + mark.size();
    return svg.substr(from, svg.find('"', from) - from);
}

// Corners close on the half stroke width; double lines lie 2 units off the
// middle; runs of one line merge. Bytes in code page 437.
TEST(SvgGeometry, StrokesOfLineCharacters) {
    // Single lines run through the middle of a cell, x = 4 and y = 8, and double lines at x = 2
    // and 6, y = 6 and 10. With a half stroke width of 0.5 a single corner starts at 4 - 0.5 =
    // 3.5, and its neighbour's ends at 12.5. A double crossing leaves 2.5 to 5.5 open between its
    // lines. The paths are compared as whole strings, so their order counts as well: horizontal
    // strokes before vertical ones.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        const char* path;
    };
    const Case cases[] = {
        {"a single line", {"\xC4"}, "M0 8H8"},
        {"a run merges", {"\xC4\xC4\xC4"}, "M0 8H24"},
        {"a gap keeps two", {"\xC4 \xC4"}, "M0 8H8\nM16 8H24"},
        {"a vertical run merges", {"\xB3", "\xB3"}, "M4 0V32"},
        {"single corners", {"\xDA\xBF"}, "M3.5 8H12.5\nM4 7.5V16\nM12 7.5V16"},
        {"a crossing", {"\xC5"}, "M0 8H8\nM4 0V16"},
        {"a double line", {"\xCD"}, "M0 6H8\nM0 10H8"},
        {"a double corner", {"\xC9"}, "M1.5 6H8\nM5.5 10H8\nM2 5.5V16\nM6 9.5V16"},
        {"a double crossing",
         {"\xCE"},
         "M0 6H2.5\nM5.5 6H8\nM0 10H2.5\nM5.5 10H8\nM2 0V6.5\nM2 9.5V16\nM6 0V6.5\nM6 9.5V16"},
        {"a single line into a double one", {"\xC7"}, "M6 8H8\nM2 0V16\nM6 0V16"},
        {"a single corner on a double line", {"\xD6"}, "M1.5 8H8\nM2 7.5V16\nM6 8V16"},
        {"a double corner on a single line", {"\xD5"}, "M3.5 6H8\nM4 10H8\nM4 5.5V16"},
        {"a single line through a double one", {"\xD8"}, "M0 6H8\nM0 10H8\nM4 0V16"},
        {"a double line ending on a single one", {"\xCF"}, "M0 6H8\nM0 10H8\nM4 0V6"},
        {"no line characters", {"ab"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(strokes(c.lines), c.path) << c.what;
}

TEST(SvgDocument, CoversTheDrawingUpToItsLastNonBlankColumnAndLine) {
    struct Case {
        std::vector<std::string> lines;
        const char* size;
    };
    const Case cases[] = {
        {{"", " a  ", "", "   "}, R"(width="16" height="32" viewBox="0 0 16 32")"},
        {{"abc", "\xC4\xC4\xC4\xC4\xC4"}, R"(width="40" height="32" viewBox="0 0 40 32")"},
        {{}, R"(width="0" height="0" viewBox="0 0 0 0")"},
        {{"  ", ""}, R"(width="0" height="0" viewBox="0 0 0 0")"},
    };
    for (const Case& c : cases) {
        const std::string svg = svg_of(c.lines);
        EXPECT_NE(svg.find(c.size), std::string::npos) << svg;
    }
    // A drawing without lines still has to give a complete document, compared here byte for byte.
    EXPECT_EQ(svg_of(Lines{}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"0\" "
              "height=\"0\" viewBox=\"0 0 0 0\">\n</svg>\n");
}

// One element a run of text, split at blanks and at drawn cells, escaped,
// its characters in UTF-8, on the cell grid.
TEST(SvgDocument, TextRuns) {
    // The vertical line in column 8 ends the run "cd", and "ef" starts a new one at x = 8 * 8 =
    // 64. The literal is split after B3 because e and f are hex digits. Text stands 12 units below
    // the top of its line, hence y = 12, 28 and 44.
    const std::string svg =
        svg_of(Lines{"  ab cd\xB3"
                     "ef",
                     "<&>\"", "\x81\x01\x18"});
    const char* expected[] = {
        R"(<text x="16" y="12">ab</text>)",
        R"(<text x="40" y="12">cd</text>)",
        R"(<text x="64" y="12">ef</text>)",
        R"(<text x="0" y="28">&lt;&amp;&gt;&quot;</text>)",
        "<text x=\"0\" y=\"44\">\xC3\xBC\xE2\x98\xBA\xE2\x86\x91</text>",
    };
    for (const char* e : expected) EXPECT_NE(svg.find(e), std::string::npos) << e << "\n" << svg;
    EXPECT_NE(svg.find(R"(font-family="monospace")"), std::string::npos);
    EXPECT_NE(svg.find(R"(xml:space="preserve")"), std::string::npos);
}

// Filled shapes: the four arrowheads, the blocks (runs of one merged) and
// the shades as grey levels.
TEST(SvgDocument, FilledShapes) {
    struct Case {
        std::string line;
        const char* shape;
    };
    // Three full blocks become one shape 24 wide, while two left halves stay apart because a gap
    // lies between them. Shades are full cells whose opacity gives the grey.
    const Case cases[] = {
        {"\x10", "M0 4L8 8L0 12z"},
        {" \x11", "M16 4L8 8L16 12z"},
        {"\x1E", "M0 16L4 4L8 16z"},
        {"\x1F", "M0 0L8 0L4 12z"},
        {"\xDB\xDB\xDB", "M0 0h24v16h-24z"},
        {"\xDD\xDD", "M0 0h4v16h-4z\nM8 0h4v16h-4z"},
        {"\xDE", "M4 0h4v16h-4z"},
        {"\xDC\xDF", "M0 8h8v8h-8z\nM8 0h8v8h-8z"},
        {"\xB0\xB0", R"(fill-opacity="0.25" d="M0 0h16v16h-16z")"},
        {"\xB1", R"(fill-opacity="0.5" d="M0 0h8v16h-8z")"},
        {"\xB2", R"(fill-opacity="0.75" d="M0 0h8v16h-8z")"},
    };
    for (const Case& c : cases) {
        const std::string svg = svg_of(Lines{c.line});
        EXPECT_NE(svg.find(c.shape), std::string::npos) << c.shape << "\n" << svg;
        // A character drawn as a shape must not appear as text too, or it would be painted twice.
        EXPECT_EQ(svg.find("<text"), std::string::npos) << svg;
    }
}

// A tab stays a tab instead of becoming its code page picture, while byte 10 becomes the
// arrowhead. Each line gets an LF, the last and the empty one included, so only a list without
// lines gives an empty text.
TEST(Utf8Text, CodePageBytesBecomeTheirCharactersWithLfLineEnds) {
    EXPECT_EQ(utf8_of(Lines{"\xC9\xCD\xBB", "a\tb\x10", ""}),
              "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\na\tb\xE2\x96\xBA\n\n");
    EXPECT_EQ(utf8_of(Lines{}), "");
}

}  // namespace
}  // namespace qel
