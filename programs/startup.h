// What the three programs do alike at start-up and in their forms: the
// modules' initialisation order, the refused start, and the opening of
// CONFIG.DBF, of the company record the programs are started with and of
// the company's index files.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "kernel/kernel.h"
#include "programs/records.h"

namespace programs {

// Every module's initialisation, in dependency order: the kernel, the
// printer-status device, the table and index layers, the SAY/GET module and
// the screen library, the modules the program links beside them, the pick
// list, the message box, the date module and last the field-input module.
// memoLayer, when given, is the memo layer's initialisation (only the asset
// register links it), run before the pick list's.
void InitModules(void (*memoLayer)() = nullptr, void (*editor)() = nullptr);

// The whole screen cleared (the window set back to all of it first).
void ClearScreen();

// A message box that only Esc closes, then the end of the program (status 0).
[[noreturn]] void RefuseStart(const std::string& text);
// The start refused with text when the file does not exist.
void RequireFile(const std::string& name, const std::string& text);

// CONFIG.DBF opened as "CONFIG" in the first free area (area 1 at start)
// over the given record; the start is refused when the file is missing.
// Opened to be read only (beside the other programs that read it) unless
// the program changes it (TREMOC), which then has it alone.
void OpenConfig(ConfigRec& record, bool changes = false);

// The company's record number in CONFIG.DBF, from the first argument (0 when
// it is not a number); the start is refused when there is no argument.
int32_t CompanyRecordArgument();

// The names of a company's master and asset files, without trailing blanks.
struct CompanyFiles {
  std::string master, asset;
};
// The start's refusal when the master file is missing.
inline const char* const kMasterNotFound = "Fixed Assets Master Not Found...Press ESC";

// The message box that refuses the start on this company record: the record
// deleted, an empty master-file name (kMasterNotFound) or names that are not
// acceptable (CheckCompanyFileNames); empty when the start may go on (an
// empty asset-file name is told by the start's check for the asset file).
std::string CompanyFilesRefusal(const ConfigRec& company);
// The file names of the company record CONFIG.DBF stands on; the start is
// refused as CompanyFilesRefusal says.
CompanyFiles CompanyFileNames(const ConfigRec& company);

// CopyTo of the current table into the start-up copy `name` (every
// company's start of the program writes the same copy). A copy that another
// company's start holds at this moment (32, or 214 when the copy finds its
// target in use) refuses this start with a message box, status 0; any other
// failure is left in ErrorCode (and halts while HaltOnError is on).
void StartUpCopy(const std::string& name);

// True for the codes with which opening an index refuses a file that is not
// a sound index of the table: a count that does not match (222), a wrong
// signature (223), a key length other than the key's (216), a header or a
// node cut short (100) or naming node 0 (254).
bool IsIndexFault(uint16_t code);

// A file's name as the folder holds it: the folder part as given, the name
// itself in the case it has on the disk (as given when there is no file).
std::string NameOnDisk(const std::string& name);

// Opens name + ".IND" as order 1 of the current area. A missing index, or
// one our own work left unfinished (db::IndexLeftUnfinished), is built
// first, with the line `building` on the console (and the busy indicator on
// while it is built, when busy). An index the opening refuses as faulty
// (IsIndexFault) is refused with a line that says what to do added to the
// message; with HaltOnError on the error screen then halts. checkStep, when
// given, runs after the build and after the opening.
void OpenIndex(const kernel::KeyMaker& key, const std::string& name, const std::string& building,
               bool busy, const std::function<void()>& checkStep = {});

}  // namespace programs
