/*
 * Measures message-box texts and picks the most telling error text that fits one line, falling
 * back from the failure's own message to shorter wordings.
 */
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

}  // namespace

std::string ErrorBoxText(const std::string& what, uint16_t code, const std::string& message) {
  const std::string codeText = kernel::ErrorText(code);
  const std::string candidates[] = {
      kernel::TrimRight(message),
      WithoutOperation(message),
      what + ": " + codeText,
      // the code's text without the details after its colon
      codeText.find(':') == std::string::npos
          ? ""
          : what + ": " + codeText.substr(0, codeText.find(':')),
  };
  // Order is preference: a 73-character message ending in " [ReportForm]" fails the limit of 61,
  // but its 60 characters without that ending pass. Empty candidates are skipped.
  for (const std::string& text : candidates)
    if (!text.empty() && text.size() <= kErrorBoxLine) return text;
  return what + " (error " + std::to_string(code) + ")";
}

}  // namespace programs
