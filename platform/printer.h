// The printers of the emulated PC, LPT1 to LPT4 (printer numbers 0 to 3),
// as the BIOS printer service (INT 17h) shows them, with print jobs.
//
// LPTn is named by the environment variable LPTn: a path that output is
// appended to, or "|command args" for a spool command started without a
// shell (arguments split at blanks; its own output goes to /dev/null).
// Unset: the file "LPTn.PRN" in the current folder. FA_PRINT_UTF8=1 turns
// the characters 128-255 of what goes to any printer into UTF-8 (for CUPS
// `lp` and other spoolers that take UTF-8); unset, the bytes are CP437.
//
// Status byte bits: 0 time-out, 3 I/O error, 4 selected, 5 out of paper,
// 6 acknowledge, 7 not busy. A ready printer reports 90h (not busy,
// selected), one that cannot be used 08h (I/O error).
//
// Callers may rely on:
//  - A print job starts with the first status read or write after the last
//    job end: the destination is opened then (the spool command started),
//    once; FA_PRINT_UTF8 is read then too.
//  - When the destination cannot be opened (the command cannot be started),
//    or a write to it fails (the command stopped reading), the printer
//    reports 08h for the rest of the job, without trying again. The next job
//    tries anew.
//  - EndPrintJob closes the destination (the command gets end of input) and
//    waits for the spool command; it tells how the command ended.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

uint8_t PrinterStatus(int printer);
// Sends one character; returns the status after the write. asByte sends it
// unchanged whatever FA_PRINT_UTF8 says (printer control strings).
uint8_t PrinterWrite(int printer, uint8_t ch, bool asByte = false);

// How a print job's spool command ended.
struct PrintJobEnd {
  bool spooled = false;  // a spool command ran for the job
  int exitStatus = 0;    // its exit status
  int signal = 0;        // the signal that ended it (0: none)
  std::string command;   // its program, as LPTn names it
};
PrintJobEnd EndPrintJob(int printer);
// Ends every printer's job; run at exit.
void ClosePrinters();

// Test port: while set, the printer answers with the scripted status and
// collects written characters (as they would be sent) in memory instead of
// its destination.
void SetTestPrinterStatus(int printer, int status);  // -1 returns to normal
std::string TestPrinterOutput(int printer);

}  // namespace platform
