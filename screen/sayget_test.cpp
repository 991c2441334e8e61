// SAY/GET registration: defaults by type and width, ranges, display, levels,
// and the refusals.
#include "screen/sayget.h"

#include <gtest/gtest.h>

#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "screen/picture.h"
#include "screen/video.h"

namespace screen {
namespace {

// Starts the module afresh for each test on a headless platform with default kernel settings, so
// GET numbers begin at 1 and error fields hold nothing from an earlier test.
class SayGetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::HeadlessStart();
    kernel::Core = kernel::CoreSettings{};
    // With halting off, a refusal returns to the test, which can then check the error code and
    // message.
    kernel::Core.HaltOnError = false;
    kernel::Hooks = kernel::HookTable{};
    SayColor = 0x07;
    GetColor = 0x70;
    // SayGetInit does not reset the delimiters, so one test's setting would otherwise shift the
    // columns of the next.
    LeftDelimiter.clear();
    RightDelimiter.clear();
    SayGetInit();
  }
  // The exit chain includes the module's ExitProc, which releases GETs a test left registered.
  void TearDown() override { platform::RunExitChain(); }
};

// The arguments given to SayGet, followed by the width, range and picture the record should then
// hold.
struct DefaultCase {
  uint8_t type, width, decimals;
  int wantWidth;
  bool range;
  const char* low;
  const char* high;
  const char* picture;
};

// Rows sit on both sides of the width steps, such as integer width 4 (no range), 5 (low -9999) and
// 6 (low -32768).
TEST_F(SayGetTest, DefaultsByTypeAndWidth) {
  const DefaultCase cases[] = {
      {_LOGICAL, 5, 0, 1, false, "", "", ""},
      {_BYTE, 0, 0, 3, true, "0", "255", ""},
      {_BYTE, 1, 0, 1, false, "", "", ""},
      {_BYTE, 2, 0, 2, true, "0", "99", ""},
      {_CHAR, 4, 0, 1, false, "", "", ""},
      {_TIME, 5, 3, 5, false, "", "", "99:99"},
      {_TIME, 6, 0, 8, false, "", "", "99:99:99"},
      {_REAL, 7, 2, 7, false, "", "", "####.##"},
      {_REAL, 4, 0, 4, false, "", "", "####"},
      {_WORD, 0, 0, 5, true, "0", "65535", ""},
      {_WORD, 1, 0, 1, false, "", "", ""},
      {_WORD, 3, 0, 3, true, "0", "999", ""},
      {_INTEGER, 0, 0, 6, true, "-32768", "32767", ""},
      {_INTEGER, 5, 0, 5, true, "-9999", "32767", ""},
      {_INTEGER, 4, 0, 4, false, "", "", ""},
      {_SHORT, 0, 0, 3, true, "-99", "127", ""},
      {_SHORT, 4, 0, 4, true, "-128", "127", ""},
      {_SHORT, 2, 0, 2, false, "", "", ""},
      {_LONG, 0, 0, 11, true, "-2147483648", "2147483647", ""},
      {_LONG, 10, 0, 10, true, "-999999999", "2147483647", ""},
  };
  int n = 0;
  for (const DefaultCase& c : cases) {
    static char store[16];
    static std::string text;
    // The display reads through this pointer by field type: a time GET needs a real std::string,
    // while the zeroed bytes of store serve the other types in the table.
    void* v = (c.type == _DATE || c.type == _TIME) ? static_cast<void*>(&text) : store;
    SayGet(1, 2, "P", v, c.type, c.width, c.decimals);
    GetRecord* g = GetAt(++n);
    ASSERT_NE(g, nullptr);
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " width " << int(c.width));
    EXPECT_EQ(g->width, c.wantWidth);
    EXPECT_EQ(g->rangeSet, c.range);
    EXPECT_EQ(g->low, c.low);
    EXPECT_EQ(g->high, c.high);
    EXPECT_EQ(g->picture, c.picture);
    EXPECT_EQ(g->getNumber, n);
    EXPECT_EQ(g->lastCol, g->valueCol + g->width - 1);
    if (c.type == _TIME) {
      EXPECT_EQ(g->decimals, 0);
    }
  }
}

// Styles 0 and 2 take the default slashes, and 5 and 6 share the dotted form. Style 1 puts the
// four-digit year first, which shows only with Century on.
TEST_F(SayGetTest, DatePictureFollowsStyleAndCentury) {
  struct {
    uint8_t style;
    bool century;
    const char* picture;
  } cases[] = {{0, false, "99/99/99"},  {2, true, "99/99/9999"}, {1, false, "99.99.99"},
               {1, true, "9999.99.99"}, {3, false, "99-99-99"},  {3, true, "99-99-9999"},
               {5, false, "99.99.99"},  {6, true, "99.99.9999"}};
  std::string d;
  int n = 0;
  for (auto& c : cases) {
    kernel::Core.DateStyle = c.style;
    kernel::Core.Century = c.century;
    SayGet(1, 1, "", &d, _DATE, 3, 0);  // the given width is ignored
    EXPECT_EQ(GetAt(++n)->picture, c.picture);
    EXPECT_EQ(GetAt(n)->width, c.century ? 10 : 8);
  }
}

// The prompt takes 6 columns from column 5, so the value starts at 11; 7 characters end at 17, and
// the cursor goes to 17 + 2 = 19.
TEST_F(SayGetTest, TextWidthZeroTakesTheVariablesLength) {
  std::string s = "abcdefg";
  SayGet(5, 3, "Name: ", &s, _STRING, 0, 0);
  EXPECT_EQ(GetAt(1)->width, 7);
  EXPECT_EQ(GetAt(1)->valueCol, 11);
  EXPECT_EQ(platform::ScreenText(3, 5, 13), "Name: abcdefg");
  EXPECT_EQ(platform::ScreenAttr(3, 11), 0x07);  // shown as a SAY
  EXPECT_EQ(platform::WhereX(), 19);             // cursor two past the value
}

TEST_F(SayGetTest, ZeroBasedTakesARowAndAColumnFromZero) {
  kernel::Core.ZeroBased = true;
  std::string s = "ab";
  // The first argument is the row here, so the pair is both swapped and raised by one: row 3,
  // column 5.
  SayGet(2, 4, "P", &s, _STRING, 0, 0);  // row 2, column 4 from 0
  EXPECT_EQ(GetAt(1)->row, 3);
  EXPECT_EQ(GetAt(1)->promptCol, 5);
  EXPECT_EQ(platform::ScreenText(3, 5, 3), "Pab");
}

TEST_F(SayGetTest, MemoGetRefusedWithoutTheMemoHook) {
  int32_t block = 0;
  SayGet(1, 1, "Notes", &block, _MEMO, 0, 0);
  EXPECT_EQ(kernel::Core.ErrorCode, 220);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Memo unit not linked into program. [SayGet]");
  EXPECT_EQ(GetCount(), 0);

  // An empty procedure is enough, since SayGet tests only whether the hook is set.
  kernel::Hooks.MemoEdit = [](int32_t&, const std::string&) {};
  SayGet(1, 1, "Notes", &block, _MEMO, 0, 0);
  EXPECT_EQ(GetCount(), 1);
  EXPECT_EQ(platform::ScreenText(1, 6, 4), "memo");

  // Cleared first because the next refusal uses 220 as well, and an old code would hide a missing
  // error.
  kernel::Core.ErrorCode = 0;
  SayGet(1, 1, "X", &block, _UNDEFINED, 0, 0);
  EXPECT_EQ(kernel::Core.ErrorCode, 220);
  EXPECT_EQ(kernel::Core.ErrorMsg, "\"_UNDEFINED\" field type specified [SayGet]");
  EXPECT_EQ(GetCount(), 1);
}

// With halting on, the refusal leaves SayGet as a HaltSignal that carries the error number as its
// exit code.
TEST_F(SayGetTest, MemoGetRefusalHaltsWhileHaltOnErrorIsOn) {
  kernel::Core.HaltOnError = true;
  int32_t block = 0;
  try {
    SayGet(1, 1, "Notes", &block, _MEMO, 0, 0);
    FAIL() << "no halt";
  } catch (const platform::HaltSignal& h) {
    EXPECT_EQ(h.code, 220);
  }
}

TEST_F(SayGetTest, TheGetAfter128IsRefusedOnScreen) {
  uint8_t b = 1;
  for (int i = 0; i < 128; ++i) SayGet(1, 1, "", &b, _BYTE, 1, 0);
  // Placed away from the 128 others, so that the text read back can only come from this call.
  SayGet(10, 5, "", &b, _BYTE, 1, 0);
  EXPECT_EQ(GetCount(), 128);
  EXPECT_EQ(platform::ScreenText(5, 10, 13), "Too many GETs");
}

// Two budgets make SayGet fail at different steps: at the record, and at the picture after record
// and prompt have been charged.
TEST_F(SayGetTest, HeapShortageReportsAndReleasesWhatWasTaken) {
  uint8_t b = 0;
  double r = 0;
  platform::SetMemoryBudget(40);  // not even the record
  SayGet(1, 1, "P", &b, _BYTE, 0, 0);
  EXPECT_EQ(kernel::Core.ErrorCode, 217);
  EXPECT_EQ(kernel::Core.ErrorMsg, "[SayGet]");
  EXPECT_EQ(GetCount(), 0);

  // The record takes 73 of the 80 bytes and the prompt 2, leaving 5; the picture ####.## needs 8.
  // MemAvail back at 80 shows that both earlier charges were returned.
  platform::SetMemoryBudget(80);  // record and prompt, not the picture
  kernel::Core.ErrorCode = 0;
  SayGet(1, 1, "P", &r, _REAL, 7, 2);
  EXPECT_EQ(kernel::Core.ErrorCode, 217);
  EXPECT_EQ(GetCount(), 0);
  EXPECT_EQ(platform::MemAvail(), 80u);
  platform::SetMemoryBudget(600 * 1024);
}

// Covers values outside the type's limits, values inside them, types that take no range, and a
// character list, which is cut but not clipped.
TEST_F(SayGetTest, SetGetRangeClipsToTheType) {
  uint8_t b = 0;
  bool l = false;
  std::string s;
  char c = 'Y';
  SayGet(1, 1, "", &b, _BYTE, 3, 0);
  SetGetRange("-500", "300");
  EXPECT_EQ(GetAt(1)->low, "0");
  EXPECT_EQ(GetAt(1)->high, "255");
  // A second call replaces the first range, and values within 0 to 255 are stored as given.
  SetGetRange("1", "3");
  EXPECT_EQ(GetAt(1)->low, "1");
  EXPECT_EQ(GetAt(1)->high, "3");

  SayGet(1, 1, "", &l, _LOGICAL, 1, 0);
  SetGetRange("1", "2");
  EXPECT_FALSE(GetAt(2)->rangeSet);
  SayGet(1, 1, "", &s, _STRING, 4, 0);
  SetGetRange("1", "2");
  EXPECT_FALSE(GetAt(3)->rangeSet);

  SayGet(1, 1, "", &c, _CHAR, 1, 0);
  // 16 characters go in and 14 are kept.
  SetGetRange("YNYNYNYNYNYNYNYN", "");
  EXPECT_TRUE(GetAt(4)->rangeSet);
  EXPECT_EQ(GetAt(4)->low, "YNYNYNYNYNYNYN");  // cut to 14
}

TEST_F(SayGetTest, ValuesShownByType) {
  int8_t small = -5;
  uint16_t w = 65535;
  int32_t big = 123456;
  double r = 3.14159;
  bool yes = true;
  std::string d = "12/25/91";
  SayGet(1, 1, "", &small, _SHORT, 0, 0);
  SayGet(1, 2, "", &w, _WORD, 0, 0);
  // 123456 needs six columns but has four, so the field fills with stars; the fifth column read
  // back is blank and shows that nothing ran over.
  SayGet(1, 3, "", &big, _LONG, 4, 0);  // too wide: stars
  SayGet(1, 4, "", &r, _REAL, 6, 2);
  SayGet(1, 5, "", &yes, _LOGICAL, 0, 0);
  SayGet(1, 6, "", &d, _DATE, 0, 0);
  EXPECT_EQ(platform::ScreenText(1, 1, 3), " -5");
  EXPECT_EQ(platform::ScreenText(2, 1, 5), "65535");
  EXPECT_EQ(platform::ScreenText(3, 1, 5), "**** ");
  EXPECT_EQ(platform::ScreenText(4, 1, 6), "  3.14");
  EXPECT_EQ(platform::ScreenText(5, 1, 1), "Y");
  EXPECT_EQ(platform::ScreenText(6, 1, 8), "12/25/91");
}

// The prompt fills columns 1 and 2 and the left delimiter keeps column 3, so the value starts at
// 4. Shown as a SAY, the delimiter columns stay blank.
TEST_F(SayGetTest, DelimitersShiftTheValueAndShowOnlyAsGet) {
  std::string s = "ab";
  LeftDelimiter = "[";
  RightDelimiter = "]";
  SayGet(1, 1, "P:", &s, _STRING, 2, 0);
  EXPECT_EQ(GetAt(1)->valueCol, 4);
  EXPECT_EQ(platform::ScreenText(1, 1, 6), "P: ab ");
  DisplayGet(1, true, false);
  EXPECT_EQ(platform::ScreenText(1, 1, 6), "P:[ab]");
  EXPECT_EQ(platform::ScreenAttr(1, 4), 0x70);
  EXPECT_EQ(platform::ScreenAttr(1, 3), 0x07);
  // The active colour applies just when DisplayGet is told that the GET is active, as in the next
  // call.
  kernel::Core.ActiveGetColor = 0x1E;
  DisplayGet(1, true, true);
  EXPECT_EQ(platform::ScreenAttr(1, 4), 0x1E);
}

// Five pushes lead from level 1 to 6. The next is refused and leaves the level at 6, so five pops
// come back to level 1 and its one GET.
TEST_F(SayGetTest, LevelsNestUpToSix) {
  uint8_t b = 0;
  SayGet(1, 1, "", &b, _BYTE, 0, 0);
  for (int level = 2; level <= 6; ++level) {
    PushGetLevel();
    EXPECT_EQ(GetLevel, level);
    EXPECT_EQ(GetCount(), 0);
  }
  PushGetLevel();
  EXPECT_EQ(GetLevel, 6);
  EXPECT_EQ(kernel::Core.ErrorCode, 220);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Attempting to nest GETS beyond 6 levels [ReadGets]");
  for (int level = 6; level > 1; --level) PopGetLevel();
  EXPECT_EQ(GetLevel, 1);
  EXPECT_EQ(GetCount(), 1);  // the outer level's GET is untouched
  PopGetLevel();             // level 1 stays
  EXPECT_EQ(GetLevel, 1);
  EXPECT_NE(CurrentGetTable(), nullptr);
}

// The string GET is charged 73 + 7 bytes and the real GET 73 + 5 + 6, the last part for its
// picture; ClearGets must return all 164.
TEST_F(SayGetTest, ClearGetsReleasesTheLevel) {
  uint32_t before = platform::MemAvail();
  std::string s = "x";
  SayGet(1, 1, "Prompt", &s, _STRING, 0, 0);
  double r = 0;
  SayGet(1, 2, "Real", &r, _REAL, 5, 1);
  EXPECT_LT(platform::MemAvail(), before);
  CurrentGetNumber = 7;
  ClearGets();
  EXPECT_EQ(GetCount(), 0);
  EXPECT_EQ(CurrentGetNumber, 0);
  EXPECT_EQ(platform::MemAvail(), before);
  CurrentGetNumber = 3;
  ClearGets();  // no GETs: only the number
  EXPECT_EQ(CurrentGetNumber, 0);
}

}  // namespace
}  // namespace screen
