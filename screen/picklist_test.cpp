#include "screen/picklist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
using platform::ScreenText;

class PickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::HeadlessStart(25);
    kernel::Core = kernel::CoreSettings{};
    kernel::Core.HaltOnError = false;
    WindowVideoSetup();
    PickWindow = PickWindowSettings{};
    PickerInit();
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        platform::VideoPoke(CellOffset(r, c), uint8_t('0' + c % 40));
        platform::VideoPoke(CellOffset(r, c) + 1, uint8_t(r));
      }
    original_.assign(platform::VideoMemory(), platform::VideoMemory() + platform::VideoBytes());
  }
  void TearDown() override {
    // A list cut off by a dry script leaves its colours behind.
    while (WindowStackTop) PopWindow();
    while (ColorStackTop) PopColors();
    platform::SetMemoryBudget(600 * 1024);
    kernel::Core = kernel::CoreSettings{};
  }
  bool Unchanged() const {
    return std::equal(original_.begin(), original_.end(), platform::VideoMemory());
  }
  // Keys with time between them: a search or End that looks for waiting
  // keys sees none for a while.
  static void Slow(const std::vector<uint16_t>& keys) {
    for (uint16_t key : keys) {
      platform::HeadlessKeys({key});
      for (int i = 0; i < 40; ++i) platform::HeadlessPause();
    }
  }
  static void SlowType(const std::string& text) {
    for (unsigned char c : text) Slow({platform::keys::Char(c)});
  }
  static PickFetchProc Numbered() {
    return [](std::string& text, int32_t n) { text = "Item " + std::to_string(n); };
  }
  static PickFetchProc Words(std::vector<std::string> words) {
    return [words](std::string& text, int32_t n) { text = words[n - 1]; };
  }
  std::vector<uint8_t> original_;
};

TEST_F(PickTest, SetPickWindowConventions) {
  SetPickWindow(30, 20, 11, 5, 1, "");  // corners given the other way round
  EXPECT_EQ(PickWindow.left, 10);
  EXPECT_EQ(PickWindow.top, 4);
  EXPECT_EQ(PickWindow.right, 29);
  EXPECT_EQ(PickWindow.bottom, 19);
  EXPECT_EQ(PickWindow.innerWidth, 18);
  kernel::Core.ZeroBased = true;
  SetPickWindow(2, 70, 40, 90, 1, "A title that is long");  // rows 2..24, columns 70..79
  EXPECT_EQ(PickWindow.top, 2);
  EXPECT_EQ(PickWindow.bottom, 24);
  EXPECT_EQ(PickWindow.left, 70);
  EXPECT_EQ(PickWindow.right, 79);
  EXPECT_EQ(PickWindow.innerWidth, 8);
}

TEST_F(PickTest, ArrowsAndScrolling) {
  SetPickWindow(11, 5, 40, 15, 1, "");  // 9 visible rows, screen rows 6..14
  platform::HeadlessKeys({k::Down});
  EXPECT_THROW(PickList(Numbered(), 1, 3, 1), platform::ScriptDry);
  EXPECT_EQ(ScreenText(6, 12, 6), "Item 1");
  EXPECT_EQ(platform::ScreenAttr(7, 12), 0x70);  // the bar on item 2
  EXPECT_EQ(platform::ScreenAttr(6, 12), 0x07);
  EXPECT_EQ(uint8_t(ScreenText(13, 40, 1)[0]), 0xB3);  // no arrows
  EXPECT_EQ(uint8_t(ScreenText(14, 40, 1)[0]), 0xB3);
  SetUp();
  SetPickWindow(11, 5, 40, 15, 1, "");
  for (int i = 0; i < 9; ++i) platform::HeadlessKeys({k::Down});
  EXPECT_THROW(PickList(Numbered(), 1, 30, 1), platform::ScriptDry);
  EXPECT_EQ(ScreenText(6, 12, 7), "Item 2 ");  // scrolled by one row
  EXPECT_EQ(ScreenText(14, 12, 7), "Item 10");
  EXPECT_EQ(platform::ScreenAttr(14, 12), 0x70);
  EXPECT_EQ(uint8_t(ScreenText(13, 40, 1)[0]), 24);
  EXPECT_EQ(uint8_t(ScreenText(14, 40, 1)[0]), 25);
  SetUp();
  SetPickWindow(11, 5, 40, 15, 1, "");
  platform::HeadlessKeys({k::Down, k::Down, k::PgDn, k::Enter});
  EXPECT_EQ(PickList(Numbered(), 1, 30, 1), 12);
  EXPECT_TRUE(Unchanged());
  Slow({k::End, k::Up, k::Enter});
  EXPECT_EQ(PickList(Numbered(), 1, 30, 5), 29);
  platform::HeadlessKeys({k::Esc});
  EXPECT_EQ(PickList(Numbered(), 1, 30, 5), 0);
  EXPECT_TRUE(Unchanged());
}

TEST_F(PickTest, HomeGoesToTheFirstItem) {
  platform::HeadlessKeys({k::Home, k::Enter});
  EXPECT_EQ(PickList(Numbered(), 20, 5, 12), 5);  // first and last swapped
  platform::HeadlessKeys({k::Up, k::Enter});
  EXPECT_EQ(PickList(Numbered(), 5, 20, 99), 19);  // start limited to the last
}

TEST_F(PickTest, LetterSearch) {
  auto fetch = Words({"Apple", "  banana", "Cherry", "Berry", "Date"});
  struct Case {
    std::string typed;
    int32_t start, result;
  } cases[] = {
      {"b", 3, 4}, {"bb", 3, 2}, {"z", 3, 3}, {"c", 3, 3}, {"a", 5, 1}, {"D", 1, 5},
  };
  for (const auto& c : cases) {
    SlowType(c.typed + "\r");
    EXPECT_EQ(PickList(fetch, 1, 5, c.start), c.result) << c.typed;
  }
  kernel::Core.PickLetterSearch = false;
  SlowType("b\r");
  EXPECT_EQ(PickList(fetch, 1, 5, 3), 3);
}

TEST_F(PickTest, LetterSearchDiscardsWaitingKeys) {
  auto fetch = Words({"Apple", "Plum", "Cherry", "Berry", "Date"});
  platform::HeadlessType("bxy");  // x and y wait while the search runs
  platform::HeadlessPause();
  platform::HeadlessType("\r");
  EXPECT_EQ(PickList(fetch, 1, 5, 1), 2);
  EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
}

TEST_F(PickTest, ZeroBasedRestoredOnEveryWayOut) {
  for (bool zb : {false, true}) {
    kernel::Core.ZeroBased = zb;
    platform::HeadlessKeys({k::Enter});
    EXPECT_EQ(PickList(Numbered(), 1, 3, 2), 2);
    EXPECT_EQ(kernel::Core.ZeroBased, zb);
    // The screen under the list cannot be saved.
    platform::SetMemoryBudget(100);  // counts from nothing used
    EXPECT_EQ(PickList(Numbered(), 1, 3, 2), -3);
    platform::SetMemoryBudget(600 * 1024);
    EXPECT_EQ(kernel::Core.ErrorCode, 217);
    EXPECT_EQ(kernel::Core.ZeroBased, zb);
    // A window without a visible row is refused.
    PickWindow.top = 5;
    PickWindow.bottom = 6;
    EXPECT_EQ(PickList(Numbered(), 1, 3, 2), 0);
    EXPECT_EQ(kernel::Core.ZeroBased, zb);
    PickWindow = PickWindowSettings{};
  }
  EXPECT_TRUE(Unchanged());
}

TEST_F(PickTest, ShadowAtTheRightEdgeStaysOnScreen) {
  SetPickWindow(60, 15, 80, 25, 0x81, "");
  platform::HeadlessKeys({k::Esc});
  EXPECT_EQ(PickList(Numbered(), 1, 30, 1), 0);
  EXPECT_TRUE(Unchanged());
}

// ---- PickFile ------------------------------------------------------------------
class PickFileTest : public PickTest {
 protected:
  std::filesystem::path dir_, old_;
  void SetUp() override {
    PickTest::SetUp();
    old_ = std::filesystem::current_path();
    // A folder of its own, also when other test runs go on at the same time.
    std::string tmpl = (std::filesystem::temp_directory_path() / "fa_pickfile_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::filesystem::create_directories(dir_ / "sub");
    std::filesystem::current_path(dir_);
    // Names in their own case (a DOS create would upper-case a new name).
    for (const char* n : {"alpha.txt", "Beta.TXT", "bravo.txt", "my notes.txt", "c.dat"})
      std::ofstream(dir_ / n) << "x";
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    PickTest::TearDown();
  }
  std::string Pick(const std::string& spec) {
    std::string result = "unset";
    PickFile(result, spec);
    return result;
  }
};

TEST_F(PickFileTest, NamesSortedCaseFoldedAndKeptWhole) {
  platform::HeadlessKeys({k::Enter});
  EXPECT_EQ(Pick("*.TXT"), "alpha.txt");
  SlowType("bb\r");
  EXPECT_EQ(Pick("*.txt"), "bravo.txt");
  Slow({k::End, k::Enter});
  EXPECT_EQ(Pick("  *.txt  "), "my notes.txt");
  platform::HeadlessKeys({k::Esc});
  EXPECT_EQ(Pick("*.txt"), "");
  // "/" and "\" both end the directory part, which is kept as written.
  platform::HeadlessKeys({k::Enter});
  EXPECT_EQ(Pick("./*.TXT"), "./alpha.txt");
  platform::HeadlessKeys({k::Down, k::Enter});
  EXPECT_EQ(Pick(dir_.string() + "\\*.txt"), dir_.string() + "\\Beta.TXT");
}

TEST_F(PickFileTest, ListLayout) {
  platform::HeadlessKeys({k::Down});
  EXPECT_THROW(Pick("*.txt NOEXTENSION"), platform::ScriptDry);
  // Window fitted: 4 items from screen row 12; right column left + 11.
  EXPECT_EQ(ScreenText(12, 12, 6), " alpha");
  EXPECT_EQ(ScreenText(13, 12, 6), " Beta ");
  EXPECT_EQ(ScreenText(15, 12, 10), " my notes ");
  EXPECT_EQ(uint8_t(ScreenText(16, 11, 1)[0]), 0xC0);
  EXPECT_EQ(uint8_t(ScreenText(16, 22, 1)[0]), 0xD9);
}

TEST_F(PickFileTest, Options) {
  // NOEXTENSION lists names without the extension; the chosen file keeps its own.
  platform::HeadlessKeys({k::Down, k::Enter});
  EXPECT_EQ(Pick("*.txt NOEXTENSION"), "Beta.TXT");
  EXPECT_EQ(PickWindow.bottom, 20);  // the window settings are back
  EXPECT_EQ(PickWindow.right, 30);
  // SEED= preselects a name (case-insensitive).
  platform::HeadlessKeys({k::Enter});
  EXPECT_EQ(Pick("*.txt seed=BRAVO.TXT"), "bravo.txt");
  // Directories follow the names, brackets removed from the result.
  Slow({k::End, k::Enter});
  EXPECT_EQ(Pick("*.dat ADDDIRECTORIES"), "sub");
  platform::HeadlessKeys({k::Enter});
  EXPECT_EQ(Pick("* DIRECTORY"), "..");
}

TEST_F(PickFileTest, NoFiles) {
  platform::HeadlessType("a\r");
  EXPECT_THROW(Pick("*.xyz"), platform::ScriptDry);
  EXPECT_EQ(ScreenText(12, 12, 8), "No Files");
  EXPECT_EQ(ScreenText(11, 13, 11), "Press <Esc>");
  SetUp();
  platform::HeadlessKeys({k::Char('a'), k::F1, k::Esc});
  EXPECT_EQ(Pick("*.xyz"), "");
  EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  EXPECT_TRUE(Unchanged());
}

}  // namespace
}  // namespace screen
