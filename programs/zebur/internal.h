// What the parts of ZEBUR share among themselves.
#pragma once
#include <string>

#include "programs/colours.h"
#include "programs/records.h"
#include "screen/sqz.h"

namespace zebur {

// The program's own screen library ("ZEBUR", "AACCT", "ASSETNO", "MORE2").
const screen::LinkedLibrary& ScreenLibrary();

// Colour sets of the program (programs/colours.h).
using programs::ExitColours;
using programs::Message;
using programs::MessageColours;
using programs::NormalColours;
using programs::TitleColours;
// A short notice at column 20, row 20, shown for a second.
void Notice(const std::string& text);

// The account as the index keys need it (programs/records.h).
using programs::NormalAccount;
// Finds the account in the master file (area 2), which fills the master
// record; the asset area is current again afterwards.
bool LookUpMaster(const std::string& account);

// Record transfer, saving and exit (zebur.cpp).
void SyncEditCopy();
// previousCopy's stored dates: those of the asset the form shows.
void KeepPreviousDates();
void LoadForm();
void ClearForm();
// Whether the form holds something the save question asks about: a changed
// stored asset, or a new one given an account (one without is never saved).
bool HasSomethingToSave();
// False when the save was refused (the form stays as it is).
bool SaveAsset();
// Returns only when the save asked for at the exit was refused.
bool ExitProgram();

// The form and its hooks (form.cpp).
void DefineForm();
void InstallHooks();
// An amount text as a number text: without its commas and blanks, or, for
// an amount shown as stars, the value they stand for.
std::string AmountDigits(const std::string& text);

}  // namespace zebur
