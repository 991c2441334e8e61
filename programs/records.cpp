/*
 * Gives typed access to the fixed byte layouts of the configuration, master and asset records, and
 * supplies the field tables, index keys and file name checks that go with them. Getters and
 * setters work straight on a record's byte array at the offsets set below, so a record holds no
 * second copy of its values. The field tables list the same members in the same order, and the key
 * makers refer to fields by their position there. The offsets, the widths passed to getters and
 * setters, the tables and the field numbers must therefore change together. The name checks touch
 * no record: they take plain strings and answer with a message, or an empty string when nothing is
 * wrong.
 */
#include "programs/records.h"

#include <algorithm>
#include <cstring>

#include "db/record.h"
#include "platform/toolkit.h"

namespace programs {

namespace {

// Member offsets, computed from the layout: deleted flag at 0, then C n ->
// n + 1, D -> 11, N with decimals -> 6, N without and M -> 4.
namespace cfg {
// Text of n characters takes n + 1 bytes because of its length byte: the company starts at 1 and
// fills 41 bytes, so the master name starts at 42. The date at 69 takes 11 bytes, which puts the
// next member at 80.
constexpr size_t kCompany = 1, kMaster = 42, kAsset = 51, kHistory = 60, kFiscal = 69,
                 kPassword = 80;
}
namespace mst {
// The one-character type at 30 takes two bytes, so the first integer falls at 32. The three
// integers then follow at steps of four.
constexpr size_t kAccount = 1, kDescr = 4, kType = 30, kPeriods = 32, kLength = 36, kPractice = 40,
                 kLastMonth = 44;
}
namespace ast {
// Widening one member moves every offset after it. For example, the purchase date at 128 takes 11
// bytes and gives 139 for the price, whose six bytes give 145 for the residual.
constexpr size_t kAccount = 1, kAssetNo = 4, kDescr = 11, kSerial = 42, kLocation = 68, kOther = 94,
                 kTotUnits = 120, kUnitsPer = 124, kPurchDate = 128, kPrice = 139, kResidual = 145,
                 kBook = 151, kLastDepr = 157, kYtd = 168, kLastYr = 174, kNotes = 180,
                 kPeriodsRem = 184, kDate18 = 188, kAmt19 = 199, kPerUnit = 205;
}

// A text member of at most Max characters at rec: its length byte, the
// characters and zeros to the member's end, as db::PutString writes it. The
// member's size is known here, so in a member of up to 32 characters the
// zeros and the characters go in a few moves of fixed sizes. The characters
// are read before anything is written, so they may come from the record
// itself.
template <uint8_t Max>
[[gnu::always_inline]] inline void PutText(uint8_t* rec, std::string_view s) {
  // Longer text is cut to Max without any signal to the caller. The cut also keeps the length byte
  // within the member and the writes off the next one.
  const size_t n = s.size() < Max ? s.size() : Max;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(s.data());
  uint8_t* text = rec + 1;
  if constexpr (Max > 32) {
    // The source may overlap the target when it lies in the same record, hence memmove. The zeros
    // must come after the move, or they could wipe characters not yet copied.
    std::memmove(text, src, n);
    std::memset(text + n, 0, Max - n);
    rec[0] = uint8_t(n);
    return;
  }
  // Two moves of a fixed size that may overlap, the first and the last
  // characters of the text.
  auto twoMoves = [&](auto word) {
    // Needs k <= n <= 2k: with fewer characters the tail would start before the text, with more a
    // gap would stay between the two pieces. For n = 25 and k = 16, the head covers characters 0
    // to 15 and the tail 9 to 24; the shared 9 to 15 get the same values twice.
    constexpr size_t k = sizeof word;
    decltype(word) head, tail;
    std::memcpy(&head, src, k);
    std::memcpy(&tail, src + n - k, k);
    // Both pieces are already in locals here, so clearing the whole member can't destroy a source
    // that lies inside it.
    std::memset(text, 0, Max);
    std::memcpy(text, &head, k);
    std::memcpy(text + n - k, &tail, k);
    rec[0] = uint8_t(n);
  };
  // A plain 16-byte block, used only for its size, so that the same lambda can also move texts of
  // 16 to 32 characters.
  struct Bytes16 {
    uint8_t b[16];
  };
  // The sizes are tried from large to small, so each branch sees fewer than twice its own size: 16
  // covers up to 32, 8 covers 8 to 15, and 4 covers 4 to 7. The compile-time tests drop branches
  // that a short member could never reach, and with them moves wider than the member.
  if constexpr (Max >= 16)
    if (n >= 16) return twoMoves(Bytes16{});
  if constexpr (Max >= 8)
    if (n >= 8) return twoMoves(uint64_t{});
  if constexpr (Max >= 4)
    if (n >= 4) return twoMoves(uint32_t{});
  // Up to three characters: the first, the middle and the last.
  uint8_t first = 0, middle = 0, last = 0;
  // The indexes coincide for short texts: n = 1 gives 0, 0, 0; n = 2 gives 0, 1, 1; n = 3 gives 0,
  // 1, 2. Every character is thus covered without a loop, and empty text reads nothing from the
  // source.
  if (n > 0) first = src[0], middle = src[n / 2], last = src[n - 1];
  std::memset(text, 0, Max);
  if (n > 0) text[0] = first, text[n / 2] = middle, text[n - 1] = last;
  rec[0] = uint8_t(n);
}

}  // namespace

using db::GetBool;
using db::GetInt32;
using db::GetReal;
using db::GetString;
using db::PutBool;
using db::PutInt32;
using db::PutReal;

// ---- ConfigRec ----------------------------------------------------------------
bool ConfigRec::deleted() const { return GetBool(bytes.data(), 0); }
// The last argument of GetString is the member's capacity in characters, without the length byte.
// It must equal the Max that the matching setter gives to PutText.
std::string ConfigRec::company() const { return GetString(bytes.data(), cfg::kCompany, 40); }
std::string ConfigRec::masterFile() const { return GetString(bytes.data(), cfg::kMaster, 8); }
std::string ConfigRec::assetFile() const { return GetString(bytes.data(), cfg::kAsset, 8); }
std::string ConfigRec::historyFile() const { return GetString(bytes.data(), cfg::kHistory, 8); }
std::string ConfigRec::fiscalYearEnd() const { return GetString(bytes.data(), cfg::kFiscal, 10); }
std::string ConfigRec::password() const { return GetString(bytes.data(), cfg::kPassword, 8); }
void ConfigRec::setDeleted(bool v) { PutBool(bytes.data(), 0, v); }
void ConfigRec::setCompany(std::string_view s) { PutText<40>(bytes.data() + cfg::kCompany, s); }
void ConfigRec::setMasterFile(std::string_view s) { PutText<8>(bytes.data() + cfg::kMaster, s); }
void ConfigRec::setAssetFile(std::string_view s) { PutText<8>(bytes.data() + cfg::kAsset, s); }
void ConfigRec::setHistoryFile(std::string_view s) { PutText<8>(bytes.data() + cfg::kHistory, s); }
// The date is kept as text of up to 10 characters, though its table entry has length 8. Nothing
// here checks that the text is a date.
void ConfigRec::setFiscalYearEnd(std::string_view s) {
  PutText<10>(bytes.data() + cfg::kFiscal, s);
}
void ConfigRec::setPassword(std::string_view s) { PutText<8>(bytes.data() + cfg::kPassword, s); }

// ---- MasterRec ----------------------------------------------------------------
bool MasterRec::deleted() const { return GetBool(bytes.data(), 0); }
std::string MasterRec::account() const { return GetString(bytes.data(), mst::kAccount, 2); }
std::string MasterRec::description() const { return GetString(bytes.data(), mst::kDescr, 25); }
std::string MasterRec::deprType() const { return GetString(bytes.data(), mst::kType, 1); }
int32_t MasterRec::periodsPerYear() const { return GetInt32(bytes.data(), mst::kPeriods); }
int32_t MasterRec::length() const { return GetInt32(bytes.data(), mst::kLength); }
int32_t MasterRec::practice() const { return GetInt32(bytes.data(), mst::kPractice); }
std::string MasterRec::lastMonth() const { return GetString(bytes.data(), mst::kLastMonth, 1); }
void MasterRec::setDeleted(bool v) { PutBool(bytes.data(), 0, v); }
void MasterRec::setAccount(std::string_view s) { PutText<2>(bytes.data() + mst::kAccount, s); }
void MasterRec::setDescription(std::string_view s) { PutText<25>(bytes.data() + mst::kDescr, s); }
void MasterRec::setDeprType(std::string_view s) { PutText<1>(bytes.data() + mst::kType, s); }
void MasterRec::setPeriodsPerYear(int32_t v) { PutInt32(bytes.data(), mst::kPeriods, v); }
void MasterRec::setLength(int32_t v) { PutInt32(bytes.data(), mst::kLength, v); }
void MasterRec::setPractice(int32_t v) { PutInt32(bytes.data(), mst::kPractice, v); }
void MasterRec::setLastMonth(std::string_view s) { PutText<1>(bytes.data() + mst::kLastMonth, s); }

// ---- AssetRec -----------------------------------------------------------------
bool AssetRec::deleted() const { return GetBool(bytes.data(), 0); }
std::string AssetRec::account() const { return GetString(bytes.data(), ast::kAccount, 2); }
std::string AssetRec::assetNo() const { return GetString(bytes.data(), ast::kAssetNo, 6); }
std::string AssetRec::description() const { return GetString(bytes.data(), ast::kDescr, 30); }
std::string AssetRec::serialNo() const { return GetString(bytes.data(), ast::kSerial, 25); }
std::string AssetRec::location() const { return GetString(bytes.data(), ast::kLocation, 25); }
std::string AssetRec::otherInfo() const { return GetString(bytes.data(), ast::kOther, 25); }
int32_t AssetRec::totalUnits() const { return GetInt32(bytes.data(), ast::kTotUnits); }
int32_t AssetRec::unitsPerPeriod() const { return GetInt32(bytes.data(), ast::kUnitsPer); }
std::string AssetRec::purchaseDate() const { return GetString(bytes.data(), ast::kPurchDate, 10); }
double AssetRec::price() const { return GetReal(bytes.data(), ast::kPrice); }
double AssetRec::residual() const { return GetReal(bytes.data(), ast::kResidual); }
double AssetRec::bookValue() const { return GetReal(bytes.data(), ast::kBook); }
std::string AssetRec::lastDeprDate() const { return GetString(bytes.data(), ast::kLastDepr, 10); }
double AssetRec::ytdDepr() const { return GetReal(bytes.data(), ast::kYtd); }
double AssetRec::lastYearDepr() const { return GetReal(bytes.data(), ast::kLastYr); }
int32_t AssetRec::notes() const { return GetInt32(bytes.data(), ast::kNotes); }
int32_t AssetRec::periodsLeft() const { return GetInt32(bytes.data(), ast::kPeriodsRem); }
// Named after its place in the asset field table, where HISTDATE is the 18th entry; field19 is
// HISTAMT, the 19th.
std::string AssetRec::field18() const { return GetString(bytes.data(), ast::kDate18, 10); }
double AssetRec::field19() const { return GetReal(bytes.data(), ast::kAmt19); }
double AssetRec::amountPerUnit() const { return GetReal(bytes.data(), ast::kPerUnit); }
void AssetRec::setDeleted(bool v) { PutBool(bytes.data(), 0, v); }
void AssetRec::setAccount(std::string_view s) { PutText<2>(bytes.data() + ast::kAccount, s); }
void AssetRec::setAssetNo(std::string_view s) { PutText<6>(bytes.data() + ast::kAssetNo, s); }
void AssetRec::setDescription(std::string_view s) { PutText<30>(bytes.data() + ast::kDescr, s); }
void AssetRec::setSerialNo(std::string_view s) { PutText<25>(bytes.data() + ast::kSerial, s); }
void AssetRec::setLocation(std::string_view s) { PutText<25>(bytes.data() + ast::kLocation, s); }
void AssetRec::setOtherInfo(std::string_view s) { PutText<25>(bytes.data() + ast::kOther, s); }
void AssetRec::setTotalUnits(int32_t v) { PutInt32(bytes.data(), ast::kTotUnits, v); }
void AssetRec::setUnitsPerPeriod(int32_t v) { PutInt32(bytes.data(), ast::kUnitsPer, v); }
void AssetRec::setPurchaseDate(std::string_view s) {
  PutText<10>(bytes.data() + ast::kPurchDate, s);
}
// The setters for real members hand on PutReal's bool result, unlike the text and integer setters,
// which return nothing.
bool AssetRec::setPrice(double v) { return PutReal(bytes.data(), ast::kPrice, v); }
bool AssetRec::setResidual(double v) { return PutReal(bytes.data(), ast::kResidual, v); }
bool AssetRec::setBookValue(double v) { return PutReal(bytes.data(), ast::kBook, v); }
void AssetRec::setLastDeprDate(std::string_view s) {
  PutText<10>(bytes.data() + ast::kLastDepr, s);
}
bool AssetRec::setYtdDepr(double v) { return PutReal(bytes.data(), ast::kYtd, v); }
bool AssetRec::setLastYearDepr(double v) { return PutReal(bytes.data(), ast::kLastYr, v); }
void AssetRec::setNotes(int32_t block) { PutInt32(bytes.data(), ast::kNotes, block); }
void AssetRec::setPeriodsLeft(int32_t v) { PutInt32(bytes.data(), ast::kPeriodsRem, v); }
void AssetRec::setField18(std::string_view s) { PutText<10>(bytes.data() + ast::kDate18, s); }
bool AssetRec::setField19(double v) { return PutReal(bytes.data(), ast::kAmt19, v); }
bool AssetRec::setAmountPerUnit(double v) { return PutReal(bytes.data(), ast::kPerUnit, v); }

// ---- field tables ---------------------------------------------------------------
namespace {
// Shorthand for one table entry; dec stays 0 for fields without decimals.
db::FieldDef F(const char* name, char type, uint8_t len, uint8_t dec = 0) {
  db::FieldDef f;
  f.Name = name;
  f.FieldType = type;
  f.Length = len;
  f.Decimals = dec;
  return f;
}
// Amounts hold every value of the form's 13-character amount fields.
constexpr uint8_t kAmountWidth = 16;
}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. The same holds for the two tables below.
const std::vector<db::FieldDef>& ConfigFields() {
  static const std::vector<db::FieldDef> f = {F("COMPANY", 'C', 40),  F("MASTER", 'C', 8),
                                              F("ASSET", 'C', 8),     F("HISTORY", 'C', 8),
                                              F("FISCALEND", 'D', 8), F("PASSWORD", 'C', 8)};
  return f;
}

// ACCOUNT must stay first, since MasterKey names it as field 1.
const std::vector<db::FieldDef>& MasterFields() {
  static const std::vector<db::FieldDef> f = {
      F("ACCOUNT", 'C', 2), F("DESCRIPT", 'C', 25), F("DEPRTYPE", 'C', 1), F("PERIODS", 'N', 2),
      F("LENGTH", 'N', 3),  F("PRACTICE", 'N', 1),  F("LASTMONTH", 'C', 1)};
  return f;
}

// ACCOUNT and ASSETNO must stay first and second, since AssetKey names them as fields 1 and 2. The
// order of the rest has to follow the offsets in ast.
const std::vector<db::FieldDef>& AssetFields() {
  static const std::vector<db::FieldDef> f = {F("ACCOUNT", 'C', 2),
                                              F("ASSETNO", 'C', 6),
                                              F("DESCRIPT", 'C', 30),
                                              F("SERIALNO", 'C', 25),
                                              F("LOCATION", 'C', 25),
                                              F("OTHERINFO", 'C', 25),
                                              F("TOTUNITS", 'N', 10),
                                              F("UNITSPER", 'N', 10),
                                              F("PURCHDATE", 'D', 8),
                                              F("PRICE", 'N', kAmountWidth, 2),
                                              F("RESIDUAL", 'N', kAmountWidth, 2),
                                              F("BOOKVALUE", 'N', kAmountWidth, 2),
                                              F("LASTDEPR", 'D', 8),
                                              F("YTDDEPR", 'N', kAmountWidth, 2),
                                              F("LASTYRDEPR", 'N', kAmountWidth, 2),
                                              F("NOTES", 'M', 10),
                                              F("PERIODSREM", 'N', 10),
                                              F("HISTDATE", 'D', 8),
                                              F("HISTAMT", 'N', kAmountWidth, 2),
                                              F("AMTPERUNIT", 'N', 14, 4)};
  return f;
}

// ---- key makers -------------------------------------------------------------------
std::string MasterKeyOf(const MasterRec& r) {
  std::string a = toolkit::UpCaseText(r.account());
  a.resize(2, ' ');
  return a;
}

// Made straight from the members' bytes: the account upper-cased, then the
// number, each padded with blanks to its width; the eight characters are
// put together in one word (little-endian: the first in its lowest byte).
std::string AssetKeyOf(const AssetRec& r) {
  const uint8_t* b = r.bytes.data();
  // The length bytes are capped at the members' widths, so a larger value in the record can
  // neither let in bytes of a neighbouring member nor push the mask shifts below to 64 bits or
  // more.
  const size_t account = std::min<size_t>(b[ast::kAccount], 2);
  const size_t number = std::min<size_t>(b[ast::kAssetNo], 6);
  constexpr uint64_t kBlanks = 0x2020202020202020;
  uint64_t acct = uint64_t(b[ast::kAccount + 1]) | uint64_t(b[ast::kAccount + 2]) << 8;
  uint64_t num = 0;
  // Six bytes fill the low 48 bits and leave the top 16 zero, so the later shift by 16 loses
  // nothing.
  std::memcpy(&num, b + ast::kAssetNo + 1, 6);
  // A mask with one 0xFF for each character in use: length 1 gives 0xFF, length 0 gives 0. Bytes
  // beyond the length are replaced by blanks whatever they hold.
  const uint64_t acctKept = (uint64_t(1) << (8 * account)) - 1;
  const uint64_t numKept = (uint64_t(1) << (8 * number)) - 1;
  acct = (acct & acctKept) | (kBlanks & 0xFFFF & ~acctKept);
  num = (num & numKept) | (kBlanks & 0xFFFFFFFFFFFF & ~numKept);
  // Account "a" and number "12" give 0x2061 and 0x202020203231, joined as 0x2020202032312061. In
  // memory that reads "a 12" and four blanks, and the loop below turns it into "A 12" and four
  // blanks.
  const uint64_t word = acct | num << 16;
  char key[8];
  std::memcpy(key, &word, 8);
  // Only the two account characters are upper-cased; asset numbers that differ in case keep
  // different keys.
  for (size_t i = 0; i < 2; ++i)
    if (key[i] >= 'a' && key[i] <= 'z') key[i] = char(key[i] - 'a' + 'A');
  return std::string(key, 8);
}

// A single character left after stripping moves to the second place, so "5" becomes " 5" and sorts
// before two-digit accounts such as "10". Empty results and results of two or more characters get
// no padding and no cut.
std::string NormalAccount(const std::string& account) {
  std::string t = toolkit::StripChar('B', ' ', account);
  if (t.size() == 1) t = " " + t;
  return toolkit::UpCaseText(t);
}

// Each names the fields it reads (ACCOUNT; ACCOUNT and ASSETNO).
kernel::KeyMaker MasterKey(const MasterRec& r) {
  return {[&r] { return MasterKeyOf(r); }, {1}};
}
kernel::KeyMaker AssetKey(const AssetRec& r) {
  return {[&r] { return AssetKeyOf(r); }, {1, 2}};
}

// ---- company file names -------------------------------------------------------------
namespace {
std::string Upper(std::string s) { return toolkit::UpCaseText(s); }
}  // namespace

// Returns an empty string for an acceptable name, otherwise the message for the first rule broken.
// The limit of 8 matches the file name members of ConfigRec, whose setters would cut a longer
// name. Blanks are refused too, so padded names must be trimmed beforehand.
std::string CheckCompanyFileName(const std::string& what, const std::string& name) {
  if (name.empty() || name.size() > 8) return what + " file name must be 1 to 8 characters";
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return what + " file name \"" + name + "\": \"" + c + "\" is not allowed";
  }
  // Compared in upper case, so "config" is refused just like "CONFIG".
  std::string u = Upper(name);
  if (u == "CONFIG" || u == "CHGDASST" || u == "CHGDMST")
    return what + " file name \"" + name + "\" is reserved";
  return {};
}

// Checks the pair within one company and reports only the first problem, master before asset. Only
// trailing blanks are dropped; a leading one stays and fails the character check.
std::string CheckCompanyFileNames(const std::string& masterIn, const std::string& assetIn) {
  auto trim = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  std::string masterName = trim(masterIn), assetName = trim(assetIn);
  std::string e = CheckCompanyFileName("Master", masterName);
  if (e.empty()) e = CheckCompanyFileName("Asset", assetName);
  // Reached only when both names are valid by themselves. Case does not count: "Books" and "BOOKS"
  // are taken as the same file.
  if (e.empty() && Upper(masterName) == Upper(assetName))
    e = "Master and asset file names must differ";
  return e;
}

// The form in which names of different companies are compared, so that neither case nor stripped
// blanks hide a match.
std::string CompanyFileKey(const std::string& name) {
  return Upper(toolkit::StripChar('B', ' ', name));
}

// Looks for a file that would serve as master in one company and as asset in the other. Two
// companies with the same master name, or the same asset name, get no message here. An empty
// result means no clash.
std::string CompanyFileClash(const std::string& master, const std::string& asset, int32_t otherNo,
                             const std::string& otherMaster, const std::string& otherAsset) {
  const std::string no = std::to_string(otherNo), m = CompanyFileKey(master),
                    a = CompanyFileKey(asset);
  // The test for an empty key keeps two names that are both blank from counting as a match.
  if (!m.empty() && m == CompanyFileKey(otherAsset))
    return "Company " + no + " has \"" + m + "\" as asset file";
  if (!a.empty() && a == CompanyFileKey(otherMaster))
    return "Company " + no + " has \"" + a + "\" as master file";
  return {};
}

}  // namespace programs
