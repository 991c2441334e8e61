// The configuration report's definition (CONFIG.RPT).
#include "tools/rptwrite/config_report.h"

#include "programs/records.h"

namespace rptwrite {

// Builds the company list's definition and writes it through WriteReport. Field names are taken by
// position, so the first five entries of ConfigFields() must keep their order to match the
// headings here.
Definition ConfigReport() {
  // The field names of CONFIG.DBF, in table order.
  const auto &f = programs::ConfigFields();
  auto field = [&](size_t i, const char *heading, uint8_t width) {
    Column c;
    c.name = f[i].Name;
    c.heading = heading;
    c.width = width;
    return c;
  };
  Definition d;
  d.pageWidth = 80;
  d.pageLength = 60;
  d.formFeedAfter = true;
  d.underline = '-';
  d.columns = {
      field(0, "Company Name", 40), field(1, "Master;File", 8),     field(2, "Asset;File", 8),
      field(3, "History;File", 8),  field(4, "Fiscal;Year End", 8),
  };
  // No column follows the last one, so no blanks are needed after it.
  d.columns.back().blanksAfter = 0;
  return d;
}

bool WriteConfigReport(const std::string &dir, std::string *why) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return WriteReport(path + kConfigReportFile, ConfigReport(), why);
}

}  // namespace rptwrite
