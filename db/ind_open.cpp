// Opening, ordering and closing the orders of a work area: the header read
// and checked at open, the first visible record found, SET ORDER TO swapping
// the controlling order (the node cache stays with order 1), and the held
// nodes and the header written back at close.
#include <cstring>
#include <vector>

#include "db/ind_internal.h"
#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"
#include "platform/runtime.h"

namespace db::ind {

// Works out the record layout from the file's own header, so the signature and key length are
// checked before anything is computed from them. Each failure ends in an error, and c.file stays
// open for the caller to release.
void ReadHeaderAndSize(IndexControl& c) {
  size_t got = 0;
  uint8_t buf[kIndexHeaderBytes];
  int rc = platform::FileSeek(c.file, 0);
  if (!rc) rc = platform::FileRead(c.file, buf, kIndexHeaderBytes, &got);
  // A short read with no platform error still fails, and is reported as code 100.
  if (rc || got != size_t(kIndexHeaderBytes))
    IndexError("Error reading index file: " + c.name, rc ? rc : 100);
  std::memcpy(c.header.bytes, buf, kIndexHeaderBytes);
  if (HeaderSignature(c.header) != kIndexSignature)
    IndexError("Index file version mismatch: " + c.name, 223);
  int L = HeaderKeyLength(c.header);
  if (L < 1 || L > kMaxIndexKeyLength)
    CorruptError(c, "Key length " + std::to_string(L) + " is outside 1 to 100");
  c.keyLength = uint8_t(L);
  // A record is the key plus 21 bytes: a key length of 3 gives 24-byte records, 100 gives 121-byte
  // ones.
  c.nodeSize = L + 21;
  uint64_t size = 0;
  rc = platform::FileSize(c.file, &size);
  if (rc) IndexError("Error reading index file: " + c.name, rc);
  if (size < uint64_t(2 * c.nodeSize)) CorruptError(c, "File shorter than its header and node 1");
  // Every record is whole: a file cut short (or grown) by a part of a node
  // is not one this layer wrote.
  if (size % uint64_t(c.nodeSize) != 0)
    CorruptError(c, "File size " + std::to_string(size) + " is not a whole number of " +
                        std::to_string(c.nodeSize) + "-byte records");
  // The header takes up record 0, so node numbers run from 1 to fileRecords - 1. With 24-byte
  // records, a 240-byte file gives 10, which means nodes 1 to 9.
  c.fileRecords = int64_t(size / c.nodeSize);
}

// Opens the file named in the control and resets what was known of an earlier opening, so that no
// old node, free node number or mark is carried over to the new file state.
void ReopenFile(IndexControl& c) {
  int rc = platform::FileOpen(c.name, platform::OpenMode::ReadWrite, &c.file);
  if (rc) {
    // ReleaseOrder closes any handle other than kNoFile, so a failed open must not leave something
    // else here.
    c.file = platform::kNoFile;
    IndexError("Error opening index file: " + c.name, rc);
  }
  DropBlocks(c);
  ReadHeaderAndSize(c);
  DropHeldChanges(c);
  c.freeNode = 0;
  c.lastNode = 0;
  c.onDiskKnown = false;
  c.headerDirty = false;
  c.inUseMark = false;
  c.changeOpen = c.changeMissed = false;
  c.damage.clear();
  // A first or last record of 0 in the header means the index holds no keys, so an empty index
  // starts at both ends at once.
  c.bof = HeaderFirst(c.header) == 0;
  c.eof = HeaderLast(c.header) == 0;
  c.current = &c.nodeBuffer;
}

namespace {

// Frees an order without writing anything; CloseIndex does the writing beforehand, and a failed
// open comes straight here. An order that is not open is left alone.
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
  // Whatever is still held is dropped: the file carries the mark.
  DropHeldChanges(*c);
  if (c->file != platform::kNoFile) platform::FileClose(c->file);
  c->file = platform::kNoFile;
  // The slots are plain pointers to what opened owns, so they are cleared before the reset below
  // destroys the control. All are searched because SET ORDER TO may have put the control in a slot
  // other than its own number.
  for (int o = 1; o <= kOrders; o++)
    if (ar.slots[o] == c) ar.slots[o] = nullptr;
  ar.opened[order].reset();
  OpenedChanged(ar);
}

void CheckIndexAlreadyOpen(const std::string& name, int area, int order) {
  for (int a = 1; a <= kAreas; a++)
    for (int o = 1; o <= kOrders; o++) {
      IndexControl* c = gAreas[a].opened[o].get();
      if (c && UpperText(c->name) == UpperText(name) && !(a == area && o == order)) {
        // TabDbfName answers for the current area, so the area is switched just long enough to get
        // the other table's name, then put back before the error is raised.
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

// The control is entered in opened and slots before it is filled, because the searches and key
// calls below reach it by order number. If one of them aborts, ReleaseOrder takes it out again and
// the error passes on.
void OpenIndexFile(const KeyMaker& km, const std::string& name, int order, bool cacheWanted,
                   bool soundex, bool descending) {
  const int area = Area();
  AreaIndexes& ar = AreaOf(area);
  CheckIndexAlreadyOpen(name, area, order);
  {
    // A trial open and close, so that a file that cannot be opened is reported before any state of
    // the order exists.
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
  OpenedChanged(ar);
  try {
    if (order == 1) {
      ar.emptyNode = IndexNode{};
      ar.emptyNode.own = -1;
      // The cache is optional: when memory is short or the allocation fails, ar.cache stays empty
      // and the open goes on.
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
    CheckKeyLength(order, "");
    if (TabRecCount() == 0) {
      LoadNode(1, order);
    } else {
      // This positions only the index; order 1 then moves the table as well, while other orders
      // leave the table's record alone.
      int32_t rec = FindFirstRec();
      if (order == 1) {
        TabGoRaw(rec);
        WalkBound bound(*c);
        // Steps over records the table does not show. If the keys run out first, the table goes
        // one past its last record: with 5 records, to 6.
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
    c->opened = true;
    gWorkingOrder = prevWorking;
  } catch (IndexAbort&) {
    ReleaseOrder(area, order);
    throw;
  }
}

}  // namespace

void SetIndexToBody(const KeyMaker& km, const std::string& given, int order) {
  kernel::Core.ErrorCode = 0;
  if (order < 1 || order > kOrders)
    IndexError("Index Order parameter out of range [Set_Index_To(<>," + given + "," +
                   std::to_string(order) + ")]",
               220);
  // Opening works on the arrangement as opened (the cache belongs to order 1).
  AreaIndexes& ar = AreaOf(Area());
  // Undoes an earlier SET ORDER TO. Current nodes may lie in the cache, so they are copied to
  // their own buffers before the cache is cleared; the other way round they would be wiped.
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
  // The old index goes first, so an empty name just closes the order, and a failure further down
  // leaves it closed.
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
  // The working order follows the one being opened, and goes back to 1 on success and on failure
  // alike.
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

// Makes order n controlling by exchanging it into slot 1, then repositions it: at end of file if
// the old order stood there, otherwise on the table's current record.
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
  // Read before the exchange, since slot 1 holds a different control afterwards.
  bool wasEof = ar.slots[1]->eof;
  // Back to the arrangement as opened before exchanging. Going from order 2 to 1, the slots hold
  // 2, 1; without this step the swap of slot 1 with itself would leave order 2 in control.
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
    // FindLastRec clears eof when the index has keys, so it is set again after the call.
    ar.slots[1]->eof = true;
    InitNodeBuffer(1, ar.slots[1]->current->recNo > 0 ? ar.slots[1]->current->own : 0);
    SaveKeysBody();
  } else {
    IndexGo();
    SaveKeysBody();
  }
  ar.controllingOrder = n;
}

// Writes held nodes, then the header, then closes. The order is released even when a step fails,
// and the errors are raised only at the end, a write error ahead of a close error.
void CloseIndex(int area, int order) {
  AreaIndexes& ar = AreaOf(area);
  IndexControl* c = ar.opened[order].get();
  if (!c) return;
  // Copied because ReleaseOrder destroys the control, and the messages below still need the name.
  std::string name = c->name;
  // The held nodes first; when they cannot be written the file keeps its
  // mark, to be rebuilt at the next start.
  int rc = c->file != platform::kNoFile ? WriteHeldChanges(*c, false) : 0;
  if (!rc && (c->headerDirty || c->inUseMark) && c->file != platform::kNoFile) {
    // The header is written as a whole record, zeros filling it up to the node size.
    std::vector<uint8_t> rec(c->nodeSize, 0);
    std::memcpy(rec.data(), ClosingHeader(*c).bytes, kIndexHeaderBytes);
    rc = platform::FileWriteAt(c->file, 0, rec.data(), rec.size());
  }
  // A file changed in this run starts on its way to the disk, so that a
  // commit of it later (by whoever makes one) has less left to wait for.
  if (!rc && c->inUseMark && c->file != platform::kNoFile) platform::FileStartCommit(c->file, 0, 0);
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
      if (gAreas[a].opened[o] && UpperText(gAreas[a].opened[o]->name) == UpperText(fullName))
        return true;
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
    // Cleared for each order, so that a code picked up in the handler belongs to this close.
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
  // Later closes have reset ErrorCode, so the first failure is put back: if order 1 fails and
  // order 2 closes well, the caller still sees order 1's code and message.
  if (first) {
    kernel::Core.ErrorCode = first;
    kernel::Core.ErrorMsg = firstMsg;
  }
  return first;
}

}  // namespace db::ind
