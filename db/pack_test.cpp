// Pack, CopyTo and the file utilities, and the order of the index and memo
// hooks around every record change (with a stand-in index layer).
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "db/table.h"
#include "db/table_internal.h"
#include "db/table_testutil.h"

namespace db {
namespace {

using testing::ReadAll;

// Fixture whose tests build small tables on disk, pack or copy them, and compare both the open
// area and the raw file bytes with what is expected. Build leaves a table open with values 1 to n
// and chosen records marked as deleted, so the surviving values show which records were kept and
// in what order. Options in kernel::Core and keys queued through HeadlessType steer the questions,
// so keys must be queued before the call that asks.
class PackTest : public testing::TableTest {
 protected:
  void Build(const std::string& name, int n, std::vector<int> deleted) {
    Make(name, {"A:N:4", "D:D:8"});
    Open(name);
    for (int i = 1; i <= n; ++i) {
      PutInt32(Rec(), 1, i);
      // Byte 0 of the typed record is the deletion mark, and A's int32 follows at offset 1. The
      // mark is set before Append, so the record is deleted from the moment it is stored.
      Rec()[0] = std::find(deleted.begin(), deleted.end(), i) != deleted.end();
      Append();
    }
  }
  std::vector<int> Values() {
    std::vector<int> v;
    for (int32_t r = 1; r <= RecCount(); ++r) v.push_back(std::stoi(Peek(1, r)));
    return v;
  }
  // Identifies the file behind a name, so a test can tell a file left in place from one replaced
  // under the same name. Gives 0 when stat fails.
  static uint64_t Inode(const std::string& f) {
    struct stat st;
    return stat(f.c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

TEST_F(PackTest, RemovesDeletedRecords) {
  Build("p", 5, {2, 4});
  Pack();
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(Values(), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(GetInt32(Rec(), 1), 1);
  std::string b = ReadAll("P.DBF");
  // The header takes 32 + 2 * 32 + 1 = 97 bytes, a record 1 + 4 + 8 = 13 with its deletion mark,
  // and the end mark 1Ah one more: 137 bytes in all.
  EXPECT_EQ(b.size(), size_t(97 + 3 * 13 + 1));
  EXPECT_EQ(b[4], 3) << "the header on disk counts the packed records";
  EXPECT_EQ(uint8_t(b.back()), 0x1A);
  EXPECT_FALSE(std::filesystem::exists("P.PK$"));
  // The area stays open across Pack, so this append shows that its file handle and record count
  // belong to the packed file.
  PutInt32(Rec(), 1, 11);
  Append();
  EXPECT_EQ(Values(), (std::vector<int>{1, 3, 5, 11})) << "the area works on the new file";
}

TEST_F(PackTest, NothingDeletedRewritesNothing) {
  Build("p", 3, {});
  uint64_t ino = Inode("P.DBF");
  Pack();
  // An equal inode means P.DBF was not replaced by a newly made file.
  EXPECT_EQ(Inode("P.DBF"), ino);
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(uint8_t(ReadAll("P.DBF").back()), 0x1A);
}

TEST_F(PackTest, AllDeletedAndEmpty) {
  Build("p", 3, {1, 2, 3});
  Pack();
  EXPECT_EQ(RecCount(), 0);
  EXPECT_TRUE(dEOF() && dBOF());
  EXPECT_EQ(RecNo(), 0);
  // Only the 97 header bytes and the end mark remain.
  EXPECT_EQ(ReadAll("P.DBF").size(), 98u);
  kernel::Core.PackConfirm = true;
  Pack();  // empty: not even the question (no key is scripted)
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
}

TEST_F(PackTest, KeepsModeAndFailsCleanly) {
  Build("p", 4, {1});
  CloseArea();
  chmod("P.DBF", 0640);
  Open("p");
  std::string before = ReadAll("P.DBF");
  std::filesystem::create_directory("P.PK$");  // the temporary file cannot be made
  Pack();
  EXPECT_NE(kernel::Core.ErrorCode, 0);
  EXPECT_NE(kernel::Core.ErrorMsg.find("Error packing "), std::string::npos);
  EXPECT_EQ(ReadAll("P.DBF"), before);
  EXPECT_EQ(RecCount(), 4);
  // With the obstacle gone, the same open area must pack normally. Nothing here resets ErrorCode,
  // so the check below also needs the second Pack to clear the earlier error.
  std::filesystem::remove("P.PK$");
  Pack();
  ASSERT_EQ(kernel::Core.ErrorCode, 0);
  struct stat st;
  stat("P.DBF", &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Values(), (std::vector<int>{2, 3, 4}));
}

TEST_F(PackTest, EscAbortsAndConfirmNo) {
  Build("p", 4, {1, 3});
  std::string before = ReadAll("P.DBF");
  kernel::Core.EscapeEnabled = true;
  // Esc interrupts the pack and Y confirms the abort. The hex escape ends before Y because Y is
  // not a hex digit; a letter from A to F there would be read as part of it.
  platform::HeadlessType("\x1bY");
  Pack();
  EXPECT_EQ(ReadAll("P.DBF"), before) << "an aborted pack leaves the table";
  EXPECT_EQ(RecCount(), 4);
  EXPECT_NE(platform::ScreenDump().find("Abort Pack? [y/n]"), std::string::npos);
  kernel::Core.EscapeEnabled = false;
  kernel::Core.PackConfirm = true;
  // The x is neither of the offered answers; the n declines the pack.
  platform::HeadlessType("xn");
  Pack();
  EXPECT_EQ(ReadAll("P.DBF"), before);
  EXPECT_NE(platform::ScreenDump().find("Pack " + DbfName() + " ?  [y/n]"), std::string::npos);
  kernel::Core.PackConfirm = false;
  kernel::Core.ProgressMessages = true;
  Pack();
  EXPECT_NE(platform::ScreenDump().find("100% complete."), std::string::npos);
  EXPECT_EQ(RecCount(), 2);
}

TEST_F(PackTest, CopyToTakesVisibleRecordsAsStored) {
  Build("src", 4, {2});
  Poke("19910315", 2, 1);
  SetDeletedOn();
  // The name ends at the first blank, so the copy is opened below as copy1. Without a filter the
  // whole table is copied, although Build left the area on its last record.
  CopyTo("copy1 extra words", nullptr);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(Area(kCopyToArea), nullptr);
  EXPECT_EQ(CurrentAreaNumber(), 1);
  // Deleted records are visible again, so the second copy takes all four and keeps the mark on
  // record 2, which Peek shows as field 0.
  kernel::Core.DeletedHidden = false;
  CopyTo("copy2.old", nullptr);
  Select(2);
  Open("copy1");
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(Peek(2, 1), "19910315") << "a date of another century is copied as stored";
  Open("copy2.old");
  EXPECT_EQ(RecCount(), 4);
  EXPECT_EQ(Peek(0, 2), "*");
  Select(1);
  GO(3);
  // With a filter the copy starts at the current record: from record 3 only the value 3 is below
  // 4. Starting at the top would give three records.
  CopyTo("copy3", [] { return GetInt32(CurrentWorkArea()->TypedRec, 1) < 4; });
  Select(3);
  Open("copy3");
  EXPECT_EQ(RecCount(), 1);
}

// Byte 29, the code-page mark: a copy is a new table and gets 01h; a table's
// own mark is kept when records are rewritten and when it is packed.
TEST_F(PackTest, CodePageMarkOfCopiesAndKeptTables) {
  Build("own", 3, {2});
  CloseArea();
  std::string img = ReadAll("OWN.DBF");
  // The mark is patched while the table is closed, so that Open reads it as the table's own.
  img[29] = char(0x57);
  testing::WriteAll("OWN.DBF", img);
  Open("own");
  CopyTo("copy", nullptr);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(uint8_t(ReadAll("COPY.DBF")[29]), 0x01);
  GO(1);
  Replace();
  // Forces the header out from the area's state, which must therefore have kept the mark read at
  // Open.
  UpdateHeader(*CurrentWorkArea());
  EXPECT_EQ(uint8_t(ReadAll("OWN.DBF")[29]), 0x57) << "rewritten";
  Pack();
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(RecCount(), 2);
  CloseArea();
  EXPECT_EQ(uint8_t(ReadAll("OWN.DBF")[29]), 0x57) << "packed";
}

TEST_F(PackTest, CopyToConfirmAndProgress) {
  Build("src", 3, {});
  CopyTo("dst", nullptr);
  std::string first = ReadAll("DST.DBF");
  GO(1);
  // Makes the source differ from the first copy; otherwise an unwanted overwrite would go
  // unnoticed.
  PutInt32(Rec(), 1, 77);
  Replace();
  kernel::Core.PackConfirm = true;
  platform::HeadlessType("n");
  CopyTo("dst", nullptr);
  EXPECT_EQ(ReadAll("DST.DBF"), first) << "N keeps the existing file";
  EXPECT_NE(platform::ScreenDump().find("Overwrite dst.DBF ?  [y/n]"), std::string::npos);
  kernel::Core.ProgressMessages = true;
  platform::HeadlessType("y");
  CopyTo("dst", nullptr);
  EXPECT_NE(platform::ScreenDump().find("3 Records copied."), std::string::npos);
  Select(2);
  Open("dst");
  EXPECT_EQ(Peek(1, 1), "  77");
}

TEST_F(PackTest, CopyToRefusals) {
  Build("src", 2, {});
  Make("busy", {"A:C:1"});
  Select(2);
  Open("busy");
  std::string busy = ReadAll("BUSY.DBF");
  Select(1);
  CopyTo("busy", nullptr);
  EXPECT_EQ(kernel::Core.ErrorCode, 214);
  EXPECT_EQ(ReadAll("BUSY.DBF"), busy);
  // The source is itself an open table, so copying it onto itself is refused with the same code
  // and its records stay.
  CopyTo("src", nullptr);
  EXPECT_EQ(kernel::Core.ErrorCode, 214);
  EXPECT_EQ(RecCount(), 2);

  Make("memo", {"A:C:1", "M:M:10"});
  Select(3);
  Open("memo");
  CopyTo("memocopy", nullptr);
  EXPECT_EQ(kernel::Core.ErrorCode, 220);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Memo unit MEMO not linked into program. [CopyTo(memocopy)]");
  // The refusal has to come before the target is created.
  EXPECT_FALSE(platform::FileExistsDos("MEMOCOPY.DBF"));
}

TEST_F(PackTest, FailedCopyClosesTheTarget) {
  Make("memo", {"A:C:1", "M:M:10"});
  Open("memo");
  for (int i = 0; i < 3; ++i) {
    // Block numbers equal record numbers here, which is what lets the test compare the field with
    // RecNo() after the failed copy.
    PutInt32(Rec(), Off(2), i + 1);
    Append();
  }
  int calls = 0;
  // The hook gets the source area's number and the old block number while the target area is
  // current; its result is the block number stored in the copy.
  MemoHooks.CopyMemo = [&](uint8_t& src, int32_t& block) -> int32_t {
    EXPECT_EQ(src, 1);
    EXPECT_EQ(CurrentAreaNumber(), kCopyToArea);
    // Failing on the second call leaves a target with one record already handled, so the cleanup
    // of a half-made copy is tested.
    if (++calls == 2) kernel::SignalError(1005, "MEMO.DBT [AppendFrom/CopyTo]");
    return block * 10;
  };
  CopyTo("out", nullptr);
  EXPECT_EQ(kernel::Core.ErrorCode, 1005);
  EXPECT_EQ(Area(kCopyToArea), nullptr);
  EXPECT_EQ(CurrentAreaNumber(), 1);
  EXPECT_EQ(GetInt32(Rec(), Off(2)), RecNo()) << "the source keeps its own block numbers";
  MemoHooks.CopyMemo = [](uint8_t&, int32_t& block) -> int32_t { return block * 10; };
  CopyTo("out", nullptr);
  ASSERT_EQ(kernel::Core.ErrorCode, 0);
  Select(2);
  Open("out");
  EXPECT_EQ(Peek(2, 3), "        30");
  Select(1);
  GO(3);
  EXPECT_EQ(Peek(2, 3), "         3");
}

// The copy from the records' bytes writes what the copy through SKIP
// writes (more records than one batch, deleted ones hidden, memo numbers
// given by CopyMemo), and leaves the source as SKIP leaves it.
TEST_F(PackTest, CopyInFileOrderWritesWhatTheCopyThroughSkipWrites) {
  Make("src", {"T:C:200", "N:N:10:2", "M:M:10"});
  Open("src");
  for (int i = 1; i <= 1500; ++i) {
    PutString(Rec(), Off(1), "record " + std::to_string(i), 200);
    PutReal(Rec(), Off(2), i * 1.25);
    // Two records in three have block number 0, so the copies cover empty memo fields as well as
    // filled ones.
    PutInt32(Rec(), Off(3), i % 3 ? 0 : i);
    Rec()[0] = i % 7 == 0;
    Append();
  }
  MemoHooks.CopyMemo = [](uint8_t&, int32_t& block) -> int32_t { return block * 10; };
  SetDeletedOn();
  struct End {
    int32_t recNo;
    bool eof, bof;
  };
  auto end = [] { return End{RecNo(), dEOF(), dBOF()}; };
  CopyTo("fast", nullptr);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  End fast = end();
  // The first copy moved the source, and a filtered copy starts at the current record.
  GoTop();
  // A filter that accepts everything selects the copy through SKIP without changing which records
  // are taken.
  CopyTo("skipped", [] { return true; });
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  End skipped = end();
  EXPECT_EQ(fast.recNo, skipped.recNo);
  EXPECT_EQ(fast.eof, skipped.eof);
  EXPECT_EQ(fast.bof, skipped.bof);
  std::string a = ReadAll("FAST.DBF"), b = ReadAll("SKIPPED.DBF");
  // Four header blocks, the terminator and the end mark give 130 bytes. Of 1500 records 214 are
  // multiples of 7 and hidden, leaving 1286 of 1 + 200 + 10 + 10 = 221 bytes.
  EXPECT_EQ(a.size(), 32u * 4 + 2 + 1286u * 221);
  // Compared as a bool so that a failure does not print two files of some 284 KB each.
  EXPECT_TRUE(a == b) << "the two copies differ";
}

// A table file as another tool may write it: the fields given (placed one
// after another from byte 1), a record length of its own, and records given
// by the texts of their fields.
std::string ForeignTable(const std::vector<FieldDef>& fields, uint16_t recordLength,
                         const std::vector<std::vector<std::string>>& records) {
  const uint16_t headerLength = uint16_t(32 * (fields.size() + 1) + 1);
  std::string b(headerLength, '\0');
  b[0] = 0x03, b[1] = 126, b[2] = 1, b[3] = 1;
  b[4] = char(records.size());
  b[8] = char(headerLength & 0xFF), b[9] = char(headerLength >> 8);
  b[10] = char(recordLength & 0xFF), b[11] = char(recordLength >> 8);
  for (size_t i = 0; i < fields.size(); ++i) {
    char* d = &b[32 * (i + 1)];
    std::memcpy(d, fields[i].Name.data(), fields[i].Name.size());
    d[11] = fields[i].FieldType;
    d[16] = char(fields[i].Length);
    d[17] = char(fields[i].Decimals);
  }
  b[headerLength - 1] = 0x0D;
  for (const auto& texts : records) {
    std::string r = " ";
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string t = texts[i];
      t.resize(fields[i].Length, ' ');
      r += t;
    }
    r.resize(recordLength, ' ');
    b += r;
  }
  return b + '\x1A';
}

// A copy whose records are laid out otherwise than the source's (the source's
// header gives a record longer than its fields, or a width the copy stores
// otherwise) goes record by record through the typed form: every field of
// every record as the source holds it, in file order or not.
TEST_F(PackTest, CopyToOfAnotherRecordLayoutCopiesFieldByField) {
  struct Case {
    const char* what;
    std::vector<std::string> fields;
    uint16_t recordLength, copyLength;
    std::vector<uint8_t> compared;  // the fields both layouts store alike
  } cases[] = {
      {"4 padding bytes a record", {"NO:N:3", "COST:N:5", "DESCR:C:20"}, 33, 29, {1, 2, 3}},
      {"a date 3 wide made 8 beside a number 255 wide with 255 decimals",
       {"BIG:N:255:255", "D:D:3", "NAME:C:33"},
       292,
       297,
       {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FieldDef> f = Fields(c.fields);
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 3; ++i) {
      std::vector<std::string> row;
      for (const FieldDef& d : f) {
        std::string n = std::to_string(i * 100);
        row.push_back(d.FieldType == 'C' ? "Head office building " + std::to_string(i)
                                         : std::string(d.Length - n.size(), ' ') + n);
      }
      rows.push_back(row);
    }
    testing::WriteAll("SRC.DBF", ForeignTable(f, c.recordLength, rows));
    Open("src");
    for (bool inFileOrder : {true, false}) {
      SCOPED_TRACE(inFileOrder ? "in file order" : "through SKIP");
      GoTop();
      if (inFileOrder)
        CopyTo("copy", nullptr);
      else
        CopyTo("copy", [] { return true; });
      ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
      EXPECT_EQ(ReadAll("COPY.DBF").size(), 32u * 4 + 2 + 3u * c.copyLength);
      Select(2);
      Open("copy");
      ASSERT_EQ(RecCount(), 3);
      for (int32_t r = 1; r <= 3; ++r)
        for (uint8_t n : c.compared) {
          Select(1);
          std::string want = Peek(n, r);
          Select(2);
          EXPECT_EQ(Peek(n, r), want) << "record " << r << " field " << int(n);
        }
      CloseArea();
      Select(1);
    }
    CloseArea();
  }
}

TEST_F(PackTest, FileUtilities) {
  Make("there", {"A:C:1"});
  EXPECT_TRUE(ValidFileName("there.dbf"));
  EXPECT_FALSE(ValidFileName("two words"));
  EXPECT_FALSE(ValidFileName("   "));
  EXPECT_FALSE(ValidFileName("nodir/sub/x.dbf"));
  EXPECT_TRUE(ValidFileName("C:new.dbf"));
  // Checking a name must not leave a file behind.
  EXPECT_FALSE(platform::FileExistsDos("NEW.DBF"));
  EXPECT_TRUE(DbfFileExists("THERE.DBF"));
  EXPECT_FALSE(DbfFileExists("nothere.dbf"));
  EraseFile("nothere.dbf");
  EXPECT_EQ(kernel::Core.ErrorCode, 2);
  kernel::Core.ProgressMessages = true;
  ProgressOff();
  EXPECT_FALSE(kernel::Core.ProgressMessages);
}

// ---- hook order with a stand-in index layer ------------------------------

class HookOrderTest : public testing::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    Make("idx", {"A:N:4", "M:M:10"});
    Open("idx");
    for (int i = 1; i <= 3; ++i) {
      PutInt32(Rec(), 1, i);
      Append();
    }
    // Key order: record numbers descending.
    kernel::HookTable& h = kernel::Hooks;
    auto rec = [this](const char* name) {
      calls_ += std::string(calls_.empty() ? "" : " ") + name;
    };
    h.IndexActive = [] { return true; };
    h.FindFirstRecHook = [=, this] {
      rec("First");
      return pos_ = RecCount();
    };
    h.FindLastRecHook = [=, this] {
      rec("Last");
      return pos_ = 1;
    };
    h.SkipNextHook = [=, this] {
      rec("Next");
      // Next moves to a lower record number. At record 1 the position stays and only the end flag
      // is set.
      if (pos_ > 1)
        --pos_;
      else
        eof_ = true;
      return pos_;
    };
    h.SkipPrevHook = [=, this] {
      rec("Prev");
      if (pos_ < RecCount())
        ++pos_;
      else
        bof_ = true;
      return pos_;
    };
    h.IndexEof = [=, this] {
      rec("Eof");
      return eof_;
    };
    h.IndexBof = [=, this] {
      rec("Bof");
      return bof_;
    };
    h.IndexGoHook = [=, this] {
      rec("Go");
      pos_ = RecNo();
      eof_ = bof_ = false;
    };
    h.SetIndexBof = [=, this] {
      rec("SetBof");
      bof_ = true;
    };
    h.SetIndexEof = [=, this] {
      rec("SetEof");
      eof_ = true;
    };
    h.SaveKeys = [=] { rec("Save"); };
    h.AddKeys = [=] { rec("Add"); };
    h.UpdateKeys = [=] { rec("Update"); };
    h.REINDEX = [=] { rec("Reindex"); };
    h.CloseIndexesHook = [=] { rec("Close"); };
    MemoHooks.PackMemo = [=] { rec("PackMemo"); };
    MemoHooks.CloseMemo = [=] { rec("CloseMemo"); };
    kernel::Core.IndexLayerLinked = true;
  }
  // Returns the recorded names and clears them, so each expectation covers just the calls since
  // the previous Take.
  std::string Take() {
    std::string s = calls_;
    calls_.clear();
    return s;
  }
  std::string calls_;
  int32_t pos_ = 0;
  bool eof_ = false, bof_ = false;
};

TEST_F(HookOrderTest, EveryOperationInItsOrder) {
  GoTop();
  EXPECT_EQ(Take(), "First Save");
  EXPECT_EQ(RecNo(), 3);
  SKIP(1);
  EXPECT_EQ(Take(), "Next Save");
  EXPECT_EQ(RecNo(), 2);
  SKIP(-1);
  EXPECT_EQ(Take(), "Prev Save");
  SKIP(-1);
  // Prev finds no earlier key, so the area returns to the first key's record and then marks the
  // beginning in the index.
  EXPECT_EQ(Take(), "Prev First Save SetBof Save");
  EXPECT_EQ(RecNo(), 3);
  GO(1);
  EXPECT_EQ(Take(), "Go Save");
  SKIP(1);
  EXPECT_EQ(Take(), "Next Go Save") << "the end of the index";
  EXPECT_TRUE(CurrentWorkArea()->AtEof);
  // Called only for the hooks they trigger; the results are not needed.
  dEOF();
  dBOF();
  EXPECT_EQ(Take(), "Eof Bof");
  GO(2);
  Take();
  PutInt32(Rec(), 1, 20);
  Replace();
  EXPECT_EQ(Take(), "Update Save");
  Append();
  EXPECT_EQ(Take(), "Add Save");
  DeleteRec();
  // Deleting only marks the record, so no key changes.
  EXPECT_EQ(Take(), "");
  GoBottom();
  EXPECT_EQ(Take(), "Last Save");
  Pack();
  // The record deleted above gives Pack something to remove. The memo is packed before the index
  // is rebuilt.
  EXPECT_EQ(Take(), "PackMemo Reindex");
  CloseArea();
  EXPECT_EQ(Take(), "Close CloseMemo");
}

TEST_F(HookOrderTest, HiddenRecordsInKeyOrder) {
  GO(3);
  DeleteRec();
  SetDeletedOn();
  Take();
  GoTop();
  // First gives record 3, which is hidden, and Next gives record 2. Save comes once, for the
  // record finally reached.
  EXPECT_EQ(Take(), "First Next Eof Save");
  EXPECT_EQ(RecNo(), 2);
  GO(1);
  DeleteRec();
  GO(2);
  DeleteRec();
  Take();
  GoBottom();
  // Last gives record 1, and Prev passes 2 and 3 before its third call sets the beginning flag.
  // With no visible record left, the area ends at end of file.
  EXPECT_EQ(Take(), "Last Prev Bof Prev Bof Prev Bof Go Save");
  EXPECT_TRUE(CurrentWorkArea()->AtEof);
}

TEST_F(HookOrderTest, FailedMemoPackStillReindexes) {
  GO(1);
  DeleteRec();
  Take();
  MemoHooks.PackMemo = [this] {
    // Written without rec, so the text begins with a blank, which the expectation below includes.
    calls_ += " PackMemo";
    kernel::SignalError(1012, "X [PackMemoFile]");
  };
  kernel::Core.HaltOnError = true;
  bool halted = false;
  try {
    Pack();
  } catch (const platform::HaltSignal&) {
    halted = true;
  }
  EXPECT_TRUE(halted);
  kernel::Core.HaltOnError = false;
  // The halt reaches the caller only after the reindex, and the memo error is still the one
  // reported.
  EXPECT_EQ(Take(), " PackMemo Reindex");
  EXPECT_EQ(kernel::Core.ErrorCode, 1012);
}

TEST_F(HookOrderTest, IndexErrorHaltsAppendReplaceAndGo) {
  // These hooks only set the code and signal nothing, so the halt has to come from the operation
  // checking ErrorCode after its hook.
  kernel::Hooks.AddKeys = [] { kernel::Core.ErrorCode = 222; };
  kernel::Hooks.UpdateKeys = [] { kernel::Core.ErrorCode = 222; };
  kernel::Hooks.IndexGoHook = [] { kernel::Core.ErrorCode = 222; };
  for (auto op :
       std::vector<std::function<void()>>{[] { Append(); }, [] { Replace(); }, [] { GO(1); }}) {
    // Halting is off while GO(1) positions the area, since the Go hook fails too. The code is then
    // cleared, so a halt can come only from op.
    kernel::Core.HaltOnError = false;
    GO(1);
    kernel::Core.ErrorCode = 0;
    kernel::Core.HaltOnError = true;
    bool halted = false;
    try {
      op();
    } catch (const platform::HaltSignal&) {
      halted = true;
    }
    EXPECT_TRUE(halted);
    kernel::Core.ErrorCode = 0;
  }
  kernel::Core.HaltOnError = false;
}

}  // namespace
}  // namespace db
