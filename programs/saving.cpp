/*
 * Asks the save questions, stores the current record, reads its fields back and ends a program's
 * work on its tables. Both questions take their answer from ReadYes and differ in place and
 * colours. After StoreRecord, WrittenField takes a field from the area's buffer, falling back on
 * StoredField, which reads the file.
 */
#include "programs/saving.h"

#include <string>

#include "db/index.h"
#include "db/table.h"
#include "forms/fields.h"
#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "programs/colours.h"
#include "programs/startup.h"
#include "screen/video.h"

namespace programs {

bool ReadYes() {
  uint8_t k = kernel::GetKey();
  // An extended key arrives as 0 and a second code; that code is read away so it cannot answer the
  // next prompt.
  if (k == 0) kernel::GetKey();
  std::string answer(1, char(k));
  screen::UpperNational(answer);
  return answer == "Y";
}

bool AskToSave() {
  Message(22, 20, "Ok to Save? Y/N ");
  bool yes = ReadYes();
  Message(22, 20, std::string(16, ' '));
  return yes;
}

bool AskToSaveAtExit() {
  ExitColours();
  screen::SayAt(22, 21, "Ok to Save? Y/N ");
  bool yes = ReadYes();
  NormalColours();
  return yes;
}

void StoreRecord(bool append) {
  MessageColours();
  if (append) {
    screen::SayAt(22, 20, "Appending.....");
    db::Append();
  } else {
    screen::SayAt(22, 20, "Replacing.....");
    db::Replace();
  }
  platform::Delay(500);
  screen::SayAt(22, 20, std::string(17, ' '));
  NormalColours();
}

std::string StoredField(uint8_t n, int32_t r) {
  // Cleared first, so that an older error is not taken for a failure of this read.
  kernel::Core.ErrorCode = 0;
  std::string text = db::Peek(n, r);
  if (kernel::Core.ErrorCode != 0)
    kernel::SignalError(kernel::Core.ErrorCode, "File:  " + db::DbfName() + "  [Peek]");
  return text;
}

std::string WrittenField(uint8_t n) {
  const db::WorkArea* a = db::CurrentWorkArea();
  if (!a || n < 1 || n > a->Fields.size()) return StoredField(n, db::RecNo());
  const db::FieldDef& f = a->Fields[n - 1];
  // Guards the copy below against a field reaching past the buffer.
  if (size_t(f.Offset) + f.Length > a->RecordBuffer.size()) return StoredField(n, db::RecNo());
  return std::string(reinterpret_cast<const char*>(a->RecordBuffer.data()) + f.Offset, f.Length);
}

void CleanUp(int area) {
  ClearScreen();
  screen::SayAt(10, 5, "Cleaning Up! Please wait.......");
  db::IndexTalkOn();
  db::Select(area);
  db::Pack();
}

void CloseDown() {
  db::CloseDatabases();
  platform::SetTextAttr(7);
  ClearScreen();
  forms::Dispose_fields();
}

}  // namespace programs
