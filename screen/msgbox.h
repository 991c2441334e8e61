// The message box: a framed box of text lines, centred on the screen, that
// waits for one of the given keys, any key, a button choice or a time-out, or
// stays open while the caller goes on.
//
// The message carries its own layout: ";" separates lines (each cut to 76
// characters); the option words "CENTERTEXT" and "TIMEOUT=" n (seconds, the
// number ended by a blank) are taken out wherever they stand; inside a line
// that holds a character 0, the characters 1 to 5 push a colour change
// (1 bright, 2 normal, 3 active GET colour, 4 blink, 5 swapped) and 0 pops
// what the line pushed; codes take no column, and what a line leaves pushed
// is popped at its end.
//
// The keys argument: the one character 0 (box left open, cursor restored) or
// 1 (left open, cursor hidden until PopMsgBox); beginning with 2 (" Press any
// key... " in the bottom frame), 3 (the same text turning), exactly 4 (the
// same text bright); empty (any key); "BUTTONS=" words (a button bar); else
// the keys that close the box, compared upper-cased (extended keys as 128 +
// scan code).
//
// Callers may rely on:
//  - The box's saved and drawn cells stay on the screen: a box larger than
//    the screen is cut at the screen's edges where the layout puts it.
//  - ZeroBased is off while the box works and put back afterwards.
//  - One open box is removed by each MsgBox or PopMsgBox call.
#pragma once
#include <cstdint>
#include <string>

namespace screen {

struct MsgBoxSettings {
  uint8_t topRow = 255;  // 255: centred vertically
  uint8_t frameStyle = 1;
  std::string title;  // up to 80 characters, in the top frame line
  uint8_t textFg = 0, textBg = 7;
  uint8_t frameFg = 0, frameBg = 7;
};

// The settings block, published so that a caller can save it, change it for
// its own dialogs and put it back.
extern MsgBoxSettings MsgBoxStyle;
MsgBoxSettings& MsgBoxStyleRef();

// Top row of the last box, in the caller's coordinates.
extern int MsgBoxTopRow;

// Returns the key that closed the box (national upper case; extended keys as
// 128 + scan code), the chosen button's letter, 27 for Esc in a button bar,
// or 0 for a box left open, a time-out, or an empty message.
uint8_t MsgBox(const std::string& message, const std::string& keys);
void PopMsgBox();
void SetMsgBoxStyle(uint8_t topRow, uint8_t frameStyle, const std::string& title);
void SetMsgBoxColors(uint8_t frameFg, uint8_t frameBg, uint8_t textFg, uint8_t textBg);
void MsgBoxInit();
int MsgBoxesOpen();

}  // namespace screen
