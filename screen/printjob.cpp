// The end of a print job as the programs show it (see printjob.h).
#include "screen/printjob.h"

#include <string>

#include "kernel/keys.h"
#include "kernel/printdev.h"
#include "screen/helpers.h"
#include "screen/msgbox.h"

namespace screen {

namespace {
constexpr int kCommandWaitMs = 1000;
// A cancelled job's command is given only a moment to end at the end of its
// input (so that a failure it reports at once is told): the user asked to go on.
constexpr int kCancelledCommandWaitMs = 100;
constexpr uint8_t kEsc = 27;
}  // namespace

void FinishPrintJob(uint16_t port, bool cancelled) {
  kernel::ClosePrinterOutput(port, cancelled);
  if (cancelled) {
    // a command still running is left to end on its own, never asked about
    kernel::PrintCommandEnded(port, kCancelledCommandWaitMs);
  } else if (!kernel::PrintCommandEnded(port, kCommandWaitMs)) {
    MsgBox("LPT" + std::to_string(port + 1) +
               ": the print command is still running.;Press <Esc> to go on without it.",
           std::string(1, '\1'));
    bool goOn = false;
    while (!goOn && !kernel::PrintCommandEnded(port, 0)) {
      if (kernel::KeyWaiting()) {
        uint8_t key = kernel::GetKey();
        if (key == 0)
          kernel::GetKey();  // the second half of an extended key
        else
          goOn = key == kEsc;
        continue;
      }
      kernel::KeyWait(50);
    }
    PopMsgBox();
  }
  std::string detail;
  std::string text = kernel::EndPrinterJob(port, &detail);
  if (!text.empty()) ErrorBoxRestored(text, detail);
}

}  // namespace screen
