// End-to-end tests of MOKTA on a pseudo-terminal, on demo folders made by
// initdata: the refused starts, browsing, adding, the delete check against
// the asset file, the pick menus, the save refusals, the exit with its pack
// and the account master report.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/pty/pty_harness.h"
#include "tests/support/e2e.h"
#include "tools/rptwrite/rptwrite.h"

namespace {

namespace k = pty::keys;
namespace fs = std::filesystem;

using support::Bin;
using support::PatchRecord;
using support::ReadFile;

class MoktaTest : public ::testing::Test {
 public:
  void SetUp() override { dir_ = support::MakeTempDir("fa_mokta_"); }
  void TearDown() override {
    h_.reset();
    support::RemoveTree(dir_);
  }
  void MakeDemo() {
    support::Output out = support::InitData(dir_);
    ASSERT_TRUE(fs::exists(dir_ + "/CONFIG.DBF")) << out.text;
  }
  void Start(std::vector<std::string> args = {"1"}) {
    h_ = std::make_unique<pty::Harness>();
    pty::Options o;
    o.path = Bin("mokta");
    o.args = std::move(args);
    o.cwd = dir_;
    o.env = {"LPT1=" + (lpt1_.empty() ? dir_ + "/printer.txt" : lpt1_)};
    ASSERT_TRUE(h_->Start(o)) << h_->Error();
  }
  // Started on company 1 (or n), the form drawn.
  void Ready(const std::string& company = "1") {
    Start({company});
    ASSERT_TRUE(H().WaitText(3, 30, "CORVALEN from MIRTASH")) << H().ScreenDump();
    ASSERT_TRUE(H().WaitText(24, 2, "F1 - Help")) << H().ScreenDump();
    ASSERT_TRUE(H().WaitFor([&] { return AtAccount(); })) << H().ScreenDump();
  }
  pty::Harness& H() { return *h_; }
  // Keys are queued by the terminal: each step below waits for the screen
  // that shows the keys before it were handled, not for a time.
  void Send(const std::string& keys) { H().Send(keys); }
  bool Shows(int row, int col, const std::string& text, int ms = 8000) {
    return H().WaitText(row, col, text, ms);
  }
  // Waits until no row holds the text (a timed message or a box gone).
  bool Gone(const std::string& text, int ms = 8000) {
    return H().WaitFor(
        [&] {
          for (int r = 1; r <= 25; ++r)
            if (H().Row(r).find(text) != std::string::npos) return false;
          return true;
        },
        ms);
  }
  // The cursor in the form's first field, waiting for keys.
  bool AtAccount() { return H().CursorRow() == 9 && H().CursorCol() == 38; }
  // The account shown in the form.
  std::string Field(int row, int width) { return H().Row(row).substr(37, width); }
  void ExitWith(int status = 0) { EXPECT_EQ(H().WaitExit(8000), status) << H().ScreenDump(); }
  // The master file's records through python3-dbf: one line each, fields
  // joined by "|", a trailing "|*" on a deleted record.
  std::string Accounts() {
    std::string script =
        "import dbf,sys\n"
        "t=dbf.Table(sys.argv[1]); t.open()\n"
        "for r in t:\n"
        "  print('|'.join(str(v).rstrip() for v in r) + ('|*' if dbf.is_deleted(r) else ''))\n";
    return support::RunPython(dir_, script, "DEMOMST.DBF");
  }
  // A spool script as LPT1: body runs after it logged "start" in jobs.log.
  void SpoolScript(const std::string& body) {
    std::string path = dir_ + "/spool.sh";
    std::ofstream(path) << "#!/bin/sh\necho start >> " << dir_ << "/jobs.log\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    lpt1_ = "|" + path;
  }
  std::string Jobs() { return ReadFile(dir_ + "/jobs.log"); }
  // n accounts more at the end of the master file, written as its bytes
  // (the form's index is built at the start).
  void AddAccounts(int n) {
    std::string path = dir_ + "/DEMOMST.DBF";
    std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 32u);
    auto word = [&](size_t at) { return size_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    size_t headerLen = word(8), recordLen = word(10);
    uint32_t count = uint32_t(uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8 | uint8_t(bytes[6]) << 16 |
                              uint32_t(uint8_t(bytes[7])) << 24);
    bytes.resize(headerLen + count * recordLen);
    for (int i = 0; i < n; ++i) {
      char acct[3];
      snprintf(acct, sizeof acct, "%c%c", '0' + i / 75, '0' + i % 75);
      std::string rec = std::string(" ") + acct;
      std::string desc = "Account number " + std::to_string(i);
      desc.resize(25, ' ');
      rec += desc + "1" + " 1" + " 10" + "1" + "N";
      ASSERT_EQ(rec.size(), recordLen);
      bytes += rec;
    }
    bytes += '\x1a';
    count += uint32_t(n);
    for (int k = 0; k < 4; ++k) bytes[4 + size_t(k)] = char(count >> (8 * k));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Sends keys and waits until done holds: the milliseconds the program took
  // to answer (-1 when it did not within 8 seconds).
  long AnswerMs(const std::string& keys, const std::function<bool()>& done) {
    auto t0 = std::chrono::steady_clock::now();
    Send(keys);
    if (!H().WaitFor(done, 8000)) return -1;
    return long(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count());
  }
  bool ShownOutside(const std::string& text, int row) {
    for (int r = 1; r <= 25; ++r)
      if (r != row && H().Row(r).find(text) != std::string::npos) return true;
    return false;
  }
  // Waits for each line of a message box's text (lines separated by ";").
  bool ShowsLines(const std::string& text) {
    for (size_t from = 0; from <= text.size();) {
      size_t semi = std::min(text.find(';', from), text.size());
      if (!H().WaitAnyRow(text.substr(from, semi - from))) return false;
      from = semi + 1;
    }
    return true;
  }
  bool Shown(const std::string& text) {
    for (int r = 1; r <= 25; ++r)
      if (H().Row(r).find(text) != std::string::npos) return true;
    return false;
  }
  std::string dir_, lpt1_;
  std::unique_ptr<pty::Harness> h_;
};

const char* const kDemoAccounts =
    " 1|Land|0|1|1|1|N\n"
    " 2|Buildings|1|1|40|1|N\n"
    " 3|Production machinery|2|12|10|2|Y\n"
    " 4|Vehicles|3|4|5|3|N\n"
    " 5|Computers|4|12|3|2|Y\n"
    " 6|Furniture and fittings|1|2|7|1|N\n";

TEST_F(MoktaTest, RefusedStarts) {
  struct Case {
    const char* what;
    std::function<void(MoktaTest&)> prepare;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"no CONFIG.DBF", [](MoktaTest&) {}, {"1"}, "CONFIG File Not Found...Press ESC"},
      {"no argument",
       [](MoktaTest& t) { t.MakeDemo(); },
       {},
       "Please run program from the menu.....Press Esc"},
      {"record outside CONFIG.DBF",
       [](MoktaTest&) {},
       {"9"},
       "Fixed Assets Master Not Found...Press ESC"},
      {"deleted company",
       [](MoktaTest& t) { PatchRecord(t.dir_ + "/CONFIG.DBF", 2, 0, "*"); },
       {"2"},
       "Company record is deleted...Press ESC"},
      {"reserved file name",
       [](MoktaTest& t) {
         PatchRecord(t.dir_ + "/CONFIG.DBF", 2, 0, " ");
         PatchRecord(t.dir_ + "/CONFIG.DBF", 2, 41, "CONFIG  ");
       },
       {"2"},
       "Master file name \"CONFIG\" is reserved...Press ESC"},
      {"character not allowed in a file name",
       [](MoktaTest& t) { PatchRecord(t.dir_ + "/CONFIG.DBF", 2, 41, "ABCDEFG/"); },
       {"2"},
       "Master file name \"ABCDEFG/\": \"/\" is not allowed...Press ESC"},
      {"blank master file name",
       [](MoktaTest& t) { PatchRecord(t.dir_ + "/CONFIG.DBF", 2, 41, "        "); },
       {"2"},
       "Fixed Assets Master Not Found...Press ESC"},
      {"no asset file",
       [](MoktaTest& t) { fs::rename(t.dir_ + "/DEMOAST.DBF", t.dir_ + "/DEMOAST.BAK"); },
       {"1"},
       "Fixed Assets File Not Found...Press ESC"},
      // A record count that does not match the table's (the index built by
      // the start before).
      {"corrupt index",
       [](MoktaTest& t) {
         std::fstream f(t.dir_ + "/DEMOMST.IND", std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(13);
         f.write("\x63\0\0\0", 4);
       },
       {"1"},
       "Master index DEMOMST.IND is corrupt.;Please delete it and rerun program...Press Esc"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare(*this);
    Start(c.args);
    ASSERT_TRUE(ShowsLines(c.message)) << H().ScreenDump();
    // Only Esc closes it: a key ignored shows nothing, so the program is
    // seen to take it and wait again.
    Send("x");
    EXPECT_TRUE(H().WaitKeysTaken()) << H().ScreenDump();
    H().Send(k::Esc);
    ExitWith(0);
    if (std::string(c.what) == "no asset file") {
      // The master index was built before the asset file was missed.
      ASSERT_TRUE(fs::exists(dir_ + "/DEMOMST.IND"));
      fs::rename(dir_ + "/DEMOAST.BAK", dir_ + "/DEMOAST.DBF");
    }
  }
  // Any other failure of the start-up goes to the error screen: an index
  // that cannot be opened at all (a folder in its place).
  fs::remove(dir_ + "/DEMOMST.IND");
  fs::create_directory(dir_ + "/DEMOMST.IND");
  Start({"1"});
  ASSERT_TRUE(H().WaitAnyRow("Error #   5")) << H().ScreenDump();
  H().Send(k::Esc);
  ExitWith(5);
}

// Every fault of an index found when the start opens it ends the start with
// the box that names the file as the folder holds it, and status 0: a
// signature spoilt, a file cut short inside its last node, a count that
// does not match the table.
TEST_F(MoktaTest, EveryIndexFaultAtStartEndsThroughTheBoxThatNamesIt) {
  struct Case {
    const char* what;
    const char* file;   // the index, renamed to this name
    int cut;            // bytes cut from its end
    int at;             // else bytes written at this offset
    const char* bytes;  // (4 bytes)
    const char* message;
  } cases[] = {
      {"signature", "DEMOMST.IND", 0, 0, "\0\0\x06\0",
       "Master index DEMOMST.IND is corrupt.;Please delete it and rerun program...Press Esc"},
      {"cut short", "DEMOMST.IND", 10, 0, nullptr,
       "Master index DEMOMST.IND is corrupt.;Please delete it and rerun program...Press Esc"},
      {"count, the name in lower case", "demomst.ind", 0, 13, "\x63\0\0\0",
       "Master index demomst.ind is corrupt.;Please delete it and rerun program...Press Esc"},
      {"asset index signature", "DEMOAST.IND", 0, 0, "\0\0\x06\0",
       "Assets index DEMOAST.IND is corrupt.;Please delete it and rerun program...Press Esc"},
  };
  MakeDemo();
  Ready();  // builds both indexes
  Send(k::F(5));
  ExitWith(0);
  const std::string built = dir_;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_ = built + "/" + std::to_string(++n);
    fs::create_directory(dir_);
    for (const auto& e : fs::directory_iterator(built))
      if (e.is_regular_file()) fs::copy_file(e.path(), dir_ + "/" + e.path().filename().string());
    std::string upper = c.file;
    for (char& ch : upper) ch = char(toupper(ch));
    const std::string path = dir_ + "/" + c.file;
    fs::rename(dir_ + "/" + upper, path);
    if (c.cut) {
      fs::resize_file(path, fs::file_size(path) - c.cut);
    } else {
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(c.at);
      f.write(c.bytes, 4);
    }
    Start({"1"});
    ASSERT_TRUE(ShowsLines(c.message)) << H().ScreenDump();
    H().Send(k::Esc);
    ExitWith(0);
  }
  dir_ = built;
}

// A damaged account or asset table ends the start with the corrupt-table box
// and status 0: not a dBASE table (its version byte), or cut short (found by
// the copy of the account table; nothing reads the asset table's last record
// at start-up).
TEST_F(MoktaTest, DamagedTablesEndTheStartThroughTheBox) {
  struct Case {
    const char* file;
    bool cut;  // else the version byte spoilt
    const char* message;
  } cases[] = {
      {"DEMOMST.DBF", false, "Master file is corrupt.  Please restore from backup...Press Esc"},
      {"DEMOMST.DBF", true, "Master file is corrupt.  Please restore from backup...Press Esc"},
      {"DEMOAST.DBF", false, "Assets file is corrupt.  Please restore from backup...Press Esc"},
  };
  const std::string base = dir_;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.cut ? " cut short" : " version byte"));
    dir_ = base + "/" + std::to_string(++n);
    MakeDemo();
    const std::string path = dir_ + "/" + c.file;
    if (c.cut) {
      fs::resize_file(path, fs::file_size(path) - 40);  // the last record cut short
    } else {
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      f.write("\x42", 1);
    }
    Start({"1"});
    ASSERT_TRUE(H().WaitAnyRow(c.message)) << H().ScreenDump();
    H().Send(k::Esc);
    ExitWith(0);
  }
  dir_ = base;
}

TEST_F(MoktaTest, FirstStartIndexesAndBrowses) {
  MakeDemo();
  Ready();
  EXPECT_TRUE(Shows(1, 1, "                        Corvalen Demo Manufacturing Ltd."));
  EXPECT_TRUE(fs::exists(dir_ + "/DEMOMST.IND"));
  EXPECT_TRUE(fs::exists(dir_ + "/DEMOAST.IND"));
  EXPECT_TRUE(fs::exists(dir_ + "/CHGDMST.DBF"));
  // PgDn on the blank form shows the first account, then the next.
  Send(k::PgDn());
  ASSERT_TRUE(Shows(10, 38, "Land")) << H().ScreenDump();
  EXPECT_EQ(Field(9, 2), " 1");
  Send(k::PgDn());
  ASSERT_TRUE(Shows(10, 38, "Buildings")) << H().ScreenDump();
  EXPECT_EQ(Field(11, 1), "1");
  EXPECT_EQ(Field(13, 3), "40 ");
  // PgUp twice wraps to the last account.
  Send(k::PgUp());
  ASSERT_TRUE(Shows(10, 38, "Land"));
  Send(k::PgUp());
  ASSERT_TRUE(Shows(10, 38, "Furniture and fittings")) << H().ScreenDump();
  // A look-up of a one-character account typed in field 1.
  Send(std::string(1, '\x19') + "5" + k::Enter);
  ASSERT_TRUE(Shows(10, 38, "Computers")) << H().ScreenDump();
  EXPECT_EQ(Field(9, 2), " 5");
  // F1 in field 2: its help box, then with F1 again the key list.
  Send(k::F(1));
  ASSERT_TRUE(H().WaitAnyRow("Use this field to describe the")) << H().ScreenDump();
  ASSERT_TRUE(Shows(20, 20, "Press any key to continue...F1 for more help"));
  Send(k::F(1));
  ASSERT_TRUE(H().WaitAnyRow("F8 - Add New RecordField")) << H().ScreenDump();
  Send(k::Enter);
  EXPECT_TRUE(Gone("Special Keys")) << H().ScreenDump();
  EXPECT_TRUE(Shows(10, 38, "Computers"));
  // Leaving the account looked up asks the save question; N leaves it.
  Send(k::F(3));
  ASSERT_TRUE(Shows(21, 22, "Ok to Save? Y/N ")) << H().ScreenDump();
  Send("n");
  ExitWith(0);
  EXPECT_EQ(Accounts(), kDemoAccounts);
}

TEST_F(MoktaTest, AddsAnAccountThroughTheMenus) {
  MakeDemo();
  Ready();
  Send("7" + k::Enter + "Tools" + k::Enter);
  // The type menu: Esc keeps the type (empty), so try it from the help
  // path later; here 1 chooses straight line.
  ASSERT_TRUE(H().WaitAnyRow("Depreciation Types")) << H().ScreenDump();
  Send("1");
  ASSERT_TRUE(Shows(11, 38, "1")) << H().ScreenDump();
  Send(k::Enter);
  // The periods menu cannot be left with Esc.
  ASSERT_TRUE(H().WaitAnyRow("Every Six Months")) << H().ScreenDump();
  Send(k::Esc);
  ASSERT_TRUE(H().WaitAnyRow("Every Six Months")) << H().ScreenDump();
  // One start item serves every menu: the type's choice (the second item).
  Send(k::Down() + k::Down() + k::Enter);  // 12 - Monthly
  ASSERT_TRUE(Shows(12, 38, "12")) << H().ScreenDump();
  Send(k::Enter + "5" + k::Enter);
  // The practice menu explains the highlighted convention.
  ASSERT_TRUE(H().WaitAnyRow("When to Start Depreciating")) << H().ScreenDump();
  ASSERT_TRUE(Shows(19, 19, "Items purchased first half of fiscal year will")) << H().ScreenDump();
  Send(k::Down());
  ASSERT_TRUE(Shows(19, 19, "Items purchased in the first half of fiscal")) << H().ScreenDump();
  Send(k::Down());
  ASSERT_TRUE(Shows(19, 19, "Starting the month immediately after the")) << H().ScreenDump();
  Send(k::Enter + k::Enter);
  // Field 7 explains itself and takes only Y or N.
  ASSERT_TRUE(Shows(19, 19, "If an asset was purchased during the last month")) << H().ScreenDump();
  Send("x" + k::Enter);
  EXPECT_TRUE(Shows(21, 19, "that year enter Y else enter N."));
  // The refused answer was stored with the field; a save refuses it too.
  Send(k::F(9));
  ASSERT_TRUE(H().WaitAnyRow("Last Month must be Y or N")) << H().ScreenDump();
  ASSERT_TRUE(Gone("Last Month must be Y or N")) << H().ScreenDump();
  Send(k::Backspace + "y" + k::Enter);
  EXPECT_TRUE(Shows(19, 19, std::string(47, ' '))) << H().ScreenDump();
  Send(k::F(9));
  ASSERT_TRUE(Shows(20, 22, "Appending.....")) << H().ScreenDump();
  ASSERT_TRUE(Gone("Appending.....")) << H().ScreenDump();
  Send(k::F(5));
  ExitWith(0);
  EXPECT_EQ(Accounts(), std::string(kDemoAccounts) + " 7|Tools|1|12|5|2|y\n");
}

TEST_F(MoktaTest, DeletesOnlyAnAccountWithoutAssets) {
  MakeDemo();
  Ready();
  // F2 on the blank start form deletes nothing.
  Send(k::F(2));
  Send(k::PgDn() + k::PgDn());
  ASSERT_TRUE(Shows(10, 38, "Buildings")) << H().ScreenDump();
  Send(k::F(2));
  ASSERT_TRUE(H().WaitAnyRow("This record cannot be deleted...there are detail records"))
      << H().ScreenDump();
  ASSERT_TRUE(Gone("This record cannot be deleted")) << H().ScreenDump();
  EXPECT_TRUE(Shows(10, 38, "Buildings"));
  // A new account, then F8: the blank form's F2 does not touch it.
  Send(k::F(8));
  Send("8" + k::Enter + "Spare" + k::Enter + "0" + k::Enter + "1" + k::Enter + "1" + k::Enter +
       "1" + k::Enter + "Y" + k::Enter);
  Send(k::F(9));
  ASSERT_TRUE(Shows(20, 22, "Appending.....")) << H().ScreenDump();
  ASSERT_TRUE(Gone("Appending.....")) << H().ScreenDump();
  Send(k::F(8));
  ASSERT_TRUE(H().WaitFor([&] { return Field(10, 5) == "     " && AtAccount(); }))
      << H().ScreenDump();
  Send(k::F(2));

  // Shown again by its look-up, the account without assets is deleted;
  // being last, the form goes to the first account.
  Send("8" + k::Enter);
  ASSERT_TRUE(Shows(10, 38, "Spare")) << H().ScreenDump();
  Send(k::F(2));
  ASSERT_TRUE(Shows(10, 38, "Land")) << H().ScreenDump();
  Send(k::F(5));
  ExitWith(0);
  // The pack at the exit removed the deleted account.
  EXPECT_EQ(Accounts(), kDemoAccounts);
}

TEST_F(MoktaTest, RefusedSavesKeepTheForm) {
  MakeDemo();
  Ready();
  Send(k::PgDn());
  ASSERT_TRUE(Shows(10, 38, "Land"));
  // The account emptied and 3 typed over it, then F3: the end key stores it
  // without its look-up; saving it would give a second account 3.
  Send(std::string(1, '\x19') + "3" + k::F(3));
  ASSERT_TRUE(Shows(21, 22, "Ok to Save? Y/N ")) << H().ScreenDump();
  Send("y");
  ASSERT_TRUE(H().WaitAnyRow("Asset Account already exists")) << H().ScreenDump();
  ASSERT_TRUE(Gone("Asset Account already exists")) << H().ScreenDump();
  EXPECT_TRUE(H().Running());
  // A new form left with an empty account cannot be saved either: F9 says
  // why, and the exit asks nothing, for there is nothing to save.
  Send(k::F(8));
  ASSERT_TRUE(Shows(20, 22, "Ok to Save? Y/N ")) << H().ScreenDump();
  Send("n");
  ASSERT_TRUE(H().WaitFor([&] { return H().Row(20).find("Ok to Save?") == std::string::npos; }))
      << H().ScreenDump();
  Send(k::F(8) + k::Enter + "Nothing" + k::F(9));
  ASSERT_TRUE(H().WaitAnyRow("Asset Account may not be empty")) << H().ScreenDump();
  ASSERT_TRUE(Gone("Asset Account may not be empty")) << H().ScreenDump();
  Send(k::F(3));
  ExitWith(0);
  EXPECT_EQ(Accounts(), kDemoAccounts);
}

// On an empty account table the blank form holds nothing to save: the keys
// that leave it ask nothing and do their work; F9 says why it saves nothing.
TEST_F(MoktaTest, EmptyAccountIsNothingToSave) {
  MakeDemo();
  Ready("2");  // company 2 has no accounts
  Send(k::F(8) + k::F(8) + k::PgDn() + k::F(8) + k::F(9));
  ASSERT_TRUE(H().WaitAnyRow("Asset Account may not be empty")) << H().ScreenDump();
  EXPECT_EQ(H().Row(21).find("Ok to Save?"), std::string::npos);
  ASSERT_TRUE(Gone("Asset Account may not be empty")) << H().ScreenDump();
  Send(k::F(5));
  ExitWith(0);
}

// F7 in the account field copies nothing but acts as Enter: the account is
// looked up and the input moves on.
TEST_F(MoktaTest, CopyKeyInTheAccountFieldActsAsEnter) {
  MakeDemo();
  Ready();
  Send("1" + k::F(7));
  ASSERT_TRUE(Shows(10, 38, "Land")) << H().ScreenDump();
  ASSERT_TRUE(H().WaitFor([&] { return H().CursorRow() == 10; })) << H().ScreenDump();
  Send(k::F(5));
  ASSERT_TRUE(Shows(21, 22, "Ok to Save? Y/N ")) << H().ScreenDump();  // an account entered
  Send("n");
  ExitWith(0);
  EXPECT_EQ(Accounts(), kDemoAccounts);
}

TEST_F(MoktaTest, PrintsTheMasterReport) {
  MakeDemo();
  // The demo folder carries the definition; without it the report is refused
  // in a box and the program goes on.
  std::filesystem::remove(std::filesystem::path(dir_) / rptwrite::kMasterReportFile);
  Ready();
  Send(k::F(4));
  ASSERT_TRUE(H().WaitAnyRow("Report form not found")) << H().ScreenDump();
  Send(k::Enter);
  ASSERT_TRUE(Gone("Report form not found")) << H().ScreenDump();
  std::string why;
  ASSERT_TRUE(rptwrite::WriteMasterReport(dir_, &why)) << why;
  Send(k::PgDn());
  ASSERT_TRUE(Shows(10, 38, "Land"));
  Send(k::F(4));
  // Printed to the end: the last account's line is in the printer file.
  ASSERT_TRUE(H().WaitFor([&] {
    return ReadFile(dir_ + "/printer.txt").find("Furniture and fittings") != std::string::npos;
  })) << H().ScreenDump();
  // The form still saves the account it shows (the report left the table
  // at its end).
  Send(k::F(9));
  ASSERT_TRUE(Shows(20, 22, "Replacing.....")) << H().ScreenDump();
  ASSERT_TRUE(Gone("Replacing.....")) << H().ScreenDump();
  Send(k::F(5));
  ExitWith(0);
  EXPECT_EQ(Accounts(), kDemoAccounts);
  std::string out = ReadFile(dir_ + "/printer.txt");
  EXPECT_NE(out.find("Fixed Asset Report for Corvalen Demo Manufacturing Ltd."), std::string::npos)
      << out;
  EXPECT_NE(out.find("   3   Production machinery      Units/Production Monthly         10"
                     "        2        YES"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("   2   Buildings                 Straight Line    Yearly          40"
                     "        1        NO"),
            std::string::npos)
      << out;
}

// A spool command as the printer gets each report as a job of its own: its
// input ends (and it is waited for) when the report ends, not at exit.
TEST_F(MoktaTest, SpoolCommandGetsOneJobPerReport) {
  MakeDemo();
  SpoolScript("cat >> " + dir_ + "/spooled.txt\necho end >> " + dir_ + "/jobs.log");
  Ready();
  Send(k::F(4));
  ASSERT_TRUE(H().WaitFor([&] { return Jobs() == "start\nend\n"; })) << Jobs();
  ASSERT_TRUE(H().WaitFor([&] { return AtAccount(); })) << H().ScreenDump();
  Send(k::F(4));
  ASSERT_TRUE(H().WaitFor([&] { return Jobs() == "start\nend\nstart\nend\n"; })) << Jobs();
  ASSERT_TRUE(H().WaitFor([&] { return AtAccount(); })) << H().ScreenDump();
  Send(k::F(5));
  ExitWith(0);
  std::string out = ReadFile(dir_ + "/spooled.txt");
  size_t first = out.find("Furniture and fittings");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find("Furniture and fittings", first + 1), std::string::npos) << out;
}

// A spool command that cannot be started is an I/O error of the printer: the
// wait box tells it on row 12 and Esc cancels the report. One that stops
// reading and fails is started once per report and its status is told.
TEST_F(MoktaTest, FailingSpoolCommandIsToldAndStartedOncePerReport) {
  MakeDemo();
  lpt1_ = "|" + dir_ + "/no-such-command";
  Ready();
  for (int run = 1; run <= 2; ++run) {
    Send(k::F(4));
    ASSERT_TRUE(Shows(13, 13, "Wait for printer-ready or press <Esc> to cancel report"))
        << H().ScreenDump();
    EXPECT_TRUE(Shows(12, 30, "Printer NOT Selected")) << H().ScreenDump();
    Send(k::Esc);
    ASSERT_TRUE(Gone("Wait for printer-ready")) << H().ScreenDump();
    ASSERT_TRUE(H().WaitFor([&] { return AtAccount(); })) << H().ScreenDump();
    EXPECT_FALSE(Shown("E R R O R")) << H().ScreenDump();
  }
  Send(k::F(5));
  ExitWith(0);

  SpoolScript("exit 3");
  Ready();
  for (int run = 1; run <= 2; ++run) {
    Send(k::F(4));
    // Whether the report was written before the command ended or the
    // printer turned to an I/O error under it, the status is told.
    ASSERT_TRUE(H().WaitFor([&] { return Shown("E R R O R") || Shown("Wait for printer-ready"); }))
        << H().ScreenDump();
    if (Shown("Wait for printer-ready")) {
      EXPECT_TRUE(Shows(12, 30, "Printer NOT Selected")) << H().ScreenDump();
      Send(k::Esc);
    }
    ASSERT_TRUE(H().WaitAnyRow("LPT1: print command spool.sh ended with status 3"))
        << H().ScreenDump();
    EXPECT_EQ(Jobs(), run == 1 ? "start\n" : "start\nstart\n");
    Send(k::Enter);
    ASSERT_TRUE(Gone("E R R O R")) << H().ScreenDump();
    ASSERT_TRUE(H().WaitFor([&] { return AtAccount(); })) << H().ScreenDump();
  }
  Send(k::F(5));
  ExitWith(0);
  EXPECT_EQ(Jobs(), "start\nstart\n");
}

// A command that reads its input and then takes its time: after a second
// the program says so, and Esc goes on without it at once; the command ends
// on its own, and a program ended meanwhile (the terminal closed) does not
// wait for it.
TEST_F(MoktaTest, PrintCommandThatTakesItsTimeAfterReadingIsLeftToEnd) {
  MakeDemo();
  std::string go = dir_ + "/go";
  SpoolScript("cat > " + dir_ + "/spooled.txt\nwhile [ ! -e " + go + " ] && [ -d " + dir_ +
              " ]; do sleep 0.05; done\necho end >> " + dir_ + "/jobs.log");
  Ready();
  Send(k::F(4));
  ASSERT_TRUE(H().WaitAnyRow("LPT1: the print command is still running.")) << H().ScreenDump();
  EXPECT_TRUE(Shown("Press <Esc> to go on without it.")) << H().ScreenDump();
  EXPECT_NE(ReadFile(dir_ + "/spooled.txt").find("Furniture and fittings"), std::string::npos);
  long ms = AnswerMs(k::Esc, [&] { return !Shown("still running") && AtAccount(); });
  EXPECT_GE(ms, 0) << H().ScreenDump();
  EXPECT_LT(ms, 1000);
  EXPECT_EQ(Jobs(), "start\n") << "the command goes on";
  EXPECT_FALSE(Shown("E R R O R")) << H().ScreenDump();
  // A second job, and the program's terminal closed while it waits.
  Send(k::F(4));
  ASSERT_TRUE(H().WaitAnyRow("LPT1: the print command is still running.")) << H().ScreenDump();
  kill(H().Pid(), SIGHUP);
  EXPECT_GE(H().WaitExit(3000), 0) << "the program ended without waiting for the command";
  EXPECT_EQ(Jobs(), "start\nstart\n");
  std::ofstream(go) << "";
  EXPECT_TRUE(H().WaitFor([&] { return Jobs() == "start\nstart\nend\nend\n"; })) << Jobs();
}

// A command that reads slowly, or not at all, is a printer that is not ready
// once its pipe is full: the report's wait box shows, and Esc cancels the
// report at once, without waiting for the command to read what it was sent
// or to end; a command left running after a cancel is not asked about.
TEST_F(MoktaTest, SlowPrintCommandShowsTheWaitBoxAndEscCancelsAtOnce) {
  const std::string go = dir_ + "/go";
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"reads slowly", "while read line; do sleep 0.05; done"},
      {"never reads and keeps running",
       "while [ ! -e " + go + " ] && [ -d " + dir_ + " ]; do sleep 0.05; done"},
  };
  MakeDemo();
  AddAccounts(1500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ + "/jobs.log");
    SpoolScript(c.body + "\necho end >> " + dir_ + "/jobs.log");
    Ready();
    Send(k::F(4));
    ASSERT_TRUE(Shows(13, 13, "Wait for printer-ready or press <Esc> to cancel report"))
        << H().ScreenDump();
    EXPECT_TRUE(Shows(12, 22, "Printer not selected or out of paper")) << H().ScreenDump();
    long ms = AnswerMs(k::Esc, [&] { return !Shown("Wait for printer-ready") && AtAccount(); });
    EXPECT_GE(ms, 0) << H().ScreenDump();
    EXPECT_LT(ms, 1000);
    EXPECT_FALSE(Shown("still running")) << H().ScreenDump();
    // The form answers at once.
    ms = AnswerMs(k::PgDn(), [&] { return Field(10, 4) != "    "; });
    EXPECT_GE(ms, 0) << H().ScreenDump();
    EXPECT_LT(ms, 1000);
    EXPECT_FALSE(Shown("still running")) << H().ScreenDump();
    std::ofstream(go) << "";
    ASSERT_TRUE(H().WaitFor([&] { return Jobs() == "start\nend\n"; })) << Jobs();
    fs::remove(go);
    Send(k::F(5));
    ExitWith(0);
  }
}

// What a command writes to its standard error never reaches the screen; the
// last line of it goes into the error box under the status. A command that
// ends without reading fails the job.
TEST_F(MoktaTest, FailedPrintCommandIsToldWithItsLastErrorLine) {
  struct Case {
    const char* body;
    const char* first;
    const char* second;
  } cases[] = {
      {"cat > /dev/null\necho 'spool.sh: warming up' >&2\n"
       "echo 'spool.sh: Destination \"office\" is not accepting jobs.' >&2\nexit 1",
       "LPT1: print command spool.sh ended with status 1",
       "Destination \"office\" is not accepting jobs."},
      {"exit 0", "LPT1: print command spool.sh left part of the job unread", ""},
  };
  MakeDemo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    SpoolScript(c.body);
    Ready();
    Send(k::F(4));
    ASSERT_TRUE(Shows(12, 17, c.first)) << H().ScreenDump();
    EXPECT_EQ(support::CellsAt(H(), 13, 17, int(strlen(c.second))), c.second) << H().ScreenDump();
    EXPECT_FALSE(Shown("warming up")) << H().ScreenDump();
    EXPECT_EQ(H().Output().find("warming up"), std::string::npos);
    if (*c.second) {
      EXPECT_FALSE(ShownOutside(c.second, 13)) << H().ScreenDump();
    }
    long ms = AnswerMs(k::Enter, [&] { return !Shown("E R R O R") && AtAccount(); });
    EXPECT_GE(ms, 0) << H().ScreenDump();
    EXPECT_LT(ms, 1000);
    Send(k::F(5));
    ExitWith(0);
  }
}

// A destination that cannot be opened yet is tried again while the wait box
// shows: the folder made, the report is printed there and the form answers.
TEST_F(MoktaTest, PrinterFolderThatAppearsLaterIsPrintedTo) {
  MakeDemo();
  lpt1_ = dir_ + "/later/printer.txt";
  Ready();
  Send(k::F(4));
  ASSERT_TRUE(Shows(13, 13, "Wait for printer-ready or press <Esc> to cancel report"))
      << H().ScreenDump();
  EXPECT_TRUE(Shows(12, 30, "Printer NOT Selected")) << H().ScreenDump();
  fs::create_directories(dir_ + "/later");
  ASSERT_TRUE(Gone("Wait for printer-ready")) << H().ScreenDump();
  ASSERT_TRUE(H().WaitFor([&] { return AtAccount(); })) << H().ScreenDump();
  EXPECT_NE(ReadFile(lpt1_).find("Furniture and fittings"), std::string::npos);
  long ms = AnswerMs(k::PgDn(), [&] { return Field(10, 4) != "    "; });
  EXPECT_GE(ms, 0) << H().ScreenDump();
  EXPECT_LT(ms, 1000);
  Send(k::F(5));
  ExitWith(0);
}

}  // namespace
