// The editor's frame: entry points, option words, set-up and restore of one
// call, the editing loop with AUTOSAVE, key reading, the key tables and the
// command dispatcher.
#include <algorithm>

#include "editor/box_line.h"
#include "editor/edit.h"
#include "editor/edit_internal.h"
#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "screen/msgbox.h"
#include "screen/picklist.h"
#include "screen/video.h"
#include "screen/window.h"

namespace editor {

// The key last read: a character code, or 128 plus the scan code for an extended key, so F1 (scan
// 59) gives 187. Characters from 128 up share those values, and CommandKeyFlag is what tells the
// two apart.
uint16_t EditKey = 0;
bool CommandKeyFlag = false;
uint8_t TypedChar = 0, LastKey = 0, EditCommand = 0;
bool EditDone = false, EditAbort = false;
uint16_t AutosaveCount = 0, AutosaveEvery = 500;
bool ConfirmQuit = true;
// The row is the control code and the column the second key. Column 0 holds the command of a key
// that works alone; a zero there makes KeyToCommand wait for a second key and look it up in the
// same row.
uint8_t KeyTable[28][28];
uint8_t ExtKeyTable[241];
std::function<void(uint16_t& key)> UserKeyHook;
// Slot 0 belongs to scan code 59 and slot 54 to scan code 113, so Home (71, slot 12) and the other
// cursor keys can be hooked as well as the function keys.
std::array<std::function<void()>, 55> FuncKeyHooks;

namespace internal {
std::vector<uint8_t> ScreenCopy;
bool HasScreenCopy = false;
bool FrameShadow = false, FrameExplode = false;

void LineFullBeep() {
  platform::Beep();
  platform::Beep();
}
void CommandBeep() { platform::Beep(); }

std::string Upper(const std::string& s) {
  std::string t = s;
  screen::UpperNational(t);
  return t;
}

// Returned by reference because EditFile also writes through it when FULLSCREEN is given.
EditWindowRec& ModeTemplate() { return MemoMode ? MemoWindowTemplate : FileWindowTemplate; }

void ShowInvalidFileName(const std::string& name) {
  screen::MsgBox(FitLine({Name(name), " is an Invalid filename. "}) + PressAnyKeySuffix, "");
}
}  // namespace internal

using namespace internal;

bool HaveScreenCopy() { return HasScreenCopy; }

namespace {

// The options of the current call. Each recognised word is cut out, and what remains at the end is
// taken as the file name.
std::string optionText;

bool TakeOption(const std::string& word) {
  // The match is a blank followed by the word, with no test of what comes after. From " NOEDIT
  // NOTES.TXT" it removes seven characters and leaves " NOTES.TXT". A new option that merely
  // extends an existing one has to be taken before the shorter one.
  size_t p = optionText.find(" " + word);
  if (p == std::string::npos) return false;
  optionText.erase(p, word.size() + 1);
  return true;
}

// Offset 0x17 of the BIOS data area holds the keyboard shift flags; bit 0x10 is Scroll Lock.
bool ScrollLockOn() { return (platform::BiosByte(0x17) & 0x10) != 0; }

// The numbers stored here are the case labels of HANDLEFUNC, so both places must change together.
// Entries left at zero end in its default case and beep.
void FillKeyTables() {
  for (auto& row : KeyTable)
    for (auto& c : row) c = 0;
  for (auto& c : ExtKeyTable) c = 0;
  auto ctrl = [](char letter) { return letter - 'A' + 1; };
  const struct {
    char key;
    uint8_t cmd;
  } single[] = {{'A', 50}, {'B', 61}, {'C', 41}, {'D', 43}, {'E', 45}, {'F', 51}, {'G', 49},
                {'H', 1},  {'I', 20}, {'L', 12}, {'M', 21}, {'N', 22}, {'P', 59}, {'R', 46},
                {'S', 42}, {'T', 18}, {'V', 48}, {'W', 10}, {'X', 44}, {'Y', 19}};
  for (auto& s : single) KeyTable[ctrl(s.key)][0] = s.cmd;
  KeyTable[27][0] = 23;
  const struct {
    char prefix, key;
    uint8_t cmd;
  } second[] = {{'K', 'B', 54}, {'K', 'C', 5},  {'K', 'D', 10}, {'K', 'H', 2},  {'K', 'K', 55},
                {'K', 'P', 8},  {'K', 'Q', 11}, {'K', 'R', 3},  {'K', 'S', 9},  {'K', 'V', 6},
                {'K', 'W', 4},  {'K', 'X', 10}, {'K', 'Y', 7},  {'O', 'N', 36}, {'O', 'R', 60},
                {'O', 'W', 62}, {'Q', 'A', 15}, {'Q', 'B', 16}, {'Q', 'C', 52}, {'Q', 'F', 14},
                {'Q', 'K', 17}, {'Q', 'R', 53}};
  // K followed by B, for instance, sets KeyTable[11][2] to 54, which marks the start of a block.
  // Column 0 of rows 11, 15 and 17 stays zero, and that alone makes K, O and Q prefixes.
  for (auto& s : second) KeyTable[ctrl(s.prefix)][ctrl(s.key)] = s.cmd;
  const struct {
    uint8_t scan, cmd;
  } ext[] = {{15, 24},  {16, 11},  {35, 25},  {45, 10},  {59, 25}, {60, 9},  {61, 29},
             {64, 34},  {65, 54},  {66, 55},  {67, 14},  {71, 40}, {72, 45}, {73, 46},
             {75, 42},  {77, 43},  {79, 56},  {80, 44},  {81, 41}, {82, 48}, {83, 49},
             {84, 26},  {85, 28},  {86, 30},  {89, 35},  {91, 2},  {92, 15}, {93, 38},
             {115, 50}, {116, 51}, {117, 58}, {118, 52}, {132, 53}};
  for (auto& e : ext) ExtKeyTable[e.scan] = e.cmd;
}

void ShowWriteError() { screen::MsgBox("Error writing current file." + PressAnyKeySuffix, ""); }

// Memo mode, leaving with a save: the result, and the text stored through
// MemoStore. False (the editor goes on, the result as it was) when the
// store failed.
bool FinishMemo() {
  // The former result is kept for a refused store. A modified memo ends with 0; an unmodified one
  // keeps 2 if it had it and otherwise gets 1. The caller sets EditDone, and only when this
  // returns true.
  uint16_t before = EditResult;
  if (Ed.Modified)
    EditResult = 0;
  else if (EditResult != 2)
    EditResult = 1;
  if (EditResult == 0 && MemoStore && !MemoStore()) {
    // A former 0 becomes 1 here, since 0 would report a store that did not take place.
    EditResult = before == 0 ? 1 : before;
    ShowStatus();
    RedrawText();
    return false;
  }
  return true;
}

// Asks before abandoning changes; true when the loop is to end.
bool Abandon() {
  if (!Ed.Modified) return true;
  std::string q = MemoMode ? "Abandon changes to memo? [Y/N]"
                           : "Abandon changes to " + kernel::TrimRight(Ed.DisplayName) + "? [Y/N]";
  // The answer also stays in LastKey. Anything but Y keeps the loop running with the text
  // untouched.
  LastKey = screen::MsgBox(q, "YN");
  return LastKey == 'Y';
}

// Tests that a name can be created without touching an existing file.
bool CanCreate(const std::string& name) {
  platform::FileHandle h;
  // Creation fails when the file already exists, so the erase below can only remove the empty file
  // made by this test.
  if (platform::FileCreateNew(name, &h) != 0) return false;
  platform::FileClose(h);
  platform::FileErase(name);
  return true;
}

void EditingLoop(const std::string& nameIn) {
  Ed.LeftCol = 1;
  EditDone = false;
  const EditWindowRec& w = EditWindow;
  if (!Ed.FullScreen) DrawEditFrame(w.x1, w.y1, w.x2, w.y2, w.frameStyle, w.title);
  ClearBlock();
  TextWindow();
  UseTextColors();
  platform::ClrScr();
  if (MemoMode) {
    Ed.DocName = ".";
    if (LineCount < 1) LineCount = 1;
  } else {
    LineCount = 1;
    std::string name = kernel::TrimRight(screen::LTrim(nameIn));
    if (name.find_first_of("?*") != std::string::npos) {
      std::string chosen;
      screen::PickFile(chosen, name);
      name = chosen;
    } else if (!name.empty()) {
      name = kernel::DefaultExtension(name, DefaultExt);
    }
    Ed.DocName = name.empty() ? "NONAME.TXT  " : name.substr(0, 79);
    std::string trimmed = kernel::TrimRight(Ed.DocName);
    if (!trimmed.empty() && Ed.DocName[0] != ' ' && platform::FileExistsDos(trimmed)) {
      LoadDocument(trimmed);
    } else {
      bool bad = trimmed.empty() || Ed.DocName[0] == ' ';
      if (!bad && Ed.DocName.find("NONAME.TXT") != std::string::npos) {
        std::string full = trimmed;
        std::string shown;
        MakeDisplayName(full, shown);
        bad = !CanCreate(full);
      }
      if (bad) {
        ShowInvalidFileName(Ed.DocName);
        EditDone = true;
        return;
      }
    }
    MakeDisplayName(Ed.DocName, Ed.DisplayName);
  }
  ClearBlock();
  Ed.CurLine = 1;
  Ed.ScreenRow = 1;
  CursorHome();
  ShowStatus();
  RedrawText();
  if (ShowOnly) {
    EditResult = 1;
    return;
  }
  ClearCapacityNotice();
  while (!EditDone) {
    PlaceCursor();
    ReadEditKey();
    if (CommandKeyFlag)
      KeyToCommand();
    else if (!Ed.NoEdit)
      TypeChar();
    ShowPosition();
    if (Ed.Autosave) {
      if (Ed.ChangedByKey && ++AutosaveCount >= AutosaveEvery) {
        AutoSaveNow();
        AutosaveCount = 0;
      }
      Ed.ChangedByKey = false;
    }
  }
}

}  // namespace

namespace internal {
void AutoSaveNow() {
  if (MemoMode) return;  // a memo is stored by the memo layer
  if (!SaveText(2)) ShowWriteError();
}
}  // namespace internal

// ---- key reading --------------------------------------------------------------------------------

void ReadEditKey() {
  ShowDueCapacityNotice();
  while (!ScrollLockOn() && !kernel::KeyWaiting()) kernel::KeyWait(-1);
  if (ScrollLockOn()) {
    CommandKeyFlag = true;
    return;
  }
  TypedChar = kernel::GetKey();
  if (TypedChar == 0 && kernel::KeyWaiting()) {
    LastKey = kernel::GetKey();
    EditKey = uint16_t(128 + LastKey);
    CommandKeyFlag = true;
  } else {
    EditKey = TypedChar;
    CommandKeyFlag = TypedChar <= 27;
  }
}

namespace {
template <typename F>
void RunHook(F&& call, bool zeroBased) {
  screen::PushColors();
  EditAbort = false;
  kernel::Core.ZeroBased = zeroBased;
  call();
  kernel::Core.ZeroBased = false;
  screen::PopColors();
  if (EditAbort) {
    EditCommand = kEdEscape;
    HANDLEFUNC();
  }
}
bool savedZeroBased = false;
}  // namespace

void KeyToCommand() {
  if (ScrollLockOn()) {
    EditCommand = kEdWindowMode;
    HANDLEFUNC();
    return;
  }
  EditCommand = kEdUndefined;
  if (EditKey >= 1 && EditKey <= 27) {
    LastKey = 0;
    int column = 0;
    if (KeyTable[EditKey][0] == 0) {
      uint8_t c = kernel::GetKey();
      if (c == 0) {
        // an extended key after a prefix selects nothing; its scan code is
        // taken here so that it is not typed as a character
        if (kernel::KeyWaiting()) kernel::GetKey();
        column = 0;
      } else {
        c = uint8_t(screen::UpCaseNational(char(c)));
        column = (c >= 'A' && c <= 'Z') ? c - 'A' + 1 : c;
      }
      LastKey = uint8_t(column);
      EditCommand = (column >= 1 && column <= 27) ? KeyTable[EditKey][column] : 0;
    } else {
      EditCommand = KeyTable[EditKey][0];
    }
  } else if (EditKey >= 127 && EditKey <= 370) {
    int i = EditKey - 128;
    EditCommand = (i >= 0 && i <= 240) ? ExtKeyTable[i] : 0;
  }
  if (EditCommand == kEdUserKey && UserKeyHook) {
    RunHook([] { UserKeyHook(EditKey); }, savedZeroBased);
    return;
  }
  if (EditKey >= 128 + 59 && EditKey <= 128 + 113 && FuncKeyHooks[size_t(EditKey - 128 - 59)]) {
    RunHook([] { FuncKeyHooks[size_t(EditKey - 128 - 59)](); }, savedZeroBased);
    return;
  }
  HANDLEFUNC();
}

namespace {

// Ends the editing loop: memo mode hands the text back; file mode saves a
// changed text first, and goes on editing when that fails.
void Finish() {
  if (MemoMode) {
    if (!FinishMemo()) return;
  } else {
    if (Ed.Modified && !SaveText(2)) {
      // the text is kept in the editor rather than lost with the call
      ShowWriteError();
      ShowStatus();
      return;
    }
    EditResult = 0;
  }
  ShowStatus();
  EditDone = true;
}

// Ends the loop with EditResult 1 once the user agrees to lose the changes.
void AbandonCommand() {
  if (Abandon()) {
    EditResult = 1;
    EditDone = true;
  }
  ShowStatus();
}

// The cursor to the block's first character (begin) or its end column.
void CursorToBlockMark(bool begin) {
  Ed.CurLine = begin ? Ed.BlockBeginLine : Ed.BlockEndLine;
  if (Ed.CurLine > LineCount) Ed.CurLine = LineCount;
  if (Ed.CurLine - Ed.ScreenRow + 1 < 1 || Ed.ScreenRow > Ed.TextRows) Ed.ScreenRow = 1;
  if (Ed.CurLine < Ed.CurLine - Ed.ScreenRow + 1 ||
      Ed.CurLine > Ed.CurLine - Ed.ScreenRow + Ed.TextRows)
    Ed.ScreenRow = 1;
  CursorHome();
  int target = begin ? Ed.BlockBeginCol : Ed.BlockEndCol;
  while (Ed.CurCol < target) CursorRight(false);
  ShowPosition();
  RedrawText();
  if (!begin) ShowStatus();
}

// The first line of the last page, the text area cleared, then the end of
// the text.
void LastPage() {
  Ed.CurLine = std::min<int>(Ed.TextRows * (LineCount / Ed.TextRows) + 1, LineCount);
  ClearTextArea();
  UseTextColors();
  platform::ClrScr();
  EndOfText();
}

// Ends the loop keeping the text: memo mode as Finish; file mode saves
// unless the call asked for no saving (EditResult 2), and goes on editing
// when the save fails.
void FinishAndKeep() {
  if (MemoMode) {
    if (FinishMemo()) {
      ShowStatus();
      EditDone = true;
    }
    return;
  }
  if (EditResult != 2) {
    if (!SaveText(2)) {
      ShowWriteError();
      return;  // the text stays in the editor
    }
    EditResult = 0;
  }
  EditDone = true;
}

// The block's marks cleared and the text shown without them.
void HideBlock() {
  ClearBlock();
  ShowStatus();
  RedrawText();
}

// The marked block written to a file of the user's choice.
void WriteBlock() {
  if (!SaveText(0)) ShowWriteError();
  ShowStatus();
}

// The text saved (how as SaveText takes it), a failure shown.
void SaveCommand(int how) {
  if (!SaveText(how)) ShowWriteError();
}

// The last find or replace once more; a replace not where the text may not
// be changed.
void RepeatFind(bool noEdit) {
  if (LastSearchKind == 2 && noEdit) return;
  if (LastSearchKind != 0) FindReplace(LastSearchKind, true);
  ShowStatus();
}

// A new find.
void FindCommand() {
  FindReplace(1, false);
  ShowStatus();
}

// A new replace, the text shown again after it.
void ReplaceCommand() {
  FindReplace(2, false);
  ShowStatus();
  RedrawText();
}

// The cursor's line deleted, the cursor at the start of the line that
// takes its place.
void DeleteLineCommand() {
  DeleteLine();
  CursorHome();
  ShowStatus();
  RedrawText();
}

// The line broken at the cursor, which stays where it was.
void BreakLine() {
  NewLine();
  LineUp();
  EndOfLine();
}

// Esc: asks before losing the changes where the call wants it, else ends
// the loop with EditResult 1 at once.
void EscapeCommand() {
  if (ConfirmQuit) {
    AbandonCommand();
  } else {
    EditResult = 1;
    EditDone = true;
  }
}

// The window moved and sized by the keys; where it may not be, nothing to do
// until Scroll Lock is off, and the keys wait meanwhile.
void WindowModeCommand() {
  if (Ed.NoResize || !HasScreenCopy) {
    platform::KbdWaitFlags(-1);
    kernel::KeyWaiting();
    return;
  }
  WindowModeLoop();
}

// The character under the cursor deleted; beyond the line's end only while
// word wrap is on.
void DeleteAtCursor() {
  int len = LineLength(Ed.CurLine);
  if (!WrapOn && Ed.CurCol > len) return;
  DeleteChar();
}

// Word wrap on or off.
void ToggleWrap() {
  WrapOn = !WrapOn;
  ShowStatus();
}

}  // namespace

void HANDLEFUNC() {
  const bool noEdit = Ed.NoEdit;
  const bool over = !Ed.InsertMode;
  const bool block = Ed.BlockShown;
  switch (EditCommand) {
    case kEdDeleteLeft:
      if (!noEdit) DeleteLeft();
      break;
    case kEdHideBlock:
      if (!noEdit && !over) HideBlock();
      break;
    case kEdReadBlock:
      if (!noEdit && !over) LoadFileCommand(true);
      break;
    case kEdWriteBlock:
      if (!noEdit && block) WriteBlock();
      break;
    case kEdCopyBlock:
      if (block && !noEdit && !over) CopyBlock(false);
      break;
    case kEdMoveBlock:
      if (block && !noEdit && !over) CopyBlock(true);
      break;
    case kEdDeleteBlock:
      if (!noEdit && block) DeleteBlock(true);
      break;
    case kEdPrint:
      PrintText(Ed.BlockShown);
      break;
    case kEdSave:
      if (!MemoMode) SaveCommand(2);
      break;
    case kEdFinish:
      Finish();
      break;
    case kEdAbandon:
      AbandonCommand();
      RedrawText();
      break;
    case kEdRepeatFind:
      RepeatFind(noEdit);
      break;
    case kEdFind:
      FindCommand();
      break;
    case kEdReplace:
      if (!noEdit) ReplaceCommand();
      break;
    case kEdToBlockBegin:
    case kEdToBlockEnd:
      if (block) CursorToBlockMark(EditCommand == kEdToBlockBegin);
      break;
    case kEdDeleteWord:
      if (!noEdit) DeleteWord();
      break;
    case kEdDeleteLine:
      if (!noEdit) DeleteLineCommand();
      break;
    case kEdTab:
      if (!noEdit) TabIndent(true);
      break;
    case kEdNewLine:
      if (!noEdit) NewLine();
      break;
    case kEdBreakLine:
      if (!noEdit) BreakLine();
      break;
    case kEdEscape:
      EscapeCommand();
      break;
    case kEdNothing:
      break;
    case kEdHelp:
      if (!Ed.NoHelp) HelpViewer();
      break;
    case kEdHelpFile:
      if (!Ed.NoHelp) HelpFilePrompt();
      break;
    case kEdSaveAs:
      if (!MemoMode) SaveCommand(1);
      break;
    case kEdDirectory:
      SetDefaultDirectory();
      break;
    case kEdLoadFile:
      if (!MemoMode) LoadFileCommand(false);
      break;
    case kEdExtension:
      SetDefaultExtension();
      break;
    case kEdPrintDocument:
      PrintText(false);
      break;
    case kEdPrinterSettings:
      PrinterSettings();
      break;
    case kEdGoToLine:
      GoToLine();
      break;
    case kEdWindowMode:
      WindowModeCommand();
      break;
    case kEdDeleteAll:
      if (!noEdit) DeleteAllText(true);
      break;
    case kEdLineStart:
      CursorHome();
      RedrawText();
      break;
    case kEdPageDown:
      PageDown();
      break;
    case kEdLeft:
      CursorLeft();
      break;
    case kEdRight:
      CursorRight(true);
      break;
    case kEdDown:
      LineDown();
      break;
    case kEdUp:
      LineUp();
      break;
    case kEdPageUp:
      PageUp();
      break;
    case kEdInsert:
      if (!noEdit) ToggleInsert();
      break;
    case kEdDelete:
      if (!noEdit) DeleteAtCursor();
      break;
    case kEdWordLeft:
      WordLeft();
      break;
    case kEdWordRight:
      WordRight();
      break;
    case kEdLastPage:
      LastPage();
      break;
    case kEdTopOfText:
      TopOfText();
      break;
    case kEdBlockBegin:
      MarkBlockBegin();
      break;
    case kEdBlockEnd:
      MarkBlockEnd();
      break;
    case kEdLineEnd:
      EndOfLine();
      break;
    case kEdFinishAndKeep:
      FinishAndKeep();
      break;
    case kEdLiteral:
      if (!noEdit) TypeLiteral();
      break;
    case kEdWrapWidth:
      WrapWidthPrompt();
      break;
    case kEdReformat:
      if (!noEdit && WrapOn) ReformatParagraph(Ed.WrapWidth);
      break;
    case kEdWrapToggle:
      ToggleWrap();
      break;
    case kEdUndefined:
      screen::MsgBox("Undefined function in HANDLEFUNC", "");
      break;
    default:
      CommandBeep();
      break;
  }
}

// ---- one call -----------------------------------------------------------------------------------

void EditFile(const std::string& options) {
  std::string opts = options.substr(0, 79);
  EditAbort = false;
  savedZeroBased = kernel::Core.ZeroBased;
  kernel::Core.ZeroBased = false;
  EditResult = 1;
  // Changes the message box and pick list settings that the Restore guard later puts back. No
  // return may be added between here and that guard, or the caller would keep the editor's
  // settings.
  PrepareEditScreen();
  std::string startDir = platform::CurrentDir();
  std::string savedDefaultDir = DefaultDir;

  // The leading blank lets TakeOption find the first word like any other. The file name is put in
  // upper case along with the options.
  optionText = " " + Upper(kernel::TrimRight(screen::LTrim(opts)));
  optionText = optionText.substr(0, 79);
  Ed.FullScreen = TakeOption("FULLSCREEN");
  bool noBackup = TakeOption("NOBACKUP");
  Ed.Autosave = TakeOption("AUTOSAVE");
  Ed.NoEdit = TakeOption("NOEDIT");
  Ed.NoStatus = TakeOption("NOSTATUS");
  Ed.NoResize = TakeOption("NORESIZE");
  Ed.NoRestore = TakeOption("NORESTORE");
  Ed.NoCreate = TakeOption("NOCREATE");
  bool ruler = TakeOption("RULER");
  ShowOnly = TakeOption("SHOW");
  bool plain = TakeOption("PLAIN");
  Ed.NoHelp = TakeOption("NOHELP");
  Ed.Backup = !noBackup;
  Ed.RulerOn = ruler && !Ed.FullScreen;
  if (ShowOnly) EditCursorOff();
  if (Ed.FullScreen) {
    SetFullScreenWindow();
    // The template itself is overwritten, because EditWindow is copied back from it just below.
    // Later calls in the same mode start from the full-screen window until the template is set
    // again.
    ModeTemplate() = EditWindow;
  }
  EditWindow = ModeTemplate();
  EditColors = MemoMode ? MemoColorSet : FileColorSet;
  // Depends on EditWindow, NoStatus and RulerOn, and supplies the TextCols that the WRAP options
  // use, so it has to stay between them.
  ComputeTextArea();

  WrapOn = false;
  // This form must be handled before the plain WRAP below, which would match its first five
  // characters and leave "=70" in the file name. Up to three digits are read: 70 gives 70, 999
  // gives 254, and 0 or no digits give the window's width.
  if (size_t p = optionText.find(" WRAP="); p != std::string::npos) {
    WrapOn = true;
    Ed.WrapWidth = Ed.TextCols;
    size_t d = p + 6, e = d;
    while (e < optionText.size() && e < d + 3 && optionText[e] >= '0' && optionText[e] <= '9') ++e;
    if (e > d) {
      int n = std::stoi(optionText.substr(d, e - d));
      // Widths below 2 mean the window's width; a line holds at most 254.
      if (n >= 2) Ed.WrapWidth = std::min(n, kMaxLineLength);
    }
    optionText.erase(p, e - p);
  }
  if (size_t p = optionText.find(" WRAP"); p != std::string::npos) {
    WrapOn = true;
    Ed.WrapWidth = Ed.TextCols;
    optionText.erase(p, 5);
  }
  if (plain) {
    Ed.NoEdit = true;
    Ed.NoCreate = true;
  }
  // SetWindowTemplate uses this as the smallest distance it accepts between the left and right
  // columns.
  Ed.MinWindowWidth = Ed.NoEdit ? 4 : 12;
  AutosaveCount = 0;
  std::string name = kernel::TrimRight(screen::LTrim(optionText));
  if (name.empty()) Ed.DocName = "NONAME.TXT  ";
  FrameShadow = (EditWindow.frameStyle & 0x80) != 0;
  FrameExplode = (EditWindow.frameStyle & 0x40) != 0;
  LastSavedName.clear();

  uint32_t copyBytes = uint32_t(platform::VideoBytes());
  HasScreenCopy = false;
  ScreenCopy.clear();
  // 160 bytes make one row of 80 cells, so 25 rows ask for more than 4000 free bytes. If the copy
  // cannot be made the editor still runs, but without window mode and without putting the screen
  // back.
  if (platform::MemAvail() > uint32_t(screen::ScreenRows()) * 160 &&
      platform::Allocate(copyBytes)) {
    ScreenCopy.assign(platform::VideoMemory(), platform::VideoMemory() + copyBytes);
    HasScreenCopy = true;
  }

  int wl, wt, wr, wb;
  platform::WindowBounds(&wl, &wt, &wr, &wb);
  uint8_t attr = platform::TextAttr();
  int curX = screen::WhereXAbs(), curY = screen::WhereYAbs();
  uint16_t shape = screen::GetCursorShape();
  uint16_t savedMaxLines = MaxLines;
  // In memo mode the line table comes from outside this call, so it is neither allocated nor freed
  // here.
  bool ownTable = !MemoMode;

  // Everything below is put back on every way out of the call.
  struct Restore {
    int wl, wt, wr, wb, curX, curY;
    uint8_t attr;
    uint16_t shape, maxLines;
    bool ownTable;
    uint32_t copyBytes;
    std::string startDir;
    ~Restore() {
      if (ownTable) FreeAllLines(true);
      MaxLines = maxLines;
      platform::SetTextAttr(attr);
      // The saved cursor position is absolute, so it is set in a full-screen window before the
      // caller's own window is restored.
      platform::Window(1, 1, 80, screen::ScreenRows());
      platform::GotoXY(curX, curY);
      platform::Window(wl, wt, wr, wb);
      screen::SetCursorShape(shape);
      if (HasScreenCopy) {
        if (!Ed.NoRestore) {
          platform::VideoWrite(0, ScreenCopy.data(), int(ScreenCopy.size()));
          platform::VideoTouched();
        }
        // Matches the Allocate made for the copy, and is needed even when NORESTORE leaves the
        // picture alone.
        platform::Release(copyBytes);
        ScreenCopy.clear();
        HasScreenCopy = false;
      }
      kernel::Core.ZeroBased = savedZeroBased;
      screen::MsgBoxStyle = SavedMsgBoxStyle;
      screen::PickWindow = SavedPickWindow;
      Ed.WindowMode = 0;
      Ed.NoRedraw = false;
    }
  } restore{wl, wt, wr, wb, curX, curY, attr, shape, savedMaxLines, ownTable, copyBytes, startDir};

  if (!ownTable) {
    if (!LineTableReady || LineTable.size() < 2) return;  // a memo without its line table
    // Entry 0 of the table holds no line, so a table of 101 entries allows at most 100 lines.
    MaxLines = uint16_t(std::min<size_t>(MaxLines, LineTable.size() - 1));
    LineCount = int16_t(std::clamp<int>(LineCount, 1, MaxLines));
  }
  if (ownTable) {
    uint32_t free = platform::MaxAvail();
    uint16_t wanted = MaxLines;
    // Each line needs 4 bytes in the table and 10000 bytes are kept for the text. With MaxLines at
    // 4000 and 20000 bytes free, 26000 would be needed, so the limit drops to 10000 / 4 = 2500.
    if (free < uint32_t(MaxLines) * 4 + 10000)
      MaxLines = free < 10000 ? 0 : uint16_t(std::min<uint32_t>((free - 10000) / 4, MaxLines));
    // Fewer than 25 lines are refused only when memory forced the limit that low; a smaller limit
    // chosen beforehand is accepted.
    if ((MaxLines < 25 && wanted >= 25) || MaxLines == 0 || !AllocLineTable()) {
      screen::MsgBox("Insufficient memory to initialize editor." + PressAnyKeySuffix, "");
      EditResult = 1;
      return;
    }
  }
  Ed.Modified = false;
  Ed.ChangedByKey = false;
  EditingLoop(name);
  (void)savedDefaultDir;
}

void EditorEntry(const std::string& options) {
  uint8_t saved = kernel::Core.HelpContext;
  kernel::Core.HelpContext = MemoMode ? kernel::kHelpEditorMemo : kernel::kHelpEditorFile;
  // The destructor puts the help context back on whichever way EditFile ends.
  struct Back {
    uint8_t v;
    ~Back() { kernel::Core.HelpContext = v; }
  } back{saved};
  EditFile(options);
}

void EditorInit() {
  for (auto& h : FuncKeyHooks) h = nullptr;
  UserKeyHook = nullptr;
  FillKeyTables();
  CursorBottomLine = screen::GetVideoMode() == 7 ? 11 : 6;
  LastSearchKind = 0;
  FindText.clear();
  ReplaceText.clear();
  FindOptions.clear();
  BlockFileName.clear();
  Ed = EditorState{};
  LastSavedName.clear();
  DefaultDir = platform::CurrentDir();
  // MakeDisplayName joins DefaultDir and the file name directly, so the separator has to be part
  // of the directory.
  if (!DefaultDir.empty() && DefaultDir.back() != '/' && DefaultDir.back() != '\\')
    DefaultDir += "/";
  DefaultExt = "TXT";
  LowMemory = false;
  ClearBlock();
  HelpFileName = "EDITOR.HLP";
  LineTableReady = false;
  LeftMargin = 10;
  TopMargin = 6;
  LinesPerPage = 54;
  PrinterPort = "1";
  MaxLines = kDefaultMaxLines;
  GoToLineText.clear();
  ConfirmQuit = true;
  AutosaveEvery = 500;
  std::string pattern;
  // Each group is nine filler characters and the last digit of its number, so column 10 shows 1
  // and column 100 shows 0. Two patterns of 100 plus 54 columns make 254, the longest line.
  for (int g = 1; g <= 10; ++g) {
    pattern += std::string(9, char(249));
    pattern += char('0' + g % 10);
  }
  RulerText = pattern + pattern + pattern.substr(0, 54);

  bool colour = screen::IsColorAdapter();
  // Each row is foreground and background. The index is the pair number used when painting: 0
  // text, 1 block, 2 frame, 3 status line and ruler, 4 and 5 message box, 6 and 7 pick list, 9
  // help.
  const uint8_t fileColour[10][2] = {{14, 1}, {1, 7}, {7, 1},  {7, 1},  {15, 7},
                                     {0, 7},  {0, 7}, {15, 0}, {15, 7}, {0, 7}};
  const uint8_t fileMono[10][2] = {{15, 0}, {0, 7}, {7, 0},  {7, 0},  {15, 7},
                                   {0, 7},  {0, 7}, {15, 0}, {15, 7}, {0, 7}};
  const uint8_t memoColour[10][2] = {{14, 0}, {7, 0}, {15, 2}, {15, 2}, {15, 2},
                                     {15, 2}, {0, 3}, {14, 0}, {15, 2}, {0, 2}};
  for (int i = 0; i < 10; ++i) {
    FileColorSet[size_t(i)] = colour ? ColorPair{fileColour[i][0], fileColour[i][1]}
                                     : ColorPair{fileMono[i][0], fileMono[i][1]};
    MemoColorSet[size_t(i)] = colour ? ColorPair{memoColour[i][0], memoColour[i][1]}
                                     : ColorPair{fileMono[i][0], fileMono[i][1]};
  }
  EditColors = FileColorSet;
  SetFullScreenWindow();
  FileWindowTemplate = EditWindow;
  MemoWindowTemplate = EditWindow;
  // Installed at the end, when the tables, colours and templates that an entry through this hook
  // relies on are filled.
  kernel::Hooks.EditorProc = EditorEntry;
  kernel::Core.EditorLinked = true;
}

}  // namespace editor
