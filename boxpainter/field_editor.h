// The line-input field editor: one line of up to 80 characters edited in
// place on the screen, with insert and overwrite, ended by Enter or Esc.
// On Enter the entry is parsed for QEL's quote syntax: 'text' for a text
// with blanks at its ends, and ' followed by hex digits for bytes.
#pragma once

#include <array>
#include <cstdint>

#include "fullscreen/fields.h"

namespace qel {

inline constexpr int kFieldSize = 80;
inline constexpr std::int16_t kFieldEnter = 13;
inline constexpr std::int16_t kFieldEsc = 10;

using FieldText = std::array<fullscreen::Byte, kFieldSize>;

// Edits `length` characters of `field` from `offset`, shown at (row, col)
// in the colours given. kFieldEnter: the field holds the parsed entry
// (editor().entry_length bytes of it count); kFieldEsc: it is unchanged.
// editor().entry keeps the entry as typed. The editor's mode, box_edit,
// insert_on and command are as before the call.
std::int16_t edit_field(int row, int col, int background, int foreground, fullscreen::Buf field,
                        int offset, int length);

// Parses the entry in `text` in place; `parsed_length` gets its length.
// 0, or the 1-based position of the error, where editing goes on.
int parse_entry(FieldText& text, int& parsed_length);

}  // namespace qel
