// MOKTA: start-up, the record transfer between the master file and the form,
// saving and the exit. The form, its hooks and keys are in form.cpp; the
// report in masterreport.cpp.
#include "programs/mokta/mokta.h"

#include <string>

#include "db/index.h"
#include "db/record.h"
#include "db/table.h"
#include "forms/fields.h"
#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/toolkit.h"
#include "programs/checks.h"
#include "programs/formloop.h"
#include "programs/mokta/internal.h"
#include "programs/saving.h"
#include "programs/startup.h"
#include "screen/helpers.h"
#include "screen/sayget.h"
#include "screen/sqz.h"
#include "screen/video.h"
#include "screen/window.h"

namespace mokta {

State &S() {
  static State s;
  return s;
}

namespace {

using programs::ClearScreen;
using programs::RefuseStart;

}  // namespace

// ---- notices ------------------------------------------------------------------------------------
void Notice(const std::string &text) { programs::Notice(22, 20, text); }

void ClearExplanation() {
  for (int row = 19; row <= 21; ++row) Message(19, row, std::string(47, ' '));
}

// ---- the form's variables and the edit copy -----------------------------------------------------
void SyncEditCopy() {
  auto &s = S();
  auto &e = s.editCopy;
  e.setAccount(s.account);
  e.setDescription(s.description);
  e.setDeprType(s.deprType);
  e.setPeriodsPerYear(s.periods);
  e.setLength(s.length);
  e.setPractice(s.practice);
  e.setLastMonth(s.lastMonth);
}

void LoadForm() {
  auto &s = S();
  if (db::dEOF()) return;
  s.editCopy = s.table;
  s.editCopy.setDeleted(false);
  s.shownRecord = db::RecNo();
  s.account = kernel::TrimRight(s.editCopy.account());
  s.description = kernel::TrimRight(s.editCopy.description());
  s.deprType = kernel::TrimRight(s.editCopy.deprType());
  s.periods = s.editCopy.periodsPerYear();
  s.length = s.editCopy.length();
  s.practice = s.editCopy.practice();
  s.lastMonth = kernel::TrimRight(s.editCopy.lastMonth());
}

void ClearForm() {
  auto &s = S();
  s.account.clear();
  s.description.clear();
  s.deprType.clear();
  s.lastMonth.clear();
  s.periods = s.length = s.practice = 0;
  SyncEditCopy();
  s.shownRecord = 0;
}

// ---- saving -------------------------------------------------------------------------------------
namespace {

// Why the form cannot be saved as it stands; empty when it can. asNew: the
// save appends. May move the master file (the look-up of the key).
std::string SaveRefusal(const std::string &account, bool asNew) {
  auto &s = S();
  if (account.empty()) return "Asset Account may not be empty";
  // The numbers must fit their table fields (a wider one is stored as stars).
  std::string refusal = programs::CountRefusal("Period", s.periods, 4);
  if (refusal.empty()) refusal = programs::CountRefusal("Length of Time", s.length, 5);
  if (refusal.empty()) refusal = programs::CountRefusal("Accounting Practice", s.practice, 6);
  if (!refusal.empty()) return refusal;
  // A last-month answer stored by F3 or F9 without its field's check.
  std::string lastMonth = toolkit::UpCaseText(kernel::TrimRight(s.lastMonth));
  if (!lastMonth.empty() && lastMonth != "Y" && lastMonth != "N")
    return "Last Month must be Y or N";
  if (asNew) {
    db::FIND(account);
    if (db::Found && !db::dEOF() && programs::MasterKeyOf(s.table) == account)
      return "Asset Account already exists";
  }
  return {};
}

}  // namespace

bool SaveAccount() {
  auto &s = S();
  SyncEditCopy();
  std::string account = NormalAccount(s.account);
  db::Select(kMasterArea);
  // Only an account the form shows as stored can be replaced; the shown
  // account with another key typed over it (stored by F3 or F9 without its
  // look-up) is a new account, as the look-up would have made it.
  bool asNew = s.newRecord || s.shownRecord <= 0;
  if (!asNew) {
    if (db::RecNo() != s.shownRecord) db::GO(s.shownRecord);
    if (programs::MasterKeyOf(s.table) != account) asNew = true;
  }
  std::string refusal = SaveRefusal(account, asNew);
  if (s.shownRecord > 0 && db::RecNo() != s.shownRecord) db::GO(s.shownRecord);
  if (!refusal.empty()) {
    Notice(refusal);
    return false;
  }
  s.table = s.editCopy;
  s.table.setDeleted(false);
  s.table.setAccount(account);
  s.account = account;
  programs::StoreRecord(asNew);
  s.shownRecord = db::RecNo();
  s.editCopy = s.table;
  s.newRecord = false;
  s.recordChanged = false;
  s.previousCopy = s.table;
  return true;
}

// ---- exit ---------------------------------------------------------------------------------------
bool HasSomethingToSave() {
  auto &s = S();
  // An empty account means there is nothing to save (F9 says why).
  if (NormalAccount(s.account).empty()) return false;
  return s.newRecord || s.recordChanged;
}

void ExitProgram() {
  auto &s = S();
  if (!s.formBlank && HasSomethingToSave()) {
    ClearExplanation();
    if (programs::AskToSaveAtExit() && !SaveAccount()) {
      Message(22, 21, std::string(16, ' '));
      s.quitRequested = false;
      s.nextField = 1;
      return;
    }
  }
  programs::CleanUp(kMasterArea);
  programs::CloseDown();
  platform::Halt(0);
}

// ---- start-up -----------------------------------------------------------------------------------
namespace {

// Start-up steps run with engine errors neither shown nor halting; each is
// checked afterwards. A corrupt table (222) ends the program with its message
// box, and so does a damaged table (no dBASE table 210, a field of unknown
// type 211, cut short 213: from USE or the table's first read, by CopyTo or
// the index build); after the opening of the index (index names its file),
// every fault of the index ends the program with the box that names it (on
// two lines: one holds no more than 76 characters). Any
// other failure goes to the error screen, as it would with errors halting.
void CheckStep(const std::string &table, const std::string &index = {}) {
  uint16_t code = kernel::Core.ErrorCode;
  if (code == 0) return;
  if (!index.empty() && programs::IsIndexFault(code))
    RefuseStart(table + " index " + programs::NameOnDisk(index) +
                " is corrupt.;Please delete it and rerun program...Press Esc");
  if (code == 210 || code == 211 || code == 213 || code == 222)
    RefuseStart(table + " file is corrupt.  Please restore from backup...Press Esc");
  kernel::ShowErrorAndHalt();
}

void Clear() { kernel::Core.ErrorCode = 0; }

void StartUp() {
  auto &s = S();
  // The company records.
  programs::OpenConfig(s.company);
  // The table layer's errors come back to be checked here, so that a
  // damaged or missing file gets its own message box.
  db::ErrorHaltOff();
  // The company named by the argument.
  ClearScreen();
  int32_t recordNo = programs::CompanyRecordArgument();
  Clear();
  db::GO(recordNo);
  // A record number outside the table leaves the file names empty.
  if (kernel::Core.ErrorCode != 0) RefuseStart(programs::kMasterNotFound);
  const programs::CompanyFiles files = programs::CompanyFileNames(s.company);
  // The master table, and the start-up copy of it.
  programs::RequireFile(files.master + ".DBF", programs::kMasterNotFound);
  db::Select(kMasterArea);
  Clear();
  db::USE(files.master, s.table.bytes.data(), programs::MasterRec::kSize);
  CheckStep("Master");
  programs::StartUpCopy("chgdmst.dbf");
  CheckStep("Master");
  // The master index, built when missing.
  programs::OpenIndex(programs::MasterKey(S().table), files.master,
                      "Indexing Fixed Asset MASTER...", true,
                      [&] { CheckStep("Master", files.master + ".IND"); });
  // The asset table and its index, built when missing.
  programs::RequireFile(files.asset + ".DBF", "Fixed Assets File Not Found...Press ESC");
  db::Select(kAssetArea);
  db::USE(files.asset, s.asset.bytes.data(), programs::AssetRec::kSize);
  CheckStep("Assets");
  programs::OpenIndex(programs::AssetKey(S().asset), files.asset,
                      "Indexing Fixed Assets File!  Please wait...", false,
                      [&] { CheckStep("Assets", files.asset + ".IND"); });
  // The master table is the one the form works on; from here on an error
  // of the table layer halts on the error screen.
  db::Select(kMasterArea);
  db::ErrorHaltOn();
  // The form: no progress texts, every character allowed, its fields,
  // hooks and colours, deleted accounts out of sight, blank.
  db::ProgressOff();
  db::IndexTalkOff();
  screen::AllowAllChars();
  s.newRecord = true;
  s.recordChanged = false;
  programs::ChooseColours();
  DefineForm();
  InstallHooks();
  NormalColours();
  forms::Set_Error_Beep(false);
  db::SetDeletedOn();
  ClearForm();
  s.nextField = 1;
  s.editCopy.setDeleted(false);
  s.previousCopy = s.editCopy;
  // The screen with the company's name; the table at its first account,
  // the form blank.
  ClearScreen();
  screen::PopObjLib(ScreenLibrary(), "MOKTA");
  programs::ShowCompanyName(s.company);
  db::GoTop();
  s.formBlank = true;
}

}  // namespace

void Run() {
  programs::InitModules();
  StartUp();
  programs::RunFormLoop(S().nextField, S().quitRequested, [] { ExitProgram(); });
}

}  // namespace mokta
