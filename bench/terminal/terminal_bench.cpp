// Terminal front end costs, measured on a pseudo-terminal:
//  - bytes written for a key that changes one cell (goal: under 64),
//  - bytes written for a key that changes every cell,
//  - CPU time used while the program waits for a key (goal: none measurable),
//  - the cost of one key poll that finds no key (a busy loop polls for Esc).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/terminal/bench_support.h"
#include "platform/bios.h"
#include "platform/runtime.h"
#include "tests/pty/pty_harness.h"

namespace {

// CPU time of a process in milliseconds: the scheduler's count in
// nanoseconds where the kernel has it, else utime + stime in clock ticks.
double CpuMs(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  double ns;
  if (sched >> ns) return ns / 1e6;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t p = all.rfind(')');
  if (p == std::string::npos) return -1;
  std::istringstream in(all.substr(p + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Bytes the program writes in answer to one key.
double BytesFor(pty::Harness& h, const std::string& key, int times) {
  uint64_t total = 0;
  for (int i = 0; i < times; ++i) {
    uint64_t before = h.BytesRead();
    h.Send(key);
    h.Pump(2000, 150);
    total += h.BytesRead() - before;
  }
  return double(total) / times;
}

// Polls without a key in a forked child on the pty; the child shows the
// nanoseconds of one poll on row 1.
double PollNs() {
  pty::Harness h;
  pty::Options o;
  auto body = [] {
    static char name[] = "polls";
    char* argv[] = {name, nullptr};
    return platform::RunProgram(1, argv, [] {
      constexpr int kPolls = 200000;
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < kPolls; ++i) platform::KbdPeek();
      double ns =
          std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
          kPolls;
      std::string text = "POLL " + std::to_string(int(ns)) + " ";
      for (size_t i = 0; i < text.size(); ++i) platform::VideoPoke(int(i) * 2, uint8_t(text[i]));
      platform::KbdRead();
    });
  };
  if (!h.StartFunction(o, body) || !h.WaitText(1, 1, "POLL ", 20000)) return -1;
  h.Pump(500, 50);
  double ns = std::atof(h.Row(1).c_str() + 5);
  h.Send("x");
  h.WaitExit();
  return ns;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bin = bench::BinDir(argc, argv);
  pty::Harness h;
  pty::Options o;
  o.path = bin + "/screenapp";
  if (!h.Start(o)) {
    std::fprintf(stderr, "cannot start %s: %s\n", o.path.c_str(), h.Error().c_str());
    return 1;
  }
  if (!h.WaitText(1, 1, "READY")) {
    std::fprintf(stderr, "screenapp did not start:\n%s", h.ScreenDump().c_str());
    return 1;
  }
  h.Pump(2000, 200);
  uint64_t first = h.BytesRead();
  double one = BytesFor(h, "1", 20);
  double full = BytesFor(h, "f", 5);
  double cpu0 = CpuMs(h.Pid());
  h.Pump(2000);  // idle: the program waits for a key
  double idle = CpuMs(h.Pid()) - cpu0;
  h.Send("\x1b");
  int status = h.WaitExit();

  std::printf("terminal front end (80 x 25, TERM=xterm-256color, UTF-8)\n");
  std::printf("  first screen:               %8llu bytes\n", (unsigned long long)first);
  std::printf("  key changing one cell:      %8.1f bytes  (goal < 64: %s)\n", one,
              one < 64 ? "met" : "NOT MET");
  std::printf("  key changing every cell:    %8.1f bytes\n", full);
  std::printf("  CPU while waiting 2 s:      %8.3f ms     (goal: none measurable: %s)\n", idle,
              idle < 1 ? "met" : "NOT MET");
  double poll = PollNs();
  std::printf("  one key poll finding no key: %7.0f ns\n", poll);
  std::printf("  exit status: %d\n", status);
  return status == 0 ? 0 : 1;
}
