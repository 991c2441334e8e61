// bench_waits [BIN]: CPU the programs use while they wait, measured on a
// pseudo-terminal in a demo folder (initdata DIR --demo): each wait is
// reached by keys, left alone for a few seconds, and its CPU (every thread of
// the process, from /proc/PID/task/*/schedstat) given per 10 s of idle.
// Goal: under 1 ms per 10 s in every wait that has nothing to redraw; the
// message box whose press-any-key text turns wakes at its turns only.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/terminal/bench_support.h"
#include "db/table.h"
#include "platform/runtime.h"
#include "programs/records.h"
#include "programs/startup.h"
#include "report/report.h"
#include "screen/msgbox.h"
#include "tests/pty/pty_harness.h"
#include "tests/support/tempdir.h"

namespace {

namespace k = pty::keys;

constexpr int kIdleMs = 3000;

// CPU of every thread of a process, in milliseconds.
double CpuMs(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  double ns = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream f(dir + "/" + e->d_name + "/schedstat");
      double t = 0;
      if (f >> t) ns += t;
    }
    closedir(d);
  }
  return ns / 1e6;
}

struct Wait {
  const char* what;
  const char* program;  // in BIN; "" runs the body below in a child on the pty
  std::vector<std::string> args;
  std::function<void(pty::Harness&)> reach;  // keys up to the wait; waits for it
  std::function<int()> body;
};

bool Check(pty::Harness& h, bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "%s: not reached\n%s", what, h.ScreenDump().c_str());
  return ok;
}

// zebur 1 on the demo, standing on asset 200 (its notes are the demo's).
void ToAsset200(pty::Harness& h) {
  h.WaitText(7, 8, "Asset Account:");
  for (int i = 0; i < 3; ++i) h.Send(k::PgDn());
  h.WaitText(7, 54, "  200");
  h.Pump(300, 80);
}

void ToNotes(pty::Harness& h) {
  ToAsset200(h);
  h.Send(k::Down() + k::Down() + k::Down());
  h.Pump(300, 80);
  h.Send(k::F(4));
  h.WaitText(13, 18, "Bought used from Halden Tools.");
}

// A report of the demo's account table to the screen, in a child: its
// one-key prompts (screen full, pause, end) read their key alike.
int ReportToScreen() {
  static char name[] = "report";
  char* argv[] = {name, nullptr};
  return platform::RunProgram(1, argv, [] {
    programs::InitModules();
    static programs::MasterRec master;
    db::Select(1);
    db::USE("DEMOMST", master.bytes.data(), programs::MasterRec::kSize);
    report::ReportForm("MASTER TO SCREEN");
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bin = bench::BinDir(argc, argv);
  const std::vector<Wait> waits = {
      {"main form (reference)",
       "zebur",
       {"1"},
       [](pty::Harness& h) { h.WaitText(7, 8, "Asset Account:"); },
       nullptr},
      {"message box (Y/N question)",
       "zebur",
       {"1"},
       [](pty::Harness& h) {
         ToAsset200(h);
         h.Send(k::F(2));
         h.WaitAnyRow("Are you sure you want to delete this asset? Y/N");
       },
       nullptr},
      {"help box (F1)",
       "zebur",
       {"1"},
       [](pty::Harness& h) {
         h.WaitText(7, 8, "Asset Account:");
         h.Pump(300, 80);
         h.Send(k::F(1));
         h.WaitAnyRow("Press any key to continue...F1 for more help");
       },
       nullptr},
      {"editor (notes)", "zebur", {"1"}, ToNotes, nullptr},
      {"editor window mode (Scroll Lock)",
       "zebur",
       {"1"},
       [](pty::Harness& h) {
         ToNotes(h);
         h.Send(k::F(12));
       },
       nullptr},
      {"pick list (editor help topics)",
       "zebur",
       {"1"},
       [](pty::Harness& h) {
         ToNotes(h);
         h.Send(k::F(1));
         h.WaitAnyRow("Moving the cursor");
       },
       nullptr},
      {"password gate",
       "tremoc",
       {},
       [](pty::Harness& h) { h.WaitText(5, 5, "Enter Master Password: "); },
       nullptr},
      {"report prompt (end of a screen report)",
       "",
       {},
       [](pty::Harness& h) { h.WaitAnyRow("End of Report. Press any key to continue..."); },
       ReportToScreen},
  };
  std::printf("CPU while waiting, per 10 s of idle (%d s measured each, every thread):\n",
              kIdleMs / 1000);
  bool allMet = true;
  for (const Wait& w : waits) {
    std::string base = support::MakeTempDir("bench_waits_");
    std::string dir = base + "/data";
    if (!bench::MakeDemo(bin, dir)) {
      std::fprintf(stderr, "initdata failed\n");
      return 1;
    }
    pty::Harness h;
    pty::Options o;
    o.path = bin + "/" + w.program;
    o.args = w.args;
    o.cwd = dir;
    bool started = w.body ? h.StartFunction(o, w.body) : h.Start(o);
    if (!started) {
      std::fprintf(stderr, "%s: %s\n", w.what, h.Error().c_str());
      return 1;
    }
    w.reach(h);
    h.Pump(500, 200);
    if (!Check(h, h.Running(), w.what)) return 1;
    double cpu0 = CpuMs(h.Pid());
    h.Pump(kIdleMs);
    double per10s = (CpuMs(h.Pid()) - cpu0) * 10000.0 / kIdleMs;
    bool met = per10s < 1.0;
    allMet &= met;
    std::printf("  %-42s %7.3f ms  (goal < 1: %s)\n", w.what, per10s, met ? "met" : "MISSED");
    std::fflush(stdout);
    h.Send(k::Esc);
    h.Pump(200, 50);
    support::RemoveTree(base);
  }
  return allMet ? 0 : 2;
}
