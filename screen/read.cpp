// READ: edits the GETs of the current level one field at a time, in
// registration order, stores each field as it is left and releases the level.
//
// One field is edited by EditGetField over an edit text of exactly width
// characters, one per screen column from the value column to the last column;
// the cursor column may step one beyond either end, which means the field is
// being left in that direction. Leaving runs the date or time check and the
// range check; ^Q, Esc and the time-out end the READ at once and store the
// field only when its text passes those checks (the variable is otherwise
// kept as it was, so a READ never leaves a forbidden value behind).
#include "screen/read.h"

#include <algorithm>
#include <vector>

#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "kernel/keys.h"
#include "kernel/settings.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "screen/picture.h"
#include "screen/video.h"

namespace screen {

namespace {

// The edit text of the field being edited at each level, so that the level
// below gets its CurrentEditText back when a nested READ ends.
std::string* EditTextOf[kMaxGetLevels + 1] = {};

struct Field {
  GetRecord* g = nullptr;
  int number = 0;  // GET chosen next (starts as the field's own number)
  std::string text;
  int col = 0;  // window column of the cursor
  bool firstKey = true;
  bool typed = false;
  bool leaving = false;
  bool endRequested = false;
  bool quit = false;  // ^Q, Esc, time-out, exit key
  uint8_t prevKey = 0;
  bool overflow = false;  // the variable's value did not fit (shown as stars)
  std::string loaded;
};

int Width(const Field& f) { return f.g->width; }
int Pos(const Field& f) { return f.col - f.g->valueCol + 1; }
bool Literal(const Field& f, int pos) { return IsLiteralAt(*f.g, pos); }
uint8_t FieldColour(const GetRecord& g) {
  return kernel::Core.ActiveGetColor ? kernel::Core.ActiveGetColor : g.getColor;
}
char& At(Field& f, int pos) { return f.text[pos - 1]; }

// Shows the edit text from position pos to its end.
void ShowFrom(const Field& f, int pos) {
  if (pos < 1) pos = 1;
  if (pos > Width(f)) return;
  WriteText(f.text.substr(pos - 1), ToScreenRow(f.g->row), ToScreenCol(f.g->valueCol + pos - 1),
            FieldColour(*f.g));
  UpdateShadowBuffer();
}

void LoadEditText(Field& f) {
  f.text = GetValueText(*f.g, &f.overflow);
  f.loaded = f.text;
  ShowFrom(f, 1);
}

// Hardware cursor on the field's row; columns past 80 continue on the rows
// below.
void PlaceCursor(const Field& f) {
  int c = std::max(f.col, 1);
  platform::GotoXY((c - 1) % 80 + 1, f.g->row + (c - 1) / 80);
}

void SkipLiteralsForward(Field& f) {
  while (f.col < f.g->lastCol && Pos(f) >= 1 && Literal(f, Pos(f))) ++f.col;
}

void SkipLiteralsBack(Field& f) {
  while (f.col > f.g->valueCol && Literal(f, Pos(f))) --f.col;
}

// Last position of the segment that starts at pos: the position before the
// next literal after pos, or the end of the field.
int SegmentEnd(const Field& f, int pos) {
  for (int j = pos + 1; j <= Width(f); ++j)
    if (Literal(f, j)) return j - 1;
  return Width(f);
}

// Deletes the character at pos within its segment; true when the text changed.
bool DeleteAt(Field& f, int pos) {
  if (pos < 1 || pos > Width(f) || Literal(f, pos)) return false;
  std::string before = f.text;
  int end = SegmentEnd(f, pos);
  for (int i = pos; i < end; ++i) At(f, i) = At(f, i + 1);
  At(f, end) = ' ';
  FieldChanged = true;
  ShowFrom(f, pos);
  return f.text != before;
}

void DeleteWord(Field& f) {
  int k = Pos(f);
  if (k < 1 || k > Width(f)) return;
  if (At(f, k) == ' ') {
    while (At(f, k) == ' ' && DeleteAt(f, k)) {
    }
    return;
  }
  if (!DeleteAt(f, k)) return;
  while (k <= Width(f) && (IsGetLetter(uint8_t(At(f, k))) || (At(f, k) >= '0' && At(f, k) <= '9')))
    if (!DeleteAt(f, k)) break;
}

void NextWord(Field& f) {
  int k = Pos(f), w = Width(f);
  if (k >= w) return;
  int j = k + 1;
  while (j <= w && At(f, j) != ' ') ++j;
  while (j <= w && At(f, j) == ' ') ++j;
  if (j > w) {
    j = w;
    while (j > 1 && At(f, j) == ' ') --j;
  }
  f.col = f.g->valueCol + j - 1;
  SkipLiteralsForward(f);
}

void PrevWord(Field& f) {
  int k = Pos(f);
  if (k <= 1) return;
  int i = k;
  while (i > 1 && At(f, i) != ' ') --i;
  while (i > 1 && At(f, i) == ' ') --i;
  while (i > 1 && At(f, i - 1) != ' ') --i;
  f.col = f.g->valueCol + i - 1;
  SkipLiteralsForward(f);
}

// Position of the decimal separator in a real GET's picture (0: none).
int SeparatorPos(const GetRecord& g) {
  size_t p = g.picture.find(kernel::Core.DecimalChar);
  return p == std::string::npos ? 0 : int(p) + 1;
}

// Separator and minus rules of real GETs, before a key is acted on.
bool RealKeyAllowed(const Field& f, uint8_t c) {
  int p = SeparatorPos(*f.g), k = Pos(f);
  if (c == uint8_t(kernel::Core.DecimalChar)) return f.g->decimals > 0 && k <= p + 1;
  if (c == '-') {
    size_t minus = f.text.find('-');
    int first = minus == std::string::npos ? 0 : int(minus) + 1;
    return (p == 0 || k <= p) && k <= first + 1;
  }
  return true;
}

// After a separator was typed into a real GET: the whole part right-aligned
// before the separator, the cursor on the first decimal place.
void AlignAtSeparator(Field& f) {
  const GetRecord& g = *f.g;
  size_t sep = f.text.find(kernel::Core.DecimalChar);
  std::string whole = LTrim(RTrim(f.text.substr(0, sep)));
  double v = StrToReal(whole);
  std::string s = RealToStr(v, g.width, g.decimals);
  if (int(s.size()) != Width(f)) return;
  f.text = s;
  if (!whole.empty() && whole[0] == '-' && v == 0 && g.decimals > 0) {
    int at = Width(f) - g.decimals - 1;  // 1-based position before the separator
    if (at >= 1) At(f, at) = '-';
  }
  ShowFrom(f, 1);
  f.col = g.lastCol - g.decimals;
  if (f.col < g.lastCol) ++f.col;  // over the separator to the first decimal place
}

bool IsNumericType(uint8_t t) {
  return t == _BYTE || t == _REAL || t == _WORD || t == _INTEGER || t == _SHORT || t == _LONG;
}

// Enter on a number: typed digits right-aligned, the text right of the
// cursor dropped unless the cursor was placed there by a moving key.
void AlignNumberOnEnter(Field& f) {
  if (!IsNumericType(f.g->type) || !f.typed || Width(f) <= 1) return;
  std::string s = f.text;
  switch (f.prevKey) {
    case kReadRight:
    case kReadDelete:
    case kReadHome:
    case kReadEnd:
    case kReadLeft:
      break;
    default:
      s = LTrim(RTrim(f.text.substr(0, std::max(0, Pos(f) - 1))));
      break;
  }
  std::string r = RealToStr(StrToReal(s), f.g->width, f.g->decimals);
  if (int(r.size()) > Width(f)) return;
  r.insert(0, Width(f) - r.size(), ' ');
  f.text = r;
  ShowFrom(f, 1);
}

// Typing one character into the field.
void TypeChar(Field& f, uint8_t c, bool* separatorTyped) {
  const GetRecord& g = *f.g;
  if (g.type == _MEMO || g.type == _DISPLAY) return;
  if (f.firstKey && (g.clearOnFirstKey || g.functionLetter == 'K')) {
    f.text = BlankEditText(g);
    ShowFrom(f, 1);
  }
  int k = Pos(f);
  if (k < 1 || k > Width(f)) return;
  if (!AcceptByType(g.type, c) ||
      (k <= int(g.picture.size()) && !AcceptByPlaceholder(g.picture[k - 1], c)) ||
      !AcceptByRestriction(c)) {
    SayGetBeep();
    return;
  }
  if (k <= int(g.picture.size())) c = PictureCase(g.picture[k - 1], c);
  if (g.functionLetter == '!') c = uint8_t(UpCaseNational(char(c)));
  f.typed = true;
  FieldChanged = true;
  if (g.type == _REAL && c == uint8_t(kernel::Core.DecimalChar)) *separatorTyped = true;
  if (!GetInsertMode) {
    At(f, k) = char(c);
    ShowFrom(f, k);  // shows the rest unchanged, the character first
  } else {
    int end = SegmentEnd(f, k);
    for (int i = end; i > k; --i) At(f, i) = At(f, i - 1);
    At(f, k) = char(c);
    ShowFrom(f, k);
  }
  ++f.col;
  if (f.col <= g.lastCol) SkipLiteralsForward(f);
  if (f.col > g.lastCol && StayInFullField) f.col = g.lastCol;
}

uint8_t ReadKeyAsRead() {
  uint8_t saved = kernel::Core.HelpContext;
  kernel::Core.HelpContext = kernel::kHelpRead;
  uint8_t c = kernel::GetKey();
  kernel::Core.HelpContext = saved;
  return c;
}

// The range message on the message row; waits for a key, then puts the row
// back.
void RangeMessage(const GetRecord& g) {
  int row = kernel::Core.MessageRow + (kernel::Core.ZeroBased ? 1 : 0);
  row = std::clamp(row, 1, 25);
  std::vector<uint8_t> saved(160);
  platform::VideoRead((row - 1) * 160, saved.data(), 160);
  WriteText(std::string(80, ' '), row, 1, SayColor);
  std::string msg = g.type == _CHAR ? "Range = " + g.low + "   Press any key..."
                                    : "Range = " + g.low + " to " + g.high + "   Press any key...";
  WriteText(msg, row, 19, SayColor);
  int left, top, right, bottom;
  platform::WindowBounds(&left, &top, &right, &bottom);
  platform::GotoXY(19 + int(msg.size()) - left + 1, row - top + 1);
  UpdateShadowBuffer();
  ReadKeyAsRead();
  while (kernel::KeyWaiting()) kernel::GetKey();
  platform::VideoWrite((row - 1) * 160, saved.data(), 160);
  UpdateShadowBuffer();
}

// The date or time check and the range check, silently, on a copy; the
// checked text (date with its four-digit year, time with zeros) comes back.
bool PassesChecks(const GetRecord& g, std::string& text) {
  if (g.type == _DATE && !DateCheck(text)) return false;
  if (g.type == _TIME && !TimeCheck(text)) return false;
  if (g.rangeSet && !InRange(g, text)) return false;
  return true;
}

void StoreField(const Field& f) {
  const GetRecord& g = *f.g;
  const std::string& text = f.text;
  // A value shown as stars and left untouched keeps its variable.
  if (f.overflow && text == f.loaded) return;
  void* v = g.variable;
  switch (g.type) {
    case _LOGICAL: {
      char c = UpCaseNational(text.empty() ? ' ' : text[0]);
      if (FalseLetters.find(c) != std::string::npos)
        *static_cast<bool*>(v) = false;
      else if (TrueLetters.find(c) != std::string::npos)
        *static_cast<bool*>(v) = true;
      break;
    }
    case _BYTE:
      *static_cast<uint8_t*>(v) = uint8_t(std::clamp<int>(StrToInt(text), 0, 255));
      break;
    case _CHAR:
      *static_cast<char*>(v) = text.empty() ? ' ' : text[0];
      break;
    case _DATE:
    case _TIME:
      *static_cast<std::string*>(v) = text;
      break;
    case _STRING:
      *static_cast<std::string*>(v) = g.decimals ? LTrim(RTrim(text)) : text;
      break;
    case _REAL:
      *static_cast<double*>(v) = StrToReal(text);
      break;
    case _WORD:
      *static_cast<uint16_t*>(v) = uint16_t(std::clamp<int32_t>(StrToLong(text), 0, 65535));
      break;
    case _INTEGER:
      *static_cast<int16_t*>(v) = StrToInt(text);
      break;
    case _SHORT:
      *static_cast<int8_t*>(v) = int8_t(std::clamp<int32_t>(StrToLong(text), -128, 127));
      break;
    case _LONG:
      *static_cast<int32_t*>(v) = StrToLong(text);
      break;
    default:
      break;
  }
}

// What READ keeps across a procedure or memo edit run on a new level.
struct ReadContext {
  std::string* editText;
  uint8_t number, type, helpContext;
  int8_t exitCode;
};

ReadContext SaveContext() {
  return {CurrentEditText, CurrentGetNumber, CurrentGetType, kernel::Core.HelpContext,
          ReadExitCode};
}

void RestoreContext(const ReadContext& c) {
  CurrentEditText = c.editText;
  CurrentGetNumber = c.number;
  CurrentGetType = c.type;
  kernel::Core.HelpContext = c.helpContext;
  ReadExitCode = c.exitCode;
}

// Runs a procedure on a new GET level; false when no level could be opened.
bool RunOnNewLevel(const std::function<void()>& proc) {
  uint8_t level = GetLevel;
  PushGetLevel();
  if (GetLevel == level) return false;
  ReadContext saved = SaveContext();
  kernel::Core.HelpContext = kernel::kHelpNone;
  proc();
  ClearGets();
  PopGetLevel();
  RestoreContext(saved);
  kernel::Core.HelpContext = kernel::kHelpRead;
  return true;
}

void EditMemoField(Field& f) {
  if (!kernel::Hooks.MemoEdit) return;
  int32_t* variable = static_cast<int32_t*>(f.g->variable);
  int32_t block = *variable;
  uint8_t level = GetLevel;
  ReadContext saved = SaveContext();
  PushGetLevel();
  if (GetLevel == level) return;  // no level: the error was reported
  kernel::Hooks.MemoEdit(block, "");
  PopGetLevel();
  RestoreContext(saved);
  *variable = block;
  f.text = block == 0 ? "memo" : "MEMO";
  ShowFrom(f, 1);
}

// Runs the procedure of a hot key, if it has one, then does what it asked
// for: the GETs shown again, the field skipped, or the READ ended.
void RunHotKey(Field& f, uint8_t cmd) {
  std::function<void()>& proc = HotKeyProcs[cmd - kReadFirstHotKey];
  if (!proc) return;
  GetRecord& g = *f.g;
  RunOnNewLevel(proc);
  if (ReadRedisplayRequest) {
    ReadRedisplayRequest = false;
    for (int i = 1, count = GetCount(); i <= count; ++i) DisplayGet(i, true, false);
    ShowFrom(f, 1);
  }
  if (ReadSkipRequest) {
    ReadSkipRequest = false;
    f.col = g.lastCol + 1;
  }
  if (ReadEndRequest) {
    ReadEndRequest = false;
    ReadExitCode = -1;
    f.endRequested = f.leaving = true;
  }
}

// Acts on one command. number and col of the field tell where READ goes.
void Act(Field& f, uint8_t cmd, bool extended, uint8_t ch, bool* separatorTyped) {
  GetRecord& g = *f.g;
  bool memo = g.type == _MEMO;
  bool fixed = memo || g.type == _DISPLAY;  // text cannot change
  int count = GetCount();
  if (IsHotKey(extended, cmd)) {
    RunHotKey(f, cmd);
    return;
  }
  if (extended && cmd == 0) return;  // an extended key READ ignores
  if (!extended && cmd >= kReadFirstTypedChar) {
    TypeChar(f, ch, separatorTyped);
    return;
  }
  switch (cmd) {
    case kReadBackspace:
      if (memo || Pos(f) <= 1) break;
      --f.col;
      SkipLiteralsBack(f);
      if (g.type != _DISPLAY) DeleteAt(f, Pos(f));
      break;
    case kReadLeft:
      --f.col;
      while (f.col >= g.valueCol && Literal(f, Pos(f))) --f.col;
      if (KeepCursorInField && f.col < g.valueCol) f.col = g.valueCol;
      break;
    case kReadRight:
      f.col = memo ? g.lastCol + 1 : f.col + 1;
      if (KeepCursorInField && f.col > g.lastCol) f.col = g.lastCol;
      break;
    case kReadUp:
      f.col = g.valueCol - 1;
      break;
    case kReadDown:
      f.col = g.lastCol + 1;
      break;
    case kReadEnter:
    case kReadLineFeed:
      AlignNumberOnEnter(f);
      f.col = g.lastCol + 1;
      break;
    case kReadHome:
      f.col = g.valueCol;
      break;
    case kReadEnd: {
      if (memo) break;
      int last = Width(f);
      while (last >= 1 && At(f, last) == ' ') --last;
      int pos = last == 0 ? 1 : std::min(last + 1, Width(f));
      f.col = g.valueCol + pos - 1;
      SkipLiteralsBack(f);
      break;
    }
    case kReadFirstGet:
      f.number = 2;
      f.col = g.valueCol - 1;
      break;
    case kReadLastGet:
      f.number = count - 1;
      f.col = g.lastCol + 1;
      break;
    case kReadCtrlEnd:
      ReadExitCode = 0;
      f.endRequested = f.leaving = true;
      break;
    case kReadPgDn:
      ReadExitCode = -1;
      f.endRequested = f.leaving = true;
      break;
    case kReadPgUp:
      ReadExitCode = -2;
      f.endRequested = f.leaving = true;
      break;
    case kReadQuit:
      ReadExitCode = 1;
      f.quit = true;
      break;
    case kReadEsc:
      if (kernel::Core.EscapeEnabled) {
        ReadExitCode = 2;
        f.quit = true;
      }
      break;
    case kReadDelete:
      if (!fixed) DeleteAt(f, Pos(f));
      break;
    case kReadClearEnd:
      if (fixed) break;
      for (int i = std::max(Pos(f), 1); i <= Width(f); ++i) At(f, i) = ' ';
      ApplyLiterals(g, f.text);
      FieldChanged = true;
      ShowFrom(f, 1);
      break;
    case kReadDeleteWord:
      if (!fixed) DeleteWord(f);
      break;
    case kReadInsert:
      GetInsertMode = !GetInsertMode;
      ShowCursor();
      break;
    case kReadUndo:
      LoadEditText(f);
      f.col = g.valueCol;
      break;
    case kReadNextWord:
      if (!memo) NextWord(f);
      break;
    case kReadPrevWord:
      if (!memo) PrevWord(f);
      break;
    case kReadMemo:
      if (memo) EditMemoField(f);
      break;
    default:  // 2, 26 and the rest: nothing
      break;
  }
}

// Edits GET n; returns the GET to go on with, -1 when the READ ends.
int EditGetField(int n) {
  Field f;
  f.g = GetAt(n);
  f.number = n;
  GetRecord& g = *f.g;
  int count = GetCount();
  FieldChanged = false;
  LoadEditText(f);
  CurrentEditText = &f.text;
  EditTextOf[GetLevel] = &f.text;
  f.col = g.valueCol;
  if (g.functionLetter == 'E') {  // start after the text
    int last = Width(f);
    while (last >= 1 && At(f, last) == ' ') --last;
    f.col = g.valueCol + std::min(last, std::max(Width(f) - 1, 0));
  }

  for (;;) {
    if (!g.picture.empty()) SkipLiteralsForward(f);
    PlaceCursor(f);

    if (ReadTimeout > 0 && !kernel::KeyWaiting()) {
      uint32_t start = SecondsSinceMidnight();
      bool timedOut = false;
      while (!kernel::KeyWaiting()) {
        int64_t elapsed = int64_t(SecondsSinceMidnight()) - int64_t(start);
        if (elapsed < 0) elapsed += 86400;  // the clock passed midnight
        if (elapsed >= ReadTimeout) {
          timedOut = true;
          break;
        }
        kernel::KeyWait(int(ReadTimeout - elapsed) * 1000);
      }
      if (timedOut) {
        ReadExitCode = 3;
        f.quit = true;
        break;
      }
    }

    uint8_t c = ReadKeyAsRead();
    LastReadKey = c;
    if (c == 9) c = kReadDown;
    if (g.type == _REAL && !RealKeyAllowed(f, c)) continue;  // dropped
    bool extended = c == 0;
    uint8_t cmd = c;
    if (extended) {
      uint8_t scan = ReadKeyAsRead();
      if (ExitKeys.count(scan) || ExitKeys.count(uint8_t(scan + 128))) {
        LastReadKey = scan;
        ReadExitCode = -1;
        f.quit = true;
        break;
      }
      cmd = ReadCommandOfScan(scan);
      LastReadKey = cmd;
    }

    bool separatorTyped = false;
    Act(f, cmd, extended, c, &separatorTyped);
    if (f.quit) break;

    f.firstKey = false;
    if (separatorTyped) AlignAtSeparator(f);
    f.prevKey = IsHotKey(extended, cmd) ? 0 : cmd;
    bool movedOut = f.col > g.lastCol || f.col < g.valueCol || f.number != n;
    if (!(f.leaving || movedOut || f.number > count)) continue;

    // Leaving: the checks.
    bool valid = true;
    if (g.type == _DATE || g.type == _TIME) {
      valid = g.type == _DATE ? DateCheck(f.text) : TimeCheck(f.text);
      ShowFrom(f, 1);
    }
    bool refuse = false, rangeFailed = false;
    if (!valid && movedOut) refuse = true;
    if (!refuse && g.rangeSet && !InRange(g, f.text)) refuse = rangeFailed = true;
    if (!refuse && g.required && movedOut && LTrim(RTrim(f.text)).empty()) refuse = true;
    if (!refuse && g.valid && !g.valid()) refuse = true;
    if (!refuse) break;
    f.leaving = false;
    SayGetBeep();
    f.col = g.valueCol;
    f.number = n;
    if (rangeFailed && ShowRangeMessage) RangeMessage(g);
  }

  // Store.
  if (f.quit) {
    std::string checked = f.text;
    if (PassesChecks(g, checked)) {
      f.text = checked;
      StoreField(f);
    }
  } else {
    StoreField(f);
  }
  CurrentEditText = nullptr;
  EditTextOf[GetLevel] = nullptr;

  int number = f.number;
  if (f.endRequested) number = count + 2;
  DisplayGet(n, true, false);

  bool ended = f.quit || f.endRequested;
  if (f.quit) {
    number = -1;
  } else if (number >= 1 && number <= count) {
    if (f.col > g.lastCol) {
      ++number;
    } else {
      --number;
      if (number < 1) ReadExitCode = -2;  // field 1 left backward
    }
  }
  if (number < 1 || number > count) number = -1;
  if (SGNextField > count) {
    uint8_t value = SGNextField;
    SGNextField = 0;
    kernel::SignalError(212, "SGNextField = " + std::to_string(value) + "\r\n" +
                                 "Valid Range = 1.." + std::to_string(count) + " [ReadGets]");
    return -1;
  }
  if (SGNextField >= 1 && !ended) number = SGNextField;
  SGNextField = 0;
  return number;
}

// The scan codes of the extended keys READ maps to a command.
constexpr uint8_t kScanShiftTab = 0x0F;
constexpr uint8_t kScanHome = 0x47;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanPgUp = 0x49;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanEnd = 0x4F;
constexpr uint8_t kScanDown = 0x50;
constexpr uint8_t kScanPgDn = 0x51;
constexpr uint8_t kScanInsert = 0x52;
constexpr uint8_t kScanDelete = 0x53;
constexpr uint8_t kScanCtrlLeft = 0x73;
constexpr uint8_t kScanCtrlRight = 0x74;
constexpr uint8_t kScanCtrlEnd = 0x75;
constexpr uint8_t kScanCtrlHome = 0x77;

}  // namespace

uint8_t ReadCommandOfScan(uint8_t scan) {
  switch (scan) {
    case kScanShiftTab:
    case kScanUp:
      return kReadUp;
    case kScanRight:
      return kReadRight;
    case kScanDown:
      return kReadDown;
    case kScanLeft:
      return kReadLeft;
    case kScanInsert:
      return kReadInsert;
    case kScanDelete:
      return kReadDelete;
    case kScanHome:
      return kReadHome;
    case kScanEnd:
      return kReadEnd;
    case kScanPgUp:
      return kReadPgUp;
    case kScanPgDn:
      return kReadPgDn;
    case kScanCtrlEnd:
      return kReadCtrlEnd;
    case kScanCtrlLeft:
      return kReadNothing26;
    case kScanCtrlRight:
      return kReadNothing2;
    case kScanCtrlHome:
      return kReadMemo;
    default:
      return scan >= kReadFirstHotKey && scan <= kReadLastHotKey ? scan : 0;
  }
}

uint32_t SecondsSinceMidnight() {
  return uint32_t(double(platform::BiosTicks()) / platform::kTicksPerSecond);
}

void ReadGets() {
  LastReadKey = 0;
  ReadExitCode = 0;
  ReadEndRequest = ReadSkipRequest = ReadRedisplayRequest = false;
  int count = GetCount();
  if (count == 0) return;
  if (kernel::Core.HelpContext != 11) kernel::Core.HelpContext = kernel::kHelpRead;
  for (int i = 1; i <= count; ++i) DisplayGet(i, true, false);

  int current = SGNextField >= 1 && SGNextField <= count ? SGNextField : 1;
  SGNextField = 0;
  int previous = current - 1;
  uint16_t shape = GetCursorShape();
  ShowCursor();

  while (current != -1) {
    GetRecord* g = GetAt(current);
    CurrentGetNumber = uint8_t(current);
    CurrentGetType = g->type;
    platform::SetTextAttr(g->sayColor);
    if (g->skip) {
      int step = current >= previous ? 1 : -1;
      previous = current;
      current += step;
      if (current < 1 || current > count) current = -1;
      continue;
    }
    previous = current;
    if (g->beforeEdit) RunOnNewLevel(g->beforeEdit);
    current = EditGetField(current);
  }

  kernel::Core.HelpContext = kernel::kHelpNone;
  if (GetLevel > 1) CurrentEditText = EditTextOf[GetLevel - 1];

  if (EndOfReadRepaint) {
    for (int i = 1; i <= count; ++i) {
      GetRecord* g = GetAt(i);
      if (!g->leftDelimiter.empty())
        WriteText(" ", ToScreenRow(g->row), ToScreenCol(g->valueCol - 1), g->sayColor);
      if (!g->rightDelimiter.empty())
        WriteText(" ", ToScreenRow(g->row), ToScreenCol(g->lastCol + 1), g->sayColor);
      FillAttr(g->width, ToScreenRow(g->row), ToScreenCol(g->valueCol), g->sayColor);
      UpdateShadowBuffer();
    }
  }
  ClearGets();
  platform::SetTextAttr(SayColor);
  SetCursorShape(shape);
  CurrentGetNumber = 0;
}

}  // namespace screen
