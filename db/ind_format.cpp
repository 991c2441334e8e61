// Encoding of the .IND records and the checker of the format's rules; the
// layout itself is set out in ind_format.h.
#include "db/ind_format.h"

#include <cstring>
#include <unordered_set>
#include <utility>

#include "platform/dos.h"

namespace db {

namespace {

// Turns headers and nodes into their little-endian file bytes and back, and checks a whole index
// image against the format. CheckIndexFile loads the file and hands it to CheckIndexImage, which
// first settles the header and the record size, then goes through the tree from node 1, and walks
// it in key order only when the links proved sound. Broken rules are gathered as findings, and the
// check stops early only where the rest could not be read.
int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}
void PutI32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = u & 0xFF;
  p[1] = (u >> 8) & 0xFF;
  p[2] = (u >> 16) & 0xFF;
  p[3] = (u >> 24) & 0xFF;
}

}  // namespace

// The low byte comes first: bytes 31h 54h give 5431h.
uint16_t HeaderSignature(const IndexHeader& h) { return h.bytes[0] | h.bytes[1] << 8; }
int32_t HeaderFirst(const IndexHeader& h) { return GetI32(h.bytes + 2); }
int32_t HeaderLast(const IndexHeader& h) { return GetI32(h.bytes + 6); }
uint8_t HeaderKeyLength(const IndexHeader& h) { return h.bytes[10]; }
// The count starts at offset 13, after two reserved bytes, and is put together byte by byte
// because it is not aligned. A marked header reads as -1, four bytes of FF.
int32_t HeaderRecordCount(const IndexHeader& h) { return GetI32(h.bytes + 13); }
void SetHeaderSignature(IndexHeader& h, uint16_t v) {
  h.bytes[0] = v & 0xFF;
  h.bytes[1] = v >> 8;
}
void SetHeaderFirst(IndexHeader& h, int32_t v) { PutI32(h.bytes + 2, v); }
void SetHeaderLast(IndexHeader& h, int32_t v) { PutI32(h.bytes + 6, v); }
void SetHeaderKeyLength(IndexHeader& h, uint8_t v) { h.bytes[10] = v; }
void SetHeaderRecordCount(IndexHeader& h, int32_t v) { PutI32(h.bytes + 13, v); }

// out must have room for keyLength + 21 bytes, and keyLength may not exceed the key array. The
// length byte comes from the node, not from keyLength, so the caller keeps the two equal.
void EncodeNode(const IndexNode& n, int keyLength, uint8_t* out) {
  PutI32(out + 0, n.recNo);
  PutI32(out + 4, n.own);
  PutI32(out + 8, n.right);
  PutI32(out + 12, n.left);
  PutI32(out + 16, n.parent);
  out[20] = n.keyLen;
  std::memcpy(out + 21, n.key, keyLength);
}

// Clears the whole key first, so that a node reused for a shorter key keeps no tail of the old
// one. The length byte is passed on as found for the caller to compare.
void DecodeNode(const uint8_t* in, int keyLength, IndexNode* n) {
  n->recNo = GetI32(in + 0);
  n->own = GetI32(in + 4);
  n->right = GetI32(in + 8);
  n->left = GetI32(in + 12);
  n->parent = GetI32(in + 16);
  n->keyLen = in[20];
  std::memset(n->key, 0, sizeof n->key);
  std::memcpy(n->key, in + 21, keyLength);
}

IndexCheck CheckIndexImage(const std::vector<uint8_t>& img, bool collectKeys,
                           int64_t tableRecords) {
  IndexCheck r;
  auto bad = [&](const std::string& s) { r.findings.push_back(s); };
  if (img.size() < size_t(kIndexHeaderBytes)) {
    bad("file of " + std::to_string(img.size()) + " bytes is shorter than its header");
    return r;
  }
  IndexHeader h;
  std::memcpy(h.bytes, img.data(), kIndexHeaderBytes);
  r.keyLength = HeaderKeyLength(h);
  r.first = HeaderFirst(h);
  r.last = HeaderLast(h);
  r.recordCount = HeaderRecordCount(h);
  if (HeaderSignature(h) != kIndexSignature) bad("signature is not 5431h");
  const int L = r.keyLength;
  // Every offset from here on follows from the key length, so nothing more can be checked when it
  // is out of range.
  if (L < 1 || L > kMaxIndexKeyLength) {
    bad("key length " + std::to_string(L) + " is outside 1 to 100");
    return r;
  }
  const int64_t N = L + 21;
  if (int64_t(img.size()) < 2 * N) {
    bad("file is shorter than its header and node 1");
    return r;
  }
  if (img.size() % N != 0)
    bad("file size is not a whole number of " + std::to_string(N) + "-byte records");
  // The division drops a partial record at the end: 100 bytes at N = 23 give 4 records, and the
  // last 8 bytes are never decoded.
  r.records = img.size() / N;
  if (tableRecords >= 0 && tableRecords != r.recordCount && r.recordCount != -1)
    bad("header record count " + std::to_string(r.recordCount) + " differs from the table's " +
        std::to_string(tableRecords));
  const bool empty = r.first == 0 && r.last == 0;
  if ((r.first == 0) != (r.last == 0)) bad("only one of first and last is 0");

  // k must lie from 1 to r.records - 1; there is no check here, so a link is tested before it is
  // used.
  auto node = [&](int64_t k) {
    IndexNode n;
    DecodeNode(img.data() + k * N, L, &n);
    return n;
  };
  auto keyLess = [&](const IndexNode& a, const IndexNode& b) {
    return std::memcmp(a.key, b.key, L) < 0;
  };

  // Depth-first walk from node 1 with the key bounds each node must keep.
  struct Visit {
    int64_t k;
    int32_t parent;
    int64_t low;   // node whose key is a lower bound (inclusive), 0 none
    int64_t high;  // node whose key is an upper bound (exclusive), 0 none
  };
  std::vector<uint8_t> seen(r.records, 0);
  // Record numbers met, to find a record with two keys. The header's count
  // is not trusted for the size: a flag per record only when the file holds
  // at least that many nodes, else the set of the numbers actually met.
  std::vector<uint8_t> recFlags;
  std::unordered_set<int32_t> recSet;
  if (r.recordCount > 0 && r.recordCount < r.records) recFlags.assign(r.recordCount + 1, 0);
  // Also sets the mark. With flags in use recNo must be within 1 to the header's count, which the
  // range test before the call ensures.
  auto metBefore = [&](int32_t recNo) {
    if (!recFlags.empty()) return std::exchange(recFlags[recNo], uint8_t(1)) != 0;
    return !recSet.insert(recNo).second;
  };
  std::vector<Visit> stack{{1, 0, 0, 0}};
  bool structural = false;
  int64_t realNodes = 0;
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    if (v.k < 1 || v.k >= r.records) {
      bad("node " + std::to_string(v.parent) + " links to node " + std::to_string(v.k) +
          " outside the file");
      structural = true;
      continue;
    }
    // A node is expanded once at most, which is what ends the loop on a cycle.
    if (seen[v.k]) {
      bad("node " + std::to_string(v.k) + " is reached twice (a cycle or a shared child)");
      structural = true;
      continue;
    }
    seen[v.k] = 1;
    r.reachable++;
    IndexNode n = node(v.k);
    std::string at = "node " + std::to_string(v.k) + ": ";
    if (n.own != v.k) {
      bad(at + "own number field holds " + std::to_string(n.own));
      structural = true;
    }
    if (n.keyLen != L)
      bad(at + "length byte " + std::to_string(n.keyLen) + " is not " + std::to_string(L));
    if (n.parent != v.parent) {
      bad(at + "parent field " + std::to_string(n.parent) + " should be " +
          std::to_string(v.parent));
      structural = true;
    }
    // A right child takes its parent as low bound, a left child as high bound, and the other bound
    // is inherited. Below a root DD, the right child of its left child BB must hold a key from BB
    // up to but not including DD.
    if (v.low && keyLess(n, node(v.low))) bad(at + "key is smaller than its right-side ancestor's");
    if (v.high && !keyLess(n, node(v.high)))
      bad(at + "key is not smaller than its left-side ancestor's");
    // The placeholder has record number 0, which the range test below would reject, and it does
    // not count as a key.
    if (empty && v.k == 1) {
      bool zero = true;
      for (int i = 0; i < L; i++) zero = zero && n.key[i] == 0;
      if (n.recNo != 0 || n.left || n.right || !zero)
        bad("empty index: node 1 is not the placeholder");
      continue;
    }
    if (n.recNo < 1 || (r.recordCount >= 0 && n.recNo > r.recordCount)) {
      bad(at + "record number " + std::to_string(n.recNo) + " is outside 1 to " +
          std::to_string(r.recordCount));
    } else if (metBefore(n.recNo)) {
      bad(at + "record " + std::to_string(n.recNo) + " has two keys");
    }
    realNodes++;
    if (n.left) stack.push_back({n.left, int32_t(v.k), v.low, v.k});
    if (n.right) stack.push_back({n.right, int32_t(v.k), v.k, v.high});
  }
  r.unreachable = r.records - 1 - r.reachable;
  // A marked header (-1) stands for the count of the table, when known.
  const bool marked = r.recordCount == -1;
  // When marked and the table's size is not known either, count is -1 and the comparisons below
  // are skipped.
  const int64_t count = marked ? tableRecords : r.recordCount;
  if (!empty && !(marked && count < 0) && realNodes != count)
    bad(std::to_string(realNodes) + " keys in the tree for a record count of " +
        std::to_string(count));
  if (empty && count != 0 && !(marked && count < 0))
    bad("no key for a record count of " + std::to_string(count));

  // This walk follows links without testing them, so it needs the first one to have found each
  // inside the file and no node reached twice.
  if (!structural && !empty) {
    // In-order walk: first and last, and the keys for the caller.
    int64_t k = 1, steps = 0;
    std::vector<int64_t> path;
    int32_t firstRec = 0, lastRec = 0;
    // A node takes two steps, one going down and one coming back, so the limit does not cut a
    // sound tree short.
    while ((k || !path.empty()) && steps++ < 4 * r.records) {
      if (k) {
        path.push_back(k);
        k = node(k).left;
        continue;
      }
      k = path.back();
      path.pop_back();
      IndexNode n = node(k);
      if (!firstRec) firstRec = n.recNo;
      lastRec = n.recNo;
      if (collectKeys) r.keys.push_back({std::string(reinterpret_cast<char*>(n.key), L), n.recNo});
      k = n.right;
    }
    if (firstRec != r.first)
      bad("header first " + std::to_string(r.first) + " is not the first key's record " +
          std::to_string(firstRec));
    if (lastRec != r.last)
      bad("header last " + std::to_string(r.last) + " is not the last key's record " +
          std::to_string(lastRec));
  }
  r.sound = r.findings.empty();
  return r;
}

IndexCheck CheckIndexFile(const std::string& dosName, bool collectKeys, int64_t tableRecords) {
  IndexCheck r;
  platform::FileHandle f;
  int rc = platform::FileOpen(dosName, platform::OpenMode::Read, &f);
  if (rc) {
    r.findings.push_back("cannot open " + dosName + " (DOS error " + std::to_string(rc) + ")");
    return r;
  }
  uint64_t size = 0;
  platform::FileSize(f, &size);
  std::vector<uint8_t> img(size);
  size_t got = 0;
  // An empty file is not read; its empty image then gets the finding about the missing header.
  rc = size ? platform::FileRead(f, img.data(), size, &got) : 0;
  platform::FileClose(f);
  // A short read counts as a failure, since the rest of the image would be zeros that the file
  // does not hold.
  if (rc || got != size) {
    r.findings.push_back("cannot read " + dosName);
    return r;
  }
  return CheckIndexImage(img, collectKeys, tableRecords);
}

}  // namespace db
