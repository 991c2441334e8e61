// Day-number dates. The arithmetic counts March as the first month of the
// year so that the leap day falls last; the first two months of 1900, which
// the March-based formula would misplace (1900 is not a leap year), are
// handled apart.
#include "forms/daynum.h"

#include "platform/toolkit.h"

namespace forms {

namespace {

struct DateParts {
  int day = 0, month = 0, year = 0;
};

// A text with fewer digits than asked for yields its last character again for each one that is
// absent, so the result always has last - first + 1 characters.
std::string Digits(const std::string& text, int first, int last) {
  std::string s;
  for (int i = first; i <= last; ++i) s += NthDigitOf(text, static_cast<uint8_t>(i));
  return s;
}

int PartValue(const std::string& text, int first, int last) {
  return toolkit::TextToInt(Digits(text, first, last));
}

DateParts ReadDate(const std::string& text, DateFormatCode code) {
  DateParts p;
  switch (code) {
    case 1:
      p = {PartValue(text, 3, 4), PartValue(text, 1, 2), PartValue(text, 5, 6)};
      break;
    case 2:
      p = {PartValue(text, 3, 4), PartValue(text, 1, 2), PartValue(text, 5, 8)};
      break;
    case 3:
      p = {1, PartValue(text, 1, 2), PartValue(text, 3, 4)};
      break;
    case 4:
      p = {1, PartValue(text, 1, 2), PartValue(text, 3, 6)};
      break;
    case 5:
      p = {PartValue(text, 1, 2), PartValue(text, 3, 4), PartValue(text, 5, 6)};
      break;
    case 6:
      p = {PartValue(text, 1, 2), PartValue(text, 3, 4), PartValue(text, 5, 8)};
      break;
    default:
      break;
  }
  // Widening runs for the four-digit layouts too: 77 becomes 2077, 78 becomes 1978, and 1990 stays
  // as it is.
  if (p.year < 78)
    p.year += 2000;
  else if (p.year <= 999)
    p.year += 1900;
  return p;
}

std::string TwoDigits(int v) {
  std::string s = toolkit::LongToText(v);
  return v < 10 && v >= 0 ? "0" + s : s;
}

}  // namespace

std::string DateLayout(DateFormatCode code) {
  switch (code) {
    case 1:
      return "MM/DD/YY";
    case 2:
      return "MM/DD/YYYY";
    case 3:
      return "MM/YY";
    case 4:
      return "MM/YYYY";
    case 5:
      return "DD/MM/YY";
    case 6:
      return "DD/MM/YYYY";
    default:
      return "";
  }
}

char NthDigitOf(const std::string& text, uint8_t n) {
  if (text.empty()) return '\0';
  int seen = 0;
  for (char c : text) {
    // The counter moves on digits alone, because the && chain stops at any other character.
    if (c >= '0' && c <= '9' && ++seen == n) return c;
  }
  return text.back();
}

DayNum DateTextToDayNum(const std::string& text, DateFormatCode code) {
  DateParts p = ReadDate(text, code);
  int32_t d = p.day, m = p.month, y = p.year;
  // 1 January gives 0, 1 February 31 and 28 February 58, so 1 March follows on at 59.
  if (y == 1900 && (m == 1 || m == 2)) return static_cast<DayNum>(m == 1 ? d - 1 : d + 30);
  int32_t mm, yy;
  if (m >= 3) {
    mm = m - 3;
    yy = y;
  } else {
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at that year's end.
    mm = m + 9;
    yy = y - 1;
  }
  // 1461 is the days of four years, and (153 * mm + 2) / 5 the days before month mm. For 31
  // December 1990: 90 * 1461 / 4 = 32872, plus 275, plus 31, plus 58 makes 33236.
  int32_t n = ((yy - 1900) * 1461) / 4 + (153 * mm + 2) / 5 + d + 58;
  return static_cast<DayNum>(n);
}

std::string DayNumToDateText(DayNum n, DateFormatCode code) {
  // Day 0 is written as blanks, so 1 January 1900 does not come back as a date text.
  if (n == 0) {
    switch (code) {
      case 4:
        return "  /    ";
      case 1:
      case 5:
        return "  /  /  ";
      case 2:
      case 6:
        return "  /  /    ";
      default:
        return "  /  ";
    }
  }
  int day, month, year;
  if (n <= 30) {
    day = n + 1;
    month = 1;
    year = 1900;
  } else if (n <= 58) {
    day = n - 30;
    month = 2;
    year = 1900;
  } else {
    // Undoes the formula of DateTextToDayNum. For 33236, c is 132711, y is 90 with 1221 left over,
    // t is 305 * 5 + 2 = 1527, m is 9 and the day 150 / 5 + 1 = 31: 31 December 1990.
    int32_t c = 4 * static_cast<int32_t>(n) - 233;
    int32_t y = c / 1461;
    int32_t t = ((c % 1461) / 4) * 5 + 2;
    int32_t m = t / 153;
    day = (t % 153) / 5 + 1;
    y += 1900;
    if (m > 9) {
      month = m - 9;
      year = y + 1;
    } else {
      month = m + 3;
      year = y;
    }
  }
  return FormatDayMonthYear(day, month, year, code);
}

std::string FormatDayMonthYear(int day, int month, int year, DateFormatCode code) {
  if (code < 1 || code > 6) return "";
  if (code == 1 || code == 3 || code == 5) {
    if (year >= 100) year %= 100;
  } else if (year < 1900) {
    // 85 becomes 1985 and 5 becomes 2005, the same window ReadDate uses.
    year += year > 77 ? 1900 : 2000;
  }
  std::string y = TwoDigits(year);
  if (y.size() > 4) y = y.substr(0, 4);
  std::string d = TwoDigits(day), m = TwoDigits(month);
  switch (code) {
    case 1:
    case 2:
      return m + "/" + d + "/" + y;
    case 3:
    case 4:
      return m + "/" + y;
    default:
      return d + "/" + m + "/" + y;
  }
}

bool IsDateTextValid(const std::string& text, DateFormatCode code) {
  DateParts p = ReadDate(text, code);
  if (p.day < 1 || p.day > 31 || p.month < 1 || p.month > 12) return false;
  // The upper bound keeps the day number within the 16 bits of DayNum.
  if (!(p.year < 100 || (p.year >= 1900 && p.year < 2079))) return false;
  switch (p.month) {
    case 2: {
      // Within the accepted years, division by 4 is enough once 1900 is excluded; 2000 is a leap
      // year.
      bool leap = p.year != 1900 && p.year != 0 && p.year % 4 == 0;
      return p.day <= (leap ? 29 : 28);
    }
    case 4:
    case 6:
    case 9:
    case 11:
      return p.day <= 30;
    default:
      return true;
  }
}

std::string DigitsOnly(const std::string& text) {
  std::string s;
  for (char c : text)
    if (c >= '0' && c <= '9') s += c;
  return s;
}

}  // namespace forms
