/*
 * These tests check the start values of the settings, the choice of country conventions, the
 * file-name and text helpers, and kernel start-up and exit. They work on process-wide state: Core,
 * the environment, the DOS country, the clock and the timer-tick slot. Tests that look at Core
 * therefore assign a fresh CoreSettings first, and those that change the environment or the clock
 * put it back afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

using namespace kernel;

namespace {

TEST(CoreSettings, StartValues) {
  // A local record is checked, not Core, because earlier tests may have changed Core.
  CoreSettings s;
  EXPECT_FALSE(s.TableLayerLinked);
  EXPECT_FALSE(s.IndexLayerLinked);
  EXPECT_FALSE(s.EditorLinked);
  EXPECT_EQ(s.ErrorCode, 0);
  EXPECT_EQ(s.ErrorMsg, "");
  EXPECT_TRUE(s.HaltOnError);
  EXPECT_FALSE(s.Century);
  EXPECT_FALSE(s.PackConfirm);
  EXPECT_FALSE(s.DeletedHidden);
  EXPECT_EQ(s.DateStyle, 0);
  EXPECT_EQ(s.CountryCode, 0);
  EXPECT_FALSE(s.ZeroBased);
  EXPECT_FALSE(s.HelpHotKeys);
  EXPECT_EQ(s.KeyLockSequence, "");
  EXPECT_FALSE(s.KeyLockExactCase);
  EXPECT_FALSE(s.ConsoleEcho);
  EXPECT_EQ(s.AlternateFileName, "");
  EXPECT_FALSE(s.AlternateEcho);
  EXPECT_FALSE(s.PrinterEcho);
  EXPECT_FALSE(s.ProgressMessages);
  EXPECT_FALSE(s.IndexTalk);
  EXPECT_TRUE(s.PickLetterSearch);
  EXPECT_FALSE(s.EscapeEnabled);
  EXPECT_EQ(s.ShadowAttr, 8);
  EXPECT_FALSE(s.ErrorWaitKey);
  EXPECT_EQ(s.MessageRow, 1);
  EXPECT_FALSE(s.RecordReadHook);
  EXPECT_EQ(s.ActiveGetColor, 0);
  EXPECT_EQ(s.LogicalLetters[0], 'N');
  EXPECT_EQ(s.LogicalLetters[1], 'Y');
  EXPECT_EQ(s.DecimalChar, '.');
  EXPECT_EQ(s.ThousandsChar, ',');
  EXPECT_FALSE(s.UserErrorHandler);
  EXPECT_EQ(s.HelpContext, 0);
  EXPECT_EQ(s.HelpKeys[0], 187);
  EXPECT_EQ(s.HelpKeys[1], 212);
  EXPECT_EQ(s.HelpKeys[2], 222);
  EXPECT_FALSE(s.IdleHook);
  EXPECT_FALSE(s.ExtendedKeyPending);
}

// One country source with the conventions expected from it; style is compared with both
// CountryCode and DateStyle, which SetupCountry sets to the same number.
struct CountryCase {
  const char* env;  // "" unset
  int dos;
  int style;
  char decimal, thousands;
};

// Both country sources outlive a test, so they are reset after each case; a COUNTRY left behind
// would override the DOS country of later tests.
class Country : public ::testing::TestWithParam<CountryCase> {
 protected:
  void TearDown() override {
    platform::SetEnvForTest("COUNTRY", "");
    platform::SetDosCountry(-1);
  }
};

TEST_P(Country, FollowsTheSteps) {
  const CountryCase& c = GetParam();
  Core = CoreSettings{};
  platform::SetEnvForTest("COUNTRY", c.env);
  platform::SetDosCountry(c.dos);
  SetupCountry();
  EXPECT_EQ(Core.CountryCode, c.style);
  EXPECT_EQ(Core.DateStyle, c.style);
  EXPECT_EQ(Core.DecimalChar, c.decimal);
  EXPECT_EQ(Core.ThousandsChar, c.thousands);
}

// COUNTRY is reduced to a code before the lookup: "049" loses its zero and gives 49, style 5.
// "0044" is first cut to "004", which leaves 4, an unlisted country with style 0. A value that is
// no number, such as "ABC" or "4A", also gives 0 and does not fall back to the DOS country.
INSTANTIATE_TEST_SUITE_P(
    Cases, Country,
    ::testing::Values(CountryCase{"", 49, 5, ',', '.'}, CountryCase{"", 33, 4, ',', '.'},
                      CountryCase{"", 34, 6, ',', '.'}, CountryCase{"", 39, 3, ',', '.'},
                      CountryCase{"", 44, 2, '.', ','}, CountryCase{"", 1, 0, '.', ','},
                      CountryCase{"", 0, 0, '.', ','}, CountryCase{"049", 1, 5, ',', '.'},
                      CountryCase{" 4 4", 1, 2, '.', ','},   // blanks removed
                      CountryCase{"0044", 44, 0, '.', ','},  // only "004" is taken
                      CountryCase{"000", 49, 0, '.', ','}, CountryCase{"ABC", 49, 0, '.', ','},
                      CountryCase{"39", 44, 3, ',', '.'}, CountryCase{"4A", 44, 0, '.', ','}));

// Where the country comes from: COUNTRY, then FA_COUNTRY, then the
// territory of the locale (LC_ALL, LC_MESSAGES, LANG, the first one set).
TEST(CountrySource, EnvironmentThenTheLocale) {
  // The order is that of precedence, and the values of a case are matched to it by position.
  const char* names[] = {"COUNTRY", "FA_COUNTRY", "LC_ALL", "LC_MESSAGES", "LANG"};
  const struct {
    const char* values[5];  // in the order of names; "" unset
    int style;
    const char* date;  // 7 March 2025
  } cases[] = {
      {{"", "", "", "", "de_DE.UTF-8"}, 5, "07.03.25"},
      {{"", "", "", "", "en_GB.UTF-8"}, 2, "07.03.25"},
      {{"", "", "", "", "en_US.UTF-8"}, 0, "03/07/25"},
      {{"", "", "", "", "it_IT.UTF-8"}, 3, "07-03-25"},
      {{"", "", "", "", "de_AT.UTF-8"}, 0, "03/07/25"},  // Austria, 43: the territory counts
      {{"", "", "", "", "fr_CA.UTF-8"}, 0, "03/07/25"},  // Canada, 2
      {{"", "", "", "", "C.UTF-8"}, 0, "03/07/25"},
      {{"", "", "", "", "de"}, 0, "03/07/25"},
      {{"", "", "de_DE.UTF-8", "it_IT.UTF-8", "en_GB.UTF-8"}, 5, "07.03.25"},
      {{"", "", "", "it_IT.UTF-8", "en_GB.UTF-8"}, 3, "07-03-25"},
      {{"", "44", "", "", "de_DE.UTF-8"}, 2, "07.03.25"},
      {{"39", "44", "", "", "de_DE.UTF-8"}, 3, "07-03-25"},
  };
  // No DOS country is forced here, so the result has to come from the variables.
  platform::SetDosCountry(-1);
  for (const auto& c : cases) {
    std::string trace;
    for (int i = 0; i < 5; ++i) {
      // All five are set for each case, the empty ones too, so that neither the previous case nor
      // the locale of the person running the tests shows through.
      platform::SetEnvForTest(names[i], c.values[i]);
      if (*c.values[i]) trace += std::string(names[i]) + "=" + c.values[i] + " ";
    }
    // The cases share the same check lines, so a failure message needs the variables in force to
    // tell which case broke.
    SCOPED_TRACE(trace);
    Core = CoreSettings{};
    SetupCountry();
    EXPECT_EQ(Core.DateStyle, c.style);
    // The arguments are year, month and day. Style 2 is expected with dots, not slashes, in the
    // date text.
    EXPECT_EQ(DateFrom(25, 3, 7), c.date);
  }
  for (const char* n : names) platform::SetEnvForTest(n, "");
}

TEST(FileNames, DosSplitRules) {
  Core = CoreSettings{};
  EXPECT_EQ(DefaultExtension("DATA", "DBF"), "DATA.DBF");
  EXPECT_EQ(DefaultExtension("DATA.OLD", "DBF"), "DATA.OLD");
  EXPECT_EQ(DefaultExtension("DATA.", "DBF"), "DATA.");  // a trailing dot is an extension
  // The only dot stands before the last separator and belongs to the directory, so the name counts
  // as having no extension.
  EXPECT_EQ(DefaultExtension("A.B\\NAME", "IND"), "A.B\\NAME.IND");
  EXPECT_EQ(DefaultExtension("a.b/name", "IND"), "a.b/name.IND");
  EXPECT_EQ(DefaultExtension("C:NAME", "TXT"), "C:NAME.TXT");
  EXPECT_EQ(ForceExtension("C:\\X\\DATA.OLD", "IND"), "C:\\X\\DATA.IND");
  EXPECT_EQ(ForceExtension("/tmp/x.y/data", "DBT"), "/tmp/x.y/data.DBT");
  EXPECT_EQ(ForceExtension("DATA", "LONGER"), "DATA.LON");  // extensions hold 3
  EXPECT_EQ(StripExtension("A.B\\NAME.TXT"), "A.B\\NAME");
  EXPECT_EQ(StripExtension("A.B\\NAME"), "A.B\\NAME");
  // Only the part from the last dot goes; an earlier dot stays in the name.
  EXPECT_EQ(StripExtension("dir.x/name.tar.gz"), "dir.x/name.tar");
  EXPECT_EQ(StripExtension(""), "");
  // None of the calls above may have signalled an error, the one with an empty path included.
  EXPECT_EQ(Core.ErrorCode, 0);
}

TEST(FileNames, OverLongPathsAreRefusedNotCut) {
  Core = CoreSettings{};
  // With halting off, SignalError returns and the helper goes on to give its empty result.
  Core.HaltOnError = false;
  std::string p79 = std::string(75, 'd') + "\\A.B";  // 79 characters
  EXPECT_EQ(StripExtension(p79), std::string(75, 'd') + "\\A");
  EXPECT_EQ(Core.ErrorCode, 0);
  // One character more than the path above makes 80, the first length that is refused.
  std::string p80 = std::string(76, 'd') + "\\A.B";
  EXPECT_EQ(StripExtension(p80), "");
  EXPECT_EQ(Core.ErrorCode, 220);
  // The helpers never clear the code, so without this the next check would pass on the old 220.
  Core.ErrorCode = 0;
  EXPECT_EQ(DefaultExtension(p80, "DBF"), "");
  EXPECT_EQ(Core.ErrorCode, 220);
  Core.ErrorCode = 0;
  EXPECT_EQ(ForceExtension(p80, "DBF"), "");
  EXPECT_EQ(Core.ErrorCode, 220);
  Core.ErrorCode = 0;
  // A result that would pass 79 characters is refused as well.
  std::string p77 = std::string(77, 'n');
  // The path itself is within the limit, but with ".DBF" it comes to 81, which the second length
  // check catches.
  EXPECT_EQ(DefaultExtension(p77, "DBF"), "");
  EXPECT_EQ(Core.ErrorCode, 220);
  EXPECT_NE(Core.ErrorMsg.find("[DefaultExtension]"), std::string::npos);
  Core.ErrorCode = 0;
  // Here the result is exactly 79 characters long, which is still allowed.
  EXPECT_EQ(ForceExtension(std::string(75, 'n') + ".X", "DBF"), std::string(75, 'n') + ".DBF");
  EXPECT_EQ(Core.ErrorCode, 0);
}

TEST(FileNames, OverLongPathHaltsWhileHaltOnErrorIsOn) {
  platform::HeadlessStart();
  Core = CoreSettings{};
  try {
    ForceExtension(std::string(100, 'x'), "DBF");
    FAIL() << "no halt";
  } catch (const platform::HaltSignal& h) {
    EXPECT_EQ(h.code, 220);
  }
}

TEST(Text, TrimRightRemovesBlanksOnly) {
  EXPECT_EQ(TrimRight("   "), "");
  EXPECT_EQ(TrimRight("ab  "), "ab");
  // The tab is no blank, so trimming stops at it; the leading blank is not touched either.
  EXPECT_EQ(TrimRight(" ab\t"), " ab\t");
  EXPECT_EQ(TrimRight(""), "");
}

TEST(Text, CenturyDigitsOfTheDosYear) {
  // The year is divided by 100 without rounding, so 2001 gives "20". Year 900 gives 9, which is
  // padded to "09".
  const struct {
    int year;
    const char* digits;
  } cases[] = {{1999, "19"}, {2000, "20"}, {2001, "20"}, {2100, "21"}, {900, "09"}};
  for (const auto& c : cases) {
    platform::SetFixedClock({c.year, 12, 31, 0}, {23, 59, 59, 99});
    EXPECT_EQ(CenturyDigits(), c.digits) << c.year;
  }
  platform::ClearFixedClock();
}

TEST(CoreInit, ClearsHooksSetsErrorDisplayAndChainsTheExit) {
  platform::HeadlessStart();
  Core = CoreSettings{};
  platform::SetEnvForTest("COUNTRY", "49");
  // The hooks, the help procedure and the area get values first, so that the checks below prove
  // CoreInit reset them.
  Hooks.IndexActive = [] { return true; };
  Hooks.CurrentArea = 7;
  Hooks.EditorProc = [](const std::string&) {};
  HelpProc = [](uint8_t&) {};
  int ticks = 0;
  // This must be in place before CoreInit, which copies the slot at that moment; the copy is what
  // the exit procedure puts back.
  TimerTickVector = [&] { ++ticks; };
  CoreInit();
  // Unset before the checks, because a failing ASSERT leaves the test at once.
  platform::SetEnvForTest("COUNTRY", "");
  EXPECT_FALSE(Hooks.IndexActive);
  EXPECT_FALSE(Hooks.EditorProc);
  EXPECT_FALSE(HelpProc);
  EXPECT_EQ(Hooks.CurrentArea, 1);
  EXPECT_TRUE(Hooks.ErrorDisplay);
  EXPECT_EQ(Core.DateStyle, 5);
  // A module that takes the tick slot gets the old one back at exit.
  TimerTickVector = nullptr;
  platform::RunExitChain();
  ASSERT_TRUE(TimerTickVector);
  TimerTickVector();
  EXPECT_EQ(ticks, 1);
  // The restored function refers to the local ticks, so it must not stay in the global slot after
  // the test ends.
  TimerTickVector = nullptr;
}

}  // namespace
