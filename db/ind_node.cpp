// The index layer's state and its ground floor: the error path, text
// helpers, the table layer through the hook table, nodes through the node
// cache of order 1 (their records: ind_store.cpp), and key making.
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

// Keeps the per-area tables and mode flags of the index layer and the small operations built on
// them. Functions that take an order resolve it against the area the hook table names as current,
// so changing that area redirects them. LoadNode leaves an order's current pointer on the shared
// empty node, a cache entry or the order's own buffer, and Fetch and SavePos copy from wherever it
// points. Failures found here go through IndexError, which signals and then throws IndexAbort, so
// the code after a failing call does not run.
bool Found = false;
const char* const kSpillFileName = "843~~567.$$$";

namespace ind {

// Element 0 is unused and element kAreas + 1 is the spare that AreaOf hands out for numbers out of
// range, hence the two extra elements.
std::array<AreaIndexes, kAreas + 2> gAreas;
int gWorkingOrder = 1;
bool gExact = false;
bool gEdgeSearch = false;
bool gKeepTablePosition = false;
bool gCountWalk = false;
bool gNodeCacheOff = false;
bool gCommitAfterWrite = false;
// While this is set, IndexError marks the control's file as unfit before it signals, then moves
// the pointer to gFailedControl.
IndexControl* gUpkeepControl = nullptr;
IndexControl* gFailedControl = nullptr;

void OpenedChanged(AreaIndexes& ar) {
  ar.lastOpened = 0;
  for (int o = 1; o <= kOrders; o++)
    if (ar.opened[o]) ar.lastOpened = o;
}

// ---- error path -------------------------------------------------------------

namespace {
// A record count of -1 matches no table, so the comparison in OpenIndexFile refuses the file from
// then on.
void PoisonHeader(IndexControl* c) {
  if (!c || c->file == platform::kNoFile) return;
  // The copy too, so that a later header write (at close, at exit) keeps
  // the mark until a rebuild reads the file anew.
  SetHeaderRecordCount(c->header, -1);
  IndexHeader h = c->header;
  // The header fills a whole record of node size, so the bytes behind it are written as zeros.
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
    // Cleared before signalling, so a further error on the way out does not mark the file a second
    // time.
    gUpkeepControl = nullptr;
  }
  kernel::SignalError(code, text);
  throw IndexAbort{};
}

void CorruptError(IndexControl& c, const std::string& what) {
  std::string text = "Index file corrupted. \r\n" + what + ": " + c.name;
  if (c.opened) {
    if (c.damage.empty()) {
      c.damage = what;
      // What is held belongs to a tree that is not trusted any more.
      DropHeldChanges(c);
      PoisonHeader(&c);
    }
    std::string shown = platform::ResolveName(c.name);
    shown = shown.substr(shown.find_last_of('/') + 1);
    text += "\r\nPlease rerun program: " + shown + " will be rebuilt.";
  }
  IndexError(text, 222);
}

// ---- text helpers -----------------------------------------------------------

std::string UpperText(const std::string& s) {
  std::string r = s;
  // Only a to z change ('a' 97 becomes 'A' 65); bytes above 127 stay as they are.
  for (char& ch : r)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
  return r;
}

std::string IntText(int64_t v, int width) {
  std::string s = std::to_string(v);
  // IntText(7, 3) gives two blanks and a 7, while 1234 at width 3 is kept whole.
  if (int(s.size()) < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string ComplementKey(const std::string& s) {
  std::string r = s;
  // Flipping every bit reverses the byte order: 'A' 0x41 becomes 0xBE and 'B' 0x42 becomes 0xBD,
  // so B sorts before A in a tree that is itself ascending.
  for (char& ch : r) ch = char(uint8_t(ch) ^ 0xFF);
  return r;
}

std::string FullIndexName(const std::string& name) {
  // The extension IND when the name part has none (a trailing dot counts).
  std::string n = name;
  size_t part = n.find_last_of("\\/:");
  if (n.find('.', part == std::string::npos ? 0 : part + 1) == std::string::npos) n += ".IND";
  // the path as on the disk; names are compared upper-cased
  return platform::DiskPath(n);
}

std::string ParseIndexName(const std::string& given, bool* nocache, bool* soundex,
                           bool* descending) {
  const std::string text = kernel::TrimRight(given);
  std::string n = UpperText(text);
  // A blank in a folder that exists is the name's own: the words are looked
  // for after the name.
  const size_t first = std::min(text.find_first_not_of(' '), text.size());
  const std::string name = kernel::LeadingFileName(text.substr(first));
  const size_t from = name.find(' ') == std::string::npos ? 0 : first + name.size();
  auto take = [&](const std::string& word) {
    size_t p = n.find(word, from);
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
void TabGoRawFor(int32_t n, const KeyMaker& km) {
  if (km.fields.empty() || !kernel::Hooks.GoRawFields) return kernel::Hooks.GoRaw(n);
  kernel::Hooks.GoRawFields(n, km.fields);
}
std::string TabDbfName() { return kernel::Hooks.DbfName ? kernel::Hooks.DbfName() : ""; }
void TabBusyTick() {
  if (kernel::Hooks.BusyTick) kernel::Hooks.BusyTick();
}

// Without a visibility hook every record counts as visible.
bool TabVisible() { return !kernel::Hooks.RecordVisible || kernel::Hooks.RecordVisible(); }

// ---- nodes --------------------------------------------------------------------

void NodeZeroError(IndexControl& c, int order) {
  IndexError("Invalid Node Number (0) in DBF Area " + std::to_string(Area()) + ", Order " +
                 std::to_string(order) + " " + c.name,
             254);
}

IndexNode& FillCacheEntry(IndexControl& c, IndexNode& e, int32_t n) {
  IndexNode tmp;
  ReadNode(c, n, &tmp);
  e = tmp;
  return e;
}

void LoadNode(int32_t n, int order) {
  AreaIndexes& ar = AreaOf(Area());
  IndexControl& c = *ar.slots[order];
  LoadViewed(c, ViewNode(ar, c, order, n));
}

// Writes a node at its own number, keeping the cache and a node buffer
// holding the same node in step.
void StoreNode(int order, const IndexNode& n) {
  AreaIndexes& ar = AreaOf(Area());
  IndexControl& c = *ar.slots[order];
  WriteNode(c, n);
  if (InNodeCache(ar, order, n.own)) (*ar.cache)[n.own - 1] = n;
  if (c.nodeBuffer.own == n.own && &c.nodeBuffer != &n) c.nodeBuffer = n;
}

IndexNode Fetch(int order, int32_t n) {
  LoadNode(n, order);
  // Returned as a copy, because the next load may overwrite what current points at.
  return *Slot(order)->current;
}

void InitNodeBuffer(int order, int32_t parent) {
  AreaIndexes& ar = AreaOf(Area());
  // The area has a single empty node, so orders that stand on it share its contents; parent keeps
  // the link to a real node.
  ar.emptyNode = IndexNode{};
  ar.emptyNode.own = -1;
  ar.emptyNode.parent = parent;
  ar.slots[order]->current = &ar.emptyNode;
}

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
    // A numbered node is loaded again rather than copied back, so changes stored since SavePos are
    // seen.
    LoadNode(p.own, order);
  } else {
    c.nodeBuffer = p;
    c.current = &c.nodeBuffer;
  }
}

// ---- keys -------------------------------------------------------------------

void TransformKeyInPlace(std::string& key, bool soundex, bool descending) {
  if (soundex) {
    key = SoundexKey(key);
  } else if (descending) {
    for (char& ch : key) ch = char(uint8_t(ch) ^ 0xFF);
  }
}

std::string TransformKey(const std::string& raw, bool soundex, bool descending) {
  std::string key = raw;
  TransformKeyInPlace(key, soundex, descending);
  return key;
}

std::string MakeKey(int order, const char* suffix) {
  IndexControl& c = *Slot(order);
  std::string key = c.keyMaker ? c.keyMaker() : std::string();
  if (c.soundex || c.descending) TransformKeyInPlace(key, c.soundex, c.descending);
  if (key.size() != c.keyLength) IndexError(KeyLengthText(c.keyLength, key, c.name, suffix), 216);
  return key;
}

void CheckKeyLength(int order, const char* suffix) { MakeKey(order, suffix); }

void SaveKeysBody() {
  AreaIndexes& ar = AreaOf(Area());
  const int32_t rec = TabRecNo();
  for (int o = 1; o <= ar.lastOpened; o++) {
    IndexControl* c = ar.slots[o];
    if (!c) continue;
    // Just stored by the record's own upkeep: the key is made once a change.
    if (c->savedFor == 0 || c->savedFor != rec) c->savedKey = MakeKey(o, " [REPLACE/APPEND]");
    c->savedFor = 0;
  }
}

}  // namespace ind
}  // namespace db
