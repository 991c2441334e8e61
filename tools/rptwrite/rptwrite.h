// rptwrite: writes report definition files (.RPT) from a description in C++.
//
// The suite's programs only read report definitions (report/ has the
// reader); this library authors them, byte for byte in the "DEDUR RPT
// V2.80" layout that rptwrite.cpp describes, and holds the definition of the
// account master report that MOKTA prints with F4 (MASTER.RPT).
//
// Callers may rely on:
//  - Encode gives exactly 114 + 1848 + 393 * columns bytes; every byte the
//    reader does not read is 0.
//  - Check refuses what the layout cannot hold (a text longer than its
//    field, more than 128 columns, an expression name of more than 9
//    characters, a signature other than the two known ones); Encode and
//    WriteReport write nothing for a definition that Check refuses.
//  - WriteReport and WriteMasterReport never replace an existing file (of
//    any case of its name); they fail with a one-line reason.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace rptwrite {

constexpr const char *kSignatureV280 = "DEDUR RPT V2.80";
constexpr const char *kSignatureV250 = "DEDUR RPT V2.50";

// One column of the report.
struct Column {
  // A field column names a field of the table; an expression column is
  // answered by the program's expression function under its name.
  bool field = true;
  std::string name;                   // field: up to 10 characters; expression: up to 9
  std::string heading;                // up to 132; ";" separates up to 3 heading lines
  std::string beforeCode, afterCode;  // printer control strings, up to 80
  uint8_t width = 10;
  uint8_t decimals = 0;
  bool thousands = false;
  bool blankWhenZero = false;
  uint8_t blanksAfter = 1;  // not applied after the last column
  bool total = false;
};

struct Definition {
  std::string signature = kSignatureV280;
  std::string title;                        // up to 255; ";" separates centred lines
  std::string pageTopCode, afterTitleCode;  // up to 255 each
  uint8_t pageWidth = 80, leftMargin = 0, rightMargin = 0;
  uint8_t topBlankLines = 0, bottomFreeLines = 0;
  uint8_t pageLength = 60;  // 0: no paging
  bool doubleSpacing = false, formFeedBefore = false, formFeedAfter = false;
  bool noPageNumbers = false;
  char underline = '-';
  std::string groupField,
      groupHeading;  // field: up to 10 ("@" name: expression)
  bool summaryOnly = false, newPageForGroup = false;
  std::string subGroupField, subGroupHeading;
  std::vector<Column> columns;  // up to 128
  // Marker written in front of an expression column's name (the reader
  // skips it).
  char expressionMarker = '@';
};

// Empty when the definition fits the layout, else the reason.
std::string Check(const Definition &d);
// The file's bytes; empty when Check refuses the definition.
std::vector<uint8_t> Encode(const Definition &d);
// Writes the file (a new file only). False with the reason in *why.
bool WriteReport(const std::string &path, const Definition &d, std::string *why);

// ---- the suite's own reports
// ------------------------------------------------------ The account master
// report: the master file's account, description, depreciation type (WHAT),
// periods (WHEN), length, accounting practice and last-month flag (START), one
// line an account.
constexpr const char *kMasterReportFile = "MASTER.RPT";
Definition MasterReport();
// Writes MASTER.RPT into the data folder dir ("" the current folder).
bool WriteMasterReport(const std::string &dir, std::string *why);

}  // namespace rptwrite
