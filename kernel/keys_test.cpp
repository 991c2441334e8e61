/*
 * Feeds scripted keys to the headless keyboard and checks which of them KeyWaiting and GetKey let
 * through to a caller, and which the lock or the help step uses up. SetUp renews Core and the
 * hooks, but the held scan code and the lock count live inside the key module and carry over. A
 * test that reads the first half of an extended key must therefore read the second half too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

using namespace kernel;
namespace pk = platform::keys;

namespace {

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::HeadlessStart();
    Core = CoreSettings{};
    ClearHooks();
  }
  // Every key a caller gets through GetKey until the script runs dry.
  static std::string Drain() {
    // GetKey waits without a time-out, so the endless loop is left only when the script has no
    // more keys and the wait throws ScriptDry.
    std::string got;
    try {
      for (;;) got += char(GetKey());
    } catch (const platform::ScriptDry&) {
    }
    return got;
  }
};

TEST_F(Keys, ExtendedKeyComesAsZeroThenScanCode) {
  platform::HeadlessKeys({pk::F9, pk::Char('x')});
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(Core.ExtendedKeyPending);
  // The pending half answers first: the keyboard is not looked at.
  EXPECT_TRUE(KeyWaiting());
  // The pending answer returns before the stored codes are touched, so this is still the F9 seen
  // when the first half was read.
  EXPECT_EQ(LastKeyScan(), 0x43);
  EXPECT_EQ(GetKey(), 0x43);
  EXPECT_FALSE(Core.ExtendedKeyPending);
  EXPECT_EQ(GetKey(), 'x');
}

TEST_F(Keys, PendingHalfAnswersBeforeLockAndIdle) {
  platform::HeadlessKeys({pk::Home});
  EXPECT_EQ(GetKey(), 0);
  int idle = 0;
  // Hook and lock are installed only after the first half was read; a lock set earlier would have
  // swallowed the Home key whole.
  Core.IdleHook = [&] { ++idle; };
  Core.KeyLockSequence = "ABC";
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 0x47);
  EXPECT_EQ(idle, 0);
}

TEST_F(Keys, IdleHookRunsOnlyWithoutKeysAndPutsCursorAndZeroBasedBack) {
  platform::GotoXY(10, 5);
  int idle = 0;
  Core.IdleHook = [&] {
    ++idle;
    platform::GotoXY(70, 20);
    Core.ZeroBased = true;
  };
  // The pause makes the first KeyWaiting find no key, so the hook runs once; the second finds "k"
  // and skips it.
  platform::HeadlessPause();
  platform::HeadlessType("k");
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(idle, 1);
  EXPECT_EQ(platform::WhereX(), 10);
  EXPECT_EQ(platform::WhereY(), 5);
  EXPECT_FALSE(Core.ZeroBased);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(idle, 1);
  EXPECT_EQ(GetKey(), 'k');
}

TEST_F(Keys, HelpKeyInAWaitingContextCallsHelpProc) {
  Core.HelpHotKeys = true;
  Core.HelpContext = kHelpMsgBox;
  std::vector<int> calls;
  HelpProc = [&](uint8_t& scan) { calls.push_back(scan); };
  platform::HeadlessKeys({pk::F1, pk::Char('a'), pk::Char('b')});
  EXPECT_FALSE(KeyWaiting());
  // IsHelpKey adds 128 to the scan code before searching Core.HelpKeys, so 59 is looked up as 187,
  // while HelpProc gets the plain 59.
  EXPECT_EQ(calls, std::vector<int>{59});
  EXPECT_FALSE(platform::KbdPeek());  // every waiting key discarded
  // Shift-F1 and Ctrl-F1 are help keys too; an ordinary F2 is not.
  platform::HeadlessKeys({0x5400, 0x5E00, pk::F2});
  EXPECT_FALSE(KeyWaiting());
  // The first help key emptied the buffer, including the 0x5E00 behind it, so that key is sent
  // again to be seen.
  platform::HeadlessKeys({0x5E00, pk::F2});
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(calls, (std::vector<int>{59, 84, 94}));
  platform::HeadlessKeys({pk::F2});
  EXPECT_TRUE(KeyWaiting());
}

TEST_F(Keys, HelpKeyIsOrdinaryInContextsZeroEightNine) {
  Core.HelpHotKeys = true;
  int calls = 0;
  HelpProc = [&](uint8_t&) { ++calls; };
  for (uint8_t ctx : {kHelpNone, kHelpEditorFile, kHelpEditorMemo}) {
    Core.HelpContext = ctx;
    platform::HeadlessKeys({pk::F1});
    EXPECT_TRUE(KeyWaiting());
    // Both halves are read in each pass; a pending half would make the next KeyWaiting true
    // without looking at the keyboard.
    EXPECT_EQ(GetKey(), 0);
    EXPECT_EQ(GetKey(), 59);
  }
  // Off: not caught in any context.
  Core.HelpHotKeys = false;
  Core.HelpContext = kHelpRead;
  platform::HeadlessKeys({pk::F1});
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(calls, 0);
}

TEST_F(Keys, HelpKeyWithoutHelpProcIsError220) {
  Core.HelpHotKeys = true;
  Core.HelpContext = kHelpMenu;
  platform::HeadlessKeys({pk::F1});
  try {
    KeyWaiting();
    FAIL() << "no halt";
  } catch (const platform::HaltSignal& h) {
    EXPECT_EQ(h.code, 220);
  }
  Core.HaltOnError = false;
  // A new F1 is needed because the first was discarded before the error was raised.
  platform::HeadlessKeys({pk::F1});
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(Core.ErrorCode, 220);
  EXPECT_EQ(Core.ErrorMsg, "DEDUR Internal Error: NIL Help Proc");
}

TEST_F(Keys, LockSwallowsKeysUntilTheSequenceIsTyped) {
  Core.KeyLockSequence = "abc";  // typed in either case while exact case is off
  platform::HeadlessType("xAbQ");
  platform::HeadlessKeys({pk::F3});  // extended keys count for nothing
  platform::HeadlessType("aBc");
  platform::HeadlessType("zy");
  // The count goes x 0, A 1, b 2, Q 0, then F3 leaves it alone and "aBc" completes it. Only "zy"
  // is left for the caller.
  EXPECT_EQ(Drain(), "zy");
  EXPECT_EQ(Core.KeyLockSequence, "");
  EXPECT_EQ(KeyLockMatched(), 0);
}

TEST_F(Keys, WrongLetterRestartsTheMatch) {
  Core.KeyLockSequence = "XYZ";
  platform::HeadlessType("xyq");
  platform::HeadlessPause();
  // Each call uses up one key: x and y bring the count to 2, q sets it back to 0.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(KeyLockMatched(), 0);
  EXPECT_EQ(Core.KeyLockSequence, "XYZ");
  platform::HeadlessType("xYz!");
  EXPECT_EQ(Drain(), "!");
}

TEST_F(Keys, ExactCaseLockComparesAsTyped) {
  Core.KeyLockSequence = "Ab";
  Core.KeyLockExactCase = true;
  // Here a and b fail, A matches, B resets, then "Ab" opens the lock and "1" comes through.
  platform::HeadlessType("abABAb1");
  EXPECT_EQ(Drain(), "1");
}

}  // namespace
