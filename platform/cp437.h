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
void append_glyph(std::string& out, std::uint8_t byte);

}  // namespace platform::cp437
