// F4: the account master report. The report writer walks the master file
// with the definition MASTER.RPT; MOKTA adds the page title and the three
// computed columns WHAT, WHEN and START.
#include <string>
#include <vector>

#include "db/table.h"
#include "kernel/kernel.h"
#include "programs/formloop.h"
#include "programs/messages.h"
#include "programs/mokta/internal.h"
#include "programs/mokta/mokta.h"
#include "report/report.h"
#include "screen/helpers.h"
#include "screen/video.h"
#include "screen/window.h"

namespace mokta {

namespace {

std::string ReportExpression() {
  const programs::MasterRec &r = S().table;
  const std::string &name = report::ReportExprName;
  if (name == "WHAT") {
    static const char *const kTypes[5] = {"No Depreciation", "Straight Line", "Units/Production",
                                          "Sum of Digits", "Double Declining"};
    std::string t = r.deprType();
    if (t.size() == 1 && t[0] >= '0' && t[0] <= '4') return kTypes[t[0] - '0'];
    return {};
  }
  if (name == "WHEN") {
    switch (r.periodsPerYear()) {
      case 1:
        return "Yearly";
      case 2:
        return "Every 6 Mos";
      case 4:
        return "Quarterly";
      case 12:
        return "Monthly";
      default:
        return {};
    }
  }
  if (name == "START") {
    std::string m = kernel::TrimRight(r.lastMonth());
    if (m.empty()) return "       N/A";
    if (m == "Y" || m == "y") return "       YES";
    // The form takes either case for N as for Y.
    if (m == "N" || m == "n") return "       NO";
    return {};
  }
  return {};
}

std::string ReportTitle() {
  std::string company = S().company.company();
  company.resize(40, ' ');
  std::string title = "Fixed Asset Report for " + company;
  screen::JustifyText('C', 62, title);
  return title;
}

}  // namespace

void PrintMasterReport() {
  db::Select(kMasterArea);
  report::SetReportExprFunc(ReportExpression);
  report::SetReportTitleFunc(ReportTitle);
  // A report that cannot run or is cut short (a missing or damaged
  // definition, a damaged index under the master file) is told in an error
  // box; the form and its unsaved edits stay.
  db::ErrorHaltOff();
  kernel::Core.ErrorCode = 0;
  db::GoTop();
  const bool started = kernel::Core.ErrorCode == 0;
  if (started) report::ReportForm("Master to print");
  db::ErrorHaltOn();
  if ((!started || report::ReportAborted != 0) && kernel::Core.ErrorCode != 0) {
    std::string text = programs::ErrorBoxText("Report not printed", kernel::Core.ErrorCode,
                                              kernel::TakeErrorMessage());
    kernel::Core.ErrorCode = 0;
    std::vector<uint8_t> saved = programs::SaveWholeScreen();
    screen::ErrorBox(text);
    programs::RestoreWholeScreen(saved);
    NormalColours();
  }
}

}  // namespace mokta
