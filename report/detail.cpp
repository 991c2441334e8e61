// Detail and continuation lines, column values, memo columns and group keys
// of a report run.
//
// A column's text longer than its width is wrapped at blanks: the detail
// line shows the first part, and continuation lines below it show the rest,
// one part per line, while any column has text left. Memo columns are read
// line by line from the table's memo file (each memo line wrapped in turn).
#include <algorithm>

#include "db/table.h"
#include "editor/memo.h"
#include "kernel/kernel.h"
#include "platform/dos.h"
#include "report/report_internal.h"
#include "screen/video.h"

namespace report {

namespace {

std::string Spaces(int n) { return std::string(size_t(std::max(n, 0)), ' '); }

// Whether the text from position from on holds nothing but blanks.
bool BlankFrom(const std::string &text, size_t from = 0) {
  return text.find_first_not_of(' ', from) == std::string::npos;
}

// Field numbers count from 1, so field 1 is Fields[0]. The result is null without a current work
// area or for a number outside its fields.
const db::FieldDef *FieldDefOf(uint8_t n) {
  db::WorkArea *a = db::CurrentWorkArea();
  if (!a || n < 1 || n > a->Fields.size()) return nullptr;
  return &a->Fields[n - 1];
}

const uint8_t *Member(uint8_t n) { return static_cast<const uint8_t *>(db::FieldAddress(n)); }

// The field's text as the typed record holds it (C and D).
std::string FieldText(uint8_t n) {
  const db::FieldDef *f = FieldDefOf(n);
  const uint8_t *p = Member(n);
  if (!f || !p) return "";
  // A date is read with two characters more than its field length, so length 8 gives a limit of
  // 10. The cap at 255 keeps the sum within the byte that holds it.
  uint8_t maxLen = f->FieldType == 'D' ? uint8_t(std::min(f->Length + 2, 255)) : f->Length;
  return db::GetString(p, 0, maxLen);
}

// The typed record holds a number without decimals as a 32-bit integer and any other as a real, so
// the decimals of the field decide how its bytes are read.
double FieldValue(uint8_t n) {
  const uint8_t *p = Member(n);
  if (!p) return 0;
  return db::FieldDec(n) == 0 ? double(db::GetInt32(p, 0)) : db::GetReal(p, 0);
}

// Called from ColumnValue only. Continuation lines fetch the same values again but must not add
// them, or a wrapped column would count twice.
void AddToTotals(size_t col, double v) {
  if (Run.HaveTotals) Run.Grand[col] += v;
  if (Run.HaveGroupTotals) Run.Group[col] += v;
  if (Run.HaveSubTotals) Run.Sub[col] += v;
}

// Skips the first character of the name and keeps at most nine after it, without trailing blanks.
std::string ExprNameOf(const ReportColumn &c) {
  return kernel::TrimRight(c.Name.size() > 1 ? c.Name.substr(1, 9) : std::string());
}

const std::string &ExprName(size_t i) { return Run.ExprNames[i]; }

std::string NumberText(const ReportColumn &c, uint8_t n) {
  std::string t = db::FieldDec(n) == 0 ? screen::LongToStr(int32_t(FieldValue(n)), 0)
                                       : screen::RealToStr(FieldValue(n), 0, c.Decimals);
  // Separators go in before the width is checked, so they count towards it: 1234567 becomes
  // 1,234,567, nine characters, and a column of width 8 shows eight asterisks.
  if (c.Thousands) t = InsertThousands(t);
  // Blank-when-zero asks of the value's own text: a number too wide for the
  // column shows its asterisks, never the blanks of a zero.
  if (c.BlankWhenZero && screen::StrToReal(t) == 0) return Spaces(c.Width);
  if (int(t.size()) > c.Width) t = std::string(c.Width, '*');
  return RightJustify(t, c.Width);
}

std::string LogicalText(const ReportColumn &c, uint8_t n) {
  const uint8_t *p = Member(n);
  bool v = p && db::GetBool(p, 0);
  char letter = v ? 'T' : 'F';
  if (c.BlankWhenZero && !v) letter = ' ';
  // The letter stands in the middle: width 5 gives two blanks on each side, width 4 two before and
  // one after.
  return Spaces(c.Width / 2) + letter + Spaces(c.Width - c.Width / 2 - 1);
}

std::string DateText(const ReportColumn &c, uint8_t n) {
  std::string d = FieldText(n);
  // An empty date shows blanks with blank-when-zero, whatever its separators.
  if (c.BlankWhenZero &&
      std::none_of(d.begin(), d.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    d.clear();
  return PadToWidth(d, c.Width);
}

// Gives the first part of a column for a new record. Kind is 0 for an expression,
// kUnresolvedColumn for a column shown as question marks, and otherwise a field number. NextPos is
// left at the position where the next line goes on, or at 0 when the text is used up.
std::string ColumnValue(size_t i) {
  const ReportColumn &c = Run.Columns[i];
  uint16_t &next = Run.NextPos[i];
  if (c.Kind == kUnresolvedColumn) return std::string(c.Width, '?');
  if (c.Kind == 0) {
    if (!ReportHooks.ReportExprFunc) return Spaces(c.Width);
    std::string t = CallReportExprFunc(ExprName(i), c.Width);
    if (c.Total) AddToTotals(i, screen::StrToReal(t));
    if (BlankFrom(t)) return Spaces(c.Width);
    return WrapColumnText(t, 1, c.Width, next);
  }
  uint8_t n = c.Kind;
  switch (db::FieldType(n)) {
    case 'C': {
      std::string t = FieldText(n);
      if (BlankFrom(t)) return Spaces(c.Width);
      return WrapColumnText(t, 1, c.Width, next);
    }
    case 'D':
      return DateText(c, n);
    case 'N':
    case 'F':
      if (c.Total) AddToTotals(i, FieldValue(n));
      return NumberText(c, n);
    case 'L':
      return LogicalText(c, n);
    case 'M': {
      std::string t = MemoColumnText(n, next);
      std::string part = BlankFrom(t) ? Spaces(c.Width) : WrapColumnText(t, 1, c.Width, next);
      // A memo line that fits the column leaves next at 0, which alone would look finished. The
      // flag tells ContinuationPart that more memo lines follow.
      if (!MemoAtEnd(n)) {
        Run.ContFlag[i] = true;
        Run.ContPending = true;
      }
      return part;
    }
  }
  return Spaces(c.Width);
}

std::string ContinuationPart(size_t i) {
  const ReportColumn &c = Run.Columns[i];
  uint16_t &next = Run.NextPos[i];
  // Both signs are needed: next covers the rest of a wrapped text, the flag a memo whose next line
  // is still to be read.
  if (next == 0 && !Run.ContFlag[i]) return Spaces(c.Width);
  if (c.Kind == kUnresolvedColumn) return std::string(c.Width, '?');
  int start = next == 0 ? 1 : next;
  std::string text;
  if (c.Kind == 0) {
    if (!ReportHooks.ReportExprFunc) return Spaces(c.Width);
    // The expression is evaluated again for each continuation line, and next is a position in the
    // text of the earlier call. The function must therefore return the same text while the record
    // stays the same.
    text = CallReportExprFunc(ExprName(i), c.Width);
  } else if (db::FieldType(c.Kind) == 'M') {
    text = MemoColumnText(c.Kind, next);
  } else {
    text = FieldText(c.Kind);
  }
  return PadToWidth(screen::LTrim(WrapColumnText(text, start, c.Width, next)), c.Width);
}

using PartFn = std::string (*)(size_t);

// Columns are built strictly from left to right, since part may read the memo file and change the
// wrap state. The control codes add no padding and are not counted in the width.
std::string BuildLine(const std::string &lead, PartFn part) {
  std::string line = Run.LeftMargin + lead;
  size_t n = Run.Columns.size();
  for (size_t i = 0; i < n; ++i) {
    const ReportColumn &c = Run.Columns[i];
    line += Run.BeforeCodes[i];
    line += part(i);
    if (i + 1 < n) line.append(c.BlanksAfter, ' ');
    line += Run.AfterCodes[i];
  }
  line.erase(line.find_last_not_of(' ') + 1);  // trailing blanks (all of a blank line)
  return line;
}

platform::FileHandle MemoHandle() {
  db::WorkArea *a = db::CurrentWorkArea();
  return (a && a->MemoFile) ? a->MemoFile->File : platform::kNoFile;
}

// A group field that begins with @ is an expression and goes before the field number, provided the
// hook is set. Numbers are compared as unpadded text.
std::string KeyOf(uint8_t fieldNo, const std::string &groupField) {
  if (ReportHooks.ReportExprFunc && !groupField.empty() && groupField[0] == '@')
    return CallReportExprFunc(kernel::TrimRight(groupField.substr(1, 9)), 0);
  if (fieldNo == 0) return "";
  switch (db::FieldType(fieldNo)) {
    case 'C':
    case 'D':
      return FieldText(fieldNo);
    case 'N':
    case 'F':
      if (db::FieldDec(fieldNo) == 0) return screen::LongToStr(int32_t(FieldValue(fieldNo)), 0);
      return screen::RealToStr(FieldValue(fieldNo), 0, db::FieldDec(fieldNo));
    case 'L': {
      const uint8_t *p = Member(fieldNo);
      return (p && db::GetBool(p, 0)) ? "T" : "F";
    }
    case 'M':
      // Every memo gives the same key, so a memo field never starts a new group.
      return std::string(10, '-');
  }
  return "";
}

}  // namespace

// Fills three lists that run parallel to Run.Columns. BuildLine and ExprName index them unchecked,
// so this must run again whenever the columns change.
void PrepareColumns() {
  Run.BeforeCodes.clear();
  Run.AfterCodes.clear();
  Run.ExprNames.clear();
  for (const ReportColumn &c : Run.Columns) {
    Run.BeforeCodes.push_back(TranslateControlCodes(c.BeforeCode));
    Run.AfterCodes.push_back(TranslateControlCodes(c.AfterCode));
    Run.ExprNames.push_back(ExprNameOf(c));
  }
}

// Positions count from 1, and next is 0 when nothing is left. "Head office building" at width 8
// gives "Head" with next 6, then "office" with next 13, then "building" with next 0.
std::string WrapColumnText(const std::string &text, int start, int width, uint16_t &next) {
  // A column of width 0 shows nothing and never asks for another line
  // (else its text would never be used up).
  if (width <= 0 || start < 1) {
    next = 0;
    return "";
  }
  int len = int(text.size());
  int last = start + width - 1;
  std::string part;
  int n;
  if (last >= len) {
    // The rest of the text without its trailing blanks, padded to width.
    if (start <= len) {
      const size_t from = size_t(start - 1);
      // The max keeps the length from going negative when only blanks remain from start on.
      part = text.substr(from, std::max(text.find_last_not_of(' ') + 1, from) - from);
    }
    next = 0;
    part.resize(size_t(width), ' ');
    return part;
  }
  if (text[size_t(last)] == ' ') {  // the character after last
    part = text.substr(size_t(start - 1), size_t(width));
    // The word ends exactly at the column's edge, so the blank after it is skipped: "Head office"
    // at width 4 goes on at position 6, the "o".
    n = start + width + 1;
  } else {
    n = last;
    while (text[size_t(n - 1)] != ' ' && n > start) --n;
    // No blank was found after start, so the word is cut at the full width: "ABCDEFGH" at width 3
    // shows "ABC" and goes on at 4.
    if (n == start) n = last;
    part = PadToWidth(text.substr(size_t(start - 1), size_t(n - start + 1)), width);
    n = n + 1;
  }
  // Trailing blanks alone do not ask for another line. ContPending is only ever set here; the two
  // Print functions clear it before they build a line.
  if (n <= len && !BlankFrom(text, size_t(n - 1))) {
    Run.ContPending = true;
    next = uint16_t(n);
  } else {
    next = 0;
  }
  return part;
}

// A keep of 0 means the current memo line is used up and the next one is read. Any other value
// returns the same line again, so that wrapping can go on inside it.
std::string MemoColumnText(uint8_t field, uint16_t keep) {
  if (keep == 0) {
    if (MemoAtEnd(field)) return "";
    ReadMemoLine(field);
  }
  return Run.MemoLine[field];
}

// Looks at one byte without advancing MemoPos. The file pointer does move, which does no harm
// because ReadMemoLine seeks for itself.
bool MemoAtEnd(uint8_t field) {
  int64_t pos = Run.MemoPos[field];
  if (pos <= 0) return true;
  platform::FileHandle h = MemoHandle();
  uint8_t b = 0;
  size_t got = 0;
  // A position the file does not reach is the end of the memo.
  if (h == platform::kNoFile || platform::FileSeek(h, uint64_t(pos)) != 0 ||
      platform::FileRead(h, &b, 1, &got) != 0 || got != 1) {
    Run.MemoPos[field] = 0;
    return true;
  }
  return b == editor::kMemoEnd;
}

// MemoPos advances by the bytes used, not by the bytes read, so the next call seeks back to just
// after the line feed. A failed read ends the memo but keeps the text gathered so far.
void ReadMemoLine(uint8_t field) {
  std::string &line = Run.MemoLine[field];
  line.clear();
  int64_t &pos = Run.MemoPos[field];
  if (pos <= 0) return;
  platform::FileHandle h = MemoHandle();
  if (h == platform::kNoFile || platform::FileSeek(h, uint64_t(pos)) != 0) {
    pos = 0;
    return;
  }
  uint8_t buf[512];
  for (;;) {
    size_t got = 0;
    if (platform::FileRead(h, buf, sizeof buf, &got) != 0 || got == 0) {
      pos = 0;
      return;
    }
    for (size_t k = 0; k < got; ++k) {
      uint8_t b = buf[k];
      ++pos;
      if (b == 10) return;
      if (b == editor::kMemoEnd) {
        pos = 0;  // the memo is finished: what follows its end mark is not its
                  // text
        return;
      }
      // Characters beyond 255 are dropped, yet the position still moves past them, so the next
      // line starts in the right place.
      if (b != 13 && b != 0x8D && line.size() < 255) line += char(b);
    }
  }
}

// Clears the wrap state of the previous record first. MemoPos is not set here and must already
// point to this record's memos.
std::string PrintDetailLine() {
  Run.NextPos.fill(0);
  Run.ContFlag.fill(false);
  Run.ContPending = false;
  return BuildLine(db::Deleted() ? "* " : "  ", ColumnValue);
}

// Builds one continuation line; another is due as long as ContPending is true afterwards.
std::string PrintContinuationLines() {
  Run.ContPending = false;
  std::string line = BuildLine("  ", ContinuationPart);
  if (Run.MemoColumns) {
    for (size_t i = 0; i < Run.Columns.size(); ++i) {
      const ReportColumn &c = Run.Columns[i];
      if (c.Kind == 0 || c.Kind == kUnresolvedColumn || db::FieldType(c.Kind) != 'M') continue;
      // Worked out after the line is built, when the positions have moved on. Once a memo's last
      // part is shown, the flag drops and the column stays blank.
      Run.ContFlag[i] = Run.NextPos[i] > 0 || !MemoAtEnd(c.Kind);
    }
  }
  for (size_t i = 0; i < Run.Columns.size(); ++i)
    if (Run.ContFlag[i]) Run.ContPending = true;
  return line;
}

std::string GroupFieldKey() { return KeyOf(Run.GroupFieldNo, Run.Header.GroupField); }
std::string SubGroupFieldKey() { return KeyOf(Run.SubGroupFieldNo, Run.Header.SubGroupField); }

std::string InsertThousands(const std::string &textIn) {
  std::string text = kernel::TrimRight(screen::LTrim(textIn));
  size_t dp = text.find(kernel::Core.DecimalChar);
  std::string intPart = text.substr(0, dp), rest = dp == std::string::npos ? "" : text.substr(dp);
  std::string sign;
  // The sign is taken off before grouping; otherwise -123456 would come out as -,123,456.
  if (!intPart.empty() && intPart[0] == '-') {
    sign = "-";
    intPart.erase(0, 1);
  }
  std::string out;
  int count = 0;
  for (size_t k = intPart.size(); k-- > 0;) {
    if (count > 0 && count % 3 == 0) out.insert(out.begin(), kernel::Core.ThousandsChar);
    out.insert(out.begin(), intPart[k]);
    ++count;
  }
  return sign + out + rest;
}

// Text that is too long comes back uncut, so NumberText puts in its asterisks before calling this.
std::string RightJustify(const std::string &text, int width) {
  if (int(text.size()) >= width) return text;
  return Spaces(width - int(text.size())) + text;
}

}  // namespace report
