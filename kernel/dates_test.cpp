/*
 * Runs the date and time routines against a fixed clock and compares their texts, error codes and
 * tick counts with expected values. The fixture resets Core and the clock before each of its
 * tests, so a test sets just the settings it varies and otherwise relies on the defaults, date
 * style 0 among them. Tables of cases cover styles, typed input and century changes. The halt path
 * is tested by catching the signal it throws and reading the screen.
 */
#include <gtest/gtest.h>

#include <string>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

using namespace kernel;

namespace {

class Dates : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::HeadlessStart();
    // Core is shared by the whole program, so settings changed by one test would otherwise reach
    // the next.
    Core = CoreSettings{};
    // With halting off, SignalError just stores code and message and returns, which lets tests
    // read both after a bad date.
    Core.HaltOnError = false;
    // Friday 7 March 2025, 09:53:12.50, standing still.
    platform::SetFixedClock({2025, 3, 7, 5}, {9, 53, 12, 50});
  }
  void TearDown() override { platform::ClearFixedClock(); }
};

// One DateFrom call: style and century go into Core, y, m and d are the arguments, and text is the
// expected result.
struct FromCase {
  int style;
  bool century;
  int y, m, d;
  const char* text;
};

// Styles 2 and 4 to 6 share one layout. A year of 2025 prints in full even with century off, while
// 25 needs century on to become 2025.
TEST_F(Dates, DateFromInEveryStyle) {
  const FromCase cases[] = {
      {2, false, 25, 3, 7, "07.03.25"},     {3, false, 25, 3, 7, "07-03-25"},
      {1, false, 25, 3, 7, "25.03.07"},     {0, false, 25, 3, 7, "03/07/25"},
      {4, false, 25, 3, 7, "07.03.25"},     {5, false, 25, 3, 7, "07.03.25"},
      {6, false, 25, 3, 7, "07.03.25"},     {2, false, 2025, 3, 7, "07.03.2025"},
      {0, false, 2025, 3, 7, "03/07/2025"}, {0, true, 25, 3, 7, "03/07/2025"},
      {1, true, 5, 12, 31, "2005.12.31"},   {0, false, 0, 1, 1, "01/01/00"},
  };
  for (const FromCase& c : cases) {
    Core.DateStyle = uint8_t(c.style);
    Core.Century = c.century;
    // A leftover code, so that the 0 expected below shows DateFrom cleared it.
    Core.ErrorCode = 99;
    EXPECT_EQ(DateFrom(int16_t(c.y), int8_t(c.m), int8_t(c.d)), c.text) << c.text;
    EXPECT_EQ(Core.ErrorCode, 0) << c.text;
  }
}

TEST_F(Dates, ImpossibleDatesAreError220WithTheStyledText) {
  // In the century 2000 of the clock (2025 is no leap year, 2024 is).
  EXPECT_EQ(DateFrom(25, 2, 29), "02/29/25");
  EXPECT_EQ(Core.ErrorCode, 220);
  // The message keeps the order year, month, day in each style; only the returned text follows the
  // style.
  EXPECT_EQ(Core.ErrorMsg, "[DateFrom(25,02,29)]");
  DateFrom(24, 2, 29);
  EXPECT_EQ(Core.ErrorCode, 0);
  Core.DateStyle = 2;
  EXPECT_EQ(DateFrom(25, 4, 31), "31.04.25");
  EXPECT_EQ(Core.ErrorCode, 220);
  EXPECT_EQ(Core.ErrorMsg, "[DateFrom(25,04,31)]");
  // Month 13 must be refused before the table of month lengths is read.
  DateFrom(2025, 13, 1);
  EXPECT_EQ(Core.ErrorMsg, "[DateFrom(2025,13,01)]");
  DateFrom(1900, 2, 29);  // a century year that is no leap year
  EXPECT_EQ(Core.ErrorCode, 220);
  DateFrom(2000, 2, 29);
  EXPECT_EQ(Core.ErrorCode, 0);
  DateFrom(25, 1, 0);
  EXPECT_EQ(Core.ErrorMsg, "[DateFrom(25,01,00)]");
}

TEST_F(Dates, ImpossibleDateHaltsWhileHaltOnErrorIsOn) {
  Core.HaltOnError = true;
  try {
    DateFrom(25, 2, 30);
    // Reached only when DateFrom returns, that is, when SignalError did not halt.
    FAIL() << "no halt";
  } catch (const platform::HaltSignal& h) {
    EXPECT_EQ(h.code, 220);
  }
  // The message is 20 characters long, so the cut removes the rest of the screen row.
  EXPECT_EQ(platform::ScreenRowText(4).substr(0, 20), "[DateFrom(25,02,30)]");
}

struct CheckCase {
  int style;
  const char* text;
  bool valid;
};

// The refused texts fail at different steps: "12/31/202" normalizes to 9 characters, "  /  /  "
// has no digits, and "01x01x25" has digits in every part but no accepted separator. "31/12/25"
// passes in style 2 because the style fixes the order of the parts, not the separator.
TEST_F(Dates, CheckDateText) {
  const CheckCase cases[] = {
      {0, "2/29/24", true},
      {0, "2/29/25", false},
      {0, "4/31/25", false},
      {0, "12/25", false},
      {0, "  /  /  ", false},
      {0, "", false},
      {0, "122525", false},
      {0, "12/31/2025", true},
      {0, "12/31/202", false},
      {0, "13/01/25", false},
      {0, "00/10/25", false},
      {0, "02/30/24", false},
      {2, "31-12-25", true},
      {2, "31.12.25", true},
      {2, "31/12/25", true},
      {2, "29/2/24", true},
      {1, "25.12.31", true},
      {1, "25.02.29", false},
      {3, "31-06-25", false},
      {3, "30-06-25", true},
      // Every position of day, month and year must be a digit.
      {0, "0E/0E/25", false},
      {0, "1 /01/25", false},
      {0, "01/1 /25", false},
      {0, "01/01/2x", false},
      {0, "01/01/ 5", false},
      {0, "1234/01/25", false},
      {0, "01x01x25", false},
      // Without separators the text is read by position: blanks may part it.
      {0, "06 30 26", true},
      {0, "06 31 26", false},
      {0, "11/11/11", true},
  };
  for (const CheckCase& c : cases) {
    Core.DateStyle = uint8_t(c.style);
    std::string t = c.text;
    EXPECT_EQ(CheckDateText(t), c.valid) << c.style << " '" << c.text << "'";
    EXPECT_EQ(t, c.text);
  }
}

TEST_F(Dates, NormalizeAndStyle) {
  std::string t = "2/29/24";
  NormalizeDateText(t);
  EXPECT_EQ(t, "02/29/24");
  t = "12/25";
  NormalizeDateText(t);
  EXPECT_EQ(t, "12/00/25");
  t = "20251231";
  NormalizeDateText(t);
  EXPECT_EQ(t, "20251231");  // no separator: unchanged
  // Style 1 is typed year first, so this pair of calls moves the year to the end and back, and the
  // single digits return zero-filled.
  Core.DateStyle = 1;
  t = "2025.1.5";
  NormalizeDateText(t);
  EXPECT_EQ(t, "01/05/2025");
  StyleDateText(t);
  EXPECT_EQ(t, "2025.01.05");
  Core.DateStyle = 3;
  t = "5-1-25";
  NormalizeDateText(t);
  EXPECT_EQ(t, "01/05/25");
  StyleDateText(t);
  EXPECT_EQ(t, "05-01-25");
}

TEST_F(Dates, DurationText) {
  EXPECT_EQ(DurationText(3661, 2), "01:01:01");
  EXPECT_EQ(DurationText(0, 3), "00:00:00");
  // The negative test comes before the unit is looked at, so the blank text is the same for each
  // unit.
  for (int unit = 0; unit < 4; ++unit) EXPECT_EQ(DurationText(-1, unit), "  :  :  ");
  // The count rounds to 86,400 seconds; hours are not wrapped to 00 at midnight.
  EXPECT_EQ(DurationText(1573040, 3), "24:00:00");  // midnight tick count
  EXPECT_EQ(DurationText(1.5, 0), "01:30:00");
  EXPECT_EQ(DurationText(90.5, 1), "01:30:30");
  EXPECT_EQ(DurationText(59.6, 2), "00:01:00");
  EXPECT_EQ(DurationText(123, 0), "12:00:00");  // 123 hours keep their first two digits
}

TEST_F(Dates, TodayAndTimeNowFromTheClock) {
  EXPECT_EQ(TodayText(), "03/07/25");
  Core.DateStyle = 3;
  EXPECT_EQ(TodayText(), "07-03-25");
  Core.Century = true;
  EXPECT_EQ(TodayText(), "07-03-2025");
  EXPECT_EQ(TimeNowText(), "09:53:12");
  platform::SetBiosTicks(18 * 3600 * 10);  // 35,592.2 seconds after midnight
  EXPECT_EQ(TimeNowText(), "09:53:12");
  platform::SetBiosTicks(0);
  EXPECT_EQ(TimeNowText(), "00:00:00");
}

// Two-digit years are taken in the century of the clock's year.
TEST_F(Dates, TwoDigitYearsFallInTheClocksCentury) {
  // The clock years give the centuries 1900, 2000 and 2100, of which only 2000 is itself a leap
  // year.
  const struct {
    int year;
    const char* fourDigits;  // 7 March of year 25
    bool leap00;             // 29 February of year 00 exists
  } cases[] = {
      {1999, "03/07/1925", false}, {2000, "03/07/2025", true}, {2100, "03/07/2125", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    platform::SetFixedClock({c.year, 6, 1, 0}, {12, 0, 0, 0});
    Core.Century = true;
    EXPECT_EQ(DateFrom(25, 3, 7), c.fourDigits);
    // Turning the century off shortens the text only; validity still depends on the full year.
    Core.Century = false;
    DateFrom(0, 2, 29);
    EXPECT_EQ(Core.ErrorCode, c.leap00 ? 0 : 220);
    std::string t = "02/29/00";
    EXPECT_EQ(CheckDateText(t), c.leap00);
  }
}

TEST_F(Dates, SyncBiosClockFollowsTheDosTime) {
  // A count far from the clock's time, so the expected value can only come from the sync writing a
  // new one.
  platform::SetBiosTicks(5);
  DateModuleInit();
  // 35,592.5 seconds after midnight at 18.2064819 ticks a second
  EXPECT_EQ(platform::BiosTicks(), 648014u);
}

// Uses no fixture, since these functions read neither Core nor the clock.
TEST(LeapYears, Rules) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2025));
  std::string s = "1 2  3";
  ZeroFillBlanks(s);
  EXPECT_EQ(s, "102003");
}

}  // namespace
