// Where the tests find the built programs.
#pragma once
#include <cstdlib>
#include <string>

namespace support {

// The built program: $FA_BIN/name (ctest sets FA_BIN), else in the build's
// bin folder.
inline std::string Bin(const std::string& name) {
  const char* bin = std::getenv("FA_BIN");
#ifdef FA_BIN_DIR
  const char* built = FA_BIN_DIR;
#else
  const char* built = "bin";
#endif
  return std::string(bin ? bin : built) + "/" + name;
}

}  // namespace support
