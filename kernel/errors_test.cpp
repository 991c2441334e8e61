#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

using namespace kernel;

namespace {

class ErrorPath : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::HeadlessStart();
    Core = CoreSettings{};
    ClearHooks();
    // Something on the screen that the error window must not touch.
    for (int r = 1; r <= 25; ++r) {
      // Row 1 gets 79 times 'A', row 7 'G', row 25 'Y', so a shifted or overwritten row is
      // recognised by its letter. Column 80 stays free, so no write fills a row to its right edge.
      platform::GotoXY(1, r);
      platform::ConsoleWrite(std::string(79, char('A' + r - 1)));
    }
    // Starts the cursor away from the rows where the tests expect to find it after a halt, so a
    // cursor that was never moved fails them.
    platform::GotoXY(1, 20);
  }
  // Runs body, expecting a halt; returns its code.
  template <class F>
  int HaltCode(F body) {
    // Only HaltSignal is caught. Another exception, such as ScriptDry from a wait without keys,
    // passes through and fails the test by itself.
    try {
      body();
    } catch (const platform::HaltSignal& h) {
      return h.code;
    }
    // ADD_FAILURE records the failure and goes on, because the fatal FAIL can be used only in
    // functions that return void. The -1 then also fails a comparison with the expected code.
    ADD_FAILURE() << "no halt";
    return -1;
  }
  static std::string Row(int r) { return platform::ScreenRowText(r); }
  // Needs s to be at most 80 characters: the subtraction is unsigned, so a longer one would ask
  // for a huge string and throw.
  static std::string Padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }
  // Checks rows 1 to bottom over the full width, blanks included. ASSERT_EQ leaves only this
  // helper at the first wrong cell; the calling test continues.
  static void ExpectWindowAttr(int bottom) {
    for (int r = 1; r <= bottom; ++r)
      for (int c = 1; c <= 80; ++c) ASSERT_EQ(platform::ScreenAttr(r, c), 14) << r << "," << c;
  }
  // Must build the same text as SetUp writes, with the blank of column 80 added by Padded.
  static std::string Untouched(int r) { return Padded(std::string(79, char('A' + r - 1))); }
};

// The base layout that the other screen tests vary: a blank row, two heading rows, one message
// row, the rule and a closing blank make 6 rows. The cursor goes to the row below, 7, which still
// shows its old text.
TEST_F(ErrorPath, ScreenIsLaidOutCellByCell) {
  // The count is compared as a difference, so beeps from before this test do not matter.
  int beeps = platform::BeepCount();
  EXPECT_EQ(HaltCode([] { SignalError(220, "[USE(X.DBF)]"); }), 220);
  EXPECT_EQ(Row(1), Padded(""));
  EXPECT_EQ(Row(2), Padded("Program halted."));
  EXPECT_EQ(Row(3), Padded("Error # 220 (Invalid parameter)"));
  EXPECT_EQ(Row(4), Padded("[USE(X.DBF)]"));
  EXPECT_EQ(Row(5), std::string(80, '-'));
  EXPECT_EQ(Row(6), Padded(""));
  ExpectWindowAttr(6);
  EXPECT_EQ(Row(7), Untouched(7));
  EXPECT_EQ(platform::ScreenAttr(7, 1), 0x07);
  EXPECT_EQ(platform::CursorRow(), 7);
  EXPECT_EQ(platform::CursorColumn(), 1);
  EXPECT_EQ(platform::BeepCount(), beeps + 1);
  EXPECT_EQ(Core.ErrorMsg, "");  // taken by the screen
  EXPECT_EQ(Core.ErrorCode, 220);
  // The console window is the whole screen again.
  int l, t, r, b;
  // The bounds are read after the halt, so this shows that the narrower window used for drawing
  // does not outlive the error screen.
  platform::WindowBounds(&l, &t, &r, &b);
  EXPECT_EQ(l, 1);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(r, 80);
  EXPECT_EQ(b, 25);
}

// A code of one digit gets two leading blanks after the usual space. Three is a minimum width:
// code 1019 is printed in full in a later test.
TEST_F(ErrorPath, SmallCodesAreRightAlignedInThree) {
  HaltCode([] { SignalError(2, "x"); });
  EXPECT_EQ(Row(3), Padded("Error #   2 (File not found)"));
}

// Each message row beyond the first moves the rule, the closing blank and the cursor down by one:
// three lines give a window of 5 + 3 = 8 rows and the cursor on row 9.
TEST_F(ErrorPath, LineEndsInTheMessageMakeMoreRows) {
  HaltCode([] { SignalError(216, "first\r\nsecond\r\nthird"); });
  EXPECT_EQ(Row(4), Padded("first"));
  EXPECT_EQ(Row(5), Padded("second"));
  EXPECT_EQ(Row(6), Padded("third"));
  EXPECT_EQ(Row(7), std::string(80, '-'));
  EXPECT_EQ(Row(8), Padded(""));
  ExpectWindowAttr(8);
  EXPECT_EQ(Row(9), Untouched(9));
  EXPECT_EQ(platform::CursorRow(), 9);
}

TEST_F(ErrorPath, LongLinesCountTheRowsTheyTake) {
  // 200 characters take 3 rows; "Program halted." must stay on row 2.
  std::string msg(200, 'm');
  // The message fills rows 4 and 5 and leaves 40 characters for row 6, which puts the rule on row
  // 7. If it were counted as one line, the window would be too short and its top would scroll
  // away.
  HaltCode([&] { SignalError(220, msg); });
  EXPECT_EQ(Row(2), Padded("Program halted."));
  EXPECT_EQ(Row(4), std::string(80, 'm'));
  EXPECT_EQ(Row(6), Padded(std::string(40, 'm')));
  EXPECT_EQ(Row(7), std::string(80, '-'));
  EXPECT_EQ(Row(8), Padded(""));
  EXPECT_EQ(Row(9), Untouched(9));
  EXPECT_EQ(platform::CursorRow(), 9);
}

TEST_F(ErrorPath, LongErrorTextLineBreaksAtABlank) {
  HaltCode([] { SignalError(1019, "[EditMemo]"); });
  EXPECT_EQ(Row(2), Padded("Program halted."));
  EXPECT_EQ(Row(3),
            Padded("Error # 1019 (Invalid memo operation: database not open or no memo field in "));
  EXPECT_EQ(Row(4), Padded("database)"));
  EXPECT_EQ(Row(5), Padded("[EditMemo]"));
  EXPECT_EQ(Row(6), std::string(80, '-'));
  EXPECT_EQ(platform::CursorRow(), 8);
}

// A line longer than the screen breaks after its last blank or path
// separator within 80 columns (else at column 80, as the screen wraps); the
// window grows by the rows the breaks add.
TEST_F(ErrorPath, LongMessageLinesBreakAtABlankOrAPathSeparator) {
  const std::string a75(75, 'a'), x70(70, 'x'), b79(79, 'b'), c90(90, 'c');
  struct Case {
    std::string msg;
    std::vector<std::string> rows;  // the message's rows from row 4
  };
  const std::vector<Case> cases = {
      {a75 + " [SKIP] more", {a75 + " ", "[SKIP] more"}},
      {"/tmp/" + x70 + "/DEMOMST.IND", {"/tmp/" + x70 + "/", "DEMOMST.IND"}},
      {"C:\\" + x70 + "\\MM\\DEMOMST.IND", {"C:\\" + x70 + "\\MM\\", "DEMOMST.IND"}},
      {b79 + "/tail", {b79 + "/", "tail"}},
      {c90, {c90.substr(0, 80), c90.substr(80)}},
      {"Failure to open " + a75 + "\r\nsecond " + x70 + " end",
       {"Failure to open ", a75, "second " + x70 + " ", "end"}},
  };
  for (const Case& c : cases) {
    SetUp();
    HaltCode([&] { SignalError(2, c.msg); });
    int row = 4;
    for (const std::string& want : c.rows) EXPECT_EQ(Row(row++), Padded(want)) << c.msg;
    EXPECT_EQ(Row(row), std::string(80, '-')) << c.msg;
    EXPECT_EQ(Row(row + 1), Padded("")) << c.msg;
    ExpectWindowAttr(row + 1);
    EXPECT_EQ(Row(row + 2), Untouched(row + 2)) << c.msg;
    EXPECT_EQ(platform::CursorRow(), row + 2) << c.msg;
  }
}

TEST_F(ErrorPath, WindowStaysOnTheScreen) {
  std::string msg;
  // The 60 lines are 180 characters, below the cut at 255, so all of them reach the screen code.
  // Rows 4 to 23 hold 20 of them, and the cursor stays on row 25 because there is no row below the
  // window.
  for (int i = 0; i < 60; ++i) msg += "l\r\n";  // 60 lines would need 65 rows
  HaltCode([&] { SignalError(220, msg); });
  EXPECT_EQ(Row(2), Padded("Program halted."));
  EXPECT_EQ(Row(3), Padded("Error # 220 (Invalid parameter)"));
  EXPECT_EQ(Row(23), Padded("l"));
  EXPECT_EQ(Row(24), std::string(80, '-'));
  EXPECT_EQ(Row(25), Padded(""));
  EXPECT_EQ(platform::CursorRow(), 25);
}

TEST_F(ErrorPath, MessageIsCutTo255) {
  // With halting on, the error screen would take the message out of Core before its length could
  // be checked.
  Core.HaltOnError = false;
  SignalError(220, std::string(300, 'x'));
  EXPECT_EQ(Core.ErrorMsg.size(), 255u);
  EXPECT_EQ(TakeErrorMessage().size(), 255u);
  EXPECT_EQ(Core.ErrorMsg, "");
  EXPECT_EQ(Core.ErrorCode, 220);  // TakeErrorMessage leaves the code
}

TEST_F(ErrorPath, CodeZeroShowsNothing) {
  std::string before = platform::ScreenDump();
  // Halting is still on here, so ShowErrorAndHalt is reached and returns because of the zero code,
  // leaving the message in place. A halt would escape as an exception and fail the test.
  SignalError(0, "nothing");
  EXPECT_EQ(platform::ScreenDump(), before);
  EXPECT_EQ(Core.ErrorMsg, "nothing");
}

TEST_F(ErrorPath, UserErrorHandlerReplacesTheScreenAndTheProgramGoesOn) {
  int calls = 0;
  // The handler refers to a local variable that ends with this test; the next SetUp drops the
  // handler when it renews Core.
  Core.UserErrorHandler = [&] { ++calls; };
  std::string before = platform::ScreenDump();
  SignalError(220, "a");
  SignalError(1019, "b");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(platform::ScreenDump(), before);
  EXPECT_EQ(Core.ErrorCode, 1019);
  // The handler does not take the message, so each new error simply overwrites the code and text
  // of the one before.
  EXPECT_EQ(Core.ErrorMsg, "b");
}

TEST_F(ErrorPath, WaitKeyDiscardsEarlierKeysAndHaltsOnANewOne) {
  Core.ErrorWaitKey = true;
  platform::HeadlessType("ab");
  // The pause separates the keys already waiting from the one typed later. "ab" is thrown away
  // before the wait, and only "c" may end it.
  platform::HeadlessPause();
  platform::HeadlessType("c");
  EXPECT_EQ(HaltCode([] { SignalError(220, "m"); }), 220);
  EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  EXPECT_FALSE(platform::KbdPeek());
  // The prompt adds one row between the message and the rule, so the window ends at row 7 instead
  // of 6 and the cursor lands on row 8.
  EXPECT_EQ(Row(5), Padded("Press any key to continue."));
  EXPECT_EQ(Row(6), std::string(80, '-'));
  EXPECT_EQ(Row(7), Padded(""));
  ExpectWindowAttr(7);
  EXPECT_EQ(platform::CursorRow(), 8);
}

TEST_F(ErrorPath, WaitKeyDoesNotHaltOnKeysTypedBefore) {
  Core.ErrorWaitKey = true;
  platform::HeadlessType("ab");
  // Once the old keys are discarded the wait finds an empty script, which throws ScriptDry. A halt
  // on "a" or "b" would throw HaltSignal instead, and EXPECT_THROW accepts only the named type.
  EXPECT_THROW(SignalError(220, "m"), platform::ScriptDry);
}

TEST_F(ErrorPath, HookSlotShowsTheScreen) {
  CoreInit();
  // Code and text are set directly and the hook is called without SignalError, the way a layer
  // would use the slot. CoreInit must come first, since ClearHooks in SetUp left ErrorDisplay
  // empty.
  Core.ErrorCode = 215;
  Core.ErrorMsg = "[GoTop]";
  EXPECT_EQ(HaltCode([] { Hooks.ErrorDisplay(); }), 215);
  EXPECT_EQ(Row(3), Padded("Error # 215 (No database in use)"));
  platform::RunExitChain();
}

// Texts the error screen shows for codes the programs raise, those that
// share a text, and those whose trailing blank belongs to the text.
TEST(ErrorTexts, CodesTheProgramsRaise) {
  const std::pair<int, const char*> cases[] = {
      {2, "File not found"},
      {4, "Too many open files"},
      {18, "Too many open files"},
      {32, "File sharing violation"},
      {101, "Disk write error (probable cause: not enough space on disk)."},
      {150, "Disk write-protected"},
      {210, "Not a dBASE data file"},
      {217, "Insufficient memory"},
      {220, "Invalid parameter"},
      {222, "Corrupted index file"},
      {227, "Insufficient disk space "},
      {254, "Dedur internal error"},
      {1003, "Invalid memo address"},
      {1019, "Invalid memo operation: database not open or no memo field in database"},
      {1103, "Invalid Operation "},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(ErrorText(uint16_t(code)), text) << code;
}

// Every code from 1203 to 1299 is one text; the codes beside the range keep
// their own.
TEST(ErrorTexts, NetworkRange) {
  for (int code = 1203; code <= 1299; ++code) EXPECT_EQ(ErrorText(uint16_t(code)), "Network Error");
  EXPECT_EQ(ErrorText(1202), "Semaphore file error");
  EXPECT_EQ(ErrorText(1300), "File format not supported");
}

// A code the table does not hold, the gaps inside its groups and the codes
// just past each group among them, is "Undefined error".
TEST(ErrorTexts, UnknownCodesAreUndefined) {
  for (int code : {0,   7,   37,  49,   61,   99,   107,  149,  163,  199,  228,  238,
                   244, 253, 255, 1002, 1006, 1008, 1020, 1099, 1104, 1199, 1301, 65535})
    EXPECT_EQ(ErrorText(uint16_t(code)), "Undefined error") << code;
}

// The halt's exit status as the parent process sees it: the child runs as a
// program does, through the run time's RunProgram and exit chain.
void RunAndSignal(uint16_t code) {
  // Set before RunProgram so that the run time finds it when it starts.
  platform::SetEnvForTest("FA_HEADLESS", "1");
  int status = platform::RunProgram(0, nullptr, [code] {
    Core = CoreSettings{};
    CoreInit();
    SignalError(code, "[child]");
  });
  // Hands the status that RunProgram returned to the parent process, where ExitedWithCode compares
  // it.
  std::exit(status);
}

TEST(ErrorPathDeathTest, ExitStatusIsTheLowEightBits) {
  // In this style the child starts the test program afresh and runs only this test, so it inherits
  // no screen or Core state from earlier ones.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunAndSignal(217), ::testing::ExitedWithCode(217), "");
  // 1019 - 3 * 256 = 251, and in the same way 1003 gives 235; 217 fits in 8 bits and stays as it
  // is.
  EXPECT_EXIT(RunAndSignal(1019), ::testing::ExitedWithCode(251), "");
  EXPECT_EXIT(RunAndSignal(1003), ::testing::ExitedWithCode(235), "");
}

TEST(ErrorPathDeathTest, CodeWithLowBitsZeroDoesNotReportSuccess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 256 and 1280 (5 * 256) both have 0 in the low 8 bits, which a parent would read as success, so
  // 255 is reported instead.
  EXPECT_EXIT(RunAndSignal(256), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(RunAndSignal(1280), ::testing::ExitedWithCode(255), "");
}

}  // namespace
