// The report writer's run state and routines, shared by its files and tests.
// Nothing here is for the programs: they use report.h.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "report/report.h"

namespace report {

// ---- the definition file (rptfile.cpp has the layout) ---------------------
constexpr int kSignatureSize = 114;
constexpr int kHeaderSize = 1848;
constexpr int kColumnSize = 393;
constexpr int kMaxColumns = 128;
constexpr uint8_t kUnresolvedColumn = 255;

struct ReportHeader {
  std::string Title, PageTopCode, AfterTitleCode;
  uint8_t PageWidth = 0, LeftMargin = 0, RightMargin = 0;
  uint8_t TopBlankLines = 0, BottomFreeLines = 0, PageLength = 0;
  bool DoubleSpacing = false, FormFeedBefore = false, FormFeedAfter = false;
  bool NoPageNumbers = false;
  uint8_t ColumnCount = 0;
  char Underline = ' ';
  std::string GroupField, GroupHeading;
  bool SummaryOnly = false, NewPageForGroup = false;
  std::string SubGroupField, SubGroupHeading;
  std::array<uint32_t, kMaxColumns> Slots{};  // read, never used
};

struct ReportColumn {
  uint8_t Kind = 0;  // 0 expression; after loading 1..128 field number, 255 unresolved
  std::string Name, Heading, BeforeCode, AfterCode;
  uint8_t Width = 0, Decimals = 0;
  bool Thousands = false, BlankWhenZero = false;
  uint8_t BlanksAfter = 0;
  bool Total = false;
};

// Decoders of the fixed blocks; each reads exactly its block size.
std::string DecodeSignature(const uint8_t *block);
void DecodeHeader(const uint8_t *block, ReportHeader &h);
void DecodeColumn(const uint8_t *block, ReportColumn &c);

// Reads the definition into Run.Header and Run.Columns.
bool LoadReportForm(const std::string &name);

// ---- run state ------------------------------------------------------------
struct ReportRun {
  // options and output (output.cpp)
  std::string ReportName, StatusMessage, HeadingOption, PreCode, PostCode;
  bool Blink = false;
  int MessageCol = 1, MessageRow = 1;
  bool ToPrinter = false, ToScreen = false, ToFile = false;
  std::string OutputFileName;
  bool Append = false;
  uint16_t Printer = 0;  // BIOS printer number 0..3
  uint16_t PageNumber = 1, Copies = 1;
  uint8_t ScreenRows = 25;
  int LineNumber = 1, LastLine = 0;
  bool NoPaging = false;
  bool SendingCodes = false;
  uint16_t PrinterWait = 0;
  uint8_t LastPrinterStatus = 16;
  // The run is one print job, ended by ReportForm after the run.
  bool PrinterJob = false;
  int OutputFile = -1;  // platform file handle
  bool OutputOpen = false;
  bool InHeading = false;  // page breaks wait while a heading is printed
  // The screen pager cleared the screen inside a page heading that did not
  // start at the top of the screen: the rest of it is not printed, and the
  // same page's heading starts again whole at the top of the new screen.
  bool HeadingAtTop = false, HeadingCut = false;
  bool MessageShown = false;
  // definition
  ReportHeader Header;
  std::vector<ReportColumn> Columns;
  uint32_t ColumnBytes = 0;  // counted against the heap budget
  // totals (index = column number - 1)
  bool HaveTotals = false, HaveGroupTotals = false, HaveSubTotals = false;
  std::array<double, kMaxColumns> Grand{}, Group{}, Sub{};
  uint32_t TotalsBytes = 0;
  // memo columns (index = field number)
  bool MemoColumns = false;
  std::array<bool, 129> MemoField{};
  std::array<int64_t, 129> MemoPos{};
  std::array<std::string, 129> MemoLine;
  uint32_t MemoBytes = 0;
  // per column (index = column number - 1)
  std::array<uint16_t, kMaxColumns> NextPos{};
  // the translated control strings and expression names, made once a run
  std::vector<std::string> BeforeCodes, AfterCodes, ExprNames;
  std::array<bool, kMaxColumns> ContFlag{};
  bool ContPending = false;
  // groups
  uint8_t GroupFieldNo = 0, SubGroupFieldNo = 0;
  std::string GroupKey, SubGroupKey;
  std::string LeftMargin;
  bool SavedZeroBased = false;
  bool BeforeCurrentRecord = false;  // page breaks of group breaks
};
extern ReportRun Run;

// Cancels the run from any depth: ReportForm continues in its cancel path.
struct ReportCancel {};
[[noreturn]] void AbortReport();

// ---- options and output channel (output.cpp) -------------------------------
void ParseReportOptions(std::string &options);
std::string ExtractOptionValue(std::string &options, const std::string &key);
void ReportOutputOpen();
void ReportOutputClose();
// One write statement on ReportOutput, delivered at its end.
void OutText(const std::string &text);
void OutLine(const std::string &text = "");
// Control strings: written while "sending control codes".
void OutCodes(const std::string &text);
void CheckReportPause();
uint8_t PrinterStatus(uint16_t printer);
// Waits while the printer wait is set, until poll (PrinterStatus by
// default) answers ready or Esc cancels the report.
void ReportPrinterWait(uint8_t (*poll)(uint16_t) = PrinterStatus);
// Sends what the print job holds, waiting for the printer as a write does.
void FlushPrinterJob();
void ReportWriteError(int code);
void CenterOnScreen(const std::string &text);
void ShowStatusMessage();
void EraseStatusMessage();

// ---- engine (engine.cpp) ---------------------------------------------------
void PrintPageHeading();
void NewReportPage();
void PrintSubtotal();
void PrintSubSubtotal();
void PrintGrandTotal();
std::string CenterInPage(const std::string &text);
std::string HeadingPart(const std::string &heading, int width, int n);
std::string PadToWidth(const std::string &text, int width);
std::string ReportMemoFileName();
bool CallReportBreakFunc();
std::string CallReportLineFunc();
std::string CallReportExprFunc(const std::string &name, uint8_t width);

// ---- detail lines (detail.cpp) ---------------------------------------------
// Translates the columns' control strings and takes their expression names
// once for the run (after the definition is loaded).
void PrepareColumns();
std::string PrintDetailLine();
std::string PrintContinuationLines();
std::string WrapColumnText(const std::string &text, int start, int width, uint16_t &next);
std::string MemoColumnText(uint8_t field, uint16_t keep);
bool MemoAtEnd(uint8_t field);
void ReadMemoLine(uint8_t field);
std::string GroupFieldKey();
std::string SubGroupFieldKey();

}  // namespace report
