#include "screen/menu.h"

#include <gtest/gtest.h>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "screen/sqz.h"
#include "screen/video.h"
#include "screen/window.h"
#include "screen_test_screens.h"
#include "tools/screenc/screenc.h"

namespace screen {
namespace {

namespace k = platform::keys;

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::HeadlessStart();
    kernel::Core = kernel::CoreSettings{};
    kernel::Core.HaltOnError = false;
    ScreenModuleInit();
    MenuStart = 1;
    MenuMoveHook = nullptr;
  }
  void TearDown() override { MenuMoveHook = nullptr; }
  // Shows a screen of the test library with the keys scripted.
  static void Run(const char* screen, std::vector<uint16_t> keys) {
    platform::HeadlessKeys(keys);
    PopObjLib(TestScreens, screen);
    EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  }
  static uint8_t At(int row, int col) { return platform::ScreenAttr(row, col); }
  static void Expect(uint16_t choice, char hot, const std::string& text) {
    EXPECT_EQ(MenuChoice, choice);
    EXPECT_EQ(MenuHotKey, hot);
    EXPECT_EQ(MenuChoiceText, text);
  }
};

// ---- vertical menus -----------------------------------------------------------

TEST_F(MenuTest, PeriodsByHotKeyAndByCursor) {
  Run("PERIODS", {k::Char('1')});
  Expect(1, '1', "1");
  EXPECT_EQ(MenuExitKey, '1');
  EXPECT_EQ(MenuStart, 1);
  // The last row's hot key is also 1: it is reached only with the cursor keys.
  Run("PERIODS", {k::Down, k::Down, k::Down, k::Enter});
  Expect(4, '1', "12");
  EXPECT_EQ(MenuExitKey, 13);
  EXPECT_EQ(MenuStart, 4);
}

TEST_F(MenuTest, WrapsAndSkipsRowsWithoutChoice) {
  Run("PERIODS", {k::Up, k::Enter});  // from the first row up to the last
  EXPECT_EQ(MenuChoice, 4);
  Run("PERIODS", {k::Down, k::Enter});  // MenuStart 4: down wraps to the first
  EXPECT_EQ(MenuChoice, 1);
  Run("PERIODS", {k::Down, k::Down, k::Enter});  // the blank row is skipped
  Expect(3, '4', "4");
  Run("PERIODS", {k::Tab, k::ShiftTab, k::Char(' '), k::Enter});
  EXPECT_EQ(MenuChoice, 4);
}

TEST_F(MenuTest, RightAndLeftEndWithTheHighlightedRow) {
  Run("PERIODS", {k::Down, k::Right});
  Expect(2, '2', "2");
  EXPECT_EQ(MenuExitKey, kMenuCtrlD);
  EXPECT_EQ(MenuStart, 2);
  Run("PERIODS", {k::Down, k::Left});
  EXPECT_EQ(MenuChoice, 3);
  EXPECT_EQ(MenuExitKey, kMenuCtrlS);
  EXPECT_EQ(MenuStart, 3);
}

TEST_F(MenuTest, EscClearsTheResults) {
  Run("PERIODS", {k::Char('2')});
  MenuStart = 1;
  Run("PERIODS", {k::Down, k::Esc});
  Expect(0, ' ', "");
  EXPECT_EQ(MenuExitKey, 27);
  EXPECT_EQ(MenuStart, 1);
  // Nothing stays highlighted.
  for (int r = 9; r <= 13; ++r) EXPECT_EQ(At(r, 35), 0x1F);
}

TEST_F(MenuTest, HighlightAndMoveHook) {
  std::vector<int> seen;
  std::vector<uint8_t> attrs, contexts;
  kernel::Core.HelpContext = 7;
  SetMenuMoveHook([&] {
    seen.push_back(MenuChoice);
    int row = MenuChoice <= 2 ? 8 + MenuChoice : 9 + MenuChoice;
    attrs.push_back(At(row, 31));
    attrs.push_back(At(row, 48));
    contexts.push_back(kernel::Core.HelpContext);
  });
  // Start, Down, a hot key no row has, Enter (the choice calls it once more).
  Run("PERIODS", {k::Down, k::Char('x'), k::Enter});
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 2, 2}));
  // No bar colour: the row's own attribute XOR 77h, from column 31 to 48.
  for (uint8_t a : attrs) EXPECT_EQ(a, 0x1F ^ 0x77);
  for (uint8_t c : contexts) EXPECT_EQ(c, 0);
  EXPECT_EQ(kernel::Core.HelpContext, 7);
  // The chosen row stays highlighted; the others are as drawn.
  EXPECT_EQ(At(10, 40), 0x68);
  EXPECT_EQ(At(9, 40), 0x1F);
  EXPECT_EQ(At(10, 30), 0x1F);  // the frame is outside the menu rectangle
}

TEST_F(MenuTest, HotKeysFromHighlightedLetters) {
  struct {
    char key;
    uint16_t choice;
    char hot;
    const char* text;
  } cases[] = {
      {'d', 1, 'D', "ADD"},    // one highlighted letter inside a word
      {'e', 2, 'E', "EDIT"},   // one colour: the first letter
      {'p', 3, 'P', "PRINT"},  // second word in another colour: the first letter
      {'f', 4, 'F', "FIXED"},  // two highlighted letters: the first letter
      {'q', 5, 'Q', "QUIT"},   // the first letter highlighted itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    MenuStart = 1;
    Run("HOTKEYS", {k::Char(uint8_t(c.key))});
    Expect(c.choice, c.hot, c.text);
    // The screen's bar colour marks the chosen row.
    EXPECT_EQ(At(2 + c.choice, 5), 0x4E);
    EXPECT_EQ(At(2 + c.choice, 22), 0x4E);
  }
  MenuStart = 1;
  Run("HOTKEYS", {k::Char('a'), k::Char('x'), k::Esc});  // A and X are no hot keys here
  EXPECT_EQ(MenuChoice, 0);
}

TEST_F(MenuTest, ExtraKeysReachTheKeyHook) {
  MenuExtraKeys = "\x3B";  // F1
  int calls = 0;
  MenuKeyHook = [&] {
    ++calls;
    MenuEndRequest = true;
  };
  Run("PERIODS", {k::Down, k::F1});
  MenuKeyHook = nullptr;
  MenuExtraKeys.clear();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(MenuChoice, 2);
  EXPECT_EQ(MenuExitKey, 0x3B);
  EXPECT_EQ(MenuStart, 2);
}

TEST_F(MenuTest, MenuStartBeyondTheRows) {
  screenc::SourceScreen s;
  std::string error;
  ASSERT_TRUE(
      screenc::ParseScreen("screen TWO\nrect 10 10 12 20\nmenu 10 10 12 20\n"
                           "palette a=1F\ndefault a\ntext\n"
                           "| one       |\n|           |\n| two       |\nend\n",
                           "t", &s, &error))
      << error;
  std::vector<uint8_t> img = screenc::EncodeSqz(s);
  MenuStart = 3;
  platform::HeadlessKeys({k::Enter});
  DisplaySqz(img.data(), img.size());
  Expect(2, 'T', "TWO");
}

TEST_F(MenuTest, NoChoicesIsError254) {
  // Built by hand: the compiler refuses such a menu.
  std::vector<uint8_t> img = {'S',  3,    5,    5,    6,    6,    0,    0,    0x29, 0, 0, 1,
                              0x02, 0xFF, 0x20, 0x1E, 0x02, 0xFF, 0x20, 0x1E, 5,    5, 6, 6};
  MenuChoice = 9;
  DisplaySqz(img.data(), img.size());
  EXPECT_EQ(kernel::Core.ErrorCode, 254);
  EXPECT_EQ(kernel::Core.ErrorMsg, "ERROR: No menu choices found.");
  EXPECT_EQ(MenuChoice, 0);
  std::vector<uint8_t> bar = {'S', 3, 5,    5,    5,    6,    0, 0, 0x29, 0,
                              0,   1, 0x02, 0xFF, 0x20, 0x1E, 5, 5, 5,    6};
  MenuChoice = 9;
  kernel::Core.ErrorCode = 0;
  DisplaySqz(bar.data(), bar.size());
  EXPECT_EQ(kernel::Core.ErrorCode, 254);
  EXPECT_EQ(MenuChoice, 9);  // a bar menu leaves the results as they were
}

// ---- bar menus ------------------------------------------------------------------

TEST_F(MenuTest, BarMenuMovesAndChooses) {
  Run("BARMENU", {k::Right, k::Right, k::Enter});
  Expect(3, 'E', "DELETE");
  EXPECT_EQ(MenuExitKey, 13);
  EXPECT_EQ(MenuStart, 3);
  Run("BARMENU", {k::Char('h')});
  Expect(2, 'H', "CHANGE");
  EXPECT_EQ(MenuExitKey, 'H');
  MenuStart = 1;
  Run("BARMENU", {k::Left, k::Enter});  // wraps from the first to the last
  Expect(4, 'Q', "QUIT");
  Run("BARMENU", {k::Tab, k::Enter});  // wraps from the last to the first
  Expect(1, 'A', "ADD");
}

TEST_F(MenuTest, BarMenuEndKeysKeepMenuStart) {
  struct {
    uint16_t key;
    uint8_t code;
  } cases[] = {{k::End, kMenuCtrlZ},  {k::Home, kMenuCtrlA}, {k::PgUp, kMenuCtrlR},
               {k::PgDn, kMenuCtrlC}, {k::Up, kMenuCtrlE},   {k::Down, kMenuCtrlX}};
  for (const auto& c : cases) {
    MenuStart = 2;
    Run("BARMENU", {k::Right, c.key});
    Expect(3, 'E', "DELETE");
    EXPECT_EQ(MenuExitKey, c.code);
    EXPECT_EQ(MenuStart, 2);
  }
}

TEST_F(MenuTest, BarHighlightHasAMarginAndStays) {
  std::vector<uint8_t> lit;
  MenuStart = 2;
  SetMenuMoveHook([&] {
    for (int c = 46; c <= 55; ++c) lit.push_back(At(1, c));
  });
  Run("BARMENU", {k::Enter});
  // "Change" is columns 48-53: the highlight covers 47-54, in the attribute
  // of the cell after its first cell (70h) XOR 77h.
  // Called on the start item, after the key, and once more for the choice.
  ASSERT_EQ(lit.size(), 30u);
  EXPECT_EQ(lit[0], 0x70);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(lit[size_t(i)], 0x07) << i;
  EXPECT_EQ(lit[9], 0x70);
  EXPECT_EQ(At(1, 50), 0x07);  // the chosen item stays highlighted
  Run("BARMENU", {k::Esc});
  EXPECT_EQ(At(1, 50), 0x70);
  EXPECT_EQ(At(1, 49), 0x74);
}

}  // namespace
}  // namespace screen
