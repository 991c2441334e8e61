// TREMOC's company form: the six fields and the three hooks that carry the
// file-name warning, the date check and the function keys.
#include <vector>

#include "db/table.h"
#include "forms/fields.h"
#include "kernel/kernel.h"
#include "platform/toolkit.h"
#include "programs/checks.h"
#include "programs/formloop.h"
#include "programs/saving.h"
#include "programs/tremoc/internal.h"
#include "programs/tremoc/tremoc.h"
#include "screen/helpers.h"
#include "screen/sqz.h"
#include "screen/video.h"
#include "screen/window.h"

namespace tremoc {

namespace {

// Key codes as the field-input loop delivers them.
enum : uint8_t {
  kBackspace = 8,
  kCtrlY = 25,
  kAltE = 146,  // the loop empties every field
  kAltD = 160,  // the loop empties the field
  kF1 = 187,
  kF2 = 188,
  kF3 = 189,
  kF7 = 193,
  kF8 = 194,
  kF9 = 195,
  kPgUp = 201,
  kPgDn = 209,
  kDel = 211,
};

// The end key: no function or cursor key gives it, only the character 155.
constexpr uint8_t kEndKey = 155;

std::string *TextOf(int id) {
  auto &s = S();
  switch (id) {
    case 1:
      return &s.company;
    case 2:
      return &s.masterFile;
    case 3:
      return &s.assetFile;
    case 4:
      return &s.historyFile;
    case 5:
      return &s.fiscalYearEnd;
    case 6:
      return &s.password;
    default:
      return nullptr;
  }
}

// ---- the save question and the moves -----------------------------------------------------------
// False when the answer was Y but the save was refused.
bool SaveQuestion() {
  if (!HasSomethingToSave()) return true;
  bool yes = false;
  InFrame(20, [&] { yes = programs::AskToSave(); });
  return yes ? SaveCompany() : true;
}

// The form after the table moved: the company it stands on, or an empty
// form when no company is left to show.
void ShowCurrent() {
  auto &s = S();
  if (db::dEOF())
    ClearForm();
  else
    LoadForm();
  s.newRecord = false;
  s.recordChanged = false;
}

// PgUp and PgDn: how the input goes on. A refused save leaves the form as
// it is, the text being typed included.
forms::RefreshCode Browse(bool forward) {
  if (!SaveQuestion()) return forms::RefreshNone;
  bool wrapped = false;
  if (db::RecCount() == 0) {
    // nothing stored: SKIP would fail on an empty table
  } else if (forward) {
    if (!db::dEOF()) db::SKIP(1);
    if (db::dEOF()) {
      db::GoTop();
      wrapped = true;
    }
  } else {
    db::SKIP(-1);
    if (db::dBOF()) {
      db::GoBottom();
      wrapped = true;
    }
  }
  ShowCurrent();
  return wrapped ? forms::RefreshEnd : forms::RefreshAll;
}

// F2. True when the input is to end.
bool DeleteCompany() {
  auto &s = S();
  // Only a company the form shows as stored can be deleted.
  if (s.newRecord || s.shownRecord <= 0) return false;
  if (db::RecNo() != s.shownRecord) db::GO(s.shownRecord);
  db::DeleteRec();
  screen::ShowError(kernel::Core.ErrorCode, "", false);
  db::SKIP(1);
  bool atEnd = db::dEOF();
  if (atEnd) db::GoTop();
  ShowCurrent();
  return atEnd;
}

// False when the save asked for was refused: the form stays as it is.
bool NewCompany() {
  auto &s = S();
  if (!SaveQuestion()) return false;
  ClearForm();
  s.newRecord = true;
  s.recordChanged = false;
  return true;
}

// The fiscal year end must be a date: a refusal, and the text stays for
// correction. An accepted one is shown as it will be stored.
bool CheckFiscalYearEnd() {
  auto &s = S();
  if (programs::IsEmptyDate(s.fiscalYearEnd)) {
    s.fiscalYearEnd.clear();
    return true;
  }
  if (!kernel::CheckDateText(s.fiscalYearEnd)) {
    Refuse("Fiscal Year End is not a valid date");
    return false;
  }
  s.fiscalYearEnd = programs::ShownDateText(s.fiscalYearEnd);
  return true;
}

// The text being typed taken for a save (programs/formloop.h).
bool TakeTyped(forms::KeyCode &key, forms::RefreshCode &refresh) {
  return programs::TakeTypedText(key, refresh, [](int id, forms::RefreshCode &r) {
    if (id != 5) return true;
    bool ok = CheckFiscalYearEnd();
    r = forms::RefreshField;
    return ok;
  });
}

void FieldHelp(int id) {
  std::vector<uint8_t> saved = programs::SaveWholeScreen();
  static const char *const kHelp[7] = {nullptr, "COMP", "NMES", "NMES", "NMES", "FYEAR", "PSW"};
  if (id >= 1 && id <= 6) screen::PopObjLib(ScreenLibrary(), kHelp[id]);
  // One blank more than the prompt, so that no letter of the longer file-name
  // warning beneath it is left standing at its end.
  Message(20, 20, "Press any key to continue...F1 for more help ");
  uint8_t k = kernel::GetKey();
  Message(20, 20, std::string(45, ' '));
  if (k == 0) kernel::GetKey();
  programs::RestoreWholeScreen(saved);
  NormalColours();
}

void KeyHook(forms::KeyCode &key, forms::FieldId &id, forms::RefreshCode &refresh) {
  auto &s = S();
  if ((key >= 32 && key <= 126) || key == kBackspace || key == kAltD || key == kAltE) {
    s.recordChanged = true;
    return;
  }
  switch (key) {
    case kDel:
      if (!s.newRecord) s.recordChanged = true;
      break;
    case kF1:
      key = 0;
      FieldHelp(id);
      break;
    case kF2:
      key = 0;
      // A new company is not stored: nothing to delete, the form as it is.
      if (s.newRecord || s.shownRecord <= 0) break;
      refresh = DeleteCompany() ? forms::RefreshEnd : forms::RefreshAll;
      break;
    case kF3:
      key = 0;
      if (!TakeTyped(key, refresh)) break;
      ExitProgram();  // returns only when the save at the exit was refused
      break;
    case kF7:
      key = 0;
      PrintList();
      break;
    case kF8:
      key = 0;
      if (!TakeTyped(key, refresh)) break;
      if (NewCompany()) refresh = forms::RefreshEnd;
      break;
    case kF9:
      key = 0;
      programs::SaveStoredValues(s.recordChanged, SaveCompany);
      break;
    case kCtrlY:
      key = 0;
      if (std::string *t = TextOf(id)) t->clear();
      s.recordChanged = true;
      refresh = forms::RefreshAll;
      break;
    case kPgUp:
    case kPgDn: {
      bool forward = key == kPgDn;
      key = 0;
      if (!TakeTyped(key, refresh)) break;
      refresh = Browse(forward);
      break;
    }
    default:
      break;
  }
}

// ---- entry and exit -----------------------------------------------------------------------------
void EntryHook(forms::FieldId &id, forms::RefreshCode &) {
  if (id >= 2 && id <= 4) {
    Message(20, 20, "If you change this name, then you MUST rename");
    Message(20, 21, "the file using the DOS RENAME command.       ");
  } else {
    Message(20, 20, std::string(45, ' '));
    Message(20, 21, std::string(45, ' '));
  }
}

void ExitHook(forms::FieldId &id, forms::RefreshCode &refresh) {
  if (id != 5) return;
  if (!CheckFiscalYearEnd()) id = 0;  // the field stays, its text kept
  refresh = forms::RefreshAll;
}

}  // namespace

void DefineForm() {
  auto &s = S();
  forms::Create_Fields(6);
  const uint8_t c1 = programs::Colour(1), c2 = programs::Colour(2), c3 = programs::Colour(3),
                c4 = programs::Colour(4);
  forms::Set_Field_Colours(c1, c2, c1, c2, c3, c4);
  forms::Set_Esc_Ends(true);
  struct Place {
    int col, row;
  };
  static const Place at[7] = {{0, 0}, {29, 8}, {40, 11}, {34, 12}, {34, 13}, {32, 15}, {25, 16}};
  // Up from the company name goes to the fiscal year end, not the password.
  for (int id = 1; id <= 6; ++id) {
    int prev = id == 1 ? 5 : id - 1, next = id == 6 ? 1 : id + 1;
    forms::Add_Field(id, prev, next, prev, next, at[id].col, at[id].row);
  }
  forms::Bind_String_Field(1, s.company, std::string(40, '*'));
  forms::Bind_String_Field(2, s.masterFile, std::string(8, '*'));
  forms::Bind_String_Field(3, s.assetFile, std::string(8, '*'));
  forms::Bind_String_Field(4, s.historyFile, std::string(8, '*'));
  forms::Bind_String_Field(5, s.fiscalYearEnd, "##*##*##");
  forms::Bind_String_Field(6, s.password, std::string(8, '*'));
  forms::Set_Field_Secret(6, true);  // the password is shown as stars
  forms::Set_End_Key(kEndKey);
}

void InstallHooks() {
  forms::On_Field_Entry(EntryHook);
  forms::On_Field_Exit(ExitHook);
  forms::On_Field_Key(KeyHook);
}

}  // namespace tremoc
