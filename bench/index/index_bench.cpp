// Index builds on keys that repeat, on real asset tables: asset tables of
// 100,000 and 800,000 records in the programs' own layout
// (programs::AssetFields, AssetRec), made by the benchmark itself, each
// once with unique keys (every asset its own number, in random order, on
// accounts 1 to 40) and once with 7 keys (the demo company's seven assets,
// copied over and over), are indexed with db::Index_On on programs::AssetKey
// (account and asset number) RUNS times (default 5), the two tables of a
// size taking turns going first, each build after a sync. Printed for each
// table: every run's time and their median; the bytes the build read
// (rchar of /proc/self/io) beside the table file's size and the spill
// file's largest size, as the reads beyond the build's one pass over the
// table divided by the spill file's size (goal: at most 20; "no spill file"
// when the keys fit the build's memory); and for each size the median time
// of 7 keys over that of unique keys (goal at 800,000: at most 1.5).
// Each size is built two ways: with the build's sort in memory (as the
// programs build), and with that memory set to nothing, so that the keys
// go through the page buffers of the memory budget and the spill file.
//
// index_bench [runs]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/asset_fill.h"
#include "db/index.h"
#include "db/table.h"
#include "editor/memo.h"
#include "kernel/kernel.h"
#include "platform/frontend.h"
#include "programs/records.h"

namespace {

void CheckOk(const char* what) {
  if (kernel::Core.ErrorCode == 0) return;
  std::fprintf(stderr, "%s: %u %s\n", what, unsigned(kernel::Core.ErrorCode),
               kernel::Core.ErrorMsg.c_str());
  std::exit(1);
}

// Bytes this process has read so far (every read call, whatever the file).
uint64_t BytesRead() {
  std::ifstream f("/proc/self/io");
  std::string key;
  unsigned long long v;
  while (f >> key >> v)
    if (key == "rchar:") return v;
  return 0;
}

std::string LoadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

// The keys of the demo company's seven assets: account, asset number.
const char* const kDemoKeys[7][2] = {{" 2", "  100 "}, {" 3", "  200 "}, {" 4", "  300A"},
                                     {" 4", "  300B"}, {" 5", "  400 "}, {" 6", "  500 "},
                                     {" 1", "  600 "}};

programs::AssetRec gRec;

void FillAsset(long i, const std::string& account, const std::string& number) {
  bench::FillAsset(gRec, i, account, number, double(100000 + i % 90000) / 100.0);
}

// Makes the table name of n assets, the records as the typed Append writes
// them, appended in batches; the table is left closed. The key of the last
// record is returned.
std::string MakeTable(const std::string& name, long n, bool seven) {
  std::vector<db::FieldDef> f = programs::AssetFields();
  db::CreateDbf(f, name);
  CheckOk("CreateDbf");
  db::Select(1);
  db::USE(name, gRec.bytes.data(), programs::AssetRec::kSize);
  CheckOk("USE");
  db::WorkArea& area = *db::CurrentWorkArea();
  std::mt19937 rng(7);
  std::vector<long> numbers(static_cast<size_t>(n));
  std::iota(numbers.begin(), numbers.end(), 0L);
  std::shuffle(numbers.begin(), numbers.end(), rng);
  constexpr long kBatch = 8192;
  std::vector<uint8_t> batch;
  for (long i = 0; i < n; ++i) {
    char account[8], number[8];
    if (seven) {
      std::snprintf(account, sizeof account, "%s", kDemoKeys[i % 7][0]);
      std::snprintf(number, sizeof number, "%s", kDemoKeys[i % 7][1]);
    } else {
      std::snprintf(account, sizeof account, "%2u", unsigned(rng() % 40 + 1));
      std::snprintf(number, sizeof number, "%06ld", numbers[size_t(i)]);
    }
    db::ClearRecord();  // every field converted, none left from the last record
    FillAsset(i, account, number);
    db::BufferToRecord();
    batch.insert(batch.end(), area.RecordBuffer.begin(), area.RecordBuffer.end());
    if ((i + 1) % kBatch == 0 || i + 1 == n) {
      db::AppendDbfRecords(area, batch.data(), int32_t(batch.size() / area.RecordLength));
      CheckOk("AppendDbfRecords");
      batch.clear();
    }
  }
  const std::string last = programs::AssetKeyOf(gRec);
  db::CloseDatabases();
  CheckOk("close");
  return last;
}

// The spill file's largest size during a build, looked at now and then
// from the busy indicator's tick (not at every tick, not to time the
// looking).
std::function<void()> gTableTick;
uint64_t gSpillBytes = 0;
unsigned gTicks = 0;

void WatchSpill() {
  gTableTick();
  if (++gTicks % 1024) return;
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(db::kSpillFileName, ec);
  if (!ec && size > gSpillBytes) gSpillBytes = size;
}

struct Build {
  double ms = 0;
  uint64_t read = 0, spill = 0;
};

// One build of the index of table name, after a sync.
Build BuildIndex(const std::string& name) {
  db::Select(1);
  db::USE(name, gRec.bytes.data(), programs::AssetRec::kSize);
  CheckOk("USE");
  ::sync();
  gSpillBytes = 0;
  const uint64_t read0 = BytesRead();
  const auto t0 = std::chrono::steady_clock::now();
  db::Index_On(programs::AssetKey(gRec), name + ".IND");
  const auto t1 = std::chrono::steady_clock::now();
  Build b;
  b.read = BytesRead() - read0;
  b.ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  b.spill = gSpillBytes;
  CheckOk("Index_On");
  db::CloseDatabases();
  return b;
}

// FIND of the last record's key through the new index: with unique keys it
// is the last record, with 7 keys the first record of that key (equal keys
// in record order).
bool FindsLast(const std::string& name, const std::string& key, int32_t want) {
  db::Select(1);
  db::USE(name, gRec.bytes.data(), programs::AssetRec::kSize);
  db::Set_Index_To(programs::AssetKey(gRec), name + ".IND", 1);
  db::FIND(key);
  const bool ok = db::Found && db::RecNo() == want;
  db::CloseDatabases();
  return ok && kernel::Core.ErrorCode == 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Table {
  std::string name;
  bool seven;
  bool paged;  // the sort in memory set to nothing
  std::vector<Build> builds;
};

// Prints one table's line; false when its reads miss the goal.
bool PrintTable(long n, const Table& t, uint64_t tableBytes) {
  std::vector<double> ms;
  std::string each;
  double worst = 0;
  uint64_t spill = 0, read = 0;
  for (const Build& b : t.builds) {
    ms.push_back(b.ms);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%.0f", each.empty() ? "" : " ", b.ms);
    each += buf;
    spill = std::max(spill, b.spill);
    read = std::max(read, b.read);
    if (b.spill) {
      const uint64_t beyond = b.read > tableBytes ? b.read - tableBytes : 0;
      worst = std::max(worst, double(beyond) / double(b.spill));
    }
  }
  char reads[64];
  if (spill)
    std::snprintf(reads, sizeof reads, "%.1f x the spill file", worst);
  else
    std::snprintf(reads, sizeof reads, "no spill file");
  std::printf("%9ld %-7s %-8s %-28s %7.0f %9.1f %9.1f %9.1f   %s\n", n,
              t.seven ? "7 keys" : "unique", t.paged ? "paged" : "memory", each.c_str(), Median(ms),
              double(read) / 1e6, double(tableBytes) / 1e6, double(spill) / 1e6, reads);
  return worst <= 20;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (runs < 1) runs = 1;
  platform::HeadlessStart();
  kernel::CoreInit();
  kernel::Core.HaltOnError = false;
  db::DbfInit();
  db::Index4Init();
  editor::MemoInit();
  editor::MemoNotice = nullptr;
  db::ProgressOff();
  db::IndexTalkOff();
  gTableTick = kernel::Hooks.BusyTick;
  kernel::Hooks.BusyTick = WatchSpill;

  std::string tmpl = (std::filesystem::temp_directory_path() / "fa_index_bench_XXXXXX").string();
  const std::filesystem::path base = mkdtemp(tmpl.data());
  std::filesystem::current_path(base);

  std::printf("index builds of asset tables (the programs' layout), %d runs each, load %s\n", runs,
              LoadAverage().c_str());
  std::printf("%9s %-7s %-8s %-28s %7s %9s %9s %9s   %s\n", "assets", "keys", "sort",
              "ms, each run", "median", "MB read", "MB table", "MB spill",
              "read beyond the table (goal <= 20 x the spill)");
  std::fflush(stdout);
  bool met = true, found = true;
  double worst800 = 0;  // the larger ratio of the two sorts at 800,000
  for (long n : {100000L, 800000L}) {
    const std::string names[2] = {"UNIQUE", "SEVEN"};
    std::string lastKey[2];
    for (int k = 0; k < 2; ++k) lastKey[k] = MakeTable(names[k], n, k == 1);
    const uint64_t tableBytes = std::filesystem::file_size(names[0] + ".DBF");
    for (bool paged : {false, true}) {
      db::SetSortMemory(paged ? 0 : db::kSortMemory);
      Table tables[2] = {{names[0], false, paged, {}}, {names[1], true, paged, {}}};
      BuildIndex(tables[0].name);  // a warm-up build, not counted
      for (int r = 0; r < runs; ++r)
        for (int k = 0; k < 2; ++k) {
          Table& t = tables[(r + k) % 2];
          t.builds.push_back(BuildIndex(t.name));
        }
      found = found && FindsLast(tables[0].name, lastKey[0], int32_t(n)) &&
              FindsLast(tables[1].name, lastKey[1], int32_t((n - 1) % 7 + 1));
      for (const Table& t : tables) met = PrintTable(n, t, tableBytes) && met;
      std::vector<double> unique, seven;
      for (const Build& b : tables[0].builds) unique.push_back(b.ms);
      for (const Build& b : tables[1].builds) seven.push_back(b.ms);
      const double ratio = Median(seven) / std::max(1e-9, Median(unique));
      if (n == 800000) worst800 = std::max(worst800, ratio);
      std::printf("%9ld 7 keys / unique keys, sort %s: %.2f%s\n", n, paged ? "paged" : "in memory",
                  ratio, n == 800000 ? " (goal <= 1.5)" : "");
      std::fflush(stdout);
    }
    db::SetSortMemory(db::kSortMemory);
    for (const std::string& name : names)
      for (const char* ext : {".DBF", ".DBT", ".IND"}) std::filesystem::remove(name + ext);
  }
  met = met && worst800 <= 1.5;
  std::filesystem::current_path("/");
  std::filesystem::remove_all(base);
  std::printf("every goal met: %s; every index found the last record: %s; load %s\n",
              met ? "yes" : "no", found ? "yes" : "no", LoadAverage().c_str());
  return found ? 0 : 1;
}
