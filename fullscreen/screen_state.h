// The screen service's state, one per program: what the start found out
// about the display, the colours and palette, the cursor, the settings a
// profile fills, the key remap table and the mouse.
#pragma once

#include <array>
#include <cstdint>

#include "fullscreen/fields.h"

namespace fullscreen {

// The programs carry slightly different versions of the library: QELMIX's
// has no suspend (22) and no mouse (31), QELATR's lacks codes 22 and 23
// and beyond 30; their profile readers know fewer letters.
enum class Variant { qel, jorkey, qelmix, qelatr };

struct PaletteEntry {
    Byte red = 0, green = 0, blue = 0, spare = 0;  // 6-bit DAC values
};

struct RemapEntry {
    std::int16_t next = -1;  // index of the next entry of the chain, -1 at its end
    std::uint16_t from = 0;
    std::uint16_t to = 0;
};

inline constexpr int kRemapEntries = 20;
inline constexpr int kRemapChains = 35;
inline constexpr int kColourEntries = 10;
inline constexpr int kEditorNameSize = 80;

struct RemapTable {
    std::array<RemapEntry, kRemapEntries> entries{};
    // First entry of each chain, -1 when empty.
    std::array<std::int16_t, kRemapChains> chains = [] {
        std::array<std::int16_t, kRemapChains> empty{};
        empty.fill(-1);
        return empty;
    }();
    int used = 0;
};

struct MouseState {
    int buttons = 0;  // 0: no mouse
    bool on = false;
    int click_state = 0;  // 1 to 11; 0 gives no more events until restarted
    int clicks = 0;       // clicks counted in the current wait
    std::uint32_t first_click_tick = 0;
    std::int32_t double_click_ms = 250;
    int click_row = 1, click_col = 1;  // where the held-back click happened
    // An event that waits for the next key wait, since a held-back click
    // was reported in its place; 0 when none.
    int deferred_kind = 0, deferred_row = 0, deferred_col = 0;
};

struct ScreenState {
    Variant variant = Variant::qel;

    int video_mode = 3;
    int columns = 80;
    int rows = 25;
    int page_size = 4096;
    int active_page = 0;
    int pages = 8;
    int display_code = 8;
    int colour = 1;  // colour flag
    int cell_height = 8;
    bool desqview = false;
    int window_rows = 25;
    int window_columns = 80;

    int output_mode = 2;  // 1 BIOS calls, 2 video memory
    int cursor_type = 3;  // 1 underline, 2 block, 3 software, 4 hidden
    bool soft_cursor_shown = false;
    Byte soft_cursor_char = ' ';
    Byte soft_cursor_attr = 0x07;
    // Where the software cursor is drawn (0-based) and in which attribute.
    int soft_cursor_row = 0, soft_cursor_col = 0;
    Byte soft_cursor_drawn_attr = 0x70;
    Byte attribute = 0x07;  // current attribute
    int mode_bits = 0;
    std::array<Byte, kColourEntries> colour_table{};
    int colour_count = 0;
    int window_left = 0;  // columns for scrolling, 0-based
    int window_right = 79;

    std::array<PaletteEntry, 16> palette{};
    std::array<Byte, 17> saved_palette_registers{};
    Byte saved_cursor_start = 6, saved_cursor_end = 7;

    int beep = 0;
    int directory_setting = 1;
    int frame_setting = 1;
    int utf8_files = 0;  // 1: new text files in UTF-8 with LF line ends
    std::array<Byte, kEditorNameSize> editor_name{};
    bool editor_named = false;  // the profile gave the editor's name
    int mouse_wanted = 0;

    bool pause_flag = false;  // raised by the timer handler's poll of the pause state
    int ctrl_watch = 0;       // lone-Ctrl watch: 0 idle, 1 left, 2 right, 3 cancelled
    RemapTable remap;
    MouseState mouse;
};

// The process's screen state.
ScreenState& screen_state();
// The state a program starts with: the default palette, the editor "vde".
ScreenState initial_screen_state();

// The 16 standard VGA text colours.
const std::array<PaletteEntry, 16>& default_palette();

}  // namespace fullscreen
