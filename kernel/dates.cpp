// Dates and times of day as text in the current date style.
//
// Neutral form: MM/DD/YY or MM/DD/YYYY. Styles: 0 MM/DD/YY, 1 YY.MM.DD,
// 3 DD-MM-YY, 2 and 4-6 DD.MM.YY.
#include "kernel/dates.h"

#include <cmath>

#include "kernel/errors.h"
#include "kernel/settings.h"
#include "platform/bios.h"
#include "platform/dos.h"

namespace kernel {

namespace {

// Longest date text, as in 12/31/2025. Typed text is cut to this before parsing, and the
// normalized text again after joining.
constexpr size_t kMaxDate = 10;

// Str(value:width): right-aligned in width, wider values at full width.
std::string Str(long value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// An empty string fails, so a missing part is rejected before Number would turn it into 0.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Does no checking of its own: pass only text that AllDigits accepted. The year part has at most
// four digits, so v cannot overflow.
int Number(const std::string& s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// month must be 1 to 12, since it indexes the table directly.
int DaysInMonth(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

}  // namespace

bool IsLeapYear(int year) {
  // The 400 rule comes first so that 2000 is a leap year; 1900 passes the test by 4 but fails the
  // one by 100.
  if (year % 400 == 0) return true;
  if (year % 4 != 0) return false;
  return year % 100 != 0;
}

// Integer division drops the last two digits: 2025 / 100 is 20, times 100 gives 2000.
uint16_t CurrentCentury() { return uint16_t(platform::GetDosDate().year / 100 * 100); }

void ZeroFillBlanks(std::string& text) {
  for (char& c : text)
    if (c == ' ') c = '0';
}

void NormalizeDateText(std::string& text) {
  std::string t = text.substr(0, kMaxDate);
  char sep;
  // One kind of separator splits the whole text, with "-" before "." before "/". The choice does
  // not depend on the date style.
  if (t.find('-') != std::string::npos) {
    sep = '-';
  } else if (t.find('.') != std::string::npos) {
    sep = '.';
  } else if (t.find('/') != std::string::npos) {
    sep = '/';
  } else {
    return;
  }
  size_t first = t.find(sep);
  std::string p1 = t.substr(0, first);
  std::string rest = t.substr(first + 1);
  std::string p2, p3;
  size_t second = rest.find(sep);
  // With a single separator the second part is taken as the last one and the middle stays empty.
  // "12/25" in style 0 becomes "12/00/25", which CheckDateText refuses for its day 0.
  if (second == std::string::npos) {
    p3 = rest;
  } else {
    p2 = rest.substr(0, second);
    p3 = rest.substr(second + 1);
  }
  // Padding gives short parts two characters, "5" to "05" and an empty part to "00", so that later
  // code can read by position. A three-digit year stays three digits long.
  for (std::string* p : {&p1, &p2, &p3}) {
    *p = p->substr(0, 4);
    if (p->size() < 2) p->insert(0, 2 - p->size(), '0');
  }
  std::string out;
  // p1 to p3 are in typed order. In style 1 "2025.1.5" has the year in p1, so the result is
  // "01/05/2025".
  switch (Core.DateStyle) {
    case 0:
      out = p1 + "/" + p2 + "/" + p3;
      break;
    case 1:
      out = p2 + "/" + p3 + "/" + p1;
      break;
    default:
      out = p2 + "/" + p1 + "/" + p3;
  }
  text = out.substr(0, kMaxDate);
}

// Reads by position, so month and day must be two characters each. The size tests keep substr from
// throwing on short text and leave the missing parts empty.
void StyleDateText(std::string& text) {
  std::string month = text.substr(0, 2);
  std::string day = text.size() > 3 ? text.substr(3, 2) : std::string();
  std::string year = text.size() > 6 ? text.substr(6) : std::string();
  switch (Core.DateStyle) {
    case 0:
      return;
    case 1:
      text = year + "." + month + "." + day;
      return;
    case 3:
      text = day + "-" + month + "-" + year;
      return;
    default:
      text = day + "." + month + "." + year;
  }
}

bool CheckDateText(const std::string& text) {
  std::string t = text.substr(0, kMaxDate);
  NormalizeDateText(t);
  // These two lengths also guarantee that the fixed positions read below exist.
  if (t.size() != 8 && t.size() != 10) return false;
  std::string month = t.substr(0, 2);
  std::string day = t.substr(3, 2);
  std::string year = t.substr(6);
  // Every position of the month, day and year must hold a digit, and the
  // parts must be apart by the neutral separator, or by blanks in a text
  // typed without separators ("06 30 26", taken unchanged): a text like
  // "0E/0E/25" is no date.
  if (!AllDigits(month) || !AllDigits(day) || !AllDigits(year)) return false;
  const bool apart = (t[2] == '/' && t[5] == '/') || (t[2] == ' ' && t[5] == ' ');
  if (!apart) return false;
  int m = Number(month), d = Number(day);
  // The leap test needs the full year: "00" is a leap year in the century 2000 but not in 1900.
  int y = Number(year) + (t.size() == 8 ? CurrentCentury() : 0);
  if (m < 1 || m > 12) return false;
  if (d < 1 || d > 31) return false;
  if (m == 2 && d > 29) return false;
  if (d == 31 && (m == 4 || m == 6 || m == 9 || m == 11)) return false;
  if (m == 2 && d == 29 && !IsLeapYear(y)) return false;
  return true;
}

std::string DateFrom(int16_t year, int8_t month, int8_t day) {
  std::string mm = Str(month, 2), dd = Str(day, 2);
  ZeroFillBlanks(mm);
  ZeroFillBlanks(dd);
  int full;
  std::string yearText;
  // Years below 100 count from the current century. The full year is kept for the validity test
  // even when only two digits are shown.
  if (year < 100) {
    full = year + CurrentCentury();
    if (Core.Century) {
      yearText = Str(full, 4);
    } else {
      int two = full % 100;
      // The remainder keeps its sign: year -2005 in the century 2000 gives full -5, shown as "05".
      if (two < 0) two = -two;
      yearText = Str(two, 2);
    }
  } else {
    full = year;
    yearText = Str(full, 4);
  }
  ZeroFillBlanks(yearText);
  std::string text = mm + "/" + dd + "/" + yearText;
  ZeroFillBlanks(text);
  StyleDateText(text);
  // The month is tested first because DaysInMonth must not see one outside 1 to 12.
  bool valid = month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, full);
  if (valid) {
    Core.ErrorCode = 0;
  } else {
    std::string msg = "[DateFrom(" + yearText + "," + mm + "," + dd + ")]";
    ZeroFillBlanks(msg);
    SignalError(220, msg);
  }
  return text;
}

std::string TodayText() {
  platform::DosDate d = platform::GetDosDate();
  // DateFrom shows any year from 100 up in full, so the century is taken off here to get the short
  // form.
  int year = Core.Century ? d.year : d.year % 100;
  return DateFrom(int16_t(year), int8_t(d.month), int8_t(d.day));
}

std::string DurationText(double quantity, int unit) {
  // NaN needs its own test because it compares false with 0.
  if (quantity < 0 || std::isnan(quantity)) return "  :  :  ";
  double seconds;
  switch (unit) {
    case 0:
      seconds = quantity * 3600;
      break;
    case 1:
      seconds = quantity * 60;
      break;
    case 2:
      seconds = quantity;
      break;
    default:
      seconds = quantity / platform::kTicksPerSecond;
  }
  // Only the first two digits of the hours are shown; keep the count in range.
  if (seconds > 1e15) seconds = 1e15;
  // Rounding before the split lets a carry run through: 59.6 seconds become 60 and show as
  // 00:01:00, not as 60 in the seconds place.
  long long total = std::llround(seconds);
  long long hours = total / 3600, rest = total % 3600;
  std::string h = Str(long(hours), 2).substr(0, 2);
  std::string m = Str(long(rest / 60), 2);
  std::string s = Str(long(rest % 60), 2);
  std::string text = h + ":" + m + ":" + s;
  ZeroFillBlanks(text);
  return text;
}

std::string TimeNowText() { return DurationText(platform::BiosTicks(), 3); }

void SyncBiosClock() {
  platform::DosTime t = platform::GetDosTime();
  double secs = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
  // Rounded down, so the count stands for the last tick reached, not one still to come.
  uint32_t ticks = uint32_t(std::floor(secs * platform::kTicksPerSecond));
  if (ticks != platform::BiosTicks()) platform::SetBiosTicks(ticks);
}

void DateModuleInit() { SyncBiosClock(); }

}  // namespace kernel
