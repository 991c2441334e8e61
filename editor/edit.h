// The full-screen text editor: a text file or the memo of a record, held in
// the LineTable (editor/text_store.h), shown in a framed window, edited from
// the keyboard with WordStar-like keys.
//
// The editor is entered through the hook table's EditorProc entry
// (EditorEntry), which EditorInit fills; the memo layer calls it after it has
// set MemoMode and filled the LineTable (editor/memo.h, EditMemo). The result
// is EditResult: 0 the text was changed and is to be stored (in file mode:
// it was saved), 1 unchanged or abandoned, 2 all text was deleted.
//
// Callers may rely on:
//  - Every way out of EditFile restores the screen (unless NORESTORE), the
//    output window, text attribute, cursor, MaxLines, the zero-based switch,
//    the message box's and the pick list's settings and the window and
//    colour stacks as they were.
//  - In memo mode nothing is written to a file except by an explicit block
//    write (^KW); files are written through a temporary file that replaces
//    the target only once it is complete, so a failed save never loses the
//    former file (with backups on it is also kept as name.BAK).
//  - Coordinates are 1-based; SetMemoWindow / SetWindowTemplate take
//    (row, column) pairs from 0 while the kernel's ZeroBased switch is on.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/text_store.h"

namespace editor {

// ---- windows and colours ------------------------------------------------------------------------
struct EditWindowRec {
  uint8_t x1 = 1, y1 = 1, x2 = 80, y2 = 25;  // outer corners
  uint8_t left = 2, top = 3, right = 79,
          bottom = 24;     // text area (ComputeTextArea)
  uint8_t frameStyle = 1;  // low 7 bits frame type, bit 7 shadow, bit 6 explode
  std::string title;       // <= 80 characters
};
extern EditWindowRec EditWindow;  // the working copy
extern EditWindowRec FileWindowTemplate;
extern EditWindowRec MemoWindowTemplate;

struct ColorPair {
  uint8_t fg = 7, bg = 0;
};
using EditColorSet = std::array<ColorPair, 10>;
extern EditColorSet FileColorSet, MemoColorSet, EditColors;

void SetMemoWindow(int x1, int y1, int x2, int y2, uint8_t frameStyle, const std::string& title);
void SetMemoColor(int pair, uint8_t fg, uint8_t bg);
void SetWindowTemplate(int which, int x1, int y1, int x2, int y2, uint8_t frameStyle,
                       const std::string& title);
void SetFullScreenWindow();
void ComputeTextArea();
void DrawEditFrame(int x1, int y1, int x2, int y2, uint8_t style, const std::string& title);
void PrepareEditScreen();
void UseTextColors();
void UseBlockColors();
void UseStatusColors();
void UseHelpColors();
uint8_t PairAttr(int pair);
void EditCursorOff();
void EditCursorOn();

// ---- the editor's state -------------------------------------------------------------------------
struct EditorState {
  int CurLine = 1, CurCol = 1, ScreenRow = 1, ScreenCol = 1, LeftCol = 1;
  int TextRows = 22, TextCols = 78;
  bool InsertMode = true;
  int WrapWidth = 80;
  bool Modified = false, ChangedByKey = false, NoRedraw = false;
  int BlockBeginLine = 0, BlockEndLine = 0, BlockBeginCol = 0, BlockEndCol = 0;
  bool BlockShown = false, BlockEndsMidLine = true;
  std::string BlockFirstText, BlockLastText;
  uint8_t WindowMode = 0;  // 0 normal, 1 Grow, 2 Shrink, 3 Move
  std::string DocName = "NONAME.TXT  ", DisplayName = "NONAME.TXT  ";
  // option switches of one call
  bool FullScreen = false, Backup = true, Autosave = false, NoEdit = false, NoStatus = false,
       NoResize = false, NoRestore = false, NoCreate = false, RulerOn = false, NoHelp = false;
  int MinWindowWidth = 12;
};
extern EditorState Ed;

extern const std::string PressAnyKeySuffix;  // ";Press any key... CENTERTEXT"
extern std::string RulerText;                // 254 characters

// ---- painting -----------------------------------------------------------------------------------
void WriteLineSegment(const std::string& text, int from, int count);
void ShowStatus();
void ShowPosition();
void RedrawText();
void MakeDisplayName(std::string& path, std::string& shown);
// The one-line prompt; false (and an empty answer) when it was left with Esc.
bool EditPrompt(const std::string& prompt, std::string& answer, size_t maxLength = 79);

// ---- keys and dispatch --------------------------------------------------------------------------
// The command codes the key tables give and HANDLEFUNC performs (the keys
// that give each are in the key tables, edit_init.cpp).
enum EditCommandCode : uint8_t {
  kEdDeleteLeft = 1,
  kEdHideBlock = 2,
  kEdReadBlock = 3,
  kEdWriteBlock = 4,
  kEdCopyBlock = 5,
  kEdMoveBlock = 6,
  kEdDeleteBlock = 7,
  kEdPrint = 8,  // the block when one is shown, else the document
  kEdSave = 9,
  kEdFinish = 10,
  kEdAbandon = 11,
  kEdRepeatFind = 12,
  kEdFind = 14,
  kEdReplace = 15,
  kEdToBlockBegin = 16,
  kEdToBlockEnd = 17,
  kEdDeleteWord = 18,
  kEdDeleteLine = 19,
  kEdTab = 20,
  kEdNewLine = 21,
  kEdBreakLine = 22,
  kEdEscape = 23,
  kEdNothing = 24,
  kEdHelp = 25,
  kEdHelpFile = 26,
  kEdSaveAs = 27,
  kEdDirectory = 28,
  kEdLoadFile = 29,
  kEdExtension = 30,
  kEdPrintDocument = 34,
  kEdPrinterSettings = 35,
  kEdGoToLine = 36,
  kEdWindowMode = 37,  // Scroll Lock on
  kEdDeleteAll = 38,
  kEdLineStart = 40,
  kEdPageDown = 41,
  kEdLeft = 42,
  kEdRight = 43,
  kEdDown = 44,
  kEdUp = 45,
  kEdPageUp = 46,
  kEdInsert = 48,
  kEdDelete = 49,
  kEdWordLeft = 50,
  kEdWordRight = 51,
  kEdLastPage = 52,
  kEdTopOfText = 53,
  kEdBlockBegin = 54,
  kEdBlockEnd = 55,
  kEdLineEnd = 56,
  kEdFinishAndKeep = 58,
  kEdLiteral = 59,
  kEdWrapWidth = 60,
  kEdReformat = 61,
  kEdWrapToggle = 62,
  kEdUndefined = 254,  // a character 0 without a key after it
  kEdUserKey = 255,    // handed to UserKeyHook
};
extern uint16_t EditKey;
extern bool CommandKeyFlag;
extern uint8_t TypedChar, LastKey, EditCommand;
extern bool EditDone, EditAbort;
extern uint16_t AutosaveCount, AutosaveEvery;
extern bool ConfirmQuit;
extern uint8_t KeyTable[28][28];  // rows 1..27 used, columns 0..27
extern uint8_t ExtKeyTable[241];
extern std::function<void(uint16_t& key)> UserKeyHook;
extern std::array<std::function<void()>, 55> FuncKeyHooks;  // scan codes 59..113

void EditorInit();
void EditorEntry(const std::string& options);
void EditFile(const std::string& options);
void ReadEditKey();
void KeyToCommand();
void HANDLEFUNC();
// Whether a screen copy was taken at the start of this call.
bool HaveScreenCopy();

// ---- editing commands ---------------------------------------------------------------------------
int LineLength(int n);
bool IsBlankLine(int n);
void CursorHome();
void CursorLeft();
void CursorRight(bool repaint);
void LineUp();
void LineDown();
void ScrollUpOne();
void PageUp();
void PageDown();
void TopOfText();
void EndOfText();
void EndOfLine();
void WordLeft();
void WordRight();
void GoToLine();
void TypeChar();
void TypeLiteral();
void DeleteChar();
void DeleteLeft();
void DeleteWord();
void DeleteLine();
void InsertEmptyLine();
void NewLine();
void TabIndent(bool tabMode);
void DeleteAllText(bool ask);
void ToggleInsert();
void TrimLine();
void ReformatParagraph(int width);
void WrapWidthPrompt();
extern std::string GoToLineText;
extern bool LiteralNext;

// ---- blocks, find and replace -------------------------------------------------------------------
extern int BlockLines;
extern int32_t BlockChars;
extern std::string FindText, ReplaceText, FindOptions;
extern uint8_t LastSearchKind;  // 0 none, 1 find, 2 replace
void ClearBlock();
void ComputeBlockTexts();
void MarkBlockBegin();
void MarkBlockEnd();
void DeleteBlock(bool reposition);
void CopyBlock(bool move);
void FindReplace(int kind, bool repeat);
bool BlinkWait();

// ---- files, printing, help ----------------------------------------------------------------------
extern std::string DefaultDir, DefaultExt, BlockFileName, LastSavedName, HelpFileName, BakName;
extern std::string PrinterPort;
extern int TopMargin, LeftMargin, LinesPerPage;
void ReadBlockFile(const std::string& name);
void LoadDocument(const std::string& name);
bool SaveText(int kind);  // 0 block, 1 new name, 2 document
void AskFileName(std::string& result, const std::string& proposal, int kind);
bool IsValidNewName(const std::string& name);
void OpenLineBelow();
void LoadFileCommand(bool block);
bool PrintLine(int printer, const std::string& text);
void PrintText(bool block);
void PrinterSettings();
void SetDefaultDirectory();
void SetDefaultExtension();
void HelpFilePrompt();
void HelpViewer();
// The help file as found (HelpFileName itself, or along PATH); "" if none.
std::string FindHelpFile();
// The editor's own help file (the text of editor/EDITOR.HLP, lines ended
// with CR LF), and its installation under path: written only when no file
// of that name exists; false when it could not be written.
std::string HelpFileText();
bool InstallHelpFile(const std::string& path);

// ---- window move and resize ---------------------------------------------------------------------
void WindowModeLoop();
void ShowModeText();

}  // namespace editor
