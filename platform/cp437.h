// Code page 437: the glyph each byte shows, and the byte a typed Unicode
// character stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::cp437 {

inline constexpr std::uint8_t kBlank = 0x20;

// The line characters are the 40 bytes kFirstLineChar to kLastLineChar.
inline constexpr std::uint8_t kFirstLineChar = 0xB3;
inline constexpr std::uint8_t kLastLineChar = 0xDA;
// Tees are named by the arm that leaves the straight line.
inline constexpr std::uint8_t kSingleHorizontal = 0xC4;   // ─
inline constexpr std::uint8_t kSingleVertical = 0xB3;     // │
inline constexpr std::uint8_t kSingleTopLeft = 0xDA;      // ┌
inline constexpr std::uint8_t kSingleTopRight = 0xBF;     // ┐
inline constexpr std::uint8_t kSingleBottomLeft = 0xC0;   // └
inline constexpr std::uint8_t kSingleBottomRight = 0xD9;  // ┘
inline constexpr std::uint8_t kSingleTeeRight = 0xC3;     // ├
inline constexpr std::uint8_t kSingleTeeLeft = 0xB4;      // ┤
inline constexpr std::uint8_t kSingleTeeDown = 0xC2;      // ┬
inline constexpr std::uint8_t kSingleTeeUp = 0xC1;        // ┴
inline constexpr std::uint8_t kSingleCross = 0xC5;        // ┼
inline constexpr std::uint8_t kDoubleHorizontal = 0xCD;   // ═
inline constexpr std::uint8_t kDoubleVertical = 0xBA;     // ║
inline constexpr std::uint8_t kDoubleTopLeft = 0xC9;      // ╔
inline constexpr std::uint8_t kDoubleTopRight = 0xBB;     // ╗
inline constexpr std::uint8_t kDoubleBottomLeft = 0xC8;   // ╚
inline constexpr std::uint8_t kDoubleBottomRight = 0xBC;  // ╝
inline constexpr std::uint8_t kDoubleTeeRight = 0xCC;     // ╠
inline constexpr std::uint8_t kDoubleTeeLeft = 0xB9;      // ╣
inline constexpr std::uint8_t kDoubleTeeDown = 0xCB;      // ╦
inline constexpr std::uint8_t kDoubleTeeUp = 0xCA;        // ╩
inline constexpr std::uint8_t kDoubleCross = 0xCE;        // ╬
// A double line with a single arm leaving it.
inline constexpr std::uint8_t kDoubleVerticalSingleRight = 0xC7;  // ╟
inline constexpr std::uint8_t kDoubleVerticalSingleLeft = 0xB6;   // ╢
inline constexpr std::uint8_t kDoubleHorizontalSingleUp = 0xCF;   // ╧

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
