// Report options and control strings.
#include <gtest/gtest.h>

#include "report/rpt_testutil.h"

namespace report::testing {
namespace {

// Feeds option strings to ParseReportOptions or to a whole ReportForm run and checks what they
// leave in the global Run, the error state, the disk and the text screen. Accepted options are
// read straight from Run after parsing, while refused options and the status message go through
// ReportForm. Control string translation uses no run state, so it is tested without the fixture.
class OptionsTest : public ReportTest {};

TEST_F(OptionsTest, OptionWords) {
  struct Case {
    std::string options, name;
    bool printer, screen, file;
    std::string fileName;
    // printerNo counts from 0: LPT2 gives 2 - 1 = 1, while LPT7 gives 6, outside 0..3, and falls
    // back to 0.
    int printerNo, page;
    std::string message, heading;
    bool append;
  } cases[] = {
      {"master to print", "MASTER", true, false, false, "", 0, 1, "", "", false},
      {"Master", "MASTER", false, true, false, "", 0, 1, "", "", false},
      {"r to screen to file out", "R", false, true, true, "OUT.TXT", 0, 1, "", "", false},
      {"r to file out.lst append", "R", false, false, true, "OUT.LST", 0, 1, "", "", true},
      {"r message=\"Keep Case\" heading = \"a;b\" to print", "R", true, false, false, "", 0, 1,
       "Keep Case", "a;b", false},
      {"r printer=lpt2 to print", "R", true, false, false, "", 1, 1, "", "", false},
      {"r printer=LPT7 to print", "R", true, false, false, "", 0, 1, "", "", false},
      {"r printer=prn to print", "R", true, false, false, "", 0, 1, "", "", false},
      {"r  page = 5   to   print", "R", true, false, false, "", 0, 5, "", "", false},
      {"r page=0", "R", false, true, false, "", 0, 1, "", "", false},
  };
  for (const Case& c : cases) {
    // Parsing sets the destination and append flags but never clears them, so without a fresh Run
    // one row's choices would leak into the next.
    report::Run = ReportRun{};
    std::string o = c.options;
    ParseReportOptions(o);
    const ReportRun& r = report::Run;
    // On return the option string has been replaced by the upper-cased report name.
    EXPECT_EQ(o, c.name) << c.options;
    EXPECT_EQ(std::vector<bool>({r.ToPrinter, r.ToScreen, r.ToFile}),
              std::vector<bool>({c.printer, c.screen, c.file}))
        << c.options;
    EXPECT_EQ(r.OutputFileName, c.fileName) << c.options;
    EXPECT_EQ(r.Printer, c.printerNo) << c.options;
    EXPECT_EQ(r.PageNumber, c.page) << c.options;
    EXPECT_EQ(r.StatusMessage, c.message) << c.options;
    EXPECT_EQ(r.HeadingOption, c.heading) << c.options;
    EXPECT_EQ(r.Append, c.append) << c.options;
    // Parsing ends by opening the output; close it while Run still holds the handle.
    ReportOutputClose();
  }
}

TEST_F(OptionsTest, BadOptionsAreRefused) {
  MakeTable({{"A"}});
  struct Case {
    std::string options, msg;
  } cases[] = {
      {"   ", "RPT file not specified. (ReportForm)"},
      {"r to file no/such/dir/x", "NO/SUCH/DIR/X.TXT not a valid DOS filename (ReportForm)"},
      {"r to file", " not a valid DOS filename (ReportForm)"},
      // the report must not overwrite the files it reads
      {"r to file t.dbf", "File: T.DBF is already in use. [ReportForm]"},
      {"r to file r.rpt", "File: R.RPT is already in use. [ReportForm]"},
  };
  // The in-use check compares file identities, so R.RPT must exist for the last row to be refused.
  WriteAll("R.RPT", Image(Def{}));
  std::string table = ReadAll("T.DBF"), definition = ReadAll("R.RPT");
  for (const Case& c : cases) {
    kernel::Core.ErrorCode = 0;
    ReportForm(c.options);
    EXPECT_EQ(ReportAborted, 1) << c.options;
    EXPECT_EQ(kernel::Core.ErrorMsg, c.msg) << c.options;
  }
  // Refusal has to come before the output is opened, since creating the file would empty it.
  EXPECT_EQ(ReadAll("T.DBF"), table);
  EXPECT_EQ(ReadAll("R.RPT"), definition);
}

TEST_F(OptionsTest, NoTableIsAnError) {
  ReportForm("r to file out");
  EXPECT_EQ(ReportAborted, 1);
  EXPECT_NE(kernel::Core.ErrorCode, 0);
}

TEST_F(OptionsTest, StatusMessageShownAndErased) {
  MakeTable({{"A"}});
  Def d;
  d.cols = {Col{1, "NAME", "", "", "", 3}};
  WriteAll("R.RPT", Image(d));
  platform::GotoXY(5, 3);
  std::string seen;
  uint8_t attr = 0;
  // The title hook runs in mid-report, so it can sample the screen while the message is still up.
  SetReportTitleFunc([&] {
    seen = platform::ScreenText(3, 5, 8);
    attr = platform::ScreenAttr(3, 5);
    return std::string();
  });
  ReportForm("r to file out message=\"Printing\" blink");
  EXPECT_EQ(seen, "Printing");
  EXPECT_EQ(attr, 0xB1);
  EXPECT_EQ(platform::ScreenText(3, 5, 8), "        ");
  EXPECT_EQ(platform::ScreenAttr(3, 5), 0x07);
}

// In "<>>x" the first character after "<" is always taken as code text, so the second ">" closes
// it and the value is 0.
TEST(ControlCodes, Translate) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"<27>E<12>", std::string("\x1b"
                                "E\x0c")},
      {"AB<27", "AB"},
      {"plain  ", "plain"},
      {"<300>", ","},  // low 8 bits of 300
      {"<>>x", std::string(1, '\0') + "x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TranslateControlCodes(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace report::testing
