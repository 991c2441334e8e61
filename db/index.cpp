// The index layer's public operations and hook entries, its
// initialisation and its exit procedure. The work is done in ind_node.cpp
// (state, nodes, keys), ind_store.cpp (node records, held changes),
// ind_search.cpp, ind_upkeep.cpp, ind_open.cpp, ind_build.cpp (the build
// with its external sort) and ind_sort.cpp (the build's sort in memory).
#include "db/index.h"

#include <cstring>
#include <vector>

#include "db/ind_internal.h"
#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"
#include "platform/runtime.h"

namespace db {

using namespace ind;

namespace {

const int kSoundexLength = 4;
// Token of the exit chain entry, -1 while none is registered.
int gExitToken = -1;
const char* const kSoundexCodes = "01230120022455012623010202";

// Runs the body of a public operation or hook entry: the layer's errors end
// the body, the call returns normally with ErrorCode set.
template <class F>
void Boundary(F&& f) {
  try {
    f();
  } catch (IndexAbort&) {
    // A throw skips the statements that would have put these back, so a search or walk cut short
    // must not leave its mode on for the next call.
    gWorkingOrder = 1;
    gEdgeSearch = gKeepTablePosition = gCountWalk = false;
  }
}
template <class R, class F>
R BoundaryR(R fallback, F&& f) {
  // Keeps the fallback when f throws, because the assignment is then never reached.
  R r = fallback;
  Boundary([&] { r = f(); });
  return r;
}

// An order found damaged: the question about its ends is answered with its
// error (and "at the end", so that no loop goes on over it).
bool Damaged(IndexControl* c) {
  if (c->damage.empty()) return false;
  Boundary([c] { CorruptError(*c, c->damage); });
  return true;
}

}  // namespace

// Keeps the first character and adds up to three code digits, padded with '0'. A code equal to the
// one before it is dropped, but a letter coded '0' stands between two equal codes and lets the
// second count: "BOBBY" gives B, then 1 for the second B, nothing for the third, so "B100". H and
// W separate in the same way as vowels.
std::string SoundexKey(const std::string& text) {
  std::string r(kSoundexLength, '0');
  std::string t = UpperText(text);
  if (t.empty()) return r;
  r[0] = t[0];
  auto code = [](char ch) { return kSoundexCodes[ch - 'A']; };
  // The table covers A to Z only, so another first character must not be looked up in it.
  char last = (t[0] >= 'A' && t[0] <= 'Z') ? code(t[0]) : '0';
  size_t filled = 1;
  for (size_t i = 1; i < t.size() && filled < size_t(kSoundexLength); i++) {
    char ch = t[i];
    // Skipped without touching last: equal codes on both sides of a hyphen or blank still count
    // once.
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

// Reads the header alone and opens no order. A file that can't be opened, or is shorter than a
// header, gives false.
bool IndexLeftUnfinished(const std::string& name) {
  platform::FileHandle h;
  if (platform::FileOpen(name, platform::OpenMode::Read, &h) != 0) return false;
  IndexHeader header;
  size_t got = 0;
  int rc = platform::FileRead(h, header.bytes, kIndexHeaderBytes, &got);
  platform::FileClose(h);
  return rc == 0 && got == size_t(kIndexHeaderBytes) &&
         HeaderSignature(header) == kIndexSignature && HeaderRecordCount(header) == -1;
}

std::string IndexFileName(int order) {
  if (order < 1 || order > kOrders) return "";
  IndexControl* c = Slot(order);
  return c ? c->name : "";
}

void Set_Index_To(const KeyMaker& keyMaker, const std::string& name, int order) {
  Boundary([&] { SetIndexToBody(keyMaker, name, order); });
  // Boundary resets this only after an error; here it is also reset after success.
  gWorkingOrder = 1;
}

void CloseIndexes(int area) { CloseIndexesOf(area); }

void SET_ORDER_TO(int n) {
  Boundary([&] { SetOrderToBody(n); });
}

int CurrentOrder() {
  return BoundaryR<int>(0, [] { return CurrentOrderBody(); });
}

void WriteIndexChanges() { WriteAllHeldChanges(); }

void SetNodeCacheOff(bool off) { gNodeCacheOff = off; }
void SetCommitAfterWrite(bool on) { gCommitAfterWrite = on; }

void IndexExitProc() {
  // Unregistered first, so that a direct call is not followed by a second run from the exit chain.
  if (gExitToken >= 0) {
    platform::RemoveExitProc(gExitToken);
    gExitToken = -1;
  }
  EraseOwnSpillFile();
  // Each area is made current while its indexes are closed; the caller's area is put back
  // afterwards.
  uint8_t keep = kernel::Hooks.CurrentArea;
  uint16_t first = 0;
  for (int a = 1; a <= kAreas; a++) {
    if (!AnyOpen(gAreas[a])) continue;
    kernel::Hooks.CurrentArea = uint8_t(a);
    uint16_t e = CloseIndexesOf(a);
    // The first failure is kept, and later areas are still closed.
    if (e && !first) first = e;
  }
  kernel::Hooks.CurrentArea = keep;
  // A header that could not be written is a failure of the run.
  if (first && platform::ExitCode() == 0) platform::SetExitCode(first);
}

void Index4Init() {
  // A repeated initialisation replaces its chain entry instead of adding another.
  if (gExitToken >= 0) platform::RemoveExitProc(gExitToken);
  gExitToken = platform::AddExitProc([] {
    // Cleared before the call so that IndexExitProc does not try to remove the entry now running.
    gExitToken = -1;
    IndexExitProc();
  });
  platform::SetBeforeWait([] { WriteAllHeldChanges(); });
  for (auto& ar : gAreas) {
    for (int o = 1; o <= kOrders; o++) {
      IndexControl* c = ar.opened[o].get();
      if (c && c->file != platform::kNoFile) {
        // A header the last run left changed or marked gets its real count,
        // once the nodes it held are in the file.
        if (WriteHeldChanges(*c, false) == 0 && (c->headerDirty || c->inUseMark)) {
          // The header is written as a full node-sized record at offset 0, with zeros after the
          // header bytes.
          std::vector<uint8_t> rec(c->nodeSize, 0);
          std::memcpy(rec.data(), ClosingHeader(*c).bytes, kIndexHeaderBytes);
          if (platform::FileSeek(c->file, 0) == 0)
            platform::FileWrite(c->file, rec.data(), rec.size());
        }
        // Closed even when the writes above failed.
        platform::FileClose(c->file);
      }
      // opened owns the control and slots only points to it, so both are cleared together or the
      // slot would dangle.
      ar.opened[o].reset();
      ar.slots[o] = nullptr;
    }
    OpenedChanged(ar);
    // Only an existing cache has bytes to give back, so this test must precede the reset.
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
      if (!Slot(1)) return 0;
      // Set only around the walk; if SkipNext throws, Boundary clears it.
      gCountWalk = true;
      int32_t r = SkipNext();
      gCountWalk = false;
      return r;
    });
  };
  h.SkipPrevHook = [] {
    return BoundaryR<int32_t>(0, [] {
      gWorkingOrder = 1;
      if (!Slot(1)) return 0;
      gCountWalk = true;
      int32_t r = SkipPrev();
      gCountWalk = false;
      return r;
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
  // With no controlling index the answer is true, so a loop running until end of file stops.
  // Damage is tested before the stored flag, which then no longer matters.
  h.IndexEof = [] { return !Slot(1) || Damaged(Slot(1)) || Slot(1)->eof; };
  h.IndexBof = [] { return !Slot(1) || Damaged(Slot(1)) || Slot(1)->bof; };
  // Goes through RunUpkeep instead of Boundary, since a failed order has to be rebuilt before the
  // call returns.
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
  // Works in two passes: if marking one order's file fails, the error leaves before changeOpen is
  // set on any of them.
  h.PrepareKeys = [] {
    Boundary([] {
      AreaIndexes& ar = AreaOf(Area());
      for (int o = 1; o <= ar.lastOpened; o++)
        if (ar.slots[o] && !ar.slots[o]->inUseMark) MarkIndexInUse(*ar.slots[o]);
      // Every order marked: the change may begin.
      for (int o = 1; o <= ar.lastOpened; o++)
        if (IndexControl* c = ar.slots[o]) {
          // AddKeys and UpdateKeys clear changeOpen for each order they finish. Finding it still
          // set means the previous change never got that far for this order.
          if (c->changeOpen) c->changeMissed = true;
          c->changeOpen = true;
        }
    });
  };
  h.KeysMissing = [] {
    Boundary([] {
      AreaIndexes& ar = AreaOf(Area());
      for (int o = 1; o <= kOrders; o++) {
        if (!ar.slots[o]) continue;
        if (!ar.slots[o]->inUseMark) MarkIndexInUse(*ar.slots[o]);
        ar.slots[o]->changeMissed = true;
      }
    });
  };
  // The address is handed out, so readers see the result of the latest search without a call.
  h.FoundRef = &Found;
  h.REINDEX = [] { REINDEX(); };
  h.CloseIndexesHook = [] { CloseIndexesOf(Area()); };
  // An order that is closed or out of range counts as ascending.
  h.IndexAscending = [](int order) {
    return !(order >= 1 && order <= kOrders && Slot(order) && Slot(order)->descending);
  };
  h.IndexSoundex = [](int order) {
    return order >= 1 && order <= kOrders && Slot(order) && Slot(order)->soundex;
  };
  // Set last, once the hook entries are filled.
  kernel::Core.IndexLayerLinked = true;
}

}  // namespace db
