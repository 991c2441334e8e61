/*
 * Rewrites typed dates into the text the typed record takes, and tests amounts and counts against
 * the current table's fields. StoredDateText does the date work: ShownDateText passes its result
 * on to the display form, and DateTextToStore uses it unless the field still shows the loaded
 * date. The refusals format the value at the field's width and look for asterisks. Date style,
 * Century switch and current work area are read at each call, so they must be set beforehand.
 */
#include "programs/checks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "db/record.h"
#include "db/table.h"
#include "kernel/kernel.h"

namespace programs {

// ---- dates --------------------------------------------------------------------------------------
bool IsEmptyDate(const std::string& text) {
  return text.find_first_not_of(" -./") == std::string::npos;
}

std::string StoredDateText(const std::string& typed) {
  if (IsEmptyDate(typed)) return {};
  // MM/DD/YY or MM/DD/YYYY, as the check read it.
  std::string neutral = typed.substr(0, 10);
  kernel::NormalizeDateText(neutral);
  if (neutral.size() != 8 && neutral.size() != 10) return typed;  // not a checked date
  std::string year = neutral.substr(6);
  int full = std::atoi(year.c_str());
  if (year.size() == 2) full += kernel::CurrentCentury();
  // With a current century of 2000 and Century off, "15" becomes 2015 and is written "15", while
  // 1998 gives 1900 here and keeps four digits.
  bool shortYear = !kernel::Core.Century && full / 100 * 100 == kernel::CurrentCentury();
  std::string y = std::to_string(full);
  if (y.size() < 4) y.insert(0, 4 - y.size(), '0');
  std::string text = neutral.substr(0, 6) + (shortYear ? y.substr(2) : y);
  kernel::StyleDateText(text);
  return text;
}

std::string ShownDateText(const std::string& typed) {
  std::string stored = StoredDateText(typed);
  return stored.size() == 8 ? db::DateDisplayText(db::DateStoredText(stored)) : typed;
}

std::string DateTextToStore(const std::string& text, const std::string& stored) {
  if (stored.size() != 8 || IsEmptyDate(stored)) return StoredDateText(text);
  // A stored 1915 may show as "15", which StoredDateText would read in the current century; an
  // unchanged display therefore takes its year from stored.
  if (text != db::DateDisplayText(stored)) return StoredDateText(text);
  // MM/DD/YYYY in the current date style.
  std::string full = stored.substr(4, 2) + "/" + stored.substr(6, 2) + "/" + stored.substr(0, 4);
  kernel::StyleDateText(full);
  return full;
}

// ---- amounts and counts -------------------------------------------------------------------------
namespace {

const db::FieldDef* TableField(int field) {
  const db::WorkArea* area = db::CurrentWorkArea();
  if (!area || field < 1 || size_t(field) > area->Fields.size()) return nullptr;
  return &area->Fields[size_t(field) - 1];
}

bool Stars(const std::string& text) { return text.find('*') != std::string::npos; }

}  // namespace

std::string AmountRefusal(const std::string& label, double value, int field) {
  // Negated so that a NaN, which fails every comparison, is refused as well.
  if (!(std::fabs(value) < kCentLimit)) return label + " too large to hold cents";
  const db::FieldDef* f = TableField(field);
  if (!f) return {};
  std::string text = db::FormatReal(value, f->Length, f->Decimals);
  if (Stars(text)) return label + " too wide for its field";
  // The field's text must give the same 6-byte real back: no decimal lost.
  double back = 0;
  db::ParseReal(text, &back);
  uint8_t typed[6], stored[6];
  db::DoubleToReal48(value, typed);
  db::DoubleToReal48(back, stored);
  // Compared as 6-byte reals: with two decimals 1.234 comes back as 1.23 and differs.
  if (std::memcmp(typed, stored, 6) != 0) return label + ": too many decimals";
  return {};
}

std::string CountRefusal(const std::string& label, int64_t value, int field) {
  const db::FieldDef* f = TableField(field);
  if (!f) return {};
  if (Stars(db::FormatInt(value, f->Length))) return label + " too wide for its field";
  return {};
}

}  // namespace programs
