// The programs' typed records, key makers and the company file-name rule.
#include "programs/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "db/table.h"
#include "kernel/kernel.h"
#include "platform/frontend.h"

namespace {

// The declared sizes must equal what the field tables add up to, since the table layer exchanges
// exactly these bytes with each record. MASTER's 46, for instance, is 1 for the deleted flag, 3
// and 26 for two texts, 2 for a one-character text, 12 for three whole numbers and 2 for the last
// text.
TEST(Records, FieldTablesGiveTheRecordSizes) {
  EXPECT_EQ(db::TypedRecordSize(programs::ConfigFields()), 89);
  EXPECT_EQ(db::TypedRecordSize(programs::MasterFields()), 46);
  EXPECT_EQ(db::TypedRecordSize(programs::AssetFields()), 211);
  EXPECT_EQ(sizeof(programs::ConfigRec{}.bytes), 89u);
  EXPECT_EQ(sizeof(programs::MasterRec{}.bytes), 46u);
  EXPECT_EQ(sizeof(programs::AssetRec{}.bytes), 211u);
  for (const auto* t :
       {&programs::ConfigFields(), &programs::MasterFields(), &programs::AssetFields()})
    for (const auto& f : *t) EXPECT_LE(f.Name.size(), 10u) << f.Name;
  // Field types in table order.
  std::string types;
  // Letters the types so that one comparison covers order and kind: an N field with decimals
  // becomes R, a 6-byte real, while one without stays N, a 4-byte integer.
  for (const auto& f : programs::AssetFields())
    types += (f.FieldType == 'N' && f.Decimals > 0) ? 'R' : f.FieldType;
  EXPECT_EQ(types, "CCCCCCNNDRRRDRRMNDRR");
}

// Reads the bytes at fixed offsets besides using the getters, because a setter and getter sharing
// the same wrong offset would still agree with each other.
TEST(Records, AccessorsLandAtTheirMembers) {
  programs::AssetRec r;
  r.setAccount(" a");
  r.setAssetNo("  12x");
  r.setNotes(7);
  r.setAmountPerUnit(1.25);
  r.setPeriodsLeft(120);
  EXPECT_EQ(r.notes(), 7);
  EXPECT_EQ(db::GetInt32(r.bytes.data(), 180), 7);
  EXPECT_EQ(db::GetInt32(r.bytes.data(), 184), 120);
  EXPECT_DOUBLE_EQ(db::GetReal(r.bytes.data(), 205), 1.25);
  // 1.25 has an exact binary form, so it survives the 6-byte real unchanged and can be compared
  // with plain equality.
  EXPECT_EQ(r.amountPerUnit(), 1.25);
}

TEST(Records, KeyMakersUpperCaseOnlyTheAccount) {
  programs::AssetRec a;
  a.setAccount(" b");
  a.setAssetNo("  12x ");
  // The x of the asset number stays small while the account's b is raised; blanks on both sides of
  // the number count towards the 8 characters.
  EXPECT_EQ(programs::AssetKeyOf(a), " B  12x ");
  EXPECT_EQ(programs::AssetKey(a)(), " B  12x ");
  a.setAccount("c");  // short members padded with blanks to their widths
  a.setAssetNo("7");
  EXPECT_EQ(programs::AssetKeyOf(a), "C 7     ");
  programs::MasterRec m;
  m.setAccount("z");
  EXPECT_EQ(programs::MasterKeyOf(m), "Z ");
  m.setAccount(" q");
  // The key maker is created once and called again after the account changes, as an index does
  // while its table moves from record to record. The record must therefore outlive the key maker.
  kernel::KeyMaker k = programs::MasterKey(m);
  EXPECT_EQ(k(), " Q");
  m.setAccount("ab");  // the key maker follows the record
  EXPECT_EQ(k(), "AB");
}

// A typed record's text setter, called on the bytes of a record, and the
// place and size of its member.
struct Setter {
  // off is the place of the member's length byte, its characters starting at off + 1; max counts
  // characters without that byte, and size is that of the whole record.
  const char* name;
  size_t off;
  uint8_t max;
  std::function<void(uint8_t* bytes, std::string_view s)> set;
  size_t size;
};

template <class Rec>
Setter TextSetter(const char* name, void (Rec::*set)(std::string_view), size_t off, uint8_t max) {
  // Wrapping the member function hides the record type, so setters of all three records fit in one
  // array.
  return {name, off, max,
          [set](uint8_t* bytes, std::string_view s) { (reinterpret_cast<Rec*>(bytes)->*set)(s); },
          Rec::kSize};
}

// Every text setter leaves its record as the table layer's PutString leaves
// it, for texts shorter than, as long as and longer than the member, over a
// record of other bytes, and from characters taken out of the record itself.
TEST(Records, TextSettersWriteWhatPutStringWrites) {
#define SETTER(Rec, f, off, max) TextSetter(#Rec "::" #f, &programs::Rec::f, off, max)
  const Setter setters[] = {
      SETTER(AssetRec, setAccount, 1, 2),         SETTER(AssetRec, setAssetNo, 4, 6),
      SETTER(AssetRec, setDescription, 11, 30),   SETTER(AssetRec, setSerialNo, 42, 25),
      SETTER(AssetRec, setLocation, 68, 25),      SETTER(AssetRec, setOtherInfo, 94, 25),
      SETTER(AssetRec, setPurchaseDate, 128, 10), SETTER(AssetRec, setLastDeprDate, 157, 10),
      SETTER(AssetRec, setField18, 188, 10),      SETTER(MasterRec, setAccount, 1, 2),
      SETTER(MasterRec, setDescription, 4, 25),   SETTER(MasterRec, setDeprType, 30, 1),
      SETTER(MasterRec, setLastMonth, 44, 1),     SETTER(ConfigRec, setCompany, 1, 40),
      SETTER(ConfigRec, setMasterFile, 42, 8),    SETTER(ConfigRec, setAssetFile, 51, 8),
      SETTER(ConfigRec, setHistoryFile, 60, 8),   SETTER(ConfigRec, setFiscalYearEnd, 69, 10),
      SETTER(ConfigRec, setPassword, 80, 8),
  };
#undef SETTER
  const std::string letters = "The quick brown fox jumps over the lazy dog, twice over.";
  for (const Setter& s : setters) {
    // Runs from the empty text to three characters too many. The longest case is setCompany with
    // 43, which the 56 characters of letters still cover.
    for (size_t n = 0; n <= size_t(s.max) + 3; ++n) {
      for (bool fromRecord : {false, true}) {
        alignas(8) uint8_t got[256], want[256];
        // A pattern that differs from byte to byte makes a stray write, or a difference in the
        // bytes behind a short text, show up in the comparison of the whole record.
        for (size_t i = 0; i < s.size; ++i) got[i] = uint8_t(0xA5 ^ (i * 7));
        std::memcpy(want, got, s.size);
        // From the record: the characters start one byte into the member.
        const size_t from = std::min(s.off + 2, s.size - n);
        // The start is capped so that n characters stay inside the record: for setLastMonth with n
        // = 4 it is min(46, 42) = 42, giving bytes 42 to 45.
        const std::string_view text =
            fromRecord ? std::string_view(reinterpret_cast<const char*>(got) + from, n)
                       : std::string_view(letters).substr(0, n);
        // Copied before the setter runs, since text may point into got, which the setter changes.
        // PutString thus gets a source apart from its target, and its result is what an
        // overlapping call must match.
        const std::string copy(text);
        db::PutString(want, s.off, copy, s.max);
        s.set(got, text);
        EXPECT_EQ(0, std::memcmp(got, want, s.size))
            << s.name << " with " << n << " characters" << (fromRecord ? " of the record" : "");
      }
    }
  }
}

// AssetKeyOf gives the upper-cased account and the number as the members
// read (their length bytes bounded by the widths), padded with blanks.
TEST(Records, AssetKeyOfReadsTheMembersAsGetStringDoes) {
  struct Case {
    uint8_t accountLen;
    const char* account;
    uint8_t numberLen;
    const char* number;
  };
  // Lengths 200 and 255 are cut to the widths, giving "Q1x y z "; lengths 0 and 0 give eight
  // blanks whatever the characters say. The characters { and ` lie just outside a to z and, like
  // byte E9, must stay as they are.
  const Case cases[] = {{0, "zz", 0, "999999"},     {1, "az", 1, "123456"},
                        {2, "az", 6, "123456"},     {2, "{`", 5, "ab cde"},
                        {200, "q1", 255, "x y z "}, {2, "\xe9z", 3, "\0\01abc"},
                        {3, "  ", 7, "      "}};
  for (const Case& c : cases) {
    programs::AssetRec r;
    // Fills the record with nonzero bytes so that a key reading beyond its two members would pick
    // up visible characters.
    for (size_t i = 0; i < r.bytes.size(); ++i) r.bytes[i] = uint8_t(0x5A + i);
    r.bytes[1] = c.accountLen;
    std::memcpy(&r.bytes[2], c.account, 2);
    r.bytes[4] = c.numberLen;
    std::memcpy(&r.bytes[5], c.number, 6);
    std::string account = r.account(), number = r.assetNo();
    for (char& ch : account)
      if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    account.resize(2, ' ');
    number.resize(6, ' ');
    EXPECT_EQ(programs::AssetKeyOf(r), account + number)
        << int(c.accountLen) << " " << int(c.numberLen);
  }
}

TEST(Records, CompanyFileNameRule) {
  struct Case {
    std::string master, asset;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"ACCTS", "ASSETS", true},    {"accts   ", "a_b-9   ", true},  // C-field blanks
      {"", "ASSETS", false},        {"ACCTS", "TOOLONGNM", false},  {"AC TS", "ASSETS", false},
      {"AC.TS", "ASSETS", false},   {"SAME", "same", false},        {"config", "ASSETS", false},
      {"ACCTS", "ChgdAsst", false}, {"CHGDMST", "ASSETS", false},   {"..", "ASSETS", false},
  };
  // Checks only whether a reason comes back, leaving its wording free to change.
  for (const auto& c : cases)
    EXPECT_EQ(programs::CheckCompanyFileNames(c.master, c.asset).empty(), c.ok)
        << c.master << "/" << c.asset;
}

TEST(Records, UseRefusesAnAssetTableOfAnotherLayout) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "records_test_use";
  dir += "_" + std::to_string(std::random_device{}());  // unique per run
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path old = fs::current_path();
  fs::current_path(dir);
  platform::HeadlessStart();
  kernel::CoreInit();
  db::DbfInit();
  // Lets the refused USE return with its code in ErrorCode instead of ending the test run.
  kernel::Core.HaltOnError = false;
  std::vector<db::FieldDef> f = programs::AssetFields();
  db::CreateDbf(f, "GOOD.DBF");
  // The typed record shrinks from 211 to 209 bytes, so it no longer fits the buffer size passed to
  // USE, which answers with 216.
  f[9].Decimals = 0;  // the price as a whole number: a 4-byte member
  db::CreateDbf(f, "BAD.DBF");
  programs::AssetRec rec;
  db::Select(1);
  db::USE("GOOD", rec.bytes.data(), programs::AssetRec::kSize);
  EXPECT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  db::Select(2);
  db::USE("BAD", rec.bytes.data(), programs::AssetRec::kSize);
  EXPECT_EQ(kernel::Core.ErrorCode, 216);
  // The tables are closed and the old folder restored before the removal, as some systems refuse
  // to delete open files or the current folder.
  db::CloseDatabases();
  fs::current_path(old);
  fs::remove_all(dir);
}

}  // namespace
