// The table file layer beneath the work areas: the dBASE III (and dBASE II)
// file format, the field entry FieldDef, and the primitives that open and
// create a table file, read and write one record, rewrite the delete flag,
// bring the header up to date and close the file. Every primitive is handed
// the WorkArea it works on; only the work-area operations call them. Errors
// go through kernel::SignalError; every primitive leaves ErrorCode 0 when it
// succeeds. The file format itself is described at the top of dbf_file.cpp.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace editor {
struct MemoFile;  // the memo layer's record of an open memo file
}

namespace db {

// One table field, as the engine keeps it and as CreateDbf takes it.
struct FieldDef {
  std::string Name;      // up to 10 characters, upper case
  char FieldType = 'C';  // C D F L M N
  uint8_t Length = 0;    // width in the record
  uint8_t Decimals = 0;  // N and F only
  uint16_t Offset = 0;   // first byte in the record (1 for the first field)
};

// Change state of a work area.
enum : uint8_t { kStateClosed = 0, kStateClean = 1, kStateRewritten = 2, kStateAppended = 3 };

constexpr int kMaxFields = 128;
constexpr int kMaxHeaderRead = 32 + kMaxFields * 32 + 2;  // 4130

// Where one field's member sits in the typed record, and how it is
// converted; worked out by the conversions once per open table.
struct MemberPlace {
  uint16_t Offset = 0;  // first byte of the member in the typed record
  uint16_t Size = 0;    // bytes of the member
  uint8_t Kind = 0;     // the conversion (private to the conversions)
};

// One open table. Allocated by USE, freed by CloseArea.
struct WorkArea {
  std::string FileName;              // full path as on the disk, with extension
  std::array<uint8_t, 32> Header{};  // first 32 header bytes, as read / stamped
  bool HasMemo = false;
  uint16_t HeaderLength = 0;
  uint16_t RecordLength = 0;  // delete flag included
  uint8_t NumFields = 0;
  std::vector<FieldDef> Fields;
  uint8_t State = kStateClosed;
  std::vector<uint8_t> RecordBuffer;  // the current record exactly as in the file
  int32_t RecordCount = 0;
  int32_t RecordNumber = 0;
  bool AtEof = true;
  bool AtBof = true;
  platform::FileHandle File = platform::kNoFile;
  uint8_t* TypedRec = nullptr;  // the caller's typed record
  uint16_t TypedSize = 0;
  bool OwnsTyped = false;
  std::function<bool()> Filter;
  std::function<void()> Relation;
  std::string Alias;  // up to 10 characters
  std::function<bool()> Scope;
  editor::MemoFile* MemoFile = nullptr;  // set and cleared by the memo layer
  // Opened only to be read (UseForReading): read-only, under the shared lock.
  bool ReadShared = false;

  // Kept by the conversions (not part of the file): the typed image as last
  // converted from RecordBuffer, so that BufferToRecord writes back only the
  // fields whose typed member changed. SnapValid is false after ClearRecord.
  std::vector<uint8_t> TypedSnapshot;
  bool SnapValid = false;
  // RecordBuffer as it was at that conversion (the texts of the number and
  // date fields; those of the others are not kept up).
  std::vector<uint8_t> RecordSnapshot;
  std::vector<MemberPlace> Members;  // one a field, in field order
  uint16_t SnapDateForm = 0;         // the date style and Century of the snapshot's dates
  bool IsDbase2 = false;             // version byte 02h
  std::vector<uint8_t> OwnedTyped;   // storage when OwnsTyped
  // Read-ahead of the table file (not part of the file): ReadAheadLen bytes
  // of the file from ReadAheadPos, filled when reads come in file order and
  // kept in step by every write through AreaWrite; DropReadAhead empties it.
  std::vector<uint8_t> ReadAhead;
  uint64_t ReadAheadPos = 0;
  size_t ReadAheadLen = 0;
  uint64_t LastReadEnd = UINT64_MAX;  // where the last read ended, when known
  // The peer check (not part of the file): the wait count (platform's
  // WaitCount) and the handle when the file's end was last asked for
  // records another tool appended. No handle: ask before the next append.
  uint64_t PeerAskWait = 0;
  platform::FileHandle PeerAskFile = platform::kNoFile;
  // Write-back of single appends (not part of the file): the file position
  // from which the disk has not yet been asked to start writing appended
  // records back; 0 before the first single append of the area's file.
  uint64_t WriteBackFrom = 0;
};

// ---- file primitives -----------------------------------------------------
void OpenDbf(WorkArea& area);
// Creates a new, empty table (and its memo file when a field is M). The
// array is normalised in place.
void CreateDbf(FieldDef* fields, int count, const std::string& name);
void CreateDbf(std::vector<FieldDef>& fields, const std::string& name);
void GetDbfRecord(WorkArea& area, int32_t n);
void PutDbfRecord(WorkArea& area, int32_t n);
void AppendDbfRecord(WorkArea& area);
// AppendDbfRecord for a caller that has just taken in the records another
// tool appended (TakeInPeerRecordsBeforeAppend): the file's size is not
// asked again.
void AppendTakenInDbfRecord(WorkArea& area);
// Appends count whole records held one after another in bytes as
// PutDbfRecord appends one: the records and the end mark in one write, only
// then the count raised and stamped. The record buffer is left as it was.
void AppendDbfRecords(WorkArea& area, const uint8_t* bytes, int32_t count);
// After a single append of the table layer's Append: each further megabyte
// of appended records is handed to the disk to write back without waiting
// (platform::FileStartCommit), so that a sync after a long run of appends
// finds little left. Copies do not call it.
void StartAppendWriteBack(WorkArea& area);
void WriteDeleteFlag(WorkArea& area, int32_t n);
void StampHeader(WorkArea& area);
// Puts today's date and the record count into the header copy only; a
// dBASE III header without a code page mark (byte 29 00h) gets 01h, and the
// result says so (byte 29 is then to be written with the first 8).
bool SetHeaderStamp(WorkArea& area);
// Takes in the whole records that another tool appended behind the area's
// last one (the file is longer than the records counted and the end mark):
// the count is raised to them and the area counts as changed, so that the
// next append goes behind them and the next stamp counts them. The number
// of records taken in; 0 when there are none.
int32_t TakeInPeerRecords(WorkArea& area);
// The same before an append, where the file's end is asked again only when
// the program has waited (for a key, for time) or read a record of the
// table since it was last asked, or the area has another file: a run of
// appends with neither between asks once. The other tool is a user's, and
// the programs wait for their user before every save.
int32_t TakeInPeerRecordsBeforeAppend(WorkArea& area);
void UpdateHeader(WorkArea& area);
void CloseDbf(WorkArea& area);
void FlushFile(platform::FileHandle file);

// Transfers at an offset of the area's table file, one system call each
// (pread, pwrite). A read that follows the last one in file order (the next
// record of a scan, of a pack, of a copy or of an index build; the same
// field of the next record) fills the read-ahead with the next
// kReadAheadBytes of the file, and the reads after it are served from
// there; other reads go to the file alone. Every write goes straight to the
// file and, when it succeeded, into the bytes the read-ahead holds, so the
// read-ahead never serves bytes older than the file's; whoever cuts the
// file or gives the area another one calls DropReadAhead.
constexpr size_t kReadAheadBytes = 128 * 1024;
int AreaRead(WorkArea& area, uint64_t pos, void* buf, size_t n, size_t* got);
int AreaWrite(WorkArea& area, uint64_t pos, const void* buf, size_t n);
// AreaWrite of header bytes through platform::FileStoreAt: a store into the
// file's mapped first page where it can be, a pwrite where not.
int AreaStore(WorkArea& area, uint64_t pos, const void* buf, size_t n);
void DropReadAhead(WorkArea& area);

// Switches of this layer (both off; nothing in the programs turns them on).
bool FlushSwitch();
void SetFlushSwitch(bool on);
bool RecountSwitch();
void SetRecountSwitch(bool on);

// ---- busy indicator ------------------------------------------------------
void BusyOn();
void BusyOff();
void BusyTick();
bool BusyIsOn();
// Fixes the indicator's screen cell (row 1, column 80) from the video mode.
void BusyInit();

// ---- small text routines -------------------------------------------------
void UpperCase(std::string& s);                  // a..z only, in place
std::string StripLeading(const std::string& s);  // leading blanks removed
// File-name parts split as DOS does (directory up to the last "\", "/" or
// ":", extension from the last "." of the name part), without the kernel
// helpers' 79-character limit, since full paths here can be longer.
std::string StripExt(const std::string& path);
std::string DefaultExt(const std::string& path, const std::string& ext);
std::string ForceExt(const std::string& path, const std::string& ext);
uint16_t HeaderWord(const uint8_t* p);
int32_t HeaderLong(const uint8_t* p);

}  // namespace db
