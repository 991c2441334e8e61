// The table layer: dBASE III tables opened in 35 numbered work areas.
//
// Areas 1..33 serve the programs, 34 and 35 are the engine's own (35 is the
// target of CopyTo, alias "?COPYTO?"). One area is current (the kernel's
// CurrentArea byte beside the HookTable) and nearly every operation works on
// it. Each open table has a typed record (record.h) that every move fills
// and that Append and Replace write.
//
// The index layer and the memo layer are reached only through the kernel's
// HookTable (index entries, called only while IndexLayerLinked is set and the
// area is indexed) and through MemoHooks below (called only when set).
//
// Errors go through kernel::SignalError (ErrorCode, ErrorMsg; with
// HaltOnError on the program halts). REQUIRES for nearly every operation: a
// table open in the current area, else error 215 and the neutral result.
//
// Tables are held under an exclusive advisory lock while open: a table
// that another process holds cannot be opened (error 32).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/dbf_file.h"
#include "db/record.h"

namespace db {

constexpr int kMaxAreas = 35;
constexpr int kProgramAreas = 33;
constexpr int kCopyToArea = 35;

// ---- memo layer slots ----------------------------------------------------
struct MemoHookTable {
  std::function<void()> PackMemo;
  std::function<void(const std::string& nameWithoutExt)> OpenMemo;
  std::function<void()> CloseMemo;
  std::function<int32_t(uint8_t& sourceArea, int32_t& block)> CopyMemo;
  std::function<void(const std::string& name)> CreateMemo;
  std::function<int32_t(const std::string& text)> WriteMemoText;
};
extern MemoHookTable MemoHooks;

// ---- work areas ------------------------------------------------------------
// The area record of area n (1..35); null when empty or out of range.
WorkArea* Area(int n);
// The current area's record; null when empty.
WorkArea* CurrentWorkArea();
uint8_t CurrentAreaNumber();

void Select(uint8_t n);
void USE(const std::string& spec, void* buffer, uint16_t size);
// USE of a table the program only reads: the file is opened read-only under
// a shared lock, so that any number of programs read it at the same time,
// while a program that opened it with USE (which changes it, and has it
// alone) keeps them out with 32, and they keep it out. The area's table
// must not be changed (a write fails).
void UseForReading(const std::string& spec, void* buffer, uint16_t size);
void CloseArea();
void CloseDatabases();
bool NoDatabaseInUse(std::string_view proc);
bool InUseCheck(const std::string& name, const std::string& proc);
void DbfName(std::string& s);
std::string DbfName();
std::function<void()> GetRelation();
void SetRelation(const std::function<void()>& proc);
void DbfInit();
void DbfExitProc();

// ---- typed records and field access --------------------------------------
uint16_t TypedRecordSize(const WorkArea& area);
uint16_t TypedRecordSize(const std::vector<FieldDef>& fields);
void RecordToBuffer();
void BufferToRecord();
void ClearRecord();
char FieldType(uint8_t n);
uint8_t FieldDec(uint8_t n);
std::string Field(uint8_t n);
uint8_t FieldCount();
void* FieldAddress(uint8_t n);
bool Deleted();
std::string Peek(uint8_t n, int32_t r);
// A stored date (YYYYMMDD; blanks for none) as a typed record's date member
// shows it, and the stored date a member's display text gives (the two
// conversions of the typed records, in the current date style).
std::string DateDisplayText(const std::string& stored);
std::string DateStoredText(const std::string& display);
void Poke(const std::string& s, uint8_t n, int32_t r);
// Many Pokes, given in file order, made through large reads and writes of
// the stretches that hold them. On an error (ErrorCode) any of them may
// have been made.
struct FieldText {
  int32_t record;
  uint8_t field;
  std::string text;
};
void PokeAll(const std::vector<FieldText>& changes);
// The conversions on a given area (the current-area forms call these).
void RecordToBuffer(WorkArea& area);
void BufferToRecord(WorkArea& area);
void ClearRecord(WorkArea& area);

// ---- navigation and record changes ---------------------------------------
void GoTop();
void GoBottom();
void SKIP(int32_t n = 1);
void GO(int32_t n);
bool dEOF();
bool dBOF();
int32_t RecNo();
int32_t RecCount();
void Append();
void Replace();
void DeleteRec();
void SetDeletedOn();
void ErrorHaltOn();
void ErrorHaltOff();
// HookTable entries for the index layer.
void GoRaw(int32_t& n);
// GoRaw for a key maker that reads only the fields given: the record is
// read and those fields converted (the whole record when a relation is set).
void GoRawFields(int32_t n, const std::vector<uint8_t>& fields);
bool RecordVisible();
void SkipRaw();
void GoFirstRaw();
bool EofFlag();
void FollowRelations();

// ---- whole-table operations and file utilities ---------------------------
void Pack();
void CopyTo(const std::string& spec, const std::function<bool()>& condition);
bool ValidFileName(const std::string& name);
void EraseFile(const std::string& name);
bool DbfFileExists(const std::string& name);
void ProgressOff();

// ---- the pack commit (pack_commit.cpp) -------------------------------------
// A pack replaces the table and its memo file together or not at all: each
// new file is built beside the old one, its rename staged here, and
// CommitPackRenames records the staged renames in the journal beside the
// table (PackJournalName) before the first of them. The next USE of the
// table finishes a whole journal, or drops one that was not whole, before
// the table is opened; then the leftovers of an interrupted run are removed.
//
// Makes the current area work on a whole copy of its table (name.PK$),
// staged to replace the table at the commit; nothing is copied when the
// area works on a staged copy already. False when the copy could not be made.
bool StageTableCopy();
// Stages the rename of `from` over `to`, a file beside the table.
void StagePackRename(const std::string& from, const std::string& to);
// The stored texts of the current table's memo fields, record after
// record (each record's memo fields in their order, each its full width):
// what Pack's pass over the records gathered for the packed table when it
// is the one in the area, else read from the file in large pieces. False
// on a read error (ErrorCode set; *failedRecord the record not read).
bool MemoFieldTexts(std::vector<uint8_t>* texts, int32_t* failedRecord);
// True while renames are staged.
bool PackStaged();
// Writes and commits the journal, makes the staged renames, removes the
// journal. 0 or the DOS error; when the journal could not be written the
// staged files are dropped and the table stays as it was.
int CommitPackRenames();
// Drops the staged renames and their files; the area works on its table again.
void DropPackRenames();
std::string PackJournalName(const std::string& table);

}  // namespace db
