// libFuzzer target: the bytes are a table file. Opening it, walking its
// records, reading and writing fields, appending and packing must end in a
// result or an error through the error path, never in a crash or a read
// outside the buffers. Built only with -DFA_FUZZ=ON (clang).
#include <filesystem>
#include <fstream>
#include <string>

#include "db/table.h"
#include "kernel/kernel.h"

namespace {

// The files live in a folder of their own, named by full path: the current
// folder stays where libFuzzer was started, so that a corpus folder given
// relative to it keeps working.
const std::string& Folder() {
  static std::string dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "fa_dbf_fuzz_XXXXXX").string();
    return std::string(mkdtemp(t.data())) + "/";
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream f(Folder() + "FUZZ.DBF", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  kernel::Core = kernel::CoreSettings{};
  kernel::ClearHooks();
  kernel::Core.HaltOnError = false;
  kernel::Core.DeletedHidden = size > 0 && (data[size - 1] & 1);
  db::DbfInit();
  db::Select(1);
  db::USE(Folder() + "fuzz", nullptr, 0);
  if (db::CurrentWorkArea() != nullptr) {
    int steps = 0;
    for (db::GoTop(); !db::dEOF() && kernel::Core.ErrorCode == 0 && steps < 64; ++steps) {
      for (uint8_t n = 0; n <= db::FieldCount(); ++n) db::Peek(n, db::RecNo());
      db::SKIP(1);
    }
    db::GoBottom();
    db::SKIP(-1);
    if (db::RecNo() >= 1 && db::RecNo() <= db::RecCount()) {
      db::Poke("X", 1, db::RecNo());
      db::Replace();
      db::DeleteRec();
    }
    if (db::RecCount() < 1000) {
      db::Append();
      db::Pack();
    }
    db::CopyTo(Folder() + "fuzzcopy", nullptr);
  }
  db::DbfExitProc();
  return 0;
}
