// The index build: every record's key is sorted with an in-place quicksort
// over a paged array (page buffers within the memory budget, the rest in the
// spill file "843~~567.$$$"), then written as a balanced binary search tree.
//
// The new tree goes to a temporary file beside the index: nodes first, the
// header last, committed to disk and renamed over the old file, so a failed
// or killed build leaves the old file as it was. Equal keys are ordered by
// their full record number. The spill file is held locked while in use and
// erased by the process that made it.
#include <cstring>
#include <vector>

#include "db/ind_internal.h"
#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"
#include "platform/runtime.h"

namespace db {
namespace ind {

namespace {

constexpr uint32_t kMaxSortBudget = 589824;  // 9 x 65,536
constexpr int kSortRecord = 128;

platform::FileHandle gSpill = platform::kNoFile;  // our spill file, while it exists

void BuildError(const std::string& text, int code) { IndexError(text, uint16_t(code)); }

// ---- the paged sort array -----------------------------------------------------

struct SortArray {
  int L = 0;      // key length
  int E = 0;      // element size: record number (4) + key (L) + 2
  int B = 0;      // page buffers
  int P = 0;      // page size in 128-byte records
  int64_t k = 0;  // elements per page
  std::vector<std::vector<uint8_t>> buf;
  std::vector<int64_t> bufPage;
  std::vector<uint8_t> changed;
  std::vector<int> pageBuf;  // buffer holding each page, -1 none
  int64_t count = 0, fillPos = 0, fillPage = 0;
  bool spilled = false;
  uint32_t allocated = 0;
  std::vector<uint8_t> pivot, temp;

  ~SortArray() {
    if (allocated) platform::Release(allocated);
  }
  size_t PageBytes() const { return size_t(P) * kSortRecord; }
  int64_t PageOf(int64_t i) const { return i / k; }
  uint8_t* At(int64_t i) {
    int64_t p = i / k;
    return buf[pageBuf[p]].data() + (i - p * k) * E;
  }
  bool Loaded(int64_t i) const {
    int64_t p = i / k;
    return p < int64_t(pageBuf.size()) && pageBuf[p] >= 0;
  }
};

void CreateSpill() {
  // A new file of our own, never through a link; a leftover that no
  // process holds is removed first, one that another build holds is not
  // touched.
  platform::FileHandle h;
  int rc = platform::FileCreateTemp(kSpillFileName, &h);
  if (rc) BuildError("Failure sorting keys. [Index_On]", rc);
  gSpill = h;
}

void WriteSortPage(SortArray& s, int64_t page, int b) {
  int rc = platform::FileSeek(gSpill, uint64_t(page) * s.PageBytes());
  if (rc) BuildError("Error reading sort page.  [Index_On]", rc);
  rc = platform::FileWrite(gSpill, s.buf[b].data(), s.PageBytes());
  if (rc) BuildError("Write error - disk full. [Index_On]", rc);
}

void ReadSortPage(SortArray& s, int64_t page, int b) {
  int rc = platform::FileSeek(gSpill, uint64_t(page) * s.PageBytes());
  if (rc) BuildError("Error reading sort page. [Index_On]", rc);
  size_t got = 0;
  rc = platform::FileRead(gSpill, s.buf[b].data(), s.PageBytes(), &got);
  if (rc || got < s.PageBytes()) BuildError("Error reading sort page. [Index_On]", rc ? rc : 213);
}

void AddSortElement(SortArray& s, const uint8_t* el) {
  if (s.fillPos == 0) {
    if (s.fillPage >= s.B) {
      if (!s.spilled) {
        CreateSpill();
        s.spilled = true;
        std::vector<uint8_t> filler(s.PageBytes(), 0);
        for (int p = 0; p < s.B - 1; p++) {
          int rc = platform::FileWrite(gSpill, filler.data(), filler.size());
          if (rc) BuildError("Write error - disk full. [Index_On]", rc);
        }
      }
      int b = s.B - 1;
      WriteSortPage(s, s.bufPage[b], b);
      s.pageBuf[s.bufPage[b]] = -1;
      s.bufPage[b] = s.fillPage;
    }
    s.pageBuf.push_back(s.fillPage < s.B ? int(s.fillPage) : s.B - 1);
  }
  std::memcpy(s.buf[s.pageBuf[s.fillPage]].data() + s.fillPos * s.E, el, s.E);
  s.count++;
  if (++s.fillPos == s.k) {
    s.fillPos = 0;
    s.fillPage++;
  }
}

// Brings the page of element target into a buffer, never evicting the pages
// of keep1 and keep2 (-1: none).
inline void EnsureSortPage(SortArray& s, int64_t target, int64_t keep1, int64_t keep2) {
  int64_t page = target / s.k;
  if (s.pageBuf[page] >= 0) return;
  int64_t p1 = keep1 >= 0 ? keep1 / s.k : -1, p2 = keep2 >= 0 ? keep2 / s.k : -1;
  int b = 0;
  while (b < s.B && (s.bufPage[b] == p1 || s.bufPage[b] == p2)) b++;
  if (s.changed[b]) WriteSortPage(s, s.bufPage[b], b);
  if (s.bufPage[b] >= 0) s.pageBuf[s.bufPage[b]] = -1;
  ReadSortPage(s, page, b);
  s.bufPage[b] = page;
  s.pageBuf[page] = b;
  s.changed[b] = 0;
}

inline bool SortKeyLess(const SortArray& s, const uint8_t* a, const uint8_t* b) {
  int c = std::memcmp(a + 4, b + 4, s.L);
  if (c) return c < 0;
  uint32_t ra = uint32_t(a[0]) | a[1] << 8 | a[2] << 16 | uint32_t(a[3]) << 24;
  uint32_t rb = uint32_t(b[0]) | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
  return ra < rb;
}

void SwapSortElements(SortArray& s, int64_t i, int64_t j) {
  uint8_t* a = s.At(i);
  uint8_t* b = s.At(j);
  std::memcpy(s.temp.data(), a, s.E);
  std::memcpy(a, b, s.E);
  std::memcpy(b, s.temp.data(), s.E);
  s.changed[s.pageBuf[i / s.k]] = 1;
  s.changed[s.pageBuf[j / s.k]] = 1;
}

void SortKeys(SortArray& s) {
  struct Range {
    int64_t l, r;
  };
  std::vector<Range> stack;  // unbounded: any number of keys
  if (s.count > 0) stack.push_back({0, s.count - 1});
  while (!stack.empty()) {
    int64_t L = stack.back().l, R = stack.back().r;
    stack.pop_back();
    while (L < R) {
      int64_t i = L, j = R, m = (i + j) / 2;
      EnsureSortPage(s, m, i, j);
      std::memcpy(s.pivot.data(), s.At(m), s.E);
      do {
        TabBusyTick();
        EnsureSortPage(s, i, j, m);
        while (SortKeyLess(s, s.At(i), s.pivot.data())) {
          i++;
          EnsureSortPage(s, i, j, m);
        }
        EnsureSortPage(s, j, i, m);
        while (SortKeyLess(s, s.pivot.data(), s.At(j))) {
          j--;
          EnsureSortPage(s, j, i, m);
        }
        if (i <= j) {
          if (i != j) {
            EnsureSortPage(s, i, j, -1);
            EnsureSortPage(s, j, i, -1);
            SwapSortElements(s, i, j);
          }
          i++;
          j--;
        }
      } while (i <= j);
      if (j - L < R - i) {
        if (i < R) stack.push_back({i, R});
        R = j;
      } else {
        if (L < j) stack.push_back({L, j});
        L = i;
      }
    }
  }
}

// ---- writing the tree -----------------------------------------------------------

// Collects node records in a window of consecutive numbers; the writer's
// numbering makes most writes land just after the previous ones.
struct NodeWriter {
  platform::FileHandle f = platform::kNoFile;
  int N = 0;
  std::string name;
  int64_t base = 1, top = 0;  // window covers [base, top]
  std::vector<uint8_t> window;
  static constexpr int64_t kWindowNodes = 16384;

  void Fail(int rc) { BuildError("Error writing index file: " + name + ". [Index_On]", rc); }
  void WriteAt(int64_t own, const uint8_t* data, size_t n) {
    int rc = platform::FileSeek(f, uint64_t(own) * N);
    if (!rc) rc = platform::FileWrite(f, data, n);
    if (rc) Fail(rc);
  }
  void Flush() {
    if (top >= base) WriteAt(base, window.data(), size_t(top - base + 1) * N);
    top = base - 1;
  }
  void Put(int64_t own, const IndexNode& n) {
    uint8_t rec[kNodeBufferBytes];
    EncodeNode(n, N - 21, rec);
    if (own < base) {
      WriteAt(own, rec, N);
      return;
    }
    if (own >= base + kWindowNodes) {
      Flush();
      base = own;
      top = own - 1;
      std::fill(window.begin(), window.end(), 0);
    }
    std::memcpy(window.data() + (own - base) * N, rec, N);
    if (own > top) top = own;
  }
};

void Talk(const std::string& s) {
  if (kernel::Core.IndexTalk) platform::ConsoleWrite(s);
}
void TalkUp(const std::string& s) {
  if (!kernel::Core.IndexTalk) return;
  platform::GotoXY(1, std::max(1, platform::WhereY() - 1));
  platform::ConsoleWrite(s);
}

void CheckKey(const std::string& key, int L, const std::string& name) {
  if (int(key.size()) != L) IndexError(KeyLengthText(L, key, name, " [Index_On]"), 216);
}

// Sorts the keys of every record and writes nodes 1..count.
void MakeIndexBuild(const KeyMaker& km, const std::string& name, bool soundex, bool descending,
                    int L, platform::FileHandle out) {
  SortArray s;
  s.L = L;
  s.E = L + 7;
  int64_t budget = int64_t(platform::MaxAvail()) - 2 * s.E - 2000;
  if (budget > kMaxSortBudget) budget = kMaxSortBudget;
  if (budget < 0) budget = 0;
  s.B = int(budget / 65536) + 1;
  if (s.B < 3) s.B = 3;
  s.P = int((budget / kSortRecord) / s.B);
  if (s.P > 20) s.P -= s.P % 4;
  while (s.P * kSortRecord > 65520) s.P -= 4;
  s.k = int64_t(s.P) * kSortRecord / s.E;
  if (s.k <= 0) IndexError("Insufficient memory to sort keys: [Index_On]", 217);
  for (uint32_t need : {uint32_t(s.E), uint32_t(s.E)}) {
    if (platform::MaxAvail() <= need || !platform::Allocate(need))
      IndexError("Insufficient memory to sort keys: " + name, 217);
    s.allocated += need;
  }
  s.pivot.resize(s.E);
  s.temp.resize(s.E);
  for (int b = 0; b < s.B; b++) {
    uint32_t need = uint32_t(s.PageBytes());
    if (platform::MaxAvail() <= need || !platform::Allocate(need))
      IndexError("Insufficient memory to sort keys: " + name, 217);
    s.allocated += need;
    s.buf.emplace_back(s.PageBytes(), 0);
    s.bufPage.push_back(b);
    s.changed.push_back(0);
  }

  Talk("\rGenerating keys...\r\n");
  const int32_t count = TabRecCount();
  std::vector<uint8_t> el(s.E);
  for (int32_t r = 1; r <= count; r++) {
    TabGoRaw(r);
    std::string key = TransformKey(km(), soundex, descending);
    CheckKey(key, L, name);
    el[0] = r & 0xFF;
    el[1] = (r >> 8) & 0xFF;
    el[2] = (r >> 16) & 0xFF;
    el[3] = (r >> 24) & 0xFF;
    std::memcpy(el.data() + 4, key.data(), L);
    el[4 + L] = (r >> 8) & 0xFF;
    el[5 + L] = r & 0xFF;
    AddSortElement(s, el.data());
    if (kernel::Core.IndexTalk) Talk("\r" + std::to_string(r));
  }
  std::fill(s.changed.begin(), s.changed.end(), 1);
  Talk("\r      ");
  TalkUp("Sorting keys...   \r\n");
  SortKeys(s);
  TalkUp("Creating Index File...\r\n");

  NodeWriter w;
  w.f = out;
  w.N = L + 21;
  w.name = name;
  w.window.assign(size_t(NodeWriter::kWindowNodes) * w.N, 0);
  struct Job {
    int64_t lo, hi;
    int32_t own, parent;
  };
  std::vector<Job> stack{{1, count, 1, 0}};
  int32_t next = 1;
  auto el1 = [&](int64_t e) { return s.At(e - 1); };  // element e of 1..count
  while (!stack.empty()) {
    Job j = stack.back();
    stack.pop_back();
    if (j.lo > j.hi) continue;
    int64_t m = (j.lo + j.hi) / 2;
    // The middle moves left over keys equal to its own, so that every equal
    // key ends in its right subtree. The range is sorted: the first equal
    // key is found by halving (a long run of equal keys stays linear).
    EnsureSortPage(s, m - 1, count - 1, -1);
    std::memcpy(s.temp.data(), el1(m), s.E);
    for (int64_t a = j.lo, b = m; a < b;) {
      int64_t x = (a + b) / 2;
      EnsureSortPage(s, x - 1, count - 1, -1);
      if (std::memcmp(el1(x) + 4, s.temp.data() + 4, L) == 0)
        b = x;
      else
        a = x + 1;
      m = b;
    }
    EnsureSortPage(s, m - 1, count - 1, -1);
    const uint8_t* e = el1(m);
    IndexNode n;
    n.recNo = int32_t(uint32_t(e[0]) | e[1] << 8 | e[2] << 16 | uint32_t(e[3]) << 24);
    n.own = j.own;
    n.parent = j.parent;
    n.keyLen = uint8_t(L);
    std::memcpy(n.key, e + 4, L);
    n.left = (m - 1 < j.lo) ? 0 : ++next;
    n.right = (m + 1 > j.hi) ? 0 : ++next;
    w.Put(j.own, n);
    TabBusyTick();
    if (kernel::Core.IndexTalk) Talk("\r" + IntText(j.own, 5));
    if (kernel::Core.RecordReadHook) kernel::Core.RecordReadHook();
    // Left subtree first, as the nodes were numbered.
    if (n.right) stack.push_back({m + 1, j.hi, n.right, j.own});
    if (n.left) stack.push_back({j.lo, m - 1, n.left, j.own});
  }
  w.Flush();
  Talk("\r\n");
  if (s.spilled) EraseOwnSpillFile();
}

struct TempFile {
  platform::FileHandle h = platform::kNoFile;
  std::string name;
  ~TempFile() {
    if (h != platform::kNoFile) {
      platform::FileClose(h);
      platform::FileErase(name);
    }
  }
};

}  // namespace

void EraseOwnSpillFile() {
  if (gSpill == platform::kNoFile) return;
  platform::FileErase(kSpillFileName);  // erased while still locked, then closed
  platform::FileClose(gSpill);
  gSpill = platform::kNoFile;
}

void BuildIndexFile(const KeyMaker& km, const std::string& name, bool soundex, bool descending) {
  const std::string key = TransformKey(km(), soundex, descending);
  const int L = soundex ? 4 : int(key.size());
  if (L < 1 || L > kMaxIndexKeyLength)
    IndexError(KeyLengthText(L < 1 ? 1 : kMaxIndexKeyLength, key, name, " [Index_On]"), 216);
  if (platform::MaxAvail() <= kControlBytes)
    IndexError("Insufficient memory to create index " + name + ". [Index_On/MakeIndex]", 217);
  const int N = L + 21;

  // The temporary file beside the index, new and our own (never through a
  // link); a leftover of a killed build that no process holds is removed.
  TempFile tmp;
  for (int i = 1; i <= 99 && tmp.h == platform::kNoFile; i++) {
    std::string t = name + "~" + std::to_string(i);
    platform::FileHandle h;
    if (platform::FileCreateTemp(t, &h) != 0) continue;
    tmp.h = h;
    tmp.name = t;
  }
  if (tmp.h == platform::kNoFile) IndexError("Error creating index file: " + name, 5);

  const int32_t count = TabRecCount();
  const int32_t keep = TabRecNo();
  IndexHeader h;
  SetHeaderSignature(h, kIndexSignature);
  SetHeaderKeyLength(h, uint8_t(L));
  SetHeaderRecordCount(h, count);
  auto writeRec = [&](int64_t at, const uint8_t* data) {
    int rc = platform::FileSeek(tmp.h, uint64_t(at) * N);
    if (!rc) rc = platform::FileWrite(tmp.h, data, N);
    if (rc) IndexError("Error writing index file: " + name, rc);
  };
  try {
    if (count <= 1) {
      IndexNode n;
      n.own = 1;
      n.keyLen = uint8_t(L);
      if (count == 1) {
        TabGoRaw(1);
        std::string k1 = TransformKey(km(), soundex, descending);
        CheckKey(k1, L, name);
        n.recNo = 1;
        std::memcpy(n.key, k1.data(), L);
      }
      uint8_t rec[kNodeBufferBytes];
      EncodeNode(n, L, rec);
      writeRec(1, rec);
    } else {
      MakeIndexBuild(km, name, soundex, descending, L, tmp.h);
    }
  } catch (...) {
    if (gSpill != platform::kNoFile) EraseOwnSpillFile();
    if (count >= 1) TabGoRaw(keep);
    throw;
  }
  if (count >= 1) TabGoRaw(keep);

  // First and last: the leftmost and rightmost nodes (bounded walks).
  if (count > 0) {
    for (int side = 0; side < 2; side++) {
      int32_t k = 1, rec = 0;
      for (int64_t steps = 0; k && steps <= count; steps++) {
        uint8_t buf[kNodeBufferBytes];
        size_t got = 0;
        int rc = platform::FileSeek(tmp.h, uint64_t(k) * N);
        if (!rc) rc = platform::FileRead(tmp.h, buf, N, &got);
        if (rc || got != size_t(N)) IndexError("Error reading index file: " + name, rc ? rc : 100);
        IndexNode n;
        DecodeNode(buf, L, &n);
        rec = n.recNo;
        k = side == 0 ? n.left : n.right;
      }
      if (side == 0)
        SetHeaderFirst(h, rec);
      else
        SetHeaderLast(h, rec);
    }
  }
  std::vector<uint8_t> rec0(N, 0);
  std::memcpy(rec0.data(), h.bytes, kIndexHeaderBytes);
  writeRec(0, rec0.data());  // the header last
  int rc = platform::FileCommit(tmp.h);
  if (rc) IndexError("Error writing index file: " + name, rc);
  rc = platform::FileClose(tmp.h);
  tmp.h = platform::kNoFile;
  if (rc) {
    platform::FileErase(tmp.name);
    IndexError("Error closing index file: " + name, rc);
  }
  rc = platform::FileRename(tmp.name, name);
  if (rc) {
    platform::FileErase(tmp.name);
    IndexError("Error creating index file: " + name, rc);
  }
}

namespace {

void MakeIndexBody(const KeyMaker& km, const std::string& given) {
  kernel::Core.ErrorCode = 0;
  if (kernel::TrimRight(given).empty())
    IndexError("Index filename not specified. [Index_On/MakeIndex]", 220);
  bool nocache, soundex, descending;
  std::string name = ParseIndexName(given, &nocache, &soundex, &descending);
  if (name.empty()) IndexError("Index filename not specified. [Index_On/MakeIndex]", 220);
  std::string full = FullIndexName(name);
  if (!TableOpen())
    IndexError("Database not open attempting to index to " + full + ". [Index_On/MakeIndex]", 215);
  if (!km) IndexError("Attempt to open index with NIL KeyMaker. [Index_On/MakeIndex]", 220);
  if (IsOpenAnywhere(full)) IndexError(full + "  [MakeIndex/INDEX_ON]", 214);
  BuildIndexFile(km, full, soundex, descending);
}

}  // namespace
}  // namespace ind

using namespace ind;

void MakeIndex(const KeyMaker& keyMaker, const std::string& name) {
  try {
    MakeIndexBody(keyMaker, name);
  } catch (IndexAbort&) {
  }
}

void Index_On(const KeyMaker& keyMaker, const std::string& name) {
  CloseIndexes(Area());
  MakeIndex(keyMaker, name);
  if (kernel::Core.ErrorCode == 0) Set_Index_To(keyMaker, name, 1);
}

void REINDEX() {
  try {
    if (!TableOpen()) IndexError("No database open in current work area [REINDEX]", 215);
    const int area = Area();
    AreaIndexes& ar = AreaOf(area);
    bool any = false;
    for (int o = 1; o <= kOrders; o++) any = any || ar.opened[o] != nullptr;
    if (!any) IndexError("No open indexes with " + TabDbfName() + " [REINDEX]", 221);
    int keep = CurrentOrder();
    SET_ORDER_TO(1);
    kernel::Core.ErrorCode = 0;
    uint16_t first = 0;
    std::string firstMsg;
    auto note = [&] {
      if (kernel::Core.ErrorCode && !first) {
        first = kernel::Core.ErrorCode;
        firstMsg = kernel::Core.ErrorMsg;
      }
    };
    for (int o = 1; o <= kOrders; o++) {
      IndexControl* c = ar.opened[o].get();
      if (!c) continue;
      bool hadCache = o == 1 && ar.cache != nullptr;
      bool soundex = c->soundex, descending = c->descending;
      KeyMaker km = c->keyMaker;
      std::string name = c->name;
      // The file is about to be replaced: closed marked as unfinished, so
      // that a run killed before the new one is in place rebuilds it at its
      // next start rather than trust a count the table no longer has.
      if (c->inUseMark) SetHeaderRecordCount(c->header, -1);
      try {
        kernel::Core.ErrorCode = 0;
        CloseIndex(area, o);
      } catch (IndexAbort&) {
        note();
      }
      if (soundex) name += " SOUNDEX";
      if (descending) name += " DESCENDING";
      MakeIndex(km, name);
      note();
      if (!hadCache) name += " NOCACHE";
      Set_Index_To(km, name, o);
      note();
    }
    if (keep > 1) SET_ORDER_TO(keep);
    note();
    if (first) {
      kernel::Core.ErrorCode = first;
      kernel::Core.ErrorMsg = firstMsg;
    }
  } catch (IndexAbort&) {
  }
}

void IndexTalkOn() { kernel::Core.IndexTalk = true; }
void IndexTalkOff() { kernel::Core.IndexTalk = false; }

}  // namespace db
