// The window toolkit's string, keyboard and screen-writing operations.
// Columns and rows are 1-based; a colour pair is foreground and background
// (attribute = foreground + 16 * background). The toolkit never ends the
// program: its own faults only set Status(), which nothing reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

// ---- strings ----------------------------------------------------------------
std::string CentrePad(const std::string& text, int width, char fill = ' ');
std::string UpCaseText(const std::string& text);
// mode 'L' left, 'R' right, 'B' both ends, 'A' anywhere (either case).
std::string StripChar(char mode, char ch, const std::string& text);
std::string LongToText(int32_t value);
int32_t TextToLong(const std::string& text);  // 0 for empty or invalid
int16_t TextToInt(const std::string& text);
double TextToReal(const std::string& text);  // 0 when invalid
std::string RealToText(double value, int decimals);
int LastCharPos(const std::string& text, char ch);  // 1-based, 0 if none

// ---- screen -----------------------------------------------------------------
void PutText(int col, int row, int fg, int bg, const std::string& text);
void PutTextCentred(int firstCol, int lastCol, int row, int fg, int bg, const std::string& text);
// style 1 single line, 2 double line; frame drawn, inside cleared.
void BoxWindow(int left, int top, int right, int bottom, int fg, int bg, int style);
// Shows the text, reads one ReadKeyCode key, restores the screen under it.
int PromptLine(int col, int row, int fg, int bg, const std::string& text);
void CursorTo(int col, int row);
void BlockCursor();
void LineCursor();
// A rectangle's cells (inclusive corners) to a buffer and back.
std::vector<uint8_t> SaveTextArea(int left, int top, int right, int bottom);
void RestoreTextArea(int left, int top, int right, int bottom, const std::vector<uint8_t>& cells);

// ---- keyboard ---------------------------------------------------------------
// Waits for a key: characters as themselves (Backspace 8, Tab 9, Enter 13,
// Esc 27, control keys 1-26), extended keys as 128 + scan code for the scan
// codes listed for the toolkit. A typed character 128-255 is dropped with a
// beep. No mouse driver: 128-133 never come from a mouse.
int ReadKeyCode();

int Status();  // internal status, 0 when fine

}  // namespace toolkit
