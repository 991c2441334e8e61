// The index layer under the real table layer: navigation in key order,
// Append and Replace keeping the file in step, Pack's REINDEX, FIND, close.
#include <gtest/gtest.h>

#include "db/ind_format.h"
#include "db/index.h"
#include "db/table.h"
#include "db/table_testutil.h"

namespace db {
namespace {

class IndexTable : public testing::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    Make("t", {"K:C:4"});
    Open("t");
    Index4Init();
  }
  static std::string Key() {
    std::string k = GetString(Rec(), Off(1), 4);
    k.resize(4, ' ');
    return k;
  }
  static void Add(const std::string& k) {
    PutString(Rec(), Off(1), k, 4);
    Append();
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  }
  static std::vector<int32_t> Order() {
    std::vector<int32_t> v;
    GoTop();
    for (int i = 0; i < 20 && !dEOF(); i++) {
      v.push_back(RecNo());
      SKIP(1);
    }
    return v;
  }
  static void Sound(int32_t count) {
    IndexCheck c = CheckIndexFile("T.IND", false, count);
    EXPECT_TRUE(c.sound) << (c.findings.empty() ? "" : c.findings[0]);
  }
};

TEST_F(IndexTable, KeepsTheTableInKeyOrder) {
  Index_On(Key, "t");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  for (const char* k : {"DDDD", "BBBB", "AAAA", "CCCC"}) Add(k);
  EXPECT_EQ(Order(), (std::vector<int32_t>{3, 2, 4, 1}));
  Sound(4);

  GO(2);
  PutString(Rec(), Off(1), "ZZZZ", 4);
  Replace();
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  GoBottom();
  EXPECT_EQ(RecNo(), 2);
  Sound(4);

  FIND("CC");
  EXPECT_TRUE(Found);
  EXPECT_EQ(RecNo(), 4);
  FIND("X");
  EXPECT_FALSE(Found);
  EXPECT_TRUE(dEOF());

  GO(1);
  DeleteRec();
  Pack();
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  Sound(3);
  EXPECT_EQ(Order(), (std::vector<int32_t>{2, 3, 1}));  // AAAA, CCCC, ZZZZ

  CloseArea();
  EXPECT_TRUE(IndexFileName(1).empty());
  Sound(3);
}

}  // namespace
}  // namespace db
