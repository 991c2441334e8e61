// Interoperability: memo files written here are read with the same text by
// python3-dbf and dbfread (also after a pack), and a memo table written by
// python3-dbf is read here. Skipped when /usr/bin/python3 lacks either.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "db/record.h"
#include "db/table.h"
#include "editor/memo.h"
#include "kernel/kernel.h"
#include "platform/frontend.h"
#include "tests/support/notes_table.h"

namespace {

namespace fs = std::filesystem;

// Prints one line per record, the memo's cp437 bytes in hex, so that a CR, LF or 8Dh inside a memo
// can't be mistaken for the end of an output line. A missing memo becomes '' and still prints an
// empty line, which keeps lines and records in step.
const char* kReader = R"(import sys
lib, path, field = sys.argv[1], sys.argv[2], sys.argv[3]
if lib == 'dbfread':
    import dbfread
    for r in dbfread.DBF(path, encoding='cp437'):
        print((r[field.upper()] or '').encode('cp437').hex())
else:
    import dbf
    t = dbf.Table(path, codepage='cp437')
    t.open()
    for r in t:
        print((r[field.lower()] or '').encode('cp437').hex())
    t.close()
)";

// The third memo is 20 lines of 62 bytes, 1240 in all, so that reading it has to cross 512-byte
// block boundaries; the second covers the empty memo.
const char* kWriter = R"(import dbf
t = dbf.Table('pyt', 'name C(10); notes M', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('one', 'first line\r\nsecond line\r\n'))
t.append(('two', ''))
t.append(('three', ('x' * 60 + '\r\n') * 20))
t.close()
)";

// A file that can't be opened gives "", the same as an empty one.
std::string ReadAll(const std::string& name) {
  platform::FileHandle h;
  if (platform::FileOpen(name, platform::OpenMode::Read, &h) != 0) return "";
  uint64_t size = 0;
  platform::FileSize(h, &size);
  std::string s(size, '\0');
  size_t got = 0;
  platform::FileRead(h, s.data(), s.size(), &got);
  platform::FileClose(h);
  // After a short read the zeros that filled the string must go, or they would count as file
  // content.
  s.resize(got);
  return s;
}

void WriteAll(const std::string& name, const std::string& bytes) {
  platform::FileHandle h;
  platform::FileCreate(name, &h);
  platform::FileWrite(h, bytes.data(), bytes.size());
  platform::FileClose(h);
}

std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  // The unsigned type matters: 8Dh as a negative char would index before the digits. Here it gives
  // 8 and 13, "8d", in lower case like Python's hex().
  for (unsigned char c : s) {
    h.push_back(d[c >> 4]);
    h.push_back(d[c & 15]);
  }
  return h;
}

class MemoInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp before dir_ is set, and TearDown takes the empty path as the sign that
    // there is nothing to undo.
    if (std::system("/usr/bin/python3 -c 'import dbf, dbfread' >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "python3-dbf or python3-dbfread not installed";
    dir_ = fs::temp_directory_path() /
           (std::string("memo_interop_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    dir_ += "_" + std::to_string(std::random_device{}());  // unique per run
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    // The scripts, tables and out.txt are all named without a folder, so this must come before the
    // first WriteAll.
    fs::current_path(dir_);
    WriteAll("READER.PY", kReader);
    WriteAll("WRITER.PY", kWriter);
    platform::HeadlessStart();
    kernel::CoreInit();
    db::DbfInit();
    editor::MemoInit();
    // With this off an error stays in Core.ErrorCode, where the tests can check it, and doesn't
    // end the test program.
    kernel::Core.HaltOnError = false;
    editor::MemoNotice = nullptr;
  }
  void TearDown() override {
    if (dir_.empty()) return;
    db::CloseDatabases();
    editor::FreeAllLines(true);
    // Tables are closed and the old folder is current again before the test's own folder is
    // deleted.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // Memo texts of every record as the named reader sees them, in hex.
  std::vector<std::string> Read(const std::string& lib, const std::string& file) {
    // Error output goes to out.txt too, so a Python traceback appears in the failure message
    // below.
    std::string cmd = "/usr/bin/python3 READER.PY " + lib + " " + file + " notes > out.txt 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadAll("out.txt");
    std::vector<std::string> v;
    std::string out = ReadAll("out.txt");
    size_t start = 0;
    // Empty lines are kept, since each stands for a record without text.
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
      v.push_back(out.substr(start, nl - start));
    return v;
  }
  // Writes lines as a memo; a line given with "|soft" after its text has a
  // soft line end.
  int32_t Write(const std::vector<std::string>& lines) {
    if (!editor::LineTableReady) editor::AllocLineTable();
    editor::FreeAllLines(false);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string t = lines[i];
      // The size test comes first because size() - 5 would wrap round for a shorter line. "wrapped
      // here|soft" has 17 characters and is stored as the first 12, marked soft.
      bool soft = t.size() >= 5 && t.compare(t.size() - 5, 5, "|soft") == 0;
      if (soft) t.resize(t.size() - 5);
      editor::StoreLine(t, int(i + 1), soft);
    }
    editor::LineCount = int16_t(lines.size());
    return editor::WriteMemo();
  }
  fs::path dir_, old_;
};

TEST_F(MemoInterop, OtherToolsReadOurMemosAlsoAfterPack) {
  support::CreateNotesTable();
  uint8_t rec[16] = {};
  support::UseNotesTable(rec, sizeof rec);
  std::vector<std::string> many;
  for (int i = 0; i < 20; ++i) many.push_back(std::string(40, char('a' + i)));
  std::string manyText;
  for (const auto& l : many) manyText += l + "\r\n";
  // Each pair holds the lines for Write and the bytes expected in the file. In the fourth, the 8Dh
  // ending "Mart" is a letter and the soft line end adds 8Dh LF, hence two 8Dh in a row.
  const std::vector<std::pair<std::vector<std::string>, std::string>> memos = {
      {{"first line", "l\x8Dne with a letter 8Dh"}, "first line\r\nl\x8Dne with a letter 8Dh\r\n"},
      {{}, ""},
      {{"wrapped here|soft", "and on"}, "wrapped here\x8D\nand on\r\n"},
      {{"Mart\x8D|soft", "\x8D lives"}, "Mart\x8D\x8D\n\x8D lives\r\n"},
      {many, manyText},
  };
  for (size_t i = 0; i < memos.size(); ++i) {
    db::ClearRecord();
    db::PutString(rec, 1, "R" + std::to_string(i + 1), 10);
    // A record without lines gets block 0, no memo, and Write isn't called.
    db::PutInt32(rec, 12, memos[i].first.empty() ? 0 : Write(memos[i].first));
    db::Append();
  }
  db::CloseDatabases();
  std::vector<std::string> want;
  for (const auto& m : memos) want.push_back(Hex(m.second));
  EXPECT_EQ(Read("dbfread", "NOTES.DBF"), want);
  EXPECT_EQ(Read("dbf", "NOTES.DBF"), want);

  db::Select(1);
  db::USE("NOTES", rec, sizeof rec);
  db::GO(1);
  // Dropping the first record makes the later memos candidates for new block numbers, so a
  // reference the pack failed to update would show up as wrong text.
  db::DeleteRec();
  db::Pack();
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  db::CloseDatabases();
  want.erase(want.begin());
  EXPECT_EQ(Read("dbfread", "NOTES.DBF"), want);
  EXPECT_EQ(Read("dbf", "NOTES.DBF"), want);
}

TEST_F(MemoInterop, WeReadMemosWrittenByPythonDbf) {
  ASSERT_EQ(std::system("/usr/bin/python3 WRITER.PY > out.txt 2>&1"), 0) << ReadAll("out.txt");
  uint8_t rec[16] = {};
  db::Select(1);
  db::USE("pyt", rec, sizeof rec);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  ASSERT_EQ(db::RecCount(), 3);
  // An empty memo is expected as one empty line, while the CR LF that ends the other memos adds
  // none.
  std::vector<std::vector<std::string>> want = {
      {"first line", "second line"}, {""}, std::vector<std::string>(20, std::string(60, 'x'))};
  for (int r = 1; r <= 3; ++r) {
    db::GO(r);
    if (!editor::LineTableReady) editor::AllocLineTable();
    ASSERT_TRUE(editor::ReadMemo(db::GetInt32(rec, 12))) << kernel::Core.ErrorMsg;
    std::vector<std::string> lines;
    for (int n = 1; n <= editor::LineCount; ++n) lines.push_back(editor::LineText(n));
    EXPECT_EQ(lines, want[size_t(r - 1)]) << r;
  }
}

}  // namespace
