// End-to-end tests of zebur on tables that other tools wrote or touch, each
// in a fresh demo folder changed the way the other tool leaves it: a table
// made before the code page mark, an empty date written as eight zeros, a
// header rewritten without the memo flag, a record appended while zebur
// runs. The tables are checked byte by byte afterwards and read back by
// python3-dbf and dbfread without options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/pty/pty_harness.h"
#include "tests/support/e2e.h"

namespace {

namespace k = pty::keys;
namespace fs = std::filesystem;

using support::PatchRecord;
using support::ReadFile;

constexpr int kAccountRow = 7, kNumberCol = 54;
constexpr int kDateRow = 14, kPurchaseDateCol = 23, kLastDeprDateCol = 63;
constexpr int kMsgRow = 20;

// Record offsets of the demo asset table's fields (from the delete flag).
constexpr int kDescriptAt = 9, kPurchDateAt = 134, kLastDeprAt = 190, kHistDateAt = 250;

bool HaveReaders() {
  return std::system("/usr/bin/python3 -c 'import dbf, dbfread' >/dev/null 2>&1") == 0;
}

class ZeburPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = support::MakeTempDir("zebur_peers_");
    dir_ = base_ + "/data";
    support::Output out = support::InitData(dir_);
    ASSERT_EQ(out.status, 0) << out.text;
  }
  void TearDown() override { support::RemoveTree(base_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Sets one byte of a file.
  void SetByte(const std::string& name, long at, uint8_t value) const {
    std::string bytes = ReadFile(Path(name));
    ASSERT_LT(size_t(at), bytes.size());
    bytes[size_t(at)] = char(value);
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  uint8_t Byte(const std::string& name, long at) const {
    return uint8_t(ReadFile(Path(name)).at(size_t(at)));
  }

  // zebur 1 up to its blank form.
  void Start() {
    pty::Options o;
    o.path = support::Bin("zebur");
    o.args = {"1"};
    o.cwd = dir_;
    ASSERT_TRUE(h.Start(o)) << h.Error();
    ASSERT_TRUE(h.WaitText(kAccountRow, 8, "Asset Account:")) << h.ScreenDump();
    // the input has begun: the cursor in field 1
    ASSERT_TRUE(h.WaitFor([&] {
      return h.CursorRow() == kAccountRow && h.CursorCol() >= 23 && h.CursorCol() < 54;
    })) << h.ScreenDump();
  }
  std::string At(int row, int col, int width) const { return support::CellsAt(h, row, col, width); }
  // PgDn until the form shows the asset with this number (5 characters).
  void ShowAsset(const std::string& number) {
    for (int i = 0; i < 8 && At(kAccountRow, kNumberCol, 5) != number; ++i) {
      const std::string shown = At(kAccountRow, kNumberCol, 5);
      h.Send(k::PgDn());
      h.WaitFor([&] { return At(kAccountRow, kNumberCol, 5) != shown; });
    }
    ASSERT_TRUE(h.WaitText(kAccountRow, kNumberCol, number)) << h.ScreenDump();
    ASSERT_TRUE(support::FieldReadUpTo(h)) << h.ScreenDump();  // the input goes on
  }
  // Keys that end in a field of the form (not one cleared by its first
  // key), read and acted on before it returns.
  void Type(const std::string& text) {
    h.Send(text);
    ASSERT_TRUE(support::FieldReadUpTo(h)) << h.ScreenDump();
  }
  // F9 and its message until it is gone.
  void Save(const std::string& message) {
    h.Send(k::F(9));
    ASSERT_TRUE(h.WaitText(kMsgRow, 22, message)) << h.ScreenDump();
    ASSERT_TRUE(h.WaitFor([&] { return At(kMsgRow, 17, 50) == std::string(50, ' '); }))
        << h.ScreenDump();
  }
  void Quit() {
    h.Send(k::F(3));
    EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  }

  // What python3-dbf and then dbfread read of the asset table, opened
  // without options: one line a record, the fields named joined by "|".
  std::string Readers(const std::string& fields) const {
    const std::string script =
        "import dbf, dbfread\n"
        "names = '" +
        fields +
        "'.split()\n"
        "t = dbf.Table('DEMOAST.DBF'); t.open(dbf.READ_ONLY)\n"
        "for r in t: print('dbf|' + '|'.join(str(r[n]).strip() for n in names))\n"
        "t.close()\n"
        "for r in dbfread.DBF('DEMOAST.DBF'):\n"
        "  print('dbfread|' + '|'.join(str(r[n.upper()]).strip() for n in names))\n";
    return support::RunPython(dir_, script);
  }

  pty::Harness h;
  std::string base_, dir_;
};

// A register made before the suite wrote its code page mark (byte 29 00h):
// the asset table zebur changes says code page 437 from its next stamp, so
// strict readers decode its letters above 127; the tables it only reads
// keep every byte.
TEST_F(ZeburPeers, AChangedTableGetsTheCodePageMarkAndReadTablesAreUntouched) {
  for (const char* table : {"DEMOAST.DBF", "DEMOMST.DBF", "CONFIG.DBF"}) SetByte(table, 29, 0);
  PatchRecord(Path("DEMOAST.DBF"), 1, kDescriptAt, "Caf\x82 building" + std::string(17, ' '));
  const std::string master = ReadFile(Path("DEMOMST.DBF"));
  const std::string config = ReadFile(Path("CONFIG.DBF"));
  Start();
  ShowAsset("  600");
  h.Send(k::F(2));
  ASSERT_TRUE(h.WaitAnyRow("Are you sure you want to delete this asset? Y/N")) << h.ScreenDump();
  h.Send("Y");
  ASSERT_TRUE(h.WaitText(kAccountRow, kNumberCol, "  100")) << h.ScreenDump();  // the next one
  Quit();
  EXPECT_EQ(Byte("DEMOAST.DBF", 29), 0x01);
  EXPECT_EQ(ReadFile(Path("DEMOMST.DBF")), master);
  EXPECT_EQ(ReadFile(Path("CONFIG.DBF")), config);
  if (!HaveReaders()) GTEST_SKIP() << "python3-dbf or dbfread missing";
  const std::string rows = Readers("assetno descript");
  EXPECT_NE(rows.find("dbf|100|Caf\xc3\xa9 building\n"), std::string::npos) << rows;
  EXPECT_NE(rows.find("dbfread|100|Caf\xc3\xa9 building\n"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("600"), std::string::npos) << rows;
}

// An empty date as GDAL writes it: eight zeros. It shows blank, the save
// takes it as an empty date and stores blanks, also in the field the form
// does not show; an empty purchase date is refused as any other until one
// is typed.
TEST_F(ZeburPeers, EightZeroDatesAreEmptyDates) {
  PatchRecord(Path("DEMOAST.DBF"), 1, kLastDeprAt, "00000000");
  PatchRecord(Path("DEMOAST.DBF"), 1, kHistDateAt, "00000000");
  PatchRecord(Path("DEMOAST.DBF"), 2, kPurchDateAt, "00000000");
  Start();
  ShowAsset("  100");
  EXPECT_EQ(At(kDateRow, kLastDeprDateCol, 8), std::string(8, ' ')) << h.ScreenDump();
  Type("\r\r\r\x19");
  Type("Head office EDITED\r");
  Save("Replacing.....");
  ShowAsset("  200");
  EXPECT_EQ(At(kDateRow, kPurchaseDateCol, 8), std::string(8, ' ')) << h.ScreenDump();
  Type("\r\r\r\x19");
  Type("CNC EDITED\r");
  h.Send(k::F(9));
  ASSERT_TRUE(h.WaitText(kMsgRow, 20, "Purchase Date may not be empty")) << h.ScreenDump();
  ASSERT_TRUE(h.WaitFor([&] { return At(kMsgRow, 17, 50) == std::string(50, ' '); }))
      << h.ScreenDump();
  Type("02/01/22\r");
  Save("Replacing.....");
  Quit();
  const std::string table = ReadFile(Path("DEMOAST.DBF"));
  const size_t first = uint8_t(table[8]) | uint8_t(table[9]) << 8;
  const size_t length = uint8_t(table[10]) | uint8_t(table[11]) << 8;
  EXPECT_EQ(table.substr(first + kLastDeprAt, 8), std::string(8, ' '));
  EXPECT_EQ(table.substr(first + kHistDateAt, 8), std::string(8, ' '));
  EXPECT_EQ(table.substr(first + length + kPurchDateAt, 8), "20220201");
  if (!HaveReaders()) GTEST_SKIP() << "python3-dbf or dbfread missing";
  const std::string rows = Readers("assetno descript purchdate lastdepr histdate");
  EXPECT_NE(rows.find("dbf|100|Head office EDITED|2015-01-15|None|None\n"), std::string::npos)
      << rows;
  EXPECT_NE(rows.find("dbfread|100|Head office EDITED|2015-01-15|None|None\n"), std::string::npos)
      << rows;
  EXPECT_NE(rows.find("dbf|200|CNC EDITED|2022-02-01|2025-06-30|"), std::string::npos) << rows;
}

// GDAL's repack of the asset table writes the version byte 03h although the
// table keeps its notes field: the notes are read from the memo file beside
// it, and the exit's stamp sets the memo flag again. Without the memo file
// the notes key names the missing file.
class ZeburRepacked : public ZeburPeers {
 protected:
  void NotesOf200(bool memoFile, const std::string& shown, uint8_t versionAfter) {
    SetByte("DEMOAST.DBF", 0, 0x03);
    if (!memoFile) fs::remove(Path("DEMOAST.DBT"));
    Start();
    ShowAsset("  200");
    Type("\r\r\r");
    h.Send(k::F(4));
    ASSERT_TRUE(h.WaitAnyRow(shown)) << h.ScreenDump();
    h.Send(k::Esc);
    ASSERT_TRUE(h.WaitFor([&] { return h.ScreenDump().find(shown) == std::string::npos; }))
        << h.ScreenDump();
    h.Send(k::F(3));
    if (memoFile) {  // the notes were open: the exit asks
      ASSERT_TRUE(h.WaitAnyRow("Ok to Save? Y/N")) << h.ScreenDump();
      h.Send("N");
    }
    EXPECT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
    EXPECT_EQ(Byte("DEMOAST.DBF", 0), versionAfter);
    EXPECT_EQ(fs::exists(Path("DEMOAST.DBT")), memoFile);
  }
};

TEST_F(ZeburRepacked, NotesAreReadAndTheMemoFlagIsSetAgain) {
  NotesOf200(true, "Bought used from Halden Tools.", 0x83);
  if (!HaveReaders()) GTEST_SKIP() << "python3-dbf or dbfread missing";
  const std::string rows = Readers("assetno notes");
  EXPECT_NE(rows.find("dbf|200|Bought used from Halden Tools."), std::string::npos) << rows;
  EXPECT_NE(rows.find("dbfread|200|Bought used from Halden Tools."), std::string::npos) << rows;
}

TEST_F(ZeburRepacked, AMissingMemoFileIsNamed) {
  NotesOf200(false, "Notes not read: DEMOAST.DBT not found", 0x03);
}

// python3-dbf appends asset 950 while zebur runs; zebur then adds 960. The
// peer's record stays where it was written and zebur's goes behind it.
TEST_F(ZeburPeers, ARecordAnotherToolAppendedIsNeverOverwritten) {
  if (!HaveReaders()) GTEST_SKIP() << "python3-dbf or dbfread missing";
  Start();
  const std::string peer = support::RunPython(
      dir_,
      "import dbf, datetime\n"
      "t = dbf.Table('DEMOAST.DBF'); t.open(dbf.READ_WRITE)\n"
      "t.append({'account': ' 1', 'assetno': '  950 ', 'descript': 'Peer plot',\n"
      "          'purchdate': datetime.date(2024, 5, 6), 'price': 50, 'bookvalue': 50})\n"
      "t.close()\n");
  ASSERT_EQ(peer, "");
  std::string table = ReadFile(Path("DEMOAST.DBF"));
  const size_t first = uint8_t(table[8]) | uint8_t(table[9]) << 8;
  const size_t length = uint8_t(table[10]) | uint8_t(table[11]) << 8;
  ASSERT_EQ(table.size(), first + 8 * length + 1);
  const std::string peerRecord = table.substr(first + 7 * length, length);
  Type("1\r960\r\r");
  h.Send("Suite plot\r\r\r\r");  // on to the price, cleared by its first key
  ASSERT_TRUE(h.WaitFor([&] { return h.CursorRow() == 13 && h.CursorCol() < 60; }))
      << h.ScreenDump();
  Type("70\r");
  Type("02/03/25\r");
  Save("Appending.....");
  Quit();
  table = ReadFile(Path("DEMOAST.DBF"));
  EXPECT_EQ(uint8_t(table[4]), 9);
  EXPECT_EQ(table.size(), first + 9 * length + 1);
  EXPECT_EQ(table.substr(first + 7 * length, length), peerRecord);
  EXPECT_EQ(table.substr(first + 8 * length, 9), "  1  960 ");
  const std::string rows = Readers("assetno descript");
  EXPECT_NE(rows.find("dbf|950|Peer plot\ndbf|960|Suite plot\n"), std::string::npos) << rows;
  EXPECT_NE(rows.find("dbfread|950|Peer plot\ndbfread|960|Suite plot\n"), std::string::npos)
      << rows;
}

}  // namespace
