// Fuzz target: ReadMemo, WriteMemo and PackMemoFile over an arbitrary memo
// file. The first four bytes of the input choose the block; the fifth byte's
// low bit chooses whether the rest is the whole file or the text after a
// sound 512-byte header (so that the fuzzer reaches the memos themselves
// without first having to find a header that opens).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/record.h"
#include "db/table.h"
#include "editor/memo.h"
#include "kernel/kernel.h"
#include "platform/frontend.h"

namespace {

// The files live in a folder of their own, named by full path: the current
// folder stays where libFuzzer was started, so that a corpus folder given
// relative to it keeps working.
std::string folder;

bool Setup() {
  std::string t = (std::filesystem::temp_directory_path() / "fa_memo_fuzz_XXXXXX").string();
  folder = std::string(mkdtemp(t.data())) + "/";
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
  db::CreateDbf(f, folder + "FUZZ.DBF");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size < 5) return 0;
  int32_t block = int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                          uint32_t(data[3]) << 24);
  bool withHeader = data[4] & 1;
  std::string file;
  if (withHeader) {
    file.assign(512, '\0');
    uint32_t blocks = uint32_t((512 + size - 5 + 511) / 512);
    for (int i = 0; i < 4; ++i) file[size_t(i)] = char(blocks >> (8 * i));
  }
  file.append(reinterpret_cast<const char*>(data + 5), size - 5);
  platform::FileHandle h;
  if (platform::FileCreate(folder + "FUZZ.DBT", &h) != 0) return 0;
  platform::FileWrite(h, file.data(), file.size());
  platform::FileClose(h);
  db::Select(1);
  uint8_t rec[5] = {};
  db::USE(folder + "FUZZ", rec, sizeof rec);
  if (db::CurrentWorkArea() && db::CurrentWorkArea()->MemoFile) {
    editor::MaxLines = 64;
    editor::ReadMemo(block % 8);
    if (editor::ReadMemo(block) && (data[4] & 2)) {
      // The text read is written back as a new memo, and the table, whose
      // one record refers to it, packs the file.
      int32_t written = editor::WriteMemo();
      kernel::Core.ErrorCode = 0;
      bool append = db::RecCount() == 0;
      if (append)
        db::ClearRecord();
      else
        db::GO(1);
      db::PutInt32(rec, 1, written != 0 ? written : block);
      if (append)
        db::Append();
      else
        db::Replace();
      kernel::Core.ErrorCode = 0;
      editor::PackMemoFile();
    }
    editor::FreeAllLines(true);
  }
  db::CloseArea();
  kernel::Core.ErrorCode = 0;
  return 0;
}
