// The index build's sort in memory (see ind_sort.h): elements kept as they
// came; when they did not come in order, entries of key and record number
// radix-sorted over the key's bits, then the elements laid out again.
#include "db/ind_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace db::ind {

namespace {

constexpr int kPrefixBytes = 12;         // key bytes a wide entry holds
constexpr int kCodeBits = 32;            // key bits a narrow entry holds
constexpr int kMostPassBits = 11;        // bits one pass sorts by
constexpr uint32_t kMostBuckets = 1024;  // of one pass over several key bytes

// Byte d (0-based) of the key a wide entry holds.
inline unsigned Digit(uint64_t hi, uint64_t lo, int d) {
  return d < 8 ? unsigned(hi >> (56 - 8 * d)) & 0xFF : unsigned(lo >> (32 + 8 * (11 - d))) & 0xFF;
}

inline uint32_t RecordOf(const uint8_t* el) {
  return uint32_t(el[0]) | el[1] << 8 | el[2] << 16 | uint32_t(el[3]) << 24;
}

inline void PutRecord(uint8_t* el, uint32_t rec) {
  el[0] = uint8_t(rec);
  el[1] = uint8_t(rec >> 8);
  el[2] = uint8_t(rec >> 16);
  el[3] = uint8_t(rec >> 24);
}

// Bits that tell apart v values (0 for one).
int BitsFor(uint32_t v) {
  int b = 0;
  while ((uint32_t(1) << b) < v) b++;
  return b;
}

// One pass over wide entries: the key bytes it sorts by, each with the
// weight of its values in the pass's bucket number.
struct Pass {
  std::vector<int> bytes;
  std::vector<std::array<uint32_t, 256>> weight;  // value's rank x the bytes after it
  uint32_t buckets = 1;
  uint32_t Bucket(uint64_t hi, uint64_t lo) const {
    uint32_t b = 0;
    for (size_t i = 0; i < bytes.size(); i++) b += weight[i][Digit(hi, lo, bytes[i])];
    return b;
  }
};

// f(i) for i from 0 to n - 1, the tick called after each kEvery of them.
template <class F>
inline void Steps(size_t n, const Ticker& tick, F f) {
  for (size_t at = 0; at < n;) {
    const size_t end = std::min(n, at + Ticker::kEvery);
    for (; at < end; at++) f(at);
    tick.Tick();
  }
}

// Stable counting passes over v by the bits [from, to), least significant
// first, at most kMostPassBits at a time; other is scratch of v's size.
void SortByBits(std::vector<uint64_t>& v, std::vector<uint64_t>& other, int from, int to,
                const Ticker& tick) {
  const int passes = (to - from + kMostPassBits - 1) / kMostPassBits;
  if (passes == 0) return;
  const int width = (to - from + passes - 1) / passes;
  std::vector<std::vector<uint32_t>> start(static_cast<size_t>(passes));
  for (int p = 0; p < passes; p++) start[size_t(p)].assign(size_t(1) << width, 0);
  const uint64_t mask = (uint64_t(1) << width) - 1;
  Steps(v.size(), tick, [&](size_t i) {
    for (int p = 0; p < passes; p++) start[size_t(p)][(v[i] >> (from + p * width)) & mask]++;
  });
  for (int p = 0; p < passes; p++) {
    uint32_t at = 0;
    for (uint32_t& c : start[size_t(p)]) {
      const uint32_t here = c;
      c = at;
      at += here;
    }
    uint32_t* s = start[size_t(p)].data();
    const int shift = from + p * width;
    Steps(v.size(), tick, [&](size_t i) { other[s[(v[i] >> shift) & mask]++] = v[i]; });
    v.swap(other);
  }
}

}  // namespace

uint64_t MemorySort::BytesFor(int64_t n, int L) {
  // The elements, and while they are sorted the wide entries twice; keys
  // longer than a wide entry holds are laid out again beside the elements.
  const uint64_t element = 4 + uint64_t(L);
  const uint64_t most = L > kPrefixBytes ? std::max<uint64_t>(32, 16 + element) : 32;
  return uint64_t(n) * (element + most);
}

bool MemorySort::Start(int64_t n, int L) {
  Release();
  L_ = L;
  stride_ = size_t(4 + L);
  inOrder_ = true;
  // Zeroed, so that a key read on past its end reads no unset byte.
  elements_.reset(new (std::nothrow) uint8_t[size_t(n) * stride_ + kPadBytes]());
  return elements_ != nullptr;
}

void MemorySort::Add(int32_t rec, const uint8_t* key) {
  uint8_t* el = elements_.get() + count_ * stride_;
  PutRecord(el, uint32_t(rec));
  std::memcpy(el + 4, key, size_t(L_));
  // The record numbers rise, so the keys are in order while none is less
  // than the one before.
  if (inOrder_ && count_ > 0) inOrder_ = !KeyLess(el + 4, el + 4 - stride_, L_);
  count_++;
}

// When the keys' bytes take so few values that a whole key fits kCodeBits
// as a code (each byte's rank among the values it takes, in as many bits as
// those need, the first byte highest), 8-byte entries of code and record
// number are sorted by the code's bits, and the keys are made again from
// the codes. False, with nothing changed, when the keys do not fit.
bool MemorySort::SortNarrow(const Counts& count) {
  const size_t n = count_;
  std::vector<std::array<uint32_t, 256>> rank(static_cast<size_t>(L_));
  std::vector<std::array<uint8_t, 256>> value(static_cast<size_t>(L_));
  std::vector<int> shift(static_cast<size_t>(L_)), width(static_cast<size_t>(L_));
  int total = 0;
  for (int d = L_ - 1; d >= 0; d--) {
    uint32_t values = 0;
    for (unsigned v = 0; v < 256; v++)
      if (count[size_t(d)][v]) {
        value[size_t(d)][values] = uint8_t(v);
        rank[size_t(d)][v] = values++;
      }
    shift[size_t(d)] = total;
    width[size_t(d)] = BitsFor(values);
    total += width[size_t(d)];
    if (total > kCodeBits) return false;
    if (width[size_t(d)])
      for (uint32_t& r : rank[size_t(d)]) r <<= shift[size_t(d)];
  }
  std::vector<uint64_t> v(n);
  Steps(n, tick_, [&](size_t i) {
    const uint8_t* el = elements_.get() + i * stride_;
    uint32_t code = 0;
    for (int d = 0; d < L_; d++) code |= rank[size_t(d)][el[4 + d]];
    v[i] = uint64_t(code) << 32 | RecordOf(el);
  });
  {
    std::vector<uint64_t> other(n);
    SortByBits(v, other, 32, 32 + total, tick_);
  }
  Steps(n, tick_, [&](size_t i) {
    uint8_t* out = elements_.get() + i * stride_;
    PutRecord(out, uint32_t(v[i]));
    const uint32_t code = uint32_t(v[i] >> 32);
    for (int d = 0; d < L_; d++)
      out[4 + d] = value[size_t(d)][(code >> shift[size_t(d)]) & ((1u << width[size_t(d)]) - 1)];
  });
  return true;
}

// Least significant key bytes first, each pass stable, so that the entries
// end ordered by their first 12 bytes and, where those are equal, by record
// number as they came. Key bytes whose values together number at most
// kMostBuckets take one pass; a byte of one value in every key takes none.
void MemorySort::RadixSort(const Counts& count) {
  const size_t n = count_;
  const int digits = std::min(L_, kPrefixBytes);
  entries_.resize(n);
  Steps(n, tick_, [&](size_t i) {
    const uint8_t* el = elements_.get() + i * stride_;
    uint8_t prefix[kPrefixBytes] = {};
    std::memcpy(prefix, el + 4, size_t(digits));
    uint64_t hi = 0;
    for (int d = 0; d < 8; d++) hi = hi << 8 | prefix[d];
    uint32_t mid = 0;
    for (int d = 8; d < kPrefixBytes; d++) mid = mid << 8 | prefix[d];
    entries_[i] = {hi, uint64_t(mid) << 32 | RecordOf(el)};
  });
  std::vector<Pass> passes;
  for (int d = digits - 1; d >= 0; d--) {
    std::array<uint32_t, 256> rank{};
    uint32_t values = 0;
    for (unsigned v = 0; v < 256; v++)
      if (count[size_t(d)][v]) rank[v] = values++;
    if (values < 2) continue;
    if (passes.empty() || passes.back().buckets * values > kMostBuckets) passes.emplace_back();
    Pass& p = passes.back();
    // This byte is more significant than those already in the pass.
    for (unsigned v = 0; v < 256; v++) rank[v] *= p.buckets;
    p.bytes.push_back(d);
    p.weight.push_back(rank);
    p.buckets *= values;
  }
  if (passes.empty()) return;
  std::vector<std::vector<uint32_t>> start(passes.size());
  for (size_t g = 0; g < passes.size(); g++) start[g].assign(passes[g].buckets, 0);
  Steps(n, tick_, [&](size_t i) {
    for (size_t g = 0; g < passes.size(); g++)
      start[g][passes[g].Bucket(entries_[i].hi, entries_[i].lo)]++;
  });
  std::vector<Entry> other(n);
  for (size_t g = 0; g < passes.size(); g++) {
    uint32_t at = 0;
    for (uint32_t& x : start[g]) {
      const uint32_t here = x;
      x = at;
      at += here;
    }
    const Pass& p = passes[g];
    uint32_t* s = start[g].data();
    Steps(n, tick_,
          [&](size_t i) { other[s[p.Bucket(entries_[i].hi, entries_[i].lo)]++] = entries_[i]; });
    entries_.swap(other);
  }
}

// Runs of entries with the same 12 bytes, ordered by the rest of their keys
// (in the elements as they came) and then by record number.
void MemorySort::OrderLongKeys() {
  const size_t n = entries_.size();
  const size_t rest = size_t(L_ - kPrefixBytes);
  auto tail = [&](const Entry& e) {
    return elements_.get() + size_t(uint32_t(e.lo) - 1) * stride_ + 4 + kPrefixBytes;
  };
  auto less = [&](const Entry& a, const Entry& b) {
    const int c = std::memcmp(tail(a), tail(b), rest);
    return c != 0 ? c < 0 : uint32_t(a.lo) < uint32_t(b.lo);
  };
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && entries_[j].hi == entries_[i].hi &&
           (entries_[j].lo >> 32) == (entries_[i].lo >> 32))
      j++;
    if (j - i > 1) {
      std::sort(entries_.begin() + long(i), entries_.begin() + long(j), less);
      tick_.Tick();
    }
    i = j;
  }
}

void MemorySort::Sort(void (*tick)()) {
  if (inOrder_) return;
  tick_.call = tick;
  // The values each key byte takes.
  Counts count(static_cast<size_t>(L_));
  for (auto& c : count) c.fill(0);
  const size_t n = count_;
  Steps(n, tick_, [&](size_t i) {
    const uint8_t* key = elements_.get() + i * stride_ + 4;
    for (int d = 0; d < L_; d++) count[size_t(d)][key[d]]++;
  });
  if (SortNarrow(count)) return;
  RadixSort(count);
  if (L_ > kPrefixBytes) {
    OrderLongKeys();
    // The elements again, in the entries' order.
    std::unique_ptr<uint8_t[]> sorted(new uint8_t[count_ * stride_ + kPadBytes]());
    Steps(n, tick_, [&](size_t i) {
      const uint32_t rec = uint32_t(entries_[i].lo);
      std::memcpy(sorted.get() + i * stride_, elements_.get() + size_t(rec - 1) * stride_, stride_);
    });
    elements_.swap(sorted);
  } else {
    // A wide entry holds the whole key: the elements are written over.
    Steps(n, tick_, [&](size_t i) {
      const Entry& e = entries_[i];
      uint8_t* out = elements_.get() + i * stride_;
      PutRecord(out, uint32_t(e.lo));
      for (int d = 0; d < L_; d++) out[4 + d] = uint8_t(Digit(e.hi, e.lo, d));
    });
  }
  std::vector<Entry>().swap(entries_);
}

void MemorySort::Release() {
  elements_.reset();
  count_ = 0;
  std::vector<Entry>().swap(entries_);
}

}  // namespace db::ind
