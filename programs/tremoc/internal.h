// What the parts of TREMOC share among themselves.
#pragma once
#include <string>

#include "programs/colours.h"
#include "screen/sqz.h"

namespace tremoc {

// The program's own screen library ("TREMOC", "COMP", "NMES", "FYEAR", "PSW").
const screen::LinkedLibrary &ScreenLibrary();

// Colour sets of the program (programs/colours.h).
using programs::ExitColours;
using programs::Message;
using programs::MessageColours;
using programs::NormalColours;

// Record transfer, saving and exit (tremoc.cpp).
void LoadForm();
void ClearForm();
// False when the save was refused (the form stays as it is).
bool SaveCompany();
// Returns only when the save asked for at the exit was refused.
void ExitProgram();

// The form and its hooks (form.cpp).
void DefineForm();
void InstallHooks();

// The printed list of companies (report.cpp).
void PrintList();

}  // namespace tremoc
