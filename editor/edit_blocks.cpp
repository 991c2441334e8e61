// The marked block (mark, unmark, go to its ends, copy, move, delete) and
// find and replace.
//
// Copy, move and delete work on a copy of the text's lines, with the block
// taken as the stretch of text from its begin position up to its end
// position (a whole-line end is the start of the following line). Every
// line is checked against the 254-character limit and the text against its
// line capacity before anything is changed, so a refused command leaves the
// text as it was.
#include <algorithm>

#include "editor/box_line.h"
#include "editor/edit.h"
#include "editor/edit_internal.h"
#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "screen/msgbox.h"
#include "screen/video.h"
#include "screen/window.h"

namespace editor {

int BlockLines = 0;
int32_t BlockChars = 0;
std::string FindText, ReplaceText, FindOptions;
uint8_t LastSearchKind = 0;

using namespace internal;

namespace {

const std::string kLineTooLong = " Line too long... Only 254 Characters possible.";

struct Pos {
  int line = 1, col = 1;
  bool operator<(const Pos& o) const { return line != o.line ? line < o.line : col < o.col; }
  bool operator<=(const Pos& o) const { return !(o < *this); }
  bool operator==(const Pos&) const = default;
};

// Lines with their soft line end marks; index 0 is line 1. A piece of text
// cut out of the lines keeps the marks of the line ends it holds (its last
// piece has none: its end is no line end of the block).
using Lines = std::vector<StoredLine>;

Lines TextLines() {
  Lines t;
  for (int n = 1; n <= LineCount; ++n) t.push_back(StoredLine{LineText(n), SoftLineEnd(n)});
  return t;
}

// Positions of the current block: begin, end (exclusive; a whole-line end is
// column 1 of the following line).
Pos BlockBegin() { return Pos{Ed.BlockBeginLine, Ed.BlockBeginCol}; }
Pos BlockEnd() {
  if (Ed.BlockEndCol == 255) return Pos{Ed.BlockEndLine + 1, 1};
  return Pos{Ed.BlockEndLine, Ed.BlockEndCol};
}

// Column c of line l as an index into t (clamped to the text).
size_t Index(const Lines& t, Pos p) {
  const std::string& s = t[size_t(p.line - 1)].text;
  return std::min(size_t(std::max(p.col, 1) - 1), s.size());
}

// The text between a and b (a <= b) as pieces separated by line breaks.
Lines Extract(const Lines& t, Pos a, Pos b) {
  Lines out;
  if (a.line < 1 || a.line > int(t.size()) || b < a) return Lines{StoredLine{}};
  bool pastEnd = b.line > int(t.size());  // a whole-line end on the last line
  if (pastEnd) b = Pos{int(t.size()), int(t.back().text.size()) + 1};
  const Lines::value_type& first = t[size_t(a.line - 1)];
  if (a.line == b.line) {
    size_t i = Index(t, a), j = std::max(i, Index(t, b));
    out.push_back(StoredLine{first.text.substr(i, j - i), false});
  } else {
    out.push_back(StoredLine{first.text.substr(Index(t, a)), first.softEnd});
    for (int l = a.line + 1; l < b.line; ++l) out.push_back(t[size_t(l - 1)]);
    out.push_back(StoredLine{t[size_t(b.line - 1)].text.substr(0, Index(t, b)), false});
  }
  if (pastEnd) {
    out.back().softEnd = t.back().softEnd;
    out.push_back(StoredLine{});
  }
  return out;
}

// Inserts pieces at p; the line is filled with blanks up to p first. The
// line's own end follows the last piece.
void Insert(Lines& t, Pos p, const Lines& s) {
  StoredLine& line = t[size_t(p.line - 1)];
  if (line.text.size() < size_t(p.col - 1))
    line.text.append(size_t(p.col - 1) - line.text.size(), ' ');
  std::string head = line.text.substr(0, size_t(p.col - 1)),
              tail = line.text.substr(size_t(p.col - 1));
  if (s.size() == 1) {
    line.text = head + s[0].text + tail;
    return;
  }
  Lines add;
  add.push_back(StoredLine{head + s[0].text, s[0].softEnd});
  for (size_t i = 1; i + 1 < s.size(); ++i) add.push_back(s[i]);
  add.push_back(StoredLine{s.back().text + tail, line.softEnd});
  t.erase(t.begin() + (p.line - 1));
  t.insert(t.begin() + (p.line - 1), add.begin(), add.end());
}

// Where a position after p lands when s is inserted at p.
Pos AfterInsert(Pos x, Pos p, const Lines& s) {
  if (x < p) return x;
  int m = int(s.size()) - 1;
  if (x.line == p.line) {
    if (m == 0) return Pos{x.line, x.col + int(s[0].text.size())};
    return Pos{x.line + m, x.col - p.col + 1 + int(s.back().text.size())};
  }
  return Pos{x.line + m, x.col};
}

// Removes the text from a up to b; the line left ends as line b did.
void Remove(Lines& t, Pos a, Pos b) {
  if (a.line < 1 || a.line > int(t.size()) || b < a) return;
  if (b.line > int(t.size())) {
    // a whole-line end on the last line: the text ends with the block
    t.resize(size_t(a.line));
    t[size_t(a.line - 1)].text.resize(Index(t, a));
    t[size_t(a.line - 1)].softEnd = false;
    if (a.line > 1 && a.col == 1) t.pop_back();
    if (t.empty()) t.push_back(StoredLine{});
    return;
  }
  StoredLine rest{t[size_t(a.line - 1)].text.substr(0, Index(t, a)) +
                      t[size_t(b.line - 1)].text.substr(Index(t, b)),
                  t[size_t(b.line - 1)].softEnd};
  t.erase(t.begin() + (a.line - 1), t.begin() + b.line);
  t.insert(t.begin() + (a.line - 1), rest);
}

// Where a position lands when the text from a up to b is removed.
Pos AfterRemove(Pos x, Pos a, Pos b) {
  if (x <= a) return x;
  if (x < b) return a;
  if (x.line == b.line) return Pos{a.line, a.col + (x.col - b.col)};
  return Pos{x.line - (b.line - a.line), x.col};
}

bool LinesFit(const Lines& t) {
  for (const auto& s : t)
    if (s.text.size() > size_t(kMaxLineLength)) return false;
  return true;
}

// Stores the changed lines; the text becomes t.
void Commit(const Lines& t) {
  int n = std::max<int>(int(t.size()), 1);
  for (int i = 1; i <= n; ++i) {
    const StoredLine& s = t[size_t(i - 1)];
    if (i > LineCount || LineText(i) != s.text || !HasSlot(i) || !LineTable[size_t(i)])
      SetLine(i, s.text);
    SetSoftLineEnd(i, s.softEnd);
  }
  for (int i = n + 1; i <= LineCount; ++i) FreeLine(i);
  LineCount = int16_t(n);
}

void SetBlock(Pos a, Pos b, bool wholeLineEnd) {
  Ed.BlockBeginLine = a.line;
  Ed.BlockBeginCol = a.col;
  if (wholeLineEnd && b.col == 1 && b.line > a.line) {
    Ed.BlockEndLine = b.line - 1;
    Ed.BlockEndCol = 255;
    Ed.BlockEndsMidLine = false;
  } else {
    Ed.BlockEndLine = b.line;
    Ed.BlockEndCol = std::min(b.col, 255);
    Ed.BlockEndsMidLine = true;
  }
}

void CursorTo(Pos p, int screenRow) {
  Ed.CurLine = std::clamp(p.line, 1, int(LineCount));
  Ed.ScreenRow = std::clamp(screenRow, 1, Ed.TextRows);
  if (Ed.CurLine - Ed.ScreenRow + 1 < 1) Ed.ScreenRow = Ed.CurLine;
  Ed.CurCol = std::clamp(p.col, 1, 255);
  Ed.LeftCol = 1;
  if (Ed.CurCol > Ed.TextCols) Ed.LeftCol = Ed.CurCol - Ed.TextCols + 1;
  Ed.ScreenCol = Ed.CurCol - Ed.LeftCol + 1;
}

void Notice(const std::string& text) { screen::MsgBox(text + PressAnyKeySuffix, ""); }

}  // namespace

void ClearBlock() {
  Ed.BlockBeginLine = Ed.BlockEndLine = 0;
  Ed.BlockBeginCol = Ed.BlockEndCol = 0;
  Ed.BlockShown = false;
  Ed.BlockFirstText.clear();
  Ed.BlockLastText.clear();
  Ed.BlockEndsMidLine = true;
}

void ComputeBlockTexts() {
  Ed.BlockShown = false;
  if (Ed.BlockBeginCol < 0 || Ed.BlockBeginCol > 255) Ed.BlockBeginCol = 1;
  if (Ed.BlockEndCol < 0 || Ed.BlockEndCol > 255) Ed.BlockEndCol = 255;
  if (Ed.BlockBeginLine == Ed.BlockEndLine && Ed.BlockBeginCol == Ed.BlockEndCol) {
    ClearBlock();
    return;
  }
  int b = Ed.BlockBeginLine, e = Ed.BlockEndLine;
  if (b == 0 || e == 0 || e < b || (e == b && Ed.BlockBeginCol >= Ed.BlockEndCol)) return;
  if (b > LineCount) return;
  if (e > LineCount) {
    Ed.BlockEndLine = e = LineCount;
    Ed.BlockEndCol = 255;
  }
  Ed.BlockShown = true;
  std::string first = LineText(b), last = LineText(e);
  auto from = [](const std::string& s, int col, size_t n) {
    size_t i = size_t(std::max(col, 1) - 1);
    return i < s.size() ? s.substr(i, n) : std::string();
  };
  Ed.BlockLastText =
      Ed.BlockEndCol == 255 ? std::string() : from(last, 1, size_t(Ed.BlockEndCol - 1));
  if (b == e)
    Ed.BlockFirstText = Ed.BlockEndCol == 255 ? from(first, Ed.BlockBeginCol, 255)
                                              : from(first, Ed.BlockBeginCol,
                                                     size_t(Ed.BlockEndCol - Ed.BlockBeginCol));
  else
    Ed.BlockFirstText = from(first, Ed.BlockBeginCol, 255);
}

void MarkBlockBegin() {
  Ed.BlockBeginLine = Ed.CurLine;
  Ed.BlockBeginCol = Ed.CurCol;
  if (Ed.BlockEndLine != 0 && Ed.BlockEndLine >= Ed.BlockBeginLine) {
    ComputeBlockTexts();
    ShowStatus();
    RedrawText();
  }
}

void MarkBlockEnd() {
  if (Ed.CurCol == 1 && Ed.CurLine > 1) {
    Ed.BlockEndLine = Ed.CurLine - 1;
    Ed.BlockEndCol = 255;
    Ed.BlockEndsMidLine = false;
  } else {
    Ed.BlockEndLine = Ed.CurLine;
    Ed.BlockEndCol = Ed.CurCol;
    Ed.BlockEndsMidLine = true;
  }
  ComputeBlockTexts();
  ShowStatus();
  RedrawText();
}

void DeleteBlock(bool reposition) {
  ComputeBlockTexts();  // the marks checked against the text as it is now
  if (!Ed.BlockShown) return;
  Lines t = TextLines();
  Pos a = BlockBegin(), b = BlockEnd();
  int before = int(t.size());
  Remove(t, a, b);
  // A block that held its first and end lines wholly takes the line left.
  int endLen = int(LineText(Ed.BlockEndLine).size());
  bool wholeFirst = Ed.BlockBeginCol == 1;
  bool wholeEnd = Ed.BlockEndCol != 255 && Ed.BlockEndCol > endLen;
  if (wholeFirst && wholeEnd && t.size() > 1 && t[size_t(a.line - 1)].text.empty())
    t.erase(t.begin() + (a.line - 1));
  if (!LinesFit(t)) {
    Notice(kLineTooLong);
    ShowStatus();
    return;
  }
  Ed.Modified = true;
  Ed.ChangedByKey = true;
  Pos cursor = AfterRemove(Pos{Ed.CurLine, Ed.CurCol}, a, b);
  Commit(t);
  BlockLines = before - int(LineCount) + 1;
  if (LineCount == 1 && LineLength(1) == 0) EditResult = 2;
  if (cursor.line > LineCount) cursor = Pos{LineCount, 1};
  CursorTo(cursor, Ed.ScreenRow - (Ed.CurLine - cursor.line));
  if (reposition) {
    CursorTo(a.line <= LineCount ? a : Pos{LineCount, 1}, Ed.ScreenRow);
    if (Ed.CurLine - Ed.ScreenRow + 1 < 1) Ed.ScreenRow = 1;
    ClearBlock();
    ShowStatus();
    RedrawText();
  }
}

void CopyBlock(bool move) {
  ComputeBlockTexts();
  if (!Ed.BlockShown) return;
  Pos a = BlockBegin(), b = BlockEnd();
  Pos p{Ed.CurLine, Ed.CurCol};
  if (a < p && p < b) {
    CommandBeep();  // the cursor stands inside the block
    return;
  }
  Lines t = TextLines();
  Lines s = Extract(t, a, b);
  BlockLines = Ed.BlockEndLine - Ed.BlockBeginLine + 1;
  BlockChars = 0;
  for (int n = Ed.BlockBeginLine; n <= Ed.BlockEndLine; ++n) BlockChars += LineLength(n);
  int added = int(s.size()) - 1;
  if ((!move && int(LineCount) + added > MaxLines) ||
      int64_t(platform::MemAvail()) - 3000 < int64_t(BlockChars)) {
    Notice("Block too long.");
    ShowStatus();
    RedrawText();
    return;
  }
  bool wholeLineEnd = Ed.BlockEndCol == 255;
  int screenRow = Ed.ScreenRow;
  // A copy of several lines starts one column right of the cursor: the
  // cursor line's characters before it are filled with blanks to CurCol
  // characters first (not in column 1).
  Pos at = p;
  if (added > 0 && p.col > 1) {
    const Lines blank{StoredLine{" ", false}};
    Insert(t, p, blank);
    if (p <= a) {
      a = AfterInsert(a, p, blank);
      b = AfterInsert(b, p, blank);
    }
    at.col = p.col + 1;
  }
  Insert(t, at, s);
  Pos copyA = at;
  Pos copyB = added == 0 ? Pos{at.line, at.col + int(s[0].text.size())}
                         : Pos{at.line + added, int(s.back().text.size()) + 1};
  if (move) {
    Pos srcA = a, srcB = b;
    if (at <= a) {
      srcA = AfterInsert(a, at, s);
      srcB = AfterInsert(b, at, s);
    }
    Remove(t, srcA, srcB);
    copyA = AfterRemove(copyA, srcA, srcB);
    copyB = AfterRemove(copyB, srcA, srcB);
  }
  if (!LinesFit(t)) {
    Notice(kLineTooLong);
    ShowStatus();
    return;
  }
  if (int(t.size()) > MaxLines) {
    Notice("Block too long.");
    ShowStatus();
    RedrawText();
    return;
  }
  Ed.Modified = true;
  Ed.ChangedByKey = true;
  Commit(t);
  SetBlock(copyA, copyB, wholeLineEnd);
  ComputeBlockTexts();
  CursorTo(copyA, screenRow);
  ShowStatus();
  RedrawText();
}

// ---- find and replace ---------------------------------------------------------------------------

bool BlinkWait() {
  const uint64_t end = platform::MonotonicMs() + 270;
  for (int i = 0; i < 10; ++i) {
    if (kernel::KeyWaiting()) return true;
    int64_t left = int64_t(end) - int64_t(platform::MonotonicMs());
    if (left <= 0) break;
    kernel::KeyWait(int(left));
  }
  return kernel::KeyWaiting();
}

namespace {

bool IsSeparator(uint8_t c) {
  return c <= 47 || (c >= 58 && c <= 64) || (c >= 91 && c <= 94) || c == 96 ||
         (c >= 123 && c <= 127);
}

// The start columns (from 1) of the matches of f in line, left to right.
std::vector<int> Matches(const std::string& line, const std::string& f, bool wholeWords) {
  std::vector<int> out;
  if (f.empty()) return out;
  for (size_t i = line.find(f); i != std::string::npos; i = line.find(f, i + 1)) {
    if (wholeWords) {
      bool before = i == 0 || IsSeparator(uint8_t(line[i - 1]));
      size_t j = i + f.size();
      bool after = j >= line.size() || IsSeparator(uint8_t(line[j]));
      if (!before || !after) continue;
    }
    out.push_back(int(i) + 1);
  }
  return out;
}

void ShowMatch(int line, int col) {
  Ed.CurLine = line;
  Ed.ScreenRow = line <= Ed.TextRows ? line : std::max(Ed.TextRows - 2, 1);
  Ed.CurCol = col;
  Ed.LeftCol = 1;
  if (Ed.CurCol > Ed.TextCols) Ed.LeftCol = Ed.CurCol - Ed.TextCols + 1;
  Ed.ScreenCol = Ed.CurCol - Ed.LeftCol + 1;
  RedrawText();
}

// Asks whether to replace the match that ShowMatch put the cursor on, naming
// its line: 'Y', 'N' or 'Q'.
char AskReplace(const std::string& shownFind, int line) {
  std::string q = "\"" + shownFind + "\" found on line " + std::to_string(line);
  q = q.substr(0, size_t(std::max(Ed.TextCols - 13, 0))) + " Replace [Y/N/Q] ? ";
  const EditWindowRec& w = EditWindow;
  int row = Ed.NoStatus ? w.top : w.top - 1;
  std::string shown = q.substr(0, size_t(std::max(Ed.TextCols, 0)));
  PutCells(w.left, row, shown, PairAttr(1));
  for (;;) {
    bool key = false;
    while (!key) {
      PlaceCursor();
      key = BlinkWait();
      if (key) break;
      platform::Window(1, 1, 80, screen::ScreenRows());
      platform::GotoXY(std::min<int>(w.left + int(shown.size()), 80), row);
      key = BlinkWait();
    }
    uint8_t c = kernel::GetKey();
    if (c == 0) {
      kernel::GetKey();
      continue;
    }
    c = uint8_t(screen::UpCaseNational(char(c)));
    if (c == 27 || c == 'Q') return 'Q';
    if (c == 'Y' || c == 'N') return char(c);
  }
}

}  // namespace

void FindReplace(int kind, bool repeat) {
  if (!repeat) {
    // Esc at any of the prompts ends the command and leaves the texts and
    // options of the last command as they were. Enter on an empty
    // replacement replaces with nothing.
    std::string find = FindText, replace = ReplaceText, options = FindOptions;
    if (!EditPrompt("Find:", find)) return;
    FindText = find;
    if (FindText.empty()) return;
    if (kind == 2 && !EditPrompt("Replace with:", replace)) return;
    if (!EditPrompt("Options (BCGNUW):", options)) return;
    ReplaceText = replace;
    FindOptions = options;
    LastSearchKind = uint8_t(kind);
  }
  if (FindText.empty()) return;
  screen::UpperNational(FindOptions);
  const std::string& o = FindOptions;
  bool back = o.find('B') != std::string::npos, report = o.find('C') != std::string::npos,
       global = o.find('G') != std::string::npos, ask = o.find('N') == std::string::npos,
       ignoreCase = o.find('U') != std::string::npos, words = o.find('W') != std::string::npos;
  std::string digits;
  for (char c : o)
    if (c >= '0' && c <= '9') digits += c;
  long count = 1;
  if (!digits.empty()) count = std::clamp<long>(std::stol(digits.substr(0, 6)), 1, 32767);
  if (global) count = 32767;
  std::string f = ignoreCase ? Upper(FindText) : FindText;
  auto compared = [&](int n) { return ignoreCase ? Upper(LineText(n)) : LineText(n); };

  int line = Ed.CurLine;
  int skipTo = Ed.CurCol;  // forward: matches must start after this column
  bool fromStart = global && !repeat;
  if (fromStart) {
    line = back ? LineCount : 1;
    skipTo = back ? 256 : 0;
  } else if (back) {
    skipTo = Ed.CurCol;  // backward: matches must start before the cursor
  }
  long found = 0;
  bool quit = false, refused = false;
  Pos start{Ed.CurLine, Ed.CurCol};
  while (!quit && line >= 1 && line <= LineCount) {
    std::vector<int> m = Matches(compared(line), f, words);
    if (back) std::reverse(m.begin(), m.end());
    size_t i = 0;
    int after = skipTo;  // forward limit within this line
    while (!quit && i < m.size()) {
      int col = m[i++];
      if (!back && col <= after) continue;
      if (back && col >= after) continue;
      ++found;
      ShowMatch(line, col);
      if (kind == 1) {
        quit = true;
        break;
      }
      char answer = ask ? AskReplace(f, line) : 'Y';
      if (answer == 'Q') {
        --found;
        quit = true;
        break;
      }
      if (answer == 'Y') {
        std::string s = LineText(line);
        std::string r = s.substr(0, size_t(col - 1)) + ReplaceText +
                        s.substr(size_t(col - 1) + FindText.size());
        if (r.size() > size_t(kMaxLineLength)) {
          // The line cannot hold the replacement: it stays as it is, is not
          // counted, and the command ends here.
          --found;
          Notice(kLineTooLong);
          refused = true;
          quit = true;
          break;
        } else {
          SetLine(line, r);
          Ed.Modified = true;
          Ed.ChangedByKey = true;
          RedrawText();
          after = col + int(ReplaceText.size()) - 1;
          if (!back) {
            // the matches further right are looked for again in the changed
            // line
            m = Matches(compared(line), f, words);
            i = 0;
          }
        }
      } else {
        after = col + int(f.size()) - 1;
      }
      if (back) after = col;
      if (found >= count) quit = true;
    }
    line += back ? -1 : 1;
    skipTo = back ? 256 : 0;
  }
  ShowStatus();
  if (found == 0 && refused) {
    // the notice has been shown; the cursor stays on the match left alone
  } else if (found == 0) {
    Ed.CurLine = start.line;
    Ed.CurCol = start.col;
    screen::MsgBox(FitLine({"\"", Typed(f), "\" not found."}) + PressAnyKeySuffix, "");
  } else if (report) {
    std::string times = found == 1 ? " time." : " times.";
    if (kind == 1)
      screen::MsgBox(
          "Search completed.;" +
              FitLine({"\"", Typed(FindText), "\" found " + std::to_string(found) + times}) + ";" +
              PressAnyKeySuffix,
          "");
    else
      screen::MsgBox("Replacing completed.;" +
                         FitLine({"\"", Typed(FindText), "\" replaced with \"", Typed(ReplaceText),
                                  "\" " + std::to_string(found) + times}) +
                         ";" + PressAnyKeySuffix,
                     "");
  }
  LastKey = 2;
  EditCursorOn();
}

}  // namespace editor
