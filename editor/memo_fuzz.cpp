// Fuzz target: ReadMemo over an arbitrary memo file. The first four bytes
// of the input choose the block, the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/table.h"
#include "editor/memo.h"
#include "kernel/kernel.h"
#include "platform/frontend.h"

namespace {

bool Setup() {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "memo_fuzz";
  fs::create_directories(dir);
  fs::current_path(dir);
  platform::HeadlessStart();
  kernel::CoreInit();
  db::DbfInit();
  editor::MemoInit();
  kernel::Core.HaltOnError = false;
  editor::MemoNotice = nullptr;
  std::vector<db::FieldDef> f(1);
  f[0].Name = "NOTES";
  f[0].FieldType = 'M';
  f[0].Length = 10;
  db::CreateDbf(f, "FUZZ.DBF");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size < 4) return 0;
  int32_t block = int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                          uint32_t(data[3]) << 24);
  platform::FileHandle h;
  if (platform::FileCreate("FUZZ.DBT", &h) != 0) return 0;
  platform::FileWrite(h, data + 4, size - 4);
  platform::FileClose(h);
  db::Select(1);
  uint8_t rec[5] = {};
  db::USE("FUZZ", rec, sizeof rec);
  if (db::CurrentWorkArea() && db::CurrentWorkArea()->MemoFile) {
    editor::MaxLines = 64;
    editor::ReadMemo(block % 8);
    editor::ReadMemo(block);
    editor::FreeAllLines(true);
  }
  db::CloseArea();
  kernel::Core.ErrorCode = 0;
  return 0;
}
