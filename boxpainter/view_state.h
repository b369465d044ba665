// The per-file editor state. It lives in the owner words of the file list's
// control block, so copying the control block saves and restores the file.
// Only 16-bit words, so that the control block stays small enough to travel
// inside an open-file record.
#pragma once

#include <cstdint>

namespace qel {

// The editor's modes, as ViewState::mode holds them.
enum Mode : std::int16_t {
    kModeSingle = 1,  // drawing single lines
    kModeDouble = 2,  // drawing double lines
    kModeChar = 3,    // drawing with a character
    kModeBlank = 4,   // drawing blanks
    kModeView = 5,
    kModeEdit = 6,
};

// The modes that draw as the cursor moves.
constexpr bool is_drawing_mode(int mode) {
    return mode >= kModeSingle && mode <= kModeBlank;
}

struct ViewState {
    std::int16_t cursor_line = 0;
    std::int16_t cursor_col = 0;
    std::int16_t box_edit = 0;
    std::int16_t restore_pending = 0;
    std::int16_t mark_first_line = 0;  // 0: nothing is marked
    std::int16_t mark_last_line = 0;
    std::int16_t mark_first_col = 0;
    std::int16_t mark_last_col = 0;
    std::int16_t region_width = 0;
    std::int16_t top_line = 0;
    std::int16_t left_col = 0;
    std::int16_t bottom_line = 0;
    std::int16_t right_col = 0;
    std::int16_t mode = 0;  // a Mode
    std::int16_t min_line = 0;
    std::int16_t min_col = 0;
    std::int16_t max_line = 0;
    std::int16_t max_col = 0;
    std::int16_t hex_view = 0;
    std::int16_t lines_per_record = 1;
    std::int16_t hex_digit = 0;
    std::int16_t end_line = 0;
    std::int16_t end_col = 0;
};

}  // namespace qel
