// What the three programs do alike when they save and when they end: the
// save questions, storing the table record, and closing down.
#pragma once
#include <cstdint>
#include <string>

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

// Field n (1 and up) of record r straight from the current area's table file
// (db::Peek). A read that fails is never taken for an empty field: it halts
// as a failed read of the table does, "File:  <table>  [Peek]" (with
// HaltOnError off: ErrorCode set and an empty text).
std::string StoredField(uint8_t n, int32_t r);
// Field n of the record just stored, as the area's record holds its bytes:
// read from no file, so that a save that stored its record never halts
// after it.
std::string WrittenField(uint8_t n);

// "Cleaning Up! Please wait......." on a clear screen, then the table of the
// area packed (deleted records removed, memo file and indexes rebuilt).
void CleanUp(int area);
// Every table closed, text colour 7 on 0, the screen cleared and the form's
// fields disposed of.
void CloseDown();

}  // namespace programs
