// Tables shared with other tools: what the engine writes is read by
// python3-dbf, dbfread and dbview with the same values and deleted flags,
// and what python3-dbf writes is read by the engine, which changes only the
// field it replaces. Each check is skipped when its tool is not installed.
#include <cstdlib>

#include "db/table_testutil.h"

namespace db {
namespace {

using testing::ReadAll;
using testing::WriteAll;

const char* const kPython = "/usr/bin/python3";

bool Have(const std::string& probe) {
  return std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a python script in the current folder; its standard output.
std::string Python(const std::string& script) {
  WriteAll("probe.py", script);
  std::string cmd = std::string(kPython) + " probe.py > probe.out 2> probe.err";
  int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << ReadAll("probe.err");
  return ReadAll("probe.out");
}

class InteropTest : public testing::TableTest {
 protected:
  // NAME C 10, AMOUNT N 10.2, QTY N 5, WHEN D, OK L; three records, the
  // second deleted.
  void WriteWithEngine() {
    Make("engine", {"NAME:C:10", "AMOUNT:N:10:2", "QTY:N:5", "WHEN:D:8", "OK:L:1"});
    Open("engine");
    struct Row {
      const char* name;
      double amount;
      int32_t qty;
      const char* when;
      bool ok, deleted;
    } rows[] = {{"Widget", 12.5, 3, "03/15/91", true, false},
                {"Gadget", -0.75, 0, "  /  /  ", false, true},
                {"Gizmo", 1234567.89, -42, "12/31/99", true, false}};
    for (const Row& r : rows) {
      Rec()[0] = r.deleted;
      PutString(Rec(), Off(1), r.name, 10);
      PutReal(Rec(), Off(2), r.amount);
      PutInt32(Rec(), Off(3), r.qty);
      PutString(Rec(), Off(4), r.when, 10);
      PutBool(Rec(), Off(5), r.ok);
      Append();
    }
    // A stored date of the 20th century, entered as a two-digit year.
    Poke("19910315", 4, 1);
    Poke("19991231", 4, 3);
    CloseArea();
  }
};

TEST_F(InteropTest, Python3DbfReadsEngineTables) {
  if (!Have(std::string(kPython) + " -c 'import dbf'")) GTEST_SKIP() << "python3-dbf missing";
  WriteWithEngine();
  std::string out = Python(R"(import dbf
t = dbf.Table('ENGINE.DBF')
t.open(dbf.READ_ONLY)
for r in t:
    print('%s|%r|%r|%s|%r|%r' % (r.name.rstrip(), r.amount, r.qty, r.when, r.ok, dbf.is_deleted(r)))
t.close()
)");
  EXPECT_EQ(out,
            "Widget|12.5|3|1991-03-15|True|False\n"
            "Gadget|-0.75|0|None|False|True\n"
            "Gizmo|1234567.89|-42|1999-12-31|True|False\n");
}

TEST_F(InteropTest, DbfreadReadsEngineTables) {
  if (!Have(std::string(kPython) + " -c 'import dbfread'")) GTEST_SKIP() << "dbfread missing";
  WriteWithEngine();
  std::string out = Python(R"(import dbfread
t = dbfread.DBF('ENGINE.DBF', load=True)
for r in t.records + t.deleted:
    print('%s|%r|%r|%s|%r' % (r['NAME'], float(r['AMOUNT']), r['QTY'], r['WHEN'], r['OK']))
print(len(t.records), len(t.deleted))
)");
  EXPECT_EQ(out,
            "Widget|12.5|3|1991-03-15|True\n"
            "Gizmo|1234567.89|-42|1999-12-31|True\n"
            "Gadget|-0.75|0|None|False\n"
            "2 1\n");
}

TEST_F(InteropTest, DbviewReadsEngineTables) {
  if (!Have("test -x /usr/bin/dbview")) GTEST_SKIP() << "dbview missing";
  WriteWithEngine();
  ASSERT_EQ(std::system("/usr/bin/dbview -b -D -t -d '|' ENGINE.DBF > view.out 2>&1"), 0);
  EXPECT_EQ(ReadAll("view.out"),
            " |Widget|12.50|3|19910315|T|\n"
            "*|Gadget|-0.75|0||F|\n"
            " |Gizmo|1234567.89|-42|19991231|T|\n");
}

TEST_F(InteropTest, EngineReadsPython3DbfTables) {
  if (!Have(std::string(kPython) + " -c 'import dbf'")) GTEST_SKIP() << "python3-dbf missing";
  Python(R"(import dbf
t = dbf.Table('PY.DBF', 'name C(10); amount N(14,3); qty N(5,0); when D; ok L', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('Widget', 12.5, 3, dbf.Date(1991, 3, 15), True))
t.append(('Gadget', -0.75, 0, None, False))
t.append(('Wide', 123456789.125, 99999, dbf.Date(2031, 1, 2), None))
dbf.delete(t[1])
t.close()
)");
  Open("py");
  ASSERT_EQ(RecCount(), 3);
  EXPECT_EQ(Field(2), "AMOUNT");
  EXPECT_EQ(GetString(Rec(), Off(1), 10), "Widget    ");
  EXPECT_DOUBLE_EQ(GetReal(Rec(), Off(2)), 12.5);
  EXPECT_EQ(GetInt32(Rec(), Off(3)), 3);
  EXPECT_EQ(GetString(Rec(), Off(4), 10), "03/15/91");
  EXPECT_TRUE(GetBool(Rec(), Off(5)));
  SKIP(1);
  EXPECT_TRUE(Deleted());
  EXPECT_DOUBLE_EQ(GetReal(Rec(), Off(2)), -0.75);
  EXPECT_EQ(GetString(Rec(), Off(4), 10), "  /  /  ");
  SKIP(1);
  EXPECT_EQ(GetInt32(Rec(), Off(3)), 99999);

  // Replacing one field leaves every other stored byte as it was.
  const uint16_t hl = CurrentWorkArea()->HeaderLength, rl = CurrentWorkArea()->RecordLength;
  std::string before = ReadAll("PY.DBF");
  for (int32_t r : {1, 3}) {
    GO(r);
    PutString(Rec(), Off(1), "Changed", 10);
    Replace();
    std::string after = ReadAll("PY.DBF");
    size_t at = hl + size_t(r - 1) * rl;
    EXPECT_EQ(after.substr(at + 11, rl - 11), before.substr(at + 11, rl - 11)) << r;
    EXPECT_EQ(after.substr(at + 1, 10), "Changed   ");
  }
  CloseArea();
  std::string out = Python(R"(import dbf
t = dbf.Table('PY.DBF')
t.open(dbf.READ_ONLY)
for r in t:
    print('%s|%r|%s|%r' % (r.name.rstrip(), r.amount, r.when, dbf.is_deleted(r)))
t.close()
)");
  EXPECT_EQ(out,
            "Changed|12.5|1991-03-15|False\n"
            "Gadget|-0.75|None|True\n"
            "Changed|123456789.125|2031-01-02|False\n");
}

// Tables that other tools wrote: NAME C 10 holding "Caf" and the CP437 é
// (82h), NOTES M, WHEN D; header bytes as each tool leaves them.
class PeerTableTest : public InteropTest {
 protected:
  void MakePeerTable(uint8_t version, uint8_t codePage, const std::string& when = "19910315") {
    Make("peer", {"NAME:C:10", "NOTES:M:10", "WHEN:D:8"});
    Open("peer");
    PutString(Rec(), Off(1), "Caf\x82", 10);
    PutString(Rec(), Off(3), "03/15/91", 10);
    Append();
    Poke(when, 3, 1);
    CloseArea();
    std::string img = ReadAll("PEER.DBF");
    img[0] = char(version);
    img[29] = char(codePage);
    WriteAll("PEER.DBF", img);
  }
  // NAME and WHEN of every record as python3-dbf and dbfread read them,
  // without options.
  std::string Readers() {
    std::string out;
    if (Have(std::string(kPython) + " -c 'import dbf'"))
      out += Python(R"(import dbf
t = dbf.Table('PEER.DBF')
t.open(dbf.READ_ONLY)
for r in t:
    print('dbf|%s|%s' % (r.name.rstrip(), r.when))
t.close()
)");
    if (Have(std::string(kPython) + " -c 'import dbfread'"))
      out += Python(R"(import dbfread
for r in dbfread.DBF('PEER.DBF'):
    print('dbfread|%s|%s' % (r['NAME'].rstrip(), r['WHEN']))
)");
    return out;
  }
};

// The code page mark of byte 29 and the memo flag of byte 0: a table the
// engine changed gets 01h where no code page was said and 83h where an M
// field has its memo file; a table only read is left byte for byte.
TEST_F(PeerTableTest, AChangedTableSaysItsCodePageAndMemoFlag) {
  const struct {
    const char* name;
    uint8_t version, codePage;
    bool memoFile, change;
    uint8_t wantVersion, wantCodePage;
    const char* name1;  // NAME as the readers decode it
  } cases[] = {
      {"made before the mark", 0x83, 0x00, true, true, 0x83, 0x01, "Caf\xc3\xa9"},
      {"Windows ANSI mark kept", 0x83, 0x03, true, true, 0x83, 0x03, "Caf\xe2\x80\x9a"},
      {"repacked without the memo flag", 0x03, 0x01, true, true, 0x83, 0x01, "Caf\xc3\xa9"},
      {"repacked, memo file gone", 0x03, 0x01, false, true, 0x03, 0x01, nullptr},
      {"only read", 0x03, 0x00, true, false, 0x03, 0x00, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakePeerTable(c.version, c.codePage);
    if (!c.memoFile) std::filesystem::remove("PEER.DBT");
    const std::string before = ReadAll("PEER.DBF");
    Open("peer");
    EXPECT_EQ(CurrentWorkArea()->HasMemo, c.memoFile);
    GO(1);
    if (c.change) {
      PutString(Rec(), Off(1), "Caf\x82 2", 10);
      Replace();
    }
    CloseArea();
    const std::string after = ReadAll("PEER.DBF");
    if (!c.change) {
      EXPECT_EQ(after, before);
      continue;
    }
    EXPECT_EQ(uint8_t(after[0]), c.wantVersion);
    EXPECT_EQ(uint8_t(after[29]), c.wantCodePage);
    // Only the stamp and the changed field differ.
    std::string expect = before;
    expect.replace(0, 8, after.substr(0, 8));
    expect[29] = after[29];
    const size_t headerLength = uint8_t(after[8]) | uint8_t(after[9]) << 8;
    expect.replace(headerLength + 1, 10, "Caf\x82 2    ");
    EXPECT_EQ(after, expect);
    if (c.name1) {
      EXPECT_EQ(Readers(), std::string("dbf|") + c.name1 + " 2|1991-03-15\ndbfread|" + c.name1 +
                               " 2|1991-03-15\n");
    }
  }
}

// An empty date as GDAL writes it, eight zeros, reads as an empty date and is
// stored back as blanks with the record's next write, also of another field.
TEST_F(PeerTableTest, EightZeroDatesAreEmptyDates) {
  MakePeerTable(0x83, 0x01, "00000000");
  Open("peer");
  EXPECT_EQ(GetString(Rec(), Off(3), 10), "  /  /  ");
  PutString(Rec(), Off(1), "Other", 10);
  Replace();
  CloseArea();
  Open("peer");
  EXPECT_EQ(Stored(3, 1), "        ");
  CloseArea();
  EXPECT_EQ(Readers(), "dbf|Other|None\ndbfread|Other|None\n");
}

}  // namespace
}  // namespace db
