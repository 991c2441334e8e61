#include "kernel/errors.h"

namespace kernel {
void SignalError(uint16_t code, const std::string& msg) {
  Core.ErrorCode = code;
  Core.ErrorMsg = msg.substr(0, 255);
}
void ShowErrorAndHalt() {}
std::string TakeErrorMessage() {
  std::string m = Core.ErrorMsg;
  Core.ErrorMsg.clear();
  return m;
}
std::string ErrorText(uint16_t) { return "Undefined error"; }
}  // namespace kernel
