// State and internal operations shared by the files of the index layer
// (index.cpp: nodes, search, upkeep, open and close; ind_build.cpp: the
// build with its external sort). Not for use outside db/index*, db/ind_*.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/ind_format.h"
#include "db/index.h"
#include "platform/dos.h"

namespace db::ind {

constexpr int kAreas = 34;  // work areas that can hold indexes
constexpr int kOrders = 16;
constexpr int kCacheNodes = 256;
constexpr uint32_t kCacheBytes = kCacheNodes * kNodeBufferBytes;  // 30,976
constexpr uint32_t kControlBytes = 292;

// The layer's error signal: raised after the error was recorded, caught at
// the boundary of the public operation or hook entry that was called.
struct IndexAbort {};

// One open order.
struct IndexControl {
  platform::FileHandle file = platform::kNoFile;
  std::string name;  // full path, upper case, with extension
  uint8_t keyLength = 0;
  bool descending = false;
  bool soundex = false;
  KeyMaker keyMaker;
  int32_t nodeSize = 0;
  IndexHeader header;
  IndexNode nodeBuffer;
  std::string savedKey;  // L bytes
  IndexNode* current = nullptr;
  bool bof = false, eof = false;
  bool headerDirty = false;
  int64_t fileRecords = 0;  // records in the file, header included
  int32_t freeNode = 0;     // node freed by the last deletion, 0 none
  // Read buffer of a few whole blocks of records (write-through), so that a
  // walk reads the file a block at a time instead of a record at a time.
  struct Block {
    int64_t first = -1;  // first record of the block, -1 empty
    int64_t records = 0;
    uint64_t used = 0;
    std::vector<uint8_t> bytes;
  };
  std::array<Block, 8> blocks;
  uint64_t blockClock = 0;
};

struct AreaIndexes {
  std::array<IndexControl*, kOrders + 1> slots{};                 // [1..16]
  std::array<std::unique_ptr<IndexControl>, kOrders + 1> opened;  // [1..16]
  std::unique_ptr<std::array<IndexNode, kCacheNodes>> cache;
  IndexNode emptyNode;
  int controllingOrder = 1;
};

AreaIndexes& AreaOf(int area);
int Area();  // the current work area

// Error path: records code and text, halts while HaltOnError, else throws.
[[noreturn]] void IndexError(const std::string& text, uint16_t code);
[[noreturn]] void CorruptError(IndexControl& c, const std::string& what);

// Text helpers.
std::string UpperText(const std::string& s);
std::string IntText(int64_t v, int width);
std::string ComplementKey(const std::string& s);
// Upper-cases the name, takes out the option words, default extension IND,
// full path; empty when only blanks are left.
std::string ParseIndexName(const std::string& given, bool* nocache, bool* soundex,
                           bool* descending);
std::string FullIndexName(const std::string& name);
std::string KeyLengthText(int L, const std::string& key, const std::string& name,
                          const std::string& suffix);

// Table layer through the hook table.
bool TableOpen();
int32_t TabRecNo();
int32_t TabRecCount();
void TabGoRaw(int32_t n);
std::string TabDbfName();
void TabBusyTick();

// The build of one index file (temporary file, header last, fsync, rename).
// Raises the first error; the old file is kept when it fails.
void BuildIndexFile(const KeyMaker& keyMaker, const std::string& fullName, bool soundex,
                    bool descending);
// Transformed key of the current record for a key maker and options.
std::string TransformKey(const std::string& raw, bool soundex, bool descending);

// Opening and closing, used by the build's REINDEX and Index_On.
void CloseIndex(int area, int order);
bool IsOpenAnywhere(const std::string& fullName);

// Spill file bookkeeping for the exit procedure.
void EraseOwnSpillFile();

}  // namespace db::ind
