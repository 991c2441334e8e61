// The typed records of the suite's three tables and the key makers of the
// two index files.
//
// Each record is the byte image the table layer exchanges with USE, Append
// and Replace (db/record.h gives the member layout); the accessors read and
// write its members by position. The field tables (ConfigFields,
// MasterFields, AssetFields) give the dBASE field names, types and widths in
// table order; tables are created from them, and their typed-record sizes are
// exactly the record sizes below.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/dbf_file.h"
#include "kernel/hooks.h"

namespace programs {

// ---- CONFIG.DBF ---------------------------------------------------------------
struct ConfigRec {
  static constexpr uint16_t kSize = 89;
  std::array<uint8_t, kSize> bytes{};

  bool deleted() const;
  std::string company() const;        // C 40
  std::string masterFile() const;     // C 8
  std::string assetFile() const;      // C 8
  std::string historyFile() const;    // C 8
  std::string fiscalYearEnd() const;  // D
  std::string password() const;       // C 8
  void setDeleted(bool v);
  void setCompany(std::string_view s);
  void setMasterFile(std::string_view s);
  void setAssetFile(std::string_view s);
  void setHistoryFile(std::string_view s);
  void setFiscalYearEnd(std::string_view s);
  void setPassword(std::string_view s);
};

// ---- master file (asset accounts) --------------------------------------------
struct MasterRec {
  static constexpr uint16_t kSize = 46;
  std::array<uint8_t, kSize> bytes{};

  bool deleted() const;
  std::string account() const;      // C 2
  std::string description() const;  // C 25
  std::string deprType() const;     // C 1: "0".."4"
  int32_t periodsPerYear() const;   // N
  int32_t length() const;           // N, years
  int32_t practice() const;         // N, 1..3
  std::string lastMonth() const;    // C 1: "Y" / "N"
  void setDeleted(bool v);
  void setAccount(std::string_view s);
  void setDescription(std::string_view s);
  void setDeprType(std::string_view s);
  void setPeriodsPerYear(int32_t v);
  void setLength(int32_t v);
  void setPractice(int32_t v);
  void setLastMonth(std::string_view s);
};

// ---- asset file -----------------------------------------------------------------
struct AssetRec {
  static constexpr uint16_t kSize = 211;
  std::array<uint8_t, kSize> bytes{};

  bool deleted() const;
  std::string account() const;       // 1  C 2
  std::string assetNo() const;       // 2  C 6
  std::string description() const;   // 3  C 30
  std::string serialNo() const;      // 4  C 25
  std::string location() const;      // 5  C 25
  std::string otherInfo() const;     // 6  C 25
  int32_t totalUnits() const;        // 7  N
  int32_t unitsPerPeriod() const;    // 8  N
  std::string purchaseDate() const;  // 9  D
  double price() const;              // 10 N dec
  double residual() const;           // 11 N dec
  double bookValue() const;          // 12 N dec
  std::string lastDeprDate() const;  // 13 D
  double ytdDepr() const;            // 14 N dec
  double lastYearDepr() const;       // 15 N dec
  int32_t notes() const;             // 16 M: block number, 0 none
  int32_t periodsLeft() const;       // 17 N
  std::string field18() const;       // 18 D (not shown)
  double field19() const;            // 19 N dec (not shown)
  double amountPerUnit() const;      // 20 N dec
  void setDeleted(bool v);
  void setAccount(std::string_view s);
  void setAssetNo(std::string_view s);
  void setDescription(std::string_view s);
  void setSerialNo(std::string_view s);
  void setLocation(std::string_view s);
  void setOtherInfo(std::string_view s);
  void setTotalUnits(int32_t v);
  void setUnitsPerPeriod(int32_t v);
  void setPurchaseDate(std::string_view s);
  // Amounts: false (0 stored) when the value is beyond a 6-byte real.
  bool setPrice(double v);
  bool setResidual(double v);
  bool setBookValue(double v);
  void setLastDeprDate(std::string_view s);
  bool setYtdDepr(double v);
  bool setLastYearDepr(double v);
  void setNotes(int32_t block);
  void setPeriodsLeft(int32_t v);
  void setField18(std::string_view s);
  bool setField19(double v);
  bool setAmountPerUnit(double v);
};

// Field tables in table order (names of at most 10 characters).
const std::vector<db::FieldDef>& ConfigFields();
const std::vector<db::FieldDef>& MasterFields();
const std::vector<db::FieldDef>& AssetFields();

// Key makers of the index layer over a record that the table layer fills
// (the index layer calls them for the current record).
kernel::KeyMaker MasterKey(const MasterRec& r);
kernel::KeyMaker AssetKey(const AssetRec& r);

// Key makers: MasterKey is the upper-cased account (2 characters); AssetKey
// the upper-cased account followed by the asset number as stored (8).
std::string MasterKeyOf(const MasterRec& r);
std::string AssetKeyOf(const AssetRec& r);

// An account as typed made what the index keys hold: blanks trimmed, upper
// case, one character right-aligned in 2 (" 5").
std::string NormalAccount(const std::string& account);

// The company-file-name rule shared by the programs and the initializer:
// 1 to 8 letters, digits, "_" or "-"; not CONFIG, CHGDASST or CHGDMST (in any
// case); master and asset names not equal to each other (in any case).
// Trailing blanks (as a C field holds them) are ignored. Empty when the
// names are acceptable, else a one-line reason that fits TREMOC's message
// frame (kNoticeWidth).
std::string CheckCompanyFileNames(const std::string& masterName, const std::string& assetName);
// The rule for one of the two names, without trailing blanks; what is
// "Master" or "Asset", the start of the reason.
std::string CheckCompanyFileName(const std::string& what, const std::string& name);

// A company file name as the names are compared: without blanks, in
// capitals.
std::string CompanyFileKey(const std::string& name);
// The clash of a company's file names with those of company record otherNo:
// its master name used there for the asset file, or its asset name for the
// master file (names compared without case and blanks; an empty name is not
// checked). The same names in the same roles are no clash. Empty when there
// is none, else a one-line reason.
std::string CompanyFileClash(const std::string& master, const std::string& asset, int32_t otherNo,
                             const std::string& otherMaster, const std::string& otherAsset);

}  // namespace programs
