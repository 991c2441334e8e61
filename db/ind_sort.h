// The index build's sort in memory: the keys of records 1 to n, added in
// record order, sorted by their key bytes and then by the full record
// number (the build's total order, so that any way of sorting gives the
// same file), in memory this platform has beyond the page buffers of the
// memory budget.
//
// The keys are kept as elements of record number and key, as they came;
// keys that came in order are sorted already. Otherwise each becomes a
// 16-byte entry: its first 12 bytes as two unsigned numbers (most
// significant first) with the record number in the low 32 bits, and a radix
// sort over the key bytes, least significant first and each pass stable,
// keeps the record order of equal keys. Key bytes that take few values are
// sorted together in one pass; a byte that is the same in every key takes
// none. Entries whose first 12 bytes are equal are then ordered by the rest
// of their keys, and the elements are laid out again in the entries' order.
//
// REQUIRES: Add is called for records 1, 2, ... n in turn, each key of the
// length given to Start.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace db::ind {

class MemorySort {
 public:
  // The most bytes the sort of n keys of length L holds at once.
  static uint64_t BytesFor(int64_t n, int L);
  // False when the memory cannot be had (nothing is then held).
  bool Start(int64_t n, int L);
  void Add(int32_t rec, const uint8_t* key);
  void Sort();
  // After Sort: element i (0-based) in key order, 4 + L bytes: the record
  // number (little-endian), then the key.
  const uint8_t* Element(int64_t i) const { return elements_.data() + size_t(i) * stride_; }
  void Release();

 private:
  struct Entry {
    uint64_t hi, lo;  // key bytes 0-7; key bytes 8-11, record number
  };
  int L_ = 0;
  size_t stride_ = 0;
  bool inOrder_ = true;
  std::vector<uint8_t> elements_;
  std::vector<Entry> entries_;

  using Counts = std::vector<std::array<uint32_t, 256>>;  // of each key byte's values
  bool SortNarrow(const Counts& count);
  void RadixSort(const Counts& count);
  void OrderLongKeys();
};

}  // namespace db::ind
