/*
 * Makes the data folder the programs work on: with empty tables, with the tables of one company,
 * or filled as a demo. Main chooses one of three paths from its arguments; each looks for existing
 * files before it creates any. The engine's state is shared (kernel::Core and the selected work
 * area), so StartEngine must run before the first db call, and EngineError reads failures back
 * from that state. Records travel through typed buffers: db::USE binds one to a table, setters
 * fill it and db::Append stores it. Helpers hand the reason for a failure back as text, which the
 * paths pass to Fail for stderr and exit status 1.
 */
#include "tools/initdata/initdata.h"

#include <cstdint>
#include <filesystem>

#include "db/table.h"
#include "editor/edit.h"
#include "editor/memo.h"
#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/cmdline.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "programs/cipher.h"
#include "programs/records.h"
#include "tools/rptwrite/config_report.h"
#include "tools/rptwrite/rptwrite.h"

namespace initdata {

namespace {

// Returns the exit status so that a caller can report and leave in one statement.
int Fail(const std::string& msg) {
  platform::WriteStderr("initdata: " + msg + "\n");
  return 1;
}

// An empty dir leaves the name bare, which means the current folder. "demo" and "CONFIG.DBF" give
// "demo/CONFIG.DBF"; a dir that already ends in a slash of either kind gets no second one.
std::string PathIn(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  char last = dir.back();
  return (last == '/' || last == '\\') ? dir + name : dir + "/" + name;
}

// Only blanks at the end go; leading blanks stay, and a field of nothing but blanks becomes empty.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The engine's last error as one line (empty when there is none).
std::string EngineError() {
  if (kernel::Core.ErrorCode == 0) return {};
  std::string msg = kernel::Core.ErrorMsg;
  // Each CR and LF becomes a blank of its own, so a CR LF pair leaves two blanks and the message
  // keeps its length.
  for (char& c : msg)
    if (c == '\r' || c == '\n') c = ' ';
  return "error " + std::to_string(kernel::Core.ErrorCode) + " (" +
         kernel::ErrorText(kernel::Core.ErrorCode) + "): " + msg;
}

void StartEngine() {
  platform::MachineReset();
  kernel::CoreInit();
  db::DbfInit();
  editor::MemoInit();
  editor::MemoNotice = nullptr;
  // The code below looks at ErrorCode after its engine calls, so a failed call has to come back
  // here instead of ending the program.
  kernel::Core.HaltOnError = false;
  // Dates below are written as MM/DD/YYYY.
  kernel::Core.DateStyle = 0;
  kernel::Core.Century = true;
}

// A file in dir under the name it is stored with (the engine stores
// names in capitals: "screen.cik" is SCREEN.CIK).
std::string Stored(const std::string& dir, const std::string& name) {
  std::string real = platform::ResolveName(PathIn(dir, name));
  // Only the last part of the resolved path is used. It goes back behind dir as the user typed it,
  // so messages show the user's own spelling of the folder.
  size_t slash = real.find_last_of('/');
  return PathIn(dir, slash == std::string::npos ? real : real.substr(slash + 1));
}

// Names (of the candidates) that exist in dir, in any case, as stored.
std::vector<std::string> Existing(const std::string& dir, const std::vector<std::string>& names) {
  std::vector<std::string> found;
  // The result keeps the order of the candidates, and a name given twice is reported twice.
  for (const auto& n : names)
    if (platform::FileExistsDos(PathIn(dir, n))) found.push_back(Stored(dir, n));
  return found;
}

// Expects at least one name, since the wording depends on the count: one gives "file exists
// already: d/A.DBF; nothing created", two give "files exist already: d/A.DBF, d/B.DBF; nothing
// created". Call it before anything is written, or the last words are untrue.
int RefuseExisting(const std::vector<std::string>& found) {
  std::string list;
  for (const auto& f : found) list += (list.empty() ? "" : ", ") + f;
  return Fail((found.size() == 1 ? "file exists already: " : "files exist already: ") + list +
              "; nothing created");
}

// The index and memo names count as well as the table, so that a new table is not put beside an
// index or memo file left from another one.
std::vector<std::string> TableFiles(const std::string& name) {
  return {name + ".DBF", name + ".IND", name + ".DBT"};
}

// A folder that is already there is a success, so a run may add files to it. On failure *why holds
// the reason; on success it is left untouched.
bool MakeFolder(const std::string& dir, std::string* why) {
  if (platform::DirExistsDos(dir)) return true;
  if (platform::FileExistsDos(dir)) {
    *why = dir + " is a file, not a folder";
    return false;
  }
  // The folder keeps the name as given (a DOS-style create would upper-case it).
  std::error_code ec;
  // Missing parent folders are made too. The error_code form reports a refusal by the system as a
  // value, where the plain form would throw.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    *why = "cannot make the folder " + dir + ": " + ec.message();
    return false;
  }
  return true;
}

bool Create(const std::vector<db::FieldDef>& fields, const std::string& file, std::string* why) {
  // A copy, so the caller's list stays as it was whatever the engine does with its argument.
  std::vector<db::FieldDef> f = fields;
  // Cleared first, because an error left from an earlier call would otherwise be taken for a
  // failure of this one.
  kernel::Core.ErrorCode = 0;
  db::CreateDbf(f, file);
  *why = EngineError();
  return why->empty();
}

// At a terminal the password is asked for twice and must match; from a pipe or file one line is
// read once. Both ways end in PasswordBytes, which decides whether it is allowed and turns it into
// the bytes to store.
bool ReadPassword(std::string* bytes, std::string* why) {
  std::string typed, again;
  if (platform::StdinIsTerminal()) {
    platform::WriteStdout("Master password: ");
    if (!platform::ReadStdinLine(&typed, false)) {
      *why = "no master password given";
      return false;
    }
    platform::WriteStdout("Master password again: ");
    // A second read that fails counts as an empty line. It then differs from a typed password, and
    // if the first was empty too, PasswordBytes refuses it.
    if (!platform::ReadStdinLine(&again, false)) again.clear();
    if (typed != again) {
      programs::WipeText(typed);
      programs::WipeText(again);
      *why = "the two master passwords differ";
      return false;
    }
    programs::WipeText(again);
  } else if (!platform::ReadStdinLine(&typed, true)) {
    *why = "no master password on standard input";
    return false;
  }
  // The typed text is wiped whether or not it was accepted; the caller owns the converted bytes
  // and has to wipe those.
  bool ok = PasswordBytes(typed, bytes, why);
  programs::WipeText(typed);
  return ok;
}

// ---- files every data folder holds beside its tables --------------------------------

// The report definitions of the account and configuration programs.
const std::vector<std::string>& FolderFiles() {
  // Must name the same files that WriteFolderFiles writes: the checks for existing files use this
  // list, and a file left out of it could be overwritten unnoticed.
  static const std::vector<std::string> files = {rptwrite::kMasterReportFile,
                                                 rptwrite::kConfigReportFile};
  return files;
}

bool WriteFolderFiles(const std::string& dir, std::string* why) {
  // Stops at the first report that fails, so *why speaks of that one; a report already written
  // stays.
  return rptwrite::WriteMasterReport(dir, why) && rptwrite::WriteConfigReport(dir, why);
}

// ---- initdata DIR --------------------------------------------------------------------

int InitFolder(const std::string& dir) {
  std::vector<std::string> names = {"CONFIG.DBF", programs::kCipherFileName};
  for (const auto& f : FolderFiles()) names.push_back(f);
  // Checked before the password is asked for, so nobody types it twice only to be refused.
  std::vector<std::string> found = Existing(dir, names);
  if (!found.empty()) return RefuseExisting(found);
  std::string password, why;
  // Read before the folder is made: a mismatch or a forbidden character leaves nothing behind on
  // disk.
  if (!ReadPassword(&password, &why)) return Fail(why);
  if (!MakeFolder(dir, &why)) return Fail(why);
  StartEngine();
  if (!Create(programs::ConfigFields(), PathIn(dir, "CONFIG.DBF"), &why)) return Fail(why);
  if (!WriteFolderFiles(dir, &why)) {
    programs::WipeText(password);
    return Fail(why);
  }
  int rc = programs::WriteCipherFile(PathIn(dir, programs::kCipherFileName), password);
  // Wiped before rc is looked at, so that success and failure both pass through here.
  programs::WipeText(password);
  if (rc != 0)
    return Fail("cannot write " + PathIn(dir, programs::kCipherFileName) + ": " +
                kernel::ErrorText(uint16_t(rc)));
  // The editor's help file beside the data (found there or along PATH).
  if (!editor::InstallHelpFile(PathIn(dir, "EDITOR.HLP")))
    return Fail("cannot write " + PathIn(dir, "EDITOR.HLP"));
  platform::WriteStdout("Made " + Stored(dir, "CONFIG.DBF") + " and " +
                        Stored(dir, programs::kCipherFileName) + "\n");
  return 0;
}

// ---- initdata DIR --company N ------------------------------------------------------------

int InitCompany(const std::string& dir, const std::string& number) {
  int32_t n = 0;
  // The order of the tests matters: std::stol is reached only with one to nine digits, so it
  // cannot throw, and the largest value, 999999999, fits an int32_t. "-3" fails the digit test and
  // "0" the last one.
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos ||
      (n = int32_t(std::stol(number))) < 1)
    return Fail("company record number must be 1 or more: " + number);
  if (!platform::FileExistsDos(PathIn(dir, "CONFIG.DBF")))
    return Fail(PathIn(dir, "CONFIG.DBF") + " not found (make it with: initdata " + dir + ")");
  StartEngine();
  programs::ConfigRec cfg;
  db::Select(1);
  // Binds cfg's bytes as the record buffer of the table, so cfg has to live as long as the table
  // is open. db::GO below fills it with the chosen record.
  db::USE(PathIn(dir, "CONFIG"), cfg.bytes.data(), programs::ConfigRec::kSize);
  if (std::string e = EngineError(); !e.empty()) return Fail(e);
  if (n > db::RecCount()) {
    // Taken while the table is still open, because the message is built after it is closed.
    int32_t count = db::RecCount();
    db::CloseDatabases();
    return Fail("CONFIG.DBF has " + std::to_string(count) + " company record(s), not " + number);
  }
  db::GO(n);
  if (std::string e = EngineError(); !e.empty()) return Fail(e);
  // Trim returns strings of their own, so the names outlive the record buffer and the closed
  // table.
  std::string master = Trim(cfg.masterFile()), asset = Trim(cfg.assetFile());
  db::CloseDatabases();
  // The names come from a data record and become parts of paths below, so they are checked before
  // the first use.
  if (std::string e = programs::CheckCompanyFileNames(master, asset); !e.empty())
    return Fail("company " + number + ": " + e);
  // A table that exists is left alone (companies may share a master file);
  // a missing one is made, unless files of its name (an index, a memo file)
  // lie there without it.
  const bool haveMaster = platform::FileExistsDos(PathIn(dir, master + ".DBF"));
  const bool haveAsset = platform::FileExistsDos(PathIn(dir, asset + ".DBF"));
  std::vector<std::string> stray;
  // Leftovers matter only where the table itself is missing. With MST2.DBF present its index is
  // expected; with AST2.DBF missing, a lone AST2.IND stops the run before either table is made.
  if (!haveMaster) stray = Existing(dir, TableFiles(master));
  if (!haveAsset)
    for (const auto& a : Existing(dir, TableFiles(asset))) stray.push_back(a);
  if (!stray.empty()) return RefuseExisting(stray);
  std::string why;
  std::vector<std::string> made, kept;
  if (haveMaster) {
    kept.push_back(Stored(dir, master + ".DBF"));
  } else {
    if (!Create(programs::MasterFields(), PathIn(dir, master + ".DBF"), &why)) return Fail(why);
    made.push_back(Stored(dir, master + ".DBF"));
  }
  if (haveAsset) {
    kept.push_back(Stored(dir, asset + ".DBF"));
  } else {
    // If this fails, a master table made just above stays; a later run finds it and keeps it.
    if (!Create(programs::AssetFields(), PathIn(dir, asset + ".DBF"), &why)) return Fail(why);
    made.push_back(Stored(dir, asset + ".DBF"));
    // The asset table has a memo file beside it, so two files are reported for it.
    made.push_back(Stored(dir, asset + ".DBT"));
  }
  // Joins names as in a sentence: "A", "A and B", "A, B and C".
  auto list = [](const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
      out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
  };
  // Each of the two tables is in made or in kept, so the text is never empty. With only the master
  // there it reads "Made d/AST2.DBF and d/AST2.DBT; d/MST2.DBF exists already and is left as it
  // is".
  std::string text;
  if (!made.empty()) text = "Made " + list(made);
  if (!kept.empty())
    text += (text.empty() ? "" : "; ") + list(kept) +
            (kept.size() == 1 ? " exists already and is left as it is"
                              : " exist already and are left as they are");
  platform::WriteStdout(text + "\n");
  return 0;
}

// ---- initdata DIR --demo ---------------------------------------------------------------------

struct DemoCompany {
  // The history name is only stored in CONFIG.DBF; MakeDemo makes no file for it. The password is
  // the company's own, apart from the master password.
  const char *name, *master, *asset, *history, *yearEnd, *password;
};
// The order counts: a company's position is its record number in CONFIG.DBF, and MakeDemo gives
// accounts and assets to the first entry only.
constexpr DemoCompany kCompanies[] = {
    {"Corvalen Demo Manufacturing Ltd.", "DEMOMST", "DEMOAST", "DEMOHST", "06/30/2026", "DEMO"},
    {"Second Demo Company", "MST2", "AST2", "HST2", "12/31/2026", "DEMO2"},
};

// Account numbers are two characters, right-aligned (" 3"), and the assets below refer to them in
// the same form.
struct DemoAccount {
  const char *account, *description, *type;
  int32_t periods, length, practice;
  const char* lastMonth;
};
// Every depreciation type (0 to 4) and every period (1, 2, 4, 12).
constexpr DemoAccount kAccounts[] = {
    {" 1", "Land", "0", 1, 1, 1, "N"},
    {" 2", "Buildings", "1", 1, 40, 1, "N"},
    {" 3", "Production machinery", "2", 12, 10, 2, "Y"},
    {" 4", "Vehicles", "3", 4, 5, 3, "N"},
    {" 5", "Computers", "4", 12, 3, 2, "Y"},
    {" 6", "Furniture and fittings", "1", 2, 7, 1, "N"},
};

// periods and length repeat the values of the asset's account and must be changed together with
// them: their product is stored as the periods left, 12 * 10 = 120 for the milling machine. A null
// notes means no memo.
struct DemoAsset {
  const char *account, *number, *description, *serial, *location, *other;
  int32_t totalUnits, unitsPerPeriod;
  const char* purchased;
  double price, residual, book;
  const char* lastDepr;
  double ytd, lastYear, perUnit;
  int32_t periods, length;  // of the account
  const char* notes;
};
// The amounts are fixed figures that nothing here computes, so keep them consistent by hand. The
// van's book value is 32000 - 4800 - 4800 = 22400; the milling machine's amount per unit is
// (150000 - 25000) / 100000 = 1.25.
constexpr DemoAsset kAssets[] = {
    {" 2", "  100 ", "Head office building", "", "12 Mill Road", "Freehold", 0, 0, "01/15/2015",
     480000.00, 80000.00, 400000.00, "06/30/2025", 10000.00, 10000.00, 0, 1, 40, nullptr},
    {" 3", "  200 ", "CNC milling machine", "CNC-4471-B", "Workshop, bay 2", "Bought used", 100000,
     800, "03/01/2022", 150000.00, 25000.00, 118750.00, "06/30/2025", 9600.00, 11250.00, 1.25, 12,
     10,
     "Bought used from Halden Tools.\r\nService every 2000 hours; last service 05/2025.\r\n"
     "Spare spindle kept in store room B; \xAB-inch collets in the drawer.\r\n"},
    {" 4", "  300A", "Delivery van", "WF0XXTTG5KB12345", "Yard", "Reg. KX19 ABC", 0, 0,
     "09/10/2023", 32000.00, 6000.00, 22400.00, "06/30/2025", 4800.00, 4800.00, 0, 4, 5, nullptr},
    {" 4", "  300B", "Delivery van", "WF0XXTTG5KB12346", "Yard", "Reg. KX19 ABD", 0, 0,
     "09/10/2023", 32000.00, 6000.00, 22400.00, "06/30/2025", 4800.00, 4800.00, 0, 4, 5, nullptr},
    {" 5", "  400 ", "Laptop computers (12)", "", "Offices", "", 0, 0, "02/01/2025", 14400.00, 0.00,
     11200.00, "06/30/2025", 3200.00, 0.00, 0, 12, 3, nullptr},
    {" 6", "  500 ", "Conference table", "", "Board room", "Oak", 0, 0, "11/20/2021", 3500.00,
     500.00, 2214.29, "06/30/2025", 428.57, 428.57, 0, 2, 7, nullptr},
    {" 1", "  600 ", "Building plot", "Title 88213", "Mill Road", "Not depreciated", 0, 0,
     "01/15/2015", 120000.00, 120000.00, 120000.00, "", 0.00, 0.00, 0, 1, 1, nullptr},
};

// Collects the names for both companies, index and memo files included, and refuses if even one
// exists. A failure later on leaves the files made so far, so the next run in that folder is
// refused until they are removed.
int MakeDemo(const std::string& dir) {
  std::vector<std::string> names = {"CONFIG.DBF", programs::kCipherFileName};
  for (const auto& f : FolderFiles()) names.push_back(f);
  for (const auto& c : kCompanies)
    for (const char* t : {c.master, c.asset})
      for (const auto& f : TableFiles(t)) names.push_back(f);
  std::vector<std::string> found = Existing(dir, names);
  if (!found.empty()) return RefuseExisting(found);
  std::string why;
  if (!MakeFolder(dir, &why)) return Fail(why);
  StartEngine();
  // Takes the error text before closing the tables, so that closing cannot change what is
  // reported. Without an error the tables stay open and the result is empty.
  auto failed = [&]() {
    std::string e = EngineError();
    if (!e.empty()) db::CloseDatabases();
    return e;
  };

  if (!Create(programs::ConfigFields(), PathIn(dir, "CONFIG.DBF"), &why)) return Fail(why);
  if (!WriteFolderFiles(dir, &why)) return Fail(why);
  programs::ConfigRec cfg;
  db::Select(1);
  db::USE(PathIn(dir, "CONFIG"), cfg.bytes.data(), programs::ConfigRec::kSize);
  if (std::string e = failed(); !e.empty()) return Fail(e);
  for (const auto& c : kCompanies) {
    // Empties the bound buffer, so that no value of the previous company carries over into this
    // record.
    db::ClearRecord();
    cfg.setCompany(c.name);
    cfg.setMasterFile(c.master);
    cfg.setAssetFile(c.asset);
    cfg.setHistoryFile(c.history);
    cfg.setFiscalYearEnd(c.yearEnd);
    cfg.setPassword(c.password);
    db::Append();
    if (std::string e = failed(); !e.empty()) return Fail(e);
  }
  // Closed so that area 1 is free for the master table and later the asset table.
  db::CloseDatabases();

  for (const auto& c : kCompanies) {
    if (!Create(programs::MasterFields(), PathIn(dir, std::string(c.master) + ".DBF"), &why) ||
        !Create(programs::AssetFields(), PathIn(dir, std::string(c.asset) + ".DBF"), &why))
      return Fail(why);
  }

  const DemoCompany& first = kCompanies[0];
  programs::MasterRec mst;
  db::Select(1);
  db::USE(PathIn(dir, first.master), mst.bytes.data(), programs::MasterRec::kSize);
  if (std::string e = failed(); !e.empty()) return Fail(e);
  for (const auto& a : kAccounts) {
    db::ClearRecord();
    mst.setAccount(a.account);
    mst.setDescription(a.description);
    mst.setDeprType(a.type);
    mst.setPeriodsPerYear(a.periods);
    mst.setLength(a.length);
    mst.setPractice(a.practice);
    mst.setLastMonth(a.lastMonth);
    db::Append();
    if (std::string e = failed(); !e.empty()) return Fail(e);
  }
  db::CloseDatabases();

  programs::AssetRec ast;
  db::Select(1);
  db::USE(PathIn(dir, first.asset), ast.bytes.data(), programs::AssetRec::kSize);
  if (std::string e = failed(); !e.empty()) return Fail(e);
  for (const auto& a : kAssets) {
    db::ClearRecord();
    ast.setAccount(a.account);
    ast.setAssetNo(a.number);
    ast.setDescription(a.description);
    ast.setSerialNo(a.serial);
    ast.setLocation(a.location);
    ast.setOtherInfo(a.other);
    ast.setTotalUnits(a.totalUnits);
    ast.setUnitsPerPeriod(a.unitsPerPeriod);
    ast.setPurchaseDate(a.purchased);
    ast.setPrice(a.price);
    ast.setResidual(a.residual);
    ast.setBookValue(a.book);
    ast.setLastDeprDate(a.lastDepr);
    ast.setYtdDepr(a.ytd);
    ast.setLastYearDepr(a.lastYear);
    // The record holds only the number WriteMemoText returns, 0 standing for no note. The text
    // goes to the memo file of the table in use, so the asset table must be open by now.
    ast.setNotes(a.notes ? editor::WriteMemoText(a.notes) : 0);
    ast.setPeriodsLeft(a.length * a.periods);
    ast.setField18("");
    ast.setField19(0);
    ast.setAmountPerUnit(a.perUnit);
    // Looked at before the append, so a memo that could not be written does not leave a record
    // behind. EngineError does not clear the error, so failed() finds it again and closes the
    // tables.
    if (std::string e = EngineError(); !e.empty()) return Fail(failed());
    db::Append();
    if (std::string e = failed(); !e.empty()) return Fail(e);
  }
  db::CloseDatabases();

  int rc = programs::WriteCipherFile(PathIn(dir, programs::kCipherFileName), kDemoPassword);
  if (rc != 0)
    return Fail("cannot write " + PathIn(dir, programs::kCipherFileName) + ": " +
                kernel::ErrorText(uint16_t(rc)));
  if (!editor::InstallHelpFile(PathIn(dir, "EDITOR.HLP")))
    return Fail("cannot write " + PathIn(dir, "EDITOR.HLP"));
  platform::WriteStdout("Made the demo in " + dir + ": company 1 \"" + first.name +
                        "\" with data, company 2 empty.\nMaster password: " + kDemoPassword + "\n");
  return 0;
}

// Status 2 tells a wrong command line from work that failed, which gives 1.
int Usage() {
  platform::WriteStderr(
      "usage: initdata DIR                 empty CONFIG.DBF and SCREEN.CIK in DIR\n"
      "       initdata DIR --company N     tables of company record N of CONFIG.DBF\n"
      "       initdata DIR --demo          a ready demo folder\n");
  return 2;
}

}  // namespace

// Turns the typed UTF-8 into code page 437 bytes and checks them. On refusal *bytes is wiped and
// *why is set; typed is left for the caller to wipe.
bool PasswordBytes(const std::string& typed, std::string* bytes, std::string* why) {
  *bytes = platform::Utf8ToCp437(typed);
  // A character that code page 437 lacks does not survive the way there and back, so the
  // comparison catches it.
  if (platform::Cp437ToUtf8(*bytes) != typed) {
    programs::WipeText(*bytes);
    *why = "the master password holds a character that cannot be typed at the password prompt";
    return false;
  }
  // Counted after the conversion, one byte to a character: "é" is two bytes in UTF-8 but counts as
  // one here.
  if (bytes->empty() || bytes->size() > 255) {
    programs::WipeText(*bytes);
    *why = "the master password must be 1 to 255 characters";
    return false;
  }
  for (char c : *bytes) {
    // Plain char may be signed: "é" is 130 in code page 437, which would be negative and fall
    // below 32. As uint8_t the codes from 128 up pass.
    uint8_t b = uint8_t(c);
    if (b < 32 || b == 127) {
      programs::WipeText(*bytes);
      *why = "the master password may not hold control characters";
      return false;
    }
  }
  return true;
}

int Main(const std::vector<std::string>& args) {
  // A first argument that starts with a dash is taken for a misplaced option, so a folder of such
  // a name has to be given as "./-name".
  if (args.empty() || args[0].empty() || args[0][0] == '-') return Usage();
  const std::string& dir = args[0];
  if (args.size() == 1) return InitFolder(dir);
  // The exact counts send a "--company" without its number, or extra words after "--demo", on to
  // the usage text.
  if (args.size() == 3 && args[1] == "--company") return InitCompany(dir, args[2]);
  if (args.size() == 2 && args[1] == "--demo") return MakeDemo(dir);
  return Usage();
}

}  // namespace initdata
