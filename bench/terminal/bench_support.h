// What the terminal benchmarks share: the folder of the built programs and
// a demo data folder to run them in.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// The folder of the programs: the first argument, else the benchmark's own
// folder; absolute, as the programs run in their data folder.
inline std::string BinDir(int argc, char** argv) {
  std::string bin = argc > 1 ? argv[1] : "";
  if (bin.empty()) {
    std::string self = argv[0];
    bin = self.substr(0, self.rfind('/') + 1);
  }
  return std::filesystem::absolute(bin).string();
}

// The demo data folder made by initdata at dir; false when it failed.
inline bool MakeDemo(const std::string& bin, const std::string& dir) {
  std::string cmd = "'" + bin + "/initdata' '" + dir + "' --demo >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace bench
