// What the parts of MOKTA share among themselves.
#pragma once
#include <string>

#include "programs/colours.h"
#include "programs/records.h"
#include "screen/sqz.h"

namespace mokta {

constexpr int kMasterArea = 1;
constexpr int kAssetArea = 2;

// The program's own screen library ("MOKTA", the menus "DEPTYPE", "PERIODS"
// and "PRACTICE", the help boxes "ACCT", "DESC", "LENGTH" and "MORE").
const screen::LinkedLibrary &ScreenLibrary();

// Colour sets of the program (programs/colours.h).
using programs::ExitColours;
using programs::Message;
using programs::MessageColours;
using programs::NormalColours;
using programs::TitleColours;
// A short notice at column 22, row 20, shown for a second.
void Notice(const std::string &text);
// Blanks over the three explanation lines (column 19, rows 19 to 21).
void ClearExplanation();

// The account as the index keys need it (programs/records.h).
using programs::NormalAccount;

// Record transfer, saving and exit (mokta.cpp).
void SyncEditCopy();
void LoadForm();
void ClearForm();
// False when the save was refused (the form stays as it is).
bool SaveAccount();
// Whether the save questions ask: the account is new or changed, and the
// account field is not empty (an empty account is nothing to save).
bool HasSomethingToSave();
// Returns only when the save asked for at the exit was refused.
void ExitProgram();

// The form and its hooks (form.cpp).
void DefineForm();
void InstallHooks();

// F4: the account master report (masterreport.cpp).
void PrintMasterReport();

}  // namespace mokta
