// What the three programs do alike when they save and when they end: the
// save questions, storing the table record, and closing down.
#pragma once

namespace programs {

// Reads one key (both halves of an extended key); true when it is Y in the
// national upper case.
bool ReadYes();
// The save question of the form's moves: "Ok to Save? Y/N " at column 22,
// row 20 in the message colours, one key, blanks over the question; true on Y.
bool AskToSave();
// The save question of the exit: "Ok to Save? Y/N " at column 22, row 21 in
// the exit colours, one key, then the normal colours; true on Y.
bool AskToSaveAtExit();

// The table record of the current area appended (append) or replaced, with
// "Appending....." or "Replacing....." at column 22, row 20 in the message
// colours for half a second; normal colours afterwards.
void StoreRecord(bool append);

// "Cleaning Up! Please wait......." on a clear screen, then the table of the
// area packed (deleted records removed, memo file and indexes rebuilt).
void CleanUp(int area);
// Every table closed, text colour 7 on 0, the screen cleared and the form's
// fields disposed of.
void CloseDown();

}  // namespace programs
