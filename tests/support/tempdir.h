// Fresh temporary folders for tests: every test works in one of its own,
// never in the source tree.
#pragma once
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace support {

// A new empty folder below the system's temporary folder: its name is the
// prefix and a random number.
inline std::string MakeTempDir(const std::string& prefix) {
  std::random_device random;
  const std::filesystem::path tmp = std::filesystem::temp_directory_path();
  std::string dir;
  do {
    dir = (tmp / (prefix + std::to_string(random()))).string();
  } while (!std::filesystem::create_directory(dir));
  return dir;
}

// The folder and all in it removed; a folder that is not there is no fault.
inline void RemoveTree(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace support
