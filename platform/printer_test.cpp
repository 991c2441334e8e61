// The printers and their jobs: the character set for spoolers as a table of
// bytes in and out, a spool command's job from its first byte to its end,
// output held a full hold at a time, a command that does not read (busy),
// how commands end (status, signal, unread output, error text), one left
// running, and destinations that can be opened only later.
#include "platform/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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
  // Ends the job once its command has ended.
  PrintJobEnd Finish() {
    ClosePrintOutput(0);
    EXPECT_TRUE(PrintCommandEnded(0, 10000));
    return EndPrintJob(0);
  }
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
    // The same written as one text to a file.
    SetEnvForTest("LPT1", (dir_ / "text.prn").string());
    EXPECT_EQ(PrinterWriteText(0, c.in.data(), c.in.size(), c.asByte), c.in.size());
    EndPrintJob(0);
    EXPECT_EQ(Read(dir_ / "text.prn"), c.out);
    fs::remove(dir_ / "text.prn");
    SetEnvForTest("LPT1", "");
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
  PrintJobEnd end = Finish();
  EXPECT_TRUE(end.spooled);
  EXPECT_FALSE(end.running);
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_EQ(end.signal, 0);
  EXPECT_FALSE(end.unread);
  EXPECT_EQ(Jobs(), "start\nend\n") << "the job's end closed the input";
  EXPECT_EQ(Read(dir_ / "spooled"), "one");
  PrinterWrite(0, 'x');
  Finish();
  EXPECT_EQ(Jobs(), "start\nend\nstart\nend\n");
  EXPECT_FALSE(EndPrintJob(0).spooled) << "no job, nothing to wait for";
}

// Output is held and goes out a full hold at a time; the job reads its
// settings once, as it starts.
TEST_F(PrinterTest, OutputGoesOutAFullHoldAtATime) {
  SetEnvForTest("LPT1", (dir_ / "out.prn").string());
  uint64_t before = PrinterWriteCalls();
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(PrinterWrite(0, 'a'), 0x90);
  SetEnvForTest("LPT1", (dir_ / "other.prn").string());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(PrinterWrite(0, 'b'), 0x90);
  EXPECT_EQ(PrinterWriteCalls() - before, 2u);
  EXPECT_EQ(fs::file_size(dir_ / "out.prn"), 8192u);
  EXPECT_EQ(PrinterFlush(0), 0x90);
  EXPECT_EQ(PrinterWriteCalls() - before, 3u);
  EXPECT_EQ(fs::file_size(dir_ / "out.prn"), 11000u);
  EndPrintJob(0);
  EXPECT_FALSE(fs::exists(dir_ / "other.prn"));
}

// A command that does not read yet makes the printer busy instead of
// holding the program; a cancelled job throws away what the command has not
// read, so that the command sees the end of its input at once.
TEST_F(PrinterTest, CommandThatDoesNotReadMakesThePrinterBusy) {
  Spool("while [ ! -e " + (dir_ / "go").string() + " ] && [ -d " + dir_.string() +
        " ]; do sleep 0.01; done\ncat > " + (dir_ / "spooled").string());
  size_t taken = 0;
  while (taken < 1000000 && PrinterWrite(0, 'a') == 0x90) ++taken;
  EXPECT_LT(taken, 1000000u);
  EXPECT_EQ(PrinterStatus(0), 0x01) << "busy";
  EXPECT_EQ(PrinterFlush(0), 0x01);
  ClosePrintOutput(0, true);
  std::ofstream(dir_ / "go") << "";
  ASSERT_TRUE(PrintCommandEnded(0, 10000));
  PrintJobEnd end = EndPrintJob(0);
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_FALSE(end.unread) << "what was thrown away is not unread";
  EXPECT_LT(fs::file_size(dir_ / "spooled"), taken);
}

// How commands end: each case's job writes "abc" and ends.
TEST_F(PrinterTest, HowTheCommandEndedIsTold) {
  struct Case {
    const char* body;
    int exitStatus, signal;
    bool unread;
    const char* errorLine;
  } cases[] = {
      {"cat > /dev/null\nexit 7", 7, 0, false, ""},
      {"kill -TERM $$", 0, 15, true, ""},
      {"exit 0", 0, 0, true, ""},  // ended without reading
      {"cat > /dev/null\necho 'first' >&2\necho 'lp: Destination \"office\" is not accepting "
       "jobs.' >&2\necho >&2\nexit 1",
       1, 0, false, "lp: Destination \"office\" is not accepting jobs."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Spool(c.body);
    for (char ch : std::string("abc")) PrinterWrite(0, uint8_t(ch));
    ASSERT_TRUE(JobsReach("start\n"));
    ClosePrintOutput(0);
    ASSERT_TRUE(PrintCommandEnded(0, 10000));
    // The command has ended: what the pipe still holds stays unread.
    PrintJobEnd end = EndPrintJob(0);
    EXPECT_TRUE(end.spooled);
    EXPECT_EQ(end.exitStatus, c.exitStatus);
    EXPECT_EQ(end.signal, c.signal);
    EXPECT_EQ(end.unread, c.unread);
    EXPECT_EQ(end.errorLine, c.errorLine);
    EXPECT_EQ(end.command, (dir_ / "spool.sh").string());
    fs::remove(dir_ / "jobs.log");
  }
}

// A command that takes its time after reading is left to end on its own:
// the job's end does not wait for it.
TEST_F(PrinterTest, CommandStillRunningIsLeftToEnd) {
  Spool("cat > /dev/null\nwhile [ ! -e " + (dir_ / "go").string() + " ] && [ -d " + dir_.string() +
        " ]; do sleep 0.01; done\necho end >> " + (dir_ / "jobs.log").string());
  PrinterWrite(0, 'a');
  ClosePrintOutput(0);
  EXPECT_FALSE(PrintCommandEnded(0, 100));
  PrintJobEnd end = EndPrintJob(0);
  EXPECT_TRUE(end.running);
  std::ofstream(dir_ / "go") << "";
  EXPECT_TRUE(JobsReach("start\nend\n"));
}

// A destination that cannot be opened is an I/O error, tried again at most
// once a second: a folder or command that appears later, or a reader of a
// named pipe (never waited for), is taken in the same job.
TEST_F(PrinterTest, DestinationThatAppearsLaterIsTakenInTheJob) {
  int reader = -1;
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string setting;
    std::function<void()> appear;
  } cases[] = {
      {(dir_ / "sub" / "out.prn").string(), [&] { fs::create_directories(dir_ / "sub"); }},
      {"|" + (dir_ / "later.sh").string(),
       [&] {
         std::ofstream(dir_ / "later.sh") << "#!/bin/sh\ncat > /dev/null\n";
         fs::permissions(dir_ / "later.sh", fs::perms::owner_all);
       }},
      {(dir_ / "fifo").string(),
       [&] { reader = open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    SetEnvForTest("LPT1", c.setting);
    uint64_t t0 = MonotonicMs();
    EXPECT_EQ(PrinterStatus(0), 0x08);
    EXPECT_EQ(PrinterWrite(0, 'a'), 0x08);
    c.appear();
    bool ready = false;
    while (!ready && MonotonicMs() - t0 < 5000) {
      ready = PrinterStatus(0) == 0x90;
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ready);
    EXPECT_GE(MonotonicMs() - t0, 1000u) << "not tried again within the second";
    EXPECT_EQ(PrinterWrite(0, 'a'), 0x90);
    ClosePrintOutput(0);
    EXPECT_TRUE(PrintCommandEnded(0, 10000));
    EndPrintJob(0);
  }
  EXPECT_EQ(Read(dir_ / "sub" / "out.prn"), "a");
  char got[4] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 1);
  EXPECT_EQ(got[0], 'a');
  close(reader);
}

TEST_F(PrinterTest, CommandThatCannotStartIsAnIoError) {
  SetEnvForTest("LPT1", "|" + (dir_ / "no-such-command").string() + " -x");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PrinterStatus(0), 0x08);
  EXPECT_EQ(PrinterWrite(0, 'A'), 0x08);
  EXPECT_FALSE(EndPrintJob(0).spooled);
}

}  // namespace
