// The window toolkit's operations on the headless screen and keyboard.
#include "platform/toolkit.h"

#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/frontend.h"

namespace toolkit {
namespace {

using platform::ScreenAttr;
using platform::ScreenText;

// The odd lengths pin down the side: padding leaves its extra blank behind, cutting takes its
// extra character from the back. Width 0 gives an empty text.
TEST(ToolkitStrings, CentrePad) {
  struct {
    std::string text;
    int width;
    std::string want;
  } cases[] = {
      {"ab", 6, "  ab  "},    {"abc", 6, " abc  "}, {"abcdef", 4, "bcde"},
      {"abcdefg", 4, "bcde"}, {"", 3, "   "},       {"x", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CentrePad(c.text, c.width, ' '), c.want) << c.text;
  EXPECT_EQ(CentrePad("ab", 5, '*'), "*ab**");
}

// Covers both cases of the mode letter, a text made only of the stripped character, and an unknown
// mode, which must change nothing.
TEST(ToolkitStrings, StripCharModes) {
  EXPECT_EQ(StripChar('L', ' ', "  a b  "), "a b  ");
  EXPECT_EQ(StripChar('r', ' ', "  a b  "), "  a b");
  EXPECT_EQ(StripChar('B', ' ', "  a b  "), "a b");
  EXPECT_EQ(StripChar('a', ',', "1,234,567"), "1234567");
  EXPECT_EQ(StripChar('B', ' ', "    "), "");
  EXPECT_EQ(StripChar('X', ' ', " a "), " a ");
}

TEST(ToolkitStrings, NumbersAndText) {
  EXPECT_EQ(UpCaseText("abz AZ 09 \x82"), "ABZ AZ 09 \x82");
  // The lowest 32-bit value is written as a difference because 2147483648 by itself does not fit
  // an int.
  EXPECT_EQ(LongToText(-2147483647 - 1), "-2147483648");
  struct {
    const char* text;
    int32_t value;
  } longs[] = {{"123", 123}, {"-45", -45}, {" 7 ", 7},        {"", 0},
               {"12a", 0},   {"-", 0},     {"2147483648", 0}, {"+9", 9}};
  for (const auto& c : longs) EXPECT_EQ(TextToLong(c.text), c.value) << c.text;
  EXPECT_EQ(TextToInt("32767"), 32767);
  // One past the range gives 0, not a wrapped or clamped value; the next line shows that the
  // lowest value itself is accepted.
  EXPECT_EQ(TextToInt("32768"), 0);
  EXPECT_EQ(TextToInt("-32768"), -32768);
  EXPECT_DOUBLE_EQ(TextToReal(" 12.50 "), 12.5);
  EXPECT_DOUBLE_EQ(TextToReal("1,5"), 0);
  EXPECT_DOUBLE_EQ(TextToReal(""), 0);
  EXPECT_EQ(RealToText(1234.567, 2), "1234.57");
  // Rounding gives "-0.00" at first; the sign is then removed because only zeros are left.
  EXPECT_EQ(RealToText(-0.001, 2), "0.00");
  EXPECT_EQ(RealToText(-3.5, 0), "-4");
  EXPECT_EQ(RealToText(7, 3), "7.000");
  EXPECT_EQ(LastCharPos("a.b.c", '.'), 4);
  EXPECT_EQ(LastCharPos("abc", '.'), 0);
}

class ToolkitScreen : public ::testing::Test {
 protected:
  // Runs before each test of this fixture. The tests read cells they have not written as blanks,
  // so they rely on this start.
  void SetUp() override { platform::HeadlessStart(); }
};

TEST_F(ToolkitScreen, PutTextIsClippedToTheScreen) {
  // Columns 78 to 80 take "abc" and the rest is dropped. The attribute is 14 + 16 * 1 = 0x1E.
  PutText(78, 3, 14, 1, "abcdef");
  EXPECT_EQ(ScreenText(3, 78, 3), "abc");
  EXPECT_EQ(ScreenAttr(3, 78), 0x1E);
  EXPECT_EQ(ScreenText(4, 1, 3), "   ");  // no wrap
  PutText(1, 26, 7, 0, "x");              // below the screen: nothing
  PutText(-1, 1, 7, 0, "abc");
  EXPECT_EQ(ScreenText(1, 1, 2), "c ");
}

TEST_F(ToolkitScreen, PutTextCentred) {
  PutTextCentred(11, 20, 2, 7, 0, "abcd");  // width 10: 3 columns in
  EXPECT_EQ(ScreenText(2, 14, 4), "abcd");
  PutTextCentred(11, 12, 3, 7, 0, "abcd");  // too long: at the first column
  EXPECT_EQ(ScreenText(3, 11, 4), "abcd");
}

TEST_F(ToolkitScreen, BoxWindowFramesAndClears) {
  PutText(3, 3, 7, 0, "zzz");
  // The inside, columns 3 to 5 of rows 3 and 4, covers the "zzz" with blanks. The attribute is 15
  // + 16 * 4 = 0x4F.
  BoxWindow(2, 2, 6, 5, 15, 4, 2);
  EXPECT_EQ(ScreenText(2, 2, 5), "\xC9\xCD\xCD\xCD\xBB");
  EXPECT_EQ(ScreenText(3, 2, 5), "\xBA   \xBA");
  EXPECT_EQ(ScreenText(5, 2, 5), "\xC8\xCD\xCD\xCD\xBC");
  EXPECT_EQ(ScreenAttr(3, 4), 0x4F);
  // Two rows leave no inside: both are edge rows, so only corners and horizontal lines appear.
  BoxWindow(10, 10, 12, 11, 7, 0, 1);
  EXPECT_EQ(ScreenText(10, 10, 3), "\xDA\xC4\xBF");
  EXPECT_EQ(ScreenText(11, 10, 3), "\xC0\xC4\xD9");
  BoxWindow(5, 5, 4, 6, 7, 0, 1);  // inverted: a fault of the toolkit only
  EXPECT_NE(Status(), 0);
}

TEST_F(ToolkitScreen, SaveAndRestoreTextArea) {
  PutText(1, 1, 7, 0, "hello");
  auto saved = SaveTextArea(1, 1, 5, 1);
  // Five cells of two bytes each, character and attribute.
  ASSERT_EQ(saved.size(), 10u);
  PutText(1, 1, 7, 0, "XXXXX");
  RestoreTextArea(1, 1, 5, 1, saved);
  EXPECT_EQ(ScreenText(1, 1, 5), "hello");
}

TEST_F(ToolkitScreen, CursorShapesAndPosition) {
  CursorTo(10, 5);
  EXPECT_EQ(platform::CursorColumn(), 10);
  EXPECT_EQ(platform::CursorRow(), 5);
  BlockCursor();
  // These are the shapes for a screen that is not monochrome, so the headless screen must not
  // report video mode 7.
  EXPECT_EQ(platform::CursorShape(), 0x0007);
  LineCursor();
  EXPECT_EQ(platform::CursorShape(), 0x0607);
}

TEST_F(ToolkitScreen, ReadKeyCodeTable) {
  namespace k = platform::keys;
  // The keys are read in this order and matched one by one with the list below, so a key added
  // here needs its code at the same place there.
  platform::HeadlessKeys({k::F1,       k::F10,          k::Home,      k::Up,   k::PgUp,
                          k::Left,     k::Right,        k::End,       k::Down, k::PgDn,
                          k::Ins,      k::Del,          k::ShiftTab,  k::AltE, k::AltD,
                          k::CtrlLeft, k::CtrlRight,    k::Backspace, k::Tab,  k::Enter,
                          k::Esc,      0x1519 /* ^Y */, 0x1E61 /* a */});
  // Extended keys are 128 + scan code: F1 has scan code 59 and gives 187, F10 has 68 and gives
  // 196. Ctrl-Y comes as its character, 19h = 25.
  const int want[] = {187, 196, 199, 200, 201, 203, 205, 207, 208, 209, 210, 211,
                      143, 146, 160, 243, 244, 8,   9,   13,  27,  25,  97};
  for (int w : want) EXPECT_EQ(ReadKeyCode(), w);
}

TEST_F(ToolkitScreen, ReadKeyCodeDropsHighCharactersAndUnlistedKeys) {
  // Only the difference is tested, so beeps from earlier do not matter.
  int beeps = platform::BeepCount();
  // e acute (82h), Ctrl-PgUp (scan 84h), Ctrl-@ (scan 3), then 'z'
  platform::HeadlessKeys({0x0082, platform::keys::CtrlPgUp, 0x0300, 0x2C7A});
  // One call passes over the first three keys. Only the high character beeps; the two unlisted
  // extended keys are skipped silently.
  EXPECT_EQ(ReadKeyCode(), 'z');
  EXPECT_EQ(platform::BeepCount(), beeps + 1);
}

TEST_F(ToolkitScreen, PromptLineRestoresTheRow) {
  PutText(1, 24, 7, 0, "under the prompt");
  // The key has to be queued first, because PromptLine waits for one before it returns.
  platform::HeadlessKeys({platform::keys::Char('y')});
  EXPECT_EQ(PromptLine(1, 24, 0, 7, "Continue? "), 'y');
  EXPECT_EQ(ScreenText(24, 1, 16), "under the prompt");
  // The prompt was drawn with attribute 0 + 16 * 7 = 0x70, so 0x07 shows that colours come back
  // along with characters.
  EXPECT_EQ(ScreenAttr(24, 1), 0x07);
}

}  // namespace
}  // namespace toolkit
