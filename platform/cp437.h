// Code page 437: the glyph each byte shows, and the byte a typed Unicode
// character stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::cp437 {

char32_t to_unicode(std::uint8_t byte);
// ASCII maps to itself; other characters without a glyph in the code page
// give nothing.
std::optional<std::uint8_t> from_unicode(char32_t cp);
void append_utf8(std::string& out, char32_t cp);

// Text files in UTF-8. Tab and printable ASCII stand for themselves; the
// other control bytes and 0x7F are their glyphs, so that a drawn arrow reads
// as an arrow in other tools. Each character has one byte and each byte one
// character, so a file reads back as it was written. NUL has no character
// (file_char gives 0); nor do the control characters themselves, or the
// glyph of the tab byte.
char32_t file_char(std::uint8_t byte);
std::optional<std::uint8_t> file_byte(char32_t cp);
void append_glyph(std::string& out, std::uint8_t byte);

}  // namespace platform::cp437
