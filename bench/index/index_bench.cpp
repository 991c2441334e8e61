// index_bench [SCALE]: times the index layer and SQLite on the same
// asset-shaped keys (2-character account + 6-digit asset number) in the same
// run and prints each pair as a ratio (ours / SQLite; below 1 is faster).
//   Index_On over 100,000 and 1,000,000 records  vs  CREATE INDEX
//   100,000 random FINDs                         vs  indexed point lookups
//   100,000 appends in random key order          vs  INSERTs into an indexed table
//   10,000 appends in ascending key order        vs  the same (the format's worst case)
// and the build on keys that repeat: Index_On over 100,000 and 800,000
// records with unique keys and with 7 distinct keys (the demo's, copied),
// with the bytes read against the spill file's size (goal: at most 20 x)
// and the time of 7 keys against unique keys at 800,000 (goal: 1.5 x).
// SCALE (default 1) divides every count, for a quick run.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/index.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace {

std::vector<std::string> keys;
int32_t rec = 0;

void InstallTable() {
  kernel::Core.TableLayerLinked = true;
  kernel::HookTable& h = kernel::Hooks;
  h.RecNo = [] { return rec; };
  h.RecCount = [] { return int32_t(keys.size()); };
  h.GoRaw = [](int32_t n) { rec = n > int32_t(keys.size()) ? int32_t(keys.size()) + 1 : n; };
  h.DbfName = [] { return std::string("BENCH.DBF"); };
  h.RecordVisible = [] { return true; };
  h.BusyTick = [] {};
}

std::string CurrentKey() {
  if (rec >= 1 && rec <= int32_t(keys.size())) return keys[rec - 1];
  return std::string(8, ' ');
}

std::vector<std::string> AssetKeys(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> v(n);
  for (auto& k : v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%c%06u", 'A' + int(rng() % 26), '0' + int(rng() % 10),
                  unsigned(rng() % 1000000));
    k = buf;
  }
  return v;
}

uint64_t Now() { return platform::MonotonicMs(); }

struct Sql {
  sqlite3* db = nullptr;
  explicit Sql(const std::string& path) {
    std::filesystem::remove(path);
    sqlite3_open(path.c_str(), &db);
  }
  ~Sql() { sqlite3_close(db); }
  void Exec(const char* s) {
    char* err = nullptr;
    if (sqlite3_exec(db, s, nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s\n", err);
      std::exit(1);
    }
  }
  void Load(const std::vector<std::string>& k) {
    Exec("CREATE TABLE assets(id INTEGER PRIMARY KEY, key TEXT)");
    Exec("BEGIN");
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT INTO assets(id, key) VALUES(?, ?)", -1, &st, nullptr);
    for (size_t i = 0; i < k.size(); i++) {
      sqlite3_bind_int(st, 1, int(i + 1));
      sqlite3_bind_text(st, 2, k[i].data(), int(k[i].size()), SQLITE_STATIC);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Exec("COMMIT");
  }
};

void Report(const char* what, uint64_t ours, uint64_t theirs) {
  double r = theirs ? double(ours) / double(theirs) : 0.0;
  std::printf("%-44s ours %7llu ms  sqlite %7llu ms  ratio %.2f\n", what,
              static_cast<unsigned long long>(ours), static_cast<unsigned long long>(theirs), r);
  std::fflush(stdout);
}

void BenchIndexOn(size_t n) {
  keys = AssetKeys(n, 11);
  rec = 1;
  uint64_t t0 = Now();
  db::Index_On(CurrentKey, "bench");
  uint64_t ours = Now() - t0;
  if (kernel::Core.ErrorCode) std::fprintf(stderr, "Index_On: %s\n", kernel::Core.ErrorMsg.c_str());
  db::CloseIndexes(1);
  Sql s("bench.sqlite");
  s.Load(keys);
  t0 = Now();
  s.Exec("CREATE INDEX idx ON assets(key)");
  uint64_t theirs = Now() - t0;
  Report(("Index_On " + std::to_string(n) + " records").c_str(), ours, theirs);
}

void BenchFinds(size_t n, size_t finds) {
  keys = AssetKeys(n, 12);
  rec = 1;
  db::Index_On(CurrentKey, "bench");
  std::mt19937 rng(5);
  std::vector<std::string> probes(finds);
  for (auto& p : probes) p = keys[rng() % n];
  uint64_t t0 = Now();
  size_t hits = 0;
  for (auto& p : probes) {
    db::FIND(p);
    hits += db::Found;
  }
  uint64_t ours = Now() - t0;
  db::CloseIndexes(1);
  Sql s("bench.sqlite");
  s.Load(keys);
  s.Exec("CREATE INDEX idx ON assets(key)");
  sqlite3_stmt* st;
  sqlite3_prepare_v2(s.db, "SELECT id FROM assets WHERE key = ? LIMIT 1", -1, &st, nullptr);
  size_t sqlHits = 0;
  t0 = Now();
  for (auto& p : probes) {
    sqlite3_bind_text(st, 1, p.data(), int(p.size()), SQLITE_STATIC);
    sqlHits += sqlite3_step(st) == SQLITE_ROW;
    sqlite3_reset(st);
  }
  uint64_t theirs = Now() - t0;
  sqlite3_finalize(st);
  if (hits != finds || sqlHits != finds) std::fprintf(stderr, "FIND missed keys\n");
  Report((std::to_string(finds) + " random FINDs").c_str(), ours, theirs);
}

void BenchAppends(size_t n, bool ascending) {
  std::vector<std::string> add = AssetKeys(n, 13);
  if (ascending) {
    for (size_t i = 0; i < n; i++) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "AA%06zu", i);
      add[i] = buf;
    }
  }
  keys.clear();
  rec = 1;
  db::Index_On(CurrentKey, "bench");
  uint64_t t0 = Now();
  for (auto& k : add) {
    keys.push_back(k);
    rec = int32_t(keys.size());
    kernel::Hooks.AddKeys();
    kernel::Hooks.SaveKeys();
  }
  uint64_t ours = Now() - t0;
  if (kernel::Core.ErrorCode) std::fprintf(stderr, "append: %s\n", kernel::Core.ErrorMsg.c_str());
  db::CloseIndexes(1);
  Sql s("bench.sqlite");
  s.Exec("CREATE TABLE assets(id INTEGER PRIMARY KEY, key TEXT)");
  s.Exec("CREATE INDEX idx ON assets(key)");
  sqlite3_stmt* st;
  sqlite3_prepare_v2(s.db, "INSERT INTO assets(id, key) VALUES(?, ?)", -1, &st, nullptr);
  t0 = Now();
  s.Exec("BEGIN");
  for (size_t i = 0; i < add.size(); i++) {
    sqlite3_bind_int(st, 1, int(i + 1));
    sqlite3_bind_text(st, 2, add[i].data(), int(add[i].size()), SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  s.Exec("COMMIT");
  uint64_t theirs = Now() - t0;
  sqlite3_finalize(st);
  Report((std::to_string(n) + (ascending ? " appends, ascending keys" : " appends, random keys"))
             .c_str(),
         ours, theirs);
}

// Bytes this process has read so far.
uint64_t BytesRead() {
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return 0;
  char key[32];
  unsigned long long v = 0, got = 0;
  while (std::fscanf(f, "%31s %llu", key, &v) == 2)
    if (std::string(key) == "rchar:") got = v;
  std::fclose(f);
  return got;
}

uint64_t spillSize = 0;

// One build of n keys (distinct: 0 for unique keys); its time in ms.
uint64_t BuildRepeating(size_t n, int distinct) {
  keys = AssetKeys(n, 3);
  if (distinct) {
    std::vector<std::string> demo(keys.begin(), keys.begin() + distinct);
    for (size_t i = 0; i < n; i++) keys[i] = demo[i % size_t(distinct)];
  }
  rec = 1;
  spillSize = 0;
  kernel::Hooks.BusyTick = [] {
    static unsigned ticks = 0;
    if (++ticks % 4096) return;  // the file's size now and then, not to time the looking
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(db::kSpillFileName, ec);
    if (!ec && size > spillSize) spillSize = size;
  };
  const uint64_t read0 = BytesRead(), t0 = Now();
  db::Index_On(CurrentKey, "repeat");
  const uint64_t ms = Now() - t0, read = BytesRead() - read0;
  kernel::Hooks.BusyTick = [] {};
  if (kernel::Core.ErrorCode) std::fprintf(stderr, "Index_On: %s\n", kernel::Core.ErrorMsg.c_str());
  db::CloseIndexes(1);
  std::printf(
      "%-44s %7llu ms  read %6.1f x the spill file (%llu KB; goal <= 20)\n",
      (std::to_string(n) + (distinct ? " records, 7 keys" : " records, unique keys")).c_str(),
      (unsigned long long)ms, spillSize ? double(read) / double(spillSize) : 0.0,
      (unsigned long long)(spillSize / 1024));
  return ms;
}

void BenchRepeatingKeys(size_t n) {
  const uint64_t unique = BuildRepeating(n, 0), seven = BuildRepeating(n, 7);
  std::printf("%-44s 7 keys / unique keys %.2f (goal <= 1.5)\n",
              (std::to_string(n) + " records").c_str(),
              double(seven) / double(std::max<uint64_t>(1, unique)));
}

}  // namespace

int main(int argc, char** argv) {
  size_t scale = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;
  if (scale < 1) scale = 1;
  auto dir = std::filesystem::temp_directory_path() / "index_bench";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  kernel::CoreInit();
  kernel::Core.HaltOnError = false;
  InstallTable();
  db::Index4Init();
  std::printf("index layer vs SQLite %s (ratio = ours / sqlite)\n", sqlite3_libversion());
  BenchIndexOn(100000 / scale);
  BenchIndexOn(1000000 / scale);
  BenchFinds(100000 / scale, 100000 / scale);
  BenchAppends(100000 / scale, false);
  BenchAppends(10000 / scale, true);
  BenchRepeatingKeys(100000 / scale);
  BenchRepeatingKeys(800000 / scale);
  db::IndexExitProc();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
