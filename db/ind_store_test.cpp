// Node changes held back while a file carries the in-use mark: the file
// they leave, when they go out, and a write of them that fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

#include "db/ind_testutil.h"
#include "db/index.h"
#include "platform/runtime.h"

namespace db {
namespace {

namespace fs = std::filesystem;
using testing::TempDirTest;

class HeldChanges : public TempDirTest {
 protected:
  std::mt19937 rng{5};
  std::string ShortKey() {  // many equal keys
    std::string k(3, ' ');
    for (char& ch : k) ch = "ABCDE"[rng() % 5];
    return k;
  }
  std::string LongKey() {  // 121-byte nodes
    std::string k(100, ' ');
    for (int i = 0; i < 8; i++) k[i] = char('A' + rng() % 26);
    return k;
  }
  static uint64_t Size() { return fs::file_size(platform::ResolveName("T.IND")); }
  void ExpectKeysOfTable() {
    IndexCheck c = CheckIndexFile("T.IND", true, table.Count());
    ASSERT_TRUE(c.sound) << c.findings[0];
    EXPECT_EQ(c.keys.size(), size_t(table.Count()));
  }
};

// The same appends and replaces (equal keys, deletions, freed nodes taken
// again), once written at once and once held: the closed files are the
// same bytes, and the held run wrote nothing but the mark meanwhile.
TEST_F(HeldChanges, LeaveTheFileAsWritesAtOnceWould) {
  table.keyLength = 3;
  std::vector<uint8_t> files[2];
  uint64_t writes[2] = {};
  for (bool marks : {false, true}) {
    rng.seed(5);
    table.keys.clear();
    table.deleted.clear();
    table.rec = 1;
    table.marks = marks;
    const std::string name = marks ? "H" : "W";
    Index_On(table.Maker(), name);
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    platform::FileFault count;
    count.nth = UINT64_MAX;
    count.ops = "write";
    count.name = name + ".IND";
    platform::SetFileFault(count);
    for (int i = 0; i < 3000; i++) {
      if (i % 3 == 2) {
        table.Go(1 + int32_t(rng() % table.Count()));
        table.Replace(ShortKey());
      } else {
        table.Append(ShortKey());
      }
    }
    writes[marks] = platform::FileFaultCalls();
    platform::ClearFileFault();
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    CloseIndexes(1);
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    files[marks] = Bytes(name + ".IND");
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_GT(writes[0], 3000u);
  EXPECT_EQ(writes[1], 1u);  // the mark
}

// Keys that come after the last key go in beside it while the nodes are
// held: runs in key order past the node cache of order 1, equal keys, a run
// broken by a lower key or by a move of the position, waits that write the
// held nodes out, freed nodes, and a descending second order. Each case once written at once and
// once held: the same files, and the same position after the last append.
TEST_F(HeldChanges, KeysAfterTheLastKeyGoInAsTheWalkWouldPutThem) {
  auto number = [](int i) {
    char k[16];
    std::snprintf(k, sizeof k, "%04d", i);
    return std::string(k);
  };
  struct Case {
    const char* name;
    std::function<void(testing::FakeTable&)> steps;
  };
  const Case cases[] = {
      {"a run past the node cache",
       [&](testing::FakeTable& t) {
         for (int i = 0; i < 600; i++) t.Append(number(i));
       }},
      {"equal keys",
       [&](testing::FakeTable& t) {
         for (int i = 0; i < 400; i++) t.Append("0007");
       }},
      {"a run broken by a lower key",
       [&](testing::FakeTable& t) {
         for (int i = 300; i < 600; i++) t.Append(number(i));
         t.Append(number(5));
         for (int i = 600; i < 900; i++) t.Append(number(i));
       }},
      {"a run after the position moved",
       [&](testing::FakeTable& t) {
         for (int i = 0; i < 400; i++) t.Append(number(i));
         t.Go(3);
         for (int i = 400; i < 500; i++) t.Append(number(i));
       }},
      {"a run across waits",
       [&](testing::FakeTable& t) {
         for (int i = 0; i < 700; i++) {
           t.Append(number(i));
           if (i % 100 == 50) platform::BeforeWait();
         }
       }},
      {"a run after freed nodes",
       [&](testing::FakeTable& t) {
         for (int i = 0; i < 400; i++) t.Append(number(2 * i));
         for (int r : {390, 5, 397}) {
           t.Go(r);
           t.Replace(number(2 * r + 1));
           t.Append(number(1000 + r));
         }
         for (int i = 1400; i < 1700; i++) t.Append(number(i));
       }},
  };
  auto reversed = [this] {
    return KeyMaker([this] {
      std::string k = table.CurrentKey();
      return std::string(k.rbegin(), k.rend());
    });
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    std::vector<uint8_t> files[2][2];
    std::vector<int32_t> steps[2];
    for (bool marks : {false, true}) {
      table.keys.clear();
      table.deleted.clear();
      table.keyLength = 4;
      table.rec = 1;
      table.marks = false;
      Index_On(table.Maker(), "A");
      MakeIndex(reversed(), "B DESCENDING");
      Set_Index_To(reversed(), "B DESCENDING", 2);
      ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
      table.marks = marks;
      each.steps(table);
      ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
      // From the node the last append left current.
      steps[marks] = {kernel::Hooks.SkipPrevHook(), kernel::Hooks.SkipPrevHook(),
                      kernel::Hooks.SkipNextHook(), kernel::Hooks.SkipNextHook()};
      CloseIndexes(1);
      ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
      files[marks][0] = Bytes("A.IND");
      files[marks][1] = Bytes("B.IND");
      IndexCheck c = CheckIndexFile("A.IND", false, table.Count());
      EXPECT_TRUE(c.sound) << c.findings[0];
    }
    EXPECT_EQ(files[0][0], files[1][0]);
    EXPECT_EQ(files[0][1], files[1][1]);
    EXPECT_EQ(steps[0], steps[1]);
  }
}

// Held changes reach the file before the program waits, and without a wait
// once an order holds 4 MB of them; the file is sound each time.
TEST_F(HeldChanges, GoOutBeforeAWaitAndAtTheirBound) {
  table.keyLength = 100;
  table.marks = true;
  table.Append(LongKey());
  table.rec = 1;
  Index_On(table.Maker(), "t");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  const uint64_t start = Size();
  for (int i = 0; i < 100; i++) table.Append(LongKey());
  EXPECT_EQ(Size(), start);
  platform::BeforeWait();  // as every wait for a key or for time does
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(Size(), start + 100 * 121);
  ExpectKeysOfTable();

  const uint64_t before = Size();
  const int bound = 4 * 1024 * 1024 / 121 + 1;
  for (int i = 0; i < bound; i++) table.Append(LongKey());
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_GE(Size(), before + uint64_t(bound - 1000) * 121);
  WriteIndexChanges();
  ExpectKeysOfTable();
  CloseIndexes(1);
  IndexCheck c = CheckIndexFile("T.IND", false, table.Count());
  EXPECT_TRUE(c.sound) << c.findings[0];
}

// A write of held changes that fails before a wait (a full disk) is
// reported, and the order is rebuilt from the table and stays open.
TEST_F(HeldChanges, AFailedWriteIsReportedAndTheOrderRebuilt) {
  table.keyLength = 3;
  table.marks = true;
  table.rec = 1;
  Index_On(table.Maker(), "t");
  for (int i = 0; i < 50; i++) table.Append(ShortKey());
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  platform::FileFault full;
  full.nth = 1;
  full.ops = "write";
  full.name = "T.IND";
  platform::SetFileFault(full);
  platform::BeforeWait();
  platform::ClearFileFault();
  EXPECT_EQ(kernel::Core.ErrorCode, 101);
  EXPECT_NE(kernel::Core.ErrorMsg.find("Error writing index file"), std::string::npos)
      << kernel::Core.ErrorMsg;
  EXPECT_FALSE(IndexFileName(1).empty());
  ExpectKeysOfTable();
  kernel::Core.ErrorCode = 0;
  table.Append(ShortKey());
  CloseIndexes(1);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  ExpectKeysOfTable();
}

}  // namespace
}  // namespace db
