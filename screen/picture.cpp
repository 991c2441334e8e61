// Pictures, accepted characters, value texts and the checks made when a GET
// is left. The date parts are found by the date style (kernel DateStyle) and
// the Century switch:
//
//   style              month        day          year
//   0 MM/DD/YY         1-2          4-5          7-8 (7-10)
//   1 YY.MM.DD         4-5 (6-7)    7-8 (9-10)   1-2 (1-4)
//   2..6 day first     4-5          1-2          7-8 (7-10)
//
// (positions from 1; in brackets with Century on).
#include "screen/picture.h"

#include <algorithm>

#include "kernel/dates.h"
#include "kernel/settings.h"
#include "screen/video.h"

namespace screen {

namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// An empty text is refused, so DateCheck cannot pass an empty year on to std::stoi, which would
// throw.
bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return IsDigit(c); });
}

bool AllBlank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

struct DateSlots {
  int month, day, year, yearLen;  // 0-based starts
};

// Gives the positions of the table above less one. In style 1 the year stands first, so Century
// also moves the other parts: in "1991.03.05" the month starts at 5 and the day at 8, against 3
// and 6 in "91.03.05".
DateSlots SlotsForStyle() {
  bool century = kernel::Core.Century;
  int yl = century ? 4 : 2;
  switch (kernel::Core.DateStyle) {
    case 0:
      return {0, 3, 6, yl};
    case 1:
      return century ? DateSlots{5, 8, 0, 4} : DateSlots{3, 6, 0, 2};
    default:
      return {3, 0, 6, yl};
  }
}

// The result has exactly len characters, filled up with blanks. The test of start matters because
// substr throws when start lies beyond the end of the text.
std::string Part(const std::string& text, int start, int len) {
  std::string s = start < int(text.size()) ? text.substr(start, len) : std::string();
  s.resize(len, ' ');
  return s;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// YYMMDD / YYYYMMDD of a date text read by the date style.
double DateNumber(const std::string& text) {
  DateSlots s = SlotsForStyle();
  // With the year in front, the order of the numbers is the order of the dates: 12/31/90 gives
  // 901231, which is below 910101 for 01/01/91.
  return StrToReal(Part(text, s.year, s.yearLen) + Part(text, s.month, 2) + Part(text, s.day, 2));
}

// HHMM / HHMMSS of a time text.
double TimeNumber(const std::string& text, int width) {
  // Skips the separators at offsets 2 and 5: "12:34:56" gives 123456, and with a width of 5
  // "12:34" gives 1234.
  std::string digits = Part(text, 0, 2) + Part(text, 3, 2);
  if (width > 5) digits += Part(text, 6, 2);
  return StrToReal(digits);
}

}  // namespace

bool IsPlaceholder(char c) {
  switch (c) {
    case '9':
    case '#':
    case 'L':
    case 'Y':
    case 'A':
    case 'a':
    case 'X':
    case 'x':
    case '!':
      return true;
    default:
      return false;
  }
}

bool IsLiteralAt(const GetRecord& g, int pos) {
  // Positions past the end of a short picture are no literals, so the cursor can stop there and
  // typing is tested by type alone.
  if (g.picture.empty() || pos < 1 || pos > int(g.picture.size())) return false;
  return !IsPlaceholder(g.picture[pos - 1]);
}

bool IsGetLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 128 && c <= 154) ||
         (c >= 160 && c <= 167);
}

void ApplyLiterals(const GetRecord& g, std::string& text) {
  if (g.functionLetter == 'M') return;
  for (size_t i = 0; i < g.picture.size() && i < text.size(); ++i)
    if (!IsPlaceholder(g.picture[i])) text[i] = g.picture[i];
}

std::string BlankEditText(const GetRecord& g) {
  std::string text(g.width, ' ');
  ApplyLiterals(g, text);
  return text;
}

// The variable is read through an untyped pointer, so g.type must name its real type. Text longer
// than the width turns into stars here; StoreField uses the overflow flag so that an untouched
// field does not write them back.
std::string GetValueText(const GetRecord& g, bool* overflow) {
  std::string text;
  void* v = g.variable;
  switch (g.type) {
    case _LOGICAL:
      text = std::string(1, kernel::Core.LogicalLetters[*static_cast<bool*>(v) ? 1 : 0]);
      break;
    case _BYTE:
      text = LongToStr(*static_cast<uint8_t*>(v), g.width);
      break;
    case _WORD:
      text = LongToStr(*static_cast<uint16_t*>(v), g.width);
      break;
    case _INTEGER:
      text = LongToStr(*static_cast<int16_t*>(v), g.width);
      break;
    case _SHORT:
      text = LongToStr(*static_cast<int8_t*>(v), g.width);
      break;
    case _LONG:
      text = LongToStr(*static_cast<int32_t*>(v), g.width);
      break;
    case _CHAR:
      text = std::string(1, *static_cast<char*>(v));
      break;
    case _REAL:
      text = RealToStr(*static_cast<double*>(v), g.width, g.decimals);
      break;
    case _MEMO:
      text = *static_cast<int32_t*>(v) == 0 ? "memo" : "MEMO";
      break;
    case _DATE:
    case _TIME:
    case _STRING:
    case _DISPLAY:
      text = *static_cast<std::string*>(v);
      // Strings are cut or padded to the width before the size test below, so a long string is
      // shown shortened and not as stars.
      text.resize(g.width, ' ');
      ApplyLiterals(g, text);
      break;
    default:
      text.assign(g.width, ' ');
      break;
  }
  bool numeric = g.type == _BYTE || g.type == _REAL || g.type == _WORD || g.type == _INTEGER ||
                 g.type == _SHORT || g.type == _LONG;
  // StrToReal judges the formatted text, so a real that its decimals round to zero is blanked as
  // well.
  if (g.functionLetter == 'Z' && numeric && StrToReal(text) == 0)
    text.assign(g.width, ' ');  // a numeric zero shown as blanks
  bool tooWide = text.size() > g.width;
  if (tooWide) text.assign(g.width, '*');
  if (text.size() < g.width) text.resize(g.width, ' ');
  if (overflow) *overflow = tooWide;
  return text;
}

// Dates and times take any character here, because DateCheck and TimeCheck judge the whole text
// when the field is left. Memo and display fields fall to the default and accept nothing.
bool AcceptByType(uint8_t type, uint8_t c) {
  bool digitOrBlank = IsDigit(c) || c == ' ';
  switch (type) {
    case _LOGICAL:
      return LogicalInputLetters.find(char(c)) != std::string::npos;
    case _BYTE:
    case _WORD:
      return digitOrBlank;
    case _INTEGER:
    case _SHORT:
    case _LONG:
      return digitOrBlank || c == '-';
    case _REAL:
      return digitOrBlank || c == '-' || c == uint8_t(kernel::Core.DecimalChar);
    case _CHAR:
    case _DATE:
    case _TIME:
    case _STRING:
      return true;
    default:
      return false;
  }
}

bool AcceptByPlaceholder(char placeholder, uint8_t c) {
  switch (placeholder) {
    case '9':
      return IsDigit(c) || c == ' ';
    case '#':
      return IsDigit(c) || c == ' ' || c == '-' || c == uint8_t(kernel::Core.DecimalChar);
    case 'L':
      return LogicalInputLetters.find(char(c)) != std::string::npos;
    case 'Y': {
      // The key is folded before the comparison, so a lower-case letter can match; PictureCase
      // then upper-cases the one that is kept.
      char u = UpCaseNational(char(c));
      return u == kernel::Core.LogicalLetters[0] || u == kernel::Core.LogicalLetters[1];
    }
    case 'A':
    case 'a':
      return IsGetLetter(c);
    case 'X':
    case 'x':
    case '!':
      return true;
    default:
      return false;
  }
}

bool AcceptByRestriction(uint8_t c) {
  if (!RestrictPrintable) return true;
  if (c >= 32 && c <= 126) return true;
  // These codes are the only ones accepted outside 32 to 126. A letter known to IsGetLetter but
  // not listed, such as 130, is refused while RestrictPrintable is on.
  switch (c) {
    case 21:
    case 129:
    case 132:
    case 142:
    case 148:
    case 153:
    case 154:
    case 225:
      return true;
    default:
      return false;
  }
}

// TypeChar calls this after the accept tests. The placeholders 'a', 'X' and 'x' keep the case as
// typed.
uint8_t PictureCase(char placeholder, uint8_t c) {
  if (placeholder == 'Y' || placeholder == 'A' || placeholder == '!')
    return uint8_t(UpCaseNational(char(c)));
  return c;
}

bool DateCheck(std::string& text) {
  DateSlots s = SlotsForStyle();
  std::string month = Part(text, s.month, 2);
  std::string day = Part(text, s.day, 2);
  std::string year = Part(text, s.year, s.yearLen);
  // Only the three parts are looked at, so a field holding nothing but its separators counts as an
  // empty date.
  if (AllBlank(month) && AllBlank(day) && AllBlank(year)) return true;

  // Century step: a one- or two-digit year becomes a year of this century.
  std::string yearTrim = RTrim(year);
  // This has to come before the digit checks: "91" in a four-column year still has two trailing
  // blanks, which they would refuse. If CurrentCentury() gives 1900, the year becomes "1991";
  // "0091" ends the same way, while "0000" is left alone.
  if (kernel::Core.Century && AllDigits(yearTrim)) {
    int n = std::stoi(yearTrim);
    if (n >= 1 && n <= 99) {
      year = std::to_string(kernel::CurrentCentury() + n);
      year.insert(0, 4 - std::min<size_t>(4, year.size()), '0');
      // Makes room for all four digits: with the year at offset 6, the 8-character "03/05/91"
      // grows to 10.
      if (int(text.size()) < s.year + 4) text.resize(s.year + 4, ' ');
      text.replace(s.year, 4, year);
      yearTrim = year;
    }
  }

  // Every character of day, month and year must be a digit (an empty date
  // was accepted above): "1 /3 /91" is no date.
  if (!AllDigits(month) || !AllDigits(day) || !AllDigits(yearTrim) ||
      yearTrim.size() != year.size())
    return false;
  // Comparing as strings works because both parts are known by now to be exactly two digits.
  if (month < "01" || month > "12") return false;
  if (day < "01" || day > "31") return false;
  if (month == "02" && day > "29") return false;
  if (day > "30" && (month == "04" || month == "06" || month == "09" || month == "11"))
    return false;
  // A two-digit year is tested as it stands: 92 is a leap year, and so is 00, since 0 % 400 is 0.
  if (month == "02" && day > "28" && !LeapYear(std::stoi(yearTrim))) return false;
  if (kernel::Core.Century && yearTrim.size() < 4) return false;
  return true;
}

bool TimeCheck(std::string& text) {
  // Blanks become zeros in the caller's text, so " 9:3 " turns into "09:30" and a blank time into
  // "00:00".
  std::replace(text.begin(), text.end(), ' ', '0');
  auto field = [&](int start) {
    std::string f = Part(text, start, 2);
    return AllDigits(f) && f <= "59";
  };
  // In the short form both parts may go up to 59. In the longer form the first part may be any two
  // digits and the other two stop at 59.
  if (text.size() <= 5) return field(0) && field(3);
  return field(3) && field(6) && AllDigits(Part(text, 0, 2));
}

bool InRange(const GetRecord& g, const std::string& text) {
  double value, low, high;
  switch (g.type) {
    case _CHAR:
      // For a character, low is the set of allowed characters and high is not used; RangeMessage
      // likewise shows only low.
      return !text.empty() && g.low.find(text[0]) != std::string::npos;
    case _DATE:
      value = DateNumber(text), low = DateNumber(g.low), high = DateNumber(g.high);
      break;
    case _TIME:
      value = TimeNumber(text, g.width), low = TimeNumber(g.low, g.width),
      high = TimeNumber(g.high, g.width);
      break;
    default:
      value = StrToReal(text), low = StrToReal(g.low), high = StrToReal(g.high);
      break;
  }
  // Both bounds belong to the range. Types without a case of their own, strings included, are
  // compared as numbers.
  return low <= value && value <= high;
}

}  // namespace screen
