// Column texts: wrapping, heading parts, number formatting.
#include <gtest/gtest.h>

#include "kernel/kernel.h"
#include "report/report_internal.h"

namespace report {
namespace {

// Checks the pure text helpers of the report code with tables of inputs and expected results,
// without a table or a form. Wrapping also touches the global Run, and number formatting reads its
// separators from kernel::Core, so the tests set these themselves.
TEST(WrapColumnText, Parts) {
  struct Case {
    std::string text;
    int start, width;
    std::string part;
    int next;
    bool pending;
  } cases[] = {
      {"The quick brown fox", 1, 10, "The quick ", 11, true},
      {"The quick brown fox", 11, 10, "brown fox ", 0, false},
      {"abcdefghijkl", 1, 5, "abcde", 6, true},  // a word longer than the width is cut
      {"abcde fgh", 1, 5, "abcde", 7, true},     // the blank after the part is skipped
      {"abc   ", 1, 3, "abc", 0, false},         // only blanks left
      {"abc", 1, 0, "", 0, false},               // width 0 never asks for another line
      {"ab", 5, 3, "   ", 0, false},
  };
  for (const Case& c : cases) {
    // WrapColumnText only raises this flag, so a value left by the case before would hide a wrong
    // result.
    report::Run.ContPending = false;
    // No case expects 99, so a path that forgets to set next fails.
    uint16_t next = 99;
    EXPECT_EQ(WrapColumnText(c.text, c.start, c.width, next), c.part) << c.text << c.start;
    EXPECT_EQ(next, c.next) << c.text << c.start;
    EXPECT_EQ(report::Run.ContPending, c.pending) << c.text << c.start;
  }
}

TEST(HeadingPart, Parts) {
  EXPECT_EQ(HeadingPart("A;B", 5, 1), "A    ");
  EXPECT_EQ(HeadingPart("A;B", 5, 2), "B    ");
  EXPECT_EQ(HeadingPart("A;B", 5, 3), "     ");
  EXPECT_EQ(HeadingPart("A", 3, 2), "   ");
  // The empty second part still counts, which makes the long text the third; it is then cut to 4.
  EXPECT_EQ(HeadingPart("A;;Long heading", 4, 3), "Long");
}

TEST(Numbers, ThousandsAndJustify) {
  kernel::Core.DecimalChar = '.';
  kernel::Core.ThousandsChar = ',';
  struct Case {
    std::string in, out;
  } cases[] = {
      {"1234567", "1,234,567"},  {"-123456", "-123,456"},        {"123", "123"},
      {" 1234.50 ", "1,234.50"}, {"-1234567.5", "-1,234,567.5"}, {"-12", "-12"},
  };
  for (const Case& c : cases) EXPECT_EQ(InsertThousands(c.in), c.out) << c.in;
  kernel::Core.DecimalChar = ',';
  kernel::Core.ThousandsChar = '.';
  EXPECT_EQ(InsertThousands("1234,5"), "1.234,5");
  // The separators are global, so they are put back for whatever runs next.
  kernel::Core.DecimalChar = '.';
  kernel::Core.ThousandsChar = ',';
  EXPECT_EQ(RightJustify("12", 5), "   12");
  EXPECT_EQ(RightJustify("123456", 5), "123456");
}

}  // namespace
}  // namespace report
