// MOKTA against other people's doings: while another company's start holds
// the start-up copy chgdmst.dbf the start is refused with a message box and
// status 0, not halted; a damaged master index ends the report with 222 and
// is rebuilt by the next start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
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
  ASSERT_TRUE(h.WaitKeysTaken()) << h.ScreenDump();  // the box waits for its key
  h.Send(pty::keys::Esc);
  EXPECT_EQ(h.WaitExit(), 0) << h.ScreenDump();
  ::close(fd);
  support::RemoveTree(dir);
}

// A damaged master index: node 1 its own right child, or the first
// account's node its own right child (the report stopped after one account).
// The account master report (F4) is never printed for ever nor cut short in
// silence: it ends with error 222 in the program's error box. The index is
// then known to be damaged: PgDn on the blank form halts with 222 naming it,
// the file is marked, and the next start rebuilds it and prints every
// account.
TEST(MoktaSafety, ReportOverALoopedIndexSaysSoAndTheNextStartRebuildsIt) {
  struct Case {
    const char* what;
    bool firstLeaf;  // the first account's node, else node 1
  } cases[] = {{"node 1 its own right child", false},
               {"first account's node its own right child", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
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
    auto i32 = [&](size_t at) {
      return int32_t(uint8_t(f[at]) | uint8_t(f[at + 1]) << 8 | uint8_t(f[at + 2]) << 16 |
                     uint8_t(f[at + 3]) << 24);
    };
    size_t node = 1;
    if (c.firstLeaf)
      while (node * N < f.size() && i32(node * N) != i32(2)) ++node;
    ASSERT_LT(node * N, f.size());
    ASSERT_TRUE(!c.firstLeaf || i32(node * N + 12) == 0);  // no left child: the first
    for (int i = 0; i < 4; i++) f[node * N + 8 + i] = char(node >> (8 * i));
    std::ofstream(dir + "/DEMOMST.IND", std::ios::binary | std::ios::trunc) << f;
    {
      pty::Harness h;
      start(h);
      h.Send(pty::keys::F(4));
      EXPECT_TRUE(h.WaitAnyRow("Report not printed: Corrupted index file")) << h.ScreenDump();
      EXPECT_LT(support::ReadFile(dir + "/printer.txt").size(), 20000u);
      h.Send(" ");
      ASSERT_TRUE(h.WaitFor([&] { return h.CursorRow() == 9 && h.CursorCol() == 38; }))
          << h.ScreenDump();
      h.Send(pty::keys::PgDn());
      EXPECT_EQ(h.WaitExit(10000), 222) << h.ScreenDump();
      EXPECT_TRUE(h.WaitAnyRow("Error # 222")) << h.ScreenDump();
      EXPECT_TRUE(h.WaitAnyRow("Please rerun program: DEMOMST.IND will be rebuilt."))
          << h.ScreenDump();
    }
    std::filesystem::remove(dir + "/printer.txt");
    {
      pty::Harness h;
      start(h);
      h.Send(pty::keys::F(4));
      EXPECT_TRUE(h.WaitFor([&] {
        return support::ReadFile(dir + "/printer.txt").find("Furniture and fittings") !=
               std::string::npos;
      })) << h.ScreenDump();
      EXPECT_TRUE(h.WaitFor([&] { return h.CursorRow() == 9 && h.CursorCol() == 38; }))
          << h.ScreenDump();
      h.Send(pty::keys::F(5));
      EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
    }
    support::RemoveTree(dir);
  }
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
