// Day-number dates: a date text in one of six fixed layouts and DayNum, the
// count of days after 1 January 1900 (day 0, which also stands for an empty
// date). Gregorian: 1900 is not a leap year (28 Feb 1900 = 58, 1 Mar = 59);
// the largest valid date, 31 December 2078, is 65378. Independent of the
// kernel's DateStyle dates.
//
// Texts are read by digit position, so separators do not matter. Two-digit
// years below 78 are 20xx, 78 to 999 are 19xx (+1900).
#pragma once
#include <cstdint>
#include <string>

namespace forms {

using DayNum = uint16_t;

// Format codes.
using DateFormatCode = uint8_t;
constexpr DateFormatCode DateMDY = 1;     // "MM/DD/YY"
constexpr DateFormatCode DateMDYYYY = 2;  // "MM/DD/YYYY"
constexpr DateFormatCode DateMY = 3;      // "MM/YY"
constexpr DateFormatCode DateMYYYY = 4;   // "MM/YYYY"
constexpr DateFormatCode DateDMY = 5;     // "DD/MM/YY"
constexpr DateFormatCode DateDMYYYY = 6;  // "DD/MM/YYYY"

// The layout text of a code ("MM/DD/YY", ...); "" for another code.
std::string DateLayout(DateFormatCode code);

// The n-th digit character of the text (others skipped); the text's last
// character when it has fewer digits; character 0 for an empty text.
char NthDigitOf(const std::string& text, uint8_t n);
DayNum DateTextToDayNum(const std::string& text, DateFormatCode code);
std::string DayNumToDateText(DayNum n, DateFormatCode code);
std::string FormatDayMonthYear(int day, int month, int year, DateFormatCode code);
bool IsDateTextValid(const std::string& text, DateFormatCode code);
std::string DigitsOnly(const std::string& text);

}  // namespace forms
