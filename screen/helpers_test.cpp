/*
 * Runs the helper routines against a headless 25-row screen and a simulated BIOS keyboard, and
 * checks the returned texts, the screen cells and the keyboard ring. The fixture fills the screen
 * with a known pattern before each test, so both drawn and untouched cells can be recognised.
 * Tests that open the error box queue their keys first, because the box reads one before it
 * returns. Show turns the end of the program into a return value, which lets one test go through
 * several error codes.
 */
#include "screen/helpers.h"

#include <gtest/gtest.h>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "screen/window.h"

namespace screen {
namespace {

namespace k = platform::keys;
using platform::ScreenText;

class HelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::HeadlessStart(25);
    kernel::Core = kernel::CoreSettings{};
    // The character depends on the column alone: column 1 holds '1' and column 17 holds 'A', on
    // each row.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) platform::VideoPoke(CellOffset(r, c), uint8_t('0' + c % 40));
  }
  // Runs ShowError; returns the halt code, or -1 when it returned.
  int Show(uint16_t code, const std::string& text, bool fatal) {
    // Halt arrives here as a thrown HaltSignal; -1 keeps a plain return apart from the halt status
    // 0.
    try {
      ShowError(code, text, fatal);
    } catch (const platform::HaltSignal& h) {
      return h.code;
    }
    return -1;
  }
};

TEST_F(HelpersTest, JustifyText) {
  struct Case {
    char mode;
    int width;
    std::string in, out;
  } cases[] = {
      {'C', 80, "  ABC", std::string(38, ' ') + "ABC" + std::string(39, ' ')},
      {'c', 4, "ABCDEF", "ABCDEF"},  // never cut
      {'C', 5, "   ", std::string(3, ' ') + "  "},
      {'R', 13, "1,234.50", "     1,234.50"},
      {'R', 4, "   ", "    "},
      {'r', 6, "ab  ", "    ab"},
      {'L', 5, "  ab", "ab   "},
      {'P', 4, "a", "a   "},
      {'S', 0, "  a b ", "a b "},
      {'T', 0, "  a b  ", "  a b"},
      {'T', 0, "   ", ""},
      {'U', 0, "abc\x84z", "ABC\x84Z"},
      {'D', 0, "ABC", "abc"},
      {'N', 0, "xyz", std::string(1, '\0')},
      {'N', 3, "", std::string(3, '\0')},
      {'Q', 9, "as is", "as is"},
  };
  for (const auto& c : cases) {
    std::string t = c.in;
    JustifyText(c.mode, c.width, t);
    EXPECT_EQ(t, c.out) << c.mode << " " << c.width << " '" << c.in << "'";
  }
  std::string t;
  JustifyText('P', 300, t);
  EXPECT_EQ(t.size(), 255u);
}

TEST_F(HelpersTest, StuffKeyAndFlush) {
  // Head and tail start on the last slot, so the very first key takes the wrap to offset 30.
  platform::SetBiosWord(0x1A, 60);
  platform::SetBiosWord(0x1C, 60);
  StuffKey('\r');
  EXPECT_EQ(platform::BiosByte(60), 13);
  EXPECT_EQ(platform::BiosByte(61), 1);
  EXPECT_EQ(platform::BiosWord(0x1C), 30);
  StuffKey('x');
  EXPECT_EQ(platform::BiosWord(0x1C), 32);
  EXPECT_EQ(platform::KbdRead(), 0x010D);
  EXPECT_EQ(platform::KbdRead() & 0xFF, 'x');
  StuffKey('a');
  StuffKey('b');
  FlushKeyboard();
  EXPECT_FALSE(platform::KbdPeek());
}

TEST_F(HelpersTest, ErrorBoxReadsTheWholeKey) {
  // F1 is an extended key; the 'x' queued behind it is the next key read only if ErrorBox took
  // both halves.
  platform::HeadlessKeys({k::F1, k::Char('x')});
  ErrorBox("Disk full");
  // columns 15..28, rows 10..14
  EXPECT_EQ(uint8_t(ScreenText(10, 15, 1)[0]), 0xC9);
  EXPECT_EQ(uint8_t(ScreenText(14, 28, 1)[0]), 0xBC);
  EXPECT_EQ(ScreenText(10, 17, 9), "E R R O R");
  // The box is 14 columns wide and the text has 13 characters, so the integer division gives 0 and
  // the text starts at column 15.
  EXPECT_EQ(ScreenText(14, 15 + (14 - 13) / 2, 13), "Press any key");
  EXPECT_EQ(ScreenText(12, 17, 9), "Disk full");
  EXPECT_EQ(platform::ScreenAttr(12, 17), 0x47);
  EXPECT_EQ(platform::ScreenAttr(11, 16), 0x40);
  EXPECT_EQ(platform::KbdRead() & 0xFF, 'x');  // nothing of F1 is left
}

TEST_F(HelpersTest, ErrorBoxStaysOnTheScreen) {
  std::string text(70, 'T');
  platform::HeadlessKeys({k::Esc});
  ErrorBox(text);
  EXPECT_EQ(uint8_t(ScreenText(10, 80, 1)[0]), 0xBB);
  EXPECT_EQ(ScreenText(12, 17, 63), std::string(63, 'T'));
  EXPECT_EQ(uint8_t(ScreenText(12, 80, 1)[0]), 0xBA);
  // Columns 1 to 14 still hold the fill pattern, so neither the box nor the cut text ran on into
  // the start of a following row.
  for (int row : {11, 12, 13, 15}) EXPECT_EQ(ScreenText(row, 1, 14), "123456789:;<=>") << row;
}

TEST_F(HelpersTest, ShowError) {
  // No key is queued here: code 0 has to return before the box would ask for one.
  EXPECT_EQ(Show(0, "nothing", true), -1);
  EXPECT_EQ(ScreenText(12, 17, 7), "ABCDEFG");  // nothing shown
  platform::HeadlessKeys({k::Enter});
  EXPECT_EQ(Show(222, "", true), -1);
  EXPECT_EQ(ScreenText(12, 17, 20), "Corrupted index file");
  platform::HeadlessKeys({k::Enter});
  EXPECT_EQ(Show(500, "Own text", false), -1);
  EXPECT_EQ(ScreenText(12, 17, 8), "Own text");
  // Code 2 ends the program whatever the flag says, and the blank row 12 shows that the box was
  // cleared away first.
  for (bool fatal : {false, true}) {
    platform::HeadlessKeys({k::Enter});
    EXPECT_EQ(Show(2, "ignored", fatal), 0);
    EXPECT_EQ(platform::ScreenRowText(12), std::string(80, ' '));
    EXPECT_EQ(platform::ScreenAttr(12, 17), 0x07);
  }
  platform::HeadlessKeys({k::Enter});
  EXPECT_EQ(Show(500, "Own text", true), 0);
  EXPECT_EQ(ShowErrorText(254, "x"), "Dedur internal error");
  EXPECT_EQ(ShowErrorText(158, "x"), "Disk Sector not found");
  EXPECT_EQ(ShowErrorText(1003, "memo"), "memo");
}

// The last value makes 14 characters, more than the longest length that gets commas, and stays
// ungrouped.
TEST_F(HelpersTest, FormatAmount) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0.00"},
      {123.45, "123.45"},
      {1234.5, "1,234.50"},
      {-1234567.8, "-1,234,567.80"},
      {12345.678, "12,345.68"},
      {-123456.0, "-123,456.00"},
      {999999999.99, "999,999,999.99"},
      {12345678901.0, "12345678901.00"},
  };
  for (const auto& c : cases) {
    std::string out;
    FormatAmount(c.value, out);
    EXPECT_EQ(out, c.text) << c.value;
  }
}

TEST_F(HelpersTest, NormalCursor) {
  NormalCursor();
  EXPECT_EQ(platform::CursorShape(), 0x0607);
}

}  // namespace
}  // namespace screen
