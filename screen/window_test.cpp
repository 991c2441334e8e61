/*
 * Drives the window save and restore code on a headless screen whose cells hold known values. The
 * fixture fills video memory with a pattern and keeps a copy; a typical test saves a rectangle,
 * overwrites it with '#', restores it and compares the whole memory with the copy, so a write
 * outside the rectangle shows up too. The window stack, the error fields and the memory budget are
 * global, so the fixture resets them around the tests.
 */
#include "screen/window.h"

#include <gtest/gtest.h>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "screen/video.h"

namespace screen {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(25); }
  void TearDown() override {
    while (WindowStackTop) PopWindow();
    platform::SetMemoryBudget(600 * 1024);
  }
  void Start(int rows) {
    platform::HeadlessStart(rows);
    kernel::Core = kernel::CoreSettings{};
    // With this on, an error throws HaltSignal; off, it is left in ErrorCode and ErrorMsg, where
    // the tests read it.
    kernel::Core.HaltOnError = false;
    WindowVideoSetup();
    // A distinct cell everywhere: character from the column, attribute from the row.
    for (int r = 1; r <= platform::VideoRows(); ++r)
      for (int c = 1; c <= 80; ++c) {
        // Column 5 holds '5' and column 80 holds '0', as 80 % 40 is 0; later tests expect these
        // characters.
        platform::VideoPoke(CellOffset(r, c), uint8_t('0' + c % 40));
        platform::VideoPoke(CellOffset(r, c) + 1, uint8_t(r));
      }
    original_.assign(platform::VideoMemory(), platform::VideoMemory() + platform::VideoBytes());
  }
  bool Unchanged() const {
    return std::equal(original_.begin(), original_.end(), platform::VideoMemory());
  }
  // Overwrites characters only and leaves the attributes; both corners are included.
  static void Scribble(int left, int top, int right, int bottom) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) platform::VideoPoke(CellOffset(r, c), '#');
  }
  std::vector<uint8_t> original_;
};

TEST_F(WindowTest, PushAndPopNested) {
  PushWindow(10, 5, 30, 10);
  Scribble(10, 5, 30, 10);
  // Overlaps the first window in columns 20-30 of rows 8-10, so only popping the newest first
  // brings the original back.
  PushWindow(20, 8, 60, 20);
  EXPECT_EQ(WindowStackTop->size, 41 * 2 * 13);
  EXPECT_EQ(WindowStackTop->cells[0], '#');  // saved as the screen was
  Scribble(20, 8, 60, 20);
  PopWindow();
  PopWindow();
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(WindowStackDepth(), 0);
  PopWindow();
  EXPECT_EQ(kernel::Core.ErrorCode, 218);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Empty Window Stack [PopWindow]");
}

TEST_F(WindowTest, FfSavesTheConsoleWindow) {
  platform::Window(5, 3, 40, 12);
  // One FFh is enough: the three 1s are ignored and all four edges come from the console window.
  PushWindow(0xFF, 1, 1, 1);
  platform::Window(1, 1, 80, 25);
  ASSERT_NE(WindowStackTop, nullptr);
  EXPECT_EQ(WindowStackTop->left, 5);
  EXPECT_EQ(WindowStackTop->top, 3);
  EXPECT_EQ(WindowStackTop->right, 40);
  EXPECT_EQ(WindowStackTop->bottom, 12);
  Scribble(1, 1, 80, 25);
  PopWindow();
  EXPECT_EQ(platform::ScreenText(3, 5, 1), std::string(1, char('0' + 5)));
  // Row 2 lies just above the saved window, so it must keep the scribble.
  EXPECT_EQ(platform::ScreenText(2, 5, 1), "#");
}

TEST_F(WindowTest, FailedPushLeavesTheStack) {
  PushWindow(1, 1, 10, 2);
  WindowRec* first = WindowStackTop;
  platform::SetMemoryBudget(100);  // room for a record, not for 2 * 80 * 25 bytes
  PushWindow(1, 1, 80, 25);
  EXPECT_EQ(kernel::Core.ErrorCode, 217);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Insufficient Memory to Push Window [PushWindow]");
  EXPECT_EQ(WindowStackTop, first);
  // Ten bytes do not even hold the record, so this push fails with the other message.
  platform::SetMemoryBudget(10);
  kernel::Core.ErrorCode = 0;
  PushWindow(1, 1, 2, 1);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Insufficient Memory [PushWindow]");
  EXPECT_EQ(WindowStackTop, first);
  platform::SetMemoryBudget(600 * 1024);
  Scribble(1, 1, 10, 2);
  PopWindow();  // pops the previous window
  EXPECT_TRUE(Unchanged());
  kernel::Core.HaltOnError = true;
  EXPECT_THROW(PopWindow(), platform::HaltSignal);
}

TEST_F(WindowTest, RestoreRectKeepAndTwice) {
  WindowRec rec;
  SaveRect(3, 3, 12, 4, rec);
  EXPECT_EQ(rec.size, 10 * 2 * 2);
  rec.keep = true;
  Scribble(3, 3, 12, 4);
  RestoreRect(rec);
  EXPECT_TRUE(Unchanged());
  Scribble(3, 3, 12, 4);
  rec.keep = false;
  RestoreRect(rec);  // restores once more, then frees
  EXPECT_TRUE(Unchanged());
  EXPECT_TRUE(rec.cells.empty());
  Scribble(3, 3, 12, 4);
  RestoreRect(rec);  // nothing left: does nothing
  // The '#' cells still being there proves that the second call wrote nothing.
  EXPECT_FALSE(Unchanged());
}

TEST_F(WindowTest, SwappedCornersSaveNothing) {
  WindowRec rec;
  SaveRect(30, 3, 10, 4, rec);
  EXPECT_TRUE(rec.cells.empty());
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
  RestoreRect(rec);
  EXPECT_TRUE(Unchanged());
}

TEST_F(WindowTest, SaveScreenOnFiftyRows) {
  Start(50);
  // The 16 extra bytes are a guard that shows a write past the 4000th byte.
  std::vector<uint8_t> buf(kScreenSaveBytes + 16, 0xEE);
  SaveScreen(buf.data());
  EXPECT_EQ(buf[kScreenSaveBytes], 0xEE);  // 4000 bytes, rows 1-25 only
  // The last byte saved is the attribute of row 25, column 80, which the fixture set to the row
  // number.
  EXPECT_EQ(buf[kScreenSaveBytes - 1], 25);
  Scribble(1, 1, 80, 50);
  RestoreScreen(buf.data());
  EXPECT_EQ(platform::ScreenText(25, 80, 1), std::string(1, char('0' + 0)));
  EXPECT_EQ(platform::ScreenText(26, 1, 1), "#");
  EXPECT_EQ(ScreenRows(), 50);
}

TEST_F(WindowTest, ScreenRowsFromTheBiosByte) {
  platform::SetBiosByte(0x84, 24);
  EXPECT_EQ(ScreenRows(), 25);
  platform::SetBiosByte(0x84, 49);
  EXPECT_EQ(ScreenRows(), 50);
  // A zero byte would give one row, so the result falls back to 25.
  platform::SetBiosByte(0x84, 0);
  EXPECT_EQ(ScreenRows(), 25);
  EXPECT_EQ(CellOffset(2, 3), 164);
}

TEST_F(WindowTest, BlinkModeOnVgaIsKept) {
  bool before = platform::BlinkEnabled();
  SetBlinkMode(0x09);
  EXPECT_EQ(platform::BlinkEnabled(), before);
  VgaBlinkControl = true;
  SetBlinkMode(0x09);
  EXPECT_FALSE(platform::BlinkEnabled());
  SetBlinkMode(0x29);
  EXPECT_TRUE(platform::BlinkEnabled());
  // The flag is global and the fixture does not reset it.
  VgaBlinkControl = false;
}

TEST_F(WindowTest, RetraceWaitPathMovesTheSameCells) {
  WindowVideo.SnowCheck = true;
  PushWindow(5, 5, 20, 8);
  Scribble(5, 5, 20, 8);
  PopWindow();
  WindowVideo.SnowCheck = false;
  EXPECT_TRUE(Unchanged());
}

TEST_F(WindowTest, WhereAbsAddsTheWindowOffsets) {
  platform::Window(11, 6, 70, 20);
  platform::GotoXY(3, 4);
  // Window column 3 in a window starting at 11 is 11 + 3 - 1 = 13; the row is 6 + 4 - 1 = 9.
  EXPECT_EQ(WhereXAbs(), 13);
  EXPECT_EQ(WhereYAbs(), 9);
  platform::Window(1, 1, 80, 25);
}

}  // namespace
}  // namespace screen
