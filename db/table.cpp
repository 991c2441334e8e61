#include "db/table.h"

namespace db {
MemoHookTable MemoHooks;
WorkArea *Area(int) { return nullptr; }
WorkArea *CurrentWorkArea() { return nullptr; }
uint8_t CurrentAreaNumber() { return 1; }
void Select(uint8_t) {}
void USE(const std::string &, void *, uint16_t) {}
void CloseArea() {}
void CloseDatabases() {}
bool NoDatabaseInUse(const std::string &) { return true; }
bool InUseCheck(const std::string &, const std::string &) { return false; }
void DbfName(std::string &s) { s.clear(); }
std::string DbfName() { return {}; }
std::function<void()> GetRelation() { return {}; }
void SetRelation(const std::function<void()> &) {}
void DbfInit() {}
void DbfExitProc() {}
uint16_t TypedRecordSize(const WorkArea &) { return 0; }
uint16_t TypedRecordSize(const std::vector<FieldDef> &) { return 0; }
void RecordToBuffer() {}
void BufferToRecord() {}
void ClearRecord() {}
char FieldType(uint8_t) { return ' '; }
uint8_t FieldDec(uint8_t) { return 0; }
std::string Field(uint8_t) { return {}; }
uint8_t FieldCount() { return 0; }
void *FieldAddress(uint8_t) { return nullptr; }
bool Deleted() { return false; }
std::string Peek(uint8_t, int32_t) { return {}; }
void Poke(const std::string &, uint8_t, int32_t) {}
void RecordToBuffer(WorkArea &) {}
void BufferToRecord(WorkArea &) {}
void ClearRecord(WorkArea &) {}
void GoTop() {}
void GoBottom() {}
void SKIP(int32_t) {}
void GO(int32_t) {}
bool dEOF() { return true; }
bool dBOF() { return true; }
int32_t RecNo() { return 0; }
int32_t RecCount() { return 0; }
void Append() {}
void Replace() {}
void DeleteRec() {}
void SetDeletedOn() {}
void ErrorHaltOn() {}
void ErrorHaltOff() {}
void GoRaw(int32_t &) {}
bool RecordVisible() { return true; }
void SkipRaw() {}
void GoFirstRaw() {}
bool EofFlag() { return true; }
void FollowRelations() {}
void Pack() {}
void CopyTo(const std::string &, const std::function<bool()> &) {}
bool ValidFileName(const std::string &) { return false; }
void EraseFile(const std::string &) {}
bool DbfFileExists(const std::string &) { return false; }
void ProgressOff() {}
}  // namespace db
