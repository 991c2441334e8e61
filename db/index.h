// The index layer: up to 16 .IND binary-tree index files per work area,
// kept in step with every Append, Replace, Pack and close of the table
// layer, searched with FIND and navigated through the kernel's HookTable.
//
// The file format and its rules are in db/ind_format.h. All state of a tree
// lives in its file; an open order keeps only its header copy, a node buffer,
// its position, the node changes it holds back (WriteIndexChanges) and, for
// the controlling order, a cache of nodes 1 to 256.
//
// Errors go through kernel::SignalError: with HaltOnError on the program
// halts; with it off, every public operation and hook entry below returns
// normally with kernel::Core.ErrorCode set (an operation that calls another,
// as REINDEX calls MakeIndex, sees the inner one return and goes on).
//
// REQUIRES: kernel::CoreInit and the table layer's DbfInit before Index4Init.
#pragma once
#include <cstdint>
#include <string>

#include "kernel/hooks.h"

namespace db {

using kernel::KeyMaker;

// Result of the last FIND; its address is published in the hook table.
extern bool Found;

// Initialisation: chains the exit procedure, empties the tables, fills the
// index entries of kernel::Hooks and sets Core.IndexLayerLinked.
void Index4Init();

// Opens an index file as an order (1..16) of the current area, closing what
// the order held; the name may carry the words NOCACHE, SOUNDEX, DESCENDING.
// An empty name only closes the order.
void Set_Index_To(const KeyMaker& keyMaker, const std::string& name, int order);
void CloseIndexes(int area);
void SET_ORDER_TO(int n);
int CurrentOrder();  // 0 when no index is open

// Search of the controlling index; sets Found. A miss goes to end of file.
void FIND(const std::string& key);
void IndexExactOn();
void IndexExactOff();

// Builds an index of the current table (every record, deleted ones too).
// Index_On opens it as order 1 after closing the area's indexes; MakeIndex
// leaves it closed; REINDEX rebuilds every open order with its options.
void Index_On(const KeyMaker& keyMaker, const std::string& name);
void MakeIndex(const KeyMaker& keyMaker, const std::string& name);
void REINDEX();
void IndexTalkOn();
void IndexTalkOff();

// The file name of an order of the current area, empty when not open.
std::string IndexFileName(int order);

// True when the named index file carries the mark of our own unfinished
// work: a run that was killed while it held the index open, or an upkeep
// that failed (record count -1 in the header). Such an index is rebuilt
// like a missing one; any other file, readable or not, gives false.
bool IndexLeftUnfinished(const std::string& name);

// Writes the node changes the open orders hold back to their files. The
// layer holds them from the first change of a table until one of: the
// program waits (for a key or for time), an order holds 4 MB of them, the
// order is closed; until its close a file carries the in-use mark, so a run
// killed with changes held leaves an index that is rebuilt at the next
// start. A write that fails is handled as a failed key upkeep (the order
// rebuilt, the error reported). Tests and tools that read an open order's
// file call this first.
void WriteIndexChanges();

// Soundex code in this layer's variant (4 characters).
std::string SoundexKey(const std::string& text);

// Layer settings nothing in the system changes.
void SetNodeCacheOff(bool off);
void SetCommitAfterWrite(bool on);
// The memory a build may sort its keys in at once (kSortMemory unless set),
// apart from the page buffers of the memory budget; keys that need more are
// sorted in those buffers, and through the spill file when they do not hold
// them.
constexpr uint64_t kSortMemory = 128ull << 20;
void SetSortMemory(uint64_t bytes);

// The layer's exit procedure (also linked into the exit chain by Index4Init).
void IndexExitProc();

// For tests and tools: the name of the spill file of the build.
extern const char* const kSpillFileName;

}  // namespace db
