// The memo layer's read-ahead piece: the bytes of one file from a position,
// filled by a single large read whenever a position outside them is asked
// for, so that copying memos piece by piece (a table's copy, the memo pack)
// reads the file in large pieces and takes the memos from the piece itself.
// Empty it when the file changes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dos.h"

namespace editor {

struct MemoReadAhead {
  uint64_t at = 0;
  std::vector<uint8_t> bytes;  // the file's bytes from at

  // The bytes of file from pos that the piece holds, refilled with up to
  // size bytes from pos when pos lies outside it: *piece points at them
  // (valid until the next call), *got counts them (0 at the end of the
  // file). The DOS code or 0.
  int View(platform::FileHandle file, size_t size, uint64_t pos, const uint8_t** piece,
           size_t* got) {
    if (pos < at || pos >= at + bytes.size()) {
      bytes.resize(size);
      size_t read = 0;
      int rc = platform::FileReadAt(file, pos, bytes.data(), size, &read);
      bytes.resize(rc == 0 ? read : 0);
      at = pos;
      if (rc != 0) return rc;
    }
    const size_t from = size_t(pos - at);
    *piece = bytes.data() + from;
    *got = bytes.size() - from;
    return 0;
  }
};

}  // namespace editor
