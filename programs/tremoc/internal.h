// What the parts of TREMOC share among themselves.
#pragma once
#include <functional>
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

// The message frame of screen "TREMOC": rows 20 and 21 between its edges at
// columns 16 and 67. The program's notices and questions start at column 20
// or 22 and fit inside (programs/messages.h).
constexpr int kFrameLeft = 17;
constexpr int kFrameWidth = 50;
// The line of the frame on row cleared inside its edges, show run (it
// writes a notice or asks a question there), then the screen as it was, the
// file-name warning of fields 2 to 4 included.
void InFrame(int row, const std::function<void()> &show);

// Fields of CONFIG.DBF read without moving the table.
constexpr uint8_t kMasterField = 2;
constexpr uint8_t kAssetField = 3;

// Record transfer, saving and exit (tremoc.cpp).
void LoadForm();
void ClearForm();
// "Deleted" on row 18 while the form shows a deleted company, blanks there
// otherwise.
void ShowDeletedMark();
// A refusal in the frame (row 20 from column 20) until a key is pressed.
void Refuse(const std::string &text);
// Whether the save questions ask: the company is new or changed, and a new
// company has something typed (a blank new form is nothing to save).
bool HasSomethingToSave();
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
