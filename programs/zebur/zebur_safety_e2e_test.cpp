// End-to-end tests of zebur against interruptions and other people's files:
// a run killed in the middle of its work (through the file layer's fault
// hook, FA_FILE_FAULT) leaves a folder that starts again; an index changed
// by another program is refused with what to do; links planted in the data
// folder are never written through; a second company's start while the
// start-up copy is in use is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/pty/pty_harness.h"
#include "tests/support/e2e.h"

namespace {

namespace k = pty::keys;
namespace fs = std::filesystem;

using support::Bin;

constexpr int kAccountRow = 7;
const char* const kCompany1 = "Corvalen Demo Manufacturing Ltd.";

class ZeburSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = support::MakeTempDir("zebur_safety_");
    dir_ = base_ + "/data";
    fs::create_directories(base_ + "/victim");
    support::Output out = support::InitData(dir_);
    ASSERT_EQ(out.status, 0) << out.text;
  }
  void TearDown() override { support::RemoveTree(base_); }

  // zebur 1, with the environment given.
  void Start(pty::Harness& h, std::vector<std::string> env = {}) {
    pty::Options o;
    o.path = Bin("zebur");
    o.args = {"1"};
    o.cwd = dir_;
    o.env = std::move(env);
    ASSERT_TRUE(h.Start(o)) << h.Error();
  }
  // Waits for the blank form.
  static void WaitForm(pty::Harness& h) {
    ASSERT_TRUE(h.WaitText(1, 25, kCompany1)) << h.ScreenDump();
    ASSERT_TRUE(h.WaitText(kAccountRow, 8, "Asset Account:")) << h.ScreenDump();
    ASSERT_TRUE(WaitCursor(h, kAccountRow, 23, 54)) << h.ScreenDump();  // in field 1
  }
  // Starts, waits for the form, types account 2 and waits for the cursor in
  // the asset number.
  void StartAtNumber(pty::Harness& h) {
    Start(h);
    WaitForm(h);
    h.Send("2\r");
    ASSERT_TRUE(h.WaitFor([&] { return h.CursorRow() == kAccountRow && h.CursorCol() == 54; }))
        << h.ScreenDump();
  }
  // Waits until the cursor stands on row, from column from to before to.
  static bool WaitCursor(pty::Harness& h, int row, int from, int to) {
    return h.WaitFor(
        [&] { return h.CursorRow() == row && h.CursorCol() >= from && h.CursorCol() < to; });
  }
  static std::string Number(const pty::Harness& h) {
    return support::CellsAt(h, kAccountRow, 54, 5);
  }
  // A whole run: start, the form, F3, status 0.
  void RunAndQuit() {
    pty::Harness h;
    Start(h);
    WaitForm(h);
    h.Send(k::F(3));
    EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  }
  // Deletes the first asset in key order through the form.
  static void DeleteFirst(pty::Harness& h) {
    h.Send(k::PgDn());
    ASSERT_TRUE(h.WaitFor([&] { return Number(h) != "     "; })) << h.ScreenDump();
    const std::string first = Number(h);
    h.Send(k::F(2));
    ASSERT_TRUE(h.WaitAnyRow("Are you sure you want to delete this asset? Y/N")) << h.ScreenDump();
    h.Send("Y");
    ASSERT_TRUE(h.WaitFor([&] { return Number(h) != first; })) << h.ScreenDump();
  }
  // Every record of the asset table: number|note's first line|deleted mark.
  std::string Notes() const {
    return support::RunPython(dir_,
                              "import dbf\n"
                              "t = dbf.Table('DEMOAST.DBF'); t.open(dbf.READ_ONLY)\n"
                              "for r in t:\n"
                              "  print('|'.join([r.assetno, r.notes.split('\\r')[0], "
                              "'*' if dbf.is_deleted(r) else '']))\n");
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> v;
    for (size_t at = 0; at < text.size();) {
      size_t nl = text.find('\n', at);
      if (nl == std::string::npos) nl = text.size();
      v.push_back(text.substr(at, nl - at));
      at = nl + 1;
    }
    return v;
  }
  std::string Victim(const std::string& name) const {
    return support::ReadFile(base_ + "/victim/" + name);
  }

  std::string base_, dir_;
};

// A run killed at each moment of its exit pack (every renaming, and the
// writes of the index rebuild) starts again, with every note on its asset.
TEST_F(ZeburSafety, KilledExitPackLeavesAFolderThatStartsAgainWithEveryNote) {
  if (!support::HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  RunAndQuit();  // the indexes built
  const std::string notesBefore = Notes();
  for (const char* fault :
       {"nth=1,kill,ops=rename", "nth=2,kill,ops=rename", "nth=3,kill,ops=rename",
        "nth=1,kill,ops=write,name=DEMOAST.IND~", "nth=1,kill,ops=erase,name=DEMOAST.PJ$"}) {
    SCOPED_TRACE(fault);
    TearDown();
    SetUp();
    RunAndQuit();
    {
      pty::Harness h;
      Start(h, {std::string("FA_FILE_FAULT=") + fault});
      WaitForm(h);
      DeleteFirst(h);
      h.Send(k::F(3));
      h.WaitExit(10000);
    }
    // The next start comes up; its exit packs again.
    RunAndQuit();
    // One asset fewer (the deleted one), every other with its own note.
    auto before = Lines(notesBefore), after = Lines(Notes());
    EXPECT_EQ(after.size() + 1, before.size()) << Notes();
    for (const auto& line : after)
      EXPECT_NE(std::find(before.begin(), before.end(), line), before.end()) << line;
    for (const char* left : {"DEMOAST.PK$", "DEMOAST.$$$", "DEMOAST.PJ$", "DEMOAST.IND~1"})
      EXPECT_FALSE(fs::exists(dir_ + "/" + left)) << left;
  }
}

// A new asset whose record reached the table but whose key did not: the
// run killed between the two, or the index write failing on a full disk
// (the error halts). The index stays marked as ours, and the next start
// builds it anew and finds the asset.
TEST_F(ZeburSafety, AppendWithoutItsKeyIsRebuiltAtTheNextStart) {
  struct Case {
    const char* what;
    const char* fault;  // the second index write: the first marks the file
    const char* number;
  };
  for (const Case& c :
       {Case{"killed", "nth=2,kill,ops=write,name=DEMOAST.IND", "777"},
        Case{"disk full", "nth=2,sticky,code=101,ops=write,name=DEMOAST.IND", "778"}}) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    RunAndQuit();
    {
      pty::Harness h;
      Start(h, {std::string("FA_FILE_FAULT=") + c.fault});
      WaitForm(h);
      h.Send("5\r");
      ASSERT_TRUE(WaitCursor(h, kAccountRow, 54, 60)) << h.ScreenDump();  // in field 2
      h.Send(std::string(c.number) + "\r\rNew laptop\r\r\r\r1000\r01/02/25\r");
      ASSERT_TRUE(WaitCursor(h, 15, 24, 60)) << h.ScreenDump();  // in field 10
      h.Send(k::F(9));
      if (std::string(c.what) == "disk full") {
        EXPECT_TRUE(h.WaitAnyRow("Error writing index file")) << h.ScreenDump();
        h.Send(" ");
      }
      EXPECT_NE(h.WaitExit(10000), 0) << h.ScreenDump();
    }
    pty::Harness h;
    Start(h);
    WaitForm(h);
    const std::string shown = std::string("  ") + c.number;
    for (int i = 0; i < 10 && !h.WaitText(kAccountRow, 54, shown, 200); ++i) h.Send(k::PgDn());
    EXPECT_TRUE(h.WaitText(kAccountRow, 54, shown)) << h.ScreenDump();
    h.Send(k::F(3));
    EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  }
}

// A save whose table header cannot be written after the record went in
// (the first failed write of a full disk): error 101 halts, the asset is
// not stored, and the next start comes up (the index that had been marked
// for the change is built anew), where the same asset saves once.
TEST_F(ZeburSafety, SaveThatFailsAfterItsRecordStoresNothingAndTheFolderStartsAgain) {
  if (!support::HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  RunAndQuit();
  const std::string before = Notes();
  auto save = [](pty::Harness& h) {
    h.Send("5\r");
    ASSERT_TRUE(WaitCursor(h, kAccountRow, 54, 60)) << h.ScreenDump();  // in field 2
    h.Send("779\r\rNew laptop\r\r\r\r1000\r01/02/25\r");
    ASSERT_TRUE(WaitCursor(h, 15, 24, 60)) << h.ScreenDump();  // in field 10
    h.Send(k::F(9));
  };
  {
    pty::Harness h;
    // the record with its end mark is the first write, the header the second
    Start(h, {"FA_FILE_FAULT=nth=2,ops=write,name=DEMOAST.DBF"});
    WaitForm(h);
    save(h);
    EXPECT_EQ(h.WaitExit(10000), 101) << h.ScreenDump();
    EXPECT_TRUE(h.WaitAnyRow("[StampHeader]")) << h.ScreenDump();
  }
  EXPECT_EQ(Notes(), before);
  pty::Harness h;
  Start(h);
  WaitForm(h);
  save(h);
  ASSERT_TRUE(h.WaitAnyRow("Appending.....")) << h.ScreenDump();
  ASSERT_TRUE(h.WaitFor([&] { return h.ScreenDump().find("Appending.....") == std::string::npos; }))
      << h.ScreenDump();
  h.Send(k::F(3));
  EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  const std::string after = Notes();
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'),
            std::count(before.begin(), before.end(), '\n') + 1)
      << after;
  EXPECT_NE(after.find("  779 |"), std::string::npos) << after;
}

// A single failed call that the start or the form used to pass over: the
// start-up copy's notes going out when the copy is closed (their write, the
// memo file's close), a table's close, the read of an asset's stored dates
// after a delete. Each halts with the failing call's own code and names its
// file; none leaves the form up as if nothing had happened.
TEST_F(ZeburSafety, SingleFailedCallHaltsWithItsOwnCode) {
  struct Case {
    const char* fault;
    const char* shown;  // on the error screen
    bool deletes;       // the fault comes with a delete on the form
  };
  for (const Case& c : {
           // the copy's memo file: its first write and close are its creation
           Case{"nth=2,ops=write,name=CHGDASST.DBT", "CHGDASST.DBT", false},
           Case{"nth=2,ops=close,name=CHGDASST.DBT", "CHGDASST.DBT", false},
           // a close lets go of the handle: the halt's own close adds no error 6
           Case{"nth=1,ops=close,name=CONFIG.DBF", "[CloseDbf(", false},
           // the ninth read of the table is the stored dates of the next asset
           // (the start-up copy reads the records in one stretch, and the
           // form's first reads are the table's own)
           Case{"nth=9,ops=read,name=DEMOAST.DBF", "[Peek]", true},
       }) {
    SCOPED_TRACE(c.fault);
    TearDown();
    SetUp();
    RunAndQuit();
    pty::Harness h;
    Start(h, {std::string("FA_FILE_FAULT=") + c.fault});
    if (c.deletes) {
      WaitForm(h);
      DeleteFirst(h);
    }
    EXPECT_EQ(h.WaitExit(10000), 101) << h.ScreenDump();
    EXPECT_TRUE(h.WaitAnyRow("Error # 101")) << h.ScreenDump();
    EXPECT_TRUE(h.WaitAnyRow(c.shown)) << h.ScreenDump();
  }
}

// A damaged index whose node 1 is its own right child: browsing with PgDn
// ends with error 222 rather than going round the same assets for ever. The
// file is marked: the error screen says the next start rebuilds it, and it
// does.
TEST_F(ZeburSafety, IndexNodeThatIsItsOwnChildEndsBrowsingWith222) {
  RunAndQuit();
  std::string f = support::ReadFile(dir_ + "/DEMOAST.IND");
  const size_t N = size_t(uint8_t(f[10])) + 21;
  f[N + 8] = 1;  // node 1's right child
  f[N + 9] = f[N + 10] = f[N + 11] = 0;
  std::ofstream(dir_ + "/DEMOAST.IND", std::ios::binary | std::ios::trunc) << f;
  pty::Harness h;
  Start(h);
  int status = -1;
  if (h.WaitText(kAccountRow, 8, "Asset Account:", 5000)) {
    // each page key taken in turn, until the walk meets the damage
    for (int i = 0; i < 20 && h.Running(); ++i) {
      h.Send(k::PgDn());
      if (!h.WaitKeysTaken(10000)) break;
    }
  }
  status = h.WaitExit(10000);
  EXPECT_EQ(status, 222) << h.ScreenDump();
  EXPECT_TRUE(h.WaitAnyRow("Error # 222")) << h.ScreenDump();
  EXPECT_TRUE(h.WaitAnyRow("Please rerun program: DEMOAST.IND will be rebuilt.")) << h.ScreenDump();
  pty::Harness again;
  Start(again);
  WaitForm(again);
  for (int i = 0; i < 20; ++i) again.Send(k::PgDn());
  again.Send(k::F(3));
  EXPECT_EQ(again.WaitExit(10000), 0) << again.ScreenDump();
}

// An index whose count another program made wrong is refused, and so is one
// that is no sound index of the table (its signature spoilt, cut short inside
// its last node): the error screen says what to do.
TEST_F(ZeburSafety, IndexOfAnotherProgramsChangeIsRefusedWithWhatToDo) {
  RunAndQuit();
  const std::string built = base_ + "/built";
  fs::copy(dir_, built);
  struct Case {
    const char* what;
    int code;
    std::function<void(const std::string&)> damage;
  } cases[] = {
      {"one record more in the table, as another program's append leaves it", 222,
       [](const std::string& dir) {
         std::string f = support::ReadFile(dir + "/DEMOAST.DBF");
         uint32_t count = uint8_t(f[4]) | uint8_t(f[5]) << 8;
         uint16_t headerLength = uint16_t(uint8_t(f[8]) | uint8_t(f[9]) << 8);
         uint16_t recordLength = uint16_t(uint8_t(f[10]) | uint8_t(f[11]) << 8);
         std::string last = f.substr(headerLength + (count - 1) * recordLength, recordLength);
         f = f.substr(0, headerLength + count * recordLength) + last + "\x1a";
         f[4] = char(count + 1);
         std::ofstream(dir + "/DEMOAST.DBF", std::ios::binary | std::ios::trunc) << f;
       }},
      {"signature", 223,
       [](const std::string& dir) {
         std::fstream f(dir + "/DEMOAST.IND", std::ios::in | std::ios::out | std::ios::binary);
         f.write("\0\0", 2);
       }},
      {"cut short", 222,
       [](const std::string& dir) {
         fs::resize_file(dir + "/DEMOAST.IND", fs::file_size(dir + "/DEMOAST.IND") - 10);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::copy(built, dir_);
    c.damage(dir_);
    pty::Harness h;
    Start(h);
    EXPECT_EQ(h.WaitExit(10000), c.code) << h.ScreenDump();
    EXPECT_TRUE(h.WaitAnyRow("Error # " + std::to_string(c.code))) << h.ScreenDump();
    EXPECT_TRUE(h.WaitAnyRow("Please delete DEMOAST.IND and rerun program.")) << h.ScreenDump();
  }
}

// A key another program changed in the asset table behind the index's back
// (asset 2/100 renumbered to 150, the record count unchanged): the look-up
// of 2/100 finds a record that does not hold that key and halts with 222
// naming the index, which it leaves marked; the next start rebuilds it, and
// 2/150 finds the asset.
TEST_F(ZeburSafety, AKeyChangedByAnotherProgramHaltsTheLookUpAndIsRebuilt) {
  RunAndQuit();
  std::string f = support::ReadFile(dir_ + "/DEMOAST.DBF");
  const size_t at = f.find(" 2  100");
  ASSERT_NE(at, std::string::npos);
  f.replace(at, 7, " 2  150");
  std::ofstream(dir_ + "/DEMOAST.DBF", std::ios::binary | std::ios::trunc) << f;
  {
    pty::Harness h;
    ASSERT_NO_FATAL_FAILURE(StartAtNumber(h));
    h.Send("100\r\r");
    EXPECT_EQ(h.WaitExit(10000), 222) << h.ScreenDump();
    EXPECT_TRUE(h.WaitAnyRow("Error # 222")) << h.ScreenDump();
    EXPECT_TRUE(h.WaitAnyRow("Please rerun program: DEMOAST.IND will be rebuilt."))
        << h.ScreenDump();
  }
  pty::Harness h;
  ASSERT_NO_FATAL_FAILURE(StartAtNumber(h));
  h.Send("150\r\r");
  EXPECT_TRUE(h.WaitText(9, 23, "Head office building")) << h.ScreenDump();
  h.Send(k::F(3));
  EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
}

// CONFIG.DBF is read by every start of ZEBUR and MOKTA and changed only by
// TREMOC: a start does not keep another from reading it at the same moment
// (the test holds the readers' shared lock as such a start does), while the
// program that changes it has it alone, and a start meanwhile halts with 32.
TEST_F(ZeburSafety, ConfigIsReadBesideOtherReadersAndKeptFromItsWriter) {
  struct Case {
    const char* what;
    int lock;  // the lock the test holds
    const char* program;
    int status;
  } cases[] = {
      {"ZEBUR beside a reader", LOCK_SH, "zebur", 0},
      {"MOKTA beside a reader", LOCK_SH, "mokta", 0},
      {"ZEBUR while TREMOC has it", LOCK_EX, "zebur", 32},
      {"TREMOC beside a reader", LOCK_SH, "tremoc", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = ::open((dir_ + "/CONFIG.DBF").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, c.lock | LOCK_NB), 0);
    pty::Harness h;
    pty::Options o;
    o.path = Bin(c.program);
    o.cwd = dir_;
    const bool tremoc = std::string(c.program) == "tremoc";
    if (!tremoc) o.args = {"1"};
    ASSERT_TRUE(h.Start(o)) << h.Error();
    if (tremoc) {
      ASSERT_TRUE(h.WaitText(5, 5, "Enter Master Password: ")) << h.ScreenDump();
      h.Send(std::string("corvalen") + k::Enter);
    }
    if (c.status == 0) {
      ASSERT_TRUE(h.WaitAnyRow("F1 - Help")) << h.ScreenDump();
      ASSERT_TRUE(h.WaitText(1, 25, kCompany1)) << h.ScreenDump();
      h.Send(k::F(std::string(c.program) == "mokta" ? 5 : 3));
    } else {
      EXPECT_TRUE(h.WaitAnyRow("Error #  32")) << h.ScreenDump();
      EXPECT_TRUE(h.WaitAnyRow("CONFIG.DBF")) << h.ScreenDump();
    }
    EXPECT_EQ(h.WaitExit(10000), c.status) << h.ScreenDump();
    ::close(fd);
  }
}

// Links planted in the data folder in the place of every file the suite
// writes there: none is written through, and the suite's own files stay
// files of the folder.
TEST_F(ZeburSafety, LinksPlantedInTheFolderAreNeverWrittenThrough) {
  RunAndQuit();
  const std::vector<std::string> planted = {"DEMOAST.PK$",   "DEMOAST.$$$",  "DEMOAST.IND~1",
                                            "DEMOMST.IND~1", "843~~567.$$$", "CHGDASST.DBF",
                                            "CHGDASST.DBT",  "LPT1.PRN"};
  for (const auto& name : planted) {
    fs::remove(dir_ + "/" + name);
    std::ofstream(base_ + "/victim/" + name) << "precious";
    fs::create_symlink(base_ + "/victim/" + name, dir_ + "/" + name);
  }
  fs::remove(dir_ + "/DEMOMST.IND");  // built again: its temporary too
  pty::Harness h;
  Start(h, {"LPT1"});
  WaitForm(h);
  DeleteFirst(h);
  h.Send(k::F(3));
  EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  for (const auto& name : planted) EXPECT_EQ(Victim(name), "precious") << name;
  for (const char* own :
       {"DEMOAST.DBF", "DEMOAST.DBT", "DEMOAST.IND", "DEMOMST.IND", "CHGDASST.DBF", "CHGDASST.DBT"})
    EXPECT_FALSE(fs::is_symlink(dir_ + "/" + own)) << own;
}

// While another company's start holds the start-up copy, a second start is
// refused with a message box and status 0.
TEST_F(ZeburSafety, SecondCompanyWhileTheStartUpCopyIsInUseIsRefused) {
  RunAndQuit();
  int fd = ::open((dir_ + "/CHGDASST.DBF").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  pty::Harness h;
  Start(h);
  EXPECT_TRUE(h.WaitAnyRow("Another company's start-up copy CHGDASST.DBF is in use...Press ESC"))
      << h.ScreenDump();
  ASSERT_TRUE(h.WaitKeysTaken()) << h.ScreenDump();  // the box waits for its key
  h.Send(k::Esc);
  EXPECT_EQ(h.WaitExit(), 0) << h.ScreenDump();
  ::close(fd);
  RunAndQuit();
}

}  // namespace
