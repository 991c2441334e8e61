// bench_progress [BIN] [RECORDS]: the cost of showing progress during long
// work. On a pseudo-terminal, in a demo folder whose asset table is grown to
// RECORDS (default 200,000) records, every second one deleted, a child
// builds the asset index as zebur's start-up does ("Indexing Fixed Assets File!  Please wait...")
// and packs the table as its exit does ("Cleaning Up! Please wait......."), with the live output
// (the front end's frames while the program works) off and on by turns. Prints the best time of
// each and the added cost (goal: under 2 %).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/terminal/bench_support.h"
#include "db/table.h"
#include "editor/edit.h"
#include "editor/memo.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "programs/records.h"
#include "programs/saving.h"
#include "programs/startup.h"
#include "tests/pty/pty_harness.h"
#include "tests/support/bigtable.h"
#include "tests/support/tempdir.h"

namespace {

// Rounds of each kind, taken in turns off, on, on, off, ... so that a drift
// of the machine over the run (its caches, its load) falls on both alike.
constexpr int kRounds = 8;

struct Times {
  double build = 0, pack = 0;
  double workMs = 0;  // CPU of the round
};

// CPU of this process's thread in milliseconds.
double ThreadCpu() {
  std::ifstream f("/proc/thread-self/schedstat");
  double ns = 0;
  f >> ns;
  return ns / 1e6;
}

// One build and pack in a child on the pty, on a table made afresh; false
// when it failed.
bool Round(const std::string& dir, int records, bool live, Times* t) {
  if (!support::GrowTable(dir + "/DEMOAST.DBF", records, 2)) return false;
  pty::Harness h;
  pty::Options o;
  o.cwd = dir;
  std::string result = dir + "/times.txt";
  std::filesystem::remove(result);
  std::filesystem::remove(dir + "/DEMOAST.IND");
  auto body = [live, result] {
    static char name[] = "progress";
    char* argv[] = {name, nullptr};
    return platform::RunProgram(1, argv, [live, result] {
      programs::InitModules(editor::MemoInit, editor::EditorInit);
      platform::SetLiveOutput(live);
      static programs::AssetRec asset;
      db::Select(1);
      db::USE("DEMOAST", asset.bytes.data(), programs::AssetRec::kSize);
      double cpu0 = ThreadCpu();
      uint64_t t0 = platform::MonotonicMs();
      programs::OpenIndex([] { return programs::AssetKeyOf(asset); }, "DEMOAST",
                          "Indexing Fixed Assets File!  Please wait...", false);
      uint64_t t1 = platform::MonotonicMs();
      programs::CleanUp(1);
      uint64_t t2 = platform::MonotonicMs();
      std::ofstream(result) << (t1 - t0) << " " << (t2 - t1) << " " << (ThreadCpu() - cpu0) << "\n";
      db::CloseDatabases();
    });
  };
  if (!h.StartFunction(o, body)) return false;
  int status = h.WaitExit(600000);
  std::ifstream in(result);
  if (status != 0 || !(in >> t->build >> t->pack >> t->workMs)) {
    std::fprintf(stderr, "round failed (status %d)\n%s", status, h.ScreenDump().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bin = bench::BinDir(argc, argv);
  int records = argc > 2 ? std::atoi(argv[2]) : 200000;
  std::string base = support::MakeTempDir("bench_progress_");
  std::string dir = base + "/data";
  if (!bench::MakeDemo(bin, dir)) {
    std::fprintf(stderr, "cannot make the data folder\n");
    return 1;
  }
  Times best[2] = {{1e18, 1e18}, {1e18, 1e18}};
  double cpu[2] = {1e18, 1e18};
  for (int r = 0; r < 2 * kRounds; ++r) {
    bool live = (r % 4 == 1) || (r % 4 == 2);
    Times t;
    if (!Round(dir, records, live, &t)) return 1;
    best[live].build = std::min(best[live].build, t.build);
    best[live].pack = std::min(best[live].pack, t.pack);
    cpu[live] = std::min(cpu[live], t.workMs);
  }
  support::RemoveTree(base);
  auto added = [](double off, double on) { return off > 0 ? (on - off) * 100.0 / off : 0.0; };
  double b = added(best[0].build, best[1].build), p = added(best[0].pack, best[1].pack);
  std::printf("progress shown during long work (%d assets, best of %d runs each)\n", records,
              kRounds);
  std::printf("  index build:  %6.0f ms without live output, %6.0f ms with it: %+5.1f %%\n",
              best[0].build, best[1].build, b);
  std::printf("  pack at exit: %6.0f ms without live output, %6.0f ms with it: %+5.1f %%\n",
              best[0].pack, best[1].pack, p);
  double c = added(cpu[0], cpu[1]);
  std::printf("  CPU of both:  %6.0f ms without live output, %6.0f ms with it: %+5.1f %%\n", cpu[0],
              cpu[1], c);
  // The wall times move with the load of a shared machine: the goal is
  // judged on the CPU the work takes.
  bool met = c < 2.0;
  std::printf("  added cost (goal < 2 %%): %s\n", met ? "met" : "MISSED");
  return met ? 0 : 2;
}
