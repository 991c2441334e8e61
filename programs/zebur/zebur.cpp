// ZEBUR: start-up, the record transfer between the asset table and the form,
// saving and the exit. The form, its hooks and keys are in form.cpp.
#include "programs/zebur/zebur.h"

#include <algorithm>

#include "db/index.h"
#include "db/record.h"
#include "db/table.h"
#include "editor/edit.h"
#include "editor/memo.h"
#include "forms/fields.h"
#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/toolkit.h"
#include "programs/checks.h"
#include "programs/formloop.h"
#include "programs/saving.h"
#include "programs/startup.h"
#include "programs/zebur/internal.h"
#include "screen/helpers.h"
#include "screen/sayget.h"
#include "screen/sqz.h"
#include "screen/video.h"
#include "screen/window.h"

namespace zebur {

State& S() {
  static State s;
  return s;
}

namespace {

constexpr int kAssetArea = 1;
constexpr int kMasterArea = 2;
// The two date fields of the asset table.
constexpr uint8_t kPurchaseDateField = 9, kLastDeprDateField = 13;

using programs::ClearScreen;

std::string Trim(const std::string& s) { return toolkit::StripChar('B', ' ', s); }

// An amount as the form loads it: 2 decimals after a point, right-aligned in
// 12, whatever the country (the form's amounts always use "," and ".").
std::string AmountText(double v) { return screen::RealToPointStr(v, 12, 2); }

double AmountValue(const std::string& text) {
  double v = 0;
  if (!db::ParseReal(AmountDigits(text), &v)) v = 0;
  return v;
}

// A date of the table record as the form shows it: empty for a blank date.
std::string ShownDate(const std::string& d) {
  return (d.empty() || d[0] == ' ') ? std::string() : d;
}

// The asset number as stored: the number text right-aligned in 5, then the
// suffix (a blank when there is none).
std::string StoredAssetNo() {
  auto& s = S();
  std::string number = s.numberText.substr(0, std::min<size_t>(s.numberText.size(), 5));
  if (number.size() < 5) number = std::string(5 - number.size(), ' ') + number;
  std::string suffix = s.suffixText.empty() ? " " : s.suffixText.substr(0, 1);
  return number + suffix;
}

}  // namespace

bool LookUpMaster(const std::string& account) {
  db::Select(kMasterArea);
  db::FIND(account);
  bool found = db::Found;
  db::Select(kAssetArea);
  return found;
}

// ---- notices ------------------------------------------------------------------------------------
// A short notice at column 20, row 20, shown for a second.
void Notice(const std::string& text) { programs::Notice(20, 20, text); }

// ---- the form's variables and the edit copy -----------------------------------------------------
// The fields bound to the edit copy are kept in their own variables; this
// puts them into the edit copy.
void SyncEditCopy() {
  auto& s = S();
  s.editCopy.setAccount(s.account);
  s.editCopy.setDescription(s.description);
  s.editCopy.setSerialNo(s.serialNo);
  s.editCopy.setLocation(s.location);
  s.editCopy.setOtherInfo(s.otherInfo);
  s.editCopy.setTotalUnits(s.totalUnits);
  s.editCopy.setUnitsPerPeriod(s.unitsPerPeriod);
}

// The stored dates of the asset the table stands on.
void LoadStoredDates() {
  auto& s = S();
  s.purchaseDateStored = programs::StoredField(kPurchaseDateField, db::RecNo());
  s.lastDeprDateStored = programs::StoredField(kLastDeprDateField, db::RecNo());
}

// The stored dates of the asset just saved.
void KeepWrittenDates() {
  auto& s = S();
  s.purchaseDateStored = programs::WrittenField(kPurchaseDateField);
  s.lastDeprDateStored = programs::WrittenField(kLastDeprDateField);
}

void KeepPreviousDates() {
  auto& s = S();
  s.previousPurchaseDate = s.purchaseDateStored;
  s.previousLastDeprDate = s.lastDeprDateStored;
}

void LoadForm() {
  auto& s = S();
  if (db::dEOF()) return;
  s.editCopy = s.table;
  s.editCopy.setDeleted(false);
  s.shownRecord = db::RecNo();
  s.notesBlock = s.table.notes();
  std::string no = s.editCopy.assetNo();
  no.resize(6, ' ');
  s.numberText = kernel::TrimRight(no.substr(0, 5));
  s.suffixText = no.substr(5, 1);
  s.account = s.editCopy.account();
  s.description = kernel::TrimRight(s.editCopy.description());
  s.serialNo = kernel::TrimRight(s.editCopy.serialNo());
  s.location = kernel::TrimRight(s.editCopy.location());
  s.otherInfo = kernel::TrimRight(s.editCopy.otherInfo());
  s.totalUnits = s.editCopy.totalUnits();
  s.unitsPerPeriod = s.editCopy.unitsPerPeriod();
  s.priceText = AmountText(s.editCopy.price());
  s.residualText = AmountText(s.editCopy.residual());
  s.bookText = AmountText(s.editCopy.bookValue());
  s.ytdText = AmountText(s.editCopy.ytdDepr());
  s.lastYearText = AmountText(s.editCopy.lastYearDepr());
  s.purchaseDateText = ShownDate(s.editCopy.purchaseDate());
  s.lastDeprDateText = ShownDate(s.editCopy.lastDeprDate());
  LoadStoredDates();
  // The master record follows the asset shown (its depreciation type decides
  // the units-left lines, its periods those of a new asset made from it).
  LookUpMaster(NormalAccount(s.account));
}

void ClearForm() {
  auto& s = S();
  s.account.clear();
  s.numberText.clear();
  s.suffixText.clear();
  s.description.clear();
  s.serialNo.clear();
  s.location.clear();
  s.otherInfo.clear();
  s.priceText.clear();
  s.residualText.clear();
  s.bookText.clear();
  s.ytdText.clear();
  s.lastYearText.clear();
  s.purchaseDateText.clear();
  s.lastDeprDateText.clear();
  s.purchaseDateStored.clear();
  s.lastDeprDateStored.clear();
  s.totalUnits = 0;
  s.unitsPerPeriod = 0;
  auto& e = s.editCopy;
  e.setAccount("");
  e.setAssetNo("");
  e.setDescription("");
  e.setSerialNo("");
  e.setLocation("");
  e.setOtherInfo("");
  e.setTotalUnits(0);
  e.setUnitsPerPeriod(0);
  e.setPurchaseDate("");
  e.setLastDeprDate("");
  e.setPrice(0);
  e.setResidual(0);
  e.setBookValue(0);
  e.setYtdDepr(0);
  e.setLastYearDepr(0);
  e.setNotes(0);
  e.setPeriodsLeft(0);
  e.setField18("");
  e.setField19(0);
  e.setAmountPerUnit(0);
  s.totalToDate = 0;
  s.shownRecord = 0;
  s.notesBlock = 0;
}

// ---- saving -------------------------------------------------------------------------------------
namespace {

// The periods remaining of a new asset: the account's length in years times
// its periods per year.
int64_t NewPeriodsLeft() {
  const auto& m = S().master;
  return int64_t(m.length()) * m.periodsPerYear();
}

// Why the form cannot be saved as it stands; empty when it can. The field
// it names goes to refusedField. May move the asset table (the look-up of
// the key).
std::string SaveRefusal(const std::string& key) {
  auto& s = S();

  // Every amount and count must fit the table's own field, to the cent.
  double price = AmountValue(s.priceText), book = AmountValue(s.bookText);
  if (s.newRecord && book == 0) book = price;  // step 5 of the save
  const struct {
    const char* label;
    double value;
    int field;
  } amounts[] = {{"Purchase Price", price, 10},
                 {"Residual Value", AmountValue(s.residualText), 11},
                 {"Book Value", book, 12},
                 {"YTD Depreciation", AmountValue(s.ytdText), 14},
                 {"Last Yrs Depreciation", AmountValue(s.lastYearText), 15}};
  for (const auto& a : amounts) {
    std::string refusal = programs::AmountRefusal(a.label, a.value, a.field);
    if (!refusal.empty()) return refusal;
  }
  if (s.totalUnits < 0 || s.unitsPerPeriod < 0) return "Units may not be negative";
  std::string refusal = programs::CountRefusal("Tot Units/Yield", s.totalUnits, 7);
  if (refusal.empty()) refusal = programs::CountRefusal("Yield-Units/Per", s.unitsPerPeriod, 8);
  if (refusal.empty() && s.newRecord)
    refusal = programs::CountRefusal("Periods Remaining", NewPeriodsLeft(), 17);
  if (!refusal.empty()) return refusal;
  // A date typed and saved before its field was left (F9) is checked here.
  if (!programs::IsEmptyDate(s.purchaseDateText) && !kernel::CheckDateText(s.purchaseDateText))
    return "Invalid Purchase Date";
  if (!programs::IsEmptyDate(s.lastDeprDateText) && !kernel::CheckDateText(s.lastDeprDateText))
    return "Invalid Last Depreciation Date";
  if (Trim(s.numberText).empty()) return "Asset Number may not be empty";
  // A new asset, or a stored one whose key was changed, may not take the
  // key of another asset.
  if (s.newRecord || programs::AssetKeyOf(s.table) != key) {
    db::FIND(key);
    if (db::Found && !db::dEOF() && programs::AssetKeyOf(s.table) == key &&
        (s.newRecord || db::RecNo() != s.shownRecord))
      return "Asset Number already exists";
  }
  if (s.newRecord && !LookUpMaster(key.substr(0, 2))) return "Non-existent Asset Account";
  // Whichever key saves, an asset has a price and a purchase date.
  if (Trim(s.priceText).empty()) {
    s.refusedField = 8;
    return "Purchase Price may not be empty";
  }
  if (programs::IsEmptyDate(s.purchaseDateText)) {
    s.refusedField = 9;
    return "Purchase Date may not be empty";
  }
  return {};
}

}  // namespace

bool HasSomethingToSave() {
  auto& s = S();
  if (!s.newRecord) return s.recordChanged;
  return !NormalAccount(s.account).empty();
}

bool SaveAsset() {
  auto& s = S();
  s.refusedField = 0;
  SyncEditCopy();
  std::string account = NormalAccount(s.account);
  // An asset without an account is silently not saved.
  if (account.empty()) return true;
  db::Select(kAssetArea);
  // Only an asset the form shows as stored can be replaced.
  if (s.shownRecord <= 0) s.newRecord = true;
  if (!s.newRecord && db::RecNo() != s.shownRecord) db::GO(s.shownRecord);
  // The notes block goes with the asset the form shows.
  programs::AssetRec before = s.table;
  int32_t notes = s.notesBlock;
  std::string assetNo = StoredAssetNo();
  std::string refusal = SaveRefusal(account + assetNo);
  if (!s.newRecord) {
    // back to the asset shown, its record as it was
    if (db::RecNo() != s.shownRecord) db::GO(s.shownRecord);
    s.table = before;
  }
  if (!refusal.empty()) {
    Notice(refusal);
    return false;
  }
  s.table = s.editCopy;
  s.table.setNotes(notes);
  s.table.setAccount(account);
  s.account = account;
  // The number, and the dates as the table stores them.
  s.table.setAssetNo(assetNo);
  s.table.setPurchaseDate(programs::DateTextToStore(s.purchaseDateText, s.purchaseDateStored));
  s.table.setLastDeprDate(programs::DateTextToStore(s.lastDeprDateText, s.lastDeprDateStored));
  // The amounts.
  s.table.setPrice(AmountValue(s.priceText));
  s.table.setResidual(AmountValue(s.residualText));
  s.table.setBookValue(AmountValue(s.bookText));
  s.table.setYtdDepr(AmountValue(s.ytdText));
  s.table.setLastYearDepr(AmountValue(s.lastYearText));
  // A new asset starts at its price, with all its periods left.
  if (s.newRecord) {
    if (s.table.bookValue() == 0) s.table.setBookValue(s.table.price());
    s.table.setPeriodsLeft(int32_t(NewPeriodsLeft()));
  }
  programs::StoreRecord(s.newRecord);
  // The form now shows the stored asset, unchanged.
  s.shownRecord = db::RecNo();
  s.editCopy = s.table;
  // The dates as the table holds them, in the date style.
  s.purchaseDateText = ShownDate(s.table.purchaseDate());
  s.lastDeprDateText = ShownDate(s.table.lastDeprDate());
  KeepWrittenDates();
  s.newRecord = false;
  s.recordChanged = false;
  s.previousCopy = s.table;
  KeepPreviousDates();
  return true;
}

// ---- exit ---------------------------------------------------------------------------------------
bool ExitProgram() {
  auto& s = S();
  if (!s.formBlank && HasSomethingToSave()) {
    if (programs::AskToSaveAtExit() && !SaveAsset()) {
      Message(22, 21, std::string(16, ' '));
      s.quitRequested = false;
      s.nextField = s.refusedField != 0 ? s.refusedField : 1;
      return false;
    }
  }
  programs::CleanUp(kAssetArea);
  programs::CloseDown();
  platform::Halt(0);
}

// ---- start-up -----------------------------------------------------------------------------------
namespace {

void StartUp() {
  auto& s = S();
  // The company records; the company named by the argument.
  programs::OpenConfig(s.company);
  ClearScreen();
  db::GO(programs::CompanyRecordArgument());
  const programs::CompanyFiles files = programs::CompanyFileNames(s.company);
  // The master table and its index, built when missing.
  programs::RequireFile(files.master + ".DBF", programs::kMasterNotFound);
  db::Select(kMasterArea);
  db::USE(files.master, s.master.bytes.data(), programs::MasterRec::kSize);
  programs::OpenIndex(programs::MasterKey(S().master), files.master,
                      "Indexing Fixed Asset MASTER...", true);
  // The asset table with its start-up copy, and its index, built when
  // missing.
  programs::RequireFile(files.asset + ".DBF", "Fixed Assets File Not Found...Press ESC");
  db::GoTop();
  db::Select(kAssetArea);
  db::USE(files.asset, s.table.bytes.data(), programs::AssetRec::kSize);
  programs::StartUpCopy("chgdasst");
  programs::OpenIndex(programs::AssetKey(S().table), files.asset,
                      "Indexing Fixed Assets File!  Please wait...", false);
  // No progress texts, every character allowed, the colours.
  db::ProgressOff();
  db::IndexTalkOff();
  screen::AllowAllChars();
  s.newRecord = true;
  s.recordChanged = false;
  programs::ChooseColours();
  screen::SetColors(programs::Colour(1), programs::Colour(2), programs::Colour(3),
                    programs::Colour(4));
  // The form: its fields, blank, deleted assets out of sight, its hooks.
  DefineForm();
  ClearForm();
  forms::Set_Error_Beep(false);
  db::SetDeletedOn();
  InstallHooks();
  s.editConfirmed = false;
  s.nextField = 1;
  s.editCopy.setDeleted(false);
  s.previousCopy = s.editCopy;
  KeepPreviousDates();
  // The screen with the company's name; the table at its first asset.
  ClearScreen();
  screen::PopObjLib(ScreenLibrary(), "ZEBUR");
  programs::ShowCompanyName(s.company);
  db::GoTop();
  s.formBlank = true;
}

}  // namespace

void Run() {
  programs::InitModules(editor::MemoInit, editor::EditorInit);
  StartUp();
  programs::RunFormLoop(S().nextField, S().quitRequested, [] { ExitProgram(); });
}

}  // namespace zebur
