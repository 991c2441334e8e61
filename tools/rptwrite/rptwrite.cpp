// Report definition files, as written here and read by report/.
//
// The file is three kinds of fixed block, all little-endian, nothing after
// the last column:
//
//   signature block, 114 bytes
//     0   16  signature, text 15 ("DEDUR RPT V2.80" or "DEDUR RPT V2.50")
//     16  98  unused (0)
//   header block, 1848 bytes
//     0   256 title, text 255
//     256 256 page-top control string, text 255
//     512 256 after-title control string, text 255
//     768 1   page width        769 1 left margin      770 1 right margin
//     771 1   top blank lines   772 1 bottom free lines 773 1 page length
//     774 1   double spacing    775 1 form feed before  776 1 form feed after
//     777 1   no page-number and date lines             778 1 column count
//     779 1   unused (0)        780 1 underline character
//     781 19  unused (0)
//     800 11  group field, text 10
//     811 256 group heading, text 255
//     1067 1  summary only      1068 1 new page for each group
//     1069 11 sub-group field, text 10
//     1080 256 sub-group heading, text 255
//     1336 512 column slots (the reader's own; written as 0)
//   column block, 393 bytes, one a column in column order
//     0   1   kind: 0 expression column, 1 field column
//     1   11  name, text 10 (an expression column: a marker and the name)
//     12  133 heading, text 132
//     145 81  before-column control string, text 80
//     226 81  after-column control string, text 80
//     307 1   width       308 1 decimals     309 1 thousands separators
//     310 1   blank when zero                311 1 blanks after the column
//     312 80  unused (0)
//     392 1   total flag
//
// A text n field is n + 1 bytes: a length byte, then the characters (code
// page 437), then zeros. Flags are 0 or 1.
#include "tools/rptwrite/rptwrite.h"

#include "platform/dos.h"
#include "programs/records.h"

namespace rptwrite {

namespace {

constexpr size_t kSignatureSize = 114, kHeaderSize = 1848, kColumnSize = 393;
constexpr size_t kMaxColumns = 128;

void PutText(std::vector<uint8_t> &b, size_t at, const std::string &s) {
  b[at] = uint8_t(s.size());
  for (size_t i = 0; i < s.size(); ++i) b[at + 1 + i] = uint8_t(s[i]);
}

std::string TooLong(const std::string &what, const std::string &text, size_t max) {
  if (text.size() <= max) return {};
  return what + " is longer than " + std::to_string(max) + " characters";
}

std::string PathIn(const std::string &dir, const std::string &name) {
  if (dir.empty()) return name;
  char last = dir.back();
  return (last == '/' || last == '\\') ? dir + name : dir + "/" + name;
}

}  // namespace

std::string Check(const Definition &d) {
  if (d.signature != kSignatureV280 && d.signature != kSignatureV250)
    return "unknown signature \"" + d.signature + "\"";
  if (d.columns.size() > kMaxColumns) return "more than 128 columns";
  std::string e;
  if (e.empty()) e = TooLong("the title", d.title, 255);
  if (e.empty()) e = TooLong("the page-top control string", d.pageTopCode, 255);
  if (e.empty()) e = TooLong("the after-title control string", d.afterTitleCode, 255);
  if (e.empty()) e = TooLong("the group field", d.groupField, 10);
  if (e.empty()) e = TooLong("the group heading", d.groupHeading, 255);
  if (e.empty()) e = TooLong("the sub-group field", d.subGroupField, 10);
  if (e.empty()) e = TooLong("the sub-group heading", d.subGroupHeading, 255);
  for (size_t i = 0; e.empty() && i < d.columns.size(); ++i) {
    const Column &c = d.columns[i];
    std::string which = "column " + std::to_string(i + 1);
    if (c.name.empty()) return which + " has no name";
    e = TooLong(which + "'s name", c.name, c.field ? 10 : 9);
    if (e.empty()) e = TooLong(which + "'s heading", c.heading, 132);
    if (e.empty()) e = TooLong(which + "'s before-column control string", c.beforeCode, 80);
    if (e.empty()) e = TooLong(which + "'s after-column control string", c.afterCode, 80);
    if (e.empty() && c.width == 0) e = which + " has width 0";
  }
  return e;
}

std::vector<uint8_t> Encode(const Definition &d) {
  if (!Check(d).empty()) return {};
  std::vector<uint8_t> out(kSignatureSize + kHeaderSize + kColumnSize * d.columns.size(), 0);
  PutText(out, 0, d.signature);

  const size_t h = kSignatureSize;
  PutText(out, h + 0, d.title);
  PutText(out, h + 256, d.pageTopCode);
  PutText(out, h + 512, d.afterTitleCode);
  out[h + 768] = d.pageWidth;
  out[h + 769] = d.leftMargin;
  out[h + 770] = d.rightMargin;
  out[h + 771] = d.topBlankLines;
  out[h + 772] = d.bottomFreeLines;
  out[h + 773] = d.pageLength;
  out[h + 774] = d.doubleSpacing;
  out[h + 775] = d.formFeedBefore;
  out[h + 776] = d.formFeedAfter;
  out[h + 777] = d.noPageNumbers;
  out[h + 778] = uint8_t(d.columns.size());
  out[h + 780] = uint8_t(d.underline);
  PutText(out, h + 800, d.groupField);
  PutText(out, h + 811, d.groupHeading);
  out[h + 1067] = d.summaryOnly;
  out[h + 1068] = d.newPageForGroup;
  PutText(out, h + 1069, d.subGroupField);
  PutText(out, h + 1080, d.subGroupHeading);

  for (size_t i = 0; i < d.columns.size(); ++i) {
    const Column &c = d.columns[i];
    const size_t at = kSignatureSize + kHeaderSize + i * kColumnSize;
    out[at + 0] = c.field ? 1 : 0;
    PutText(out, at + 1, c.field ? c.name : std::string(1, d.expressionMarker) + c.name);
    PutText(out, at + 12, c.heading);
    PutText(out, at + 145, c.beforeCode);
    PutText(out, at + 226, c.afterCode);
    out[at + 307] = c.width;
    out[at + 308] = c.decimals;
    out[at + 309] = c.thousands;
    out[at + 310] = c.blankWhenZero;
    out[at + 311] = c.blanksAfter;
    out[at + 392] = c.total;
  }
  return out;
}

bool WriteReport(const std::string &path, const Definition &d, std::string *why) {
  std::string bad = Check(d);
  if (!bad.empty()) {
    *why = path + ": " + bad;
    return false;
  }
  if (platform::FileExistsDos(path)) {
    *why = "file exists already: " + path;
    return false;
  }
  std::vector<uint8_t> bytes = Encode(d);
  platform::FileHandle f;
  int rc = platform::FileCreateNew(path, &f);
  if (rc != 0) {
    *why = "cannot create " + path + " (DOS error " + std::to_string(rc) + ")";
    return false;
  }
  rc = platform::FileWrite(f, bytes.data(), bytes.size());
  int closed = platform::FileClose(f);
  if (rc == 0) rc = closed;
  if (rc != 0) {
    platform::FileErase(path);
    *why = "cannot write " + path + " (DOS error " + std::to_string(rc) + ")";
    return false;
  }
  return true;
}

// ---- the account master report ------------------------------------------------------------------
Definition MasterReport() {
  // The field names of the master file, in table order.
  const auto &f = programs::MasterFields();
  auto field = [&](size_t i, const char *heading, uint8_t width) {
    Column c;
    c.name = f[i].Name;
    c.heading = heading;
    c.width = width;
    return c;
  };
  auto expression = [](const char *name, const char *heading, uint8_t width) {
    Column c;
    c.field = false;
    c.name = name;
    c.heading = heading;
    c.width = width;
    return c;
  };
  Definition d;
  d.title = "Fixed Asset Master File";
  d.pageWidth = 90;
  d.pageLength = 60;
  d.formFeedAfter = true;
  d.underline = '-';
  d.columns = {
      field(0, "Acct", 4),
      field(1, "Description", 25),
      expression("WHAT", "Depreciation;Type", 16),
      expression("WHEN", "Periods", 11),
      field(4, "Length;Years", 6),
      field(5, "Practice", 8),
      expression("START", "Last;Month", 10),
  };
  d.columns.back().blanksAfter = 0;
  return d;
}

bool WriteMasterReport(const std::string &dir, std::string *why) {
  return WriteReport(PathIn(dir, kMasterReportFile), MasterReport(), why);
}

}  // namespace rptwrite
