// Every module's initialisation in the order the programs run it
// (programs::InitModules), twice in one process as tests do: the second start
// must leave no exit procedure linked twice, no heap budget held and no file
// left open from what the first one had open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/ind_format.h"
#include "db/index.h"
#include "db/record.h"
#include "db/table.h"
#include "editor/memo.h"
#include "editor/text_store.h"
#include "kernel/kernel.h"
#include "kernel/printdev.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "programs/startup.h"
#include "screen/msgbox.h"
#include "screen/sayget.h"
#include "tests/support/notes_table.h"

namespace {

namespace fs = std::filesystem;

// The asset register's start: every module, the memo layer among them.
void InitModules() { programs::InitModules(editor::MemoInit); }

int OpenFiles() {
  int n = 0;
  for (auto& e : fs::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

class InitTwice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "fa_modules_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    old_ = fs::current_path();
    fs::current_path(dir_);
    platform::HeadlessStart();
    platform::RunExitChain();  // what an earlier test left linked
  }
  void TearDown() override {
    platform::RunExitChain();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path dir_, old_;
};

// Opens a table with a memo field and an index, with one record and its
// memo, and leaves a message box open.
void OpenThings(uint8_t* rec, uint16_t size) {
  support::CreateNotesTable();
  support::UseNotesTable(rec, size);
  db::Index_On(
      [rec] {
        std::string k = db::GetString(rec, 1, 10);
        k.resize(10, ' ');
        return k;
      },
      "NOTES");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  db::ClearRecord();
  db::PutString(rec, 1, "ALPHA", 10);
  db::Append();
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  screen::MsgBox("Working...", std::string(1, '\0'));
  ASSERT_EQ(screen::MsgBoxesOpen(), 1);
  static std::string text = "text";
  screen::SayGet(1, 1, "Name ", &text, screen::_STRING, 10, 0);
  ASSERT_EQ(screen::GetCount(), 1);
  ASSERT_TRUE(editor::AllocLineTable());
  editor::StoreLine("a line", 1);
  kernel::Core.AlternateFileName = "ALT.TXT";
  ASSERT_EQ(kernel::OpenAlternateFile(), 0);
}

TEST_F(InitTwice, SecondStartLeavesNothingOfTheFirst) {
  InitModules();
  kernel::Core.HaltOnError = false;
  const int procs = platform::ExitProcCount();
  const uint32_t memory = platform::MemAvail();
  const int files = OpenFiles();
  EXPECT_GT(procs, 0);

  uint8_t rec[16] = {};  // deleted flag, NAME (1 + 10), NOTES block
  OpenThings(rec, sizeof rec);
  EXPECT_GT(OpenFiles(), files);

  InitModules();
  kernel::Core.HaltOnError = false;
  EXPECT_EQ(platform::ExitProcCount(), procs);
  EXPECT_EQ(platform::MemAvail(), memory);
  EXPECT_EQ(OpenFiles(), files);
  EXPECT_EQ(screen::MsgBoxesOpen(), 0);
  EXPECT_EQ(screen::GetCount(), 0);
  EXPECT_FALSE(editor::LineTableReady);
  EXPECT_EQ(db::CurrentWorkArea(), nullptr);

  // What the first start had written is on disk.
  db::Select(1);
  db::USE("NOTES", rec, sizeof rec);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(db::RecCount(), 1);
  db::CloseDatabases();
  db::IndexCheck check = db::CheckIndexFile("NOTES.IND", true, 1);
  EXPECT_TRUE(check.sound) << (check.findings.empty() ? "" : check.findings[0]);

  platform::RunExitChain();
  EXPECT_EQ(platform::ExitProcCount(), 0);
  EXPECT_EQ(OpenFiles(), files);
}

TEST_F(InitTwice, ExitChainThenSecondStart) {
  InitModules();
  const int procs = platform::ExitProcCount();
  platform::RunExitChain();
  EXPECT_EQ(platform::ExitProcCount(), 0);
  InitModules();
  EXPECT_EQ(platform::ExitProcCount(), procs);
}

}  // namespace
