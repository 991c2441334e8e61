#include "programs/startup.h"

#include "db/dbf_file.h"
#include "db/index.h"
#include "db/record.h"
#include "db/table.h"
#include "forms/fields.h"
#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "screen/msgbox.h"
#include "screen/picklist.h"
#include "screen/sayget.h"
#include "screen/sqz.h"
#include "screen/video.h"
#include "screen/window.h"

namespace programs {

void InitModules(void (*memoLayer)(), void (*editor)()) {
  kernel::CoreInit();
  kernel::PrnStatInit();
  db::DbfInit();
  db::Index4Init();
  screen::SayGetInit();
  screen::ScreenModuleInit();
  if (memoLayer) memoLayer();
  screen::PickerInit();
  screen::MsgBoxInit();
  if (editor) editor();
  kernel::DateModuleInit();
  forms::Field_Init();
}

void ClearScreen() {
  platform::Window(1, 1, 80, screen::ScreenRows());
  platform::ClrScr();
}

void RefuseStart(const std::string& text) {
  screen::MsgBox(text, "\x1b");
  platform::Halt(0);
}

void RequireFile(const std::string& name, const std::string& text) {
  if (!screen::FileExists(name)) RefuseStart(text);
}

void OpenConfig(ConfigRec& record, bool changes) {
  RequireFile("CONFIG.DBF", "CONFIG File Not Found...Press ESC");
  db::Select(0);
  if (changes)
    db::USE("CONFIG", record.bytes.data(), ConfigRec::kSize);
  else
    db::UseForReading("CONFIG", record.bytes.data(), ConfigRec::kSize);
}

int32_t CompanyRecordArgument() {
  if (platform::ParamCount() < 1) RefuseStart("Please run program from the menu.....Press Esc");
  int32_t recordNo = 0;
  if (!db::ParseInt32(platform::ParamStr(1), &recordNo)) recordNo = 0;
  return recordNo;
}

std::string CompanyFilesRefusal(const ConfigRec& company) {
  if (company.deleted()) return "Company record is deleted...Press ESC";
  std::string master = kernel::TrimRight(company.masterFile());
  std::string asset = kernel::TrimRight(company.assetFile());
  // An empty name names no file: the start's own not-found check tells it
  // (the asset file's comes after the master file is open).
  if (master.empty()) return kMasterNotFound;
  std::string bad =
      asset.empty() ? CheckCompanyFileName("Master", master) : CheckCompanyFileNames(master, asset);
  return bad.empty() ? bad : bad + "...Press ESC";
}

CompanyFiles CompanyFileNames(const ConfigRec& company) {
  std::string refusal = CompanyFilesRefusal(company);
  if (!refusal.empty()) RefuseStart(refusal);
  return {kernel::TrimRight(company.masterFile()), kernel::TrimRight(company.assetFile())};
}

void StartUpCopy(const std::string& name) {
  const bool halt = kernel::Core.HaltOnError;
  kernel::Core.HaltOnError = false;
  db::CopyTo(name, nullptr);
  kernel::Core.HaltOnError = halt;
  const uint16_t code = kernel::Core.ErrorCode;
  if (code == 32 || code == 214) {
    std::string shown = db::DefaultExt(name, "DBF");
    db::UpperCase(shown);
    RefuseStart("Another company's start-up copy " + shown + " is in use...Press ESC");
  }
  if (halt && code != 0) kernel::ShowErrorAndHalt();
}

bool IsIndexFault(uint16_t code) {
  return code == 222 || code == 223 || code == 216 || code == 100 || code == 254;
}

std::string NameOnDisk(const std::string& name) {
  const std::string real = platform::ResolveName(name);
  const size_t folder = name.find_last_of("\\/:");
  return (folder == std::string::npos ? std::string() : name.substr(0, folder + 1)) +
         real.substr(real.find_last_of('/') + 1);
}

void OpenIndex(const kernel::KeyMaker& key, const std::string& name, const std::string& building,
               bool busy, const std::function<void()>& checkStep) {
  const std::string file = name + ".IND";
  // An index our own work left unfinished (a run killed while it held it
  // open, a failed upkeep) is built anew like a missing one.
  if (!screen::FileExists(file) || db::IndexLeftUnfinished(file)) {
    if (busy) db::BusyOn();
    platform::ConsoleWriteLn(building);
    db::Index_On(key, file);
    if (busy) db::BusyOff();
    if (checkStep) checkStep();
  }
  // A count that does not match the table is no work of ours (the table was
  // changed by another program), nor is a file that is no sound index: the
  // refusal stays, with what to do.
  const bool halt = kernel::Core.HaltOnError;
  kernel::Core.HaltOnError = false;
  db::Set_Index_To(key, file, 1);
  kernel::Core.HaltOnError = halt;
  if (IsIndexFault(kernel::Core.ErrorCode))
    kernel::Core.ErrorMsg += "\r\nPlease delete " + file + " and rerun program.";
  if (halt && kernel::Core.ErrorCode != 0) kernel::ShowErrorAndHalt();
  if (checkStep) checkStep();
}

}  // namespace programs
