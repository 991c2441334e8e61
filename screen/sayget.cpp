// SAY/GET registration: the GET tables of the six nesting levels, SayGet with
// the defaults of each field type, the adjustments of the GET registered last,
// the display of one GET, the module's screen set-up, start-up and exit.
//
// Memory: every record, prompt, picture and level table is counted against the
// platform's heap budget (platform::Allocate / Release), so that shortage is
// reported as error 217 instead of failing.
//
// Rules every function relies on:
//  - Tables[level] is allocated for levels 1..GetLevel; level 1 lives as long
//    as the module.
//  - Entries 0..Counts[level]-1 of a table are valid records; GET n is entry
//    n - 1 and carries getNumber n.
#include "screen/sayget.h"

#include <algorithm>

#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "screen/picture.h"
#include "screen/video.h"

namespace screen {

// ---- module state ---------------------------------------------------------------
uint8_t GetLevel = 1;
std::string LeftDelimiter;
std::string RightDelimiter;
bool GetInsertMode = false;
uint16_t BellFrequency = 550;
uint8_t BellCount = 0;
uint16_t BellDuration = 100;
bool RestrictPrintable = false;
uint16_t ReadTimeout = 0;
bool StayInFullField = false;
bool KeepCursorInField = false;
bool ShowRangeMessage = true;
bool EndOfReadRepaint = true;
char ExtraPictureChar = '|';
std::string ExtraPictureChars;
std::set<uint8_t> ExitKeys;
std::array<std::function<void()>, 55> HotKeyProcs;

int8_t ReadExitCode = 0;
uint8_t LastReadKey = 0;
uint8_t SGNextField = 0;
uint8_t CurrentGetNumber = 0;
uint8_t CurrentGetType = 0;
bool FieldChanged = false;
std::string* CurrentEditText = nullptr;
bool ReadEndRequest = false;
bool ReadSkipRequest = false;
bool ReadRedisplayRequest = false;

// SayGetInit picks the segment again from the video mode, and DetectShadowBuffer may then replace
// it.
uint16_t SgScreenSegment = platform::kColourSegment;
bool SgSnowCheck = false;
bool SgShadowBufferActive = false;
uint16_t OverwriteCursorShape = 0x0607;
uint16_t InsertCursorShape = 0x0407;

namespace {

// Heap sizes as the records had them: a record, a table of 128 references.
constexpr uint32_t kRecordBytes = 73;
// Both sizes are charges against the heap budget, not sizeof values; the objects themselves come
// from new. What goes through Allocate must come back through Release in the same amount, or the
// budget drifts.
constexpr uint32_t kTableBytes = 512;

// Indexed directly by level, so slot 0 stays unused; Counts runs in parallel.
GetTable* Tables[kMaxGetLevels + 1] = {};
uint8_t Counts[kMaxGetLevels + 1] = {};
uint16_t StartCursorShape = 0x0607;
// -1 means that no exit procedure is registered, so there is none to remove.
int ExitToken = -1;
bool Initialised = false;

uint32_t PromptBytes(const GetRecord& g) { return uint32_t(g.prompt.size()) + 1; }

// Gives back the charges SayGet made for the record, then deletes it. The prompt's share is worked
// out again from its length, so a prompt must not change after registration; the picture's share
// was kept in pictureSize. The bound variable belongs to the caller and is left alone.
void ReleaseRecord(GetRecord* g) {
  if (!g) return;
  if (g->pictureSize) platform::Release(g->pictureSize);
  platform::Release(PromptBytes(*g));
  platform::Release(kRecordBytes);
  delete g;
}

// Range defaults of the integer types by width (range set only where shown).
void ApplyTypeDefaults(GetRecord& g, uint8_t width) {
  auto range = [&](const std::string& lo, const std::string& hi) {
    g.rangeSet = true;
    g.low = lo;
    g.high = hi;
  };
  const kernel::CoreSettings& core = kernel::Core;
  // The cases read type, variable and decimals from g, so these must be stored before the call.
  // For the integer types width 0 selects a default wide enough for the usual values.
  switch (g.type) {
    case _LOGICAL:
    case _CHAR:
      g.width = 1;
      break;
    case _BYTE:
      g.width = width ? width : 3;
      // Width 1 gets no range: a single digit cannot leave the limits of a byte.
      if (g.width == 2) range("0", "99");
      if (g.width >= 3) range("0", "255");
      break;
    case _DATE: {
      g.width = core.Century ? 10 : 8;
      switch (core.DateStyle) {
        case 1:
          g.picture = core.Century ? "9999.99.99" : "99.99.99";
          break;
        case 3:
          g.picture = core.Century ? "99-99-9999" : "99-99-99";
          break;
        case 4:
        case 5:
        case 6:
          g.picture = core.Century ? "99.99.9999" : "99.99.99";
          break;
        default:
          g.picture = core.Century ? "99/99/9999" : "99/99/99";
          break;
      }
      break;
    }
    case _TIME:
      g.decimals = 0;
      g.width = width == 5 ? 5 : 8;
      g.picture = g.width == 5 ? "99:99" : "99:99:99";
      break;
    case _REAL:
      g.width = width;
      g.picture.assign(width, '#');
      // Width 7 with 2 decimals puts the decimal character at index 7 - 2 - 1 = 4, giving ####.##.
      // When decimals reach the width there is no column for it, and the picture stays all #.
      if (g.decimals > 0 && g.decimals < width)
        g.picture[width - g.decimals - 1] = core.DecimalChar;
      break;
    case _STRING:
    case _DISPLAY: {
      uint8_t w = width;
      // Width 0 takes the length the string has now, capped at 255 because width is one byte. A
      // string that grows later does not widen its field.
      if (!w && g.variable)
        w = uint8_t(std::min<size_t>(255, static_cast<std::string*>(g.variable)->size()));
      g.width = w;
      break;
    }
    case _WORD:
      g.width = width ? width : 5;
      // Width 3 gives 0 to 999. From width 5 on a row of nines would pass the type's maximum, so
      // the next line puts 65535 in its place.
      if (g.width >= 2) range("0", std::string(std::min<int>(g.width, 14), '9'));
      if (g.width >= 5) g.high = "65535";
      break;
    case _INTEGER:
      g.width = width ? width : 6;
      // One column is kept for the minus sign: width 5 gives a low of -9999, and -32768 needs
      // width 6. Narrower fields get no range.
      if (g.width >= 5) range("-" + std::string(std::min<int>(g.width - 1, 13), '9'), "32767");
      if (g.width >= 6) g.low = "-32768";
      break;
    case _SHORT:
      g.width = width ? width : 3;
      if (g.width >= 3) range(g.width == 3 ? "-99" : "-128", "127");
      break;
    case _LONG:
      g.width = width ? width : 11;
      if (g.width >= 10)
        range("-" + std::string(std::min<int>(g.width - 1, 13), '9'), "2147483647");
      if (g.width >= 11) g.low = "-2147483648";
      break;
    case _MEMO:
      g.width = 4;
      break;
  }
}

// Writes text at a window position of the GET (columns past 80 run on into
// the next rows, as the cells lie).
void PutAt(const GetRecord& g, int column, const std::string& text, uint8_t attr) {
  WriteText(text, ToScreenRow(g.row), ToScreenCol(column), attr);
}

// Clears the GETs from the current level down to 1 and restores the cursor found at start-up. The
// token is dropped first, so a later SayGetInit does not try to remove a procedure that has
// already run.
void ExitProc() {
  ExitToken = -1;
  for (int level = GetLevel; level >= 1; --level) {
    // ClearGets works on the current level, so GetLevel has to follow the loop.
    GetLevel = uint8_t(level);
    ClearGets();
  }
  GetLevel = 1;
  SetCursorShape(StartCursorShape);
}

// Makes one BIOS video call and returns the registers as the call left them; DetectShadowBuffer
// compares these with what it sent.
platform::Regs Int10(uint16_t ax, uint16_t es = 0, uint16_t di = 0, uint16_t cx = 0) {
  platform::Regs r;
  r.ax = ax;
  r.es = es;
  r.di = di;
  r.cx = cx;
  platform::VideoBios(r);
  return r;
}

}  // namespace

// ---- levels ------------------------------------------------------------------------
GetTable* CurrentGetTable() {
  return GetLevel >= 1 && GetLevel <= kMaxGetLevels ? Tables[GetLevel] : nullptr;
}

int GetCount() { return GetLevel >= 1 && GetLevel <= kMaxGetLevels ? Counts[GetLevel] : 0; }

GetRecord* GetAt(int n) {
  GetTable* t = CurrentGetTable();
  if (!t || n < 1 || n > GetCount()) return nullptr;
  return (*t)[n - 1];
}

void PushGetLevel() {
  if (GetLevel >= kMaxGetLevels) {
    kernel::SignalError(220, "Attempting to nest GETS beyond " + std::to_string(kMaxGetLevels) +
                                 " levels" + " [ReadGets]");
    return;
  }
  // The table is charged before GetLevel moves, so a refusal leaves the caller on its old level
  // with that level's GETs intact.
  if (platform::MaxAvail() < kTableBytes || !platform::Allocate(kTableBytes)) {
    kernel::SignalError(217, "Preparing for level " + std::to_string(GetLevel + 1) +
                                 " of nested GETS" + " [ReadGets]");
    return;
  }
  ++GetLevel;
  Tables[GetLevel] = new GetTable{};
  Counts[GetLevel] = 0;
}

void PopGetLevel() {
  // Level 1's table stays for the life of the program.
  if (GetLevel <= 1 || GetLevel > kMaxGetLevels || !Tables[GetLevel]) return;
  GetTable& t = *Tables[GetLevel];
  // Records are released directly and not through ClearGets, so nothing is redrawn and
  // CurrentGetNumber keeps its value for the outer level.
  for (int i = Counts[GetLevel] - 1; i >= 0; --i) ReleaseRecord(t[i]);
  Counts[GetLevel] = 0;
  delete Tables[GetLevel];
  Tables[GetLevel] = nullptr;
  platform::Release(kTableBytes);
  --GetLevel;
}

// ---- registration ----------------------------------------------------------------
void SayGet(int x, int y, const std::string& prompt, void* v, uint8_t type, uint8_t width,
            uint8_t decimals) {
  if (GetLevel > kMaxGetLevels || !CurrentGetTable()) {
    SayAt(x, y, "SayGet nesting limit exceeded");
    return;
  }
  if (GetCount() >= kMaxGets) {
    SayAt(x, y, "Too many GETs");
    return;
  }
  // SignalError can return when HaltOnError is off, so each refusal needs its own return. Nothing
  // has been charged yet at this point.
  if (type == _MEMO && !kernel::Hooks.MemoEdit) {
    kernel::SignalError(220, "Memo unit not linked into program. [SayGet]");
    return;
  }
  if (type == _UNDEFINED || type > _DISPLAY) {
    kernel::SignalError(220, "\"_UNDEFINED\" field type specified [SayGet]");
    return;
  }
  if (!v) {  // no variable to bind
    kernel::SignalError(220, "[SayGet]");
    return;
  }
  // From here on x is a column and y a row, both from 1; the refusals above still use the pair as
  // the caller gave it.
  if (kernel::Core.ZeroBased) ZeroBasedToScreen(x, y);

  std::string promptText = prompt.substr(0, 255);
  // Called once earlier charges have been given back, so the error path sees the budget as it was
  // before this GET.
  auto shortage = [&]() {
    platform::GotoXY(x, y);
    kernel::SignalError(217, "[SayGet]");
  };
  // The free block must be larger than the request; an exact fit is refused here, while the level
  // tables accept one.
  if (platform::MaxAvail() <= kRecordBytes || !platform::Allocate(kRecordBytes)) {
    shortage();
    return;
  }
  uint32_t promptBytes = uint32_t(promptText.size()) + 1;
  if (platform::MaxAvail() <= promptBytes || !platform::Allocate(promptBytes)) {
    platform::Release(kRecordBytes);
    shortage();
    return;
  }
  auto* g = new GetRecord{};
  g->prompt = promptText;
  g->row = uint8_t(std::clamp(y, 0, 255));
  g->promptCol = uint16_t(std::max(x, 0));
  g->type = type;
  g->variable = v;
  g->leftDelimiter = LeftDelimiter.substr(0, 1);
  g->rightDelimiter = RightDelimiter.substr(0, 1);
  g->sayColor = SayColor;
  g->getColor = GetColor;
  g->valueCol = uint16_t(g->promptCol + promptText.size());
  g->decimals = int8_t(decimals);
  g->width = 1;
  g->functionLetter = 255;
  // Sets the width and picture that the charge and the column sums below depend on.
  ApplyTypeDefaults(*g, width);
  // A real GET of width 0 has an empty picture but is still charged 1 byte, so its pictureSize is
  // not 0 and ReleaseRecord returns that byte.
  if (!g->picture.empty() || type == _REAL) {
    uint32_t pictureBytes = uint32_t(g->picture.size()) + 1;
    if (platform::MaxAvail() <= pictureBytes || !platform::Allocate(pictureBytes)) {
      platform::Release(promptBytes);
      platform::Release(kRecordBytes);
      delete g;
      shortage();
      return;
    }
    g->pictureSize = uint16_t(pictureBytes);
  }
  // With the prompt "P:" at column 1 and a left delimiter, the value starts at 1 + 2 + 1 = 4; at
  // width 2 lastCol is 5. The shift must come before lastCol is worked out.
  if (!g->leftDelimiter.empty()) ++g->valueCol;
  g->lastCol = uint16_t(g->valueCol + g->width - 1);
  uint8_t n = ++Counts[GetLevel];
  g->getNumber = n;
  (*Tables[GetLevel])[n - 1] = g;

  // DisplayGet looks the record up by number, so the count and the table entry must already be in
  // place.
  DisplayGet(n, false, false);
  if (g->lastCol < 80) platform::GotoXY(g->lastCol + 2, g->row);
}

void SetGetRange(const std::string& low, const std::string& high) {
  GetRecord* g = GetAt(GetCount());
  if (!g) return;
  // Equal bounds mean no numeric clipping: character, date, time and real GETs keep their texts,
  // apart from the cut to 14 characters. Types that reach the default case keep their record
  // unchanged.
  double lo = 0, hi = 0;
  switch (g->type) {
    case _BYTE:
      lo = 0, hi = 255;
      break;
    case _WORD:
      lo = 0, hi = 65535;
      break;
    case _INTEGER:
      lo = -32768, hi = 32767;
      break;
    case _SHORT:
      lo = -128, hi = 127;
      break;
    case _LONG:
      lo = -2147483648.0, hi = 2147483647.0;
      break;
    case _CHAR:
    case _DATE:
    case _TIME:
    case _REAL:
      break;
    default:
      return;
  }
  g->rangeSet = true;
  g->low = low.substr(0, 14);
  g->high = high.substr(0, 14);
  if (lo != hi) {
    auto limit = [](double v) { return LongToStr(int32_t(v), 0); };
    // Low is raised to the type's minimum and high lowered to its maximum: -500 and 300 on a byte
    // GET become 0 and 255. A low above the maximum is not changed.
    if (StrToReal(g->low) < lo) g->low = limit(lo);
    if (StrToReal(g->high) > hi) g->high = limit(hi);
  }
}

void SetClearOnType() {
  if (GetRecord* g = GetAt(GetCount())) g->clearOnFirstKey = true;
}

void EnableEscape() { kernel::Core.EscapeEnabled = true; }

void AllowAllChars() { RestrictPrintable = false; }

// As a SAY it draws prompt and value in the say colour; as a GET it draws the delimiters and the
// value but not the prompt, which is expected on screen already. An unknown number draws nothing.
void DisplayGet(int n, bool asGet, bool active) {
  GetRecord* g = GetAt(n);
  if (!g) return;
  std::string value = GetValueText(*g);
  if (asGet) {
    if (!g->leftDelimiter.empty()) PutAt(*g, g->valueCol - 1, g->leftDelimiter, g->sayColor);
    if (!g->rightDelimiter.empty()) PutAt(*g, g->lastCol + 1, g->rightDelimiter, g->sayColor);
    // An ActiveGetColor of 0 means that none is set, so the active field keeps its own colour.
    uint8_t colour =
        active && kernel::Core.ActiveGetColor ? kernel::Core.ActiveGetColor : g->getColor;
    PutAt(*g, g->valueCol, value, colour);
  } else {
    if (!g->prompt.empty()) PutAt(*g, g->promptCol, g->prompt, g->sayColor);
    PutAt(*g, g->valueCol, value, g->sayColor);
  }
  UpdateShadowBuffer();
}

void ClearGets() {
  if (GetLevel <= kMaxGetLevels && Tables[GetLevel] && Counts[GetLevel] > 0) {
    GetTable& t = *Tables[GetLevel];
    int count = Counts[GetLevel];
    // The redraw as inactive GETs has to come before the release, because DisplayGet reads the
    // records.
    if (!EndOfReadRepaint)
      for (int i = 1; i <= count; ++i) DisplayGet(i, true, false);
    for (int i = count - 1; i >= 0; --i) {
      ReleaseRecord(t[i]);
      t[i] = nullptr;
    }
    Counts[GetLevel] = 0;
  }
  // Reset even when the level holds no GETs.
  CurrentGetNumber = 0;
}

void SayGetBeep() {
  for (int i = 0; i < BellCount; ++i) {
    platform::Beep();
    platform::Delay(BellDuration);
    // The extra pause separates two beeps and is left out after the last: 2 beeps at 100 ms wait
    // 300 ms in total.
    if (i + 1 < BellCount) platform::Delay(BellDuration);
  }
}

// ---- screen set-up -------------------------------------------------------------------
void DetectShadowBuffer() {
  // Function FEh takes the assumed buffer address in ES:DI and returns the one to use. Without a
  // multitasker the registers come back unchanged, and the module keeps the segment it had.
  platform::Regs r = Int10(0xFE00, SgScreenSegment, 0);
  uint16_t segment = r.es;
  bool changed = r.es != SgScreenSegment || r.di != 0;
  SgScreenSegment = segment;
  if (changed) {
    SgSnowCheck = false;
    SgShadowBufferActive = true;
  }
}

void UpdateShadowBuffer() {
  if (SgShadowBufferActive) Int10(0xFF00, SgScreenSegment, 0, 4000);
}

void SayGetInit() {
  if (Initialised) {
    // A second start (tests): release what the first one left.
    for (int level = GetLevel; level >= 1; --level) {
      GetLevel = uint8_t(level);
      ClearGets();
      if (Tables[level]) {
        delete Tables[level];
        Tables[level] = nullptr;
        platform::Release(kTableBytes);
      }
    }
    if (ExitToken >= 0) platform::RemoveExitProc(ExitToken);
    ExitToken = -1;
    Initialised = false;
  }
  if (platform::MaxAvail() < kTableBytes || !platform::Allocate(kTableBytes)) {
    kernel::SignalError(217, "For GET table [SAYGET4]");
    // SignalError may return, but without the level 1 table no GET could be registered, so
    // start-up stops here.
    platform::Halt(0);
  }
  ExitToken = platform::AddExitProc(ExitProc);
  for (auto& p : HotKeyProcs) p = nullptr;
  for (int i = 0; i <= kMaxGetLevels; ++i) {
    Counts[i] = 0;
    Tables[i] = nullptr;
  }
  GetLevel = 1;
  SGNextField = 0;
  Tables[1] = new GetTable{};
  EndOfReadRepaint = true;
  kernel::Core.ActiveGetColor = 0;
  ReadExitCode = 0;
  LastReadKey = 0;
  CurrentGetNumber = 0;
  CurrentGetType = 0;
  CurrentEditText = nullptr;
  SetCountry(kernel::Core.CountryCode);

  if (GetVideoMode() == 7) {
    SgScreenSegment = platform::kMonoSegment;
    OverwriteCursorShape = 0x0C0D;
    InsertCursorShape = 0x070D;
  } else {
    SgScreenSegment = platform::kColourSegment;
    OverwriteCursorShape = 0x0607;
    InsertCursorShape = 0x0407;
  }
  SgShadowBufferActive = false;
  // Snow is a matter of older colour adapters, hence the test for no EGA. This must precede
  // DetectShadowBuffer, which switches the check off when a shadow buffer is found.
  SgSnowCheck = SgScreenSegment == platform::kColourSegment && !EgaPresent();
  DetectShadowBuffer();
  // Kept for ExitProc, which puts this shape back.
  StartCursorShape = GetCursorShape();
  Initialised = true;
}

}  // namespace screen
