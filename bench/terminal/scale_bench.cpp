// bench_scale [BIN] [ASSETS]: the real zebur at scale, on a pseudo-terminal.
// In a demo folder whose asset table is grown to ASSETS (default 1,000,000)
// assets, each with an asset number of its own and every tenth with a note,
// zebur 1 is started and ended by turns:
//   start-up with the asset index to rebuild (DEMOAST.IND removed): from
//     the start of the program to its form (the start-up copy to CHGDASST,
//     notes too, and the index build in it); goal at most 0.5 s
//   exit after 10 deletions (10 assets marked deleted before the start):
//     from F3 to the program's end (the pack, memo pack and index rebuild);
//     goal at most 1.0 s
// Prints each run's time, the median of RUNS (5) runs of each, and the load.
#include <fcntl.h>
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

namespace {

constexpr int kRuns = 5;
constexpr int kBlock = 512;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Field {
  char type;
  size_t offset, length;
};

// The fields of a table image by name, with their offsets in the record.
std::vector<std::pair<std::string, Field>> FieldsOf(const std::string& image) {
  std::vector<std::pair<std::string, Field>> v;
  auto u16 = [&](size_t at) { return size_t(uint8_t(image[at]) | uint8_t(image[at + 1]) << 8); };
  const size_t headerLen = u16(8);
  size_t offset = 1;
  for (size_t f = 32; f + 32 <= headerLen && image[f] != '\r'; f += 32) {
    std::string name = image.substr(f, 11);
    name = name.substr(0, name.find('\0'));
    const size_t len = uint8_t(image[f + 16]);
    v.push_back({name, {image[f + 11], offset, len}});
    offset += len;
  }
  return v;
}

Field Find(const std::vector<std::pair<std::string, Field>>& fields, const std::string& name) {
  for (const auto& f : fields)
    if (f.first == name) return f.second;
  std::fprintf(stderr, "no field %s\n", name.c_str());
  std::exit(1);
}

// DEMOAST.DBF and DEMOAST.DBT of count assets, copies of the demo's first
// asset with asset numbers 000000 up and a note on every tenth.
bool GrowAssets(const std::string& dir, int count) {
  const std::string dbf = dir + "/DEMOAST.DBF", dbt = dir + "/DEMOAST.DBT";
  std::ifstream in(dbf, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), {});
  if (image.size() < 32) return false;
  auto u16 = [&](size_t at) { return size_t(uint8_t(image[at]) | uint8_t(image[at + 1]) << 8); };
  const size_t headerLen = u16(8), recordLen = u16(10);
  const auto fields = FieldsOf(image);
  const Field number = Find(fields, "ASSETNO"), notes = Find(fields, "NOTES");
  std::string record = image.substr(headerLen, recordLen);
  record[0] = ' ';
  std::string table = image.substr(0, headerLen);
  table.reserve(headerLen + recordLen * size_t(count) + 1);
  std::string memo(kBlock, '\0');
  for (int i = 0; i < count; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%06d", i % 1000000);
    record.replace(number.offset, number.length, std::string(text).substr(0, number.length));
    std::string block(notes.length, ' ');
    if (i % 10 == 0) {
      const size_t b = memo.size() / kBlock;
      std::snprintf(text, sizeof text, "%*zu", int(notes.length), b);
      block = text;
      std::string note = "Note of asset " + std::to_string(i) + ", bought for the office.\r\n" +
                         "Serviced every spring.\x1a\x1a";
      note.resize(kBlock, '\0');
      memo += note;
    }
    record.replace(notes.offset, notes.length, block);
    table += record;
  }
  table += '\x1a';
  for (int b = 0; b < 4; ++b) table[size_t(4 + b)] = char((uint32_t(count) >> (8 * b)) & 0xFF);
  const uint32_t next = uint32_t(memo.size() / kBlock);
  for (int b = 0; b < 4; ++b) memo[size_t(b)] = char((next >> (8 * b)) & 0xFF);
  std::ofstream(dbf, std::ios::binary | std::ios::trunc) << table;
  std::ofstream(dbt, std::ios::binary | std::ios::trunc) << memo;
  return std::filesystem::file_size(dbf) == table.size();
}

// Marks n live assets deleted, spread over the table, in the file itself.
void MarkDeleted(const std::string& dir, int n) {
  const std::string dbf = dir + "/DEMOAST.DBF";
  int fd = ::open(dbf.c_str(), O_RDWR);
  if (fd < 0) return;
  uint8_t h[12];
  if (::pread(fd, h, sizeof h, 0) == ssize_t(sizeof h)) {
    const uint32_t count = uint32_t(h[4] | h[5] << 8 | h[6] << 16 | uint32_t(h[7]) << 24);
    const size_t headerLen = size_t(h[8] | h[9] << 8), recordLen = size_t(h[10] | h[11] << 8);
    for (int i = 0; i < n; ++i) {
      const uint64_t r = uint64_t(count) * uint64_t(2 * i + 1) / uint64_t(2 * n);
      const char star = '*';
      if (::pwrite(fd, &star, 1, off_t(headerLen + r * recordLen)) != 1) break;
    }
  }
  ::close(fd);
}

pty::Options Zebur(const std::string& bin, const std::string& dir) {
  pty::Options o;
  o.path = bin + "/zebur";
  o.args = {"1"};
  o.cwd = dir;
  return o;
}

bool FormShown(pty::Harness& h) { return h.WaitText(7, 8, "Asset Account:", 120000); }

// The time from the start to the form, with the asset index to rebuild;
// negative when the run failed.
double StartUp(const std::string& bin, const std::string& dir) {
  std::filesystem::remove(dir + "/DEMOAST.IND");
  ::sync();
  pty::Harness h;
  const double t0 = Now();
  if (!h.Start(Zebur(bin, dir)) || !FormShown(h)) return -1;
  const double t = Now() - t0;
  h.Send(pty::keys::F(3));
  return h.WaitExit(120000) == 0 ? t : -1;
}

// The time from F3 to the end, with 10 assets deleted; negative on failure.
double Exit(const std::string& bin, const std::string& dir) {
  MarkDeleted(dir, 10);
  pty::Harness h;
  if (!h.Start(Zebur(bin, dir)) || !FormShown(h)) return -1;
  h.Pump(200, 100);  // the start-up's last output read
  ::sync();
  const double t0 = Now();
  h.Send(pty::keys::F(3));
  if (h.WaitExit(120000) != 0) return -1;
  return Now() - t0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Load() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bin = bench::BinDir(argc, argv);
  const int assets = argc > 2 ? std::atoi(argv[2]) : 1000000;
  const std::string base = support::MakeTempDir("bench_scale_");
  const std::string dir = base + "/data";
  if (!bench::MakeDemo(bin, dir) || !GrowAssets(dir, assets)) {
    std::fprintf(stderr, "cannot make the data folder\n");
    return 1;
  }
  std::printf("zebur on a pseudo-terminal, %d assets (every tenth with a note), load %s\n", assets,
              Load().c_str());
  std::vector<double> starts, exits;
  for (int r = 0; r < kRuns; ++r) {
    const double s = StartUp(bin, dir), e = Exit(bin, dir);
    if (s < 0 || e < 0) {
      std::fprintf(stderr, "run %d failed\n", r + 1);
      support::RemoveTree(base);
      return 1;
    }
    starts.push_back(s);
    exits.push_back(e);
  }
  support::RemoveTree(base);
  auto line = [](const char* what, const std::vector<double>& v, double goal) {
    std::string each;
    for (double x : v) each += (each.empty() ? "" : " ") + std::to_string(x).substr(0, 5);
    const double m = Median(v);
    std::printf("  %-44s %s s; median %.2f s (goal <= %.1f s): %s\n", what, each.c_str(), m, goal,
                m <= goal ? "met" : "MISSED");
    return m <= goal;
  };
  bool met = line("start-up with the asset index to rebuild", starts, 0.5);
  met = line("exit after 10 deletions", exits, 1.0) && met;
  std::printf("  load after the runs: %s\n", Load().c_str());
  return met ? 0 : 2;
}
