// Random appends, replaces, deletes, packs, reopenings and order changes,
// each step checked against a plain model of the table and by the format
// checker that indcheck uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "db/ind_testutil.h"
#include "db/index.h"

namespace db {
namespace {

using testing::TempDirTest;

class IndexRandom : public TempDirTest, public ::testing::WithParamInterface<int> {
 protected:
  std::mt19937 rng;
  std::string RandomKey() {
    static const char letters[] = "ABCDE";
    std::string k(3, ' ');
    for (char& ch : k) ch = letters[rng() % 5];
    return k;
  }
  KeyMaker Second() {
    return [this] {
      std::string k = table.CurrentKey();
      std::reverse(k.begin(), k.end());
      return k;
    };
  }
  // Every open file checked, and its keys against the model, once the
  // changes held back are written.
  void CheckAll(const std::string& step) {
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << step << ": " << kernel::Core.ErrorMsg;
    WriteIndexChanges();
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << step << ": " << kernel::Core.ErrorMsg;
    for (int which = 0; which < 2; which++) {
      IndexCheck c = CheckIndexFile(which ? "R.IND" : "T.IND", true, table.Count());
      ASSERT_TRUE(c.sound) << step << " file " << which << ": " << c.findings[0];
      std::multiset<std::pair<std::string, int32_t>> got(c.keys.begin(), c.keys.end()), want;
      for (int32_t r = 1; r <= table.Count(); r++) {
        std::string k = table.keys[r - 1];
        if (which) {
          std::reverse(k.begin(), k.end());
          for (char& ch : k) ch = char(~ch);
        }
        want.insert({k, r});
      }
      if (got != want) {
        std::string diff;
        for (auto& g : got)
          if (!want.count(g)) diff += " extra " + g.first + "/" + std::to_string(g.second);
        for (auto& w : want)
          if (!got.count(w)) diff += " missing " + w.first + "/" + std::to_string(w.second);
        FAIL() << step << " file " << which << diff;
      }
    }
  }
  // Walks the controlling index through the hook table as GoTop/SKIP do.
  std::vector<int32_t> Walk() {
    std::vector<int32_t> recs;
    if (table.Count() == 0) return recs;
    recs.push_back(kernel::Hooks.FindFirstRecHook());
    for (int i = 0; i <= table.Count(); i++) {
      int32_t r = kernel::Hooks.SkipNextHook();
      if (kernel::Hooks.IndexEof()) break;
      recs.push_back(r);
    }
    return recs;
  }
};

// Seeds 1 and 2 write every change at once and check the files at every
// step; seeds 3 and 4 mark the files before each change as the table layer
// does, so that changes are held over several steps (reads, walks, reopens
// and packs among them) and the files are checked every seventh step.
TEST_P(IndexRandom, EveryStepKeepsTheTreeSound) {
  rng.seed(GetParam());
  table.keyLength = 3;
  table.marks = GetParam() > 2;
  bool nocache = GetParam() % 2;
  table.rec = 1;
  Index_On(table.Maker(), nocache ? "t NOCACHE" : "t");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  MakeIndex(Second(), "r DESCENDING");
  Set_Index_To(Second(), "r DESCENDING", 2);
  ASSERT_NO_FATAL_FAILURE(CheckAll("start"));
  for (int step = 0; step < 700; step++) {
    std::string what;
    unsigned op = rng() % 100;
    if (op < 45 || table.Count() < 2) {
      what = "append";
      table.Append(RandomKey());
    } else if (op < 85) {
      int32_t r = 1 + rng() % table.Count();
      table.Go(r);
      ASSERT_EQ(kernel::Core.ErrorCode, 0) << "go " << r << ": " << kernel::Core.ErrorMsg;
      what = "replace " + std::to_string(r);
      table.Replace(rng() % 4 ? RandomKey() : table.keys[r - 1]);
    } else if (op < 93) {
      what = "delete";
      table.deleted[rng() % table.Count()] = true;
    } else if (op < 96) {
      what = "pack";
      std::vector<std::string> keep;
      for (int32_t r = 0; r < table.Count(); r++)
        if (!table.deleted[r]) keep.push_back(table.keys[r]);
      table.keys = keep;
      table.deleted.assign(keep.size(), false);
      table.rec = 1;
      kernel::Hooks.REINDEX();
    } else if (op < 98) {
      what = "reopen";
      Set_Index_To(table.Maker(), nocache ? "t NOCACHE" : "t", 1);
      ASSERT_EQ(kernel::Core.ErrorCode, 0) << step << ": " << kernel::Core.ErrorMsg;
      Set_Index_To(Second(), "r DESCENDING", 2);
    } else {
      what = "order";
      SET_ORDER_TO(CurrentOrder() == 1 ? 2 : 1);
    }
    if (!table.marks || step % 7 == 0) {
      ASSERT_NO_FATAL_FAILURE(CheckAll("step " + std::to_string(step) + " " + what));
    }
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << step << " " << what << ": " << kernel::Core.ErrorMsg;
    if (step % 50 == 0) {
      std::vector<int32_t> recs = Walk();
      ASSERT_EQ(recs.size(), size_t(table.Count())) << "walk at step " << step;
      std::vector<int32_t> sorted = recs;
      std::sort(sorted.begin(), sorted.end());
      for (int32_t r = 1; r <= table.Count(); r++) ASSERT_EQ(sorted[r - 1], r);
    }
  }
  SET_ORDER_TO(1);
  CloseIndexes(1);
  CheckAll("closed");
}

INSTANTIATE_TEST_SUITE_P(Seeds, IndexRandom, ::testing::Values(1, 2, 3, 4));

// A tree of random keys four times the read buffer of its order: the
// buffer keeps the nodes most searches pass (the early ones), so an
// insertion reads few nodes, and what it serves is what the file holds.
TEST_F(IndexRandom, RandomUpkeepPastTheReadBufferReadsFewNodes) {
  rng.seed(7);
  table.keyLength = 100;  // 121-byte nodes: about 4,000 fit the buffer
  auto key = [&] {
    std::string k(100, ' ');
    for (int i = 0; i < 8; i++) k[i] = char('A' + rng() % 26);
    return k;
  };
  table.Append(key());
  table.rec = 1;
  Index_On(table.Maker(), "t");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  for (int i = 0; i < 8000; i++) table.Append(key());
  platform::FileFault count;
  count.nth = UINT64_MAX;
  count.ops = "read";
  count.name = "T.IND";
  platform::SetFileFault(count);
  const int appends = 8000;
  for (int i = 0; i < appends; i++) table.Append(key());
  const double reads = double(platform::FileFaultCalls()) / appends;
  platform::ClearFileFault();
  EXPECT_LT(reads, 2.5);  // 2.2; 2.9 with a direct-mapped buffer
  // Changed keys: deletions, freed nodes taken again, insertions.
  for (int i = 0; i < 1000; i++) {
    table.Go(1 + int32_t(rng() % table.Count()));
    table.Replace(key());
    if (i % 5 == 0) table.Append(key());
  }
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  IndexCheck c = CheckIndexFile("T.IND", true, table.Count());
  ASSERT_TRUE(c.sound) << c.findings[0];
  std::vector<std::pair<std::string, int32_t>> want;
  for (int32_t r = 1; r <= table.Count(); r++) want.push_back({table.keys[r - 1], r});
  std::sort(want.begin(), want.end());
  std::vector<std::pair<std::string, int32_t>> got(c.keys.begin(), c.keys.end());
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got, want);
  std::vector<int32_t> walk = Walk();
  ASSERT_EQ(walk.size(), want.size());
  for (size_t i = 1; i < walk.size(); i++)
    ASSERT_LE(table.keys[walk[i - 1] - 1], table.keys[walk[i] - 1]) << "walk step " << i;
}

}  // namespace
}  // namespace db
