#include "screen/video.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "screen/window.h"

namespace screen {
namespace {

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::HeadlessStart();
    kernel::Core = kernel::CoreSettings{};
    // With halting off, an error is left in ErrorCode and ErrorMsg for the test to read. With it
    // on, the same error throws HaltSignal and would end the test.
    kernel::Core.HaltOnError = false;
    SayColor = 0x07;
    GetColor = 0x70;
    // Must follow the reset of Core, as it writes separators and letters into it. It also restores
    // TrueLetters, FalseLetters and LogicalInputLetters, which lie outside Core and would
    // otherwise keep the values of an earlier test.
    SetCountry(0);
    Fill(0xB1, 0x02);
  }
  // Every cell of the screen the same, so that any write shows.
  static void Fill(uint8_t ch, uint8_t attr) {
    for (int i = 0; i < platform::VideoBytes(); i += 2) {
      platform::VideoPoke(i, ch);
      platform::VideoPoke(i + 1, attr);
    }
  }
  // Reads the character byte straight from video memory, so the position is absolute even while a
  // smaller window is set: row 3, column 6 is byte 2 * 160 + 5 * 2 = 330.
  static uint8_t Ch(int row, int col) {
    return platform::VideoPeek((row - 1) * 160 + (col - 1) * 2);
  }
  static uint8_t At(int row, int col) { return platform::ScreenAttr(row, col); }
  // A cell counts once whether its character, its attribute or both differ. A write of exactly B1h
  // with 02h would go unnoticed, so tests draw with other values.
  static int ChangedCells() {
    int n = 0;
    for (int i = 0; i < platform::VideoBytes(); i += 2)
      if (platform::VideoPeek(i) != 0xB1 || platform::VideoPeek(i + 1) != 0x02) ++n;
    return n;
  }
};

// ---- text helpers -----------------------------------------------------------

TEST_F(VideoTest, StringOfCharAndCharPos) {
  EXPECT_EQ(StringOfChar('x', 0), "");
  EXPECT_EQ(Spaces(-5), "");
  EXPECT_EQ(Spaces(300), std::string(255, ' '));
  EXPECT_EQ(CharPosN(3, 'a', "xaxaxa"), 6);
  EXPECT_EQ(CharPosN(4, 'a', "xaxaxa"), 0);
  EXPECT_EQ(CharPosN(1, 'a', ""), 0);
  EXPECT_EQ(CharCount('a', "xaxaxa"), 3);
  EXPECT_EQ(LTrim("  a b  "), "a b  ");
  EXPECT_EQ(RTrim("  a b  "), "  a b");
  EXPECT_EQ(RTrim("    "), "");
}

// The decimal character is '.' here, so the comma goes as a thousands separator. "12-3" gives 0
// because the inner minus stays in the text and the parse refuses it, while "1 2" is cut at the
// blank. 40000 parses and is then clamped, but 99999999999 is beyond 32 bits and fails to parse,
// giving 0.
TEST_F(VideoTest, StrToIntCases) {
  struct {
    const char* text;
    int16_t want;
  } cases[] = {{"  +1,234", 1234}, {"$5", 5},        {"12abc", 12},      {"1 2", 1},
               {"12-3", 0},        {"40000", 32767}, {"-40000", -32768}, {"", 0},
               {"-", 0},           {"  - 5", 0},     {"99999999999", 0}};
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.want) << c.text;
}

TEST_F(VideoTest, StrToRealCases) {
  kernel::Core.DecimalChar = ',';
  EXPECT_DOUBLE_EQ(StrToReal("1.234,56"), 1234.56);
  EXPECT_DOUBLE_EQ(StrToReal("-,5"), -0.5);
  kernel::Core.DecimalChar = '.';
  EXPECT_DOUBLE_EQ(StrToReal("1,234.56"), 1234.56);
  EXPECT_DOUBLE_EQ(StrToReal("- 7"), -7);
  EXPECT_DOUBLE_EQ(StrToReal("$12.5"), 12.5);
  EXPECT_DOUBLE_EQ(StrToReal("12."), 12);
  // The second point makes the whole text invalid, giving 0, whereas in "3-4" the scan stops at
  // the inner minus and keeps the 3.
  EXPECT_DOUBLE_EQ(StrToReal("1.2.3"), 0);
  EXPECT_DOUBLE_EQ(StrToReal("3-4"), 3);
  EXPECT_DOUBLE_EQ(StrToReal(""), 0);
  // The long conversion goes through StrToReal, so values too large for 32 bits are clamped to the
  // nearest limit rather than turned to 0 as in StrToInt.
  EXPECT_EQ(StrToLong("9999999999"), 2147483647);
  EXPECT_EQ(StrToLong("-9999999999"), -2147483647 - 1);
  EXPECT_EQ(StrToLong("12.9"), 12);
}

TEST_F(VideoTest, RealAndLongToStr) {
  kernel::Core.DecimalChar = ',';
  EXPECT_EQ(RealToStr(1234.5, 10, 2), "   1234,50");
  EXPECT_EQ(RealToStr(1234.5, 6, 0), "  1235");
  EXPECT_EQ(RealToStr(1234.5, 2, 1), "1234,5");
  // The point text keeps "." under a decimal comma, so that a reader taking
  // "," for thousands gets the value back.
  EXPECT_EQ(RealToPointStr(400000, 12, 2), "   400000.00");
  EXPECT_EQ(RealToPointStr(-0.5, 6, 2), " -0.50");
  EXPECT_EQ(LongToStr(-42, 5), "  -42");
  EXPECT_EQ(LongToStr(123456, 2), "123456");
}

TEST_F(VideoTest, NationalCase) {
  std::string s = "abc\x84\x94\x81\xA4\x82\x86\x87\x91z\xE1";
  std::string up = UpperStr(s);
  EXPECT_EQ(up, "ABC\x8E\x99\x9A\xA5\x90\x8F\x80\x92Z\xE1");
  LowerNational(up);
  EXPECT_EQ(up, s);
  kernel::Core.CountryCode = 5;
  // The literal is split because 'e' is a hex digit: joined, the escape would swallow it and no
  // longer be the single byte E1h.
  EXPECT_EQ(UpperStr("stra\xE1"
                     "e"),
            "STRASSE");
  // One character cannot become two, so the single-character call leaves this byte alone even with
  // country code 5.
  EXPECT_EQ(UpCaseIntl('\xE1'), '\xE1');
}

TEST_F(VideoTest, SetCountryRows) {
  // A code outside 0-6 counts as 0.
  SetCountry(9);
  EXPECT_EQ(kernel::Core.CountryCode, 0);
  EXPECT_EQ(kernel::Core.DateStyle, 0);
  SetCountry(5);
  EXPECT_EQ(kernel::Core.DecimalChar, ',');
  EXPECT_EQ(kernel::Core.ThousandsChar, '.');
  EXPECT_EQ(kernel::Core.LogicalLetters[1], 'J');
  EXPECT_EQ(TrueLetters, "JR");
  EXPECT_EQ(FalseLetters, " FN");
  EXPECT_EQ(LogicalInputLetters, "FJNRfjnr");
  SetCountry(1);  // keeps the letters and separators
  EXPECT_EQ(kernel::Core.CountryCode, 1);
  EXPECT_EQ(kernel::Core.DateStyle, 1);
  EXPECT_EQ(kernel::Core.DecimalChar, ',');
  EXPECT_EQ(TrueLetters, "JR");
  SetCountry(3);
  EXPECT_EQ(FalseLetters, " IN");
  EXPECT_EQ(kernel::Core.LogicalLetters[1], 'S');
}

// ---- colours ----------------------------------------------------------------

TEST_F(VideoTest, SetColorsComposesAsTheConsole) {
  // 17 is foreground 1 plus the bit for 80h, and background 9 keeps its low three bits, 1, as 10h:
  // together 91h. GetColors splits that byte into nibbles, so it returns 1 and 9, not the 17
  // passed in.
  SetColors(17, 9, 0, 7);  // bright foreground 16+ sets bit 7; background and 7
  EXPECT_EQ(SayColor, 0x91);
  EXPECT_EQ(GetColor, 0x70);
  EXPECT_EQ(platform::TextAttr(), 0x91);
  uint8_t sf, sb, gf, gb;
  GetColors(sf, sb, gf, gb);
  EXPECT_EQ(sf, 1);
  EXPECT_EQ(sb, 9);
  EXPECT_EQ(gf, 0);
  EXPECT_EQ(gb, 7);
}

TEST_F(VideoTest, ColorStack) {
  SetColors(14, 1, 0, 3);
  // Set between the say/get pair and the push to show that the active GET colour travels with the
  // stack entry: 15 + 16 * 4 = 4Fh.
  SetActiveColor(15, 4);
  PushColors();
  SetColors(1, 2, 3, 4);
  SetActiveColor(0, 0);
  PopColors();
  EXPECT_EQ(SayColor, 0x1E);
  EXPECT_EQ(GetColor, 0x30);
  EXPECT_EQ(kernel::Core.ActiveGetColor, 0x4F);
  EXPECT_EQ(platform::TextAttr(), 0x1E);
  EXPECT_EQ(ColorStackTop, nullptr);
}

TEST_F(VideoTest, PopColorsOnEmptyStack) {
  PopColors();
  EXPECT_EQ(kernel::Core.ErrorCode, 217);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Empty Colors Stack [PopColors]");
  EXPECT_EQ(SayColor, 0x07);
  // The first call showed that a failed pop leaves the colours alone; the second shows the same
  // error stopping the program through HaltSignal.
  kernel::Core.HaltOnError = true;
  EXPECT_THROW(PopColors(), platform::HaltSignal);
}

TEST_F(VideoTest, PushColorsWithoutMemory) {
  // Eight bytes are too few for a stack node, so the push must report the error and leave the
  // stack empty. The budget is raised again before the checks.
  platform::SetMemoryBudget(8);
  PushColors();
  platform::SetMemoryBudget(600 * 1024);
  EXPECT_EQ(kernel::Core.ErrorCode, 217);
  EXPECT_EQ(kernel::Core.ErrorMsg, "[PushColors]");
  EXPECT_EQ(ColorStackTop, nullptr);
}

// ---- positioned text --------------------------------------------------------

TEST_F(VideoTest, SayAtInTheWindowAndRowZero) {
  SetColors(14, 1, 0, 7);
  // Window column 3 is screen column 11 + 3 - 1 = 13. Row 0 is taken as the window's first row,
  // screen row 6, and the cursor ends after the two characters, at column 5.
  platform::Window(11, 6, 70, 20);
  SayAt(3, 0, "Hi");
  EXPECT_EQ(Ch(6, 13), 'H');
  EXPECT_EQ(At(6, 14), 0x1E);
  EXPECT_EQ(platform::WhereX(), 5);
  EXPECT_EQ(platform::WhereY(), 1);
  platform::Window(1, 1, 80, 25);
}

TEST_F(VideoTest, TextRunsOnAndIsClippedAtTheScreenEnd) {
  SayAt(79, 3, "abcd");  // runs on into row 4
  EXPECT_EQ(Ch(3, 80), 'b');
  EXPECT_EQ(Ch(4, 1), 'c');
  Fill(0xB1, 0x02);
  // Columns 78, 79 and 80 of the last row are the three cells left; the other 37 characters are
  // dropped.
  SayAt(78, 25, std::string(40, 'x'));  // past the last cell: clipped
  EXPECT_EQ(ChangedCells(), 3);
  Fill(0xB1, 0x02);
  ColorArea(1, 1, -4, 7, 0);  // negative count: nothing
  ColorArea(80, 25, 100, 7, 0);
  EXPECT_EQ(ChangedCells(), 1);
}

TEST_F(VideoTest, ZeroBasedCoordinates) {
  int a = 4, b = 9;  // row 4, column 9 from 0
  // The two values change places: row 4 comes back in b as 5 and column 9 in a as 10. Values off
  // the screen are then pulled to its edge, so column 200 gives 80 and row -3 gives 1.
  ZeroBasedToScreen(a, b);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 5);
  a = -3, b = 200;
  ZeroBasedToScreen(a, b);
  EXPECT_EQ(a, 80);
  EXPECT_EQ(b, 1);
  a = 90, b = 0;
  ZeroBasedToScreen(a, b);
  EXPECT_EQ(b, 25);
  kernel::Core.ZeroBased = true;
  SayAt(2, 5, "Z");  // row 2, column 5 from 0
  EXPECT_EQ(Ch(3, 6), 'Z');
}

// ---- boxes ------------------------------------------------------------------

TEST_F(VideoTest, DrawBoxFrameTitleAndClear) {
  SetColors(15, 1, 0, 7);
  DrawBox(10, 5, 30, 9, 2, "Title");
  EXPECT_EQ(Ch(5, 10), 0xC9);
  EXPECT_EQ(Ch(5, 30), 0xBB);
  EXPECT_EQ(Ch(9, 10), 0xC8);
  EXPECT_EQ(Ch(9, 30), 0xBC);
  EXPECT_EQ(Ch(5, 11), 0xCD);
  EXPECT_EQ(Ch(7, 10), 0xBA);
  EXPECT_EQ(Ch(7, 20), ' ');
  EXPECT_EQ(At(7, 20), 0x1F);
  // Title cut to right - left = 20, from column left + 1 + (20 - 5) div 2.
  EXPECT_EQ(platform::ScreenText(5, 18, 5), "Title");
  // Row 10 lies just under the box and column 12 is where a bottom shadow would begin.
  EXPECT_EQ(At(10, 12), 0x02);  // no shadow asked
}

TEST_F(VideoTest, DrawBoxStylesAndShadows) {
  DrawBox(10, 5, 20, 8, 0x80, "T");  // style 0: no frame, but clear, shadow, title
  EXPECT_EQ(Ch(5, 10), ' ');
  EXPECT_EQ(Ch(5, 15), 'T');
  // The side shadow is two columns wide, 21 and 22, and starts one row below the top edge.
  EXPECT_EQ(At(6, 21), 0x08);
  EXPECT_EQ(At(6, 22), 0x08);
  EXPECT_EQ(At(6, 23), 0x02);
  EXPECT_EQ(At(9, 12), 0x08);
  EXPECT_EQ(At(9, 11), 0x02);
  EXPECT_EQ(At(9, 22), 0x08);  // n = right - left - 1 + w = 11 cells from left + 2
  EXPECT_EQ(At(9, 23), 0x02);
  DrawBox(1, 12, 10, 14, 9, "");  // style 9 draws style 1
  EXPECT_EQ(Ch(12, 1), 0xDA);
  Fill(0xB1, 0x02);
  // A side shadow past column 80 would land at the start of the next row, hence the look at column
  // 1. The bottom shadow then has 80 - 60 - 1 + 0 = 19 cells, from column 62 to 80.
  DrawBox(60, 5, 80, 8, 0x81, "");  // right 80: no side shadow
  EXPECT_EQ(At(6, 1), 0x02);
  EXPECT_EQ(At(9, 80), 0x08);
  DrawBox(60, 12, 79, 14, 0x81, "");  // right 79: one column
  EXPECT_EQ(At(13, 80), 0x08);
  EXPECT_EQ(At(14, 1), 0x02);
  Fill(0xB1, 0x02);
  DrawBox(10, 23, 20, 25, 0x81, "");  // bottom on the last row: no bottom shadow
  EXPECT_EQ(At(25, 21), 0x08);
  // The box is 11 columns by 3 rows and the side shadow 2 columns by 2 rows, 37 cells in all.
  EXPECT_EQ(ChangedCells(), 11 * 3 + 2 * 2);
}

TEST_F(VideoTest, DrawBoxSwappedOrOffTheScreen) {
  DrawBox(30, 5, 10, 9, 1, "x");
  DrawBox(10, 9, 30, 5, 1, "x");
  EXPECT_EQ(ChangedCells(), 0);
  DrawBox(75, 24, 90, 30, 0x81, "long title here");
  // Only columns 75-80 of rows 24-25 are on the screen; nothing wraps.
  EXPECT_EQ(ChangedCells(), 12);
  EXPECT_EQ(Ch(24, 75), 0xDA);
  EXPECT_EQ(Ch(25, 1), 0xB1);
}

TEST_F(VideoTest, ExplodeBoxEndsAsTheFinalBox) {
  DrawBox(10, 5, 50, 15, 1, "A");
  // The plain box is kept as the reference: 80 * 25 cells of two bytes make 4000. The explosion
  // may draw anything on its way but must end with these same bytes.
  std::vector<uint8_t> drawn(platform::VideoMemory(), platform::VideoMemory() + 4000);
  Fill(0xB1, 0x02);
  ExplodeBox(10, 5, 50, 15, 0x41, "A");
  EXPECT_EQ(std::vector<uint8_t>(platform::VideoMemory(), platform::VideoMemory() + 4000), drawn);
  Fill(0xB1, 0x02);
  ExplodeBox(20, 10, 20, 10, 0x41, "");  // a single cell: only the final box
  EXPECT_EQ(ChangedCells(), 1);
  // All four corners fall on one cell, and the bottom-right one is what remains.
  EXPECT_EQ(Ch(10, 20), 0xD9);
}

// ---- cursor, files, printers ------------------------------------------------

TEST_F(VideoTest, CursorShapes) {
  HideCursor();
  EXPECT_EQ(platform::CursorShape(), 0x2020);
  EXPECT_FALSE(CursorVisible());
  SetCursorShape(0x0607);
  platform::GotoXY(5, 5);
  EXPECT_TRUE(CursorVisible());
  EXPECT_EQ(GetCursorShape(), 0x0607);
}

TEST_F(VideoTest, PrinterReadyNumbers) {
  // 90h has the selected bit 10h set and the paper bit 20h clear. The platform counts printers
  // from 0, so this is printer 1, which numbers 0 and 5 also fall back to.
  platform::SetTestPrinterStatus(0, 0x90);
  platform::SetTestPrinterStatus(1, 0x30);  // selected, out of paper
  EXPECT_TRUE(PrinterReady(0));
  EXPECT_TRUE(PrinterReady(5));
  EXPECT_FALSE(PrinterReady(2));
  platform::SetTestPrinterStatus(0, 0x00);
  EXPECT_FALSE(PrinterReady(1));
  platform::SetTestPrinterStatus(0, -1);
  platform::SetTestPrinterStatus(1, -1);
}

TEST_F(VideoTest, FileExistsFilesOnly) {
  // A folder of its own, whatever else runs at the same time; removed after.
  std::string tmpl = (std::filesystem::temp_directory_path() / "fa_screen_video_XXXXXX").string();
  // mkdtemp replaces the X's inside the string itself, so the name is copied only after the call.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  std::string dir = tmpl;
  // A destructor does the removal because a failing ASSERT returns from the test early.
  struct Remove {
    std::string dir;
    ~Remove() { std::filesystem::remove_all(dir); }
  } remove{dir};
  platform::FileHandle h;
  ASSERT_EQ(platform::FileCreate(dir + "/DATA.DBF", &h), 0);
  platform::FileClose(h);
  ASSERT_EQ(platform::MakeDir(dir + "/SUB"), 0);
  // The file was created in upper case, so this also checks that names match whatever their case.
  EXPECT_TRUE(FileExists(dir + "/data.dbf"));
  EXPECT_FALSE(FileExists(dir + "/SUB"));
  EXPECT_FALSE(FileExists(dir + "/NONE.DBF"));
  EXPECT_FALSE(FileExists(""));
}

}  // namespace
}  // namespace screen
