// The report engine: ReportForm's run (set-up, record loop, group breaks,
// page headings, totals blocks, end of report) and its cancel path.
//
// A run is cancelled from any depth by AbortReport, which throws
// ReportCancel; only ReportForm catches it. A halt (platform::HaltSignal,
// e.g. from SignalError with HaltOnError on) passes through untouched; the
// run's clean-up guard still closes the output file and puts the zero-based
// switch back on the way out.
#include <algorithm>

#include "db/table.h"
#include "editor/memo.h"
#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "report/report_internal.h"
#include "screen/helpers.h"
#include "screen/printjob.h"
#include "screen/prompts.h"
#include "screen/video.h"

namespace report {

// Prints a columnar report from the current table: the options are parsed, the form is loaded,
// then each record passes through the group breaks and the detail line before the closing totals.
// The state of a run is kept in the global Run, which ReportForm resets first and ReleaseRun
// partly clears at the end. OutText, OutLine and OutCodes deliver the text and count its lines,
// and a full page makes them call NewReportPage, so page number, line number and heading flags can
// change under a print call. Columns must be prepared before the first heading, and the totals set
// up before the record loop.
ReportHookTable ReportHooks;
std::string ReportExprName;
uint8_t ReportExprWidth = 0;
uint16_t ReportAborted = 0;
ReportRun Run;

void SetReportTitleFunc(ReportTextFunc f) { ReportHooks.ReportTitleFunc = std::move(f); }
void SetReportExprFunc(ReportTextFunc f) { ReportHooks.ReportExprFunc = std::move(f); }

void AbortReport() { throw ReportCancel{}; }

namespace {

// Amounts charged to platform::Allocate, 768 bytes for each set of totals. No pointer is kept: the
// totals themselves sit in arrays inside Run, and ReleaseRun gives back the summed amounts.
constexpr uint32_t kTotalsBytes = 128 * 6;
constexpr uint32_t kMemoLineBytes = 256;

// A negative count gives an empty string, which callers rely on: a left margin of 0 asks for -1
// spaces.
std::string Spaces(int n) { return std::string(size_t(std::max(n, 0)), ' '); }

bool AnyTotals() {
  for (const ReportColumn &c : Run.Columns)
    if (c.Total) return true;
  return false;
}

// Centred lines of a ";"-separated text.
void PrintCentredLines(const std::string &textIn) {
  std::string text = kernel::TrimRight(textIn);
  // The added ";" lets the loop treat the last part like the others, so "A;B" prints two lines.
  // Blank text becomes a lone ";" and prints nothing, while an empty part in the middle, as in
  // "A;;B", prints a blank line.
  if (text.empty() || text.back() != ';') text += ';';
  while (text.find(';') != std::string::npos && text != ";") {
    size_t p = text.find(';');
    OutLine(Run.LeftMargin + CenterInPage(text.substr(0, p)));
    text.erase(0, p + 1);
  }
}

std::string TotalText(const ReportColumn &c, double value) {
  std::string t = screen::RealToStr(value, c.Width, c.Decimals);
  // Separators go in after formatting, so the text is justified to the column width again to keep
  // the columns in line.
  if (c.Thousands) t = RightJustify(InsertThousands(t), c.Width);
  return t;
}

// Columns without a total print blanks of their full width, so that later totals stay under their
// own columns. Only the grand total asks for the column control codes.
void PrintTotalsLine(const std::array<double, kMaxColumns> &totals, bool codes) {
  std::string line = Run.LeftMargin + "  ";
  size_t n = Run.Columns.size();
  for (size_t i = 0; i < n; ++i) {
    const ReportColumn &c = Run.Columns[i];
    if (codes) line += TranslateControlCodes(c.BeforeCode);
    line += c.Total ? TotalText(c, totals[i]) : Spaces(c.Width);
    if (i + 1 < n) line += Spaces(c.BlanksAfter);
    if (codes) line += TranslateControlCodes(c.AfterCode);
  }
  OutLine(line);
}

void PrintGroupSubtotal(const char *label, std::array<double, kMaxColumns> &totals) {
  if (!Run.HaveTotals) return;
  if (!Run.NoPaging && int(Run.Header.PageLength) - Run.LineNumber < 1) NewReportPage();
  OutLine(Spaces(Run.Header.LeftMargin - 1) + label);
  PrintTotalsLine(totals, false);
  // The next group must start from zero.
  totals.fill(0);
}

// Frees what the run allocated and puts the settings back (both paths).
void ReleaseRun() {
  ReportOutputClose();
  platform::Release(Run.TotalsBytes + Run.MemoBytes + Run.ColumnBytes);
  // With the counts at zero, a second call would give nothing back twice.
  Run.TotalsBytes = Run.MemoBytes = Run.ColumnBytes = 0;
  Run.Columns.clear();
  kernel::Core.ZeroBased = Run.SavedZeroBased;
}

// Resolves a group field to the number of the last table field of that name.
uint8_t GroupFieldNumber(const std::string &groupField) {
  std::string name = kernel::TrimRight(groupField);
  uint8_t found = 0;
  if (name.empty()) return 0;
  // The j != 0 test ends the loop when a table has 255 fields, where the 8-bit counter wraps to 0.
  // A name that matches no field returns 0, which the callers take as "no group".
  for (uint8_t j = 1; j <= db::FieldCount() && j != 0; ++j)
    if (db::Field(j) == name) found = j;
  return found;
}

void AllocateTotals(bool &flag) {
  if (platform::MaxAvail() <= kTotalsBytes || !platform::Allocate(kTotalsBytes)) AbortReport();
  // Counted only once the allocation has succeeded, so the clean-up returns exactly what was
  // taken.
  Run.TotalsBytes += kTotalsBytes;
  flag = true;
}

// An empty stored key means that no group is open yet, so the first record prints headings but no
// subtotals. On a change the inner subtotal comes first, then the outer one, then the new
// headings.
void GroupBreaks() {
  bool hasGroup = Run.GroupFieldNo != 0, hasSub = Run.SubGroupFieldNo != 0;
  std::string key = hasGroup ? GroupFieldKey() : std::string();
  std::string subKey = hasSub ? SubGroupFieldKey() : std::string();
  // Handles a sub-group change inside an unchanged group. If the group changes too, the next block
  // prints the sub-subtotal; doing it here as well would print it twice, the second time with
  // zeros.
  if (hasSub && subKey != Run.SubGroupKey && !Run.SubGroupKey.empty() &&
      (!hasGroup || key == Run.GroupKey))
    PrintSubSubtotal();
  if (hasGroup && key != Run.GroupKey) {
    if (hasSub && !Run.SubGroupKey.empty()) PrintSubSubtotal();
    if (!Run.GroupKey.empty()) PrintSubtotal();
    if (Run.Header.NewPageForGroup && !Run.GroupKey.empty()) NewReportPage();
    Run.GroupKey = key;
    // Forces a new sub-group heading under the new group even if the value stays the same: going
    // from A/x to B/x prints "* ... x" again.
    Run.SubGroupKey.clear();
    OutLine();
    OutLine(Spaces(Run.Header.LeftMargin - 1) + "** " + kernel::TrimRight(Run.Header.GroupHeading) +
            " " + key);
    if (Run.Header.DoubleSpacing) OutLine();
  }
  if (hasSub && subKey != Run.SubGroupKey) {
    Run.SubGroupKey = subKey;
    OutLine();
    OutLine(Spaces(Run.Header.LeftMargin - 1) + "* " +
            kernel::TrimRight(Run.Header.SubGroupHeading) + " " + subKey);
    if (Run.Header.DoubleSpacing) OutLine();
  }
}

// A table layer failure during the run (a damaged record, a read error)
// must not end in a report that claims to be complete.
void CheckTableError() {
  if (kernel::Core.ErrorCode != 0) AbortReport();
}

void RecordLoop() {
  Run.GroupKey.clear();
  Run.SubGroupKey.clear();
  while (!db::dEOF()) {
    // Tells the page heading that this record is not printed yet, so a page started by a group
    // break shows its title for this record and not the next.
    Run.BeforeCurrentRecord = true;
    GroupBreaks();
    if (Run.MemoColumns) {
      for (int f = 1; f <= 128; ++f) {
        if (!Run.MemoField[size_t(f)]) continue;
        const void *p = db::FieldAddress(uint8_t(f));
        // The field holds a block number, turned here into a byte position in the memo file. The
        // product is taken in 64 bits so that a high block number does not overflow; a field
        // without an address gives position 0.
        int32_t block = p ? db::GetInt32(static_cast<const uint8_t *>(p), 0) : 0;
        Run.MemoPos[size_t(f)] = int64_t(block) * editor::kMemoBlockSize;
      }
    }
    // Built for summary reports too, where the text is dropped, and before the break hook can
    // start a page.
    std::string line = PrintDetailLine();
    if (!Run.Header.SummaryOnly) {
      if (CallReportBreakFunc()) NewReportPage();
      Run.BeforeCurrentRecord = false;
      std::string extra = CallReportLineFunc();
      if (!extra.empty()) OutLine(extra);
      OutLine(line);
      while (Run.ContPending) OutLine(PrintContinuationLines());
      if (Run.Header.DoubleSpacing) OutLine();
    }
    Run.BeforeCurrentRecord = false;
    // Cleared just before the move, so that CheckTableError sees only errors from SKIP and not one
    // left by a hook or by building the line.
    kernel::Core.ErrorCode = 0;
    db::SKIP(1);
    CheckTableError();
  }
}

void Run_() {
  std::string options = Run.ReportName;  // the copy of the options
  // Replaces the option text with the bare report name, which LoadReportForm then receives. It
  // also opens the output, so the cancel path may already have a file to close.
  ParseReportOptions(options);
  if (!LoadReportForm(options)) AbortReport();
  PrepareColumns();

  // Memo columns need the table's open memo file.
  for (const ReportColumn &c : Run.Columns) {
    // Kind is used as a table field number, so the two values that name no field are ruled out
    // before FieldType is asked.
    if (c.Kind == 0 || c.Kind == kUnresolvedColumn || db::FieldType(c.Kind) != 'M') continue;
    // Several columns on one memo field share a single line buffer charge.
    if (Run.MemoField[c.Kind]) continue;
    if (platform::MaxAvail() < kMemoLineBytes || !platform::Allocate(kMemoLineBytes)) {
      kernel::SignalError(217, "Cannot print memos " + ReportMemoFileName() + " [ReportForm]");
      // SignalError can return when errors do not halt, so the run is cancelled explicitly.
      AbortReport();
    }
    Run.MemoBytes += kMemoLineBytes;
    Run.MemoField[c.Kind] = true;
    Run.MemoColumns = true;
  }
  if (Run.MemoColumns && db::CurrentWorkArea()->MemoFile == nullptr) {
    kernel::SignalError(220,
                        "Report has memo fields, but memo unit MEMO not "
                        "linked in. [ReportForm]");
    AbortReport();
  }

  // The pager reads these values, so they are set before the first output. With 66 lines and 6
  // kept free, LastLine is 60 and the page turns once LineNumber reaches 61; a page length of 0
  // turns paging off.
  Run.LineNumber = 1;
  Run.LastLine = int(Run.Header.PageLength) - int(Run.Header.BottomFreeLines);
  Run.NoPaging = Run.Header.PageLength == 0;
  Run.ContFlag.fill(false);
  if (!Run.ToScreen) ShowStatusMessage();
  OutCodes(TranslateControlCodes(Run.PreCode));
  if (Run.Header.FormFeedBefore) OutCodes("\f");
  // Also sets Run.LeftMargin, which the totals lines use later.
  PrintPageHeading();

  // The grand totals are set up first because both group sets depend on HaveTotals.
  if (AnyTotals()) AllocateTotals(Run.HaveTotals);
  Run.GroupFieldNo = GroupFieldNumber(Run.Header.GroupField);
  if (Run.HaveTotals && !kernel::TrimRight(Run.Header.GroupField).empty())
    AllocateTotals(Run.HaveGroupTotals);
  Run.SubGroupFieldNo = GroupFieldNumber(Run.Header.SubGroupField);
  if (Run.HaveTotals && !kernel::TrimRight(Run.Header.SubGroupField).empty())
    AllocateTotals(Run.HaveSubTotals);

  RecordLoop();

  // No key change follows the last record, so its open groups are closed here, inner before outer.
  if (Run.GroupFieldNo != 0) {
    if (Run.SubGroupFieldNo != 0) PrintSubSubtotal();
    PrintSubtotal();
  }
  PrintGrandTotal();
  OutCodes(TranslateControlCodes(Run.PostCode));
  if (Run.Header.FormFeedAfter) OutText("\f");
  FlushPrinterJob();
  if (Run.ToScreen) {
    platform::GotoXY(1, Run.ScreenRows);
    screen::WaitKeyPrompt("End of Report. Press any key to continue...");
  }
}

}  // namespace

std::string PadToWidth(const std::string &text, int width) {
  if (width < 0) width = 0;
  // The result has exactly the given width: "Total" becomes "Tot" at 3 and gains three spaces at
  // 8.
  std::string t = text.substr(0, size_t(width));
  t.resize(size_t(width), ' ');
  return t;
}

std::string CenterInPage(const std::string &textIn) {
  std::string text = kernel::TrimRight(textIn);
  const ReportHeader &h = Run.Header;
  // A page width of 80, a left margin of 8 and 12 characters give (80 - 8 - 12) / 2 = 30 spaces.
  // Text that is too long gets no padding and is not cut. The caller adds the left margin itself.
  int pad = (int(h.PageWidth) - int(h.LeftMargin) - int(h.RightMargin) - int(text.size())) / 2;
  return Spaces(pad) + text;
}

// Returns the nth ";" part, padded or cut to width. For "Unit;Price" part 2 is "Price" and part 3
// is blank, so a short heading still fills its column on each line.
std::string HeadingPart(const std::string &headingIn, int width, int n) {
  std::string heading = headingIn;
  if (heading.find(';') == std::string::npos) heading += ';';
  size_t from = 0;
  for (int k = 1; k < n; ++k) {
    size_t p = heading.find(';', from);
    if (p == std::string::npos) return PadToWidth("", width);
    from = p + 1;
  }
  size_t to = heading.find(';', from);
  return PadToWidth(heading.substr(from, to == std::string::npos ? std::string::npos : to - from),
                    width);
}

std::string ReportMemoFileName() { return kernel::ForceExtension(db::DbfName(), "DBT"); }

bool CallReportBreakFunc() {
  return ReportHooks.ReportBreakFunc ? ReportHooks.ReportBreakFunc() : false;
}

std::string CallReportLineFunc() {
  return ReportHooks.ReportLineFunc ? ReportHooks.ReportLineFunc() : std::string();
}

std::string CallReportExprFunc(const std::string &name, uint8_t width) {
  if (!ReportHooks.ReportExprFunc) return "";
  // The hook takes no arguments; it reads the name and width from these two globals.
  ReportExprName = name;
  ReportExprWidth = width;
  bool during = kernel::Core.ZeroBased;
  // The hook runs under the caller's zero-based setting, while the engine itself works with it
  // off. The destructor switches back even if the hook throws.
  kernel::Core.ZeroBased = Run.SavedZeroBased;
  struct Back {
    bool v;
    ~Back() { kernel::Core.ZeroBased = v; }
  } back{during};
  // A column text is a string of at most 255 characters (the wrap positions
  // count in bytes of one such string).
  std::string text = ReportHooks.ReportExprFunc();
  if (text.size() > 255) text.resize(255);
  return text;
}

namespace {
void PrintHeadingLines();
}

void PrintPageHeading() {
  bool outer = Run.InHeading;
  if (!outer) {
    // A heading that starts on row 1 is never marked as cut. This ends the restart below after one
    // round, since the pager leaves the cursor on row 1.
    Run.HeadingAtTop = Run.ToScreen && platform::WhereY() == 1;
    Run.HeadingCut = false;
  }
  {
    // Holds back page breaks while the heading prints; the destructor restores the flag when a
    // cancel is thrown from an output call.
    Run.InHeading = true;
    struct Done {
      bool v;
      ~Done() { Run.InHeading = v; }
    } done{outer};
    PrintHeadingLines();
  }
  if (!outer && Run.HeadingCut) {
    // The screen pager cut this heading: the same page's heading starts
    // whole on the new screen.
    Run.HeadingCut = false;
    // The pager left the count past LastLine, which would turn the page again right after the
    // heading. The page number stays as it is.
    Run.LineNumber = 1;
    PrintPageHeading();
  }
}

namespace {
void PrintHeadingLines() {
  const ReportHeader &h = Run.Header;
  for (int i = 0; i < h.TopBlankLines; ++i) OutLine();
  Run.LeftMargin = Spaces(h.LeftMargin);
  if (!h.NoPageNumbers) {
    OutLine(Run.LeftMargin + "Page No. " + std::to_string(Run.PageNumber));
    OutLine(Run.LeftMargin + kernel::TodayText() + " " + kernel::TimeNowText());
    OutLine();
  }
  OutCodes(TranslateControlCodes(h.PageTopCode));
  PrintCentredLines(Run.HeadingOption);
  PrintCentredLines(h.Title);
  if (ReportHooks.ReportTitleFunc && !db::dEOF()) {
    // From page 2 on the title sees the first record of the new page: the
    // record after the one just printed, or the current one when the page
    // is started before it (group break, break hook).
    bool step = Run.PageNumber > 1 && !Run.BeforeCurrentRecord;
    if (step) db::SKIP(1);
    std::string title;
    {
      bool during = kernel::Core.ZeroBased;
      kernel::Core.ZeroBased = Run.SavedZeroBased;
      title = ReportHooks.ReportTitleFunc();
      kernel::Core.ZeroBased = during;
    }
    // Returns to the record just printed, so that the SKIP in RecordLoop moves on from there:
    // after record 10 the title sees 11, and the loop then still reaches 11.
    if (step) db::SKIP(-1);
    PrintCentredLines(title);
  }
  OutCodes(TranslateControlCodes(h.AfterTitleCode));
  if (!kernel::TrimRight(h.PageTopCode).empty() || !kernel::TrimRight(h.Title).empty() ||
      !kernel::TrimRight(h.AfterTitleCode).empty())
    OutLine();

  std::array<std::string, 3> lines;
  lines.fill(Run.LeftMargin + "  ");
  std::string underline = Run.LeftMargin + "  ";
  // Each column adds the same width and gap to the three heading lines and the underline, which
  // keeps them aligned; the underline carries no control codes.
  for (const ReportColumn &c : Run.Columns) {
    for (int k = 0; k < 3; ++k)
      lines[size_t(k)] += TranslateControlCodes(c.BeforeCode) +
                          HeadingPart(c.Heading, c.Width, k + 1) + Spaces(c.BlanksAfter) +
                          TranslateControlCodes(c.AfterCode);
    underline += std::string(c.Width, h.Underline) + Spaces(c.BlanksAfter);
  }
  bool underlineDone = false, anyHeading = false;
  bool underlineBlank = kernel::TrimRight(underline).empty();
  // The underline takes the place of the first blank heading line. One-line headings give text,
  // then underline; if all three lines are used, it follows them after the loop.
  for (int k = 0; k < 3; ++k) {
    if (!kernel::TrimRight(lines[size_t(k)]).empty()) {
      OutLine(lines[size_t(k)]);
      anyHeading = true;
    } else if (!underlineDone) {
      if (!underlineBlank) OutLine(underline);
      underlineDone = true;
    }
  }
  if (!underlineDone && !underlineBlank) OutLine(underline);
  if (anyHeading) OutLine();
}
}  // namespace

void NewReportPage() {
  ++Run.PageNumber;
  // Reset before the heading, whose lines count towards the new page.
  Run.LineNumber = 1;
  {
    // The form feed itself must not start yet another page (a page whose
    // lines kept free leave no line to print on).
    bool outer = Run.InHeading;
    Run.InHeading = true;
    OutText("\f");
    Run.InHeading = outer;
  }
  PrintPageHeading();
}

void PrintSubtotal() {
  if (Run.HaveGroupTotals) PrintGroupSubtotal("** Subtotal **", Run.Group);
}

void PrintSubSubtotal() {
  if (Run.HaveSubTotals) PrintGroupSubtotal("* Sub-subtotal *", Run.Sub);
}

void PrintGrandTotal() {
  if (!Run.HaveTotals) return;
  OutLine();
  OutLine(Spaces(Run.Header.LeftMargin - 1) + "*** Total ***");
  // Run.Grand is not cleared here; the next ReportForm call starts with a fresh Run.
  PrintTotalsLine(Run.Grand, true);
}

void ReportForm(const std::string &options) {
  Run = ReportRun{};
  Run.ReportName = options.substr(0, 255);
  uint8_t rowsByte = platform::BiosByte(0x84);
  // The BIOS byte holds the number of rows less one, so 24 means 25 rows; 0 is taken as 25 too.
  Run.ScreenRows = rowsByte == 0 ? 25 : uint8_t(rowsByte + 1);
  // Saved before the guard exists, because ReleaseRun restores this value on whichever way out is
  // taken.
  Run.SavedZeroBased = kernel::Core.ZeroBased;
  kernel::Core.ZeroBased = false;
  ReportAborted = 0;
  // Runs on every way out, a halt included.
  struct Guard {
    bool armed = true;
    ~Guard() {
      if (armed) ReleaseRun();
    }
  } guard;
  uint16_t printer = 0;
  try {
    if (db::NoDatabaseInUse("ReportForm")) AbortReport();
    Run_();
    // Disarmed first, so that the clean-up is not run again by the destructor.
    guard.armed = false;
    ReleaseRun();
    EraseStatusMessage();
    printer = Run.Printer;
    Run.Printer = 0;
  } catch (const ReportCancel &) {
    printer = Run.Printer;
    guard.armed = false;
    EraseStatusMessage();
    ReleaseRun();
    // Tells the caller that the run was cancelled, and is passed on when the print job is
    // finished.
    ReportAborted = 1;
  }
  // A print job whose spool command failed is never lost silently.
  if (Run.PrinterJob) screen::FinishPrintJob(printer, ReportAborted != 0);
}

}  // namespace report
