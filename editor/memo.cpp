// Memo files (.DBT), dBASE III layout. A file of 512-byte blocks; block n
// starts at byte n x 512; numbers are little-endian.
//
//   Offset in block 0  Size  Field
//   0                  4     next free block: file size in blocks, rounded
//                            up, rewritten after every append (1 when new)
//   4                  28    zero
//   32                 4     abandoned blocks: blocks of memos replaced by
//                            newer ones (0 in a new or packed file)
//   36                 476   zero
//
// Rules every function here relies on:
//  - A memo starts at the first byte of a block; its block number is its
//    address. Its text is lines, each ended by CR LF, or by 8Dh LF where word
//    wrap made the break, then 1Ah 1Ah. The rest of its last block is zero-
//    filled when the next memo is appended.
//  - Memos are never changed in place: every write appends at the next block
//    boundary and the record gets the new number. Block 0 is "no memo"; the
//    table field holds the number as 10 right-aligned characters, or blanks.
//  - A new, empty memo file is 513 bytes: the header (next free block 1) and
//    1Ah at 512. The first memo appended to such a file starts at 512.
//  - Offsets are 64-bit; a block is valid when >= 1 and its offset lies
//    inside the file. A file shorter than 512 bytes is damaged: nothing is
//    appended to it.
//  - Appends go where the file ends as kept in memory (MemoFile::End), which
//    is asked of the file again after every wait of the program, so that a
//    memo another tool appended meanwhile is never written over.
//  - The header words (offsets 0 and 32) are stored into the file's mapped
//    first page (platform::FileStoreAt), after the memo's own write.
#include "editor/memo.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

#include "db/record.h"
#include "db/table.h"
#include "editor/memo_read_ahead.h"
#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "screen/msgbox.h"

namespace editor {

uint32_t MemoBlocksRead = 0;
MemoReadInfo LastMemoRead;
std::function<void(const std::string&)> MemoNotice;
std::string MemoWriteFailText;
std::function<std::string(uint16_t)> MemoWriteFailWording;
std::vector<int32_t> PackDroppedRecords;

namespace {

constexpr uint8_t kCR = 0x0D, kLF = 0x0A;

// The path with its extension (from the last "." of the name part) replaced.
std::string WithExtension(const std::string& path, const std::string& ext) {
  size_t slash = path.find_last_of("\\/:");
  size_t dot = path.rfind('.');
  std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                         ? path.substr(0, dot)
                         : path;
  return base + "." + ext;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

MemoFile* CurrentMemo() {
  db::WorkArea* area = db::CurrentWorkArea();
  return area ? area->MemoFile : nullptr;
}

// The memo file whose header word (the next free block) is behind its size:
// the copies of AppendFrom/CopyTo leave it so and it is brought up to date
// when the file is closed or its header is next written. Nothing of this
// layer reads the word (new memos go where the file ends).
MemoFile* gHeaderBehind = nullptr;

// The copy in progress (the memos of AppendFrom/CopyTo), on the file whose
// header is behind: its size as the copy has made it, its newest memos not
// yet written (gathered into large writes), and the piece of the source
// file read last. The gathered memos go out once they reach 256 KB, and
// before anything else reads or writes the file or its header, or closes it.
struct CopyRun {
  MemoFile* target = nullptr;
  uint64_t size = 0;     // the target's size, the gathered bytes counted
  uint64_t startAt = 0;  // where the gathered bytes go
  std::string gathered;
  MemoFile* source = nullptr;
  uint64_t sourceSize = 0;  // as last asked of the file
  MemoReadAhead ahead;      // the source's bytes
};
CopyRun gCopy;
constexpr size_t kCopyGather = 256 * 1024, kCopyReadAhead = 64 * 1024;

// The memo file's size: as the appends kept it since it was last asked,
// when the program has not waited since (another tool may append while it
// waits); asked of the file otherwise.
int MemoEnd(MemoFile* mf, uint64_t* size) {
  if (mf->EndKnown && mf->EndWait == platform::WaitCount()) {
    *size = mf->End;
    return 0;
  }
  mf->EndKnown = false;
  int rc = platform::FileSize(mf->File, size);
  if (rc != 0) return rc;
  mf->End = *size;
  mf->EndWait = platform::WaitCount();
  mf->EndKnown = true;
  return 0;
}

// Writes the gathered memos of the copy on mf; the DOS code or 0 (on a
// failure the file is cut back to where they would have started).
int WriteGathered() {
  if (gCopy.gathered.empty()) return 0;
  gCopy.target->EndKnown = false;  // asked again after the copy
  int rc = platform::FileWriteAt(gCopy.target->File, gCopy.startAt, gCopy.gathered.data(),
                                 gCopy.gathered.size());
  if (rc != 0) platform::FileTruncate(gCopy.target->File, gCopy.startAt);
  gCopy.startAt += gCopy.gathered.size();
  gCopy.gathered.clear();
  return rc;
}

// Ends the copy run on mf (any file when null): its gathered memos written;
// the DOS code or 0.
int SettleCopy(MemoFile* mf = nullptr) {
  if (!gCopy.target || (mf && mf != gCopy.target && mf != gCopy.source)) return 0;
  int rc = WriteGathered();
  gCopy = CopyRun{};
  return rc;
}

// The header word from the file's size (knownSize: the size when the caller
// has just written the file's end, else asked of the file); false after an
// I/O error (code in *rc).
bool WriteHeaderWord(MemoFile* mf, int* rc, const uint64_t* knownSize = nullptr);

void PutLong(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetLong(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Writes all bytes at the current position; the DOS code or 0.
int WriteAll(platform::FileHandle h, const std::string& bytes) {
  if (bytes.empty()) return 0;
  return platform::FileWrite(h, bytes.data(), bytes.size());
}

}  // namespace

// ---- module ------------------------------------------------------------------

void MemoError(uint16_t code, const std::string& text) { kernel::SignalError(code, text); }

std::string MemoFileName() {
  if (MemoFile* mf = CurrentMemo()) return mf->Name;
  std::string dbf = db::DbfName();
  return dbf.empty() ? std::string() : WithExtension(dbf, "DBT");
}

bool CheckMemoField(const std::string& operation) {
  if (CurrentMemo()) return false;
  MemoError(kMemoNoMemoField, db::DbfName() + " No Memo Field [" + operation + "]");
  return true;
}

int32_t MemoFieldBlock(const std::string& fieldText) {
  size_t i = fieldText.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  int64_t v = 0;
  size_t j = i;
  for (; j < fieldText.size() && fieldText[j] >= '0' && fieldText[j] <= '9'; ++j) {
    v = v * 10 + (fieldText[j] - '0');
    if (v > INT32_MAX) return 0;
  }
  if (j == i) return 0;
  for (; j < fieldText.size(); ++j)
    if (fieldText[j] != ' ') return 0;
  return int32_t(v);
}

// ---- files -------------------------------------------------------------------

void OpenMemoFile(const std::string& nameWithoutExt) {
  std::string name = platform::DiskPath(nameWithoutExt + ".DBT");
  db::WorkArea* area = db::CurrentWorkArea();
  if (!area) {
    MemoError(215, "No database in use [USE or PACK]");
    return;
  }
  if (area->MemoFile) {
    MemoError(kMemoAlreadyOpen, name + " [USE or PACK]");
    return;
  }
  if (platform::MaxAvail() < sizeof(MemoFile)) {
    MemoError(217, name + " [USE or PACK]");
    return;
  }
  platform::FileHandle h = platform::kNoFile;
  int rc = platform::FileOpen(name, platform::OpenMode::ReadWrite, &h);
  if (rc != 0) {
    area->MemoFile = nullptr;
    MemoError(uint16_t(rc), name + " [USE or PACK]");
    return;
  }
  auto* mf = new MemoFile;
  mf->File = h;
  mf->Name = name;
  area->MemoFile = mf;
}

void CloseMemoFile() {
  db::WorkArea* area = db::CurrentWorkArea();
  if (!area || !area->MemoFile) return;
  MemoFile* mf = area->MemoFile;
  area->MemoFile = nullptr;
  int rc = SettleCopy(mf);
  if (gHeaderBehind == mf) {
    gHeaderBehind = nullptr;
    if (rc == 0) WriteHeaderWord(mf, &rc);
  }
  int rcClose = platform::FileClose(mf->File);
  if (rc == 0) rc = rcClose;
  std::string name = mf->Name;
  delete mf;
  if (rc != 0) MemoError(uint16_t(rc), name + " [USE, CloseDatabases]");
}

void CreateMemoFile(const std::string& name) {
  std::string file = WithExtension(name, "DBT");
  platform::FileHandle h = platform::kNoFile;
  int rc = platform::FileReplace(file, &h);  // a link in its place is replaced
  if (rc == 0) {
    std::string bytes(513, '\0');
    bytes[0] = 1;
    bytes[512] = char(kMemoEnd);
    rc = WriteAll(h, bytes);
    int rc2 = platform::FileClose(h);
    if (rc == 0) rc = rc2;
  }
  if (rc != 0) MemoError(uint16_t(rc), file + " [CreateMemoFile]");
}

// ---- appending -----------------------------------------------------------------

namespace {

// Where the next memo of the current memo file goes (*pos) and the file's
// size now (*size): at the next block boundary, at least 512; -1 after an
// error, reported. The bytes between are the caller's to fill with zeros.
int64_t MemoAppendPlace(uint64_t* size) {
  MemoFile* mf = CurrentMemo();
  if (!mf) return -1;
  *size = 0;
  int rc = SettleCopy(mf);
  if (rc == 0) rc = MemoEnd(mf, size);
  if (rc == 0 && *size < kMemoBlockSize) {
    MemoError(kMemoWriteError, mf->Name + " is damaged: shorter than its header (" +
                                   std::to_string(*size) + " bytes)");
    return -1;
  }
  uint64_t pos = *size;
  if (rc == 0) {
    if (*size == kMemoBlockSize + 1)
      pos = kMemoBlockSize;
    else if (*size % kMemoBlockSize != 0)
      pos = (*size / kMemoBlockSize + 1) * kMemoBlockSize;
  }
  if (rc == 0 && pos / kMemoBlockSize > uint64_t(INT32_MAX)) {
    MemoError(kMemoWriteError, mf->Name + " is full: no block number left");
    return -1;
  }
  if (rc != 0) {
    MemoError(uint16_t(rc), mf->Name);
    return -1;
  }
  return int64_t(pos);
}

}  // namespace

int64_t MemoAppendPosition() {
  MemoFile* mf = CurrentMemo();
  uint64_t size = 0;
  int64_t pos = MemoAppendPlace(&size);
  if (pos < 0) return -1;
  mf->EndKnown = false;  // the caller writes the memo
  int rc = 0;
  if (uint64_t(pos) > size) {
    rc = platform::FileSeek(mf->File, size);
    if (rc == 0) rc = WriteAll(mf->File, std::string(size_t(uint64_t(pos) - size), '\0'));
  }
  if (rc == 0) rc = platform::FileSeek(mf->File, uint64_t(pos));
  if (rc != 0) {
    MemoError(uint16_t(rc), mf->Name);
    return -1;
  }
  return pos;
}

namespace {
bool WriteHeaderWord(MemoFile* mf, int* rc, const uint64_t* knownSize) {
  uint64_t size = knownSize ? *knownSize : 0;
  *rc = knownSize ? 0 : platform::FileSize(mf->File, &size);
  if (*rc == 0) {
    uint8_t word[4];
    uint64_t blocks = (size + kMemoBlockSize - 1) / kMemoBlockSize;
    PutLong(word, uint32_t(std::min<uint64_t>(blocks, UINT32_MAX)));
    *rc = platform::FileStoreAt(mf->File, 0, word, 4);
  }
  return *rc == 0;
}

bool UpdateHeader(MemoFile* mf, uint32_t abandoned, const uint64_t* knownSize) {
  int rc = SettleCopy(mf);
  if (gHeaderBehind == mf) gHeaderBehind = nullptr;
  if (rc == 0) WriteHeaderWord(mf, &rc, knownSize);
  uint8_t word[4];
  if (rc == 0 && abandoned > 0) {
    size_t got = 0;
    rc = platform::FileReadAt(mf->File, 32, word, 4, &got);
    if (rc == 0) {
      uint32_t count = got == 4 ? GetLong(word) : 0;
      PutLong(word, count + abandoned);
      rc = platform::FileStoreAt(mf->File, 32, word, 4);
    }
  }
  if (rc != 0) MemoError(uint16_t(rc), mf->Name);
  return rc == 0;
}
}  // namespace

bool UpdateMemoHeader(uint32_t abandoned) {
  MemoFile* mf = CurrentMemo();
  if (!mf) return false;
  return UpdateHeader(mf, abandoned, nullptr);
}

// Appends bytes as a new memo; its block number, 0 after an error (the file
// is cut back to where the memo would have started).
static int32_t AppendMemoBytes(const std::string& bytes, uint32_t abandoned) {
  MemoFile* mf = CurrentMemo();
  uint64_t size = 0;
  int64_t pos = MemoAppendPlace(&size);
  if (pos < 0) return 0;
  // The zeros up to the block boundary and the memo in one write.
  const uint64_t writeAt = std::min(size, uint64_t(pos));
  std::string out(size_t(uint64_t(pos) - writeAt), '\0');
  out += bytes;
  int rc = platform::FileWriteAt(mf->File, writeAt, out.data(), out.size());
  if (rc != 0) {
    mf->EndKnown = false;
    platform::FileTruncate(mf->File, writeAt);
    MemoError(uint16_t(rc), mf->Name);
    return 0;
  }
  const uint64_t end = std::max(size, writeAt + out.size());
  mf->End = end;
  if (!UpdateHeader(mf, abandoned, &end)) return 0;
  return int32_t(pos / kMemoBlockSize);
}

// ---- reading -------------------------------------------------------------------

bool ReadMemo(int32_t block) {
  FreeAllLines(false);
  LineCount = 1;
  MemoBlocksRead = 0;
  LastMemoRead = MemoReadInfo{};
  if (block == 0) return true;
  MemoFile* mf = CurrentMemo();
  if (!mf) {
    CheckMemoField("ReadMemo");
    return false;
  }
  uint64_t size = 0;
  int rc = SettleCopy(mf);
  if (rc == 0) rc = platform::FileSize(mf->File, &size);
  if (rc != 0) {
    MemoError(uint16_t(rc), mf->Name);
    return false;
  }
  uint64_t pos = uint64_t(int64_t(block)) * kMemoBlockSize;
  if (block < 0 || pos >= size) {
    MemoError(kMemoBadAddress, mf->Name + " Record # " + std::to_string(db::RecNo()));
    return false;
  }
  rc = platform::FileSeek(mf->File, pos);
  if (rc != 0) {
    MemoError(uint16_t(rc), mf->Name);
    return false;
  }
  if (!LineTableReady && !AllocLineTable()) {
    MemoError(217, "Reading memo field in " + mf->Name);
    return false;
  }

  // Lines the table can hold (it may have been allocated before MaxLines
  // changed), and a line count that fits LineCount.
  const uint32_t capacity =
      std::min<uint32_t>({uint32_t(MaxLines), uint32_t(LineTable.size() - 1), uint32_t(INT16_MAX)});
  uint32_t lineNo = 0;  // lines seen
  bool failed = false;
  // Stores one line (text without its line end; soft: it ended with 8Dh LF),
  // split into pieces of 253 characters with soft line ends when it is too
  // long.
  auto emit = [&](std::string text, bool soft) {
    while (!failed) {
      std::string piece;
      bool pieceSoft = soft;
      if (text.size() > size_t(kMaxLineLength)) {
        piece = text.substr(0, kMaxLineLength - 1);
        pieceSoft = true;
        text.erase(0, kMaxLineLength - 1);
        LastMemoRead.split = true;
      } else {
        piece.swap(text);
      }
      ++lineNo;
      LastMemoRead.lines = lineNo;
      if (lineNo > capacity) {
        // read and dropped, but counted: the notice names the memo's size
        LastMemoRead.cut = true;
      } else {
        StoreLine(piece, int(lineNo), pieceSoft);
        if (LowMemory) {
          MemoError(217, "Reading memo field in " + mf->Name);
          failed = true;
          break;
        }
      }
      if (text.empty()) break;
    }
  };

  std::string cur;
  bool afterBreak = false;  // CR or soft return just ended a line: skip one LF
  bool pending8D = false;   // 8Dh seen, its meaning waits for the next byte
  bool ended = false;
  uint8_t buf[kMemoBlockSize];
  while (!ended && !failed) {
    size_t got = 0;
    rc = platform::FileRead(mf->File, buf, sizeof buf, &got);
    if (rc != 0 || got == 0) break;
    ++MemoBlocksRead;
    for (size_t i = 0; i < got && !failed; ++i) {
      uint8_t c = buf[i];
      if (afterBreak) {
        afterBreak = false;
        if (c == kLF) continue;
      }
      if (pending8D) {
        pending8D = false;
        if (c == kLF) {
          emit(std::move(cur), true);
          cur.clear();
          continue;
        }
        cur.push_back(char(SoftReturn));
      }
      if (c == kMemoEnd) {
        ended = true;
        break;
      }
      if (c == kCR) {
        emit(std::move(cur), false);
        cur.clear();
        afterBreak = true;
      } else if (c == SoftReturn) {
        pending8D = true;
      } else {
        cur.push_back(char(c));
      }
    }
  }
  if (rc != 0) {
    MemoError(uint16_t(rc), mf->Name);
    return false;
  }
  if (failed) return false;
  if (pending8D) cur.push_back(char(SoftReturn));
  if (!cur.empty()) emit(std::move(cur), false);
  if (failed) return false;
  if (!ended) LastMemoRead.unterminated = true;
  LineCount = int16_t(std::max<uint32_t>(1, std::min<uint32_t>(lineNo, capacity)));
  return true;
}

// ---- writing -------------------------------------------------------------------

int32_t WriteMemo() {
  if (CheckMemoField("WriteMemo")) return 0;
  MemoFile* mf = CurrentMemo();
  if (LineCount <= 1 && LineText(1).empty()) {
    EditResult = 1;
    return 0;
  }
  std::string bytes;
  for (int n = 1; n <= LineCount; ++n) {
    // An 8Dh of the text is a letter and goes out as it stands; only the
    // line's soft line end mark is written as 8Dh LF.
    bytes += LineText(n);
    bytes += SoftLineEnd(n) ? std::string{char(SoftReturn), char(kLF)} : std::string("\r\n");
  }
  bytes.push_back(char(kMemoEnd));
  bytes.push_back(char(kMemoEnd));
  if (platform::DiskFree(DirectoryOf(mf->Name)) <= bytes.size() + kMemoBlockSize) {
    MemoError(kMemoDiskFull, mf->Name);
    return 0;
  }
  // The blocks of the memo last read are abandoned now; count them once.
  uint32_t abandoned = MemoBlocksRead;
  int32_t block = AppendMemoBytes(bytes, abandoned);
  if (block != 0) MemoBlocksRead = 0;
  return block;
}

int32_t WriteMemoText(const std::string& text) {
  if (kernel::TrimRight(text).empty()) return 0;
  if (CheckMemoField("WriteMemoText")) return 0;
  std::string bytes = text;
  bytes.push_back(char(kMemoEnd));
  bytes.push_back(char(kMemoEnd));
  return AppendMemoBytes(bytes, 0);
}

// The source's bytes from pos that the read-ahead piece holds (refilled
// when pos lies outside it); the count in *got (0 at the end of the file).
int ViewSource(uint64_t pos, const uint8_t** piece, size_t* got) {
  return gCopy.ahead.View(gCopy.source->File, kCopyReadAhead, pos, piece, got);
}

int32_t CopyMemo(uint8_t& sourceArea, int32_t& block) {
  if (block <= 0) return 0;
  if (CheckMemoField("AppendFrom/CopyTo")) return 0;
  MemoFile* target = CurrentMemo();
  db::WorkArea* src = db::Area(sourceArea);
  if (!src || !src->MemoFile) {
    MemoError(kMemoNoMemoField,
              (src ? src->FileName : std::string()) + " No Memo Field [AppendFrom/CopyTo]");
    return 0;
  }
  MemoFile* source = src->MemoFile;
  int rc = 0;
  // A copy onto another file, or from the file being filled: the run so far
  // is written and its header word brought up to date (another file's first).
  if (gCopy.target && (gCopy.target != target || gCopy.target == source)) {
    MemoFile* other = gCopy.target;
    rc = SettleCopy();
    if (rc == 0 && gHeaderBehind == other) {
      gHeaderBehind = nullptr;
      WriteHeaderWord(other, &rc);
    }
    if (rc != 0) {
      MemoError(uint16_t(rc), other->Name + " [AppendFrom/CopyTo]");
      return 0;
    }
  }
  if (gHeaderBehind && gHeaderBehind != target) {
    MemoFile* other = gHeaderBehind;
    gHeaderBehind = nullptr;
    if (!WriteHeaderWord(other, &rc)) {
      MemoError(uint16_t(rc), other->Name + " [AppendFrom/CopyTo]");
      return 0;
    }
  }
  if (!gCopy.target) {
    uint64_t size = 0;
    if (MemoAppendPlace(&size) < 0) return 0;
    gCopy.target = target;
    gCopy.size = gCopy.startAt = size;
  }
  if (gCopy.source != source) {
    gCopy.source = source;
    gCopy.sourceSize = 0;
    gCopy.ahead.bytes.clear();
  }
  uint64_t readPos = uint64_t(block) * kMemoBlockSize;
  // The source's size as last asked; asked again for a memo beyond it.
  if (readPos >= gCopy.sourceSize) rc = platform::FileSize(source->File, &gCopy.sourceSize);
  if (rc != 0) {
    MemoError(uint16_t(rc), source->Name + " [AppendFrom/CopyTo]");
    return 0;
  }
  if (readPos >= gCopy.sourceSize) return 0;  // a reference past the end: no memo
  // The new memo's place: the next block boundary (512 in a new file).
  const uint64_t size = gCopy.size;
  uint64_t pos = size == kMemoBlockSize + 1
                     ? kMemoBlockSize
                     : (size + kMemoBlockSize - 1) / kMemoBlockSize * kMemoBlockSize;
  if (pos / kMemoBlockSize > uint64_t(INT32_MAX)) {
    MemoError(kMemoWriteError, target->Name + " is full: no block number left");
    return 0;
  }
  // The zeros up to the boundary, the memo up to its end mark and its two
  // end marks are gathered behind the memos before it.
  const uint64_t writeAt = std::min(size, pos);
  if (gCopy.gathered.empty()) gCopy.startAt = writeAt;
  const size_t mark = gCopy.gathered.size();
  gCopy.gathered.append(size_t(pos - writeAt), '\0');
  bool ended = false;
  while (!ended && rc == 0) {
    const uint8_t* piece = nullptr;
    size_t got = 0;
    rc = ViewSource(readPos, &piece, &got);
    if (rc != 0 || got == 0) break;
    readPos += got;
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(piece, kMemoEnd, got));
    if (end) {
      got = size_t(end - piece);
      ended = true;
    }
    gCopy.gathered.append(reinterpret_cast<const char*>(piece), got);
  }
  if (rc != 0) {
    gCopy.gathered.resize(mark);
    MemoError(uint16_t(rc), source->Name + " [AppendFrom/CopyTo]");
    return 0;
  }
  gCopy.gathered.append(2, char(kMemoEnd));
  gCopy.size = gCopy.startAt + gCopy.gathered.size();
  if (gCopy.gathered.size() >= kCopyGather) rc = WriteGathered();
  if (rc != 0) {
    MemoError(uint16_t(rc), target->Name + " [AppendFrom/CopyTo]");
    gCopy = CopyRun{};
    gHeaderBehind = target;
    return 0;
  }
  // The header word waits for the end of the copy.
  gHeaderBehind = target;
  return int32_t(pos / kMemoBlockSize);
}

// ---- initialisation ----------------------------------------------------------------

void DefaultMemoNotice(const std::string& text) {
  // The system's message box: ";" separates the lines, " Press any key... "
  // stands in the bottom frame, and any key closes it.
  screen::MsgBox(text, std::string(1, '\x02'));
}

void MemoInit() {
  gHeaderBehind = nullptr;
  gCopy = CopyRun{};
  db::MemoHooks.PackMemo = [] { PackMemoFile(); };
  db::MemoHooks.OpenMemo = [](const std::string& name) { OpenMemoFile(name); };
  db::MemoHooks.CloseMemo = [] { CloseMemoFile(); };
  db::MemoHooks.CopyMemo = [](uint8_t& area, int32_t& block) { return CopyMemo(area, block); };
  db::MemoHooks.CreateMemo = [](const std::string& name) { CreateMemoFile(name); };
  db::MemoHooks.WriteMemoText = [](const std::string& text) { return WriteMemoText(text); };
  kernel::Hooks.MemoEdit = [](int32_t& block, const std::string& options) {
    EditMemo(block, options);
  };
  // Lines an earlier start left (tests start the modules again) give their
  // heap back before the line count is set.
  FreeAllLines(true);
  MaxLines = kDefaultMaxLines;
  MemoBlocksRead = 0;
  MemoNotice = DefaultMemoNotice;
  MemoWriteFailText = "Memo not written: ";
  MemoWriteFailWording = nullptr;
}

}  // namespace editor
