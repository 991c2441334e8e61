// TREMOC's printed list: every company of CONFIG.DBF, laid out by the report
// definition Config.RPT, sent to the printer by the report writer.
#include "report/report.h"

#include <vector>

#include "db/table.h"
#include "kernel/kernel.h"
#include "programs/formloop.h"
#include "programs/messages.h"
#include "programs/tremoc/internal.h"
#include "programs/tremoc/tremoc.h"
#include "screen/helpers.h"  // ErrorBox
#include "screen/window.h"

namespace tremoc {

void PrintList() {
  auto &s = S();
  std::vector<uint8_t> saved = programs::SaveWholeScreen();
  db::GoTop();
  // The report writer centres the title on the page itself; a title that
  // came already padded to the page width would be centred twice, off to
  // the right.
  report::SetReportTitleFunc([] { return std::string("Configuration File Report "); });
  // A missing or damaged definition file is reported in the error box and
  // the form goes on, with its edits.
  bool halt = kernel::Core.HaltOnError;
  kernel::Core.HaltOnError = false;
  kernel::Core.ErrorCode = 0;
  report::ReportForm("Config to print");
  kernel::Core.HaltOnError = halt;
  uint16_t code = kernel::Core.ErrorCode;
  std::string text = kernel::Core.ErrorMsg;
  // The report leaves the table at its end: back to the company the form
  // shows, so that a save replaces that one.
  if (s.shownRecord > 0) db::GO(s.shownRecord);
  programs::RestoreWholeScreen(saved);
  if (report::ReportAborted && code != 0) {
    screen::ErrorBox(programs::ErrorBoxText("Report not printed", code, text));
    programs::RestoreWholeScreen(saved);
  }
  NormalColours();
}

}  // namespace tremoc
