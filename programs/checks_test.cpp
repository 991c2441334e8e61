// The forms' date, amount and count checks, through the table layer: what a
// check accepts is stored in the table exactly.
#include "programs/checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/record.h"
#include "db/table.h"
#include "kernel/kernel.h"
#include "platform/frontend.h"
#include "programs/records.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;

class Checks : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = support::MakeTempDir("checks_test_");
    old_ = fs::current_path();
    fs::current_path(dir_);
    platform::HeadlessStart();
    kernel::CoreInit();
    db::DbfInit();
    kernel::Core.HaltOnError = false;
  }
  void TearDown() override {
    db::CloseDatabases();
    kernel::Core.DateStyle = 0;
    kernel::Core.Century = false;
    fs::current_path(old_);
    support::RemoveTree(dir_);
  }
  // An asset table made with the fields given, open in area 1.
  void OpenAssets(std::vector<db::FieldDef> fields) {
    db::CreateDbf(fields, "ASSETS.DBF");
    db::Select(1);
    db::USE("ASSETS", rec_.bytes.data(), programs::AssetRec::kSize);
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  }
  std::string dir_;
  fs::path old_;
  programs::AssetRec rec_;
};

// Typed dates that pass the date check, in their date style, stored as eight
// digits (CC stands for today's century digits) or eight blanks.
TEST_F(Checks, AcceptedDatesAreStoredInFull) {
  struct Case {
    const char* typed;
    uint8_t style;  // 0 COUNTRY 1, 2 COUNTRY 44, 3 COUNTRY 39, 5 COUNTRY 49
    bool century;
    const char* stored;
  };
  const Case cases[] = {
      {"1-5-2015", 0, false, "20150105"}, {"01/05/2015", 0, false, "20150105"},
      {"1.5.15", 0, false, "CC150105"},   {"6.30.26", 0, false, "CC260630"},
      {"12/31/2", 0, false, "CC021231"},  {"1-1-2026", 0, false, "20260101"},
      {"1-5-1998", 0, false, "19980105"}, {"01/05/15", 0, false, "CC150105"},
      {"1.2.26", 5, false, "CC260201"},   {"31-12-1999", 5, false, "19991231"},
      {"5.1.2015", 2, false, "20150105"}, {"5/1/15", 3, false, "CC150105"},
      {"15.1.5", 1, false, "CC150105"},   {"1998.1.5", 1, false, "19980105"},
      {"1-5-15", 0, true, "CC150105"},    {"15.1.5", 1, true, "CC150105"},
      {"5.1.1998", 4, true, "19980105"},  {"  /  /  ", 0, false, "        "},
      {"  .  .  ", 5, false, "        "}, {"", 0, false, "        "},
  };
  OpenAssets(programs::AssetFields());
  db::Append();
  const std::string cc = kernel::CenturyDigits();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " style " + std::to_string(c.style));
    kernel::Core.DateStyle = c.style;
    kernel::Core.Century = c.century;
    ASSERT_TRUE(programs::IsEmptyDate(c.typed) || kernel::CheckDateText(c.typed));
    db::GO(1);
    rec_.setPurchaseDate(programs::StoredDateText(c.typed));
    db::Replace();
    std::string want = c.stored;
    if (want.substr(0, 2) == "CC") want = cc + want.substr(2);
    EXPECT_EQ(db::Peek(9, 1), want);
  }
}

// Amounts around the last value a 6-byte real holds to the cent, in a field
// wide enough for all of them: the accepted ones are stored and read back
// exactly.
TEST_F(Checks, CentBoundary) {
  struct Case {
    double value;
    const char* stored;  // nullptr: refused
  };
  const Case cases[] = {
      {8589934591.99, "8589934591.99"},
      {-8589934591.99, "-8589934591.99"},
      {8589934591.01, "8589934591.01"},
      {0.01, "0.01"},
      {8589934592.00, nullptr},
      {-8589934592.00, nullptr},
      {9999999999.99, nullptr},
      {9876543210.01, nullptr},
      {1e15, nullptr},
  };
  OpenAssets(programs::AssetFields());
  db::Append();
  for (const Case& c : cases) {
    SCOPED_TRACE(db::FormatReal(c.value, 20, 2));
    std::string refusal = programs::AmountRefusal("Purchase Price", c.value, 10);
    if (!c.stored) {
      EXPECT_EQ(refusal, "Purchase Price too large to hold cents");
      continue;
    }
    EXPECT_EQ(refusal, "");
    db::GO(1);
    rec_.setPrice(c.value);
    db::Replace();
    std::string text = db::Peek(10, 1);
    EXPECT_EQ(text.substr(text.find_first_not_of(' ')), c.stored);
    db::GO(1);  // read back into the typed record
    text = db::FormatReal(rec_.price(), 20, 2);
    EXPECT_EQ(text.substr(text.find_first_not_of(' ')), c.stored);
  }
}

// A table whose fields are narrower than ours: what does not fit them is
// refused, naming the field; what fits is stored as it was given.
TEST_F(Checks, NarrowTableFields) {
  std::vector<db::FieldDef> fields = programs::AssetFields();
  fields[6].Length = 5;   // TOTUNITS N 5,0
  fields[9].Length = 10;  // PRICE N 10,2
  OpenAssets(fields);
  struct Case {
    double price;
    const char* refusal;
  };
  const Case prices[] = {
      {12345678, "Purchase Price too wide for its field"},    {9999999.99, ""}, {-999999.99, ""},
      {-9999999.99, "Purchase Price too wide for its field"},  // the sign takes a place
      {1.234, "Purchase Price: too many decimals"},           {0, ""},
  };
  for (const Case& c : prices)
    EXPECT_EQ(programs::AmountRefusal("Purchase Price", c.price, 10), c.refusal) << c.price;
  EXPECT_EQ(programs::CountRefusal("Tot Units/Yield", 123456, 7),
            "Tot Units/Yield too wide for its field");
  EXPECT_EQ(programs::CountRefusal("Tot Units/Yield", -1234, 7), "");
  EXPECT_EQ(programs::CountRefusal("Tot Units/Yield", -12345, 7),
            "Tot Units/Yield too wide for its field");
  EXPECT_EQ(programs::CountRefusal("Tot Units/Yield", 99999, 7), "");
}

}  // namespace
