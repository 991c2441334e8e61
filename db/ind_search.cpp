// Searching and walking the tree of an order: the descent to a leaf,
// FIND with its backing up to the first equal key, the first and last keys,
// the in-order successor and predecessor, and the positioning of the
// controlling order on the table's current record.
//
// Every walk over the tree is bounded by the node count, so a damaged file
// gives error 222 and never a hang.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/ind_internal.h"
#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"
#include "platform/runtime.h"

namespace db::ind {

bool ViewLastNode(int order, NodeView* v) {
  AreaIndexes& ar = AreaOf(Area());
  IndexControl& c = *ar.slots[order];
  if (c.lastNode < 1 || c.lastNode >= c.fileRecords) return false;
  PassingScope passing(c);
  *v = ViewNode(ar, c, order, c.lastNode);
  return v->recNo == HeaderLast(c.header) && v->right == 0;
}

// The nodes on the way down are looked at where they are held; only the
// leaf is made current.
SearchResult SearchKey(const std::string& key, int order) {
  AreaIndexes& ar = AreaOf(Area());
  IndexControl& c = *ar.slots[order];
  const uint8_t* k = reinterpret_cast<const uint8_t*>(key.data());
  WalkBound bound(c);
  for (int32_t n = 1;;) {
    const NodeView v = ViewNode(ar, c, order, n);
    bound.Step();
    n = KeyCompare(v.key, k, c.keyLength) > 0 ? v.left : v.right;
    if (n == 0) {
      LoadViewed(c, v);
      break;
    }
  }
  SearchResult r;
  r.leafIsFirst = c.current->recNo == HeaderFirst(c.header);
  r.leafIsLast = c.current->recNo == HeaderLast(c.header);
  return r;
}

void FindKey(const std::string& s, bool raw) {
  kernel::Core.ErrorCode = 0;
  if (!TableOpen()) IndexError("[FIND]", 215);
  const int w = gWorkingOrder;
  IndexControl* cp = Slot(w);
  if (cp) cp->walkDir = 0;
  if (!cp)
    IndexError("Index not open. while searching for \"" + s + "\" in " + TabDbfName() + " [FIND]",
               221);
  IndexControl& c = *cp;
  Found = false;
  if (s.empty() || TabRecCount() == 0) return;
  const IndexNode a = SavePos(w);
  // The node an edge search that finds nothing ends on (0: none, back to a).
  int32_t edge = 0;
  // The probe as the keys are held: transformed unless raw, cut to the key
  // length, padded to it when EXACT is on; a copy only when it changes.
  std::string changed;
  const std::string* given = &s;
  if ((!raw && (c.soundex || c.descending)) || s.size() > c.keyLength ||
      (gExact && s.size() != c.keyLength)) {
    changed = s;
    if (!raw && c.soundex) changed = SoundexKey(changed);
    if (!raw && c.descending) changed = ComplementKey(changed);
    if (changed.size() > c.keyLength) changed.resize(c.keyLength);
    if (gExact) changed.resize(c.keyLength, ' ');
    given = &changed;
  }
  const std::string& probe = *given;
  const uint8_t* pk = reinterpret_cast<const uint8_t*>(probe.data());
  const size_t plen = probe.size();
  bool found = false;
  NodeView v;
  if (ViewLastNode(w, &v) && KeyCompare(v.key, pk, plen) < 0) {
    // Past the last key: every node is less than the probe, so the walk
    // from node 1 goes right throughout and ends at the node of the last key.
    if (v.recNo > 0) edge = v.own;
  } else {
    // The nodes on the way down are looked at where they are held; only the
    // one found is made current.
    AreaIndexes& ar = AreaOf(Area());
    v = ViewNode(ar, c, w, 1);
    if (v.recNo > 0) edge = v.own;
    WalkBound bound(c);
    for (;;) {
      bound.Step();
      int cmp = KeyCompare(v.key, pk, plen);  // node vs probe
      if (cmp == 0) {
        found = true;
        break;
      }
      int32_t next = cmp < 0 ? v.right : v.left;
      if (next == 0) {
        if (cmp < 0 && v.recNo == HeaderLast(c.header)) c.lastNode = v.own;
        break;
      }
      v = ViewNode(ar, c, w, next);
      if (gEdgeSearch && v.recNo > 0) edge = v.own;
    }
  }
  if (!found) {
    Found = false;
    if (gEdgeSearch && edge != 0)
      LoadNode(edge, w);
    else
      RestorePos(w, a);
  } else {
    LoadViewed(c, v);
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
      // The record found must hold the key the index gives it: another
      // program may have changed the key behind the index's back (a record
      // that could not be read has its own error).
      if (Found && kernel::Core.ErrorCode == 0) {
        const std::string held = MakeKey(1, " [FIND]");
        if (KeyCmp(c.current->key, held, c.keyLength) != 0)
          CorruptError(c, "Record " + std::to_string(c.current->recNo) +
                              " does not hold the key the index gives it");
      }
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
  if (cp) cp->walkDir = 0;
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

namespace {

// One step in key order (dir +1 next, -1 previous) from the node `start`
// must move to a node whose key lies on its side, and it must move when
// start has a subtree on that side; and a walk of the table in key order
// (the steps the table layer asks for, in one direction, between two
// positionings or changes) returns no more records than the index holds.
// Anything else is a damaged tree (a link cycle), reported as 222 rather
// than walked round for ever.
void CheckStep(IndexControl& c, const IndexNode& start, int dir) {
  if (start.own == -1) return;
  const bool moved = c.current->own != start.own;
  const int32_t side = dir > 0 ? start.right : start.left;
  if (!moved) {
    if (side != 0) CorruptError(c, "a step returns the node it started from");
    return;
  }
  int cmp = NodeCmp(*c.current, start, c.keyLength);
  if (dir > 0 ? cmp < 0 : cmp > 0) CorruptError(c, "a step goes against the key order");
  if (!gCountWalk) return;
  if (c.walkDir != dir) {
    c.walkDir = dir;
    c.walkSteps = 0;
  }
  if (++c.walkSteps >= std::max<int64_t>(HeaderRecordCount(c.header), 1))
    CorruptError(c, "a walk in key order returns more records than the index holds");
}

}  // namespace

int32_t SkipNextStep() {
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
  AreaIndexes& ar = AreaOf(Area());
  if (c.current->right) {
    NodeView v = ViewNode(ar, c, w, c.current->right);
    while (v.left) {
      bound.Step();
      v = ViewNode(ar, c, w, v.left);
    }
    LoadViewed(c, v);
    return c.current->recNo;
  }
  if (c.current->parent) {
    const IndexNode t = *c.current;
    NodeView v = ViewNode(ar, c, w, t.parent);
    while (v.parent && KeyCompare(t.key, v.key, c.keyLength) >= 0) {
      bound.Step();
      v = ViewNode(ar, c, w, v.parent);
    }
    if (KeyCompare(t.key, v.key, c.keyLength) < 0) {
      LoadViewed(c, v);
      return c.current->recNo;
    }
    LoadNode(t.own, w);
    return t.recNo;
  }
  return result;
}

int32_t SkipPrevStep() {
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
  AreaIndexes& ar = AreaOf(Area());
  if (c.current->left) {
    NodeView v = ViewNode(ar, c, w, c.current->left);
    while (v.right) {
      bound.Step();
      v = ViewNode(ar, c, w, v.right);
    }
    LoadViewed(c, v);
    return c.current->recNo;
  }
  if (c.current->parent) {
    const IndexNode t = *c.current;
    NodeView v = ViewNode(ar, c, w, t.parent);
    while (v.parent && KeyCompare(t.key, v.key, c.keyLength) < 0) {
      bound.Step();
      v = ViewNode(ar, c, w, v.parent);
    }
    if (KeyCompare(t.key, v.key, c.keyLength) >= 0) {
      LoadViewed(c, v);
      return c.current->recNo;
    }
    LoadNode(t.own, w);
    return t.recNo;
  }
  return result;
}

int32_t SkipNext() {
  IndexControl& c = *Slot(gWorkingOrder);
  const IndexNode start = *c.current;
  int32_t r = SkipNextStep();
  CheckStep(c, start, +1);
  return r;
}

int32_t SkipPrev() {
  IndexControl& c = *Slot(gWorkingOrder);
  const IndexNode start = *c.current;
  int32_t r = SkipPrevStep();
  CheckStep(c, start, -1);
  return r;
}

namespace {
std::string TrimmedKey(const std::string& k) { return kernel::TrimRight(k); }
}  // namespace

// Positions the controlling index on the table's current record.
void IndexGo() {
  IndexControl* cp = Slot(1);
  if (!cp) return;
  IndexControl& c = *cp;
  c.walkDir = 0;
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

}  // namespace db::ind
