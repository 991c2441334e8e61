// State and internal operations shared by the files of the index layer
// (ind_node.cpp: state, error path, nodes and keys; ind_store.cpp: node
// records between the file and the layer, the read buffer and the changes
// held back; ind_search.cpp: search
// and navigation; ind_upkeep.cpp: key upkeep; ind_open.cpp: opening,
// ordering and closing; ind_build.cpp: the build with its external sort;
// index.cpp: public operations, initialisation and exit). Not for use
// outside db/index*, db/ind_*.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/ind_format.h"
#include "db/index.h"
#include "kernel/hooks.h"
#include "platform/dos.h"

namespace db::ind {

constexpr int kAreas = 34;  // work areas that can hold indexes
constexpr int kOrders = 16;
constexpr int kCacheNodes = 256;
constexpr uint32_t kCacheBytes = kCacheNodes * kNodeBufferBytes;  // 30,976
constexpr uint32_t kControlBytes = 292;
constexpr size_t kReadBufferBytes = 512 * 1024;  // node read buffer of one order
constexpr size_t kReadBufferWays = 2;            // slots a node may go into
constexpr size_t kHeldBytes = 4 * 1024 * 1024;   // changed nodes held back by one order

// The layer's error signal: raised after the error was recorded, caught at
// the boundary of the public operation or hook entry that was called.
struct IndexAbort {};

// One open order.
struct IndexControl {
  platform::FileHandle file = platform::kNoFile;
  std::string name;  // full path, upper case, with extension
  uint8_t keyLength = 0;
  bool descending = false;
  bool soundex = false;
  KeyMaker keyMaker;
  int32_t nodeSize = 0;
  IndexHeader header;
  IndexNode nodeBuffer;
  std::string savedKey;  // L bytes
  // The record whose key the last AddKeys or UpdateKeys stored in savedKey
  // (0: none); the SaveKeys that follows for it makes the key no more.
  int32_t savedFor = 0;
  IndexNode* current = nullptr;
  bool bof = false, eof = false;
  bool headerDirty = false;
  // The open is complete: damage found from now on is our walk's finding.
  bool opened = false;
  // What was found damaged in the tree, empty while nothing was. The file
  // then carries the in-use mark, so that the next start rebuilds it, and
  // every later use of the order ends with the same error 222.
  std::string damage;
  // From the first change of the table in this run until the order is
  // closed, the file on disk carries the mark (record count -1), so that an
  // index a killed run left in the middle of its work is known as ours and
  // unfinished; closing writes the real count back.
  bool inUseMark = false;
  // A table change has begun (PrepareKeys) and this order's keys have not
  // followed it yet; a change begun while one was still open, and records
  // that another tool appended to the table (KeysMissing), mean a change
  // the order never got, for the rest of the run. Either keeps the
  // mark on the file when it is closed, on every path that closes it.
  bool changeOpen = false;
  bool changeMissed = false;
  // The steps of the present walk in key order: direction (+1, -1, 0 none)
  // and moves since the last positioning or change.
  int walkDir = 0;
  int64_t walkSteps = 0;
  int64_t fileRecords = 0;  // records in the file, header included
  int32_t freeNode = 0;     // node freed by the last deletion, 0 none
  // Read buffer of single node records (write-through), in sets of
  // kReadBufferWays slots chosen by node number. A miss reads the one node,
  // or a short run of nodes when the misses come close together (a walk in
  // key order over a built tree), so that random searches and upkeep read no
  // more than they use. Nodes are numbered in the order their keys came, and
  // an early key's subtree is on the way of many more searches than a late
  // one's, so a node never takes the slot of a lower-numbered one; nodes met
  // in passing (a run, the node of the last key) take any slot and give it
  // up to any. At most kReadBufferBytes.
  std::vector<uint8_t> slotBytes;             // slots x nodeSize
  std::vector<int32_t> slotNode;              // node held by each slot, 0 none
  std::vector<uint8_t> slotPassing;           // 1: the slot's node was met in passing
  uint8_t spareBytes[kNodeBufferBytes] = {};  // a node read but not kept
  int64_t lastMiss = 0;                       // node of the last miss
  // The reads and writes of the moment are for nodes met in passing.
  bool passing = false;
  // The node that holds the header's last key (the end of the walk for a key
  // not less than it), 0 when not known; checked against the file before
  // use, dropped by a deletion and when the file is read anew.
  int32_t lastNode = 0;
  // The header bytes the file holds as this layer last wrote them, so that a
  // header write that would change nothing is not made; false when unknown.
  IndexHeader onDisk;
  bool onDiskKnown = false;
  // Changes held back (ind_store.cpp). While the file carries the in-use mark
  // a run killed in the middle of its work leaves a file that is rebuilt at
  // the next start, so node writes need not reach it one by one: the nodes
  // changed are held here and written in file order, the new ones at the
  // end in one write, before the program waits (for a key or for time), when
  // kHeldBytes are held, when the order is closed (so before a rebuild
  // replaces the file) and when WriteIndexChanges asks. The file then holds
  // the bytes it would have held had every write gone out at once. The read
  // buffer and the node cache hold the nodes as changed.
  int64_t diskRecords = 0;  // records the file holds on disk
  // The new nodes from diskRecords on, in order, in the first tailUsed of the
  // tailRoom bytes at tailBytes (TailRecord). The room is made for all that
  // may be held at once and left unwritten: a page of it costs memory once
  // it is used, and what is held is never moved.
  std::unique_ptr<uint8_t[]> tailBytes;
  size_t tailRoom = 0;
  size_t tailUsed = 0;
  std::unordered_map<int32_t, uint32_t> heldAt;  // a changed node below diskRecords:
  std::vector<uint8_t> heldBytes;                //   its bytes at this offset
  bool headerHeld = false;                       // a header change waits with the nodes
};

struct AreaIndexes {
  std::array<IndexControl*, kOrders + 1> slots{};                 // [1..16]
  std::array<std::unique_ptr<IndexControl>, kOrders + 1> opened;  // [1..16]
  // The highest order opened (0: none). slots holds the opened orders in
  // another arrangement, so none lies above it: loops over the orders of a
  // change stop there. Kept by OpenedChanged.
  int lastOpened = 0;
  std::unique_ptr<std::array<IndexNode, kCacheNodes>> cache;
  IndexNode emptyNode;
  int controllingOrder = 1;
};
// Sets lastOpened after an order was opened or released.
void OpenedChanged(AreaIndexes& ar);

// Error path: records code and text, halts while HaltOnError, else throws.
[[noreturn]] void IndexError(const std::string& text, uint16_t code);
// Error 222 for damage found in an order's file. Found after the open, it
// marks the file (so that the next start rebuilds it), says so in the text,
// and makes every later use of the order end the same way.
[[noreturn]] void CorruptError(IndexControl& c, const std::string& what);

// ---- the layer's state -----------------------------------------------------

extern std::array<AreaIndexes, kAreas + 2> gAreas;

// The indexes of an area; a number outside 1..kAreas + 1 gives the last.
inline AreaIndexes& AreaOf(int area) {
  if (area < 1 || area > kAreas + 1) area = kAreas + 1;
  return gAreas[size_t(area)];
}
inline int Area() { return kernel::Hooks.CurrentArea; }  // the current work area
// An order of the current area, null when closed.
inline IndexControl* Slot(int order) { return AreaOf(Area()).slots[size_t(order)]; }

extern int gWorkingOrder;  // the order the search and walk functions work on
extern bool gExact;
extern bool gEdgeSearch;
extern bool gKeepTablePosition;
// True while a step is one the table layer asked for (SkipNextHook,
// SkipPrevHook): only those count toward the bound of a walk.
extern bool gCountWalk;
extern bool gNodeCacheOff;
extern bool gCommitAfterWrite;
// The order whose keys are being changed: an error while it is set leaves
// the file marked (record count -1) so that it is never trusted again.
extern IndexControl* gUpkeepControl;
extern IndexControl* gFailedControl;  // the order marked by the last error

// Makes an order's reads and writes for nodes met in passing while it lasts.
struct PassingScope {
  IndexControl& c;
  explicit PassingScope(IndexControl& ctl) : c(ctl) { c.passing = true; }
  ~PassingScope() { c.passing = false; }
};

// Counts the steps of a walk over the tree of one order.
struct WalkBound {
  IndexControl& c;
  int64_t left;
  explicit WalkBound(IndexControl& ctl) : c(ctl), left(ctl.fileRecords + 2) {}
  void Step() {
    if (--left < 0) CorruptError(c, "a walk over the tree does not end (link cycle)");
  }
};

// Text helpers.
std::string UpperText(const std::string& s);
std::string IntText(int64_t v, int width);
std::string ComplementKey(const std::string& s);
// Upper-cases the name, takes out the option words, default extension IND,
// full path; empty when only blanks are left.
std::string ParseIndexName(const std::string& given, bool* nocache, bool* soundex,
                           bool* descending);
std::string FullIndexName(const std::string& name);
std::string KeyLengthText(int L, const std::string& key, const std::string& name,
                          const std::string& suffix);

// Table layer through the hook table.
bool TableOpen();
int32_t TabRecNo();
int32_t TabRecCount();
void TabGoRaw(int32_t n);
// TabGoRaw for the key maker km: only the fields it reads when it names them.
void TabGoRawFor(int32_t n, const KeyMaker& km);
std::string TabDbfName();
void TabBusyTick();
bool TabVisible();

// ---- node records: read buffer and held changes (ind_store.cpp) ------------

// Offsets of a node record's fields (the layout: ind_format.h).
constexpr int kNodeRecNoAt = 0, kNodeOwnAt = 4, kNodeRightAt = 8, kNodeLeftAt = 12,
              kNodeParentAt = 16, kNodeLengthAt = 20, kNodeKeyAt = 21;
inline int32_t RecordI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}
inline void SetRecordI32(uint8_t* p, int32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);  // the record's own byte order
  } else {
    const uint32_t u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
  }
}

void DropBlocks(IndexControl& c);  // empties the read buffer
// The bytes of record n (1 <= n < fileRecords) through the held new nodes,
// the read buffer and the held changed nodes, read from the file when none
// holds them; good until the next read or write of the order's nodes.
const uint8_t* RecordBytes(IndexControl& c, int64_t n);
// Error 222 for node n: its number lies outside the file; its record is not
// node n of this file (own number, length byte).
[[noreturn]] void NodeOutsideError(IndexControl& c, int64_t n);
[[noreturn]] void NodeRecordError(IndexControl& c, int64_t n);
// Where new node n (diskRecords <= n < fileRecords) is held; unchecked.
inline uint8_t* TailRecord(const IndexControl& c, int64_t n) {
  return c.tailBytes.get() + size_t(n - c.diskRecords) * size_t(c.nodeSize);
}
// The bytes of node n's record, checked (number inside the file, own number,
// length byte); good until the next read or write of the order's nodes.
[[gnu::always_inline]] inline const uint8_t* NodeRecord(IndexControl& c, int64_t n) {
  if (n < 1 || n >= c.fileRecords) NodeOutsideError(c, n);
  // A new node held is in the tail alone, in node order.
  const uint8_t* raw = n >= c.diskRecords ? TailRecord(c, n) : RecordBytes(c, n);
  if (RecordI32(raw + kNodeOwnAt) != n || raw[kNodeLengthAt] != c.keyLength) NodeRecordError(c, n);
  return raw;
}
// Node n read through the read buffer and the held changes, checked as
// NodeRecord; *out is left as it was when the node is not sound.
void ReadNode(IndexControl& c, int64_t n, IndexNode* out);
// Node n.own changed (n.own == fileRecords: a new node at the end). Held
// while the file carries the in-use mark and commit after write is off,
// else written at once.
void WriteNode(IndexControl& c, const IndexNode& n);
// The record of node n when it is a new node held (none of it on disk yet),
// else null; unchecked, good until the next write of the order's nodes.
inline const uint8_t* HeldNewRecord(const IndexControl& c, int64_t n) {
  if (n < c.diskRecords || n >= c.fileRecords) return nullptr;
  return TailRecord(c, n);
}
// A new node at the end (node fileRecords) for record rec with key (the
// key length's bytes), held as the left (left) or right child of node
// parent, itself a new node held, whose link is set to it: the two writes
// WriteNode would make, with no node decoded or encoded. False, with nothing
// changed, when changes are not held or parent is not a new node held.
bool HoldNewChild(IndexControl& c, int32_t parent, bool left, int32_t rec, const uint8_t* key);
// The header as it is now: held with the nodes while they are held, else
// written when the file's differs.
void WriteIndexHeader(IndexControl& c);
// Writes the header with the in-use mark (record count -1), commits it to
// the disk and sets inUseMark.
void MarkIndexInUse(IndexControl& c);
// The header a close writes: the real count, or the mark while a change of
// the table has not reached the order.
IndexHeader ClosingHeader(const IndexControl& c);
bool HoldsChanges(const IndexControl& c);
// Writes the held nodes in file order (the held header too, unless the
// caller writes its own next); 0 or the code of the failed write, after
// which nothing is held and the read buffer is empty.
int WriteHeldChanges(IndexControl& c, bool withHeader = true);
// What is held is dropped (the file is being replaced or is not trusted).
void DropHeldChanges(IndexControl& c);
// Writes what every open order holds; an order whose write fails is handled
// as a failed key upkeep (marked, rebuilt, the error reported).
void WriteAllHeldChanges();

// ---- nodes (ind_node.cpp) --------------------------------------------------

// Makes node n the current node of an order of the current area (-1: the
// empty node past the last key); order 1 goes through the node cache.
void LoadNode(int32_t n, int order);
// Writes a node at its own number, keeping the cache and a node buffer
// holding the same node in step.
void StoreNode(int order, const IndexNode& n);
IndexNode Fetch(int order, int32_t n);
// A node looked at where the layer holds it, without making it current: in
// the node cache of order 1 (or the empty node, for -1) decoded, else its
// record's bytes. Good until the next read or write of the order's nodes.
struct NodeView {
  IndexNode* node = nullptr;        // the node decoded, or null and
  const uint8_t* record = nullptr;  //   its record's bytes
  const uint8_t* key = nullptr;
  int32_t own = 0, recNo = 0, right = 0, left = 0, parent = 0;
};
// Node n of an order is one the node cache holds decoded: nodes 1 to
// kCacheNodes of order 1, while the cache is on.
inline bool InNodeCache(const AreaIndexes& ar, int order, int32_t n) {
  return uint32_t(n) - 1 < uint32_t(kCacheNodes) && order == 1 && ar.cache;
}
// Error 254 for a link to node 0.
[[noreturn]] void NodeZeroError(IndexControl& c, int order);
// Reads node n into its entry e of the node cache of order 1.
IndexNode& FillCacheEntry(IndexControl& c, IndexNode& e, int32_t n);
// Node n of an order of the area, checked as LoadNode checks it.
[[gnu::always_inline]] inline NodeView ViewNode(AreaIndexes& ar, IndexControl& c, int order,
                                                int32_t n) {
  NodeView v;
  v.own = n;
  if (n != -1 && !c.damage.empty()) CorruptError(c, c.damage);
  if (InNodeCache(ar, order, n)) {
    IndexNode& e = (*ar.cache)[n - 1];
    v.node = e.own != 0 ? &e : &FillCacheEntry(c, e, n);
  } else if (n > 0) {
    const uint8_t* r = NodeRecord(c, n);
    v.record = r;
    v.key = r + kNodeKeyAt;
    v.recNo = RecordI32(r + kNodeRecNoAt);
    v.right = RecordI32(r + kNodeRightAt);
    v.left = RecordI32(r + kNodeLeftAt);
    v.parent = RecordI32(r + kNodeParentAt);
    return v;
  } else if (n == -1) {
    v.node = &ar.emptyNode;
  } else if (n == 0) {
    NodeZeroError(c, order);
  } else {
    NodeOutsideError(c, n);
  }
  v.key = v.node->key;
  v.recNo = v.node->recNo;
  v.right = v.node->right;
  v.left = v.node->left;
  v.parent = v.node->parent;
  return v;
}
// Makes the node viewed the order's current node, as LoadNode would.
inline void LoadViewed(IndexControl& c, const NodeView& v) {
  if (v.node) {
    c.current = v.node;
    return;
  }
  DecodeNode(v.record, c.keyLength, &c.nodeBuffer);
  c.current = &c.nodeBuffer;
}
void InitNodeBuffer(int order, int32_t parent);
// Keys compare as unsigned bytes; only the sign of the result counts.
inline int KeyCompare(const uint8_t* a, const uint8_t* b, size_t n) {
  for (; n >= 8; n -= 8, a += 8, b += 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; n > 0; n--, a++, b++)
    if (*a != *b) return *a < *b ? -1 : 1;
  return 0;
}
inline int KeyCmp(const uint8_t* a, const std::string& b, size_t n) {
  return KeyCompare(a, reinterpret_cast<const uint8_t*>(b.data()), n);
}
inline int NodeCmp(const IndexNode& a, const IndexNode& b, int L) {
  return KeyCompare(a.key, b.key, size_t(L));
}
IndexNode MakeNode(int32_t rec, int32_t own, int L, const std::string& key);
// Position of an order, to come back to.
IndexNode SavePos(int order);
void RestorePos(int order, const IndexNode& p);
// The key of the table's current record for an order, checked for length:
// a key of another length than the file's is error 216, its message ending
// in suffix.
std::string MakeKey(int order, const char* suffix);
// The same check alone: the order's key expression gives keys of the file's
// length.
void CheckKeyLength(int order, const char* suffix);
void SaveKeysBody();

// ---- search and navigation (ind_search.cpp) --------------------------------

struct SearchResult {
  bool leafIsFirst = false, leafIsLast = false;
};
// The node that holds the header's last key, when it is known and the file
// bears it out (it holds that record and has no right child); false when not.
bool ViewLastNode(int order, NodeView* v);
// Descends from node 1 to the leaf under which the key belongs.
SearchResult SearchKey(const std::string& key, int order);
// FindKey on the working order. raw: the key is already transformed.
void FindKey(const std::string& s, bool raw = false);
void FindFailedGoEof();
int32_t FindFirstRec();
int32_t FindLastRec();
int32_t SkipNext();
int32_t SkipPrev();
// Positions the controlling index on the table's current record.
void IndexGo();

// ---- key upkeep (ind_upkeep.cpp) -------------------------------------------

void AddKeysBody();
void UpdateKeysBody();
// Runs AddKeys or UpdateKeys: an order whose update failed is rebuilt
// before the entry returns, and the first error stays reported.
void RunUpkeep(void (*body)());
// After a failed change of an order: rebuilds it from the table (closes it
// when that fails too); the first error stays reported.
void RebuildAfterFailure(int area, IndexControl* c);

// The build of one index file (temporary file, header last, fsync, rename).
// Raises the first error; the old file is kept when it fails.
void BuildIndexFile(const KeyMaker& keyMaker, const std::string& fullName, bool soundex,
                    bool descending);
// Transformed key of the current record for a key maker and options.
std::string TransformKey(const std::string& raw, bool soundex, bool descending);
void TransformKeyInPlace(std::string& key, bool soundex, bool descending);

// ---- opening, ordering and closing (ind_open.cpp) --------------------------

void ReadHeaderAndSize(IndexControl& c);
void ReopenFile(IndexControl& c);
void SetIndexToBody(const KeyMaker& km, const std::string& given, int order);
bool AnyOpen(AreaIndexes& ar);
int CurrentOrderBody();
void SetOrderToBody(int n);
void CloseIndex(int area, int order);
bool IsOpenAnywhere(const std::string& fullName);
// Closes the orders of an area; returns the first error's code (0 none),
// leaving it in ErrorCode and ErrorMsg.
uint16_t CloseIndexesOf(int area);

// Spill file bookkeeping for the exit procedure.
void EraseOwnSpillFile();

}  // namespace db::ind
