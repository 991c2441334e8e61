// Test helpers of the table layer: a fresh temporary folder per test, a
// reset kernel and table layer, raw file reads, and tables made quickly.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/table.h"
#include "kernel/kernel.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

namespace db::testing {

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string Hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return out;
}

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::string tmpl = (std::filesystem::temp_directory_path() / "fa_table_XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    std::filesystem::current_path(dir_);
    platform::HeadlessStart();
    kernel::Core = kernel::CoreSettings{};
    kernel::ClearHooks();
    kernel::Core.HaltOnError = false;
    DbfInit();
  }
  void TearDown() override {
    kernel::Core.HaltOnError = false;
    DbfExitProc();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  // Creates NAME.DBF with the fields "NAME:T:len:dec ...".
  static std::vector<FieldDef> Fields(const std::vector<std::string>& specs) {
    std::vector<FieldDef> v;
    for (const std::string& s : specs) {
      FieldDef f;
      size_t a = s.find(':'), b = s.find(':', a + 1), c = s.find(':', b + 1);
      f.Name = s.substr(0, a);
      f.FieldType = s[a + 1];
      f.Length = uint8_t(std::stoi(s.substr(b + 1, c - b - 1)));
      f.Decimals = c == std::string::npos ? 0 : uint8_t(std::stoi(s.substr(c + 1)));
      v.push_back(f);
    }
    return v;
  }
  static void Make(const std::string& name, const std::vector<std::string>& specs) {
    auto f = Fields(specs);
    CreateDbf(f, name);
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  }
  // Opens name in the current area with an engine-owned typed record.
  static void Open(const std::string& name) {
    USE(name, nullptr, 0);
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  }
  static uint8_t* Rec() { return CurrentWorkArea()->TypedRec; }
  static size_t Off(uint8_t n) {
    return size_t(static_cast<uint8_t*>(FieldAddress(n)) - CurrentWorkArea()->TypedRec);
  }
  // Stored text of field n of record r, read from the file.
  static std::string Stored(uint8_t n, int32_t r) { return Peek(n, r); }

  std::filesystem::path old_;
  std::string dir_;
};

}  // namespace db::testing
