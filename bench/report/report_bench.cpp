// MOKTA's account report (F4) to a file, against the sqlite3 shell writing
// the same detail lines from the same rows with .output, in the same run.
//
// A demo folder whose master file is made to hold ACCOUNTS accounts
// (default 100,000; every depreciation type, period and last-month answer
// in turn), and a SQLite database of the same rows. MOKTA runs on a
// pseudo-terminal with LPT1 naming a file; a run of ours is F4 until the
// print job closes that file (inotify), a run of SQLite's is the sqlite3
// shell started on a script of ".output FILE" and one SELECT that formats
// each row as the report's detail line. The two sides take turns going
// first over RUNS runs (default 5), after a warm-up run of each. Our report
// writes more: its page headings. Printed per run: both times and the
// ratio; then the median ratio (goal: at most 1.5) and times, the bytes the report
// printed and MOKTA's write calls during it (from /proc/PID/io; goal: at
// most one per 4 KB printed, plus the last part), and whether every line
// SQLite wrote is one of the report's.
//
// bench_report [BIN] [ACCOUNTS] [RUNS]   (FA_BENCH_KEEP=1 keeps the folder)
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/terminal/bench_support.h"
#include "tests/pty/pty_harness.h"
#include "tests/support/tempdir.h"

extern char** environ;

namespace {

const char* const kTypes[5] = {"No Depreciation", "Straight Line", "Units/Production",
                               "Sum of Digits", "Double Declining"};
const int kPeriods[4] = {1, 2, 4, 12};
const char kLastMonth[3] = {'Y', 'N', ' '};

struct Account {
  std::string account, description;
  char type;
  int periods, length, practice;
  char lastMonth;
};

// Accounts in the order the index gives them: two-character accounts,
// ascending (many accounts share one).
std::vector<Account> MakeAccounts(int n) {
  std::vector<Account> v;
  v.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    int k = int(int64_t(i) * 64 * 64 / n);
    Account a;
    a.account = {char('!' + k / 64), char('!' + k % 64)};  // no blanks, no lower case
    a.description = "Account " + std::to_string(i) + " of the register";
    a.description.resize(25, ' ');
    a.type = char('0' + i % 5);
    a.periods = kPeriods[i % 4];
    a.length = 1 + i % 40;
    a.practice = 1 + i % 3;
    a.lastMonth = kLastMonth[i % 3];
    v.push_back(a);
  }
  return v;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Right(int value, size_t width) {
  std::string s = std::to_string(value);
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// The master file of the demo folder replaced by one of these accounts
// (its header kept, the count changed), written as its bytes.
bool WriteMasterFile(const std::string& path, const std::vector<Account>& accounts) {
  std::string image = ReadFile(path);
  if (image.size() < 32) return false;
  size_t headerLen = size_t(uint8_t(image[8]) | uint8_t(image[9]) << 8);
  std::string out = image.substr(0, headerLen);
  for (const Account& a : accounts) {
    // account C2, descript C25, deprtype C1, periods N2, length N3,
    // practice N1, lastmonth C1
    out += ' ' + a.account + a.description + a.type + Right(a.periods, 2) + Right(a.length, 3) +
           Right(a.practice, 1) + a.lastMonth;
  }
  out += '\x1a';
  uint32_t count = uint32_t(accounts.size());
  for (int b = 0; b < 4; ++b) out[size_t(4 + b)] = char(count >> (8 * b));
  std::ofstream o(path, std::ios::binary | std::ios::trunc);
  o << out;
  return bool(o);
}

bool WriteDatabase(const std::string& path, const std::vector<Account>& accounts) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  bool ok = sqlite3_exec(db,
                         "CREATE TABLE master(account TEXT, descript TEXT, deprtype TEXT, "
                         "periods INTEGER, length INTEGER, practice INTEGER, lastmonth TEXT);"
                         "BEGIN;",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO master VALUES(?,?,?,?,?,?,?)", -1, &st, nullptr) ==
                 SQLITE_OK;
  for (const Account& a : accounts) {
    if (!ok) break;
    std::string type(1, a.type), last(1, a.lastMonth);
    sqlite3_bind_text(st, 1, a.account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, a.description.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, type.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 4, a.periods);
    sqlite3_bind_int(st, 5, a.length);
    sqlite3_bind_int(st, 6, a.practice);
    sqlite3_bind_text(st, 7, last.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The sqlite3 shell's script: each row as the report's detail line (two
// blanks, then the columns at their widths with one blank between), CR LF.
std::string ShellScript(const std::string& out) {
  std::string sql =
      "SELECT printf('  %-4s %-25s %-16s %-11s %6d %8d %s%s', account, descript, "
      "CASE deprtype";
  for (int t = 0; t < 5; ++t) sql += " WHEN '" + std::to_string(t) + "' THEN '" + kTypes[t] + "'";
  sql +=
      " ELSE '' END, CASE periods WHEN 1 THEN 'Yearly' WHEN 2 THEN 'Every 6 Mos' WHEN 4 THEN "
      "'Quarterly' WHEN 12 THEN 'Monthly' ELSE '' END, length, practice, CASE lastmonth WHEN 'Y' "
      "THEN '       YES' WHEN 'N' THEN '       NO' ELSE '       N/A' END, char(13)) FROM master;\n";
  return ".output " + out + "\n" + sql;
}

double RunShell(const std::string& db, const std::string& script) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, script.c_str(), O_RDONLY, 0);
  std::string dbArg = db;
  char prog[] = "sqlite3", batch[] = "-batch";
  char* argv[] = {prog, batch, dbArg.data(), nullptr};
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "sqlite3", &fa, nullptr, argv, environ) != 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  auto t1 = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

long long WriteCalls(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long v;
  while (f >> key >> v)
    if (key == "syscw:") return v;
  return -1;
}

struct OurRun {
  double seconds = -1;
  long long writes = 0;
};

// F4 until the print job has closed the printer file.
OurRun RunReport(pty::Harness& h, const std::string& dir, const std::string& file) {
  OurRun r;
  std::filesystem::remove(dir + "/" + file);
  int in = inotify_init1(IN_CLOEXEC);
  if (in < 0 || inotify_add_watch(in, dir.c_str(), IN_CLOSE_WRITE) < 0) return r;
  long long w0 = WriteCalls(h.Pid());
  auto t0 = std::chrono::steady_clock::now();
  h.Send(pty::keys::F(4));
  bool done = false;
  while (!done) {
    struct pollfd p = {in, POLLIN, 0};
    if (poll(&p, 1, 300000) <= 0) break;
    alignas(inotify_event) char buf[4096];
    ssize_t n = read(in, buf, sizeof buf);
    for (ssize_t at = 0; at < n;) {
      auto* e = reinterpret_cast<inotify_event*>(buf + at);
      if (e->len > 0 && file == e->name) done = true;
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
  auto t1 = std::chrono::steady_clock::now();
  close(in);
  if (!done) return r;
  r.writes = WriteCalls(h.Pid()) - w0;
  r.seconds = std::chrono::duration<double>(t1 - t0).count();
  // Back in the form before the next run.
  h.WaitFor([&] { return h.CursorRow() == 9 && h.CursorCol() == 38; }, 60000);
  h.Pump(50, 20);
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  size_t at = 0;
  while (at < text.size()) {
    size_t e = text.find('\n', at);
    if (e == std::string::npos) e = text.size();
    v.push_back(text.substr(at, e - at));
    at = e + 1;
  }
  return v;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string bin = bench::BinDir(argc, argv);
  int accounts = argc > 2 ? std::atoi(argv[2]) : 100000;
  int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  std::string dir = support::MakeTempDir("fa_bench_report_");
  std::vector<Account> rows = MakeAccounts(accounts);
  if (!bench::MakeDemo(bin, dir) || !WriteMasterFile(dir + "/DEMOMST.DBF", rows) ||
      !WriteDatabase(dir + "/master.sqlite", rows)) {
    std::fprintf(stderr, "cannot make the data in %s\n", dir.c_str());
    return 1;
  }
  std::string script = dir + "/report.sql";
  std::ofstream(script) << ShellScript(dir + "/sqlite.txt");

  pty::Harness h;
  pty::Options o;
  o.path = bin + "/mokta";
  o.args = {"1"};
  o.cwd = dir;
  o.env = {"LPT1=" + dir + "/printer.txt"};
  if (!h.Start(o) ||
      !h.WaitFor([&] { return h.CursorRow() == 9 && h.CursorCol() == 38; }, 300000)) {
    std::fprintf(stderr, "mokta did not start:\n%s\n", h.ScreenDump().c_str());
    return 1;
  }
  h.Pump(200, 50);

  std::printf("MOKTA's account report of %d accounts to a file, against the sqlite3 shell\n",
              accounts);
  std::vector<double> ratios, ourTimes, theirTimes;
  OurRun last;
  for (int run = 0; run <= runs; ++run) {
    OurRun ours;
    double theirs;
    if (run % 2 == 0) {
      ours = RunReport(h, dir, "printer.txt");
      theirs = RunShell(dir + "/master.sqlite", script);
    } else {
      theirs = RunShell(dir + "/master.sqlite", script);
      ours = RunReport(h, dir, "printer.txt");
    }
    if (ours.seconds < 0 || theirs <= 0) {
      std::fprintf(stderr, "a run failed:\n%s\n", h.ScreenDump().c_str());
      return 1;
    }
    if (run == 0) continue;  // warm-up
    ratios.push_back(ours.seconds / theirs);
    ourTimes.push_back(ours.seconds);
    theirTimes.push_back(theirs);
    last = ours;
    std::printf("  run %d: ours %.3f s, sqlite3 %.3f s, ratio %.2f\n", run, ours.seconds, theirs,
                ours.seconds / theirs);
  }
  std::string printed = ReadFile(dir + "/printer.txt");
  std::string theirs = ReadFile(dir + "/sqlite.txt");
  std::vector<std::string> ourLines = Lines(printed), theirLines = Lines(theirs);
  std::sort(ourLines.begin(), ourLines.end());
  std::sort(theirLines.begin(), theirLines.end());
  bool same = theirLines.size() == size_t(accounts) &&
              std::includes(ourLines.begin(), ourLines.end(), theirLines.begin(), theirLines.end());
  long long allowed = (long long)(printed.size() + 4095) / 4096;
  double median = Median(ratios);
  std::printf(
      "median ratio %.2f (goal at most 1.5): %s; median times: ours %.3f s, sqlite3 %.3f s\n",
      median, median <= 1.5 ? "met" : "NOT met", Median(ourTimes), Median(theirTimes));
  std::printf(
      "report %zu bytes (sqlite3 %zu); write calls during the report %lld, one per 4 KB "
      "is %lld: %s\n",
      printed.size(), theirs.size(), last.writes, allowed,
      last.writes <= allowed ? "met" : "NOT met");
  std::printf("every line sqlite3 wrote is a line of the report: %s\n", same ? "yes" : "NO");
  h.Send(pty::keys::F(5));  // leave
  h.WaitExit(60000);
  if (getenv("FA_BENCH_KEEP"))
    std::printf("kept %s\n", dir.c_str());
  else
    support::RemoveTree(dir);
  return same ? 0 : 1;
}
