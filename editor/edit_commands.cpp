// The editing commands: cursor and page movement, typing with insert,
// overwrite and word wrap, deleting, Enter with indentation, Tab, deleting
// all text, going to a line, and the paragraph reformat.
#include <algorithm>

#include "editor/edit.h"
#include "editor/edit_internal.h"
#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/runtime.h"
#include "screen/msgbox.h"
#include "screen/video.h"

namespace editor {

std::string GoToLineText;
bool LiteralNext = false;

using namespace internal;

namespace {

// A line counts as empty both when it has no slot and when its slot holds nothing. HasSlot has to
// be asked first, because it guards the index into LineTable.
bool SlotEmpty(int n) { return !HasSlot(n) || !LineTable[size_t(n)]; }

// Columns outside the stored text read as a blank: in "abc", column 5 gives ' '. The scans for
// word starts can therefore run past the end of a line without a length check.
char CharAt(int n, int col) {
  std::string s = LineText(n);
  return (col >= 1 && size_t(col) <= s.size()) ? s[size_t(col - 1)] : ' ';
}

// Decides how far DeleteWord goes. WordLeft and WordRight do not use it; they take blanks alone as
// the border between words.
bool IsWordChar(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 129 ||
         c == 132 || c == 142 || c == 148 || c == 153 || c == 154 || c == 225;
}

void MarkChanged() {
  Ed.Modified = true;
  Ed.ChangedByKey = true;
}

// Puts the cursor on column c, scrolling the view sideways when needed.
void SetCursorCol(int c) {
  // The view moves only as far as needed to show the column. With LeftCol 1 and TextCols 78,
  // column 100 gives LeftCol 23 and ScreenCol 78. The text is painted again only when LeftCol has
  // changed.
  c = std::clamp(c, 1, 255);
  int left = Ed.LeftCol;
  Ed.CurCol = c;
  if (c < Ed.LeftCol) Ed.LeftCol = c;
  if (c - Ed.LeftCol + 1 > Ed.TextCols) Ed.LeftCol = c - Ed.TextCols + 1;
  Ed.ScreenCol = Ed.CurCol - Ed.LeftCol + 1;
  if (left != Ed.LeftCol) RedrawText();
}

bool BlockTouchesWindow() {
  return Ed.BlockShown && Ed.BlockEndLine >= Ed.CurLine - Ed.TextRows &&
         Ed.CurLine + Ed.TextRows >= Ed.BlockBeginLine;
}

// Paints one row in the plain text colours, so block colours are lost there. LineUp and
// ScrollUpOne ask BlockTouchesWindow first and redraw everything when it says yes.
void WriteLineInRow(int row, int n) {
  TextWindow();
  UseTextColors();
  platform::GotoXY(1, row);
  WriteLineSegment(SlotEmpty(n) ? std::string() : LineText(n), Ed.LeftCol, Ed.TextCols);
}

// Moves slots from..last one down (slot last + 1 must be empty); each line
// takes its soft line end mark with it.
void ShiftSlotsDown(int from, int last) {
  // Runs from the end backwards, so that each slot is moved on before its place is overwritten.
  // LineCount is left to the caller.
  for (int i = last; i >= from; --i) LineTable[size_t(i + 1)] = std::move(LineTable[size_t(i)]);
  LineTable[size_t(from)].reset();
}

// Block marks for a line split at column c of line n (insert mode).
void MarksForSplit(int n, int c) {
  int b = Ed.BlockBeginLine, e = Ed.BlockEndLine;
  if (b == 0 || e == 0) return;
  int d = c - 1;
  if (b == n && e == n) {
    if (Ed.BlockBeginCol >= c) {
      Ed.BlockBeginLine = Ed.BlockEndLine = n + 1;
      Ed.BlockBeginCol -= d;
      if (Ed.BlockEndCol != 255) Ed.BlockEndCol -= d;
    } else if (c < Ed.BlockEndCol) {
      Ed.BlockEndLine = n + 1;
      if (Ed.BlockEndCol != 255) Ed.BlockEndCol -= d;
    }
    return;
  }
  if (n == b) {
    if (Ed.BlockBeginCol >= c) {
      Ed.BlockBeginLine = n + 1;
      Ed.BlockBeginCol -= d;
    }
    Ed.BlockEndLine = e + 1;
  } else if (n == e) {
    if (c < Ed.BlockEndCol) {
      Ed.BlockEndLine = n + 1;
      if (Ed.BlockEndCol != 255) Ed.BlockEndCol -= d;
    }
  } else if (n > b && n < e) {
    Ed.BlockEndLine = e + 1;
  } else if (n < b) {
    Ed.BlockBeginLine = b + 1;
    Ed.BlockEndLine = e + 1;
  }
}

// Inserts blanks at the cursor up to column target (lines stay within 254).
void InsertBlanksTo(int target, bool moveMarks) {
  // The cursor may stop short of the target when the line reaches its length limit, so a caller
  // that needs the distance must take it from CurCol afterwards. With moveMarks false the caller
  // moves the block marks itself.
  std::string line = LineText(Ed.CurLine);
  while (Ed.CurCol < target && line.size() < size_t(kMaxLineLength)) {
    if (line.size() < size_t(Ed.CurCol - 1)) PadRight(line, Ed.CurCol - 1);
    line.insert(size_t(Ed.CurCol - 1), 1, ' ');
    if (moveMarks) ShiftMarksOnInsert(Ed.CurLine, Ed.CurCol);
    SetCursorCol(Ed.CurCol + 1);
  }
  SetLine(Ed.CurLine, line);
}

}  // namespace

namespace internal {
namespace {
bool capacityNoticeDue = false;
}  // namespace

// The notice is first noted as due and then shown only if no key is waiting. Otherwise it stays
// due until a later ShowDueCapacityNotice finds the keyboard idle, so that keys typed ahead do not
// answer the box unseen.
void CapacityNotice() {
  capacityNoticeDue = true;
  ShowDueCapacityNotice();
}

void ClearCapacityNotice() { capacityNoticeDue = false; }

void ShowDueCapacityNotice() {
  if (!capacityNoticeDue || kernel::KeyWaiting()) return;
  capacityNoticeDue = false;
  screen::MsgBox(
      "Document can contain up to " + std::to_string(MaxLines) + " lines." + PressAnyKeySuffix, "");
}

bool HasBlank(const std::string& s) { return s.find(' ') != std::string::npos; }

// The two comparisons differ because the end column is exclusive. With a block from column 5 to 8,
// a character put in at 4 moves it to 6 to 9, while one put in at 5 or at 8 joins the block, which
// becomes 5 to 9.
void ShiftMarksOnInsert(int n, int col) {
  if (Ed.BlockBeginLine == n && col < Ed.BlockBeginCol) ++Ed.BlockBeginCol;
  if (Ed.BlockEndLine == n && col <= Ed.BlockEndCol && Ed.BlockEndCol != 255) ++Ed.BlockEndCol;
}
}  // namespace internal

int LineLength(int n) { return SlotEmpty(n) ? 0 : int(LineText(n).size()); }

// While a block is shown, the lines after its last one count as blank whatever they hold. This
// makes ReformatParagraph stop at the end of the block.
bool IsBlankLine(int n) {
  if (Ed.BlockShown && n > Ed.BlockEndLine) return true;
  for (char c : LineText(n))
    if (c != ' ') return false;
  return true;
}

// ---- horizontal movement ------------------------------------------------------------------------

void CursorHome() {
  // Paints nothing even though LeftCol may change; a view that was scrolled sideways is out of
  // date until the next RedrawText.
  Ed.CurCol = 1;
  Ed.ScreenCol = 1;
  Ed.LeftCol = 1;
}

void CursorLeft() {
  if (Ed.ScreenCol == 1 && Ed.CurCol > 1) {
    --Ed.LeftCol;
    if (Ed.LeftCol < 1) Ed.LeftCol = 1;
    RedrawText();
  }
  if (Ed.CurCol > 1) --Ed.CurCol;
  Ed.ScreenCol = Ed.CurCol - Ed.LeftCol + 1;
}

// Moves beyond the end of the text too, up to column 255. Loops pass repaint as false and redraw
// once when they are done, instead of at every sideways scroll.
void CursorRight(bool repaint) {
  if (Ed.CurCol >= 255) return;
  ++Ed.CurCol;
  ++Ed.ScreenCol;
  if (Ed.ScreenCol > Ed.TextCols) {
    Ed.ScreenCol = Ed.TextCols;
    ++Ed.LeftCol;
    if (repaint) RedrawText();
  }
}

void EndOfLine() {
  if (SlotEmpty(Ed.CurLine)) return;
  // Walking from column 1 lets CursorRight keep LeftCol and ScreenCol in step. For a line of 100
  // characters in 78 columns the cursor ends at CurCol 101 with LeftCol 24 and ScreenCol 78.
  int len = LineLength(Ed.CurLine);
  CursorHome();
  // Just after the last character (a soft line end takes no column).
  while (Ed.CurCol <= len && Ed.CurCol < 254) CursorRight(false);
  RedrawText();
}

// ---- vertical movement --------------------------------------------------------------------------

void LineUp() {
  if (Ed.CurLine <= 1) return;
  --Ed.CurLine;
  if (Ed.ScreenRow > 1) {
    --Ed.ScreenRow;
    return;
  }
  // CurLine and ScreenRow are already right here. Under NoRedraw only the painting is left out,
  // and the command that set the switch redraws at its end.
  if (Ed.NoRedraw) return;
  if (BlockTouchesWindow()) {
    RedrawText();
  } else {
    UseTextColors();
    ScrollTextArea(true);
    WriteLineInRow(1, Ed.CurLine);
  }
}

void ScrollUpOne() {
  // Expects ScreenRow one past the last row, as LineDown leaves it, and CurLine already on the
  // line that is to appear at the bottom.
  --Ed.ScreenRow;
  if (!Ed.NoRedraw) {
    if (BlockTouchesWindow()) {
      RedrawText();
    } else {
      UseTextColors();
      ScrollTextArea(false);
      WriteLineInRow(Ed.TextRows, Ed.CurLine);
    }
  }
  PlaceCursor();
}

void LineDown() {
  if (Ed.CurLine >= LineCount) return;
  ++Ed.CurLine;
  ++Ed.ScreenRow;
  if (Ed.ScreenRow > Ed.TextRows) ScrollUpOne();
}

void PageUp() {
  Ed.CurLine -= Ed.TextRows;
  if (Ed.CurLine > Ed.ScreenRow) {
    RedrawText();
  } else {
    TopOfText();
  }
}

void PageDown() {
  if (Ed.CurLine >= LineCount) return;
  // The left side is the number of the last line in the window. If text follows it, the cursor
  // moves a full page in the same row; if not, it goes to the last line.
  if (Ed.CurLine + Ed.TextRows - Ed.ScreenRow < LineCount) {
    Ed.CurLine = std::min<int>(Ed.CurLine + Ed.TextRows, LineCount);
    ClearTextArea();
    RedrawText();
  } else {
    EndOfText();
  }
}

void TopOfText() {
  Ed.CurLine = 1;
  Ed.ScreenRow = 1;
  CursorHome();
  RedrawText();
}

void EndOfText() {
  if (LineCount <= Ed.TextRows)
    Ed.ScreenRow = LineCount;
  else
    Ed.ScreenRow = std::clamp(LineCount - Ed.CurLine + 1, 1, Ed.TextRows);
  Ed.CurLine = LineCount;
  RedrawText();
}

void GoToLine() {
  EditPrompt("Go to Line:", GoToLineText, 7);
  int n = screen::StrToInt(GoToLineText);
  // A number past the end goes to the last line; zero or less leaves the cursor where it was.
  if (n > LineCount) n = LineCount;
  if (n <= 0) return;
  Ed.CurLine = n;
  Ed.ScreenRow = 1;
  RedrawText();
  ShowStatus();
}

// ---- word movement ------------------------------------------------------------------------------

void WordRight() {
  int len = LineLength(Ed.CurLine);
  if (Ed.CurCol >= len) {
    if (Ed.CurLine < LineCount) {
      LineDown();
      CursorHome();
    }
    RedrawText();
    return;
  }
  int limit = WrapOn ? Ed.WrapWidth : len;
  auto blank = [&](int c) { return CharAt(Ed.CurLine, c) == ' '; };
  while (Ed.CurCol < limit && !blank(Ed.CurCol)) CursorRight(false);
  while (Ed.CurCol < limit && blank(Ed.CurCol)) CursorRight(false);
  RedrawText();
}

void WordLeft() {
  int len = LineLength(Ed.CurLine);
  auto blank = [&](int c) { return CharAt(Ed.CurLine, c) == ' '; };
  // The first loop leaves the current word, the second the blanks before it, the third runs
  // through the word before that to the blank in front of it. In "aa bb cc" from column 8 these
  // stop at 6, 5 and 3, and the step right gives 4, the start of "bb". In column 1 on a character
  // there is no blank to step off.
  if (Ed.CurCol <= len && Ed.CurCol > 1) {
    while (Ed.CurCol > 1 && !blank(Ed.CurCol)) CursorLeft();
    while (Ed.CurCol > 1 && blank(Ed.CurCol)) CursorLeft();
    while (Ed.CurCol > 1 && !blank(Ed.CurCol)) CursorLeft();
    if (Ed.CurCol != 1 || blank(1)) CursorRight(true);
  } else if (Ed.CurCol == 1) {
    if (Ed.CurLine == 1) return;
    LineUp();
    EndOfLine();
    CursorLeft();
  } else {
    EndOfLine();
    CursorLeft();
  }
}

// ---- typing -------------------------------------------------------------------------------------

void TypeChar() {
  MarkChanged();
  if (SlotEmpty(Ed.CurLine)) SetLine(Ed.CurLine, "");
  uint8_t ch = TypedChar;
  if (!LiteralNext && ch == 127) {
    DeleteLeft();
    return;
  }
  // The line's soft line end mark stays with it (SetLine keeps it).
  std::string line = LineText(Ed.CurLine);
  int typedAt = Ed.CurCol;
  // The length after typing, counting the blanks needed to reach a cursor right of the text. A
  // line of 254 characters refuses an insert, but still takes an overwrite within the text.
  size_t newLength = std::max(line.size(), size_t(typedAt - 1)) +
                     ((Ed.InsertMode || size_t(typedAt) > line.size()) ? 1 : 0);
  if (Ed.CurCol > 254 || newLength > size_t(kMaxLineLength)) {
    LineFullBeep();
    return;
  }
  // An extended key arrives as 0 followed by its code, and that code is then taken as the
  // character. The four codes refused below leave the line as it was.
  if (LiteralNext) {
    uint8_t c = kernel::GetKey();
    if (c == 0) c = kernel::GetKey();
    if (c == 7 || c == 26 || c == 13 || c == 10) return;
    ch = c;
  }
  // Trailing blanks are not stored, so a blank typed at the end only moves the cursor. This
  // padding brings it back with the next character: "ab", a blank and "c" give "ab c".
  PadRight(line, typedAt - 1);
  line.insert(size_t(typedAt - 1), 1, char(ch));
  if (!Ed.InsertMode && size_t(typedAt) < line.size()) line.erase(size_t(typedAt), 1);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  SetLine(Ed.CurLine, line);
  ++Ed.CurCol;
  ++Ed.ScreenCol;
  if (Ed.ScreenCol > Ed.TextCols) {
    Ed.ScreenCol = Ed.TextCols;
    ++Ed.LeftCol;
    if (Ed.InsertMode) ShiftMarksOnInsert(Ed.CurLine, typedAt);
    ComputeBlockTexts();
    RedrawText();
  } else if (Ed.InsertMode && Ed.BlockShown) {
    ShiftMarksOnInsert(Ed.CurLine, typedAt);
    ComputeBlockTexts();
    RedrawText();
  } else {
    if (Ed.InsertMode) ShiftMarksOnInsert(Ed.CurLine, typedAt);
    if (!Ed.NoRedraw) WriteRow(Ed.ScreenRow);
  }
  if (WrapOn && Ed.CurCol >= Ed.WrapWidth && (Ed.CurLine >= MaxLines || LineCount >= MaxLines)) {
    // No line is left for the wrap: the capacity notice, with the text and
    // the cursor as typed (the word is not moved back for a wrap not made).
    CapacityNotice();
  } else if (WrapOn && Ed.CurCol >= Ed.WrapWidth) {
    // The wrap breaks the line as in insert mode in both modes: in overwrite
    // mode the word must not go over the text of the next line.
    bool insert = Ed.InsertMode;
    Ed.InsertMode = true;
    int remembered = Ed.CurCol;
    int c = Ed.CurCol;
    while (c > 1 && CharAt(Ed.CurLine, c - 1) != ' ') --c;
    // No blank stands before the cursor, so the line is one word and is broken at the cursor
    // instead of in front of the word.
    if (c == 1) {
      SetCursorCol(remembered);
      NewLine();
    } else {
      SetCursorCol(c);
      // The cursor keeps its place within the word that is carried down. At width 10, "hello wor"
      // has the cursor in column 10 and the word starts in 7, so after the break it stands 3
      // columns past the new line's indentation.
      int distance = remembered - c;
      NewLine();
      SetCursorCol(Ed.CurCol + distance);
      RedrawText();
    }
    Ed.InsertMode = insert;
    if (!insert) ShowStatus();  // the wrap's own status line said "Insert"
  }
  ComputeBlockTexts();
  EditCursorOn();
}

void TypeLiteral() {
  LiteralNext = true;
  TypeChar();
  LiteralNext = false;
}

// ---- deleting -----------------------------------------------------------------------------------

void DeleteChar() {
  MarkChanged();
  std::string line = LineText(Ed.CurLine);
  int len = int(line.size());
  bool soft = SoftLineEnd(Ed.CurLine);
  if (Ed.CurLine < LineCount && Ed.CurCol > len) {
    // Join the next line to this one; the joined line ends as the next one
    // did. Just after a soft line end (word wrap on) no blank comes between.
    int padTo = line.empty() ? Ed.CurCol - 1 : Ed.CurCol;
    if (soft && WrapOn && Ed.CurCol == len + 1) padTo = len;
    PadRight(line, padTo);
    std::string next = LineText(Ed.CurLine + 1);
    // Refused before any mark or line is touched, since the joined line would exceed 254
    // characters.
    if (line.size() + next.size() >= 255) return;
    int joinCol = int(line.size()) + 1;  // where the next line's text starts
    int shift = joinCol - 1;
    int n = Ed.CurLine;
    // Marks on the next line come up with its text. If that text now starts in column 4, a block
    // on it from column 2 to 5 becomes columns 5 to 8 of this line.
    if (Ed.BlockBeginLine == n + 1) {
      bool single = Ed.BlockEndLine == n + 1;
      Ed.BlockBeginLine = n;
      Ed.BlockBeginCol += shift;
      if (single) {
        Ed.BlockEndLine = n;
        if (Ed.BlockEndCol != 255) Ed.BlockEndCol = std::min(Ed.BlockEndCol + shift, 255);
      }
    } else if (Ed.BlockEndLine == n + 1) {
      Ed.BlockEndLine = n;
      Ed.BlockEndCol = Ed.BlockEndCol == 255 ? int(line.size() + next.size()) + 1
                                             : std::min(Ed.BlockEndCol + shift, 255);
    }
    // A block that took this line to its end must stop where the joined text starts, or it would
    // grow over the text brought up.
    if (Ed.BlockEndLine == n && Ed.BlockEndCol == 255) Ed.BlockEndCol = joinCol;
    bool nextSoft = SoftLineEnd(n + 1);
    SetLine(n, line + next);
    SetSoftLineEnd(n, nextSoft);
    ComputeBlockTexts();
    // the next line goes (also when it is the last one)
    FreeLine(n + 1);
    for (int i = n + 1; i < LineCount; ++i)
      LineTable[size_t(i)] = std::move(LineTable[size_t(i + 1)]);
    LineTable[size_t(LineCount)].reset();
    --LineCount;
    if (Ed.BlockBeginLine > n + 1) --Ed.BlockBeginLine;
    if (Ed.BlockEndLine > n + 1) --Ed.BlockEndLine;
    ComputeBlockTexts();
    RedrawText();
  } else {
    if (SlotEmpty(Ed.CurLine)) SetLine(Ed.CurLine, "");
    int col = Ed.CurCol;
    bool deleted = false;
    if (col <= len) {
      line.erase(size_t(col - 1), 1);
      SetLine(Ed.CurLine, line);
      deleted = true;
    }
    if (Ed.BlockShown && deleted) {
      if (Ed.BlockBeginLine == Ed.CurLine && col < Ed.BlockBeginCol) --Ed.BlockBeginCol;
      if (Ed.BlockEndLine == Ed.CurLine && col < Ed.BlockEndCol && Ed.BlockEndCol != 255)
        --Ed.BlockEndCol;
      ComputeBlockTexts();
      RedrawText();
    } else if (!Ed.NoRedraw) {
      WriteRow(Ed.ScreenRow);
    }
  }
  if (LineCount == 1 && LineLength(1) == 0) EditResult = 2;
  ShowStatus();
}

void DeleteLeft() {
  // At the start of a line the cursor goes to the end of the line above, where DeleteChar finds it
  // right of the text and joins the two lines.
  if (Ed.CurCol == 1 && Ed.CurLine == 1) return;
  if (Ed.CurCol == 1) {
    LineUp();
    EndOfLine();
    // A full line ends on its last character (column 254), not after it:
    // there is no join to make, and nothing of that line is deleted.
    if (Ed.CurCol <= LineLength(Ed.CurLine)) return;
  } else {
    CursorLeft();
  }
  DeleteChar();
}

void DeleteWord() {
  if (Ed.NoEdit) return;
  Ed.NoRedraw = true;
  std::string line = LineText(Ed.CurLine);
  int len = int(line.size());
  if (len == 0) {
    DeleteLine();
    CursorHome();
    Ed.NoRedraw = false;
    ShowStatus();
    RedrawText();
    return;
  }
  // Reads the line afresh on each call, because DeleteChar changes it between calls. The -1 past
  // the end stops the loops there, so they never run on into joining the next line.
  auto at = [&](int c) -> int {
    std::string s = LineText(Ed.CurLine);
    return (c >= 1 && size_t(c) <= s.size()) ? uint8_t(s[size_t(c - 1)]) : -1;
  };
  if (Ed.CurCol > len) {
    DeleteChar();
  } else if (at(Ed.CurCol) == ' ') {
    while (at(Ed.CurCol) == ' ') DeleteChar();
  } else {
    // The first character goes whatever it is, so a punctuation mark is deleted together with the
    // word characters that follow it: in "a-b c" from column 2, "-b" goes.
    DeleteChar();
    while (at(Ed.CurCol) >= 0 && IsWordChar(uint8_t(at(Ed.CurCol)))) DeleteChar();
  }
  Ed.NoRedraw = false;
  RedrawText();
}

void DeleteLine() {
  MarkChanged();
  int n = Ed.CurLine;
  if (Ed.BlockBeginLine == n && Ed.BlockEndLine == n) ClearBlock();
  // The last line is emptied rather than removed, so the text always keeps at least one line.
  if (n >= LineCount) {
    FreeLine(n);
    SetLine(n, "");
    if (LineCount <= 1) EditResult = 2;
  } else {
    FreeLine(n);
    for (int i = n; i < LineCount; ++i) LineTable[size_t(i)] = std::move(LineTable[size_t(i + 1)]);
    LineTable[size_t(LineCount)].reset();
    --LineCount;
    if (Ed.BlockShown) {
      int b = Ed.BlockBeginLine, e = Ed.BlockEndLine;
      if (n == e) {
        // the block now ends with the line before the deleted one
        Ed.BlockEndLine = n - 1;
        Ed.BlockEndCol = 255;
      } else if (n == b) {
        Ed.BlockBeginCol = 1;
        --Ed.BlockEndLine;
      } else if (n > b && n < e) {
        --Ed.BlockEndLine;
      } else if (n < b) {
        --Ed.BlockBeginLine;
        --Ed.BlockEndLine;
      }
      ComputeBlockTexts();
      if (Ed.BlockEndLine < Ed.BlockBeginLine) ClearBlock();
    } else if (Ed.BlockBeginLine > 0) {
      if (n < Ed.BlockBeginLine) --Ed.BlockBeginLine;
      if (Ed.BlockEndLine > 0 && n < Ed.BlockEndLine) --Ed.BlockEndLine;
    }
  }
  if (Ed.CurLine > LineCount) Ed.CurLine = LineCount;
  ShowStatus();
}

void InsertEmptyLine() {
  if (LineCount < MaxLines) {
    MarkChanged();
    // The new line takes the cursor's number and pushes the old one down. NewLine also calls this
    // with CurLine one past the last line; then nothing is moved and the line is added at the end.
    ShiftSlotsDown(Ed.CurLine, LineCount);
    SetLine(Ed.CurLine, "");
    ++LineCount;
  } else {
    CapacityNotice();
  }
}

void NewLine() {
  // Checked before MarksForSplit, so that a refused break leaves the block marks as they were.
  if (Ed.CurLine >= MaxLines || LineCount >= MaxLines) {
    InsertEmptyLine();  // shows the capacity notice
    return;
  }
  if (SlotEmpty(Ed.CurLine)) SetLine(Ed.CurLine, "");
  int c = Ed.CurCol;
  if (!Ed.InsertMode) {
    // Overwrite mode inserts nothing, except on the last line: there a new
    // empty line follows, so that the cursor never goes back over the text.
    if (Ed.CurLine >= LineCount) {
      ++Ed.CurLine;
      Ed.ScreenRow = std::min(Ed.ScreenRow + 1, Ed.TextRows);
      InsertEmptyLine();
    } else {
      LineDown();
    }
    CursorHome();
  } else {
    int n = Ed.CurLine;
    MarksForSplit(n, c);
    std::string line = LineText(n);
    std::string head = size_t(c - 1) < line.size() ? line.substr(0, size_t(c - 1)) : line;
    std::string rest = size_t(c - 1) < line.size() ? line.substr(size_t(c - 1)) : "";
    // CurLine goes down first because InsertEmptyLine opens the line at the cursor. Splitting "one
    // two" at column 5 leaves "one " on line n and puts "two" on the new line.
    ++Ed.CurLine;
    Ed.ScreenRow = std::min(Ed.ScreenRow + 1, Ed.TextRows);
    InsertEmptyLine();
    // the line's end (and its soft mark) now follows the rest
    bool soft = SoftLineEnd(n);
    SetLine(n, head);
    SetSoftLineEnd(n, false);
    SetLine(Ed.CurLine, rest);
    SetSoftLineEnd(Ed.CurLine, soft);
    CursorHome();
    TabIndent(false);
    ComputeBlockTexts();
  }
  ShowStatus();
  RedrawText();
}

// With tabMode the cursor goes to the next word start of the line above: under "one two" from
// column 1, first to the blank in 4, then to 5. Without it, only blanks are skipped, which gives a
// new line the indentation of the line above.
void TabIndent(bool tabMode) {
  if (Ed.CurLine <= 1) return;
  std::string above = SlotEmpty(Ed.CurLine - 1) ? "" : LineText(Ed.CurLine - 1);
  int aboveLen = int(above.size());
  auto aboveAt = [&](int col) {
    return col >= 1 && col <= aboveLen ? above[size_t(col - 1)] : ' ';
  };
  if (SlotEmpty(Ed.CurLine)) SetLine(Ed.CurLine, "");
  if (tabMode) {
    int col = Ed.CurCol;
    while (col < aboveLen && aboveAt(col) != ' ') ++col;
    if (col > aboveLen) {
      RedrawText();
      return;
    }
    InsertBlanksTo(col, true);
  }
  int col = Ed.CurCol;
  while (col < aboveLen && aboveAt(col) == ' ') ++col;
  if (col <= aboveLen && aboveAt(col) != ' ' && col > Ed.CurCol) {
    if (!tabMode && LineLength(Ed.CurLine) == 0) {
      SetCursorCol(col);  // an empty new line needs no stored blanks
    } else {
      int from = Ed.CurCol;
      InsertBlanksTo(col, tabMode);
      if (!tabMode) {
        // ShiftMarksOnInsert would leave a block beginning in column 1 in front of the new blanks.
        // The marks are therefore moved here, by the columns really gained.
        int moved = Ed.CurCol - from;
        if (Ed.BlockBeginLine == Ed.CurLine) Ed.BlockBeginCol += moved;
        if (Ed.BlockEndLine == Ed.CurLine && Ed.BlockEndCol != 255)
          Ed.BlockEndCol = std::min(Ed.BlockEndCol + moved, 255);
      }
    }
  }
  ComputeBlockTexts();
  RedrawText();
}

void ToggleInsert() {
  Ed.InsertMode = !Ed.InsertMode;
  EditCursorOn();
  ShowStatus();
}

void DeleteAllText(bool ask) {
  if (Ed.NoEdit) return;
  if (ask) {
    LastKey = screen::MsgBox("Do you really want to delete all text [Y/N]?", "YN");
    if (screen::UpCaseNational(char(LastKey)) != 'Y') return;
  }
  ClearBlock();
  FreeAllLines(false);
  LineCount = 1;
  Ed.CurLine = 1;
  Ed.ScreenRow = 1;
  CursorHome();
  Ed.DocName = "NONAME.TXT  ";
  Ed.DisplayName = "NONAME.TXT  ";
  ShowStatus();
  RedrawText();
  // The deletion is reported through EditResult, while the change flags go back to false.
  EditResult = 2;
  Ed.Modified = false;
  Ed.ChangedByKey = false;
}

void TrimLine() {
  std::string line = LineText(Ed.CurLine);
  if (line.empty() || line.back() != ' ') return;
  if (!Ed.BlockShown) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    SetLine(Ed.CurLine, line);
    return;
  }
  // With a block shown the blanks go one at a time through DeleteLeft, which keeps the marks in
  // step. SetCursorCol is needed because EndOfLine stops on column 254 of a full line and not
  // after it. The guard of 255 covers the longest line.
  EndOfLine();
  for (int guard = 0; guard < 255; ++guard) {
    std::string s = LineText(Ed.CurLine);
    if (s.empty() || s.back() != ' ') break;
    SetCursorCol(int(s.size()) + 1);
    DeleteLeft();
  }
}

void ReformatParagraph(int width) {
  if (Ed.NoEdit || !WrapOn) return;
  if (width < 2) width = 2;
  if (IsBlankLine(Ed.CurLine)) {
    LineDown();
    CursorHome();
    return;
  }
  if (Ed.Autosave) {
    AutoSaveNow();
    AutosaveCount = 0;
  }
  Ed.NoRedraw = true;
  auto unbreakable = [&](int n) { return LineLength(n) >= width && !HasBlank(LineText(n)); };
  bool insert = Ed.InsertMode;
  bool done = false;
  while (unbreakable(Ed.CurLine)) {
    if (Ed.CurLine >= LineCount) {
      done = true;
      break;
    }
    LineDown();
    EndOfLine();
  }
  // With WrapOn off, DeleteChar puts a blank between joined lines even at a soft line end. Insert
  // mode is needed because NewLine splits a line only then. Both are set back after the loop,
  // which is left only by its condition or by break.
  WrapOn = false;
  Ed.InsertMode = true;
  CursorHome();
  long guard = long(LineCount) * 8 + 100;
  while (!done && !IsBlankLine(Ed.CurLine) && --guard > 0) {
    // a. join following lines while this one is short enough
    bool toC = false;
    TrimLine();
    while (LineLength(Ed.CurLine) <= width && Ed.CurLine + 1 < LineCount &&
           !IsBlankLine(Ed.CurLine + 1) && --guard > 0) {
      if (SlotEmpty(Ed.CurLine + 1) || LineLength(Ed.CurLine) + LineLength(Ed.CurLine + 1) > 253) {
        LineDown();
        toC = true;
        break;
      }
      // The extra step right makes the join leave two blanks, with the cursor on the second. The
      // loop below then deletes from there to the next line's first character, indentation
      // included, so exactly one blank remains between the words.
      EndOfLine();
      CursorRight(false);
      DeleteChar();
      while (CharAt(Ed.CurLine, Ed.CurCol) == ' ' && Ed.CurCol <= LineLength(Ed.CurLine))
        DeleteChar();
      if (LineLength(Ed.CurLine) == 0) {
        LineDown();
        toC = true;
        break;
      }
      TrimLine();
    }
    // b. break a line that is too long at the last blank within width
    if (!toC && LineLength(Ed.CurLine) > width) {
      std::string line = LineText(Ed.CurLine);
      size_t firstBlank = line.find(' ');
      if (firstBlank == std::string::npos || int(firstBlank) + 1 > width) break;
      int len = int(line.size());
      auto at = [&](int p) { return p >= 1 && p <= len ? line[size_t(p - 1)] : ' '; };
      // Goes back word by word until the text before p fits, then forward to the last blank before
      // the next word. At width 10, "hello big world" gives 15, then 9, then 10. NewLine splits
      // there, DeleteChar removes the blank now leading "world", and TrimLine cleans the end of
      // the upper line.
      int p = len;
      while (p > width) {
        while (p > 1 && at(p) != ' ') --p;
        while (p > 1 && at(p) == ' ') --p;
      }
      ++p;
      while (p < len && at(p) == ' ') ++p;
      --p;
      if (p <= 1) {
        Ed.NoRedraw = false;
        screen::MsgBox(" Line too long... Only 254 Characters possible." + PressAnyKeySuffix, "");
        Ed.NoRedraw = true;
        break;
      }
      SetCursorCol(p);
      NewLine();
      DeleteChar();
      LineUp();
      TrimLine();
      EndOfLine();
    }
    // c. on to the next line of the paragraph
    if (platform::KbdPeek()) break;
    if (Ed.CurLine >= LineCount || SlotEmpty(Ed.CurLine + 1)) break;
    LineDown();
    EndOfLine();
    while (unbreakable(Ed.CurLine) && Ed.CurLine < LineCount) {
      LineDown();
      EndOfLine();
    }
    CursorHome();
  }
  Ed.InsertMode = insert;
  Ed.NoRedraw = false;
  WrapOn = true;
  ComputeBlockTexts();
  RedrawText();
  ShowStatus();
}

void WrapWidthPrompt() {
  do {
    std::string text = std::to_string(Ed.WrapWidth);
    EditPrompt("Word Wrap Width (0=Window Width):", text, 3);
    int n = screen::StrToInt(text);
    // Zero takes the present window width. A result outside 2 to 128 brings the prompt back with
    // that number filled in.
    Ed.WrapWidth = n == 0 ? Ed.TextCols : n;
  } while (Ed.WrapWidth < 2 || Ed.WrapWidth > 128);
  if (WrapOn) ReformatParagraph(Ed.WrapWidth);
}

}  // namespace editor
