// The file layer's fault hook, and files that never go through a link.
#include "platform/dos.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/printer.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Runs the file layer on real files in a scratch folder named after the process and the test, made
// the current folder so that tests can use bare names. Tests about links plant one to a file in a
// subfolder and read that file back to see whether a write went through. The armed fault is shared
// by the whole process, so tear-down clears it even when an assertion ended the test early. Two
// tests fork a child that is killed, and the parent then looks at what the file holds.
class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("fa_dos_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same number would otherwise be taken over, and
    // a link left in it would make PlantLink throw.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "victim");
    fs::current_path(dir_);
    std::ofstream(dir_ / "victim" / "precious.txt") << "precious";
  }
  void TearDown() override {
    ClearFileFault();
    // Leave the folder before it is removed: a process whose current folder is gone gets an
    // exception from current_path() in the next SetUp.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  std::string Victim() {
    std::ifstream f(dir_ / "victim" / "precious.txt");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Throws when the name exists already, so plant the link before the call under test makes its
  // file.
  void PlantLink(const std::string& name) {
    fs::create_symlink(dir_ / "victim" / "precious.txt", dir_ / name);
  }
  fs::path old_, dir_;
};

TEST(FileFaultText, ParsesTheEnvironmentForm) {
  FileFault f;
  ASSERT_TRUE(ParseFileFault("nth=7,kill,ops=write+rename,name=.DBT", &f));
  EXPECT_EQ(f.nth, 7u);
  EXPECT_TRUE(f.kill);
  EXPECT_EQ(f.ops, "write+rename");
  EXPECT_EQ(f.name, ".DBT");
  ASSERT_TRUE(ParseFileFault("nth=2,sticky,code=101", &f));
  EXPECT_TRUE(f.sticky);
  EXPECT_EQ(f.code, 101);
  // f still holds nth 2 from the parse before, so the 0 expected below also shows that a parse
  // starts from a fresh record.
  ASSERT_TRUE(ParseFileFault("slow=40,ops=read,name=.DBF", &f));  // a slow disk, no fault
  EXPECT_EQ(f.slowMs, 40u);
  EXPECT_EQ(f.nth, 0u);
  EXPECT_EQ(f.ops, "read");
  EXPECT_FALSE(ParseFileFault("", &f));
  // Zero means no fault and is refused when written out; one unknown word spoils the whole text,
  // even after a good nth.
  EXPECT_FALSE(ParseFileFault("nth=0", &f));
  EXPECT_FALSE(ParseFileFault("nth=3,bogus", &f));
}

TEST_F(DosFiles, FaultFailsTheNthMatchingCallOnlyOrEveryOneFromItWhenSticky) {
  FileHandle h;
  ASSERT_EQ(FileCreate("A.DAT", &h), 0);
  FileHandle other;
  ASSERT_EQ(FileCreate("B.DAT", &other), 0);
  // Armed after both creates, and counting starts here. The lower-case name still matches A.DAT.
  SetFileFault({.nth = 2, .code = 101, .ops = "write", .name = "a.dat"});
  EXPECT_EQ(FileWrite(other, "x", 1), 0);  // another file: not counted
  EXPECT_EQ(FileWrite(h, "1", 1), 0);
  EXPECT_EQ(FileWrite(h, "2", 1), 101);
  EXPECT_EQ(FileWrite(h, "3", 1), 0);
  // The failed write counts too; the one to B.DAT does not.
  EXPECT_EQ(FileFaultCalls(), 3u);
  uint64_t size = 0;
  FileSize(h, &size);
  EXPECT_EQ(size, 2u);  // the failed write wrote nothing

  // Arming again replaces the old fault and restarts the count, so the very next write is number
  // 1.
  SetFileFault({.nth = 1, .sticky = true, .code = 101, .ops = "write", .name = ""});
  EXPECT_EQ(FileWrite(h, "4", 1), 101);
  EXPECT_EQ(FileWrite(other, "5", 1), 101);
  ClearFileFault();
  EXPECT_EQ(FileWrite(h, "6", 1), 0);
  FileClose(h);
  FileClose(other);
}

TEST_F(DosFiles, FaultCanEndTheProcessAtTheCallLikeAKill) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    FileHandle h;
    FileCreate("K.DAT", &h);
    // Armed in the child only, so the parent's fault state stays as it was. "first" is call 1 and
    // lands; "second" is call 2 and dies before writing, which leaves 5 bytes.
    SetFileFault(
        {.nth = 2, .kill = true, .sticky = false, .code = 101, .ops = "write", .name = ""});
    FileWrite(h, "first", 5);
    FileWrite(h, "second", 6);
    // Reached only if the kill did not happen; the parent then sees a normal exit and fails the
    // test.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(fs::file_size(dir_ / "K.DAT"), 5u);
}

// Write system calls of this process so far.
long long WriteCalls() {
  // The count covers the whole process, so nothing else may write between two readings that are
  // compared. Gives -1 when the entry is not found.
  std::ifstream f("/proc/self/io");
  std::string key;
  long long v = 0;
  while (f >> key >> v)
    if (key == "syscw:") return v;
  return -1;
}

std::string FileBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A store into the first page goes through its mapping: no system call, in
// the file at once for another handle's read, and kept by a kill that comes
// right after it.
TEST_F(DosFiles, StoresInTheFirstPageAreInTheFileWithoutAWriteCall) {
  FileHandle h, reader;
  ASSERT_EQ(FileCreate("S.DAT", &h), 0);
  // A page is mapped only when the file already holds the bytes to be stored, so the file is
  // filled first.
  ASSERT_EQ(FileWriteAt(h, 0, std::string(600, '.').data(), 600), 0);
  ASSERT_EQ(FileOpen("S.DAT", OpenMode::Read, &reader), 0);
  // This first store makes the mapping; the stores counted below find it ready.
  ASSERT_EQ(FileStoreAt(h, 0, "ABCD", 4), 0);
  const long long before = WriteCalls();
  // The offset follows from the letter: 'E' goes to 4 and 'H' to 7, right behind "ABCD".
  for (char c = 'E'; c <= 'H'; ++c) ASSERT_EQ(FileStoreAt(h, uint64_t(c - 'A'), &c, 1), 0);
  EXPECT_EQ(WriteCalls(), before);
  char got[9] = {};
  size_t n = 0;
  ASSERT_EQ(FileReadAt(reader, 0, got, 8, &n), 0);
  EXPECT_EQ(std::string(got, n), "ABCDEFGH");

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child inherits the shared mapping, so its store reaches the same file page, with no
    // commit or close before the kill.
    FileStoreAt(h, 0, "KILL", 4);
    ::kill(::getpid(), SIGKILL);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(FileBytes(dir_ / "S.DAT").substr(0, 9), "KILLEFGH.");
  FileClose(reader);
  FileClose(h);
}

// Where the page cannot take the bytes, a store is the write FileWriteAt
// makes: its result, and the file it leaves.
TEST_F(DosFiles, StoresWhereNoPageCanTakeThemAreWrites) {
  // Four bytes at 4 end at 8, past the 6 the file has. At 8192 the gap behind byte 6 is filled
  // with 8192 - 6 = 8186 zeros.
  const struct {
    const char* where;
    uint64_t pos;
    int rc;
    std::string file;  // S.DAT afterwards, from 6 bytes "123456"
  } cases[] = {
      {"beyond the file's end", 4, 0, "1234ABCD"},
      {"beyond the file's end, the page mapped", 4, 0, "1234ABCD"},
      {"beyond the first page", 8192, 0, "123456" + std::string(8186, '\0') + "ABCD"},
      {"cut to nothing by another program", 0, 0, "ABCD"},
      {"a read-only handle", 0, 6, "123456"},
      {"a closed handle", 0, 6, "123456"},
      {"failed by the fault hook", 0, 101, "123456"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const std::string where = c.where;
    std::ofstream(dir_ / "S.DAT", std::ios::binary | std::ios::trunc) << "123456";
    FileHandle h;
    ASSERT_EQ(
        FileOpen("S.DAT", where == "a read-only handle" ? OpenMode::Read : OpenMode::ReadWrite, &h),
        0);
    if (where == "beyond the file's end, the page mapped") {
      // Stores the byte already there: the contents stay "123456", while the mapping now has a
      // reach of 6 bytes.
      ASSERT_EQ(FileStoreAt(h, 0, "1", 1), 0);  // the page is mapped
    }
    if (where == "cut to nothing by another program") {
      ASSERT_EQ(FileStoreAt(h, 0, "1", 1), 0);  // the page is mapped
      // The mapped page now lies outside the file, so the store raises SIGBUS. The handler puts an
      // anonymous page there and marks the mapping lost, and the bytes are then written with
      // pwrite.
      fs::resize_file(dir_ / "S.DAT", 0);
    }
    if (where == "a closed handle") FileClose(h);
    if (where == "failed by the fault hook")
      SetFileFault({.nth = 1, .code = 101, .ops = "write", .name = ""});
    EXPECT_EQ(FileStoreAt(h, c.pos, "ABCD", 4), c.rc);
    ClearFileFault();
    EXPECT_EQ(FileBytes(dir_ / "S.DAT"), c.file);
    if (where != "a closed handle") FileClose(h);
  }
}

TEST_F(DosFiles, TemporaryFileReplacesALinkAndNeverWritesThroughIt) {
  PlantLink("T.$$$");
  FileHandle h;
  ASSERT_EQ(FileCreateTemp("t.$$$", &h), 0);
  EXPECT_EQ(FileWrite(h, "new", 3), 0);
  FileClose(h);
  EXPECT_FALSE(fs::is_symlink(dir_ / "T.$$$"));
  EXPECT_EQ(Victim(), "precious");
}

TEST_F(DosFiles, TemporaryFileRemovesAStaleOneButNotOneAnotherHolds) {
  std::ofstream(dir_ / "S.$$$") << "stale contents";
  FileHandle h;
  ASSERT_EQ(FileCreateTemp("S.$$$", &h), 0);
  EXPECT_EQ(fs::file_size(dir_ / "S.$$$"), 0u);
  // Held (locked) by its maker: a second one is refused, the first untouched.
  FileWrite(h, "mine", 4);
  FileHandle second;
  // Refused although the same process asks: the lock belongs to the open file, not to the process.
  EXPECT_EQ(FileCreateTemp("S.$$$", &second), 32);
  EXPECT_EQ(fs::file_size(dir_ / "S.$$$"), 4u);
  FileClose(h);
}

TEST_F(DosFiles, ReplacedFileTakesThePlaceOfALink) {
  PlantLink("COPY.DBF");
  FileHandle h;
  ASSERT_EQ(FileReplace("copy.dbf", &h), 0);
  FileWrite(h, "table", 5);
  FileClose(h);
  EXPECT_FALSE(fs::is_symlink(dir_ / "COPY.DBF"));
  EXPECT_EQ(fs::file_size(dir_ / "COPY.DBF"), 5u);
  EXPECT_EQ(Victim(), "precious");
}

TEST_F(DosFiles, AppendWithoutLinksRefusesALink) {
  PlantLink("LPT1.PRN");
  FileHandle h;
  EXPECT_EQ(FileOpenAppendNoLink("LPT1.PRN", &h), 5);
  EXPECT_EQ(Victim(), "precious");
  // The same call makes a missing file, so the refusal above came from the link.
  ASSERT_EQ(FileOpenAppendNoLink("LPT2.PRN", &h), 0);
  FileClose(h);
}

TEST_F(DosFiles, DefaultPrinterFileRefusesALinkAndAUserSetPathIsUsedAsGiven) {
  PlantLink("LPT1.PRN");
  SetEnvForTest("LPT1", "");
  EXPECT_NE(PrinterWrite(0, 'A') & 0x08, 0) << "an I/O error of the printer";
  ClosePrinters();
  EXPECT_EQ(Victim(), "precious");
  // A path the user set is his: used as given, link or not.
  SetEnvForTest("LPT1", (dir_ / "LPT1.PRN").string());
  // The link is followed this time, and the byte is appended: "precious" becomes "preciousB".
  EXPECT_EQ(PrinterWrite(0, 'B'), 0x90);
  ClosePrinters();
  SetEnvForTest("LPT1", "");
  EXPECT_EQ(Victim(), "preciousB");
}

}  // namespace
