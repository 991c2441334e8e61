// The files a day's work writes are the files this engine has always
// written: a table, its copy and two indexes after appends (random and
// ascending keys, with index upkeep), replaced and deleted records, an
// index build, a Pack with its rebuild and a CopyTo, compared byte for byte
// (the date of the last update left out) with the images the engine wrote
// before its reads and writes were made faster, kept here as fingerprints;
// the same with a key maker that names the fields it reads (the build then
// converts only those).
#include <gtest/gtest.h>

#include <cstdio>

#include "db/index.h"
#include "db/table.h"
#include "db/table_testutil.h"

namespace db {
namespace {

class StoredFiles : public testing::TableTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    Index4Init();
    MemoHooks.CopyMemo = [](uint8_t&, int32_t& block) { return block; };
  }
};

// FNV-1a over the file, the date bytes of a table's header as zeros.
uint64_t Fingerprint(const std::string& name, bool table) {
  std::string b = testing::ReadAll(name);
  if (table && b.size() >= 4) b[1] = b[2] = b[3] = 0;
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : b) h = (h ^ c) * 1099511628211ull;
  return h ^ b.size();
}

TEST_P(StoredFiles, ADaysWorkWritesTheFilesItAlwaysWrote) {
  Make("assets", {"ACCOUNT:C:2", "ASSETNO:C:6", "DESCRIPT:C:30", "UNITS:N:10", "BOUGHT:D:8",
                  "PRICE:N:12:2", "NOTES:M:10", "OK:L:1"});
  Open("assets");
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 1000000; };
  auto make = [] {
    std::string a = GetString(Rec(), Off(1), 2), n = GetString(Rec(), Off(2), 6);
    a.resize(2, ' ');
    n.resize(6, ' ');
    return a + n;
  };
  const kernel::KeyMaker key = GetParam() ? kernel::KeyMaker(make, {1, 2}) : kernel::KeyMaker(make);
  auto fill = [&](const std::string& acct, const std::string& no, int i) {
    PutString(Rec(), Off(1), acct, 2);
    PutString(Rec(), Off(2), no, 6);
    PutString(Rec(), Off(3), "Asset " + std::to_string(i), 30);
    PutInt32(Rec(), Off(4), i * 7);
    PutString(Rec(), Off(5), i % 5 ? "03/15/91" : "  /  /  ", 8);
    PutReal(Rec(), Off(6), i * 12.25 - 300);
    PutInt32(Rec(), Off(7), i % 4 ? 0 : i);
    PutBool(Rec(), Off(8), i % 2);
  };
  char no[16];
  for (int i = 1; i <= 1500; ++i) {  // no index yet
    std::snprintf(no, sizeof no, "%06u", unsigned(next()));
    fill(std::to_string(i % 9 + 1), no, i);
    Append();
  }
  for (int32_t r = 5; r <= 1500; r += 50) {
    GO(r);
    DeleteRec();
  }
  CopyTo("plain", nullptr);  // in file order
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  Index_On(key, "assets");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  for (int i = 1501; i <= 2500; ++i) {  // random keys, index upkeep
    std::snprintf(no, sizeof no, "%06u", unsigned(next()));
    fill(std::to_string(i % 9 + 1), no, i);
    Append();
  }
  for (int i = 2501; i <= 3000; ++i) {  // ascending keys, after all others
    std::snprintf(no, sizeof no, "%06d", i);
    fill("ZZ", no, i);
    Append();
  }
  for (int32_t r = 7; r <= 3000; r += 97) {  // changed keys and amounts
    GO(r);
    PutString(Rec(), Off(2), "X" + std::to_string(r), 6);
    PutReal(Rec(), Off(6), r * 0.5);
    Replace();
  }
  for (int32_t r = 3; r <= 3000; r += 31) {
    GO(r);
    DeleteRec();
  }
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  CopyTo("copy", nullptr);  // in key order
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  Pack();
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  for (int i = 3001; i <= 3300; ++i) {  // ascending again, into the rebuilt index
    std::snprintf(no, sizeof no, "%06d", i);
    fill("ZZ", no, i);
    Append();
  }
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  CloseDatabases();
  const struct {
    const char* name;
    bool table;
    uint64_t want;
  } files[] = {{"ASSETS.DBF", true, 0x5e955fa9f0313559ull},
               {"ASSETS.IND", false, 0x8354649dc9cf852full},
               {"COPY.DBF", true, 0x80afceb0eb9ee94bull},
               {"PLAIN.DBF", true, 0xe16ee6cd923aa403ull}};
  for (const auto& f : files)
    EXPECT_EQ(Fingerprint(f.name, f.table), f.want)
        << f.name << std::hex << " 0x" << Fingerprint(f.name, f.table);
}

INSTANTIATE_TEST_SUITE_P(KeyMakers, StoredFiles, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "NamingItsFields" : "ReadingAnyField";
                         });

}  // namespace
}  // namespace db
