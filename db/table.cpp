// Navigation and record changes of the current work area: GoTop, GoBottom,
// SKIP, GO, the end flags, Append, Replace, DeleteRec, the raw moves the
// index layer calls back, and relations.
//
// Rules:
//  - Index entries of the HookTable are called only while IndexLayerLinked
//    is set and IndexActive says the area has a controlling index, in the
//    order each operation below gives.
//  - A positioned area has RecordNumber in 1..RecordCount with that record
//    in the buffer and the typed record; past the end RecordNumber is
//    RecordCount + 1, AtEof is set and the typed record is blank.
//  - Moves read only the records they pass; nothing is cached beyond the
//    one record buffer.
#include "db/table.h"

#include "db/table_internal.h"
#include "kernel/kernel.h"

namespace db {

namespace {

kernel::HookTable& H() { return kernel::Hooks; }
kernel::CoreSettings& C() { return kernel::Core; }

// An unset slot yields 0, which is no valid record number, so the range checks in the moves treat
// it as no record found.
int32_t CallInt(const std::function<int32_t()>& f) { return f ? f() : 0; }
bool CallBool(const std::function<bool()>& f) { return f ? f() : false; }
void Call(const std::function<void()>& f) {
  if (f) f();
}

std::string Quoted(const WorkArea& a) { return "\"" + a.FileName + "\""; }

void HaltIfError() {
  if (C().ErrorCode != 0 && C().HaltOnError) kernel::ShowErrorAndHalt();
}

// A step of the index that failed (a damaged tree, a read error) ends the
// move where it stands with the index's error, which the moves that would
// follow (to the end of the file, a new positioning) must not overwrite.
bool IndexFailed(bool indexed) {
  if (!indexed || C().ErrorCode == 0) return false;
  HaltIfError();
  return true;
}

// The record number and flag are set before IndexGoHook runs, so the index layer already sees the
// area past its end. GoBottom ends here too when no record is visible.
void PastEnd(WorkArea& a, bool indexed) {
  ClearRecord(a);
  a.RecordNumber = a.RecordCount + 1;
  a.AtEof = true;
  if (indexed) Call(H().IndexGoHook);
}

}  // namespace

bool Indexed() { return C().IndexLayerLinked && H().IndexActive && H().IndexActive(); }

void TakeInPeerAppends(WorkArea& a, bool beforeAppend) {
  const int32_t taken = beforeAppend ? TakeInPeerRecordsBeforeAppend(a) : TakeInPeerRecords(a);
  if (taken > 0 && Indexed()) Call(H().KeysMissing);
}

// Judges the record now in the buffer, so a move must read a record before asking. The filter is
// not run for a deleted record that is hidden.
bool RecordVisible() {
  WorkArea* a = CurrentWorkArea();
  if (!a) return false;
  if (C().DeletedHidden && !a->RecordBuffer.empty() && a->RecordBuffer[0] == '*') return false;
  if (a->Filter) return a->Filter();
  return true;
}

void FollowRelations() {
  WorkArea* a = CurrentWorkArea();
  if (!a || !a->Relation) return;
  // The relation may run searches in other areas, so the found flag of this area is saved here and
  // put back at the end.
  bool* found = H().FoundRef;
  bool savedFound = found ? *found : false;
  int32_t rn = a->RecordNumber;
  uint8_t area = CurrentAreaNumber();
  // Runs a copy, so the function stays alive even if the relation replaces or closes the area's
  // own Relation.
  std::function<void()> rel = a->Relation;
  rel();
  SetCurrentArea(area);
  a = CurrentWorkArea();
  // A relation must leave its own area open and on the same record; otherwise error 224 is raised.
  if (!a || a->RecordNumber != rn) C().ErrorCode = 224;
  if (C().ErrorCode != 0) kernel::SignalError(C().ErrorCode, a ? a->FileName : std::string());
  if (found) *found = savedFound;
}

void GoTop() {
  C().ErrorCode = 0;
  if (NoDatabaseInUse("GoTop")) return;
  WorkArea& a = *CurrentWorkArea();
  if (a.RecordCount == 0) return;
  bool idx = Indexed();
  int32_t n = idx ? CallInt(H().FindFirstRecHook) : 1;
  if (IndexFailed(idx)) return;
  if (n < 1 || n > a.RecordCount) {
    PastEnd(a, idx);
  } else if (!ReadAndConvert(a, n)) {
    return;
  }
  while (!RecordVisible() && !a.AtEof && C().ErrorCode == 0) {
    int32_t c;
    if (idx) {
      c = CallInt(H().SkipNextHook);
      if (IndexFailed(idx)) return;
      if (CallBool(H().IndexEof)) c = a.RecordCount + 1;
    } else {
      c = a.RecordNumber + 1;
    }
    if (c >= 1 && c <= a.RecordCount) {
      if (!ReadAndConvert(a, c)) break;
    } else {
      PastEnd(a, idx);
    }
  }
  if (idx) Call(H().SaveKeys);
  FollowRelations();
}

void GoBottom() {
  C().ErrorCode = 0;
  if (NoDatabaseInUse("GoBottom")) return;
  WorkArea& a = *CurrentWorkArea();
  if (a.RecordCount == 0) return;
  bool idx = Indexed();
  int32_t n = idx ? CallInt(H().FindLastRecHook) : a.RecordCount;
  if (IndexFailed(idx)) return;
  bool begin = false;
  if (n < 1 || n > a.RecordCount) {
    begin = true;
  } else if (!ReadAndConvert(a, n)) {
    return;
  }
  while (!begin && !RecordVisible() && C().ErrorCode == 0) {
    int32_t c;
    if (idx) {
      c = CallInt(H().SkipPrevHook);
      if (IndexFailed(idx)) return;
      begin = CallBool(H().IndexBof);
    } else {
      c = a.RecordNumber - 1;
      begin = c < 1;
    }
    if (!begin && (c < 1 || c > a.RecordCount)) begin = true;
    if (!begin && !ReadAndConvert(a, c)) break;
  }
  if (begin) PastEnd(a, idx);
  if (idx) Call(H().SaveKeys);
  FollowRelations();
}

void SKIP(int32_t n) {
  C().ErrorCode = 0;
  if (NoDatabaseInUse("SKIP()")) return;
  WorkArea* ap = CurrentWorkArea();
  WorkArea& a = *ap;
  if (n == 0) {
    if (a.RecordCount > 0 && !a.AtEof && a.RecordNumber >= 1 && a.RecordNumber <= a.RecordCount)
      if (!ReadAndConvert(a, a.RecordNumber)) return;
    FollowRelations();
    return;
  }
  if (a.AtEof && n > 0) {
    kernel::SignalError(212, "Database " + Quoted(a) + " is past EOF." + " [SKIP]");
    return;
  }
  if (a.RecordCount == 0) {
    a.AtBof = a.AtEof = true;
    kernel::SignalError(212, "Database " + Quoted(a) + " is empty." + " [SKIP]");
    return;
  }
  if (a.AtBof && n < 0) return;
  a.AtBof = a.AtEof = false;
  bool idx = Indexed();
  int32_t count = 0;
  bool endReached = false, beginReached = false, inScope = true;
  int32_t remembered = a.RecordNumber;
  do {
    int32_t start = a.RecordNumber;
    int32_t c;
    if (n > 0) {
      if (idx) {
        c = CallInt(H().SkipNextHook);
        if (IndexFailed(idx)) return;
        endReached = c == start;
      } else {
        c = start + 1;
        if (c > a.RecordCount) endReached = true, c = a.RecordCount;
      }
      if (c < 1 || c > a.RecordCount) endReached = true, c = a.RecordCount;
      if (!ReadAndConvert(a, c)) return;
      if (RecordVisible()) ++count;
    } else {
      if (RecordVisible()) remembered = a.RecordNumber;
      if (idx) {
        c = CallInt(H().SkipPrevHook);
        if (IndexFailed(idx)) return;
        beginReached = c == start;
      } else {
        c = start - 1;
        if (c < 1) beginReached = true, c = 1;
      }
      if (c < 1 || c > a.RecordCount) beginReached = true, c = 1;
      if (!ReadAndConvert(a, c)) return;
      if (RecordVisible()) --count;
    }
    if (a.Scope) inScope = a.Scope();
  } while (count != n && !endReached && !beginReached && inScope);

  if (endReached && n > 0) {
    PastEnd(a, idx);
  } else if (beginReached && n < 0) {
    GoTop();
    if (CurrentWorkArea() != ap) return;
    a.AtBof = true;
    if (idx) Call(H().SetIndexBof);
  } else if (!inScope) {
    if (n > 0) {
      a.AtEof = true;
      if (idx) Call(H().SetIndexEof);
    } else {
      if (!ReadAndConvert(a, remembered)) return;
      a.AtBof = true;
      if (idx) {
        Call(H().IndexGoHook);
        Call(H().SetIndexBof);
      }
    }
  }
  if (idx) Call(H().SaveKeys);
  FollowRelations();
}

void GO(int32_t n) {
  if (NoDatabaseInUse("GO()")) return;
  C().ErrorCode = 0;
  WorkArea& a = *CurrentWorkArea();
  std::string msg =
      "Invalid record number = " + std::to_string(n) + " " + "Database " + Quoted(a) + " [GO]";
  if (a.RecordCount == 0) {
    a.AtBof = a.AtEof = true;
    ClearRecord(a);
    kernel::SignalError(212, msg);
    return;
  }
  a.AtBof = a.AtEof = false;
  if (n < 1 || n > a.RecordCount) {
    a.RecordNumber = a.RecordCount + 1;
    a.AtEof = true;
    kernel::SignalError(212, msg);
    return;
  }
  // The index is brought along only after a successful read. No index hook runs for a record that
  // could not be loaded.
  if (ReadAndConvert(a, n) && Indexed()) {
    Call(H().IndexGoHook);
    Call(H().SaveKeys);
  }
  HaltIfError();
  FollowRelations();
}

// With an index, its own end flag decides, not AtEof. Without an open table the answer is true, so
// a loop that runs until the end stops.
bool dEOF() {
  if (NoDatabaseInUse("dEOF")) return true;
  if (Indexed()) return CallBool(H().IndexEof);
  return CurrentWorkArea()->AtEof;
}

bool dBOF() {
  if (NoDatabaseInUse("dBOF")) return true;
  if (Indexed()) return CallBool(H().IndexBof);
  return CurrentWorkArea()->AtBof;
}

int32_t RecNo() {
  if (NoDatabaseInUse("RecNo")) return 0;
  return CurrentWorkArea()->RecordNumber;
}

int32_t RecCount() {
  if (NoDatabaseInUse("RecCount")) return 0;
  return CurrentWorkArea()->RecordCount;
}

namespace {

// An Append or a Replace refused, before its write or at it (atWrite): the
// buffer holds a record that is not in the file. Before the write, a
// snapshot made ahead is that record's conversion, which the next
// BufferToRecord compares with as it should; any other is dropped.
void Refused(WorkArea& a, bool ahead, bool atWrite) {
  if (atWrite || !ahead) a.SnapValid = false;
  HaltIfError();
}

}  // namespace

void Append() {
  C().ErrorCode = 0;
  if (NoDatabaseInUse("Append")) return;
  WorkArea& a = *CurrentWorkArea();
  const bool ahead = BufferToRecordAhead(a);
  bool idx = Indexed();
  if (idx) {
    Call(H().PrepareKeys);
    if (C().ErrorCode != 0) return Refused(a, ahead, false);
  }
  TakeInPeerAppends(a, true);
  if (C().ErrorCode != 0) return Refused(a, ahead, false);
  AppendTakenInDbfRecord(a);
  if (C().ErrorCode != 0) return Refused(a, ahead, true);
  StartAppendWriteBack(a);
  RecordToBufferAfterWrite(a, ahead);
  if (idx) {
    Call(H().AddKeys);
    Call(H().SaveKeys);
  }
  a.RecordNumber = a.RecordCount;
  a.AtEof = a.AtBof = false;
  HaltIfError();
  FollowRelations();
}

void Replace() {
  C().ErrorCode = 0;
  if (NoDatabaseInUse("Replace")) return;
  WorkArea& a = *CurrentWorkArea();
  if (a.RecordNumber < 1) {
    kernel::SignalError(212, "Database " + Quoted(a) + " is empty." + " [REPLACE]");
    return;
  }
  if (a.RecordNumber > a.RecordCount) {
    kernel::SignalError(212, "Database " + Quoted(a) + " is at EOF." + " [REPLACE]");
    return;
  }
  bool idx = Indexed();
  const bool ahead = BufferToRecordAhead(a);
  if (idx) {
    Call(H().PrepareKeys);
    if (C().ErrorCode != 0) return Refused(a, ahead, false);
  }
  PutDbfRecord(a, a.RecordNumber);
  if (C().ErrorCode != 0) return Refused(a, ahead, true);
  RecordToBufferAfterWrite(a, ahead);
  if (idx) {
    Call(H().UpdateKeys);
    Call(H().SaveKeys);
  }
  HaltIfError();
  FollowRelations();
}

void DeleteRec() {
  C().ErrorCode = 0;
  if (NoDatabaseInUse("DeleteRec")) return;
  WorkArea& a = *CurrentWorkArea();
  if (a.RecordNumber < 1 || a.RecordNumber > a.RecordCount) return;
  if (a.TypedRec) a.TypedRec[0] = 1;
  // The mark is set in the typed record, its snapshot and the buffer alike, so they still agree.
  // No key hook is called and the position does not change.
  if (a.SnapValid && !a.TypedSnapshot.empty()) a.TypedSnapshot[0] = 1;
  a.RecordBuffer[0] = '*';
  WriteDeleteFlag(a, a.RecordNumber);
}

void SetDeletedOn() { C().DeletedHidden = true; }
void ErrorHaltOn() { C().HaltOnError = true; }
void ErrorHaltOff() { C().HaltOnError = false; }

// Moves for the index layer without calling any index hook, which would lead back into that layer.
// A number beyond the last record is a normal move past the end here, while GO raises error 212.
void GoRaw(int32_t& n) {
  C().ErrorCode = 0;
  WorkArea* a = CurrentWorkArea();
  if (!a) {
    C().ErrorCode = 215;
    return;
  }
  if (n > a->RecordCount) {
    a->RecordNumber = a->RecordCount + 1;
    a->AtEof = true;
    ClearRecord(*a);
  } else if (n >= 1) {
    ReadAndConvert(*a, n);
  } else {
    C().ErrorCode = 212;
  }
  // The codes above are set directly, not through SignalError, so the halt has to be checked here.
  HaltIfError();
  FollowRelations();
}

void GoRawFields(int32_t n, const std::vector<uint8_t>& fields) {
  WorkArea* a = CurrentWorkArea();
  // A relation may read any field of the record: converted whole.
  if (!a || a->Relation || n < 1 || n > a->RecordCount) return GoRaw(n);
  C().ErrorCode = 0;
  GetDbfRecord(*a, n);
  if (C().ErrorCode == 0) RecordToBufferFields(*a, fields);
  HaltIfError();
}

// Steps in file order, ignoring filter and deleted marks. After the last record only AtEof
// changes; the record number and contents stay.
void SkipRaw() {
  WorkArea* a = CurrentWorkArea();
  if (!a) return;
  a->AtBof = a->AtEof = false;
  if (a->RecordNumber + 1 <= a->RecordCount && a->RecordNumber + 1 >= 1)
    ReadAndConvert(*a, a->RecordNumber + 1);
  else
    a->AtEof = true;
}

void GoFirstRaw() {
  C().ErrorCode = 0;
  WorkArea* a = CurrentWorkArea();
  if (!a) return;
  ReadAndConvert(*a, 1);
}

// Gives the area's own flag even when an index is active, unlike dEOF, and raises no error without
// a table.
bool EofFlag() {
  WorkArea* a = CurrentWorkArea();
  return a ? a->AtEof : true;
}

}  // namespace db
