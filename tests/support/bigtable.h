// Large dBASE tables for the tests and benchmarks of long work: a table grown
// in place to many copies of its first record, written straight into the
// file (no table layer), so that making 100,000 records takes a moment.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace support {

// Grows the dBASE table at path to count records, copies of its first
// record with the memo fields emptied; every deletedEvery-th record is marked
// deleted (0: none). False when the file cannot be read or written.
inline bool GrowTable(const std::string& path, int count, int deletedEvery = 0) {
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), {});
  if (image.size() < 32) return false;
  auto u16 = [&](size_t at) { return size_t(uint8_t(image[at]) | uint8_t(image[at + 1]) << 8); };
  size_t headerLen = u16(8), recordLen = u16(10);
  if (recordLen == 0 || image.size() < headerLen + recordLen) return false;
  std::string record = image.substr(headerLen, recordLen);
  record[0] = ' ';
  size_t offset = 1;
  for (size_t f = 32; f + 32 <= headerLen && image[f] != '\r'; f += 32) {
    size_t len = uint8_t(image[f + 16]);
    if (image[f + 11] == 'M' && offset + len <= recordLen)
      record.replace(offset, len, std::string(len, ' '));
    offset += len;
  }
  std::string out = image.substr(0, headerLen);
  out.reserve(headerLen + recordLen * size_t(count) + 1);
  for (int i = 1; i <= count; ++i) {
    record[0] = deletedEvery > 0 && i % deletedEvery == 0 ? '*' : ' ';
    out += record;
  }
  out += '\x1a';
  for (int b = 0; b < 4; ++b) out[size_t(4 + b)] = char((uint32_t(count) >> (8 * b)) & 0xFF);
  std::ofstream o(path, std::ios::binary | std::ios::trunc);
  o << out;
  return bool(o);
}

}  // namespace support
