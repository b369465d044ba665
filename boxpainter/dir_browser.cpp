/*
 * Lists the folders and matching files of the current directory in a scrolling grid and takes
 * names typed in by hand. build_dir_list fills the RecordList; browse runs a Browser over it until
 * a choice, a typed name or a quit gives the next program state, handed back in dir.status. The
 * list remembers the selection as an entry number, while drawing and moving use grid positions, so
 * entry_position and position_entry convert at each crossing. Names and folders chosen are left in
 * the ProgramState. name_prompt draws the frames round a typed name, and name_entry repeats the
 * editing until the text is acceptable.
 */
#include "boxpainter/dir_browser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "boxpainter/command_reader.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/field_editor.h"
#include "boxpainter/help_viewer.h"
#include "fullscreen/dos_services.h"
#include "fullscreen/screen_service.h"
#include "fullscreen/text_file.h"
#include "platform/cp437.h"

namespace qel {
namespace {

using fullscreen::Byte;

using platform::cp437::kBlank;
// Of the 16 columns of a cell, the name gets 12; the other 4 are a gap, which follow_pointer does
// not count as part of an entry.
constexpr int kNameCells = 12;
constexpr int kCellWidth = 16;
constexpr int kFirstRow = 2;

// The grid fills the window: the rows between the title and the key help
// (23 at 80x25), as many cells of 16 columns as the screen holds (5).
int grid_rows() {
    // Row 1 holds the directory and title and the last row the key help. A tiny screen still
    // counts as one grid row, so divisions and clamps built on the grid have something to work
    // with.
    return std::max(1, fullscreen::screen_state().rows - 2);
}
int shown() {
    return grid_rows() * grid_columns();  // 115 positions in view at 80x25
}
// One row less than the view, so a page keeps one old row in sight: 22 * 5 = 110 positions at
// 80x25. It is also the distance from the top row of the view to its bottom row, which is why
// row_start(x) - page_step() puts x in the bottom row.
int page_step() {
    return (grid_rows() - 1) * grid_columns();
}
// With "Dir=" in front the text is at most 46 characters, from column 3 to 48, which ends before
// the title at column 51.
constexpr int kMaxPathShown = 42;

// Code page 437: 0x10 ►, 0x11 ◄, 0xC4 ─, 0xD9 ┘.
constexpr std::string_view kKeyHelp =
    "F1=Help  \x11\xC4\xD9=Select  L=Lib*  O=Open  PgUp/PgDn/^Home/^End=Scroll       F3=Quit";
constexpr std::string_view kOpenPrompt = " Open file, filename\x10 ";
constexpr std::string_view kDirPrompt = " Directory,  select  \x10 ";
constexpr std::string_view kTitle = "Tamsolt's little Box Painter";
// Padded to the same length as kNotFound; both are written at the same place in the window, so
// either one covers the other completely.
constexpr std::string_view kBlankName = "Filename blank?        ";
constexpr std::string_view kNotFound = "File not found!        ";

using Entry = std::array<Byte, kDirListWidth>;

// The DIR list keeps the grid position of the top left cell in the owner
// word that file lists use for their window's first line.
std::int16_t& first_shown(RecordList& dir) {
    return dir.view.top_line;
}

// The first position of the row that holds `position`: with 5 columns, 7 gives 6 / 5 * 5 + 1 = 6.
// first_shown must be such a row start, or row_of and draw_row would disagree about where a row
// begins.
int row_start(int position) {
    return (position - 1) / grid_columns() * grid_columns() + 1;
}

// Text past 80 characters is cut, since it goes through a fixed buffer. The colour pair stays in
// force afterwards, so callers that need another one set it again.
void write_at(int row, int col, int pair, fullscreen::CBuf text) {
    if (col > fullscreen::screen_state().columns) return;  // past a narrow screen's edge
    std::array<Byte, 80> buf;
    buf.fill(kBlank);
    const auto n = std::min(text.size(), buf.size());
    std::copy_n(text.begin(), n, buf.begin());
    fullscreen::cursor_to(row, col);
    use_pair(pair);
    fullscreen::write_field(buf, 0, static_cast<int>(n));
}

// Covers at least 80 columns, and the whole width of a wider screen, so nothing of the previous
// contents stays at the right edge.
void blank_row(int row, int pair) {
    std::array<Byte, 1> blank{kBlank};
    fullscreen::cursor_to(row, 1);
    use_pair(pair);
    fullscreen::write_repeated(blank, 0, std::max(80, fullscreen::screen_state().columns));
}

bool is_blank(fullscreen::CBuf field) {
    return std::all_of(field.begin(), field.end(), [](Byte b) { return b == kBlank; });
}

// The 1-based place of the last byte that is not a blank, so it is also the length of the text; 0
// for a blank field.
int last_non_blank(fullscreen::CBuf field) {
    for (int i = static_cast<int>(field.size()); i >= 1; --i) {
        if (field[static_cast<std::size_t>(i - 1)] != kBlank) return i;
    }
    return 0;
}

// Reads record n of the DIR list into a blank-padded entry; its length.
int read_entry(RecordList& dir, int n, Entry& entry) {
    // The list's status word carries the record number into list_read and the outcome back, so it
    // has to be set again before every read. A failed read counts as length 0.
    entry.fill(kBlank);
    dir.status = static_cast<std::int16_t>(n);
    list_read(dir, entry);
    return dir.status == kListOk ? dir.length : 0;
}

// A DIR entry before it goes into the list.
struct Name {
    std::array<Byte, kFileNameSize> bytes;
    int length = 0;
};

// Entries order as their texts padded with blanks, byte by byte unsigned.
int compare_names(const Name& a, const Name& b) {
    // Padding makes trailing blanks irrelevant: "AB" and "AB " compare equal, and a shorter name
    // is weighed as if blanks followed it.
    return fullscreen::field_compare_padded(a.bytes, 0, static_cast<std::int16_t>(a.length),
                                            b.bytes, 0, static_cast<std::int16_t>(b.length),
                                            kBlank);
}

// Holds the state of one browsing session over a list owned by the caller. The selection and the
// first visible position live in the list itself, not here, so they outlast the session.
class Browser {
  public:
    explicit Browser(RecordList& dir)
        : p_(program()),
          dir_(dir),
          count_(std::max<int>(dir.count, 1)),
          order_(editor().dir_setting == kRowOrder ? kRowOrder : kColumnOrder) {}

    std::int16_t run() {
        // 0 stands for a list without a selection yet. A list that has one opens where it was
        // left, after both values are brought back into range, as the number of entries or columns
        // may differ now.
        if (dir_.selected == 0) {
            dir_.selected = 1;
            first_shown(dir_) = 1;
        }
        dir_.selected = static_cast<std::int16_t>(std::clamp<int>(dir_.selected, 1, count_));
        // Rounded down to a row start and held at or above the last row's start, so the view
        // begins on a row that has entries.
        first_shown(dir_) = static_cast<std::int16_t>(
            std::clamp<int>(row_start(std::max<int>(first_shown(dir_), 1)), 1, row_start(count_)));
        const std::int16_t saved_type = fullscreen::set_cursor_type(fullscreen::CursorType::hidden);
        shown_type_ = saved_type > 0 ? saved_type : 3;
        const std::int16_t result = loop();
        fullscreen::set_cursor_type(shown_type_);
        use_pair(kPairText);
        return result;
    }

  private:
    int selected_position() { return entry_position(dir_.selected, count_, order_); }

    // Runs until a key yields a program state. The resize handler is registered after the first
    // drawing and goes away with this function, so it cannot draw for a browser that has ended.
    std::int16_t loop() {
        draw_screen();
        const fullscreen::ResizeHandler on_resize([this] { draw_for_new_size(); });
        for (;;) {
            const Command c = read_command();
            // A mouse path step is dealt with before the command is looked at; otherwise the
            // command that came with it would move the selection a second time.
            if (editor().mouse_path.stepped) {
                follow_pointer();
                continue;
            }
            switch (c) {
                case Command::step_up:
                    move(-grid_columns());
                    break;
                case Command::step_down:
                    move(grid_columns());
                    break;
                case Command::step_right:
                case Command::next_corner:
                    move(1);
                    break;
                case Command::step_left:
                case Command::previous_corner:
                    move(-1);
                    break;
                case Command::page_down:
                    move(page_step());
                    break;
                case Command::page_up:
                    move(-page_step());
                    break;
                case Command::file_start:
                    move(1 - selected_position());
                    break;
                case Command::file_end:
                    // Goes to the last grid position, not the last name. In column order the two
                    // can differ: with 12 entries in 5 columns, position 12 is the third row of
                    // column 2, which is entry 6.
                    move(count_ - selected_position());
                    break;
                case Command::enter:
                case Command::click:
                case Command::double_click:
                    // Takes the entry selected at this moment; a click does not look up the
                    // pointer's cell here, since that is the work of follow_pointer.
                    return select();
                case Command::open_file:
                case Command::choose_dir:
                    // A nonzero state leaves the browser. With 0 the prompt was given up or
                    // refused, and its frames still lie over the grid, so the whole screen is
                    // drawn again.
                    if (std::int16_t result = prompt(c == Command::open_file)) return result;
                    draw_screen();
                    break;
                case Command::help:
                    show_help(2);
                    park_cursor();
                    break;
                case Command::escape:
                case Command::quit:
                    return kStateClose;
                default:
                    break;
            }
        }
    }

    // Screen row and column of a grid position in view.
    int row_of(int position) { return kFirstRow + (position - first_shown(dir_)) / grid_columns(); }
    // With 5 columns, position 7 lies in the second cell: 2 + 6 % 5 * 16 = column 18.
    int col_of(int position) { return 2 + (position - 1) % grid_columns() * kCellWidth; }
    bool in_view(int position) {
        return position >= first_shown(dir_) && position < first_shown(dir_) + shown();
    }

    void draw_cell(int position) {
        // Positions outside the list or the view are passed over, so draw_row may ask for a full
        // row when the last one is short, and move_to for a cell that has just scrolled away.
        if (position < 1 || position > count_ || !in_view(position)) return;
        Entry entry;
        read_entry(dir_, position_entry(position, count_, order_), entry);
        const bool selected = position == selected_position();
        // Only 12 cells are shown. A folder's mark takes the first of them, which leaves 11 for
        // its name.
        write_at(row_of(position), col_of(position), selected ? kPairMessage : kPairText,
                 fullscreen::CBuf(entry).first(kNameCells));
    }

    void draw_row(int screen_row) {
        blank_row(screen_row, kPairText);
        const int first = first_shown(dir_) + (screen_row - kFirstRow) * grid_columns();
        for (int j = 0; j < grid_columns(); ++j) draw_cell(first + j);
    }

    void draw_grid() {
        for (int r = 0; r < grid_rows(); ++r) draw_row(kFirstRow + r);
        park_cursor();
    }

    // The grid of the new size, the selected entry in view.
    void draw_for_new_size() {
        // The column count may have changed, so the selected entry's position is worked out anew
        // and the old first position is rounded to a row start of the new grid. If the selection
        // falls outside, its row becomes the top or the bottom one: position 200 at 5 by 23 gives
        // 196 - 110 = 86, a view of 86 to 200.
        const int position = selected_position();
        int f = row_start(std::max<int>(first_shown(dir_), 1));
        if (position < f) f = row_start(position);
        if (position >= f + shown()) f = row_start(position) - page_step();
        first_shown(dir_) = static_cast<std::int16_t>(std::clamp(f, 1, row_start(count_)));
        draw_screen();
    }

    void draw_screen() {
        blank_row(1, kPairTitle);
        write_at(1, 3, kPairName, dir_line());
        write_at(1, 51, kPairTitle, fullscreen::as_bytes(kTitle));
        const int keys_row = fullscreen::screen_state().rows;
        blank_row(keys_row, kPairTitle);
        write_at(keys_row, 2, kPairTitle, fullscreen::as_bytes(kKeyHelp));
        draw_grid();
    }

    // "Dir=" and the directory with the pattern, its middle cut when long.
    std::array<Byte, 80> dir_line_text_{};
    // The result points into dir_line_text_, a member so that it outlives the call; the next call
    // overwrites it.
    fullscreen::CBuf dir_line() {
        std::array<Byte, 256> path;
        path.fill(kBlank);
        std::array<Byte, 1> none{kBlank};
        const int n = std::max(
            0, fullscreen::path_compose(path, none, p_.arg_dir.bytes, p_.list_pattern.bytes, none) -
                   1);
        auto& out = dir_line_text_;
        out.fill(kBlank);
        std::memcpy(out.data(), "Dir=", 4);
        int len = 4;
        // A long path keeps its first two characters and its last 39 with '~' between, 42 in all.
        // Of a 50 character path, characters 3 to 11 drop out.
        if (n > kMaxPathShown) {
            out[4] = path[0];
            out[5] = path[1];
            out[6] = '~';
            std::memcpy(out.data() + 7, path.data() + n - 39, 39);
            len = 7 + 39;
        } else {
            std::memcpy(out.data() + 4, path.data(), static_cast<std::size_t>(n));
            len += n;
        }
        return fullscreen::CBuf(out).first(static_cast<std::size_t>(len));
    }

    // The hidden cursor waits on the selected name, where a mouse path starts.
    void park_cursor() {
        const int position = selected_position();
        if (in_view(position)) fullscreen::cursor_to(row_of(position), col_of(position));
        use_pair(kPairText);
    }

    // The target is held within the list, but the step goes on unclamped, because move_to uses its
    // size to decide how far to scroll.
    void move(int step) { move_to(std::clamp(selected_position() + step, 1, count_), step); }

    // Selects the entry at `target` and redraws as little as it can: two cells when the view
    // stays, one new row when it moves by a row, otherwise the whole grid. `target` must lie in 1
    // to count_.
    void move_to(int target, int step) {
        const int old = selected_position();
        const int f = first_shown(dir_);
        int nf = f;
        // The step rounded up to whole rows, at least one: 1 gives 5 and 110 stays 110 with 5
        // columns. So a step past the edge scrolls one row, and a page step a page.
        const int amount = std::max(grid_columns(), (std::abs(step) + grid_columns() - 1) /
                                                        grid_columns() * grid_columns());
        if (target < f) {
            nf = std::max(1, f - amount);
            if (target < nf) nf = row_start(target);
        } else if (target >= f + shown()) {
            // The view never shows rows past the last one.
            nf = std::min(f + amount, std::max(1, row_start(count_) - page_step()));
            if (target >= nf + shown()) nf = row_start(target) - page_step();
        }
        // Set before any drawing, because draw_cell picks the colour by comparing with the
        // selection. Drawing the old position afterwards therefore removes its highlight.
        dir_.selected = static_cast<std::int16_t>(position_entry(target, count_, order_));
        if (nf == f) {
            draw_cell(old);
            draw_cell(target);
        } else if (std::abs(nf - f) == grid_columns()) {
            // The new first position has to be in place before draw_row, which works out from it
            // which entries belong in the row the scroll uncovered. At 5 by 23, moving from
            // position 115 to 116 turns a first position of 1 into 6.
            first_shown(dir_) = static_cast<std::int16_t>(nf);
            const bool forward = nf > f;
            fullscreen::scroll(kFirstRow, kFirstRow + grid_rows() - 1, forward ? 1 : -1);
            draw_row(forward ? kFirstRow + grid_rows() - 1 : kFirstRow);
            draw_cell(old);
            draw_cell(target);
        } else {
            first_shown(dir_) = static_cast<std::int16_t>(nf);
            draw_grid();
            return;
        }
        park_cursor();
    }

    // A step of the mouse path: the pointer's cell selects its entry.
    void follow_pointer() {
        const MousePath& m = editor().mouse_path;
        fullscreen::cursor_to(m.row, m.col);
        const int r = m.row - kFirstRow;
        const int offset = m.col - 2;
        // Steps over the title, the key help, the left margin or a gap change nothing. Column 30
        // has offset 28, and 28 % 16 = 12 is the first gap column; column 34 has offset 32 and
        // starts the third cell.
        if (r < 0 || r >= grid_rows() || offset < 0 || offset % kCellWidth >= kNameCells) return;
        const int j = offset / kCellWidth;
        if (j >= grid_columns()) return;
        const int position = first_shown(dir_) + r * grid_columns() + j;
        if (position > count_ || position == selected_position()) return;
        move_to(position, position - selected_position());
        // move_to parks the cursor on the selected name, so it is put back under the pointer.
        fullscreen::cursor_to(m.row, m.col);
    }

    // Hands the selected entry to the program as a text file of width 256. The entry is copied as
    // listed, so a folder keeps its mark byte in front of the name, which tells it from a file.
    std::int16_t select() {
        p_.file_kind = kTextFile;
        p_.file_width = 256;
        Entry entry;
        const int len = read_entry(dir_, dir_.selected, entry);
        p_.file_name.bytes.fill(kBlank);
        std::memcpy(p_.file_name.bytes.data(), entry.data(), kFileNameSize);
        p_.file_name.length = static_cast<std::int16_t>(std::min(len, kFileNameSize));
        return kStateOpen;
    }

    // The open (O) and directory (L) prompts; 0 when browsing goes on.
    std::int16_t prompt(bool open) {
        std::array<Byte, 17> field;
        field.fill(kBlank);
        int width = 17;
        if (!open) {
            // The directory prompt starts with the current pattern, 12 characters wide; the open
            // prompt starts blank with 17.
            width = 12;
            std::memcpy(field.data(), p_.list_pattern.bytes.data(), 12);
        }
        const fullscreen::CBuf text = fullscreen::as_bytes(open ? kOpenPrompt : kDirPrompt);
        // The grid hides the cursor; a prompt shows where typing goes.
        fullscreen::set_cursor_type(shown_type_);
        const std::int16_t key =
            name_prompt(2, 1, text, fullscreen::Buf(field).first(static_cast<std::size_t>(width)),
                        width, kNameUpperCase | kNameFile);
        fullscreen::set_cursor_type(fullscreen::CursorType::hidden);
        // Esc gives 0, and a field left blank gives length 0 just below; both return to browsing
        // with the program state untouched.
        if (key == 0) return 0;
        const fullscreen::Buf typed = fullscreen::Buf(field).first(static_cast<std::size_t>(width));
        std::int16_t length = fullscreen::field_name_length(typed);
        if (length <= 0) return 0;
        if (open) {
            parse_option(p_, typed, length);
        } else {
            p_.file_kind = kTextFile;
            p_.file_width = 256;
        }
        if (length <= 0) return 0;
        if (!enter_typed_folder(typed, length)) {
            fullscreen::beep();
            return 0;
        }
        std::int16_t state = 0;
        analyse_name(p_, state);
        return state;
    }

    // A typed text that names a folder ("SUB", "..", "C:\X\*.TXT") changes
    // to it and leaves the name part in file_name; false when the folder
    // does not exist.
    bool enter_typed_folder(fullscreen::Buf typed, int length) {
        // The 1-based place of the last backslash, 0 without one. What comes before it is the
        // folder, what follows is the name: "SUB\*.TXT" gives 4, folder "SUB" and name "*.TXT".
        int slash = 0;
        for (int i = length; i >= 1; --i) {
            if (typed[static_cast<std::size_t>(i - 1)] == '\\') {
                slash = i;
                break;
            }
        }
        const bool wild =
            fullscreen::field_first_wildcard(typed, 0, static_cast<std::int16_t>(length)) > 0;
        std::array<Byte, 20> folder;
        folder.fill(kBlank);
        fullscreen::IoRecord io;
        if (slash > 0) {
            std::memcpy(folder.data(), typed.data(), static_cast<std::size_t>(slash));
            // "X\" names X, a lone "\" (or "C:\") the root.
            if (slash > 1 && typed[static_cast<std::size_t>(slash - 2)] != ':') {
                folder[static_cast<std::size_t>(slash - 1)] = kBlank;
            }
            if (folder[1] == ':') fullscreen::drive_select(io, folder);
            fullscreen::dir_change(io, folder);
            if (io.status != 0) return false;
        } else if (!wild && fullscreen::field_find_char(typed, 0, static_cast<std::int16_t>(length),
                                                        ':') == 0) {
            std::memcpy(folder.data(), typed.data(),
                        static_cast<std::size_t>(std::min<int>(length, folder.size() - 1)));
            // A plain word is tried as a folder first. When the change fails it is taken for a
            // file name, which is no error, so the result is still true.
            fullscreen::dir_change(io, folder);
            if (io.status != 0) {
                set_file_name(typed, length);
                return true;
            }
            // The whole text was the folder, so the name part that is cut off below comes out
            // empty.
            slash = length;
        } else {
            set_file_name(typed, length);
            return true;
        }
        // The directory is read back from the system rather than copied from the typed text, which
        // may be relative, like "..". The list is closed because it shows the entries of the
        // folder just left.
        take_current_dir(p_.arg_dir);
        list_close(dir_);
        set_file_name(typed.subspan(static_cast<std::size_t>(slash)), length - slash);
        return true;
    }

    void set_file_name(fullscreen::CBuf text, int length) {
        // At least one blank stays behind the name, which marks its end for code that scans the
        // field.
        length = std::clamp(length, 0, kFileNameSize - 1);
        p_.file_name.bytes.fill(kBlank);
        std::memcpy(p_.file_name.bytes.data(), text.data(), static_cast<std::size_t>(length));
        p_.file_name.length = static_cast<std::int16_t>(length);
    }

    ProgramState& p_;
    RecordList& dir_;
    std::int16_t shown_type_ = 3;  // the cursor type outside the browser
    // At least 1 even for an empty list: std::clamp needs an upper bound no lower than its lower
    // one. Taken once at construction, so the list must keep its entries while the browser runs.
    int count_;
    int order_;
};

}  // namespace

// Collects the names in memory, sorts them, drops duplicates and appends them to the list. The
// pattern applies to files only; folders are listed whatever it says. The pattern is copied first,
// as a closing dot is cut off for matching.
void build_dir_list(RecordList& dir, const TextField<kFileNameSize>& pattern,
                    TextField<kDirFieldSize>& directory) {
    std::array<Byte, kFileNameSize> pat = pattern.bytes;
    int length = std::clamp<int>(pattern.length, 0, kFileNameSize - 1);
    const bool everything =
        length == 0 ||
        (length == 3 && fullscreen::field_compare(pat, 0, fullscreen::as_bytes("*.*"), 0, 3) == 0);
    // "NAME." matches names without an extension only.
    const bool bare = length > 1 && !everything && pat[static_cast<std::size_t>(length - 1)] == '.';
    // "NAME." becomes "NAME" of length 4, and `bare` then turns away every file with a dot in its
    // name.
    if (bare) pat[static_cast<std::size_t>(--length)] = kBlank;

    dir.status = 0;
    dir.length = kDirListWidth;
    list_open(dir);
    fullscreen::IoRecord io;
    if (dir.status == kListOk) {
        std::array<Byte, kFileNameSize + 2> name;
        std::vector<Name> names;
        bool is_dir = false;
        name.fill(kBlank);
        fullscreen::dir_first(io, name, fullscreen::as_bytes("*.* "), is_dir);
        while (io.status == 0) {
            // One byte less than the field holds, which leaves room for the mark put in front of a
            // folder's name.
            const int n = std::min<int>(fullscreen::field_name_length(name), kFileNameSize - 1);
            Name entry;
            entry.bytes.fill(kBlank);
            if (is_dir) {
                entry.bytes[0] = name[0] == '.' && name[1] == '.' ? kParentMark : kFolderMark;
                std::memcpy(entry.bytes.data() + 1, name.data(), static_cast<std::size_t>(n));
                entry.length = n + 1;
                names.push_back(entry);
            } else {
                bool add = everything;
                if (!add) {
                    const bool has_ext =
                        fullscreen::field_find_char(name, 0, static_cast<std::int16_t>(n), '.') > 0;
                    add = !(bare && has_ext) && fullscreen::field_match_pattern(
                                                    name, 0, static_cast<std::int16_t>(n), pat, 0,
                                                    static_cast<std::int16_t>(length)) == 0;
                }
                if (add) {
                    std::memcpy(entry.bytes.data(), name.data(), static_cast<std::size_t>(n));
                    entry.length = n;
                    names.push_back(entry);
                }
            }
            name.fill(kBlank);
            fullscreen::dir_next(io, name, is_dir);
        }
        // Sorted here and appended in order: inserting each entry by a binary
        // search over the chained list walks half the list per probe.
        std::sort(names.begin(), names.end(),
                  [](const Name& a, const Name& b) { return compare_names(a, b) < 0; });
        names.erase(
            std::unique(names.begin(), names.end(),
                        [](const Name& a, const Name& b) { return compare_names(a, b) == 0; }),
            names.end());
        for (const Name& entry : names) {
            // A full list takes no more entries; they could not be shown.
            if (dir.count >= kMaxRecords) break;
            // Status carries the place for the new record in and the outcome back. Count + 1
            // appends, which keeps the sorted order.
            dir.status = static_cast<std::int16_t>(dir.count + 1);
            dir.length = static_cast<std::int16_t>(entry.length);
            list_insert(dir, entry.bytes);
            if (dir.status != kListOk) break;
        }
        // With nothing to list, the pattern itself becomes the only entry, at least one byte long,
        // so the browser still has something to select.
        if (dir.count == 0) {
            dir.status = 1;
            dir.length = std::max<std::int16_t>(pattern.length, 1);
            list_insert(dir, pattern.bytes);
        }
    }
    directory.bytes.fill(kBlank);
    fullscreen::dir_current(io, directory.bytes);
    directory.length = io.length;
}

int grid_columns() {
    // The last cell needs no gap after it, so slightly less than a multiple of 16 will do: 80
    // columns give 82 / 16 = 5 cells, the last name taking columns 66 to 77.
    return std::max(1, (fullscreen::screen_state().columns + 2) / 16);
}

// Turns an entry number into its grid position, counted row by row. In column order the names run
// down each column, and only the first k columns reach the last row. For 12 entries in 5 columns,
// rows = 3 and k = 2: entries 1 to 6 fill two columns of three, and entry 7 heads column 3, so it
// has position 3.
int entry_position(int entry, int count, int order) {
    if (order == kRowOrder || count < 1) return entry;
    const int rows = (count - 1) / grid_columns() + 1;
    const int k = count - grid_columns() * (rows - 1);
    int r, j;
    if (entry <= k * rows) {
        j = (entry - 1) / rows + 1;
        r = (entry - 1) % rows + 1;
    } else {
        // Past the full columns each column is one row shorter. With a single row, k equals count
        // and an entry within the list does not get here, so rows - 1 is not zero as a divisor.
        const int e = entry - k * rows;
        j = k + (e - 1) / (rows - 1) + 1;
        r = (e - 1) % (rows - 1) + 1;
    }
    return (r - 1) * grid_columns() + j;
}

// The inverse of entry_position for the same count, order and screen width; change both together.
// For 12 entries in 5 columns, position 3 is row 1, column 3, past the k = 2 full columns: 2 * 3 +
// 0 + 1 = entry 7.
int position_entry(int position, int count, int order) {
    if (order == kRowOrder || count < 1) return position;
    const int rows = (count - 1) / grid_columns() + 1;
    const int k = count - grid_columns() * (rows - 1);
    const int r = (position - 1) / grid_columns() + 1;
    const int j = (position - 1) % grid_columns() + 1;
    return j <= k ? (j - 1) * rows + r : k * rows + (j - k - 1) * (rows - 1) + r;
}

// Switches the editor to view mode for the session, so that letters arrive as commands, and
// restores the old mode after it. The list's status word then holds the next program state instead
// of a list status.
void browse(RecordList& dir) {
    ViewState& v = view();
    const std::int16_t saved_mode = v.mode;
    v.mode = kModeView;  // letters are commands here
    const std::int16_t result = Browser(dir).run();
    v.mode = saved_mode;
    dir.status = result;
}

// The length of the name a path ends in, up to a blank or an option.
int name_part_length(fullscreen::CBuf text) {
    // Each backslash or colon starts the count again and a slash ends it: "SUB\FILE.TXT/B" gives
    // 8. A text that ends in a backslash gives 0.
    const int end = fullscreen::field_name_length(text);
    int start = 0;
    int length = 0;
    for (int i = 0; i < end; ++i) {
        const Byte c = text[static_cast<std::size_t>(i)];
        if (c == '\\' || c == ':') {
            start = i + 1;
            length = 0;
        } else if (c == '/') {
            break;
        } else {
            length = i - start + 1;
        }
    }
    return length;
}

// Edits the field in place and asks again until the text passes the checks asked for by `flags`.
// Returns the key that ended the editing, or 0 for Esc or a field without width.
std::int16_t name_entry(int row, int col, fullscreen::Buf field, int width, int flags) {
    width = std::min<int>(width, static_cast<int>(field.size()));
    if (width <= 0) return 0;
    const fullscreen::Buf text = field.first(static_cast<std::size_t>(width));
    // Colour pairs are numbered from 1, the array from 0.
    const ColourPair& hl = editor().pairs[kPairMessage - 1];
    for (;;) {
        const std::int16_t key = edit_field(row, col, hl.background, hl.foreground, text, 0, width);
        if (key == kFieldEsc) return 0;
        if ((flags & kNameUpperCase) != 0)
            fullscreen::field_case(text, 0, static_cast<std::int16_t>(width), 2);
        // The blank test comes before the others, as a blank field is a valid answer unless
        // kNameRequired is set.
        if (is_blank(text)) {
            if ((flags & kNameRequired) == 0) return key;
            write_at(editor().win_top + 1, editor().win_left + 8, kPairTitle,
                     fullscreen::as_bytes(kBlankName));
            continue;
        }
        const int colon =
            fullscreen::field_find_char(text, 0, static_cast<std::int16_t>(width), ':');
        if (colon != 0 && (colon != 2 || last_non_blank(text) != 2)) continue;
        // Only the part after the folder is measured, so a long path passes as long as its name
        // fits a file name field with a blank to spare.
        if ((flags & kNameFile) != 0 && name_part_length(text) > kFileNameSize - 1) {
            fullscreen::beep();
            continue;
        }
        return key;
    }
}

std::int16_t name_prompt(int row, int col, fullscreen::CBuf prompt, fullscreen::Buf field,
                         int width, int flags) {
    const int length = static_cast<int>(std::min<std::size_t>(prompt.size(), 76));
    width = std::clamp(width, 1, 78 - length);
    // The field's frame starts right after the prompt's, which is two wider than its text. A 22
    // character prompt at column 1 puts the second frame at column 25 and the typing at 26, on the
    // middle row of the three.
    const int field_col = col + length + 2;
    // Kept as a lambda because the resize handler has to draw the same frames again. It refers to
    // this function's variables, so the handler is declared after them and is gone before they
    // are.
    const auto frames = [&] {
        use_pair(kPairTitle);
        fullscreen::cursor_to(row, col);
        fullscreen::draw_frame(3, length + 2, fullscreen::Frame::double_lines);
        write_at(row + 1, col + 1, kPairTitle, prompt.first(static_cast<std::size_t>(length)));
        use_pair(kPairTitle);
        fullscreen::cursor_to(row, field_col);
        fullscreen::draw_frame(3, width + 2, fullscreen::Frame::double_filled);
    };
    frames();
    // The prompt stays over the screen below it at a resize.
    const fullscreen::ResizeHandler on_resize(frames, fullscreen::ResizeHandler::Over::below);
    return name_entry(row + 1, field_col + 1, field, width, flags);
}

// Tests by opening the file for reading and closing it again at once. Returns 0 when that works;
// otherwise it shows the message and returns the status of the failed open.
std::int16_t check_file_exists() {
    std::array<Byte, 16> name;
    name.fill(kBlank);
    std::memcpy(name.data(), program().name_field.data(), 12);
    fullscreen::IoRecord io;
    // The status word carries the file type and access into text_open and the outcome back, so the
    // request has to be set right before the call.
    io.status = fullscreen::kTypeText * 10 + fullscreen::kAccessRead;
    io.length = 80;
    fullscreen::text_open(io, name);
    if (io.status == fullscreen::kFileOk) {
        fullscreen::text_close(io);
        return 0;
    }
    const std::int16_t failed = io.status;
    write_at(editor().win_top + 1, editor().win_left + 8, kPairTitle,
             fullscreen::as_bytes(kNotFound));
    return failed;
}

}  // namespace qel
