// The SVG pictures of the drawings in cases/: each NAME.txt exported as
// QEL exports it must give NAME.svg byte for byte (QEL_SVG_UPDATE=1
// rewrites them), every golden file must be well-formed XML (xmllint), and
// rendered (rsvg-convert) it must show strokes where the drawing has
// lines, blank cells blank, two strokes for a double line, and corners
// without gaps or overshoot. The tools' tests skip where they are missing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "boxpainter/export_command.h"
#include "boxpainter/svg_export.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "support/temp_drive.h"

#ifdef QEL_HAVE_PNG
#include <png.h>
#endif

namespace {

namespace fs = std::filesystem;

const fs::path kCases = fs::path(QEL_SOURCE_DIR) / "tests" / "svg" / "cases";

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> drawings() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(kCases)) {
        if (e.path().extension() == ".txt") names.push_back(e.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool have_tool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The export of a drawing through the command, as `qel --export svg` gives it.
std::string exported(const std::string& name) {
    std::string out, fault;
    platform::console::set_sink(
        [&out](std::span<const unsigned char> b) { out.append(b.begin(), b.end()); });
    const std::string file = (kCases / (name + ".txt")).string();
    const std::vector<std::string_view> args = {"svg", file};
    const int status = qel::export_command(args, fault);
    platform::console::set_sink({});
    EXPECT_EQ(status, 0) << fault;
    return out;
}

TEST(SvgGolden, EachDrawingExportsAsItsGoldenFile) {
    ASSERT_FALSE(drawings().empty());
    const bool update = getenv("QEL_SVG_UPDATE") != nullptr;
    for (const std::string& name : drawings()) {
        const std::string svg = exported(name);
        const fs::path golden = kCases / (name + ".svg");
        if (update) std::ofstream(golden, std::ios::binary) << svg;
        EXPECT_EQ(svg, read_text(golden)) << name;
    }
}

TEST(SvgGolden, EveryGoldenFileIsWellFormedXml) {
    if (!have_tool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    for (const std::string& name : drawings()) {
        const std::string golden = (kCases / (name + ".svg")).string();
        EXPECT_EQ(std::system(("xmllint --noout '" + golden + "'").c_str()), 0) << name;
    }
}

// ---------------------------------------------------------------------------
// Rendered pictures

// The drawing's cells, as code page 437 bytes (the cases hold UTF-8 or
// code page 437 text; only UTF-8 cases are read here).
std::vector<std::string> cells_of(const std::string& name) {
    std::vector<std::string> lines(1);
    const std::string text = read_text(kCases / (name + ".txt"));
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            lines.emplace_back();
            ++i;
            continue;
        }
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += static_cast<std::size_t>(n);
        lines.back() += static_cast<char>(platform::cp437::from_unicode(c).value_or('?'));
    }
    return lines;
}

constexpr int kZoom = 4;  // pixels a unit

class Raster {
  public:
    // The golden picture rendered on white; nothing when it cannot be.
    static std::optional<Raster> of(const std::string& name, const std::string& folder);

    // Grey level 0 (black) to 255 at a point in units.
    int at(double x, double y) const {
        const int px = static_cast<int>(x * kZoom);
        const int py = static_cast<int>(y * kZoom);
        if (px < 0 || py < 0 || px >= width_ || py >= height_) return 255;
        return grey_[static_cast<std::size_t>(py) * width_ + px];
    }
    bool dark(double x, double y) const { return at(x, y) < 64; }
    bool light(double x, double y) const { return at(x, y) > 192; }

  private:
    int width_ = 0, height_ = 0;
    std::vector<unsigned char> grey_;
};

std::optional<Raster> Raster::of(const std::string& name, const std::string& folder) {
#ifdef QEL_HAVE_PNG
    const std::string svg = (kCases / (name + ".svg")).string();
    const std::string png = folder + "/" + name + ".png";
    const std::string command =
        "rsvg-convert -b white -z " + std::to_string(kZoom) + " '" + svg + "' -o '" + png + "'";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_GRAY;
    Raster r;
    r.width_ = static_cast<int>(image.width);
    r.height_ = static_cast<int>(image.height);
    r.grey_.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, r.grey_.data(), 0, nullptr)) return std::nullopt;
    return r;
#else
    (void)name;
    (void)folder;
    return std::nullopt;
#endif
}

class SvgRendered : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef QEL_HAVE_PNG
        GTEST_SKIP() << "built without libpng";
#endif
        if (!have_tool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
    }
    Raster render(const std::string& name) {
        auto r = Raster::of(name, drive_.root());
        if (!r) ADD_FAILURE() << "cannot render " << name;
        return r ? *r : Raster{};
    }
    qel_test::TempDrive drive_{"qel_svg"};
};

struct Cell {
    double mx, my;  // the cell's middle, in units
};

Cell cell(std::size_t col, std::size_t row) {
    return {static_cast<double>(col) * 8 + 4, static_cast<double>(row) * 16 + 8};
}

// Along each side the character connects, its stroke (two for a double
// side) reaches the cell's edge, with blank between a double side's two;
// on a side it does not connect nothing reaches the edge.
void check_sides(const Raster& r, const qel::CellSides& s, Cell c, const std::string& where) {
    using qel::Side;
    struct Arm {
        Side side;
        double dx, dy;  // towards the edge
    };
    const Arm arms[] = {{s.up, 0, -1}, {s.down, 0, 1}, {s.right, 1, 0}, {s.left, -1, 0}};
    for (const Arm& a : arms) {
        // A point 3.5 units out along a horizontal arm, 7.5 along a vertical one.
        const double along = a.dx != 0 ? 3.5 : 7.5;
        const double x = c.mx + a.dx * along, y = c.my + a.dy * along;
        const double ax = a.dy != 0 ? 1 : 0, ay = a.dx != 0 ? 1 : 0;  // across the arm
        const std::string side = where + " towards (" + std::to_string(static_cast<int>(a.dx)) +
                                 "," + std::to_string(static_cast<int>(a.dy)) + ")";
        if (a.side == Side::single) {
            EXPECT_TRUE(r.dark(x, y)) << side << ": no stroke";
            EXPECT_TRUE(r.light(x + ax, y + ay) && r.light(x - ax, y - ay)) << side << ": too wide";
        } else if (a.side == Side::twin) {
            EXPECT_TRUE(r.dark(x + 2 * ax, y + 2 * ay)) << side << ": no first stroke";
            EXPECT_TRUE(r.dark(x - 2 * ax, y - 2 * ay)) << side << ": no second stroke";
            // The corridor between them stays open up to the middle.
            for (double from_middle : {1.0, 2.0, along})
                EXPECT_TRUE(r.light(c.mx + a.dx * from_middle, c.my + a.dy * from_middle))
                    << side << ": the double line is closed " << from_middle << " from the middle";
        } else {
            for (double k : {-2.0, 0.0, 2.0})
                EXPECT_TRUE(r.light(x + k * ax, y + k * ay)) << side << ": a stroke reaches it";
        }
    }
}

// A corner's outer edge is closed: dark just inside the outer corner, blank
// just beyond it on either line.
void check_corner(const Raster& r, const qel::CellSides& s, Cell c, const std::string& where) {
    using qel::Side;
    const Side h = s.right != Side::none ? s.right : s.left;
    const Side v = s.down != Side::none ? s.down : s.up;
    const double ox = s.right != Side::none ? -1 : 1;  // away from the arms
    const double oy = s.down != Side::none ? -1 : 1;
    const double x = c.mx + ox * (v == Side::twin ? 2 : 0);
    const double y = c.my + oy * (h == Side::twin ? 2 : 0);
    EXPECT_TRUE(r.dark(x + 0.4 * ox, y + 0.4 * oy)) << where << ": a gap at the corner";
    EXPECT_TRUE(r.light(x + 0.9 * ox, y)) << where << ": overshoot across";
    EXPECT_TRUE(r.light(x, y + 0.9 * oy)) << where << ": overshoot down or up";
}

bool is_corner(const qel::CellSides& s) {
    using qel::Side;
    const bool one_across = (s.right != Side::none) != (s.left != Side::none);
    const bool one_along = (s.up != Side::none) != (s.down != Side::none);
    return one_across && one_along;
}

TEST_F(SvgRendered, EveryJunctionJoinsAndBoxesStayBlankInside) {
    const Raster r = render("junctions");
    const std::vector<std::string> lines = cells_of("junctions");
    int corners = 0;
    for (std::size_t row = 0; row < lines.size(); ++row) {
        for (std::size_t col = 0; col < lines[row].size(); ++col) {
            const auto ch = static_cast<std::uint8_t>(lines[row][col]);
            const Cell c = cell(col, row);
            const std::string where =
                "line " + std::to_string(row + 1) + " column " + std::to_string(col + 1);
            const qel::CellSides s = qel::sides_of(ch);
            if (ch == ' ') {
                for (double dx : {-3.5, 0.0, 3.5})
                    for (double dy : {-7.5, 0.0, 7.5})
                        EXPECT_TRUE(r.light(c.mx + dx, c.my + dy)) << where << " is not blank";
                continue;
            }
            check_sides(r, s, c, where);
            if (is_corner(s)) {
                check_corner(r, s, c, where);
                ++corners;
            }
        }
    }
    EXPECT_EQ(corners, 16);
}

TEST_F(SvgRendered, ArrowheadsBlocksAndText) {
    const Raster arrows = render("arrows_text");
    // The triangles, filled, their tips beyond the line's end.
    EXPECT_TRUE(arrows.dark(12, 18));  // ▼ under the line
    EXPECT_TRUE(arrows.dark(44, 14));  // ▲ above the line
    EXPECT_TRUE(arrows.dark(18, 40));  // ►
    EXPECT_TRUE(arrows.dark(38, 40));  // ◄
    // Text shows as glyphs in its cells and nowhere else on its line.
    int inked = 0;
    for (double x = 72; x < 184; x += 0.25)
        for (double y = 18; y < 32; y += 0.25) inked += arrows.dark(x, y) ? 1 : 0;
    EXPECT_GT(inked, 100);
    EXPECT_TRUE(arrows.light(60, 24));

    const Raster blocks = render("blocks");
    const struct {
        double x, y;
        int grey;
    } fills[] = {
        {8, 8, 191},                   // ░ 25 %
        {24, 8, 128},                  // ▒ 50 %
        {40, 8, 64},                   // ▓ 75 %
        {56, 8, 0},                    // █
        {8, 20, 0},                    // ▀ top half
        {8, 28, 255},  {24, 20, 255},  // ▄ bottom half
        {24, 28, 0},   {34, 24, 0},    // ▌ left half
        {38, 24, 255}, {42, 24, 255},  // ▐ right half
        {46, 24, 0},
    };
    for (const auto& f : fills) {
        EXPECT_NEAR(blocks.at(f.x, f.y), f.grey, 8) << f.x << "," << f.y;
    }
}

}  // namespace
