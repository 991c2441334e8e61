// Byte-level fixtures of small index files, keys and search, and the open
// checks of the index layer, over a stand-in table.
#include "db/index.h"

#include <gtest/gtest.h>

#include "db/ind_internal.h"
#include "db/ind_testutil.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"

namespace db {
namespace {

using testing::TempDirTest;

// The expected file, encoded here independently of the layer's encoder.
struct Image {
  // Key length in bytes. The header and each node take 21 + L bytes, so node n starts at byte n *
  // (21 + L).
  int L;
  std::vector<uint8_t> b;
  explicit Image(int keyLength) : L(keyLength) {}
  // Appends the low byte first. The cast to unsigned keeps the shifts on plain bits, since one
  // test below passes a negative count.
  void I32(int32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  }
  // first and last are record numbers, not node numbers: the descending test has its first key in
  // node 2 and still gives 3 here, that key's record. The L zero bytes at the end pad the header
  // to the size of a node, 21 + L.
  Image& Header(int32_t first, int32_t last, int32_t count) {
    b.push_back(0x31);
    b.push_back(0x54);
    I32(first);
    I32(last);
    b.push_back(uint8_t(L));
    b.push_back(0);
    b.push_back(0);
    I32(count);
    I32(0);
    b.insert(b.end(), L, 0);
    return *this;
  }
  // rec is a table record, while own, right, left and parent are node numbers, with 0 for no link.
  // Nodes must be added in the order of their own numbers, as the position in the file is what a
  // link refers to. A key shorter than L is filled with zero bytes.
  Image& Node(int32_t rec, int32_t own, int32_t right, int32_t left, int32_t parent,
              const std::string& key) {
    I32(rec);
    I32(own);
    I32(right);
    I32(left);
    I32(parent);
    b.push_back(uint8_t(L));
    for (int i = 0; i < L; i++) b.push_back(uint8_t(i < int(key.size()) ? key[i] : 0));
    return *this;
  }
};

class IndexFixture : public TempDirTest {
 protected:
  // The first key sets the key length for the whole table, so all keys given must be equally long;
  // an empty table gets length 1. The index stays open in order 1, and the tests go on from there.
  // A failed ASSERT leaves only this helper, not the calling test.
  void Build(const std::vector<std::string>& keys, const std::string& options = "") {
    table.keys = keys;
    table.deleted.assign(keys.size(), false);
    table.keyLength = keys.empty() ? 1 : int(keys[0].size());
    table.rec = keys.empty() ? 1 : 1;
    Index_On(table.Maker(), "t" + options);
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  }
};

TEST_F(IndexFixture, BuildWritesTheBalancedTree) {
  Build({"B", "A", "E"});
  Image want(1);
  // The middle key B becomes node 1, the root; the smaller half follows as node 2 and the larger
  // as node 3.
  want.Header(2, 3, 3).Node(1, 1, 3, 2, 0, "B").Node(2, 2, 0, 0, 1, "A").Node(3, 3, 0, 0, 1, "E");
  EXPECT_EQ(Bytes("T.IND"), want.b);
  EXPECT_EQ(table.rec, 2);  // positioned on the first key's record
}

TEST_F(IndexFixture, AppendHangsALeafAndReplaceReusesTheFreedNode) {
  Build({"B", "A", "E"});
  table.Append("C");
  Image want(1);
  // C is greater than B and less than E, so it goes right from node 1, then left from node 3, and
  // hangs there as node 4. First and last keep their records.
  want.Header(2, 3, 4)
      .Node(1, 1, 3, 2, 0, "B")
      .Node(2, 2, 0, 0, 1, "A")
      .Node(3, 3, 0, 4, 1, "E")
      .Node(4, 4, 0, 0, 3, "C");
  EXPECT_EQ(Bytes("T.IND"), want.b);  // header written at once, not only at close

  table.Go(2);
  table.Replace("F");  // A (the first key) becomes the last
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  Image after(1);
  // Taking out A clears the left link of node 1 and frees node 2. F then goes right past B and E
  // and lands in node 2 again, now a child of node 3. The header follows: record 1 holds the first
  // key, record 2 the last.
  after.Header(1, 2, 4)
      .Node(1, 1, 3, 0, 0, "B")
      .Node(2, 2, 0, 0, 3, "F")
      .Node(3, 3, 2, 4, 1, "E")
      .Node(4, 4, 0, 0, 3, "C");
  EXPECT_EQ(Bytes("T.IND"), after.b);  // the file did not grow
}

TEST_F(IndexFixture, EqualKeysFollowRightInRecordOrder) {
  Build({"A", "A", "A", "B"});
  Image want(1);
  // Halving the list would put an A to the left of another A. As equal keys may only follow to the
  // right, the first A has to be the root, and the tree becomes a chain.
  want.Header(1, 4, 4)
      .Node(1, 1, 2, 0, 0, "A")
      .Node(2, 2, 3, 0, 1, "A")
      .Node(3, 3, 4, 0, 2, "A")
      .Node(4, 4, 0, 0, 3, "B");
  EXPECT_EQ(Bytes("T.IND"), want.b);
}

TEST_F(IndexFixture, DescendingStoresComplementedKeys) {
  Build({"A", "B", "C"}, " DESCENDING");
  // The complements reverse the byte order: A, B and C become BE, BD and BC in hex, so C sorts
  // first and record 3 stands in the header as first.
  std::string a(1, char(~'A')), b(1, char(~'B')), c(1, char(~'C'));
  Image want(1);
  want.Header(3, 1, 3).Node(2, 1, 3, 2, 0, b).Node(3, 2, 0, 0, 1, c).Node(1, 3, 0, 0, 1, a);
  EXPECT_EQ(Bytes("T.IND"), want.b);
  EXPECT_FALSE(kernel::Hooks.IndexAscending(1));
  EXPECT_EQ(kernel::Hooks.FindLastRecHook(), 1);  // the smallest key maker key
}

TEST_F(IndexFixture, SoundexStoresCodes) {
  // The table's keys are six characters long, hence the blank after Smith, but the index stores
  // four-character codes, so the expected image has a key length of 4.
  Build({"Robert", "Smith "}, " SOUNDEX");
  Image want(4);
  want.Header(1, 2, 2).Node(1, 1, 2, 0, 0, "R163").Node(2, 2, 0, 0, 1, "S530");
  EXPECT_EQ(Bytes("T.IND"), want.b);
  table.rec = 2;
  // FIND codes its argument as well: Smyth gives S530, the code stored for Smith in record 2.
  FIND("Smyth");
  EXPECT_TRUE(Found);
  EXPECT_EQ(table.rec, 2);
}

TEST_F(IndexFixture, EmptyAndOneRecordTables) {
  Build({});
  Image empty(1);
  // A table without records still gets one node, with record 0 and a key of zero bytes. The first
  // append fills that node, so the file stays at one node.
  empty.Header(0, 0, 0).Node(0, 1, 0, 0, 0, "");
  EXPECT_EQ(Bytes("T.IND"), empty.b);
  FIND("X");
  EXPECT_FALSE(Found);
  table.Append("Q");  // the placeholder becomes record 1
  Image one(1);
  one.Header(1, 1, 1).Node(1, 1, 0, 0, 0, "Q");
  EXPECT_EQ(Bytes("T.IND"), one.b);
  table.Replace("R");  // the only record: node 1 in place
  Image two(1);
  two.Header(1, 1, 1).Node(1, 1, 0, 0, 0, "R");
  EXPECT_EQ(Bytes("T.IND"), two.b);
}

TEST(Soundex, Variant) {
  // Letters of one code count once when adjacent or parted by a hyphen (B-B gives B000), but twice
  // when a vowel parts them (Bab gives B100). In Tymczak, c and z merge into one 2 and the k after
  // the vowel adds another.
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"Robert", "R163"}, {"Smith", "S530"}, {"Tymczak", "T522"},
               {"B-B", "B000"},    {"Bab", "B100"},   {"robert", "R163"}};
  for (auto& c : cases) EXPECT_EQ(SoundexKey(c.in), c.out) << c.in;
}

TEST_F(IndexFixture, FindPrefixExactAndHidden) {
  // Key order is SMALL (3), SMITH (2), SMITH (4), SNOW (1); equal keys stand in record order.
  Build({"SNOW ", "SMITH", "SMALL", "SMITH"});
  FIND("SM");
  EXPECT_TRUE(Found);
  EXPECT_EQ(table.rec, 3);  // SMALL, first in key order
  IndexExactOn();
  FIND("SMIT");
  EXPECT_FALSE(Found);
  // End of file is the record count plus one, here 4 + 1.
  EXPECT_EQ(table.rec, 5);  // end of file
  EXPECT_TRUE(kernel::Hooks.IndexEof());
  EXPECT_EQ(kernel::Hooks.SkipPrevHook(), 1);  // a step back reaches the last key
  FIND("SMITH");
  EXPECT_TRUE(Found);
  EXPECT_EQ(table.rec, 2);
  IndexExactOff();
  // deleted counts from 0, so this hides record 2, the first SMITH; the look-up then has to go on
  // to record 4.
  table.deleted[1] = true;
  table.hideDeleted = true;
  FIND("SMITH");
  EXPECT_TRUE(Found);
  EXPECT_EQ(table.rec, 4);  // the next visible record with the key
  table.deleted[3] = true;
  FIND("SMITH");
  EXPECT_FALSE(Found);
  EXPECT_EQ(table.rec, 5);
  FIND("SMITHERS");  // cut to the key length
  EXPECT_FALSE(Found);
}

TEST_F(IndexFixture, NavigationInKeyOrder) {
  Build({"D", "B", "A", "C", "B"});
  std::vector<int32_t> seen{kernel::Hooks.FindFirstRecHook()};
  // The bound of 10 steps ends the loop even if the end of file is never reported. The result of
  // the step that reaches the end is not a record of the list, so it is left out.
  for (int i = 0; i < 10 && !kernel::Hooks.IndexEof(); i++) {
    int32_t r = kernel::Hooks.SkipNextHook();
    if (!kernel::Hooks.IndexEof()) seen.push_back(r);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{3, 2, 5, 4, 1}));
  // Records 2 and 5 both hold B. The step back must start from record 5's own node, not from the
  // first B, or it would give record 3.
  table.Go(5);
  EXPECT_EQ(kernel::Hooks.SkipPrevHook(), 2);
  // Record 6 is one past the five records; the hook has to take that as end of file and not look
  // for a key.
  table.rec = 6;
  kernel::Hooks.IndexGoHook();
  EXPECT_TRUE(kernel::Hooks.IndexEof());
}

TEST_F(IndexFixture, ErrorsOfOpeningAndKeys) {
  Build({"AB", "CD"});
  table.keys[0] = "X";  // a key maker that returns the wrong length
  table.rec = 1;
  kernel::Hooks.SaveKeys();
  EXPECT_EQ(kernel::Core.ErrorCode, 216);
  EXPECT_EQ(kernel::Core.ErrorMsg,
            "Incorrect key length returned by user defined key maker.\r\nExpected Length=   2\r\n"
            "Key= [X] " +
                IndexFileName(1) + " [REPLACE/APPEND]");
  // The right key is put back so that the cases below meet only their own error. The steps of this
  // test share one table and one file, so their order matters.
  table.keys[0] = "AB";

  Set_Index_To(table.Maker(), "t", 17);
  EXPECT_EQ(kernel::Core.ErrorCode, 220);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Index Order parameter out of range [Set_Index_To(<>,t,17)]");

  // From another area, the name in the other letter case must still be recognised as the file open
  // in area 1, both for opening and for making an index.
  kernel::Hooks.CurrentArea = 2;
  Set_Index_To(table.Maker(), "T", 1);  // open in area 1 already
  EXPECT_EQ(kernel::Core.ErrorCode, 220);
  EXPECT_EQ(kernel::Core.ErrorMsg.rfind("Index file already open: ", 0), 0u);
  MakeIndex(table.Maker(), "t");
  EXPECT_EQ(kernel::Core.ErrorCode, 214);
  kernel::Hooks.CurrentArea = 1;

  Set_Index_To(table.Maker(), "  ", 1);  // a blank name only closes
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
  EXPECT_FALSE(kernel::Hooks.IndexActive());

  // The header counts 2 keys and the table now has 3 records. The refused open leaves no index
  // active.
  table.keys.push_back("EF");  // the table grew behind the index's back
  Set_Index_To(table.Maker(), "t", 1);
  EXPECT_EQ(kernel::Core.ErrorCode, 222);
  EXPECT_FALSE(kernel::Hooks.IndexActive());

  std::vector<uint8_t> img = Bytes("T.IND");
  img[0] = 0;
  WriteBytes("T.IND", img);
  // The count fits again, so the damaged first signature byte is the one thing left to report.
  table.keys.pop_back();
  Set_Index_To(table.Maker(), "t", 1);
  EXPECT_EQ(kernel::Core.ErrorCode, 223);
  EXPECT_FALSE(kernel::Hooks.IndexActive());

  img[0] = 0x31;
  // With 2-byte keys a record is 21 + 2 = 23 bytes, and the header with two nodes makes 69. Sizes
  // of 59 and 72 are no multiples of 23.
  for (int extra : {-10, 3}) {  // a part of a node cut off, or added
    std::vector<uint8_t> sized = img;
    sized.resize(img.size() + extra, 0);
    WriteBytes("T.IND", sized);
    Set_Index_To(table.Maker(), "t", 1);
    EXPECT_EQ(kernel::Core.ErrorCode, 222) << extra;
    EXPECT_NE(kernel::Core.ErrorMsg.find("is not a whole number of 23-byte records"),
              std::string::npos)
        << kernel::Core.ErrorMsg;
    EXPECT_FALSE(kernel::Hooks.IndexActive());
  }

  Set_Index_To(table.Maker(), "missing", 1);
  EXPECT_EQ(kernel::Core.ErrorCode, 2);
  EXPECT_EQ(kernel::Core.ErrorMsg.rfind("Unable to open index: ", 0), 0u);
}

TEST_F(IndexFixture, OpenStandsOnTheFirstVisibleRecord) {
  Build({"C", "A", "B"});
  table.deleted[1] = true;
  table.hideDeleted = true;
  // Record 1 holds C, the last key, so the 3 expected below shows that the open itself moved the
  // table.
  table.rec = 1;
  Set_Index_To(table.Maker(), "t", 1);
  ASSERT_EQ(kernel::Core.ErrorCode, 0);
  EXPECT_EQ(table.rec, 3);  // B: A is hidden
}

TEST_F(IndexFixture, IndexGoReportsAMissingKeyOrRecord) {
  Build({"AB", "CD", "CD"});
  // The hook asks the key maker for the current record's key and looks that up. The message shows
  // the key without its trailing blank.
  table.keys[0] = "X ";
  table.rec = 1;
  kernel::Hooks.IndexGoHook();
  EXPECT_EQ(kernel::Core.ErrorCode, 212);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Key: \"X\" not in index: " + IndexFileName(1) + ". [GO]");
  // CD is in the index for records 2 and 3, so the key is found but the search among its equals
  // ends without record 1.
  table.keys[0] = "CD";  // the key exists, but not for record 1
  kernel::Hooks.IndexGoHook();
  EXPECT_EQ(kernel::Core.ErrorCode, 212);
  EXPECT_EQ(kernel::Core.ErrorMsg,
            "Record with key: \"CD\" not in index: " + IndexFileName(1) + ". [GO]");
}

TEST_F(IndexFixture, NamesResolveCaseInsensitively) {
  Build({"B", "A"});
  CloseIndexes(1);
  std::filesystem::rename("T.IND", "t.ind");
  Set_Index_To(table.Maker(), "T NOCACHE", 1);
  EXPECT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  REINDEX();
  EXPECT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_TRUE(std::filesystem::exists("t.ind"));
  EXPECT_FALSE(std::filesystem::exists("T.IND"));  // rebuilt in place, no twin
  // Counting the files also catches a temporary file left behind by the rebuild, under whatever
  // name.
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(".")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST_F(IndexFixture, ReindexKeepsTheOptions) {
  Build({"BB", "AA"}, " NOCACHE DESCENDING");
  EXPECT_EQ(ind::AreaOf(1).cache, nullptr);
  REINDEX();
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(ind::AreaOf(1).cache, nullptr);  // still without a cache
  EXPECT_FALSE(kernel::Hooks.IndexAscending(1));
  EXPECT_EQ(kernel::Hooks.FindFirstRecHook(), 1);  // BB first: still descending
  // Opened without the option word, the same file gets a cache: NOCACHE holds for one opening and
  // is not kept in the file.
  Set_Index_To(table.Maker(), "t", 1);
  EXPECT_NE(ind::AreaOf(1).cache, nullptr);
}

TEST_F(IndexFixture, SetOrderToExchangesSlots) {
  Build({"B", "A", "C"});
  // This key maker mirrors the letters, A to Z, B to Y and C to X, so order 2 runs opposite to
  // order 1 and the first record tells which order is current.
  MakeIndex([this] { return std::string(1, char('Z' - (table.CurrentKey()[0] - 'A'))); }, "u");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  Set_Index_To([this] { return std::string(1, char('Z' - (table.CurrentKey()[0] - 'A'))); }, "u",
               2);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(CurrentOrder(), 1);
  SET_ORDER_TO(2);
  EXPECT_EQ(CurrentOrder(), 2);
  EXPECT_EQ(kernel::Hooks.FindFirstRecHook(), 3);  // Z-C = X sorts first
  SET_ORDER_TO(1);
  EXPECT_EQ(kernel::Hooks.FindFirstRecHook(), 2);
  // The append is made with order 1 current, yet both files must hold 4 keys in the check below:
  // each open order gets the new key.
  table.Append("D");
  CloseIndexes(1);
  EXPECT_EQ(CurrentOrder(), 0);
  for (const char* n : {"T.IND", "U.IND"}) {
    IndexCheck c = CheckIndexFile(n, false, 4);
    EXPECT_TRUE(c.sound) << n << ": " << (c.findings.empty() ? "" : c.findings[0]);
  }
}

// A damaged header may claim any record count: the checker's bookkeeping is
// sized by the file, so a tiny image with a huge count is judged at once, and
// a record with two keys is still found whatever the count says.
TEST(CheckIndexImage, HugeRecordCountInATinyFile) {
  // Both nodes claim record 5. The counts lie below that record number, far above it, at the
  // largest int32_t, and below zero.
  for (int32_t count : {2, 150000000, 268435455, 2147483647, -7}) {
    Image img(1);
    img.Header(5, 5, count).Node(5, 1, 2, 0, 0, "B").Node(5, 2, 0, 0, 1, "C");
    IndexCheck c = CheckIndexImage(img.b, false, -1);
    EXPECT_FALSE(c.sound) << count;
    // The number of nodes reached comes from following the links, so it is 2 whatever the header
    // claims.
    EXPECT_EQ(c.reachable, 2) << count;
    auto has = [&](const std::string& text) {
      for (const auto& f : c.findings)
        if (f.find(text) != std::string::npos) return true;
      return false;
    };
    if (count == 2) {
      EXPECT_FALSE(has("keys in the tree for a record count")) << count;
    } else {
      EXPECT_TRUE(has("2 keys in the tree for a record count of " + std::to_string(count)))
          << count;
    }
    // With a count of 2, record 5 is beyond the table, so the finding about two keys is not asked
    // for there.
    if (count >= 5 || count < 0) {
      EXPECT_TRUE(has("node 2: record 5 has two keys")) << count;
    }
  }
}

}  // namespace
}  // namespace db
