// MOKTA's account form: the seven fields, the pick menus of the depreciation
// parameters, and the three hooks that carry the look-up, the checks and the
// function keys.
#include <string>
#include <vector>

#include "db/index.h"
#include "db/table.h"
#include "forms/fields.h"
#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/toolkit.h"
#include "programs/formloop.h"
#include "programs/mokta/internal.h"
#include "programs/mokta/mokta.h"
#include "programs/saving.h"
#include "screen/helpers.h"
#include "screen/menu.h"
#include "screen/msgbox.h"
#include "screen/sqz.h"
#include "screen/video.h"
#include "screen/window.h"

namespace mokta {

namespace {

// Key codes as the field-input loop delivers them.
enum : uint8_t {
  kBackspace = 8,
  kEnter = 13,
  kCtrlY = 25,
  kF1 = 187,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kPgUp = 201,
  kPgDn = 209,
  kDel = 211,
};

// The start conventions explained, three lines of 47 characters each.
const char *const kPracticeText[3][3] = {
    {"Items purchased in the first half of fiscal    ",
     "year will be depreciated during last half of   ",
     "the fiscal year; all others as in option 2.    "},
    {"Starting the month immediately after the       ",
     "month of purchase.                             ",
     "                                               "},
    {"Items purchased first half of fiscal year will ",
     "be depreciated for a full year, adjustment made",
     "in last month.  All others for six months.     "},
};

const char *const kLastMonthText[3] = {"If an asset was purchased during the last month",
                                       "of the fiscal year and you want it depreciated ",
                                       "that year enter Y else enter N.                "};

void ShowLines(const char *const lines[3]) {
  for (int i = 0; i < 3; ++i) Message(19, 19 + i, lines[i]);
}

// ---- the pick menus
// --------------------------------------------------------------- Runs a menu
// screen over the saved screen; the screen comes back afterwards.
void WithSavedScreen(const std::function<void()> &body) {
  std::vector<uint8_t> saved = programs::SaveWholeScreen();
  body();
  programs::RestoreWholeScreen(saved);
  NormalColours();
  forms::Redraw_Fields();
}

void DeprTypeMenu() {
  auto &s = S();
  WithSavedScreen([&] {
    screen::PopObjLib(ScreenLibrary(), "DEPTYPE");
    if (screen::MenuChoice >= 1 && screen::MenuChoice <= 5)
      s.deprType = std::string(1, char('0' + screen::MenuChoice - 1));
  });
}

void PeriodsMenu() {
  auto &s = S();
  static const int32_t kPeriods[5] = {0, 1, 2, 4, 12};
  WithSavedScreen([&] {
    s.periods = 0;
    do {
      screen::PopObjLib(ScreenLibrary(), "PERIODS");
    } while (screen::MenuChoice < 1 || screen::MenuChoice > 4);
    s.periods = kPeriods[screen::MenuChoice];
  });
}

void PracticeMenu() {
  auto &s = S();
  WithSavedScreen([&] {
    screen::SetMenuMoveHook([] {
      if (screen::MenuChoice >= 1 && screen::MenuChoice <= 3)
        ShowLines(kPracticeText[screen::MenuChoice - 1]);
    });
    s.practice = 0;
    do {
      screen::PopObjLib(ScreenLibrary(), "PRACTICE");
    } while (screen::MenuChoice < 1 || screen::MenuChoice > 3);
    s.practice = screen::MenuChoice;
    screen::SetMenuMoveHook([] {});
  });
}

// ---- the look-up --------------------------------------------------------------------------------
void FindMasterRecord() {
  auto &s = S();
  s.account = NormalAccount(s.account);
  db::Select(kMasterArea);
  db::FIND(s.account);
  if (db::Found && !db::dEOF()) {
    // The very account the form shows keeps the form with its edits.
    if (s.newRecord || db::RecNo() != s.shownRecord) LoadForm();
    s.newRecord = false;
    s.recordChanged = true;
  } else {
    s.newRecord = true;
    s.recordChanged = false;
    s.shownRecord = 0;
  }
  // An account was accepted: the form is no longer blank.
  s.formBlank = false;
}

// ---- the save question and the moves
// --------------------------------------------------- False when the answer was
// Y but the save was refused.
bool SaveQuestion() {
  auto &s = S();
  if (HasSomethingToSave()) {
    if (programs::AskToSave()) return SaveAccount();
  }
  SyncEditCopy();
  s.previousCopy = s.editCopy;
  return true;
}

void NewRecord() {
  auto &s = S();
  if (!SaveQuestion()) return;
  ClearForm();
  s.editCopy.setDeleted(false);
  s.newRecord = true;
  s.formBlank = true;
  s.nextField = 1;
}

// After a load: the form shows a stored account, or a new blank one when
// the table has none to show.
void Shown() {
  auto &s = S();
  s.recordChanged = false;
  if (db::dEOF()) {
    ClearForm();
    s.newRecord = true;
  } else {
    s.newRecord = false;
  }
}

void Browse(bool forward) {
  auto &s = S();
  if (!s.formBlank && !SaveQuestion()) return;
  // Browsing goes from the account shown (the report leaves the table at its
  // end).
  if (s.shownRecord > 0 && db::RecNo() != s.shownRecord) db::GO(s.shownRecord);
  if (!forward) {
    if (db::RecCount() > 0 && !db::dBOF()) db::SKIP(-1);
    if (db::dBOF()) db::GoBottom();
  } else {
    if (db::RecCount() > 0 && !db::dEOF() && !s.formBlank) db::SKIP(1);
    if (db::dEOF()) db::GoTop();
  }
  // The form shows an account now, so leaving it asks about its changes.
  s.formBlank = false;
  LoadForm();
  Shown();
}

bool AccountHasAssets(const std::string &key) {
  db::Select(kAssetArea);
  db::IndexExactOff();
  db::FIND(key);
  bool found = db::Found;
  db::Select(kMasterArea);
  db::IndexExactOn();
  return found;
}

void DeleteAccount() {
  auto &s = S();
  if (db::RecNo() != s.shownRecord) db::GO(s.shownRecord);
  if (AccountHasAssets(programs::MasterKeyOf(s.table))) {
    screen::MsgBox("This record cannot be deleted...there are detail records",
                   std::string(1, '\0'));
    platform::Delay(1000);
    screen::PopMsgBox();
    LoadForm();
  } else {
    db::DeleteRec();
    s.editCopy.setDeleted(true);
    screen::ShowError(kernel::Core.ErrorCode, "", false);
    db::SKIP(1);
    if (db::dEOF()) db::GoTop();
    s.shownRecord = 0;
    LoadForm();
    Shown();
    if (db::dEOF()) s.formBlank = true;  // none left: a blank new form
  }
  s.nextField = 1;
}

// ---- keys ---------------------------------------------------------------------------------------
void FieldHelp(int id) {
  std::vector<uint8_t> saved = programs::SaveWholeScreen();
  static const char *const kBox[8] = {"",        "ACCT",   "DESC",     "DEPTYPE",
                                      "PERIODS", "LENGTH", "PRACTICE", ""};
  if (id >= 1 && id <= 6) screen::PopObjLib(ScreenLibrary(), kBox[id]);
  Message(20, 20, "Press any key to continue...F1 for more help");
  uint8_t k = kernel::GetKey();
  uint8_t scan = 0;
  if (k == 0) scan = kernel::GetKey();
  if (k == 0 && scan == 59) {
    screen::PopObjLib(ScreenLibrary(), "MORE");
    Message(20, 20, "Press any key to continue....              ");
    if (kernel::GetKey() == 0) kernel::GetKey();
  }
  programs::RestoreWholeScreen(saved);
  NormalColours();
}

void CopyPreviousField(int id) {
  auto &s = S();
  const programs::MasterRec &p = s.previousCopy;
  switch (id) {
    case 2:
      s.description = kernel::TrimRight(p.description());
      break;
    case 3:
      s.deprType = kernel::TrimRight(p.deprType());
      break;
    case 4:
      s.periods = p.periodsPerYear();
      break;
    case 5:
      s.length = p.length();
      break;
    case 6:
      s.practice = p.practice();
      break;
    case 7:
      s.lastMonth = kernel::TrimRight(p.lastMonth());
      break;
    default:
      // The account is not copied, but the Enter is put all the same: in
      // field 1, F7 acts as Enter on what is typed there (no redraw, which
      // would bring back the stored account).
      screen::FlushKeyboard();
      screen::StuffKey(char(kEnter));
      return;
  }
  // The copied value is an edit like any other: the save question must ask.
  s.recordChanged = true;
  programs::AcceptCopiedField();
}

void EmptyField(int id) {
  auto &s = S();
  switch (id) {
    case 1:
      s.account.clear();
      break;
    case 2:
      s.description.clear();
      break;
    case 3:
      s.deprType.clear();
      break;
    case 4:
      s.periods = 0;
      break;
    case 5:
      s.length = 0;
      break;
    case 6:
      s.practice = 0;
      break;
    case 7:
      s.lastMonth.clear();
      break;
    default:
      break;
  }
}

// Before a move that asks the save question, the text being typed is taken
// (programs/formloop.h); its checks are the save's own, and the account is
// not looked up: the form keeps the account it shows. False when the loop
// refused the text.
bool TakeTyped(forms::KeyCode &key, forms::RefreshCode &refresh) {
  auto &s = S();
  if (s.formBlank || !(s.newRecord || s.recordChanged)) return true;
  return programs::TakeTypedText(key, refresh, nullptr);
}

void KeyHook(forms::KeyCode &key, forms::FieldId &id, forms::RefreshCode &refresh) {
  auto &s = S();
  int field = id;
  // F3 ends through the end key; when the field then fails its check the
  // input goes on, and the exit is no longer asked for.
  if (key != kF3) s.quitRequested = false;
  if (key == kBackspace || (key >= 32 && key <= 125)) {
    s.recordChanged = true;
    return;
  }
  if (key == kDel) {
    if (!s.newRecord) s.recordChanged = true;
    return;
  }
  switch (key) {
    case kF1:
      key = 0;
      FieldHelp(field);
      break;
    case kF2:
      key = 0;
      // Only an account the form shows as stored can be deleted.
      if (s.newRecord || s.shownRecord <= 0) break;
      DeleteAccount();
      refresh = forms::RefreshEnd;
      break;
    case kF3:
      s.quitRequested = true;
      s.nextField = 1;
      key = kF10;  // the form's end key
      break;
    case kF4:
      key = 0;
      PrintMasterReport();
      break;
    case kF5:
      key = 0;
      if (!TakeTyped(key, refresh)) break;
      ExitProgram();
      refresh = forms::RefreshEnd;  // the save at the exit was refused
      break;
    case kF7:
      key = 0;
      CopyPreviousField(field);
      break;
    case kF8:
      key = 0;
      if (s.formBlank) {
        s.formBlank = false;
      } else {
        if (!TakeTyped(key, refresh)) break;
        NewRecord();
      }
      refresh = forms::RefreshEnd;
      break;
    case kF9:
      key = 0;
      programs::SaveStoredValues(s.recordChanged, SaveAccount);
      break;
    case kF10:
      key = 0;
      break;
    case kCtrlY:
      key = 0;
      EmptyField(field);
      forms::Redraw_Fields();
      s.recordChanged = true;
      break;
    case kPgUp:
    case kPgDn: {
      bool forward = key == kPgDn;
      key = 0;
      if (!TakeTyped(key, refresh)) break;
      Browse(forward);
      refresh = forms::RefreshEnd;
      break;
    }
    default:
      break;
  }
}

// ---- entry and exit -----------------------------------------------------------------------------
void EntryHook(forms::FieldId &id, forms::RefreshCode &refresh) {
  screen::NormalCursor();
  switch (id) {
    case 3:
      DeprTypeMenu();
      break;
    case 4:
      PeriodsMenu();
      break;
    case 6:
      PracticeMenu();
      break;
    case 7:
      ShowLines(kLastMonthText);
      break;
    default:
      break;
  }
}

void ExitHook(forms::FieldId &id, forms::RefreshCode &refresh) {
  auto &s = S();
  screen::NormalCursor();
  switch (id) {
    case 1:
      FindMasterRecord();
      refresh = forms::RefreshAll;
      break;
    case 7: {
      std::string answer = toolkit::UpCaseText(s.lastMonth);
      if (answer == "Y" || answer == "N") {
        s.nextField = 1;
        ClearExplanation();
      } else {
        s.nextField = 7;
        refresh = forms::RefreshEnd;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void DefineForm() {
  auto &s = S();
  forms::Create_Fields(7);
  const uint8_t c1 = programs::Colour(1), c2 = programs::Colour(2), c3 = programs::Colour(3),
                c4 = programs::Colour(4);
  forms::Set_Field_Colours(c1, c2, c1, c2, c3, c4);
  forms::Set_Esc_Ends(true);
  //                id  up down left right col row
  forms::Add_Field(1, 4, 2, 4, 2, 38, 9);
  forms::Add_Field(2, 1, 3, 1, 3, 38, 10);
  forms::Add_Field(3, 2, 4, 2, 4, 38, 11);
  forms::Add_Field(4, 3, 5, 3, 5, 38, 12);
  forms::Add_Field(5, 4, 6, 4, 6, 38, 13);
  forms::Add_Field(6, 5, 7, 5, 7, 38, 14);
  forms::Add_Field(7, 6, 1, 6, 1, 38, 15);
  forms::Bind_String_Field(1, s.account, "**");
  forms::Bind_String_Field(2, s.description, std::string(25, '*'));
  forms::Bind_String_Field(3, s.deprType, "*");
  forms::Bind_LongInt_Field(4, s.periods, "##", 1, 12);
  forms::Bind_LongInt_Field(5, s.length, "###", 1, 999);
  forms::Bind_LongInt_Field(6, s.practice, "###", 1, 4);
  forms::Bind_String_Field(7, s.lastMonth, "*");
}

void InstallHooks() {
  forms::On_Field_Entry(EntryHook);
  forms::On_Field_Exit(ExitHook);
  forms::On_Field_Key(KeyHook);
}

}  // namespace mokta
