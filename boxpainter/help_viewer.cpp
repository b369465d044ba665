#include "boxpainter/help_viewer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "boxpainter/command_reader.h"
#include "boxpainter/editor_state.h"
#include "fullscreen/dos_services.h"
#include "fullscreen/screen_service.h"
#include "fullscreen/text_file.h"

namespace qel {
namespace {

using fullscreen::Byte;

constexpr int kHelpPage = 2;  // the display page the help is shown on
constexpr int kPageLines = 25;
constexpr int kLineWidth = 80;
constexpr std::string_view kHelpName = "QEL.HLP  ";

// Kept for the whole run: path_length doubles as the mark that load() has run, and lines is the
// limit at which paging stops.
struct Help {
    std::array<Byte, 160> path{};
    int path_length = 0;  // 0 until the first call of the run
    int lines = 0;
};

Help& help() {
    static Help h;
    return h;
}

// Pads the text with blanks to the full 80 columns, so whatever stood in the row is overwritten;
// longer text is cut.
void write_line(int row, int pair, fullscreen::CBuf text) {
    std::array<Byte, kLineWidth> line;
    line.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), line.size()), line.begin());
    fullscreen::cursor_to(row, 1);
    use_pair(pair);
    fullscreen::write_field(line, 0, kLineWidth);
}

// Reads the help file into HLP; false when it cannot be opened.
bool load() {
    Help& h = help();
    h.path.fill(' ');
    const int dir = std::max(0, fullscreen::program_dir(h.path));
    const int room = static_cast<int>(h.path.size()) - dir;
    fullscreen::field_move(h.path, dir, fullscreen::as_bytes(kHelpName), 0,
                           static_cast<std::int16_t>(std::min<int>(room, kHelpName.size())));
    // Counts QEL.HLP without its two trailing blanks: a directory of 10 characters gives 17.
    // show_error prints just this much of the path.
    h.path_length = dir + 7;
    std::array<Byte, 160> name = h.path;  // text_open upper-cases its name in place
    fullscreen::IoRecord io;
    // The status field carries the request in, file type in the tens and access in the units, and
    // the result out.
    io.status = fullscreen::kTypeText * 10 + fullscreen::kAccessRead;
    io.length = kLineWidth;
    fullscreen::text_open(io, name);
    if (io.status != fullscreen::kFileOk) return false;
    RecordList& hlp = program().hlp;
    std::array<Byte, kLineWidth> line;
    for (;;) {
        line.fill(' ');
        // Set again for each read, because text_read leaves the length of the line it read here.
        io.length = kLineWidth;
        fullscreen::text_read(io, line);
        // End of file, a read error or a line longer than 80 ends the help.
        if (io.status != fullscreen::kFileOk) break;
        hlp.status = 0;
        hlp.length = io.length;
        list_write(hlp, line);
        if (hlp.status != kListOk) break;
    }
    fullscreen::text_close(io);
    h.lines = hlp.count;
    return true;
}

// Waits for a key; mouse events do not count.
void wait_for_key() {
    fullscreen::read_input_byte();
}

int screen_rows() {
    return fullscreen::screen_state().rows;
}

// The screen row of line k (0-based) of a page: the page from the top. On
// a screen of fewer rows than a page its last line, the page's keys,
// stands on the last row and the lines that do not fit before it are left
// out.
int row_of_page_line(int k) {
    const int rows = screen_rows();
    if (rows >= kPageLines || k < rows - 1) return k + 1;
    return k == kPageLines - 1 ? rows : 0;
}

class Viewer {
  public:
    // Shows lines from `first` on; the bell when the page is short, unless
    // it is only drawn again.
    void show_page(int first, bool bell = true) {
        RecordList& hlp = program().hlp;
        first_ = first;
        next_ = first;
        hlp.status = static_cast<std::int16_t>(first);
        list_seek(hlp);
        int k = 0;
        std::array<Byte, 256> line;
        while (k < kPageLines && next_ <= help().lines) {
            line.fill(' ');
            hlp.status = static_cast<std::int16_t>(next_);
            list_read(hlp, line);
            if (hlp.status != kListOk) break;
            if (const int row = row_of_page_line(k); row > 0)
                write_line(row, kPairText, fullscreen::CBuf(line).first(kLineWidth));
            ++k;
            ++next_;
        }
        if (bell && k < kPageLines - 1) fullscreen::beep();
        park();
    }
    void show_again() {
        fullscreen::clear_screen();
        show_page(first_, false);
    }

    void run() {
        for (;;) {
            switch (read_command()) {
                case Command::escape:
                case Command::quit:
                    return;
                case Command::step_up:
                case Command::page_up:
                    if (first_ > 1) {
                        show_page(std::max(1, first_ - kPageLines));
                    } else {
                        refuse();
                    }
                    break;
                case Command::step_down:
                case Command::page_down:
                case Command::enter:
                case Command::click:
                case Command::double_click:
                    if (next_ <= help().lines) {
                        show_page(next_);
                    } else {
                        refuse();
                    }
                    break;
                default:
                    refuse();
                    break;
            }
        }
    }

  private:
    void park() {
        fullscreen::cursor_to(screen_rows() - 1, 1);
        use_pair(kPairText);
    }
    void refuse() {
        fullscreen::beep();
        wait_for_key();
    }

    int first_ = 1;
    int next_ = 1;
};

void show_error() {
    const Help& h = help();
    fullscreen::clear_screen();
    write_line(1, kPairName, fullscreen::as_bytes("Cannot open help file:"));
    write_line(2, kPairName,
               fullscreen::CBuf(h.path).first(static_cast<std::size_t>(h.path_length)));
    write_line(3, kPairName, fullscreen::as_bytes("Press any key to continue..."));
    fullscreen::beep();
    read_command();
}

}  // namespace

void show_help(int page) {
    const auto [row, col, type] = fullscreen::cursor_position();
    std::int16_t previous = 0;
    const bool first_call = help().path_length == 0;
    const bool loaded = !first_call || load();
    fullscreen::set_page(kHelpPage, previous);
    fullscreen::set_cursor_type(fullscreen::CursorType::hidden);
    Viewer viewer;
    // The screen below is on another page: it is drawn for the new size
    // once the help is left.
    bool resized = false;
    const fullscreen::ResizeHandler on_resize([&] {
        resized = true;
        if (loaded) viewer.show_again();
    });
    if (!loaded) {
        show_error();
    } else {
        viewer.show_page(std::max(1, kPageLines * page - (kPageLines - 1)));
        viewer.run();
    }
    std::int16_t ignored = 0;
    fullscreen::set_page(previous, ignored);
    fullscreen::set_cursor(row, col, type);
    use_pair(kPairText);
    if (resized) on_resize.draw_below();
}

}  // namespace qel
