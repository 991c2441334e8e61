#include "programs/messages.h"

#include "kernel/kernel.h"

namespace programs {

// "ab;abcde;;a" has pieces of 2, 5, 0 and 1, so the result is 5.
size_t LongestMsgBoxLine(const std::string& text) {
  size_t longest = 0, start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    size_t len = (end == std::string::npos ? text.size() : end) - start;
    if (len > longest) longest = len;
    if (end == std::string::npos) return longest;
    start = end + 1;
  }
}

namespace {

// The message without a trailing "[Operation]" (and the blanks before it).
std::string WithoutOperation(std::string message) {
  message = kernel::TrimRight(message);
  if (!message.empty() && message.back() == ']') {
    // The last "[" is taken, so earlier brackets in the message stay.
    size_t open = message.rfind('[');
    if (open != std::string::npos) message = kernel::TrimRight(message.substr(0, open));
  }
  return message;
}

// The text without its first remark in brackets ("Disk write error (probable cause: ...)."
// gives "Disk write error."); a text without one gives "".
std::string WithoutRemark(const std::string& text) {
  size_t open = text.find(" (");
  size_t close = open == std::string::npos ? open : text.find(')', open);
  if (close == std::string::npos) return "";
  return text.substr(0, open) + text.substr(close + 1);
}

// The text up to its first colon, or "" when it has none or the cut would leave a bracket open.
std::string BeforeColon(const std::string& text) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) return "";
  std::string before = text.substr(0, colon);
  if (before.find('(') != std::string::npos && before.find(')') == std::string::npos) return "";
  return before;
}

}  // namespace

std::string ErrorBoxText(const std::string& what, uint16_t code, const std::string& message) {
  const std::string codeText = kernel::ErrorText(code);
  const std::string candidates[] = {
      kernel::TrimRight(message),
      WithoutOperation(message),
      what + ": " + codeText,
      // the code's text without its remark in brackets, then without the details after its colon
      WithoutRemark(codeText).empty() ? "" : what + ": " + WithoutRemark(codeText),
      BeforeColon(codeText).empty() ? "" : what + ": " + BeforeColon(codeText),
  };
  for (const std::string& text : candidates)
    if (!text.empty() && text.size() <= kErrorBoxLine) return text;
  return what + " (error " + std::to_string(code) + ")";
}

}  // namespace programs
