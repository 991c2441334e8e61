// ZEBUR's asset form: the 16 fields and the three hooks that carry the
// look-ups, checks and function keys.
#include <algorithm>
#include <cmath>
#include <vector>

#include "db/index.h"
#include "db/record.h"
#include "db/table.h"
#include "editor/edit.h"
#include "editor/memo.h"
#include "forms/fields.h"
#include "kernel/kernel.h"
#include "platform/toolkit.h"
#include "programs/checks.h"
#include "programs/formloop.h"
#include "programs/messages.h"
#include "programs/saving.h"
#include "programs/zebur/internal.h"
#include "programs/zebur/zebur.h"
#include "screen/helpers.h"
#include "screen/msgbox.h"
#include "screen/sqz.h"
#include "screen/video.h"
#include "screen/window.h"

namespace zebur {

namespace {

constexpr int kAssetArea = 1;
constexpr int kMasterArea = 2;

// The message frame of screen "ZEBUR": rows 20 and 21 between its edges at
// columns 16 and 67.
constexpr int kFrameLeft = 17;
constexpr int kFrameWidth = 50;

// Key codes as the field-input loop delivers them.
enum : uint8_t {
  kBackspace = 8,
  kEnter = 13,
  kCtrlY = 25,
  kAltD = 160,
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

bool IsAmount(int id) { return id == 8 || id == 10 || id == 13 || id == 15 || id == 16; }

bool IsProtected(int id) { return id == 10 || id == 13 || id == 14 || id == 15 || id == 16; }

std::string Strip(const std::string& t) {
  return toolkit::StripChar('A', ' ', toolkit::StripChar('A', ',', t));
}

// An amount too wide for the form's 13-character fields, as they show it.
const std::string kAmountStars(13, '*');

}  // namespace

std::string AmountDigits(const std::string& text) {
  const auto& starred = S().starredAmounts;
  auto kept = starred.find(&text);
  if (kept != starred.end() && text == kAmountStars)
    return toolkit::StripChar('A', ' ', screen::RealToPointStr(kept->second, 0, 2));
  return Strip(text);
}

namespace {

double Value(const std::string& stripped) {
  double v = 0;
  if (!db::ParseReal(stripped, &v)) v = 0;
  return v;
}

// An amount as the 13-character amount fields show it. An amount whose
// thousands commas would make it wider than the field (from 100,000,000.00
// on) is shown without them, so that the field never hides a digit; one
// that does not fit even so is shown as stars, never as a cut number.
std::string Amount13(double v) {
  std::string out;
  screen::FormatAmount(v, out);
  if (out.size() > 13) out = toolkit::StripChar('A', ',', out);
  if (out.size() > 13) return kAmountStars;
  screen::JustifyText('R', 13, out);
  return out;
}

// Shows v in an amount text; the value behind stars is kept for the text.
void ShowAmount(std::string& text, double v) {
  text = Amount13(v);
  if (text == kAmountStars)
    S().starredAmounts[&text] = v;
  else
    S().starredAmounts.erase(&text);
}

// The bound text of a field, or null for the two number fields.
std::string* TextOf(int id) {
  auto& s = S();
  switch (id) {
    case 1:
      return &s.account;
    case 2:
      return &s.numberText;
    case 3:
      return &s.suffixText;
    case 4:
      return &s.description;
    case 5:
      return &s.serialNo;
    case 6:
      return &s.location;
    case 7:
      return &s.otherInfo;
    case 8:
      return &s.priceText;
    case 9:
      return &s.purchaseDateText;
    case 10:
      return &s.residualText;
    case 13:
      return &s.bookText;
    case 14:
      return &s.lastDeprDateText;
    case 15:
      return &s.ytdText;
    case 16:
      return &s.lastYearText;
    default:
      return nullptr;
  }
}

// ---- look-ups -----------------------------------------------------------------------------------
bool FindMasterAccount() {
  auto& s = S();
  s.account = NormalAccount(s.account);
  return LookUpMaster(s.account);
}

void FindAsset() {
  auto& s = S();
  s.account = NormalAccount(s.account);
  programs::AssetRec before = s.table;
  db::FIND(s.account + s.numberText + s.suffixText);
  if (db::Found) {
    if (!s.newRecord && s.shownRecord == db::RecNo()) {
      // The very asset the form shows: keep the form with its edits, and the
      // table record as it was (its notes block).
      s.table = before;
      return;
    }
    s.newRecord = false;
    s.recordChanged = false;
    LoadForm();
  } else {
    // No stored asset under this key: a new asset. Notes already written for
    // the new asset the form holds stay with it; those of a stored asset the
    // form showed do not go over to the new one.
    if (!s.newRecord) s.notesBlock = 0;
    s.newRecord = true;
    s.recordChanged = false;
    s.shownRecord = 0;
  }
}

// ---- the save question and the moves ------------------------------------------------------------
// False when the answer was Y but the save was refused: the input goes on
// at the field the refusal names, if any.
bool SaveQuestion() {
  auto& s = S();
  if (HasSomethingToSave() && programs::AskToSave()) {
    if (SaveAsset()) return true;
    if (s.refusedField != 0) s.nextField = s.refusedField;
    return false;
  }
  SyncEditCopy();
  s.previousCopy = s.editCopy;
  KeepPreviousDates();
  return true;
}

bool NewRecord() {
  auto& s = S();
  if (!SaveQuestion()) return false;
  ClearForm();
  s.editCopy.setDeleted(false);
  screen::SayAt(63, 17, "         0.00");
  s.newRecord = true;
  s.formBlank = true;
  s.nextField = 1;
  return true;
}

void Browse(bool forward) {
  auto& s = S();
  if (!s.formBlank && !SaveQuestion()) return;
  if (!forward) {
    if (db::RecCount() > 0 && !db::dBOF()) db::SKIP(-1);
    if (db::dBOF()) db::GoBottom();
  } else {
    if (db::RecCount() > 0 && !db::dEOF() && !s.formBlank) db::SKIP(1);
    s.formBlank = false;
    if (db::dEOF()) db::GoTop();
  }
  LoadForm();
  s.recordChanged = false;
  if (db::dEOF()) {
    // No asset to show (an empty table): the form stays a new asset.
    s.newRecord = true;
    s.shownRecord = 0;
    s.notesBlock = 0;
  } else {
    s.newRecord = false;
  }
}

void DeleteAsset() {
  auto& s = S();
  // Only an asset the form shows as stored can be deleted.
  if (s.newRecord || s.shownRecord <= 0) return;
  char answer = screen::MsgBox("Are you sure you want to delete this asset? Y/N", "YN");
  if (answer == 'Y') {
    if (db::RecNo() != s.shownRecord) db::GO(s.shownRecord);
    db::DeleteRec();
    s.editCopy.setDeleted(true);
    screen::ShowError(kernel::Core.ErrorCode, "", false);
    db::SKIP(1);
    if (db::dEOF()) db::GoTop();
    s.newRecord = false;
    s.recordChanged = false;
    if (db::dEOF()) {
      // Nothing left to show: a blank new form.
      ClearForm();
      s.editCopy.setDeleted(false);
      s.newRecord = true;
      s.formBlank = true;
    }
  }
  LoadForm();
  s.nextField = 1;
}

// ---- keys ---------------------------------------------------------------------------------------
void FieldHelp(int id) {
  std::vector<uint8_t> saved = programs::SaveWholeScreen();
  if (id == 1) screen::PopObjLib(ScreenLibrary(), "AACCT");
  if (id == 2 || id == 3) screen::PopObjLib(ScreenLibrary(), "ASSETNO");
  Message(20, 20, "Press any key to continue...F1 for more help");
  uint8_t k = kernel::GetKey();
  uint8_t scan = 0;
  if (k == 0) scan = kernel::GetKey();
  Message(20, 20, std::string(44, ' '));
  if (k == 0 && scan == 59) {
    screen::PopObjLib(ScreenLibrary(), "MORE2");
    Message(20, 20, "Press any key to continue....              ");
    if (kernel::GetKey() == 0) kernel::GetKey();
    Message(20, 20, std::string(30, ' '));
  }
  programs::RestoreWholeScreen(saved);
  NormalColours();
}

void CopyPreviousField(int id) {
  auto& s = S();
  const programs::AssetRec& p = s.previousCopy;
  auto amount = [](double v) { return screen::RealToPointStr(v, 10, 2); };
  switch (id) {
    case 1:
      s.account = kernel::TrimRight(p.account());
      break;
    case 2:
      s.numberText.clear();
      break;
    case 3:
      s.suffixText.clear();
      break;
    case 4:
      s.description = kernel::TrimRight(p.description());
      break;
    case 5:
      s.serialNo = kernel::TrimRight(p.serialNo());
      break;
    case 6:
      s.location = kernel::TrimRight(p.location());
      break;
    case 7:
      s.otherInfo = kernel::TrimRight(p.otherInfo());
      break;
    case 8:
      s.priceText = amount(p.price());
      break;
    case 9:
      s.purchaseDateText = p.purchaseDate();
      s.purchaseDateStored = s.previousPurchaseDate;
      break;
    case 10:
      s.residualText = amount(p.residual());
      break;
    case 11:
      s.totalUnits = p.totalUnits();
      break;
    case 12:
      s.unitsPerPeriod = p.unitsPerPeriod();
      break;
    case 13:
      s.bookText = amount(p.bookValue());
      break;
    case 14:
      s.lastDeprDateText = p.lastDeprDate();
      s.lastDeprDateStored = s.previousLastDeprDate;
      break;
    case 15:
      s.ytdText = amount(p.ytdDepr());
      break;
    case 16:
      s.lastYearText = amount(p.lastYearDepr());
      break;
    default:
      break;
  }
  // The copied value is an edit like any other: the save question must ask.
  s.recordChanged = true;
  programs::AcceptCopiedField();
}

void EmptyField(int id) {
  auto& s = S();
  if (std::string* t = TextOf(id)) t->clear();
  if (id == 11) s.totalUnits = 0;
  if (id == 12) s.unitsPerPeriod = 0;
}

// The asset's notes in the editor's memo window; the new block number
// reaches the table with the asset's next save. The window is set up once
// (the editor's start-up leaves a titleless full-screen one): a window the
// user moved or resized keeps its place for the next notes of the run.
void EditNotes() {
  auto& s = S();
  editor::SetMemoColor(1, 0, 7);
  if (editor::MemoWindowTemplate.title != "Notes")
    editor::SetMemoWindow(17, 11, 68, 17, 3, "Notes");
  Message(20, 20, "Esc to quit/no save  AltX to save and exit ");
  db::Select(kAssetArea);
  // A damaged memo file is reported in the error box and the form goes on
  // with its edits; the asset keeps its block number.
  std::vector<uint8_t> saved = programs::SaveWholeScreen();
  bool halt = kernel::Core.HaltOnError;
  kernel::Core.HaltOnError = false;
  kernel::Core.ErrorCode = 0;
  int32_t block = s.notesBlock;
  // A save that cannot be written is reported in the editor, which stays
  // open with the text.
  editor::MemoWriteFailText = "Notes not written: ";
  editor::MemoWriteFailWording = [](uint16_t code) {
    return programs::ErrorBoxText("Notes not written", code);
  };
  editor::EditMemo(block, "WRAP");
  kernel::Core.HaltOnError = halt;
  uint16_t code = kernel::Core.ErrorCode;
  if (code != 0) {
    kernel::Core.ErrorCode = 0;
    programs::RestoreWholeScreen(saved);
    // A table that another tool left without its memo file opens without
    // notes: the box names the file that is missing.
    const std::string memoName = editor::MemoFileName();
    std::string text = programs::ErrorBoxText("Notes not read", code);
    if (code == editor::kMemoNoMemoField && !screen::FileExists(memoName))
      text = programs::ErrorBoxText(
          "Notes not read", code,
          "Notes not read: " + memoName.substr(memoName.find_last_of("/\\") + 1) + " not found");
    screen::ErrorBox(text);
    programs::RestoreWholeScreen(saved);
  } else {
    s.notesBlock = block;
    s.recordChanged = true;
  }
  Message(20, 20, std::string(44, ' '));
  NormalColours();
}

// The text being typed taken for a save (programs/formloop.h).
bool TakeTyped(forms::KeyCode& key, forms::RefreshCode& refresh);

// Whether a move from the form asks the save question: the current field's
// text differing from its variable (a field emptied, say) is a change too.
bool WillAsk() {
  auto& s = S();
  return !s.formBlank && (HasSomethingToSave() || forms::Current_Field_Edited());
}

void KeyHook(forms::KeyCode& key, forms::FieldId& id, forms::RefreshCode& refresh) {
  auto& s = S();
  int field = id;
  // The country's decimal separator typed into an amount is its point.
  if (IsAmount(field) && kernel::Core.DecimalChar != '.' &&
      key == uint8_t(kernel::Core.DecimalChar))
    key = '.';
  // Emptying the field (Alt-D) is an edit like a typed character.
  bool editing = key == kBackspace || key == kDel || key == kAltD || (key >= 32 && key <= 125);
  if (editing) {
    if (IsProtected(field)) {
      if (!s.newRecord && !s.editConfirmed) {
        char a = screen::MsgBox("Are you sure you want to edit this field? Y/N", "YN");
        s.editConfirmed = true;
        if (a != 'Y') {
          refresh = forms::RefreshEnd;
          s.recordChanged = true;
          return;
        }
      }
    } else {
      s.editConfirmed = false;
    }
    s.recordChanged = true;
    return;
  }
  switch (key) {
    case kF1:
      FieldHelp(field);
      key = 0;
      break;
    case kF2:
      key = 0;
      if (s.newRecord || s.shownRecord <= 0) break;
      DeleteAsset();
      refresh = forms::RefreshEnd;
      break;
    case kF3:
      key = 0;
      // What is being typed goes into the save at the exit too.
      if (!TakeTyped(key, refresh)) break;
      s.quitRequested = true;
      s.nextField = 0;
      refresh = forms::RefreshEnd;
      break;
    case kF4:
      key = 0;
      if (field >= 4) EditNotes();
      break;
    case kF6:
      key = 0;
      s.notesBlock = 0;  // detached when the asset is next saved
      s.recordChanged = true;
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
    case kF10:
      key = 0;
      if (s.formBlank) {
        s.formBlank = false;
      } else {
        if (WillAsk() && !TakeTyped(key, refresh)) break;
        NewRecord();
      }
      refresh = forms::RefreshEnd;
      break;
    case kF9:
      key = 0;
      // A refused save goes to the field it names.
      if (!programs::SaveStoredValues(s.recordChanged, SaveAsset) && s.refusedField != 0 &&
          s.refusedField != field)
        id = forms::FieldId(s.refusedField);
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
      if (WillAsk() && !TakeTyped(key, refresh)) break;
      Browse(forward);
      refresh = forms::RefreshEnd;
      break;
    }
    default:
      break;
  }
}

// ---- entry and exit -----------------------------------------------------------------------------
// The final period's line inside the message frame: at column 20 while it
// ends inside the frame's right edge, further left for a long number. The
// number is always shown whole; where it and the words do not fit the
// frame, the words are shortened.
void ShowFinalPeriod(int32_t unitsLeft) {
  const std::string n = std::to_string(unitsLeft);
  std::string text = "This is the final period! Used must equal " + n;
  if (text.size() > size_t(kFrameWidth)) text = "Final period! Used must equal " + n;
  Message(std::min(20, kFrameLeft + kFrameWidth - int(text.size())), 21, text);
}

void EntryHook(forms::FieldId& id, forms::RefreshCode& refresh) {
  auto& s = S();
  // The amounts as typed, without their blanks.
  std::string price = AmountDigits(s.priceText), book = AmountDigits(s.bookText),
              residual = AmountDigits(s.residualText), ytd = AmountDigits(s.ytdText),
              lastYear = AmountDigits(s.lastYearText);
  // The total to date, shown on row 17: price less residual less book value
  // for a stored asset whose book value is not its price, else 0.
  double total = 0;
  if (book != price && !s.newRecord) total = Value(price) - Value(residual) - Value(book);
  s.totalToDate = total;
  double rounded = Value(toolkit::StripChar('A', ' ', screen::RealToPointStr(total, 10, 2)));
  screen::SayAt(63, 17, Amount13(rounded));
  // The amounts in the form's width; a new asset's book value is its price
  // less the total to date.
  // A price the user emptied stays empty in its own field, so that every
  // save refuses it rather than storing 0.00.
  if (!(price.empty() && id == 8)) ShowAmount(s.priceText, Value(price));
  ShowAmount(s.residualText, Value(residual));
  ShowAmount(s.ytdText, Value(ytd));
  ShowAmount(s.lastYearText, Value(lastYear));
  ShowAmount(s.bookText, s.newRecord ? Value(price) - s.totalToDate : Value(book));
  // Nothing more while the asset has no number; a short number is
  // right-aligned.
  if (s.numberText.empty()) return;
  if (s.numberText.size() < 5) {
    s.numberText = std::string(5 - s.numberText.size(), ' ') + s.numberText;
    refresh = forms::RefreshField;
  }
  // In the units field of an asset depreciated by units: the units left.
  if (id == 12 && s.master.deprType() == "2") {
    double perUnit = s.editCopy.amountPerUnit();
    double used =
        perUnit > 0 ? std::trunc((Value(price) - Value(residual) - Value(book)) / perUnit) : 0;
    // kept within the 32-bit range of the shown number
    double left = std::clamp(double(s.totalUnits) - used, -2147483648.0, 2147483647.0);
    std::string n = screen::LongToStr(int32_t(left), 9);
    Message(20, 20, "There are " + n + " units left");
    if (s.table.periodsLeft() == 1) ShowFinalPeriod(int32_t(left));
  }
  // Every field shows its new value.
  refresh = forms::RefreshAll;
}

// The checks and look-ups of leaving field id, which has been stored. False
// when the field was refused: its message was shown, refresh ends the input
// and NextField names where it starts again. Without lookUps (a save taking
// the text being typed) the asset number is not looked up: the form keeps
// the asset it shows.
bool LeaveField(int id, forms::RefreshCode& refresh, bool lookUps) {
  auto& s = S();
  switch (id) {
    case 1:
      if (toolkit::StripChar('B', ' ', s.account).empty()) {
        refresh = forms::RefreshEnd;  // nothing to look up
        return true;
      }
      if (!FindMasterAccount()) {
        Notice("Non-existent Asset Account");
        s.account.clear();
        refresh = forms::RefreshEnd;
        return false;
      }
      s.formBlank = false;
      break;
    case 3:
      if (lookUps) FindAsset();
      break;
    case 8: {
      double v;
      std::string t = AmountDigits(s.priceText);
      if (t.empty() || !db::ParseReal(t, &v)) {
        s.priceText.clear();
        s.nextField = 8;
        refresh = forms::RefreshEnd;
        return false;
      }
      break;
    }
    case 9:
    case 14: {
      // An empty purchase date is refused, an empty last depreciation date
      // accepted; an accepted one is shown as it will be stored.
      std::string& t = id == 9 ? s.purchaseDateText : s.lastDeprDateText;
      if (id == 14 && programs::IsEmptyDate(t)) {
        t.clear();
        break;
      }
      if (!kernel::CheckDateText(t)) {
        s.nextField = id;
        t.clear();
        refresh = forms::RefreshEnd;
        return false;
      }
      t = programs::ShownDateText(t);
      break;
    }
    case 12:
      Message(20, 20, std::string(32, ' '));
      Message(kFrameLeft, 21, std::string(kFrameWidth, ' '));
      break;
    case 16:
      s.nextField = 1;
      break;
    default:
      break;
  }
  refresh = forms::RefreshAll;
  return true;
}

void ExitHook(forms::FieldId& id, forms::RefreshCode& refresh) { LeaveField(id, refresh, true); }

bool TakeTyped(forms::KeyCode& key, forms::RefreshCode& refresh) {
  // A text differing from what its field stored is a change to ask about.
  if (forms::Current_Field_Edited()) S().recordChanged = true;
  return programs::TakeTypedText(
      key, refresh, [](int id, forms::RefreshCode& r) { return LeaveField(id, r, false); });
}

}  // namespace

void DefineForm() {
  auto& s = S();
  forms::Create_Fields(16);
  const uint8_t c1 = programs::Colour(1), c2 = programs::Colour(2), c3 = programs::Colour(3),
                c4 = programs::Colour(4);
  forms::Set_Field_Colours(c1, c2, c1, c2, c3, c4);
  forms::Set_Esc_Ends(true);
  struct Place {
    int col, row;
  };
  static const Place at[17] = {{0, 0},   {23, 7},  {54, 7},  {60, 7},  {23, 9},  {23, 10},
                               {23, 11}, {23, 12}, {24, 13}, {23, 14}, {24, 15}, {23, 16},
                               {23, 17}, {64, 13}, {63, 14}, {64, 15}, {64, 16}};
  for (int id = 1; id <= 16; ++id) {
    int prev = id == 1 ? 16 : id - 1, next = id == 16 ? 1 : id + 1;
    forms::Add_Field(id, prev, next, prev, next, at[id].col, at[id].row);
  }
  const std::string amount(13, '*');
  forms::Bind_String_Field(1, s.account, "**");
  forms::Bind_String_Field(2, s.numberText, "*****");
  forms::Bind_String_Field(3, s.suffixText, "*");
  forms::Bind_String_Field(4, s.description, std::string(30, '*'));
  forms::Bind_String_Field(5, s.serialNo, std::string(25, '*'));
  forms::Bind_String_Field(6, s.location, std::string(25, '*'));
  forms::Bind_String_Field(7, s.otherInfo, std::string(25, '*'));
  forms::Bind_String_Field(8, s.priceText, amount);
  forms::Bind_String_Field(9, s.purchaseDateText, "##*##*##");
  forms::Bind_String_Field(10, s.residualText, amount);
  forms::Bind_LongInt_Field(11, s.totalUnits, "", 0, 2147483647);
  forms::Bind_LongInt_Field(12, s.unitsPerPeriod, "", 0, 2147483647);
  forms::Bind_String_Field(13, s.bookText, amount);
  forms::Bind_String_Field(14, s.lastDeprDateText, "##*##*##");
  forms::Bind_String_Field(15, s.ytdText, amount);
  forms::Bind_String_Field(16, s.lastYearText, amount);
  forms::Set_Field_Options(1, forms::FieldRightJustified, forms::NoRestriction(),
                           forms::NoRestriction());
  forms::Set_Field_Options(2, forms::FieldAdvanceWhenFull, forms::NoRestriction(),
                           forms::NoRestriction());
  for (int id : {8, 10, 13, 15, 16})
    forms::Set_Field_Options(
        id, forms::FieldMayBeEmpty | forms::FieldRightJustified | forms::FieldClearOnFirstKey,
        forms::MakeCharSet("0123456789-."), forms::NoRestriction());
}

void InstallHooks() {
  forms::On_Field_Entry(EntryHook);
  forms::On_Field_Exit(ExitHook);
  forms::On_Field_Key(KeyHook);
}

}  // namespace zebur
