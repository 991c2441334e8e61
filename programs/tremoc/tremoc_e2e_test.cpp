// End-to-end tests of tremoc on a pseudo-terminal, each in a fresh demo folder
// made by `initdata DIR --demo`: the master-password gate, browsing, adding a
// company, refused file names, deleting, the exit and the printed list.
// Stored records are read back with python3-dbf when it is there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pty/pty_harness.h"
#include "tests/support/e2e.h"
#include "tools/rptwrite/config_report.h"

namespace {

namespace k = pty::keys;
namespace fs = std::filesystem;

using support::Bin;

const char *const kMasterPassword = "corvalen";
const char *const kCompany1 = "Corvalen Demo Manufacturing Ltd.";
const char *const kCompany2 = "Second Demo Company";

// Screen places of the form's fields.
struct Place {
  int col, row, width;
};
constexpr Place kField[7] = {{0, 0, 0},   {29, 8, 40}, {40, 11, 8}, {34, 12, 8},
                             {34, 13, 8}, {32, 15, 8}, {25, 16, 8}};

class TremocE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = support::MakeTempDir("tremoc_e2e_");
    dir_ = base_ + "/data";
    support::Output out = support::InitData(dir_);
    ASSERT_EQ(out.status, 0) << out.text;
  }
  void TearDown() override { support::RemoveTree(base_); }

  void Start(std::vector<std::string> env = {}) {
    pty::Options o;
    o.path = Bin("tremoc");
    o.cwd = dir_;
    o.env = std::move(env);
    ASSERT_TRUE(h.Start(o)) << h.Error();
    ASSERT_TRUE(h.WaitText(5, 5, "Enter Master Password: ")) << h.ScreenDump();
  }
  // Through the gate to the form on the company shown first (company 1).
  void StartForm(std::vector<std::string> env = {}, const std::string &first = kCompany1) {
    Start(std::move(env));
    h.Send(std::string(kMasterPassword) + k::Enter);
    ASSERT_TRUE(h.WaitText(6, 29, "Configuration Maintenance")) << h.ScreenDump();
    WaitField(1, first);
    // the input has begun: the cursor in field 1, in the shape of its mode
    ASSERT_TRUE(h.WaitFor([&] { return h.CursorRow() == kField[1].row; })) << h.ScreenDump();
  }

  // The gate asks again: the cursor back after its prompt.
  bool PromptAgain() {
    return h.WaitFor([&] { return h.CursorRow() == 5 && h.CursorCol() == 28; });
  }
  std::string At(int row, int col, int width) const { return support::CellsAt(h, row, col, width); }
  std::string Field(int id) const {
    std::string s = At(kField[id].row, kField[id].col, kField[id].width);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  void WaitField(int id, const std::string &text) {
    ASSERT_TRUE(h.WaitFor([&] { return Field(id) == text; })) << h.ScreenDump();
  }
  // Keys that end in a field of the form, read and acted on before it
  // returns.
  void Type(const std::string &text) {
    h.Send(text);
    ASSERT_TRUE(support::FieldReadUpTo(h)) << h.ScreenDump();
  }
  // Waits until the message at column 20, row 20 is gone.
  void WaitMessageGone(const std::string &text) {
    ASSERT_TRUE(h.WaitFor([&] { return At(20, 20, int(text.size())) != text; })) << h.ScreenDump();
  }
  // A refusal stays until a key: a blank, which it takes, and the refusal
  // gone.
  void DismissRefusal(const std::string &text) {
    h.Send(" ");
    WaitMessageGone(text);
  }
  // The company name and the master and asset file names typed into fields
  // 1 to 3, each left with Tab.
  void TypeNames(const std::string &company, const std::string &master, const std::string &asset) {
    Type(company + k::Tab + master + k::Tab + asset + k::Tab);
  }
  // F9 and its message at column 22 of row 20 until it is gone.
  void Save(const std::string &message) {
    h.Send(k::F(9));
    EXPECT_TRUE(h.WaitText(20, 22, message)) << h.ScreenDump();
    ASSERT_TRUE(h.WaitFor([&] { return At(20, 22, int(message.size())) != message; }))
        << h.ScreenDump();
  }
  // F8 with the save question answered N: a new, empty form.
  void NewFormWithoutSaving() {
    h.Send(k::F(8));
    ASSERT_TRUE(h.WaitText(20, 22, "Ok to Save? Y/N ")) << h.ScreenDump();
    h.Send("N");
    WaitField(1, "");
  }

  bool HaveDbf() const { return support::HaveDbf(); }
  // One line a record of CONFIG.DBF: company|master|asset|history|year end|
  // password|deleted mark.
  std::string Companies() const {
    return support::RunPython(dir_,
                              "import dbf\n"
                              "t = dbf.Table('CONFIG.DBF'); t.open(dbf.READ_ONLY)\n"
                              "for r in t:\n"
                              "  print('|'.join([r.company.strip(), r.master.strip(), "
                              "r.asset.strip(),"
                              " r.history.strip(), str(r.fiscalend), r.password.strip(),"
                              " '*' if dbf.is_deleted(r) else '']))\n");
  }
  void Quit() {
    h.Send(k::F(3));
    EXPECT_EQ(h.WaitExit(), 0) << h.ScreenDump();
  }

  pty::Harness h;
  std::string base_, dir_;
};

// ---- the gate -----------------------------------------------------------------------------------

TEST_F(TremocE2E, FourthWrongPasswordEndsWithStatusZero) {
  Start();
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    h.Send("CORVALEN");  // case counts
    ASSERT_TRUE(h.WaitText(5, 28, "********")) << h.ScreenDump();
    h.Send(k::Enter);
    ASSERT_TRUE(PromptAgain()) << h.ScreenDump();
    EXPECT_TRUE(h.Running());
    EXPECT_EQ(At(5, 5, 23), "Enter Master Password: ");
  }
  h.Send("wrongpwd\r");
  ASSERT_TRUE(h.WaitText(10, 10, "A C C E S S    D E N I E D")) << h.ScreenDump();
  EXPECT_EQ(h.WaitExit(), 0) << h.ScreenDump();
}

TEST_F(TremocE2E, RightPasswordAfterAWrongOneOpensTheForm) {
  Start();
  h.Send("corvalex");
  ASSERT_TRUE(h.WaitText(5, 28, "********")) << h.ScreenDump();
  h.Send(k::Enter);
  ASSERT_TRUE(PromptAgain()) << h.ScreenDump();
  EXPECT_TRUE(h.Running());
  h.Send(std::string(kMasterPassword) + k::Enter);
  ASSERT_TRUE(h.WaitText(3, 30, "CORVALEN from MIRTASH")) << h.ScreenDump();
  WaitField(1, kCompany1);
  EXPECT_EQ(Field(2), "DEMOMST");
  EXPECT_EQ(Field(3), "DEMOAST");
  EXPECT_EQ(Field(4), "DEMOHST");
  EXPECT_EQ(Field(5), "06/30/26");
  EXPECT_EQ(Field(6), "****");  // the company password is shown as stars
  Quit();
}

// The key after the password is read whole: an extended key there leaves no
// scan code behind, neither for the next try nor for the form's first
// question.
TEST_F(TremocE2E, ExtendedKeyAfterThePasswordLeavesNothingBehind) {
  Start();
  h.Send("corvalex");
  ASSERT_TRUE(h.WaitText(5, 28, "********")) << h.ScreenDump();
  h.Send(k::Right());
  ASSERT_TRUE(PromptAgain()) << h.ScreenDump();
  h.Send(std::string(kMasterPassword) + k::Right());
  ASSERT_TRUE(h.WaitText(6, 29, "Configuration Maintenance")) << h.ScreenDump();
  WaitField(1, kCompany1);
  Type("X");
  WaitField(1, std::string(kCompany1) + "X");
  h.Send(k::PgDn());
  ASSERT_TRUE(h.WaitText(20, 22, "Ok to Save? Y/N ")) << h.ScreenDump();
  EXPECT_EQ(Field(1), std::string(kCompany1) + "X");
  // The question waits for its answer: N answers it (no key left behind
  // did), and nothing of it reaches the form.
  h.Send("N");
  WaitField(1, kCompany2);
  ASSERT_TRUE(support::FieldReadUpTo(h)) << h.ScreenDump();
  EXPECT_EQ(Field(1), kCompany2);
  Quit();
}

TEST_F(TremocE2E, NoConfigTableEndsThroughTheMessageBox) {
  fs::remove(dir_ + "/CONFIG.DBF");
  Start();
  h.Send(std::string(kMasterPassword) + k::Enter);
  ASSERT_TRUE(h.WaitAnyRow("CONFIG File Not Found...Press ESC")) << h.ScreenDump();
  h.Send(k::Enter);  // only Esc closes the box
  EXPECT_TRUE(h.WaitKeysTaken()) << h.ScreenDump();
  h.Send(k::Esc);
  EXPECT_EQ(h.WaitExit(), 0) << h.ScreenDump();
}

// ---- browsing -----------------------------------------------------------------------------------

TEST_F(TremocE2E, PageKeysBrowseAndWrapRound) {
  StartForm();
  Type(k::PgDn());
  WaitField(1, kCompany2);
  EXPECT_EQ(Field(2), "MST2");
  Type(k::PgDn());
  WaitField(1, kCompany1);
  Type(k::PgUp());
  WaitField(1, kCompany2);
  // F10 and F4 do nothing
  Type(k::F(10) + k::F(4));
  EXPECT_EQ(Field(1), kCompany2);
  Type(k::PgDn());  // no save question: nothing was changed
  WaitField(1, kCompany1);
  Quit();
}

// Up from the company name lands on the fiscal year end; Down from the
// password comes back to the company name.
TEST_F(TremocE2E, UpFromTheCompanyNameGoesToTheFiscalYearEnd) {
  StartForm();
  Type(k::Up());
  ASSERT_TRUE(h.WaitFor([&] { return h.CursorRow() == kField[5].row; })) << h.ScreenDump();
  Type(k::Down());
  ASSERT_TRUE(h.WaitFor([&] { return h.CursorRow() == kField[6].row; })) << h.ScreenDump();
  Type(k::Down());
  ASSERT_TRUE(h.WaitFor([&] { return h.CursorRow() == kField[1].row; })) << h.ScreenDump();
  Quit();
}

// The file-name warning on fields 2 to 4 and the help of each field.
TEST_F(TremocE2E, FileNameWarningAndFieldHelp) {
  StartForm();
  Type(k::Tab);
  EXPECT_EQ(At(20, 20, 45), "If you change this name, then you MUST rename") << h.ScreenDump();
  EXPECT_EQ(At(21, 20, 38), "the file using the DOS RENAME command.");
  h.Send(k::F(1));
  EXPECT_TRUE(h.WaitAnyRow("When you are creat-")) << h.ScreenDump();
  EXPECT_TRUE(h.WaitText(20, 20, "Press any key to continue...F1 for more help "))
      << h.ScreenDump();
  Type(k::F(1));  // a function key closes it too (both halves are read)
  EXPECT_EQ(h.ScreenDump().find("When you are creat-"), std::string::npos) << h.ScreenDump();
  Type(k::Tab + k::Tab + k::Tab);  // the fiscal year end
  EXPECT_EQ(At(20, 17, 50), std::string(50, ' '));
  h.Send(k::F(1));
  EXPECT_TRUE(h.WaitAnyRow("last day of your fiscal")) << h.ScreenDump();
  Type(" ");
  Type(k::Tab);  // the password
  h.Send(k::F(1));
  EXPECT_TRUE(h.WaitAnyRow("gain access to")) << h.ScreenDump();
  Type(" ");
  EXPECT_EQ(Field(1), kCompany1);
  Quit();
}

// ---- adding, refusing, deleting -----------------------------------------------------------------

TEST_F(TremocE2E, AddedCompanyIsAppended) {
  StartForm();
  Type(k::F(8));
  WaitField(1, "");
  TypeNames("Third Company", "MST3", "AST3");
  Type("HST3" + k::Tab);
  // a fiscal year end that is no date is refused when the cursor leaves it
  // and kept for correction; the refusal stays until a key
  h.Send("13/45/92" + k::Tab);
  ASSERT_TRUE(h.WaitText(20, 20, "Fiscal Year End is not a valid date")) << h.ScreenDump();
  Type("x");
  WaitField(5, "13/45/92");
  Type(k::Alt('d') + "12/31/27" + k::Tab + "PW3" + k::Tab);
  Save("Appending.....");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  EXPECT_EQ(Companies(),
            "Corvalen Demo Manufacturing "
            "Ltd.|DEMOMST|DEMOAST|DEMOHST|2026-06-30|DEMO|\n"
            "Second Demo Company|MST2|AST2|HST2|2026-12-31|DEMO2|\n"
            "Third Company|MST3|AST3|HST3|2027-12-31|PW3|\n");
}

// A fiscal year end typed in a short form is stored as the calendar date it
// names, and shown in the date style (here DD.MM.YY).
TEST_F(TremocE2E, FiscalYearEndIsStoredAsTheCalendarDateTyped) {
  StartForm({"FA_COUNTRY=49"});
  WaitField(5, "30.06.26");
  Type(k::Tab + k::Tab + k::Tab + k::Tab + k::Alt('d') + "1.2.26" + k::Tab);
  EXPECT_EQ(Field(5), "01.02.26");
  h.Send(k::F(9));
  EXPECT_TRUE(h.WaitText(20, 22, "Replacing.....")) << h.ScreenDump();
  Type(k::PgDn());
  WaitField(1, kCompany2);
  // a four-digit year, taken as typed
  Type(k::ShiftTab + k::Alt('d') + "1-1-2027" + k::Tab);
  EXPECT_EQ(Field(5), "01.01.27");
  Save("Replacing.....");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  EXPECT_EQ(Companies(),
            "Corvalen Demo Manufacturing "
            "Ltd.|DEMOMST|DEMOAST|DEMOHST|2026-02-01|DEMO|\n"
            "Second Demo Company|MST2|AST2|HST2|2027-01-01|DEMO2|\n");
}

TEST_F(TremocE2E, BadFileNamesAreRefusedAndTheFormKept) {
  struct Case {
    const char *master, *asset, *message;
  };
  const Case cases[] = {
      {"CONFIG", "AST3", "Master file name \"CONFIG\" is reserved"},
      {"MST3", "mst3", "Master and asset file names must differ"},
      {"MST3", "A.B", "Asset file name \"A.B\": \".\" is not allowed"},
      {"MST3", "ABCDEFG/", "Asset file name \"ABCDEFG/\": \"/\" is not allowed"},
  };
  StartForm();
  Type(k::F(8));
  WaitField(1, "");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    TypeNames("Bad Company", c.master, c.asset);
    h.Send(k::F(9));
    EXPECT_TRUE(h.WaitText(20, 20, c.message)) << h.ScreenDump();
    // the notice over the whole line inside the frame, the frame kept
    std::string line = "   " + std::string(c.message);
    line.resize(50, ' ');
    EXPECT_EQ(At(20, 17, 50), line) << h.ScreenDump();
    EXPECT_EQ(At(20, 16, 1) + At(20, 67, 1), "\u2502\u2502") << h.ScreenDump();
    DismissRefusal(c.message);
    // the file-name warning of the field back as it was
    EXPECT_EQ(At(20, 20, 45), "If you change this name, then you MUST rename") << h.ScreenDump();
    EXPECT_EQ(Field(1), "Bad Company");
    // the save question of F8 answered Y is refused too: the form stays
    h.Send(k::F(8));
    ASSERT_TRUE(h.WaitText(20, 22, "Ok to Save? Y/N ")) << h.ScreenDump();
    h.Send("Y");
    EXPECT_TRUE(h.WaitText(20, 20, c.message)) << h.ScreenDump();
    DismissRefusal(c.message);
    EXPECT_EQ(Field(1), "Bad Company");
    EXPECT_EQ(Field(2), c.master);
    // F8 again, answered N: a new, empty form for the next case
    NewFormWithoutSaving();
  }
  // the exit's question answered Y with a refused save stays in the program
  TypeNames("Bad Company", "CHGDMST", "AST3");
  h.Send(k::F(3));
  ASSERT_TRUE(h.WaitText(21, 22, "Ok to Save? Y/N ")) << h.ScreenDump();
  h.Send("Y");
  EXPECT_TRUE(h.WaitText(20, 20, "Master file name \"CHGDMST\" is reserved")) << h.ScreenDump();
  DismissRefusal("Master file name");
  EXPECT_TRUE(h.Running());
  h.Send(k::F(3));
  ASSERT_TRUE(h.WaitText(21, 22, "Ok to Save? Y/N ")) << h.ScreenDump();
  h.Send("N");
  EXPECT_EQ(h.WaitExit(), 0) << h.ScreenDump();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string table = Companies();
  EXPECT_EQ(table.find("Bad Company"), std::string::npos) << table;
}

TEST_F(TremocE2E, DeleteActsOnlyOnTheCompanyShown) {
  StartForm();
  // a new company begun: F2 deletes nothing
  Type(k::F(8));
  WaitField(1, "");
  Type(k::F(2));
  EXPECT_EQ(Field(1), "");
  Type(k::PgDn());  // a blank new company: nothing to save, no question
  WaitField(1, kCompany2);
  Type(k::PgUp());
  WaitField(1, kCompany1);
  Type(k::F(2));
  WaitField(1, kCompany2);
  // the deleted company is still shown
  Type(k::PgDn());
  WaitField(1, kCompany1);
  Type(k::PgDn());
  WaitField(1, kCompany2);
  // an edit of the company shown replaces that one
  Type(k::Tab + k::Tab + k::Tab + k::Tab + "\x19" + "12/31/28" + k::Tab);
  Save("Replacing.....");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  EXPECT_EQ(Companies(),
            "Corvalen Demo Manufacturing "
            "Ltd.|DEMOMST|DEMOAST|DEMOHST|2026-06-30|DEMO|*\n"
            "Second Demo Company|MST2|AST2|HST2|2028-12-31|DEMO2|\n");
}

// Deleting the last company shows the first; deleted companies stay in sight.
TEST_F(TremocE2E, DeletingTheLastCompanyShowsTheFirst) {
  StartForm();
  Type(k::PgDn());
  WaitField(1, kCompany2);
  Type(k::F(2));
  WaitField(1, kCompany1);
  Type(k::F(2));
  WaitField(1, kCompany2);
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  EXPECT_EQ(Companies(),
            "Corvalen Demo Manufacturing Ltd.|DEMOMST|DEMOAST|DEMOHST|2026-06-30|DEMO|*\n"
            "Second Demo Company|MST2|AST2|HST2|2026-12-31|DEMO2|*\n");
}

// On a table without companies the form is empty, the page keys and F2 find
// nothing, and a company typed there is appended.
TEST_F(TremocE2E, AnEmptyTableShowsAnEmptyFormThatAppends) {
  // no record in CONFIG.DBF: the header's count 0, the end mark after it
  const std::string path = dir_ + "/CONFIG.DBF";
  std::string head = support::ReadFile(path);
  size_t headerLen = uint8_t(head[8]) | uint8_t(head[9]) << 8;
  head.resize(headerLen);
  head.replace(4, 4, std::string(4, '\0'));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << head << '\x1a';
  StartForm({}, "");
  Type(k::PgDn() + k::PgUp() + k::F(2));
  EXPECT_TRUE(h.Running());
  EXPECT_EQ(Field(1), "");
  Type(k::F(9));  // nothing typed: nothing saved
  EXPECT_NE(At(20, 22, 14), "Appending.....") << h.ScreenDump();
  TypeNames("Fresh Company", "MSTF", "ASTF");
  Save("Appending.....");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  EXPECT_EQ(Companies(), "Fresh Company|MSTF|ASTF||None||\n");
}

// ---- the printed list -----------------------------------------------------------------

TEST_F(TremocE2E, PrintedListStartsAtTheFirstCompanyAndLeavesOutPasswords) {
  // The demo folder carries the definition (initdata writes it).
  std::string printer = base_ + "/printer.txt";  // the setting's path as written
  StartForm({"LPT1=" + printer});
  Type(k::PgDn());
  WaitField(1, kCompany2);
  h.Send(k::F(7));
  ASSERT_TRUE(h.WaitFor([&] {
    return support::ReadFile(printer).find(kCompany2) != std::string::npos;
  })) << h.ScreenDump();
  ASSERT_TRUE(support::FieldReadUpTo(h)) << h.ScreenDump();
  // the form goes on with the company it showed: a save replaces that one
  EXPECT_EQ(Field(1), kCompany2);
  Type(k::Tab + k::Tab + k::Tab + "\x19" + "HIST2" + k::Tab);
  Save("Replacing.....");
  Quit();
  std::string out = support::ReadFile(printer);
  // the title centred on the page once
  EXPECT_NE(out.find("\r\n" + std::string(27, ' ') + "Configuration File Report\r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Company Name"), std::string::npos) << out;
  size_t first = out.find(kCompany1), second = out.find(kCompany2);
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_LT(first, second) << out;
  EXPECT_NE(out.find("DEMOMST  DEMOAST  DEMOHST  06/30/26"), std::string::npos) << out;
  EXPECT_NE(out.find("MST2     AST2     HST2     12/31/26"), std::string::npos) << out;
  EXPECT_EQ(out.find("DEMO2"), std::string::npos) << out;
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  std::string table = Companies();
  EXPECT_NE(table.find("Second Demo Company|MST2|AST2|HIST2|2026-12-31|DEMO2|\n"),
            std::string::npos)
      << table;
}

// Deleted companies are shown like the others, the first one at the start,
// and the printed list marks them.
TEST_F(TremocE2E, DeletedCompaniesAreShownAndMarkedInTheList) {
  support::PatchRecord(dir_ + "/CONFIG.DBF", 1, 0, "*");
  StartForm();  // on company 1, deleted
  Type(k::PgDn());
  WaitField(1, kCompany2);
  Type(k::PgUp());
  WaitField(1, kCompany1);
  h.Send(k::F(7));
  ASSERT_TRUE(h.WaitFor([&] {
    return support::ReadFile(dir_ + "/LPT1.PRN").find(kCompany2) != std::string::npos;
  })) << h.ScreenDump();
  ASSERT_TRUE(support::FieldReadUpTo(h)) << h.ScreenDump();
  Quit();
  std::string out = support::ReadFile(dir_ + "/LPT1.PRN");
  EXPECT_NE(out.find("* " + std::string(kCompany1)), std::string::npos) << out;
  EXPECT_NE(out.find("  " + std::string(kCompany2)), std::string::npos) << out;
  EXPECT_EQ(out.find("* " + std::string(kCompany2)), std::string::npos) << out;
}

// A master or asset name that another company (a deleted one too) uses for
// the other role is refused; the same names in the same roles are not, nor
// is a company saved with the clash it already had.
TEST_F(TremocE2E, FileNamesOfAnotherCompanyInTheOtherRoleAreRefused) {
  // company 2, deleted, already names company 1's asset table as its master
  support::PatchRecord(dir_ + "/CONFIG.DBF", 2, 0, "*");
  support::PatchRecord(dir_ + "/CONFIG.DBF", 2, 41, "DEMOAST ");
  struct Case {
    const char *master, *asset, *message;
  };
  const Case cases[] = {
      {"DEMOAST", "DEMOMST", "Company 1 has \"DEMOAST\" as asset file"},
      {"ast2", "AST9", "Company 2 has \"AST2\" as asset file"},
      {"MST9", "demomst", "Company 1 has \"DEMOMST\" as master file"},
  };
  StartForm();
  Type(k::F(8));
  WaitField(1, "");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    TypeNames("Clash Company", c.master, c.asset);
    h.Send(k::F(9));
    EXPECT_TRUE(h.WaitText(20, 20, c.message)) << h.ScreenDump();
    DismissRefusal(c.message);
    NewFormWithoutSaving();
  }
  TypeNames("Clash Company", "DEMOMST", "AST2");
  Save("Appending.....");
  Type(k::PgUp());  // back to company 2, the cursor in the history file name
  WaitField(1, kCompany2);
  Type("\x19HIST2" + k::Tab);
  Save("Replacing.....");
  Quit();
  if (!HaveDbf()) GTEST_SKIP() << "python3-dbf not installed";
  EXPECT_EQ(Companies(),
            "Corvalen Demo Manufacturing Ltd.|DEMOMST|DEMOAST|DEMOHST|2026-06-30|DEMO|\n"
            "Second Demo Company|DEMOAST|AST2|HIST2|2026-12-31|DEMO2|*\n"
            "Clash Company|DEMOMST|AST2||None||\n");
}

// The check of the other companies' file names reads their records: a read
// that fails halts with its code, never passing the check and saving.
TEST_F(TremocE2E, FileNameCheckThatCannotReadHaltsBeforeTheSave) {
  const std::string before = support::ReadFile(dir_ + "/CONFIG.DBF");
  // the reads of CONFIG.DBF: its header, the first record, the form's stored
  // date, this company's two stored names, then the other companies'
  StartForm({"FA_FILE_FAULT=nth=6,ops=read,name=CONFIG.DBF"});
  Type("X");
  h.Send(k::F(9));
  EXPECT_EQ(h.WaitExit(10000), 101) << h.ScreenDump();
  EXPECT_TRUE(h.WaitAnyRow("Error # 101")) << h.ScreenDump();
  EXPECT_TRUE(h.WaitAnyRow("[Peek]")) << h.ScreenDump();
  EXPECT_EQ(support::ReadFile(dir_ + "/CONFIG.DBF"), before);
}

TEST_F(TremocE2E, MissingReportDefinitionIsShownAndTheFormGoesOn) {
  std::filesystem::remove(std::filesystem::path(dir_) / rptwrite::kConfigReportFile);
  StartForm();
  Type("X");  // an unsaved edit, not lost
  h.Send(k::F(7));
  EXPECT_TRUE(h.WaitAnyRow("Report form not found (CONFIG.RPT). [ReportForm]")) << h.ScreenDump();
  Type(" ");
  EXPECT_TRUE(h.Running());
  EXPECT_EQ(Field(1), std::string(kCompany1) + "X");
  h.Send(k::F(3));
  ASSERT_TRUE(h.WaitText(21, 22, "Ok to Save? Y/N ")) << h.ScreenDump();
  h.Send("N");
  EXPECT_EQ(h.WaitExit(), 0) << h.ScreenDump();
}

}  // namespace
