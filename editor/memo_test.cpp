// Memo files: format, reading and writing, editing through the hook, pack.
#include "editor/memo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "db/record.h"
#include "db/table.h"
#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "screen/msgbox.h"
#include "screen/video.h"
#include "screen/window.h"
#include "tests/support/dosfiles.h"
#include "tests/support/notes_table.h"

namespace {

namespace fs = std::filesystem;
using editor::LineText;

using support::ReadAll;
using support::WriteAll;

uint32_t Long(const std::string& s, size_t off) {
  return uint8_t(s[off]) | uint8_t(s[off + 1]) << 8 | uint8_t(s[off + 2]) << 16 |
         uint32_t(uint8_t(s[off + 3])) << 24;
}

// A memo file image: header with next free block, then memos from block 1.
std::string Image(const std::vector<std::string>& memos, uint32_t nextFree = 0) {
  std::string f(512, '\0');
  for (const auto& m : memos) {
    f += m;
    f.resize((f.size() + 511) / 512 * 512, '\0');
  }
  uint32_t n = nextFree ? nextFree : uint32_t(f.size() / 512);
  for (int i = 0; i < 4; ++i) f[i] = char(n >> (8 * i));
  return f;
}

// Table NOTES: NAME C 10, NOTES M 10; typed record 1 + 11 + 4 bytes.
constexpr size_t kNotesOff = 12;

class MemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("memo_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    dir_ += "_" + std::to_string(std::random_device{}());  // unique per run
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
    platform::HeadlessStart();
    kernel::CoreInit();
    db::DbfInit();
    editor::MemoInit();
    kernel::Core.HaltOnError = false;
    notices_.clear();
    editor::MemoNotice = [this](const std::string& t) { notices_.push_back(t); };
    editor::MaxLines = editor::kDefaultMaxLines;
  }
  void TearDown() override {
    db::CloseDatabases();
    editor::FreeAllLines(true);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  // Creates NOTES.DBF (and its empty memo file) and opens it in area 1.
  void OpenNotes(bool create = true) {
    if (create) support::CreateNotesTable();
    support::UseNotesTable(rec_, sizeof rec_);
  }
  // NOTES.DBF with the given memo file image, open in area 1.
  void OpenWithImage(const std::string& image) {
    db::CloseDatabases();
    if (!platform::FileExistsDos("NOTES.DBF")) OpenNotes(true);
    db::CloseDatabases();
    WriteAll("NOTES.DBT", image);
    OpenNotes(false);
  }
  void SetLines(const std::vector<std::string>& lines) {
    if (!editor::LineTableReady) {
      ASSERT_TRUE(editor::AllocLineTable());
    }
    editor::FreeAllLines(false);
    // a line given with "|soft" after its text has a soft line end
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string t = lines[i];
      bool soft = t.size() >= 5 && t.compare(t.size() - 5, 5, "|soft") == 0;
      if (soft) t.resize(t.size() - 5);
      editor::StoreLine(t, int(i + 1), soft);
    }
    editor::LineCount = int16_t(std::max<size_t>(1, lines.size()));
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> v;
    // a soft line end shows as "|soft" after the text
    for (int n = 1; n <= editor::LineCount; ++n)
      v.push_back(LineText(n) + (editor::SoftLineEnd(n) ? "|soft" : ""));
    return v;
  }
  void AddRecord(const std::string& name, int32_t block) {
    db::ClearRecord();
    db::PutString(rec_, 1, name, 10);
    db::PutInt32(rec_, kNotesOff, block);
    db::Append();
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  }
  // The memo starting at block b in the file, up to and including 1A 1A.
  std::string MemoBytes(const std::string& file, int32_t b) {
    std::string f = ReadAll(file);
    size_t end = f.find("\x1a\x1a", size_t(b) * 512);
    return end == std::string::npos ? f.substr(size_t(b) * 512)
                                    : f.substr(b * 512, end + 2 - b * 512);
  }

  fs::path dir_, old_;
  uint8_t rec_[16] = {};
  std::vector<std::string> notices_;
};

// A memo file another tool named in lower case is found, and messages name
// it by its path as it is on the disk.
TEST_F(MemoTest, MemoFileIsNamedAsOnTheDisk) {
  OpenNotes();
  db::CloseDatabases();
  fs::rename(dir_ / "NOTES.DBT", dir_ / "notes.dbt");
  OpenNotes(false);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(editor::MemoFileName(), platform::CurrentDir() + "/notes.dbt");
}

TEST_F(MemoTest, NewFileIsThe513ByteEmptyMemoFile) {
  editor::CreateMemoFile("EMPTY");
  std::string f = ReadAll("EMPTY.DBT");
  std::string want(513, '\0');
  want[0] = 1;
  want[512] = '\x1a';
  EXPECT_EQ(f, want);
}

TEST_F(MemoTest, FirstMemoIsBlockOneEndingInTwoEndMarks) {
  OpenNotes();
  SetLines({"A", "B"});
  int32_t b = editor::WriteMemo();
  EXPECT_EQ(b, 1);
  std::string f = ReadAll("NOTES.DBT");
  EXPECT_EQ(f.substr(512), std::string("A\r\nB\r\n\x1a\x1a"));
  EXPECT_EQ(Long(f, 0), 2u);  // 520 bytes: two blocks
  EXPECT_EQ(Long(f, 32), 0u);
  // Reading it back gives the two lines and no empty third one.
  ASSERT_TRUE(editor::ReadMemo(b));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"A", "B"}));
  // A second memo is padded to the next block boundary.
  SetLines({"C"});
  EXPECT_EQ(editor::WriteMemo(), 2);
  f = ReadAll("NOTES.DBT");
  EXPECT_EQ(f.substr(520, 504), std::string(504, '\0'));
  EXPECT_EQ(f.substr(1024), std::string("C\r\n\x1a\x1a"));
  EXPECT_EQ(Long(f, 0), 3u);
}

// Another tool appends a memo between two of ours; after a wait of the
// program the next memo goes behind it, and the header counts it.
TEST_F(MemoTest, AMemoAnotherToolAppendedMeanwhileIsNeverWrittenOver) {
  OpenNotes();
  SetLines({"A"});
  ASSERT_EQ(editor::WriteMemo(), 1);
  std::string f = ReadAll("NOTES.DBT");
  f.resize(1024, '\0');
  f += "PEER\x1a\x1a";
  f[0] = 3;
  WriteAll("NOTES.DBT", f);
  platform::BeforeWait();
  SetLines({"B"});
  EXPECT_EQ(editor::WriteMemo(), 3);
  EXPECT_EQ(MemoBytes("NOTES.DBT", 2), "PEER\x1a\x1a");
  EXPECT_EQ(MemoBytes("NOTES.DBT", 3), "B\r\n\x1a\x1a");
  EXPECT_EQ(Long(ReadAll("NOTES.DBT"), 0), 4u);
}

TEST_F(MemoTest, ReadThenWriteIsByteIdentical) {
  // Hard and soft line ends, the letter 8Dh inside a line, an empty line,
  // and a CR LF split across a block boundary.
  std::string text = "first\r\nsoft\x8D\nl\x8Dtter\r\n\r\n";
  while (text.size() < 400) text += std::string(98, 'x') + "\r\n";
  text += std::string(511 - text.size() - 2, 'y') + "\r\nafter\r\n\x1a\x1a";
  OpenWithImage(Image({text}));
  ASSERT_TRUE(editor::ReadMemo(1));
  EXPECT_EQ(editor::LineCount, 10);
  EXPECT_EQ(LineText(2), "soft");
  EXPECT_TRUE(editor::SoftLineEnd(2));
  EXPECT_EQ(LineText(3), "l\x8Dtter");
  int32_t b = editor::WriteMemo();
  ASSERT_EQ(b, 3);
  EXPECT_EQ(MemoBytes("NOTES.DBT", b), text);
}

// Reading: {memo bytes} -> lines.
struct ReadCase {
  std::string memo;
  std::vector<std::string> lines;
};

TEST_F(MemoTest, ReadingLineEnds) {
  std::string twoLines = std::string(250, 'a') + "\r\n" + std::string(250, 'b') + "\r\n";
  const std::vector<ReadCase> cases = {
      {"\x1a", {""}},
      {"\r\n\x1a", {""}},
      {"one\rtwo\r\n\x1a\x1a", {"one", "two"}},  // a lone CR ends a line
      {"\x8Dk\r\n\x1a", {"\x8Dk"}},              // 8Dh without LF is text
      {"wrapped\x8D\nline\r\n\x1a", {"wrapped|soft", "line"}},
      {"Mart\x8D\x8D\n lives\x8D\r\n\x1a", {"Mart\x8D|soft", " lives\x8D"}},  // the letter
      {"no end\x1a garbage\r\nmore", {"no end"}},  // stops at the first 1Ah
      {"a\r\n\nb\r\n\x1a", {"a", "\nb"}},          // only one LF is skipped
      // CR / soft return as the last byte of a block, LF first of the next
      {twoLines + "ccccccc\r\nd\r\n\x1a",
       {std::string(250, 'a'), std::string(250, 'b'), "ccccccc", "d"}},
      {twoLines + "ccccccc\x8D\nd\x1a",
       {std::string(250, 'a'), std::string(250, 'b'), "ccccccc|soft", "d"}},
      // an over-long line is split into lines joined by soft returns
      {std::string(600, 'x') + "\r\n\x1a",
       {std::string(253, 'x') + "|soft", std::string(253, 'x') + "|soft", std::string(94, 'x')}},
  };
  for (const auto& c : cases) {
    OpenWithImage(Image({c.memo}));
    ASSERT_TRUE(editor::ReadMemo(1)) << c.memo;
    EXPECT_EQ(Lines(), c.lines) << c.memo;
    EXPECT_EQ(editor::LastMemoRead.unterminated, c.memo.find('\x1a') == std::string::npos);
  }
  EXPECT_TRUE(editor::LastMemoRead.split);
  // The file ends inside the memo: its text up to there.
  OpenWithImage(std::string(512, '\0') + "trunc\r\nated");
  ASSERT_TRUE(editor::ReadMemo(1));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"trunc", "ated"}));
  EXPECT_TRUE(editor::LastMemoRead.unterminated);
}

TEST_F(MemoTest, LinesBeyondMaxLinesAreCutAndReported) {
  std::string memo;
  for (int i = 1; i <= 8; ++i) memo += "line " + std::to_string(i) + "\r\n";
  OpenWithImage(Image({memo + "\x1a\x1a"}));
  editor::MaxLines = 5;
  ASSERT_TRUE(editor::ReadMemo(1));
  EXPECT_EQ(editor::LineCount, 5);
  EXPECT_EQ(LineText(5), "line 5");
  EXPECT_TRUE(editor::LastMemoRead.cut);
  EXPECT_EQ(editor::LastMemoRead.lines, 8u);  // the lines not kept are counted too
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
}

TEST_F(MemoTest, BadBlockNumbersAreInvalidMemoAddresses) {
  OpenWithImage(Image({"only\r\n\x1a\x1a"}));  // 1024 bytes: blocks 0 and 1
  ASSERT_TRUE(editor::ReadMemo(0));
  EXPECT_EQ(Lines(), std::vector<std::string>{""});
  for (int32_t b : {2, -1, 0x7FFFFFFF, int32_t(0x80000000)}) {
    kernel::Core.ErrorCode = 0;
    EXPECT_FALSE(editor::ReadMemo(b)) << b;
    EXPECT_EQ(kernel::Core.ErrorCode, 1003) << b;
    EXPECT_NE(kernel::Core.ErrorMsg.find("NOTES.DBT Record # "), std::string::npos);
  }
}

TEST_F(MemoTest, DamagedFilesAreReportedNotWritten) {
  // Shorter than its header: nothing is appended below offset 512.
  OpenWithImage(std::string(100, '\0'));
  SetLines({"text"});
  EXPECT_EQ(editor::WriteMemo(), 0);
  EXPECT_EQ(kernel::Core.ErrorCode, 1005);
  EXPECT_EQ(ReadAll("NOTES.DBT"), std::string(100, '\0'));
  // A wrong next-free block in the header: the memo still goes to the end,
  // and the header is put right.
  OpenWithImage(Image({"a\r\n\x1a\x1a"}, 77));
  kernel::Core.ErrorCode = 0;
  SetLines({"b"});
  EXPECT_EQ(editor::WriteMemo(), 2);
  EXPECT_EQ(Long(ReadAll("NOTES.DBT"), 0), 3u);
  // A file whose size is no multiple of 512 is padded first.
  OpenWithImage(std::string(512, '\0') + "abc");
  SetLines({"c"});
  EXPECT_EQ(editor::WriteMemo(), 2);
  EXPECT_EQ(ReadAll("NOTES.DBT").substr(515, 509), std::string(509, '\0'));
}

TEST_F(MemoTest, EditMemoWithoutEditorRefuses) {
  OpenNotes();
  SetLines({"keep"});
  int32_t memo = editor::WriteMemo();
  editor::FreeAllLines(true);
  int32_t before = memo;
  kernel::Core.EditorLinked = false;
  editor::EditMemo(memo, "WRAP");
  EXPECT_EQ(kernel::Core.ErrorCode, 220);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Editor unit EDIT not linked in. [EditMemo]");
  EXPECT_EQ(memo, before);
  EXPECT_FALSE(editor::LineTableReady);
}

TEST_F(MemoTest, EditMemoStoresByEditResult) {
  OpenNotes();
  SetLines({"old text"});
  int32_t memo = editor::WriteMemo();
  editor::FreeAllLines(true);
  std::string size0 = ReadAll("NOTES.DBT");
  kernel::Core.EditorLinked = true;
  uint16_t result = 1;
  std::string seenOptions;
  kernel::Hooks.EditorProc = [&](const std::string& o) {
    seenOptions = o;
    EXPECT_TRUE(editor::MemoMode);
    editor::FreeLine(1);
    editor::StoreLine("new text", 1);
    editor::EditResult = result;
  };
  editor::EditMemo(memo, "WRAP");
  EXPECT_EQ(memo, 1);  // unchanged: nothing written
  EXPECT_EQ(seenOptions, "WRAP");
  EXPECT_EQ(ReadAll("NOTES.DBT"), size0);
  result = 0;
  editor::EditMemo(memo, "WRAP");
  EXPECT_EQ(memo, 2);
  EXPECT_EQ(MemoBytes("NOTES.DBT", 2), "new text\r\n\x1a\x1a");
  EXPECT_EQ(Long(ReadAll("NOTES.DBT"), 32),
            1u);  // the old memo's block abandoned
  result = 2;
  editor::EditMemo(memo, "WRAP");
  EXPECT_EQ(memo, 0);
  EXPECT_FALSE(editor::LineTableReady);
  EXPECT_FALSE(editor::MemoMode);
  // A memo cut at MaxLines is shown for viewing only and never saved.
  std::string many;
  for (int i = 0; i < 30; ++i) many += "l\r\n";
  db::CloseDatabases();
  OpenWithImage(Image({many + "\x1a\x1a"}));
  editor::MaxLines = 25;
  memo = 1;
  result = 0;
  editor::EditMemo(memo, "WRAP");
  EXPECT_EQ(memo, 1);
  EXPECT_NE(seenOptions.find("NOEDIT"), std::string::npos);
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_NE(notices_[0].find("viewing only"), std::string::npos);
  EXPECT_NE(notices_[0].find(" has 30 lines;"), std::string::npos) << notices_[0];
}

// The notice MemoInit installs is the system's message box: its lines, the
// press-any-key frame, and the screen put back when a key closes it.
TEST_F(MemoTest, NoticeIsTheMessageBox) {
  editor::MemoInit();
  screen::WindowVideoSetup();
  screen::MsgBoxInit();
  std::vector<uint8_t> before(platform::VideoMemory(),
                              platform::VideoMemory() + platform::VideoBytes());
  std::string dump;
  try {
    editor::MemoNotice("Memo in NOTES.DBT;It is opened for viewing only.");
  } catch (const platform::ScriptDry& d) {
    dump = d.dump;
  }
  EXPECT_NE(dump.find("Memo in NOTES.DBT"), std::string::npos) << dump;
  EXPECT_NE(dump.find("It is opened for viewing only."), std::string::npos);
  EXPECT_NE(dump.find(" Press any key... "), std::string::npos);
  // A box cut off by the dry script leaves its window and colours behind.
  while (screen::MsgBoxesOpen()) screen::PopMsgBox();
  while (screen::WindowStackTop) screen::PopWindow();
  while (screen::ColorStackTop) screen::PopColors();

  platform::HeadlessType("x");
  editor::MemoNotice("Memo in NOTES.DBT;It is opened for viewing only.");
  EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::VideoMemory()));
  EXPECT_EQ(screen::WindowStackDepth(), 0);
}

TEST_F(MemoTest, PackKeepsReferencedMemosInRecordOrder) {
  OpenNotes();
  std::vector<int32_t> blocks;
  for (const char* t : {"dead", "alpha", "beta"}) {
    SetLines({t});
    blocks.push_back(editor::WriteMemo());
  }
  SetLines({std::string(600, 'z')});  // a memo of two blocks, abandoned
  editor::WriteMemo();
  AddRecord("R1", blocks[2]);
  AddRecord("R2", 0);  // blank stays blank
  AddRecord("R3", blocks[1]);
  AddRecord("R4", 999);        // past the end: dropped, reported
  AddRecord("R5", blocks[2]);  // shares R1's memo
  db::GO(2);
  db::DeleteRec();
  db::Pack();
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(db::RecCount(), 4);
  EXPECT_EQ(db::Peek(2, 1), "         1");
  EXPECT_EQ(db::Peek(2, 2), "         2");
  EXPECT_EQ(db::Peek(2, 3), "          ");
  EXPECT_EQ(db::Peek(2, 4), "         1");
  std::string f = ReadAll("NOTES.DBT");
  EXPECT_EQ(f.substr(512, 7), "beta\r\n\x1a");
  EXPECT_EQ(f.substr(1024), std::string("alpha\r\n\x1a\x1a") + "\x1a");
  EXPECT_EQ(Long(f, 0), f.size() / 512 + 1);
  EXPECT_EQ(Long(f, 32), 0u);
  EXPECT_EQ(editor::PackDroppedRecords, std::vector<int32_t>{3});
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_FALSE(platform::FileExistsDos("NOTES.$$$"));
  // The memo file is open again and readable.
  ASSERT_TRUE(editor::ReadMemo(2));
  EXPECT_EQ(LineText(1), "alpha");
}

TEST_F(MemoTest, PackWithNoMemosGivesTheEmptyPackedFile) {
  OpenNotes();
  SetLines({"gone"});
  editor::WriteMemo();
  AddRecord("R1", 0);
  db::Pack();
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  std::string want(513, '\0');
  want[0] = 2;
  want[512] = '\x1a';
  EXPECT_EQ(ReadAll("NOTES.DBT"), want);
}

TEST_F(MemoTest, FailedPackLeavesTableAndMemoFileAsTheyWere) {
  OpenNotes();
  SetLines({"one"});
  int32_t a = editor::WriteMemo();
  SetLines({"two"});
  int32_t b = editor::WriteMemo();
  AddRecord("R1", b);
  AddRecord("R2", a);
  std::string memoBefore = ReadAll("NOTES.DBT");
  fs::create_directory("NOTES.$$$");  // the temporary file cannot be made
  editor::PackMemoFile();
  EXPECT_NE(kernel::Core.ErrorCode, 0);
  EXPECT_EQ(db::Peek(2, 1), "         2");
  EXPECT_EQ(ReadAll("NOTES.DBT"), memoBefore);
  ASSERT_TRUE(editor::ReadMemo(b));
  EXPECT_EQ(LineText(1), "two");
}

// A copy onto a table that another program holds is refused, and the memo
// file beside it stays as it is; a copy onto one nobody holds replaces both.
TEST_F(MemoTest, CopyOntoATableAnotherProgramHoldsLeavesItsMemoFile) {
  OpenNotes();
  SetLines({"one"});
  AddRecord("R1", editor::WriteMemo());
  std::ofstream("COPY.DBF", std::ios::binary) << "held table";
  std::ofstream("COPY.DBT", std::ios::binary) << "held notes";
  const int other = ::open("COPY.DBF", O_RDONLY);  // another program's open, locked
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  db::CopyTo("COPY", nullptr);
  EXPECT_EQ(kernel::Core.ErrorCode, 32);
  EXPECT_EQ(ReadAll("COPY.DBF"), "held table");
  EXPECT_EQ(ReadAll("COPY.DBT"), "held notes");
  ::close(other);
  db::CopyTo("COPY", nullptr);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(ReadAll("COPY.DBT").substr(512), std::string("one\r\n\x1a\x1a"));
}

TEST_F(MemoTest, CopyToCopiesMemosWithTwoEndMarks) {
  OpenNotes();
  // A memo written by another tool with a single 1Ah and junk after it.
  db::CloseDatabases();
  std::string img = Image({"other\r\n\x1ajunk"});
  OpenWithImage(img);
  AddRecord("R1", 1);
  AddRecord("R2", 0);
  db::CopyTo("COPY", nullptr);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  std::string f = ReadAll("COPY.DBT");
  EXPECT_EQ(f.substr(512), std::string("other\r\n\x1a\x1a"));
}

// The copy is the image of its memos, each from a block boundary, a memo
// of more blocks than one read among them, the last one ending the file.
TEST_F(MemoTest, CopyToWritesTheImageOfItsMemos) {
  OpenNotes();
  db::CloseDatabases();
  const std::string big(5000, 'b'), one = "one\r\n\x1a\x1a", two = big + "\x1a\x1a";
  OpenWithImage(Image({one, two, "three\x1a"}));
  AddRecord("R1", 1);
  AddRecord("R2", 2);
  AddRecord("R3", 2 + int32_t(two.size() / 512) + 1);
  db::CopyTo("COPY", nullptr);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  std::string want = Image({one, two}) + "three\x1a\x1a";
  uint32_t next = uint32_t((want.size() + 511) / 512);
  for (int i = 0; i < 4; ++i) want[i] = char(next >> (8 * i));
  EXPECT_TRUE(ReadAll("COPY.DBT") == want);
}

// Read and write calls this process has made so far.
long long IoCalls() {
  std::ifstream f("/proc/self/io");
  std::string key;
  long long v = 0, calls = 0;
  while (f >> key >> v)
    if (key == "syscr:" || key == "syscw:") calls += v;
  return calls;
}

// The copy of many memos reads its source ahead and gathers its writes: a
// few calls for 2,000 memos (once two reads and a write a memo), and the
// same image as the memos written one by one.
TEST_F(MemoTest, CopyToOfManyMemosReadsAheadAndGathersItsWrites) {
  OpenNotes();
  db::CloseDatabases();
  std::vector<std::string> memos;
  for (int i = 0; i < 2000; ++i) memos.push_back("note " + std::to_string(i) + "\r\n\x1a\x1a");
  OpenWithImage(Image(memos));
  for (int i = 0; i < 2000; ++i) AddRecord("R" + std::to_string(i), i + 1);
  const long long before = IoCalls();
  db::CopyTo("COPY", nullptr);
  const long long calls = IoCalls() - before;
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_LT(calls, 200) << "read and write calls of the copy";
  std::string want = Image({memos.begin(), memos.end() - 1}) + memos.back();
  uint32_t next = uint32_t((want.size() + 511) / 512);
  for (int i = 0; i < 4; ++i) want[i] = char(next >> (8 * i));
  EXPECT_TRUE(ReadAll("COPY.DBT") == want);
}
}  // namespace
