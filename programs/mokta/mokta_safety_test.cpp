// MOKTA while another company's start holds the start-up copy chgdmst.dbf:
// the start is refused with a message box and status 0, not halted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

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

}  // namespace
