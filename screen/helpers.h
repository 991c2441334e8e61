// Routines the programs share: formatting a text to a width, putting keys
// into and emptying the BIOS keyboard buffer, the red error box, the error
// box chosen by error code that then ends the program, an amount formatter
// and a cursor-shape setter. No state, no initialisation.
//
// Callers may rely on:
//  - JustifyText never cuts a text already as long as the width or longer;
//    results stay within 255 characters.
//  - StuffKey writes the BIOS ring itself (0040:001Ch tail, ring at offsets
//    30 to 61, scan code 1) without testing for a full ring.
//  - ErrorBox keeps its box on the screen (a text too long for it is cut at
//    the frame) and reads one whole key, extended keys included.
//  - ShowError returns only for code 0, code 222, and code 500 without the
//    fatal flag; otherwise it clears the screen and ends with status 0.
#pragma once
#include <cstdint>
#include <string>

namespace screen {

// Modes (either case): C centre, D lower case, L left, N character 0 width
// times, P pad right, R right-align, S strip leading, T strip trailing, U
// upper case; another letter leaves the text unchanged.
void JustifyText(char mode, int width, std::string& text);
void StuffKey(char c);
void FlushKeyboard();
void ErrorBox(const std::string& text);
// ErrorBox over a saved area of the screen, which is put back after the key.
void ErrorBoxRestored(const std::string& text);
// The same with a second line of text under the first (none when empty).
void ErrorBoxRestored(const std::string& text, const std::string& second);
// The box text ShowError uses for a code: its own table, else the given text.
std::string ShowErrorText(uint16_t code, const std::string& text);
void ShowError(uint16_t code, const std::string& text, bool fatal);
// 2 decimals, "," every three digits, "." decimal point whatever the country.
void FormatAmount(double value, std::string& out);
void NormalCursor();

}  // namespace screen
