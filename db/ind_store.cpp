// Node records between an order's file and the layer: the read buffer of
// single records, the changes held back while the file carries the in-use
// mark, and the header writes.
//
// A read looks in the read buffer, then among the held changes, then in the
// file. Every read is checked (number inside the file, own number, length
// byte), so a damaged file gives error 222 and never a stray write.
//
// Held changes: the new nodes past the file's end (the first tailUsed bytes
// of tailBytes, in node order, with no gap: a new node is always the next
// one; the room is made once for all that may be held, unwritten until
// used, so the held nodes never move) and the changed nodes inside it
// (heldAt, heldBytes). They go out nodes first, each run of
// neighbours in one write, the new ones in one write at the end of the file,
// and the header after them; a write that fails drops them and the read
// buffer, and the order is rebuilt or closed by whoever called.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "db/ind_internal.h"
#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "platform/runtime.h"

namespace db::ind {

// ---- the read buffer ----------------------------------------------------------

void DropBlocks(IndexControl& c) {
  c.slotNode.clear();
  c.slotBytes.clear();
  c.slotPassing.clear();
  c.lastMiss = 0;
}

namespace {

constexpr int64_t kRunNodes = 32;  // nodes read together when misses are close

// Slots of the node, its number and its mark, within kReadBufferBytes.
size_t SlotCount(const IndexControl& c) {
  size_t n = kReadBufferBytes / (size_t(c.nodeSize) + sizeof(int32_t) + sizeof(uint8_t));
  return std::max<size_t>(kRunNodes, n - n % kReadBufferWays);
}

uint8_t* SlotBytes(IndexControl& c, size_t slot) {
  return c.slotBytes.data() + slot * size_t(c.nodeSize);
}

// The first slot of node n's set.
size_t SetOf(IndexControl& c, int64_t n) {
  if (c.slotNode.empty()) {
    c.slotNode.assign(SlotCount(c), 0);
    c.slotPassing.assign(c.slotNode.size(), 0);
    c.slotBytes.assign(c.slotNode.size() * size_t(c.nodeSize), 0);
  }
  // Node numbers are 32-bit: the cheaper division.
  return size_t(uint32_t(n) % uint32_t(c.slotNode.size() / kReadBufferWays)) * kReadBufferWays;
}

// The slot holding node n, or -1.
ptrdiff_t FindSlot(IndexControl& c, int64_t n) {
  const size_t first = SetOf(c, n);
  for (size_t k = first; k < first + kReadBufferWays; k++)
    if (c.slotNode[k] == n) return ptrdiff_t(k);
  return -1;
}

// The slot node n may take: of its set an empty one, else one met in
// passing, else the one of the highest node; -1 when that is lower than n
// and n is not met in passing.
ptrdiff_t PlaceFor(IndexControl& c, int64_t n, bool passing) {
  const size_t first = SetOf(c, n);
  size_t best = first;
  int64_t worst = -1;
  for (size_t k = first; k < first + kReadBufferWays; k++) {
    const int64_t held = c.slotNode[k] == 0 ? INT64_MAX
                         : c.slotPassing[k] ? INT64_MAX - 1
                                            : c.slotNode[k];
    if (held > worst) {
      worst = held;
      best = k;
    }
  }
  if (passing || n <= worst) return ptrdiff_t(best);
  return -1;
}

void Keep(IndexControl& c, size_t slot, int64_t n, bool passing, const uint8_t* bytes) {
  std::memcpy(SlotBytes(c, slot), bytes, size_t(c.nodeSize));
  c.slotNode[slot] = int32_t(n);
  c.slotPassing[slot] = passing;
}

// The held bytes of node n, or null. A new node is only there, never in
// the read buffer; a changed one may be in both, alike.
const uint8_t* HeldRecord(IndexControl& c, int64_t n) {
  if (n >= c.diskRecords) return TailRecord(c, n);
  if (c.heldAt.empty()) return nullptr;
  auto it = c.heldAt.find(int32_t(n));
  return it == c.heldAt.end() ? nullptr : c.heldBytes.data() + it->second;
}

}  // namespace

const uint8_t* RecordBytes(IndexControl& c, int64_t n) {
  if (n >= c.diskRecords) return HeldRecord(c, n);
  if (ptrdiff_t at = FindSlot(c, n); at >= 0) return SlotBytes(c, size_t(at));
  if (const uint8_t* held = HeldRecord(c, n)) return held;
  int64_t first = n, count = 1;
  if (c.lastMiss > 0 && std::llabs(n - c.lastMiss) <= kRunNodes) {
    first = std::max<int64_t>(1, n - kRunNodes / 2);
    count = std::min<int64_t>(kRunNodes, c.diskRecords - first);
  }
  c.lastMiss = n;
  std::vector<uint8_t> run;
  uint8_t* into = c.spareBytes;
  if (count > 1) {
    run.resize(size_t(count) * c.nodeSize);
    into = run.data();
  }
  size_t got = 0;
  int rc = platform::FileReadAt(c.file, uint64_t(first) * c.nodeSize, into,
                                size_t(count) * c.nodeSize, &got);
  if (rc || int64_t(got) < (n - first + 1) * c.nodeSize)
    IndexError("Error reading index file: " + c.name, rc ? rc : 100);
  if (count == 1) {
    if (ptrdiff_t at = PlaceFor(c, n, c.passing); at >= 0) {
      Keep(c, size_t(at), n, c.passing, into);
      return SlotBytes(c, size_t(at));
    }
    return c.spareBytes;
  }
  // A run is met in passing; it keeps the nodes the buffer holds already
  // and leaves out the held ones, whose file bytes are older.
  for (int64_t k = 0; k < int64_t(got) / c.nodeSize; k++) {
    const int64_t node = first + k;
    if (FindSlot(c, node) >= 0 || HeldRecord(c, node)) continue;
    Keep(c, size_t(PlaceFor(c, node, true)), node, true, into + k * c.nodeSize);
  }
  std::memcpy(c.spareBytes, into + (n - first) * c.nodeSize, size_t(c.nodeSize));
  return c.spareBytes;
}

namespace {

// ---- held changes -------------------------------------------------------------

// Changes may be held: the file carries the mark, commit after write is off.
bool MayHold(const IndexControl& c) { return c.inUseMark && !gCommitAfterWrite; }

size_t HeldSize(const IndexControl& c) {
  // A map entry costs about as much as four node numbers.
  return c.tailUsed + c.heldBytes.size() + c.heldAt.size() * 4 * sizeof(int32_t);
}

// The room for the new nodes made at least need bytes: at first for all
// that may be held at once (the held bytes reach kHeldBytes a node at a
// time), past that by doubling.
[[gnu::noinline]] void GrowTail(IndexControl& c, size_t need) {
  const size_t room = std::max({need, 2 * c.tailRoom, kHeldBytes + size_t(kNodeBufferBytes)});
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[room]);
  if (c.tailUsed != 0) std::memcpy(bytes.get(), c.tailBytes.get(), c.tailUsed);
  c.tailBytes = std::move(bytes);
  c.tailRoom = room;
}

// Where node own's record is held, a place made for it when it is not held
// yet: its bytes are written there.
uint8_t* HeldPlace(IndexControl& c, int32_t own) {
  const size_t size = size_t(c.nodeSize);
  if (own >= c.diskRecords) {
    const size_t at = size_t(own - c.diskRecords) * size;
    if (at == c.tailUsed) {
      if (c.tailRoom < at + size) GrowTail(c, at + size);
      c.tailUsed = at + size;
    }
    return c.tailBytes.get() + at;
  }
  auto [it, fresh] = c.heldAt.try_emplace(own, uint32_t(c.heldBytes.size()));
  if (fresh) c.heldBytes.resize(c.heldBytes.size() + size);
  return c.heldBytes.data() + it->second;
}

// The header with the in-use mark when it is on, written when the file's
// differs; 0 or the write's code.
int WriteHeaderNow(IndexControl& c) {
  IndexHeader h = c.header;
  if (c.inUseMark) SetHeaderRecordCount(h, -1);
  if (c.onDiskKnown && std::memcmp(c.onDisk.bytes, h.bytes, kIndexHeaderBytes) == 0) return 0;
  std::vector<uint8_t> rec(c.nodeSize, 0);
  std::memcpy(rec.data(), h.bytes, kIndexHeaderBytes);
  c.onDiskKnown = false;
  int rc = platform::FileWriteAt(c.file, 0, rec.data(), rec.size());
  if (rc) return rc;
  c.onDisk = h;
  c.onDiskKnown = true;
  return 0;
}

}  // namespace

void NodeOutsideError(IndexControl& c, int64_t n) {
  CorruptError(c, "Node " + std::to_string(n) + " lies outside the file");
}

void NodeRecordError(IndexControl& c, int64_t n) {
  CorruptError(c, "Node " + std::to_string(n) + " has a wrong own number or length byte");
}

void ReadNode(IndexControl& c, int64_t n, IndexNode* out) {
  // Checked on the record's bytes, so that *out is left as it was when the
  // node is not sound.
  DecodeNode(NodeRecord(c, n), c.keyLength, out);
}

void WriteNode(IndexControl& c, const IndexNode& n) {
  if (n.own < 1 || n.own > c.fileRecords) NodeOutsideError(c, n.own);
  // Held only while the file says it is being changed; before the table
  // layer has marked it, each write goes out at once.
  const bool hold = MayHold(c);
  uint8_t out[kNodeBufferBytes];
  uint8_t* buf = hold ? HeldPlace(c, n.own) : out;
  EncodeNode(n, c.keyLength, buf);
  if (!hold) {
    if (int rc = WriteHeldChanges(c); rc != 0)
      IndexError("Error writing index file: " + c.name, rc);
    if (int rc = platform::FileWriteAt(c.file, uint64_t(n.own) * c.nodeSize, buf, c.nodeSize)) {
      DropBlocks(c);
      IndexError("Error writing index file: " + c.name, rc);
    }
  }
  if (n.own == c.fileRecords) c.fileRecords++;
  if (!hold) c.diskRecords = c.fileRecords;
  // The buffer takes a node of the file as written where it holds it or may
  // take it (a new node held is served from where it is held).
  if (n.own < c.diskRecords) {
    if (ptrdiff_t at = FindSlot(c, n.own); at >= 0)
      Keep(c, size_t(at), n.own, c.slotPassing[size_t(at)] && c.passing, buf);
    else if (ptrdiff_t at = PlaceFor(c, n.own, c.passing); at >= 0)
      Keep(c, size_t(at), n.own, c.passing, buf);
  }
  if (gCommitAfterWrite) {
    int rc = platform::FileCommit(c.file);
    if (rc != 0) IndexError("Unable to flush file  [Index4.FlushFile]", uint16_t(rc));
  }
  c.headerDirty = true;
  if (HeldSize(c) >= kHeldBytes)
    if (int rc = WriteHeldChanges(c); rc != 0)
      IndexError("Error writing index file: " + c.name, rc);
}

bool HoldNewChild(IndexControl& c, int32_t parent, bool left, int32_t rec, const uint8_t* key) {
  if (!MayHold(c) || HeldNewRecord(c, parent) == nullptr) return false;
  const int32_t own = int32_t(c.fileRecords);
  const size_t size = size_t(c.nodeSize);
  if (c.tailRoom < c.tailUsed + size) GrowTail(c, c.tailUsed + size);
  uint8_t* n = c.tailBytes.get() + c.tailUsed;
  c.tailUsed += size;
  // The room may have moved: the parent is found after it was made.
  uint8_t* p = TailRecord(c, parent);
  SetRecordI32(n + kNodeRecNoAt, rec);
  SetRecordI32(n + kNodeOwnAt, own);
  SetRecordI32(n + kNodeRightAt, 0);
  SetRecordI32(n + kNodeLeftAt, 0);
  SetRecordI32(n + kNodeParentAt, parent);
  n[kNodeLengthAt] = c.keyLength;
  std::memcpy(n + kNodeKeyAt, key, c.keyLength);
  SetRecordI32(p + (left ? kNodeLeftAt : kNodeRightAt), own);
  c.fileRecords++;
  c.headerDirty = true;
  if (HeldSize(c) >= kHeldBytes)
    if (int rc = WriteHeldChanges(c); rc != 0)
      IndexError("Error writing index file: " + c.name, rc);
  return true;
}

// While the file carries the in-use mark, its header changes only with the
// first and last record, so most key changes need no header write; while
// nodes are held the header waits with them.
void WriteIndexHeader(IndexControl& c) {
  if (MayHold(c)) {
    c.headerHeld = true;
  } else if (int rc = WriteHeaderNow(c); rc != 0) {
    IndexError("Error writing index file: " + c.name, rc);
  }
  c.headerDirty = false;
}

// The mark counts as set only once the file holds it, so that a change
// refused for want of it tries again and nothing is held meanwhile. It is
// committed to the disk before the table changes: a power cut then never
// leaves a table change beside an index that does not say it is behind.
void MarkIndexInUse(IndexControl& c) {
  c.inUseMark = true;
  int rc = WriteHeaderNow(c);
  if (rc == 0) rc = platform::FileCommit(c.file);
  if (rc != 0) {
    c.inUseMark = false;
    c.onDiskKnown = false;
    IndexError("Error writing index file: " + c.name, rc);
  }
}

IndexHeader ClosingHeader(const IndexControl& c) {
  IndexHeader h = c.header;
  if (c.changeOpen || c.changeMissed) SetHeaderRecordCount(h, -1);
  return h;
}

bool HoldsChanges(const IndexControl& c) {
  return c.tailUsed != 0 || !c.heldAt.empty() || c.headerHeld;
}

int WriteHeldChanges(IndexControl& c, bool withHeader) {
  if (!HoldsChanges(c)) return 0;
  int rc = 0;
  if (c.tailUsed != 0)
    rc = platform::FileWriteAt(c.file, uint64_t(c.diskRecords) * c.nodeSize, c.tailBytes.get(),
                               c.tailUsed);
  if (!rc && !c.heldAt.empty()) {
    std::vector<std::pair<int32_t, uint32_t>> nodes(c.heldAt.begin(), c.heldAt.end());
    std::sort(nodes.begin(), nodes.end());
    const size_t size = size_t(c.nodeSize);
    std::vector<uint8_t> run;
    for (size_t k = 0; k < nodes.size() && !rc;) {
      size_t end = k + 1;
      while (end < nodes.size() && nodes[end].first == nodes[end - 1].first + 1) end++;
      run.resize((end - k) * size);
      for (size_t j = k; j < end; j++)
        std::memcpy(run.data() + (j - k) * size, c.heldBytes.data() + nodes[j].second, size);
      rc = platform::FileWriteAt(c.file, uint64_t(nodes[k].first) * size, run.data(), run.size());
      k = end;
    }
  }
  if (!rc && withHeader && c.headerHeld) rc = WriteHeaderNow(c);
  if (rc) {
    DropHeldChanges(c);
    DropBlocks(c);
    c.onDiskKnown = false;
    return rc;
  }
  DropHeldChanges(c);
  return 0;
}

void DropHeldChanges(IndexControl& c) {
  c.diskRecords = c.fileRecords;
  c.tailBytes.reset();
  c.tailRoom = c.tailUsed = 0;
  std::unordered_map<int32_t, uint32_t>().swap(c.heldAt);
  std::vector<uint8_t>().swap(c.heldBytes);
  c.headerHeld = false;
}

void WriteAllHeldChanges() {
  static bool running = false;
  if (running) return;
  // A wait may come inside the layer's own work (an error being shown):
  // what that work had set is put back.
  struct Scope {
    uint8_t area = kernel::Hooks.CurrentArea;
    IndexControl* upkeep = gUpkeepControl;
    IndexControl* failed = gFailedControl;
    Scope() { running = true; }
    ~Scope() {
      running = false;
      kernel::Hooks.CurrentArea = area;
      gUpkeepControl = upkeep;
      gFailedControl = failed;
    }
  } scope;
  for (int a = 1; a <= kAreas; a++)
    for (int o = 1; o <= kOrders; o++) {
      IndexControl* c = gAreas[a].opened[o].get();
      if (!c || !HoldsChanges(*c)) continue;
      kernel::Hooks.CurrentArea = uint8_t(a);
      gFailedControl = nullptr;
      try {
        gUpkeepControl = c;
        if (int rc = WriteHeldChanges(*c); rc != 0)
          IndexError("Error writing index file: " + c->name, rc);
        gUpkeepControl = nullptr;
      } catch (IndexAbort&) {
        gUpkeepControl = nullptr;
        if (gFailedControl) RebuildAfterFailure(a, gFailedControl);
        gFailedControl = nullptr;
      }
    }
}

}  // namespace db::ind
