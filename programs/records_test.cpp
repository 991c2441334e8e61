// The programs' typed records, key makers and the company file-name rule.
#include "programs/records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "db/table.h"
#include "kernel/kernel.h"
#include "platform/frontend.h"

namespace {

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
  for (const auto& f : programs::AssetFields())
    types += (f.FieldType == 'N' && f.Decimals > 0) ? 'R' : f.FieldType;
  EXPECT_EQ(types, "CCCCCCNNDRRRDRRMNDRR");
}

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
  EXPECT_EQ(r.amountPerUnit(), 1.25);
}

TEST(Records, KeyMakersUpperCaseOnlyTheAccount) {
  programs::AssetRec a;
  a.setAccount(" b");
  a.setAssetNo("  12x ");
  EXPECT_EQ(programs::AssetKeyOf(a), " B  12x ");
  EXPECT_EQ(programs::AssetKey(a)(), " B  12x ");
  a.setAccount("c");  // short members padded with blanks to their widths
  a.setAssetNo("7");
  EXPECT_EQ(programs::AssetKeyOf(a), "C 7     ");
  programs::MasterRec m;
  m.setAccount("z");
  EXPECT_EQ(programs::MasterKeyOf(m), "Z ");
  m.setAccount(" q");
  kernel::KeyMaker k = programs::MasterKey(m);
  EXPECT_EQ(k(), " Q");
  m.setAccount("ab");  // the key maker follows the record
  EXPECT_EQ(k(), "AB");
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
  kernel::Core.HaltOnError = false;
  std::vector<db::FieldDef> f = programs::AssetFields();
  db::CreateDbf(f, "GOOD.DBF");
  f[9].Decimals = 0;  // the price as a whole number: a 4-byte member
  db::CreateDbf(f, "BAD.DBF");
  programs::AssetRec rec;
  db::Select(1);
  db::USE("GOOD", rec.bytes.data(), programs::AssetRec::kSize);
  EXPECT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  db::Select(2);
  db::USE("BAD", rec.bytes.data(), programs::AssetRec::kSize);
  EXPECT_EQ(kernel::Core.ErrorCode, 216);
  db::CloseDatabases();
  fs::current_path(old);
  fs::remove_all(dir);
}

}  // namespace
