#include "boxpainter/command_reader.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "boxpainter/editor_state.h"
#include "fullscreen/fields.h"
#include "fullscreen/key_input.h"
#include "fullscreen/screen_service.h"

namespace qel {
namespace {

struct KeyCommand {
    std::uint8_t key;
    std::uint8_t command;
};

// Special keys (kind 1) by key number.
constexpr KeyCommand kSpecial[] = {
    {72, 1},   {80, 2},   {77, 3},   {75, 4},   {1, 10},   {5, 45},   {6, 58},   {7, 13},
    {14, 41},  {15, 46},  {16, 52},  {17, 54},  {18, 12},  {19, 53},  {20, 70},  {22, 30},
    {23, 71},  {24, 62},  {28, 13},  {29, 13},  {30, 14},  {31, 80},  {32, 63},  {33, 55},
    {35, 76},  {38, 63},  {45, 73},  {46, 23},  {48, 77},  {49, 67},  {50, 29},  {59, 11},
    {60, 56},  {61, 52},  {62, 51},  {63, 75},  {64, 78},  {65, 74},  {66, 72},  {67, 68},
    {68, 79},  {71, 42},  {73, 39},  {79, 43},  {81, 38},  {82, 40},  {83, 37},  {85, 59},
    {88, 66},  {89, 23},  {90, 73},  {91, 24},  {92, 54},  {93, 53},  {115, 28}, {116, 27},
    {117, 49}, {119, 48}, {127, 61}, {133, 13}, {134, 67}, {135, 55}, {136, 86}, {141, 25},
    {145, 26}, {148, 47}, {152, 15}, {155, 18}, {157, 17}, {159, 50}, {160, 16}, {172, 19},
    {175, 22}, {177, 21}, {178, 84}, {179, 83}, {180, 20}, {181, 81}, {182, 82}, {44, 87},  // Alt-Z
};

constexpr std::array<std::uint8_t, 256> special_table() {
    std::array<std::uint8_t, 256> t{};
    for (const KeyCommand& k : kSpecial) t[k.key] = k.command;
    return t;
}
constexpr auto kSpecialTable = special_table();

// Ctrl with a letter (kind 2), by control code 1 to 26.
constexpr std::array<std::uint8_t, 27> kCtrlTable = {
    0,  14, 0, 23, 63, 12, 55, 0,  0,  71, 0,  0,  63, 29,
    67, 62, 0, 52, 53, 80, 70, 30, 24, 54, 73, 74, 85,
};

constexpr std::string_view kLetters = "12+-0QEXARW><MUCPOFNLTISD";
constexpr std::uint8_t kLetterCommands[] = {5,  6,  7,  8,  9,  52, 12, 73, 14, 53, 54, 17, 18,
                                            29, 30, 23, 24, 62, 55, 67, 63, 70, 71, 80, 63};

constexpr int kMouseCommand = 66;

std::int16_t letter_command(int ch) {
    switch (ch) {
        case 'b':
            return 31;
        case 'v':
            return 32;
        case 'h':
            return 33;
        case 'B':
            return 34;
        case 'V':
            return 35;
        case 'H':
            return 36;
        default:
            break;
    }
    std::array<fs::Byte, 1> c = {static_cast<fs::Byte>(ch)};
    fs::field_case(c, 0, 1, 2);
    const auto at = kLetters.find(static_cast<char>(c[0]));
    return at == std::string_view::npos ? 0 : kLetterCommands[at];
}

// The next step of a mouse path: the rows first, then the columns.
std::int16_t path_step() {
    MousePath& m = editor().mouse_path;
    --m.steps;
    int step;
    if (m.row != m.target_row) {
        step = m.row > m.target_row ? 1 : 2;
        m.row = static_cast<std::int16_t>(m.row + (step == 1 ? -1 : 1));
    } else {
        step = m.col < m.target_col ? 3 : 4;
        m.col = static_cast<std::int16_t>(m.col + (step == 3 ? 1 : -1));
    }
    return static_cast<std::int16_t>(step + m.offset);
}

void start_path(int kind, int row, int col) {
    MousePath& m = editor().mouse_path;
    const auto [cur_row, cur_col, type] = fs::cursor_position();
    m.target_row = static_cast<std::int16_t>(row);
    m.target_col = static_cast<std::int16_t>(col);
    m.row = cur_row;
    m.col = cur_col;
    m.steps = static_cast<std::int16_t>(std::abs(row - cur_row) + std::abs(col - cur_col));
    m.offset = static_cast<std::int16_t>(kind == -3 ? 18 : kind == -4 ? 14 : 0);
}

// Shift-F5: start the mouse, or switch it on or off.
void switch_mouse() {
    if (fs::setting(fs::Setting::mouse_buttons) == 0) {
        fs::start_mouse();
    } else if (fs::setting(fs::Setting::mouse_on) != 0) {
        fs::disable_mouse();
    } else {
        fs::enable_mouse();
    }
}

std::int16_t mouse_command(int kind, int row, int col) {
    switch (kind) {
        case -1:
            return 64;
        case -2:
            return 10;
        case -6:
            return 65;
        default:
            break;
    }
    start_path(kind, row, col);
    return editor().mouse_path.steps > 0 ? path_step() : 0;
}

std::int16_t key_command(int kind, int key) {
    EditorState& e = editor();
    switch (kind) {
        case fs::kKindSpecial:
            return kSpecialTable[static_cast<std::uint8_t>(key)];
        case fs::kKindCtrl:
            return key >= 1 && key <= 26 ? kCtrlTable[key] : 0;
        default:
            break;
    }
    if (view().mode == 6 || e.letters_are_commands == 0) {
        e.command_char = static_cast<std::int16_t>(key & 0xFF);
        return 44;
    }
    return letter_command(key & 0xFF);
}

}  // namespace

std::int16_t read_command() {
    EditorState& e = editor();
    e.mouse_path.stepped = false;
    for (;;) {
        if (e.mouse_path.steps > 0) {
            e.mouse_path.stepped = true;
            return e.command = path_step();
        }
        std::int16_t kind = 0, key = 0, col = 0;
        fs::read_event(kind, key, col);
        if (kind < 0) {
            e.command = mouse_command(kind, key, col);
            if (e.command == 0 && e.mouse_path.steps == 0) continue;
            e.mouse_path.stepped = kind != -1 && kind != -2 && kind != -6;
            return e.command;
        }
        e.command = key_command(kind, key);
        if (e.command != kMouseCommand) return e.command;
        switch_mouse();
    }
}

}  // namespace qel
