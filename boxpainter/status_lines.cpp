/*
 * Paints the title row above the edit window and the key help row on the screen's last line. The
 * show, toggle and clear calls take what to draw from the editor, view, file list and program
 * state, write it at fixed columns through write_at or blanks_at, and end in restore_cursor. The
 * title fields share one row, and show_title first blanks it across the window's width, so the
 * other fields have to be drawn after it. The key help texts are kept in the editor state and must
 * be built before show_keys draws them.
 */
#include "boxpainter/status_lines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "boxpainter/editor_state.h"
#include "boxpainter/file_io.h"
#include "boxpainter/view_rules.h"
#include "fullscreen/fields.h"
#include "fullscreen/host_form.h"
#include "fullscreen/screen_service.h"

namespace qel {
namespace {

using fullscreen::Byte;

constexpr int kTitleRow = 1;
constexpr int kLineWidth = 80;
// Columns count from 1 and the fields must not overlap: the position takes 19 to 31, the paste and
// delete indicator 34 to 38, the edit mark 40 to 43, the insert mark 46 to 48, and the program
// title starts at 51.
constexpr int kNameCol = 3;
constexpr int kPositionCol = 19;
constexpr int kPositionSize = 13;
constexpr int kIndicatorCol = 34;
constexpr int kEditCol = 40;
constexpr int kInsertCol = 46;
constexpr int kProgramTitleCol = 51;

constexpr Byte kShadeLight = 0xB0;   // ░
constexpr Byte kShadeMedium = 0xB1;  // ▒
constexpr Byte kShadeDark = 0xB2;    // ▓
constexpr Byte kSquare = 0xFE;       // ■

// Code page 437 bytes: 0xC4 ─, 0xCD ═, 0xE0 α (Alt). The hex escapes are
// split where a letter follows, or it would join the escape.
constexpr std::string_view kKeysDrawing =
    " F1=Help 1=\xC4\xC4\xC4 2=\xCD\xCD\xCD +=Chr -=Blnk 0=View E=Edt A=Ascii F3=Quit F4=Exit "
    "F10=Menu";
constexpr std::string_view kKeysEdit =
    " F1=Help F2=Find !F2=Change \xE0"
    "B=Bin<>Txt \xE0"
    "H=Hex<>Chr    F3=Quit F4=Exit F10=Menu";
constexpr std::string_view kKeysBoxEdit =
    " F1=Help F2=Find !F2=Change                            F3=Quit F4=Exit F10=Menu";
constexpr std::string_view kProgramTitle = "Tamsolt's little Box Painter";

// Every drawing operation ends with the cursor back in the edit window and
// pair 1 current, so the caller never sees where the status lines wrote.
void restore_cursor() {
    fullscreen::cursor_to(editor().screen_row, editor().screen_col);
    use_pair(kPairText);
}

// Whether column `col` is on the screen: a narrow one leaves out what
// stands past its edge.
bool on_screen(int col) {
    return col <= fullscreen::screen_state().columns;
}

// Text past 80 bytes is cut. Only the start column is checked against the screen, and the cursor
// and pair stay changed, so the caller has to restore them.
void write_at(int row, int col, int pair, fullscreen::CBuf text) {
    if (!on_screen(col)) return;
    std::array<Byte, kLineWidth> buf{};
    const auto n = std::min(text.size(), buf.size());
    std::copy_n(text.begin(), n, buf.begin());
    fullscreen::cursor_to(row, col);
    use_pair(pair);
    fullscreen::write_field(buf, 0, static_cast<int>(n));
}

// The count is not held to 80 as in write_at, so this can also fill rows on wider screens.
void blanks_at(int row, int col, int pair, int count) {
    if (!on_screen(col)) return;
    std::array<Byte, 1> blank{' '};
    fullscreen::cursor_to(row, col);
    use_pair(pair);
    fullscreen::write_repeated(blank, 0, count);
}

// Blanks go in first, so a text shorter than 80 still paints the whole bar.
void fill_text(std::array<Byte, kLineWidth>& dst, std::string_view text) {
    dst.fill(' ');
    fullscreen::field_move(dst, 0, fullscreen::as_bytes(text), 0,
                           static_cast<std::int16_t>(text.size()));
}

using PositionField = std::array<Byte, kPositionSize>;

// Writes the decimal digits of value from the 0-based offset, as many as
// the number needs, cut off at the end of the field.
void put_decimal(PositionField& field, std::size_t at, std::int32_t value) {
    // Room for the longest 32-bit value, -2147483648, which takes 11 characters; to_chars adds no
    // terminator.
    char text[12];
    const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
    for (const char* p = text; p < end && at < field.size(); ++p, ++at) {
        field[at] = static_cast<Byte>(*p);
    }
}

// Writes exactly six digits, highest first, without a bounds check: at must be at most 7 in the
// 13-byte field. Bits above the low 24 are dropped.
void put_hex6(PositionField& field, std::size_t at, std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = 5; i >= 0; --i, ++at) field[at] = kDigits[(value >> (4 * i)) & 0x0F];
}

PositionField position_field(int line, int col) {
    PositionField field;
    field.fill(' ');
    if (line < 0) return field;
    const ViewState& v = view();
    const RecordList& list = file_list();
    if (line > 0 && list.file_kind() == FileKind::binary && v.hex_view == 1) {
        const std::int32_t record = record_of(line);
        // Counts from 0, taking each earlier record as a full width: record 3, width 256, column 5
        // gives 2 * 256 + 4 = 516, shown as "Offset 000204".
        const std::int32_t offset = (record - 1) * list.width + col - 1;
        fullscreen::field_move(field, 0, fullscreen::as_bytes("Offset "), 0, 7);
        put_hex6(field, 7, static_cast<std::uint32_t>(offset));
        return field;
    }
    if (line > 0) {
        field[0] = 'L';
        put_decimal(field, 2, line);
    }
    field[8] = 'C';
    put_decimal(field, 10, col);
    return field;
}

Byte next_shade(Byte shade) {
    switch (shade) {
        case kShadeLight:
            return kShadeMedium;
        case kShadeMedium:
            return kShadeDark;
        default:
            return kShadeLight;
    }
}

// Leaves the cursor in the title row; show_edit and toggle_insert restore it afterwards.
void draw_insert() {
    if (editor().insert_on == 1) {
        write_at(kTitleRow, kInsertCol, kPairMessage, fullscreen::as_bytes("Ins"));
    } else {
        blanks_at(kTitleRow, kInsertCol, kPairTitle, 3);
    }
}

// The current mode's entry of the drawing text in the highlight colour:
// from the blank before its key up to and including the blank after it.
void highlight_mode(const std::array<Byte, kLineWidth>& text, int mode) {
    if (mode < 1 || mode > 5) return;
    // The first '=' belongs to F1, so mode 1 is found at the second one. This ties the modes to
    // the order of the entries in the drawing text.
    int equals_seen = 0;
    int at = 0;
    for (; at < kLineWidth; ++at) {
        if (text[at] == '=' && ++equals_seen == mode + 1) break;
    }
    if (at >= kLineWidth) return;
    const int first = std::max(at - 2, 0);
    int last = at + 1;
    while (last < kLineWidth - 1 && text[last] != ' ') ++last;
    // Offsets count from 0 and columns from 1. For mode 1 the '=' is at offset 10, so offsets 8 to
    // 14 are written from column 9.
    write_at(key_help_row(), first + 1, kPairMessage,
             fullscreen::CBuf(text).subspan(first, static_cast<std::size_t>(last - first + 1)));
}

}  // namespace

void build_key_help() {
    EditorState& e = editor();
    fill_text(e.keys_drawing, kKeysDrawing);
    fill_text(e.keys_edit, kKeysEdit);
    fill_text(e.keys_box_edit, kKeysBoxEdit);
}

void show_title() {
    blanks_at(kTitleRow, 1, kPairTitle, editor().win_cols);
    const auto& name = program().file_name.bytes;
    const int length = fullscreen::field_name_length(name);
    write_at(kTitleRow, kNameCol, kPairName,
             fullscreen::CBuf(name).first(static_cast<std::size_t>(length)));
    // The binary mark takes precedence; the UTF-8 mark is looked at only for other files.
    if (file_list().file_kind() == FileKind::binary) {
        write_at(kTitleRow, kNameCol + length, kPairName, fullscreen::as_bytes("/B"));
    } else if (host_form(file_list()) & fullscreen::kFormUtf8) {
        write_at(kTitleRow, kNameCol + length, kPairName, fullscreen::as_bytes("/U"));
    }
    write_at(kTitleRow, kProgramTitleCol, kPairTitle, fullscreen::as_bytes(kProgramTitle));
    restore_cursor();
}

void show_position(int line, int col) {
    write_at(kTitleRow, kPositionCol, kPairTitle, position_field(line, col));
    restore_cursor();
}

void show_indicator(int changed) {
    EditorState& e = editor();
    // The character steps on even while the list is empty and '0' is shown instead. A change is
    // thus visible although the indicator holds no count.
    if (changed == 1) e.paste_char = next_shade(e.paste_char);
    if (changed == 2) e.delete_char = e.delete_char == '=' ? '-' : '=';
    const std::array<Byte, 5> text = {
        'P',
        's',
        't',
        program().pst.count == 0 ? Byte{'0'} : e.paste_char,
        program().del.count == 0 ? Byte{'0'} : e.delete_char,
    };
    write_at(kTitleRow, kIndicatorCol, kPairMessage, text);
    restore_cursor();
}

void show_edit() {
    std::array<Byte, 4> text = {'E', 'd', 't', ' '};
    // Box editing hides the hex mark when both are on; the default blank erases an earlier mark.
    if (view().box_edit == 1) {
        text[3] = kSquare;
    } else if (view().hex_view == 1) {
        text[3] = 'h';
    }
    write_at(kTitleRow, kEditCol, kPairMessage, text);
    draw_insert();
    restore_cursor();
}

void toggle_insert() {
    // Flips correctly only while the flag is 0 or 1.
    editor().insert_on = static_cast<std::int16_t>(1 - editor().insert_on);
    draw_insert();
    restore_cursor();
}

void clear_edit() {
    // Nine columns, 40 to 48, cover the edit mark, the gap and the insert mark in one go.
    blanks_at(kTitleRow, kEditCol, kPairTitle, kInsertCol + 3 - kEditCol);
    restore_cursor();
}

int key_help_row() {
    return fullscreen::screen_state().rows;
}

void show_keys() {
    const EditorState& e = editor();
    const int row = key_help_row();
    // The bar spans a screen wider than its text.
    if (e.win_cols > kLineWidth)
        blanks_at(row, kLineWidth + 1, kPairTitle, e.win_cols - kLineWidth);
    if (view().mode == kModeEdit) {
        write_at(row, 1, kPairTitle, view().box_edit == 1 ? e.keys_box_edit : e.keys_edit);
    } else {
        write_at(row, 1, kPairTitle, e.keys_drawing);
        // Must follow the full text, which would otherwise overwrite the highlight.
        highlight_mode(e.keys_drawing, view().mode);
    }
    restore_cursor();
}

void clear_keys() {
    // At least 80 columns, since show_keys writes its text at that width even when the window is
    // narrower.
    blanks_at(key_help_row(), 1, kPairText, std::max<int>(kLineWidth, editor().win_cols));
    restore_cursor();
}

}  // namespace qel
