// The index layer's state and its ground floor: the error path, text
// helpers, the table layer through the hook table, node I/O through the
// read buffer, the node cache of order 1, and key making.
//
// Every node read is checked (number inside the file, own number, length
// byte), so a damaged file gives error 222 and never a stray write.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "db/ind_internal.h"
#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"
#include "platform/runtime.h"

namespace db {

bool Found = false;
const char* const kSpillFileName = "843~~567.$$$";

namespace ind {

std::array<AreaIndexes, kAreas + 2> gAreas;
int gWorkingOrder = 1;
bool gExact = false;
bool gEdgeSearch = false;
bool gKeepTablePosition = false;
bool gCountWalk = false;
bool gNodeCacheOff = false;
bool gCommitAfterWrite = false;
IndexControl* gUpkeepControl = nullptr;
IndexControl* gFailedControl = nullptr;

IndexControl* Slot(int order) { return AreaOf(Area()).slots[order]; }

AreaIndexes& AreaOf(int area) {
  if (area < 1 || area > kAreas + 1) area = kAreas + 1;
  return gAreas[area];
}

int Area() { return kernel::Hooks.CurrentArea; }

// ---- error path -------------------------------------------------------------

namespace {
void PoisonHeader(IndexControl* c) {
  if (!c || c->file == platform::kNoFile) return;
  // The copy too, so that a later header write (at close, at exit) keeps
  // the mark until a rebuild reads the file anew.
  SetHeaderRecordCount(c->header, -1);
  IndexHeader h = c->header;
  std::vector<uint8_t> rec(c->nodeSize, 0);
  std::memcpy(rec.data(), h.bytes, kIndexHeaderBytes);
  platform::FileWriteAt(c->file, 0, rec.data(), rec.size());
  c->onDiskKnown = false;
}
}  // namespace

void IndexError(const std::string& text, uint16_t code) {
  if (gUpkeepControl) {
    PoisonHeader(gUpkeepControl);
    gFailedControl = gUpkeepControl;
    gUpkeepControl = nullptr;
  }
  kernel::SignalError(code, text);
  throw IndexAbort{};
}

void CorruptError(IndexControl& c, const std::string& what) {
  IndexError("Index file corrupted. \r\n" + what + ": " + c.name, 222);
}

// ---- text helpers -----------------------------------------------------------

std::string UpperText(const std::string& s) {
  std::string r = s;
  for (char& ch : r)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
  return r;
}

std::string IntText(int64_t v, int width) {
  std::string s = std::to_string(v);
  if (int(s.size()) < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string ComplementKey(const std::string& s) {
  std::string r = s;
  for (char& ch : r) ch = char(uint8_t(ch) ^ 0xFF);
  return r;
}

std::string FullIndexName(const std::string& name) {
  // The extension IND when the name part has none (a trailing dot counts).
  std::string n = name;
  size_t part = n.find_last_of("\\/:");
  if (n.find('.', part == std::string::npos ? 0 : part + 1) == std::string::npos) n += ".IND";
  n = platform::ResolveName(n);
  if (n.empty() || n[0] != '/') n = platform::CurrentDir() + "/" + n;
  return UpperText(n);
}

std::string ParseIndexName(const std::string& given, bool* nocache, bool* soundex,
                           bool* descending) {
  std::string n = UpperText(kernel::TrimRight(given));
  auto take = [&](const std::string& word) {
    size_t p = n.find(word);
    if (p == std::string::npos) return false;
    n.erase(p, word.size());
    return true;
  };
  *nocache = take(" NOCACHE");
  *soundex = take(" SOUNDEX");
  *descending = take(" DESCENDING");
  n = kernel::TrimRight(n);
  size_t b = n.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return n.substr(b);
}

std::string KeyLengthText(int L, const std::string& key, const std::string& name,
                          const std::string& suffix) {
  return "Incorrect key length returned by user defined key maker.\r\nExpected Length= " +
         IntText(L, 3) + "\r\nKey= [" + key + "] " + name + suffix;
}

// ---- table layer through the hook table -------------------------------------

bool TableOpen() {
  return kernel::Core.TableLayerLinked && kernel::Hooks.DbfName && !kernel::Hooks.DbfName().empty();
}
int32_t TabRecNo() { return kernel::Hooks.RecNo(); }
int32_t TabRecCount() { return kernel::Hooks.RecCount(); }
void TabGoRaw(int32_t n) { kernel::Hooks.GoRaw(n); }
std::string TabDbfName() { return kernel::Hooks.DbfName ? kernel::Hooks.DbfName() : ""; }
void TabBusyTick() {
  if (kernel::Hooks.BusyTick) kernel::Hooks.BusyTick();
}

bool TabVisible() { return !kernel::Hooks.RecordVisible || kernel::Hooks.RecordVisible(); }

// ---- nodes --------------------------------------------------------------------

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

// The bytes of record n, through the read buffer.
const uint8_t* RecordBytes(IndexControl& c, int64_t n) {
  if (ptrdiff_t at = FindSlot(c, n); at >= 0) return SlotBytes(c, size_t(at));
  int64_t first = n, count = 1;
  if (c.lastMiss > 0 && std::llabs(n - c.lastMiss) <= kRunNodes) {
    first = std::max<int64_t>(1, n - kRunNodes / 2);
    count = std::min<int64_t>(kRunNodes, c.fileRecords - first);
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
  // A run is met in passing; it keeps the nodes the buffer holds already.
  for (int64_t k = 0; k < int64_t(got) / c.nodeSize; k++) {
    const int64_t node = first + k;
    if (FindSlot(c, node) >= 0) continue;
    Keep(c, size_t(PlaceFor(c, node, true)), node, true, into + k * c.nodeSize);
  }
  std::memcpy(c.spareBytes, into + (n - first) * c.nodeSize, size_t(c.nodeSize));
  return c.spareBytes;
}

void ReadNode(IndexControl& c, int64_t n, IndexNode* out) {
  if (n < 1 || n >= c.fileRecords)
    CorruptError(c, "Node " + std::to_string(n) + " lies outside the file");
  // Checked on the record's bytes, so that *out is left as it was when the
  // node is not sound.
  const uint8_t* raw = RecordBytes(c, n);
  const uint32_t own =
      uint32_t(raw[4]) | uint32_t(raw[5]) << 8 | uint32_t(raw[6]) << 16 | uint32_t(raw[7]) << 24;
  if (int32_t(own) != n || raw[20] != c.keyLength)
    CorruptError(c, "Node " + std::to_string(n) + " has a wrong own number or length byte");
  DecodeNode(raw, c.keyLength, out);
}

void WriteNode(IndexControl& c, const IndexNode& n) {
  if (n.own < 1 || n.own > c.fileRecords)
    CorruptError(c, "Node " + std::to_string(n.own) + " lies outside the file");
  uint8_t buf[kNodeBufferBytes];
  EncodeNode(n, c.keyLength, buf);
  int rc = platform::FileWriteAt(c.file, uint64_t(n.own) * c.nodeSize, buf, c.nodeSize);
  if (rc) {
    DropBlocks(c);
    IndexError("Error writing index file: " + c.name, rc);
  }
  // The buffer takes the node as written where it holds it or may take it.
  if (ptrdiff_t at = FindSlot(c, n.own); at >= 0)
    Keep(c, size_t(at), n.own, c.slotPassing[size_t(at)] && c.passing, buf);
  else if (ptrdiff_t at = PlaceFor(c, n.own, c.passing); at >= 0)
    Keep(c, size_t(at), n.own, c.passing, buf);
  if (n.own == c.fileRecords) c.fileRecords++;
  if (gCommitAfterWrite) {
    int rc = platform::FileCommit(c.file);
    if (rc != 0) IndexError("Unable to flush file  [Index4.FlushFile]", uint16_t(rc));
  }
  c.headerDirty = true;
}

}  // namespace

// While the file carries the in-use mark, its header changes only with the
// first and last record, so most key changes need no header write.
void WriteIndexHeader(IndexControl& c) {
  IndexHeader h = c.header;
  if (c.inUseMark) SetHeaderRecordCount(h, -1);
  if (!(c.onDiskKnown && std::memcmp(c.onDisk.bytes, h.bytes, kIndexHeaderBytes) == 0)) {
    std::vector<uint8_t> rec(c.nodeSize, 0);
    std::memcpy(rec.data(), h.bytes, kIndexHeaderBytes);
    c.onDiskKnown = false;
    int rc = platform::FileWriteAt(c.file, 0, rec.data(), rec.size());
    if (rc) IndexError("Error writing index file: " + c.name, rc);
    c.onDisk = h;
    c.onDiskKnown = true;
  }
  c.headerDirty = false;
}

void MarkIndexInUse(IndexControl& c) {
  c.inUseMark = true;
  bool dirty = c.headerDirty;
  WriteIndexHeader(c);
  c.headerDirty = dirty;
}

void LoadNode(int32_t n, int order) {
  AreaIndexes& ar = AreaOf(Area());
  IndexControl& c = *ar.slots[order];
  if (n == -1) {
    c.current = &ar.emptyNode;
    return;
  }
  if (n == 0)
    IndexError("Invalid Node Number (0) in DBF Area " + std::to_string(Area()) + ", Order " +
                   std::to_string(order) + " " + c.name,
               254);
  if (order == 1 && n >= 1 && n <= kCacheNodes && ar.cache) {
    IndexNode& e = (*ar.cache)[n - 1];
    if (e.own == 0) {
      IndexNode tmp;
      ReadNode(c, n, &tmp);
      e = tmp;
    }
    c.current = &e;
    return;
  }
  ReadNode(c, n, &c.nodeBuffer);  // left as it was when the read fails
  c.current = &c.nodeBuffer;
}

// Writes a node at its own number, keeping the cache and a node buffer
// holding the same node in step.
void StoreNode(int order, const IndexNode& n) {
  AreaIndexes& ar = AreaOf(Area());
  IndexControl& c = *ar.slots[order];
  WriteNode(c, n);
  if (order == 1 && ar.cache && n.own >= 1 && n.own <= kCacheNodes) (*ar.cache)[n.own - 1] = n;
  if (c.nodeBuffer.own == n.own && &c.nodeBuffer != &n) c.nodeBuffer = n;
}

IndexNode Fetch(int order, int32_t n) {
  LoadNode(n, order);
  return *Slot(order)->current;
}

void InitNodeBuffer(int order, int32_t parent) {
  AreaIndexes& ar = AreaOf(Area());
  ar.emptyNode = IndexNode{};
  ar.emptyNode.own = -1;
  ar.emptyNode.parent = parent;
  ar.slots[order]->current = &ar.emptyNode;
}

int KeyCmp(const uint8_t* a, const std::string& b, size_t n) { return std::memcmp(a, b.data(), n); }
int NodeCmp(const IndexNode& a, const IndexNode& b, int L) { return std::memcmp(a.key, b.key, L); }
IndexNode MakeNode(int32_t rec, int32_t own, int L, const std::string& key) {
  IndexNode n;
  n.recNo = rec;
  n.own = own;
  n.keyLen = uint8_t(L);
  std::memcpy(n.key, key.data(), std::min<size_t>(key.size(), L));
  return n;
}

// Position of an order, to come back to.
IndexNode SavePos(int order) { return *Slot(order)->current; }
void RestorePos(int order, const IndexNode& p) {
  IndexControl& c = *Slot(order);
  if (p.own == -1) {
    AreaOf(Area()).emptyNode = p;
    c.current = &AreaOf(Area()).emptyNode;
  } else if (p.own >= 1) {
    LoadNode(p.own, order);
  } else {
    c.nodeBuffer = p;
    c.current = &c.nodeBuffer;
  }
}

// ---- keys -------------------------------------------------------------------

std::string TransformKey(const std::string& raw, bool soundex, bool descending) {
  if (soundex) return SoundexKey(raw);
  if (descending) return ComplementKey(raw);
  return raw;
}

std::string MakeKey(int order, const std::string& suffix, bool forName) {
  IndexControl& c = *Slot(order);
  std::string raw = c.keyMaker ? c.keyMaker() : std::string();
  std::string key = TransformKey(raw, c.soundex, c.descending);
  if (key.size() != c.keyLength) IndexError(KeyLengthText(c.keyLength, key, c.name, suffix), 216);
  return key;
}

void SaveKeysBody() {
  AreaIndexes& ar = AreaOf(Area());
  for (int o = 1; o <= kOrders; o++)
    if (ar.slots[o]) ar.slots[o]->savedKey = MakeKey(o, " [REPLACE/APPEND]");
}

}  // namespace ind
}  // namespace db
