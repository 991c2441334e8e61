// TREMOC, the configuration program: one record per company in CONFIG.DBF
// (name, master, asset and history file names, fiscal year end, password),
// kept in a six-field form behind the master password, and the printed
// list of companies.
//
// Started in the data folder, without arguments. Deleted companies are
// shown, marked "Deleted" on the form and in the printed list (the menu
// program and the other programs refuse them). A save is refused, with a
// message that stays until a key and the form kept, when the file names
// would let the company's tables overwrite CONFIG.DBF or each other, or
// when the fiscal year end is not a date.
#pragma once
#include <cstdint>
#include <string>

#include "programs/records.h"

namespace tremoc {

// The whole program: module start-up, the master-password gate, the form
// until the user leaves. Ends by halting (every end of the program is a halt).
void Run();

// Program state, visible to tests.
struct State {
  programs::ConfigRec table;  // CONFIG.DBF's record, filled by every move
  // form texts (bound to the fields)
  std::string company, masterFile, assetFile, historyFile, fiscalYearEnd, password;
  bool newRecord = false, recordChanged = false;
  // The stored fiscal year end (YYYYMMDD) its text was loaded from: saved as
  // stored while the text is unedited.
  std::string fiscalYearEndStored;
  // Record number of the stored company the form shows; 0 when it shows none.
  int32_t shownRecord = 0;
};
State &S();

}  // namespace tremoc
