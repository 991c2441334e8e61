// The editor's window, colours and painting: the text area with the marked
// block, the status line, the ruler, the cursor shapes and the prompt box.
#include <algorithm>

#include "editor/edit.h"
#include "editor/edit_internal.h"
#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/runtime.h"
#include "screen/msgbox.h"
#include "screen/picklist.h"
#include "screen/read.h"
#include "screen/sayget.h"
#include "screen/video.h"
#include "screen/window.h"

namespace editor {

// The x1..y2 part of a window record is the outer frame; left, top, right, bottom are the text
// area that ComputeTextArea derives from it. Painting here uses only the derived part.
EditWindowRec EditWindow, FileWindowTemplate, MemoWindowTemplate;
EditColorSet FileColorSet, MemoColorSet, EditColors;
EditorState Ed;
const std::string PressAnyKeySuffix = ";Press any key... CENTERTEXT";
std::string RulerText;

namespace internal {
// Scan line on which the cursor shape is built. PrepareEditScreen sets it for the video mode and
// EditCursorOn reads it.
int CursorBottomLine = 6;
uint16_t VideoSegment = platform::kColourSegment;
screen::MsgBoxSettings SavedMsgBoxStyle;
screen::PickWindowSettings SavedPickWindow;

// Right-aligns n in width columns: Digits(42, 5) gives three blanks and "42". A longer number is
// not cut, so 123456 takes six columns.
std::string Digits(long n, int width) {
  std::string s = std::to_string(n);
  if (int(s.size()) < width) s.insert(0, size_t(width - int(s.size())), ' ');
  return s;
}

// Text beyond kMaxLineLength is dropped. A refused store is noticed by reading the line back; the
// test for an empty slot beeps even if the two texts compare equal.
void SetLine(int n, const std::string& text) {
  if (!HasSlot(n)) return;
  std::string t = text.size() > size_t(kMaxLineLength) ? text.substr(0, kMaxLineLength) : text;
  StoreLine(t, n);  // keeps the former line when the store is refused
  if (LineText(n) != t || !LineTable[size_t(n)]) OutOfMemoryBeep();
}

void OutOfMemoryBeep() {
  // The line store refused a changed line: the former text stays.
  platform::Beep();
}

// Takes screen coordinates from 1, ignores the current window and leaves the cursor alone. Cells
// off the screen are skipped: "abc" at column 79 writes "a" and "b" only.
void PutCells(int col, int row, const std::string& text, uint8_t attr) {
  if (row < 1 || row > screen::ScreenRows()) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + int(i);
    if (c < 1 || c > 80) continue;
    uint8_t cell[2] = {uint8_t(text[i]), attr};
    platform::VideoWrite(screen::CellOffset(row, c), cell, 2);
  }
}

void ScrollTextArea(bool down) {
  const EditWindowRec& w = EditWindow;
  // In bytes, two per cell (character and attribute): 78 columns make 156. The blank rows below
  // divide by 2 to get columns again.
  int width = (w.right - w.left + 1) * 2;
  if (width <= 0) return;
  std::vector<uint8_t> row(static_cast<size_t>(width), 0);
  if (down) {
    // Bottom row first, so that each row is read before it is overwritten; the other order would
    // copy the top row all the way down. Scrolling up runs the opposite way for the same reason.
    for (int r = w.bottom; r > w.top; --r) {
      platform::VideoRead(screen::CellOffset(r - 1, w.left), row.data(), width);
      platform::VideoWrite(screen::CellOffset(r, w.left), row.data(), width);
    }
    PutCells(w.left, w.top, std::string(size_t(width / 2), ' '), platform::TextAttr());
  } else {
    for (int r = w.top; r < w.bottom; ++r) {
      platform::VideoRead(screen::CellOffset(r + 1, w.left), row.data(), width);
      platform::VideoWrite(screen::CellOffset(r, w.left), row.data(), width);
    }
    PutCells(w.left, w.bottom, std::string(size_t(width / 2), ' '), platform::TextAttr());
  }
}

void TextWindow() {
  platform::Window(EditWindow.left, EditWindow.top, EditWindow.right, EditWindow.bottom);
}

void ClearTextArea() {
  TextWindow();
  platform::ClrScr();
}

void WriteRow(int r) {
  // One text-area row, in block colours when the line lies in the block.
  int n = Ed.CurLine - Ed.ScreenRow + r;
  if (Ed.BlockShown && n >= Ed.BlockBeginLine && n <= Ed.BlockEndLine) {
    RedrawText();
    return;
  }
  TextWindow();
  UseTextColors();
  platform::GotoXY(1, r);
  if (!HasSlot(n) || !LineTable[size_t(n)])
    WriteLineSegment("", 1, Ed.TextCols);
  else
    WriteLineSegment(LineText(n), Ed.LeftCol, Ed.TextCols);
}

// Turns the column in the line into a window column: CurCol 45 with LeftCol 21 gives ScreenCol 25.
// Nothing is scrolled here, so LeftCol and ScreenRow must already fit the cursor.
void PlaceCursor() {
  TextWindow();
  Ed.ScreenCol = Ed.CurCol - Ed.LeftCol + 1;
  platform::GotoXY(Ed.ScreenCol, Ed.ScreenRow);
}
}  // namespace internal

using namespace internal;

// ---- windows ------------------------------------------------------------------------------------

void ComputeTextArea() {
  // Must run again after a change to the frame, NoStatus or RulerOn. A framed 80 by 25 window with
  // status line gets columns 2..79 and rows 3..24, that is 78 by 22; the ruler takes one more row.
  EditWindowRec& w = EditWindow;
  // Only the low six bits decide whether there is a frame, so a style with just higher bits set
  // counts as frameless.
  bool frame = (w.frameStyle & 0x3F) != 0;
  if (frame) {
    w.left = uint8_t(w.x1 + 1);
    w.right = uint8_t(w.x2 - 1);
    w.bottom = uint8_t(w.y2 - 1);
    w.top = uint8_t(w.y1 + (Ed.NoStatus ? 1 : 2));
  } else {
    w.left = w.x1;
    w.right = w.x2;
    w.bottom = w.y2;
    w.top = uint8_t(w.y1 + (Ed.NoStatus ? 0 : 1));
  }
  // The row given up here is where RedrawText paints the ruler, at bottom + 1.
  if (Ed.RulerOn) w.bottom = uint8_t(w.bottom - 1);
  Ed.TextCols = w.right - w.left + 1;
  Ed.TextRows = w.bottom - w.top + 1;
}

void SetFullScreenWindow() {
  EditWindow.x1 = 1;
  EditWindow.y1 = 1;
  EditWindow.x2 = 80;
  EditWindow.y2 = screen::ScreenRows();
  EditWindow.frameStyle = 1;
  EditWindow.title.clear();
  ComputeTextArea();
}

void SetWindowTemplate(int which, int x1, int y1, int x2, int y2, uint8_t frameStyle,
                       const std::string& title) {
  // In this mode the arguments arrive as row, column: x1 = 4, y1 = 9 becomes column 10, row 5. The
  // old values are copied first because the assignments cross over.
  if (kernel::Core.ZeroBased) {
    // (row, column) from 0 -> (column, row) from 1
    int r1 = x1, c1 = y1, r2 = x2, c2 = y2;
    x1 = c1 + 1;
    y1 = r1 + 1;
    x2 = c2 + 1;
    y2 = r2 + 1;
  }
  int rows = screen::ScreenRows();
  EditWindowRec w;
  w.x1 = 1;
  w.y1 = 1;
  w.x2 = 80;
  w.y2 = uint8_t(rows);
  // Too narrow a pair of columns discards both and leaves 1..80; too low a pair of rows does the
  // same. Otherwise each edge is checked alone: x1 = 10, x2 = 90 keeps 10 and falls back to 80 on
  // the right.
  bool colsOk = x1 + Ed.MinWindowWidth < x2;
  bool rowsOk = y1 + 2 < y2;
  if (x1 > 0 && x1 < 81 && colsOk) w.x1 = uint8_t(x1);
  if (y1 > 0 && y1 <= rows && rowsOk) w.y1 = uint8_t(y1);
  if (x2 > 0 && x2 < 81 && colsOk) w.x2 = uint8_t(x2);
  if (y2 > 0 && y2 <= rows && rowsOk) w.y2 = uint8_t(y2);
  w.frameStyle = frameStyle;
  w.title = title.substr(0, 80);
  (which == 1 ? FileWindowTemplate : MemoWindowTemplate) = w;
}

void SetMemoWindow(int x1, int y1, int x2, int y2, uint8_t frameStyle, const std::string& title) {
  SetWindowTemplate(2, x1, y1, x2, y2, frameStyle, title);
}

// Changes only the memo set; the colours in use follow when PrepareEditScreen copies it to
// EditColors. Pairs outside 0..9 are ignored and colours are masked to 0..15.
void SetMemoColor(int pair, uint8_t fg, uint8_t bg) {
  if (pair < 0 || pair > 9) return;
  MemoColorSet[size_t(pair)] = ColorPair{uint8_t(fg & 15), uint8_t(bg & 15)};
}

void DrawEditFrame(int x1, int y1, int x2, int y2, uint8_t style, const std::string& title) {
  screen::PushColors();
  const ColorPair& p = EditColors[2];
  screen::SetColors(p.fg, p.bg, p.fg, p.bg);
  screen::ExplodeBox(x1, y1, x2, y2, style, title);
  screen::PopColors();
}

// Background in the high four bits, foreground in the low four: fg 14 on bg 1 gives 30. The index
// is not checked, so callers must pass an existing pair.
uint8_t PairAttr(int pair) {
  const ColorPair& p = EditColors[size_t(pair)];
  return uint8_t(p.fg + 16 * p.bg);
}
void UseTextColors() { platform::SetTextAttr(PairAttr(0)); }
void UseBlockColors() { platform::SetTextAttr(PairAttr(1)); }
void UseStatusColors() { platform::SetTextAttr(PairAttr(3)); }
void UseHelpColors() { platform::SetTextAttr(PairAttr(9)); }

void PrepareEditScreen() {
  bool mono = screen::GetVideoMode() == 7;
  CursorBottomLine = mono ? 11 : 6;
  VideoSegment = mono ? platform::kMonoSegment : platform::kColourSegment;
  // These copies have to be taken before the lines below put the editor's own message box and pick
  // list settings in place.
  SavedMsgBoxStyle = screen::MsgBoxStyle;
  SavedPickWindow = screen::PickWindow;
  screen::SetMsgBoxStyle(uint8_t(screen::ScreenRows() / 2), 130, "");
  screen::PickWindow.top = 4;  // (5, 5, 19, 20) from 1
  screen::PickWindow.left = 4;
  screen::PickWindow.right = 18;
  screen::PickWindow.bottom = 19;
  screen::PickWindow.frameStyle = 129;
  screen::PickWindow.title.clear();
  // Comes before the message box and pick list colours, which are read from EditColors.
  EditColors = MemoMode ? MemoColorSet : FileColorSet;
  screen::SetMsgBoxColors(EditColors[4].fg, EditColors[4].bg, EditColors[5].fg, EditColors[5].bg);
  screen::SetPickColors(EditColors[6].fg, EditColors[6].bg, EditColors[7].fg, EditColors[7].bg);
  Ed.WindowMode = 0;
}

// High byte is the first scan line, low byte the last. Here the first lies beyond the last, so no
// cursor is drawn.
void EditCursorOff() { screen::SetCursorShape(0x0E00); }

void EditCursorOn() {
  int b = CursorBottomLine;
  int start = Ed.InsertMode ? b - 1 : b;
  screen::SetCursorShape(uint16_t(start << 8 | (b + 1)));
}

// ---- painting -----------------------------------------------------------------------------------

void WriteLineSegment(const std::string& text, int from, int count) {
  if (count <= 0) return;
  std::string piece;
  // A start beyond the end of the text leaves the piece empty, which blanks the row; substr would
  // throw for a start past the end.
  if (from >= 1 && size_t(from) <= text.size())
    piece = text.substr(size_t(from - 1), size_t(count));
  int wl, wt, wr, wb;
  platform::WindowBounds(&wl, &wt, &wr, &wb);
  int x = platform::WhereX(), y = platform::WhereY();
  int col = wl + x - 1, row = wt + y - 1;
  uint8_t attr = platform::TextAttr();
  // Cells are written directly: a piece that fills the window's last row
  // never scrolls it.
  int room = wr - col + 1;
  std::string shown = piece.substr(0, size_t(std::max(room, 0)));
  PutCells(col, row, shown, attr);
  int end = col + int(shown.size());
  if (int(piece.size()) < count && end <= wr)
    PutCells(end, row, std::string(size_t(wr - end + 1), ' '), attr);
  // The cursor ends after the text, not after the blanks, and stops on the last column. The next
  // piece of a row relies on this position.
  platform::GotoXY(std::min(x + int(shown.size()), wr - wl + 1), y);
}

namespace {
// Columns a..b of text (1-based), written at the cursor in the current colours.
void WritePiece(const std::string& text, int a, int b) {
  if (b < a) return;
  WriteLineSegment(text, a, b - a + 1);
}

}  // namespace

void RedrawText() {
  if (Ed.NoRedraw) return;
  EditCursorOff();
  const EditWindowRec& w = EditWindow;
  if (Ed.RulerOn) {
    // The ruler scrolls sideways with the text; once LeftCol is past its end it is all blanks.
    std::string ruler = Ed.LeftCol <= int(RulerText.size())
                            ? RulerText.substr(size_t(Ed.LeftCol - 1), size_t(Ed.TextCols))
                            : std::string();
    ruler.resize(size_t(std::max(Ed.TextCols, 0)), ' ');
    if (WrapOn) {
      // WrapWidth 70 with LeftCol 11 puts the mark in window column 60. It is left out when
      // scrolled out of view.
      int c = Ed.WrapWidth - Ed.LeftCol + 1;
      if (c >= 1 && c <= Ed.TextCols) ruler[size_t(c - 1)] = ']';
    }
    PutCells(w.left, w.bottom + 1, ruler, PairAttr(3));
  }
  while (Ed.CurLine - Ed.ScreenRow < 0) --Ed.ScreenRow;
  // The loop above has brought ScreenRow down to CurLine at most, so that row 1 never shows a line
  // before 1: CurLine 3 on row 10 moves to row 3.
  if (Ed.ScreenRow < 1) Ed.ScreenRow = 1;
  TextWindow();
  int last = Ed.LeftCol + Ed.TextCols - 1;
  for (int r = 1; r <= Ed.TextRows; ++r) {
    int n = Ed.CurLine - Ed.ScreenRow + r;
    // Only lines strictly between the block's ends are coloured whole here; the begin and end
    // lines are painted in pieces below.
    if (Ed.BlockShown && Ed.BlockBeginLine < n && n < Ed.BlockEndLine)
      UseBlockColors();
    else
      UseTextColors();
    platform::GotoXY(1, r);
    if (!HasSlot(n) || !LineTable[size_t(n)]) {
      WriteLineSegment("", 1, Ed.TextCols);
    } else if (!Ed.BlockShown || (n != Ed.BlockBeginLine && n != Ed.BlockEndLine)) {
      WriteLineSegment(LineText(n), Ed.LeftCol, Ed.TextCols);
    } else if (n == Ed.BlockBeginLine) {
      std::string line = LineText(n);
      // Without the padding a short piece would blank the rest of the row in its own colours and
      // leave the cursor too far left for the next piece.
      PadRight(line, 255);
      bool endsHere = Ed.BlockEndLine == n;
      // Up to three pieces: before, inside and after the block. With LeftCol 1, last 78 and a
      // block from column 10 to 20 on one line, 1..9 are text, 10..19 block and 20..78 text. The
      // limits are clipped to the view, and a piece that falls outside it comes out empty and is
      // skipped.
      int p = std::min(Ed.BlockBeginCol - 1, last);
      UseTextColors();
      WritePiece(line, Ed.LeftCol, p);
      int q = std::max(p + 1, Ed.LeftCol);
      int e = (endsHere && Ed.BlockEndCol < last) ? Ed.BlockEndCol - 1 : last;
      UseBlockColors();
      WritePiece(line, q, e);
      if (endsHere && std::max(e + 1, Ed.LeftCol) <= last) {
        UseTextColors();
        WritePiece(line, std::max(e + 1, Ed.LeftCol), last);
      }
      // The line was extended to 255 characters: the pieces reach the last
      // column, which a clear from the cursor (left on that column) would
      // blank in the wrong colours.
    } else {
      std::string line = LineText(n);
      PadRight(line, 255);
      int p = std::min(Ed.BlockEndCol - 1, last);
      UseBlockColors();
      WritePiece(line, Ed.LeftCol, p);
      // the rest of the row: text colours, or the block's for a whole-line end
      if (Ed.BlockEndCol != 255) UseTextColors();
      WritePiece(line, std::max(p + 1, Ed.LeftCol), last);
      UseTextColors();
    }
  }
  // Leaves the text window and text colours set, but the cursor stays where painting ended;
  // PlaceCursor puts it back on the edit position.
  UseTextColors();
  EditCursorOn();
}

namespace {
// One row taller than the text window, so its row 1 is the status line. That row exists only when
// NoStatus is off.
void StatusWindow() {
  const EditWindowRec& w = EditWindow;
  platform::Window(w.left, w.top - 1, w.right, w.bottom);
}
}  // namespace

void ShowStatus() {
  if (Ed.NoStatus || Ed.NoRedraw) return;
  StatusWindow();
  UseStatusColors();
  platform::GotoXY(1, 1);
  if (LineCount > MaxLines)
    screen::MsgBox(
        "Document can contain up to " + std::to_string(MaxLines) + " lines." + PressAnyKeySuffix,
        "");
  std::string name = MemoMode ? " >> MEMO << " : Ed.DisplayName;
  if (Ed.WindowMode == 1) name = "Grow Mode   ";
  if (Ed.WindowMode == 2) name = "Shrink Mode ";
  if (Ed.WindowMode == 3) name = "Move Mode   ";
  // ShowPosition depends on this layout. Each name is 12 characters wide, so " Line " fills
  // columns 13..18, the line number starts at 19 and the column number at 29.
  std::string line = name + " Line " + Digits(Ed.CurLine, 5) + " Col " + Digits(Ed.CurCol, 3) +
                     " " + (Ed.InsertMode ? "Insert   " : "OverWrite") + " " +
                     (WrapOn ? "Wrap ON " : "Wrap OFF") + " " + (Ed.BlockShown ? "Block" : "     ");
  line = line.substr(0, 80);
  // Set again because the message box may have been shown since; the line must not depend on the
  // window, colours or cursor it leaves.
  StatusWindow();
  UseStatusColors();
  platform::GotoXY(1, 1);
  EditCursorOff();
  WriteLineSegment(line, 1, Ed.TextCols);
  EditCursorOn();
  TextWindow();
  UseTextColors();
}

// Rewrites just the two numbers inside the line ShowStatus painted, without rebuilding the rest.
// Unlike ShowStatus it does not heed NoRedraw.
void ShowPosition() {
  if (Ed.NoStatus) return;
  EditCursorOff();
  const EditWindowRec& w = EditWindow;
  uint8_t attr = PairAttr(3);
  int row = w.top - 1;
  auto put = [&](int col, const std::string& s) {
    // within the status window only
    std::string t = s;
    // Columns left in the window: with TextCols 30 the number at column 29 is cut to two
    // characters.
    int room = Ed.TextCols - col + 1;
    if (room <= 0) return;
    if (int(t.size()) > room) t.resize(size_t(room));
    PutCells(w.left + col - 1, row, t, attr);
  };
  put(19, Digits(Ed.CurLine, 5));
  put(29, Digits(Ed.CurCol, 3));
  TextWindow();
  EditCursorOn();
}

// Changes path as well: a name without any separator gets DefaultDir in front, cut to 79
// characters. "C:notes.txt" counts as having a directory and stays as it is. shown receives the
// bare name, upper case, exactly 12 columns as the status line needs.
void MakeDisplayName(std::string& path, std::string& shown) {
  size_t sep = path.find_last_of("\\/:");
  std::string dir = sep == std::string::npos ? "" : path.substr(0, sep + 1);
  std::string file = sep == std::string::npos ? path : path.substr(sep + 1);
  if (dir.empty()) path = (DefaultDir + path).substr(0, 79);
  std::string s = file.substr(0, 12);
  screen::UpperNational(s);
  s = s.substr(0, 12);
  PadRight(s, 12);
  shown = s;
}

namespace {

// The prompt's one-line field: the answer is edited in a field of `width`
// columns that scrolls sideways, so that an answer of up to maxLength
// characters fits; a character typed past that beeps and changes nothing,
// and a full field never ends the prompt (what is typed on could only go
// into the note or the next prompt). The first typed character replaces the
// proposed text. Enter, Tab and the keys that leave a READ field accept;
// Esc gives up (false).
bool EditPromptField(int col, int row, int width, size_t maxLength, std::string& value) {
  const ColorPair& p = EditColors[5];
  const uint8_t attr = uint8_t((p.bg & 0x0F) << 4 | (p.fg & 0x0F));
  size_t pos = 0, left = 0;  // cursor and first shown character, from 0
  bool firstKey = true;
  const std::string proposed = value;
  auto show = [&] {
    if (pos < left) left = pos;
    // Scrolls just far enough to keep the cursor in the last column: pos 45 in a field of 40 gives
    // left 6.
    if (pos >= left + size_t(width)) left = pos - size_t(width) + 1;
    std::string shown = left < value.size() ? value.substr(left, size_t(width)) : "";
    PadRight(shown, width);
    PutCells(col, row, shown, attr);
    // PutCells counts from the screen's corner but GotoXY from the window's, so the caller must
    // have set a full-screen window.
    platform::GotoXY(col + int(pos - left), row);
    screen::SetCursorShape(screen::GetInsertMode ? screen::InsertCursorShape
                                                 : screen::OverwriteCursorShape);
  };
  auto isWordChar = [&](size_t i) { return i < value.size() && value[i] != ' '; };
  for (;;) {
    show();
    uint8_t c = kernel::GetKey();
    uint8_t cmd = c;
    // A zero byte announces an extended key whose scan code follows as a second key; both must be
    // read, or the scan code would be taken for typed text.
    if (c == 0) cmd = screen::ReadCommandOfScan(kernel::GetKey());
    if (c == 9) cmd = screen::kReadDown;
    bool typed = c >= 32 && c != 127;
    if (typed) {
      if (firstKey) {
        value.clear();
        pos = 0;
      }
      firstKey = false;
      bool replaces = !screen::GetInsertMode && pos < value.size();
      // Overwriting a character in a full answer is still allowed, since the length stays the
      // same. With maxLength 12 and 12 characters, typing at pos 3 beeps in insert mode but
      // replaces in overwrite mode.
      if (pos >= maxLength || (!replaces && value.size() >= maxLength)) {
        platform::Beep();
        continue;
      }
      if (pos > value.size()) value.resize(pos, ' ');
      if (replaces)
        value[pos] = char(c);
      else
        value.insert(pos, 1, char(c));
      ++pos;
      continue;
    }
    // Any command key, even a cursor move, keeps the proposed text for editing; typing no longer
    // clears it.
    firstKey = false;
    switch (cmd) {
      case screen::kReadEsc:
        return false;
      case screen::kReadEnter:
      case screen::kReadLineFeed:
      case screen::kReadUp:
      case screen::kReadDown:
      case screen::kReadPgUp:
      case screen::kReadPgDn:
      case screen::kReadCtrlEnd:
      case screen::kReadQuit:
      case screen::kReadFirstGet:
      case screen::kReadLastGet:
        return true;
      case screen::kReadLeft:
        if (pos > 0) --pos;
        break;
      case screen::kReadRight:
        if (pos < maxLength - 1 && pos < value.size()) ++pos;
        break;
      case screen::kReadHome:
        pos = 0;
        break;
      case screen::kReadEnd:
        // In a full answer the cursor stops on the last character instead of behind it, where
        // typing could only beep.
        pos = std::min(value.size(), maxLength - 1);
        break;
      case screen::kReadBackspace:
        if (pos > 0 && --pos < value.size()) value.erase(pos, 1);
        break;
      case screen::kReadDelete:
        if (pos < value.size()) value.erase(pos, 1);
        break;
      case screen::kReadClearEnd:
        if (pos < value.size()) value.erase(pos);
        break;
      case screen::kReadDeleteWord: {
        // Deletes from the cursor, not from the start of the word, together with the blanks that
        // follow: "one two" at pos 0 leaves "two".
        size_t end = pos;
        while (isWordChar(end)) ++end;
        while (end < value.size() && value[end] == ' ') ++end;
        if (pos < value.size()) value.erase(pos, end - pos);
        break;
      }
      case screen::kReadNextWord:
        while (isWordChar(pos)) ++pos;
        while (pos < value.size() && value[pos] == ' ') ++pos;
        pos = std::min(pos, maxLength - 1);
        break;
      case screen::kReadPrevWord:
        while (pos > 0 && !isWordChar(pos - 1)) --pos;
        while (pos > 0 && isWordChar(pos - 1)) --pos;
        break;
      case screen::kReadInsert:
        // This flag belongs to the READ fields; the editor's own Ed.InsertMode is not touched.
        screen::GetInsertMode = !screen::GetInsertMode;
        break;
      case screen::kReadUndo:
        value = proposed;
        pos = 0;
        break;
      default:
        break;
    }
  }
}

}  // namespace

// An accepted empty field and Esc both leave answer empty; only the return value tells them apart.
bool EditPrompt(const std::string& prompt, std::string& answer, size_t maxLength) {
  std::string text = prompt;
  PadRight(text, 60);
  screen::MsgBox(text.substr(0, 80), std::string(1, '\x01'));
  int wl, wt, wr, wb;
  platform::WindowBounds(&wl, &wt, &wr, &wb);
  // The field works in screen coordinates. The former window and cursor shape are kept and put
  // back afterwards.
  platform::Window(1, 1, 80, screen::ScreenRows());
  uint16_t shape = screen::GetCursorShape();
  // At least 1, because the field computes maxLength - 1 on an unsigned value, which would wrap
  // round at 0.
  maxLength = std::clamp<size_t>(maxLength, 1, 79);
  std::string value = answer.substr(0, maxLength);
  // The field fills what the prompt leaves: a 20-character prompt gives 39 columns from 32 to 70.
  // A very long prompt still leaves one column, which scrolls.
  int width = std::max(59 - int(prompt.size()), 1);
  bool accepted =
      EditPromptField(12 + int(prompt.size()), screen::MsgBoxTopRow + 1, width, maxLength, value);
  screen::SetCursorShape(shape);
  platform::Window(wl, wt, wr, wb);
  if (accepted)
    answer = kernel::TrimRight(value).substr(0, maxLength);
  else
    answer.clear();
  screen::PopMsgBox();
  ShowStatus();
  return accepted;
}

}  // namespace editor
