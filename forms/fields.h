// Field-input forms: tables of input fields and the field-input loop.
//
// A program creates a field table (Create_Fields), places each field with
// its neighbours in the four directions (Add_Field), binds it to one of its
// own variables under a picture (Bind_String_Field, Bind_LongInt_Field),
// sets options, colours and hooks, and runs the form with Run_Fields.
//
// The module writes to the screen and reads keys only through the window
// toolkit. Its faults are its own numbered fatal errors: the text on row 12
// in black on light grey, a wait for a key (left unread), exit status 10.
//
// Callers may rely on:
//  - Field ids run from 1 to the field count (at most MaxInputFields); 0 is
//    "no field", and as a neighbour it ends the input.
//  - A bound variable is read when a field is loaded (binding, Redraw_Fields,
//    refresh 1, Esc) and written only when the field is left by a move, on
//    the end key, and by Store_Current_Field. Clearing a field (Alt-D, clear
//    on first key, erase all) empties only its text; Esc ending the input
//    shows the current field's variable again.
//  - Dispose_fields returns every table setting to its reset value (hooks,
//    colours, switches, end key), so a form sets them again before reuse.
//  - REQUIRES for every operation but Field_Init, Create_Tables and
//    Create_Fields: the tables exist (else fatal error 14).
#pragma once
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/daynum.h"

namespace forms {

constexpr int MaxInputFields = 40;
constexpr int MaxFieldTables = 10;
constexpr int FatalExitCode = 10;

using KeyCode = uint8_t;      // 128 + scan code for extended keys
using FieldId = uint8_t;      // 0 = no field
using RefreshCode = uint8_t;  // what a hook asks of the loop

// Refresh codes a hook may set.
constexpr RefreshCode RefreshNone = 0;
constexpr RefreshCode RefreshField = 1;  // reload the current field, show it inactive
constexpr RefreshCode RefreshAll = 2;    // Redraw_Fields
constexpr RefreshCode RefreshEnd = 99;   // Redraw_Fields and end the input

// FieldOptions bits.
using FieldOptions = uint8_t;
constexpr FieldOptions FieldMayBeEmpty = 1;
constexpr FieldOptions FieldZeroBlank = 2;
constexpr FieldOptions FieldRightJustified = 4;
constexpr FieldOptions FieldClearOnFirstKey = 8;
constexpr FieldOptions FieldAdvanceWhenFull = 16;

// A set of 256 characters. The set that holds only character 0 is the
// no-restriction set: as allowed set it allows every key, as refused set it
// refuses nothing.
using CharSet = std::bitset<256>;
CharSet NoRestriction();
bool IsNoRestriction(const CharSet& set);
// The set of the given characters.
CharSet MakeCharSet(const std::string& chars);
// The set of the characters from first to last.
CharSet CharRange(uint8_t first, uint8_t last);

enum FieldKind : uint8_t {
  KindUnbound = 0,
  KindString = 1,
  KindByte = 2,
  KindWord = 3,
  KindInteger = 4,
  KindLongInt = 5,
  KindReal = 6,
  KindDate = 9,
};

// Hooks. Exit and entry hooks take the field id and a refresh code; the key
// hook also the key (0 cancels it). Each may change what it is given.
using FieldHook = std::function<void(FieldId& id, RefreshCode& refresh)>;
using FieldKeyHookProc = std::function<void(KeyCode& key, FieldId& id, RefreshCode& refresh)>;
using InsertModeProc = std::function<void(bool insert)>;

struct FieldRec {
  FieldId up = 0, down = 0, left = 0, right = 0;  // neighbours
  uint8_t column = 0, row = 0;                    // first character on screen
  std::string message;                            // up to 80; never set
  uint8_t messageColumn = 81, messageRow = 0;
  uint8_t cursorColumn = 0;  // screen column of the cursor
  uint8_t cursorPos = 0;     // index into inputText (0 only right-justified)
  uint8_t maxLength = 0;     // format characters in the picture
  std::string inputText;     // up to 80, without picture literals
  std::string picture;       // up to 80
  bool rightJustified = false;
  uint8_t decimals = 0;  // real kind only; 255 floating
  bool mayBeEmpty = false;
  bool zeroBlank = false;
  bool clearOnFirstKey = false;
  bool advanceWhenFull = false;
  CharSet allowed;
  CharSet refused;
  bool optionsApplied = false;
  FieldKind kind = KindUnbound;
  std::string* stringVar = nullptr;  // kind 1
  int32_t* longVar = nullptr;        // kind 5
  int32_t longMax = 0, longMin = 0;  // kind 5 range
  bool secret = false;               // shown as "*" (a password) (kinds 2, 3, 4, 9 too)
  // Kinds that no operation binds (the rules are carried all the same):
  uint8_t* byteVar = nullptr;   // kind 2
  uint16_t* wordVar = nullptr;  // kind 3
  int16_t* intVar = nullptr;    // kind 4
  double* realVar = nullptr;    // kind 6
  DayNum* dateVar = nullptr;    // kind 9
  double realMax = 0, realMin = 0;
  DateFormatCode dateFormat = DateMDY;
};

struct FieldTable {
  std::vector<std::unique_ptr<FieldRec>> fields;  // [0] unused; ids 1..fieldCount
  uint8_t activeFg = 15, activeBg = 1;
  uint8_t inactiveFg = 1, inactiveBg = 7;
  uint8_t messageFg = 14, messageBg = 4;
  uint8_t fieldCount = MaxInputFields;
  FieldId currentField = 1;
  bool escEnds = true;
  bool fieldsCreated = false;
  bool drawn = false;
  bool beep = true;
  char padChar = ' ';
  uint8_t promptRow = 24;
  bool insertMode = true;
  FieldHook FieldExitHook;
  FieldHook FieldEntryHook;
  FieldKeyHookProc FieldKeyHook;
  InsertModeProc InsertModeHook;
  KeyCode endKey = 196;  // F10
};

// ---- tables and fields -------------------------------------------------------
void Field_Init();
void Create_Tables(int count);
void Create_Fields(int count);
void Set_Field_Colours(uint8_t activeFg, uint8_t activeBg, uint8_t inactiveFg, uint8_t inactiveBg,
                       uint8_t messageFg, uint8_t messageBg);
void Add_Field(int id, int up, int down, int left, int right, int column, int row);
void Bind_String_Field(int id, std::string& var, const std::string& picture);
void Bind_LongInt_Field(int id, int32_t& var, const std::string& picture, int32_t minimum,
                        int32_t maximum);
void Set_Default_Options(FieldOptions options);
void Set_Field_Options(int id, FieldOptions options, const CharSet& allowed,
                       const CharSet& refused);
void On_Field_Exit(FieldHook hook);
void On_Field_Entry(FieldHook hook);
void On_Field_Key(FieldKeyHookProc hook);
void On_Insert_Mode(InsertModeProc hook);
void Set_Esc_Ends(bool on);
// A field whose text is shown as one "*" a character, blanks as blanks (a
// password); the variable receives the text as typed.
void Set_Field_Secret(int id, bool on);
void Set_Error_Beep(bool on);
void Set_End_Key(KeyCode key);
void Redraw_Fields();
// Stores the current field's text into its variable when it passes the
// checks a move makes (checked quietly: no beep, no prompt); false, and the
// variable unchanged, when it does not. For a key hook that ends the input
// on a key whose work needs what is being typed.
bool Store_Current_Field();
// True when the current field holds text that is not its variable's (typed
// and not yet stored).
bool Current_Field_Edited();
void Dispose_fields();

// ---- the input loop ------------------------------------------------------------
// Runs the current table from the start field (outside 1..count: 1) until
// Esc (while Esc ends is on), the end key with a valid field, refresh 99 from
// a hook, or a move to neighbour 0. The current field is left where the
// input ended.
void Run_Fields(int startId);

// ---- read access for programs and tests ----------------------------------------
// REQUIRES: tables exist (else fatal error 14).
FieldTable& CurrentFieldTable();
FieldId CurrentField();
// REQUIRES: fields created and 1 <= id <= field count (else fatal 3 or 4).
FieldRec& FieldAt(int id);
// The text a field shows (picture literals in place, pad characters).
std::string FieldDisplayText(const FieldRec& f, char pad = ' ');

}  // namespace forms
