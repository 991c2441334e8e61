// State and helpers shared by the editor's source files (not for callers).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/edit.h"
#include "screen/msgbox.h"
#include "screen/picklist.h"

namespace editor::internal {

extern int CursorBottomLine;   // B: 11 in mode 7, else 6
extern uint16_t VideoSegment;  // B000h in mode 7, else B800h
extern screen::MsgBoxSettings SavedMsgBoxStyle;
extern screen::PickWindowSettings SavedPickWindow;
// Screen copy of this call (empty: none) and the frame bits remembered.
extern std::vector<uint8_t> ScreenCopy;
extern bool HasScreenCopy;
extern bool FrameShadow, FrameExplode;

// Slot n exists in the line table (whatever MaxLines says).
inline bool HasSlot(int n) { return n >= 1 && size_t(n) < LineTable.size(); }
// n as digits, filled with leading blanks to width.
std::string Digits(long n, int width);
// Replaces line n (the former text stays when the store is refused).
void SetLine(int n, const std::string& text);
void OutOfMemoryBeep();
// Cells written straight into video memory (absolute, clipped to the screen).
void PutCells(int col, int row, const std::string& text, uint8_t attr);
// The text area scrolled one row down (a blank top row) or up.
void ScrollTextArea(bool down);
void TextWindow();
void ClearTextArea();
// Rewrites the cursor's row r of the text area (whole repaint inside a block).
void WriteRow(int r);
void PlaceCursor();
// Two-tone beep of a refused key, the 30 ms beep of an unknown command.
void LineFullBeep();
void CommandBeep();
// Text with the national upper case.
std::string Upper(const std::string& s);
// The block marks of a character inserted (delta > 0) or removed on line n at
// col.
void ShiftMarksOnInsert(int n, int col);
bool HasBlank(const std::string& s);
// The notice of a name that is no file name (the name shortened to fit, see
// box_line.h), closed by any key.
void ShowInvalidFileName(const std::string& name);
// The line capacity notice of typing (a refused word wrap, Enter at the
// limit), closed by a key of its own. Keys typed before it that still wait
// go into the text first: while one waits the notice is only noted, and
// ShowDueCapacityNotice (before each key is read) shows it once none is left.
void CapacityNotice();
void ShowDueCapacityNotice();
void ClearCapacityNotice();  // none is owed (a new call of the editor)
// Write the document as AUTOSAVE and the reformat do; shows the error notice.
void AutoSaveNow();
// Mode template of this call.
EditWindowRec& ModeTemplate();

}  // namespace editor::internal
