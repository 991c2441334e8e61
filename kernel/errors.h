// The one failure path: error code and text, the error screen, halting.
//
// The state lives in Core (settings.h): Core.ErrorCode, Core.ErrorMsg,
// Core.HaltOnError, Core.ErrorWaitKey, Core.UserErrorHandler.
//
// Callers may rely on:
//  - SignalError stores the code and the text (cut to 255 characters), then,
//    while Core.HaltOnError is on, calls ShowErrorAndHalt.
//  - With HaltOnError off SignalError returns; the caller goes on and tests
//    Core.ErrorCode. The kernel never sets ErrorCode back to 0 itself.
//  - ShowErrorAndHalt returns only when a UserErrorHandler is installed (after
//    calling it) or when ErrorCode is 0. Otherwise it draws the error screen
//    and halts through platform::Halt with the exit status of the code (low 8
//    bits, 255 where a non-zero code has 0 there); the exit chain runs.
#pragma once
#include <cstdint>
#include <string>

#include "kernel/settings.h"

namespace kernel {

void SignalError(uint16_t code, const std::string& msg);
void ShowErrorAndHalt();
// Returns Core.ErrorMsg and empties it.
std::string TakeErrorMessage();
// The text of an error code from the code table; "Undefined error" for a
// code that is not in it.
std::string ErrorText(uint16_t code);

}  // namespace kernel
