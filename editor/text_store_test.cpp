// The line store: block sizes, the heap budget, LowMemory.
#include "editor/text_store.h"

#include <gtest/gtest.h>

#include "platform/dos.h"

namespace {

TEST(TextStore, LinesTakeSixteenByteSteps) {
  EXPECT_EQ(editor::LineBlockSize(0), 16u);
  EXPECT_EQ(editor::LineBlockSize(15), 16u);
  EXPECT_EQ(editor::LineBlockSize(16), 32u);
  // The longest line still fits: (254 + 16) / 16 = 16 steps, 256 bytes.
  EXPECT_EQ(editor::LineBlockSize(254), 256u);
}

TEST(TextStore, StoreAndFreeCountAgainstTheBudget) {
  platform::SetMemoryBudget(20000);
  editor::MaxLines = 100;
  ASSERT_TRUE(editor::AllocLineTable());
  // Measured after the table is allocated, so the differences below come from the lines alone.
  uint32_t free0 = platform::MemAvail();
  editor::StoreLine(std::string(16, 'a'), 3);
  EXPECT_EQ(platform::MemAvail(), free0 - 32);
  EXPECT_EQ(editor::LineText(3), std::string(16, 'a'));
  EXPECT_EQ(editor::LineText(4), "");
  EXPECT_EQ(editor::LineText(0), "");
  EXPECT_EQ(editor::LineText(101), "");
  // Set by hand so that a change made by freeing the empty slot would show.
  editor::LowMemory = true;
  editor::FreeLine(4);  // an empty slot: nothing changes, not even LowMemory
  EXPECT_TRUE(editor::LowMemory);
  editor::FreeLine(3);
  EXPECT_FALSE(editor::LowMemory);
  EXPECT_EQ(platform::MemAvail(), free0);
  // 1000 bytes or less free: nothing is stored.
  editor::FreeAllLines(true);
  // The table of 100 slots takes 400 bytes and leaves exactly 1000, the edge at which StoreLine
  // still refuses.
  platform::SetMemoryBudget(400 + 1000);
  ASSERT_TRUE(editor::AllocLineTable());
  ASSERT_EQ(platform::MemAvail(), 1000u);
  editor::StoreLine("x", 1);
  EXPECT_TRUE(editor::LowMemory);
  EXPECT_EQ(editor::LineText(1), "");
  editor::FreeAllLines(true);
  EXPECT_FALSE(editor::LineTableReady);
  // The budget and MaxLines outlive the test, so both are set again for whatever runs next.
  platform::SetMemoryBudget(614400);
  editor::MaxLines = editor::kDefaultMaxLines;
}

TEST(TextStore, PadRight) {
  std::string s = "ab";
  editor::PadRight(s, 5);
  EXPECT_EQ(s, "ab   ");
  // A width outside 1 to 255 is ignored, not cut to 255.
  editor::PadRight(s, 300);
  EXPECT_EQ(s, "ab   ");
}

}  // namespace
