// TREMOC: start-up behind the master-password gate, the record transfer
// between CONFIG.DBF and the form, saving and the exit. The form, its hooks
// and keys are in form.cpp, the printed list in report.cpp.
#include "programs/tremoc/tremoc.h"

#include "db/index.h"
#include "db/table.h"
#include "forms/fields.h"
#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/toolkit.h"
#include "programs/checks.h"
#include "programs/cipher.h"
#include "programs/formloop.h"
#include "programs/messages.h"
#include "programs/saving.h"
#include "programs/startup.h"
#include "programs/tremoc/internal.h"
#include "screen/sayget.h"
#include "screen/sqz.h"
#include "screen/video.h"
#include "screen/window.h"

namespace tremoc {

State &S() {
  static State s;
  return s;
}

namespace {

using programs::ClearScreen;

// The fiscal year end in CONFIG.DBF.
constexpr uint8_t kFiscalYearEndField = 5;

// A date text that holds no digit is no date: the form shows it empty.
std::string DateText(const std::string &stored) {
  for (char ch : stored)
    if (ch >= '0' && ch <= '9') return stored;
  return {};
}

}  // namespace

void Refuse(const std::string &text) {
  InFrame(20, [&] { programs::Refusal(20, 20, text.substr(0, programs::kNoticeWidth)); });
}

void ShowDeletedMark() {
  auto &s = S();
  const bool deleted = s.shownRecord > 0 && s.table.deleted();
  if (deleted)
    Message(37, 18, "Deleted");
  else
    screen::SayAt(37, 18, std::string(7, ' '));
  NormalColours();
}

void InFrame(int row, const std::function<void()> &show) {
  std::vector<uint8_t> saved = programs::SaveWholeScreen();
  Message(kFrameLeft, row, std::string(kFrameWidth, ' '));
  show();
  programs::RestoreWholeScreen(saved);
  NormalColours();
}

// ---- the form's texts ---------------------------------------------------------------------------
void LoadForm() {
  auto &s = S();
  if (db::dEOF()) return;
  s.shownRecord = db::RecNo();
  s.company = kernel::TrimRight(s.table.company());
  s.masterFile = kernel::TrimRight(s.table.masterFile());
  s.assetFile = kernel::TrimRight(s.table.assetFile());
  s.historyFile = kernel::TrimRight(s.table.historyFile());
  s.fiscalYearEnd = DateText(s.table.fiscalYearEnd());
  s.fiscalYearEndStored = programs::StoredField(kFiscalYearEndField, s.shownRecord);
  programs::WipeText(s.password);
  s.password = s.table.password();
  ShowDeletedMark();
}

void ClearForm() {
  auto &s = S();
  s.company.clear();
  s.masterFile.clear();
  s.assetFile.clear();
  s.historyFile.clear();
  s.fiscalYearEnd.clear();
  s.fiscalYearEndStored.clear();
  programs::WipeText(s.password);
  s.shownRecord = 0;
  ShowDeletedMark();
}

bool HasSomethingToSave() {
  auto &s = S();
  if (!s.newRecord) return s.recordChanged;
  for (const std::string *t :
       {&s.company, &s.masterFile, &s.assetFile, &s.historyFile, &s.fiscalYearEnd, &s.password})
    if (!t->empty()) return true;
  return false;
}

// ---- saving -------------------------------------------------------------------------------------
namespace {

// Why the form cannot be saved as it stands; empty when it can.
// A master or asset name that a company record (deleted ones too, and this
// record's own stored names) uses for the other role: ZEBUR and MOKTA would
// open the one table as the other. A name left as stored is not checked, so that a record is never
// refused for a clash it already had. The table does not move.
std::string FileClash(bool append) {
  auto &s = S();
  std::string master = s.masterFile, asset = s.assetFile;
  if (!append) {
    using programs::CompanyFileKey;
    if (CompanyFileKey(master) ==
        CompanyFileKey(programs::StoredField(kMasterField, s.shownRecord)))
      master.clear();
    if (CompanyFileKey(asset) == CompanyFileKey(programs::StoredField(kAssetField, s.shownRecord)))
      asset.clear();
  }
  // Every record, this one's stored names too: a name may not go over to
  // the other role, where ZEBUR and MOKTA would open its table as the other.
  for (int32_t n = 1; n <= db::RecCount(); ++n) {
    std::string clash =
        programs::CompanyFileClash(master, asset, n, programs::StoredField(kMasterField, n),
                                   programs::StoredField(kAssetField, n));
    if (!clash.empty()) return clash;
  }
  return {};
}

std::string SaveRefusal(bool append) {
  auto &s = S();
  std::string bad = programs::CheckCompanyFileNames(s.masterFile, s.assetFile);
  if (bad.empty()) bad = FileClash(append);
  if (!bad.empty()) return bad;
  if (!programs::IsEmptyDate(s.fiscalYearEnd) && !kernel::CheckDateText(s.fiscalYearEnd))
    return "Fiscal Year End is not a valid date";
  return {};
}

}  // namespace

bool SaveCompany() {
  auto &s = S();
  if (!HasSomethingToSave()) return true;
  // Only a company the form shows as stored can be replaced; anything else
  // is a new company.
  bool append = s.newRecord || s.shownRecord <= 0;
  std::string refusal = SaveRefusal(append);
  if (!refusal.empty()) {
    Refuse(refusal);
    return false;
  }
  if (!append && db::RecNo() != s.shownRecord) db::GO(s.shownRecord);
  if (append) s.table.setDeleted(false);
  s.table.setCompany(s.company);
  s.table.setMasterFile(s.masterFile);
  s.table.setAssetFile(s.assetFile);
  s.table.setHistoryFile(s.historyFile);
  s.table.setFiscalYearEnd(programs::DateTextToStore(s.fiscalYearEnd, s.fiscalYearEndStored));
  s.table.setPassword(s.password);
  InFrame(20, [&] { programs::StoreRecord(append); });
  s.shownRecord = db::RecNo();
  s.fiscalYearEnd = DateText(s.table.fiscalYearEnd());  // as stored, in the date style
  s.fiscalYearEndStored = programs::WrittenField(kFiscalYearEndField);
  s.newRecord = false;
  s.recordChanged = false;
  return true;
}

// ---- exit ---------------------------------------------------------------------------------------
void ExitProgram() {
  auto &s = S();
  if (HasSomethingToSave()) {
    bool refused = false;
    InFrame(21, [&] { refused = programs::AskToSaveAtExit() && !SaveCompany(); });
    if (refused) return;
  }
  ClearScreen();
  programs::CloseDown();
  programs::WipeText(s.password);
  platform::Halt(0);
}

// ---- start-up -----------------------------------------------------------------------------------
namespace {

void StartUp() {
  auto &s = S();
  // The company records, open for changes. Deleted companies stay in
  // sight: browsing shows them, the printed list marks them.
  programs::OpenConfig(s.table, true);
  // The form: no progress texts, every character allowed, its fields,
  // hooks and colours, filled from the record the table stands on.
  db::ProgressOff();
  db::IndexTalkOff();
  screen::AllowAllChars();
  s.newRecord = false;
  s.recordChanged = false;
  programs::ChooseColours();
  DefineForm();
  InstallHooks();
  ClearForm();
  LoadForm();
  NormalColours();
  forms::Set_Error_Beep(false);
  // The screen.
  ClearScreen();
  screen::PopObjLib(ScreenLibrary(), "TREMOC");
  ShowDeletedMark();
}

}  // namespace

void Run() {
  programs::InitModules();
  programs::MasterPasswordGate();
  StartUp();
  for (;;) forms::Run_Fields(1);
}

}  // namespace tremoc
