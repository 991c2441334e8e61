// READ driven by scripted keys over small GET forms; the variables are read
// back afterwards. Also the date and time checks on their own.
#include "screen/read.h"

#include <gtest/gtest.h>

#include "kernel/dates.h"
#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"
#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "screen/picture.h"
#include "screen/sayget.h"
#include "screen/video.h"

namespace screen {
namespace {

namespace k = platform::keys;

// Maps a capital letter to its control code by subtracting '@' (64): Ctrl('F') is 70 - 64 = 6,
// which is kReadNextWord. A lower-case letter would give a printable code instead.
uint16_t Ctrl(char c) { return uint16_t(c - '@'); }

// Each test registers variables with SayGet, queues keys, lets ReadGets consume them, and then
// checks the variables, the exit code or the screen. Forms, settings and key script are global, so
// SetUp must bring them to a known state before the first SayGet.
class ReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::HeadlessStart();
    // Whole-struct assignment resets every setting, so it must come before HaltOnError is changed.
    // The test that provokes error 212 inspects ErrorCode after ReadGets has returned.
    kernel::Core = kernel::CoreSettings{};
    kernel::Core.HaltOnError = false;
    kernel::Hooks = kernel::HookTable{};
    SayColor = 0x07;
    GetColor = 0x70;
    // Insert mode outlives a READ, so a test that presses Ins would otherwise change how the next
    // test's typing lands.
    GetInsertMode = false;
    ReadTimeout = 0;
    LeftDelimiter.clear();
    RightDelimiter.clear();
    HotKeyProcs = {};
    SayGetInit();
  }
  void TearDown() override { platform::RunExitChain(); }

  void Keys(std::initializer_list<uint16_t> keys) { platform::HeadlessKeys(keys); }
  void Type(const std::string& s) { platform::HeadlessType(s); }
  // Runs READ; true when it ran out of keys (the screen is then as it was).
  bool ReadDry() {
    // The script throws ScriptDry when READ wants a key and none is left. This is how a test
    // inspects the screen in the middle of a READ, for example while a message waits for its key.
    try {
      ReadGets();
    } catch (const platform::ScriptDry&) {
      // READ was abandoned by the exception before it could drop its own GETs. Clearing them lets
      // the test build its next form from GET 1.
      ClearGets();
      return true;
    }
    // READ ended by itself, so an ASSERT_TRUE on this result also catches a form that finishes too
    // early.
    return false;
  }
};

TEST_F(ReadTest, TextOverwriteInsertAndWordKeys) {
  std::string s = "one two  three";
  SayGet(1, 1, "", &s, _STRING, 0, 0);
  // ^F goes to "two" and ^T removes that word but not the blanks around it, leaving "one   three".
  // ^A and X give "Xne   three", End and s append at position 12, and three Lefts from 13 reach
  // 10, where ^Y cuts to "Xne   thr". The inserted Q pushes this right, and blanks fill the 14
  // positions.
  Keys({Ctrl('F'), Ctrl('T'), Ctrl('A'), k::Char('X'), k::End, k::Char('s'), k::Left, k::Left,
        k::Left, Ctrl('Y'), k::Home, k::Ins, k::Char('Q'), k::Enter});
  ReadGets();
  EXPECT_EQ(s, "QXne   thr    ");
  EXPECT_EQ(ReadExitCode, 0);
  EXPECT_TRUE(GetInsertMode);  // kept from one READ to the next
  EXPECT_EQ(GetCount(), 0);
}

TEST_F(ReadTest, ClearOnFirstKeyEmptiesEvenWhenTheKeyIsRefused) {
  std::string s = "hello";
  SayGet(1, 1, "", &s, _STRING, 0, 0);
  SetClearOnType();
  uint8_t b = 123;
  SayGet(1, 2, "", &b, _BYTE, 3, 0);
  SetClearOnType();
  // The "a" clears "hello" before it is typed. The "x" is refused by the byte GET, yet it has
  // already cleared 123, so Enter stores the blank field as 0.
  Type("ab\rx\r");
  ReadGets();
  EXPECT_EQ(s, "ab   ");
  EXPECT_EQ(b, 0);
}

TEST_F(ReadTest, NumbersRightAlignOnEnter) {
  uint8_t b = 0;
  uint16_t w = 12345, w2 = 12345;
  int16_t i = 0;
  SayGet(1, 1, "", &b, _BYTE, 3, 0);
  SayGet(1, 2, "", &w, _WORD, 5, 0);
  SayGet(1, 3, "", &w2, _WORD, 5, 0);
  SayGet(1, 4, "", &i, _INTEGER, 6, 0);
  // "-" is refused in a byte GET; typed text right of the cursor is dropped
  // unless a moving key came before Enter.
  Keys({k::Char('-'), k::Char('7'), k::Enter, k::Char('4'), k::Char('5'), k::Enter, k::Char('4'),
        k::Char('5'), k::Right, k::Enter, k::Char('-'), k::Char('1'), k::Char('2'), k::Enter});
  ReadGets();
  EXPECT_EQ(b, 7);
  // Typing 45 over "12345" leaves the cursor on the 3, and Enter drops "345". In the next GET the
  // Right key keeps those digits, giving 45345.
  EXPECT_EQ(w, 45);
  EXPECT_EQ(w2, 45345);
  EXPECT_EQ(i, -12);
  // ScreenText takes row before column, the reverse of SayGet: this reads row 2 from column 1.
  EXPECT_EQ(platform::ScreenText(2, 1, 5), "   45");
}

TEST_F(ReadTest, WordIsClippedToItsRangeNotCutToSixteenBits) {
  uint16_t w = 0;
  SayGet(1, 1, "", &w, _WORD, 6, 0);
  // Without the range check 70000 reaches the conversion. Keeping its low sixteen bits would give
  // 4464, so 65535 shows that it was clipped.
  GetAt(1)->rangeSet = false;  // the store itself must clip
  Type("70000\r");
  ReadGets();
  EXPECT_EQ(w, 65535);
}

TEST_F(ReadTest, RealSeparatorAndMinusRules) {
  double r = 0;
  SayGet(1, 1, "", &r, _REAL, 7, 2);
  // "-" at position 2 is refused; "12" and the separator give "  12.00" with
  // the cursor on the first decimal place; a separator on the second decimal
  // place is refused.
  Keys({k::Char('1'), k::Char('-'), k::Char('2'), k::Char('.'), k::Right, k::Char('.'),
        k::Char('5')});
  ReadGets();
  EXPECT_DOUBLE_EQ(r, 12.05);
}

TEST_F(ReadTest, RealMinusBeforeTheSeparator) {
  double r = 0;
  SayGet(1, 1, "", &r, _REAL, 7, 2);
  // The separator is accepted with no digit before it and moves to the first decimal place, so the
  // 5 counts as tenths. The sign must survive although the whole part is zero.
  Keys({k::Char('-'), k::Char('.'), k::Char('5'), k::Enter});
  ReadGets();
  EXPECT_DOUBLE_EQ(r, -0.5);
}

TEST_F(ReadTest, DateInsertAndDeleteKeepTheLiterals) {
  std::string d1 = "12/25/91", d2 = "12/25/91";
  SayGet(1, 1, "", &d1, _DATE, 0, 0);
  // The inserted 3 shifts only within the month: "12" becomes "31" and the 2 falls out at the
  // slash. The second Ins turns insert mode off again, since it would carry over to the next READ.
  Keys({k::Ins, k::Char('3'), k::Ins, k::CtrlEnd});
  ReadGets();
  EXPECT_EQ(d1, "31/25/91");  // invalid, but Ctrl-End stores unchecked
  SayGet(1, 1, "", &d2, _DATE, 0, 0);
  // The second Right skips the slash and lands on position 4. Del then closes up the day alone, so
  // "25" becomes "5 " and the year stays in place.
  Keys({k::Right, k::Right, k::Del, k::CtrlEnd});
  ReadGets();
  EXPECT_EQ(d2, "12/5 /91");
}

TEST_F(ReadTest, InvalidDateRefusedOnLeavingStoredByPgDn) {
  std::string d = "12/25/91";
  uint8_t b = 0;
  SayGet(1, 1, "", &d, _DATE, 0, 0);
  SayGet(1, 2, "", &b, _BYTE, 0, 0);
  // Enter refuses month 13 and stays in the GET, so PgDn still acts on the date and ends the READ
  // before GET 2 is edited.
  Keys({k::Char('1'), k::Char('3'), k::Enter, k::PgDn});
  ReadGets();
  EXPECT_EQ(d, "13/25/91");
  EXPECT_EQ(ReadExitCode, -1);
}

TEST_F(ReadTest, QuitStoresOnlyTextThatPassesTheChecks) {
  std::string d = "12/25/91";
  SayGet(1, 1, "", &d, _DATE, 0, 0);
  // "1 /3 /91" is no date: refused when leaving, kept out by ^Q.
  Keys({k::Char('1'), k::Char(' '), k::Char('3'), k::Char(' '), k::Enter, Ctrl('Q')});
  ReadGets();
  EXPECT_EQ(d, "12/25/91");
  EXPECT_EQ(ReadExitCode, 1);

  uint8_t b = 2;
  SayGet(1, 1, "", &b, _BYTE, 3, 0);
  // The limits are given as text and apply to the GET registered just before, so this call must
  // directly follow its SayGet.
  SetGetRange("1", "3");
  Keys({k::Char('0'), Ctrl('Q')});
  ReadGets();
  EXPECT_EQ(b, 2);  // 0 is out of range: the variable keeps its value
  SayGet(1, 1, "", &b, _BYTE, 3, 0);
  SetGetRange("1", "3");
  Keys({k::Char('3'), Ctrl('Q')});
  ReadGets();
  EXPECT_EQ(b, 3);

  EnableEscape();
  std::string s = "abc";
  SayGet(1, 1, "", &s, _STRING, 0, 0);
  // Once enabled, Esc ends the READ like ^Q and stores text that passes the checks, but reports 2
  // instead of 1.
  Keys({k::Char('X'), k::Esc});
  ReadGets();
  EXPECT_EQ(s, "Xbc");
  EXPECT_EQ(ReadExitCode, 2);
}

TEST_F(ReadTest, EscWithoutEscapeEnabledDoesNothing) {
  std::string s = "abc";
  SayGet(1, 1, "", &s, _STRING, 0, 0);
  // The ignored Esc must not move the cursor either: Z still replaces the first letter.
  Keys({k::Esc, k::Char('Z'), k::Enter});
  ReadGets();
  EXPECT_EQ(s, "Zbc");
  EXPECT_EQ(ReadExitCode, 0);
}

TEST_F(ReadTest, WaysOutOfAOneGetRead) {
  // With a single GET, moving back past it gives -2, PgDn gives -1, ^Q gives 1, and going forward
  // or pressing Ctrl-End gives 0. In the last row the first Left only returns to position 1; the
  // second one leaves.
  struct {
    std::vector<uint16_t> keys;
    int code;
  } cases[] = {
      {{Ctrl('R')}, 0},
      {{Ctrl('C')}, 0},
      {{k::Up}, -2},
      {{k::ShiftTab}, -2},
      {{Ctrl('E')}, -2},
      {{k::Left}, -2},
      {{k::PgUp}, -2},
      {{Ctrl('P')}, -2},
      {{k::PgDn}, -1},
      {{Ctrl('N')}, -1},
      {{k::CtrlEnd}, 0},
      {{Ctrl('W')}, 0},
      {{k::Tab}, 0},
      {{k::Down}, 0},
      {{Ctrl('J')}, 0},
      {{Ctrl('Q')}, 1},
      {{k::Backspace, k::Enter}, 0},  // Backspace at the first position does nothing
      {{k::Right, k::Left, k::Left}, -2},
  };
  for (auto& c : cases) {
    std::string s = "abc";
    SayGet(1, 1, "", &s, _STRING, 0, 0);
    platform::HeadlessKeys(c.keys);
    ReadGets();
    EXPECT_EQ(ReadExitCode, c.code) << "first key " << std::hex << c.keys[0];
    EXPECT_EQ(s, "abc");
    // An empty script shows that the last key ended the READ, not an earlier one.
    EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  }
}

TEST_F(ReadTest, DisplayOnlyAndTooWideValuesAreKept) {
  std::string shown = "fixed";
  int32_t big = 123456;
  SayGet(1, 1, "", &shown, _DISPLAY, 0, 0);
  SayGet(1, 2, "", &big, _LONG, 4, 0);  // shown as ****
  // The first three keys leave the display GET unchanged and the two Enters pass through both
  // GETs. The number needs six positions but has four, hence the stars.
  Keys({k::Char('x'), k::Del, Ctrl('Y'), k::Enter, k::Enter});
  ReadGets();
  EXPECT_EQ(shown, "fixed");
  EXPECT_EQ(big, 123456);  // passing through the stars does not store 0
  EXPECT_EQ(platform::ScreenText(2, 1, 4), "****");
}

TEST_F(ReadTest, MovingBetweenGets) {
  std::string s1 = "...", s2 = "...", s3 = "...";
  SayGet(1, 1, "", &s1, _STRING, 0, 0);
  SayGet(1, 2, "", &s2, _STRING, 0, 0);
  SayGet(1, 3, "", &s3, _STRING, 0, 0);
  // ^C jumps to the last GET and ^R to the first. GET 1 receives a, then d, then e, each at
  // position 1 because the cursor starts there on every entry, so just the e remains.
  Keys({k::Char('a'), k::Down, k::Char('b'), Ctrl('C'), k::Char('c'), Ctrl('R'), k::Char('d'),
        k::Tab, k::Tab, k::Up, k::Up, k::Char('e'), Ctrl('W')});
  ReadGets();
  EXPECT_EQ(s1, "e..");
  EXPECT_EQ(s2, "b..");
  EXPECT_EQ(s3, "c..");
  EXPECT_EQ(ReadExitCode, 0);
}

TEST_F(ReadTest, SGNextFieldChoosesTheFirstGet) {
  std::string s[5] = {"..", "..", "..", "..", ".."};
  for (int i = 0; i < 5; ++i) SayGet(1, i + 1, "", &s[i], _STRING, 0, 0);
  // Fields count from 1, so 3 selects s[2]. READ sets the request back to 0 once it is used.
  SGNextField = 3;
  Keys({k::Char('x'), k::CtrlEnd});
  ReadGets();
  EXPECT_EQ(s[2], "x.");
  EXPECT_EQ(s[0], "..");
  EXPECT_EQ(SGNextField, 0);

  for (int i = 0; i < 5; ++i) SayGet(1, i + 1, "", &s[i], _STRING, 0, 0);
  // Six is beyond the five GETs. A bad value set before the READ falls back to the first GET,
  // unlike one set during it.
  SGNextField = 6;
  Keys({k::Char('y'), k::CtrlEnd});
  ReadGets();
  EXPECT_EQ(s[0], "y.");
  EXPECT_EQ(SGNextField, 0);
}

TEST_F(ReadTest, SGNextFieldSetDuringReadContinuesThereOrFailsWith212) {
  std::string s[3] = {"..", "..", ".."};
  for (int i = 0; i < 3; ++i) SayGet(1, i + 1, "", &s[i], _STRING, 0, 0);
  // F2 has scan code 0x3C, which is 60, and the table starts at F1 with 59, so this is entry 1.
  // The procedure just records the request; the move happens when Enter leaves the GET, which
  // skips GET 2.
  HotKeyProcs[0x3C - 59] = [] { SGNextField = 3; };
  Keys({k::F2, k::Enter, k::Char('z'), k::CtrlEnd});
  ReadGets();
  EXPECT_EQ(s[2], "z.");
  EXPECT_EQ(s[1], "..");

  for (int i = 0; i < 2; ++i) SayGet(1, i + 1, "", &s[i], _STRING, 0, 0);
  HotKeyProcs[0x3C - 59] = [] { SGNextField = 9; };
  Keys({k::Char('q'), k::F2, k::Enter});
  ReadGets();
  EXPECT_EQ(kernel::Core.ErrorCode, 212);
  EXPECT_EQ(kernel::Core.ErrorMsg, "SGNextField = 9\r\nValid Range = 1..2 [ReadGets]");
  EXPECT_EQ(s[0], "q.");  // the field was stored before the READ ended
  EXPECT_EQ(GetCount(), 0);
}

TEST_F(ReadTest, RangeMessageOnTheMessageRowAndTheRowComesBack) {
  SayAt(1, 1, "Title of the form");
  uint8_t b = 5;
  SayGet(1, 3, "", &b, _BYTE, 3, 0);
  SetGetRange("1", "3");
  Keys({k::Enter});
  ASSERT_TRUE(ReadDry());
  // The message starts at column 19 and is 33 characters long. The blanks on both sides (18 + 33 +
  // 29 = 80) show that the whole row, title included, is overwritten.
  EXPECT_EQ(platform::ScreenRowText(1),
            std::string(18, ' ') + "Range = 1 to 3   Press any key..." + std::string(29, ' '));
  EXPECT_EQ(platform::ScreenAttr(1, 1), 0x07);

  SayAt(1, 1, "Title of the form");
  SayGet(1, 3, "", &b, _BYTE, 3, 0);
  SetGetRange("1", "3");
  Keys({k::Enter, k::Char('x')});
  platform::HeadlessPause();  // the keys after the message come later
  Keys({k::Char('2'), k::Enter});
  ReadGets();
  EXPECT_EQ(b, 2);
  EXPECT_EQ(platform::ScreenText(1, 1, 17), "Title of the form");
}

TEST_F(ReadTest, CharacterRangeShowsItsOneLimitMessage) {
  kernel::Core.MessageRow = 24;
  char c = 'Y';
  SayGet(1, 1, "", &c, _CHAR, 0, 0);
  SetGetRange("YN", "");
  // One character fills this GET, so the check runs without Enter. With an empty upper limit the
  // first text is a set of allowed characters, and X is not in it.
  Keys({k::Char('X')});
  ASSERT_TRUE(ReadDry());
  EXPECT_EQ(platform::ScreenText(24, 19, 29), "Range = YN   Press any key...");

  SayGet(1, 1, "", &c, _CHAR, 0, 0);
  SetGetRange("YN", "");
  Keys({k::Char('X'), k::Char(' ')});
  platform::HeadlessPause();
  Keys({k::Char('N')});
  ReadGets();
  EXPECT_EQ(c, 'N');
}

TEST_F(ReadTest, PgDnOnAFailedRangeKeepsTheEndRequest) {
  uint8_t b = 5, other = 9;
  SayGet(1, 1, "", &b, _BYTE, 3, 0);
  SetGetRange("1", "3");
  SayGet(1, 2, "", &other, _BYTE, 3, 0);
  // PgDn fails the range check because 5 is above 3, and x answers the message. The request to end
  // is remembered, so Down after the corrected 2 finishes with -1.
  Keys({k::PgDn, k::Char('x')});
  platform::HeadlessPause();
  Keys({k::Char('2'), k::Down});
  ReadGets();  // ends instead of going on to GET 2
  EXPECT_EQ(b, 2);
  EXPECT_EQ(ReadExitCode, -1);
  EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
}

TEST_F(ReadTest, LogicalGets) {
  bool a = false, b = false, c = true;
  SayGet(1, 1, "", &a, _LOGICAL, 0, 0);
  SayGet(1, 2, "", &b, _LOGICAL, 0, 0);
  SayGet(1, 3, "", &c, _LOGICAL, 0, 0);
  // The y fills its GET and moves on by itself, while the refused x leaves the cursor in GET 2,
  // which therefore needs the Enter.
  Keys({k::Char('y'), k::Char('x'), k::Enter});
  // The third shows "Y"; under country 3 "Y" is in neither letter set.
  HotKeyProcs[0x3C - 59] = [] { SetCountry(3); };
  // These keys are appended to those already queued, so F2 changes the country when GET 3 is
  // already on the screen.
  Keys({k::F2, k::Enter});
  ReadGets();
  // Undoes the hot key's change so that it does not outlast this test.
  SetCountry(0);
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);  // "x" refused
  EXPECT_TRUE(c);   // unchanged
}

TEST_F(ReadTest, TimeBlanksBecomeZeros) {
  std::string t = "12:00";
  SayGet(1, 1, "", &t, _TIME, 5, 0);
  // ^Y blanks the digits but keeps the colon, and the second Right skips it. The 3 therefore lands
  // on the tens of minutes, "  :3 ", which is completed to "00:30".
  Keys({Ctrl('Y'), k::Right, k::Right, k::Char('3'), k::Enter});
  ReadGets();
  EXPECT_EQ(t, "00:30");
}

TEST_F(ReadTest, FieldPastColumn80ContinuesOnTheNextRow) {
  std::string s(10, ' ');
  SayGet(75, 1, "", &s, _STRING, 0, 0);
  // Columns 75 to 80 hold six letters, so the seventh wraps. The field has ten positions, so READ
  // is still waiting when the keys run out.
  Type("abcdefg");
  ASSERT_TRUE(ReadDry());
  EXPECT_EQ(platform::ScreenText(1, 75, 6), "abcdef");
  EXPECT_EQ(platform::ScreenText(2, 1, 1), "g");
  EXPECT_EQ(platform::CursorColumn(), 2);
  EXPECT_EQ(platform::CursorRow(), 2);
}

TEST_F(ReadTest, MemoGetEditsThroughTheHookOnItsOwnLevel) {
  int levelSeen = 0;
  // The block is passed by reference, so what the hook assigns ends up in memo. GetLevel is 2
  // while the hook runs and must be back at 1 afterwards.
  kernel::Hooks.MemoEdit = [&](int32_t& block, const std::string& options) {
    levelSeen = GetLevel;
    EXPECT_EQ(options, "");
    block = 42;
  };
  int32_t memo = 0;
  std::string s = "..";
  SayGet(1, 1, "Notes ", &memo, _MEMO, 0, 0);
  SayGet(1, 2, "", &s, _STRING, 0, 0);
  // On a memo GET the a and the Del change nothing. Ctrl-Home calls the hook, and Right then moves
  // on to GET 2.
  Keys({k::Char('a'), k::Del, k::CtrlHome, k::Right, k::Char('b'), k::Enter});
  ReadGets();
  EXPECT_EQ(levelSeen, 2);
  EXPECT_EQ(memo, 42);
  EXPECT_EQ(s, "b.");
  EXPECT_EQ(GetLevel, 1);
  EXPECT_EQ(platform::ScreenText(1, 7, 4), "MEMO");
}

TEST_F(ReadTest, HelpContextAndEndOfReadRepaint) {
  int seen = -1;
  kernel::Core.IdleHook = [&] { seen = kernel::Core.HelpContext; };
  std::string s = "ab";
  LeftDelimiter = "<";
  RightDelimiter = ">";
  SayGet(1, 1, "P", &s, _STRING, 0, 0);
  // The pause lets the idle hook run while READ waits, before Enter ends it. Without that, seen
  // would stay -1.
  platform::HeadlessPause();
  Keys({k::Enter});
  ReadGets();
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(kernel::Core.HelpContext, 0);
  EXPECT_EQ(platform::ScreenText(1, 1, 5), "P ab ");  // delimiters blanked
  EXPECT_EQ(platform::ScreenAttr(1, 3), 0x07);        // back in the SAY colour
}

TEST_F(ReadTest, TimeOutAcrossMidnightStoresAndEndsWith3) {
  platform::SetBiosTicks(platform::kTicksPerDay - 100);  // about 5 seconds before midnight
  // At 18.2 ticks a second, 91 ticks are about 5 seconds, so the 30 seconds pass without real
  // waiting. The clock starts 100 ticks before midnight and the second call crosses it, so elapsed
  // time cannot be a plain difference of tick counts.
  kernel::Core.IdleHook = [] { platform::SetBiosTicks(platform::BiosTicks() + 91); };
  ReadTimeout = 30;
  std::string s = "...";
  SayGet(1, 1, "", &s, _STRING, 0, 0);
  Keys({k::Char('X')});
  ReadGets();
  EXPECT_EQ(ReadExitCode, 3);
  EXPECT_EQ(s, "X..");
}

// ---- the checks on their own ---------------------------------------------------------
TEST_F(ReadTest, DateCheckByStyleAndCentury) {
  // Two-digit years are completed from the running century, so the expected text is computed: with
  // "19", "12/25/91  " becomes "12/25/1991".
  std::string cc = std::to_string(kernel::CurrentCentury() / 100);
  // The leap-year rows cover the ordinary rule (1991 no, 1992 yes) and the century rule (1900 no,
  // 2000 yes). An entirely blank date is valid, but a missing year or a blank between year digits
  // is not.
  struct {
    uint8_t style;
    bool century;
    std::string text;
    bool valid;
    std::string after;
  } cases[] = {
      {0, false, "12/25/91", true, "12/25/91"},
      {0, false, "  /  /  ", true, "  /  /  "},
      {0, false, "1 /3 /91", false, ""},
      {0, false, "0E/0E/91", false, ""},
      {0, false, "13/01/91", false, ""},
      {0, false, "04/31/91", false, ""},
      {0, false, "02/29/91", false, ""},
      {0, false, "02/29/92", true, "02/29/92"},
      {0, false, "12/25/  ", false, ""},
      {0, true, "12/25/91  ", true, "12/25/" + cc + "91"},
      {0, true, "02/29/1900", false, ""},
      {0, true, "02/29/2000", true, "02/29/2000"},
      {0, true, "  /  /    ", true, "  /  /    "},
      {0, true, "12/25/9 1 ", false, ""},
      {1, true, "1991.12.25", true, "1991.12.25"},
      {1, true, "91  .12.25", true, cc + "91.12.25"},
      {2, true, "25/12/91  ", true, "25/12/" + cc + "91"},
      {3, true, "25-12-91  ", true, "25-12-" + cc + "91"},
      {5, false, "31.12.91", true, "31.12.91"},
  };
  for (auto& c : cases) {
    kernel::Core.DateStyle = c.style;
    kernel::Core.Century = c.century;
    // DateCheck completes the year in its argument, so it gets a copy.
    std::string text = c.text;
    EXPECT_EQ(DateCheck(text), c.valid) << c.text;
    // The text is compared just for valid dates; the table sets no expectation for what a refused
    // date looks like afterwards.
    if (c.valid) {
      EXPECT_EQ(text, c.after);
    }
  }
}

TEST_F(ReadTest, TimeCheck) {
  // Hours may exceed a day, as 24 and 99 pass, while 60 minutes or 61 seconds are refused. Blanks
  // become zeros in a valid time, and a refused time must come back unchanged.
  struct {
    std::string text;
    bool valid;
    std::string after;
  } cases[] = {{"  :3 ", true, "00:30"},        {"24:00", true, "24:00"},
               {"12:60", false, "12:60"},       {"99:00:00", true, "99:00:00"},
               {"12:30:61", false, "12:30:61"}, {"1-:00", false, "1-:00"}};
  for (auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(TimeCheck(text), c.valid) << c.text;
    EXPECT_EQ(text, c.after);
  }
}

}  // namespace
}  // namespace screen
