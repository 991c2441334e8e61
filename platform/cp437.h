// Code page 437: every byte 00h-FFh to its Unicode glyph, and back.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Unicode code point shown for a CP437 byte (00h-1Fh and 7Fh as their glyphs).
char32_t Cp437ToUnicode(uint8_t c);
// CP437 byte for a code point; false when it has none. Also maps the control
// pictures back (U+263A -> 01h ...).
bool UnicodeToCp437(char32_t u, uint8_t* c);
// ASCII look-alike for terminals without UTF-8.
char Cp437ToAscii(uint8_t c);
// CP437 text to UTF-8 and back (bytes with no CP437 form are dropped).
std::string Cp437ToUtf8(const std::string& cp437);
std::string Utf8ToCp437(const std::string& utf8);

}  // namespace platform
