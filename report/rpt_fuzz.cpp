// Fuzz target: any bytes as a report definition file, printed over a small
// table with a memo column to a text file. A damaged definition must end in
// a refused run, never a crash, an out-of-bounds read or a hang.
//
// Seeds: report/fuzz_seeds/ holds MASTER.RPT and CONFIG.RPT as tools/rptwrite
// writes them (made by `initdata DIR --demo`). Copy them into a work corpus
// and run from any folder, e.g.
//   mkdir -p corpus && cp <source>/report/fuzz_seeds/*.RPT corpus/
//   build-fix-fuzz/bin/rpt_fuzz corpus -max_total_time=60 -timeout=10
// The files of each run live in a folder of its own under the temp folder.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "db/record.h"
#include "db/table.h"
#include "editor/memo.h"
#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "report/report.h"

namespace {

editor::MemoFile memo;

// The files live in a folder of their own, named by full path: the current
// folder stays where libFuzzer was started, so that a corpus folder given
// relative to it keeps working, and runs side by side do not share files.
const std::string& Folder() {
  static std::string dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "fa_rpt_fuzz_XXXXXX").string();
    return std::string(mkdtemp(t.data())) + "/";
  }();
  return dir;
}

void WriteFile(const std::string& name, const std::string& bytes) {
  platform::FileHandle h;
  if (platform::FileCreate(name, &h) != 0) abort();
  platform::FileWrite(h, bytes.data(), bytes.size());
  platform::FileClose(h);
}

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  platform::HeadlessStart();
  kernel::CoreInit();
  db::DbfInit();
  kernel::Core.HaltOnError = false;
  std::vector<db::FieldDef> f(5);
  f[0] = {"NAME", 'C', 20, 0, 0};
  f[1] = {"AMT", 'N', 8, 2, 0};
  f[2] = {"QTY", 'N', 5, 0, 0};
  f[3] = {"OK", 'L', 1, 0, 0};
  f[4] = {"NOTE", 'M', 10, 0, 0};
  db::CreateDbf(f, Folder() + "T");
  db::Select(1);
  db::USE(Folder() + "T", nullptr, 0);
  std::string dbt(512, '\0');
  dbt[0] = 3;
  dbt += "first line of a note that is long\r\nsecond\r\n\x1a\x1a";
  dbt.resize(1024, '\0');
  dbt += "no end mark, and a soft\x8d\nreturn";
  WriteFile(Folder() + "T.DBT", dbt);
  memo.Name = Folder() + "T.DBT";
  platform::FileOpen(memo.Name, platform::OpenMode::Read, &memo.File);
  db::CurrentWorkArea()->MemoFile = &memo;
  const char* names[] = {"alpha beta gamma", "", "a-very-long-word-without-blanks"};
  for (int i = 0; i < 3; ++i) {
    db::ClearRecord();
    auto* p = static_cast<uint8_t*>(db::FieldAddress(1));
    db::PutString(p, 0, names[i], 20);
    db::PutReal(static_cast<uint8_t*>(db::FieldAddress(2)), 0, 1234.5 * (i - 1));
    db::PutInt32(static_cast<uint8_t*>(db::FieldAddress(3)), 0, 99999 * i);
    db::PutBool(static_cast<uint8_t*>(db::FieldAddress(4)), 0, i == 1);
    db::PutInt32(static_cast<uint8_t*>(db::FieldAddress(5)), 0, i == 2 ? 77 : i + 1);
    db::Append();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpOnce();
  platform::HeadlessStart();  // a fresh screen, and the poll count of the key script
  WriteFile(Folder() + "R.RPT", std::string(reinterpret_cast<const char*>(data), size));
  db::GoTop();
  kernel::Core.ErrorCode = 0;
  try {
    report::ReportForm(Folder() + "r to file " + Folder() + "out");
  } catch (const platform::ScriptDry&) {
    abort();  // a wait for a key: only prompts wait, and none may come here
  }
  return 0;
}
