// How the current file's display lines map to its records: the plain,
// dump and four-line hex layouts, and which display line of a record the
// cursor stands on. Every part of the editor asks here, so that the
// window, typing and finding agree on the layout.
#pragma once

namespace qel {

// The dump view shows records of this width as offset, hex pairs and bytes.
inline constexpr int kDumpWidth = 16;

// Display lines per record: 1, or 4 in the four-line hex view.
int lines_per_record();
bool hex_view();
// hex_view with records of any width but kDumpWidth: bytes, high digits,
// low digits and an empty line for each record.
bool four_line_view();
// hex_view with records of kDumpWidth bytes: one display line a record.
bool dump_view();

// The record a display line (1 or more) shows.
int record_of(int line);
// Which display line of its record `line` is: 0 bytes, 1 high digits,
// 2 low digits, 3 the empty line. Lines before the first count on
// downwards, so that the pattern holds for any line.
int sub_line_of(int line);
// The first display line of the record that `line` belongs to.
int record_first_line(int line);
// The first display line (the byte line) of record `record`.
int byte_line(int record);
// A line that holds the record's bytes: not one of the digit or empty lines
// of the four-line view, nor a digit of the dump view.
bool is_byte_line(int line);

}  // namespace qel
