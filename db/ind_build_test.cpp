// The build: every way of sorting gives the same file, keys beyond the page
// buffers are sorted in memory, the spill file's lock and leftovers, a
// failed build keeps the old file, equal keys beyond 65,535 records;
// damaged files give their error without a hang; a failed key update is
// rebuilt or marked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "db/ind_internal.h"
#include "db/ind_testutil.h"
#include "db/index.h"
#include "kernel/errors.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

namespace db {
namespace {

using testing::TempDirTest;

// Builds, updates and damages .IND files in the current directory and judges them by their bytes,
// by the format checker and by the error code and text left in Core. Keys fills the table whose
// Maker supplies the keys, and a test then runs a build or an update through the public operations
// or the hook table. The table, the Core error fields and the open orders carry over from one step
// to the next, so the steps of a test depend on their order.
class IndexBuild : public TempDirTest {
 protected:
  // The seed fixes the keys, so a failure repeats. An alphabet of 3 draws from A to C; an alphabet
  // of 1 makes all keys equal. Record i + 1 has keys[i].
  void Keys(int n, int L, unsigned seed, int alphabet) {
    std::mt19937 rng(seed);
    table.keys.clear();
    for (int i = 0; i < n; i++) {
      std::string k(L, ' ');
      for (char& ch : k) ch = char('A' + rng() % alphabet);
      table.keys.push_back(k);
    }
    table.deleted.assign(n, false);
    table.keyLength = L;
    table.rec = 1;
  }
  int OtherFiles() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(".")) n += e.path().extension() != ".IND";
    return n;
  }
};

// Every way of sorting gives the same file: the sort in memory (keys whose
// bytes fit a 32-bit code, wider keys, long keys alike in their first 12
// bytes, keys that come in order), the page buffers of the memory budget,
// and their spill file.
TEST_F(IndexBuild, EverySortGivesTheSameFile) {
  struct Shape {
    const char* what;
    int L, alphabet, head;  // head: leading bytes the same in every key
    bool inOrder;
  };
  const Shape shapes[] = {
      {"3 letters: a code of 20 bits", 10, 3, 0, false},
      {"26 letters: wider than a code", 10, 26, 0, false},
      {"any byte: a code of 32 bits", 4, 256, 0, false},
      {"any byte: 40 bits", 5, 256, 0, false},
      {"long keys alike in their first 12 bytes", 20, 26, 12, false},
      {"keys in order, many equal", 6, 3, 0, true},
  };
  for (const Shape& k : shapes) {
    SCOPED_TRACE(k.what);
    Keys(3000, k.L, 7, k.alphabet);
    for (std::string& key : table.keys) key.replace(0, k.head, k.head, 'A');
    if (k.inOrder) std::sort(table.keys.begin(), table.keys.end());
    bool spilled = false;
    table.onBusy = [&] { spilled = spilled || platform::FileExistsDos(kSpillFileName); };
    MakeIndex(table.Maker(), "mem");
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    SetSortMemory(0);
    MakeIndex(table.Maker(), "buf");
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    EXPECT_FALSE(spilled);
    platform::SetMemoryBudget(20000);
    MakeIndex(table.Maker(), "disk");
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    EXPECT_TRUE(spilled);
    EXPECT_EQ(platform::MaxAvail(), 20000u);  // every buffer released
    EXPECT_EQ(Bytes("MEM.IND"), Bytes("BUF.IND"));
    EXPECT_EQ(Bytes("MEM.IND"), Bytes("DISK.IND"));
    IndexCheck c = CheckIndexFile("MEM.IND", true, 3000);
    ASSERT_TRUE(c.sound) << c.findings[0];
    for (size_t i = 1; i < c.keys.size(); i++)
      ASSERT_TRUE(c.keys[i - 1] < c.keys[i]) << i;  // by key, then record number
    EXPECT_EQ(OtherFiles(), 0);                     // no temporary or spill file left
    table.onBusy = nullptr;
    platform::SetMemoryBudget(600 * 1024);
    SetSortMemory(kSortMemory);
  }
}

// Keys far beyond the page buffers of the memory budget are sorted in
// memory: no spill file, and the file the spilled sort gives.
TEST_F(IndexBuild, KeysBeyondThePageBuffersSortWithoutTheSpillFile) {
  constexpr int kRecords = 100000;  // 1.5 MB of sort elements
  std::mt19937 rng(9);
  table.keys.clear();
  for (int i = 0; i < kRecords; i++) {
    char k[16];
    std::snprintf(k, sizeof k, "%2u%06u", unsigned(rng() % 40 + 1), unsigned(rng() % 1000000));
    table.keys.push_back(k);
  }
  table.deleted.assign(kRecords, false);
  table.keyLength = 8;
  table.rec = 1;
  bool spilled = false;
  table.onBusy = [&] { spilled = spilled || platform::FileExistsDos(kSpillFileName); };
  MakeIndex(table.Maker(), "mem");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_FALSE(spilled);
  EXPECT_EQ(platform::MaxAvail(), 600u * 1024u);
  SetSortMemory(0);
  MakeIndex(table.Maker(), "disk");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_TRUE(spilled);
  EXPECT_EQ(Bytes("MEM.IND"), Bytes("DISK.IND"));
  table.onBusy = nullptr;
}

TEST_F(IndexBuild, EqualKeysKeepFullRecordOrder) {
  Keys(70000, 2, 1, 1);  // one long run of equal keys, more than 65,535 records
  table.keys[69000] = "AB";
  MakeIndex(table.Maker(), "eq");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  IndexCheck c = CheckIndexFile("EQ.IND", true, 70000);
  ASSERT_TRUE(c.sound) << c.findings[0];
  ASSERT_EQ(c.keys.size(), 70000u);
  // The bound stops at index 69998, the last of the 69,999 equal keys. The step to AB at index
  // 69999 is left out because it goes down, from record 70000 to 69001.
  for (int i = 0; i + 1 < 69999; i++) ASSERT_LT(c.keys[i].second, c.keys[i + 1].second) << i;
  EXPECT_EQ(c.keys.back().second, 69001);
}

// Bytes this process has read so far.
uint64_t BytesRead() {
  std::ifstream f("/proc/self/io");
  std::string key;
  uint64_t v = 0;
  while (f >> key >> v)
    if (key == "rchar:") return v;
  return 0;
}

// A build that spills reads its spill file a few times at most, whether the
// keys are all different or a few keys repeat over the whole table (the
// sort and the tree's equal-key runs once re-read the file hundreds of
// times over). No sort in memory: the keys go through the page buffers.
TEST_F(IndexBuild, SpilledBuildReadsTheSpillFileAFewTimesWhateverTheKeys) {
  constexpr int kRecords = 100000;
  SetSortMemory(0);
  for (int distinct : {0, 7}) {
    SCOPED_TRACE(distinct ? "7 keys" : "unique keys");
    std::mt19937 rng(5);
    std::vector<int> order(kRecords);
    for (int i = 0; i < kRecords; i++) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    table.keys.clear();
    for (int i = 0; i < kRecords; i++) {
      char k[16];
      std::snprintf(k, sizeof k, "%08d", distinct ? 1000 * (i % distinct) : order[i]);
      table.keys.push_back(k);
    }
    table.deleted.assign(kRecords, false);
    table.keyLength = 8;
    table.rec = 1;
    uint64_t spill = 0;
    table.onBusy = [&] {
      std::error_code ec;
      spill = std::max<uint64_t>(spill, std::filesystem::file_size(kSpillFileName, ec) * !ec);
    };
    const uint64_t before = BytesRead();
    MakeIndex(table.Maker(), "big");
    const uint64_t read = BytesRead() - before;
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    ASSERT_GT(spill, 0u) << "the keys fit the buffers";
    EXPECT_LE(read, 20 * spill) << "read " << read << " bytes of a spill file of " << spill;
    IndexCheck c = CheckIndexFile("BIG.IND", true, kRecords);
    ASSERT_TRUE(c.sound) << c.findings[0];
    for (size_t i = 1; i < c.keys.size(); i++)
      ASSERT_TRUE(c.keys[i - 1] < c.keys[i]) << i;  // by key, then record number
    table.onBusy = nullptr;
  }
}

// The first and the last key's records come from the build itself, not
// from walks over the new file: one key over the whole table makes a chain
// of nodes to the right as long as the table, which a walk read node by
// node.
TEST_F(IndexBuild, EndsOfTheTreeAreKnownWithoutReadingItBack) {
  Keys(20000, 4, 1, 1);
  const uint64_t before = BytesRead();
  MakeIndex(table.Maker(), "one");
  const uint64_t read = BytesRead() - before;
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_LT(read, 20000u) << "a walk read the chain of 20,000 nodes back";
  IndexCheck c = CheckIndexFile("ONE.IND", false, 20000);
  ASSERT_TRUE(c.sound) << c.findings[0];
  EXPECT_EQ(c.first, 1);
  EXPECT_EQ(c.last, 20000);
}

TEST_F(IndexBuild, LeftoverSpillFileIsReplacedAndAHeldOneIsLeftAlone) {
  Keys(2000, 8, 3, 20);
  SetSortMemory(0);
  platform::SetMemoryBudget(20000);
  WriteBytes(kSpillFileName, std::vector<uint8_t>(300, 'x'));  // left by a killed build
  MakeIndex(table.Maker(), "s");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_FALSE(platform::FileExistsDos(kSpillFileName));
  std::vector<uint8_t> good = Bytes("S.IND");

  WriteBytes(kSpillFileName, std::vector<uint8_t>(300, 'y'));
  platform::FileHandle other;
  ASSERT_EQ(platform::FileOpen(kSpillFileName, platform::OpenMode::ReadWrite, &other), 0);
  ASSERT_EQ(platform::FileLock(other), 0);  // another build holds it
  table.keys[5] = "ZZZZZZZZ";
  MakeIndex(table.Maker(), "s");
  EXPECT_EQ(kernel::Core.ErrorCode, 32);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Failure sorting keys. [Index_On]");
  EXPECT_EQ(Bytes(kSpillFileName), std::vector<uint8_t>(300, 'y'));  // not ours: untouched
  EXPECT_EQ(Bytes("S.IND"), good);                                   // old file kept
  platform::FileClose(other);
  IndexExitProc();
  EXPECT_TRUE(platform::FileExistsDos(kSpillFileName));  // the exit erases only its own
}

TEST_F(IndexBuild, FailedBuildKeepsTheOldFile) {
  Keys(50, 4, 9, 26);
  Index_On(table.Maker(), "k");
  ASSERT_EQ(kernel::Core.ErrorCode, 0);
  std::vector<uint8_t> before = Bytes("K.IND");
  // Eight characters do not fit the key length of 4. The bad key sits inside the table so that the
  // build fails after good keys.
  table.keys[20] = "TOO LONG";  // the key maker breaks on record 21
  table.deleted.assign(50, false);
  kernel::Hooks.REINDEX();
  EXPECT_EQ(kernel::Core.ErrorCode, 216);
  EXPECT_NE(kernel::Core.ErrorMsg.find("Key= [TOO LONG]"), std::string::npos);
  EXPECT_EQ(Bytes("K.IND"), before);
  EXPECT_EQ(OtherFiles(), 0);
}

// A record that cannot be read (the table layer's error recorded, as with
// HaltOnError off) stops the build with that error: no index of stale keys,
// and the move back to the record the build began on (which clears the
// code, as the table layer's does) keeps it.
TEST_F(IndexBuild, RecordThatCannotBeReadStopsTheBuild) {
  Keys(50, 4, 9, 26);
  kernel::Hooks.GoRaw = [this](int32_t n) {
    table.rec = n;
    kernel::Core.ErrorCode = 0;
    if (n == 21) kernel::SignalError(101, "File:  FAKE.DBF  [GetDbfRecord]");
  };
  Index_On(table.Maker(), "r");
  EXPECT_EQ(kernel::Core.ErrorCode, 101);
  EXPECT_EQ(kernel::Core.ErrorMsg, "File:  FAKE.DBF  [GetDbfRecord]");
  EXPECT_FALSE(std::filesystem::exists(platform::ResolveName("R.IND")));
  EXPECT_EQ(OtherFiles(), 0);
}

// The temporary file beside the index: a name that cannot be made is passed
// over for the next one; when none can be made (a disk that stays full) the
// build ends with that failure's own code.
TEST_F(IndexBuild, TemporaryFileThatCannotBeMadeGivesItsOwnCode) {
  Keys(5, 3, 4, 5);
  for (bool sticky : {false, true}) {
    SCOPED_TRACE(sticky ? "every create fails" : "one create fails");
    platform::FileFault fault;
    fault.nth = 1;
    fault.sticky = sticky;
    fault.ops = "create";
    fault.name = ".IND~";
    platform::SetFileFault(fault);
    Index_On(table.Maker(), "t");
    platform::ClearFileFault();
    EXPECT_EQ(kernel::Core.ErrorCode, sticky ? 101 : 0);
    EXPECT_EQ(std::filesystem::exists(platform::ResolveName("T.IND")), !sticky);
    EXPECT_EQ(OtherFiles(), 0);
    kernel::Core.ErrorCode = 0;
    CloseIndexes(1);
    std::filesystem::remove(platform::ResolveName("T.IND"));
  }
}

TEST_F(IndexBuild, TalkShowsThePhases) {
  platform::HeadlessStart();
  platform::Window(1, 1, 80, 25);
  platform::ClrScr();
  Keys(30, 3, 2, 26);
  IndexTalkOn();
  MakeIndex(table.Maker(), "talk");
  IndexTalkOff();
  ASSERT_EQ(kernel::Core.ErrorCode, 0);
  // Each phase overwrites the one before on the same line; the counts run below.
  EXPECT_EQ(platform::ScreenText(1, 1, 22), "Creating Index File...");
  EXPECT_EQ(platform::ScreenText(2, 1, 6), "   30 ");
}

// ---- damaged files ---------------------------------------------------------------

struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> apply;
  uint16_t code;
};

// Low byte first, as in the file. The cast to unsigned lets a negative link be shifted byte by
// byte: -7 becomes F9 FF FF FF.
void Put32(std::vector<uint8_t>& v, size_t at, int32_t x) {
  for (int i = 0; i < 4; i++) v[at + i] = uint8_t(uint32_t(x) >> (8 * i));
}

TEST_F(IndexBuild, DamagedFilesGiveTheirErrorWithoutAHang) {
  Keys(7, 2, 5, 26);
  table.keys = {"DD", "BB", "FF", "AA", "CC", "EE", "GG"};
  MakeIndex(table.Maker(), "d");
  ASSERT_EQ(kernel::Core.ErrorCode, 0);
  const std::vector<uint8_t> sound = Bytes("D.IND");
  // Two key bytes plus 21 make records of 23 bytes, so node(1, 8) is byte 31, the right link of
  // the root.
  const int N = 23;
  auto node = [&](int k, int off) { return size_t(k * N + off); };
  std::vector<Damage> cases = {
      {"key length 0", [](auto& v) { v[10] = 0; }, 222},
      {"key length 101", [](auto& v) { v[10] = 101; }, 222},
      {"header only", [&](auto& v) { v.resize(N); }, 222},
      {"short header", [](auto& v) { v.resize(12); }, 100},
      {"signature", [](auto& v) { v[1] = 0x55; }, 223},
      {"own number", [&](auto& v) { Put32(v, node(1, 4), 5); }, 222},
      {"link past the file", [&](auto& v) { Put32(v, node(1, 8), 99); }, 222},
      {"negative link", [&](auto& v) { Put32(v, node(1, 12), -7); }, 222},
      {"left cycle",
       [&](auto& v) {
         // Each node's left link names the next node and node 7 leads back to 1, so following left
         // links never meets the 0 that ends a path.
         for (int k = 1; k <= 7; k++) Put32(v, node(k, 12), k == 7 ? 1 : k + 1);
       },
       222},
      {"right cycle",
       [&](auto& v) {
         for (int k = 1; k <= 7; k++) Put32(v, node(k, 8), k == 7 ? 1 : k + 1);
       },
       222},
      {"parent loop",
       [&](auto& v) {
         for (int k = 2; k <= 7; k++) Put32(v, node(k, 16), k);
       },
       222},
      {"length byte", [&](auto& v) { v[node(2, 20)] = 90; }, 222},
      {"length byte of node 1", [&](auto& v) { v[node(1, 20)] = 1; }, 222},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> img = sound;
    d.apply(img);
    WriteBytes("D.IND", img);
    table.rec = 1;
    uint16_t first = 0;
    // Keeps the first code and clears the error, so that the next operation starts clean and a
    // later error does not replace the one compared below.
    auto note = [&] {
      if (!first) first = kernel::Core.ErrorCode;
      kernel::Core.ErrorCode = 0;
    };
    Set_Index_To(table.Maker(), "d", 1);
    note();
    if (kernel::Hooks.IndexActive()) {
      for (const std::string& k : table.keys) {
        FIND(k);
        note();
      }
      for (int r = 1; r <= 7; r++) {
        table.Go(r);
        note();
      }
      kernel::Hooks.FindFirstRecHook();
      note();
      // Twenty steps are well past the seven records: a walk that never reports its end is cut off
      // here, with its errors noted on the way.
      for (int i = 0; i < 20 && !kernel::Hooks.IndexEof(); i++) {
        kernel::Hooks.SkipNextHook();
        note();
      }
      kernel::Hooks.FindLastRecHook();
      note();
      for (int i = 0; i < 20 && !kernel::Hooks.IndexBof(); i++) {
        kernel::Hooks.SkipPrevHook();
        note();
      }
      table.Append("BC");
      note();
      table.keys.pop_back();
      table.deleted.pop_back();
    }
    EXPECT_EQ(first, d.code);
    // The order is closed before the next case writes D.IND anew, and the error is cleared last so
    // that one from the closing does not carry over.
    CloseIndexes(1);
    kernel::Core.ErrorCode = 0;
  }
}

// ---- failed key updates ---------------------------------------------------------

TEST_F(IndexBuild, FailedKeyUpdateRebuildsTheOrder) {
  Keys(40, 3, 4, 5);
  Index_On(table.Maker(), "u");
  ASSERT_EQ(kernel::Core.ErrorCode, 0);
  table.Go(7);
  // The keys use only A to E, so ZZZ is surely not in the index. SaveKeys takes it as the old key,
  // and the update then looks for a key it cannot find.
  table.keys[6] = "ZZZ";  // the saved key no longer names a key in the index
  kernel::Hooks.SaveKeys();
  table.Replace("QQQ");
  EXPECT_EQ(kernel::Core.ErrorCode, 254);
  EXPECT_EQ(kernel::Core.ErrorMsg.rfind("Stored Key ZZZ not found. ", 0), 0u);
  ASSERT_TRUE(kernel::Hooks.IndexActive());
  IndexCheck c = CheckIndexFile("U.IND", true, 40);
  ASSERT_TRUE(c.sound) << c.findings[0];
  EXPECT_EQ(c.keys.back(), std::make_pair(std::string("QQQ"), 7));  // in step with the table
}

TEST_F(IndexBuild, KeyUpdateThatHaltsLeavesAnUntrustedIndex) {
  platform::HeadlessStart();
  Keys(40, 3, 4, 5);
  Index_On(table.Maker(), "h");
  ASSERT_EQ(kernel::Core.ErrorCode, 0);
  table.Go(7);
  table.keys[6] = "ZZZ";
  kernel::Hooks.SaveKeys();
  kernel::Core.HaltOnError = true;
  // The halt leaves Replace as an exception, so the rebuild seen in the test above does not put
  // the file right.
  EXPECT_THROW(table.Replace("QQQ"), platform::HaltSignal);
  kernel::Core.HaltOnError = false;
  IndexExitProc();  // the exit chain closes the order; the mark stays
  Index4Init();
  table.rec = 1;
  Set_Index_To(table.Maker(), "h", 1);
  EXPECT_EQ(kernel::Core.ErrorCode, 222);
}

TEST_F(IndexBuild, ErrorClosingAtExitEndsWithItsStatus) {
  Keys(5, 3, 4, 5);
  Index_On(table.Maker(), "x");
  ASSERT_EQ(kernel::Core.ErrorCode, 0);
  ind::IndexControl* c = ind::AreaOf(1).opened[1].get();
  platform::FileClose(c->file);  // the header can no longer be written
  // The pending header change makes the closing write to the handle that was just closed.
  c->headerDirty = true;
  platform::SetExitCode(0);
  IndexExitProc();
  // 6 is the DOS code for an invalid handle. The exit code was set to 0 just before, so it comes
  // from the failed closing.
  EXPECT_EQ(platform::ExitCode(), 6);
  EXPECT_EQ(kernel::Core.ErrorMsg.rfind("Error writing index file: ", 0), 0u);
  EXPECT_FALSE(kernel::Hooks.IndexActive());
  platform::SetExitCode(0);
}

}  // namespace
}  // namespace db
