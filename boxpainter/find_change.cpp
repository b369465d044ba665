#include "boxpainter/find_change.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "boxpainter/byte_stream.h"
#include "boxpainter/dir_browser.h"
#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/status_lines.h"
#include "boxpainter/view_rules.h"
#include "fullscreen/screen_service.h"
#include "fullscreen/screen_state.h"
#include "platform/cp437.h"

namespace qel {
namespace {

using fullscreen::Byte;
using Line = std::array<Byte, kLineBufferSize>;

using platform::cp437::kBlank;
constexpr int kDumpCharCol = 58;  // window column of byte c in the dump view is c + 58
constexpr int kLinesAboveMatch = 5;
// Bytes of a binary file searched at a time; any run of bytes that a
// search string can cross fits several times.
constexpr int kChunk = 512;

// Code page 437: 0x10 is the marker ►.
constexpr std::string_view kFindLabel = " Locate string  \x10 ";
constexpr std::string_view kChangeLabel = " Change into    \x10 ";
// The key-help line while a find is active: what the Tab family does.
constexpr std::string_view kKeysFinding =
    " F1=Help F2=Find !F2=Change Tab=Next !Tab=Previous     F3=Quit F4=Exit F10=Menu";
constexpr std::string_view kKeysChanging =
    " F1=Help F2=Find !F2=Change Tab=Change !Tab=Take back  F3=Quit F4=Exit F10=Menu";
constexpr std::string_view kKeysTakenBack =
    " F1=Help F2=Find !F2=Change Tab=Change                 F3=Quit F4=Exit F10=Menu";
static_assert(kKeysFinding.size() <= 80 && kKeysChanging.size() <= 80 &&
              kKeysTakenBack.size() <= 80);

bool box_edit() {
    return view().box_edit == 1;
}
// Binary files are searched and changed as one stream of bytes, except
// inside a box, where each line stands alone as in a text file.
bool byte_stream() {
    return file_list().file_kind() == FileKind::binary && !box_edit();
}
int record_width() {
    return std::clamp<int>(file_list().width, 1, kLineBufferSize);
}

// The editing area, in records and columns.
struct Area {
    int first_record, last_record, first_col, last_col;
};
Area area() {
    const ViewState& v = view();
    if (box_edit()) {
        return {v.mark_first_line, v.mark_last_line, std::max<int>(v.mark_first_col, 1),
                std::clamp<int>(v.mark_last_col, 1, kLineBufferSize)};
    }
    return {1, file_list().count, 1, record_width()};
}

int search_length() {
    return std::clamp<int>(find_state().search_length, 0, kFindFieldSize);
}

bool matches_at(const Byte* text) {
    return std::memcmp(text, find_state().search.data(),
                       static_cast<std::size_t>(search_length())) == 0;
}

// The first occurrence in text[from, length) lying wholly inside it; -1
// when there is none.
int find_in(const Byte* text, int from, int length) {
    const int m = search_length();
    const Byte first = find_state().search[0];
    for (int i = std::max(from, 0); i + m <= length;) {
        const void* hit =
            std::memchr(text + i, first, static_cast<std::size_t>(length - m + 1 - i));
        if (hit == nullptr) return -1;
        i = static_cast<int>(static_cast<const Byte*>(hit) - text);
        if (matches_at(text + i)) return i;
        ++i;
    }
    return -1;
}

void upper_case(Byte* text, int length) {
    fullscreen::field_case(fullscreen::Buf(text, static_cast<std::size_t>(length)), 0, to16(length),
                           2);
}

// Record `record` upper-cased, blank-padded; its length as searched (up
// to the area's last column, which ends every line inside a box). -1 past
// the data.
int read_searched(int record, Line& buffer, const Area& a) {
    if (record < 1 || record > file_list().count) return -1;
    int length = line_read(byte_line(record), buffer).length;
    length = box_edit() ? a.last_col : std::min(length, a.last_col);
    upper_case(buffer.data(), length);
    return length;
}

struct Match {
    int record = 0;  // 0: none
    int col = 0;
};

Match search_lines_forward(int record, int col) {
    const Area a = area();
    if (box_edit() && (record < a.first_record || record > a.last_record)) return {};
    for (;;) {
        Line buffer;
        const int length = read_searched(record, buffer, a);
        if (length < 0) return {};
        const int at = find_in(buffer.data(), col - 1, length);
        if (at >= 0) return {record, at + 1};
        if (box_edit() && record >= a.last_record) return {};
        ++record;
        col = a.first_col;
    }
}

Match search_lines_backward(int record, int col) {
    const Area a = area();
    const int m = search_length();
    if (box_edit() && (record < a.first_record || record > a.last_record)) return {};
    // Lines below the data count as empty, so the search comes up into it.
    record = std::min<int>(record, file_list().count + 1);
    for (;;) {
        Line buffer;
        const int length = std::max(read_searched(record, buffer, a), 0);
        // A start past the line's end begins at the last place an
        // occurrence fits, so none left of the cursor is passed over.
        for (int c = std::min(col, length - m + 1); c >= a.first_col; --c) {
            if (matches_at(&buffer[static_cast<std::size_t>(c - 1)])) return {record, c};
        }
        if (record <= a.first_record || record <= 1) return {};
        --record;
        col = kLineBufferSize;
    }
}

// The byte stream of a binary file: offsets from 0.
long stream_length() {
    const int count = file_list().count;
    if (count <= 0) return 0;
    Line buffer;
    return static_cast<long>(count - 1) * record_width() +
           line_read(byte_line(count), buffer).length;
}

// Bytes [from, to) of the stream into `out`; how many there were.
int read_stream(long from, long to, Byte* out) {
    const int w = record_width();
    int n = 0;
    for (long record = from / w + 1; record <= file_list().count; ++record) {
        const long start = (record - 1) * w;
        if (start >= to) break;
        Line buffer;
        const int length = line_read(byte_line(static_cast<int>(record)), buffer).length;
        for (long o = std::max(from, start); o < std::min(to, start + length); ++o)
            out[n++] = buffer[static_cast<std::size_t>(o - start)];
    }
    return n;
}

long search_stream_forward(long pos) {
    const int m = search_length();
    const long total = stream_length();
    pos = std::max(pos, 0L);
    std::array<Byte, kChunk> buffer;
    while (pos + m <= total) {
        const long end = std::min(total, pos + kChunk);
        const int n = read_stream(pos, end, buffer.data());
        upper_case(buffer.data(), n);
        const int at = find_in(buffer.data(), 0, n);
        if (at >= 0) return pos + at;
        if (end >= total) break;
        pos = end - (m - 1);  // an occurrence across the chunk's end is found next
    }
    return -1;
}

// The last occurrence starting at or before `pos`.
long search_stream_backward(long pos) {
    const int m = search_length();
    pos = std::min(pos, stream_length() - m);
    std::array<Byte, kChunk> buffer;
    while (pos >= 0) {
        const long from = std::max(0L, pos + m - kChunk);
        const int n = read_stream(from, pos + m, buffer.data());
        upper_case(buffer.data(), n);
        for (long i = pos - from; i >= 0; --i) {
            if (i + m <= n && matches_at(&buffer[static_cast<std::size_t>(i)])) return from + i;
        }
        if (from == 0) break;
        pos = from - 1;
    }
    return -1;
}

long cursor_offset() {
    return static_cast<long>(record_of(view().cursor_line) - 1) * record_width() +
           view().cursor_col - 1;
}

Match at_offset(long offset) {
    const int w = record_width();
    return {static_cast<int>(offset / w + 1), static_cast<int>(offset % w + 1)};
}

long offset_of(const Match& m) {
    return static_cast<long>(m.record - 1) * record_width() + m.col - 1;
}

// Searches from column `start` of the cursor's line (an offset of the
// stream in binary files), backwards or forwards.
Match locate(long start, bool backward) {
    if (byte_stream()) {
        const long found = backward ? search_stream_backward(start) : search_stream_forward(start);
        return found < 0 ? Match{} : at_offset(found);
    }
    const int record = record_of(view().cursor_line);
    const int col = to16(start);
    return backward ? search_lines_backward(record, col) : search_lines_forward(record, col);
}

// Moves the cursor to (record, col); a line outside the window puts the
// window's top kLinesAboveMatch lines above it, a column outside it makes
// the window start there (the window never shows past the record width).
// -1 when the window moved.
std::int16_t place_cursor(const Match& m) {
    ViewState& v = view();
    const EditorState& e = editor();
    const int line = byte_line(m.record);
    bool moved = false;
    if (line < v.top_line || line > v.bottom_line) {
        v.top_line = to16(std::max(line - kLinesAboveMatch, 1));
        v.bottom_line = to16(v.top_line + e.win_rows - 1);
        moved = true;
    }
    if (!dump_view() && (m.col < v.left_col || m.col > v.right_col)) {
        v.left_col = to16(std::clamp(m.col, 1, std::max(1, file_list().width - e.win_cols + 1)));
        v.right_col = to16(v.left_col + e.win_cols - 1);
        moved = true;
    }
    v.cursor_line = to16(line);
    v.cursor_col = to16(m.col);
    if (v.hex_view == 1) v.hex_digit = 0;
    cursor_to_window();
    return moved ? -1 : 0;
}

void redraw_record(int record) {
    window_draw(byte_line(record), lines_per_record());
}

// The replacement in a text line (or a binary record inside a box).
std::int16_t replace_in_line(const Match& m) {
    FindState& f = find_state();
    const Area a = area();
    Line before;
    const int length = line_read(byte_line(m.record), before).length;
    f.line_before = before;
    f.line_before_length = to16(length);
    const int c = m.col;
    const int after = c - 1 + search_length();  // 0-based start of the rest
    const int used =
        std::clamp<int>(std::min<int>(f.replacement_length, kFindFieldSize), 0, a.last_col - c + 1);
    // The replacement and the rest after the occurrence, blank-padded.
    std::array<Byte, kLineBufferSize + kFindFieldSize> tail;
    tail.fill(kBlank);
    std::memcpy(tail.data(), f.replacement.data(), static_cast<std::size_t>(used));
    const int rest_end = box_edit() ? a.last_col : length;
    const int rest = std::max(rest_end - after, 0);
    std::memcpy(tail.data() + used, before.data() + after, static_cast<std::size_t>(rest));
    Line line = before;
    int new_length = 0;
    if (box_edit()) {
        // Inside a box the text right of it keeps its columns.
        std::memcpy(line.data() + c - 1, tail.data(), static_cast<std::size_t>(a.last_col - c + 1));
        new_length = std::max(length, a.last_col);
    } else {
        new_length = std::min(c - 1 + used + rest, a.last_col);
        std::memcpy(line.data() + c - 1, tail.data(), static_cast<std::size_t>(new_length - c + 1));
        std::fill(line.begin() + new_length, line.end(), kBlank);
    }
    const std::int16_t status = line_write(byte_line(m.record), line, new_length);
    if (status != 0) return status;
    f.used_length = to16(used);
    redraw_record(m.record);
    return 0;
}

// Draws the window again from record `record` after the bytes from there
// on moved, or only the records [record, last] when they did not.
void redraw_stream(int record, int last, bool moved) {
    set_limits();
    const int line = byte_line(record);
    const int until = moved ? view().bottom_line : byte_line(last) + lines_per_record() - 1;
    window_draw(line, until - line + 1);
}

std::int16_t replace_in_stream(const Match& m) {
    FindState& f = find_state();
    const int w = record_width();
    const int length = search_length();
    const int count = std::clamp<int>(f.replacement_length, 0, kFindFieldSize);
    read_stream(offset_of(m), offset_of(m) + length, f.bytes_before.data());
    const std::int16_t status = stream_replace(m.record, m.col - 1, length, f.replacement, count);
    if (status != 0) return status;
    f.used_length = to16(count);
    redraw_stream(m.record, m.record + (m.col - 1 + std::max(length, count) - 1) / w,
                  count != length);
    return 0;
}

std::int16_t take_back() {
    FindState& f = find_state();
    EditorState& e = editor();
    const Match m{f.match_record, f.match_col};
    const int length = search_length();
    const int last = file_list().count + (byte_stream() ? 1 : 0);
    if (m.record < 1 || m.record > last) {
        e.find_mode = FindMode::none;
        return 1;
    }
    Match cursor;
    if (byte_stream()) {
        const int w = record_width();
        if (stream_replace(m.record, m.col - 1, f.used_length, f.bytes_before, length) != 0) {
            e.find_mode = FindMode::none;
            return 1;
        }
        redraw_stream(m.record, m.record + (m.col - 1 + std::max<int>(length, f.used_length)) / w,
                      length != f.used_length);
        f.resume_offset = offset_of(m) + length;
        cursor = at_offset(f.resume_offset);
    } else {
        if (line_write(byte_line(m.record), f.line_before, f.line_before_length) != 0) {
            e.find_mode = FindMode::none;
            return 1;
        }
        redraw_record(m.record);
        f.resume_offset = m.col + length;
        cursor = {m.record, std::min(m.col + length, area().last_col)};
    }
    f.match_length = 0;
    e.find_mode = FindMode::after_take_back;
    return place_cursor(cursor);
}

// One prompt: the entry offered for editing, taken on Enter. False on Esc.
bool ask(int row, std::string_view label, int flags, FindField& field, FindField& entry,
         std::int16_t& length) {
    const int width = std::clamp(fullscreen::screen_state().columns - 22, 1, kFindFieldSize);
    FindField work;
    work.fill(kBlank);
    std::copy_n(entry.begin(), width, work.begin());
    if (name_prompt(row, editor().win_left, fullscreen::as_bytes(label),
                    fullscreen::Buf(work).first(static_cast<std::size_t>(width)), width,
                    flags) == 0) {
        return false;
    }
    entry = editor().entry;
    length = editor().entry_length;
    field = work;
    return true;
}

// The find prompt, and for a change the replacement prompt below it;
// false when one was left with Esc.
bool prompts(bool change) {
    FindState& f = find_state();
    const EditorState& e = editor();
    bool taken = ask(e.win_top, kFindLabel, kNameRequired | kNameUpperCase, f.search,
                     f.search_entry, f.search_length);
    if (taken && change) {
        taken = ask(e.win_top + 3, kChangeLabel, 0, f.replacement, f.replacement_entry,
                    f.replacement_length);
    }
    window_draw(view().top_line, change ? 6 : 3);
    show_position(view().cursor_line, view().cursor_col);
    restore_cursor();
    return taken;
}

// The match (or the replacement) drawn in the highlight colours, or put
// back in its own.
void highlight(bool on) {
    const FindState& f = find_state();
    const EditorState& e = editor();
    const ViewState& v = view();
    int remaining = f.match_length;
    Match piece{f.match_record, f.match_col};
    while (remaining > 0 && piece.record >= 1) {
        const int w = byte_stream() ? record_width() : kLineBufferSize;
        const int last = std::min(w, piece.col + remaining - 1);
        const int line = byte_line(piece.record);
        const int row = e.win_top + line - v.top_line;
        if (!on) {
            window_draw(line, 1);
        } else if (row >= e.win_top && row < e.win_top + e.win_rows) {
            Line buffer;
            line_read(line, buffer);
            int from = piece.col, to = last, screen_col = 0;
            if (dump_view()) {
                screen_col = e.win_left + kDumpCharCol + from - 1;
            } else {
                from = std::max<int>(from, v.left_col);
                to = std::min<int>(to, v.left_col + e.win_cols - 1);
                screen_col = e.win_left + from - v.left_col;
            }
            if (from <= to) {
                use_pair(kPairMessage);
                fullscreen::cursor_to(row, screen_col);
                fullscreen::write_field(buffer, from - 1, to - from + 1);
            }
        }
        remaining -= last - piece.col + 1;
        piece = {piece.record + 1, 1};
    }
    restore_cursor();
}

void show_find_keys() {
    const FindMode mode = editor().find_mode;
    const std::string_view text = mode == FindMode::finding    ? kKeysFinding
                                  : mode == FindMode::changing ? kKeysChanging
                                                               : kKeysTakenBack;
    std::array<Byte, 80> line;
    line.fill(kBlank);
    std::memcpy(line.data(), text.data(), text.size());
    fullscreen::cursor_to(key_help_row(), 1);
    use_pair(kPairTitle);
    fullscreen::write_field(line, 0, static_cast<int>(line.size()));
    restore_cursor();
}

}  // namespace

FindState::FindState() {
    search.fill(kBlank);
    search_entry.fill(kBlank);
    replacement.fill(kBlank);
    replacement_entry.fill(kBlank);
    line_before.fill(kBlank);
    bytes_before.fill(kBlank);
}

FindState& find_state() {
    static FindState state;
    return state;
}

std::int16_t find_command(Command command) {
    FindState& f = find_state();
    EditorState& e = editor();
    const ViewState& v = view();
    const bool stream = byte_stream();
    const long here = stream ? cursor_offset() : v.cursor_col;
    const int m = search_length();
    long start = here;
    bool backward = false;
    bool change = false;
    switch (command) {
        case Command::find:
        case Command::change:
            change = command == Command::change;
            if (!prompts(change)) {
                e.find_mode = FindMode::none;
                return 0;
            }
            if (box_edit() && search_length() > v.mark_last_col - v.mark_first_col + 1) {
                e.find_mode = FindMode::none;
                return 1;
            }
            e.find_mode = change ? FindMode::changing : FindMode::finding;
            break;
        case Command::find_next:
            if (e.find_mode != FindMode::none) start = here + m;
            e.find_mode = FindMode::finding;
            break;
        case Command::find_previous:
            start = here - m;
            backward = true;
            e.find_mode = FindMode::finding;
            break;
        case Command::change_next:
            change = true;
            if (e.find_mode == FindMode::changing) start = here + f.used_length;
            if (e.find_mode == FindMode::after_take_back) start = f.resume_offset;
            e.find_mode = FindMode::changing;
            break;
        case Command::take_back:
            if (e.find_mode != FindMode::changing) {
                e.find_mode = FindMode::none;
                return 1;
            }
            return take_back();
        default:
            return 1;
    }
    if (search_length() <= 0) {
        e.find_mode = FindMode::none;
        return 1;
    }
    const Match found = locate(start, backward);
    if (found.record == 0) {
        e.find_mode = FindMode::none;
        return 1;
    }
    f.match_record = to16(found.record);
    f.match_col = to16(found.col);
    f.match_length = to16(search_length());
    if (change) {
        if ((stream ? replace_in_stream(found) : replace_in_line(found)) != 0) {
            e.find_mode = FindMode::none;
            return 1;
        }
        f.match_length = f.used_length;
    }
    return place_cursor(found);
}

bool find_and_show(Command command) {
    EditorState& e = editor();
    if (e.find_mode != FindMode::none) highlight(false);
    const std::int16_t result = find_command(command);
    if (result == -1) window_draw(view().top_line, e.win_rows);
    if (e.find_mode != FindMode::none) {
        highlight(true);
        show_find_keys();
    } else {
        show_keys();
    }
    show_position(view().cursor_line, view().cursor_col);
    restore_cursor();
    return result != 1;
}

void find_end() {
    EditorState& e = editor();
    if (e.find_mode == FindMode::none) return;
    highlight(false);
    e.find_mode = FindMode::none;
    show_keys();
}

}  // namespace qel
