// The room the programs' own messages have, and the error box's text for a
// failure whose message the program did not word itself.
//
// A message box shows lines of up to kMsgBoxLine characters (lines broken
// with ";"), the error box one line of up to kErrorBoxLine; a notice in a
// program's message frame starts at column 20 and keeps to kNoticeWidth so
// that it ends inside the frame's edge (TREMOC's frame runs from column 16
// to 67). Every message of the programs' own is worded to fit its box.
#pragma once
#include <cstdint>
#include <string>

namespace programs {

constexpr size_t kMsgBoxLine = 76;
constexpr size_t kErrorBoxLine = 61;
constexpr size_t kNoticeWidth = 47;

// The length of the longest line of a message-box text (the texts between
// ";").
size_t LongestMsgBoxLine(const std::string& text);

// The error box's text for a step (what, e.g. "Report not printed") that
// failed with code: the failure's own message when it fits, else the same
// without the operation's name in brackets at its end, else what + ": " +
// the code's text (or its words before a colon), else what + " (error " +
// code + ")". message may be empty.
std::string ErrorBoxText(const std::string& what, uint16_t code, const std::string& message = "");

}  // namespace programs
