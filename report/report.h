// The report writer: ReportForm prints the table of the current work area,
// from its current record to its end (in the order of the controlling index
// when one is open), as laid out by a report definition file (.RPT), to the
// printer, the screen and a text file, any of them at once.
//
// Using it from a program:
//
//   db::GoTop();                                  // where the report starts
//   report::SetReportTitleFunc([] { return title; });   // optional
//   report::SetReportExprFunc([] {                      // optional
//     if (report::ReportExprName == "WHAT") return std::string("...");
//     return std::string();
//   });
//   report::ReportForm("Master to print");
//   if (report::ReportAborted) ...                // cancelled or failed
//
// The options: the first word names the definition file (extension RPT when
// it has none); then, in any case and order, the words TO PRINT, TO SCREEN,
// TO FILE <name> (extension TXT when it has none), APPEND, PRINTER=LPTn,
// PAGE=n, COPIES=n, BLINK, and the quoted values MESSAGE="...",
// HEADING="...", PRECODE="...", POSTCODE="..." (control strings may hold
// <nnn> for the character of decimal code nnn). Without a destination the
// report goes to the screen.
//
// REQUIRES: a table open in the current area. Runs are never nested.
//
// Callers may rely on:
//  - Errors (no options, a bad file name, a missing, damaged or truncated
//    definition file, memo columns without an open memo file, a table read
//    error during the run) go through kernel::SignalError; with HaltOnError
//    on the program halts with the error screen, otherwise ReportForm returns
//    with ReportAborted 1 and Core.ErrorCode set.
//  - Esc at the pause, screen-page and printer-wait prompts, and any error
//    writing the text file, cancel the run: ReportAborted is 1.
//  - After the run the table stands at its end (or where a cancel stopped
//    it), the output file is closed, and Core.ZeroBased is as it was.
//  - The hook slots stay set until replaced. An expression function is
//    called with Core.ZeroBased as the caller had it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace report {

using ReportTextFunc = std::function<std::string()>;
using ReportBoolFunc = std::function<bool()>;

// The procedure slots through which a program adds to a report; an empty
// slot means the feature is off. Group keys come from the definition's
// group fields only.
struct ReportHookTable {
  ReportTextFunc ReportTitleFunc;  // extra title lines (";" separated) on every page
  ReportTextFunc ReportExprFunc;   // value of expression columns (ReportExprName)
  ReportBoolFunc ReportBreakFunc;  // true: new page before the record (no setter)
  ReportTextFunc ReportLineFunc;   // extra line before a detail line (no setter)
};
extern ReportHookTable ReportHooks;

void SetReportTitleFunc(ReportTextFunc f);
void SetReportExprFunc(ReportTextFunc f);

// Read by the expression function: the name asked for (up to 9
// characters) and the column width (0 when a group key is asked for).
extern std::string ReportExprName;
extern uint8_t ReportExprWidth;
// 0 after a run that reached the end, 1 after a cancelled or failed run.
extern uint16_t ReportAborted;

// Prints the report; options of up to 255 characters (see above).
void ReportForm(const std::string &options);

// Helpers also used by programs' own layouts.
// Each <nnn> becomes the character of decimal code nnn (low 8 bits); an
// unclosed "<..." is dropped; trailing blanks are removed first.
std::string TranslateControlCodes(const std::string &text);
// Thousands separators (country settings) in the integer part of a number text.
std::string InsertThousands(const std::string &text);
// Blanks in front up to width; a longer text comes back unchanged.
std::string RightJustify(const std::string &text, int width);

}  // namespace report
