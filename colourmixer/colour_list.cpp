#include "colourmixer/colour_list.h"

#include <algorithm>
#include <string_view>

#include "fullscreen/direct_access.h"
#include "fullscreen/io_record.h"
#include "fullscreen/screen_service.h"

namespace qelmix {
namespace {

using fullscreen::Byte;

constexpr std::string_view kListName = "RGB.TXT ";
constexpr int kRecordLength = 80;
constexpr int kOpenForReading = 0 * 10 + 1;  // type 0 (text), access 1 (read)
constexpr std::int16_t kLineCut = -1;        // a read that dropped the end of a long line
constexpr int kShownName = 20;
constexpr int kMaxValue = 255;
constexpr int kWindowFirstColumn = 15, kWindowLastColumn = 74;

// Empty lines and comments (the X11 lists' lines that start with "!") hold
// no entry and are passed over.
bool is_skipped_line(fullscreen::CBuf line, int length) {
    const auto end = line.begin() + length;
    const auto first =
        std::find_if(line.begin(), end, [](Byte b) { return b != ' ' && b != '\t'; });
    return first == end || *first == '!';
}

// The next number of the line from `pos` on, between blanks; `pos` moves
// past it. Nothing when it is missing, malformed or outside 0 to 255.
std::optional<int> next_value(fullscreen::CBuf line, int length, int& pos) {
    const int skip =
        fullscreen::field_skip_char(line, pos, static_cast<std::int16_t>(length - pos), ' ');
    if (skip == 0) return std::nullopt;
    const int start = pos + skip - 1;
    const int blank =
        fullscreen::field_find_char(line, start, static_cast<std::int16_t>(length - start), ' ');
    const int end = blank == 0 ? length : start + blank - 1;
    const fullscreen::LongResult r =
        fullscreen::field_to_long(line, start, static_cast<std::int16_t>(end - start));
    pos = end;
    if (r.status != fullscreen::kConvOk || r.value < 0 || r.value > kMaxValue) return std::nullopt;
    return static_cast<int>(r.value);
}

class ListView {
  public:
    explicit ListView(const fullscreen::IoRecord& io) : io_(io) {
        for (int p = 0; p < kTableRows; ++p) entries_[p] = kFirstTableEntry + p;
    }

    void run() {
        show_help(Help::list);
        show_marker(table_row(selected_));
        fill();
        for (;;) {
            switch (read_command()) {
                case Command::up:
                    up();
                    break;
                case Command::down:
                    down();
                    break;
                case Command::quit:
                    fullscreen::da_close(io_);
                    leave_table(selected_);
                    return;
                default:
                    break;
            }
        }
    }

  private:
    void move_marker(int step) {
        clear_marker(table_row(selected_));
        selected_ += step;
        show_marker(table_row(selected_));
    }

    // The window moves by entries: a scroll shows the entry before the
    // first one shown or after the last, past empty and comment lines, and
    // does nothing where there is none.
    void up() {
        if (selected_ > 0) {
            move_marker(-1);
            return;
        }
        int line = line_[0] - 1;
        if (line < 1) return;
        const std::optional<ListEntry> entry = find_entry(line, -1);
        if (!entry) return;
        // Each row keeps its palette entry as the rows move down.
        std::rotate(entries_.rbegin(), entries_.rbegin() + 1, entries_.rend());
        std::rotate(line_.rbegin(), line_.rbegin() + 1, line_.rend());
        scroll_rows(-1);
        show_entry(0, *entry, line);
    }

    void down() {
        if (selected_ < kTableRows - 1) {
            move_marker(1);
            return;
        }
        if (line_[kTableRows - 1] == 0) return;
        int line = line_[kTableRows - 1] + 1;
        const std::optional<ListEntry> entry = find_entry(line, 1);
        if (!entry) return;
        std::rotate(entries_.begin(), entries_.begin() + 1, entries_.end());
        std::rotate(line_.begin(), line_.begin() + 1, line_.end());
        scroll_rows(1);
        show_entry(kTableRows - 1, *entry, line);
    }

    static void scroll_rows(int lines) {
        fullscreen::set_window_columns(kWindowFirstColumn, kWindowLastColumn);
        fullscreen::scroll(table_row(0), table_row(kTableRows - 1), lines);
    }

    // Fills the positions from the first entry on; the first malformed line
    // or the end of the file ends the reading and leaves the remaining
    // positions as they are.
    void fill() {
        int line = 1;
        for (int p = 0; p < kTableRows; ++p, ++line) {
            const std::optional<ListEntry> entry = find_entry(line, 1);
            if (!entry) return;
            show_entry(p, *entry, line);
        }
    }

    // The entry on file line `line` or, past empty and comment lines, the
    // next one in the direction `step`; `line` becomes the line it is on.
    // Nothing at either end of the file, at a malformed line or when a read
    // fails.
    std::optional<ListEntry> find_entry(int& line, int step) {
        std::array<Byte, kRecordLength> buffer;
        bool positioned = false;
        for (; line >= 1; line += step) {
            if (!positioned) {
                io_.status = static_cast<std::int16_t>(line);
                fullscreen::da_seek(io_);
                if (io_.status != 0) return std::nullopt;
            }
            positioned = step > 0;  // reading on goes to the next line
            fullscreen::da_read(io_, buffer);
            if (io_.status != 0 && io_.status != kLineCut) return std::nullopt;
            const int length = std::clamp<int>(io_.length, 0, kRecordLength);
            if (is_skipped_line(buffer, length)) continue;
            return parse_entry(buffer, length);
        }
        return std::nullopt;
    }

    void show_entry(int position, const ListEntry& entry, int line) {
        line_[position] = line;
        const int row = table_row(position);
        load_palette(entries_[position], entry.colour);
        repeat_char(row, kTableTextColumn, ' ', kTableTextWidth);
        show_hex(row, kTableHexColumn, entry.colour);
        write_text(row, kTableTextColumn, entry.name, kShownName);
        draw_swatch(position, entries_[position]);
    }

    fullscreen::IoRecord io_;
    int selected_ = 0;                       // position 0 to 7
    std::array<int, kTableRows> entries_{};  // palette entries
    std::array<int, kTableRows> line_{};     // the file line each position shows, 0 for none
};

}  // namespace

std::optional<ListEntry> parse_entry(fullscreen::Buf line, int length) {
    length = std::clamp(length, 0, static_cast<int>(line.size()));
    std::replace(line.begin(), line.begin() + length, Byte{'\t'}, Byte{' '});
    int values[kComponents] = {};
    int pos = 0;
    for (int& value : values) {
        const std::optional<int> v = next_value(line, length, pos);
        if (!v) return std::nullopt;
        value = *v;
    }
    const int skip =
        fullscreen::field_skip_char(line, pos, static_cast<std::int16_t>(length - pos), ' ');
    if (skip == 0) return std::nullopt;
    const int name = pos + skip - 1;
    ListEntry entry;
    // The file gives red, green, blue in 8 bits; the DAC takes 6.
    entry.colour[kRed] = values[0] / 4;
    entry.colour[kGreen] = values[1] / 4;
    entry.colour[kBlue] = values[2] / 4;
    fullscreen::field_move_padded(entry.name, 0, kNameSize, line, name,
                                  static_cast<std::int16_t>(length - name), ' ');
    return entry;
}

void list_view() {
    fullscreen::IoRecord io;
    io.status = kOpenForReading;
    io.length = kRecordLength;
    fullscreen::da_open(io, fullscreen::as_bytes(kListName));
    if (io.status < 0) return;
    ListView(io).run();
}

}  // namespace qelmix
