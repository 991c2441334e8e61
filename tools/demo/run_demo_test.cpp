// run_demo.sh, the end of `make demo`, run on a pseudo-terminal: it makes the
// demo folder when it is missing, runs ZEBUR on company 1 and, once ZEBUR has
// ended and cleared its screen, says how to start the three programs on the
// demo (the folder's path quoted for the shell) and what TREMOC's master
// password is.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/e2e.h"
#include "tools/initdata/initdata.h"

namespace {

namespace fs = std::filesystem;

TEST(RunDemo, AfterZeburItTellsHowToGoOnAndThePassword) {
  const std::string dir = support::MakeTempDir("fa_demo_");
  const std::string bin = fs::absolute(fs::path(support::Bin("zebur")).parent_path()).string();
  const std::string demo = dir + "/a b/demo";  // a folder named with a blank
  for (int run = 1; run <= 2; ++run) {         // the second run finds the folder made
    SCOPED_TRACE(run);
    pty::Harness h;
    pty::Options o;
    o.cols = 160;  // the temporary folder's long paths stay on one row each
    o.path = "/bin/sh";
    o.args = {std::string(FA_SOURCE_DIR) + "/tools/demo/run_demo.sh", bin, demo};
    ASSERT_TRUE(h.Start(o)) << h.Error();
    ASSERT_TRUE(h.WaitAnyRow("Corvalen Demo Manufacturing Ltd.", 10000)) << h.ScreenDump();
    ASSERT_TRUE(h.WaitAnyRow("Asset Account:")) << h.ScreenDump();
    // the input has begun: the cursor in the account field
    ASSERT_TRUE(h.WaitFor([&] { return h.CursorRow() == 7 && h.CursorCol() >= 23; }))
        << h.ScreenDump();
    h.Send(pty::keys::F(3));
    ASSERT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
    const std::string cd = "    cd '" + demo + "' && " + fs::relative(bin, demo).string();
    std::string screen = h.ScreenDump();
    for (const std::string& line :
         {cd + "/zebur 1", cd + "/mokta 1", cd + "/tremoc",
          std::string("  the company records, behind the master password \"") +
              initdata::kDemoPassword + "\":"}) {
      bool shown = false;
      for (int row = 1; row <= 25; ++row) {
        std::string text = h.Row(row);
        shown |= text.substr(0, text.find_last_not_of(' ') + 1) == line;
      }
      EXPECT_TRUE(shown) << line << "\n" << screen;
    }
  }
  support::RemoveTree(dir);
}

}  // namespace
