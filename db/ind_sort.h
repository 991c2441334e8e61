// The index build's sort in memory: the keys of records 1 to n, added in
// record order, sorted by their key bytes and then by the full record
// number (the build's total order, so that any way of sorting gives the
// same file), in memory this platform has beyond the page buffers of the
// memory budget.
//
// The keys are kept as elements of record number and key, as they came;
// keys that came in order are sorted already. Otherwise each key becomes an
// entry with its record number in the low 32 bits, radix-sorted over the
// key's bits, least significant first and each pass stable, which keeps the
// record order of equal keys; then the elements are laid out again in the
// entries' order. When the bytes of the keys take so few values that a key
// fits 32 bits as the ranks of its bytes among the values each takes (the
// programs' keys do: digits, an account, letters), the entry is 8 bytes of
// that code and the record number. Otherwise it is 16 bytes holding the
// key's first 12 bytes; key bytes that take few values are sorted together
// in one pass, a byte that is the same in every key takes none, and entries
// whose first 12 bytes are equal are then ordered by the rest of their keys.
//
// REQUIRES: Add is called for records 1, 2, ... n in turn, each key of the
// length given to Start.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace db::ind {

// Bytes beyond the last element that may be read (never used): keys of up
// to 8 bytes compare as one number.
constexpr size_t kPadBytes = 8;

// The first L (1 to 8) key bytes at p as a number, the first byte highest;
// reads 8 bytes.
inline uint64_t KeyHead(const uint8_t* p, int L) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
  return x >> (64 - 8 * L);
}
// Keys of L bytes compared; 8 bytes are read from each when L is below 8.
inline bool KeyLess(const uint8_t* a, const uint8_t* b, int L) {
  if (L <= 8) return KeyHead(a, L) < KeyHead(b, L);
  return std::memcmp(a, b, size_t(L)) < 0;
}
inline bool KeyEqual(const uint8_t* a, const uint8_t* b, int L) {
  if (L <= 8) return KeyHead(a, L) == KeyHead(b, L);
  return std::memcmp(a, b, size_t(L)) == 0;
}

// Calls a procedure now and then in long work (once every kEvery steps).
struct Ticker {
  static constexpr size_t kEvery = 65536;
  void (*call)() = nullptr;
  void Tick() const {
    if (call) call();
  }
};

class MemorySort {
 public:
  // The most bytes the sort of n keys of length L holds at once.
  static uint64_t BytesFor(int64_t n, int L);
  // False when the memory cannot be had (nothing is then held).
  bool Start(int64_t n, int L);
  void Add(int32_t rec, const uint8_t* key);
  // tick (when given) is called now and then while it works.
  void Sort(void (*tick)() = nullptr);
  // After Sort: element i (0-based) in key order, 4 + L bytes: the record
  // number (little-endian), then the key, with kPadBytes after the last.
  const uint8_t* Element(int64_t i) const { return elements_.get() + size_t(i) * stride_; }
  void Release();

 private:
  struct Entry {
    uint64_t hi, lo;  // key bytes 0-7; key bytes 8-11, record number
  };
  int L_ = 0;
  size_t stride_ = 0;
  bool inOrder_ = true;
  Ticker tick_;
  std::unique_ptr<uint8_t[]> elements_;
  size_t count_ = 0;
  std::vector<Entry> entries_;

  using Counts = std::vector<std::array<uint32_t, 256>>;  // of each key byte's values
  bool SortNarrow(const Counts& count);
  void RadixSort(const Counts& count);
  void OrderLongKeys();
};

}  // namespace db::ind
