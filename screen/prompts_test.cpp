/*
 * Runs both prompts against the headless screen with scripted keys and checks the text written,
 * the key delivered and that no key is left over. HelpContext is back at 0 when a prompt returns,
 * so the fixture samples it from the idle hook during the wait.
 */
#include "screen/prompts.h"

#include <gtest/gtest.h>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

namespace screen {
namespace {

namespace k = platform::keys;

class PromptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::HeadlessStart(25);
    kernel::Core = kernel::CoreSettings{};
    platform::GotoXY(5, 3);
    kernel::Core.IdleHook = [this] {
      if (seen_ < 0) seen_ = kernel::Core.HelpContext;  // the first wait
    };
  }
  int seen_ = -1;
};

TEST_F(PromptsTest, ReadKeyPrompt) {
  char key = 'x';
  // The pause comes before the key so that the prompt has to wait; otherwise the hook might not
  // run and seen_ would stay -1.
  platform::HeadlessPause();
  platform::HeadlessKeys({k::F1});
  ReadKeyPrompt("Press a key ", key);
  EXPECT_EQ(key, 0);
  EXPECT_FALSE(kernel::KeyWaiting());  // nothing of F1 is left
  EXPECT_EQ(seen_, 10);
  EXPECT_EQ(kernel::Core.HelpContext, 0);
  EXPECT_EQ(platform::ScreenText(3, 5, 12), "Press a key ");
  platform::HeadlessType("q");
  ReadKeyPrompt("", key);
  EXPECT_EQ(key, 'q');
}

TEST_F(PromptsTest, WaitKeyPromptReadsEverythingWaiting) {
  platform::HeadlessPause();
  // The extended key in the middle shows that reading goes on past both of its halves.
  platform::HeadlessKeys({k::Char('a'), k::F2, k::Char('b')});
  WaitKeyPrompt("");
  EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  EXPECT_FALSE(kernel::KeyWaiting());
  EXPECT_EQ(seen_, 10);
  EXPECT_EQ(kernel::Core.HelpContext, 0);
  EXPECT_EQ(platform::ScreenRowText(3), std::string(80, ' '));  // empty prompt: nothing written
  platform::HeadlessType("z");
  WaitKeyPrompt("More...");
  EXPECT_EQ(platform::ScreenText(3, 5, 7), "More...");
}

}  // namespace
}  // namespace screen
