// The exit pack of a table with notes, failed or killed at each file call in
// turn: afterwards (the table opened again, as the next run does) every
// record still has its own note, no live record is lost, and no leftover
// of the interrupted run remains.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "db/record.h"
#include "db/table.h"
#include "editor/memo.h"
#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "tests/support/notes_table.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kNotesOff = 12;  // the NOTES block number (tests/support/notes_table.h)
constexpr int kRecords = 12;
const std::vector<int> kDeleted = {3, 7, 8};

class PackCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = support::MakeTempDir("fa_pack_crash_");
    fs::create_directories(dir_ / "start");
    old_ = fs::current_path();
    fs::current_path(dir_);
    Init();
    support::CreateNotesTable();
    support::UseNotesTable(rec_, sizeof rec_);
    ASSERT_TRUE(editor::AllocLineTable());
    for (int i = 1; i <= kRecords; ++i) {
      // Every other note written twice, so that the pack moves it.
      for (int pass = 0; pass < (i % 2 ? 2 : 1); ++pass) SetLines({"Note of R" + Num(i)});
      int32_t block = editor::WriteMemo();
      db::ClearRecord();
      db::PutString(rec_, 1, "R" + Num(i), 10);
      db::PutInt32(rec_, kNotesOff, block);
      db::Append();
    }
    for (int r : kDeleted) {
      db::GO(r);
      db::DeleteRec();
    }
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    editor::FreeAllLines(true);
    db::CloseDatabases();
    for (const char* n : {"NOTES.DBF", "NOTES.DBT"}) fs::copy_file(n, dir_ / "start" / n);
  }
  void TearDown() override {
    platform::ClearFileFault();
    db::CloseDatabases();
    fs::current_path(old_);
    support::RemoveTree(dir_.string());
  }

  static std::string Num(int i) { return std::to_string(i); }
  void Init() {
    platform::HeadlessStart();
    kernel::CoreInit();
    db::DbfInit();
    editor::MemoInit();
    kernel::Core.HaltOnError = false;
    editor::MemoNotice = [](const std::string&) {};
  }
  void SetLines(const std::vector<std::string>& lines) {
    editor::FreeAllLines(false);
    for (size_t i = 0; i < lines.size(); ++i) editor::StoreLine(lines[i], int(i + 1));
    editor::LineCount = int16_t(lines.size());
  }
  void Restart() {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.is_regular_file() || e.is_symlink()) fs::remove(e.path());
    for (const char* n : {"NOTES.DBF", "NOTES.DBT"}) fs::copy_file(dir_ / "start" / n, n);
  }

  // Runs the pack in a child process with the fault armed; true when the
  // fault was reached (the child was killed or the pack failed).
  bool PackWithFault(uint64_t nth, bool kill, std::string* how) {
    pid_t pid = fork();
    if (pid == 0) {
      Init();
      db::Select(1);
      db::USE("NOTES", rec_, sizeof rec_);
      if (kernel::Core.ErrorCode != 0) _exit(2);
      platform::FileFault f;
      f.nth = nth;
      f.kill = kill;
      platform::SetFileFault(f);
      db::Pack();
      bool reached = platform::FileFaultCalls() >= nth;
      uint16_t code = kernel::Core.ErrorCode;
      platform::ClearFileFault();
      db::CloseDatabases();
      _exit(reached ? (code != 0 ? 4 : 3) : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
      *how = "killed";
      return true;
    }
    int code = WEXITSTATUS(status);
    *how = code == 4 ? "failed with an error" : code == 3 ? "failed, no error" : "ran whole";
    EXPECT_NE(code, 2) << "the table did not open";
    return code == 3 || code == 4;
  }

  // The table as the next run sees it: name -> note text.
  std::map<std::string, std::string> NotesAfterRestart() {
    std::map<std::string, std::string> notes;
    Init();
    db::Select(1);
    db::USE("NOTES", rec_, sizeof rec_);
    EXPECT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    if (kernel::Core.ErrorCode != 0) return notes;
    for (int32_t r = 1; r <= db::RecCount(); ++r) {
      db::GO(r);
      std::string name = kernel::TrimRight(db::GetString(rec_, 1, 10));
      std::string text = "<no note>";
      if (editor::ReadMemo(db::GetInt32(rec_, kNotesOff))) text = editor::LineText(1);
      if (db::CurrentWorkArea()->RecordBuffer[0] == '*') name += "*";
      notes[name] = text;
    }
    editor::FreeAllLines(true);
    db::CloseDatabases();
    return notes;
  }

  fs::path dir_, old_;
  uint8_t rec_[16] = {};
};

TEST_F(PackCrash, EveryNoteStaysWithItsRecordWhateverCallTheExitPackEndsAt) {
  for (bool kill : {true, false}) {
    int reached = 0;
    for (uint64_t nth = 1; nth < 1000; ++nth) {
      Restart();
      std::string how;
      bool faulted = PackWithFault(nth, kill, &how);
      SCOPED_TRACE("call " + std::to_string(nth) + ": " + how);
      auto notes = NotesAfterRestart();
      // Either the pack happened (deleted records gone) or it did not.
      size_t live = 0;
      for (int i = 1; i <= kRecords; ++i) {
        bool deleted = std::find(kDeleted.begin(), kDeleted.end(), i) != kDeleted.end();
        std::string name = "R" + Num(i);
        if (deleted) {
          if (notes.count(name + "*")) {
            EXPECT_EQ(notes[name + "*"], "Note of " + name);
          }
          continue;
        }
        ++live;
        ASSERT_EQ(notes.count(name), 1u) << name << " lost";
        EXPECT_EQ(notes[name], "Note of " + name);
      }
      EXPECT_TRUE(notes.size() == live || notes.size() == size_t(kRecords));
      for (const char* left : {"NOTES.PK$", "NOTES.$$$", "NOTES.PJ$"})
        EXPECT_FALSE(fs::exists(left)) << left << " left behind";
      if (!faulted) break;
      ++reached;
    }
    EXPECT_GT(reached, 20) << "the pack made fewer file calls than expected";
  }
}

// The packed table goes to the disk once, after the memo pack has written
// the notes' new block numbers into it (and after the packed memo file), and
// before the journal of the renames.
TEST_F(PackCrash, ThePackedTableIsCommittedOnceWithItsNewNoteNumbers) {
  Restart();
  db::Select(1);
  db::USE("NOTES", rec_, sizeof rec_);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  platform::FileFault count;  // counts the commits, fails none
  count.nth = UINT64_MAX;
  count.ops = "commit";
  count.name = "NOTES.PK$";
  platform::SetFileFault(count);
  db::Pack();
  EXPECT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(platform::FileFaultCalls(), 1u);
  platform::ClearFileFault();
  db::CloseDatabases();
  auto notes = NotesAfterRestart();
  EXPECT_EQ(notes.size(), size_t(kRecords) - kDeleted.size());
  for (const auto& [name, text] : notes) EXPECT_EQ(text, "Note of " + name);
}

}  // namespace
