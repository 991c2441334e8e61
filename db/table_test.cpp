// Work areas, typed records and navigation of the table layer.
#include "db/table.h"

#include <cstring>
#include <functional>
#include <iterator>

#include "db/table_internal.h"
#include "db/table_testutil.h"
#include "platform/dos.h"

namespace db {
namespace {

using testing::ReadAll;

// Adds nothing to TableTest; the subclass only groups these tests. The calls under test act on the
// current area, so which area was selected last matters, and they report through kernel::Core. A
// later successful call sets ErrorCode back to 0, so an expectation on it has to follow directly
// after the call it judges.
class WorkAreaTest : public testing::TableTest {};

// Many Pokes made at once write what the Pokes one by one write, over
// stretches of the file more than one large write apart; a record or field
// outside the table is passed over.
TEST_F(WorkAreaTest, PokeAllWritesWhatEachPokeWrites) {
  // Both tables start with the same 20,000 blank records, so a difference at the end can come only
  // from the way the changes were written.
  for (const char* name : {"one", "all"}) {
    Make(name, {"A:C:10", "B:N:6"});
    Open(name);
    for (int i = 0; i < 20000; ++i) Append();
    CloseArea();
  }
  // The records are dense at first (1, 4, 7 up to 100) and then 997 apart (1097, 2094 up to
  // 19043). A record takes 1 + 10 + 6 = 17 bytes, so the later changes lie 16,949 bytes from each
  // other. Odd records change field 2, even ones field 1, and the longest text, R19043, just fits
  // the six characters of B.
  std::vector<FieldText> changes;
  for (int32_t r = 1; r <= 20000; r += r < 100 ? 3 : 997)
    changes.push_back({r, uint8_t(r % 2 + 1), "R" + std::to_string(r)});
  // One record past the last and one field number past the second. Poke gets the same two entries
  // below, so both ways must leave the file alone for them.
  changes.push_back({20001, 1, "beyond"});
  changes.push_back({5, 9, "no field"});
  Open("one");
  for (const FieldText& c : changes) Poke(c.text, c.field, c.record);
  CloseArea();
  Open("all");
  PokeAll(changes);
  EXPECT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  CloseArea();
  // The first 32 bytes, the fixed part of the header with its update stamp, are left out; the
  // field descriptors and the records are compared. EXPECT_TRUE on the comparison keeps a failure
  // from printing two texts of some 340,000 bytes.
  EXPECT_TRUE(ReadAll("ONE.DBF").substr(32) == ReadAll("ALL.DBF").substr(32));
}

// A record that is read only in part (another tool cut the file inside it)
// is an error, and the bytes that came in are not taken for the record
// shown: a Replace after it stores what the typed record holds.
TEST_F(WorkAreaTest, AReplaceAfterARecordReadInPartStoresTheTypedRecord) {
  Make("cut", {"K:C:4"});
  Open("cut");
  for (const char* k : {"AAAA", "BBBB", "CCCC"}) {
    PutString(Rec(), Off(1), k, 4);
    Append();
  }
  CloseArea();
  Open("cut");
  GO(1);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  // The reference is taken after the second Open, because the area it names has to be the one now
  // in use; its lengths place the cut.
  const WorkArea& a = *CurrentWorkArea();
  // The deletion flag and two characters of the third record stay.
  std::filesystem::resize_file("CUT.DBF", a.HeaderLength + 2u * a.RecordLength + 3);
  GO(3);
  // The failed read leaves record 1 current, with its typed record unchanged since it was read.
  // Unchanged members normally keep their stored bytes on a Replace, so if the piece of CCCC still
  // counted as the stored record, it would end up in record 1 in place of AAAA.
  EXPECT_NE(kernel::Core.ErrorCode, 0);
  EXPECT_EQ(RecNo(), 1);
  Replace();
  EXPECT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(Peek(1, 1), "AAAA");
}

// Blanks around the specification are ignored and the alias is stored in capitals. Without an
// alias clause the file name serves as the alias, which is how ACCOUNTS comes to be taken when the
// third area asks for it.
TEST_F(WorkAreaTest, UseAliasesAndFullPath) {
  Make("customer", {"A:C:2"});
  USE("  customer alias cust  ", nullptr, 0);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  std::string cwd = platform::CurrentDir();
  EXPECT_EQ(CurrentWorkArea()->Alias, "CUST");
  EXPECT_EQ(DbfName(), cwd + "/CUSTOMER.DBF");  // the path as on the disk
  // A second area is needed here: the table must still be open in area 1 for the second USE to
  // meet a file already in use.
  Select(2);
  USE(dir_ + "/customer.dbf", nullptr, 0);
  EXPECT_EQ(kernel::Core.ErrorCode, 214);
  EXPECT_NE(kernel::Core.ErrorMsg.find("[USE]"), std::string::npos);
  EXPECT_EQ(CurrentWorkArea(), nullptr);
  Make("accounts", {"A:C:2"});
  USE(dir_ + "/accounts", nullptr, 0);
  EXPECT_EQ(CurrentWorkArea()->Alias, "ACCOUNTS");
  Select(3);
  Make("other", {"A:C:2"});
  USE("other alias accounts", nullptr, 0);
  EXPECT_EQ(kernel::Core.ErrorCode, 220);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Alias name \"ACCOUNTS\" already in use. [USE]");
  EXPECT_EQ(CurrentWorkArea(), nullptr) << "a failed USE closes the table again";
}

// A caller's buffer and its size go together: a size without a buffer and a buffer without a size
// both give 220. The size must equal the typed record exactly: 1 byte for the deletion flag, 11
// for the string of 10 with its length byte and 4 for the integer make 16, so 20 gives 216.
TEST_F(WorkAreaTest, UseBufferChecks) {
  Make("t", {"A:C:10", "B:N:5"});
  uint8_t buf[20];
  USE("t", nullptr, 10);
  EXPECT_EQ(kernel::Core.ErrorCode, 220);
  USE("t", buf, 0);
  EXPECT_EQ(kernel::Core.ErrorCode, 220);
  USE("t", buf, 20);
  EXPECT_EQ(kernel::Core.ErrorCode, 216);
  std::string cwd = platform::CurrentDir();
  EXPECT_EQ(kernel::Core.ErrorMsg, "Database record/buffer size mismatch: " + cwd +
                                       "/T.DBF [USE]\n\rRecord Size=16, Buffer Size=20");
  EXPECT_EQ(CurrentWorkArea(), nullptr);
  USE("t", buf, 16);
  ASSERT_EQ(kernel::Core.ErrorCode, 0);
  // The area works directly in the caller's buffer, so blanking the record of an empty table shows
  // up in buf itself. Offset 1 is the first field, just behind the deletion flag.
  EXPECT_EQ(CurrentWorkArea()->TypedRec, buf);
  EXPECT_TRUE(dEOF() && dBOF());
  EXPECT_EQ(RecNo(), 0);
  EXPECT_EQ(GetString(buf, 1, 10), "          ") << "empty table: ClearRecord";
  USE("LINKED LIST TO EMS", nullptr, 0);
  EXPECT_EQ(kernel::Core.ErrorCode, 1101);
  USE("missing", nullptr, 0);
  EXPECT_EQ(kernel::Core.ErrorCode, 2);
}

TEST_F(WorkAreaTest, SelectRules) {
  Make("t", {"A:C:1"});
  Select(1);
  Open("t alias a1");
  Select(2);
  Make("u", {"A:C:1"});
  Open("u");
  // Zero asks for the first free area: 1 and 2 hold tables, so 3 becomes current.
  Select(0);
  EXPECT_EQ(CurrentAreaNumber(), 3);
  // A refused number leaves area 3 current, which the RecNo error then confirms by naming it.
  Select(34);
  EXPECT_EQ(kernel::Core.ErrorCode, 220);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Invalid workarea selected = [Select(34)]");
  EXPECT_EQ(CurrentAreaNumber(), 3);
  RecNo();
  EXPECT_EQ(kernel::Core.ErrorCode, 215);
  EXPECT_EQ(kernel::Core.ErrorMsg, "No database in use [RecNo]  WorkArea = 3");
  // Area 5 is selected first so that the return to area 1 is an effect of CloseDatabases and not
  // just the area that was current before.
  Select(5);
  CloseDatabases();
  EXPECT_EQ(CurrentAreaNumber(), 1);
  EXPECT_EQ(Area(1), nullptr);
  EXPECT_EQ(Area(2), nullptr);
}

TEST_F(WorkAreaTest, TypedRecordLayout) {
  Make("lay", {"C:C:10", "D:D:8", "N:N:8:2", "I:N:5", "L:L:1", "M:M:10"});
  Open("lay");
  EXPECT_EQ(TypedRecordSize(*CurrentWorkArea()), 38);
  // Field 0 stands for the deletion flag and so has an address, but it has no field type:
  // FieldType(0) below is an error that returns a blank.
  EXPECT_EQ(FieldAddress(0), CurrentWorkArea()->TypedRec);
  EXPECT_EQ(static_cast<uint8_t*>(FieldAddress(2)) - CurrentWorkArea()->TypedRec, 12);
  EXPECT_EQ(FieldAddress(7), nullptr);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Invalid field number. [FieldAddress(7)]");
  EXPECT_EQ(FieldType(3), 'N');
  EXPECT_EQ(FieldDec(3), 2);
  EXPECT_EQ(Field(6), "M");
  EXPECT_EQ(FieldType(0), ' ');
  EXPECT_EQ(kernel::Core.ErrorMsg, "Invalid field number. [FieldType(0)]");
}

TEST_F(WorkAreaTest, DatesInEveryStyle) {
  Make("dates", {"D:D:8"});
  Open("dates");
  Poke("", 0, 1);
  Append();
  Poke("19910315", 1, 1);
  struct {
    uint8_t style;
    bool century;
    const char* text;
  } cases[] = {
      {0, false, "03/15/91"}, {1, false, "91.03.15"},  {2, false, "15/03/91"},
      {3, false, "15-03-91"}, {4, false, "15.03.91"},  {5, false, "15.03.91"},
      {6, false, "15.03.91"}, {0, true, "03/15/1991"}, {1, true, "1991.03.15"},
  };
  // The date form is applied when a record is converted, so SKIP(0) has to read the record again
  // after each change of the settings; the stored 19910315 stays as it is.
  for (auto& c : cases) {
    kernel::Core.DateStyle = c.style;
    kernel::Core.Century = c.century;
    SKIP(0);
    EXPECT_EQ(GetString(Rec(), 1, 10), c.text) << int(c.style) << c.century;
  }
  // A changed two-digit year takes today's century.
  kernel::Core.DateStyle = 4;
  kernel::Core.Century = false;
  SKIP(0);
  // The text differs from the 15.03.91 that was read, so the date is converted anew and the stored
  // century is not carried over. With a current century of 20 the result is 20910316, although the
  // record held a date of 1991.
  PutString(Rec(), 1, "16.03.91", 10);
  Replace();
  EXPECT_EQ(Peek(1, 1), kernel::CenturyDigits() + "910316");
  // A text of 10 characters carries its four-digit year, the switch off too.
  PutString(Rec(), 1, "16.03.1891", 10);
  Replace();
  EXPECT_EQ(Peek(1, 1), "18910316");
  // Separators without digits count as an empty date whatever style is set: three of these four
  // texts do not have the dots of style 4, and one is the empty string.
  for (const char* blank : {"  /  /  ", "  .  .    ", "  -  -  ", ""}) {
    PutString(Rec(), 1, blank, 10);
    Replace();
    EXPECT_EQ(Peek(1, 1), "        ") << blank;
  }
  kernel::Core.DateStyle = 3;
  SKIP(0);
  EXPECT_EQ(GetString(Rec(), 1, 10), "  -  -  ");
}

// Stored numbers are right-aligned and rounded to the field's decimals. A value too wide for its
// field is stored as asterisks: 12345.6 with two decimals needs eight characters and the field has
// six.
TEST_F(WorkAreaTest, NumbersAndLogicals) {
  Make("num", {"N:N:6:2", "I:N:4", "L:L:1", "M:M:10"});
  Open("num");
  PutReal(Rec(), Off(1), 123.456);
  PutInt32(Rec(), Off(2), -5);
  PutBool(Rec(), Off(3), true);
  Append();
  EXPECT_EQ(Peek(1, 1), "123.46");
  EXPECT_EQ(Peek(2, 1), "  -5");
  EXPECT_EQ(Peek(3, 1), "T");
  EXPECT_EQ(Peek(4, 1), "          ") << "no memo: blanks";
  // A tolerance is needed because 123.46 has no exact form in the 6-byte real of the typed record.
  EXPECT_NEAR(GetReal(Rec(), Off(1)), 123.46, 1e-9) << "Append converts back";
  PutReal(Rec(), Off(1), 12345.6);
  Replace();
  EXPECT_EQ(Peek(1, 1), "******");
  // Poke changes the file and not the typed record, so each text must be read back with SKIP(0)
  // before its logical value can be seen. A question mark and a blank, the usual marks for an
  // unset logical, read as false.
  for (auto [text, value] : std::vector<std::pair<std::string, bool>>{
           {"y", true}, {"T", true}, {"?", false}, {" ", false}, {"N", false}}) {
    Poke(text, 3, 1);
    SKIP(0);
    EXPECT_EQ(GetBool(Rec(), Off(3)), value) << text;
  }
  Poke("  ab  ", 1, 1);
  SKIP(0);
  EXPECT_EQ(GetReal(Rec(), Off(1)), 0.0) << "not a number reads as 0";
}

TEST_F(WorkAreaTest, UntouchedFieldsKeepTheirStoredBytes) {
  Make("keep", {"D:D:8", "W:N:18:2", "C:C:5", "I:N:3"});
  Open("keep");
  Append();
  Poke("19910315", 1, 1);
  // These are 17 digits, more than a 6-byte real can hold. Converting the member back to text
  // would change the last ones, so the value survives only if Replace leaves unchanged fields as
  // they are stored.
  Poke("123456789012345.67", 2, 1);
  Poke("  7", 4, 1);
  SKIP(0);
  EXPECT_EQ(GetString(Rec(), 1, 10), "03/15/91");
  PutString(Rec(), Off(3), "XY", 5);
  Replace();
  EXPECT_EQ(Peek(1, 1), "19910315") << "the century of an untouched date stays";
  EXPECT_EQ(Peek(2, 1), "123456789012345.67") << "digits beyond a 6-byte real stay";
  EXPECT_EQ(Peek(3, 1), "XY   ");
  EXPECT_EQ(Peek(4, 1), "  7");
  // After ClearRecord (past the end) every field is written from the typed record.
  SKIP(1);
  PutString(Rec(), Off(3), "NEW", 5);
  Append();
  EXPECT_EQ(Peek(1, 2), "        ");
  EXPECT_EQ(Peek(2, 2), "              0.00");
  EXPECT_EQ(Peek(4, 2), "  0");
}

// The member a number field's text gives, read by the general readers.
void ReadNumber(const FieldDef& f, const std::string& text, uint8_t* out) {
  if (f.Decimals > 0) {
    // A text ParseReal refuses and a value too large for a 6-byte real both give 0. 1e39 is such a
    // value, as the type ends near 1.7e38.
    double v = 0;
    if (!ParseReal(text, &v) || !DoubleToReal48(v, out)) DoubleToReal48(0, out);
  } else {
    int32_t v = 0;
    // The result is set back to 0 on a refused text, so that nothing ParseInt32 may have left in
    // it counts.
    if (!ParseInt32(text, &v)) v = 0;
    PutInt32(out, 0, v);
  }
}

// Number texts are read as the general readers read them, whether the text
// is new or the same as in the record read before.
TEST_F(WorkAreaTest, NumberTextsReadAsTheGeneralReadersReadThem) {
  // One field for each way a number is read: N with decimals, F with decimals, and an integer wide
  // enough for -2147483648 with its sign.
  Make("texts", {"R:N:18:2", "F:F:12:4", "I:N:11"});
  Open("texts");
  Append();
  Append();
  const char* texts[] = {"",
                         "   ",
                         "  -0.50",
                         "-0",
                         "-0.00",
                         "12.",
                         ".5",
                         " - 5",
                         "+5",
                         "--1",
                         "1e3",
                         "1,5",
                         "*****",
                         " 7 ",
                         "0.0000000001",
                         "2.675",
                         "-123456.785",
                         "99999999999",
                         "2147483648",
                         "-2147483648",
                         "1234567890123456",
                         "123456789012345.6",
                         "1e39",
                         "0.000000000000001",
                         "1234567890123.45",
                         "1234567890123.46"};
  for (const char* t : texts) {
    for (uint8_t n = 1; n <= 3; ++n) {
      std::string text = t;
      text.resize(CurrentWorkArea()->Fields[n - 1].Length, ' ');
      Poke(text, n, 1);
      Poke(text, n, 2);
    }
    GO(1);  // new texts, then (record 2) the same texts again
    for (int32_t r : {1, 2}) {
      if (r == 2) SKIP(1);
      for (uint8_t n = 1; n <= 3; ++n) {
        const FieldDef& f = CurrentWorkArea()->Fields[n - 1];
        // Six bytes hold the largest number member, and MemberSize limits the comparison to four
        // for an integer. Bytes are compared, not values, so a different encoding of an equal
        // number fails as well.
        uint8_t want[6] = {}, got[6] = {};
        ReadNumber(f, Peek(n, r), want);
        std::memcpy(got, Rec() + Off(n), MemberSize(f));
        EXPECT_EQ(0, std::memcmp(want, got, MemberSize(f)))
            << "\"" << t << "\" field " << int(n) << " record " << r;
      }
    }
  }
}

// A typed number is stored as FormatReal and FormatInt write it (a member
// the same as the record before keeps that record's text), and the typed
// record after the Append holds what its stored text reads as.
TEST_F(WorkAreaTest, NumbersStoredAsTheWritersWriteThem) {
  // The widths are chosen so that many values do not fit: C has room for 4.5 but not for -4.6, and
  // G for a single digit. D and B keep more decimals than the other fields, so the same value
  // rounds at different places.
  Make("values", {"A:N:8:2", "B:N:20:4", "C:N:3:1", "D:N:19:9", "E:N:6", "G:N:1"});
  Open("values");
  const double values[] = {
      0,           0.5,          -0.5,       0.005,       -0.005,
      0.015,       2.675,        -2.675,     99.995,      999.995,
      -0.004,      1e-9,         4.45,       -4.55,       1e14,
      1e15 + 0.25, 12345678.125, kReal48Max, -kReal48Max, 2.9387358770557188e-39,
      9.95,        -99999.5};
  // The limits of each width are here: 999999 fills the six characters of E and 1000000 is one too
  // many. G takes its value three places further on, so the two integer fields differ within a
  // record.
  const int32_t ints[] = {0, 5, -5, 9, 10, -99999, 999999, 1000000, INT32_MIN, INT32_MAX};
  const size_t size = TypedRecordSize(*CurrentWorkArea());
  std::vector<uint8_t> before(size, 0);  // the typed record after the last Append
  for (size_t k = 0; k < std::size(values); ++k) {
    for (uint8_t n = 1; n <= 4; ++n) PutReal(Rec(), Off(n), values[k]);
    PutInt32(Rec(), Off(5), ints[k % std::size(ints)]);
    PutInt32(Rec(), Off(6), ints[(k + 3) % std::size(ints)]);
    // Append overwrites the typed record with what was stored, so the values as they were given
    // must be copied first. The expected texts come from this copy, because PutReal has already
    // rounded each value to a 6-byte real.
    const std::vector<uint8_t> typed(Rec(), Rec() + size);
    Append();
    const int32_t rec = int32_t(k + 1);
    for (uint8_t n = 1; n <= 6; ++n) {
      const FieldDef& f = CurrentWorkArea()->Fields[n - 1];
      const size_t off = Off(n);
      std::string want = f.Decimals > 0
                             ? FormatReal(GetReal(typed.data(), off), f.Length, f.Decimals)
                             : FormatInt(GetInt32(typed.data(), off), f.Length);
      // The comparison is with the record as it was read back, not as it was given. G gets
      // INT32_MAX in record 7 and 0 in record 8: if the too wide number reads back as 0, the two
      // members are equal and record 8 repeats record 7's text instead of a plain 0.
      if (rec > 1 && std::memcmp(typed.data() + off, before.data() + off, MemberSize(f)) == 0)
        want = Peek(n, rec - 1);
      EXPECT_EQ(Peek(n, rec), want) << values[k] << " field " << int(n);
      uint8_t back[6] = {};
      ReadNumber(f, want, back);
      EXPECT_EQ(0, std::memcmp(back, Rec() + off, MemberSize(f)))
          << values[k] << " field " << int(n) << ": the typed record after the Append";
    }
    // Taken after the checks and after the Append, since the next record is compared with the
    // converted values.
    before.assign(Rec(), Rec() + size);
  }
}

// After an Append or a Replace the typed record and the snapshot are what
// the stored record converts to afresh, whatever the typed members held
// beyond what is stored (texts shorter than their fields or with other
// bytes past their length, a blank date in blanks, a number that rounds or
// does not fit, a memo of none, a deletion flag or a logical of 2), over a
// stored date of zeros and a change of the date form between two records. A
// write that fails leaves the typed record as it was.
TEST_F(WorkAreaTest, TheTypedRecordAfterAWriteIsTheStoredRecordConverted) {
  Make("after", {"C:C:6", "D:D:8", "R:N:8:2", "I:N:3", "L:L:1", "M:M:10", "F:F:12:4"});
  Open("after");
  // The area stays open for the whole test, so this reference holds throughout and gives access to
  // the snapshot and the record buffer.
  WorkArea& a = *CurrentWorkArea();
  const size_t size = a.TypedSize;
  auto text = [](uint8_t n, const std::string& s, uint8_t len) {
    PutString(Rec(), Off(n), s, len);
  };
  // The cases run in order on the same area and build on each other: each changes a few members of
  // the record the last one left, and the date settings stay in force until a later case changes
  // them. Moving or removing one alters what the following ones cover.
  struct Case {
    const char* what;
    std::function<void()> set;
    bool replace;
  };
  const std::vector<Case> cases = {
      {"a first record",
       [&] {
         text(1, "AB", 6), text(2, "03/15/91", 10), PutReal(Rec(), Off(3), 2.675);
         PutInt32(Rec(), Off(4), 7), Rec()[Off(5)] = 1, PutReal(Rec(), Off(7), 1.25);
       },
       false},
      {"the same again", [] {}, false},
      {"a text as long as it was given", [&] { text(1, "AB", 6); }, false},
      {"a text with other bytes past its length", [&] { text(1, "ABXYZ", 6), Rec()[Off(1)] = 2; },
       true},
      {"a length byte beyond the field", [&] { Rec()[Off(1)] = 200; }, false},
      {"a blank date in blanks", [&] { text(2, "        ", 10); }, false},
      {"a blank date as the date form shows it", [&] { text(2, "  /  /  ", 10); }, true},
      {"a stored date of zeros",
       [&] {
         // The zeros are put into the file behind the typed record's back and then read in, so
         // that the Replace starts from a stored date that is not blank yet shows as an empty one.
         Poke("00000000", 2, RecNo());
         SKIP(0);
       },
       true},
      {"numbers that round",
       [&] { PutReal(Rec(), Off(3), 0.005), PutReal(Rec(), Off(7), 1.23456); }, false},
      {"numbers that do not fit",
       [&] { PutReal(Rec(), Off(3), 1e9), PutInt32(Rec(), Off(4), 12345); }, false},
      {"a memo block", [&] { PutInt32(Rec(), Off(6), 5); }, false},
      {"a memo of none", [&] { PutInt32(Rec(), Off(6), 0); }, true},
      {"a deleted record and a logical of 2", [&] { Rec()[0] = 1, Rec()[Off(5)] = 2; }, false},
      {"the dates with their century", [&] { kernel::Core.Century = true; }, false},
      {"a date of another century", [&] { text(2, "03/15/1891", 10); }, true},
      {"the dates without it again", [&] { kernel::Core.Century = false; }, true},
      {"another date style", [&] { kernel::Core.DateStyle = 1; }, false},
  };
  for (const Case& c : cases) {
    c.set();
    c.replace ? Replace() : Append();
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << c.what << ": " << kernel::Core.ErrorMsg;
    ASSERT_TRUE(a.SnapValid) << c.what;
    // Both states are copied before RecordToBuffer runs below, because it overwrites the very
    // members that are to be compared.
    const std::vector<uint8_t> typed(Rec(), Rec() + size), shot = a.TypedSnapshot;
    // After a write the saved texts of character and logical fields and the flag byte need not
    // match the record. They are filled in from the record buffer here, so that the comparison
    // below judges the number and date texts.
    std::vector<uint8_t> texts = a.RecordSnapshot;
    texts[0] = a.RecordBuffer[0];
    for (const FieldDef& f : a.Fields)  // the snapshot keeps the number and date texts
      if (f.FieldType == 'C' || f.FieldType == 'L')
        std::memcpy(texts.data() + f.Offset, a.RecordBuffer.data() + f.Offset, f.Length);
    // With the snapshot marked invalid the conversion cannot lean on earlier results, so it gives
    // an independent answer from the stored bytes alone.
    a.SnapValid = false;
    RecordToBuffer(a);
    EXPECT_EQ(typed, std::vector<uint8_t>(Rec(), Rec() + size)) << c.what;
    EXPECT_EQ(shot, a.TypedSnapshot) << c.what;
    EXPECT_EQ(texts, a.RecordSnapshot) << c.what;
  }
  // A failed write: the typed record stays as it was given.
  for (bool replace : {false, true}) {
    // The members are set again in each round, so that the failing write has something new to
    // store and the retry can be recognized by its texts.
    PutReal(Rec(), Off(3), 4.5);
    text(1, "Q", 6);
    const std::vector<uint8_t> given(Rec(), Rec() + size);
    const int32_t count = RecCount();
    platform::FileFault fault;
    // The first write to AFTER.DBF fails, whether it comes from the Append or the Replace. The
    // record count must stay, so a failed Append adds no record.
    fault.nth = 1;
    fault.ops = "write";
    fault.name = "AFTER.DBF";
    platform::SetFileFault(fault);
    replace ? Replace() : Append();
    // The fault is removed before anything else is written, or it could also hit the retry.
    platform::ClearFileFault();
    EXPECT_EQ(kernel::Core.ErrorCode, 101);
    EXPECT_EQ(RecCount(), count);
    EXPECT_EQ(given, std::vector<uint8_t>(Rec(), Rec() + size)) << replace;
    EXPECT_FALSE(a.SnapValid);
    // The same call without the fault stores the values given before it. The caller need not enter
    // them again, and with the snapshot dropped no field may be taken as already stored.
    replace ? Replace() : Append();
    EXPECT_EQ(Peek(1, RecNo()), "Q     ");
    EXPECT_EQ(Peek(3, RecNo()), "    4.50");
  }
}

TEST_F(WorkAreaTest, PeekAndPoke) {
  Make("pp", {"A:C:10"});
  Open("pp");
  PutString(Rec(), 1, "ABCDEFGHIJ", 10);
  Append();
  DeleteRec();
  // Field 0 is the deletion flag as stored: an asterisk for a deleted record.
  EXPECT_EQ(Peek(0, 1), "*");
  Poke("xyz", 1, 1);
  // A text shorter than the field replaces only its first characters and is not padded; one longer
  // than the field is cut, so 0123456789ABCDEF leaves ten digits and does not run into the next
  // bytes.
  EXPECT_EQ(Peek(1, 1), "xyzDEFGHIJ");
  EXPECT_EQ(GetString(Rec(), 1, 10), "ABCDEFGHIJ") << "the typed record is untouched";
  Poke("0123456789ABCDEF", 1, 1);
  EXPECT_EQ(Peek(1, 1), "0123456789");
  EXPECT_EQ(Peek(1, 2), "");
  EXPECT_EQ(Peek(2, 1), "");
  // The header takes 32 bytes, 32 for its one field and an end mark, 65 together; then come one
  // record of 1 + 10 bytes and the end-of-file byte. The Poke and the Peeks beyond the table have
  // not made it longer.
  EXPECT_EQ(ReadAll("PP.DBF").size(), size_t(65 + 11 + 1));
}

// The number in A equals the record number, so a test can tell the record that is current from the
// one whose values are in the typed record.
class NavigationTest : public testing::TableTest {
 protected:
  // Records 1..n with field A = the record number; the listed ones deleted.
  void Build(int n, std::vector<int> deleted) {
    Make("nav", {"A:N:4"});
    Open("nav");
    for (int i = 1; i <= n; ++i) {
      PutInt32(Rec(), 1, i);
      // The flag is assigned for each record, also when it is 0, because the typed record still
      // holds the previous one's flag after an Append.
      Rec()[0] = std::find(deleted.begin(), deleted.end(), i) != deleted.end();
      Append();
    }
    GoTop();
  }
  int32_t A() { return GetInt32(Rec(), 1); }
};

// Hidden records do not count as steps. With 2 and 3 deleted the visible ones are 1, 4, 5 and 6,
// so three steps from 1 lead to 6, and two back from 6 lead to 4.
TEST_F(NavigationTest, SkipOverHiddenRecords) {
  Build(6, {2, 3});
  SetDeletedOn();
  GoTop();
  SKIP(3);
  EXPECT_EQ(RecNo(), 6);
  SKIP(1);
  EXPECT_EQ(RecNo(), 7);
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(A(), 0) << "blank past the end";
  // The two ends differ: the first step past the last record is allowed and gives record 7, a
  // further one is error 212. Before the first record the position stays at 1, however often the
  // step is repeated, and no error is raised.
  SKIP(1);
  EXPECT_EQ(kernel::Core.ErrorCode, 212);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Database \"" + DbfName() + "\" is past EOF. [SKIP]");
  GoTop();
  SKIP(-1);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_TRUE(dBOF());
  EXPECT_FALSE(dEOF());
  SKIP(-1);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
  GoBottom();
  SKIP(-2);
  EXPECT_EQ(RecNo(), 4);
  GO(2);
  EXPECT_EQ(RecNo(), 2) << "GO reaches a hidden record";
  EXPECT_TRUE(Deleted());
}

// With nothing visible both ends give the same position, one past the last record (3 + 1 = 4), and
// GoBottom does not report the beginning of the file.
TEST_F(NavigationTest, EverythingHidden) {
  Build(3, {1, 2, 3});
  SetDeletedOn();
  GoTop();
  EXPECT_EQ(RecNo(), 4);
  EXPECT_TRUE(dEOF());
  GoBottom();
  EXPECT_EQ(RecNo(), 4);
  EXPECT_TRUE(dEOF());
  EXPECT_FALSE(dBOF());
}

TEST_F(NavigationTest, GoAndRangeErrors) {
  Build(3, {});
  GO(2);
  // Unlike a step past the end, which blanks the typed record, this refused number moves to the
  // end and leaves the values of record 2 in place. The Replace that follows must be refused, or
  // they would be written without a current record.
  GO(0);
  EXPECT_EQ(kernel::Core.ErrorCode, 212);
  EXPECT_EQ(RecNo(), 4);
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(A(), 2) << "GO(0) leaves the typed record";
  Replace();
  EXPECT_EQ(kernel::Core.ErrorMsg, "Database \"" + DbfName() + "\" is at EOF. [REPLACE]");
  // At the end of the file DeleteRec does nothing and reports no error, where Replace does.
  DeleteRec();
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
  // An empty table has its own error text for Replace and stays at record 0. A SKIP in it is an
  // error, while GoTop is not.
  Make("empty", {"A:C:1"});
  Select(2);
  Open("empty");
  Replace();
  EXPECT_EQ(kernel::Core.ErrorMsg, "Database \"" + DbfName() + "\" is empty. [REPLACE]");
  SKIP(1);
  EXPECT_EQ(kernel::Core.ErrorCode, 212);
  GoTop();
  EXPECT_EQ(kernel::Core.ErrorCode, 0);
  EXPECT_EQ(RecNo(), 0);
}

TEST_F(NavigationTest, AppendDeletedAndReplace) {
  Build(2, {});
  // The deletion flag is part of the typed record, so a record can be appended as already deleted.
  Rec()[0] = 1;
  PutInt32(Rec(), 1, 99);
  Append();
  EXPECT_EQ(RecNo(), 3);
  EXPECT_EQ(Peek(0, 3), "*");
  GO(1);
  PutInt32(Rec(), 1, 42);
  Replace();
  EXPECT_EQ(Peek(1, 1), "  42");
  SKIP(0);
  EXPECT_EQ(A(), 42);
  PutInt32(Rec(), 1, 7);
  SKIP(0);
  EXPECT_EQ(A(), 42) << "SKIP(0) discards unsaved changes";
}

TEST_F(NavigationTest, FilterScopeAndRelation) {
  Build(6, {});
  // A filter passes over the records it refuses: with even numbers visible, two steps from 2 lead
  // to 6.
  CurrentWorkArea()->Filter = [this] { return A() % 2 == 0; };
  GoTop();
  EXPECT_EQ(RecNo(), 2);
  SKIP(2);
  EXPECT_EQ(RecNo(), 6);
  CurrentWorkArea()->Filter = nullptr;
  // A scope ends the movement instead: from record 1 the step runs through 2 and 3 and stops at 4,
  // the first record outside, with the end of the file reported although records 5 and 6 follow.
  CurrentWorkArea()->Scope = [this] { return A() <= 3; };
  GoTop();
  SKIP(5);
  EXPECT_EQ(RecNo(), 4) << "out of scope stays in the buffers";
  EXPECT_TRUE(dEOF());
  CurrentWorkArea()->Scope = nullptr;
  // The relation runs once for each completed move, so GoTop and SKIP(1) make two calls.
  int calls = 0;
  SetRelation([&] { ++calls; });
  GoTop();
  SKIP(1);
  EXPECT_EQ(calls, 2);
  // The flag lets the relation move its area a single time. Without it each SKIP could start the
  // relation again and the test might not come to an end.
  bool once = false;
  SetRelation([&] {
    if (!once) once = true, SKIP(1);
  });
  GoTop();
  EXPECT_EQ(kernel::Core.ErrorCode, 224) << "a relation that moves its own area";
}

// Names are found without regard to case and shown as they are on the disk:
// the real folder names and the real file name, in the stored name and in
// the error texts; two areas still never hold one file.
TEST_F(WorkAreaTest, NamesAreShownAsOnTheDisk) {
  std::filesystem::create_directories(dir_ + "/Data");
  // Make creates the file in capitals, so the rename is needed to get a name in small letters on
  // the disk.
  Make(dir_ + "/Data/TMP", {"A:C:1"});
  std::filesystem::rename(dir_ + "/Data/TMP.DBF", dir_ + "/Data/other.dbf");
  USE("data/OTHER", nullptr, 0);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(DbfName(), dir_ + "/Data/other.dbf");
  EXPECT_EQ(CurrentWorkArea()->Alias, "OTHER");
  Select(2);
  // A different spelling of the same path must be recognized as the file area 1 holds, and the
  // error shows the name from the disk, not the one given.
  USE(dir_ + "/DATA/Other.DBF", nullptr, 0);
  EXPECT_EQ(kernel::Core.ErrorCode, 214);
  EXPECT_EQ(kernel::Core.ErrorMsg, "File: " + dir_ + "/Data/other.dbf is already in use. [USE]");
  // For a file that does not exist there is no name on the disk to show: the folder appears as it
  // is stored, the file name in capitals with the default extension.
  USE("data/missing", nullptr, 0);
  EXPECT_EQ(kernel::Core.ErrorCode, 2);
  EXPECT_EQ(kernel::Core.ErrorMsg, "Failure to open " + dir_ + "/Data/MISSING.DBF [OpenDbf]");
}

// A blank in a folder that exists belongs to the name, in USE and in
// CopyTo; after the name, and in a name without such a folder, a blank still
// ends the name and the keywords keep their meaning.
TEST_F(WorkAreaTest, FolderNamesWithBlanks) {
  // The third name contains the alias keyword between blanks and the second has two blanks in a
  // row, so neither a search for the keyword nor a joining of blanks may touch the folder part.
  for (const char* folder : {"a b", "two  blanks", "my alias x"})
    std::filesystem::create_directories(dir_ + "/" + folder);
  Make(dir_ + "/a b/cust", {"A:C:2"});
  Make(dir_ + "/two  blanks/cust", {"A:C:2"});
  Make(dir_ + "/my alias x/cust", {"A:C:2"});
  Make("plain", {"A:C:2"});
  struct Case {
    std::string spec, file, alias;
  } cases[] = {
      {dir_ + "/a b/cust alias c", dir_ + "/a b/CUST.DBF", "C"},
      {"a b/cust", dir_ + "/a b/CUST.DBF", "CUST"},
      {dir_ + "/two  blanks/cust", dir_ + "/two  blanks/CUST.DBF", "CUST"},
      {dir_ + "/my alias x/cust", dir_ + "/my alias x/CUST.DBF", "CUST"},
      {"plain more words", dir_ + "/PLAIN.DBF", "PLAIN"},
      {"plain  ALIAS p", dir_ + "/PLAIN.DBF", "P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    USE(c.spec, nullptr, 0);
    ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
    EXPECT_EQ(DbfName(), c.file);
    EXPECT_EQ(CurrentWorkArea()->Alias, c.alias);
  }
  USE(dir_ + "/a b/cust", nullptr, 0);
  // If the target were cut at its first blank, the copy would be A.DBF in the folder above, so
  // that name is checked too.
  CopyTo(dir_ + "/a b/copy", nullptr);
  EXPECT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/a b/COPY.DBF"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/A.DBF"));
  USE(dir_ + "/no such/cust", nullptr, 0);
  EXPECT_EQ(kernel::Core.ErrorCode, 2);
}

TEST_F(WorkAreaTest, LongFolderNames) {
  // The two folders add 102 characters to the path, so a name cut to a short fixed length would
  // show in DbfName and in the memo name.
  std::string deep = dir_ + "/" + std::string(60, 'd') + "/" + std::string(40, 'e');
  std::filesystem::create_directories(deep);
  Make(deep + "/long", {"A:C:1", "M:M:10"});
  std::string seen;
  // The hook receives the table's full path without an extension, so the memo layer adds its own.
  MemoHooks.OpenMemo = [&](const std::string& name) { seen = name; };
  USE(deep + "/long", nullptr, 0);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  EXPECT_EQ(DbfName(), deep + "/LONG.DBF");
  EXPECT_EQ(seen, deep + "/LONG");
  EXPECT_TRUE(std::filesystem::exists(deep + "/LONG.DBT"));
  // A dot in a folder name is not an extension, and a name that ends in a dot counts as having
  // one, so DefaultExt leaves it alone. ForceExt replaces an extension that is there.
  EXPECT_EQ(DefaultExt("A.B\\NAME", "DBF"), "A.B\\NAME.DBF");
  EXPECT_EQ(DefaultExt("NAME.", "DBF"), "NAME.");
  EXPECT_EQ(ForceExt("C:\\X\\DATA.OLD", "IND"), "C:\\X\\DATA.IND");
}

TEST_F(WorkAreaTest, ExitProcClosesEveryArea) {
  Make("a", {"A:C:1"});
  Make("b", {"A:C:1"});
  Make("c", {"A:C:1"});
  Select(1);
  Open("a");
  Append();
  // Select refuses 34, so these two areas can be reached only through SetCurrentArea. They show
  // that the exit procedure also closes tables beyond Select's range.
  SetCurrentArea(34);
  Open("b");
  SetCurrentArea(35);
  Open("c");
  DbfExitProc();
  for (int i = 1; i <= kMaxAreas; ++i) EXPECT_EQ(Area(i), nullptr);
  // Byte 4 is the low byte of the record count in the header: the appended record must be counted
  // in the file after the exit procedure has closed the table.
  EXPECT_EQ(ReadAll("A.DBF")[4], 1);
}

}  // namespace
}  // namespace db
