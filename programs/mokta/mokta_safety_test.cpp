// MOKTA against other people's doings: while another company's start holds
// the start-up copy chgdmst.dbf the start is refused with a message box and
// status 0, not halted; a damaged master index ends the report with 222.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/pty/pty_harness.h"
#include "tests/support/e2e.h"

namespace {

TEST(MoktaSafety, SecondCompanyWhileTheStartUpCopyIsInUseIsRefused) {
  const std::string dir = support::MakeTempDir("fa_mokta_safety_");
  support::Output out = support::InitData(dir);
  ASSERT_EQ(out.status, 0) << out.text;
  int fd = ::open((dir + "/CHGDMST.DBF").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  pty::Harness h;
  pty::Options o;
  o.path = support::Bin("mokta");
  o.args = {"1"};
  o.cwd = dir;
  ASSERT_TRUE(h.Start(o)) << h.Error();
  EXPECT_TRUE(h.WaitAnyRow("Another company's start-up copy CHGDMST.DBF is in use...Press ESC"))
      << h.ScreenDump();
  h.Pump(200, 80);
  h.Send(pty::keys::Esc);
  EXPECT_EQ(h.WaitExit(), 0) << h.ScreenDump();
  ::close(fd);
  support::RemoveTree(dir);
}

// A damaged master index whose node 1 is its own right child: the account
// master report (F4) ends with error 222 (told in the program's error box),
// it never prints for ever.
TEST(MoktaSafety, ReportOverAnIndexNodeThatIsItsOwnChildEndsWith222) {
  const std::string dir = support::MakeTempDir("fa_mokta_safety_");
  support::Output out = support::InitData(dir);
  ASSERT_EQ(out.status, 0) << out.text;
  auto start = [&](pty::Harness& h) {
    pty::Options o;
    o.path = support::Bin("mokta");
    o.args = {"1"};
    o.cwd = dir;
    o.env = {"LPT1=" + dir + "/printer.txt"};
    ASSERT_TRUE(h.Start(o)) << h.Error();
    ASSERT_TRUE(h.WaitText(24, 2, "F1 - Help")) << h.ScreenDump();
    ASSERT_TRUE(h.WaitFor([&] { return h.CursorRow() == 9 && h.CursorCol() == 38; }))
        << h.ScreenDump();
  };
  {
    pty::Harness h;  // builds the indexes
    start(h);
    h.Send(pty::keys::F(5));
    ASSERT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  }
  std::string f = support::ReadFile(dir + "/DEMOMST.IND");
  const size_t N = size_t(uint8_t(f[10])) + 21;
  f[N + 8] = 1;  // node 1's right child
  f[N + 9] = f[N + 10] = f[N + 11] = 0;
  std::ofstream(dir + "/DEMOMST.IND", std::ios::binary | std::ios::trunc) << f;
  pty::Harness h;
  start(h);
  h.Send(pty::keys::F(4));
  EXPECT_TRUE(h.WaitAnyRow("Report not printed: Corrupted index file")) << h.ScreenDump();
  EXPECT_LT(support::ReadFile(dir + "/printer.txt").size(), 20000u);
  h.Send(" ");
  h.Pump(300, 100);
  h.Send(pty::keys::F(5));
  EXPECT_NE(h.WaitExit(10000), -1) << h.ScreenDump();
  support::RemoveTree(dir);
}

// A new account whose table header cannot be written after the record
// went in: error 101 halts, the account is not stored, and the next start
// comes up (not "Master index is corrupt"), where the same account saves
// once.
TEST(MoktaSafety, SaveThatFailsAfterItsRecordStoresNothingAndTheFolderStartsAgain) {
  if (!support::HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  const std::string dir = support::MakeTempDir("fa_mokta_safety_");
  support::Output out = support::InitData(dir);
  ASSERT_EQ(out.status, 0) << out.text;
  auto start = [&](pty::Harness& h, std::vector<std::string> env) {
    pty::Options o;
    o.path = support::Bin("mokta");
    o.args = {"1"};
    o.cwd = dir;
    o.env = std::move(env);
    ASSERT_TRUE(h.Start(o)) << h.Error();
    ASSERT_TRUE(h.WaitText(24, 2, "F1 - Help")) << h.ScreenDump();
    ASSERT_TRUE(h.WaitFor([&] { return h.CursorRow() == 9 && h.CursorCol() == 38; }))
        << h.ScreenDump();
  };
  auto save = [](pty::Harness& h) {
    const std::string enter = pty::keys::Enter;
    h.Send("8" + enter + "Spare" + enter + "0" + enter + "1" + enter + "1" + enter + "1" + enter +
           "Y" + enter);
    h.Send(pty::keys::F(9));
  };
  auto accounts = [&] {
    return support::RunPython(dir,
                              "import dbf\n"
                              "t = dbf.Table('DEMOMST.DBF'); t.open(dbf.READ_ONLY)\n"
                              "for r in t: print(r.account)\n");
  };
  {
    pty::Harness h;  // builds the indexes
    start(h, {});
    h.Send(pty::keys::F(5));
    ASSERT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  }
  const std::string before = accounts();
  {
    pty::Harness h;
    // the record with its end mark is the first write, the header the second
    start(h, {"FA_FILE_FAULT=nth=2,ops=write,name=DEMOMST.DBF"});
    save(h);
    EXPECT_EQ(h.WaitExit(10000), 101) << h.ScreenDump();
  }
  EXPECT_EQ(accounts(), before);
  {
    pty::Harness h;
    start(h, {});
    save(h);
    ASSERT_TRUE(h.WaitAnyRow("Appending.....")) << h.ScreenDump();
    ASSERT_TRUE(h.WaitFor([&] {
      return h.ScreenDump().find("Appending.....") == std::string::npos;
    })) << h.ScreenDump();
    h.Send(pty::keys::F(5));
    EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  }
  EXPECT_EQ(accounts(), before + " 8\n");
  support::RemoveTree(dir);
}

}  // namespace
