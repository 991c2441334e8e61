/*
 * These tests drive the printer-status device against the emulated screen, BIOS printer 0 and a
 * scripted keyboard. The fixture gives each test a fresh Core, its own directory and a
 * recognisable top screen row. Core.IdleHook, which the wait runs while it polls, counts polls and
 * can turn the printer ready. No test flushes the device: results are expected as soon as
 * PrintDeviceWrite returns.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

using namespace kernel;
namespace fs = std::filesystem;

namespace {

// The leading blank parts this text from the reason before it, and it opens the row when no reason
// is shown. It has 44 characters, so with the 21 of "Printer NOT selected." the row needs 15
// blanks to reach 80.
const std::string kWaiting = " Waiting for printer.  Press <Esc> to abort.";

class PrintDev : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    // Process number and test name together keep test processes that run at the same time out of
    // each other's files.
    dir_ = fs::temp_directory_path() /
           ("fa_kern_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    platform::HeadlessStart();
    // Core is global, so echo flags and error codes set by one test would otherwise reach the
    // next.
    Core = CoreSettings{};
    ClearHooks();
    PrinterWaitCode = 0;
    PrnStatInit();
    // A top row with characters and attributes of its own.
    for (int c = 0; c < 80; ++c) {
      // A cell is two bytes, character then attribute. The attributes run from 0x10 to 0x5F
      // without a repeat, so a row put back shifted by a column is noticed.
      platform::VideoPoke(c * 2, uint8_t('a' + c % 26));
      platform::VideoPoke(c * 2 + 1, uint8_t(0x10 + c));
    }
    platform::VideoRead(0, top_, 160);
    // Column 5, row 10 is where console echo starts and where the cursor must be again after a
    // wait.
    platform::GotoXY(5, 10);
  }
  void TearDown() override {
    platform::SetTestPrinterStatus(0, -1);
    // The hook may refer to a local of the finished test body, so it goes before the exit chain
    // runs code that might poll it.
    Core.IdleHook = nullptr;
    platform::RunExitChain();
    // Leave the directory before deleting it, or the process would be left with a working
    // directory that no longer exists.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  bool TopRowRestored() {
    uint8_t now[160];
    platform::VideoRead(0, now, 160);
    return std::equal(now, now + 160, top_);
  }
  // Watches the first row while the wait polls; makes the printer ready on
  // poll `readyAt` (0: never).
  void WatchWait(int readyAt) {
    Core.IdleHook = [this, readyAt] {
      ++polls_;
      // By the first poll the waiting text is on the screen; later it is gone again, so it has to
      // be caught here.
      if (polls_ == 1) seen_ = platform::ScreenRowText(1);
      if (polls_ == readyAt) platform::SetTestPrinterStatus(0, 0x90);
    };
  }
  fs::path old_, dir_;
  uint8_t top_[160];
  int polls_ = 0;
  std::string seen_;
};

TEST_F(PrintDev, StatusValues) {
  // Ready needs 0x10 with neither 0x08 nor 0x20. 0x20 counts as paper out only together with 0x08:
  // 0x28 gives 32, but 0x30 gives 64.
  const std::pair<int, int> cases[] = {{0x90, 16}, {0x10, 16}, {0x18, 0},  {0x08, 0},  {0x28, 32},
                                       {0x38, 32}, {0x00, 64}, {0x30, 64}, {0x20, 64}, {0x80, 64}};
  for (auto [byte, status] : cases) {
    platform::SetTestPrinterStatus(0, byte);
    EXPECT_EQ(PrintDeviceStatus(0), status) << byte;
  }
}

TEST_F(PrintDev, AllDestinationsOffOnlyEmptiesTheBuffer) {
  std::string before = platform::ScreenDump();
  // A stale code other than 160 is cleared by a write-out, even one with no destination.
  Core.ErrorCode = 5;
  PrintDeviceWrite("hello");
  EXPECT_EQ(Core.ErrorCode, 0);
  EXPECT_EQ(platform::ScreenDump(), before);
}

TEST_F(PrintDev, EchoesToConsolePrinterAndAlternateFile) {
  platform::SetTestPrinterStatus(0, 0x90);
  Core.ConsoleEcho = Core.PrinterEcho = Core.AlternateEcho = true;
  Core.AlternateFileName = "ALT.TXT";
  ASSERT_EQ(OpenAlternateFile(), 0);
  // 300 characters exceed the 128-character buffer, so the text must survive being sent in several
  // pieces.
  std::string longText(300, 'p');
  PrintDeviceWriteLn("line");
  PrintDeviceWrite(longText);
  EXPECT_EQ(platform::TestPrinterOutput(0), "line\r\n" + longText);
  EXPECT_EQ(platform::ScreenText(10, 5, 4), "line");
  EXPECT_EQ(Core.ErrorCode, 0);
  CloseAlternateFile();
  std::ifstream f(platform::ResolveName("ALT.TXT"), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), "line\r\n" + longText);
}

TEST_F(PrintDev, AlternateFileThatIsNotOpenIsAnOutputError) {
  Core.HaltOnError = false;
  Core.AlternateEcho = true;
  Core.AlternateFileName = "ALT.TXT";
  PrintDeviceWrite("x");
  EXPECT_EQ(Core.ErrorCode, 103);
  EXPECT_EQ(Core.ErrorMsg, "Output error, alternate file: ALT.TXT");
}

TEST_F(PrintDev, WaitShowsTheReasonAndEndsWhenThePrinterIsReady) {
  const std::pair<int, std::string> cases[] = {
      {0x08, "Printer NOT selected."}, {0x28, "Paper OUT."}, {0x00, "Not Selected or Paper Out."}};
  for (const auto& [byte, reason] : cases) {
    polls_ = 0;
    platform::SetTestPrinterStatus(0, byte);
    WatchWait(3);
    PrinterWaitCode = 160;
    // A code set beforehand shows that the wait itself clears it.
    Core.ErrorCode = 7;
    WaitForPrinter();
    std::string row = reason + kWaiting;
    EXPECT_EQ(seen_, row + std::string(80 - row.size(), ' '));
    EXPECT_EQ(polls_, 3);
    EXPECT_EQ(Core.ErrorCode, 0);
    EXPECT_TRUE(TopRowRestored());
    EXPECT_EQ(platform::WhereX(), 5);
    EXPECT_EQ(platform::WhereY(), 10);
  }
}

TEST_F(PrintDev, PrinterReadyBetweenTheReadsShowsOnlyTheWaitingText) {
  platform::SetTestPrinterStatus(0, 0x90);
  WatchWait(0);
  PrinterWaitCode = 160;
  WaitForPrinter();
  EXPECT_EQ(seen_, kWaiting + std::string(80 - kWaiting.size(), ' '));
  // The idle hook runs once even though the printer is ready from the start.
  EXPECT_EQ(polls_, 1);
  EXPECT_TRUE(TopRowRestored());
}

TEST_F(PrintDev, TopRowRestoredInMonochromeToo) {
  platform::MachineReset(platform::Adapter::Mono, 25);
  // Since 7 is odd, c * 7 + 1 gives 160 different byte values, so any misplaced byte shows.
  for (int c = 0; c < 160; ++c) platform::VideoPoke(c, uint8_t(c * 7 + 1));
  platform::VideoRead(0, top_, 160);
  // This has to follow MachineReset, which also resets the printers' test ports.
  platform::SetTestPrinterStatus(0, 0x28);
  WatchWait(2);
  PrinterWaitCode = 160;
  WaitForPrinter();
  EXPECT_TRUE(TopRowRestored());
}

TEST_F(PrintDev, PaperOutKeepsTheCharacterPendingUntilClean) {
  platform::SetTestPrinterStatus(0, 0x28);
  WatchWait(4);
  Core.PrinterEcho = true;
  PrintDeviceWrite("Q");
  EXPECT_EQ(seen_.substr(0, 10), "Paper OUT.");
  EXPECT_EQ(polls_, 4);
  EXPECT_EQ(platform::TestPrinterOutput(0), "Q");
  EXPECT_EQ(PrinterWaitCode, 0);
  EXPECT_EQ(Core.ErrorCode, 0);
  EXPECT_TRUE(TopRowRestored());
}

TEST_F(PrintDev, CharacterIsSentAgainAfterAnUncleanWrite) {
  // A destination that takes no byte: the write that fills the printer's
  // hold reports an I/O error while the status read before it said ready,
  // so the character waits for the printer until the user gives up with Esc.
  platform::SetEnvForTest("LPT1", "/dev/full");
  // With halting off the error comes back in Core, where the checks can read it, instead of ending
  // the program.
  Core.HaltOnError = false;
  Core.PrinterEcho = true;
  int waits = 0;
  Core.IdleHook = [&] { ++waits; };
  platform::HeadlessPause();
  platform::HeadlessPause();
  platform::HeadlessKeys({platform::keys::Esc});
  PrintDeviceWrite(std::string(4096, 'A'));
  platform::SetEnvForTest("LPT1", "");
  EXPECT_GE(waits, 2);  // one poll per resend before the Esc arrived
  EXPECT_EQ(Core.ErrorCode, 160);
  EXPECT_TRUE(TopRowRestored());
}

TEST_F(PrintDev, EscGivesError160AndItSticks) {
  Core.HaltOnError = false;
  Core.PrinterEcho = Core.ConsoleEcho = Core.AlternateEcho = true;
  platform::SetTestPrinterStatus(0, 0x08);
  platform::HeadlessPause();
  platform::HeadlessKeys({platform::keys::Esc});
  PrintDeviceWrite("A");
  EXPECT_EQ(Core.ErrorCode, 160);
  EXPECT_EQ(Core.ErrorMsg, "Program Aborted by User due to Printer Error.");
  EXPECT_EQ(platform::TestPrinterOutput(0), "");
  EXPECT_TRUE(TopRowRestored());
  // Later write-outs drop printer and file copies; the console still gets them.
  platform::SetTestPrinterStatus(0, 0x90);
  PrintDeviceWrite("BC");
  // The alternate file was never opened, yet the code stays 160 and does not become 103: the file
  // copy is not even tried.
  EXPECT_EQ(Core.ErrorCode, 160);
  EXPECT_EQ(platform::TestPrinterOutput(0), "");
  // The "A" reached the console although its printer copy was aborted, and "BC" follows it.
  EXPECT_EQ(platform::ScreenText(10, 5, 3), "ABC");
}

TEST_F(PrintDev, EscHaltsWhileHaltOnErrorIsOn) {
  Core.PrinterEcho = true;
  platform::SetTestPrinterStatus(0, 0x08);
  platform::HeadlessKeys({platform::keys::Esc});
  // In the tests a halt arrives as a thrown HaltSignal, so control must not get past the write.
  try {
    PrintDeviceWrite("A");
    FAIL() << "no halt";
  } catch (const platform::HaltSignal& h) {
    EXPECT_EQ(h.code, 160);
  }
  EXPECT_EQ(platform::ScreenRowText(3).substr(0, 30), "Error # 160 (Device write faul");
}

}  // namespace
