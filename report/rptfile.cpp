// Report definition files (.RPT): read only, never written by the system.
//
// The file is a sequence of fixed-size blocks; nothing after the last column
// is read. A "text n" field is n + 1 bytes: a length byte, then the
// characters (bytes after the length are ignored; a length above n counts as
// n). A flag is one byte, 0 off, anything else on. A count is one byte.
//
// Signature block, 114 bytes:
//   0  16  text 15: "DEDUR RPT V2.80" (current) or "DEDUR RPT V2.50"
//  16  98  not read
//
// Header block, 1848 bytes:
//    0 256  title, text 255 (";" separates centred lines)
//  256 256  page-top control string, text 255
//  512 256  after-title control string, text 255
//  768   1  page width          769 1 left margin      770 1 right margin
//  771   1  blank lines on top  772 1 lines kept free at the bottom
//  773   1  page length (0: no paging)
//  774   1  double spacing flag 775 1 form feed before 776 1 form feed after
//  777   1  no page-number and date lines flag
//  778   1  column count (0..128)           779 1 not read
//  780   1  underline character of the column headings
//  781  19  not read
//  800  11  group field, text 10 (a field name, or "@" and an expression name)
//  811 256  group heading, text 255
// 1067   1  summary only flag   1068 1 new page for each group flag
// 1069  11  sub-group field, text 10
// 1080 256  sub-group heading, text 255
// 1336 512  128 slots of 4 bytes: read, never used
//
// Column block, 393 bytes, one per column in column order:
//    0   1  kind: 0 expression column, other values field column
//    1  11  name, text 10 (expression: a marker character, then the name)
//   12 133  heading, text 132 (";" separates up to 3 lines)
//  145  81  before-column control string, text 80
//  226  81  after-column control string, text 80
//  307   1  width     308 1 decimals     309 1 thousands separators flag
//  310   1  blank when zero flag         311 1 blanks after the column
//  312  80  not read  392 1 total flag
//
// After loading, a field column's kind holds its field number in the current
// area (1..128), or 255 when no field has that name (compared exactly, case
// included); an expression column keeps 0.
#include <algorithm>

#include "db/table.h"
#include "kernel/kernel.h"
#include "platform/dos.h"
#include "report/report_internal.h"

namespace report {

namespace {

std::string Text(const uint8_t *p, int maxLen) {
  int n = std::min<int>(p[0], maxLen);
  return std::string(reinterpret_cast<const char *>(p + 1), size_t(n));
}

uint32_t Long(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads exactly n bytes; the I/O code on failure (100 for a short file).
int ReadBlock(platform::FileHandle h, uint8_t *buf, size_t n) {
  size_t got = 0;
  int rc = platform::FileRead(h, buf, n, &got);
  if (rc != 0) return rc;
  return got == n ? 0 : 100;
}

}  // namespace

std::string DecodeSignature(const uint8_t *block) { return Text(block, 15); }

void DecodeHeader(const uint8_t *b, ReportHeader &h) {
  h.Title = Text(b + 0, 255);
  h.PageTopCode = Text(b + 256, 255);
  h.AfterTitleCode = Text(b + 512, 255);
  h.PageWidth = b[768];
  h.LeftMargin = b[769];
  h.RightMargin = b[770];
  h.TopBlankLines = b[771];
  h.BottomFreeLines = b[772];
  h.PageLength = b[773];
  h.DoubleSpacing = b[774] != 0;
  h.FormFeedBefore = b[775] != 0;
  h.FormFeedAfter = b[776] != 0;
  h.NoPageNumbers = b[777] != 0;
  h.ColumnCount = b[778];
  h.Underline = char(b[780]);
  h.GroupField = Text(b + 800, 10);
  h.GroupHeading = Text(b + 811, 255);
  h.SummaryOnly = b[1067] != 0;
  h.NewPageForGroup = b[1068] != 0;
  h.SubGroupField = Text(b + 1069, 10);
  h.SubGroupHeading = Text(b + 1080, 255);
  for (int i = 0; i < kMaxColumns; ++i) h.Slots[size_t(i)] = Long(b + 1336 + 4 * i);
}

void DecodeColumn(const uint8_t *b, ReportColumn &c) {
  c.Kind = b[0];
  c.Name = Text(b + 1, 10);
  c.Heading = Text(b + 12, 132);
  c.BeforeCode = Text(b + 145, 80);
  c.AfterCode = Text(b + 226, 80);
  c.Width = b[307];
  c.Decimals = b[308];
  c.Thousands = b[309] != 0;
  c.BlankWhenZero = b[310] != 0;
  c.BlanksAfter = b[311];
  c.Total = b[392] != 0;
}

bool LoadReportForm(const std::string &reportName) {
  std::string name = kernel::DefaultExtension(reportName, "RPT");
  if (name.empty()) return false;  // refused by the file-name helper (error 220)

  platform::FileHandle h = platform::kNoFile;
  int rc = platform::FileOpen(name, platform::OpenMode::Read, &h);
  if (rc != 0) {
    if (rc == 2)
      kernel::SignalError(2, "Report form not found (" + name + "). [ReportForm]");
    else
      kernel::SignalError(uint16_t(rc),
                          "Error opening report format file " + name + ". [ReportForm]");
    return false;
  }
  struct Closer {
    platform::FileHandle h;
    ~Closer() { platform::FileClose(h); }
  } closer{h};
  auto readError = [&](int code) {
    kernel::SignalError(uint16_t(code),
                        "Error reading report format file " + name + ". [ReportForm]");
    return false;
  };

  uint8_t sig[kSignatureSize];
  if ((rc = ReadBlock(h, sig, sizeof sig)) != 0) return readError(rc);
  // The whole string counts, its length byte included: a length above 15
  // is no signature.
  std::string signature = sig[0] <= 15 ? DecodeSignature(sig) : std::string();
  bool v250 = signature == "DEDUR RPT V2.50";
  if (signature != "DEDUR RPT V2.80" && !v250) {
    kernel::SignalError(220, name + " not a DEDUR report file.");
    return false;
  }

  std::vector<uint8_t> head(kHeaderSize);
  if ((rc = ReadBlock(h, head.data(), head.size())) != 0) return readError(rc);
  ReportHeader &hd = Run.Header;
  DecodeHeader(head.data(), hd);
  if (v250) hd.Underline = ' ';
  if (Run.ToScreen && !Run.ToPrinter && !Run.ToFile) {
    hd.TopBlankLines = 0;
    hd.BottomFreeLines = 0;
  }
  // The column table has 128 slots; a larger count is a damaged file.
  if (hd.ColumnCount > kMaxColumns) {
    kernel::SignalError(220, "Column count " + std::to_string(hd.ColumnCount) +
                                 " above 128 in report format file " + name + ". [ReportForm]");
    return false;
  }

  uint8_t fieldCount = db::FieldCount();
  uint8_t block[kColumnSize];
  for (int i = 1; i <= hd.ColumnCount; ++i) {
    if (platform::MaxAvail() <= uint32_t(kColumnSize) || !platform::Allocate(kColumnSize)) {
      kernel::SignalError(217, "Insufficient Memory for Report Form (" + name + ").");
      return false;
    }
    Run.ColumnBytes += kColumnSize;
    if ((rc = ReadBlock(h, block, sizeof block)) != 0) return readError(rc);
    ReportColumn c;
    DecodeColumn(block, c);
    if (c.Kind != 0) {
      uint8_t j = 1;
      while (j < fieldCount && db::Field(j) != c.Name) ++j;
      c.Kind = (fieldCount > 0 && db::Field(j) == c.Name) ? j : kUnresolvedColumn;
    }
    Run.Columns.push_back(c);
  }
  kernel::Core.ErrorCode = 0;
  return true;
}

}  // namespace report
