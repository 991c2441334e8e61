// System-wide settings of the kernel, the country conventions, and the small
// text and file-name helpers.
//
// Core is the one record of settings every module reads and writes. Every
// field starts with its fixed start value at program start; CoreInit then
// overwrites the country fields (CountryCode, DateStyle, DecimalChar,
// ThousandsChar) from COUNTRY or DOS. The error fields (ErrorCode, ErrorMsg,
// HaltOnError, ErrorWaitKey, UserErrorHandler) live here too: callers write
// kernel::Core.ErrorCode, kernel::Core.HaltOnError and so on (errors.h has the
// operations on them). The key-waiting fields (IdleHook, HelpHotKeys,
// HelpKeys, HelpContext, ExtendedKeyPending, KeyLockSequence,
// KeyLockExactCase) are read by keys.h.
//
// The editor's and the memo layer's own settings (MaxLines and the like) are
// kept by editor/, not here.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kernel {

using Procedure = std::function<void()>;  // "procedure, or none": empty = none

// DateStyle / CountryCode values.
enum : uint8_t {
  kStyleMDY = 0,       // MM/DD/YY
  kStyleYMD = 1,       // YY.MM.DD
  kStyleDMYSlash = 2,  // DD/MM/YY (country 44; the date module writes it with ".")
  kStyleDMYDash = 3,   // DD-MM-YY (country 39)
  kStyleDMYDot33 = 4,  // DD.MM.YY (country 33)
  kStyleDMYDot49 = 5,  // DD.MM.YY (country 49)
  kStyleDMYDot34 = 6,  // DD.MM.YY (country 34)
};

struct CoreSettings {
  // presence flags of the optional layers (see hooks.h)
  bool TableLayerLinked = false;
  bool IndexLayerLinked = false;
  bool EditorLinked = false;
  // the last error (errors.h)
  uint16_t ErrorCode = 0;  // 0: none; the kernel never clears it
  std::string ErrorMsg;    // at most 255 characters; may hold CR LF
  bool HaltOnError = true;
  // dates and tables
  bool Century = false;        // four-digit years in date texts
  bool PackConfirm = false;    // Pack / CopyTo ask first
  bool DeletedHidden = false;  // deleted records invisible to navigation
  uint8_t DateStyle = 0;       // 0..6, see above
  uint8_t CountryCode = 0;     // 0..6, numbered as DateStyle
  // screen and input
  bool ZeroBased = false;         // coordinates are (row, column) from 0
  bool HelpHotKeys = false;       // KeyWaiting passes help keys to HelpProc
  std::string KeyLockSequence;    // keyboard lock while not empty (<= 40)
  bool KeyLockExactCase = false;  // lock compares without upper-casing
  // printer-status device (printdev.h)
  bool ConsoleEcho = false;
  std::string AlternateFileName;  // <= 79 characters
  bool AlternateEcho = false;
  bool PrinterEcho = false;
  // database engine
  bool ProgressMessages = false;                 // Pack / CopyTo report progress
  bool IndexTalk = false;                        // index builds write progress counts
  bool PickLetterSearch = true;                  // letter search in pick lists
  bool EscapeEnabled = false;                    // Esc ends a READ / aborts Pack
  uint8_t ShadowAttr = 8;                        // attribute of shadows
  bool ErrorWaitKey = false;                     // error screen waits for a key
  uint8_t MessageRow = 1;                        // row of READ's range message, Pack's abort
  Procedure RecordReadHook;                      // after every record read; none installed
  uint8_t ActiveGetColor = 0;                    // 0: the GET colour
  std::array<char, 2> LogicalLetters{'N', 'Y'};  // false, true
  char DecimalChar = '.';
  char ThousandsChar = ',';
  Procedure UserErrorHandler;  // replaces the error screen
  // key waiting (keys.h)
  uint8_t HelpContext = 0;                          // kind of wait in progress
  std::array<uint16_t, 3> HelpKeys{187, 212, 222};  // F1, Shift-F1, Ctrl-F1
  Procedure IdleHook;                               // run while no key is waiting
  bool ExtendedKeyPending = false;                  // internal to KeyWaiting / GetKey
};

// The settings of this program.
extern CoreSettings Core;

// Stands in for the timer-tick interrupt vector (1Ch) that the kernel saves
// at CoreInit and puts back in CoreExitProc. No timer interrupt exists here:
// nothing calls this slot; it is kept so that a module that hooks the tick
// gets its slot restored at exit as on the original machine.
extern Procedure TimerTickVector;

// Chooses CountryCode, DateStyle, DecimalChar and ThousandsChar from the
// COUNTRY environment variable, else the DOS country. Called by CoreInit.
void SetupCountry();

// Kernel start-up: empties the hook table (editor slot and help procedure
// too), saves TimerTickVector, chains CoreExitProc, SetupCountry, installs
// ShowErrorAndHalt as the error-display hook and makes area 1 current.
// Runs after the window toolkit and before every other module.
void CoreInit();
// Kernel exit procedure: unlinks itself from the exit chain if still linked
// and restores TimerTickVector. Runs on every program end.
void CoreExitProc();

// The text without its trailing blanks (character 32 only).
std::string TrimRight(const std::string& s);
// First two digits of the current four-digit DOS year ("20" in 2026).
std::string CenturyDigits();

// File-name helpers. A path is split as DOS does: directory up to and
// including the last "\", "/" or ":", then the name, then the extension from
// the last "." of the name part on (a dot in the directory is no extension).
// Paths longer than 79 characters are refused with error 220 (through
// SignalError) and give an empty result; extensions are cut to 3.
std::string StripExtension(const std::string& path);
// Appends "." + ext when the extension part is empty (a trailing dot counts
// as an extension part), else returns the path unchanged.
std::string DefaultExtension(const std::string& path, const std::string& ext);
// Directory and name, ".", then ext.
std::string ForceExtension(const std::string& path, const std::string& ext);
// The file name a text of a name and keywords starts with: up to its first
// blank, except that a blank in a folder that exists belongs to the name
// ("/tmp/a b/ASSET ALIAS A" names /tmp/a b/ASSET), which then runs to the
// first blank after that folder. No length limit; the text starts with the
// name.
std::string LeadingFileName(const std::string& text);

}  // namespace kernel
