// SAY/GET: prompted input fields ("GETs") placed anywhere on the text screen,
// each bound to a program variable, and READ, which edits them together.
//
// A caller registers GETs on the current level with SayGet (GET numbers follow
// the order of the calls), may adjust the GET registered last (SetGetRange,
// SetClearOnType), then calls ReadGets. READ stores each field into its
// variable as the field is left, reports how it ended in ReadExitCode and
// LastReadKey, and releases the level's GETs: register again before each READ.
// A READ inside a READ (memo editing) runs on its own level (PushGetLevel /
// PopGetLevel) and leaves the outer level's GETs untouched.
//
// Variables bound by SayGet (v points at one of these, by field type):
//   _LOGICAL  bool            _BYTE    uint8_t        _CHAR    char
//   _DATE     std::string (text in the current date style)
//   _TIME     std::string (HH:MM or HH:MM:SS)
//   _REAL     double          _STRING  std::string    _WORD    uint16_t
//   _INTEGER  int16_t         _SHORT   int8_t         _LONG    int32_t
//   _MEMO     int32_t (memo block number, 0 = none)
//   _DISPLAY  std::string (shown, never changed)
// The variable must outlive the READ.
//
// Coordinates: x is a column and y a row of the console window, from 1;
// while kernel ZeroBased is on they are a row and a column from 0.
//
// This module keeps its own screen access (segment, snow check, the
// multitasker's shadow buffer and the two cursor shapes); colours (SayColor,
// GetColor), SetCountry and the text and number conversions are the video
// module's (screen/video.h).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace screen {

// ---- field types --------------------------------------------------------------
constexpr uint8_t _UNDEFINED = 0;
constexpr uint8_t _LOGICAL = 1;
constexpr uint8_t _BYTE = 2;
constexpr uint8_t _CHAR = 3;
constexpr uint8_t _DATE = 4;
constexpr uint8_t _TIME = 5;
constexpr uint8_t _REAL = 6;
constexpr uint8_t _STRING = 7;
constexpr uint8_t _WORD = 8;
constexpr uint8_t _INTEGER = 9;
constexpr uint8_t _SHORT = 10;
constexpr uint8_t _LONG = 11;
constexpr uint8_t _MEMO = 12;
constexpr uint8_t _DISPLAY = 13;

// ---- one registered GET ---------------------------------------------------------
struct GetRecord {
  std::string prompt;
  std::string picture;           // date, time and real GETs only
  uint16_t pictureSize = 0;      // 0 when the GET has no picture
  uint8_t functionLetter = 255;  // 255 none
  uint8_t sayColor = 0;
  uint8_t getColor = 0;
  uint8_t row = 0;
  uint16_t promptCol = 0;
  uint16_t valueCol = 0;  // prompt column + prompt length (+1 with a left delimiter)
  void* variable = nullptr;
  uint16_t lastCol = 0;        // value column + width - 1
  int8_t decimals = 0;         // real: decimals; string: non-zero trims on store
  std::string leftDelimiter;   // at most 1 character
  std::string rightDelimiter;  // at most 1 character
  bool skip = false;
  bool required = false;
  bool rangeSet = false;
  bool clearOnFirstKey = false;
  std::string low;   // at most 14 characters; for _CHAR the allowed characters
  std::string high;  // at most 14 characters
  uint8_t type = _UNDEFINED;
  std::function<void()> beforeEdit;  // never set in this system
  std::function<bool()> valid;       // never set in this system
  uint8_t getNumber = 0;             // 1..128 on its level
  uint8_t width = 0;
};

constexpr int kMaxGets = 128;
constexpr int kMaxGetLevels = 6;
// The GETs of one nesting level (entries 0..count-1 are used).
using GetTable = std::array<GetRecord*, kMaxGets>;

// ---- levels ----------------------------------------------------------------------
extern uint8_t GetLevel;      // current level, 1..6
GetTable* CurrentGetTable();  // null when the level has no table
int GetCount();               // GETs registered on the current level
GetRecord* GetAt(int n);      // GET n (1-based) of the current level, or null

// ---- module settings ---------------------------------------------------------------
extern std::string LeftDelimiter;      // at most 1 character, empty at start
extern std::string RightDelimiter;     // at most 1 character, empty at start
extern bool GetInsertMode;             // Ins / ^V in READ; read by ShowCursor
extern uint16_t BellFrequency;         // 550
extern uint8_t BellCount;              // 0: the bell is silent
extern uint16_t BellDuration;          // 100 ms
extern bool RestrictPrintable;         // printable-character restriction, off
extern uint16_t ReadTimeout;           // seconds, 0 = none
extern bool StayInFullField;           // off
extern bool KeepCursorInField;         // off
extern bool ShowRangeMessage;          // on
extern bool EndOfReadRepaint;          // on
extern char ExtraPictureChar;          // '|'
extern std::string ExtraPictureChars;  // characters allowed at it (empty)
extern std::set<uint8_t> ExitKeys;     // scan codes that end a READ (empty)
// Procedures for the extended keys with scan codes 59..113 (index scan - 59).
extern std::array<std::function<void()>, 55> HotKeyProcs;

// ---- READ results and shared state -------------------------------------------------
// How the last READ ended: 0 last field left forward or Ctrl-End/^W; -1 PgDn/^N;
// -2 PgUp/^P or field 1 left backward; 1 ^Q; 2 Esc (EscapeEnabled on);
// 3 time-out.
extern int8_t ReadExitCode;
extern uint8_t LastReadKey;       // last key READ read (command code for extended keys)
extern uint8_t SGNextField;       // 0 normal order; n: start / continue at GET n
extern uint8_t CurrentGetNumber;  // GET being edited, 0 outside READ
extern uint8_t CurrentGetType;
extern bool FieldChanged;             // typing or deleting changed the current field
extern std::string* CurrentEditText;  // edit text while a field is edited
// Requests of procedures run from READ (none in this system).
extern bool ReadEndRequest;
extern bool ReadSkipRequest;
extern bool ReadRedisplayRequest;

// ---- registration ------------------------------------------------------------------
// Registers a GET on the current level and shows it as a SAY. Errors (kernel
// error path): 220 for a memo GET while the memo-edit hook is empty and for
// type 0; 217 on heap shortage. Level above 6 / full level: a text is written
// at (x, y) and nothing is registered.
void SayGet(int x, int y, const std::string& prompt, void* v, uint8_t type, uint8_t width,
            uint8_t decimals);
// Range of the GET registered last (types 2, 3, 4, 5, 6, 8, 9, 10, 11; else
// nothing); texts cut to 14 characters, integer limits clipped to the type.
void SetGetRange(const std::string& low, const std::string& high);
void SetClearOnType();  // clear-on-first-key on the GET registered last
void EnableEscape();    // kernel EscapeEnabled on: Esc ends a READ with 2
void AllowAllChars();   // printable-character restriction off
void DisplayGet(int n, bool asGet, bool active);
void ClearGets();     // releases every GET of the current level
void PushGetLevel();  // error 220 at level 6, 217 on shortage
void PopGetLevel();
void SayGetBeep();
// Start-up (after the kernel, table and index layers): level 1 table, country,
// screen set-up, exit procedure. Shortage: error 217 "For GET table [SAYGET4]".
void SayGetInit();

// ---- READ ---------------------------------------------------------------------------
void ReadGets();
uint32_t SecondsSinceMidnight();

// ---- the module's own screen access ---------------------------------------------------
extern uint16_t SgScreenSegment;  // B800h, B000h in mode 7
extern bool SgSnowCheck;
extern bool SgShadowBufferActive;
extern uint16_t OverwriteCursorShape;  // 0607h (0C0Dh in mode 7)
extern uint16_t InsertCursorShape;     // 0407h (070Dh in mode 7)
void DetectShadowBuffer();
// Reports a screen change to the multitasker (4000 cells) when one is active.
void UpdateShadowBuffer();

}  // namespace screen
