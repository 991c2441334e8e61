/*
 * Checks the conversions between date texts and day numbers in both directions. Fixed pairs anchor
 * the scale, among them the days around the end of February 1900, where the arithmetic changes; a
 * loop then takes each day from 1 to 65378 through text, validation and back. The other cases pin
 * the blank texts, the validity limits, the two-digit year window and the text helpers. No state
 * is carried from one test to the next.
 */
#include "forms/daynum.h"

#include <gtest/gtest.h>

namespace forms {
namespace {

TEST(DayNum, TextToDayNumAndBack) {
  struct Case {
    const char* text;
    DateFormatCode code;
    DayNum day;
  } cases[] = {
      {"12/31/90", 1, 33236}, {"01/01/1900", 2, 0},     {"01/31/1900", 2, 30},
      {"02/28/1900", 2, 58},  {"03/01/1900", 2, 59},    {"12/31/2078", 2, 65378},
      {"01/01/00", 1, 36524}, {"31/12/1990", 6, 33236}, {"12.31.90", 1, 33236},
      {"02/00", 3, 36555},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTextToDayNum(c.text, c.code), c.day) << c.text;
  }
  EXPECT_EQ(DayNumToDateText(33236, 1), "12/31/90");
  EXPECT_EQ(DayNumToDateText(33236, 6), "31/12/1990");
  EXPECT_EQ(DayNumToDateText(36524, 1), "01/01/00");
  EXPECT_EQ(DayNumToDateText(58, 2), "02/28/1900");
  EXPECT_EQ(DayNumToDateText(59, 2), "03/01/1900");
  // Day 1 is 2 January 1900; the short layout drops the century, so this text would read back as
  // 2000.
  EXPECT_EQ(DayNumToDateText(1, 5), "02/01/00");
  EXPECT_EQ(DayNumToDateText(65378, 4), "12/2078");
}

TEST(DayNum, RoundTripEveryDay) {
  // Starts at 1 because day 0 is written as blanks and has no date to read back.
  for (int n = 1; n <= 65378; ++n) {
    std::string t = DayNumToDateText(static_cast<DayNum>(n), 2);
    ASSERT_TRUE(IsDateTextValid(t, 2)) << n << " " << t;
    ASSERT_EQ(DateTextToDayNum(t, 2), n) << t;
  }
}

TEST(DayNum, BlankTexts) {
  EXPECT_EQ(DayNumToDateText(0, 1), "  /  /  ");
  EXPECT_EQ(DayNumToDateText(0, 2), "  /  /    ");
  EXPECT_EQ(DayNumToDateText(0, 3), "  /  ");
  EXPECT_EQ(DayNumToDateText(0, 4), "  /    ");
  EXPECT_EQ(DayNumToDateText(0, 5), "  /  /  ");
  EXPECT_EQ(DayNumToDateText(0, 6), "  /  /    ");
  EXPECT_EQ(DayNumToDateText(0, 9), "  /  ");
}

TEST(DayNum, Validity) {
  EXPECT_FALSE(IsDateTextValid("02/29/1900", 2));
  EXPECT_TRUE(IsDateTextValid("02/29/2000", 2));
  EXPECT_FALSE(IsDateTextValid("02/30/2000", 2));
  EXPECT_FALSE(IsDateTextValid("04/31/1990", 2));
  EXPECT_FALSE(IsDateTextValid("13/01/1990", 2));
  EXPECT_FALSE(IsDateTextValid("01/01/2079", 2));
  EXPECT_FALSE(IsDateTextValid("01/01/1899", 2));
  // The six digits are read by position: day 13, month 19, so the month fails.
  EXPECT_TRUE(IsDateTextValid("13/1990", 6) == false);
  EXPECT_TRUE(IsDateTextValid("12/90", 3));
  EXPECT_FALSE(IsDateTextValid("", 1));
}

TEST(DayNum, TwoDigitYearWindow) {
  // These two years stand on either side of the window's edge.
  EXPECT_EQ(DayNumToDateText(DateTextToDayNum("01/01/78", 1), 2), "01/01/1978");
  EXPECT_EQ(DayNumToDateText(DateTextToDayNum("01/01/77", 1), 2), "01/01/2077");
}

TEST(DayNum, Helpers) {
  EXPECT_EQ(NthDigitOf("12/34", 3), '3');
  // With two digits present, asking for the third gives the last character.
  EXPECT_EQ(NthDigitOf("12/", 3), '/');
  EXPECT_EQ(NthDigitOf("", 1), '\0');
  EXPECT_EQ(DigitsOnly("12/31/90"), "123190");
  EXPECT_EQ(FormatDayMonthYear(5, 3, 1905, 1), "03/05/05");
  EXPECT_EQ(FormatDayMonthYear(5, 3, 85, 2), "03/05/1985");
  EXPECT_EQ(FormatDayMonthYear(5, 3, 5, 4), "03/2005");
  EXPECT_EQ(FormatDayMonthYear(5, 3, 1990, 7), "");
  EXPECT_EQ(DateLayout(6), "DD/MM/YYYY");
}

}  // namespace
}  // namespace forms
