// Key waiting: every wait for a key outside the window toolkit's key reader
// goes through KeyWaiting / GetKey, so that an idle procedure, the keyboard
// lock and the help hot keys work in every kind of wait.
//
// Settings used (in Core, settings.h): IdleHook, HelpHotKeys, HelpKeys,
// HelpContext, ExtendedKeyPending, KeyLockSequence, KeyLockExactCase,
// ZeroBased. The help procedure is kernel::HelpProc (hooks.h).
//
// Callers may rely on:
//  - After GetKey returned 0 (first half of an extended key), KeyWaiting is
//    true at once and the next GetKey returns the scan code.
//  - While Core.KeyLockSequence is not empty, no caller sees a key: typed keys
//    are swallowed until the sequence has been typed, then it is emptied.
//  - An IdleHook runs only while no key is waiting; the cursor and
//    Core.ZeroBased are put back after it.
//  - With Core.HelpHotKeys on and a help key waiting in a context other than
//    0, 8 and 9, the keyboard buffer is emptied, HelpProc is called with the
//    scan code (error 220 "DEDUR Internal Error: NIL Help Proc" when there is
//    none) and KeyWaiting answers false.
#pragma once
#include <cstdint>

namespace kernel {

// Core.HelpContext values: the kind of wait in progress.
enum : uint8_t {
  kHelpNone = 0,
  kHelpMenu = 1,
  kHelpMsgBox = 2,
  kHelpRead = 3,
  kHelpPickList = 4,
  kHelpEditorFile = 8,
  kHelpEditorMemo = 9,
  kHelpOneKeyPrompt = 10,
};

// True when a key is waiting (may run the lock, idle or help step first).
bool KeyWaiting();
// Waits for KeyWaiting, reads one character: an extended key comes as two
// calls, 0 and then its scan code.
uint8_t GetKey();
// The sleep between two KeyWaiting tests of a wait: returns when a key may be
// waiting (one came in, the keyboard flags changed, the program is asked to
// end) or after timeout_ms (-1: no time-out), without spinning. With an
// IdleHook installed it returns after 10 ms at most, so that the idle
// procedure runs while the user is idle. A wait for a key is
//   while (!KeyWaiting()) KeyWait(time to the wait's own deadline or -1);
void KeyWait(int timeout_ms);

// Character and scan code of the last key KeyWaiting looked at.
uint8_t LastKeyChar();
uint8_t LastKeyScan();
// Lock characters matched so far (0 when the lock is off or just restarted).
int KeyLockMatched();

}  // namespace kernel
