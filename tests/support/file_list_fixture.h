// The editor's file list filled as the loader fills it, for tests of the
// commands that work on it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/record_list.h"
#include "fullscreen/fields.h"

namespace qel_test {

// Opens the file list afresh (closing what it held) with `lines`, of the
// given kind and width, the window and cursor at the top left, in `mode`.
inline void load_file_list(std::int16_t kind, std::int16_t width,
                           const std::vector<std::string>& lines, int mode = qel::kModeEdit) {
    qel::RecordList& list = qel::file_list();
    if (list.anchor != nullptr) qel::list_close(list);
    list = qel::RecordList{};
    list.status = kind;
    list.length = width;
    qel::list_open(list);
    for (const std::string& line : lines) {
        list.status = 0;
        list.length = static_cast<std::int16_t>(line.size());
        qel::list_write(list, fullscreen::as_bytes(line));
    }
    list.modified = 0;
    qel::ViewState& v = qel::view();
    v.cursor_line = v.cursor_col = v.top_line = v.left_col = 1;
    v.bottom_line = 23;
    v.right_col = 80;
    v.mode = static_cast<std::int16_t>(mode);
    qel::set_limits();
    qel::cursor_to_window();
}

// Every record of the file list, as stored.
inline std::vector<std::string> file_records() {
    std::vector<std::string> out;
    qel::RecordList& list = qel::file_list();
    for (int n = 1; n <= list.count; ++n) {
        std::array<fullscreen::Byte, 256> buf{};
        list.status = static_cast<std::int16_t>(n);
        qel::list_read(list, buf);
        out.emplace_back(reinterpret_cast<const char*>(buf.data()), list.length);
    }
    return out;
}

}  // namespace qel_test
