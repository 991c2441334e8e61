// The index layer under the real table layer: navigation in key order,
// Append and Replace keeping the file in step, Pack's REINDEX, FIND, close.
#include <gtest/gtest.h>

#include "db/ind_format.h"
#include "db/index.h"
#include "db/table.h"
#include "db/table_testutil.h"
#include "platform/dos.h"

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
  // A new table t whose one record holds AAAA, indexed, closed; returns the
  // table file as it then stands, and opens it again with its index.
  static std::string ReopenWithOneKey() {
    CloseArea();
    Make("t", {"K:C:4"});
    Open("t");
    Index_On(Key, "t");
    Add("AAAA");
    CloseArea();
    std::string closed = testing::ReadAll("T.DBF");
    Open("t");
    Set_Index_To(Key, "t", 1);
    EXPECT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    return closed;
  }
  // The index's next write fails as on a full disk.
  static void FailTheNextIndexWrite() {
    platform::FileFault full;
    full.nth = 1;
    full.ops = "write";
    full.name = "T.IND";
    platform::SetFileFault(full);
  }
  static void Sound(int32_t count) {
    WriteIndexChanges();
    IndexCheck c = CheckIndexFile("T.IND", false, count);
    EXPECT_TRUE(c.sound) << (c.findings.empty() ? "" : c.findings[0]);
  }
};

// An Append or a Replace makes the record's key once, and the key it keeps
// for the next Replace is still the record's own.
TEST_F(IndexTable, AChangeMakesTheKeyOnce) {
  int made = 0;
  Index_On([&made] { return ++made, Key(); }, "t");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  for (const char* k : {"DDDD", "BBBB"}) {
    made = 0;
    Add(k);
    EXPECT_EQ(made, 1) << "append of " << k;
  }
  made = 0;
  PutString(Rec(), Off(1), "AAAA", 4);
  Replace();
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(made, 1) << "replace";
  PutString(Rec(), Off(1), "EEEE", 4);
  Replace();  // finds the key the last change kept
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2}));
  Sound(2);
}

// An index file another tool named in lower case is found and named as it
// is on the disk; opening it again in another order is still refused.
TEST_F(IndexTable, IndexNamesAreShownAsOnTheDisk) {
  Index_On(Key, "t");
  CloseIndexes(1);
  std::filesystem::rename(dir_ + "/T.IND", dir_ + "/t.ind");
  Set_Index_To(Key, "T", 1);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(IndexFileName(1), platform::CurrentDir() + "/t.ind");
  MakeIndex(Key, "T.IND");
  EXPECT_EQ(kernel::Core.ErrorCode, 214);
  EXPECT_EQ(kernel::Core.ErrorMsg, platform::CurrentDir() + "/t.ind  [MakeIndex/INDEX_ON]");
}

// A blank in a folder that exists belongs to the index's name: an option
// word in the folder's name is no option; one after the name is.
TEST_F(IndexTable, FolderNamesWithBlanksAndOptionWords) {
  const std::string folder = dir_ + "/keys soundex";
  std::filesystem::create_directories(folder);
  for (bool soundex : {false, true}) {
    SCOPED_TRACE(soundex);
    Index_On(Key, folder + "/t" + (soundex ? " soundex" : ""));
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    EXPECT_EQ(IndexFileName(1), folder + "/T.IND");
    EXPECT_EQ(kernel::Hooks.IndexSoundex(1), soundex);
    CloseIndexes(1);
  }
}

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

// An append refused because the index file could not be marked as being
// changed (a full disk) leaves the mark to be written by the next change,
// before any node of it is held back.
TEST_F(IndexTable, AMarkNotWrittenIsWrittenByTheNextChange) {
  ReopenWithOneKey();
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  FailTheNextIndexWrite();
  PutString(Rec(), Off(1), "BBBB", 4);
  Append();
  platform::ClearFileFault();
  EXPECT_EQ(kernel::Core.ErrorCode, 101);
  EXPECT_EQ(RecCount(), 1);
  EXPECT_FALSE(IndexLeftUnfinished("T.IND"));
  Add("CCCC");
  EXPECT_TRUE(IndexLeftUnfinished("T.IND"));
  CloseArea();
  EXPECT_FALSE(IndexLeftUnfinished("T.IND"));
  Sound(2);
}

// An Append or a Replace refused before its write (the index could not be
// marked as being changed) leaves the record it would have stored in the
// buffer; the next one stores what the typed record then holds, the value
// of the record read before among them.
TEST_F(IndexTable, AWriteAfterARefusedOneStoresTheTypedRecord) {
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "Replace" : "Append");
    ReopenWithOneKey();
    GoTop();
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    FailTheNextIndexWrite();
    PutString(Rec(), Off(1), "BBBB", 4);
    replace ? Replace() : Append();
    platform::ClearFileFault();
    ASSERT_EQ(kernel::Core.ErrorCode, 101);
    PutString(Rec(), Off(1), "AAAA", 4);
    replace ? Replace() : Append();
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    EXPECT_EQ(RecCount(), replace ? 1 : 2);
    EXPECT_EQ(Peek(1, RecCount()), "AAAA");
    EXPECT_EQ(Key(), "AAAA");
    CloseArea();
    Open("t");
  }
}

// An append whose table write or mark fails is not stored: the table is as
// it was. An index that a begun change has not reached (the failed append,
// whose keys never came) keeps its mark when it is closed, so that the next
// start rebuilds it; so does one whose mark could not be committed to the
// disk before the change.
TEST_F(IndexTable, AChangeTheIndexDidNotGetLeavesItMarked) {
  const struct {
    const char* failing;
    const char* ops;
    const char* name;
    uint64_t nth;
    bool thenAppend;  // a later append succeeds
  } cases[] = {
      {"the table's header after the record", "write", "T.DBF", 2, false},
      {"the record", "write", "T.DBF", 1, true},
      {"the mark's commit", "commit", "T.IND", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    const std::string before = ReopenWithOneKey();
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    platform::FileFault fault;
    fault.nth = c.nth;
    fault.ops = c.ops;
    fault.name = c.name;
    platform::SetFileFault(fault);
    PutString(Rec(), Off(1), "BBBB", 4);
    Append();
    platform::ClearFileFault();
    EXPECT_EQ(kernel::Core.ErrorCode, 101);
    EXPECT_EQ(RecCount(), 1);
    EXPECT_EQ(testing::ReadAll("T.DBF").substr(8), before.substr(8));  // the date may differ
    if (c.thenAppend) Add("CCCC");
    CloseArea();
    EXPECT_TRUE(IndexLeftUnfinished("T.IND"));
    Open("t");
  }
}

// Another tool appends "PEER" behind the open table, as python3-dbf does:
// the record and the end mark, then the count in the header. The engine's
// next append or stamp takes it in; an index that lacks its key keeps its
// mark at close, so that the next start rebuilds it, unless a pack has
// rebuilt it already.
TEST_F(IndexTable, RecordsAnotherToolAppendedAreTakenIn) {
  const struct {
    const char* change;
    std::vector<std::string> want;  // the stored keys afterwards, in file order
    bool leftMarked;
  } cases[] = {
      {"append", {"AAAA", "BBBB", "PEER", "CCCC"}, true},
      {"replace", {"XXXX", "BBBB", "PEER"}, true},
      {"delete and pack", {"BBBB", "PEER"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    CloseArea();
    Make("t", {"K:C:4"});
    Open("t");
    Index_On(Key, "t");
    Add("AAAA");
    Add("BBBB");
    std::string img = testing::ReadAll("T.DBF");
    img.erase(img.size() - 1);  // the end mark
    img += " PEER\x1a";
    img[4] = 3;
    testing::WriteAll("T.DBF", img);
    GO(1);
    const std::string change = c.change;
    if (change == "append") {
      Add("CCCC");
    } else if (change == "replace") {
      PutString(Rec(), Off(1), "XXXX", 4);
      Replace();
    } else {
      DeleteRec();
      Pack();
    }
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    CloseArea();
    const std::string after = testing::ReadAll("T.DBF");
    const int32_t count = int32_t(c.want.size());
    EXPECT_EQ(HeaderLong(reinterpret_cast<const uint8_t*>(after.data()) + 4), count);
    std::string records;
    for (const std::string& k : c.want) records += " " + k;
    EXPECT_EQ(after.substr(65), records + "\x1a");
    EXPECT_EQ(IndexLeftUnfinished("T.IND"), c.leftMarked);
    if (!c.leftMarked) Sound(count);
    Open("t");
  }
}

// Appends in ascending order (with equal keys, after a deletion and a
// Replace) give the same index file whether each insertion goes straight to
// the node of the last key or walks from node 1, as after every reopening.
TEST_F(IndexTable, AscendingAppendsWriteTheFileTheWalkWrites) {
  const std::vector<std::string> keys = {"A000", "A001", "A001", "A002", "A003", "0000",
                                         "A004", "A004", "A005", "A006", "A007"};
  std::vector<int32_t> ends;  // where GoBottom and a FIND past the end leave each
  auto write = [&](const std::string& name, bool reopen) {
    CloseArea();
    Make(name, {"K:C:4"});
    Open(name);
    Index_On(Key, name);
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    for (size_t i = 0; i < keys.size(); i++) {
      if (reopen) Set_Index_To(Key, name, 1);
      Add(keys[i]);
      if (i == 6) {  // the last key changed, then more after it
        GO(5);
        PutString(Rec(), Off(1), "A009", 4);
        Replace();
        ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
      }
    }
    if (reopen) Set_Index_To(Key, name, 1);
    GoBottom();
    ends.push_back(RecNo());
    SKIP(-1);
    ends.push_back(RecNo());
    FIND("B");
    ends.push_back(Found + 2 * dEOF());
    SKIP(-1);
    ends.push_back(RecNo());
    CloseArea();
    IndexCheck c = CheckIndexFile(name + ".IND", false, int64_t(keys.size()));
    EXPECT_TRUE(c.sound) << (c.findings.empty() ? "" : c.findings[0]);
  };
  write("straight", false);
  write("walked", true);
  EXPECT_EQ(testing::ReadAll("STRAIGHT.IND"), testing::ReadAll("WALKED.IND"));
  EXPECT_EQ(testing::ReadAll("STRAIGHT.DBF"), testing::ReadAll("WALKED.DBF"));
  EXPECT_EQ(ends, (std::vector<int32_t>{5, 11, 2, 5, 5, 11, 2, 5}));
}

// Damaged links in a tree: a node that is its own child (node 1, or the node
// of the first key) and a cycle through equal keys. Every step and every
// walk in key order ends, with error 222, never looping, and never in a move
// that looks complete: the error stays reported. Damage met after the open
// marks the file, so that the next start rebuilds it, and every later use of
// the order ends with the same error.
class DamagedTree : public IndexTable {
 protected:
  void Build(const std::vector<std::string>& keys) {
    for (const auto& k : keys) Add(k);
    Index_On(Key, "t");
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    CloseIndexes(1);
  }
  static int32_t At(const std::string& f, size_t at) {
    return int32_t(uint8_t(f[at]) | uint8_t(f[at + 1]) << 8 | uint8_t(f[at + 2]) << 16 |
                   uint8_t(f[at + 3]) << 24);
  }
  // Sets a link field (offset in the node record) of node n to v; n 0: the
  // node of the first key, v 0: the node itself.
  static void Link(int32_t n, int offset, int32_t v) {
    std::string f = testing::ReadAll("T.IND");
    const size_t N = 4 + 21;
    if (n == 0)
      for (n = 1; size_t(n + 1) * N <= f.size() && At(f, n * N) != At(f, 2);) ++n;
    if (v == 0) v = n;
    for (int i = 0; i < 4; i++) f[n * N + offset + i] = char(uint32_t(v) >> (8 * i));
    testing::WriteAll("T.IND", f);
  }
  // Steps in key order from the top (forward) or the bottom (back) until
  // the end, an error, or far more steps than records; the records visited.
  static int Walk(bool forward) {
    kernel::Core.ErrorCode = 0;
    forward ? GoTop() : GoBottom();
    int seen = 0;
    while (kernel::Core.ErrorCode == 0 && !(forward ? dEOF() : dBOF()) && seen <= 50) {
      ++seen;
      SKIP(forward ? 1 : -1);
    }
    return seen;
  }
};

TEST_F(DamagedTree, LinkCyclesEndEveryWalkWith222) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    int32_t node;
    int offset;  // 8 right child, 12 left child
    int32_t to;
    bool forward, back;  // the walks that meet the damage
  };
  const std::vector<std::string> distinct = {"MMMM", "DDDD", "TTTT", "BBBB",
                                             "FFFF", "RRRR", "WWWW"};
  const std::vector<std::string> equal(7, "AAAA");
  for (const Case& c :
       {Case{"right child is itself", distinct, 1, 8, 1, true, false},
        Case{"left child is itself", distinct, 1, 12, 1, false, true},
        Case{"equal keys in a ring", equal, 4, 8, 2, true, false},
        Case{"first key's node its own right child", distinct, 0, 8, 0, true, false}}) {
    SCOPED_TRACE(c.what);
    TableTest::TearDown();
    TableTest::SetUp();
    Make("t", {"K:C:4"});
    Open("t");
    Index4Init();
    Build(c.keys);
    Link(c.node, c.offset, c.to);
    kernel::Core.ErrorCode = 0;
    Set_Index_To(Key, "t", 1);
    if (kernel::Core.ErrorCode != 0) {
      EXPECT_EQ(kernel::Core.ErrorCode, 222) << kernel::Core.ErrorMsg;
      continue;
    }
    for (bool forward : {true, false}) {
      int seen = Walk(forward);
      EXPECT_LE(seen, 7) << "more records than the index holds";
      if (forward ? c.forward : c.back) {
        EXPECT_EQ(kernel::Core.ErrorCode, 222) << kernel::Core.ErrorMsg;
      }
    }
    for (const char* key : {"A", "Z", "MMMM", "WW"}) {
      kernel::Core.ErrorCode = 0;
      FIND(key);
      EXPECT_TRUE(kernel::Core.ErrorCode == 0 || kernel::Core.ErrorCode == 222)
          << kernel::Core.ErrorMsg;
    }
    GoTop();
    EXPECT_EQ(kernel::Core.ErrorCode, 222) << "the damage found is not forgotten";
    EXPECT_NE(kernel::Core.ErrorMsg.find("Please rerun program: T.IND will be rebuilt."),
              std::string::npos)
        << kernel::Core.ErrorMsg;
    EXPECT_TRUE(dEOF());
    CloseIndexes(1);
    EXPECT_TRUE(IndexLeftUnfinished("T.IND"));
  }
}

// A key another program changed in the table behind the index's back: the
// look-up that finds the record checks that it holds the key it was found
// by, and ends with 222, the file marked to be rebuilt.
TEST_F(IndexTable, ALookUpChecksTheRecordHoldsItsKey) {
  for (const char* k : {"AAAA", "BBBB", "CCCC"}) Add(k);
  Index_On(Key, "t");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  CloseArea();
  std::string f = testing::ReadAll("T.DBF");
  const size_t header = uint8_t(f[8]) | uint8_t(f[9]) << 8;
  f.replace(header + 5 + 1, 4, "ZZZZ");  // record 2, after its deleted flag
  testing::WriteAll("T.DBF", f);
  Open("t");
  Set_Index_To(Key, "t", 1);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  FIND("AA");
  EXPECT_TRUE(Found);
  FIND("BB");
  EXPECT_EQ(kernel::Core.ErrorCode, 222);
  EXPECT_NE(kernel::Core.ErrorMsg.find("Record 2 does not hold the key the index gives it"),
            std::string::npos)
      << kernel::Core.ErrorMsg;
  CloseIndexes(1);
  EXPECT_TRUE(IndexLeftUnfinished("T.IND"));
}

}  // namespace
}  // namespace db
