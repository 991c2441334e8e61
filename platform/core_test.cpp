#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("fa_core_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    HeadlessStart();
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path old_, dir_;
};

TEST(KeyboardRing, HoldsFifteenKeysAndDropsTheSixteenth) {
  HeadlessStart();
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(KbdStuff(uint16_t(0x1E00 + 'a' + i)));
  EXPECT_FALSE(KbdStuff(0x1E7A));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(KbdRead() & 0xFF, 'a' + i);
  EXPECT_FALSE(KbdPeek());
}

TEST(KeyboardRing, StuffingThroughTheDataAreaIsReadBack) {
  HeadlessStart();
  // Write a key at the tail as a module that pokes the BIOS data area does.
  uint16_t tail = BiosWord(0x1C);
  SetBiosWord(tail, 0x0141);
  SetBiosWord(0x1C, uint16_t(tail + 2));
  uint16_t k = 0;
  ASSERT_TRUE(KbdPeek(&k));
  EXPECT_EQ(k, 0x0141);
  KbdFlush();
  EXPECT_FALSE(KbdPeek());
}

TEST(Headless, PauseSeparatesKeysTypedEarlyFromLaterOnes) {
  HeadlessStart();
  HeadlessType("ab");
  HeadlessPause();
  HeadlessType("c");
  ASSERT_TRUE(KbdPeek());
  KbdFlush();               // discards a and b only
  EXPECT_FALSE(KbdPeek());  // the pause: nothing waiting yet
  EXPECT_EQ(KbdRead() & 0xFF, 'c');
  EXPECT_THROW(KbdRead(), ScriptDry);
}

// A run that ended before it read its keys (a fuzz input) leaves none for
// the next one: neither in the script nor in the ring.
TEST(Headless, ClearingDropsTheScriptAndTheRing) {
  HeadlessStart();
  HeadlessType("abc");
  HeadlessPause();
  HeadlessType("d");
  ASSERT_TRUE(KbdPeek());  // a, b and c moved into the ring
  HeadlessClearKeys();
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  EXPECT_FALSE(KbdPeek());
  EXPECT_THROW(KbdRead(), ScriptDry);
}

TEST(Console, WritesWrapAndScrollInsideTheWindow) {
  HeadlessStart();
  Window(1, 1, 80, 3);
  SetTextAttr(0x1E);
  ClrScr();
  ConsoleWrite("one\r\ntwo\r\nthree\r\nfour");
  EXPECT_EQ(ScreenText(1, 1, 3), "two");
  EXPECT_EQ(ScreenText(2, 1, 5), "three");
  EXPECT_EQ(ScreenText(3, 1, 4), "four");
  EXPECT_EQ(ScreenAttr(3, 1), 0x1E);
  EXPECT_EQ(ScreenText(4, 1, 1), " ");  // below the window untouched
  Window(1, 1, 80, 25);
  GotoXY(79, 5);
  ConsoleWrite("xyz");
  EXPECT_EQ(ScreenText(5, 79, 2), "xy");
  EXPECT_EQ(ScreenText(6, 1, 1), "z");
  EXPECT_EQ(WhereX(), 2);
  EXPECT_EQ(WhereY(), 6);
}

TEST(Video, AccessOutsideTheBufferIsClipped) {
  HeadlessStart();
  VideoPoke(-1, 'x');
  VideoPoke(VideoBytes(), 'x');
  uint8_t buf[4] = {'a', 1, 'b', 2};
  VideoWrite(VideoBytes() - 2, buf, 4);
  EXPECT_EQ(VideoPeek(VideoBytes() - 2), 'a');
  EXPECT_EQ(VideoPeek(VideoBytes()), 0);
}

TEST(VideoBios, AnswersAsColourVgaOrMonochrome) {
  MachineReset(Adapter::Vga);
  Regs r;
  r.ax = 0x1A00;
  VideoBios(r);
  EXPECT_EQ(r.al(), 0x1A);
  EXPECT_EQ(r.bl(), 0x08);
  r = {};
  r.set_ah(0x0F);
  VideoBios(r);
  EXPECT_EQ(r.al(), 3);
  MachineReset(Adapter::Mono);
  r = {};
  r.ax = 0x1A00;
  VideoBios(r);
  EXPECT_EQ(r.al(), 0x00);  // unchanged: no VGA BIOS
  r = {};
  r.set_ah(0x0F);
  VideoBios(r);
  EXPECT_EQ(r.al(), 7);
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0x08);  // always in retrace: waits never spin
  HeadlessStart();
}

TEST(Ticks, SettableAndWrapAtMidnight) {
  SetBiosTicks(kTicksPerDay - 1);
  uint32_t t = BiosTicks();
  EXPECT_TRUE(t == kTicksPerDay - 1 || t < 100);
  SetBiosTicks(1000);
  EXPECT_GE(BiosTicks(), 1000u);
  EXPECT_EQ(BiosWord(0x6C), BiosTicks() & 0xFFFF);
}

TEST(ExitChain, RunsNewestFirstAndSurvivesAHaltInsideAProcedure) {
  std::string order;
  AddExitProc([&] { order += "1"; });
  AddExitProc([&] {
    order += "2";
    Halt(7);
  });
  int t = AddExitProc([&] { order += "x"; });
  AddExitProc([&] { order += "3"; });
  RemoveExitProc(t);
  SetExitCode(0);
  RunExitChain();
  EXPECT_EQ(order, "321");
  EXPECT_EQ(ExitCode(), 7);
}

TEST(ExitChain, StatusIsLowByteAnd255ForMultiplesOf256) {
  struct Case {
    int code, status;
  } cases[] = {{0, 0}, {217, 217}, {1019, 251}, {1003, 235}, {256, 255}, {512, 255}};
  for (auto c : cases) EXPECT_EQ(ExitStatusFor(c.code), c.status) << c.code;
}

TEST(Wildcards, MatchAsDosDoes) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "readme", true},        {"*.DBF", "assets.dbf", true},
      {"*.dbf", "ASSETS.DBT", false}, {"A?SETS.*", "assets.dbf", true},
      {"*.", "noext", true},          {"*.", "has.ext", false},
      {"X*.*", "X1", true},           {"*.IND", "a.ind.bak", false},
  };
  for (auto c : cases)
    EXPECT_EQ(DosWildcardMatch(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

TEST_F(TempDir, NamesResolveCaseInsensitivelyAndNewFilesAreUpperCase) {
  fs::create_directory("Data");
  std::ofstream("Data/assets.dbf") << "x";
  EXPECT_EQ(ResolveName("DATA\\ASSETS.DBF"), "Data/assets.dbf");
  EXPECT_EQ(ResolveName("c:data/Assets.Dbf"), "Data/assets.dbf");
  EXPECT_EQ(ResolveName("data\\new.ind"), "Data/NEW.IND");
  FileHandle h;
  ASSERT_EQ(FileCreate("DATA\\ASSETS.DBF", &h), 0);  // replaces, never a twin
  ASSERT_EQ(FileWrite(h, "abc", 3), 0);
  FileClose(h);
  int n = 0;
  for (auto& e : fs::directory_iterator("Data")) (void)e, ++n;
  EXPECT_EQ(n, 1);
  EXPECT_EQ(fs::file_size("Data/assets.dbf"), 3u);
  EXPECT_EQ(FileOpen("nothere.dbf", OpenMode::Read, &h), 2);
  EXPECT_EQ(FileOpen("nodir\\x.dbf", OpenMode::Read, &h), 2);
  FileHandle a, b;
  ASSERT_EQ(FileCreateNew("LOCK.DBF", &a), 0);
  EXPECT_EQ(FileCreateNew("lock.dbf", &b), 80);
  EXPECT_EQ(FileLock(a), 0);
  ASSERT_EQ(FileOpen("lock.dbf", OpenMode::ReadWrite, &b), 0);
  EXPECT_EQ(FileLock(b), 32);
  FileClose(a);
  FileClose(b);
}

TEST_F(TempDir, FindFirstListsFilesAndDirectoriesByAttribute) {
  fs::create_directory("sub");
  std::ofstream("b.txt") << "1";
  std::ofstream("a.TXT") << "22";
  SearchRec r;
  std::vector<std::string> names;
  for (int rc = FindFirst("*.txt", 0, &r); rc == 0; rc = FindNext(&r)) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.TXT", "b.txt"}));
  names.clear();
  for (int rc = FindFirst("*.*", 0x10, &r); rc == 0; rc = FindNext(&r))
    names.push_back(r.name + ((r.attr & 0x10) ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"./", "../", "a.TXT", "b.txt", "sub/"}));
  EXPECT_EQ(FindFirst("*.zzz", 0, &r), 18);
}

TEST(Memory, BudgetCanBeMadeSmall) {
  SetMemoryBudget(100);
  EXPECT_TRUE(Allocate(60));
  EXPECT_FALSE(Allocate(60));
  EXPECT_EQ(MaxAvail(), 40u);
  Release(60);
  EXPECT_EQ(MaxAvail(), 100u);
  SetMemoryBudget(600 * 1024);
}

TEST(Printer, TestPortScriptsTheStatus) {
  SetTestPrinterStatus(0, 0x28);
  EXPECT_EQ(PrinterStatus(0), 0x28);
  PrinterWrite(0, 'A');
  EXPECT_EQ(TestPrinterOutput(0), "A");
  SetTestPrinterStatus(0, -1);
}

TEST_F(TempDir, SpoolCommandGetsThePrintedTextAndNotTheTerminal) {
  ClosePrinters();
  std::string path = (dir_ / "spooled").string();
  setenv("LPT3", ("|tee " + path).c_str(), 1);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fflush(stdout);
  int saved = dup(1);
  dup2(fds[1], 1);
  close(fds[1]);
  PrinterWrite(2, 'O');
  PrinterWrite(2, 'K');
  ClosePrintOutput(2);
  EXPECT_TRUE(PrintCommandEnded(2, 10000));
  ClosePrinters();
  dup2(saved, 1);
  close(saved);
  unsetenv("LPT3");
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  char buf[16];
  EXPECT_LE(read(fds[0], buf, sizeof buf), 0);  // nothing reached the terminal
  close(fds[0]);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "OK");
}

}  // namespace

namespace {

TEST_F(TempDir, PrinterFileNamedBySettingKeepsItsNameAsWritten) {
  SetEnvForTest("LPT2", (dir_ / "out.txt").string());
  EXPECT_EQ(PrinterStatus(1), 0x90);
  EXPECT_EQ(PrinterWrite(1, 'A'), 0x90);
  ClosePrinters();
  SetEnvForTest("LPT2", "");
  std::ifstream in(dir_ / "out.txt");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "A");
  EXPECT_FALSE(fs::exists(dir_ / "OUT.TXT"));
}

}  // namespace
