// Fuzz target: any bytes as an index file. The checker and the layer
// (open, FIND, stepping both ways, GO, append) must end without a crash or
// a hang, whatever the file holds. Built only with -DFA_FUZZ=ON (clang).
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/ind_format.h"
#include "db/index.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"

namespace {

std::vector<std::string> keys;
int32_t rec = 1;
int keyLength = 1;

std::string Key() {
  if (rec >= 1 && rec <= int32_t(keys.size())) return keys[rec - 1];
  return std::string(keyLength, ' ');
}

// The files live in a folder of their own, named by full path: the current
// folder stays where libFuzzer was started, so that a corpus folder given
// relative to it keeps working, and runs side by side do not share files.
const std::string& Folder() {
  static std::string dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "fa_index_fuzz_XXXXXX").string();
    return std::string(mkdtemp(t.data())) + "/";
  }();
  return dir;
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  kernel::CoreInit();
  kernel::Core.TableLayerLinked = true;
  kernel::HookTable& h = kernel::Hooks;
  h.RecNo = [] { return rec; };
  h.RecCount = [] { return int32_t(keys.size()); };
  h.GoRaw = [](int32_t n) { rec = n > int32_t(keys.size()) ? int32_t(keys.size()) + 1 : n; };
  h.DbfName = [] { return Folder() + "FUZZ.DBF"; };
  h.RecordVisible = [] { return true; };
  h.BusyTick = [] {};
  db::Index4Init();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  kernel::Core.HaltOnError = false;
  std::vector<uint8_t> img(data, data + size);
  db::CheckIndexImage(img, true, -1);
  {
    std::ofstream f(Folder() + "F.IND", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  keyLength = size > 10 && data[10] >= 1 && data[10] <= 100 ? data[10] : 1;
  int32_t count = 0;
  if (size >= 17)
    count = int32_t(uint32_t(data[13]) | data[14] << 8 | data[15] << 16 | uint32_t(data[16]) << 24);
  if (count < 0 || count > 64) count = 64;  // the open then reports the mismatch
  keys.assign(count, std::string());
  for (int32_t i = 0; i < count; i++) keys[i] = std::string(keyLength, char('A' + i % 26));
  rec = 1;
  db::Set_Index_To([] { return Key(); }, Folder() + "f", 1);
  if (kernel::Hooks.IndexActive()) {
    db::FIND("M");
    kernel::Hooks.FindFirstRecHook();
    for (int i = 0; i < 100 && !kernel::Hooks.IndexEof(); i++) kernel::Hooks.SkipNextHook();
    kernel::Hooks.FindLastRecHook();
    for (int i = 0; i < 100 && !kernel::Hooks.IndexBof(); i++) kernel::Hooks.SkipPrevHook();
    for (int32_t r = 1; r <= count && r <= 8; r++) {
      rec = r;
      kernel::Hooks.IndexGoHook();
    }
    keys.push_back(std::string(keyLength, 'Q'));
    rec = int32_t(keys.size());
    kernel::Hooks.AddKeys();
    kernel::Hooks.SaveKeys();
  }
  db::CloseIndexes(1);
  return 0;
}
