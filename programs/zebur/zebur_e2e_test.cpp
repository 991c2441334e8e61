// End-to-end tests of zebur on a pseudo-terminal, each in a fresh demo folder
// made by `initdata DIR --demo`: the refused starts, the first start, browsing,
// adding, the save question, the protected fields, deleting and the exit with
// its pack. Stored records are read back with python3-dbf when it is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pty/pty_harness.h"
#include "tests/support/e2e.h"

namespace {

namespace k = pty::keys;
namespace fs = std::filesystem;

using support::Bin;

// Screen places of the form.
constexpr int kAccountCol = 23, kAccountRow = 7;
constexpr int kNumberCol = 54, kSuffixCol = 60;
constexpr int kDescCol = 23, kDescRow = 9;
constexpr int kPriceCol = 24, kPriceRow = 13, kBookCol = 64;
constexpr int kTotalCol = 63, kTotalRow = 17;
constexpr int kMsgCol = 20, kMsgRow = 20;

const char* const kCompany1 = "Corvalen Demo Manufacturing Ltd.";

// Whether the cursor stands in field id of the form (1 to 16): on its row,
// from its column to the next field's on that row.
bool InField(const pty::Harness& h, int id) {
  static const int kRow[17] = {0, 7, 7, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 13, 14, 15, 16};
  static const int kFrom[17] = {0, 23, 54, 60, 23, 23, 23, 23, 24, 23, 24, 23, 23, 64, 63, 64, 64};
  static const int kTo[17] = {0, 54, 60, 81, 81, 81, 81, 81, 60, 60, 60, 60, 81, 81, 81, 81, 81};
  return h.CursorRow() == kRow[id] && h.CursorCol() >= kFrom[id] && h.CursorCol() < kTo[id];
}

class ZeburE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = support::MakeTempDir("zebur_e2e_");
    dir_ = base_ + "/data";
  }
  void TearDown() override { support::RemoveTree(base_); }

  void Demo() {
    support::Output out = support::InitData(dir_);
    ASSERT_EQ(out.status, 0) << out.text;
  }

  void Start(std::vector<std::string> args, const std::string& cwd = "",
             std::vector<std::string> env = {}) {
    pty::Options o;
    o.path = Bin("zebur");
    o.args = std::move(args);
    o.cwd = cwd.empty() ? dir_ : cwd;
    o.env = std::move(env);
    ASSERT_TRUE(h.Start(o)) << h.Error();
  }
  // zebur 1 on the demo folder (with env added to its environment), up to
  // its blank form.
  void StartCompany1(std::vector<std::string> env = {}) {
    Start({"1"}, "", std::move(env));
    ASSERT_TRUE(h.WaitText(1, 25, kCompany1)) << h.ScreenDump();
    ASSERT_TRUE(h.WaitText(kAccountRow, 8, "Asset Account:")) << h.ScreenDump();
    // the input has begun: the cursor in field 1, in the shape of its mode
    ASSERT_TRUE(h.WaitFor([&] { return InField(h, 1); })) << h.ScreenDump();
  }

  // The cells of a row from col on, width of them.
  std::string At(int row, int col, int width) const { return support::CellsAt(h, row, col, width); }
  std::string Account() const { return At(kAccountRow, kAccountCol, 2); }
  std::string Number() const { return At(kAccountRow, kNumberCol, 5); }
  std::string Description() const { return At(kDescRow, kDescCol, 30); }
  std::string Price() const { return At(kPriceRow, kPriceCol, 13); }
  std::string Book() const { return At(kPriceRow, kBookCol, 13); }
  std::string Total() const { return At(kTotalRow, kTotalCol, 13); }

  // Waits until the form shows the asset with this number (5 characters).
  void WaitAsset(const std::string& number) {
    ASSERT_TRUE(h.WaitText(kAccountRow, kNumberCol, number)) << h.ScreenDump();
    ASSERT_TRUE(support::FieldReadUpTo(h)) << h.ScreenDump();  // the input goes on
  }
  void WaitMessage(const std::string& text, int row = kMsgRow, int col = kMsgCol) {
    ASSERT_TRUE(h.WaitText(row, col, text)) << h.ScreenDump();
  }
  // Waits until the message line is empty again.
  void WaitMessageGone(int row = kMsgRow) {
    ASSERT_TRUE(h.WaitFor([&] { return At(row, 17, 50) == std::string(50, ' '); }))
        << h.ScreenDump();
  }
  // Keys that end in a field of the form (not one cleared by its first
  // key), read and acted on before it returns.
  void Type(const std::string& text) {
    h.Send(text);
    ASSERT_TRUE(support::FieldReadUpTo(h)) << h.ScreenDump();
  }
  // F3 on a form without changes: the pack and the end with status 0.
  void Quit() {
    h.Send(k::F(3));
    EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  }

  bool Exists(const std::string& name) const { return fs::exists(dir_ + "/" + name); }

  bool HaveDbf() const { return support::HaveDbf(); }
  // Runs a python3-dbf script in the data folder; its output.
  std::string Python(const std::string& script) const {
    return support::RunPython(dir_, "import dbf\n" + script);
  }
  // One line a record of the asset table: account|number|description|price|
  // book|purchase date|periods remaining|notes (first line)|deleted mark.
  std::string Assets(const std::string& table = "DEMOAST.DBF") const {
    return Python("t = dbf.Table('" + table +
                  "'); t.open(dbf.READ_ONLY)\n"
                  "for r in t:\n"
                  "  print('|'.join([r.account, r.assetno, r.descript.strip(), '%.2f' % "
                  "r.price, '%.2f' % r.bookvalue, str(r.purchdate), str(r.periodsrem), "
                  "r.notes.split('\\r')[0], '*' if dbf.is_deleted(r) else '']))\n");
  }

  // Python values of the asset with this number (6 characters as stored),
  // printed with blanks between them.
  std::string AssetValues(const std::string& number, const std::string& values) const {
    return Python(
        "t = dbf.Table('DEMOAST.DBF'); t.open(dbf.READ_ONLY)\n"
        "for r in t:\n"
        "  if r.assetno == '" +
        number + "': print(" + values + ")\n");
  }
  // F9 and its message until it is gone.
  void Save(const std::string& message) {
    h.Send(k::F(9));
    WaitMessage(message, kMsgRow, 22);
    WaitMessageGone();
  }

  pty::Harness h;
  std::string base_, dir_;
};

// Patches bytes of a record of a dBASE table in place.
using support::PatchRecord;

// ---- the refused starts -------------------------------------------------------------------------

TEST_F(ZeburE2E, RefusedStartsEndWithStatusZeroAfterEsc) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const std::string& dir)> prepare;  // after Demo()
    const char* message;
  };
  std::vector<Case> cases = {
      {"no CONFIG.DBF",
       {"1"},
       [](const std::string& d) { fs::remove(d + "/CONFIG.DBF"); },
       "CONFIG File Not Found...Press ESC"},
      {"no argument", {}, nullptr, "Please run program from the menu.....Press Esc"},
      {"no master file",
       {"1"},
       [](const std::string& d) { fs::remove(d + "/DEMOMST.DBF"); },
       "Fixed Assets Master Not Found...Press ESC"},
      {"no asset file",
       {"1"},
       [](const std::string& d) { fs::remove(d + "/DEMOAST.DBF"); },
       "Fixed Assets File Not Found...Press ESC"},
      {"deleted company",
       {"1"},
       [](const std::string& d) { PatchRecord(d + "/CONFIG.DBF", 1, 0, "*"); },
       "Company record is deleted...Press ESC"},
      // the master-file name (after the flag and the 40-character company name)
      {"reserved master name",
       {"1"},
       [](const std::string& d) { PatchRecord(d + "/CONFIG.DBF", 1, 41, "CHGDASST"); },
       "Master file name \"CHGDASST\" is reserved...Press ESC"},
      {"master and asset alike",
       {"1"},
       [](const std::string& d) { PatchRecord(d + "/CONFIG.DBF", 1, 41, "DEMOAST "); },
       "Master and asset file names must differ...Press ESC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Demo();
    if (c.prepare) c.prepare(dir_);
    pty::Harness fresh;
    pty::Options o;
    o.path = Bin("zebur");
    o.args = c.args;
    o.cwd = dir_;
    ASSERT_TRUE(fresh.Start(o)) << fresh.Error();
    ASSERT_TRUE(fresh.WaitAnyRow(c.message)) << fresh.ScreenDump();
    fresh.Send("\r");  // only Esc closes the box
    EXPECT_TRUE(fresh.WaitKeysTaken()) << fresh.ScreenDump();
    fresh.Send(k::Esc);
    EXPECT_EQ(fresh.WaitExit(), 0) << fresh.ScreenDump();
    EXPECT_FALSE(Exists("CHGDASST.DBF"));
  }
}

// A table that cannot be used halts with the error screen: the path shown
// is the one on the disk (its folders' own names), a line too long for the
// screen breaks at a path separator, and the terminal gets its Alt-key
// modes back.
TEST_F(ZeburE2E, ErrorScreenShowsThePathAsOnTheDisk) {
  // The folder's path is made 74 characters long whatever the temporary folder's name, so that
  // the path and its separator fill row 4 and the file's name starts row 5.
  std::string register_folder = "FixedAssetRegisterOfTheCorvalenCompany";
  const size_t wanted = 74 - std::string("/Data").size() - 1;
  if (base_.size() + register_folder.size() < wanted)
    register_folder += std::string(wanted - base_.size() - register_folder.size(), 'x');
  const std::string deep = base_ + "/" + register_folder + "/Data";
  ASSERT_EQ(deep.size(), 74u) << "the temporary folder's name is too long for this test: " << base_;
  fs::create_directories(deep);
  ASSERT_EQ(support::InitData(deep).status, 0);
  {
    std::fstream f(deep + "/DEMOMST.DBF", std::ios::in | std::ios::out | std::ios::binary);
    f.put('\0');  // no dBASE version byte
  }
  Start({"1"}, deep);
  int status = h.WaitExit(10000);
  h.Pump(300, 50);
  EXPECT_NE(status, 0) << h.ScreenDump();
  auto trimmed = [&](int row) {
    std::string t = h.Row(row);
    return t.substr(0, t.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(trimmed(3), "Error # 210 (Not a dBASE data file)") << h.ScreenDump();
  EXPECT_EQ(trimmed(4), deep + "/") << h.ScreenDump();
  EXPECT_EQ(trimmed(5), "DEMOMST.DBF is not a dBASE database.") << h.ScreenDump();
  EXPECT_EQ(h.Row(6), std::string(80, '-')) << h.ScreenDump();
  size_t at = h.Output().rfind("\x1b[?1036;1039r");
  EXPECT_NE(at, std::string::npos);
  EXPECT_GT(at, h.Output().rfind("\x1b[?1036;1039h"));
}

TEST_F(ZeburE2E, RecordNumberOutsideConfigHaltsWith212) {
  Demo();
  for (const char* arg : {"0", "3", "abc"}) {
    SCOPED_TRACE(arg);
    pty::Harness run;
    pty::Options o;
    o.path = Bin("zebur");
    o.args = {arg};
    o.cwd = dir_;
    ASSERT_TRUE(run.Start(o)) << run.Error();
    EXPECT_EQ(run.WaitExit(), 212) << run.ScreenDump();
    EXPECT_TRUE(run.WaitAnyRow("Error # 212")) << run.ScreenDump();
  }
}

// FA_MEMORY sets the memory the program may take: with 1000 bytes the first
// start's index build has no room to sort its keys and halts with 217.
TEST_F(ZeburE2E, SmallMemoryBudgetHaltsTheIndexBuildWith217) {
  Demo();
  Start({"1"}, "", {"FA_MEMORY=1000"});
  EXPECT_EQ(h.WaitExit(), 217) << h.ScreenDump();
  EXPECT_TRUE(h.WaitAnyRow("Error # 217 (Insufficient memory)")) << h.ScreenDump();
}

// ---- first start and browsing -------------------------------------------------------------------

TEST_F(ZeburE2E, FirstStartBuildsIndexesAndCopiesTheAssets) {
  Demo();
  ASSERT_FALSE(Exists("DEMOMST.IND"));
  ASSERT_FALSE(Exists("DEMOAST.IND"));
  StartCompany1();
  EXPECT_TRUE(Exists("DEMOMST.IND"));
  EXPECT_TRUE(Exists("DEMOAST.IND"));
  EXPECT_TRUE(Exists("CHGDASST.DBF"));
  EXPECT_TRUE(Exists("CHGDASST.DBT"));
  // the company name centred on row 1 above the title line of the screen
  EXPECT_EQ(At(1, 1, 80), std::string(24, ' ') + kCompany1 + std::string(24, ' '));
  EXPECT_TRUE(h.WaitText(2, 30, "CORVALEN from MIRTASH"));
  EXPECT_TRUE(h.WaitText(24, 7, "F1 - Help"));
  EXPECT_EQ(Total(), "         0.00");
  // F3 on the blank form asks nothing
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string copy = Assets("CHGDASST.DBF");
  EXPECT_NE(copy.find(" 3|  200 |CNC milling machine|150000.00|118750.00|2022-03-01|120|"
                      "Bought used from Halden Tools.|"),
            std::string::npos)
      << copy;
  EXPECT_EQ(std::count(copy.begin(), copy.end(), '\n'), 7) << copy;
}

TEST_F(ZeburE2E, BrowsingShowsTheAssetsInKeyOrderWithTheirTotals) {
  Demo();
  StartCompany1();
  // PgDn on the blank form shows the first asset without moving
  h.Send(k::PgDn());
  WaitAsset("  600");
  EXPECT_EQ(Account(), " 1");
  EXPECT_EQ(Description(), "Building plot" + std::string(17, ' '));
  EXPECT_EQ(Total(), "         0.00");
  h.Send(k::PgDn());
  WaitAsset("  100");
  EXPECT_EQ(Price(), "   480,000.00");
  EXPECT_EQ(Book(), "   400,000.00");
  EXPECT_EQ(Total(), "         0.00");  // 480,000 - 80,000 - 400,000
  // a purchase date refused in field 9 makes the input restart there, also
  // after the move to the next asset
  Type(std::string(8, '\r') +
       "\x19"
       "1\r");
  h.Send(k::PgDn());
  WaitMessage("Ok to Save? Y/N ", kMsgRow, 22);
  h.Send("n");
  WaitAsset("  200");
  EXPECT_EQ(Total(), "     6,250.00");  // 150,000 - 25,000 - 118,750
  // its account is one of units of production: entering field 12 shows the
  // units left, 100,000 - 6,250 / 1.25
  Type("\r\r\r");
  WaitMessage("There are     95000 units left");
  // back, and round from the first to the last
  h.Send(k::PgUp());
  WaitAsset("  100");
  h.Send(k::PgUp());
  WaitAsset("  600");
  h.Send(k::PgUp());
  WaitAsset("  500");
  EXPECT_EQ(Account(), " 6");
  EXPECT_EQ(Total(), "       785.71");  // 3,500 - 500 - 2,214.29
  // and from the last to the first
  h.Send(k::PgDn());
  WaitAsset("  600");
  Quit();
}

// The final period of an asset of units of production: its line ends inside
// the message frame, also for a long number of units left, which is shown
// whole.
TEST_F(ZeburE2E, FinalPeriodLineStaysInsideTheMessageFrame) {
  Demo();
  PatchRecord(dir_ + "/DEMOAST.DBF", 2, 240, "         1");  // asset 200: one period left
  StartCompany1();
  for (int i = 0; i < 3; ++i) h.Send(k::PgDn());
  WaitAsset("  200");
  Type(std::string(10, '\r'));  // on to the total units
  const struct {
    const char* totalUnits;
    std::string line;  // columns 17 to 66 of row 21
  } cases[] = {
      {"100000", "   This is the final period! Used must equal 95000"},
      {"10000000", " This is the final period! Used must equal 9995000"},
      // the number whole, the words shortened to fit the frame
      {"1000000000", "   Final period! Used must equal 999995000        "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.totalUnits);
    h.Send(k::Alt('d'));
    Type(std::string(c.totalUnits) + "\r");  // on to the units per period
    ASSERT_TRUE(h.WaitFor([&] { return At(21, 17, 50) == c.line; })) << h.ScreenDump();
    EXPECT_EQ(At(21, 16, 1) + At(21, 67, 1), "\u2502\u2502") << h.ScreenDump();
    h.Send("\r");  // leaving the field clears the line
    WaitMessageGone(21);
    h.Send(k::Up() + k::Up());  // back to the total units
    ASSERT_TRUE(h.WaitFor([&] { return InField(h, 11); })) << h.ScreenDump();
  }
  h.Send(k::F(3));
  WaitMessage("Ok to Save? Y/N ", 21, 22);
  h.Send("n");
  EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
}

// ---- adding, the save question, the protected fields --------------------------------------------

TEST_F(ZeburE2E, AddingAnAssetStoresItAsTyped) {
  Demo();
  StartCompany1();
  // an account that is not in the master file
  h.Send("9\r");
  WaitMessage("Non-existent Asset Account");
  WaitMessageGone();
  EXPECT_EQ(Account(), "  ");
  // a one-character account is looked up and kept as " 5"
  Type("5\r");
  EXPECT_EQ(Account(), " 5");
  Type("777\r\r");               // number, empty suffix
  EXPECT_EQ(Number(), "  777");  // padded on entering the suffix
  h.Send("New laptop\r\r\r\r");  // description, serial, location, other
  ASSERT_TRUE(h.WaitFor([&] { return InField(h, 8); })) << h.ScreenDump();
  Type("1000\r");  // price
  EXPECT_EQ(Price(), "     1,000.00");
  // a new asset's book value follows the price
  EXPECT_EQ(Book(), "     1,000.00");
  EXPECT_EQ(Total(), "         0.00");
  Type("01/02/25\r");
  Save("Appending.....");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string rows = Assets();
  // account right-aligned, 3 years of 12 periods
  EXPECT_NE(rows.find(" 5|  777 |New laptop|1000.00|1000.00|2025-01-02|36||\n"), std::string::npos)
      << rows;
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 8) << rows;
}

TEST_F(ZeburE2E, RefusedSavesKeepTheForm) {
  Demo();
  StartCompany1();
  // the number of an existing asset, typed without its look-up (Up from the
  // number field never reaches the suffix)
  Type("2\r100");
  h.Send(k::Up());
  ASSERT_TRUE(h.WaitFor([&] { return InField(h, 1); })) << h.ScreenDump();
  h.Send(k::Up());  // round to field 16
  ASSERT_TRUE(h.WaitFor([&] { return InField(h, 16); })) << h.ScreenDump();
  h.Send(k::F(9));
  WaitMessage("Asset Number already exists");
  WaitMessageGone();
  EXPECT_EQ(Account(), " 2");
  // an empty number
  h.Send(k::F(8));
  WaitMessage("Ok to Save? Y/N ", kMsgRow, 22);
  Type("N");
  ASSERT_TRUE(h.WaitFor([&] { return Account() == "  "; })) << h.ScreenDump();
  Type("2");
  h.Send(k::Up());  // from field 1 round to field 16
  ASSERT_TRUE(h.WaitFor([&] { return InField(h, 16); })) << h.ScreenDump();
  h.Send(k::F(9));
  WaitMessage("Asset Number may not be empty");
  WaitMessageGone();
  // an amount too wide for the table, refused through the save question at
  // the exit: the program goes on with the form as it was
  // from field 16 to 1, 2, ... 9
  Type("\r\r701\r\rBig press\r\r\r\r99999999999\r");
  h.Send(k::F(3));
  WaitMessage("Ok to Save? Y/N ", 21, 22);
  h.Send("Y");
  WaitMessage("Purchase Price too large to hold cents");
  WaitMessageGone();
  ASSERT_TRUE(support::FieldReadUpTo(h)) << h.ScreenDump();  // the form goes on
  EXPECT_TRUE(h.Running());
  EXPECT_EQ(Description(), "Big press" + std::string(21, ' '));
  EXPECT_EQ(At(21, 22, 16), std::string(16, ' '));
  // corrected (the input starts again at field 1), it is saved by the
  // question at the exit once it has its purchase date
  Type(std::string(7, '\r') + "123456789\r");
  // too wide for the field with its commas, the amount is shown without them
  EXPECT_EQ(Price(), " 123456789.00");
  h.Send(k::F(3));
  WaitMessage("Ok to Save? Y/N ", 21, 22);
  h.Send("Y");
  WaitMessage("Purchase Date may not be empty");
  WaitMessageGone();
  Type("01/15/25\r");
  h.Send(k::F(3));
  WaitMessage("Ok to Save? Y/N ", 21, 22);
  h.Send("y");
  EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string rows = Assets();
  EXPECT_NE(rows.find(" 2|  701 |Big press|123456789.00|123456789.00|2025-01-15|40||\n"),
            std::string::npos)
      << rows;
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 8) << rows;
}

TEST_F(ZeburE2E, SaveQuestionAnsweredNoThenYes) {
  Demo();
  StartCompany1();
  h.Send(k::PgDn());
  WaitAsset("  600");
  h.Send(k::PgDn());
  WaitAsset("  100");
  // to the description and edit it; going round the form through the
  // number look-up keeps the edit
  Type("\r\r\r");
  Type("\x19Old office building\r");  // ^Y empties the field first
  Type(std::string(12, '\r'));        // fields 5 to 16, round to 1
  Type("\r\r\r");                     // through the look-up of field 3
  EXPECT_EQ(Description(), "Old office building" + std::string(11, ' '));
  h.Send(k::PgDn());
  WaitMessage("Ok to Save? Y/N ", kMsgRow, 22);
  Type("N");
  WaitAsset("  200");
  h.Send(k::PgUp());
  WaitAsset("  100");
  EXPECT_EQ(Description(), "Head office building" + std::string(10, ' '));
  // again, answered Y
  Type("\r\r\r\x19Old office building\r");
  h.Send(k::PgDn());
  WaitMessage("Ok to Save? Y/N ", kMsgRow, 22);
  h.Send("y");
  WaitMessage("Replacing.....", kMsgRow, 22);
  WaitAsset("  200");
  h.Send(k::PgUp());
  WaitAsset("  100");
  EXPECT_EQ(Description(), "Old office building" + std::string(11, ' '));
  // F7 copies the description of the asset left last (200): a change that
  // the save question asks about; answered N it is not stored
  Type("\r\r\r");
  h.Send(k::F(7));
  ASSERT_TRUE(h.WaitText(kDescRow, kDescCol, "CNC milling machine ")) << h.ScreenDump();
  // the copy is taken with an Enter of its own: on to field 5
  ASSERT_TRUE(h.WaitFor([&] { return InField(h, 5); })) << h.ScreenDump();
  h.Send(k::PgDn());
  WaitMessage("Ok to Save? Y/N ", kMsgRow, 22);
  h.Send("n");
  WaitAsset("  200");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string rows = Assets();
  EXPECT_NE(rows.find(" 2|  100 |Old office "
                      "building|480000.00|400000.00|2015-01-15|40||\n"),
            std::string::npos)
      << rows;
}

TEST_F(ZeburE2E, ProtectedFieldAsksBeforeTheFirstEdit) {
  Demo();
  StartCompany1();
  h.Send(k::PgDn());
  WaitAsset("  600");
  h.Send(k::PgDn());
  WaitAsset("  100");
  // Up from field 1 goes round to 16, 15, 14, 13 (the book value)
  for (int id = 16; id >= 13; --id) {
    h.Send(k::Up());
    ASSERT_TRUE(h.WaitFor([&] { return InField(h, id); })) << h.ScreenDump();
  }
  h.Send("5");
  ASSERT_TRUE(h.WaitAnyRow("Are you sure you want to edit this field? Y/N")) << h.ScreenDump();
  Type("N");
  // the key is dropped, the value stays, the input starts again at field 1
  ASSERT_TRUE(h.WaitFor([&] { return h.CursorRow() == kAccountRow; })) << h.ScreenDump();
  EXPECT_EQ(Book(), "   400,000.00");
  EXPECT_EQ(h.ScreenDump().find("Are you sure you want to edit"), std::string::npos);
  // typing in an unprotected field makes the question come again
  Type("\r\r\r\x19X");           // field 4
  h.Send(std::string(9, '\r'));  // on to field 13
  ASSERT_TRUE(h.WaitFor([&] { return InField(h, 13); })) << h.ScreenDump();
  h.Send("3");
  ASSERT_TRUE(h.WaitAnyRow("Are you sure you want to edit this field? Y/N")) << h.ScreenDump();
  Type("Y");
  EXPECT_EQ(h.ScreenDump().find("Are you sure you want to edit"), std::string::npos);
  Type("90000\r");  // cleared on the first key
  EXPECT_EQ(Book(), "   390,000.00");
  Save("Replacing.....");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string rows = Assets();
  EXPECT_NE(rows.find(" 2|  100 |X|480000.00|390000.00|2015-01-15|40||\n"), std::string::npos)
      << rows;
}

// ---- deleting and the exit ----------------------------------------------------------------------

TEST_F(ZeburE2E, DeleteMovesOnAndTheExitPacksKeepingTheNotes) {
  Demo();
  StartCompany1();
  // on the blank start form F2 does nothing
  Type(k::F(2));
  EXPECT_EQ(h.ScreenDump().find("Are you sure you want to delete"), std::string::npos)
      << h.ScreenDump();
  h.Send(k::PgDn());
  WaitAsset("  600");
  h.Send(k::F(2));
  ASSERT_TRUE(h.WaitAnyRow("Are you sure you want to delete this asset? Y/N")) << h.ScreenDump();
  Type("N");
  EXPECT_EQ(Number(), "  600");
  h.Send(k::F(2));
  ASSERT_TRUE(h.WaitAnyRow("Are you sure you want to delete this asset? Y/N")) << h.ScreenDump();
  h.Send("Y");
  WaitAsset("  100");  // the next in key order
  // the last in key order: the first is shown after it
  h.Send(k::PgUp());
  WaitAsset("  500");
  h.Send(k::F(2));
  ASSERT_TRUE(h.WaitAnyRow("Are you sure you want to delete this asset? Y/N")) << h.ScreenDump();
  h.Send("Y");
  WaitAsset("  100");
  EXPECT_EQ(Account(), " 2");
  // and it is a stored asset that a save replaces
  Type("\r\r\r\x19HQ\r");
  Save("Replacing.....");
  ASSERT_TRUE(support::FieldReadUpTo(h)) << h.ScreenDump();  // the form goes on
  ASSERT_TRUE(h.Running()) << h.ScreenDump();
  Quit();
  EXPECT_TRUE(Exists("DEMOAST.IND"));
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string rows = Assets();
  EXPECT_EQ(rows,
            " 2|  100 |HQ|480000.00|400000.00|2015-01-15|40||\n"
            " 3|  200 |CNC milling machine|150000.00|118750.00|2022-03-01|120|"
            "Bought used from Halden Tools.|\n"
            " 4|  300A|Delivery van|32000.00|22400.00|2023-09-10|20||\n"
            " 4|  300B|Delivery van|32000.00|22400.00|2023-09-10|20||\n"
            " 5|  400 |Laptop computers (12)|14400.00|11200.00|2025-02-01|36||\n");
  std::string notes = Python(
      "t = dbf.Table('DEMOAST.DBF'); t.open(dbf.READ_ONLY)\n"
      "print(ascii(t[1].notes))\n");
  EXPECT_EQ(notes,
            "'Bought used from Halden Tools.\\r\\nService every 2000 hours; "
            "last service "
            "05/2025.\\r\\nSpare spindle kept in store room B; \\xbd-inch collets in the "
            "drawer.\\r\\n'\n");
}

TEST_F(ZeburE2E, DeletingEveryAssetLeavesABlankNewForm) {
  Demo();
  StartCompany1();
  h.Send(k::PgDn());
  WaitAsset("  600");
  const char* order[] = {"  100- ", "  200- ", "  300-A", "  300-B", "  400- ", "  500- "};
  for (const char* next : order) {
    h.Send(k::F(2));
    ASSERT_TRUE(h.WaitAnyRow("Are you sure you want to delete this asset? Y/N")) << h.ScreenDump();
    h.Send("Y");
    WaitAsset(next);
  }
  h.Send(k::F(2));
  ASSERT_TRUE(h.WaitAnyRow("Are you sure you want to delete this asset? Y/N")) << h.ScreenDump();
  h.Send("Y");
  ASSERT_TRUE(h.WaitFor([&] { return Number() == "     " && Account() == "  "; }))
      << h.ScreenDump();
  // nothing left to delete, nothing to browse to
  Type(k::F(2));
  EXPECT_EQ(h.ScreenDump().find("Are you sure you want to delete"), std::string::npos)
      << h.ScreenDump();
  Type(k::PgUp());
  Type(k::PgDn());
  EXPECT_EQ(Number(), "     ");
  ASSERT_TRUE(h.Running()) << h.ScreenDump();
  // a new asset can still be added
  Type("6\r800\r\rShelves\r\r\r\r250\r01/15/25\r");
  Save("Appending.....");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  EXPECT_EQ(Assets(), " 6|  800 |Shelves|250.00|250.00|2025-01-15|14||\n");
}

TEST_F(ZeburE2E, ExitSavesTheFieldBeingTyped) {
  Demo();
  StartCompany1();
  h.Send(k::PgDn());
  WaitAsset("  600");
  // into the description, typed over and not left: F3 and Y save it
  Type(
      "\r\r\r\x19"
      "Building plot east");
  h.Send(k::F(3));
  WaitMessage("Ok to Save? Y/N ", 21, 22);
  h.Send("Y");
  EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string rows = Assets();
  EXPECT_NE(rows.find(" 1|  600 |Building plot east|"), std::string::npos) << rows;
}

// ---- what the form stores ----------------------------------------------------------------------

TEST_F(ZeburE2E, DatesAreStoredAsTheCalendarDateTyped) {
  Demo();
  StartCompany1();
  Type("5\r778\r\rDated\r\r\r\r1000\r");  // on to the purchase date
  Type("1.5.15\r");                       // a two-digit year is one of the current century
  EXPECT_EQ(At(14, 23, 8), "01/05/15");   // shown in the date style
  Type("\r\r\r\r");                       // on to the last depreciation date
  Type("1-5-1998\r");                     // a four-digit year is taken as typed
  Save("Appending.....");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  EXPECT_EQ(AssetValues("  778 ", "r.purchdate, r.lastdepr"), "2015-01-05 1998-01-05\n");
}

TEST_F(ZeburE2E, ExitKeysPutTheFieldBeingTypedThroughItsChecks) {
  Demo();
  StartCompany1();
  h.Send(k::PgDn());
  WaitAsset("  600");
  // the account of a stored asset typed over with one the master file does
  // not hold: F3 and F5 look it up as Enter does, and refuse it
  for (int key : {3, 5}) {
    SCOPED_TRACE(key);
    h.Send(k::Alt('d'));
    Type("ZZ");
    h.Send(k::F(key));
    WaitMessage("Non-existent Asset Account");
    WaitMessageGone();
    ASSERT_TRUE(h.Running()) << h.ScreenDump();
    EXPECT_EQ(Account(), "  ");
    EXPECT_EQ(h.CursorRow(), kAccountRow);
  }
  // a number the loop's own check refuses: F3 shows why and keeps the field
  Type("1" + std::string(10, '\r'));  // on to the total units
  ASSERT_TRUE(h.WaitFor([&] { return h.CursorRow() == 16; })) << h.ScreenDump();
  Type("1-2");
  h.Send(k::F(3));
  ASSERT_TRUE(h.WaitAnyRow("Invalid number - press any key")) << h.ScreenDump();
  Type(k::Esc);  // the stored value back
  ASSERT_TRUE(h.Running()) << h.ScreenDump();
  EXPECT_EQ(h.CursorRow(), 16);
  // what passes its checks goes on to the save question
  h.Send(k::F(3));
  WaitMessage("Ok to Save? Y/N ", 21, 22);
  h.Send("y");
  EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string rows = Assets();
  EXPECT_EQ(rows.find("ZZ|"), std::string::npos) << rows;
  EXPECT_NE(rows.find(" 1|  600 |Building plot|"), std::string::npos) << rows;
}

TEST_F(ZeburE2E, CopiedEmptyLastDepreciationDateIsAccepted) {
  Demo();
  StartCompany1();
  h.Send(k::PgDn());
  WaitAsset("  600");  // has no last depreciation date
  h.Send(k::PgDn());
  WaitAsset("  100");
  for (int i = 0; i < 3; ++i) h.Send(k::Up());  // round to field 14
  ASSERT_TRUE(h.WaitFor([&] { return h.CursorRow() == 14; })) << h.ScreenDump();
  h.Send(k::F(7));
  ASSERT_TRUE(h.WaitFor([&] { return h.CursorRow() == 15; })) << h.ScreenDump();
  Save("Replacing.....");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  EXPECT_EQ(AssetValues("  100 ", "r.lastdepr"), "None\n");
}

// An asset table whose fields are narrower than the suite's own: what does
// not fit its fields is refused at the save, naming the field.
TEST_F(ZeburE2E, AmountsMustFitTheTablesOwnFields) {
  Demo();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  ASSERT_EQ(Python("t = dbf.Table('DEMOAST.DBF', 'ACCOUNT C(2); ASSETNO C(6); DESCRIPT C(30); "
                   "SERIALNO C(25); LOCATION C(25); OTHERINFO C(25); TOTUNITS N(5,0); "
                   "UNITSPER N(10,0); PURCHDATE D; PRICE N(10,2); RESIDUAL N(16,2); "
                   "BOOKVALUE N(16,2); LASTDEPR D; YTDDEPR N(16,2); LASTYRDEPR N(16,2); NOTES M; "
                   "PERIODSREM N(10,0); HISTDATE D; HISTAMT N(16,2); AMTPERUNIT N(14,4)', "
                   "dbf_type='db3')\n"
                   "t.open(dbf.READ_WRITE); t.close()\n"),
            "");
  StartCompany1();
  Type("5\r1\r\rNarrow\r\r\r\r12345678\r01/02/25\r");  // on to the residual value
  h.Send(k::F(9));
  WaitMessage("Purchase Price too wide for its field");
  WaitMessageGone();
  ASSERT_TRUE(h.Running()) << h.ScreenDump();
  h.Send(k::Up());
  h.Send(k::Up());
  Type("1000\r\r\r123456\r");  // on to the units per period
  h.Send(k::F(9));
  WaitMessage("Tot Units/Yield too wide for its field");
  WaitMessageGone();
  h.Send(k::Up());
  h.Send(k::Alt('d'));
  Type("12345\r");
  Save("Appending.....");
  Quit();
  EXPECT_EQ(AssetValues("    1 ", "'%.2f' % r.price, r.totunits"), "1000.00 12345\n");
}

// ---- the notes ----------------------------------------------------------------------------------

TEST_F(ZeburE2E, NotesAreEditedSavedWithTheAssetAndDetached) {
  Demo();
  StartCompany1();
  for (int i = 0; i < 3; ++i) h.Send(k::PgDn());
  WaitAsset("  200");
  // F4 does nothing in fields 1 to 3
  Type(k::F(4));
  EXPECT_EQ(h.ScreenDump().find("Esc to quit/no save"), std::string::npos) << h.ScreenDump();
  h.Send(k::Down() + k::Down() + k::Down());
  ASSERT_TRUE(h.WaitFor([&] { return InField(h, 4); })) << h.ScreenDump();
  h.Send(k::F(4));
  WaitMessage("Esc to quit/no save  AltX to save and exit ");
  ASSERT_TRUE(h.WaitAnyRow("Bought used from Halden Tools.")) << h.ScreenDump();
  h.Send("Checked 2026. ");
  h.Send("\x1bx");  // Alt-X: save the text and leave the editor
  WaitMessageGone();
  Save("Replacing.....");
  if (HaveDbf()) {
    std::string notes = AssetValues("  200 ", "r.notes.split('\\r')[0]");
    EXPECT_EQ(notes, "Checked 2026. Bought used from Halden Tools.\n");
  }
  // F6 detaches the notes at the next save; the pack at the exit drops the text
  h.Send(k::F(6));
  Save("Replacing.....");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string notes = AssetValues("  200 ", "repr(r.notes)");
  EXPECT_EQ(notes, "''\n");
  std::ifstream memo(dir_ + "/DEMOAST.DBT", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(memo)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("Halden"), std::string::npos);
}

TEST_F(ZeburE2E, NotesOfANewAssetStayThroughTheNextLookUp) {
  Demo();
  StartCompany1();
  Type("6\r556\r\r");  // a new asset: the look-up finds nothing
  h.Send(k::F(4));
  WaitMessage("Esc to quit/no save  AltX to save and exit ");
  h.Send("Bought at auction.");
  h.Send("\x1bx");
  WaitMessageGone();
  Type("Forklift\r\r\r\r2500\r03/04/25\r");
  // fields 10 to 16 and round to 1 to 3: the number is looked up again
  Type(std::string(7, '\r') + "\r\r\r");
  Save("Appending.....");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string rows = Assets();
  EXPECT_NE(rows.find(" 6|  556 |Forklift|2500.00|2500.00|2025-03-04|"), std::string::npos) << rows;
  std::string notes = AssetValues("  556 ", "repr(r.notes)");
  EXPECT_EQ(notes, "'Bought at auction.\\r\\n'\n");
}

TEST_F(ZeburE2E, DetachingTheNotesIsAChangeTheSaveQuestionAsksAbout) {
  Demo();
  StartCompany1();
  for (int i = 0; i < 3; ++i) h.Send(k::PgDn());
  WaitAsset("  200");
  Type(k::F(6));  // detached: nothing shows
  h.Send(k::F(3));
  WaitMessage("Ok to Save? Y/N ", 21, 22);
  h.Send("Y");
  EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string notes = AssetValues("  200 ", "repr(r.notes)");
  EXPECT_EQ(notes, "''\n");
}

// Opens the notes of asset 200 (their first line shown).
void OpenNotesOf200(pty::Harness& h) {
  for (int i = 0; i < 3; ++i) h.Send(k::PgDn());
  ASSERT_TRUE(h.WaitText(7, 54, "  200")) << h.ScreenDump();
  h.Send(k::Down() + k::Down() + k::Down());
  ASSERT_TRUE(h.WaitFor([&] { return InField(h, 4); })) << h.ScreenDump();
  h.Send(k::F(4));
  ASSERT_TRUE(h.WaitAnyRow("Bought used from Halden Tools.")) << h.ScreenDump();
}

// A printed note's spool command: one that takes its time after reading is
// told after a second and Esc goes on without it; one that fails is told
// with the last line of its error text. Either way the editor answers the
// key within a second and nothing of the command reaches the screen.
TEST_F(ZeburE2E, PrintedNoteWithASlowOrFailingCommand) {
  struct Case {
    std::string body;
    const char *shown, *second, *key;
  } cases[] = {
      {"cat > /dev/null\nwhile [ ! -e " + dir_ + "/go ] && [ -d " + dir_ +
           " ]; do sleep 0.05; done",
       "LPT1: the print command is still running.", "", "\x1b"},
      {"cat > /dev/null\necho 'spool.sh: queue office is stopped' >&2\nexit 2",
       "LPT1: print command spool.sh ended with status 2", "queue office is stopped", "\r"},
  };
  Demo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::string script = dir_ + "/spool.sh";
    std::ofstream(script) << "#!/bin/sh\n" << c.body << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    StartCompany1({"LPT1=|" + script});
    OpenNotesOf200(h);
    h.Send(k::F(6));
    ASSERT_TRUE(h.WaitAnyRow("Print document? [Y/N]")) << h.ScreenDump();
    h.Send("y");
    ASSERT_TRUE(h.WaitAnyRow(c.shown)) << h.ScreenDump();
    if (*c.second) {
      EXPECT_EQ(support::CellsAt(h, 13, 17, int(strlen(c.second))), c.second) << h.ScreenDump();
    }
    EXPECT_EQ(h.Output().find("spool.sh: queue"), std::string::npos);
    auto t0 = std::chrono::steady_clock::now();
    h.Send(c.key);
    ASSERT_TRUE(h.WaitFor([&] {
      for (int r = 1; r <= 25; ++r)
        if (h.Row(r).find(c.shown) != std::string::npos) return false;
      return h.Row(13).find("Bought used from Halden Tools.") != std::string::npos;
    })) << h.ScreenDump();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    h.Send("\x1b");  // Esc: leave the editor without saving
    WaitMessageGone();
    h.Send(k::F(3));
    WaitMessage("Ok to Save? Y/N ", 21, 22);
    h.Send("N");
    EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  }
  std::ofstream(dir_ + "/go") << "";
}

TEST_F(ZeburE2E, TheLetterIGraveInNotesIsKeptMidLineAndAtTheLineEnd) {
  Demo();
  StartCompany1();
  OpenNotesOf200(h);
  h.Send("Mart\xc3\xac lives here\rHi Mart\xc3\xac\r");  // ì typed as UTF-8
  ASSERT_TRUE(h.WaitAnyRow("Mart\xc3\xac lives here")) << h.ScreenDump();
  ASSERT_TRUE(h.WaitAnyRow("Hi Mart\xc3\xac")) << h.ScreenDump();
  h.Send("\x1bx");
  WaitMessageGone();
  Save("Replacing.....");
  Quit();  // the pack at the exit rewrites the memo file
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string notes = Python(
      "t = dbf.Table('DEMOAST.DBF', codepage='cp437'); t.open(dbf.READ_ONLY)\n"
      "n = [r.notes for r in t if r.assetno == '  200 '][0]\n"
      "print(repr(n.split('Bought')[0]))\n");
  EXPECT_EQ(notes, "'Mart\xc3\xac lives here\\r\\nHi Mart\xc3\xac\\r\\n'\n");
}

// A data folder whose path holds blanks, made by initdata: the notes are
// edited, printed to a file in that folder and saved, and the exit packs.
TEST_F(ZeburE2E, AFolderNamedWithBlanksKeepsTheNotes) {
  dir_ = base_ + "/a b/demo";
  Demo();
  const std::string printed = dir_ + "/printed notes.txt";
  StartCompany1({"LPT1=" + printed});
  OpenNotesOf200(h);
  h.Send("Checked. ");
  h.Send(k::F(6));
  ASSERT_TRUE(h.WaitAnyRow("Print document? [Y/N]")) << h.ScreenDump();
  h.Send("y");
  ASSERT_TRUE(h.WaitFor([&] {
    return support::ReadFile(printed).find("Checked. Bought used") != std::string::npos;
  })) << h.ScreenDump();
  h.Send("\x1bx");
  WaitMessageGone();
  Save("Replacing.....");
  Quit();
  EXPECT_TRUE(Exists("DEMOAST.IND"));
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  EXPECT_EQ(AssetValues("  200 ", "r.notes.split('\\r')[0]"),
            "Checked. Bought used from Halden Tools.\n");
}

TEST_F(ZeburE2E, ReadInTextKeepsWhatTheMemoCanHold) {
  Demo();
  {
    std::ofstream f(dir_ + "/R.TXT", std::ios::binary);
    f << std::string(
             "A\0B\x1a"
             "C\rD\nE\r\n",
             12)
      << std::string(300, 'z') << "\r\n";
  }
  StartCompany1();
  OpenNotesOf200(h);
  h.Send("\x0br");  // ^KR at the start of the notes
  ASSERT_TRUE(h.WaitAnyRow("Load Block:")) << h.ScreenDump();
  h.Send("R.TXT\r");
  ASSERT_TRUE(h.WaitAnyRow("Line too long... split at 254 characters.")) << h.ScreenDump();
  h.Send(" ");
  ASSERT_TRUE(h.WaitAnyRow("ABC")) << h.ScreenDump();
  h.Send("\x1bx");
  WaitMessageGone();
  Save("Replacing.....");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string notes = Python(
      "t = dbf.Table('DEMOAST.DBF', codepage='cp437'); t.open(dbf.READ_ONLY)\n"
      "n = [r.notes for r in t if r.assetno == '  200 '][0]\n"
      "want = 'ABC\\r\\nD\\r\\nE\\r\\n' + 'z' * 253 + '\\u00ec\\n' + 'z' * 47 + "
      "'\\r\\nBought used from Halden Tools.\\r\\nService every'\n"
      "print(n.startswith(want), repr(n[:40]))\n");
  EXPECT_EQ(notes.substr(0, 5), "True ") << notes;
}

TEST_F(ZeburE2E, NotesThatCannotBeWrittenStayInTheEditorToBeSavedAgain) {
  Demo();
  // the first write to the memo file fails, as on a full disk
  StartCompany1({"FA_FILE_FAULT=nth=1,ops=write,name=DEMOAST.DBT"});
  OpenNotesOf200(h);
  h.Send("Checked. ");
  h.Send("\x1bx");
  // worded as the error box words it, so that the box's words are whole
  ASSERT_TRUE(h.WaitAnyRow("Notes not written: Disk write error.")) << h.ScreenDump();
  EXPECT_FALSE(h.WaitAnyRow("not enough space on dis", 0)) << h.ScreenDump();
  EXPECT_FALSE(h.WaitAnyRow("(probable cause", 0)) << h.ScreenDump();
  h.Send(" ");
  // still in the editor, with the text
  ASSERT_TRUE(h.WaitAnyRow("Checked. Bought used from Halden Tools.")) << h.ScreenDump();
  WaitMessage("Esc to quit/no save  AltX to save and exit ");
  h.Send("\x1bx");
  WaitMessageGone();
  Save("Replacing.....");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string notes = AssetValues("  200 ", "r.notes.split('\\r')[0]");
  EXPECT_EQ(notes, "Checked. Bought used from Halden Tools.\n");
}

TEST_F(ZeburE2E, NotesWindowMovedKeepsItsPlaceForTheNextNotes) {
  Demo();
  StartCompany1();
  OpenNotesOf200(h);
  ASSERT_TRUE(h.WaitText(13, 18, "Bought used from Halden Tools.")) << h.ScreenDump();
  // F12 stands for Scroll Lock: the move mode; two steps left, then off again
  h.Send(k::F(12));
  ASSERT_TRUE(h.WaitKeysTaken()) << h.ScreenDump();
  h.Send(k::Left() + k::Left());
  ASSERT_TRUE(h.WaitKeysTaken()) << h.ScreenDump();
  h.Send(k::F(12));
  ASSERT_TRUE(h.WaitText(13, 16, "Bought used from Halden Tools.")) << h.ScreenDump();
  h.Send(k::Esc);  // unchanged: leaves at once
  WaitMessageGone();
  h.Send(k::F(4));
  WaitMessage("Esc to quit/no save  AltX to save and exit ");
  EXPECT_TRUE(h.WaitText(13, 16, "Bought used from Halden Tools.")) << h.ScreenDump();
  h.Send(k::Esc);
  WaitMessageGone();
}

// ---- progress during long work -----------------------------------------------------------------

// What the program writes before a long step (an index build, the exit's
// pack) is on the terminal while the step runs, not only when it is over:
// every call on an index file is made slow, so each step outlasts many of
// the terminal's frames however fast the machine.
TEST_F(ZeburE2E, ProgressTextShowsWhileTheWorkRuns) {
  const std::string glyphs[] = {"\u25ba", "\u25bc", "\u25c4", "\u25b2"};  // the busy glyphs
  Demo();
  Start({"1"}, "", {"FA_FILE_FAULT=slow=80,name=.IND"});
  auto formShown = [&] { return h.ScreenDump().find("Asset Account:") != std::string::npos; };
  // the master index, with the busy glyph turning in the top right cell
  bool glyphSeen = false;
  ASSERT_TRUE(h.WaitFor(
      [&] {
        for (const std::string& g : glyphs) glyphSeen |= h.CellAt(1, 80).text == g;
        return h.ScreenDump().find("Indexing Fixed Asset MASTER...") != std::string::npos &&
               glyphSeen;
      },
      20000))
      << h.ScreenDump();
  EXPECT_FALSE(formShown());
  // the asset index
  ASSERT_TRUE(h.WaitFor(
      [&] {
        return h.ScreenDump().find("Indexing Fixed Assets File!  Please wait...") !=
               std::string::npos;
      },
      20000))
      << h.ScreenDump();
  EXPECT_FALSE(formShown());
  ASSERT_TRUE(h.WaitText(kAccountRow, 8, "Asset Account:", 30000)) << h.ScreenDump();
  // the pack at the exit
  h.Send(k::F(3));
  ASSERT_TRUE(h.WaitText(5, 10, "Cleaning Up! Please wait.......", 20000)) << h.ScreenDump();
  EXPECT_TRUE(h.Running());
  EXPECT_EQ(h.WaitExit(30000), 0) << h.ScreenDump();
}

// The bytes of F11 and F12 are Shift-F1 and Shift-F2 on the Linux console
// and in rxvt, and each terminal has its own Scroll Lock stand-in.
TEST_F(ZeburE2E, NotesKeysByTerminalType) {
  const struct {
    const char* term;
    bool shiftF1;            // "\e[23~" asks for the help file
    const char* scrollLock;  // the stand-in that turns the move mode on and off
  } cases[] = {
      {"xterm-256color", false, "\x1b[24~"},
      {"linux", true, "\x1b[G"},
      {"rxvt-unicode-256color", true, "\x1b[24$"},
  };
  Demo();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    pty::Options o;
    o.path = Bin("zebur");
    o.args = {"1"};
    o.cwd = dir_;
    o.env = {std::string("TERM=") + c.term};
    pty::Harness t;
    ASSERT_TRUE(t.Start(o)) << t.Error();
    ASSERT_TRUE(t.WaitText(kAccountRow, 8, "Asset Account:")) << t.ScreenDump();
    OpenNotesOf200(t);
    ASSERT_TRUE(t.WaitText(13, 18, "Bought used from Halden Tools.")) << t.ScreenDump();
    t.Send("\x1b[23~");
    EXPECT_EQ(t.WaitAnyRow("Help File:", c.shiftF1 ? 5000 : 600), c.shiftF1) << t.ScreenDump();
    if (c.shiftF1) {
      t.Send(k::Esc);
      ASSERT_TRUE(t.WaitFor([&] { return t.ScreenDump().find("Help File:") == std::string::npos; }))
          << t.ScreenDump();
    }
    t.Send(c.scrollLock);
    ASSERT_TRUE(t.WaitKeysTaken()) << t.ScreenDump();
    t.Send(k::Left() + k::Left());
    ASSERT_TRUE(t.WaitKeysTaken()) << t.ScreenDump();
    t.Send(c.scrollLock);
    EXPECT_TRUE(t.WaitText(13, 16, "Bought used from Halden Tools.")) << t.ScreenDump();
  }
}

TEST_F(ZeburE2E, DamagedNotesAreReportedAndTheFormGoesOn) {
  Demo();
  // asset 200 (record 2) points its notes past the end of the memo file
  PatchRecord(dir_ + "/DEMOAST.DBF", 2, 230, "      9999");
  StartCompany1();
  for (int i = 0; i < 3; ++i) h.Send(k::PgDn());
  WaitAsset("  200");
  Type("\r\r\r");
  h.Send(k::F(4));
  ASSERT_TRUE(h.WaitAnyRow("Notes not read: Invalid memo address")) << h.ScreenDump();
  h.Send(" ");
  WaitMessageGone();
  EXPECT_EQ(Description(), "CNC milling machine" + std::string(11, ' '));
  ASSERT_TRUE(h.Running()) << h.ScreenDump();
  // the pack at the exit names the record whose notes it had to drop
  h.Send(k::F(3));
  ASSERT_TRUE(h.WaitAnyRow("were removed from record(s) 2")) << h.ScreenDump();
  h.Send(" ");
  EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
}

}  // namespace
