// The forms of the three programs never lose a stored value or a typed
// edit: one table of cases, each run end to end in a fresh demo folder
// (`initdata DIR --demo`) on a pseudo-terminal. A case names the program,
// the stored value it starts from (the demo's, or bytes patched in), the
// keys with the screen text each step waits for, and the bytes the table
// holds afterwards, read straight from the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/pty/pty_harness.h"
#include "tests/support/e2e.h"

namespace {

namespace k = pty::keys;

// ---- the stored bytes
// ---------------------------------------------------------------------------- A dBASE table's
// header: where its records start, their size, and each field's name, offset in the record and
// width.
struct FieldPlace {
  // The zero defaults are what TableLayout::Field hands back for a name the table lacks. A width
  // of 0 then makes StoredBytes return an empty string and makes the width check in Patch fail.
  int offset = 0, width = 0;
};
// What the readers and patchers below need to find a field without the programs' own table code.
// Layout fills it from the file's bytes. A default one has no records and no fields, so a search
// in it ends at once.
struct TableLayout {
  // `first` is the file offset of record 1, `size` the length of one record with its deleted flag,
  // and `count` the number of records the header claims, which StoredBytes still holds against the
  // file's real length.
  int first = 0, size = 0, count = 0;
  std::vector<std::pair<std::string, FieldPlace>> fields;
  FieldPlace Field(const std::string& name) const {
    // The first field of that name wins and the match is exact, upper and lower case included, so
    // the cases spell names as the table does.
    for (const auto& f : fields)
      if (f.first == name) return f.second;
    return {};
  }
};

// Decodes the header from a copy of the file in memory. The offset of a field is not read from its
// descriptor but summed from the widths before it, so the descriptors have to be walked in order
// from the first.
TableLayout Layout(const std::string& bytes) {
  TableLayout t;
  // Too short for the fixed part of a header: the empty layout has a count of 0, and StoredBytes
  // answers "(no record)" instead of reading past the end.
  if (bytes.size() < 32) return t;
  // The cast to uint8_t comes first because char may be signed: a byte C8h would otherwise count
  // as -56 instead of 200 and spoil the sums and shifts below.
  auto u8 = [&](size_t i) { return int(uint8_t(bytes[i])); };
  // Numbers in the header are stored low byte first: the bytes A0 86 01 00 give A0h + 86h * 256 +
  // 1 * 65536 = 100000. The two 16-bit numbers below work the same way.
  t.count = u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24;
  t.first = u8(8) | u8(9) << 8;
  t.size = u8(10) | u8(11) << 8;
  int offset = 1;  // after the deleted flag
  // Field descriptors are 32 bytes each, follow the 32-byte fixed part and end at a carriage
  // return. The length test stands before the read of bytes[at], so a header cut short ends the
  // walk too.
  for (size_t at = 32; at + 32 <= bytes.size() && bytes[at] != '\r'; at += 32) {
    std::string name = bytes.substr(at, 11);
    // Names are padded with NUL bytes to 11. Without the cut, "PRICE" would keep its padding and
    // never equal the name a case asks for. When there is no NUL, find gives npos and the whole
    // text stays.
    name = name.substr(0, name.find('\0'));
    t.fields.push_back({name, {offset, u8(at + 16)}});
    // Moves on only after the field is stored with its own start: widths of 6 and 20 give the
    // offsets 1 and 7, and the next field starts at 27.
    offset += u8(at + 16);
  }
  return t;
}

// The bytes of field `name` in the record whose field `keyField` holds
// `key` (keyField "#": the record of that number; name "*": the deleted
// flag), blanks at either end removed; "(no record)" when there is none.
std::string StoredBytes(const std::string& path, const std::string& keyField,
                        const std::string& key, const std::string& name) {
  // The file is read anew on each call, so the answer is what is on disk now. RunCase calls this
  // only after the program has ended.
  const std::string bytes = support::ReadFile(path);
  const TableLayout t = Layout(bytes);
  // For the key field "#" this finds nothing and stays zero, which does no harm as the comparison
  // below then goes by record number. In this function `k` is a field's place and hides the alias
  // for the key names.
  const FieldPlace k = t.Field(keyField);
  for (int r = 0; r < t.count; ++r) {
    // Records lie end to end, so with a first offset of 321 and a size of 100 the third record (r
    // = 2) starts at 521.
    const size_t at = size_t(t.first) + size_t(r) * size_t(t.size);
    // The header may claim more records than the file holds. Stopping here keeps the substr calls
    // below inside the data, and a record that is only partly there counts as absent.
    if (at + size_t(t.size) > bytes.size()) break;
    // The key is compared over the full width with its blanks, unlike the value returned, which is
    // trimmed. The first match is taken, and a record marked deleted is not passed over, which the
    // "*" lookup relies on.
    if (keyField == "#" ? std::to_string(r + 1) != key
                        : bytes.substr(at + size_t(k.offset), size_t(k.width)) != key)
      continue;
    // The flag is the byte before the first field and has no descriptor, so it is answered before
    // the field lookup. It is returned untrimmed: "*" for a deleted record, a blank for a live
    // one.
    if (name == "*") return bytes.substr(at, 1);
    const FieldPlace f = t.Field(name);
    std::string v = bytes.substr(at + size_t(f.offset), size_t(f.width));
    // An all-blank field becomes "": the first erase gets npos and removes everything, then npos +
    // 1 wraps to 0 and the second erase has nothing left to do. The cases that empty LOCATION
    // expect exactly this.
    v.erase(0, v.find_first_not_of(' '));
    v.erase(v.find_last_not_of(' ') + 1);
    return v;
  }
  // A text of its own rather than "", so that a case can tell a record that was never appended
  // from one whose field is blank.
  return "(no record)";
}

// Patches field `name` of record `record` (1-based) with bytes of its width.
void Patch(const std::string& path, int record, const std::string& name, const std::string& bytes) {
  // The place comes from the file itself, so a patch follows the table's structure instead of
  // offsets fixed in the test.
  const FieldPlace f = Layout(support::ReadFile(path)).Field(name);
  // Bytes of another length would leave part of the old value or run into the next field, so the
  // caller pads: "         1" fills the ten columns of PERIODSREM. A failed check leaves Patch
  // before anything is written.
  ASSERT_EQ(size_t(f.width), bytes.size()) << name;
  support::PatchRecord(path, record, f.offset, bytes);
}

// ---- the cases ---------------------------------------------------------------------------------
// One step: keys sent, then the screen waited for: a text in any row, a
// text at a place (row > 0), or the cursor at a place (row > 0, no text;
// col 0: anywhere in the row). A step without either gives the program a
// moment to take the keys.
struct Step {
  // May be empty: the step then presses nothing and only waits for its text or cursor, as when a
  // message has to disappear by itself.
  std::string keys;
  std::string text;
  int row = 0, col = 0;
};
// For keys whose effect has no text worth waiting for. Only the pause RunCase makes after each
// step separates them from the next keys.
Step Keys(std::string keys) { return {std::move(keys), "", 0, 0}; }
// The text may stand in any row, so it should be one that was not on the screen before the keys;
// otherwise the wait can be met by the old screen.
Step Shows(std::string keys, std::string text) { return {std::move(keys), std::move(text), 0, 0}; }
// A column of 0 suits steps where the row alone tells which field was reached, as after each F7. A
// given column is exact: 13,36 is the last column of the 13-wide price that starts at column 24
// (24 + 13 - 1).
Step CursorAt(std::string keys, int row, int col) { return {std::move(keys), "", row, col}; }
// Blanks in the text count. "   480,000.00" fills all 13 columns of the price, so alignment is
// checked along with the digits, and a text of blanks alone waits for a place to be empty.
Step ShowsAt(std::string keys, int row, int col, std::string text) {
  return {std::move(keys), std::move(text), row, col};
}

// The members are filled by position in the table of cases and all are strings, so two swapped
// entries still compile. `key` needs the field's full width with blanks, `bytes` must be given
// without blanks at either end.
struct Expect {
  std::string table, keyField, key, field, bytes;
};

struct Case {
  // Shown with a failure of the case and searched by FA_CASE, so its wording also decides which
  // cases a filter picks.
  const char* what;
  const char* program;  // zebur, mokta or tremoc
  std::vector<std::string> env;
  // Runs between the making of the demo folder and the start of the program, so the program meets
  // the patched bytes from its first read. nullptr means the demo's data as it is.
  std::function<void(const std::string& dir)> prepare;
  std::vector<Step> steps;  // the last one ends the program
  std::vector<Expect> stored;
};

// Six characters, the full width of ASSETNO, because StoredBytes compares keys with their blanks.
// Only the asset number is matched, not the company before the slash.
const char* const kPlot = "  600 ";    // asset 1/600, the first one shown
const char* const kOffice = "  100 ";  // asset 2/100, the next

const char* const kCompany2 = "Second Demo Company";
// TREMOC's fields 2 (master file) and 5 (fiscal year end) on the screen.
constexpr int kMasterRow = 11, kMasterCol = 40, kYearEndRow = 15, kYearEndCol = 32;

// Enter moves from field to field, so the count picks the field. On the ZEBUR form 3 leads to the
// description, 5 to the location, 7 to the price and 8 to the purchase date; on TREMOC's, 1 leads
// to the master name and 4 to the fiscal year end.
std::string Enters(int n) { return std::string(size_t(n), '\r'); }

// Builds the whole table for all three programs on each call; RunCasesOf picks its share. A case
// that answers N, or whose save is refused, expects the value from before, which shows that
// nothing was written on the way.
std::vector<Case> Cases() {
  // Alt-D empties the field at the cursor, so text typed after it replaces the old value, while
  // text typed after End is added to it: End and "X" make DEMOMSTX of DEMOMST.
  const std::string F3 = k::F(3), F9 = k::F(9), PgDn = k::PgDn(), AltD = k::Alt('d');
  // Each wait for this question comes before the Y or N that answers it. Sent too early, the
  // letter could land in a field as typed text.
  const std::string ask = "Ok to Save? Y/N ";
  const std::string priceRefused = "Purchase Price may not be empty";
  // As long as the refusal, 31 blanks. Waiting for them at row 20, column 20 proves the old
  // message is gone, so the next wait for the same text there can only be met by a new refusal.
  const std::string gone(priceRefused.size(), ' ');  // the refusal wiped from the frame
  return {
      // ---- ZEBUR --------------------------------------------------------------------------------
      {"zebur: F9 in an amount field saves the stored amount; the typed one asks at PgDn",
       "zebur",
       {},
       nullptr,
       {Shows(PgDn, "Building plot"), Keys(Enters(7)), Keys("5"), Shows(F9, "Replacing....."),
        Shows(PgDn, ask), Shows("Y", "Head office building"), Keys(F3)},
       {{"DEMOAST.DBF", "ASSETNO", kPlot, "PRICE", "5.00"}}},
      {"zebur: Esc in an amount field shows the stored amount again and a Y stores it",
       "zebur",
       {},
       nullptr,
       {Shows(PgDn, "Building plot"), Keys(Enters(7)), Keys("5"), Shows(k::Esc, "120,000.00"),
        Shows(F3, ask), Keys("Y")},
       {{"DEMOAST.DBF", "ASSETNO", kPlot, "PRICE", "120000.00"}}},
      // Under a decimal comma (COUNTRY=49) the form's amounts keep "," and "."
      // and read back as stored; a typed "," is the decimal point.
      {"zebur: with COUNTRY=49 stored amounts show as stored and a save keeps them",
       "zebur",
       {"COUNTRY=49"},
       nullptr,
       {Shows(PgDn, "Building plot"), ShowsAt(PgDn, 13, 64, "   400,000.00"),
        ShowsAt("", 13, 24, "   480,000.00"), Keys(Enters(3) + k::End()), Keys(" X"),
        Shows(F3, ask), Keys("Y")},
       {{"DEMOAST.DBF", "ASSETNO", kOffice, "DESCRIPT", "Head office building X"},
        {"DEMOAST.DBF", "ASSETNO", kOffice, "PRICE", "480000.00"},
        {"DEMOAST.DBF", "ASSETNO", kOffice, "BOOKVALUE", "400000.00"}}},
      {"zebur: with COUNTRY=49 a price typed with a decimal comma stores what it says",
       "zebur",
       {"COUNTRY=49"},
       nullptr,
       {Shows(PgDn, "Building plot"), Keys(Enters(7)),
        ShowsAt("1234,56\r", 13, 24, "     1,234.56"), Shows(F3, ask), Keys("Y")},
       {{"DEMOAST.DBF", "ASSETNO", kPlot, "PRICE", "1234.56"}}},
      {"zebur: with COUNTRY=49 F7 copies the amount of the asset before as it is",
       "zebur",
       {"COUNTRY=49"},
       nullptr,
       {Keys(PgDn), Shows(PgDn, "Head office building"), Keys(k::F(8)),
        CursorAt("2\r999\r\r", 9, 0), CursorAt(k::F(7), 10, 0), CursorAt(k::F(7), 11, 0),
        CursorAt(k::F(7), 12, 0), CursorAt(k::F(7), 13, 0),
        ShowsAt(k::F(7), 13, 24, "   480,000.00"), CursorAt(k::F(7), 15, 0),
        Shows(F9, "Appending....."), Keys(F3)},
       {{"DEMOAST.DBF", "ASSETNO", "  999 ", "PRICE", "480000.00"}}},
      {"zebur: a price too wide for its form field shows as stars and stays stored",
       "zebur",
       {},
       [](const std::string& d) { Patch(d + "/DEMOAST.DBF", 1, "PRICE", "9999999999999.99"); },
       {Keys(PgDn), ShowsAt(PgDn, 13, 24, std::string(13, '*')), Keys(Enters(3) + k::End()),
        Keys(" X"), Shows(F3, ask), Shows("Y", "Purchase Price too large to hold cents"),
        Shows(F3, ask), Keys("N")},
       {{"DEMOAST.DBF", "ASSETNO", kOffice, "PRICE", "9999999999999.99"}}},
      {"zebur: an edit typed before F9 is asked about at the next PgDn",
       "zebur",
       {},
       nullptr,
       {Shows(PgDn, "Building plot"), Keys(Enters(3) + k::End()), Keys(" EDITED"),
        Shows(F9, "Replacing....."), Keys("\r"), Shows(PgDn, ask),
        Shows("Y", "Head office building"), Keys(F3)},
       {{"DEMOAST.DBF", "ASSETNO", kPlot, "DESCRIPT", "Building plot EDITED"}}},
      {"zebur: F3 on an emptied purchase date refuses the save; N still leaves",
       "zebur",
       {},
       nullptr,
       {Shows(PgDn, "Building plot"), Keys(Enters(8)), Keys(AltD + "13/45/20"), Keys(F3),
        Shows(F3, ask), Shows("Y", "Purchase Date may not be empty"), Shows(F3, ask), Keys("N")},
       {{"DEMOAST.DBF", "ASSETNO", kPlot, "PURCHDATE", "20150115"}}},
      {"zebur: F3 on an emptied price refuses the save; N still leaves",
       "zebur",
       {},
       nullptr,
       {Shows(PgDn, "Building plot"), Keys(Enters(7)), Keys("1" + AltD), Shows(F3, ask),
        Shows("Y", "Purchase Price may not be empty"), Shows(F3, ask), Keys("N")},
       {{"DEMOAST.DBF", "ASSETNO", kPlot, "PRICE", "120000.00"}}},
      {"zebur: a field emptied with Alt-D is asked about at F3 and a Y stores it empty",
       "zebur",
       {},
       nullptr,
       {Shows(PgDn, "Building plot"), Keys(Enters(5)), Keys(AltD), Shows(F3, ask), Keys("Y")},
       {{"DEMOAST.DBF", "ASSETNO", kPlot, "LOCATION", ""}}},
      {"zebur: a field emptied with Alt-D and left is asked about at PgDn",
       "zebur",
       {},
       nullptr,
       {Shows(PgDn, "Building plot"), Keys(Enters(5)), Keys(AltD + "\r"), Shows(PgDn, ask),
        Shows("Y", "Head office building"), Keys(F3)},
       {{"DEMOAST.DBF", "ASSETNO", kPlot, "LOCATION", ""}}},
      {"zebur: a refused empty price stays empty and refused at F9 and PgDn",
       "zebur",
       {},
       nullptr,
       {Shows(PgDn, "Building plot"), Keys(Enters(7)), Keys("1" + AltD), Shows(F3, ask),
        Shows("Y", priceRefused), ShowsAt("", 20, 20, gone), ShowsAt(F9, 20, 20, priceRefused),
        ShowsAt("", 20, 20, gone), Shows(PgDn, ask), Shows("Y", priceRefused),
        ShowsAt("", 20, 20, gone), Shows(F3, ask), Keys("N")},
       {{"DEMOAST.DBF", "ASSETNO", kPlot, "PRICE", "120000.00"}}},
      {"zebur: a blank new form with nothing typed is nothing to save at F3",
       "zebur",
       {},
       nullptr,
       {Keys(k::F(8)), Keys(F3)},
       {{"DEMOAST.DBF", "ASSETNO", kPlot, "PRICE", "120000.00"}}},
      {"zebur: F3 after the asset number changed asks about the asset edited",
       "zebur",
       {},
       nullptr,
       {Keys(PgDn + PgDn + PgDn), Shows(PgDn, "Reg. KX19 ABC"), Keys(Enters(3) + k::End()),
        Keys(" EDITED"), Keys(k::Up()), Keys("B"), Shows(F3, ask),
        Shows("Y", "Asset Number already exists"), Keys(Enters(2)), Keys("A"), Shows(F3, ask),
        Keys("Y")},
       {{"DEMOAST.DBF", "ASSETNO", "  300A", "DESCRIPT", "Delivery van EDITED"},
        {"DEMOAST.DBF", "ASSETNO", "  300B", "DESCRIPT", "Delivery van"}}},
      {"zebur: F7 copies a stored 1998 date as 1998; an unedited one keeps it on a save",
       "zebur",
       {},
       [](const std::string& d) { Patch(d + "/DEMOAST.DBF", 1, "PURCHDATE", "19980105"); },
       {Keys(PgDn), Shows(PgDn, "Head office building"), Keys(Enters(3) + k::End()), Keys(" X\r"),
        Shows(F9, "Replacing....."), Keys(k::F(8)), CursorAt("2\r999\r\r", 9, 0),
        CursorAt(k::F(7), 10, 0), CursorAt(k::F(7), 11, 0), CursorAt(k::F(7), 12, 0),
        CursorAt(k::F(7), 13, 0), CursorAt(k::F(7), 14, 0), CursorAt(k::F(7), 15, 0),
        Shows(F9, "Appending....."), Keys(F3)},
       {{"DEMOAST.DBF", "ASSETNO", "  999 ", "PURCHDATE", "19980105"},
        {"DEMOAST.DBF", "ASSETNO", kOffice, "PURCHDATE", "19980105"}}},
      {"zebur: the final period's line shows a number of 9 digits whole",
       "zebur",
       {},
       [](const std::string& d) { Patch(d + "/DEMOAST.DBF", 2, "PERIODSREM", "         1"); },
       {Keys(PgDn + PgDn), Shows(PgDn, "CNC milling machine"), Keys(Enters(10)),
        Keys(AltD + "999999999\r"), Shows("", "Final period! Used must equal 999994999"),
        Shows(F3, ask), Keys("N")},
       {{"DEMOAST.DBF", "ASSETNO", "  200 ", "TOTUNITS", "100000"}}},
      {"zebur: with FA_COUNTRY=44 a typed date shows as after PgDn",
       "zebur",
       {"FA_COUNTRY=44"},
       nullptr,
       {Shows(PgDn, "Building plot"), Keys(Enters(8)), Shows(AltD + "31/12/25\r", "31/12/25"),
        Shows(F3, ask), Keys("Y")},
       {{"DEMOAST.DBF", "ASSETNO", kPlot, "PURCHDATE", "20251231"}}},
      {"zebur: after a refused save the cursor goes back to its field",
       "zebur",
       {},
       nullptr,
       {Shows(PgDn, "Building plot"), Keys(Enters(7)), Keys("99999999999\r" + k::Up()),
        Shows(F9, "Purchase Price too large to hold cents"), CursorAt("", 13, 36),
        Keys(AltD + "7\r"), Shows(F9, "Replacing....."), Keys(F3)},
       {{"DEMOAST.DBF", "ASSETNO", kPlot, "PRICE", "7.00"}}},
      // ---- TREMOC -------------------------------------------------------------------------------
      {"tremoc: a Y at PgDn stores the master name being typed",
       "tremoc",
       {},
       nullptr,
       {Keys("\r" + k::End()), Keys("X"), Shows(PgDn, ask), Shows("Y", kCompany2), Keys(F3)},
       {{"CONFIG.DBF", "#", "1", "MASTER", "DEMOMSTX"}}},
      {"tremoc: a Y at PgUp stores the master name being typed",
       "tremoc",
       {},
       nullptr,
       {Keys("\r" + k::End()), Keys("X"), Shows(k::PgUp(), ask), Shows("Y", kCompany2), Keys(F3)},
       {{"CONFIG.DBF", "#", "1", "MASTER", "DEMOMSTX"}}},
      {"tremoc: a Y at F8 stores the master name being typed; the new form asks nothing",
       "tremoc",
       {},
       nullptr,
       {Keys("\r" + k::End()), Keys("X"), Shows(k::F(8), ask),
        ShowsAt("Y", kMasterRow, kMasterCol, "        "), Keys(F3)},
       {{"CONFIG.DBF", "#", "1", "MASTER", "DEMOMSTX"},
        {"CONFIG.DBF", "#", "3", "MASTER", "(no record)"}}},
      {"tremoc: a Y at F3 stores the master name being typed",
       "tremoc",
       {},
       nullptr,
       {Keys("\r" + k::End()), Keys("X"), Shows(F3, ask), Keys("Y")},
       {{"CONFIG.DBF", "#", "1", "MASTER", "DEMOMSTX"}}},
      {"tremoc: a Y at PgDn stores the company name being typed",
       "tremoc",
       {},
       nullptr,
       {Keys(k::End()), Keys(" X"), Shows(PgDn, ask), Shows("Y", kCompany2), Keys(F3)},
       {{"CONFIG.DBF", "#", "1", "COMPANY", "Corvalen Demo Manufacturing Ltd. X"}}},
      {"tremoc: an edit typed before F9 is asked about at the next PgDn",
       "tremoc",
       {},
       nullptr,
       {Keys("\r" + k::End()), Keys("X"), Shows(F9, "Replacing....."), Keys("\r"), Shows(PgDn, ask),
        Shows("Y", kCompany2), Keys(F3)},
       {{"CONFIG.DBF", "#", "1", "MASTER", "DEMOMSTX"}}},
      {"tremoc: a blank new form is nothing to save",
       "tremoc",
       {},
       nullptr,
       {ShowsAt(k::F(8), kMasterRow, kMasterCol, "        "), Shows(PgDn, kCompany2),
        ShowsAt(k::F(8), kMasterRow, kMasterCol, "        "), Keys(F3)},
       {{"CONFIG.DBF", "#", "3", "MASTER", "(no record)"}}},
      {"tremoc: F2 on a new company keeps the text being typed",
       "tremoc",
       {},
       nullptr,
       {ShowsAt(k::F(8), kMasterRow, kMasterCol, "        "), Keys("New Co\t"), Keys("NEWMST\t"),
        Keys("NEWAST"), Keys(k::F(2)), Keys("\t"), Shows(F9, "Appending....."), Keys(F3)},
       {{"CONFIG.DBF", "#", "3", "ASSET", "NEWAST"}}},
      {"tremoc: a refused save keeps the text being typed; the refusal stays until a key",
       "tremoc",
       {},
       nullptr,
       {Keys("\r" + AltD), Keys("CONFIG\r" + k::End()), Keys("X"), Shows(PgDn, ask),
        Shows("Y", "Master file name \"CONFIG\" is reserved"), Keys("Z"), Keys(k::Up()),
        Keys(AltD + "DEMOMST\r"), Shows(F9, "Replacing....."), Keys(F3)},
       {{"CONFIG.DBF", "#", "1", "MASTER", "DEMOMST"},
        {"CONFIG.DBF", "#", "1", "ASSET", "DEMOASTX"}}},
      {"tremoc: after F3 and Y a refusal stays until a key, the form as it was",
       "tremoc",
       {},
       nullptr,
       {Keys("\r" + AltD), Keys("CONFIG"), Shows(F3, ask),
        Shows("Y", "Master file name \"CONFIG\" is reserved"),
        ShowsAt("Z", kMasterRow, kMasterCol, "CONFIG  "), Shows(F3, ask), Keys("N")},
       {{"CONFIG.DBF", "#", "1", "MASTER", "DEMOMST"}}},
      {"tremoc: a company's master and asset names may not change places",
       "tremoc",
       {},
       nullptr,
       {Keys("\r" + AltD), Keys("DEMOAST\t" + AltD), Keys("DEMOMST\t"),
        Shows(F9, "has \"DEMOAST\" as asset file"), Keys("Z"), Shows(F3, ask), Keys("N")},
       {{"CONFIG.DBF", "#", "1", "MASTER", "DEMOMST"},
        {"CONFIG.DBF", "#", "1", "ASSET", "DEMOAST"}}},
      {"tremoc: an invalid fiscal year end is refused and kept for correction",
       "tremoc",
       {},
       nullptr,
       {Keys(Enters(4) + AltD), Keys("13/45/92\t"),
        Shows("", "Fiscal Year End is not a valid date"),
        ShowsAt("Z", kYearEndRow, kYearEndCol, "13/45/92"), Keys(AltD + "06/30/27\t"),
        Shows(F9, "Replacing....."), Keys(F3)},
       {{"CONFIG.DBF", "#", "1", "FISCALEND", "20270630"}}},
      {"tremoc: a fiscal year end typed without separators is taken",
       "tremoc",
       {},
       nullptr,
       {Keys(Enters(4) + AltD), ShowsAt("06 30 27\t", kYearEndRow, kYearEndCol, "06/30/27"),
        Shows(F9, "Replacing....."), Keys(F3)},
       {{"CONFIG.DBF", "#", "1", "FISCALEND", "20270630"}}},
      {"tremoc: a deleted company is marked on the form",
       "tremoc",
       {},
       nullptr,
       {Shows(k::F(2), kCompany2), ShowsAt(k::PgUp(), 18, 37, "Deleted"),
        ShowsAt(PgDn, 18, 37, "       "), Keys(F3)},
       {{"CONFIG.DBF", "#", "1", "*", "*"}}},
      // ---- MOKTA --------------------------------------------------------------------------------
      {"mokta: a Y at PgDn stores the description being typed",
       "mokta",
       {},
       nullptr,
       {Shows(PgDn, "Land"), Keys("\r" + k::End()), Keys(" X"), Shows(PgDn, ask),
        Shows("Y", "Buildings"), Keys(F3)},
       {{"DEMOMST.DBF", "ACCOUNT", " 1", "DESCRIPT", "Land X"}}},
      {"mokta: an edit typed before F9 is asked about at F3",
       "mokta",
       {},
       nullptr,
       {Shows(PgDn, "Land"), Keys("\r" + k::End()), Keys(" X"), Shows(F9, "Replacing....."),
        Keys(k::Up()), Shows(F3, ask), Keys("Y")},
       {{"DEMOMST.DBF", "ACCOUNT", " 1", "DESCRIPT", "Land X"}}},
  };
}

// Each of the three tests gets a folder of its own, under which every case has its subfolder, so
// that the tests can run at the same time. The folder is removed after a failed test too.
class KeepValues : public ::testing::Test {
 protected:
  void SetUp() override { base_ = support::MakeTempDir("forms_e2e_"); }
  void TearDown() override { support::RemoveTree(base_); }
  std::string base_;
};

// Runs one case from an empty folder to the check of the stored bytes. A failed ASSERT leaves this
// function only, so the remaining cases of the program still run, while the later steps of this
// one, which would meet an unexpected screen, do not.
void RunCase(const Case& c, const std::string& dir) {
  SCOPED_TRACE(c.what);
  support::Output out = support::InitData(dir);
  ASSERT_EQ(out.status, 0) << out.text;
  // A case with nullptr here holds an empty function, and calling that would throw.
  if (c.prepare) c.prepare(dir);
  pty::Harness h;
  pty::Options o;
  o.path = support::Bin(c.program);
  o.cwd = dir;
  o.env = c.env;
  const std::string program = c.program;
  // ZEBUR and MOKTA are started with an argument, TREMOC without one; TREMOC asks for a password
  // first, which is answered below.
  if (program != "tremoc") o.args = {"1"};
  ASSERT_TRUE(h.Start(o)) << h.Error();
  if (program == "tremoc") {
    // The prompt has to be on the screen before the password is typed, and the password accepted
    // before the title awaited below can show.
    ASSERT_TRUE(h.WaitText(5, 5, "Enter Master Password: ")) << h.ScreenDump();
    h.Send("corvalen\r");
  }
  // All three programs come together here: the keys of the first step count fields from a freshly
  // started form, so none may be sent before the program's title shows.
  ASSERT_TRUE(h.WaitAnyRow("CORVALEN from MIRTASH")) << h.ScreenDump();
  h.Pump(300, 100);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    h.Send(s.keys);
    // The place is tested first. With the plain text test ahead of it, a step with both would
    // accept its text in any row, and the alignment the amounts are checked for would go unseen.
    if (!s.text.empty() && s.row > 0) {
      ASSERT_TRUE(h.WaitText(s.row, s.col, s.text)) << h.ScreenDump();
    } else if (!s.text.empty()) {
      ASSERT_TRUE(h.WaitAnyRow(s.text)) << h.ScreenDump();
    } else if (s.row > 0) {
      // The cursor is read again each time the condition is tried, since it may still be moving
      // when the keys have just been sent.
      ASSERT_TRUE(h.WaitFor([&] {
        return h.CursorRow() == s.row && (s.col == 0 || h.CursorCol() == s.col);
      })) << "cursor at "
          << h.CursorRow() << "," << h.CursorCol() << "\n"
          << h.ScreenDump();
    }
    // Follows every kind of step. After a wait it also takes in what the program draws behind the
    // awaited text, before the next keys go out.
    h.Pump(300, 100);
  }
  // The end of the program comes before the reading of its tables, so that everything it writes on
  // its way out is in the files. If it hangs or ends with an error, the stored bytes are not
  // compared at all.
  ASSERT_EQ(h.WaitExit(10000), 0) << h.ScreenDump();
  // EXPECT rather than ASSERT, so one wrong value does not hide the others of the same case.
  for (const auto& st : c.stored)
    EXPECT_EQ(StoredBytes(dir + "/" + st.table, st.keyField, st.key, st.field), st.bytes)
        << st.table << " " << st.key << " " << st.field;
}

// The cases of one program (the three run side by side).
void RunCasesOf(const std::string& program, const std::string& base) {
  // Numbered over all programs, not per program: the first TREMOC case has index 18 and runs in
  // the subfolder "18". Adding a case shifts the folder names of those after it and nothing else.
  const std::vector<Case> cases = Cases();
  // FA_CASE=text runs only the cases whose description holds the text.
  const char* only = std::getenv("FA_CASE");
  for (size_t i = 0; i < cases.size(); ++i)
    if (cases[i].program == program &&
        (!only || std::string(cases[i].what).find(only) != std::string::npos))
      RunCase(cases[i], base + "/" + std::to_string(i));
}

// The name has to equal the `program` text of the cases to the letter, as it is what selects them;
// a name that matches none would give a test that passes with no case run.
TEST_F(KeepValues, Zebur) { RunCasesOf("zebur", base_); }
TEST_F(KeepValues, Tremoc) { RunCasesOf("tremoc", base_); }
TEST_F(KeepValues, Mokta) { RunCasesOf("mokta", base_); }

}  // namespace
