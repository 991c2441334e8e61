// rptwrite: the bytes it writes, read back through the report writer's own
// reader, and the account master definition loaded and run over a master
// file.
#include "tools/rptwrite/rptwrite.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/table.h"
#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "programs/records.h"
#include "report/report.h"
#include "report/report_internal.h"
#include "tests/support/dosfiles.h"
#include "tests/support/tempdir.h"

namespace {

using support::ReadAll;

// Leaves everything but the name at its default, so the result is a field column of width 10 with
// no heading or control codes.
rptwrite::Column Named(const std::string &name) {
  rptwrite::Column c;
  c.name = name;
  return c;
}

// Each test runs inside its own temporary folder, because the tests use relative names such as
// BAD.RPT, MST and MASTER.RPT that must not meet files from another test.
class RptWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = support::MakeTempDir("fa_rptwrite_");
    std::filesystem::current_path(dir_);
    platform::HeadlessStart();
    kernel::CoreInit();
    db::DbfInit();
    // Errors must come back to the test, which reads them from Core.ErrorCode and Core.ErrorMsg
    // after the database calls.
    kernel::Core.HaltOnError = false;
    // The hook table is global, so hooks set by an earlier test in the same process are cleared
    // here.
    report::ReportHooks = report::ReportHookTable{};
  }
  void TearDown() override {
    // The order matters: tables are closed and the folder is left before it is deleted, since
    // Windows refuses to remove open files or a current directory.
    db::CloseDatabases();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::string old_, dir_;
};

// Every field of the layout set to a value of its own comes back from the
// reader's decoders unchanged.
TEST_F(RptWriteTest, EveryFieldReadsBack) {
  rptwrite::Definition d;
  d.title = "Title;Second";
  d.pageTopCode = "<27>E";
  d.afterTitleCode = "<27>F";
  d.pageWidth = 132;
  d.leftMargin = 3;
  d.rightMargin = 4;
  d.topBlankLines = 5;
  d.bottomFreeLines = 6;
  d.pageLength = 66;
  d.doubleSpacing = true;
  d.formFeedBefore = true;
  d.formFeedAfter = true;
  d.noPageNumbers = true;
  d.underline = '=';
  d.groupField = "GROUPFIELD";
  // The longest heading allowed. A text that fills its field shows that the last character is kept
  // and the next field is not overwritten.
  d.groupHeading = std::string(255, 'g');
  d.summaryOnly = true;
  d.newPageForGroup = true;
  d.subGroupField = "@SUB";
  d.subGroupHeading = "Sub";
  rptwrite::Column a;
  a.name = "AMOUNT";
  a.heading = "One;Two;Three";
  a.beforeCode = "<15>";
  a.afterCode = std::string(80, 'x');
  a.width = 12;
  a.decimals = 2;
  a.thousands = true;
  a.blankWhenZero = true;
  a.blanksAfter = 3;
  a.total = true;
  rptwrite::Column e;
  e.field = false;
  // Nine characters is the limit for an expression, because the marker takes one more place: "@"
  // plus nine letters fills the ten that a field name may have.
  e.name = "ABCDEFGHI";
  e.heading = std::string(132, 'h');
  e.width = 255;
  e.blanksAfter = 0;
  d.columns = {a, e};

  std::vector<uint8_t> b = rptwrite::Encode(d);
  // Two columns give 114 + 1848 + 786 = 2748 bytes. This has to be an ASSERT: the decoders below
  // read through raw pointers, and a refused definition would yield an empty vector.
  ASSERT_EQ(b.size(), size_t(114 + 1848 + 2 * 393));
  EXPECT_EQ(report::DecodeSignature(b.data()), "DEDUR RPT V2.80");
  report::ReportHeader h;
  report::DecodeHeader(b.data() + 114, h);
  EXPECT_EQ(h.Title, d.title);
  EXPECT_EQ(h.PageTopCode, d.pageTopCode);
  EXPECT_EQ(h.AfterTitleCode, d.afterTitleCode);
  EXPECT_EQ(h.PageWidth, 132);
  EXPECT_EQ(h.LeftMargin, 3);
  EXPECT_EQ(h.RightMargin, 4);
  EXPECT_EQ(h.TopBlankLines, 5);
  EXPECT_EQ(h.BottomFreeLines, 6);
  EXPECT_EQ(h.PageLength, 66);
  EXPECT_TRUE(h.DoubleSpacing && h.FormFeedBefore && h.FormFeedAfter && h.NoPageNumbers);
  // The definition has no count of its own; this value follows from the size of d.columns.
  EXPECT_EQ(h.ColumnCount, 2);
  EXPECT_EQ(h.Underline, '=');
  EXPECT_EQ(h.GroupField, "GROUPFIELD");
  EXPECT_EQ(h.GroupHeading, d.groupHeading);
  EXPECT_TRUE(h.SummaryOnly && h.NewPageForGroup);
  EXPECT_EQ(h.SubGroupField, "@SUB");
  EXPECT_EQ(h.SubGroupHeading, "Sub");

  report::ReportColumn c;
  // Columns start right after the signature block and the header, at 114 + 1848 = 1962; the second
  // one follows 393 bytes later, at 2355.
  report::DecodeColumn(b.data() + 114 + 1848, c);
  EXPECT_NE(c.Kind, 0);
  EXPECT_EQ(c.Name, "AMOUNT");
  EXPECT_EQ(c.Heading, "One;Two;Three");
  EXPECT_EQ(c.BeforeCode, "<15>");
  EXPECT_EQ(c.AfterCode, a.afterCode);
  EXPECT_EQ(c.Width, 12);
  EXPECT_EQ(c.Decimals, 2);
  EXPECT_TRUE(c.Thousands && c.BlankWhenZero && c.Total);
  EXPECT_EQ(c.BlanksAfter, 3);
  // The same c is reused on purpose or not, but its flags are still true from the first column, so
  // the false results below also show that decoding overwrites them.
  report::DecodeColumn(b.data() + 114 + 1848 + 393, c);
  EXPECT_EQ(c.Kind, 0);
  EXPECT_EQ(c.Name, "@ABCDEFGHI");  // the reader skips the marker
  EXPECT_EQ(c.Heading, e.heading);
  EXPECT_EQ(c.Width, 255);
  EXPECT_FALSE(c.Thousands || c.BlankWhenZero || c.Total);

  // The bytes nobody reads are zero, and so is everything after a text.
  auto zero = [&](size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i)
      if (b[i] != 0) return false;
    return true;
  };
  // The 15-character signature and one further byte take up 0 to 15; the other 98 bytes run to the
  // header at 114.
  EXPECT_TRUE(zero(16, 98));
  // Offsets are relative to the header. The last range, 1336 + 512 = 1848, reaches exactly to its
  // end.
  EXPECT_TRUE(zero(114 + 779, 1) && zero(114 + 781, 19) && zero(114 + 1336, 512));
  EXPECT_TRUE(zero(114 + 1848 + 312, 80));
  EXPECT_TRUE(zero(114 + 13, 256 - 13));  // after the 12-character title
}

TEST_F(RptWriteTest, CheckRefusesWhatTheLayoutCannotHold) {
  struct Case {
    const char *what;
    std::function<void(rptwrite::Definition &)> change;
  };
  auto column = [](rptwrite::Definition &d) -> rptwrite::Column & {
    // Starts from one column with a valid name, so that a case changes just the property it is
    // about. The reference points into d.columns and lasts until that vector is resized.
    d.columns.resize(1);
    d.columns[0].name = "NAME";
    return d.columns[0];
  };
  // The length and count cases go one step past their limit, for example 256 characters for a
  // title of at most 255.
  const Case cases[] = {
      {"signature", [](auto &d) { d.signature = "DEDUR RPT V3.00"; }},
      {"title", [](auto &d) { d.title = std::string(256, 't'); }},
      {"group field", [](auto &d) { d.groupField = "ELEVENCHARS"; }},
      {"columns", [](auto &d) { d.columns.assign(129, Named("A")); }},
      {"field name", [&](auto &d) { column(d).name = "ELEVENCHARS"; }},
      {"expression name",
       [&](auto &d) {
         column(d).field = false;
         // Ten characters would be fine for a field column; it is refused because field was set to
         // false first.
         column(d).name = "TENCHARSXX";
       }},
      {"heading", [&](auto &d) { column(d).heading = std::string(133, 'h'); }},
      {"control", [&](auto &d) { column(d).afterCode = std::string(81, 'c'); }},
      {"no name", [&](auto &d) { column(d).name.clear(); }},
      {"width", [&](auto &d) { column(d).width = 0; }},
  };
  for (const auto &c : cases) {
    rptwrite::Definition d;
    c.change(d);
    EXPECT_FALSE(rptwrite::Check(d).empty()) << c.what;
    EXPECT_TRUE(rptwrite::Encode(d).empty()) << c.what;
    std::string why;
    EXPECT_FALSE(rptwrite::WriteReport("BAD.RPT", d, &why)) << c.what;
    // A refusal must not leave even an empty file behind.
    EXPECT_FALSE(platform::FileExistsDos("BAD.RPT")) << c.what;
  }
  rptwrite::Definition ok;
  // The accepted side of the limits: 128 columns with ten-character field names. Repeated names
  // are allowed.
  ok.columns.assign(128, Named("ABCDEFGHIJ"));
  EXPECT_EQ(rptwrite::Check(ok), "");
}

TEST_F(RptWriteTest, NeverReplacesAFile) {
  std::string why;
  ASSERT_TRUE(rptwrite::WriteMasterReport("", &why)) << why;
  std::string first = ReadAll("MASTER.RPT");
  EXPECT_EQ(first.size(), size_t(114 + 1848 + 7 * 393));
  // "." names the same folder as "" did above, so this second write meets the existing file.
  EXPECT_FALSE(rptwrite::WriteMasterReport(".", &why));
  EXPECT_NE(why.find("exists"), std::string::npos) << why;
  EXPECT_EQ(ReadAll("master.rpt"), first);
}

// The master definition loads over a master file with every field column
// resolved, and prints within its page width.
TEST_F(RptWriteTest, MasterReportLoadsAndPrints) {
  std::string why;
  ASSERT_TRUE(rptwrite::WriteMasterReport(dir_, &why)) << why;
  std::vector<db::FieldDef> fields = programs::MasterFields();
  db::CreateDbf(fields, "MST");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  programs::MasterRec r;
  db::Select(1);
  // The table is opened over r.bytes, so the setters below fill the record that Append stores.
  // ClearRecord has to come before them, or it would blank their values.
  db::USE("MST", r.bytes.data(), programs::MasterRec::kSize);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  db::ClearRecord();
  r.setAccount(" 7");
  r.setDescription(std::string(25, 'D'));
  r.setDeprType("4");
  r.setPeriodsPerYear(12);
  r.setLength(999);
  r.setPractice(3);
  r.setLastMonth("Y");
  db::Append();
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;

  // Run is global state, so it is reset before the form is loaded into it.
  report::Run = report::ReportRun{};
  report::Run.ToFile = true;
  ASSERT_TRUE(report::LoadReportForm("MASTER"));
  ASSERT_EQ(report::Run.Columns.size(), 7u);
  for (const auto &c : report::Run.Columns) {
    // Three of the seven columns are expressions, with Kind 0; the other four must have been
    // matched to fields of the open table.
    bool expression = c.Name == "@WHAT" || c.Name == "@WHEN" || c.Name == "@START";
    EXPECT_EQ(c.Kind == 0, expression) << c.Name;
    EXPECT_NE(c.Kind, report::kUnresolvedColumn) << c.Name;
  }

  db::GoTop();
  // The function gets no argument: the reader puts the column's name, without the "@", in
  // ReportExprName before the answer is needed.
  report::SetReportExprFunc([] {
    const std::string &n = report::ReportExprName;
    return n == "WHAT"   ? std::string("Double Declining")
           : n == "WHEN" ? std::string("Monthly")
                         : std::string("       YES");
  });
  report::ReportForm("MASTER TO FILE OUT");
  ASSERT_EQ(report::ReportAborted, 0) << kernel::Core.ErrorMsg;
  std::string out = ReadAll("OUT.TXT");
  EXPECT_NE(out.find("Fixed Asset Master File"), std::string::npos) << out;
  // The row checks column order, widths and gaps together: the 25-character description is
  // followed by a single blank, and 999 is preceded by padding.
  EXPECT_NE(out.find("   7   " + std::string(25, 'D') + " Double Declining Monthly        999"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Depreciation"), std::string::npos);
  size_t p = 0;
  // Measures each line from p to its CR LF, then skips those two bytes. A line of 90 characters
  // starting at 0 gives q = 90 and passes; the next starts at 92.
  for (size_t q; (q = out.find("\r\n", p)) != std::string::npos; p = q + 2)
    EXPECT_LE(q - p, 90u) << out.substr(p, q - p);
}

}  // namespace
