// The .IND index file format, and a checker of every rule of it.
//
// An index file is a binary search tree on disk, one fixed-size record per
// key. Record size N = L + 21 (L the key length, 1 to 100). Record 0 is the
// header, record k (k >= 1) is node k. Integers little-endian, signed 32-bit.
//
//   Header (record 0)                 Node (record k)
//   off size                          off size
//    0   2  signature 5431h            0   4  table record number
//    2   4  record of the first key    4   4  own node number k
//    6   4  record of the last key     8   4  right child (keys >= this key)
//   10   1  key length L              12   4  left child (keys < this key)
//   11   2  reserved                  16   4  parent (0 for the root)
//   13   4  table record count        20   1  key length byte (always L)
//   17   4  reserved                  21   L  key bytes
//   21 N-21 filler (ignored)
//
// Rules every reader and writer relies on:
//  - the root is always node 1; searches start there;
//  - keys compare as unsigned bytes, a prefix sorting first; a key equal to a
//    node's key lives in its right subtree, so left subtrees hold strictly
//    smaller keys;
//  - first/last in the header name the records of the first and last key in
//    key order, 0 and 0 only when the index holds no key;
//  - an index of an empty table holds node 1 as a placeholder: record 0, no
//    links, L zero bytes of key;
//  - a node freed by a deletion stays in the file, unreachable, until reused.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace db {

constexpr uint16_t kIndexSignature = 0x5431;
constexpr int kIndexHeaderBytes = 21;
constexpr int kMaxIndexKeyLength = 100;
constexpr int kNodeBufferBytes = 121;  // the largest node record

// One node record in memory. The key holds keyLen bytes (the rest zero).
struct IndexNode {
  int32_t recNo = 0;
  int32_t own = 0;
  int32_t right = 0;
  int32_t left = 0;
  int32_t parent = 0;
  uint8_t keyLen = 0;
  uint8_t key[kMaxIndexKeyLength] = {};
};

// The 21 header bytes, kept raw so that the reserved bytes survive.
struct IndexHeader {
  uint8_t bytes[kIndexHeaderBytes] = {};
};

uint16_t HeaderSignature(const IndexHeader& h);
int32_t HeaderFirst(const IndexHeader& h);
int32_t HeaderLast(const IndexHeader& h);
uint8_t HeaderKeyLength(const IndexHeader& h);
int32_t HeaderRecordCount(const IndexHeader& h);
void SetHeaderSignature(IndexHeader& h, uint16_t v);
void SetHeaderFirst(IndexHeader& h, int32_t v);
void SetHeaderLast(IndexHeader& h, int32_t v);
void SetHeaderKeyLength(IndexHeader& h, uint8_t v);
void SetHeaderRecordCount(IndexHeader& h, int32_t v);

// Node record of keyLength + 21 bytes from / into a buffer.
void EncodeNode(const IndexNode& n, int keyLength, uint8_t* out);
void DecodeNode(const uint8_t* in, int keyLength, IndexNode* n);

// Result of checking a whole file against the rules above.
struct IndexCheck {
  bool sound = false;
  std::vector<std::string> findings;  // one line per broken rule
  int keyLength = 0;
  int32_t recordCount = 0;  // from the header; -1: marked as being changed
  int32_t first = 0, last = 0;
  int64_t records = 0;      // records in the file, header included
  int64_t reachable = 0;    // nodes reached from node 1 (the placeholder included)
  int64_t unreachable = 0;  // freed nodes waiting for reuse
  // Keys in key order with their record numbers (when asked for).
  std::vector<std::pair<std::string, int32_t>> keys;
};

// Checks every rule of the format. When tableRecords >= 0, also that the
// header count and the keys match a table of that many records (one key per
// record 1..tableRecords); a header marked as being changed (count -1, an
// index open for changes) has no count to compare, its keys still are.
// Never hangs and never reads past the file.
IndexCheck CheckIndexFile(const std::string& dosName, bool collectKeys = false,
                          int64_t tableRecords = -1);
IndexCheck CheckIndexImage(const std::vector<uint8_t>& image, bool collectKeys = false,
                           int64_t tableRecords = -1);

}  // namespace db
