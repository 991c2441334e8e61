/*
 * Runs MsgBox on a headless screen of 25 rows and checks the cells, the returned keys, the cursor
 * shape and the depth of the window and colour stacks. The fixture fills the screen with a known
 * pattern and records it with both depths; a test then queues keys, opens a box and checks what
 * was drawn or that the pattern came back. To look at a box that is still waiting, a test lets the
 * key script run dry, and the exception leaves the box as drawn. SetUp must then run again before
 * anything is compared with the pattern.
 */
#include "screen/msgbox.h"

#include <gtest/gtest.h>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "screen/video.h"
#include "screen/window.h"

namespace screen {
namespace {

namespace k = platform::keys;
using platform::ScreenAttr;
using platform::ScreenText;

// Counts by walking the linked stack, so an empty stack gives 0; tests compare the result with the
// depth recorded in SetUp, not with a fixed number.
int ColourDepth() {
  int n = 0;
  for (ColorSet* c = ColorStackTop; c; c = c->next) ++n;
  return n;
}

class MsgBoxTest : public ::testing::Test {
 protected:
  // Tests also call this in mid-run to start afresh after a box was cut off; the recorded screen
  // and depths are then taken anew.
  void SetUp() override {
    platform::HeadlessStart(25);
    kernel::Core = kernel::CoreSettings{};
    kernel::Core.HaltOnError = false;
    WindowVideoSetup();
    MsgBoxStyle = MsgBoxSettings{};
    MsgBoxInit();
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        // Neighbouring columns differ in character and rows in attribute, so a cell restored to
        // the wrong place shows up. Column 52 gives '0' + 12 = 60, the "<" that
        // OneLineCentredAndRestored looks for.
        platform::VideoPoke(CellOffset(r, c), uint8_t('0' + c % 40));
        platform::VideoPoke(CellOffset(r, c) + 1, uint8_t(r));
      }
    original_.assign(platform::VideoMemory(), platform::VideoMemory() + platform::VideoBytes());
    depth_ = WindowStackDepth();
    colours_ = ColourDepth();
  }
  void TearDown() override {
    while (MsgBoxesOpen()) PopMsgBox();
    // A box cut off by a dry script leaves its window and colours behind.
    while (WindowStackTop) PopWindow();
    while (ColorStackTop) PopColors();
    // This also drops an IdleHook whose captures refer to locals of a finished test.
    kernel::Core = kernel::CoreSettings{};
  }
  // Compares characters and attributes alike; the cursor is not covered and has its own test.
  bool Unchanged() const {
    return std::equal(original_.begin(), original_.end(), platform::VideoMemory());
  }
  // Runs a box until the script runs dry; the box stays as drawn.
  void ShowUntilDry(const std::string& msg, const std::string& keys) {
    EXPECT_THROW(MsgBox(msg, keys), platform::ScriptDry);
  }
  std::vector<uint8_t> original_;
  int depth_ = 0, colours_ = 0;
};

TEST_F(MsgBoxTest, OneLineCentredAndRestored) {
  ShowUntilDry("Hi", std::string(1, '\x02'));
  // width 18: text column (76 - 18) div 2 + 3 = 32, frame 30..51, rows 11..13
  EXPECT_EQ(ScreenText(12, 40, 2), "Hi");
  // "Hi" is centred in the 18 columns of the prompt: (18 - 2) / 2 = 8 blanks, then the text at 32
  // + 8 = 40.
  EXPECT_EQ(ScreenText(12, 32, 8), std::string(8, ' '));
  EXPECT_EQ(uint8_t(ScreenText(11, 30, 1)[0]), 0xDA);
  EXPECT_EQ(uint8_t(ScreenText(13, 51, 1)[0]), 0xD9);
  EXPECT_EQ(ScreenText(13, 32, 18), " Press any key... ");
  EXPECT_EQ(ScreenAttr(12, 40), 0x70);
  EXPECT_EQ(ScreenText(12, 52, 1), "<");  // right of the frame untouched
  SetUp();
  platform::HeadlessType("q");
  EXPECT_EQ(MsgBox("Hi", std::string(1, '\x02')), 'Q');
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(WindowStackDepth(), depth_);
  EXPECT_EQ(ColourDepth(), colours_);
}

TEST_F(MsgBoxTest, PressAnyKeyForms) {
  ShowUntilDry("Hi", std::string(1, '\x04'));
  EXPECT_EQ(ScreenText(13, 32, 18), " Press any key... ");
  EXPECT_EQ(ScreenAttr(13, 32), 0x0F);  // frame background + 8 on the frame foreground
  EXPECT_EQ(ScreenAttr(13, 49), 0x0F);
  // The prompt fills columns 32 to 49, so column 50 must already have the plain frame colour
  // again.
  EXPECT_EQ(ScreenAttr(13, 50), 0x70);
  SetUp();
  platform::HeadlessKeys({k::F10});
  // F10 has scan code 68, and 128 + 68 = 196.
  EXPECT_EQ(MsgBox("Hi", std::string(1, '\x03')), 196);
  std::string twoThenKeys = std::string(1, '\x02') + "YN";
  platform::HeadlessType("x");
  EXPECT_EQ(MsgBox("Hi", twoThenKeys), 'X');  // any key closes
  EXPECT_TRUE(Unchanged());
}

TEST_F(MsgBoxTest, KeysClose) {
  platform::HeadlessType("ay");
  EXPECT_EQ(MsgBox("Ok to Save? Y/N ", "YN"), 'Y');
  // Both keys are used up: the "a" was read and ignored, not left waiting for the next reader.
  EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  platform::HeadlessType("n");
  EXPECT_EQ(MsgBox("Ok to Save? Y/N ", "YN"), 'N');
  platform::HeadlessKeys({k::F1});
  EXPECT_EQ(MsgBox("x", ""), 187);  // any key; extended as 128 + scan code
  platform::HeadlessKeys({k::Enter, k::F2});
  // Enter is not among the given keys and is passed over; F2 has scan code 60, so 128 + 60 = 188
  // closes the box.
  EXPECT_EQ(MsgBox("x", std::string(1, char(188))), 188);
  EXPECT_TRUE(Unchanged());
}

TEST_F(MsgBoxTest, OptionWords) {
  EXPECT_EQ(MsgBox("CENTERTEXT", "YN"), 0);  // empty message: nothing shown
  EXPECT_TRUE(Unchanged());
  // No key is queued, so waiting for one would throw ScriptDry instead of returning 0.
  EXPECT_EQ(MsgBox("timeout=0 Wait", ""), 0);  // the deadline has passed
  EXPECT_TRUE(Unchanged());
  platform::HeadlessType("k");
  EXPECT_EQ(MsgBox("TIMEOUT=5 Wait", ""), 'K');
  ShowUntilDry("TIMEOUT=300 Wait", "");
  EXPECT_EQ(ScreenText(12, 38, 6), " Wait ");  // width 4: the word and number taken out
  SetUp();
  ShowUntilDry("CenterText12;1234", "");  // centred lines
  EXPECT_EQ(ScreenText(11, 40, 2), "12");
  EXPECT_EQ(ScreenText(12, 39, 4), "1234");
}

TEST_F(MsgBoxTest, MovedUpAtTheBottom) {
  SetMsgBoxStyle(23, 1, "");
  EXPECT_EQ(MsgBox("1;2;3;4;5", std::string(1, '\0')), 0);
  // Five lines and two borders need 7 rows; from row 23 they would end at 29, so the box moves up
  // to rows 19 to 25. The setting itself keeps its 23, as checked below.
  EXPECT_EQ(MsgBoxTopRow, 19);
  EXPECT_EQ(uint8_t(ScreenText(25, 38, 1)[0]), 0xC0);
  EXPECT_EQ(ScreenText(20, 40, 1), "1");
  EXPECT_EQ(MsgBoxStyle.topRow, 23);
  EXPECT_EQ(MsgBoxesOpen(), 1);
  // The next box removes the open one first: only one stays open.
  EXPECT_EQ(MsgBox("again", std::string(1, '\0')), 0);
  EXPECT_EQ(MsgBoxesOpen(), 1);
  EXPECT_EQ(WindowStackDepth(), depth_ + 1);
  PopMsgBox();
  EXPECT_EQ(MsgBoxesOpen(), 0);
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(ColourDepth(), colours_);
}

TEST_F(MsgBoxTest, ZeroBasedTopRow) {
  kernel::Core.ZeroBased = true;
  SetMsgBoxStyle(4, 2, "T");
  // The row is stored counted from 1, whatever the caller's base, while MsgBoxTopRow below comes
  // back in the caller's own count.
  EXPECT_EQ(MsgBoxStyle.topRow, 5);
  MsgBox("x", std::string(1, '\x01'));
  EXPECT_EQ(MsgBoxTopRow, 4);
  EXPECT_TRUE(kernel::Core.ZeroBased);
  EXPECT_EQ(uint8_t(ScreenText(5, 38, 1)[0]), 0xC9);
}

TEST_F(MsgBoxTest, CursorShapes) {
  SetCursorShape(0x0607);
  MsgBox("open", std::string(1, '\0'));
  EXPECT_EQ(platform::CursorShape(), 0x0607);  // restored at once
  MsgBox("hidden", std::string(1, '\x01'));
  EXPECT_NE(platform::CursorShape(), 0x0607);
  platform::HeadlessType("y");
  // The open box hid the cursor. Removing it first brings back 0x0607, which the new box then
  // saves and restores in its turn.
  MsgBox("replaces it", "Y");
  EXPECT_EQ(platform::CursorShape(), 0x0607);
  MsgBox("hidden", std::string(1, '\x01'));
  PopMsgBox();
  EXPECT_EQ(platform::CursorShape(), 0x0607);
  EXPECT_TRUE(Unchanged());
}

TEST_F(MsgBoxTest, Buttons) {
  const std::string keys = "BUTTONS=Yes  No ";
  // Two steps right over two buttons come back to the first one, which shows that the bar wraps
  // round.
  platform::HeadlessKeys({k::Right, k::Right, k::Enter});
  EXPECT_EQ(MsgBox("Save?", keys), 'Y');
  platform::HeadlessType("n");
  EXPECT_EQ(MsgBox("Save?", keys), 'N');
  platform::HeadlessKeys({k::Esc});
  EXPECT_EQ(MsgBox("Save?", keys), 27);
  EXPECT_TRUE(Unchanged());
  // Bar " Yes   " + " No   " (three-dimensional buttons): 13 wide, text
  // column 34, box rows 9..14, bar on row 12.
  platform::HeadlessKeys({k::Right});
  ShowUntilDry("Save?", keys);
  EXPECT_EQ(ScreenText(12, 34, 5), " Yes ");
  EXPECT_EQ(ScreenAttr(12, 34), 0x70);
  EXPECT_EQ(ScreenText(12, 41, 4), " No ");
  EXPECT_EQ(ScreenAttr(12, 41), 0x0F);
  // Character 220 is a lower half block beside the button and 0xDF an upper half block in the row
  // below, shifted one column right; together they make the shadow.
  EXPECT_EQ(uint8_t(ScreenText(12, 45, 1)[0]), 220);
  EXPECT_EQ(ScreenText(13, 42, 4), "\xDF\xDF\xDF\xDF");
  EXPECT_EQ(ScreenAttr(13, 42), 0x70);    // black on the text background
  EXPECT_EQ(ScreenText(12, 39, 1), " ");  // the old shadow blanked
  EXPECT_EQ(ScreenText(13, 35, 5), "     ");
}

TEST_F(MsgBoxTest, ColourCodes) {
  std::string line = "Name \x01X";
  line += '\0';
  line += "y";
  EXPECT_EQ(MsgBox(line, std::string(1, '\0')), 0);
  // visible "Name Xy": 7 wide, text column 37
  EXPECT_EQ(ScreenText(12, 37, 7), "Name Xy");
  EXPECT_EQ(ScreenAttr(12, 37), 0x70);
  // The X stands at 37 + 5 = 42, as the code before it takes no column. Bright adds 8 to
  // foreground 0, so 0x70 becomes 0x78 until the 0 pops it.
  EXPECT_EQ(ScreenAttr(12, 42), 0x78);
  EXPECT_EQ(ScreenAttr(12, 43), 0x70);
  PopMsgBox();
  // A code never closed ends with its line.
  std::string open = std::string(1, '\0') + "A\x05" + "B;C";
  EXPECT_EQ(MsgBox(open, std::string(1, '\0')), 0);
  EXPECT_EQ(ScreenAttr(11, 40), 0x70);
  EXPECT_EQ(ScreenAttr(11, 41), 0x07);
  EXPECT_EQ(ScreenAttr(12, 40), 0x70);
  PopMsgBox();
  EXPECT_EQ(ColourDepth(), colours_);
}

TEST_F(MsgBoxTest, BoxesLargerThanTheScreenStayOnIt) {
  std::string many;
  for (int i = 0; i < 30; ++i) many += (i ? ";" : "") + std::string(79, 'L');
  std::string bar = "BUTTONS=";
  for (int i = 0; i < 14; ++i) bar += "Button" + std::to_string(i) + " ";
  struct Case {
    // Too many lines, too wide a button bar, then both at once. In the bars "x" is no button's
    // letter, so the Esc queued after it closes them.
    std::string msg, keys;
  } cases[] = {{many, "x"}, {"short", bar}, {many, bar}};
  for (const auto& c : cases) {
    SetUp();
    platform::HeadlessType("x");
    platform::HeadlessKeys({k::Esc});
    MsgBox(c.msg, c.keys);
    EXPECT_TRUE(Unchanged());
    EXPECT_EQ(WindowStackDepth(), depth_);
  }
  // Drawn: the frame cut at the edges, nothing wrapped into other rows.
  SetUp();
  MsgBox(many, std::string(1, '\0'));
  // Row 1 already shows text: the frame's top line falls off the screen, and 24 of the 30 lines
  // fit above the bottom line in row 25.
  EXPECT_EQ(ScreenText(1, 3, 76), std::string(76, 'L'));
  EXPECT_EQ(ScreenText(24, 3, 76), std::string(76, 'L'));
  EXPECT_EQ(uint8_t(ScreenText(25, 3, 1)[0]), 0xC4);
  EXPECT_EQ(uint8_t(ScreenText(25, 80, 1)[0]), 0xD9);
  PopMsgBox();
  EXPECT_TRUE(Unchanged());
}

TEST_F(MsgBoxTest, HelpContextAndZeroBasedWhileWaiting) {
  kernel::Core.ZeroBased = true;
  kernel::Core.HelpContext = 7;
  // The start values differ from the expected ones, so the test fails if the hook never ran.
  int seenHelp = -1;
  bool seenZero = true;
  kernel::Core.IdleHook = [&] {
    seenHelp = kernel::Core.HelpContext;
    seenZero = kernel::Core.ZeroBased;
  };
  platform::HeadlessPause();
  platform::HeadlessType("z");
  EXPECT_EQ(MsgBox("wait", ""), 'Z');
  EXPECT_EQ(seenHelp, 2);
  EXPECT_FALSE(seenZero);
  EXPECT_EQ(kernel::Core.HelpContext, 7);
  EXPECT_TRUE(kernel::Core.ZeroBased);
}

}  // namespace
}  // namespace screen
