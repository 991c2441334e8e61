// The end of a print job as the programs show it: the output closed, a
// spool command that takes its time waited for a second, then a notice that
// it is still running until it ends or Esc goes on without it, and a command
// that failed told in the error box with the last line of its error text.
// A cancelled job's command is waited for a moment only and never asked
// about: the Esc that cancelled the job was the answer.
//
// Callers may rely on:
//  - It returns within a second of an Esc, whatever the command does; a
//    command left running ends on its own (platform/printer.h).
//  - The screen is as it was when it returns.
#pragma once
#include <cstdint>

namespace screen {

// Ends the job of BIOS printer port. The caller has sent what the job
// holds, or cancelled the job (cancelled: what is not yet printed is
// thrown away).
void FinishPrintJob(uint16_t port, bool cancelled);

}  // namespace screen
