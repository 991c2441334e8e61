// Whole files read and written through the platform layer, as the modules
// under test see them (DOS names), for tests that run in-process.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace support {

// The bytes of a file; "<missing>" when it cannot be opened.
inline std::string ReadAll(const std::string& name) {
  platform::FileHandle h;
  if (platform::FileOpen(name, platform::OpenMode::Read, &h) != 0) return "<missing>";
  uint64_t size = 0;
  platform::FileSize(h, &size);
  std::string s(size, '\0');
  size_t got = 0;
  platform::FileRead(h, s.data(), s.size(), &got);
  platform::FileClose(h);
  s.resize(got);
  return s;
}

// A file created (or emptied) holding the bytes; a failure fails the test.
inline void WriteAll(const std::string& name, const std::string& bytes) {
  platform::FileHandle h;
  ASSERT_EQ(platform::FileCreate(name, &h), 0) << name;
  ASSERT_EQ(platform::FileWrite(h, bytes.data(), bytes.size()), 0) << name;
  platform::FileClose(h);
}

}  // namespace support
