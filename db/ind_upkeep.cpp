// Key upkeep: a new key for every order on APPEND, a changed key moved on
// REPLACE (deletion, then insertion), and the rebuild of an order whose
// update failed. Nodes are written before the links to them and the header
// last, so that a key is never named before it is stored.
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "db/ind_internal.h"
#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"
#include "platform/runtime.h"

namespace db::ind {

namespace {

int SlotOf(AreaIndexes& ar, IndexControl* c) {
  for (int o = 1; o <= kOrders; o++)
    if (ar.slots[o] == c) return o;
  return 0;
}

// A new node just held, without links of its own, made the order's current
// node in its node buffer.
void HoldAsCurrent(IndexControl& c, int32_t rec, int32_t own, int32_t parent, const uint8_t* key) {
  IndexNode& n = c.nodeBuffer;
  n.recNo = rec;
  n.own = own;
  n.right = n.left = 0;
  n.parent = parent;
  // The buffer holds this order's nodes: past the key length it is zero.
  if (n.keyLen != c.keyLength) {
    std::memset(n.key, 0, sizeof n.key);
    n.keyLen = c.keyLength;
  }
  std::memcpy(n.key, key, c.keyLength);
  c.current = &n;
}

// Creates the new node of record rec under the current leaf; returns whether
// it went left.
bool InsertNode(const std::string& key, int order, int32_t rec) {
  AreaIndexes& ar = AreaOf(Area());
  IndexControl& c = *ar.slots[order];
  int32_t num;
  if (c.freeNode >= 1 && c.freeNode < c.fileRecords) {
    num = c.freeNode;
  } else {
    num = int32_t(c.fileRecords);
  }
  c.freeNode = 0;
  const bool left = KeyCmp(c.current->key, key, c.keyLength) > 0;
  // A new node at the end under a leaf held new (and not in the node cache)
  // is written where they are held, and the buffer takes the new node.
  const int32_t leafOwn = c.current->own;
  const uint8_t* k = reinterpret_cast<const uint8_t*>(key.data());
  if (num == c.fileRecords && key.size() == c.keyLength && !InNodeCache(ar, order, leafOwn) &&
      HoldNewChild(c, leafOwn, left, rec, k)) {
    HoldAsCurrent(c, rec, num, leafOwn, k);
    return left;
  }
  IndexNode leaf = *c.current;
  if (left)
    leaf.left = num;
  else
    leaf.right = num;
  IndexNode n = MakeNode(rec, num, c.keyLength, key);
  n.parent = leaf.own;
  // The new node first, then the link to it: the leaf never names a node
  // that does not hold the new key yet.
  StoreNode(order, n);
  StoreNode(order, leaf);
  if (InNodeCache(ar, order, num)) {
    c.current = &(*ar.cache)[num - 1];
  } else {
    c.nodeBuffer = n;
    c.current = &c.nodeBuffer;
  }
  return left;
}

// What AddAfterLast did.
enum class AfterLast {
  kAdded,    // the key went in after the last key
  kBelow,    // the node of the last key is sound and its key greater
  kNotHeld,  // nothing known: the general insertion decides
};

// A key not less than the last key, when the node of the last key is a new
// node held (a run of appends in key order): the new node is its right child,
// as the walk from node 1 would find, and holds the last key from now on.
// Nothing is changed unless it is added; the general insertion does every
// other case (and finds any damage).
AfterLast AddAfterLast(AreaIndexes& ar, IndexControl& c, int order, const std::string& key,
                       int32_t rec) {
  const int32_t last = c.lastNode;
  if (!c.damage.empty() || key.size() != c.keyLength || InNodeCache(ar, order, last))
    return AfterLast::kNotHeld;
  const uint8_t* r = HeldNewRecord(c, last);
  if (!r || RecordI32(r + kNodeOwnAt) != last || r[kNodeLengthAt] != c.keyLength ||
      RecordI32(r + kNodeRecNoAt) != HeaderLast(c.header) || RecordI32(r + kNodeRightAt) != 0)
    return AfterLast::kNotHeld;
  if (KeyCmp(r + kNodeKeyAt, key, c.keyLength) > 0) return AfterLast::kBelow;
  // A freed node is taken first.
  if (c.freeNode != 0) return AfterLast::kNotHeld;
  const int32_t num = int32_t(c.fileRecords);
  const uint8_t* k = reinterpret_cast<const uint8_t*>(key.data());
  if (!HoldNewChild(c, last, false, rec, k)) return AfterLast::kNotHeld;
  HoldAsCurrent(c, rec, num, last, k);
  SetHeaderLast(c.header, rec);
  c.lastNode = num;
  c.headerDirty = true;
  c.eof = false;
  return AfterLast::kAdded;
}

// The key of record rec (the table's current one, which the upkeep does not
// move) into the order.
void AddKey(const std::string& key, int order, int32_t rec) {
  AreaIndexes& ar = AreaOf(Area());
  IndexControl& c = *ar.slots[order];
  if (TabRecCount() == 1) {
    c.bof = c.eof = false;
    SetHeaderFirst(c.header, 1);
    SetHeaderLast(c.header, 1);
    SetHeaderRecordCount(c.header, 1);
    c.headerDirty = true;
    IndexNode n = MakeNode(1, 1, c.keyLength, key);
    StoreNode(order, n);
    LoadNode(1, order);
    c.lastNode = 1;
    return;
  }
  const AfterLast after = AddAfterLast(ar, c, order, key, rec);
  if (after == AfterLast::kAdded) return;
  SearchResult s;
  // A key not less than the last key goes right at every node of the walk
  // from node 1, whose end is the node that holds the last key.
  NodeView last;
  bool direct = after == AfterLast::kNotHeld && ViewLastNode(order, &last) &&
                KeyCmp(last.key, key, c.keyLength) <= 0;
  if (direct) {
    LoadViewed(c, last);
    s.leafIsLast = true;
  } else {
    s = SearchKey(key, order);
  }
  bool left;
  {
    // The node of the last key and the new one after it: met in passing.
    std::optional<PassingScope> passing;
    if (direct) passing.emplace(c);
    left = InsertNode(key, order, rec);
  }
  c.headerDirty = true;
  if (s.leafIsLast && !left) {
    SetHeaderLast(c.header, rec);
    c.lastNode = c.current->own;
  }
  if (s.leafIsFirst && left) SetHeaderFirst(c.header, rec);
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
  c.lastNode = 0;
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

}  // namespace

void AddKeysBody() {
  AreaIndexes& ar = AreaOf(Area());
  const int32_t rec = TabRecNo();
  for (int o = 1; o <= ar.lastOpened; o++) {
    IndexControl* c = ar.slots[o];
    if (!c) continue;
    gUpkeepControl = c;
    c->walkDir = 0;
    std::string key = MakeKey(o, "");
    SetHeaderRecordCount(c->header, HeaderRecordCount(c->header) + 1);
    c->headerDirty = true;
    gWorkingOrder = o;
    AddKey(key, o, rec);
    gWorkingOrder = 1;
    WriteIndexHeader(*c);  // nodes first, header last
    c->changeOpen = false;
    c->savedKey = std::move(key);
    c->savedFor = rec;
    gUpkeepControl = nullptr;
  }
}

void UpdateKeysBody() {
  AreaIndexes& ar = AreaOf(Area());
  for (int o = 1; o <= ar.lastOpened; o++) {
    IndexControl* cp = ar.slots[o];
    if (!cp) continue;
    IndexControl& c = *cp;
    gUpkeepControl = cp;
    c.walkDir = 0;
    std::string key = MakeKey(o, " [REPLACE]");
    if (key == c.savedKey) {
      c.changeOpen = false;
      c.savedFor = TabRecNo();
      gUpkeepControl = nullptr;
      continue;
    }
    if (TabRecCount() == 1) {
      c.lastNode = 0;
      StoreNode(o, MakeNode(1, 1, c.keyLength, key));
      LoadNode(1, o);
      c.savedKey = key;
      c.savedFor = TabRecNo();
      WriteIndexHeader(c);
      c.changeOpen = false;
      gUpkeepControl = nullptr;
      continue;
    }
    gWorkingOrder = o;
    gKeepTablePosition = true;
    FindKey(c.savedKey, true);
    auto missing = [&c] {
      IndexError("Stored Key " + c.savedKey + " not found. " + c.name + " [REPLACE]", 254);
    };
    if (!Found) missing();
    WalkBound bound(c);
    int32_t rn = TabRecNo();
    while (c.current->recNo != rn) {
      bound.Step();
      int32_t before = c.current->own;
      SkipNext();
      if (c.current->own == before || KeyCmp(c.current->key, c.savedKey, c.keyLength) != 0)
        missing();
    }
    DeleteNode(o);
    WriteIndexHeader(c);
    AddKey(key, o, TabRecNo());
    WriteIndexHeader(c);
    c.savedKey = key;
    c.savedFor = TabRecNo();
    gWorkingOrder = 1;
    gKeepTablePosition = false;
    c.changeOpen = false;
    gUpkeepControl = nullptr;
  }
}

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
    // What was held belongs to the old file: never written into the new one.
    DropHeldChanges(*c);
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

}  // namespace db::ind
