// Report runs end to end: layout, groups and totals, paging, hooks, memo
// columns, and the printer, screen and file destinations.
#include "report/report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "report/rpt_testutil.h"
#include "screen/video.h"

namespace report::testing {
namespace {

using V = std::vector<std::string>;
using platform::keys::Pause;

// The widths 10, 8 and 3 follow two characters kept for the deleted mark, with a blank after each
// column, so a heading line is 2+10+1+8+1+3+1 = 26 characters long. The screen row and file size
// tests further down depend on this layout.
Def Basic() {
  Def d;
  // The first number of a column is its kind: 1 takes the value from the named table field, 0 asks
  // the expression function. NAME gives no width and comes out 10 wide.
  d.cols = {Col{1, "NAME", "Name"}, Col{1, "AMT", "Amount", "", "", 8, 2},
            Col{1, "OK", "OK", "", "", 3}};
  d.cols[1].total = true;
  return d;
}

// Column headings start at the left of their column while numbers end at its right. "The quick
// brown fox" breaks at a blank to fit width 10 and goes on in a second line that shows no other
// column. The grand total is 12.50 + 1000.00 = 1012.50.
TEST_F(ReportTest, HeadingsDetailWrapAndGrandTotal) {
  MakeTable({{"The quick brown fox", 12.5, 0, true}, {"Bob", 1000, 0, false}});
  V lines = RunToFile(Basic());
  EXPECT_EQ(ReportAborted, 0);
  EXPECT_EQ(lines, (V{"  Name       Amount   OK  ", "  ---------- -------- --- ", "",
                      "  The quick     12.50  T", "  brown fox", "  Bob         1000.00  F", "",
                      "*** Total ***", "              1012.50    "}));
  // The report moves the table itself, so a caller that wants to print again must position it
  // first.
  EXPECT_TRUE(db::dEOF());
}

// With a blank underline and no column headings there is no column heading block, so the expected
// lines below hold nothing but group headings, details and totals.
Def Grouped() {
  Def d;
  d.underline = ' ';
  d.group = "GRP";
  d.groupHeading = "Group";
  d.cols = {Col{1, "NAME", "", "", "", 6}, Col{1, "QTY", "", "", "", 5}};
  d.cols[1].total = true;
  return d;
}

// The records must already lie in group order, since a break comes where the key changes from one
// record to the next. Group x gives 1+2 = 3, y gives 4, and the grand total is 7. The last group
// gets its subtotal before the grand total.
TEST_F(ReportTest, GroupSubtotalsAndTotal) {
  MakeTable({{"A", 0, 1, false, "x"}, {"B", 0, 2, false, "x"}, {"C", 0, 4, false, "y"}});
  EXPECT_EQ(RunToFile(Grouped()),
            (V{"", "** Group x  ", "  A          1", "  B          2", "** Subtotal **",
               "             3", "", "** Group y  ", "  C          4", "** Subtotal **",
               "             4", "", "*** Total ***", "             7"}));
}

// The change from A to B closes the sub-group (1+2 = 3) but not group x, whose subtotal 3+4 = 7
// waits until the end of the table.
TEST_F(ReportTest, SubGroupsSummaryOnly) {
  Def d = Grouped();
  d.sub = "NAME";
  d.subHeading = "Name";
  d.summaryOnly = true;
  MakeTable({{"A", 0, 1, false, "x"}, {"A", 0, 2, false, "x"}, {"B", 0, 4, false, "x"}});
  std::string A = "A" + std::string(19, ' '), B = "B" + std::string(19, ' ');
  EXPECT_EQ(RunToFile(d),
            (V{"", "** Group x  ", "", "* Name " + A, "* Sub-subtotal *", "             3", "",
               "* Name " + B, "* Sub-subtotal *", "             4", "** Subtotal **",
               "             7", "", "*** Total ***", "             7"}))
      << "no detail lines; keys keep the field's trailing blanks";
}

// The skip from the last record puts the table past its end. No group is opened, so there is no
// group heading, yet the subtotal and the grand total are still printed, both as 0.
TEST_F(ReportTest, StartedAtEndPrintsHeadingAndZeroTotals) {
  MakeTable({{"A", 0, 1, false, "x"}});
  db::GoBottom();
  db::SKIP(1);
  EXPECT_EQ(RunToFile(Grouped()),
            (V{"** Subtotal **", "             0", "", "*** Total ***", "             0"}));
}

// Neither a name missing from the table nor one in the form of an expression yields a group key.
// The run is not refused: it prints as if ungrouped, and the grand total 1+2 = 3 still appears.
TEST_F(ReportTest, GroupFieldNotInTableGivesNoBreaks) {
  for (std::string g : {"NOSUCH", "@EXPR"}) {
    Def d = Grouped();
    d.group = g;
    MakeTable({{"A", 0, 1, false, "x"}, {"B", 0, 2, false, "y"}});
    EXPECT_EQ(RunToFile(d),
              (V{"  A          1", "  B          2", "", "*** Total ***", "             3"}))
        << g;
    db::CloseDatabases();
  }
}

// The deleted mark stands in the two characters before the first column, on the record's first
// line but not on its continuation lines.
TEST_F(ReportTest, DeletedMarkAndColumnKinds) {
  Def d;
  d.underline = ' ';
  d.cols = {Col{1, "NAME", "", "", "", 5}, Col{1, "name"}, Col{1, "QTY", "", "", "", 3},
            Col{1, "OK", "", "", "", 3}, Col{1, "AMT", "", "", "", 6, 2}};
  d.cols[3].blankWhenZero = true;
  d.cols[4].blankWhenZero = true;
  MakeTable({{"ab cdefgh", 0, 12345, false, "", true}});
  // "name" differs in case from NAME: unresolved, shown as "?".
  // QTY 12345 is too wide for 3; zero AMT and false OK are blank.
  // "ab cdefgh" in width 5: "ab", then the word cut at the width.
  EXPECT_EQ(RunToFile(d), (V{"* ab    ?????????? ***", "  cdefg", "  h"}));
}

// Separators take room inside the column: -1,234.50 has 9 characters and gets 3 blanks in front to
// fill the width of 12. The total is -1234.50 + 1000.00 = -234.50.
TEST_F(ReportTest, NumbersThousandsAndBlankWhenZero) {
  Def d;
  d.underline = ' ';
  d.cols = {Col{1, "AMT", "", "", "", 12, 2}, Col{1, "QTY", "", "", "", 4}};
  d.cols[0].thousands = true;
  d.cols[0].total = true;
  d.cols[0].thousands = true;
  d.cols[1].blankWhenZero = true;
  d.cols[1].blanksAfter = 0;
  MakeTable({{"", -1234.5, 12345}, {"", 1000, 0}});
  // QTY 12345 is too wide: asterisks, blank-when-zero or not; QTY 0 is
  // blank.
  EXPECT_EQ(RunToFile(d), (V{"     -1,234.50 ****", "      1,000.00", "", "*** Total ***",
                             "       -234.50     "}));
}

// Without columns a record leaves nothing but its mark, and trailing blanks are cut: an empty line
// for A, a lone asterisk for the deleted B.
TEST_F(ReportTest, ColumnCountZeroPrintsEmptyLines) {
  Def d;
  MakeTable({{"A"}, {"B", 0, 0, false, "", true}});
  EXPECT_EQ(RunToFile(d), (V{"", "*"}));
}

// A semicolon splits a column heading into lines. The blank line below the block appears when
// there is heading text, not for an underline alone. The signature counts too: with V2.50 the
// underline character is ignored.
TEST_F(ReportTest, HeadingLinesAndUnderline) {
  struct Case {
    std::string heading;
    char underline;
    std::string signature;
    V expect;
  } cases[] = {
      {"Top;Bottom", '=', "DEDUR RPT V2.80", {"  Top    ", "  Bottom ", "  ====== ", "", "  x"}},
      {"", '=', "DEDUR RPT V2.80", {"  ====== ", "  x"}},
      {"One", '=', "DEDUR RPT V2.50", {"  One    ", "", "  x"}},
  };
  for (const Case &c : cases) {
    Def d;
    d.signature = c.signature;
    d.underline = c.underline;
    d.cols = {Col{1, "NAME", c.heading, "", "", 6}};
    MakeTable({{"x"}});
    EXPECT_EQ(RunToFile(d), c.expect) << c.heading << " " << c.signature;
    db::CloseDatabases();
  }
}

// The option HEADING comes before the definition's own title, and the empty part between the two
// semicolons still takes a line. The blanks agree with centering in the 18 columns right of the
// margin: A gets 8 + 2 = 10 in front, Title 6 + 2 = 8.
TEST_F(ReportTest, TitleHeadingOptionAndPageNumbers) {
  Def d;
  d.title = "Title";
  d.pageWidth = 20;
  d.leftMargin = 2;
  d.noPageNumbers = false;
  d.underline = ' ';
  d.cols = {Col{1, "NAME", "", "", "", 4}};
  MakeTable({{"x"}});
  V lines = RunToFile(d, "PAGE=5 heading=\"A;;B\"");
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "  Page No. 5");
  // This line is checked by its shape, not its text: a margin of 2, then 8 characters, a blank and
  // 8 more.
  EXPECT_EQ(lines[1].substr(0, 2), "  ");
  EXPECT_EQ(lines[1].size(), 2u + 8 + 1 + 8) << lines[1];
  EXPECT_EQ(V(lines.begin() + 2, lines.end()),
            (V{"", "          A", "           ", "          B", "        Title", "", "    x"}));
}

// One title line and two details fill a page of 3 lines. The form feed has no line end of its own,
// so it stands in front of the next page's first line. The title function runs before the page's
// first detail, with that record current, which is why page two is titled C.
TEST_F(ReportTest, PagingWithFormFeedsAndTitleHook) {
  Def d;
  d.pageLength = 3;
  d.underline = ' ';
  d.cols = {Col{1, "NAME", "", "", "", 3}};
  MakeTable({{"A"}, {"B"}, {"C"}, {"D"}});
  SetReportTitleFunc([] {
    return kernel::TrimRight(db::GetString(static_cast<uint8_t *>(db::FieldAddress(1)), 0, 20));
  });
  V lines = RunToFile(d);
  std::string c19(19, ' ');
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(V(lines.begin(), lines.begin() + 6),
            (V{c19 + "A", "  A", "  B", "\f" + c19 + "C", "  C", "  D"}));
}

TEST_F(ReportTest, HeadingLongerThanPageDoesNotLoop) {
  // A five-line title on a page of 2 lines, also with more lines kept free
  // than the page has.
  for (uint8_t bottomFree : {0, 5}) {
    Def d = Basic();
    d.pageLength = 2;
    d.bottomFree = bottomFree;
    d.title = "1;2;3;4;5";
    MakeTable({{"A"}, {"B"}});
    V lines = RunToFile(d);
    EXPECT_EQ(ReportAborted, 0);
    auto starts = [&](const std::string &p) {
      return std::count_if(lines.begin(), lines.end(),
                           [&](const std::string &l) { return l.rfind(p, 0) == 0; });
    };
    // Every line after the heading starts a page of its own, but the run ends.
    EXPECT_EQ(starts("  A "), 1);
    EXPECT_EQ(starts("  B "), 1);
    // Two form feeds at least show that pages do break, while the limit of 100 lines catches a
    // heading that keeps starting new pages.
    EXPECT_GE(starts("\f"), 2);
    EXPECT_LT(lines.size(), 100u);
    db::CloseDatabases();
  }
}

// A page of 50 lines leaves the group change as the sole reason for a new page. The title function
// must find the new group's record C, not B, which was the last one printed. The first group
// causes no extra page, so there are two calls.
TEST_F(ReportTest, NewPageForEachGroupTitleSeesGroupsFirstRecord) {
  Def d = Grouped();
  d.newPagePerGroup = true;
  d.pageLength = 50;
  MakeTable({{"A", 0, 1, false, "x"}, {"B", 0, 2, false, "x"}, {"C", 0, 4, false, "y"}});
  std::vector<std::string> seen;
  SetReportTitleFunc([&] {
    seen.push_back(db::GetString(static_cast<uint8_t *>(db::FieldAddress(1)), 0, 1));
    return std::string();
  });
  V lines = RunToFile(d);
  EXPECT_EQ(seen, (V{"A", "C"}));
  // The form feed is a line by itself here because the new page begins with the blank line before
  // the group heading.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\f"), lines.end());
}

// The first character of an expression column's name is not passed on: @WHAT is asked for as WHAT
// and XWHEN as WHEN. The returned text wraps like a field, "Units/Production" in width 6 giving
// three lines, and for a total column it is read as a number, so two records give 2+2 = 4.
TEST_F(ReportTest, ExpressionColumnsAndZeroBasedSwitch) {
  Def d;
  d.underline = ' ';
  d.cols = {Col{0, "@WHAT", "", "", "", 6}, Col{0, "XWHEN", "", "", "", 4}};
  d.cols[1].total = true;
  MakeTable({{"A"}, {"B"}});
  kernel::Core.ZeroBased = true;
  std::vector<std::string> asked;
  bool zeroSeen = false;
  SetReportExprFunc([&] {
    asked.push_back(ReportExprName + ":" + std::to_string(ReportExprWidth));
    zeroSeen = kernel::Core.ZeroBased;
    return std::string(ReportExprName == "WHAT" ? "Units/Production" : "2");
  });
  V lines = RunToFile(d);
  // The run may change ZeroBased for its own work, but the expression function and the caller must
  // both see the value set before the run.
  EXPECT_TRUE(kernel::Core.ZeroBased);
  EXPECT_TRUE(zeroSeen);
  EXPECT_EQ(lines[0], "  Units/ 2");
  EXPECT_EQ(lines[1], "  Produc");
  EXPECT_EQ(lines[2], "  tion");
  EXPECT_EQ(lines.back(), "            4");
  EXPECT_EQ(asked[0], "WHAT:6");
  EXPECT_EQ(asked[1], "WHEN:4");
}

TEST_F(ReportTest, MemoColumnLinesAndEmptyMemo) {
  std::vector<db::FieldDef> f(2);
  f[0] = {"NAME", 'C', 5, 0, 0};
  f[1] = {"NOTE", 'M', 10, 0, 0};
  db::CreateDbf(f, "M");
  db::Select(1);
  db::USE("M", nullptr, 0);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  // The memo file as the memo layer keeps it: memo 1 at block 1, memo 2 (a
  // single end mark, then padding) at block 2.
  std::string dbt(512, '\0');
  dbt[0] = 4;
  dbt += "one two three\r\nsecond\r\nthird\x1a\x1a";
  dbt.resize(1024, '\0');
  dbt += "x\x8d\nlast\x1a";
  dbt.resize(1536, '\0');
  WriteAll("M.DBT", dbt);
  MemoAttach attach("M.DBT");
  // The memo field holds a block number, each block being 512 bytes. Block 0 means no memo, and
  // block 99 would start at byte 50688, far beyond this file of 1536 bytes.
  for (auto [name, block] : {std::pair{"N1", 1}, {"N2", 0}, {"N3", 2}, {"N4", 99}}) {
    db::ClearRecord();
    Put(1, name);
    db::PutInt32(static_cast<uint8_t *>(db::FieldAddress(2)), 0, block);
    db::Append();
  }
  db::GoTop();
  Def d;
  d.underline = ' ';
  d.cols = {Col{1, "NAME", "", "", "", 5}, Col{1, "NOTE", "", "", "", 8}};
  // Memo text breaks at the width, as in "one two" and "three", and at the line ends stored in it.
  // The soft line end 8D 0A in memo 2 also starts a new line.
  EXPECT_EQ(RunToFile(d), (V{"  N1    one two", "        three", "        second", "        third",
                             "  N2", "  N3    x", "        last", "  N4"}))
      << "a block beyond the file's end is an empty memo";

  // Without the memo layer's file the run is refused.
  db::GoTop();
  db::CurrentWorkArea()->MemoFile = nullptr;
  ReportForm("r to file out");
  // The memo column is the reason for the refusal, so the definition left by the run above is used
  // again.
  EXPECT_EQ(ReportAborted, 1);
  EXPECT_EQ(kernel::Core.ErrorCode, 220);
  EXPECT_EQ(kernel::Core.ErrorMsg,
            "Report has memo fields, but memo unit MEMO not linked in. [ReportForm]");
}

// PRINTER=LPT2 is printer number 1, as the numbers count from 0. Control strings go to the file as
// well as to the printer, which lets the two outputs be compared whole. PRECODE comes first, then
// the definition's page-top code.
TEST_F(ReportTest, PrinterGetsWhatTheFileGets) {
  MakeTable({{"A", 1}, {"B", 2}});
  Def d = Basic();
  d.pageTop = "<27>E";
  WriteAll("R.RPT", Image(d));
  platform::SetTestPrinterStatus(1, 0x90);
  ReportForm("r to print printer=lpt2 to file out precode=\"<27>@\"");
  EXPECT_EQ(ReportAborted, 0);
  std::string printed = platform::TestPrinterOutput(1);
  EXPECT_EQ(printed, ReadAll("OUT.TXT"));
  // The literal is split because E is a hex digit: written together, the escape would be read as
  // one longer number.
  EXPECT_EQ(printed.substr(0, 4),
            "\x1b@\x1b"
            "E");
}

// FA_PRINT_UTF8: the report's text reaches the printer in UTF-8, its
// control strings as the bytes they are; the text file stays CP437.
TEST_F(ReportTest, PrinterInUtf8TakesControlStringsAsBytes) {
  // Byte 82 hex is 130, an e with acute accent in CP437. It is used twice on purpose: in the
  // record it must become C3 A9 for the printer, while in PRECODE it must stay one byte.
  MakeTable({{"Caf\x82", 1}});
  WriteAll("R.RPT", Image(Basic()));
  platform::SetTestPrinterStatus(0, 0x90);
  platform::SetEnvForTest("FA_PRINT_UTF8", "1");
  ReportForm("r to print to file out precode=\"<27><130>\"");
  platform::SetEnvForTest("FA_PRINT_UTF8", "");
  EXPECT_EQ(ReportAborted, 0);
  std::string printed = platform::TestPrinterOutput(0);
  EXPECT_EQ(printed.substr(0, 2), "\x1b\x82");
  EXPECT_NE(printed.find("Caf\xC3\xA9"), std::string::npos) << printed;
  EXPECT_NE(ReadAll("OUT.TXT").find("Caf\x82"), std::string::npos);
}

TEST_F(ReportTest, PrinterNotReadyShowsReasonAndEscCancels) {
  MakeTable({{"A", 1}});
  WriteAll("R.RPT", Image(Basic()));
  platform::SetTestPrinterStatus(0, 0x08);  // I/O error: not selected
  std::string row12, row13;
  // The waiting box is gone once the run is cancelled, so its rows have to be copied while the
  // prompt is up. The hook refers to local strings and is therefore removed right after the run.
  kernel::Core.IdleHook = [&] {
    row12 = platform::ScreenRowText(12);
    row13 = platform::ScreenRowText(13);
  };
  platform::HeadlessKeys({Pause, Pause, Pause, platform::keys::Esc});
  ReportForm("r to print");
  kernel::Core.IdleHook = nullptr;
  EXPECT_EQ(ReportAborted, 1);
  EXPECT_NE(row12.find("Printer NOT Selected"), std::string::npos) << row12;
  EXPECT_NE(row13.find("Wait for printer-ready or press <Esc> to cancel report"),
            std::string::npos);
  EXPECT_EQ(platform::ScreenRowText(13).find("Wait for"), std::string::npos) << "box removed";
}

// The heading takes rows 1 to 3, so record Rn stands on row 4+n and R18 on row 22. Row 23 stays
// empty when the pager stops, and Esc leaves the screen as it was at the prompt.
TEST_F(ReportTest, ScreenPagerStopsAtRow23AndEscCancels) {
  std::vector<Row> rows;
  for (int i = 0; i < 40; ++i) rows.push_back({"R" + std::to_string(i)});
  MakeTable(rows);
  Def d = Basic();
  WriteAll("R.RPT", Image(d));
  std::vector<uint16_t> script(60, Pause);
  script.push_back(platform::keys::Esc);
  platform::HeadlessKeys(script);
  ReportForm("r");
  EXPECT_EQ(ReportAborted, 1);
  EXPECT_EQ(platform::ScreenText(25, 1, 40), "Press any key for more or ESC to Quit...");
  EXPECT_EQ(platform::ScreenText(1, 1, 6), "  Name");
  EXPECT_EQ(platform::ScreenText(22, 1, 5), "  R18");
  EXPECT_EQ(platform::ScreenText(23, 1, 5), "     ");
}

// A page of 20 lines has 20-6 = 14 details, R0 to R13, so page 2 starts with R14 and page 3 with
// R28. With 21 lines there are 15, giving R15 and R30.
TEST_F(ReportTest, ScreenPagerStartsTheCutPageHeadingWholeOnTheNewScreen) {
  // Pages of 20 or 21 lines with page numbers (a heading of 6 lines): the
  // heading of the next page begins on row 21 or 22, so the pause for a full
  // screen (row 23) comes inside it. That page's heading starts the next
  // screen whole, and no page is skipped.
  struct Case {
    int pageLength, screens;
    const char *top, *firstDetail;
  } cases[] = {
      {20, 2, "Page No. 2", "  R14"},
      {20, 3, "Page No. 3", "  R28"},
      {21, 2, "Page No. 2", "  R15"},
      {21, 3, "Page No. 3", "  R30"},
  };
  std::vector<Row> rows;
  for (int i = 0; i < 90; ++i) rows.push_back({"R" + std::to_string(i)});
  MakeTable(rows);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.pageLength) + " " + std::to_string(c.screens));
    Def d = Basic();
    d.pageLength = uint8_t(c.pageLength);
    d.noPageNumbers = false;
    WriteAll("R.RPT", Image(d));
    std::vector<uint16_t> script;
    // The key x answers the prompt of each screen before the one wanted, and Esc then stops there
    // so that it can be examined.
    for (int s = 1; s < c.screens; ++s) {
      script.insert(script.end(), 200, Pause);
      script.push_back(platform::keys::Char('x'));
    }
    script.insert(script.end(), 200, Pause);
    script.push_back(platform::keys::Esc);
    platform::HeadlessKeys(script);
    // The cancelled run of the case before left the table where it stopped, so it has to go back
    // to the top.
    db::GoTop();
    ReportForm("r");
    EXPECT_EQ(ReportAborted, 1);
    std::string dump = platform::ScreenDump();
    EXPECT_EQ(platform::ScreenText(1, 1, 10), c.top) << dump;
    EXPECT_EQ(platform::ScreenText(4, 1, 6), "  Name") << dump;
    EXPECT_EQ(platform::ScreenText(5, 1, 4), "  --") << dump;
    EXPECT_EQ(platform::ScreenText(7, 1, 5), c.firstDetail) << dump;
    EXPECT_EQ(platform::ScreenText(25, 1, 40), "Press any key for more or ESC to Quit...");
  }
}

// The closing prompt is not a page prompt: the report is already complete, and a key other than
// Esc ends it with ReportAborted 0.
TEST_F(ReportTest, ScreenReportEndsWithPrompt) {
  MakeTable({{"A", 1}});
  WriteAll("R.RPT", Image(Basic()));
  platform::HeadlessKeys({Pause, Pause, Pause, Pause, Pause, Pause, Pause, Pause, Pause, Pause,
                          platform::keys::Char('x')});
  ReportForm("r to screen");
  EXPECT_EQ(ReportAborted, 0);
  EXPECT_EQ(platform::ScreenText(25, 1, 43), "End of Report. Press any key to continue...");
  EXPECT_EQ(platform::ScreenText(4, 1, 3), "  A");
}

// A key typed ahead is noticed before the first line is written. The run then pauses on the bottom
// row, and Esc cancels it with the output file already created but empty.
TEST_F(ReportTest, PauseKeyThenEscCancels) {
  MakeTable({{"A", 1}});
  WriteAll("R.RPT", Image(Basic()));
  platform::HeadlessKeys({platform::keys::Char('p'), Pause, platform::keys::Esc});
  ReportForm("r to file out");
  EXPECT_EQ(ReportAborted, 1);
  EXPECT_EQ(platform::ScreenRowText(25), std::string(80, ' ')) << "bottom row restored";
  EXPECT_EQ(ReadAll("OUT.TXT"), "") << "nothing written before the pause";
}

// In a child: files may grow to 40 bytes only, so the second line fails.
void FullDiskChild() {
  // Without this the signal for exceeding the file size limit would end the process. Ignored, it
  // lets the write fail with an error that the report can handle.
  signal(SIGXFSZ, SIG_IGN);
  // A heading line is 26 characters plus CR and LF, 28 bytes. The second would bring the file to
  // 56, over the limit of 40.
  rlimit lim{40, 40};
  setrlimit(RLIMIT_FSIZE, &lim);
  std::string row13;
  kernel::Core.IdleHook = [&] { row13 = platform::ScreenRowText(13); };
  platform::HeadlessKeys({Pause, Pause, Pause, platform::keys::Char('x')});
  // Running out of scripted keys gets exit code 3, which tells a run stuck at a prompt from a
  // failed check, code 1.
  try {
    ReportForm("r to file out");
  } catch (const platform::ScriptDry &d) {
    fprintf(stderr, "DRY %s\n", d.dump.c_str());
    _exit(3);
  }
  bool shown = row13.find("Disk is full") != std::string::npos;
  _exit(ReportAborted == 1 && kernel::Core.ErrorCode == 101 && shown ? 0 : 1);
}

TEST_F(ReportTest, FullDiskCancelsWithMessage) {
  MakeTable({{"A", 1}, {"B", 2}});
  WriteAll("R.RPT", Image(Basic()));
  // The lowered limit cannot be relied on to be raised again, so the run happens in a child
  // process. The table and the definition are written before it starts and are not affected.
  EXPECT_EXIT(FullDiskChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ReportTest, AppendKeepsEarlierOutput) {
  MakeTable({{"A", 1}});
  Def d;
  d.cols = {Col{1, "NAME", "", "", "", 3}};
  d.underline = ' ';
  WriteAll("R.RPT", Image(d));
  ReportForm("r to file out");
  // The first run left the table at its end, and without this the second would find no records to
  // append.
  db::GoTop();
  ReportForm("r to file out append");
  EXPECT_EQ(ReportAborted, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(ReadAll("OUT.TXT"), "  A\r\n  A\r\n");
}

// The halt travels through ReportForm as an exception, so the cleanup has to work on that path
// too: the file handle is given up and ZeroBased is put back although the call never returns.
TEST_F(ReportTest, HaltPassesThroughAndCleansUp) {
  MakeTable({{"A", 1}});
  kernel::Core.HaltOnError = true;
  kernel::Core.ZeroBased = true;
  kernel::Core.UserErrorHandler = nullptr;
  bool halted = false;
  try {
    ReportForm("missing to file out");
  } catch (const platform::HaltSignal &h) {
    halted = true;
    EXPECT_EQ(h.code, 2);
  }
  EXPECT_TRUE(halted);
  EXPECT_TRUE(kernel::Core.ZeroBased);
  EXPECT_EQ(report::Run.OutputFile, platform::kNoFile);
  kernel::Core.ZeroBased = false;
}

}  // namespace
}  // namespace report::testing

namespace report::testing {
namespace {

// A blank date prints its two slashes unless the column is blank when zero. Both columns show the
// same field, so the second line proves the difference side by side.
TEST_F(ReportTest, DateColumnsWholeAndBlank) {
  kernel::Core.Century = true;
  std::vector<db::FieldDef> f(1);
  f[0] = {"DT", 'D', 8, 0, 0};
  db::CreateDbf(f, "D");
  db::Select(1);
  db::USE("D", nullptr, 0);
  for (std::string date : {"12/31/2026", ""}) {
    db::ClearRecord();
    if (!date.empty()) db::PutString(static_cast<uint8_t *>(db::FieldAddress(1)), 0, date, 10);
    db::Append();
  }
  db::GoTop();
  Def d;
  d.underline = ' ';
  d.cols = {Col{1, "DT", "", "", "", 10}, Col{1, "DT", "", "", "", 10}};
  d.cols[1].blankWhenZero = true;
  d.cols[1].blanksAfter = 0;
  V lines = RunToFile(d);
  // This comes before the check on the number of lines, which leaves the test at once when it
  // fails and would keep Century on for later tests.
  kernel::Core.Century = false;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "  12/31/2026 12/31/2026") << "four-digit years are not cut";
  EXPECT_EQ(lines[1], "    /  /") << "the blank date with blank-when-zero shows blanks";
}

}  // namespace
}  // namespace report::testing

namespace report::testing {
namespace {

// Text sent to two destinations must count as one line, or the pages would break early. Three
// heading lines and five details fill the page of 8, so F starts page two. The run to the file
// alone supplies the text to compare with.
TEST_F(ReportTest, ScreenAndFileCountLinesOnce) {
  Def d = Basic();
  d.pageLength = 8;
  d.pageTop = "<10><10><10>";  // control strings never count as lines
  MakeTable({{"A"}, {"B"}, {"C"}, {"D"}, {"E"}, {"F"}});
  std::string fileOnly;
  {
    RunToFile(d);
    fileOnly = ReadAll("OUT.TXT");
  }
  // Without a page break in the first run, equal files would prove nothing about line counting.
  ASSERT_NE(fileOnly.find('\f'), std::string::npos);
  db::GoTop();
  std::vector<uint16_t> script(30, platform::keys::Pause);
  script.push_back(platform::keys::Char('x'));
  platform::HeadlessKeys(script);
  ReportForm("r to screen to file out");
  EXPECT_EQ(ReportAborted, 0);
  EXPECT_EQ(ReadAll("OUT.TXT"), fileOnly);
  // The form feed belongs in the file and must not show up as a character on the screen.
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(platform::ScreenRowText(row).find('\f'), std::string::npos) << row;
}

}  // namespace
}  // namespace report::testing
