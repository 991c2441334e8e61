// The index layer: error path, node I/O and the node cache, keys and
// searching, navigation, key upkeep, opening, ordering, closing, and the
// layer's initialisation and exit. The build is in ind_build.cpp.
//
// Every node read is checked (number inside the file, own number, length
// byte) and every walk over the tree is bounded by the node count, so a
// damaged file gives error 222 and never a hang or a stray write.
#include "db/index.h"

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

namespace {

std::array<AreaIndexes, kAreas + 2> gAreas;
int gWorkingOrder = 1;
bool gExact = false;
bool gEdgeSearch = false;
bool gKeepTablePosition = false;
const int kSoundexLength = 4;
bool gNodeCacheOff = false;
bool gCommitAfterWrite = false;
int gExitToken = -1;
// The order whose keys are being changed: an error while it is set leaves
// the file marked (record count -1) so that it is never trusted again.
IndexControl* gUpkeepControl = nullptr;
IndexControl* gFailedControl = nullptr;  // the order marked by the last error

const char* const kSoundexCodes = "01230120022455012623010202";

// Counts the steps of a walk over the tree of one order.
struct WalkBound {
  IndexControl& c;
  int64_t left;
  explicit WalkBound(IndexControl& ctl) : c(ctl), left(ctl.fileRecords + 2) {}
  void Step() {
    if (--left < 0) CorruptError(c, "a walk over the tree does not end (link cycle)");
  }
};

IndexControl* Slot(int order) { return AreaOf(Area()).slots[order]; }

int SlotOf(AreaIndexes& ar, IndexControl* c) {
  for (int o = 1; o <= kOrders; o++)
    if (ar.slots[o] == c) return o;
  return 0;
}

}  // namespace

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
  if (platform::FileSeek(c->file, 0) == 0) platform::FileWrite(c->file, rec.data(), rec.size());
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

namespace {
// Runs the body of a public operation or hook entry: the layer's errors end
// the body, the call returns normally with ErrorCode set.
template <class F>
void Boundary(F&& f) {
  try {
    f();
  } catch (IndexAbort&) {
    gWorkingOrder = 1;
    gEdgeSearch = gKeepTablePosition = false;
  }
}
template <class R, class F>
R BoundaryR(R fallback, F&& f) {
  R r = fallback;
  Boundary([&] { r = f(); });
  return r;
}
}  // namespace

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

namespace {
bool TabVisible() { return !kernel::Hooks.RecordVisible || kernel::Hooks.RecordVisible(); }

// ---- nodes --------------------------------------------------------------------

constexpr int kBlockBytes = 16384;

void DropBlocks(IndexControl& c) {
  for (auto& b : c.blocks) b.first = -1;
}

// The bytes of record n, through the read buffer.
const uint8_t* RecordBytes(IndexControl& c, int64_t n) {
  const int64_t per = std::max<int64_t>(1, kBlockBytes / c.nodeSize);
  const int64_t first = n / per * per;
  IndexControl::Block* use = &c.blocks[0];
  for (auto& b : c.blocks) {
    if (b.first == first && n < b.first + b.records) {
      b.used = ++c.blockClock;
      return b.bytes.data() + (n - first) * c.nodeSize;
    }
    if (b.used < use->used) use = &b;
  }
  use->first = -1;
  use->bytes.resize(size_t(per) * c.nodeSize);
  size_t got = 0;
  int rc = platform::FileSeek(c.file, uint64_t(first) * c.nodeSize);
  if (!rc) rc = platform::FileRead(c.file, use->bytes.data(), use->bytes.size(), &got);
  if (rc || int64_t(got) < (n - first + 1) * c.nodeSize)
    IndexError("Error reading index file: " + c.name, rc ? rc : 100);
  use->first = first;
  use->records = int64_t(got) / c.nodeSize;
  use->used = ++c.blockClock;
  return use->bytes.data() + (n - first) * c.nodeSize;
}

void ReadNode(IndexControl& c, int64_t n, IndexNode* out) {
  if (n < 1 || n >= c.fileRecords)
    CorruptError(c, "Node " + std::to_string(n) + " lies outside the file");
  IndexNode node;
  DecodeNode(RecordBytes(c, n), c.keyLength, &node);
  if (node.own != n || node.keyLen != c.keyLength)
    CorruptError(c, "Node " + std::to_string(n) + " has a wrong own number or length byte");
  *out = node;
}

void WriteNode(IndexControl& c, const IndexNode& n) {
  if (n.own < 1 || n.own > c.fileRecords)
    CorruptError(c, "Node " + std::to_string(n.own) + " lies outside the file");
  uint8_t buf[kNodeBufferBytes];
  EncodeNode(n, c.keyLength, buf);
  int rc = platform::FileSeek(c.file, uint64_t(n.own) * c.nodeSize);
  if (rc) IndexError("Error reading index file: " + c.name, rc);
  rc = platform::FileWrite(c.file, buf, c.nodeSize);
  if (rc) {
    DropBlocks(c);
    IndexError("Error writing index file: " + c.name, rc);
  }
  for (auto& b : c.blocks)
    if (b.first >= 0 && n.own >= b.first && n.own < b.first + b.records)
      std::memcpy(b.bytes.data() + (n.own - b.first) * c.nodeSize, buf, c.nodeSize);
    else if (b.first >= 0 && n.own == b.first + b.records)
      b.first = -1;  // the block grows: read it again
  if (n.own == c.fileRecords) c.fileRecords++;
  if (gCommitAfterWrite) {
    int rc = platform::FileCommit(c.file);
    if (rc != 0) IndexError("Unable to flush file  [Index4.FlushFile]", uint16_t(rc));
  }
  c.headerDirty = true;
}

void WriteIndexHeader(IndexControl& c) {
  std::vector<uint8_t> rec(c.nodeSize, 0);
  std::memcpy(rec.data(), c.header.bytes, kIndexHeaderBytes);
  int rc = platform::FileSeek(c.file, 0);
  if (!rc) rc = platform::FileWrite(c.file, rec.data(), rec.size());
  if (rc) IndexError("Error writing index file: " + c.name, rc);
  c.headerDirty = false;
}

// LoadNode: makes node n the current node of an order of the current area.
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
  IndexNode tmp;
  ReadNode(c, n, &tmp);
  c.nodeBuffer = tmp;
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

}  // namespace

// ---- keys -------------------------------------------------------------------

std::string TransformKey(const std::string& raw, bool soundex, bool descending) {
  if (soundex) return SoundexKey(raw);
  if (descending) return ComplementKey(raw);
  return raw;
}

namespace {

std::string MakeKey(int order, const std::string& suffix, bool forName = true) {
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

// ---- search and navigation --------------------------------------------------

int32_t SkipNext();
int32_t SkipPrev();
int32_t FindLastRec();
void FindFailedGoEof();

struct SearchResult {
  bool leafIsFirst = false, leafIsLast = false;
};

// Descends from node 1 to the leaf under which the key belongs.
SearchResult SearchKey(const std::string& key, int order) {
  IndexControl& c = *Slot(order);
  WalkBound bound(c);
  LoadNode(1, order);
  for (;;) {
    bound.Step();
    const IndexNode& n = *c.current;
    int32_t next = KeyCmp(n.key, key, c.keyLength) > 0 ? n.left : n.right;
    if (next == 0) break;
    LoadNode(next, order);
  }
  SearchResult r;
  r.leafIsFirst = c.current->recNo == HeaderFirst(c.header);
  r.leafIsLast = c.current->recNo == HeaderLast(c.header);
  return r;
}

// FindKey on the working order. raw: the key is already transformed.
void FindKey(const std::string& s, bool raw = false) {
  kernel::Core.ErrorCode = 0;
  if (!TableOpen()) IndexError("[FIND]", 215);
  const int w = gWorkingOrder;
  IndexControl* cp = Slot(w);
  if (!cp)
    IndexError("Index not open. while searching for \"" + s + "\" in " + TabDbfName() + " [FIND]",
               221);
  IndexControl& c = *cp;
  Found = false;
  if (s.empty() || TabRecCount() == 0) return;
  IndexNode a = SavePos(w), b = a;
  LoadNode(1, w);
  if (c.current->recNo > 0) b = *c.current;
  std::string probe = s;
  if (!raw && c.soundex) probe = SoundexKey(probe);
  if (!raw && c.descending) probe = ComplementKey(probe);
  if (probe.size() > c.keyLength) probe.resize(c.keyLength);
  if (gExact) probe.resize(c.keyLength, ' ');
  const size_t plen = probe.size();
  WalkBound bound(c);
  bool found = false;
  for (;;) {
    bound.Step();
    const IndexNode& n = *c.current;
    int cmp = KeyCmp(n.key, probe, plen);  // node vs probe
    if (cmp == 0) {
      found = true;
      break;
    }
    int32_t next = cmp < 0 ? n.right : n.left;
    if (next == 0) break;
    LoadNode(next, w);
    if (gEdgeSearch && c.current->recNo > 0) b = *c.current;
  }
  if (!found) {
    Found = false;
    RestorePos(w, gEdgeSearch ? b : a);
  } else {
    Found = true;
    WalkBound back(c);
    for (;;) {
      back.Step();
      int32_t before = c.current->own;
      SkipPrev();
      if (c.current->own == before) break;
      if (KeyCmp(c.current->key, probe, plen) != 0) {
        SkipNext();
        break;
      }
    }
    if (w == 1 && !gKeepTablePosition) {
      TabGoRaw(c.current->recNo);
      WalkBound vis(c);
      while (!TabVisible()) {
        vis.Step();
        int32_t before = c.current->own;
        SkipNext();
        if (c.current->own != before && KeyCmp(c.current->key, probe, plen) == 0) {
          TabGoRaw(c.current->recNo);
        } else {
          Found = false;
          break;
        }
      }
      if (Found) c.bof = c.eof = false;
      SaveKeysBody();
    }
  }
  if (!Found && !gKeepTablePosition) FindFailedGoEof();
}

void FindFailedGoEof() {
  TabGoRaw(TabRecCount() + 1);
  int keep = gWorkingOrder;
  gWorkingOrder = 1;
  FindLastRec();
  gWorkingOrder = keep;
  IndexControl& c = *Slot(1);
  c.eof = true;
  InitNodeBuffer(1, c.current->recNo > 0 ? c.current->own : 0);
}

int32_t EdgeRec(bool last) {
  const int w = gWorkingOrder;
  IndexControl* cp = Slot(w);
  if (!cp)
    IndexError(
        last ? "Index not open. [GoBottom/FindLastRec]" : "Index not open. [GoTop/FindFirstRec]",
        221);
  IndexControl& c = *cp;
  char fill = (last != c.descending) ? char(0xFF) : char(0);
  gEdgeSearch = gKeepTablePosition = true;
  try {
    FindKey(std::string(c.keyLength, fill));
  } catch (...) {
    gEdgeSearch = gKeepTablePosition = false;
    throw;
  }
  gEdgeSearch = gKeepTablePosition = false;
  c.bof = HeaderFirst(c.header) == 0;
  c.eof = HeaderLast(c.header) == 0;
  return c.current->recNo;
}
int32_t FindFirstRec() { return EdgeRec(false); }
int32_t FindLastRec() { return EdgeRec(true); }

int32_t SkipNext() {
  IndexControl& c = *Slot(gWorkingOrder);
  const int w = gWorkingOrder;
  int32_t result = c.current->recNo;
  if (TabRecCount() == 0) {
    c.eof = c.bof = true;
    return result;
  }
  if (c.current->own == -1) {  // past the last key: stays there
    c.eof = true;
    c.bof = false;
    return TabRecNo();
  }
  c.eof = c.current->recNo == HeaderLast(c.header);
  c.bof = false;
  if (c.eof) return result;
  WalkBound bound(c);
  if (c.current->right) {
    LoadNode(c.current->right, w);
    while (c.current->left) {
      bound.Step();
      LoadNode(c.current->left, w);
    }
    return c.current->recNo;
  }
  if (c.current->parent) {
    IndexNode t = *c.current;
    LoadNode(t.parent, w);
    while (c.current->parent && NodeCmp(t, *c.current, c.keyLength) >= 0) {
      bound.Step();
      LoadNode(c.current->parent, w);
    }
    if (NodeCmp(t, *c.current, c.keyLength) < 0) return c.current->recNo;
    LoadNode(t.own, w);
    return t.recNo;
  }
  return result;
}

int32_t SkipPrev() {
  IndexControl& c = *Slot(gWorkingOrder);
  const int w = gWorkingOrder;
  int32_t result = c.current->recNo;
  if (TabRecCount() == 0) {
    c.eof = c.bof = true;
    return result;
  }
  c.bof = c.current->recNo == HeaderFirst(c.header) && c.current->own != -1;
  c.eof = false;
  if (c.bof) return result;
  if (c.current->own == -1) {
    if (c.current->parent > 0) {
      LoadNode(c.current->parent, w);
      return c.current->recNo;
    }
    c.bof = true;
    return TabRecNo();
  }
  WalkBound bound(c);
  if (c.current->left) {
    LoadNode(c.current->left, w);
    while (c.current->right) {
      bound.Step();
      LoadNode(c.current->right, w);
    }
    return c.current->recNo;
  }
  if (c.current->parent) {
    IndexNode t = *c.current;
    LoadNode(t.parent, w);
    while (c.current->parent && NodeCmp(t, *c.current, c.keyLength) < 0) {
      bound.Step();
      LoadNode(c.current->parent, w);
    }
    if (NodeCmp(t, *c.current, c.keyLength) >= 0) return c.current->recNo;
    LoadNode(t.own, w);
    return t.recNo;
  }
  return result;
}

std::string TrimmedKey(const std::string& k) { return kernel::TrimRight(k); }

// Positions the controlling index on the table's current record.
void IndexGo() {
  IndexControl* cp = Slot(1);
  if (!cp) return;
  IndexControl& c = *cp;
  gWorkingOrder = 1;
  int32_t rn = TabRecNo(), count = TabRecCount();
  if (rn > count) {
    FindLastRec();
    c.eof = true;
    InitNodeBuffer(1, c.current->recNo > 0 ? c.current->own : 0);
    return;
  }
  if (rn <= 0) {
    c.bof = c.eof = true;
    InitNodeBuffer(1, 0);
    return;
  }
  std::string key = MakeKey(1, " [GO]");
  gKeepTablePosition = true;
  try {
    FindKey(key, true);
  } catch (...) {
    gKeepTablePosition = false;
    throw;
  }
  gKeepTablePosition = false;
  if (!Found)
    IndexError("Key: \"" + TrimmedKey(key) + "\" not in index: " + c.name + ". [GO]", 212);
  WalkBound bound(c);
  while (KeyCmp(c.current->key, key, c.keyLength) == 0 && c.current->recNo != rn) {
    bound.Step();
    int32_t before = c.current->own;
    SkipNext();
    if (c.current->own == before) break;
  }
  if (c.current->recNo != rn || KeyCmp(c.current->key, key, c.keyLength) != 0)
    IndexError("Record with key: \"" + TrimmedKey(key) + "\" not in index: " + c.name + ". [GO]",
               212);
  c.bof = c.eof = false;
}

// ---- key upkeep ---------------------------------------------------------------

// Creates the new node under the current leaf; returns whether it went left.
bool InsertNode(const std::string& key, int order) {
  AreaIndexes& ar = AreaOf(Area());
  IndexControl& c = *ar.slots[order];
  int32_t num;
  if (c.freeNode >= 1 && c.freeNode < c.fileRecords) {
    num = c.freeNode;
  } else {
    num = int32_t(c.fileRecords);
  }
  c.freeNode = 0;
  IndexNode leaf = *c.current;
  bool left = KeyCmp(leaf.key, key, c.keyLength) > 0;
  if (left)
    leaf.left = num;
  else
    leaf.right = num;
  IndexNode n = MakeNode(TabRecNo(), num, c.keyLength, key);
  n.parent = leaf.own;
  // The new node first, then the link to it: the leaf never names a node
  // that does not hold the new key yet.
  StoreNode(order, n);
  StoreNode(order, leaf);
  if (order == 1 && ar.cache && num <= kCacheNodes) {
    c.current = &(*ar.cache)[num - 1];
  } else {
    c.nodeBuffer = n;
    c.current = &c.nodeBuffer;
  }
  return left;
}

void AddKey(const std::string& key, int order) {
  IndexControl& c = *Slot(order);
  if (TabRecCount() == 1) {
    c.bof = c.eof = false;
    SetHeaderFirst(c.header, 1);
    SetHeaderLast(c.header, 1);
    SetHeaderRecordCount(c.header, 1);
    c.headerDirty = true;
    IndexNode n = MakeNode(1, 1, c.keyLength, key);
    StoreNode(order, n);
    LoadNode(1, order);
    return;
  }
  SearchResult s = SearchKey(key, order);
  bool left = InsertNode(key, order);
  c.headerDirty = true;
  if (s.leafIsLast && !left) SetHeaderLast(c.header, TabRecNo());
  if (s.leafIsFirst && left) SetHeaderFirst(c.header, TabRecNo());
  c.eof = false;
}

[[noreturn]] void DeleteError(IndexControl& c, int mark) {
  IndexError("Error deleting node:  L:" + std::to_string(mark) + " " + c.name, 254);
}

// Unlinks the order's current node.
void DeleteNode(int order) {
  IndexControl& c = *Slot(order);
  const int L = c.keyLength;
  IndexNode d = *c.current;
  if (d.own < 1) CorruptError(c, "No node to delete");
  if (d.recNo == HeaderFirst(c.header)) {
    SkipNext();
    SetHeaderFirst(c.header, c.current->recNo);
    c.headerDirty = true;
  } else if (d.recNo == HeaderLast(c.header)) {
    SkipPrev();
    SetHeaderLast(c.header, c.current->recNo);
    c.headerDirty = true;
  }
  c.nodeBuffer = d;
  c.current = &c.nodeBuffer;
  auto relink = [&](IndexNode& p, int32_t from, int32_t to, int mark) {
    if (p.right == from)
      p.right = to;
    else if (p.left == from)
      p.left = to;
    else
      DeleteError(c, mark);
  };
  if (d.own == 1 && (d.left == 0 || d.right == 0)) {
    if (d.left == 0 && d.right == 0) CorruptError(c, "Root without children in a tree of two keys");
    bool qRight = d.right != 0;
    IndexNode q = Fetch(order, qRight ? d.right : d.left);
    if (q.parent != 1) CorruptError(c, "Node " + std::to_string(q.own) + " has a wrong parent");
    int32_t xn = q.left, yn = q.right;
    IndexNode nd = d;
    nd.own = q.own;
    nd.parent = 1;
    IndexNode nq = q;
    nq.own = 1;
    nq.parent = 0;
    if (qRight) {
      nd.left = 0;
      nd.right = xn;
      nq.left = nd.own;
      nq.right = yn;
    } else {
      nd.left = yn;
      nd.right = 0;
      nq.left = xn;
      nq.right = nd.own;
    }
    IndexNode x, y;
    if (xn) x = Fetch(order, xn);
    if (yn) y = Fetch(order, yn);
    StoreNode(order, nd);
    StoreNode(order, nq);
    if (xn) {
      x.parent = qRight ? nd.own : 1;
      StoreNode(order, x);
    }
    if (yn) {
      y.parent = qRight ? 1 : nd.own;
      StoreNode(order, y);
    }
    d = Fetch(order, nd.own);
  }
  if (d.parent == 0 && (d.left == 0 || d.right == 0))
    CorruptError(c, "Node " + std::to_string(d.own) + " has no parent");
  if (d.left == 0 && d.right == 0) {
    IndexNode p = Fetch(order, d.parent);
    relink(p, d.own, 0, 1644);
    if (c.freeNode) DeleteError(c, 1651);
    StoreNode(order, p);
    c.freeNode = d.own;
  } else if (d.left == 0 || d.right == 0) {
    if (c.freeNode) DeleteError(c, 1692);
    IndexNode q = Fetch(order, d.left ? d.left : d.right);
    IndexNode p = Fetch(order, d.parent);
    relink(p, d.own, q.own, 1686);
    q.parent = d.parent;
    StoreNode(order, q);
    StoreNode(order, p);
    c.freeNode = d.own;
  } else {
    if (c.freeNode) DeleteError(c, 1760);
    LoadNode(d.own, order);
    int32_t before = c.current->own;
    SkipNext();
    if (c.current->own == before) DeleteError(c, 1708);
    IndexNode s = *c.current;
    if (s.left) DeleteError(c, 1715);
    IndexNode p = Fetch(order, s.parent);
    relink(p, s.own, s.right, 1738);
    StoreNode(order, p);
    if (s.right) {
      IndexNode r = Fetch(order, s.right);
      r.parent = s.parent;
      StoreNode(order, r);
    }
    IndexNode nd = Fetch(order, d.own);
    nd.recNo = s.recNo;
    std::memcpy(nd.key, s.key, L);
    StoreNode(order, nd);
    c.freeNode = s.own;
  }
}

void AddKeysBody() {
  AreaIndexes& ar = AreaOf(Area());
  for (int o = 1; o <= kOrders; o++) {
    IndexControl* c = ar.slots[o];
    if (!c) continue;
    gUpkeepControl = c;
    std::string key = MakeKey(o, "");
    SetHeaderRecordCount(c->header, HeaderRecordCount(c->header) + 1);
    c->headerDirty = true;
    gWorkingOrder = o;
    AddKey(key, o);
    gWorkingOrder = 1;
    WriteIndexHeader(*c);  // nodes first, header last
    gUpkeepControl = nullptr;
  }
}

void UpdateKeysBody() {
  AreaIndexes& ar = AreaOf(Area());
  for (int o = 1; o <= kOrders; o++) {
    IndexControl* cp = ar.slots[o];
    if (!cp) continue;
    IndexControl& c = *cp;
    gUpkeepControl = cp;
    std::string key = MakeKey(o, " [REPLACE]");
    if (key == c.savedKey) {
      gUpkeepControl = nullptr;
      continue;
    }
    if (TabRecCount() == 1) {
      StoreNode(o, MakeNode(1, 1, c.keyLength, key));
      LoadNode(1, o);
      c.savedKey = key;
      WriteIndexHeader(c);
      gUpkeepControl = nullptr;
      continue;
    }
    gWorkingOrder = o;
    gKeepTablePosition = true;
    FindKey(c.savedKey, true);
    std::string missing = "Stored Key " + c.savedKey + " not found. " + c.name + " [REPLACE]";
    if (!Found) IndexError(missing, 254);
    WalkBound bound(c);
    int32_t rn = TabRecNo();
    while (c.current->recNo != rn) {
      bound.Step();
      int32_t before = c.current->own;
      SkipNext();
      if (c.current->own == before || KeyCmp(c.current->key, c.savedKey, c.keyLength) != 0)
        IndexError(missing, 254);
    }
    DeleteNode(o);
    WriteIndexHeader(c);
    AddKey(key, o);
    WriteIndexHeader(c);
    gWorkingOrder = 1;
    gKeepTablePosition = false;
    gUpkeepControl = nullptr;
  }
}

void ReopenFile(IndexControl& c);

// After a failed key update: rebuilds that order from the table so that the
// index is in step again; the first error stays reported. When the rebuild
// fails too the order is closed (its file stays marked as untrusted).
void RebuildAfterFailure(int area, IndexControl* c) {
  AreaIndexes& ar = AreaOf(area);
  int slot = SlotOf(ar, c);
  if (!slot) return;
  uint16_t code = kernel::Core.ErrorCode;
  std::string msg = kernel::Core.ErrorMsg;
  bool halt = kernel::Core.HaltOnError;
  kernel::Core.HaltOnError = false;
  try {
    platform::FileClose(c->file);
    c->file = platform::kNoFile;
    BuildIndexFile(c->keyMaker, c->name, c->soundex, c->descending);
    ReopenFile(*c);
    if (slot == 1 && ar.cache) ar.cache->fill(IndexNode{});
    LoadNode(1, slot);
    if (slot == 1) IndexGo();
  } catch (IndexAbort&) {
    for (int o = 1; o <= kOrders; o++)
      if (ar.opened[o].get() == c) {
        c->headerDirty = false;
        try {
          CloseIndex(area, o);
        } catch (IndexAbort&) {
        }
      }
  }
  gWorkingOrder = 1;
  gKeepTablePosition = gEdgeSearch = false;
  kernel::Core.HaltOnError = halt;
  kernel::Core.ErrorCode = code;
  kernel::Core.ErrorMsg = msg;
}

// ---- opening and closing ------------------------------------------------------

void ReadHeaderAndSize(IndexControl& c) {
  size_t got = 0;
  uint8_t buf[kIndexHeaderBytes];
  int rc = platform::FileSeek(c.file, 0);
  if (!rc) rc = platform::FileRead(c.file, buf, kIndexHeaderBytes, &got);
  if (rc || got != size_t(kIndexHeaderBytes))
    IndexError("Error reading index file: " + c.name, rc ? rc : 100);
  std::memcpy(c.header.bytes, buf, kIndexHeaderBytes);
  if (HeaderSignature(c.header) != kIndexSignature)
    IndexError("Index file version mismatch: " + c.name, 223);
  int L = HeaderKeyLength(c.header);
  if (L < 1 || L > kMaxIndexKeyLength)
    CorruptError(c, "Key length " + std::to_string(L) + " is outside 1 to 100");
  c.keyLength = uint8_t(L);
  c.nodeSize = L + 21;
  uint64_t size = 0;
  rc = platform::FileSize(c.file, &size);
  if (rc) IndexError("Error reading index file: " + c.name, rc);
  if (size < uint64_t(2 * c.nodeSize)) CorruptError(c, "File shorter than its header and node 1");
  c.fileRecords = int64_t(size / c.nodeSize);
}

void ReopenFile(IndexControl& c) {
  int rc = platform::FileOpen(c.name, platform::OpenMode::ReadWrite, &c.file);
  if (rc) {
    c.file = platform::kNoFile;
    IndexError("Error opening index file: " + c.name, rc);
  }
  DropBlocks(c);
  ReadHeaderAndSize(c);
  c.freeNode = 0;
  c.headerDirty = false;
  c.bof = HeaderFirst(c.header) == 0;
  c.eof = HeaderLast(c.header) == 0;
  c.current = &c.nodeBuffer;
}

void ReleaseOrder(int area, int order) {
  AreaIndexes& ar = AreaOf(area);
  IndexControl* c = ar.opened[order].get();
  if (!c) return;
  if (ar.slots[1] == c) {
    if (ar.cache) {
      ar.cache.reset();
      platform::Release(kCacheBytes);
    }
    ar.emptyNode = IndexNode{};
  }
  if (c->file != platform::kNoFile) platform::FileClose(c->file);
  c->file = platform::kNoFile;
  for (int o = 1; o <= kOrders; o++)
    if (ar.slots[o] == c) ar.slots[o] = nullptr;
  ar.opened[order].reset();
}

void CheckIndexAlreadyOpen(const std::string& name, int area, int order) {
  for (int a = 1; a <= kAreas; a++)
    for (int o = 1; o <= kOrders; o++) {
      IndexControl* c = gAreas[a].opened[o].get();
      if (c && c->name == name && !(a == area && o == order)) {
        int keep = kernel::Hooks.CurrentArea;
        kernel::Hooks.CurrentArea = uint8_t(a);
        std::string other = TabDbfName();
        kernel::Hooks.CurrentArea = uint8_t(keep);
        IndexError("Index file already open: " + name + " for " + other +
                       "\n\rAttempting to set index of same name for " + TabDbfName() +
                       ". [Index_On]",
                   220);
      }
    }
}

void OpenIndexFile(const KeyMaker& km, const std::string& name, int order, bool cacheWanted,
                   bool soundex, bool descending) {
  const int area = Area();
  AreaIndexes& ar = AreaOf(area);
  CheckIndexAlreadyOpen(name, area, order);
  {
    platform::FileHandle f;
    int rc = platform::FileOpen(name, platform::OpenMode::ReadWrite, &f);
    if (rc) IndexError("Unable to open index: " + name, rc);
    rc = platform::FileClose(f);
    if (rc) IndexError("Error closing index file: " + name, rc);
  }
  if (platform::MaxAvail() <= kControlBytes ||
      (order == 1 && platform::MaxAvail() <= kControlBytes + kNodeBufferBytes))
    IndexError("Insufficient memory to open index: " + name, 217);
  if (order == 1 && ar.cache) IndexError("Internal error: Cache already allocated  (L1275).", 254);
  auto owned = std::make_unique<IndexControl>();
  IndexControl* c = owned.get();
  ar.opened[order] = std::move(owned);
  ar.slots[order] = c;
  try {
    if (order == 1) {
      ar.emptyNode = IndexNode{};
      ar.emptyNode.own = -1;
      if (cacheWanted && !gNodeCacheOff && platform::MaxAvail() > kCacheBytes &&
          platform::Allocate(kCacheBytes))
        ar.cache = std::make_unique<std::array<IndexNode, kCacheNodes>>();
    }
    c->name = name;
    c->soundex = soundex;
    c->descending = descending;
    c->keyMaker = km;
    ReopenFile(*c);
    int prevWorking = gWorkingOrder;
    gWorkingOrder = order;
    if (HeaderRecordCount(c->header) != TabRecCount())
      IndexError("Index file corrupted. \r\nRecord count mismatch between " + name + " and " +
                     TabDbfName(),
                 222);
    std::string key = MakeKey(order, "");
    (void)key;
    if (TabRecCount() == 0) {
      LoadNode(1, order);
    } else {
      int32_t rec = FindFirstRec();
      if (order == 1) {
        TabGoRaw(rec);
        WalkBound bound(*c);
        while (!TabVisible() && !c->eof) {
          bound.Step();
          rec = SkipNext();
          if (c->eof) {
            TabGoRaw(TabRecCount() + 1);
            InitNodeBuffer(1, c->current->own);
            break;
          }
          TabGoRaw(rec);
        }
      }
    }
    c->savedKey = MakeKey(order, " [Set_Index_To]");
    gWorkingOrder = prevWorking;
  } catch (IndexAbort&) {
    ReleaseOrder(area, order);
    throw;
  }
}

void SetIndexToBody(const KeyMaker& km, const std::string& given, int order) {
  kernel::Core.ErrorCode = 0;
  if (order < 1 || order > kOrders)
    IndexError("Index Order parameter out of range [Set_Index_To(<>," + given + "," +
                   std::to_string(order) + ")]",
               220);
  // Opening works on the arrangement as opened (the cache belongs to order 1).
  AreaIndexes& ar = AreaOf(Area());
  if (ar.controllingOrder != 1) {
    for (int o = 1; o <= kOrders; o++) {
      IndexControl* c = ar.slots[o];
      if (c && c->current != &c->nodeBuffer) {
        c->nodeBuffer = *c->current;
        c->current = &c->nodeBuffer;
      }
      ar.slots[o] = ar.opened[o].get();
    }
    if (ar.cache) ar.cache->fill(IndexNode{});
    ar.controllingOrder = 1;
  }
  CloseIndex(Area(), order);
  bool nocache, soundex, descending;
  std::string name = ParseIndexName(given, &nocache, &soundex, &descending);
  if (name.empty()) return;
  std::string where = "(<>," + name + "," + std::to_string(order) + ")]";
  if (!km) IndexError("Attempt to open index with NIL KeyMaker. [SET_INDEX_TO" + where, 220);
  if (!TableOpen())
    IndexError(
        "Attempt to open " + name + " index file with no DBF file open. [SET_INDEX_TO" + where,
        215);
  gWorkingOrder = order;
  if (order == 1) AreaOf(Area()).controllingOrder = 1;
  try {
    OpenIndexFile(km, FullIndexName(name), order, !nocache, soundex, descending);
  } catch (IndexAbort&) {
    gWorkingOrder = 1;
    throw;
  }
  gWorkingOrder = 1;
  SaveKeysBody();
}

bool AnyOpen(AreaIndexes& ar) {
  for (int o = 1; o <= kOrders; o++)
    if (ar.opened[o]) return true;
  return false;
}

int CurrentOrderBody() {
  if (!TableOpen()) IndexError("No database open in current work area [CurrentOrder]", 215);
  AreaIndexes& ar = AreaOf(Area());
  return AnyOpen(ar) ? ar.controllingOrder : 0;
}

void SetOrderToBody(int n) {
  kernel::Core.ErrorCode = 0;
  std::string tail = " [SET_ORDER_TO(" + std::to_string(n) + ")]";
  if (!TableOpen()) IndexError("No database open in current work area" + tail, 215);
  AreaIndexes& ar = AreaOf(Area());
  if (!ar.slots[1]) IndexError("No primary index active. (DBF=" + TabDbfName() + ")" + tail, 221);
  if (CurrentOrderBody() == n) return;
  if (n < 1 || n > kOrders)
    IndexError("Invalid Index Order Specified: SET_ORDER_TO. (DBF=" + TabDbfName() + ")" + tail,
               220);
  if (!ar.opened[n]) IndexError("Index not open.. (DBF=" + TabDbfName() + ")" + tail, 221);
  bool wasEof = ar.slots[1]->eof;
  for (int o = 1; o <= kOrders; o++) ar.slots[o] = ar.opened[o].get();
  std::swap(ar.slots[1], ar.slots[n]);
  for (int o = 1; o <= kOrders; o++) {
    IndexControl* c = ar.slots[o];
    if (c && c->current != &c->nodeBuffer) {
      c->nodeBuffer = *c->current;
      c->current = &c->nodeBuffer;
    }
  }
  if (ar.cache) ar.cache->fill(IndexNode{});
  ar.controllingOrder = n;
  gWorkingOrder = 1;
  if (TabRecCount() == 0) {
    SaveKeysBody();
  } else if (wasEof) {
    TabGoRaw(TabRecCount() + 1);
    FindLastRec();
    ar.slots[1]->eof = true;
    InitNodeBuffer(1, ar.slots[1]->current->recNo > 0 ? ar.slots[1]->current->own : 0);
    SaveKeysBody();
  } else {
    IndexGo();
    SaveKeysBody();
  }
  ar.controllingOrder = n;
}

}  // namespace

void CloseIndex(int area, int order) {
  AreaIndexes& ar = AreaOf(area);
  IndexControl* c = ar.opened[order].get();
  if (!c) return;
  std::string name = c->name;
  int rc = 0;
  if (c->headerDirty && c->file != platform::kNoFile) {
    std::vector<uint8_t> rec(c->nodeSize, 0);
    std::memcpy(rec.data(), c->header.bytes, kIndexHeaderBytes);
    rc = platform::FileSeek(c->file, 0);
    if (!rc) rc = platform::FileWrite(c->file, rec.data(), rec.size());
  }
  int rcClose = 0;
  if (c->file != platform::kNoFile) rcClose = platform::FileClose(c->file);
  c->file = platform::kNoFile;
  ReleaseOrder(area, order);
  if (rc) IndexError("Error writing index file: " + name, rc);
  if (rcClose) IndexError("Error closing index file: " + name, rcClose);
}

bool IsOpenAnywhere(const std::string& fullName) {
  for (int a = 1; a <= kAreas; a++)
    for (int o = 1; o <= kOrders; o++)
      if (gAreas[a].opened[o] && gAreas[a].opened[o]->name == fullName) return true;
  return false;
}

// Closes the orders of an area; returns the first error's code (0 none),
// leaving it in ErrorCode and ErrorMsg.
uint16_t CloseIndexesOf(int area) {
  bool halt = kernel::Core.HaltOnError;
  kernel::Core.HaltOnError = false;
  uint16_t first = 0;
  std::string firstMsg;
  for (int o = 1; o <= kOrders; o++) {
    kernel::Core.ErrorCode = 0;
    try {
      CloseIndex(area, o);
    } catch (IndexAbort&) {
      if (!first) {
        first = kernel::Core.ErrorCode;
        firstMsg = kernel::Core.ErrorMsg;
      }
    }
  }
  kernel::Core.HaltOnError = halt;
  AreaOf(area).controllingOrder = 1;
  if (first) {
    kernel::Core.ErrorCode = first;
    kernel::Core.ErrorMsg = firstMsg;
  }
  return first;
}

}  // namespace ind

// ---- public operations and hook entries ---------------------------------------

using namespace ind;

namespace {

// Runs AddKeys or UpdateKeys: an order whose update failed is rebuilt
// before the entry returns, and the first error stays reported.
void RunUpkeep(void (*body)()) {
  gUpkeepControl = gFailedControl = nullptr;
  int area = Area();
  try {
    body();
  } catch (IndexAbort&) {
    gWorkingOrder = 1;
    gEdgeSearch = gKeepTablePosition = false;
    gUpkeepControl = nullptr;
    if (gFailedControl) RebuildAfterFailure(area, gFailedControl);
  }
  gFailedControl = nullptr;
}

}  // namespace

std::string SoundexKey(const std::string& text) {
  std::string r(kSoundexLength, '0');
  std::string t = UpperText(text);
  if (t.empty()) return r;
  r[0] = t[0];
  auto code = [](char ch) { return kSoundexCodes[ch - 'A']; };
  char last = (t[0] >= 'A' && t[0] <= 'Z') ? code(t[0]) : '0';
  size_t filled = 1;
  for (size_t i = 1; i < t.size() && filled < size_t(kSoundexLength); i++) {
    char ch = t[i];
    if (ch < 'A' || ch > 'Z') continue;
    char cc = code(ch);
    if (cc != last) {
      if (cc != '0') r[filled++] = cc;
      last = cc;
    }
  }
  return r;
}

void FIND(const std::string& key) {
  Boundary([&] {
    gWorkingOrder = 1;
    gEdgeSearch = gKeepTablePosition = false;
    FindKey(key);
  });
}

void IndexExactOn() { gExact = true; }
void IndexExactOff() { gExact = false; }

std::string IndexFileName(int order) {
  if (order < 1 || order > kOrders) return "";
  IndexControl* c = Slot(order);
  return c ? c->name : "";
}

void Set_Index_To(const KeyMaker& keyMaker, const std::string& name, int order) {
  Boundary([&] { SetIndexToBody(keyMaker, name, order); });
  gWorkingOrder = 1;
}

void CloseIndexes(int area) { CloseIndexesOf(area); }

void SET_ORDER_TO(int n) {
  Boundary([&] { SetOrderToBody(n); });
}

int CurrentOrder() {
  return BoundaryR<int>(0, [] { return CurrentOrderBody(); });
}

void SetNodeCacheOff(bool off) { gNodeCacheOff = off; }
void SetCommitAfterWrite(bool on) { gCommitAfterWrite = on; }

void IndexExitProc() {
  if (gExitToken >= 0) {
    platform::RemoveExitProc(gExitToken);
    gExitToken = -1;
  }
  EraseOwnSpillFile();
  uint8_t keep = kernel::Hooks.CurrentArea;
  uint16_t first = 0;
  for (int a = 1; a <= kAreas; a++) {
    if (!AnyOpen(gAreas[a])) continue;
    kernel::Hooks.CurrentArea = uint8_t(a);
    uint16_t e = CloseIndexesOf(a);
    if (e && !first) first = e;
  }
  kernel::Hooks.CurrentArea = keep;
  // A header that could not be written is a failure of the run.
  if (first && platform::ExitCode() == 0) platform::SetExitCode(first);
}

void Index4Init() {
  if (gExitToken >= 0) platform::RemoveExitProc(gExitToken);
  gExitToken = platform::AddExitProc([] {
    gExitToken = -1;
    IndexExitProc();
  });
  for (auto& ar : gAreas) {
    for (int o = 1; o <= kOrders; o++) {
      if (ar.opened[o] && ar.opened[o]->file != platform::kNoFile)
        platform::FileClose(ar.opened[o]->file);
      ar.opened[o].reset();
      ar.slots[o] = nullptr;
    }
    if (ar.cache) platform::Release(kCacheBytes);
    ar.cache.reset();
    ar.emptyNode = IndexNode{};
    ar.controllingOrder = 1;
  }
  gWorkingOrder = 1;
  gExact = false;
  Found = false;
  gEdgeSearch = gKeepTablePosition = false;
  gCommitAfterWrite = false;
  gUpkeepControl = gFailedControl = nullptr;

  kernel::HookTable& h = kernel::Hooks;
  h.FindHook = [](const std::string& key) { FIND(key); };
  h.IndexActive = [] { return Slot(1) != nullptr; };
  h.IndexGoHook = [] { Boundary([] { IndexGo(); }); };
  h.SkipNextHook = [] {
    return BoundaryR<int32_t>(0, [] {
      gWorkingOrder = 1;
      return Slot(1) ? SkipNext() : 0;
    });
  };
  h.SkipPrevHook = [] {
    return BoundaryR<int32_t>(0, [] {
      gWorkingOrder = 1;
      return Slot(1) ? SkipPrev() : 0;
    });
  };
  h.FindFirstRecHook = [] {
    return BoundaryR<int32_t>(0, [] {
      gWorkingOrder = 1;
      return FindFirstRec();
    });
  };
  h.FindLastRecHook = [] {
    return BoundaryR<int32_t>(0, [] {
      gWorkingOrder = 1;
      return FindLastRec();
    });
  };
  h.IndexEof = [] { return Slot(1) ? Slot(1)->eof : true; };
  h.IndexBof = [] { return Slot(1) ? Slot(1)->bof : true; };
  h.AddKeys = [] { RunUpkeep(&AddKeysBody); };
  h.IndexFileName = [](int order) { return IndexFileName(order); };
  h.SaveKeys = [] { Boundary([] { SaveKeysBody(); }); };
  h.UpdateKeys = [] { RunUpkeep(&UpdateKeysBody); };
  h.GetKeyMaker = [](int order) -> KeyMaker {
    if (order < 1 || order > kOrders || !Slot(order)) return {};
    return Slot(order)->keyMaker;
  };
  h.SetIndexBof = [] {
    if (Slot(1)) Slot(1)->bof = true;
  };
  h.SetIndexEof = [] {
    if (Slot(1)) Slot(1)->eof = true;
  };
  h.FoundRef = &Found;
  h.REINDEX = [] { REINDEX(); };
  h.CloseIndexesHook = [] { CloseIndexesOf(Area()); };
  h.IndexAscending = [](int order) {
    return !(order >= 1 && order <= kOrders && Slot(order) && Slot(order)->descending);
  };
  h.IndexSoundex = [](int order) {
    return order >= 1 && order <= kOrders && Slot(order) && Slot(order)->soundex;
  };
  kernel::Core.IndexLayerLinked = true;
}

}  // namespace db
