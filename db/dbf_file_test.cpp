// The file layer: layout byte for byte, damaged tables, appends that reach
// the disk whole, dBASE II tables, and the advisory lock.
#include "db/dbf_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/table_testutil.h"
#include "platform/bios.h"

namespace db {
namespace {

using testing::Hex;
using testing::ReadAll;
using testing::WriteAll;

// Drives the file primitives mostly through the work-area operations and then compares the raw
// bytes on disk, so a wrong offset shows even where the layer could read back its own mistake.
// Tables come either from CreateDbf or from hand-built images whose damage sits at a known byte.
// The outcome of a call is read from kernel::Core.ErrorCode, which a later successful call sets
// back to 0, so it must be checked or saved before the next operation. Tests that need a second
// process or a resource limit fork, and the child reports only through its exit status.
class DbfFileTest : public testing::TableTest {};

TEST_F(DbfFileTest, NewTableLayout) {
  std::vector<FieldDef> f = Fields({"name:c:10:2"});
  CreateDbf(f, "one");
  ASSERT_EQ(kernel::Core.ErrorCode, 0);
  EXPECT_EQ(f[0].Name, "NAME") << "normalised in the caller's array";
  EXPECT_EQ(f[0].Decimals, 0);
  std::string b = ReadAll("ONE.DBF");
  // 32 header bytes, one 32-byte descriptor, the 0Dh terminator and the 1Ah end mark; the header
  // length below is 65 because it leaves out the end mark.
  ASSERT_EQ(b.size(), 66u);
  EXPECT_EQ(uint8_t(b[0]), 0x03);
  platform::DosDate d = platform::GetDosDate();
  EXPECT_EQ(uint8_t(b[1]), d.year - 1900);
  EXPECT_EQ(HeaderLong(reinterpret_cast<const uint8_t*>(&b[4])), 0);
  EXPECT_EQ(HeaderWord(reinterpret_cast<const uint8_t*>(&b[8])), 65);
  // Ten bytes of field plus the delete flag.
  EXPECT_EQ(HeaderWord(reinterpret_cast<const uint8_t*>(&b[10])), 11);
  EXPECT_EQ(uint8_t(b[29]), 0x01) << "the code-page mark of code page 437";
  EXPECT_EQ(b.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
  // Within a descriptor the type is byte 11 and the length byte 16, hence 32 + 11 = 43 and 32 + 16
  // = 48.
  EXPECT_EQ(b[43], 'C');
  EXPECT_EQ(uint8_t(b[48]), 10);
  EXPECT_EQ(uint8_t(b[64]), 0x0D);
  EXPECT_EQ(uint8_t(b[65]), 0x1A);
}

TEST_F(DbfFileTest, NormalisesLengthsAndWritesEmptyMemoFile) {
  std::vector<FieldDef> f = Fields({"d:D:6", "l:L:5", "m:M:4", "n:N:8:2"});
  CreateDbf(f, "memo.dbf");
  ASSERT_EQ(kernel::Core.ErrorCode, 0);
  // D, L and M have fixed widths, so the 6, 5 and 4 asked for are replaced by 8, 1 and 10; only N
  // keeps its decimals.
  EXPECT_EQ(f[0].Length, 8);
  EXPECT_EQ(f[1].Length, 1);
  EXPECT_EQ(f[2].Length, 10);
  EXPECT_EQ(f[3].Decimals, 2);
  // 03h with the high bit set, which marks a table that has a memo file.
  EXPECT_EQ(uint8_t(ReadAll("MEMO.DBF")[0]), 0x83);
  std::string m = ReadAll("MEMO.DBT");
  // A 512-byte header block plus the end mark. Its first long, 1, is the next free block, and the
  // search from byte 4 proves that the rest of the block is zero.
  ASSERT_EQ(m.size(), 513u);
  EXPECT_EQ(m.substr(0, 4), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(m.find_first_not_of('\0', 4), 512u);
  EXPECT_EQ(uint8_t(m[512]), 0x1A);
}

TEST_F(DbfFileTest, MemoFileFailureRemovesTheTable) {
  // A directory already holding the name makes the creation fail whatever permissions the test
  // runs with.
  std::filesystem::create_directory("NOTES.DBT");  // the memo file cannot be made
  std::vector<FieldDef> f = Fields({"A:C:1", "N:M:10"});
  CreateDbf(f, "notes");
  EXPECT_NE(kernel::Core.ErrorCode, 0);
  EXPECT_NE(kernel::Core.ErrorMsg.find("Cannot create memo file "), std::string::npos);
  EXPECT_FALSE(platform::FileExistsDos("NOTES.DBF"));
}

TEST_F(DbfFileTest, CreateRefusesBadParameters) {
  // The bad names are one of 11 characters, one over the limit, and an empty one; an unknown type
  // has its own code, 211, and an empty field list gives 220. No case may leave a file behind.
  struct {
    std::vector<std::string> fields;
    uint16_t code;
  } cases[] = {
      {{"elevenchars:C:5"}, 220},
      {{":C:5"}, 220},
      {{"ok:X:5"}, 211},
      {{}, 220},
  };
  for (auto& c : cases) {
    auto f = Fields(c.fields);
    CreateDbf(f, "bad");
    EXPECT_EQ(kernel::Core.ErrorCode, c.code);
    EXPECT_FALSE(platform::FileExistsDos("BAD.DBF"));
  }
  // One more than kMaxFields. With one-byte fields the record is only 130 bytes, so the field
  // count is what gets refused.
  std::vector<FieldDef> many(129, FieldDef{"F", 'C', 1, 0, 0});
  CreateDbf(many, "bad");
  EXPECT_EQ(kernel::Core.ErrorCode, 220);
  EXPECT_FALSE(platform::FileExistsDos("BAD.DBF"));
}

// A valid one-field table (C 3) with two records, as hex.
std::string GoodImage() {
  // Offsets the damage cases rely on: count at 4, header length (65) at 8, record length (4) at
  // 10, descriptor at 32, terminator at 64, records at 65 and 69. The second record carries the
  // delete flag 2Ah.
  return Hex("03 7A 01 01 02000000 4100 0400 " + std::string(40, '0') +
             "4E 41 4D 45 00 00 00 00 00 00 00 43 00000000 03 00 " + std::string(28, '0') +
             "0D 20 41 42 43 2A 44 45 46 1A");
}

TEST_F(DbfFileTest, DamagedHeadersAreRefused) {
  std::string good = GoodImage();
  // Overwrites bytes without changing the image's size, so everything behind the damage keeps its
  // offset.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // Structural damage gives 210, an unknown field type 211. The last image has a whole header that
  // claims two records but no record bytes, which counts as a short read, 213.
  struct {
    const char* what;
    std::string image;
    uint16_t code;
  } cases[] = {
      {"wrong version byte", with(0, "\x04"), 210},
      {"no terminator", with(64, "\x20"), 210},
      {"header length shorter than its descriptors", with(8, Hex("2000")), 210},
      {"fields longer than the record", with(48, "\x09"), 210},
      {"negative count", with(4, Hex("FFFFFFFF")), 210},
      {"truncated header", good.substr(0, 50), 210},
      {"empty file", "", 210},
      {"zero record length", with(10, Hex("0000")), 210},
      {"no fields", with(32, "\x0D"), 210},
      {"invalid field type", with(43, "X"), 211},
      {"records missing", good.substr(0, 65), 213},
  };
  for (auto& c : cases) {
    WriteAll("BAD.DBF", c.image);
    Select(1);
    USE("bad", nullptr, 0);
    EXPECT_EQ(kernel::Core.ErrorCode, c.code) << c.what;
    // A refused USE must not leave a half-opened area selected.
    EXPECT_EQ(CurrentWorkArea(), nullptr) << c.what;
  }
  // More than 128 descriptors, no terminator among them.
  std::string big = Hex("03 000000 00000000 2110 8200") + std::string(20, '\0');
  // Descriptor 129 starts at 32 + 128 * 32 = 4128, just where the terminator of a 128-field table
  // would stand.
  for (int i = 0; i < 129; ++i)
    big += std::string("F\0\0\0\0\0\0\0\0\0\0C\0\0\0\0\x01", 17) + std::string(15, '\0');
  big += "\x0D  \x1A";
  WriteAll("BIG.DBF", big);
  USE("big", nullptr, 0);
  EXPECT_EQ(kernel::Core.ErrorCode, 210);
  EXPECT_TRUE(ReadAll("BIG.DBF") == big) << "a refused table is not written";
  // The good image itself opens.
  WriteAll("GOOD.DBF", good);
  USE("good", nullptr, 0);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(RecCount(), 2);
  // Record 2 is marked deleted, yet it is counted and can be read by number.
  EXPECT_EQ(Peek(1, 2), "DEF");
}

TEST_F(DbfFileTest, TruncatedRecordsGiveShortRead) {
  std::string img = GoodImage();
  img.replace(4, 1, "\x05");  // five records claimed, two present
  WriteAll("SHORT.DBF", img);
  Open("short");
  // Record 3 would start at 65 + 2 * 4 = 73, where only the end mark is left: one byte of the four
  // needed. The table itself still opens, and record 1 stays readable after the error.
  GO(3);
  EXPECT_EQ(kernel::Core.ErrorCode, 213);
  GO(1);
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
}

TEST_F(DbfFileTest, VersionByte8BIsKept) {
  std::string img = GoodImage();
  img[0] = char(0x8B);
  WriteAll("OLD.DBF", img);
  std::string memo(513, '\0');
  memo[0] = 1;
  memo[512] = 0x1A;
  WriteAll("OLD.DBT", memo);
  Open("old");
  EXPECT_TRUE(CurrentWorkArea()->HasMemo);
  GO(1);
  Replace();
  CloseArea();
  EXPECT_EQ(uint8_t(ReadAll("OLD.DBF")[0]), 0x8B);
}

TEST_F(DbfFileTest, AppendReachesTheDiskWhole) {
  Make("grow", {"A:C:4"});
  Open("grow");
  for (int i = 0; i < 3; ++i) {
    PutString(Rec(), 1, "R" + std::to_string(i), 4);
    Append();
  }
  // Still open: the header on disk already counts every record.
  std::string b = ReadAll("GROW.DBF");
  EXPECT_EQ(HeaderLong(reinterpret_cast<const uint8_t*>(&b[4])), 3);
  EXPECT_EQ(b.size(), size_t(65 + 3 * 5 + 1));
  EXPECT_EQ(uint8_t(b.back()), 0x1A);
  // The third record: a blank delete flag, then the text padded with blanks to the field's four
  // characters.
  EXPECT_EQ(b.substr(65 + 2 * 5, 5), " R2  ");
}

TEST_F(DbfFileTest, FailedAppendCutsBackAndReports) {
  Make("full", {"A:C:100"});
  Open("full");
  Append();
  ASSERT_EQ(RecCount(), 1);
  std::string before = ReadAll("FULL.DBF");
  // The file size limit is set in the child, so the parent can go on writing files.
  pid_t pid = fork();
  if (pid == 0) {
    // Room for half a record only: the write fails as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    // The file has 65 + 101 + 1 = 167 bytes, so writing stops at 217. With SIGXFSZ ignored,
    // exceeding the limit makes the write fail instead of killing the process.
    rlimit rl{rlim_t(before.size() + 50), RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &rl);
    Append();
    bool ok = kernel::Core.ErrorCode != 0 && RecCount() == 1 && ReadAll("FULL.DBF") == before;
    // Leaves without running the test framework's or the fixture's cleanup a second time in the
    // child.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the failed append leaves the file as it was, count unchanged";
}

TEST_F(DbfFileTest, SecondProcessGetsSharingViolation) {
  Make("shared", {"A:C:4"});
  Open("shared");
  pid_t pid = fork();
  if (pid == 0) {
    DbfInit();
    Select(1);
    USE("shared", nullptr, 0);
    uint16_t use = kernel::Core.ErrorCode;
    std::vector<FieldDef> f = Fields({"B:C:1"});
    CreateDbf(f, "shared");
    uint16_t create = kernel::Core.ErrorCode;
    // 32 is the DOS sharing violation; both opening and re-creating the table must meet it while
    // the parent holds the file.
    _exit(use == 32 && create == 32 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadAll("SHARED.DBF").size(), 66u) << "CreateDbf did not cut the open table";
}

TEST_F(DbfFileTest, DbaseTwoReadAndUpdatedInPlace) {
  // dBASE II: 16-byte descriptors from 8, records at 521.
  std::string h = Hex("02 0100 01 02 50 0400");
  h += std::string("NAM\0\0\0\0\0\0\0\0C\x03\0\0\0", 16);
  h += "\x0D";
  // 521 = 8 header bytes + 32 descriptors of 16 bytes + the terminator; the space after the actual
  // terminator is zero.
  h.resize(521, '\0');
  h += " XYZ\x1A";
  WriteAll("TWO.DBF", h);
  Open("two");
  EXPECT_EQ(RecCount(), 1);
  EXPECT_EQ(FieldCount(), 1);
  EXPECT_EQ(GetString(Rec(), 1, 3), "XYZ");
  PutString(Rec(), 1, "NEW", 3);
  Append();
  CloseArea();
  std::string b = ReadAll("TWO.DBF");
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(HeaderWord(reinterpret_cast<const uint8_t*>(&b[1])), 2);
  platform::DosDate d = platform::GetDosDate();
  // dBASE II stores month, day, year from byte 3, whereas the dBASE III header starts with the
  // year at byte 1.
  EXPECT_EQ(uint8_t(b[3]), d.month);
  EXPECT_EQ(uint8_t(b[4]), d.day);
  EXPECT_EQ(uint8_t(b[5]), d.year - 1900);
  // The appended record starts where the old end mark stood, and a new mark follows it.
  EXPECT_EQ(b.substr(521), " XYZ NEW\x1A");

  // A full dBASE II count cannot grow.
  h[1] = char(0xFF), h[2] = char(0xFF);
  WriteAll("TWO.DBF", h);
  Open("two");
  Append();
  // The count is a 16-bit word, so 65535 is its largest value and one more would wrap to 0.
  EXPECT_EQ(kernel::Core.ErrorCode, 212);
  EXPECT_EQ(RecCount(), 65535);
}

TEST_F(DbfFileTest, BusyIndicatorTurns) {
  BusyOn();
  std::string seen;
  for (int i = 0; i < 5; ++i) {
    BusyTick();
    // Row 1, column 80 at two bytes a cell: 79 * 2 = 9Eh. Four shapes take turns, so the fifth
    // tick shows the first again.
    seen += char(platform::VideoPeek(0x9E));
  }
  BusyOff();
  BusyTick();
  EXPECT_EQ(seen, "\x1F\x11\x1E\x10\x1F");
  // The tick after BusyOff draws nothing; otherwise the cell would hold 11h.
  EXPECT_EQ(platform::VideoPeek(0x9E), 0x1F);
}

// Reads in file order are served from the read-ahead; a record written
// after it was filled (Replace, Poke, Append through the layer) is read as
// written, and the bytes the file holds never change under a scan.
TEST_F(DbfFileTest, ReadAheadServesNoStaleBytes) {
  Make("scan", {"N:N:6"});
  Open("scan");
  for (int i = 1; i <= 50; ++i) {
    PutInt32(Rec(), 1, i);
    Append();
  }
  GoTop();
  SKIP(1);  // records 1 and 2 read in order: the rest is in the read-ahead
  ASSERT_EQ(GetInt32(Rec(), 1), 2);
  // Changes record 10 behind the read-ahead, which already holds it: 50 records of 7 bytes after a
  // 65-byte header fit well within kReadAheadBytes.
  Poke("   777", 1, 10);
  GO(20);
  PutInt32(Rec(), 1, 888);
  Replace();
  PutInt32(Rec(), 1, 51);
  Append();
  GO(3);
  std::vector<int32_t> seen;
  for (; !dEOF(); SKIP(1)) seen.push_back(GetInt32(Rec(), 1));
  // Records 3 to 51, so seen[i] is record i + 3: seen[7] is the poked record 10, seen[17] the
  // replaced record 20, and the last one the record appended after the fill.
  ASSERT_EQ(seen.size(), 49u);
  EXPECT_EQ(seen[7], 777);
  EXPECT_EQ(seen[17], 888);
  EXPECT_EQ(seen.back(), 51);
  EXPECT_EQ(Peek(1, 10), "   777");
}

// Another tool appends a record between two appends of ours, as
// python3-dbf does (the record and the end mark, then the count). When the
// program has waited, read a key (one typed ahead too) or read a record in
// between, the next append asks for the file's end again and goes behind
// the peer's record.
TEST_F(DbfFileTest, APeersRecordBetweenAppendsAfterAWaitIsTakenIn) {
  const struct {
    const char* between;
    std::function<void()> step;
  } cases[] = {
      {"a wait", [] { platform::BeforeWait(); }},
      {"a key typed ahead read",
       [] {
         platform::KbdStuff(platform::keys::Enter);
         platform::KbdRead();
       }},
      {"a record read", [] { GO(1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.between);
    CloseArea();
    Make("peer", {"A:C:4"});
    Open("peer");
    PutString(Rec(), 1, "AAAA", 4);
    Append();
    PutString(Rec(), 1, "BBBB", 4);
    Append();
    std::string img = ReadAll("PEER.DBF");
    img.back() = ' ';  // the end mark
    img += "PEER\x1a";
    img[4] = 3;
    WriteAll("PEER.DBF", img);
    c.step();
    PutString(Rec(), 1, "CCCC", 4);
    Append();
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    EXPECT_EQ(RecCount(), 4);
    CloseArea();
    const std::string after = ReadAll("PEER.DBF");
    EXPECT_EQ(HeaderLong(reinterpret_cast<const uint8_t*>(after.data()) + 4), 4);
    EXPECT_EQ(after.substr(65), " AAAA BBBB PEER CCCC\x1a");
  }
}

}  // namespace
}  // namespace db
