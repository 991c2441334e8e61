// The hook table: the replaceable procedures through which the table layer
// (db/table), the index layer (db/index), the memo layer and the editor call
// one another, plus the current work area number.
//
// Rules callers rely on:
//  - CoreInit empties every entry (and HelpProc), puts ShowErrorAndHalt into
//    ErrorDisplay and sets CurrentArea to 1. Each layer then fills its own
//    entries in its initialisation and sets its presence flag in Core
//    (TableLayerLinked, IndexLayerLinked, EditorLinked).
//  - An empty entry means the module is not part of this program. Call an
//    entry only after making sure it is set:
//      * the table layer calls entries 1-21 only while Core.IndexLayerLinked,
//        and, where the controlling index is concerned, only when IndexActive()
//        says there is one;
//      * the index layer checks Core.TableLayerLinked and a non-empty
//        DbfName() before opening, building or searching;
//      * SayGet refuses a memo GET while MemoEdit is empty (error 220);
//      * EditMemo refuses to run while Core.EditorLinked is false;
//      * FollowRelations uses FoundRef only when it is set;
//      * KeyWaiting reports error 220 when HelpProc is empty.
//  - Only Select changes CurrentArea after initialisation.
//
// The memo layer's six slots into the table layer (MemoHooks: PackMemo,
// OpenMemo, CloseMemo, CopyMemo, CreateMemo, WriteMemoText) belong to the
// table layer and are declared in db/, not here.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kernel {

// An index's key maker: returns the current record's key, exactly the key
// length of the index. When it names the fields it reads (numbered from 1),
// it reads no others: an index build converts only those of each record.
struct KeyMaker : std::function<std::string()> {
  using std::function<std::string()>::function;
  KeyMaker() = default;
  KeyMaker(std::function<std::string()> make, std::vector<uint8_t> reads)
      : std::function<std::string()>(std::move(make)), fields(std::move(reads)) {}
  std::vector<uint8_t> fields;  // empty: any field
};
// A work area's relation procedure.
using RelationProc = std::function<void()>;

struct HookTable {
  // ---- filled by the index layer -------------------------------------------
  std::function<void(const std::string& key)> FindHook;  // 1 positions the index
  std::function<bool()> IndexActive;                     // 2 current area has a controlling index
  std::function<void()> IndexGoHook;                     // 3 index onto the current record
  std::function<int32_t()> SkipNextHook;                 // 4 next key's record number
  std::function<int32_t()> SkipPrevHook;                 // 5 previous key's record number
  std::function<int32_t()> FindFirstRecHook;             // 6 first key's record number
  std::function<int32_t()> FindLastRecHook;              // 7 last key's record number
  std::function<bool()> IndexEof;                        // 8 end flag of the controlling index
  std::function<bool()> IndexBof;                        // 9 beginning flag
  std::function<void()> AddKeys;                         // 10 keys of the appended record
  std::function<std::string(int order)> IndexFileName;   // 11
  std::function<void()> SaveKeys;                        // 12 remember the current keys
  std::function<void()> UpdateKeys;                      // 13 move the keys that changed
  std::function<KeyMaker(int order)> GetKeyMaker;        // 14 empty when not open
  std::function<void()> SetIndexBof;                     // 15
  std::function<void()> SetIndexEof;                     // 16
  bool* FoundRef = nullptr;                              // 17 the index layer's Found flag
  std::function<void()> REINDEX;                         // 18 rebuild the area's indexes
  std::function<void()> CloseIndexesHook;                // 19 close the area's indexes
  std::function<bool(int order)> IndexAscending;         // 20 false for DESCENDING
  std::function<bool(int order)> IndexSoundex;           // 21 true for SOUNDEX
  // Marks the current area's open indexes as being changed (on disk, until
  // they are closed), before the table itself changes.
  std::function<void()> PrepareKeys;
  // Marks the current area's open indexes as lacking the keys of records
  // that another tool appended to the table: they keep the in-use mark on
  // disk when they are closed, so that the next start rebuilds them.
  std::function<void()> KeysMissing;
  // ---- filled by the table layer -------------------------------------------
  std::function<void()> SkipRaw;     // 22 next record, no index/visibility
  std::function<bool()> EofFlag;     // 23 end flag of the current area
  std::function<void()> GoFirstRaw;  // 24 record 1, no index rules
  std::function<int32_t()> RecNo;    // 25 current record number
  // ---- filled by CoreInit --------------------------------------------------
  std::function<void()> ErrorDisplay;  // 26 ShowErrorAndHalt
  // ---- filled by the table layer -------------------------------------------
  // 27 reads record n without index rules (n > RecCount: end of file with a
  // cleared record). n is passed by value: the table layer never changes it.
  std::function<void(int32_t n)> GoRaw;
  // GoRaw converting only the fields given (numbered from 1) of the record.
  std::function<void(int32_t n, const std::vector<uint8_t>& fields)> GoRawFields;
  std::function<std::string()> DbfName;                  // 28 current table's file name or ""
  std::function<bool()> RecordVisible;                   // 29 false: hidden deleted / filtered
  std::function<int32_t()> RecCount;                     // 30 record count
  std::function<void()> BusyTick;                        // 31 advance the busy indicator
  std::function<RelationProc()> GetRelation;             // 32
  std::function<void(const RelationProc&)> SetRelation;  // 33
  // ---- filled by the memo layer (EditMemo) ---------------------------------
  // 34 edits the memo with this block number; block comes back as the new
  // block number (0 = none).
  std::function<void(int32_t& block, const std::string& options)> MemoEdit;
  // ---- filled by the editor (EditorEntry) ----------------------------------
  std::function<void(const std::string& options)> EditorProc;  // 35
  // ---- set to 1 by CoreInit, changed by Select -----------------------------
  uint8_t CurrentArea = 1;  // 36
};

// The hook table of this program.
extern HookTable Hooks;

// The help procedure beside the hook table: called by KeyWaiting with the
// scan code of the help key (by reference, as a variable byte).
using HelpProcType = std::function<void(uint8_t& scan)>;
extern HelpProcType HelpProc;

// Empties every entry and HelpProc, CurrentArea 1 (part of CoreInit).
void ClearHooks();

}  // namespace kernel
