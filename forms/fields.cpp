// Field tables, field definitions and the field-input loop.
//
// Cursor model. A field's picture holds format characters ("!", "#", "@",
// "*"), each holding one entered character, and literals, shown as they are
// and skipped by the cursor. The input text holds only the entered
// characters. In a left-aligned field, cursor position p (1-based) stands on
// the p-th format position; the end position is one past the text, at most
// the maximum length. In a right-justified field the text's last character
// stands in the last format position; cursor position p stands on the text's
// p-th character, shown at format position (maximum - length + p), and 0
// stands just in front of the text.
#include "forms/fields.h"

#include <algorithm>
#include <charconv>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "platform/toolkit.h"

namespace forms {

namespace {

// ---- module state -------------------------------------------------------------
struct ModuleState {
  // Counted from 1; Table() subtracts 1 to index the vector.
  int currentTable = 1;
  bool tablesCreated = false;
  int tableCount = 0;
  std::vector<std::unique_ptr<FieldTable>> tables;
  FieldOptions defaultOptions = FieldMayBeEmpty | FieldZeroBlank;
  CharSet defaultAllowed = NoRestriction();
  CharSet defaultRefused = NoRestriction();
  // True while no character has been accepted since the field was entered. It lets clearOnFirstKey
  // replace the old value and holds back the advance out of a full field.
  bool firstKey = false;
  // Ends Run_Fields. Hooks can cause it through a refresh code, so the code tests it again after
  // calling one before it moves or draws.
  bool ended = false;
};
ModuleState S;

constexpr uint32_t kTableSize = sizeof(FieldTable);
constexpr uint32_t kRecordSize = sizeof(FieldRec);
uint32_t allocatedRecords = 0;  // bytes counted against the heap budget

// ---- fatal errors ---------------------------------------------------------------
[[noreturn]] void Fatal(const std::string& text) {
  // The message goes to the screen before the wait, and the program halts after a key, so callers
  // may rely on not getting control back.
  toolkit::PutText(1, 12, 0, 7, text);
  // Wait for a key without taking it.
  while (!platform::KbdPeek()) platform::KbdWait(-1);
  platform::Halt(FatalExitCode);
}

std::string Num(long long v) { return std::to_string(v); }

// Gate for the field operations: it stops the program when there is no table, so callers use the
// reference without a test.
FieldTable& Table() {
  if (!S.tablesCreated || S.tables.empty())
    Fatal("Error 14 : call Create_Tables or Create_Fields first");
  return *S.tables[S.currentTable - 1];
}

// Ids run from 1 to fieldCount. Entry 0 of the vector holds no record, which is why 0 is refused
// here and can serve as a link that ends the input.
FieldRec& CheckedField(int id) {
  FieldTable& t = Table();
  if (!t.fieldsCreated) Fatal("Error 3 : Field operation not allowed before before Create_Fields");
  if (id <= 0 || id > t.fieldCount) Fatal("Error 4 : Field ID: " + Num(id) + " out of range");
  return *t.fields[id];
}

void ResetTable(FieldTable& t) {
  t.fields.clear();
  t.activeFg = 15;
  t.activeBg = 1;
  t.inactiveFg = 1;
  t.inactiveBg = 7;
  t.messageFg = 14;
  t.messageBg = 4;
  // Until Create_Fields sets the real number this is just the upper limit, with no records behind
  // it; fieldsCreated must be tested before fields are indexed.
  t.fieldCount = MaxInputFields;
  t.currentField = 1;
  t.escEnds = true;
  t.fieldsCreated = false;
  t.drawn = false;
  t.beep = true;
  t.padChar = ' ';
  t.promptRow = 24;
  t.insertMode = true;
  t.FieldExitHook = nullptr;
  t.FieldEntryHook = nullptr;
  t.FieldKeyHook = nullptr;
  // The default hook shows the mode by the cursor shape, a line for insert and a block for
  // overwrite; On_Insert_Mode replaces it.
  t.InsertModeHook = [](bool insert) {
    if (insert)
      toolkit::LineCursor();
    else
      toolkit::BlockCursor();
  };
  t.endKey = 196;
}

// While set, validation only answers: no beep, no prompt.
bool quietValidation = false;

void ErrorBeep() {
  if (quietValidation) return;
  if (Table().beep) platform::Beep();
}

// ---- pictures and the cursor ------------------------------------------------------
bool IsFormatChar(char c) { return c == '!' || c == '#' || c == '@' || c == '*'; }

// Picture index (1-based) of the k-th format position; 0 when there is none.
int FormatIndex(const FieldRec& f, int k) {
  if (k < 1) return 0;
  int seen = 0;
  // Literals are passed over without counting: in "##/##" the third format position is picture
  // index 4.
  for (size_t i = 0; i < f.picture.size(); ++i)
    if (IsFormatChar(f.picture[i]) && ++seen == k) return static_cast<int>(i) + 1;
  return 0;
}

int CountFormat(const std::string& picture) {
  return static_cast<int>(std::count_if(picture.begin(), picture.end(), IsFormatChar));
}

int Len(const FieldRec& f) { return static_cast<int>(f.inputText.size()); }

// Format position the cursor stands on (see the cursor model above).
int CursorFormatPos(const FieldRec& f) {
  // With maximum 5 and a text of 2, cursor 2 stands on format position 5 and cursor 0 on position
  // 3, just in front of the text.
  if (f.rightJustified) return f.maxLength - Len(f) + f.cursorPos;
  return f.cursorPos;
}

// Moves the cursor column to the format position of the cursor position;
// leaves it where it is when there is no such position.
void PlaceCursorColumn(FieldRec& f) {
  int idx = FormatIndex(f, CursorFormatPos(f));
  // Both the column and the index count from 1, hence the - 1.
  if (idx > 0) f.cursorColumn = static_cast<uint8_t>(f.column + idx - 1);
}

// Depends on rightJustified, maxLength, picture and inputText, so callers set these first.
void EndPosition(FieldRec& f) {
  int len = Len(f);
  if (f.rightJustified) {
    f.cursorPos = static_cast<uint8_t>(std::min(len, 255));
    int idx = FormatIndex(f, f.maxLength);
    f.cursorColumn = static_cast<uint8_t>(f.column + std::max(idx, 1) - 1);
    return;
  }
  // With maximum 5, a text of 3 puts the cursor at 4, ready to append; a full text of 5 keeps it
  // at 5.
  f.cursorPos = static_cast<uint8_t>(std::min(len + 1, static_cast<int>(f.maxLength)));
  int idx = FormatIndex(f, len + 1);
  // A full field has no position after its text, so the column falls on the last character of the
  // picture, or on the field's first column when the picture is empty.
  if (idx == 0) idx = std::max(static_cast<int>(f.picture.size()), 1);
  f.cursorColumn = static_cast<uint8_t>(f.column + idx - 1);
}

// ---- variables ------------------------------------------------------------------
std::string NumberText(const FieldRec& f, int32_t v) {
  return (f.zeroBlank && v == 0) ? "" : toolkit::LongToText(v);
}

std::string RealText(const FieldRec& f, double v) {
  if (f.decimals == 255) {  // floating: as many decimals as it needs
    std::string t = toolkit::RealToText(v, 10);
    while (!t.empty() && t.back() == '0') t.pop_back();
    // The point can go only once the zeros behind it are gone: 3.000 becomes 3. and then 3.
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
  }
  return toolkit::RealToText(v, f.decimals);
}

// Replaces the input text with the variable's value, so typing not yet stored is lost, and puts
// the cursor at the end. A kind whose pointer is null keeps its text.
void LoadFromVariable(FieldRec& f) {
  switch (f.kind) {
    case KindString:
      if (f.stringVar) f.inputText = f.stringVar->substr(0, 80);
      break;
    case KindLongInt:
      if (f.longVar) f.inputText = NumberText(f, *f.longVar);
      break;
    case KindByte:
      if (f.byteVar) f.inputText = NumberText(f, *f.byteVar);
      break;
    case KindWord:
      if (f.wordVar) f.inputText = NumberText(f, *f.wordVar);
      break;
    case KindInteger:
      if (f.intVar) f.inputText = NumberText(f, *f.intVar);
      break;
    case KindReal:
      if (f.realVar) {
        double v = *f.realVar;
        std::string t = (f.zeroBlank && v == 0) ? "" : RealText(f, v);
        // The picture holds the point of a fixed-decimals field.
        if (f.decimals >= 1 && f.decimals <= 254) t = toolkit::StripChar('A', '.', t);
        // Cut to 80 characters, the longest input text a field takes.
        f.inputText = t.substr(0, 80);
      }
      break;
    case KindDate:
      // The picture supplies the separators, so the text keeps digits alone; day 0 comes as blanks
      // and leaves the field empty.
      if (f.dateVar) f.inputText = DigitsOnly(DayNumToDateText(*f.dateVar, f.dateFormat));
      break;
    default:
      break;
  }
  EndPosition(f);
}

// The displayed text without pad characters at either end.
std::string ShownNumber(const FieldRec& f, char pad) {
  // Going through the displayed text brings back the point held in the picture: "###.##" with the
  // right-justified text 1250 shows " 12.50", which is stripped to "12.50".
  std::string t = FieldDisplayText(f, pad);
  return toolkit::StripChar('B', ' ', toolkit::StripChar('B', pad, t));
}

// Converts without checking ranges. MoveTo, the end key and Store_Current_Field run Validate
// first; ClearField stores the empty text without it.
void StoreToVariable(FieldRec& f) {
  switch (f.kind) {
    case KindString:
      if (f.stringVar) *f.stringVar = f.inputText;
      break;
    case KindLongInt:
      if (f.longVar) *f.longVar = toolkit::TextToLong(f.inputText);
      break;
    case KindByte:
      if (f.byteVar) *f.byteVar = static_cast<uint8_t>(toolkit::TextToInt(f.inputText));
      break;
    case KindWord:
      if (f.wordVar) *f.wordVar = static_cast<uint16_t>(toolkit::TextToLong(f.inputText));
      break;
    case KindInteger:
      if (f.intVar) *f.intVar = toolkit::TextToInt(f.inputText);
      break;
    case KindReal:
      // An empty text stores 0. Otherwise the number is read from the shown form, because the
      // input text of a fixed-decimals field has no point.
      if (f.realVar)
        *f.realVar = f.inputText.empty() ? 0 : toolkit::TextToReal(ShownNumber(f, ' '));
      break;
    case KindDate:
      if (f.dateVar)
        *f.dateVar = f.inputText.empty() ? 0 : DateTextToDayNum(f.inputText, f.dateFormat);
      break;
    default:
      break;
  }
}

void ApplyDefaultOptions(FieldRec& f) {
  FieldOptions o = S.defaultOptions;
  f.mayBeEmpty = o & FieldMayBeEmpty;
  f.zeroBlank = o & FieldZeroBlank;
  f.rightJustified = o & FieldRightJustified;
  f.clearOnFirstKey = o & FieldClearOnFirstKey;
  f.advanceWhenFull = o & FieldAdvanceWhenFull;
  f.allowed = S.defaultAllowed;
  f.refused = S.defaultRefused;
  // Comes after rightJustified is set, since that decides where the end position is.
  EndPosition(f);
  // Keeps a later Bind call from putting the defaults over these options.
  f.optionsApplied = true;
}

// ---- display --------------------------------------------------------------------
void ShowField(const FieldRec& f, bool active) {
  // A field that has no place on the screen or no picture yet is skipped, not treated as an error.
  if (f.column == 0 || f.row == 0 || f.picture.empty()) return;
  const FieldTable& t = Table();
  std::string text = FieldDisplayText(f, t.padChar);
  if (active)
    toolkit::PutText(f.column, f.row, t.activeFg, t.activeBg, text);
  else
    toolkit::PutText(f.column, f.row, t.inactiveFg, t.inactiveBg, text);
}

void ShowCurrentActive() {
  FieldTable& t = Table();
  if (t.currentField < 1 || t.currentField > t.fieldCount) return;
  FieldRec& f = *t.fields[t.currentField];
  ShowField(f, true);
  // The cursor is placed last, after the field's text has been written.
  if (f.column != 0 && f.row != 0) toolkit::CursorTo(f.cursorColumn, f.row);
}

// ---- validation -------------------------------------------------------------------
// A decimal integer: blanks in front, an optional sign, digits. Values
// beyond 32 bits come back as out-of-range sentinels.
bool ReadInteger(const std::string& s, long long* value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  // Either sign is consumed, but only a minus makes the value negative.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  // Refuses a text that is empty, blank or just a sign.
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    // Digits stop being added once the value reaches 100000000000. That is already beyond 32 bits,
    // so the range tests still refuse it, and a long digit string cannot overflow v.
    if (v < 100000000000LL) v = v * 10 + (s[i] - '0');
  }
  *value = neg ? -v : v;
  return true;
}

// The result is false on every path, so a validator can return it directly as its refusal.
bool Prompt(FieldRec& f, const std::string& text) {
  if (quietValidation) return false;
  FieldTable& t = Table();
  int key = toolkit::PromptLine(1, t.promptRow, t.messageFg, t.messageBg,
                                toolkit::CentrePad(text.substr(0, 80), 80, ' '));
  // Esc drops the faulty entry and brings back the variable's value; any other key leaves the text
  // in place to be corrected.
  if (key == 27) LoadFromVariable(f);
  return false;
}

bool RangePrompt(FieldRec& f, const std::string& lo, const std::string& hi) {
  ErrorBeep();
  return Prompt(
      f, "Error value must be in the range " + lo + " to " + hi + " - press any key & correct");
}

bool InvalidNumber(FieldRec& f) {
  ErrorBeep();
  return Prompt(f, "Invalid number - press any key ... and make correction!");
}

// Byte, word and integer fields: bounds of the kind when none were given.
bool ValidateWhole(FieldRec& f, int32_t kindMin, int32_t kindMax, size_t digits,
                   const char* largest) {
  int32_t lo = f.longMin, hi = f.longMax;
  // Two zero bounds mean that none were given, so the limits of the variable's type apply.
  if (lo == 0 && hi == 0) {
    lo = kindMin;
    hi = kindMax;
  }
  long long v = 0;
  if (!ReadInteger(f.inputText, &v)) return InvalidNumber(f);
  if (v < lo || v > hi || (f.inputText.size() > digits && f.inputText > largest))
    return RangePrompt(f, toolkit::LongToText(lo), toolkit::LongToText(hi));
  return true;
}

bool ValidateReal(FieldRec& f) {
  std::string t = ShownNumber(f, Table().padChar);
  double v = 0;
  const char* b = t.data();
  auto [end, ec] = std::from_chars(b, b + t.size(), v);
  // The whole text has to be consumed: in "12-3" the reading stops at the minus and the entry is
  // refused.
  if (t.empty() || ec != std::errc() || end != b + t.size()) return InvalidNumber(f);
  // Bounds of 0 and 0 switch the range test off.
  if (!(f.realMin == 0 && f.realMax == 0) && (v < f.realMin || v > f.realMax))
    return RangePrompt(f, RealText(f, f.realMin), RealText(f, f.realMax));
  return true;
}

bool ValidateDate(FieldRec& f) {
  if (f.inputText.empty()) return true;  // stores 0
  if (!IsDateTextValid(f.inputText, f.dateFormat)) {
    ErrorBeep();
    return Prompt(f, "Error format is " + DateLayout(f.dateFormat) +
                         "  - press any key ... and make correction!");
  }
  // Converted only after the validity test, because DateTextToDayNum does not check the day or
  // month itself.
  int32_t n = DateTextToDayNum(f.inputText, f.dateFormat);
  // For dates the bounds are day numbers, held in the same two fields as the whole-number limits.
  if (!(f.longMin == 0 && f.longMax == 0) && (n < f.longMin || n > f.longMax))
    return RangePrompt(f, DayNumToDateText(static_cast<DayNum>(f.longMin), f.dateFormat),
                       DayNumToDateText(static_cast<DayNum>(f.longMax), f.dateFormat));
  return true;
}

bool Validate(FieldRec& f) {
  // Has to come before the switch: the number readers refuse an empty text, so an optional field
  // could not be left blank otherwise.
  if (f.inputText.empty() && f.mayBeEmpty) return true;
  switch (f.kind) {
    case KindByte:
      return ValidateWhole(f, 0, 255, 2, "255");
    case KindWord:
      return ValidateWhole(f, 0, 65535, 4, "65535");
    case KindInteger:
      return ValidateWhole(f, -32768, 32767, 5, "32767");
    case KindReal:
      return ValidateReal(f);
    case KindDate:
      return ValidateDate(f);
    case KindString:
      if (!f.inputText.empty()) return true;
      // A required string that is empty gives a beep but no prompt.
      ErrorBeep();
      return false;
    case KindLongInt: {
      long long v = 0;
      if (!ReadInteger(f.inputText, &v)) {
        ErrorBeep();
        return Prompt(f, "Invalid number - press any key ... and make correction!");
      }
      // The value is held in long long, so an entry beyond 32 bits is compared as it is and does
      // not wrap into the range. Unlike the smaller whole kinds, bounds of 0 and 0 are not
      // replaced here.
      if (v < f.longMin || v > f.longMax) {
        ErrorBeep();
        return Prompt(f, "Error value must be in the range " + toolkit::LongToText(f.longMin) +
                             " to " + toolkit::LongToText(f.longMax) +
                             " - press any key & correct");
      }
      return true;
    }
    default:
      return true;
  }
}

// ---- the loop -----------------------------------------------------------------------
// Clearing changes only the text: the variable keeps its value until the
// field is left, the end key takes it, or a program stores it for a save.
void ClearField(FieldRec& f) {
  f.inputText.clear();
  EndPosition(f);
}

void ApplyRefresh(RefreshCode code) {
  FieldTable& t = Table();
  switch (code) {
    case RefreshField:
      if (t.currentField >= 1 && t.currentField <= t.fieldCount) {
        // Reloads just the current field and draws it inactive; the active colours return when
        // ShowCurrentActive runs.
        FieldRec& f = *t.fields[t.currentField];
        LoadFromVariable(f);
        ShowField(f, false);
      }
      break;
    case RefreshAll:
      Redraw_Fields();
      break;
    case RefreshEnd:
      // The fields are drawn before the end is flagged, so the screen shows the final values when
      // the loop stops.
      Redraw_Fields();
      S.ended = true;
      break;
    default:
      break;
  }
}

// Makes id the current field and runs the entry hook. If the hook changes id, the loop enters that
// field in turn, hook included, until an entry leaves id alone; hooks must therefore settle on one
// field in the end.
void EntrySequence(FieldId id) {
  FieldTable& t = Table();
  FieldId given;
  do {
    CheckedField(id);
    // Set before the hook runs, so that the hook and a RefreshField code see the new field as the
    // current one.
    t.currentField = id;
    given = id;
    RefreshCode refresh = 0;
    if (t.FieldEntryHook) t.FieldEntryHook(id, refresh);
    ApplyRefresh(refresh);
    if (S.ended) return;
  } while (id != given);
}

// Leaves the current field for target: validate, store, draw inactive, exit hook, refresh, then
// entry. A text that fails validation stops everything here, so the cursor stays in the field and
// no hook runs.
void MoveTo(FieldId target) {
  FieldTable& t = Table();
  FieldRec& f = CheckedField(t.currentField);
  if (!Validate(f)) return;
  StoreToVariable(f);
  ShowField(f, false);
  FieldId id = t.currentField;
  RefreshCode refresh = 0;
  if (t.FieldExitHook) t.FieldExitHook(id, refresh);
  // The exit hook has the last word on the target: 0 means stay in this field, another id sends
  // the cursor there, and an unchanged id keeps the move that was asked for.
  if (id == 0)
    target = t.currentField;
  else if (id != t.currentField)
    target = id;
  ApplyRefresh(refresh);
  if (S.ended) return;
  // A link of 0 ends the input, after the field has been validated and stored.
  if (target == 0) {
    S.ended = true;
    return;
  }
  EntrySequence(target);
  // Drawn after the entry sequence, when any redirection and refresh are done.
  if (!S.ended) ShowCurrentActive();
}

void CursorRight(FieldRec& f) {
  int len = Len(f);
  // A left-aligned cursor may go one past the text to append, if the maximum allows; a
  // right-justified one stops on the last character.
  bool can = f.rightJustified ? (f.cursorPos < len && f.cursorPos < f.maxLength)
                              : (f.cursorPos <= len && f.cursorPos < f.maxLength);
  if (!can) return;
  ++f.cursorPos;
  PlaceCursorColumn(f);
}

bool CursorLeft(FieldRec& f) {
  // In a right-justified field the cursor may also step to 0, in front of the text, as long as
  // there is room for another character.
  bool can = f.cursorPos > 1 || (f.rightJustified && f.cursorPos == 1 && Len(f) < f.maxLength);
  if (!can) return false;
  --f.cursorPos;
  // cursorPos must change first, since the column is worked out from it.
  PlaceCursorColumn(f);
  return true;
}

void Backspace(FieldRec& f) {
  if (f.cursorPos <= 1) return;
  if (f.rightJustified) {
    // Removes the character in front of the cursor. With maximum 5, text 123 and cursor 3, the 2
    // goes, the cursor becomes 2 and its format position stays 5 - 2 + 2 = 5: what stood on the
    // left moves right.
    if (f.cursorPos - 2 < Len(f)) f.inputText.erase(f.cursorPos - 2, 1);
    --f.cursorPos;
    PlaceCursorColumn(f);
  } else {
    // Steps left first, so the character to remove is then the one under the cursor.
    CursorLeft(f);
    if (f.cursorPos - 1 < Len(f)) f.inputText.erase(f.cursorPos - 1, 1);
  }
}

// Removes the character under the cursor. A left-aligned text closes up from the right and the
// cursor stays; a right-justified one moves in from the left, so cursorPos drops by 1 while the
// column stays the same.
void DeleteAt(FieldRec& f) {
  if (f.rightJustified) {
    if (f.cursorPos < 1) return;
    if (f.cursorPos - 1 < Len(f)) f.inputText.erase(f.cursorPos - 1, 1);
    --f.cursorPos;
    PlaceCursorColumn(f);
  } else if (f.cursorPos >= 1 && f.cursorPos - 1 < Len(f)) {
    f.inputText.erase(f.cursorPos - 1, 1);
  }
}

void TypedCharacter(FieldRec& f, KeyCode key) {
  FieldTable& t = Table();
  char c = static_cast<char>(key);
  int idx = FormatIndex(f, CursorFormatPos(f));
  // With no format position under the cursor the picture character is 0, which falls to the
  // default case below and refuses the key.
  char pic = idx > 0 ? f.picture[idx - 1] : '\0';
  // Raised to upper case before the two sets are tested, so for a "!" position the sets must hold
  // the capital letters.
  if (pic == '!' && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  uint8_t u = static_cast<uint8_t>(c);
  if (!IsNoRestriction(f.allowed) && !f.allowed[u]) return;
  if (!IsNoRestriction(f.refused) && f.refused[u]) return;
  bool accepts = false;
  switch (pic) {
    case '#':
      accepts = (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'E' || c == 'e';
      break;
    case '@':
      accepts = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == ',' ||
                c == '.' || c == ':' || c == ';';
      break;
    case '*':
    case '!':
      accepts = true;
      break;
    default:
      break;
  }
  if (!accepts) {
    ErrorBeep();
    return;
  }
  // Clears only after the character has passed the tests above, so a refused key does not wipe the
  // old value.
  if (S.firstKey && f.clearOnFirstKey) ClearField(f);
  S.firstKey = false;
  // Read after the possible clear, which may have emptied the text.
  int len = Len(f);
  if (t.insertMode) {
    if (len >= f.maxLength) {
      // A full field of one character takes the new one in place of the old, so the user need not
      // delete first.
      if (f.maxLength == 1) {
        f.inputText = std::string(1, c);
      } else {
        ErrorBeep();
      }
      return;
    }
    if (f.rightJustified) {
      // The cursor goes up before the insertion, which puts the character behind the one it stood
      // on: 12 with cursor 2 and a typed 3 becomes 123 with cursor 3. The column stays and the
      // text grows to the left.
      ++f.cursorPos;
      f.inputText.insert(std::min<size_t>(f.cursorPos - 1, f.inputText.size()), 1, c);
      PlaceCursorColumn(f);
    } else {
      size_t at = f.cursorPos >= 1 ? f.cursorPos - 1 : 0;
      // The character goes in front of the one under the cursor: 13 with cursor 2 and a typed 2
      // becomes 123, and the cursor moves on to the 3.
      f.inputText.insert(std::min(at, f.inputText.size()), 1, c);
      CursorRight(f);
    }
    return;
  }
  // At 0 there is no character under the cursor to overwrite, so the new one goes in front of the
  // text.
  if (f.rightJustified && f.cursorPos == 0) {
    f.inputText.insert(0, 1, c);
    f.cursorPos = 1;
    PlaceCursorColumn(f);
    return;
  }
  size_t at = f.cursorPos >= 1 ? f.cursorPos - 1 : 0;
  if (at < f.inputText.size())
    f.inputText[at] = c;
  else if (len < 80)
    f.inputText += c;
  CursorRight(f);
}

void EraseAll() {
  FieldTable& t = Table();
  ErrorBeep();
  int key =
      toolkit::PromptLine(1, t.promptRow, t.messageFg, t.messageBg,
                          toolkit::CentrePad("Erase all entries!  Are you sure? (Y/N)", 80, ' '));
  if (key != 'Y' && key != 'y') return;
  for (int id = 1; id <= t.fieldCount; ++id) {
    ClearField(*t.fields[id]);
    ShowField(*t.fields[id], false);
  }
  t.currentField = 1;
}

// Keys that still act when the field's allowed set does not contain them; without this a
// digits-only field could not be left or corrected. Each has its own case in ActOnKey, and a new
// command key needs an entry here if it is to work in such fields.
bool Exempt(KeyCode k) {
  switch (k) {
    case 8:
    case 9:
    case 13:
    case 27:
    case 143:
    case 146:
    case 160:
    case 200:
    case 203:
    case 205:
    case 208:
    case 210:
    case 211:
    case 243:
    case 244:
      return true;
    default:
      return false;
  }
}

void ActOnKey(KeyCode key) {
  FieldTable& t = Table();
  FieldRec& f = *t.fields[t.currentField];
  switch (key) {
    case 27:
    case 132:
      if (t.escEnds) {
        // Nothing typed is stored: the field shows its variable again.
        LoadFromVariable(f);
        ShowField(f, false);
        S.ended = true;
      } else {
        ErrorBeep();
      }
      return;
    case 9:
    case 13:
    case 131:
    case 133:
    case 244:
      MoveTo(f.right);
      return;
    case 130:
    case 143:
    case 243:
      MoveTo(f.left);
      return;
    case 128:
    case 200:
      MoveTo(f.up);
      return;
    case 129:
    case 208:
      MoveTo(f.down);
      return;
    case 8:
      Backspace(f);
      return;
    case 211:
      DeleteAt(f);
      return;
    case 203:
      CursorLeft(f);
      return;
    case 205:
      CursorRight(f);
      return;
    case 199:
      while (CursorLeft(f)) {
      }
      return;
    case 207:
      EndPosition(f);
      return;
    case 210:
      t.insertMode = !t.insertMode;
      if (t.InsertModeHook) t.InsertModeHook(t.insertMode);
      return;
    case 160:
      ClearField(f);
      return;
    case 146:
      EraseAll();
      return;
    default:
      if (key >= 32 && key <= 126)
        TypedCharacter(f, key);
      else
        ErrorBeep();
      return;
  }
}

void KeyStep() {
  FieldTable& t = Table();
  FieldId before = t.currentField;
  KeyCode key = static_cast<KeyCode>(toolkit::ReadKeyCode());

  FieldId id = t.currentField;
  RefreshCode refresh = 0;
  if (t.FieldKeyHook) t.FieldKeyHook(key, id, refresh);
  ApplyRefresh(refresh);
  if (id != t.currentField && !S.ended) MoveTo(id);

  if (!S.ended) {
    FieldRec& f = *t.fields[t.currentField];
    if (key != 0 && key == t.endKey) {
      if (Validate(f)) {
        StoreToVariable(f);
        S.ended = true;
      }
    } else if (!IsNoRestriction(f.allowed) && !f.allowed[key] && !Exempt(key)) {
      // The step ends here: a refused key leaves the first-key flag as it
      // was, so that the next accepted key still starts a new value. The
      // cursor goes back to the field (a hook that took the key may have
      // written elsewhere).
      if (key != 0) ErrorBeep();
      if (f.column != 0 && f.row != 0) toolkit::CursorTo(f.cursorColumn, f.row);
      if (t.currentField != before) S.firstKey = true;
      return;
    } else if (key != 0) {
      ActOnKey(key);
    }
  }

  ShowCurrentActive();
  if (!S.ended && t.currentField >= 1 && t.currentField <= t.fieldCount) {
    FieldRec& f = *t.fields[t.currentField];
    if (!S.firstKey && f.advanceWhenFull && f.cursorPos == f.maxLength && Len(f) == f.maxLength &&
        t.insertMode && key >= 32 && key <= 126)
      MoveTo(f.right);
  }
  S.firstKey = t.currentField != before;
}

}  // namespace

// ---- character sets -------------------------------------------------------------------
CharSet NoRestriction() {
  CharSet s;
  // A set holding character 0 and nothing else is the mark for no restriction.
  s.set(0);
  return s;
}

// An empty set is not this mark: as an allowed set it refuses every typed character.
bool IsNoRestriction(const CharSet& set) { return set.count() == 1 && set.test(0); }

CharSet MakeCharSet(const std::string& chars) {
  CharSet s;
  // The cast keeps characters above 127 from becoming negative positions where char is signed.
  for (char c : chars) s.set(static_cast<uint8_t>(c));
  return s;
}

CharSet CharRange(uint8_t first, uint8_t last) {
  CharSet s;
  // The counter is an int so that the loop can end when last is 255; a uint8_t would wrap to 0.
  for (int c = first; c <= last; ++c) s.set(c);
  return s;
}

// ---- tables and fields ----------------------------------------------------------------
void Field_Init() {
  S.tables.clear();
  S.currentTable = 1;
  S.tablesCreated = false;
  S.tableCount = 0;
  S.defaultOptions = FieldMayBeEmpty | FieldZeroBlank;
  S.defaultAllowed = NoRestriction();
  S.defaultRefused = NoRestriction();
  S.firstKey = false;
  S.ended = false;
  // Returns the counted bytes before the counter is cleared, or the budget would stay short.
  if (allocatedRecords) platform::Release(allocatedRecords);
  allocatedRecords = 0;
}

void Create_Tables(int count) {
  // Out-of-range counts are brought to the nearest limit, not refused.
  count = std::clamp(count, 1, MaxFieldTables);
  S.tables.clear();
  for (int i = 0; i < count; ++i) {
    if (platform::MaxAvail() < kTableSize)
      Fatal("Error 2 : Insufficient Memory on Heap. Available " + Num(platform::MaxAvail()) +
            ". Required " + Num(kTableSize));
    auto t = std::make_unique<FieldTable>();
    ResetTable(*t);
    S.tables.push_back(std::move(t));
  }
  S.tableCount = count;
  S.tablesCreated = true;
  S.currentTable = 1;
}

void Create_Fields(int count) {
  // A program that needs a single table can start with this call.
  if (!S.tablesCreated) Create_Tables(1);
  if (count < 1 || count > MaxInputFields)
    Fatal("Error 1: Invalid value of " + Num(count) +
          " in Create_Fields with a MaxInputFields of " + Num(MaxInputFields));
  FieldTable& t = Table();
  if (allocatedRecords) platform::Release(allocatedRecords);
  allocatedRecords = 0;
  t.fields.clear();
  // One extra entry lets an id index the vector directly; entry 0 stays null.
  t.fields.resize(count + 1);
  for (int id = 1; id <= count; ++id) {
    if (!platform::Allocate(kRecordSize)) {
      t.fields.clear();
      Fatal("Error 2 : Insufficient Memory on Heap. Available " + Num(platform::MaxAvail()) +
            ". Required " + Num(kRecordSize));
    }
    // Counted record by record, so a later release gives back what was really allocated.
    allocatedRecords += kRecordSize;
    auto f = std::make_unique<FieldRec>();
    f->allowed = NoRestriction();
    f->refused = NoRestriction();
    t.fields[id] = std::move(f);
  }
  t.fieldCount = static_cast<uint8_t>(count);
  t.fieldsCreated = true;
  // Makes Run_Fields draw the new fields before the first entry.
  t.drawn = false;
}

void Set_Field_Colours(uint8_t activeFg, uint8_t activeBg, uint8_t inactiveFg, uint8_t inactiveBg,
                       uint8_t messageFg, uint8_t messageBg) {
  FieldTable& t = Table();
  t.activeFg = activeFg;
  t.activeBg = activeBg;
  t.inactiveFg = inactiveFg;
  t.inactiveBg = inactiveBg;
  t.messageFg = messageFg;
  t.messageBg = messageBg;
}

void Add_Field(int id, int up, int down, int left, int right, int column, int row) {
  FieldRec& f = CheckedField(id);
  FieldTable& t = Table();
  // The row limit comes from the video mode in force at the time of the call.
  if (column < 1 || column > 80 || row < 1 || row > platform::VideoRows())
    Fatal("Error 6 : Invalid X or Y value defined in Add_Field ID: " + Num(id));
  f.column = static_cast<uint8_t>(column);
  f.row = static_cast<uint8_t>(row);
  auto take = [&](int v, FieldId& slot) {
    // A link outside 0 to fieldCount leaves the present one unchanged, so -1 can mean keep; 0 is
    // accepted and ends the input when followed.
    if (v >= 0 && v <= t.fieldCount) slot = static_cast<FieldId>(v);
  };
  take(up, f.up);
  take(down, f.down);
  take(left, f.left);
  take(right, f.right);
}

void Bind_String_Field(int id, std::string& var, const std::string& picture) {
  FieldRec& f = CheckedField(id);
  f.kind = KindString;
  // The address is kept, not a copy, so the variable must live as long as the field uses it.
  f.stringVar = &var;
  f.longVar = nullptr;
  f.inputText = var.substr(0, 80);
  f.picture = picture.substr(0, 80);
  // Literals do not count: "(###) ###" holds at most 6 characters. Set before the end position is
  // worked out, which needs it.
  f.maxLength = static_cast<uint8_t>(CountFormat(f.picture));
  if (!f.optionsApplied)
    ApplyDefaultOptions(f);
  else
    EndPosition(f);
}

void Bind_LongInt_Field(int id, int32_t& var, const std::string& picture, int32_t minimum,
                        int32_t maximum) {
  FieldRec& f = CheckedField(id);
  f.kind = KindLongInt;
  if (!f.optionsApplied) ApplyDefaultOptions(f);
  f.longVar = &var;
  f.stringVar = nullptr;
  // Eleven positions hold the longest value, -2147483648 with its sign.
  f.picture = picture.empty() ? std::string(11, '#') : picture.substr(0, 80);
  // A maximum of 0, or one below the minimum, stands for no upper limit, so 0 itself cannot be
  // given as the largest value.
  f.longMax = (maximum == 0 || maximum < minimum) ? 2147483647 : maximum;
  f.longMin = minimum;
  f.maxLength = static_cast<uint8_t>(CountFormat(f.picture));
  LoadFromVariable(f);
}

void Set_Default_Options(FieldOptions options) {
  // Called for its check alone: it stops the program when no table exists.
  Table();
  S.defaultOptions = options;
}

void Set_Field_Options(int id, FieldOptions options, const CharSet& allowed,
                       const CharSet& refused) {
  FieldRec& f = CheckedField(id);
  f.mayBeEmpty = options & FieldMayBeEmpty;
  f.zeroBlank = options & FieldZeroBlank;
  f.clearOnFirstKey = options & FieldClearOnFirstKey;
  f.advanceWhenFull = options & FieldAdvanceWhenFull;
  // A fixed-decimals field has its point in the picture, so the digits must line up from the right
  // whatever the options say.
  if (f.kind == KindReal && f.decimals >= 1 && f.decimals <= 254)
    f.rightJustified = true;
  else
    f.rightJustified = options & FieldRightJustified;
  f.allowed = allowed;
  // Unless the caller gives a refused set, a typed point is kept out, because a real with a fixed
  // number of decimals does not take one from the keyboard.
  if (f.kind == KindReal && f.decimals <= 254 && IsNoRestriction(refused))
    f.refused = MakeCharSet(".");
  else
    f.refused = refused;
  // Reloading also places the cursor anew, which is needed when the justification has changed.
  LoadFromVariable(f);
  f.optionsApplied = true;
}

// Hooks belong to the table and go back to their defaults when Dispose_fields resets it.
void On_Field_Exit(FieldHook hook) { Table().FieldExitHook = std::move(hook); }
void On_Field_Entry(FieldHook hook) { Table().FieldEntryHook = std::move(hook); }
void On_Field_Key(FieldKeyHookProc hook) { Table().FieldKeyHook = std::move(hook); }
void On_Insert_Mode(InsertModeProc hook) { Table().InsertModeHook = std::move(hook); }
void Set_Esc_Ends(bool on) { Table().escEnds = on; }
void Set_Error_Beep(bool on) { Table().beep = on; }
void Set_End_Key(KeyCode key) { Table().endKey = key; }

void Redraw_Fields() {
  FieldTable& t = Table();
  if (!t.fieldsCreated) Fatal("Error 3 : Field operation not allowed before before Create_Fields");
  for (int id = 1; id <= t.fieldCount; ++id) {
    // Reads the variables again, so text typed but not yet stored is dropped.
    LoadFromVariable(*t.fields[id]);
    ShowField(*t.fields[id], false);
  }
  t.drawn = true;
}

void Dispose_fields() {
  FieldTable& t = Table();
  if (!t.fieldsCreated) Fatal("Error 10 : Cannot Dispose_fields, no fields exist");
  if (allocatedRecords) platform::Release(allocatedRecords);
  allocatedRecords = 0;
  // Colours, hooks and the end key return to their defaults too, so the next form has to set its
  // own.
  ResetTable(t);
}

void Run_Fields(int startId) {
  FieldTable& t = Table();
  if (!t.fieldsCreated) Fatal("Error 3 : Field operation not allowed before before Create_Fields");
  // Fields already drawn are not read again here; a caller that has since changed the variables
  // calls Redraw_Fields itself.
  if (!t.drawn) Redraw_Fields();
  if (startId < 1 || startId > t.fieldCount) startId = 1;
  // Cleared before the entry sequence, whose hook may already end the input.
  S.ended = false;
  EntrySequence(static_cast<FieldId>(startId));
  if (S.ended) return;
  ShowCurrentActive();
  S.firstKey = true;
  // Run once at the start so that the cursor shape matches the mode before the first key.
  if (t.InsertModeHook) t.InsertModeHook(t.insertMode);
  while (!S.ended) KeyStep();
}

FieldTable& CurrentFieldTable() { return Table(); }
FieldId CurrentField() { return Table().currentField; }

void Set_Field_Secret(int id, bool on) { CheckedField(id).secret = on; }

bool Store_Current_Field() {
  FieldTable& t = Table();
  FieldRec& f = CheckedField(t.currentField);
  quietValidation = true;
  bool passes = Validate(f);
  quietValidation = false;
  if (passes) StoreToVariable(f);
  return passes;
}
bool Current_Field_Edited() {
  FieldTable& t = Table();
  if (!t.fieldsCreated || t.currentField < 1 || t.currentField > t.fieldCount) return false;
  FieldRec& f = *t.fields[t.currentField];
  FieldRec loaded = f;
  LoadFromVariable(loaded);
  return loaded.inputText != f.inputText;
}

FieldRec& FieldAt(int id) { return CheckedField(id); }

std::string FieldDisplayText(const FieldRec& f, char pad) {
  std::string out = f.picture;
  int max = CountFormat(f.picture);
  int len = Len(f);
  // For "(###) ###" and the text 1234, a left-aligned field shows "(123) 4  "; right-justified,
  // the offset is 6 - 4 = 2 and it shows "(  1) 234" with a blank pad.
  int offset = f.rightJustified ? max - len : 0;  // format positions before the text
  int k = 0;
  for (char& c : out) {
    if (!IsFormatChar(c)) continue;
    ++k;
    int ti = k - offset;  // 1-based text index shown here
    if (ti >= 1 && ti <= len) {
      char t = f.inputText[ti - 1];
      c = (f.secret && t != ' ') ? '*' : t;  // a secret's padding stays blank
    } else {
      c = pad;
    }
  }
  return out;
}

}  // namespace forms
