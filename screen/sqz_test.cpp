/*
 * Checks the screen decoder by showing images on a headless machine and reading video memory back
 * cell by cell. The fixture paints a known background first, so a test can tell cells the decoder
 * wrote from cells it left alone. Screens come from three sources: a compiled library compared
 * with its parsed source text, a library built in memory, and images written out byte by byte.
 * Failures are observed through kernel::Core, whose error code keeps its last value, so tests set
 * it back to 0 where an earlier failure could mask the result.
 */
#include "screen/sqz.h"

#include <gtest/gtest.h>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "screen/menu.h"
#include "screen/video.h"
#include "screen/window.h"
#include "screen_test_screens.h"
#include "tools/screenc/screenc.h"

namespace screen {
namespace {

// Marks a cell as untouched; an expected cell equal to this pair could not be told from one that
// was never written.
constexpr uint8_t kBackChar = 0xB1, kBackAttr = 0x02;

class SqzTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(platform::Adapter::Vga, 25); }
  // May be called again within a test for a fresh machine. The adapter is chosen before
  // ScreenModuleInit because that call detects it, and the background is painted last, over
  // whatever set-up left on screen. With HaltOnError off, a failure is left in Core for the test
  // to read.
  void Start(platform::Adapter adapter, int rows) {
    platform::HeadlessStart(rows);
    if (adapter != platform::Adapter::Vga) platform::MachineReset(adapter, rows);
    kernel::Core = kernel::CoreSettings{};
    kernel::Core.HaltOnError = false;
    ScreenModuleInit();
    MenuStart = 1;
    for (int i = 0; i < platform::VideoBytes(); i += 2) {
      platform::VideoPoke(i, kBackChar);
      platform::VideoPoke(i + 1, kBackAttr);
    }
  }
  static uint8_t Ch(int row, int col) { return platform::VideoPeek(CellOffset(row, col)); }
  static uint8_t At(int row, int col) { return platform::VideoPeek(CellOffset(row, col) + 1); }
  static bool Background(int row, int col) {
    return Ch(row, col) == kBackChar && At(row, col) == kBackAttr;
  }
  static std::string ReadSource(const std::string& name) {
    std::string path = std::string(SCREEN_TESTSCREENS_DIR) + "/" + name;
    platform::FileHandle h;
    EXPECT_EQ(platform::FileOpen(path, platform::OpenMode::Read, &h), 0) << path;
    std::string text;
    char buf[4096];
    size_t got = 0;
    while (platform::FileRead(h, buf, sizeof buf, &got) == 0 && got > 0) text.append(buf, got);
    platform::FileClose(h);
    return text;
  }
  // Takes ints so that character literals and hex values can share one list; each is cut to a
  // byte.
  static std::vector<uint8_t> Image(std::initializer_list<int> bytes) {
    std::vector<uint8_t> v;
    for (int b : bytes) v.push_back(uint8_t(b));
    return v;
  }
};

// Every compiled test screen, shown through PopObjLib, holds exactly the
// cells of its source; nothing around it changes.
TEST_F(SqzTest, EveryCompiledScreenDecodesToItsSource) {
  for (const char* file : {"main.scr", "box.scr", "periods.scr", "hotkeys.scr", "bar.scr"}) {
    SCOPED_TRACE(file);
    // Repaints the background, or cells of the previous screen would fail the check outside the
    // rectangle.
    Start(platform::Adapter::Vga, 25);
    screenc::SourceScreen src;
    std::string error;
    ASSERT_TRUE(screenc::ParseScreen(ReadSource(file), file, &src, &error)) << error;
    // PopObjLib returns only after the menu has ended, so the key that ends it must be queued
    // beforehand.
    if (src.hasMenu) platform::HeadlessKeys({platform::keys::Esc});
    PopObjLib(TestScreens, src.name);
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        bool inside = r >= src.top && r <= src.bottom && c >= src.left && c <= src.right;
        if (inside) {
          // Source cells are stored row by row from the top left corner: with top 3, left 3 and
          // width 3, row 4 column 5 is index 1 * 3 + 2 = 5.
          size_t i = size_t((r - src.top) * src.Width() + (c - src.left));
          ASSERT_EQ(Ch(r, c), src.chars[i]) << "row " << r << " column " << c;
          ASSERT_EQ(At(r, c), src.attrs[i]) << "row " << r << " column " << c;
        } else if (!(src.FullScreen() && r == 1)) {
          // Row 1 is exempt for a full-screen image because FillSpareRow overwrites it.
          ASSERT_TRUE(Background(r, c)) << "row " << r << " column " << c;
        }
      }
    EXPECT_EQ(ScreenType, src.FullScreen() ? 1 : 0);
    EXPECT_FALSE(MenuFlag);
  }
}

TEST_F(SqzTest, FullScreenRowOneAndBlinkMode) {
  PopObjLib(TestScreens, "MAINTEST");
  // VGA: row 1 blank with the border colour (1) as background.
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(Ch(1, c), ' ');
    // FillSpareRow computes 1 * 0x1000 + 0x20 = 0x1020: low byte 20h is the blank, high byte 10h
    // the attribute.
    EXPECT_EQ(At(1, c), 0x10);
  }
  EXPECT_EQ(platform::BorderColour(), 1);
  EXPECT_TRUE(platform::BlinkEnabled());  // 09h asked, but a VGA keeps its mode
  Start(platform::Adapter::Mono, 25);
  PopObjLib(TestScreens, "MAINTEST");
  // The mono adapter keeps the default fill 0720h, whatever the border colour.
  EXPECT_EQ(At(1, 1), 0x07);
  EXPECT_EQ(Ch(1, 80), ' ');
}

TEST_F(SqzTest, NamesAreUpperCasedPaddedAndCut) {
  PopObjLib(TestScreens, "boxtest");
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
  EXPECT_EQ(Ch(5, 10), 0xC9);
  PopObjLib(TestScreens, "maintestXYZ");  // cut to 8 characters
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
  PopObjLib(TestScreens, "nosuch");
  EXPECT_EQ(kernel::Core.ErrorCode, 2);
  // The message shows the padded key, so two filler blanks and the separating one follow NOSUCH.
  EXPECT_EQ(kernel::Core.ErrorMsg,
            "ERROR: Screen NOSUCH   not found in linked screen library [PopObjLib]");
  kernel::Core.HaltOnError = true;
  EXPECT_THROW(PopObjLib(TestScreens, "NOSUCH"), platform::HaltSignal);
}

TEST_F(SqzTest, OneScreenLibrary) {
  screenc::SourceScreen s;
  std::string error;
  ASSERT_TRUE(screenc::ParseScreen(
      "screen MM\nrect 3 3 3 5\npalette a=1E\ndefault a\ntext\n|abc|\nend\n", "t", &s, &error))
      << error;
  std::vector<uint8_t> lib;
  ASSERT_TRUE(screenc::BuildLibrary({s}, "01/02/03 04:05 pm", &lib, &error)) << error;
  LinkedLibrary one{lib.data(), lib.size()};
  PopObjLib(one, "mm");
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
  EXPECT_EQ(platform::ScreenText(3, 3, 3), "abc");
  // With one entry the search starts at lo 1, hi 2, mid 2. Slot 2 is all zero, so none of these
  // keys is below it and mid stays 2. Entry mid - 1 = 1 is therefore the candidate for each name,
  // and only the final comparison rejects it.
  for (const char* missing : {"MA", "MZ", "A", "ZZZZZZZZ"}) {
    kernel::Core.ErrorCode = 0;
    PopObjLib(one, missing);
    EXPECT_EQ(kernel::Core.ErrorCode, 2) << missing;
  }
  // 30 bytes still include the screen count at 22, so the search runs, but entry 1 would end at 46
  // + 15 = 61 and reads as absent.
  LinkedLibrary empty{lib.data(), 30};  // not even a directory: nothing found
  kernel::Core.ErrorCode = 0;
  PopObjLib(empty, "MM");
  EXPECT_EQ(kernel::Core.ErrorCode, 2);
}

TEST_F(SqzTest, Bcd3) {
  const uint8_t a[3] = {0x00, 0x15, 0x46};
  const uint8_t b[3] = {0x99, 0x99, 0x99};
  // Two digits per byte: 0, then 0 * 100 + 15 = 15, then 15 * 100 + 46 = 1546.
  EXPECT_EQ(Bcd3ToLong(a), 1546u);
  EXPECT_EQ(Bcd3ToLong(b), 999999u);
}

// The example of the cell data: five lines, an "O", then a literal run of two.
TEST_F(SqzTest, ItemsRepeatLiteralAndPlain) {
  auto img = Image(
      {'S',  3,    2,    1,    2,    8,    0,    0,    0x29, 0,    0,    0,  // row 2, columns 1-8
       0x05, 0xFF, 0xC4, 0x1E, 0x4F, 0x1E, 0x02, 0x00, 0x4B, 0x1E, 0x20, 0x00});
  DisplaySqz(img.data(), img.size());
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(Ch(2, c), 0xC4);
  EXPECT_EQ(At(2, 5), 0x1E);
  EXPECT_EQ(Ch(2, 6), 'O');
  EXPECT_EQ(Ch(2, 7), 'K');
  // A cell with attribute 00h has to sit inside a run: as a plain item, 20h 00h would announce a
  // literal run of 32.
  EXPECT_EQ(At(2, 8), 0x00);
  EXPECT_TRUE(Background(2, 9));
  EXPECT_TRUE(Background(3, 1));
}

TEST_F(SqzTest, ZeroCountsConsumeTheirItems) {
  // A repeat of 0 swallows the next item; a literal run of 0 is one item.
  auto img = Image({'S',  3,    4,    1,   4,    2,    0,    0,
                    0x29, 0,    0,    0,   0x00, 0xFF, 0x41, 0x1E,  // repeat 0 of "A": nothing
                    0x00, 0x00,                                     // literal run of 0
                    0x42, 0x1E, 0x43, 0x1E});
  DisplaySqz(img.data(), img.size());
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
  // Both empty runs leave the row's count at 0, so B and C still land in columns 1 and 2; column 3
  // lies outside the rectangle.
  EXPECT_EQ(platform::ScreenText(4, 1, 3), std::string("BC") + char(kBackChar));
}

TEST_F(SqzTest, RunsAreClippedAtTheRowEndAndStillConsumed) {
  // Rows 6-7, columns 10-12: a repeat of 5 on row 6 is cut to 3 cells; row 7
  // starts with the next item.
  auto img = Image({'S',  3,    6,    10,   7,    12,   0,    0,    0x29, 0,
                    0,    0,    0x05, 0xFF, 0x41, 0x1E,                            // 5 x "A"
                    0x04, 0x00, 0x42, 0x1E, 0x43, 0x1E, 0x44, 0x1E, 0x45, 0x1E});  // BCDE
  DisplaySqz(img.data(), img.size());
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
  EXPECT_EQ(platform::ScreenText(6, 10, 3), "AAA");
  EXPECT_TRUE(Background(6, 13));
  // Were the two surplus A cells carried over, this row would read AAB. The E is dropped in the
  // same way.
  EXPECT_EQ(platform::ScreenText(7, 10, 3), "BCD");
  EXPECT_TRUE(Background(7, 13));
}

TEST_F(SqzTest, RectanglesPastTheScreenAreClipped) {
  // Columns 79-82 of rows 25-26: only columns 79-80 of row 25 are on screen.
  auto img = Image({'S',  3,    25,   79,   26,   82,   0,    0,   0x29, 0, 0, 0,  //
                    0x04, 0xFF, 0x58, 0x1E, 0x04, 0xFF, 0x5A, 0x1E});
  // PutRun keeps 80 - 79 + 1 = 2 cells of the first run and skips row 26, whose item is still
  // read.
  DisplaySqz(img.data(), img.size());
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
  EXPECT_EQ(platform::ScreenText(25, 79, 2), "XX");
  EXPECT_TRUE(Background(25, 78));
  EXPECT_TRUE(Background(1, 1));  // nothing wrapped round to the top
  EXPECT_TRUE(Background(1, 2));
  // A full-screen type of 50 rows on a 25-row screen stops at the last cell.
  std::vector<uint8_t> f4(34, 0);
  f4[0] = 'S', f4[1] = 4, f4[2] = 34, f4[21] = 4, f4[22] = 1, f4[23] = 1, f4[24] = 50, f4[25] = 80;
  // 16 repeats of 250 make exactly the 4000 cells of type 4, so the data does not run out although
  // half of it falls below the screen.
  for (int k = 0; k < 16; ++k) {
    f4.push_back(0xFA), f4.push_back(0xFF), f4.push_back('Y'), f4.push_back(0x1E);
  }
  DisplaySqz(f4.data(), f4.size());
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
  EXPECT_EQ(Ch(25, 80), 'Y');
  // FillSpareRow blanks row 1 for type 1 only, so here the decoded cell survives.
  EXPECT_EQ(Ch(1, 1), 'Y');
}

TEST_F(SqzTest, DamagedImagesReportErrors) {
  struct {
    std::vector<uint8_t> image;
    uint16_t code;
    const char* msg;
  } cases[] = {
      {Image({'X', 3}), 13, "Invalid Saywhat SQZ Format "},
      {Image({'S', 5, 0, 0}), 13, "Invalid Saywhat SQZ Format "},
      {Image({'S', 3, 1, 1}), 13, "Invalid Saywhat SQZ Format "},  // short header
      {Image({'S', 3, 1, 1, 1, 4, 0, 0, 0x29, 0, 0, 0, 0x41, 0x1E}), 13,
       "Invalid Saywhat SQZ Format "},  // cells run out
      {Image({'S', 3, 1, 1, 1, 1, 0, 0, 0x29, 0, 0, 1, 0x41, 0x1E, 1}), 13,
       "Invalid Saywhat SQZ Format "},  // menu bytes missing
  };
  for (const auto& c : cases) {
    kernel::Core.ErrorCode = 0;
    DisplaySqz(c.image.data(), c.image.size());
    EXPECT_EQ(kernel::Core.ErrorCode, c.code);
    EXPECT_EQ(kernel::Core.ErrorMsg, c.msg);
  }
  std::vector<uint8_t> f4(40, 0);
  // 5 is a gap in the table of full-screen types. The type is checked before decoding, so the
  // error code is the type itself and not 13.
  f4[0] = 'S', f4[1] = 4, f4[2] = 34, f4[21] = 5;
  kernel::Core.ErrorCode = 0;
  DisplaySqz(f4.data(), f4.size());
  EXPECT_EQ(kernel::Core.ErrorCode, 5);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Unknown Screen Type in SQZ file.");
}

TEST_F(SqzTest, FormatFourGetArea) {
  std::vector<uint8_t> f4(34, 0);
  f4[0] = 'S', f4[1] = 4, f4[2] = 34, f4[22] = 3, f4[23] = 3, f4[24] = 3, f4[25] = 3;
  f4.push_back('Q'), f4.push_back(0x1E);
  size_t area = f4.size();
  f4.resize(area + 2 * 146, 0);
  f4[area] = 7, f4[area + 146] = 9;
  // The area starts at 36, and its 2 * 146 = 292 bytes are stored as 24h 01h, ending exactly at
  // the image's end.
  f4[6] = uint8_t(area), f4[8] = uint8_t(2 * 146 & 0xFF), f4[9] = uint8_t(2 * 146 >> 8);
  DisplaySqz(f4.data(), f4.size());  // no hook: the area is ignored
  EXPECT_EQ(Ch(3, 3), 'Q');
  std::vector<int> seen;
  SqzGetHook = [&](uint8_t(&rec)[146]) { seen.push_back(rec[0]); };
  DisplaySqz(f4.data(), f4.size());
  EXPECT_EQ(seen, (std::vector<int>{7, 9}));
  // Only the low byte changes, giving 256 + 145 = 401 bytes, which is not a multiple of 146. That
  // test precedes the range check, hence this message.
  f4[8] = 145;
  DisplaySqz(f4.data(), f4.size());
  EXPECT_EQ(kernel::Core.ErrorCode, 13);
  EXPECT_EQ(kernel::Core.ErrorMsg,
            "The SQZ file has the wrong size GET area. Cannot read the GET records.");
  // The hook is a global that ScreenModuleInit does not reset, and it refers to the local vector
  // seen, so it must not outlive this test.
  SqzGetHook = nullptr;
}

}  // namespace
}  // namespace screen
