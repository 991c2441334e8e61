// Report definition files: the byte layout, and damaged, truncated and
// missing files (each refused with its message, never read out of bounds).
#include <gtest/gtest.h>

#include "report/rpt_testutil.h"

namespace report::testing {
namespace {

// Each pair of hex digits becomes one byte and blanks between pairs are skipped, so "0f 44" gives
// the bytes 15 and 'D'. The test on i + 1 keeps substr on whole pairs; a single digit left at the
// end is dropped.
std::string Hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return out;
}

// "DEDUR RPT V2.80" and "DEDUR RPT V2.70" as text-15 fields.
const std::string kSig280 = Hex("0f 44 45 44 55 52 20 52 50 54 20 56 32 2e 38 30");
// Differs from kSig280 in one byte, 37 for 38, so its refusal shows that the version digits are
// compared as well.
const std::string kSig270 = Hex("0f 44 45 44 55 52 20 52 50 54 20 56 32 2e 37 30");

// Sets the length to exactly n: zero bytes fill up a shorter string, and a longer one is cut.
std::string Pad(std::string s, size_t n) {
  s.resize(n, '\0');
  return s;
}

class RptFileTest : public ReportTest {};

TEST_F(RptFileTest, DecodesEveryHeaderAndColumnField) {
  Def d;
  d.title = "T;U";
  d.pageTop = "<27>E";
  d.afterTitle = "<12>";
  d.pageWidth = 132, d.leftMargin = 3, d.rightMargin = 4, d.topBlank = 5, d.bottomFree = 6;
  d.pageLength = 66, d.doubleSpacing = true, d.ffBefore = true, d.ffAfter = true;
  d.noPageNumbers = true, d.underline = '=';
  d.group = "GRP", d.groupHeading = "G", d.sub = "@KEY", d.subHeading = "S";
  d.summaryOnly = true, d.newPagePerGroup = true;
  Col c{0, "@WHAT", "H1;H2", "<1>", "<2>", 12, 3, true, true, 2, true};
  d.cols = {c};
  std::string img = Image(d);
  ReportHeader h;
  // The header follows the signature block directly, and the first column record follows the
  // header.
  DecodeHeader(reinterpret_cast<const uint8_t*>(img.data()) + kSignatureSize, h);
  EXPECT_EQ(h.Title, "T;U");
  EXPECT_EQ(h.PageTopCode, "<27>E");
  EXPECT_EQ(h.AfterTitleCode, "<12>");
  EXPECT_EQ(std::vector<int>({h.PageWidth, h.LeftMargin, h.RightMargin, h.TopBlankLines,
                              h.BottomFreeLines, h.PageLength, h.ColumnCount}),
            std::vector<int>({132, 3, 4, 5, 6, 66, 1}));
  EXPECT_TRUE(h.DoubleSpacing && h.FormFeedBefore && h.FormFeedAfter && h.NoPageNumbers);
  EXPECT_TRUE(h.SummaryOnly && h.NewPageForGroup);
  EXPECT_EQ(h.Underline, '=');
  EXPECT_EQ(h.GroupField + "|" + h.GroupHeading + "|" + h.SubGroupField + "|" + h.SubGroupHeading,
            "GRP|G|@KEY|S");
  ReportColumn rc;
  DecodeColumn(reinterpret_cast<const uint8_t*>(img.data()) + kSignatureSize + kHeaderSize, rc);
  EXPECT_EQ(rc.Kind, 0);
  EXPECT_EQ(rc.Name + "|" + rc.Heading + "|" + rc.BeforeCode + "|" + rc.AfterCode,
            "@WHAT|H1;H2|<1>|<2>");
  EXPECT_EQ(std::vector<int>({rc.Width, rc.Decimals, rc.BlanksAfter}),
            std::vector<int>({12, 3, 2}));
  EXPECT_TRUE(rc.Thousands && rc.BlankWhenZero && rc.Total);
}

// Each length byte claims 255 characters, more than its field holds, and the decoder must cap it
// at the field size. The offsets follow from the sizes: the name's length byte at 1 and its 10
// characters at 2 to 11 put the heading's length byte at 12.
TEST_F(RptFileTest, LengthBytesAboveTheFieldSizeAreBounded) {
  std::string col(kColumnSize, 'x');
  col[1] = char(0xFF);    // name, text 10
  col[12] = char(0xFF);   // heading, text 132
  col[226] = char(0xFF);  // after-column code, text 80
  ReportColumn c;
  DecodeColumn(reinterpret_cast<const uint8_t*>(col.data()), c);
  EXPECT_EQ(c.Name.size(), 10u);
  EXPECT_EQ(c.Heading.size(), 132u);
  EXPECT_EQ(c.AfterCode.size(), 80u);
}

TEST_F(RptFileTest, DamagedFilesAreRefusedWithTheirMessage) {
  Def two;
  two.cols = {Col{1, "NAME"}, Col{1, "QTY"}};
  std::string full = Image(two);
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t code;
    std::string msg;
  } cases[] = {
      {"wrong signature", Pad(kSig270, 114) + Pad("", 1848), 220, "R.RPT not a DEDUR report file."},
      {"signature length 16", Pad(Hex("10") + kSig280.substr(1), 114), 220,
       "R.RPT not a DEDUR report file."},
      {"empty file", "", 100, "Error reading report format file R.RPT. [ReportForm]"},
      {"ends in the signature", kSig280, 100,
       "Error reading report format file R.RPT. [ReportForm]"},
      {"ends in the header", Pad(kSig280, 114) + Pad("", 100), 100,
       "Error reading report format file R.RPT. [ReportForm]"},
      {"ends in the second column", full.substr(0, full.size() - 10), 100,
       "Error reading report format file R.RPT. [ReportForm]"},
      {"column count 200", Pad(kSig280, 114) + Pad(Pad("", 778) + Hex("c8"), 1848), 220,
       "Column count 200 above 128 in report format file R.RPT. [ReportForm]"},
  };
  MakeTable({{"A"}});
  // Taken once, before the first case. The file that ends in the second column fails after one
  // complete record, so comparing with this value shows that a partly loaded column list is given
  // back.
  uint32_t before = platform::MaxAvail();
  for (const Case& c : cases) {
    WriteAll("R.RPT", c.bytes);
    // Cleared for each case; neighbouring cases expect the same code, and one left over would pass
    // the check.
    kernel::Core.ErrorCode = 0;
    // Puts the table on record 1, so that the RecNo check below shows that a refused report leaves
    // the record position alone.
    db::GoTop();
    ReportForm("r to file out");
    EXPECT_EQ(ReportAborted, 1) << c.what;
    EXPECT_EQ(kernel::Core.ErrorCode, c.code) << c.what;
    EXPECT_EQ(kernel::Core.ErrorMsg, c.msg) << c.what;
    EXPECT_EQ(ReadAll("OUT.TXT"), "") << c.what;
    EXPECT_EQ(platform::MaxAvail(), before) << c.what << ": column records freed";
    EXPECT_EQ(db::RecNo(), 1) << c.what;
  }
}

// A name without an extension gets .RPT, as the message shows; one that brings its own, here .def,
// is opened as given.
TEST_F(RptFileTest, MissingFileAndExtensions) {
  MakeTable({{"A"}});
  ReportForm("nope to file out");
  EXPECT_EQ(ReportAborted, 1);
  EXPECT_EQ(kernel::Core.ErrorCode, 2);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Report form not found (NOPE.RPT). [ReportForm]");

  Def d;
  d.cols = {Col{1, "NAME", "", "", "", 3}};
  d.underline = ' ';
  WriteAll("R.DEF", Image(d));
  ReportForm("r.def to file out");
  EXPECT_EQ(ReportAborted, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(ReadAll("OUT.TXT"), "  A\r\n");
}

TEST_F(RptFileTest, ShortOfMemoryForAColumn) {
  Def two;
  two.cols = {Col{1, "NAME"}, Col{1, "QTY"}};
  WriteAll("R.RPT", Image(two));
  MakeTable({{"A"}});
  uint32_t before = platform::MaxAvail();
  uint32_t used = 600u * 1024u - before;
  // The budget becomes what is already in use plus exactly two column records. The load is still
  // refused, so a column needs more free memory than its own size: after the first record one
  // record's worth is left, and that is not enough.
  platform::SetMemoryBudget(used + 2 * kColumnSize);  // the second column does not fit
  ReportForm("r to file out");
  EXPECT_EQ(ReportAborted, 1);
  EXPECT_EQ(kernel::Core.ErrorCode, 217);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Insufficient Memory for Report Form (R.RPT).");
  // Both records' worth is free again, so the first column was released when the second failed.
  EXPECT_EQ(platform::MaxAvail(), 2u * kColumnSize);
  platform::SetMemoryBudget(600u * 1024u);
}

// Loading replaces the stored kind of a field column: GRP goes from 1 to 5 and QTY from 7 to 3.
// "Name" differs from the field in case and gets 255, while the column of kind 0 keeps its 0.
TEST_F(RptFileTest, ResolvesFieldColumnsByExactName) {
  Def d;
  d.cols = {Col{1, "GRP"}, Col{1, "Name"}, Col{0, "@X"}, Col{7, "QTY"}};
  WriteAll("R.RPT", Image(d));
  MakeTable({});
  report::Run = ReportRun{};
  ASSERT_TRUE(LoadReportForm("R"));
  std::vector<int> kinds;
  for (const ReportColumn& c : report::Run.Columns) kinds.push_back(c.Kind);
  EXPECT_EQ(kinds, std::vector<int>({5, 255, 0, 3}));
  // LoadReportForm is called here without ReportForm around it, so the test itself gives back the
  // bytes counted in ColumnBytes.
  platform::Release(report::Run.ColumnBytes);
}

}  // namespace
}  // namespace report::testing
