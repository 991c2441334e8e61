// The printers and their jobs: the character set for spoolers as a table of
// bytes in and out, a spool command's job from its first byte to its end,
// and a command that cannot start or stops reading: an I/O error for the
// rest of the job, started once per job.
#include "platform/printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/dos.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("fa_printer_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    ClosePrinters();
    SetEnvForTest("LPT1", "");
    SetEnvForTest("FA_PRINT_UTF8", "");
    fs::remove_all(dir_);
  }
  // A spool script as LPT1; it logs "start" in jobs.log, then runs body.
  void Spool(const std::string& body) {
    fs::path script = dir_ / "spool.sh";
    std::ofstream(script) << "#!/bin/sh\necho start >> " << (dir_ / "jobs.log").string() << "\n"
                          << body << "\n";
    fs::permissions(script, fs::perms::owner_all);
    SetEnvForTest("LPT1", "|" + script.string());
  }
  std::string Jobs() { return Read(dir_ / "jobs.log"); }
  // Waits (without a fixed time) until the job log holds text.
  bool JobsReach(const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
      if (Jobs() == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  fs::path dir_;
};

TEST_F(PrinterTest, CharacterSetForSpoolers) {
  struct Case {
    const char* utf8;  // FA_PRINT_UTF8
    std::string in;
    bool asByte;
    std::string out;
  } cases[] = {
      {"", "Caf\x82 \x9C 5 \xC4\xB3", false, "Caf\x82 \x9C 5 \xC4\xB3"},  // CP437 as it stands
      {"1", "Caf\x82", false, "Caf\xC3\xA9"},                             // e acute
      {"1", "\x9C 5", false, "\xC2\xA3 5"},                               // pound
      {"1", "\xC4\xB3\xC9\xAB", false, "\xE2\x94\x80\xE2\x94\x82\xE2\x95\x94\xC2\xBD"},
      {"1", "\xFF\x80", false, "\xC2\xA0\xC3\x87"},
      {"1", "\033E\r\n\f\001\177", false, "\033E\r\n\f\001\177"},  // below 128: as bytes
      {"1", "\033(\x82\x9C", true, "\033(\x82\x9C"},               // a control string goes as bytes
      {"0", "\x82", false, "\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.utf8) + " " + c.in);
    SetEnvForTest("FA_PRINT_UTF8", c.utf8);
    SetTestPrinterStatus(0, 0x90);
    for (unsigned char ch : c.in) PrinterWrite(0, ch, c.asByte);
    EXPECT_EQ(TestPrinterOutput(0), c.out);
    EndPrintJob(0);
    SetTestPrinterStatus(0, -1);
  }
  // The same on a real destination, and the setting is read as a job starts.
  SetEnvForTest("LPT1", (dir_ / "out.prn").string());
  SetEnvForTest("FA_PRINT_UTF8", "1");
  EXPECT_EQ(PrinterWrite(0, 0x82), 0x90);
  SetEnvForTest("FA_PRINT_UTF8", "");
  EXPECT_EQ(PrinterWrite(0, 0x82), 0x90);
  EndPrintJob(0);
  EXPECT_EQ(PrinterWrite(0, 0x82), 0x90);
  EndPrintJob(0);
  EXPECT_EQ(Read(dir_ / "out.prn"), "\xC3\xA9\xC3\xA9\x82");
}

TEST_F(PrinterTest, SpoolCommandRunsOnceAJobAndEndsWithIt) {
  Spool("cat >> " + (dir_ / "spooled").string() + "\necho end >> " + (dir_ / "jobs.log").string());
  EXPECT_EQ(PrinterStatus(0), 0x90);
  for (char ch : std::string("one")) EXPECT_EQ(PrinterWrite(0, uint8_t(ch)), 0x90);
  EXPECT_EQ(PrinterStatus(0), 0x90);
  PrintJobEnd end = EndPrintJob(0);
  EXPECT_TRUE(end.spooled);
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(Jobs(), "start\nend\n") << "the job's end closed the input and waited";
  EXPECT_EQ(Read(dir_ / "spooled"), "one");
  PrinterWrite(0, 'x');
  EndPrintJob(0);
  EXPECT_EQ(Jobs(), "start\nend\nstart\nend\n");
  EXPECT_FALSE(EndPrintJob(0).spooled) << "no job, nothing to wait for";
}

TEST_F(PrinterTest, CommandThatStopsReadingIsAnIoErrorUntilTheJobEnds) {
  Spool("exec 0<&-\necho closed >> " + (dir_ / "jobs.log").string() + "\nexec sleep 0.2\n");
  EXPECT_EQ(PrinterStatus(0), 0x90);
  ASSERT_TRUE(JobsReach("start\nclosed\n"));
  EXPECT_EQ(PrinterWrite(0, 'A'), 0x08) << "its input is broken";
  for (int i = 0; i < 50; ++i) EXPECT_EQ(PrinterStatus(0), 0x08);
  EXPECT_EQ(PrinterWrite(0, 'B'), 0x08);
  EXPECT_EQ(Jobs(), "start\nclosed\n") << "never started again within the job";
  EXPECT_EQ(EndPrintJob(0).exitStatus, 0);
  EXPECT_EQ(PrinterStatus(0), 0x90) << "the next job starts it again";
  ASSERT_TRUE(JobsReach("start\nclosed\nstart\nclosed\n"));
  EndPrintJob(0);
}

TEST_F(PrinterTest, CommandThatCannotStartOrFailsIsTold) {
  SetEnvForTest("LPT1", "|" + (dir_ / "no-such-command").string() + " -x");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PrinterStatus(0), 0x08);
  EXPECT_EQ(PrinterWrite(0, 'A'), 0x08);
  EXPECT_FALSE(EndPrintJob(0).spooled);
  Spool("cat > /dev/null\nexit 7");
  PrinterWrite(0, 'A');
  PrintJobEnd end = EndPrintJob(0);
  EXPECT_TRUE(end.spooled);
  EXPECT_EQ(end.exitStatus, 7);
  EXPECT_EQ(end.command, (dir_ / "spool.sh").string());
  Spool("kill -TERM $$");
  PrinterStatus(0);
  EXPECT_EQ(EndPrintJob(0).signal, 15);
}

}  // namespace
