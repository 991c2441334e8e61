// screen.cik and the master-password gate, driven through the headless
// front end.
#include "programs/cipher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "kernel/kernel.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using platform::keys::Char;

// Each test runs in a new temporary folder made current, because the gate is called with its
// default, relative file name. Keys are queued before RunGate, which then plays them through the
// gate; the screen and the count of keys left show what the gate did with them.
class GateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = support::MakeTempDir("gate_test_");
    old_ = fs::current_path();
    fs::current_path(dir_);
    platform::HeadlessStart();
    kernel::CoreInit();
  }
  void TearDown() override {
    // The folder is left before it is removed, so the process never stands in a deleted directory.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  void WriteFile(const std::string& bytes) {
    platform::FileHandle h;
    ASSERT_EQ(platform::FileCreate("screen.cik", &h), 0);
    platform::FileWrite(h, bytes.data(), bytes.size());
    platform::FileClose(h);
  }
  // Runs the gate: -1 when it let the user in, else the halt status.
  int RunGate() {
    // In these tests Halt surfaces as a HaltSignal exception, which lets the process outlive a
    // refusal. The gate's own statuses are 0, 1 and 2, so -1 stays free for a granted entry.
    try {
      programs::MasterPasswordGate();
      return -1;
    } catch (const platform::HaltSignal& h) {
      return h.code;
    }
  }
  void Type(const std::string& s) { platform::HeadlessType(s); }
  fs::path dir_, old_;
};

TEST_F(GateTest, WrittenFileIsOwnerOnlyAndRefusesToBeReplaced) {
  ASSERT_EQ(programs::WriteCipherFile("screen.cik", "Secret"), 0);
  platform::FileHandle h;
  ASSERT_EQ(platform::FileOpen("screen.cik", platform::OpenMode::Read, &h), 0);
  EXPECT_EQ(platform::FileModeBits(h) & 0777, 0600u);
  uint64_t size = 0;
  platform::FileSize(h, &size);
  EXPECT_EQ(size, 5u + 256 + 6);
  std::string bytes(size, '\0');
  size_t got;
  platform::FileRead(h, bytes.data(), size, &got);
  platform::FileClose(h);
  // The literal is split after \x04 because F and A are hex digits and would be read as part of
  // the escape.
  EXPECT_EQ(bytes.substr(0, 5), std::string("\x04"
                                            "FAC1"));
  std::string table = bytes.substr(5, 256);
  std::string sorted = table;
  // Compared as unsigned bytes: where char is signed, 128 to 255 would sort ahead of 0 and the
  // check below would fail.
  std::sort(sorted.begin(), sorted.end(), [](char a, char b) { return uint8_t(a) < uint8_t(b); });
  for (int i = 0; i < 256; ++i) ASSERT_EQ(uint8_t(sorted[i]), i);
  EXPECT_EQ(bytes.find("Secret"), std::string::npos);  // never in plain text
  EXPECT_EQ(programs::WriteCipherFile("screen.cik", "Other"), 80);
}

TEST_F(GateTest, RightPasswordPassesAfterExactlyNKeysAndOneMore) {
  programs::WriteCipherFile("screen.cik", "Secret");
  Type("Secret");
  Type("x");  // the key after the n keys is ignored, whatever it is
  EXPECT_EQ(RunGate(), -1);
  // The prompt's 23 characters and six asterisks make 29; the seventh key shows none.
  EXPECT_EQ(platform::ScreenText(5, 5, 29), "Enter Master Password: ******");
  EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
}

TEST_F(GateTest, FourthWrongEntryEndsWithStatusZero) {
  programs::WriteCipherFile("screen.cik", "Secret");
  // Every entry here uses seven keys, six for the length of "Secret" and one to end it. One key
  // more or less would shift all later entries and leave the final key count wrong.
  Type("SECRET\r");   // another case does not pass
  Type("Secre\b\r");  // Backspace counts as a character
  platform::HeadlessKeys({Char('S'), Char('e'), platform::keys::F1, Char('e'), Char('t'),
                          platform::keys::Enter});  // F1 counts as two
  Type("secret\r");
  EXPECT_EQ(RunGate(), 0);
  EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
}

TEST_F(GateTest, ThreeWrongThenRightPasses) {
  programs::WriteCipherFile("screen.cik", "ab");
  // Three failures stay below the limit of four, and the fourth entry is still compared.
  Type("xx\rxx\rxx\rab\r");
  EXPECT_EQ(RunGate(), -1);
}

TEST_F(GateTest, FunctionKeyIsTwoCharacters) {
  // The length 2 is given because the text starts with a zero byte, at which a plain C string
  // would end. F1 delivers that 0 and then 3B hex, so one key fills both places.
  programs::WriteCipherFile("screen.cik", std::string("\x00\x3B", 2));
  platform::HeadlessKeys({platform::keys::F1, platform::keys::Enter});
  EXPECT_EQ(RunGate(), -1);
}

TEST_F(GateTest, EmptyPasswordPassesOnOneKey) {
  programs::WriteCipherFile("screen.cik", "x");
  // Cut the password away: signature and table only.
  std::string all(261, '\0');
  platform::FileHandle h;
  platform::FileOpen("screen.cik", platform::OpenMode::Read, &h);
  size_t got;
  platform::FileRead(h, all.data(), 261, &got);
  platform::FileClose(h);
  platform::FileErase("screen.cik");
  // With no bytes after the table n is 0: the entry loop takes no key, "q" serves as the ending
  // key, and two empty texts compare equal.
  WriteFile(all);
  Type("q");
  EXPECT_EQ(RunGate(), -1);
}

TEST_F(GateTest, BadFilesEndWithTheirStatus) {
  // Must come first, while the new folder still has no screen.cik.
  EXPECT_EQ(RunGate(), 0);  // missing
  EXPECT_NE(platform::ScreenDump().find("screen.cik not found"), std::string::npos);
  WriteFile(std::string("\x04"
                        "NOPE",
                        5) +
            std::string(256, 'a'));
  EXPECT_EQ(RunGate(), 1);
  EXPECT_NE(platform::ScreenDump().find("File not encrypted"), std::string::npos);
  // The signature passes, but 255 table bytes are one short of 256.
  WriteFile(std::string("\x04"
                        "FAC1",
                        5) +
            std::string(255, 'a'));  // 260 bytes
  EXPECT_EQ(RunGate(), 2);
  EXPECT_NE(platform::ScreenDump().find("Bad or Short encryption table found"), std::string::npos);
  // No bytes at all already fails the five-byte signature read, hence status 1 and not 2.
  WriteFile("");
  EXPECT_EQ(RunGate(), 1);
}

}  // namespace
