// The configuration report: the definition of the list of companies that
// TREMOC prints with F7 (CONFIG.RPT).
#pragma once
#include <string>

#include "tools/rptwrite/rptwrite.h"

namespace rptwrite {

// CONFIG.DBF's company name, master, asset and history file names and
// fiscal year end, one line a company. The company passwords are left out:
// the list is printed and left lying about. The page title comes from the
// program.
constexpr const char *kConfigReportFile = "CONFIG.RPT";
Definition ConfigReport();
// Writes CONFIG.RPT into the data folder dir ("" the current folder); never
// over an existing file. False with the reason in *why.
bool WriteConfigReport(const std::string &dir, std::string *why);

}  // namespace rptwrite
