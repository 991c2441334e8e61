// The table layer against SQLite on the same work, in one run:
//   append N records shaped like the asset record (SQLite: inserts in one
//   transaction), read them in order (a table scan), CopyTo (a copy into a
//   new database), pack with every second record deleted (DELETE + VACUUM).
// Prints the time of each, the ratio table layer / SQLite, and the read and
// write system calls per record (from /proc/self/io) of each side.
//
// bench_table [records] [folder]   (defaults 100000, a new temporary folder)
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "db/table.h"
#include "kernel/kernel.h"

namespace {

// Times four jobs on the table layer, then the same four on SQLite, and compares them. main does
// all the table work first, through one record buffer that is filled in place and appended, and
// closes that layer before SQLite starts. Measure wraps each job and takes a ReadIo snapshot on
// either side of it, so a Result holds seconds and system calls per record. The sum of the price
// field, gathered in both scans, shows whether the two sides read the same data and decides the
// exit code.
struct Io {
  long long syscr = 0, syscw = 0;
};

Io ReadIo() {
  Io io;
  std::ifstream f("/proc/self/io");
  std::string key;
  long long v;
  // The file is read as pairs of name and number, and names other than these two are skipped. If
  // it cannot be opened both counts stay 0.
  while (f >> key >> v) {
    if (key == "syscr:") io.syscr = v;
    if (key == "syscw:") io.syscw = v;
  }
  return io;
}

struct Result {
  double seconds = 0;
  double callsPerRecord = 0;
};

Result Measure(long records, const std::function<void()>& work) {
  // The snapshots lie outside the clock readings, so reading /proc adds nothing to the seconds.
  // For example, 250 more reads and 50 more writes over 100 records make 3.00 calls per record.
  Io a = ReadIo();
  auto t0 = std::chrono::steady_clock::now();
  work();
  auto t1 = std::chrono::steady_clock::now();
  Io b = ReadIo();
  Result r;
  r.seconds = std::chrono::duration<double>(t1 - t0).count();
  r.callsPerRecord = double((b.syscr - a.syscr) + (b.syscw - a.syscw)) / double(records);
  return r;
}

void Check(int rc, sqlite3* db, const char* what) {
  // Three codes count as success because the helper serves different calls: open, prepare and exec
  // return SQLITE_OK, while a step returns SQLITE_DONE or SQLITE_ROW.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

void Exec(sqlite3* db, const char* sql) {
  Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

// The asset record's fields.
std::vector<db::FieldDef> AssetFields() {
  // The order matters: main addresses these fields by position from 1 to 16, and the SQLite table
  // lists its columns in the same order. A field put in the middle shifts the numbers passed to
  // off and the bind positions.
  return {{"ACCT", 'C', 2, 0, 0},      {"ASSETNO", 'C', 6, 0, 0},   {"DESCRIPT", 'C', 30, 0, 0},
          {"SERIAL", 'C', 25, 0, 0},   {"LOCATION", 'C', 25, 0, 0}, {"OTHER", 'C', 25, 0, 0},
          {"TOTUNITS", 'N', 10, 0, 0}, {"UNITSPER", 'N', 10, 0, 0}, {"PURCHDATE", 'D', 8, 0, 0},
          {"PRICE", 'N', 12, 2, 0},    {"RESIDUAL", 'N', 12, 2, 0}, {"BOOKVALUE", 'N', 12, 2, 0},
          {"LASTDEPR", 'D', 8, 0, 0},  {"YTDDEPR", 'N', 12, 2, 0},  {"LASTYEAR", 'N', 12, 2, 0},
          {"NOTES", 'M', 10, 0, 0}};
}

}  // namespace

int main(int argc, char** argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 100000;
  std::string dir;
  if (argc > 2) {
    dir = argv[2];
    std::filesystem::create_directories(dir);
  } else {
    std::string t = (std::filesystem::temp_directory_path() / "fa_bench_table_XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so it needs a writable buffer. The folder
    // stays after the run, and its path is printed with the results.
    dir = mkdtemp(t.data());
  }
  std::filesystem::current_path(dir);
  // The table calls below do not look at ErrorCode, so an error has to stop the program by itself.
  kernel::Core.HaltOnError = true;
  db::DbfInit();
  // The memo layer is not part of this run: copy memo numbers unchanged.
  db::MemoHooks.CopyMemo = [](uint8_t&, int32_t& block) { return block; };

  // ---- table layer ----
  std::vector<db::FieldDef> fields = AssetFields();
  db::CreateDbf(fields, "ASSETS");
  db::Select(1);
  db::USE("ASSETS", nullptr, 0);
  // USE was given no record buffer, so the fields are written through the work area's own. The
  // pointer is taken once and serves the appends and the scan.
  uint8_t* rec = db::CurrentWorkArea()->TypedRec;
  // Turns a field number into its byte offset in the record, by subtracting the start of the
  // buffer from the field's address.
  auto off = [](uint8_t f) {
    return size_t(static_cast<uint8_t*>(db::FieldAddress(f)) - db::CurrentWorkArea()->TypedRec);
  };
  Result tAppend = Measure(n, [&] {
    for (long i = 0; i < n; ++i) {
      db::PutString(rec, off(1), " 1", 2);
      // The remainder keeps the text within the field's six characters: record 42 gives "42A" and
      // record 99999 gives "99999A". From 100,000 records on the numbers repeat.
      db::PutString(rec, off(2), std::to_string(i % 100000) + "A", 6);
      db::PutString(rec, off(3), "Office chair, black leather", 30);
      db::PutString(rec, off(4), "SN-" + std::to_string(i), 25);
      db::PutString(rec, off(5), "Head office, floor 3", 25);
      db::PutString(rec, off(6), "", 25);
      db::PutInt32(rec, off(7), 1000);
      db::PutInt32(rec, off(8), 10);
      db::PutString(rec, off(9), "03/15/91", 10);
      // The price differs for each record, so a skipped or doubled record changes the sum. Three
      // records add up to 1234.56 + 1235.56 + 1236.56 = 3706.68.
      db::PutReal(rec, off(10), 1234.56 + i);
      db::PutReal(rec, off(11), 100);
      db::PutReal(rec, off(12), 999.99);
      db::PutString(rec, off(13), "12/31/25", 10);
      db::PutReal(rec, off(14), 12.5);
      db::PutReal(rec, off(15), 25);
      db::PutInt32(rec, off(16), 0);
      db::Append();
    }
  });
  double sum = 0;
  Result tScan = Measure(n, [&] {
    for (db::GoTop(); !db::dEOF(); db::SKIP(1)) sum += db::GetReal(rec, off(10));
  });
  Result tCopy = Measure(n, [&] { db::CopyTo("ASSETCPY", nullptr); });
  // Marks records 1, 3, 5 and so on, outside the timing, so that tPack covers only the removal.
  // With 5 records, 2 remain.
  for (long r = 1; r <= n; r += 2) {
    db::GO(int32_t(r));
    db::DeleteRec();
  }
  Result tPack = Measure(n, [&] { db::Pack(); });
  long packed = db::RecCount();
  db::DbfExitProc();

  // ---- SQLite ----
  sqlite3* s = nullptr;
  // A folder given by the caller may hold databases from an earlier run, and the CREATE TABLE
  // statements would fail on them.
  std::filesystem::remove("assets.db");
  std::filesystem::remove("copy.db");
  Check(sqlite3_open("assets.db", &s), s, "open");
  Exec(s,
       "CREATE TABLE assets(acct TEXT, assetno TEXT, descript TEXT, serial TEXT, location TEXT,"
       " other TEXT, totunits INTEGER, unitsper INTEGER, purchdate TEXT, price REAL,"
       " residual REAL, bookvalue REAL, lastdepr TEXT, ytddepr REAL, lastyear REAL,"
       " notes INTEGER)");
  Result sAppend = Measure(n, [&] {
    // One transaction spans all the inserts, and its COMMIT is timed too. Without it SQLite would
    // commit each row separately.
    Exec(s, "BEGIN");
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(s, "INSERT INTO assets VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                             &st, nullptr),
          s, "prepare");
    for (long i = 0; i < n; ++i) {
      std::string no = std::to_string(i % 100000) + "A", sn = "SN-" + std::to_string(i);
      sqlite3_bind_text(st, 1, " 1", -1, SQLITE_STATIC);
      // no and sn end with each pass of the loop, so SQLite is told to copy them; the literals can
      // be used in place.
      sqlite3_bind_text(st, 2, no.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, "Office chair, black leather", -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 4, sn.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 5, "Head office, floor 3", -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 6, "", -1, SQLITE_STATIC);
      sqlite3_bind_int(st, 7, 1000);
      sqlite3_bind_int(st, 8, 10);
      sqlite3_bind_text(st, 9, "19910315", -1, SQLITE_STATIC);
      sqlite3_bind_double(st, 10, 1234.56 + i);
      sqlite3_bind_double(st, 11, 100);
      sqlite3_bind_double(st, 12, 999.99);
      sqlite3_bind_text(st, 13, "20251231", -1, SQLITE_STATIC);
      sqlite3_bind_double(st, 14, 12.5);
      sqlite3_bind_double(st, 15, 25);
      sqlite3_bind_int(st, 16, 0);
      Check(sqlite3_step(st), s, "insert");
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Exec(s, "COMMIT");
  });
  double ssum = 0;
  Result sScan = Measure(n, [&] {
    sqlite3_stmt* st = nullptr;
    // Result columns count from 0 while bind positions count from 1, so the price bound at 10 is
    // read back as column 9.
    Check(sqlite3_prepare_v2(s, "SELECT * FROM assets", -1, &st, nullptr), s, "prepare");
    while (sqlite3_step(st) == SQLITE_ROW) ssum += sqlite3_column_double(st, 9);
    sqlite3_finalize(st);
  });
  Result sCopy = Measure(n, [&] {
    Exec(s, "ATTACH 'copy.db' AS c");
    Exec(s, "CREATE TABLE c.assets AS SELECT * FROM assets");
    Exec(s, "DETACH c");
  });
  // Row ids run from 1 in insertion order, so this removes the same records as the loop over the
  // table, again before the clock starts.
  Exec(s, "DELETE FROM assets WHERE rowid % 2 = 1");
  Result sPack = Measure(n, [&] { Exec(s, "VACUUM"); });
  sqlite3_close(s);

  std::printf("table layer vs SQLite, %ld records shaped like the asset record (folder %s)\n", n,
              dir.c_str());
  std::printf("%-22s %10s %10s %8s %14s %14s\n", "operation", "table s", "sqlite s", "ratio",
              "table calls/r", "sqlite calls/r");
  auto row = [](const char* what, Result t, Result q) {
    std::printf("%-22s %10.3f %10.3f %8.2f %14.2f %14.2f\n", what, t.seconds, q.seconds,
                t.seconds / q.seconds, t.callsPerRecord, q.callsPerRecord);
  };
  row("append / insert", tAppend, sAppend);
  row("read in order / scan", tScan, sScan);
  row("CopyTo / copy", tCopy, sCopy);
  row("Pack / DELETE+VACUUM", tPack, sPack);
  std::printf("records after pack: %ld; checksums %.2f %.2f\n", packed, sum, ssum);
  std::printf("(calls/r: read and write system calls per record; seeks not counted)\n");
  // The tolerance is relative, allowing for rounding in long sums of doubles. Only the sums affect
  // the exit code; the ratios and the count after packing are just printed.
  return std::fabs(sum - ssum) <= 1e-6 * std::fabs(ssum) ? 0 : 1;
}
