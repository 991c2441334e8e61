// initdata: sets up a data folder for the suite.
//
//   initdata DIR               DIR (made when missing) with an empty CONFIG.DBF
//                              and a SCREEN.CIK holding the master password,
//                              read twice without echo from a terminal, or as
//                              one line from standard input otherwise
//   initdata DIR --company N   the master table, the asset table and its empty
//                              memo file of company record N of CONFIG.DBF,
//                              those that are missing: a table that exists
//                              (a master file companies share) is left as
//                              it is, and the output says which were made
//   initdata DIR --demo        a ready demo: two companies, the first with
//                              accounts and assets, the second empty
//
// No existing file is ever replaced: when one is found (in any case of its
// name) where a file is to be made (an index or memo file without its
// table, for --company), nothing is created and the file is named. Errors are one line on
// standard error and a non-zero status.
#pragma once
#include <string>
#include <vector>

namespace initdata {

// The master password of the demo folder.
constexpr const char* kDemoPassword = "corvalen";

// Runs the command line (arguments after the program name); the exit status.
int Main(const std::vector<std::string>& args);

// A master password as typed (UTF-8) to its code page 437 bytes; false with
// a reason when it is empty, longer than 255 characters, or holds a control
// character or one without a code page 437 form.
bool PasswordBytes(const std::string& typed, std::string* bytes, std::string* why);

}  // namespace initdata
