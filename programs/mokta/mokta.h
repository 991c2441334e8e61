// MOKTA, the account master: one company's asset accounts and their
// depreciation parameters in one seven-field form.
//
// Started in the data folder with the company's record number in CONFIG.DBF
// as its first argument. Opens the company's master file in area 1 (indexed
// by MasterKey) and its asset file in area 2 (indexed by AssetKey, read only
// to refuse deleting an account that still has assets), runs the account
// form until the user leaves, then packs the master file. F4 prints the
// account master report through the report writer with the definition
// MASTER.RPT of the data folder.
#pragma once
#include <cstdint>
#include <string>

#include "programs/records.h"

namespace mokta {

// The whole program: module start-up, the program's start-up, the main loop
// and the exit. Ends by halting (every end of the program is a halt).
void Run();

// Program state, visible to tests.
struct State {
  programs::MasterRec table;     // the master file's record, filled by every move
  programs::AssetRec asset;      // the asset file's record
  programs::ConfigRec company;   // the company record, kept in memory
  programs::MasterRec editCopy;  // what the form edits
  programs::MasterRec previousCopy;
  // form variables (bound to the fields)
  std::string account, description, deprType, lastMonth;
  int32_t periods = 0, length = 0, practice = 0;
  bool newRecord = true, recordChanged = false, formBlank = true, quitRequested = false;
  // Record number of the stored account the form shows; 0 when it shows none.
  int32_t shownRecord = 0;
  uint16_t nextField = 1;
};
State &S();

}  // namespace mokta
