// Key waiting: the extended-key pending rule, the keyboard lock, the idle
// procedure and the help hot keys.
#include "kernel/keys.h"

#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace kernel {

namespace {

uint8_t lastChar = 0;
uint8_t lastScan = 0;
int lockMatched = 0;
// The scan code of the extended key whose first half GetKey returned.
bool scanHeld = false;
uint8_t heldScan = 0;

uint8_t UpCase(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

// One step of the keyboard lock: uses up one waiting key, if any.
void LockStep() {
  if (!platform::KbdPeek()) return;
  uint16_t key = platform::KbdRead();
  uint8_t ch = key & 0xFF;
  if (ch == 0) return;  // an extended key, read whole, counts for nothing
  const std::string& seq = Core.KeyLockSequence;
  uint8_t want = uint8_t(seq[lockMatched]);
  if (!Core.KeyLockExactCase) {
    // Both sides upper-cased: a lower-case sequence can still be typed.
    ch = UpCase(ch);
    want = UpCase(want);
  }
  lockMatched = (ch == want) ? lockMatched + 1 : 0;
  if (lockMatched >= int(seq.size())) {
    Core.KeyLockSequence.clear();
    lockMatched = 0;
  }
}

bool IsHelpKey(uint8_t scan) {
  int code = 128 + scan;
  for (uint16_t k : Core.HelpKeys)
    if (k == code) return true;
  return false;
}

}  // namespace

bool KeyWaiting() {
  if (Core.ExtendedKeyPending) return true;
  if (!Core.KeyLockSequence.empty()) {
    if (lockMatched >= int(Core.KeyLockSequence.size())) lockMatched = 0;
    LockStep();
    return false;
  }
  uint16_t key = 0;
  if (!platform::KbdPeek(&key)) {
    if (Core.IdleHook) {
      bool zeroBased = Core.ZeroBased;
      int col = platform::WhereX(), row = platform::WhereY();
      Core.IdleHook();
      platform::GotoXY(col, row);
      Core.ZeroBased = zeroBased;
    }
    return false;
  }
  lastChar = key & 0xFF;
  lastScan = key >> 8;
  bool result = true;
  const uint8_t ctx = Core.HelpContext;
  if (Core.HelpHotKeys && ctx != kHelpNone && ctx != kHelpEditorFile && ctx != kHelpEditorMemo &&
      lastChar == 0 && IsHelpKey(lastScan)) {
    while (platform::KbdPeek()) platform::KbdRead();
    if (HelpProc) {
      uint8_t scan = lastScan;
      HelpProc(scan);
    } else {
      SignalError(220, "DEDUR Internal Error: NIL Help Proc");
    }
    result = false;
  }
  return result;
}

void KeyWait(int timeout_ms) {
  if (Core.ExtendedKeyPending) return;
  if (Core.IdleHook && (timeout_ms < 0 || timeout_ms > 10)) timeout_ms = 10;
  platform::KbdWait(timeout_ms);
}

uint8_t GetKey() {
  while (!KeyWaiting()) KeyWait(-1);
  uint8_t ch;
  if (scanHeld) {
    scanHeld = false;
    ch = heldScan;
  } else {
    uint16_t key = platform::KbdRead();
    ch = key & 0xFF;
    if (ch == 0) {
      scanHeld = true;
      heldScan = key >> 8;
    }
  }
  Core.ExtendedKeyPending = (ch == 0) && scanHeld;
  return ch;
}

uint8_t LastKeyChar() { return lastChar; }
uint8_t LastKeyScan() { return lastScan; }
int KeyLockMatched() { return lockMatched; }

}  // namespace kernel
