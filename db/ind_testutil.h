// Test support for the index layer: a table layer stand-in that serves the
// hook table's table entries from a vector of keys, and helpers to run the
// table-side calls the way the table layer makes them.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "db/ind_format.h"
#include "db/index.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"
#include "platform/dos.h"

namespace db::testing {

struct FakeTable {
  std::vector<std::string> keys;  // key of record i + 1
  std::vector<bool> deleted;
  int32_t rec = 0;  // current record; count + 1 at end of file
  bool hideDeleted = false;
  int keyLength = 4;
  std::string dbfName = "/TMP/FAKE.DBF";
  int busyTicks = 0;
  std::function<void()> onBusy;

  // Marks the open indexes before each change, as the table layer does, so
  // that the index layer holds its node writes back (off: each goes out at
  // once, and the files can be read at any step).
  bool marks = false;

  int32_t Count() const { return int32_t(keys.size()); }
  std::string CurrentKey() const {
    if (rec >= 1 && rec <= Count()) return keys[rec - 1];
    return std::string(keyLength, ' ');
  }
  void Install() {
    kernel::Core.TableLayerLinked = true;
    kernel::HookTable& h = kernel::Hooks;
    h.RecNo = [this] { return rec; };
    h.RecCount = [this] { return Count(); };
    h.GoRaw = [this](int32_t n) { rec = n > Count() ? Count() + 1 : n; };
    h.DbfName = [this] { return dbfName; };
    h.RecordVisible = [this] {
      return !(hideDeleted && rec >= 1 && rec <= Count() && deleted[rec - 1]);
    };
    h.BusyTick = [this] {
      busyTicks++;
      if (onBusy) onBusy();
    };
  }
  KeyMaker Maker() {
    return [this] { return CurrentKey(); };
  }
  // The table layer's calls around a change, as its Append and Replace make them.
  void Append(const std::string& key) {
    if (marks) kernel::Hooks.PrepareKeys();
    keys.push_back(key);
    deleted.push_back(false);
    rec = Count();
    kernel::Hooks.AddKeys();
    kernel::Hooks.SaveKeys();
  }
  void Go(int32_t n) {
    rec = n;
    kernel::Hooks.IndexGoHook();
    kernel::Hooks.SaveKeys();
  }
  void Replace(const std::string& key) {
    if (marks) kernel::Hooks.PrepareKeys();
    keys[rec - 1] = key;
    kernel::Hooks.UpdateKeys();
    kernel::Hooks.SaveKeys();
  }
};

// A fresh temporary folder as the current folder for one test.
class TempDirTest : public ::testing::Test {
 protected:
  std::filesystem::path old_, dir_;
  FakeTable table;
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("indtest" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    kernel::CoreInit();
    kernel::Core.HaltOnError = false;
    kernel::Core.ErrorCode = 0;
    kernel::Core.IndexTalk = false;
    platform::SetMemoryBudget(600 * 1024);
    SetSortMemory(kSortMemory);
    table.dbfName = dir_.string() + "/FAKE.DBF";
    table.Install();
    Index4Init();
  }
  void TearDown() override {
    kernel::Core.HaltOnError = false;
    IndexExitProc();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::vector<uint8_t> Bytes(const std::string& name) {
    std::ifstream f(platform::ResolveName(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& v) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(v.data()), v.size());
  }
};

}  // namespace db::testing
