// The index build: every record's key is sorted (in memory when this
// platform's sort memory holds them all, else in the page buffers of the
// memory budget when they hold them all, else as sorted runs in the spill
// file "843~~567.$$$" that are merged), then written as a balanced binary
// search tree.
//
// The new tree goes to a temporary file beside the index: nodes first, the
// header last, committed to disk and renamed over the old file, so a failed
// or killed build leaves the old file as it was. Equal keys are ordered by
// their full record number. The spill file is held locked while in use and
// erased by the process that made it.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "db/ind_internal.h"
#include "db/ind_sort.h"
#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "kernel/settings.h"
#include "platform/file_release.h"
#include "platform/runtime.h"

namespace db {
namespace ind {

namespace {

constexpr uint32_t kMaxSortBudget = 589824;  // 9 x 65,536
constexpr int kSortRecord = 128;
constexpr int32_t kTalkEvery = 1024;  // records or nodes between two running counts
// What the sort in memory may hold at once: far beyond the page buffers of
// the memory budget (the limit of the 16-bit machine the build was laid out
// for), so that the tables of this platform's users sort without the spill
// file; keys that need more are sorted through it.
uint64_t gSortMemory = kSortMemory;

platform::FileHandle gSpill = platform::kNoFile;  // our spill file, while it exists

void BuildError(const std::string& text, int code) { IndexError(text, uint16_t(code)); }

// ---- the sort array -------------------------------------------------------------
//
// The keys are collected in page buffers (B pages of k elements each). When
// they all fit, they are sorted there and read through their order. When
// they do not, every buffer load is sorted and written to the spill file as
// a run, page by page, and the runs are merged (as many at a time as the
// buffers hold slices for) into one sorted run that the tree is written
// from, its pages read through the buffers, the least recently used one
// replaced. Every page of the spill file is read a few times at most,
// whatever the keys.

struct SortArray {
  int L = 0;      // key length
  int E = 0;      // element size: record number (4) + key (L) + 2
  int B = 0;      // page buffers
  int P = 0;      // page size in 128-byte records
  int64_t k = 0;  // elements per page
  std::vector<std::vector<uint8_t>> buf;
  int64_t count = 0;  // elements added
  int64_t held = 0;   // elements in the buffers, not yet in a run
  bool spilled = false;
  uint32_t allocated = 0;
  std::vector<const uint8_t*> order;  // the buffered elements in key order
  struct Run {
    int64_t page, length;  // first page in the spill file, elements
  };
  std::vector<Run> runs;
  int64_t nextPage = 0;  // first page of the spill file not yet used
  uint32_t ticks = 0;
  // The pages of the sorted run in the buffers, after a spill.
  std::vector<int64_t> bufPage;
  std::vector<uint64_t> lastUse;
  std::vector<int> pageBuf;
  uint64_t clock = 0;

  ~SortArray() {
    if (allocated) platform::Release(allocated);
  }
  size_t PageBytes() const { return size_t(P) * kSortRecord; }
  uint8_t* Slot(int64_t i) { return buf[size_t(i / k)].data() + (i % k) * E; }
  uint64_t Offset(int64_t page, int64_t i) const {
    return uint64_t(page + i / k) * PageBytes() + uint64_t(i % k) * E;
  }
  // A step of the long work, now and then.
  void Tick() {
    if ((++ticks & 0xFFF) == 0) TabBusyTick();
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

void SpillWrite(uint64_t at, const uint8_t* data, size_t n) {
  int rc = platform::FileSeek(gSpill, at);
  if (rc) BuildError("Error reading sort page.  [Index_On]", rc);
  rc = platform::FileWrite(gSpill, data, n);
  if (rc) BuildError("Write error - disk full. [Index_On]", rc);
}

void SpillRead(uint64_t at, uint8_t* data, size_t n) {
  int rc = platform::FileSeek(gSpill, at);
  if (rc) BuildError("Error reading sort page. [Index_On]", rc);
  size_t got = 0;
  rc = platform::FileRead(gSpill, data, n, &got);
  if (rc || got < n) BuildError("Error reading sort page. [Index_On]", rc ? rc : 213);
}

inline bool SortKeyLess(const SortArray& s, const uint8_t* a, const uint8_t* b) {
  int c = std::memcmp(a + 4, b + 4, s.L);
  if (c) return c < 0;
  uint32_t ra = uint32_t(a[0]) | a[1] << 8 | a[2] << 16 | uint32_t(a[3]) << 24;
  uint32_t rb = uint32_t(b[0]) | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
  return ra < rb;
}

// The buffered elements in key order, then record number (a total order,
// so that any way of sorting gives the same file).
void SortHeld(SortArray& s) {
  s.order.resize(size_t(s.held));
  for (int64_t i = 0; i < s.held; i++) s.order[size_t(i)] = s.Slot(i);
  std::sort(s.order.begin(), s.order.end(), [&s](const uint8_t* a, const uint8_t* b) {
    s.Tick();
    return SortKeyLess(s, a, b);
  });
}

// The buffered elements, sorted, become a run at the end of the spill file.
void SpillRun(SortArray& s) {
  if (!s.spilled) {
    CreateSpill();
    s.spilled = true;
  }
  SortHeld(s);
  std::vector<uint8_t> page(s.PageBytes(), 0);
  for (int64_t o = 0; o < s.held; o++) {
    std::memcpy(page.data() + (o % s.k) * s.E, s.order[size_t(o)], s.E);
    if (o % s.k == s.k - 1 || o == s.held - 1) {
      SpillWrite(uint64_t(s.nextPage + o / s.k) * s.PageBytes(), page.data(), page.size());
      std::fill(page.begin(), page.end(), 0);
    }
  }
  s.runs.push_back({s.nextPage, s.held});
  s.nextPage += (s.held + s.k - 1) / s.k;
  s.held = 0;
}

void AddSortElement(SortArray& s, const uint8_t* el) {
  if (s.held == int64_t(s.B) * s.k) SpillRun(s);
  std::memcpy(s.Slot(s.held), el, s.E);
  s.held++;
  s.count++;
}

// The most runs one merge takes: each gets a slice of the buffers of at
// least 2 KB (or one element), and the merged run one more.
size_t MergeFanIn(const SortArray& s) {
  int64_t least = std::max<int64_t>(1, std::min<int64_t>(s.k, 2048 / s.E));
  int64_t perBuffer = int64_t(s.PageBytes()) / (least * s.E);
  return size_t(std::max<int64_t>(2, s.B * perBuffer - 1));
}

// Merges runs [first, first + n) into one new run at the end of the spill
// file, reading and writing through slices of the page buffers.
SortArray::Run MergeRuns(SortArray& s, size_t first, size_t n) {
  const int64_t perBuffer = (int64_t(n) + s.B) / s.B;  // n + 1 slices
  const int64_t slice =
      std::max<int64_t>(1, std::min<int64_t>(s.k, int64_t(s.PageBytes()) / (perBuffer * s.E)));
  auto sliceAt = [&](size_t j) {
    return s.buf[j / size_t(perBuffer)].data() + (j % size_t(perBuffer)) * slice * s.E;
  };
  struct Cursor {
    SortArray::Run run;
    int64_t next = 0;            // elements read
    int64_t head = 0, tail = 0;  // the slice's unread elements
    uint8_t* data = nullptr;
  };
  std::vector<Cursor> c(n);
  auto refill = [&](Cursor& u) {
    const int64_t want = std::min({slice, u.run.length - u.next, s.k - u.next % s.k});
    SpillRead(s.Offset(u.run.page, u.next), u.data, size_t(want) * s.E);
    u.next += want;
    u.head = 0;
    u.tail = want;
  };
  int64_t total = 0;
  for (size_t j = 0; j < n; j++) {
    c[j].run = s.runs[first + j];
    c[j].data = sliceAt(j);
    total += c[j].run.length;
    refill(c[j]);
  }
  auto current = [&](size_t j) { return c[j].data + c[j].head * s.E; };
  auto later = [&](size_t a, size_t b) { return SortKeyLess(s, current(b), current(a)); };
  std::vector<size_t> heap(n);
  for (size_t j = 0; j < n; j++) heap[j] = j;
  std::make_heap(heap.begin(), heap.end(), later);

  const SortArray::Run out{s.nextPage, total};
  uint8_t* staged = sliceAt(n);
  int64_t start = 0, held = 0;  // output index of the first staged element, staged
  auto flush = [&] {
    if (held) SpillWrite(s.Offset(out.page, start), staged, size_t(held) * s.E);
    start += held;
    held = 0;
  };
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    const size_t j = heap.back();
    std::memcpy(staged + held * s.E, current(j), s.E);
    held++;
    if (held == std::min(slice, s.k - start % s.k)) flush();
    Cursor& u = c[j];
    if (++u.head == u.tail && u.next < u.run.length) refill(u);
    if (u.head < u.tail)
      std::push_heap(heap.begin(), heap.end(), later);
    else
      heap.pop_back();
    s.Tick();
  }
  flush();
  // The last page written whole, so that every page reads back in full.
  const int64_t pages = (total + s.k - 1) / s.k;
  if (total % s.k) {
    std::vector<uint8_t> zero(size_t(s.k - total % s.k) * s.E + s.PageBytes() % s.E, 0);
    SpillWrite(s.Offset(out.page, total), zero.data(), zero.size());
  }
  s.nextPage += pages;
  return out;
}

// All keys added: sorted in the buffers, or merged in the spill file until
// one run holds them all.
void FinishSort(SortArray& s) {
  if (!s.spilled) return SortHeld(s);
  if (s.held) SpillRun(s);
  s.order.clear();
  s.order.shrink_to_fit();
  const size_t fan = MergeFanIn(s);
  while (s.runs.size() > 1) {
    std::vector<SortArray::Run> merged;
    for (size_t first = 0; first < s.runs.size(); first += fan) {
      const size_t n = std::min(fan, s.runs.size() - first);
      merged.push_back(n == 1 ? s.runs[first] : MergeRuns(s, first, n));
    }
    s.runs = merged;
  }
  const int64_t pages = (s.runs[0].length + s.k - 1) / s.k;
  s.pageBuf.assign(size_t(pages), -1);
  s.bufPage.assign(size_t(s.B), -1);
  s.lastUse.assign(size_t(s.B), 0);
}

// Sorted element i (0-based). After a spill the pointer holds until the
// next call that brings in another page.
const uint8_t* Sorted(SortArray& s, int64_t i) {
  if (!s.spilled) return s.order[size_t(i)];
  const int64_t page = i / s.k;
  int b = s.pageBuf[size_t(page)];
  if (b < 0) {
    b = 0;
    for (int x = 1; x < s.B; x++)
      if (s.lastUse[size_t(x)] < s.lastUse[size_t(b)]) b = x;
    if (s.bufPage[size_t(b)] >= 0) s.pageBuf[size_t(s.bufPage[size_t(b)])] = -1;
    SpillRead(uint64_t(s.runs[0].page + page) * s.PageBytes(), s.buf[size_t(b)].data(),
              s.PageBytes());
    s.bufPage[size_t(b)] = page;
    s.pageBuf[size_t(page)] = b;
  }
  s.lastUse[size_t(b)] = ++s.clock;
  return s.buf[size_t(b)].data() + (i % s.k) * s.E;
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
  uint8_t single[kNodeBufferBytes] = {};  // a node below the window
  int64_t singleOwn = 0;                  // its number, 0 none
  static constexpr int64_t kWindowNodes = 16384;

  void Fail(int rc) { BuildError("Error writing index file: " + name + ". [Index_On]", rc); }
  void WriteAt(int64_t own, const uint8_t* data, size_t n) {
    int rc = platform::FileSeek(f, uint64_t(own) * N);
    if (!rc) rc = platform::FileWrite(f, data, n);
    if (rc) Fail(rc);
  }
  void Flush() {
    if (singleOwn) WriteAt(singleOwn, single, N);
    singleOwn = 0;
    if (top >= base) {
      WriteAt(base, window.data(), size_t(top - base + 1) * N);
      // The disk takes the nodes while the next ones are made.
      platform::FileStartCommit(f, uint64_t(base) * N, uint64_t(top - base + 1) * N);
    }
    top = base - 1;
  }
  // The place of node own's record, to be filled before the next call.
  uint8_t* Place(int64_t own) {
    if (singleOwn) WriteAt(singleOwn, single, N);
    singleOwn = 0;
    if (own < base) {
      singleOwn = own;
      return single;
    }
    if (own >= base + kWindowNodes) {
      Flush();
      base = own;
      top = own - 1;
      std::fill(window.begin(), window.end(), 0);
    }
    if (own > top) top = own;
    return window.data() + (own - base) * N;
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

// Writes the sorted elements 1..count as nodes 1..count of a balanced tree;
// element(e) gives element e's record number and key (a pointer that holds
// until the next call), same(a, b) whether two of its keys are the same
// (b with kPadBytes after it). Children are numbered when their parent is
// written, left before right, and the left subtree is written first.
template <class Element, class Same>
void WriteTree(Element element, Same same, int L, int32_t count, NodeWriter& w, int32_t* first,
               int32_t* last) {
  struct Job {
    int64_t lo, hi;
    int32_t own, parent;
  };
  // Every left subtree holds at most half its range, so the jobs waiting
  // are at most one more than the halvings of count.
  std::vector<Job> stack;
  stack.reserve(64);
  stack.push_back({1, count, 1, 0});
  int32_t next = 1;
  int64_t written = 0;  // nodes
  uint8_t middle[4 + kMaxIndexKeyLength + kPadBytes] = {};
  auto sameKey = [&](int64_t e) { return same(element(e) + 4, middle + 4); };
  while (!stack.empty()) {
    Job j = stack.back();
    stack.pop_back();
    if (j.lo > j.hi) continue;
    int64_t m = (j.lo + j.hi) / 2;
    // The middle moves left over keys equal to its own, so that every equal
    // key ends in its right subtree. The range is sorted: when the key
    // before differs, the middle stays; when the range's first key is the
    // middle's, the middle moves to it; otherwise the first equal key is
    // found by halving between.
    if (m > j.lo) {
      std::memcpy(middle, element(m), size_t(4 + L));
      if (sameKey(m - 1)) {
        if (sameKey(j.lo)) {
          m = j.lo;
        } else {
          int64_t a = j.lo, b = m - 1;  // a differs, b is equal
          while (b - a > 1) {
            const int64_t x = a + (b - a) / 2;
            if (sameKey(x))
              b = x;
            else
              a = x;
          }
          m = b;
        }
      }
    }
    const uint8_t* e = element(m);
    // The tree holds the elements in order: the first and the last are its
    // leftmost and rightmost nodes.
    const int32_t recNo = RecordI32(e);
    if (m == 1) *first = recNo;
    if (m == count) *last = recNo;
    const int32_t left = (m - 1 < j.lo) ? 0 : ++next;
    const int32_t right = (m + 1 > j.hi) ? 0 : ++next;
    uint8_t* rec = w.Place(j.own);
    std::memcpy(rec + kNodeRecNoAt, e, 4);
    SetRecordI32(rec + kNodeOwnAt, j.own);
    SetRecordI32(rec + kNodeRightAt, right);
    SetRecordI32(rec + kNodeLeftAt, left);
    SetRecordI32(rec + kNodeParentAt, j.parent);
    rec[kNodeLengthAt] = uint8_t(L);
    std::memcpy(rec + kNodeKeyAt, e + 4, size_t(L));
    TabBusyTick();
    const bool last = stack.empty() && !left && !right;
    if (kernel::Core.IndexTalk && (++written % kTalkEvery == 0 || last))
      Talk("\r" + IntText(j.own, 5));
    if (kernel::Core.RecordReadHook) kernel::Core.RecordReadHook();
    if (right) stack.push_back({m + 1, j.hi, right, j.own});
    if (left) stack.push_back({j.lo, m - 1, left, j.own});
  }
  w.Flush();
}

// Sets up the page buffers of the memory budget (error 217 when it has no
// room for them); they take keys only when the sort in memory cannot.
void StartSortArray(SortArray& s, int L, const std::string& name, bool buffers) {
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
  for (int b = 0; b < s.B; b++) {
    uint32_t need = uint32_t(s.PageBytes());
    if (platform::MaxAvail() <= need || !platform::Allocate(need))
      IndexError("Insufficient memory to sort keys: " + name, 217);
    s.allocated += need;
    if (buffers) s.buf.emplace_back(s.PageBytes(), 0);
  }
}

// Sorts the keys of every record and writes nodes 1..count; *first and
// *last become the record numbers of the first and the last key.
void MakeIndexBuild(const KeyMaker& km, const std::string& name, bool soundex, bool descending,
                    int L, platform::FileHandle out, int32_t* first, int32_t* last) {
  const int32_t count = TabRecCount();
  MemorySort ms;
  const bool inMemory = MemorySort::BytesFor(count, L) <= gSortMemory && ms.Start(count, L);
  SortArray s;
  StartSortArray(s, L, name, !inMemory);

  Talk("\rGenerating keys...\r\n");
  std::vector<uint8_t> el(s.E);
  for (int32_t r = 1; r <= count; r++) {
    kernel::Core.ErrorCode = 0;
    TabGoRawFor(r, km);
    // A record that cannot be read has no key: the build stops with the
    // read's own error rather than index what the last one left.
    if (kernel::Core.ErrorCode != 0)
      IndexError(std::string(kernel::Core.ErrorMsg), kernel::Core.ErrorCode);
    std::string key = km();
    if (soundex || descending) TransformKeyInPlace(key, soundex, descending);
    CheckKey(key, L, name);
    const uint8_t* k = reinterpret_cast<const uint8_t*>(key.data());
    if (inMemory) {
      ms.Add(r, k);
    } else {
      el[0] = r & 0xFF;
      el[1] = (r >> 8) & 0xFF;
      el[2] = (r >> 16) & 0xFF;
      el[3] = (r >> 24) & 0xFF;
      std::memcpy(el.data() + 4, k, L);
      el[4 + L] = (r >> 8) & 0xFF;
      el[5 + L] = r & 0xFF;
      AddSortElement(s, el.data());
    }
    // The running count every 1,024 records and at the last: what stands on
    // the screen at the end is the same, written a thousandth as often.
    if (kernel::Core.IndexTalk && (r % kTalkEvery == 0 || r == count))
      Talk("\r" + std::to_string(r));
  }
  Talk("\r      ");
  TalkUp("Sorting keys...   \r\n");
  if (inMemory) {
    TabBusyTick();
    try {
      ms.Sort(&TabBusyTick);
    } catch (const std::bad_alloc&) {
      ms.Release();
      IndexError("Insufficient memory to sort keys: " + name, 217);
    }
  } else {
    FinishSort(s);
  }
  TalkUp("Creating Index File...\r\n");

  NodeWriter w;
  w.f = out;
  w.N = L + 21;
  w.name = name;
  w.window.assign(size_t(NodeWriter::kWindowNodes) * w.N, 0);
  if (inMemory)
    WriteTree([&ms](int64_t e) { return ms.Element(e - 1); },
              [L](const uint8_t* a, const uint8_t* b) { return KeyEqual(a, b, L); }, L, count, w,
              first, last);
  else
    WriteTree([&s](int64_t e) { return Sorted(s, e - 1); },
              [L](const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, L) == 0; }, L,
              count, w, first, last);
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
  // A name that fails is passed over for the next; when none will do, the
  // last failure's own code is reported.
  TempFile tmp;
  int createRc = 5;
  for (int i = 1; i <= 99 && tmp.h == platform::kNoFile; i++) {
    std::string t = name + "~" + std::to_string(i);
    platform::FileHandle h;
    createRc = platform::FileCreateTemp(t, &h);
    if (createRc != 0) continue;
    tmp.h = h;
    tmp.name = t;
  }
  if (tmp.h == platform::kNoFile)
    IndexError("Error creating index file: " + name, uint16_t(createRc));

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
  int32_t first = 0, last = 0;  // records of the first and the last key
  try {
    if (count <= 1) {
      IndexNode n;
      n.own = 1;
      n.keyLen = uint8_t(L);
      if (count == 1) {
        first = last = 1;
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
      MakeIndexBuild(km, name, soundex, descending, L, tmp.h, &first, &last);
    }
  } catch (...) {
    if (gSpill != platform::kNoFile) EraseOwnSpillFile();
    if (count >= 1) {
      // Back on the record the build began on; the move clears the error
      // code, and the build's own error is what the caller must see.
      const uint16_t code = kernel::Core.ErrorCode;
      const std::string msg = kernel::Core.ErrorMsg;
      TabGoRaw(keep);
      kernel::Core.ErrorCode = code;
      kernel::Core.ErrorMsg = msg;
    }
    throw;
  }
  if (count >= 1) TabGoRaw(keep);

  // First and last: the records of the leftmost and rightmost nodes (the
  // placeholder's 0 in an empty table).
  SetHeaderFirst(h, first);
  SetHeaderLast(h, last);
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
  // The file replaced has its blocks freed in the background.
  rc = platform::FileRenameInBackground(tmp.name, name);
  if (rc) {
    platform::FileErase(tmp.name);
    IndexError("Error creating index file: " + name, rc);
  }
  // The new file's name reaches the disk before anything relies on it: a
  // power cut must never bring back the file it replaced.
  rc = platform::CommitFolderOf(name);
  if (rc) IndexError("Error creating index file: " + name, rc);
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
void SetSortMemory(uint64_t bytes) { gSortMemory = bytes; }
void IndexTalkOff() { kernel::Core.IndexTalk = false; }

}  // namespace db
