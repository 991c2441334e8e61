// A company's work on its asset table, the engine against SQLite in the same
// run: an asset table of N records (default 100,000) in the programs' own
// layout (programs::AssetFields, AssetRec, AssetKey), made by the benchmark
// itself, every tenth asset with a note. SQLite does the same work twice,
// as two columns:
//   (1) with the suite's own durability: WAL, synchronous=NORMAL, one
//       transaction a record (every stored record survives a kill, as ours)
//   (2) at its best for bulk work: WAL, synchronous=NORMAL, a 64 MB cache,
//       temp_store in memory, prepared statements, one transaction
// and each figure is our time divided by that column's on the same work:
//   appends, no index            inserts
//   reading every record in order  SELECT * (a table scan)
//   Index_On of the asset table  CREATE INDEX
//   start-up copy to CHGDASST    CREATE TABLE ... AS SELECT into another file
//   exit work: Pack (1 % deleted), memo pack, index rebuild
//                                DELETE + VACUUM (which rebuilds the index)
//   N appends with index upkeep, random key order
//                                inserts into an indexed table
//   N / 10 appends in ascending key order, indexed   the same
// Every piece of work that writes ends with an fsync of every file it
// wrote, inside its timing, on all three sides. After a warm-up run of a
// tenth of the size, the three sides take turns going first over RUNS runs
// (default 5), each in a fresh folder, each piece of work after a sync;
// each figure is printed with every run's ratio, their median, the read and
// write system calls per record (from /proc/self/io; seeks are not counted)
// and the median times.
//
// bench_company [records] [runs]
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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

struct Io {
  long long calls = 0;
};

Io ReadIo() {
  Io io;
  std::ifstream f("/proc/self/io");
  std::string key;
  long long v;
  while (f >> key >> v)
    if (key == "syscr:" || key == "syscw:") io.calls += v;
  return io;
}

struct Sample {
  double seconds = 0;
  double calls = 0;  // per record
};

// Each piece of work starts with nothing of the last one waiting to be
// written back, so that neither side pays for the other's writes.
Sample Measure(long records, const std::function<void()>& work) {
  ::sync();
  Io a = ReadIo();
  auto t0 = std::chrono::steady_clock::now();
  work();
  auto t1 = std::chrono::steady_clock::now();
  Io b = ReadIo();
  return {std::chrono::duration<double>(t1 - t0).count(), double(b.calls - a.calls) / records};
}

enum Figure { kAppend, kScan, kIndexOn, kCopy, kExit, kRandom, kAscending, kFigures };
const char* const kNames[kFigures] = {
    "appends, no index",
    "reading every record in order (table scan)",
    "Index_On of the asset table (CREATE INDEX)",
    "start-up copy to CHGDASST (CREATE TABLE AS SELECT)",
    "exit work: Pack, memo pack, index rebuild (DELETE+VACUUM)",
    "appends with index upkeep, random keys",
    "appends in ascending key order, indexed",
};
// The goals against SQLite at its best for bulk work, and against SQLite
// with our durability (0: none).
const double kBulkGoals[kFigures] = {1.5, 0.8, 0.8, 0.8, 1.0, 1.0, 1.0};
const double kDurableGoals[kFigures] = {0.3, 0, 0, 0, 0, 0.3, 0.3};

enum Side { kOurs, kDurable, kBulk, kSides };

struct Run {
  Sample work[kSides][kFigures];
  double sum[kSides] = {};
  long packed[kSides] = {};
};

// fsync of every file of the current folder whose name before its first dot
// is stem (in either case): what one piece of work wrote.
void SyncFiles(const std::vector<std::string>& stems) {
  DIR* d = ::opendir(".");
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    std::string stem = name.substr(0, name.find('.'));
    bool wrote = false;
    for (const std::string& s : stems) wrote = wrote || ::strcasecmp(s.c_str(), stem.c_str()) == 0;
    if (!wrote) continue;
    int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) continue;
    ::fsync(fd);
    ::close(fd);
  }
  ::closedir(d);
}

void Fail(const char* what) {
  std::fprintf(stderr, "%s: %u %s\n", what, unsigned(kernel::Core.ErrorCode),
               kernel::Core.ErrorMsg.c_str());
  std::exit(1);
}
void CheckOk(const char* what) {
  if (kernel::Core.ErrorCode != 0) Fail(what);
}

// The asset of record i: account, number, texts, amounts and dates.
struct Asset {
  std::string account, number;
  double price;
  bool note;
};

Asset AssetOf(long i, std::mt19937* rng, bool ascending) {
  Asset a;
  char buf[24];
  if (ascending) {
    a.account = " 1";
    std::snprintf(buf, sizeof buf, "%06ld", i);
  } else {
    std::snprintf(buf, sizeof buf, "%2u", unsigned((*rng)() % 40 + 1));
    a.account = buf;
    std::snprintf(buf, sizeof buf, "%06u", unsigned((*rng)() % 1000000));
  }
  a.number = buf;
  a.price = double(100000 + i % 90000) / 100.0;
  a.note = i % 10 == 0;
  return a;
}

std::string NoteOf(long i) {
  return "Bought for the office on floor " + std::to_string(i % 12) +
         ".\r\nWarranty three years, serviced every spring.";
}

void FillAsset(programs::AssetRec& r, long i, const Asset& a) {
  bench::FillAsset(r, i, a.account, a.number, a.price);
}

// ---- the engine -------------------------------------------------------------

programs::AssetRec gRec;

void MakeTable(const std::string& name) {
  std::vector<db::FieldDef> f = programs::AssetFields();
  db::CreateDbf(f, name);
  CheckOk("CreateDbf");
  db::USE(name, gRec.bytes.data(), programs::AssetRec::kSize);
  CheckOk("USE");
}

void AppendAssets(long n, unsigned seed, bool ascending, bool notes) {
  std::mt19937 rng(seed);
  for (long i = 0; i < n; ++i) {
    Asset a = AssetOf(i, &rng, ascending);
    FillAsset(gRec, i, a);
    if (notes && a.note) gRec.setNotes(db::MemoHooks.WriteMemoText(NoteOf(i)));
    db::Append();
  }
  CheckOk("Append");
}

void Ours(long n, Run& run) {
  Sample* w = run.work[kOurs];
  db::Select(1);
  w[kAppend] = Measure(n, [&] {
    MakeTable("ASSETS");
    AppendAssets(n, 7, false, true);
    SyncFiles({"ASSETS"});
  });
  w[kScan] = Measure(n, [&] {
    for (db::GoTop(); !db::dEOF(); db::SKIP(1)) run.sum[kOurs] += gRec.price();
  });
  CheckOk("scan");
  w[kCopy] = Measure(n, [&] {
    db::CopyTo("chgdasst", nullptr);
    SyncFiles({"CHGDASST"});
  });
  CheckOk("CopyTo");
  w[kIndexOn] = Measure(n, [&] {
    db::Index_On(programs::AssetKey(gRec), "ASSETS.IND");
    SyncFiles({"ASSETS"});
  });
  CheckOk("Index_On");
  for (long r = 100; r <= n; r += 100) {
    db::GO(int32_t(r));
    db::DeleteRec();
  }
  w[kExit] = Measure(n, [&] {
    db::Pack();
    SyncFiles({"ASSETS"});
  });
  CheckOk("Pack");
  run.packed[kOurs] = db::RecCount();
  db::CloseDatabases();

  db::Select(1);
  MakeTable("RANDOM");
  db::Index_On(programs::AssetKey(gRec), "RANDOM.IND");
  w[kRandom] = Measure(n, [&] {
    AppendAssets(n, 11, false, false);
    db::CloseDatabases();
    SyncFiles({"RANDOM"});
  });
  CheckOk("close");

  const long asc = std::max(1L, n / 10);
  db::Select(1);
  MakeTable("ASCEND");
  db::Index_On(programs::AssetKey(gRec), "ASCEND.IND");
  w[kAscending] = Measure(asc, [&] {
    AppendAssets(asc, 13, true, false);
    db::CloseDatabases();
    SyncFiles({"ASCEND"});
  });
  CheckOk("close");
}

// ---- SQLite -----------------------------------------------------------------

void Exec(sqlite3* s, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(s, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite %s: %s\n", sql.c_str(), err ? err : "");
    std::exit(1);
  }
}

const char* const kCreate =
    " (account TEXT, assetno TEXT, descript TEXT, serialno TEXT, location TEXT, otherinfo TEXT,"
    " totunits INTEGER, unitsper INTEGER, purchdate TEXT, price REAL, residual REAL,"
    " bookvalue REAL, lastdepr TEXT, ytddepr REAL, lastyear REAL, notes TEXT,"
    " periodsrem INTEGER, date18 TEXT, amt19 REAL, perunit REAL)";

void Insert(sqlite3* s, const char* table, long n, unsigned seed, bool ascending, bool notes,
            bool oneTransaction) {
  std::mt19937 rng(seed);
  sqlite3_stmt* st = nullptr;
  std::string sql =
      std::string("INSERT INTO ") + table + " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
  sqlite3_prepare_v2(s, sql.c_str(), -1, &st, nullptr);
  if (oneTransaction) Exec(s, "BEGIN");
  for (long i = 0; i < n; ++i) {
    Asset a = AssetOf(i, &rng, ascending);
    std::string serial = "SN-" + std::to_string(i), note = a.note && notes ? NoteOf(i) : "";
    sqlite3_bind_text(st, 1, a.account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, a.number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, "Office chair, black leather", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 4, serial.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, "Head office, floor 3", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 6, "", -1, SQLITE_STATIC);
    sqlite3_bind_int(st, 7, 1000);
    sqlite3_bind_int(st, 8, 10);
    sqlite3_bind_text(st, 9, "19910315", -1, SQLITE_STATIC);
    sqlite3_bind_double(st, 10, a.price);
    sqlite3_bind_double(st, 11, 100);
    sqlite3_bind_double(st, 12, a.price - 100);
    sqlite3_bind_text(st, 13, "20251231", -1, SQLITE_STATIC);
    sqlite3_bind_double(st, 14, 12.5);
    sqlite3_bind_double(st, 15, 25);
    if (note.empty())
      sqlite3_bind_null(st, 16);
    else
      sqlite3_bind_text(st, 16, note.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 17, 48);
    sqlite3_bind_text(st, 18, "", -1, SQLITE_STATIC);
    sqlite3_bind_double(st, 19, 0);
    sqlite3_bind_double(st, 20, 1.25);
    if (sqlite3_step(st) != SQLITE_DONE) {
      std::fprintf(stderr, "sqlite insert: %s\n", sqlite3_errmsg(s));
      std::exit(1);
    }
    sqlite3_reset(st);
  }
  if (oneTransaction) Exec(s, "COMMIT");
  sqlite3_finalize(st);
}

// The pragmas of a side for the database schema (main or an attached one).
void Pragmas(sqlite3* s, Side side, const std::string& schema) {
  Exec(s, "PRAGMA " + schema + ".journal_mode=WAL");
  Exec(s, "PRAGMA " + schema + ".synchronous=NORMAL");
  if (side == kBulk) Exec(s, "PRAGMA " + schema + ".cache_size=-65536");
}

void Theirs(long n, Run& run, Side side) {
  Sample* w = run.work[side];
  const bool bulk = side == kBulk;
  const std::string stem = bulk ? "bulk" : "durable", copy = stem + "copy";
  sqlite3* s = nullptr;
  sqlite3_open((stem + ".db").c_str(), &s);
  Pragmas(s, side, "main");
  if (bulk) Exec(s, "PRAGMA temp_store=MEMORY");
  w[kAppend] = Measure(n, [&] {
    Exec(s, std::string("CREATE TABLE assets") + kCreate);
    Insert(s, "assets", n, 7, false, true, bulk);
    SyncFiles({stem});
  });
  w[kScan] = Measure(n, [&] {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s, "SELECT * FROM assets", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) run.sum[side] += sqlite3_column_double(st, 9);
    sqlite3_finalize(st);
  });
  w[kCopy] = Measure(n, [&] {
    Exec(s, "ATTACH '" + copy + ".db' AS c");
    Pragmas(s, side, "c");
    Exec(s, "CREATE TABLE c.chgdasst AS SELECT * FROM assets");
    Exec(s, "DETACH c");
    SyncFiles({copy});
  });
  w[kIndexOn] = Measure(n, [&] {
    Exec(s, "CREATE INDEX assetkey ON assets(account, assetno)");
    SyncFiles({stem});
  });
  w[kExit] = Measure(n, [&] {
    Exec(s, "DELETE FROM assets WHERE rowid % 100 = 0");
    Exec(s, "VACUUM");
    SyncFiles({stem});
  });
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(s, "SELECT count(*) FROM assets", -1, &st, nullptr);
  if (sqlite3_step(st) == SQLITE_ROW) run.packed[side] = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);

  Exec(s, std::string("CREATE TABLE random") + kCreate);
  Exec(s, "CREATE INDEX randomkey ON random(account, assetno)");
  w[kRandom] = Measure(n, [&] {
    Insert(s, "random", n, 11, false, false, bulk);
    SyncFiles({stem});
  });
  const long asc = std::max(1L, n / 10);
  Exec(s, std::string("CREATE TABLE ascend") + kCreate);
  Exec(s, "CREATE INDEX ascendkey ON ascend(account, assetno)");
  w[kAscending] = Measure(asc, [&] {
    Insert(s, "ascend", asc, 13, true, false, bulk);
    SyncFiles({stem});
  });
  sqlite3_close(s);
}

void RunSide(long n, Run& run, Side side) {
  if (side == kOurs)
    Ours(n, run);
  else
    Theirs(n, run, side);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 100000;
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  if (n < 100) n = 100;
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

  std::string tmpl = (std::filesystem::temp_directory_path() / "fa_bench_company_XXXXXX").string();
  const std::filesystem::path base = mkdtemp(tmpl.data());
  // A warm-up run of a tenth of the size, not counted, so that no side
  // pays for the process's first touch of its code and heap.
  {
    const std::filesystem::path dir = base / "warm";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    Run warm;
    for (int side = 0; side < kSides; ++side) RunSide(std::max(100L, n / 10), warm, Side(side));
    std::filesystem::current_path(base);
    std::filesystem::remove_all(dir);
  }
  // Run r starts with side r mod 3, then the others in turn.
  std::vector<Run> all(runs);
  for (int r = 0; r < runs; ++r) {
    const std::filesystem::path dir = base / ("run" + std::to_string(r));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    for (int k = 0; k < kSides; ++k) RunSide(n, all[r], Side((r + k) % kSides));
    std::filesystem::current_path(base);
    std::filesystem::remove_all(dir);
    std::fprintf(stderr, "run %d of %d done\n", r + 1, runs);
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(base);

  std::printf("engine vs SQLite %s, %ld asset records (%ld for the ascending appends), %d runs\n",
              sqlite3_libversion(), n, std::max(1L, n / 10), runs);
  std::printf(
      "(1): SQLite with our durability (WAL, synchronous=NORMAL, one transaction a record)\n"
      "(2): SQLite at its best for bulk work (WAL, synchronous=NORMAL, 64 MB cache,\n"
      "     temp_store memory, prepared statements, one transaction)\n"
      "every piece of work that writes ends with an fsync of every file it wrote, on each side\n");
  std::printf("%-58s %-30s %6s %5s %6s %5s %8s %8s %8s %7s %7s\n", "work", "ratio to (2), each run",
              "(2)", "goal", "(1)", "goal", "ms ours", "ms (1)", "ms (2)", "calls/r", "(2)");
  bool met = true, same = true;
  auto goal = [](double g) {
    char b[16];
    std::snprintf(b, sizeof b, g > 0 ? "%.1f" : "-", g);
    return std::string(b);
  };
  for (int f = 0; f < kFigures; ++f) {
    std::vector<double> toBulk, toDurable, ms[kSides], calls[kSides];
    std::string each;
    for (const Run& run : all) {
      const double ours = run.work[kOurs][f].seconds;
      toBulk.push_back(ours / std::max(1e-9, run.work[kBulk][f].seconds));
      toDurable.push_back(ours / std::max(1e-9, run.work[kDurable][f].seconds));
      for (int side = 0; side < kSides; ++side) {
        ms[side].push_back(run.work[side][f].seconds * 1000);
        calls[side].push_back(run.work[side][f].calls);
      }
      char b[16];
      std::snprintf(b, sizeof b, "%s%.2f", each.empty() ? "" : " ", toBulk.back());
      each += b;
    }
    const double mb = Median(toBulk), md = Median(toDurable);
    met = met && mb <= kBulkGoals[f] && (kDurableGoals[f] == 0 || md <= kDurableGoals[f]);
    std::printf("%-58s %-30s %6.2f %5s %6.2f %5s %8.0f %8.0f %8.0f %7.2f %7.2f\n", kNames[f],
                each.c_str(), mb, goal(kBulkGoals[f]).c_str(), md, goal(kDurableGoals[f]).c_str(),
                Median(ms[kOurs]), Median(ms[kDurable]), Median(ms[kBulk]), Median(calls[kOurs]),
                Median(calls[kBulk]));
  }
  for (const Run& run : all)
    for (int side = kDurable; side < kSides; ++side)
      same = same && std::fabs(run.sum[kOurs] - run.sum[side]) <= 1e-6 * std::fabs(run.sum[side]) &&
             run.packed[kOurs] == run.packed[side];
  std::printf(
      "(ratios: our time / SQLite's; calls/r: read and write system calls per record, ours and\n"
      " (2)'s; ms: time; medians over the runs)\n");
  std::printf("every goal met: %s; all sides saw the same records: %s\n", met ? "yes" : "no",
              same ? "yes" : "no");
  return same ? 0 : 1;
}
