/*
 * Converts between display lines and records, both counted from 1, reading the layout from the
 * view state and file list on every call, so no result goes stale.
 */
#include "boxpainter/view_rules.h"

#include <algorithm>

#include "boxpainter/editor_state.h"
#include "boxpainter/record_list.h"

namespace qel {

int lines_per_record() {
    // At least 1, since the functions below divide by it.
    return std::max<int>(1, view().lines_per_record);
}
bool hex_view() {
    return view().hex_view == 1;
}
bool four_line_view() {
    return hex_view() && lines_per_record() == 4;
}
bool dump_view() {
    return hex_view() && file_list().width == kDumpWidth;
}

int record_of(int line) {
    return (line - 1) / lines_per_record() + 1;
}
int sub_line_of(int line) {
    const int lpr = lines_per_record();
    return ((line - 1) % lpr + lpr) % lpr;
}
int record_first_line(int line) {
    return line - sub_line_of(line);
}
int byte_line(int record) {
    return (record - 1) * lines_per_record() + 1;
}

bool is_byte_line(int line) {
    if (four_line_view()) return sub_line_of(line) == 0;
    if (dump_view()) return view().hex_digit == 0;
    return true;
}

}  // namespace qel
