// Private to the table layer: helpers shared by its .cpp files.
#pragma once
#include <cstdint>
#include <string>

#include "db/record.h"
#include "db/table.h"

namespace db {

// Makes area n (1..35) current without Select's range check.
void SetCurrentArea(uint8_t n);
// The same file: equal stored paths, or the same device and inode.
bool SameFile(const std::string& a, const std::string& b);
// True when the index layer is present and the current area has a
// controlling index.
bool Indexed();
// Takes in the records another tool appended behind the current area's
// last one (TakeInPeerRecords, or TakeInPeerRecordsBeforeAppend before an
// append); its open indexes, which lack their keys, are then left marked
// for a rebuild at the next start.
void TakeInPeerAppends(WorkArea& a, bool beforeAppend = false);
// Reads record n of the area and fills its typed record; false on an error.
bool ReadAndConvert(WorkArea& a, int32_t n);
// RecordToBuffer of the deletion flag and the fields given (numbered from 1)
// alone; the other members keep what they held, and the snapshot is dropped.
void RecordToBufferFields(WorkArea& a, const std::vector<uint8_t>& fields);
// BufferToRecord before a write of the record buffer, and the conversion
// after it succeeded: what RecordToBuffer gives, to the byte (the typed
// record, the snapshot and its texts). When BufferToRecordAhead returns true
// it has also made the snapshot the typed record that conversion gives, and
// RecordToBufferAfterWrite only copies it; false: the conversion is made in
// full. After a failed write the snapshot is dropped (SnapValid false).
bool BufferToRecordAhead(WorkArea& a);
void RecordToBufferAfterWrite(WorkArea& a, bool ahead);
// Size in the typed record of one field's member.
inline uint16_t MemberSize(const FieldDef& f) {
  switch (f.FieldType) {
    case 'C':
      return StringMemberSize(f.Length);
    case 'D':
      return DateMemberSize(f.Length);
    case 'L':
      return kBoolMemberSize;
    case 'M':
      return kIntMemberSize;
    default:
      return (f.FieldType == 'N' || f.FieldType == 'F') && f.Decimals > 0 ? kRealMemberSize
                                                                          : kIntMemberSize;
  }
}

// The pack commit (pack_commit.cpp). The packed table, committed to disk in
// the open file `packed` named tempName, becomes the area's file, staged to
// replace the table; the table's own handle is kept (with its lock) until
// the commit.
void StagePackedTable(WorkArea& a, platform::FileHandle packed, const std::string& tempName);
// Finishes or drops the pack commit an interrupted run left for the table;
// before the table is opened.
void RecoverPack(const std::string& table);
// Removes the leftovers of an interrupted run beside the table (the table
// open and locked): name.PK$, name.$$$, name.IND~n, the spill file.
void RemovePackLeftovers(const std::string& table);

}  // namespace db
