// Turns a snapshot of the virtual adapter's active page into the bytes that
// bring a terminal up to date, sending only what changed since the last
// frame. Pure: it never touches the terminal itself.
//
// Between renders the renderer assumes that nothing else moves the cursor,
// changes the SGR state or writes cells; whoever does must call invalidate().
// The terminal is expected to have autowrap off (CSI ?7l); a full redraw sets
// it again. The bottom-right cell is written, but nothing is ever written
// after a row's last column without repositioning first, so even a terminal
// with autowrap on and deferred wrapping does not scroll. Moves take the
// shortest form; LF among them moves down alone, as with output processing
// (OPOST) off.
//
// A frame may have any size, 1 to 255 columns and rows with 32767 cells at
// most; one of another size than the last is drawn in full.
//
// When a block of rows moved up or down by one line, the terminal scrolls it
// inside temporary scroll margins (DECSTBM, then LF or RI); then the row that
// scrolled in is drawn in full and the rest diffed as usual. The margins are
// reset within the same render.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video.h"

namespace platform::host {

enum class ColourMode { truecolor, indexed256, ansi16 };

// How sixteen colours follow the adapter's palette: not at all, through the
// Linux console's palette sequence (ESC ] P n rrggbb), or through OSC 4.
enum class PaletteControl { none, linux_console, osc4 };

// What should be on the terminal.
struct Frame {
    int columns = video::kColumns;
    int rows = video::kRows;
    // Character and attribute pairs, row by row: 2 * columns * rows bytes.
    std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(2 * video::kColumns * video::kRows);
    // A flag a row: whether it may differ from the frame rendered before.
    // Empty: any row may; a large screen then costs a look at every cell.
    std::vector<std::uint8_t> changed_rows;
    // The 6-bit RGB that attribute colour index 0 to 15 shows.
    std::array<video::Rgb, 16> colours{};
    // On: attribute bit 7 blinks and backgrounds are 0 to 7. Off: bit 7
    // selects the bright backgrounds 8 to 15.
    bool blink = true;
    int cursor_row = 0, cursor_col = 0;  // 0-based; off the page counts as hidden
    bool cursor_visible = true;
    bool cursor_block = false;  // else an underline
};

class Renderer {
  public:
    // The Linux console has its own sequence for the cursor's shape.
    explicit Renderer(ColourMode mode, bool synchronized = true, bool linux_console = false);

    // The bytes to send. The first call, and the first after invalidate(),
    // draws everything; later calls send only changed cells and cursor
    // state, or "" when nothing changed. A hidden cursor is left where the
    // drawing ends and placed again when it is shown.
    std::string render(const Frame& frame);
    // The terminal's contents are unknown (start, resize, a child program).
    void invalidate();

    // With palette control (sixteen colours, or 256 where the terminal
    // answered for its palette) the cells keep their colour numbers 0 to 15
    // and the terminal's own palette is set to the adapter's colours, so
    // every mix shows exactly and a palette change recolours the cells
    // without a redraw.
    void set_palette_control(PaletteControl control) { palette_control_ = control; }
    PaletteControl palette_control() const { return palette_control_; }
    ColourMode mode() const { return mode_; }
    // What gives the terminal its own palette back.
    static std::string_view palette_reset(PaletteControl control);

    // COLORTERM truecolor or 24bit, or a TERM ending in -direct: truecolor;
    // a TERM with 256color: indexed256; the Linux console: ansi16; otherwise
    // indexed256. Either argument may be null.
    static ColourMode detect(const char* colorterm, const char* term);

  private:
    // How a cell looks on the terminal: colour codes of the mode and blinking.
    struct Style {
        std::uint32_t fg = 0, bg = 0;
        bool blinking = false;
        bool operator==(const Style&) const = default;
    };
    struct Position {
        int row = -1, col = 0;  // row -1: unknown
        bool operator==(const Position&) const = default;
    };

    // The colours cells are drawn in: colour numbers under palette control.
    ColourMode cell_mode() const {
        return palette_control_ != PaletteControl::none ? ColourMode::ansi16 : mode_;
    }

    using Styles = std::array<Style, 256>;  // by attribute byte
    Styles styles_for(const Frame& frame) const;
    const Style& style_at(const Frame& frame, int cell) const {
        return styles_[frame.cells[2 * cell + 1]];
    }
    bool looks_same(const Frame& frame, int cell, int shown_cell) const;
    // The first column from `col` on whose cell changed; columns when none.
    int next_changed(const Frame& frame, int row, int col) const;

    // Rows top to bottom (0-based, inclusive) of the terminal move one line
    // up or down; the row left behind is drawn again.
    struct Shift {
        int top = 0, bottom = 0;
        bool up = true;
    };
    bool row_matches(const Frame& frame, int row, int shown_row) const;
    int row_cost(const Frame& frame, int row) const;
    int full_row_cost(const Frame& frame, int row) const;
    // Uses the row costs in row_costs_.
    std::optional<Shift> find_shift(const Frame& frame);
    void scroll(const Frame& frame, const Shift& shift);

    void begin_full_redraw();
    void draw_cells(const Frame& frame);

    // A small update is drawn in the order of its runs of changed cells that
    // sends the fewest bytes, the move to the cursor included; a larger one
    // row by row, where moves and colour switches weigh little. A run is
    // cells `first` to `last` of a row in one style.
    struct Run {
        int row = 0, first = 0, last = 0;
    };
    static constexpr int kMaxOrderedRuns = 6;
    static constexpr int kMaxOrderedCells = 16;
    // What drawing a run depends on and changes.
    struct DrawState {
        Style pen;
        bool reversed = false, known = false;
        Position at;
    };
    struct OrderSearch {
        std::size_t base = 0;  // where the runs' bytes begin in out_
        std::size_t best = SIZE_MAX;
        std::bitset<kMaxOrderedRuns> used;
        DrawState best_state;
    };
    bool collect_runs(const Frame& frame);
    void draw_ordered(const Frame& frame);
    void try_orders(const Frame& frame, OrderSearch& search, int depth);
    void draw_run(const Frame& frame, const Run& run);
    std::size_t cursor_move_cost(const Frame& frame) const;
    DrawState draw_state() const { return {pen_, pen_reversed_, pen_known_, at_}; }
    void set_draw_state(const DrawState& s);
    // The changed cells in `only` style (null: any), leaving out those in
    // `skip` style (null: none).
    void draw_pass(const Frame& frame, const Style* only, const Style* skip);
    void reach(const Frame& frame, int row, int col);
    std::size_t gap_cost(const Frame& frame, int row, int col);
    void put_cell(const Frame& frame, int row, int col);
    // Appends the switch from the pen (null: unknown) to `to`; returns
    // whether reverse video is on after it.
    bool append_pen(std::string& out, const Style* from, bool from_reversed, const Style& to);
    // The bytes of that switch; `reversed` becomes the state after it.
    std::size_t sgr_cost(const Style* from, bool& reversed, const Style& to);
    void set_palette(const Frame& frame);
    void hide_cursor(const Frame& frame);
    void show_cursor(const Frame& frame);

    ColourMode mode_;
    bool synchronized_;
    bool linux_console_;
    PaletteControl palette_control_ = PaletteControl::none;
    std::optional<std::array<video::Rgb, 16>> palette_set_;  // what the terminal's palette holds

    // What the terminal shows.
    bool drawn_ = false;
    // The cells, as Frame::cells holds them, of a frame of this size.
    std::vector<std::uint8_t> shown_;
    int shown_columns_ = video::kColumns, shown_rows_ = video::kRows;
    // By row, sized with the frame.
    std::vector<std::uint8_t> unknown_rows_;  // scrolled in: blank in some colour
    std::vector<std::uint8_t> stale_rows_;    // bytes not the frame's: copied once drawn
    Styles shown_styles_{};
    Style pen_;                  // the colours cells are drawn in
    bool pen_reversed_ = false;  // as the terminal's colours under reverse video
    bool pen_known_ = false;
    bool pen_reset_ = false;  // unknown, but just reset to plain attributes
    Position at_;
    Styles styles_{};  // of the frame being drawn
    struct StylesKey {
        std::array<video::Rgb, 16> colours{};
        bool blink = true;
        ColourMode mode = ColourMode::truecolor;
        bool operator==(const StylesKey&) const = default;
    };
    StylesKey styles_key_;                 // what styles_ were made from
    bool same_styles_ = false;             // as the shown ones
    std::vector<std::uint8_t> same_rows_;  // rows of the frame that look as shown
    std::vector<int> row_costs_;           // of diffing each row in place
    std::vector<int> cost_sums_;           // prefix sums of row_costs_
    std::vector<int> full_costs_;          // of drawing each row in full, once needed
    std::optional<bool> cursor_shown_;
    std::optional<bool> cursor_block_;

    std::array<Run, kMaxOrderedRuns> runs_{};
    int run_count_ = 0;

    std::string out_;
    std::string scratch_, plain_, swapped_, best_runs_;
};

}  // namespace platform::host
