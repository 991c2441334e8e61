// The printers of the emulated PC, LPT1 to LPT4 (printer numbers 0 to 3),
// as the BIOS printer service (INT 17h) shows them, with print jobs.
//
// LPTn is named by the environment variable LPTn: a path that output is
// appended to, or "|command args" for a spool command started without a
// shell (arguments split at blanks). The command's standard output goes to
// /dev/null and its standard error is kept by the job (never the screen's).
// Unset: the file "LPTn.PRN" in the current folder. FA_PRINT_UTF8=1 turns
// the characters 128-255 of what goes to any printer into UTF-8 (for CUPS
// `lp` and other spoolers that take UTF-8); unset, the bytes are CP437.
//
// Status byte bits: 0 time-out, 3 I/O error, 4 selected, 5 out of paper,
// 6 acknowledge, 7 not busy. A ready printer reports 90h (not busy,
// selected), a busy one (a spool command that is not taking its input yet)
// 01h (time-out), one that cannot be used 08h (I/O error).
//
// Callers may rely on:
//  - A print job starts with the first status read or write after the last
//    job end: LPTn and FA_PRINT_UTF8 are read then, once for the job, and
//    the destination is opened (the spool command started).
//  - Output is held by the job, up to 4 KB, and goes out in one write when
//    that is full, when the program is about to wait (for a key or for time:
//    platform/runtime.h's BeforeWait), on PrinterFlush and at the job's end.
//    Writes never block: a pipe (a spool command's, or a named pipe) that
//    takes no more makes the printer busy until it does.
//  - A destination that cannot be opened (a file in a missing folder, a
//    command that cannot be started, a named pipe nothing reads) is an I/O
//    error; the status read tries it again, at most once a second. One that
//    stopped taking output (a write failed, or the command ended with output
//    still to go) is an I/O error for the rest of the job.
//  - A job ends in three steps, none of which waits longer than asked:
//    ClosePrintOutput (the command gets the end of its input),
//    PrintCommandEnded (waits a while for the command), EndPrintJob (tells
//    how it went; a command still running is left to end on its own and
//    reaped later, so that no program ever waits for one at its exit).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

uint8_t PrinterStatus(int printer);
// Sends one character; returns the status after the write. asByte sends it
// unchanged whatever FA_PRINT_UTF8 says (printer control strings). A busy
// or failed printer does not take the character.
uint8_t PrinterWrite(int printer, uint8_t ch, bool asByte = false);
// Sends characters as PrinterWrite does, one after the other, until one is
// not taken (the printer busy or failed, or a test port status that is not
// ready); returns how many were taken.
size_t PrinterWriteText(int printer, const char* text, size_t n, bool asByte = false);
// Sends what the job holds as far as the destination takes it now; ready
// (90h) once nothing is held, busy while some is, an I/O error when the
// destination failed.
uint8_t PrinterFlush(int printer);

// Closes the job's output: held output is sent as far as it goes without
// waiting, then the command gets the end of its input. drop: held output,
// and what the pipe holds that the command has not read yet, is thrown
// away (a cancelled job).
void ClosePrintOutput(int printer, bool drop = false);
// Waits up to ms (0: only looks) for the job's spool command to end; true
// when it has ended, or when no command runs for the job.
bool PrintCommandEnded(int printer, int ms);

// How a print job's spool command ended.
struct PrintJobEnd {
  bool spooled = false;   // a spool command ran for the job
  bool running = false;   // it still ran at the job's end (left to end on its own)
  int exitStatus = 0;     // its exit status
  int signal = 0;         // the signal that ended it (0: none)
  bool unread = false;    // it ended leaving output unread
  std::string command;    // its program, as LPTn names it
  std::string errorLine;  // the last line it wrote to its standard error
};
// Ends the job (closing its output first when that was not done) without
// waiting.
PrintJobEnd EndPrintJob(int printer);
// Ends every printer's job and reaps the commands that have ended; run at
// exit. Never waits for a command.
void ClosePrinters();

// Test port: while set, the printer answers with the scripted status and
// collects written characters (as they would be sent) in memory instead of
// its destination.
void SetTestPrinterStatus(int printer, int status);  // -1 returns to normal
std::string TestPrinterOutput(int printer);
// Writes to printer destinations since the process started (benchmarks).
uint64_t PrinterWriteCalls();

}  // namespace platform
