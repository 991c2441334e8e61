// ZEBUR, the asset register: one company's assets in one data-entry form.
//
// Started in the data folder with the company's record number in CONFIG.DBF
// as its first argument. Opens the company's master file in area 2 (indexed
// by MasterKey) and its asset file in area 1 (indexed by AssetKey), runs the
// 16-field asset form until the user leaves, then packs the asset table.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "programs/records.h"

namespace zebur {

// The whole program: module start-up, the program's start-up, the main loop
// and the exit. Ends by halting (every end of the program is a halt).
void Run();

// Program state, visible to tests.
struct State {
  programs::AssetRec table;     // the asset table's record, filled by every move
  programs::MasterRec master;   // the master table's record
  programs::ConfigRec company;  // the company record, kept in memory
  programs::AssetRec editCopy;  // what the form edits
  programs::AssetRec previousCopy;
  // form variables (bound to the fields)
  std::string account, numberText, suffixText, description, serialNo, location, otherInfo;
  std::string priceText, residualText, bookText, ytdText, lastYearText;
  std::string purchaseDateText, lastDeprDateText;
  // The values of the amount texts above shown as stars (too wide for the
  // form's fields), by text: what the form saves for them.
  std::map<const std::string*, double> starredAmounts;
  // The stored dates (YYYYMMDD) the two date texts were loaded from, and
  // those of the previous copy (F7): an unedited date is saved as stored.
  std::string purchaseDateStored, lastDeprDateStored;
  std::string previousPurchaseDate, previousLastDeprDate;
  int32_t totalUnits = 0, unitsPerPeriod = 0;
  double totalToDate = 0;
  bool newRecord = true, recordChanged = false, formBlank = true, quitRequested = false;
  bool editConfirmed = false;
  // Record number of the stored asset the form shows; 0 when it shows none.
  int32_t shownRecord = 0;
  // The notes block of the asset the form shows (0: none). F4 and F6 change
  // it; it reaches the table with the asset's next save. It is kept apart
  // from the table record, which a look-up or a move may refill.
  int32_t notesBlock = 0;
  uint16_t nextField = 1;
  // The field a refused save names (an empty price or purchase date); 0
  // when the refusal names none.
  uint16_t refusedField = 0;
};
State& S();

}  // namespace zebur
