// READ, the GET field editor. The public operations (ReadGets,
// SecondsSinceMidnight) and the READ results (ReadExitCode, LastReadKey,
// SGNextField) are declared in sayget.h; this header names the key commands
// READ turns every key into, for callers that look at LastReadKey.
#pragma once
#include <cstdint>

#include "screen/sayget.h"

namespace screen {

// Command codes of READ (LastReadKey holds one of these for an extended key).
enum : uint8_t {
  kReadPrevWord = 1,  // ^A
  kReadNothing2 = 2,  // Ctrl-Right, ^B
  kReadLastGet = 3,   // ^C
  kReadRight = 4,     // Right, ^D
  kReadUp = 5,        // Up, Shift-Tab, ^E
  kReadNextWord = 6,  // ^F
  kReadDelete = 7,    // Del, ^G
  kReadBackspace = 8,
  kReadLineFeed = 10,  // ^J
  kReadHome = 11,      // Home, ^K
  kReadMemo = 12,      // Ctrl-Home, ^L
  kReadEnter = 13,
  kReadPgDn = 14,        // PgDn, ^N
  kReadEnd = 15,         // End, ^O
  kReadPgUp = 16,        // PgUp, ^P
  kReadQuit = 17,        // ^Q
  kReadFirstGet = 18,    // ^R
  kReadLeft = 19,        // Left, ^S
  kReadDeleteWord = 20,  // ^T
  kReadUndo = 21,        // ^U
  kReadInsert = 22,      // Ins, ^V
  kReadCtrlEnd = 23,     // Ctrl-End, ^W
  kReadDown = 24,        // Down, Tab, ^X
  kReadClearEnd = 25,    // ^Y
  kReadNothing26 = 26,   // Ctrl-Left, ^Z
  kReadEsc = 27,
};

// The hot keys: the extended keys F1 (scan code 59) to Alt-F10 (113), whose
// command is their scan code and whose procedure is HotKeyProcs[scan - 59].
constexpr uint8_t kReadFirstHotKey = 59;
constexpr uint8_t kReadLastHotKey = 113;
static_assert(kReadLastHotKey - kReadFirstHotKey + 1 == std::tuple_size_v<decltype(HotKeyProcs)>);
inline bool IsHotKey(bool extended, uint8_t cmd) { return extended && cmd >= kReadFirstHotKey; }
// A key that is no extended key and no command (every code from 28 on) is
// typed into the field.
constexpr uint8_t kReadFirstTypedChar = 28;

// The command code of an extended key's scan code (0 for keys READ ignores;
// the scan code itself for a hot key).
uint8_t ReadCommandOfScan(uint8_t scan);

}  // namespace screen
