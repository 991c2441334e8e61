// Editing a memo through the editor hook, and packing a memo file.
//
// The pack builds the new memo file beside the old one (same name, extension
// "$$$"): a 512-byte header, each memo still referred to starting on a block
// boundary and ending with 1Ah 1Ah, one extra 1Ah at the very end. Memos are
// numbered in the order of records and fields; records that share a block
// keep sharing it. The old-to-new numbers stay in memory until the new file
// is complete and on disk; only then are they written, into the staged copy
// of the table that the table's pack made (or a copy made now), never into
// the table in use; the two files then replace the table and the memo file
// together through the pack commit (db/pack_commit.cpp), so that no moment
// pairs a table with the wrong memo file. Up to the commit a failure leaves
// the table and the old file as they were (the temporary file is removed).
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "db/record.h"
#include "db/table.h"
#include "editor/box_line.h"
#include "editor/memo.h"
#include "editor/memo_read_ahead.h"
#include "kernel/kernel.h"

namespace editor {

namespace {

std::string UpperText(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The pack in progress.
struct PackState {
  platform::FileHandle temp = platform::kNoFile;
  std::string tempName;
  uint64_t tempSize = 0;  // the gathered bytes counted
  std::string gathered;   // the newest memos, not yet written, ending at tempSize
  platform::FileHandle old = platform::kNoFile;
  uint64_t oldSize = 0;
  MemoReadAhead ahead;  // the old file's bytes
};
PackState pack;
constexpr size_t kPackGather = 256 * 1024, kPackReadAhead = 256 * 1024;

// Writes the gathered memos to the temporary file; the DOS code or 0.
int WriteGathered() {
  if (pack.gathered.empty()) return 0;
  int rc = platform::FileWriteAt(pack.temp, pack.tempSize - pack.gathered.size(),
                                 pack.gathered.data(), pack.gathered.size());
  pack.gathered.clear();
  return rc;
}

// The new block of each old one copied so far (0: dropped): a table by
// block number when the old file's blocks are few enough for one, else a
// hash table of the blocks met.
class MovedBlocks {
 public:
  MovedBlocks(uint64_t oldSize, size_t references) {
    const uint64_t blocks = oldSize / kMemoBlockSize + 1;
    if (blocks <= 4 * uint64_t(references) + 65536) table_.assign(size_t(blocks), -1);
  }
  // The new block, or -1 when the old one was not met yet.
  int32_t Find(int32_t block) const {
    if (!table_.empty()) return size_t(block) < table_.size() ? table_[size_t(block)] : -1;
    auto it = met_.find(block);
    return it == met_.end() ? -1 : it->second;
  }
  void Set(int32_t block, int32_t fresh) {
    if (table_.empty())
      met_[block] = fresh;
    else if (size_t(block) < table_.size())
      table_[size_t(block)] = fresh;
  }

 private:
  std::vector<int32_t> table_;
  std::unordered_map<int32_t, int32_t> met_;
};

void DropPackFile() {
  if (pack.temp != platform::kNoFile) platform::FileClose(pack.temp);
  pack.temp = platform::kNoFile;
  if (!pack.tempName.empty()) platform::FileErase(pack.tempName);
}

}  // namespace

// ---- editing ------------------------------------------------------------------------------------

void EditMemo(int32_t& memo, const std::string& options) {
  if (CheckMemoField("EditMemo")) return;
  if (platform::MaxAvail() <= uint32_t(MaxLines) * 4 + 10000 || !AllocLineTable()) {
    MemoError(217, MemoFileName() + " [EditMemo]");
    return;
  }
  MemoMode = true;
  if (UpperText(options).find("SHOW") != std::string::npos) ShowOnly = true;
  if (ReadMemo(memo)) {
    MemoMode = true;
    bool cut = LastMemoRead.cut;
    if (!kernel::Core.EditorLinked || !kernel::Hooks.EditorProc) {
      MemoError(220, "Editor unit EDIT not linked in. [EditMemo]");
    } else {
      std::string opts = options;
      if (cut || LastMemoRead.unterminated) {
        if (MemoNotice) {
          const BoxPart where = Name(MemoFileName());
          const std::string record = " Record # " + std::to_string(db::RecNo());
          if (cut)
            MemoNotice(FitLine({"Memo in ", where,
                                record + " has " + std::to_string(LastMemoRead.lines) + " lines"}) +
                       ";only the first " + std::to_string(MaxLines) +
                       " can be shown.;It is opened for viewing only.");
          else
            MemoNotice(FitLine({"Memo in ", where, record + " ends without its end mark."}));
        }
        if (cut) {
          // viewing only: the editor refuses every change (SHOW would return
          // before the memo could be read)
          ShowOnly = true;
          opts = (opts + " NOEDIT").substr(0, 255);
        }
      }
      // A line too long for the editor was split into pieces with soft
      // line ends (the next save keeps the split): said once, on opening.
      if (!cut && LastMemoRead.split && MemoNotice)
        MemoNotice(" Line too long... split at 254 characters.");
      EditResult = 1;
      // The text is written while the editor is still open: a write that
      // fails (a full disk) is reported there, the old memo stays, and the
      // user keeps the text to save again or to leave with Esc.
      bool stored = false;
      if (!cut)
        MemoStore = [&] {
          uint16_t before = kernel::Core.ErrorCode;
          kernel::Core.ErrorCode = 0;
          int32_t block = WriteMemo();
          uint16_t code = kernel::Core.ErrorCode;
          kernel::Core.ErrorCode = before;
          if (block == 0 && code != 0) {
            if (MemoNotice)
              MemoNotice(MemoWriteFailWording ? MemoWriteFailWording(code)
                                              : MemoWriteFailText + kernel::ErrorText(code));
            return false;
          }
          memo = block;
          stored = true;
          return true;
        };
      kernel::Hooks.EditorProc(opts);
      MemoStore = nullptr;
      MemoMode = false;
      if (cut) EditResult = 1;  // a save would lose the lines not shown
      if (EditResult == 0 && !stored) {
        uint16_t before = kernel::Core.ErrorCode;
        kernel::Core.ErrorCode = 0;
        int32_t block = WriteMemo();
        if (block != 0 || kernel::Core.ErrorCode == 0)
          memo = block;
        else
          before = kernel::Core.ErrorCode;
        kernel::Core.ErrorCode = before;
      } else if (EditResult == 2) {
        memo = 0;
      }
    }
  }
  FreeAllLines(true);
  ShowOnly = false;
  MemoMode = false;
}

// ---- packing ------------------------------------------------------------------------------------

bool CreatePackFile(const std::string& tempName) {
  pack.tempName = tempName;
  pack.tempSize = 0;
  int rc = platform::FileCreateTemp(tempName, &pack.temp);
  if (rc != 0) {
    pack.temp = platform::kNoFile;
    pack.tempName.clear();
    MemoError(uint16_t(rc), "Unable to create temporary file for PackMemoFile");
    return false;
  }
  std::string header(kMemoBlockSize, '\0');
  rc = platform::FileWrite(pack.temp, header.data(), header.size());
  if (rc != 0) {
    DropPackFile();
    MemoError(uint16_t(rc), MemoFileName() + " [PackMemoFile]");
    return false;
  }
  pack.tempSize = kMemoBlockSize;
  return true;
}

int32_t PackCopyMemo(int32_t block, int32_t record) {
  uint64_t from = uint64_t(int64_t(block)) * kMemoBlockSize;
  if (block < 1 || from >= pack.oldSize) return 0;  // past the end: no memo
  // The new memo starts at the next block boundary of the temporary file.
  uint64_t start = (pack.tempSize + kMemoBlockSize - 1) / kMemoBlockSize * kMemoBlockSize;
  if (start / kMemoBlockSize > uint64_t(INT32_MAX)) {
    MemoError(kMemoWriteError, MemoFileName());
    return -1;
  }
  // The zeros up to the boundary, the memo up to its end mark (taken from
  // the read-ahead piece) and its two end marks are gathered for one write.
  const size_t mark = pack.gathered.size();
  pack.gathered.append(size_t(start - pack.tempSize), '\0');
  for (bool ended = false; !ended;) {
    const uint8_t* piece = nullptr;
    size_t got = 0;
    int rc = pack.ahead.View(pack.old, kPackReadAhead, from, &piece, &got);
    if (rc != 0) {
      pack.gathered.resize(mark);
      MemoError(uint16_t(rc), MemoFileName() + " Record # " + std::to_string(record));
      return -1;
    }
    if (got == 0) break;
    from += got;
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(piece, kMemoEnd, got));
    if (end) {
      got = size_t(end - piece);
      ended = true;
    }
    pack.gathered.append(reinterpret_cast<const char*>(piece), got);
  }
  pack.gathered.append(2, char(kMemoEnd));
  pack.tempSize += pack.gathered.size() - mark;
  int rc = pack.gathered.size() >= kPackGather ? WriteGathered() : 0;
  if (rc != 0) {
    MemoError(kMemoWriteError, MemoFileName());
    return -1;
  }
  return int32_t(start / kMemoBlockSize);
}

bool FinishPackFile() {
  uint8_t end = kMemoEnd;
  int rc = WriteGathered();
  if (rc == 0) rc = platform::FileSeek(pack.temp, pack.tempSize);
  if (rc == 0) rc = platform::FileWrite(pack.temp, &end, 1);
  if (rc == 0) {
    pack.tempSize += 1;
    uint32_t next = uint32_t(std::min<uint64_t>(pack.tempSize / kMemoBlockSize + 1, UINT32_MAX));
    uint8_t word[4] = {uint8_t(next), uint8_t(next >> 8), uint8_t(next >> 16), uint8_t(next >> 24)};
    rc = platform::FileSeek(pack.temp, 0);
    if (rc == 0) rc = platform::FileWrite(pack.temp, word, 4);
  }
  if (rc == 0) rc = platform::FileCommit(pack.temp);
  if (rc == 0) {
    rc = platform::FileClose(pack.temp);
    pack.temp = platform::kNoFile;
  }
  if (rc != 0) {
    DropPackFile();
    MemoError(uint16_t(rc), MemoFileName());
    return false;
  }
  return true;
}

void PackMemoFile() {
  PackDroppedRecords.clear();
  if (CheckMemoField("PackMemoFile")) return;
  db::WorkArea* area = db::CurrentWorkArea();
  MemoFile* mf = area->MemoFile;
  std::string memoName = mf->Name;
  pack = PackState{};
  pack.old = mf->File;
  int rc = platform::FileSize(pack.old, &pack.oldSize);
  if (rc != 0) {
    MemoError(uint16_t(rc), memoName);
    return;
  }
  if (platform::DiskFree(DirectoryOf(memoName)) < pack.oldSize) {
    MemoError(kMemoPackNoSpace, db::DbfName() + " [PackMemoFile]");
    return;
  }
  size_t dot = memoName.rfind('.');
  std::string base = memoName.substr(0, dot);
  if (!CreatePackFile(base + ".$$$")) return;

  // Copy every memo still referred to; the table is not touched yet.
  std::vector<uint8_t> memoFields;  // the memo fields' numbers
  size_t perRecord = 0;
  for (uint8_t n = 1; n <= area->NumFields && n <= area->Fields.size(); ++n)
    if (area->Fields[n - 1].FieldType == 'M') {
      memoFields.push_back(n);
      perRecord += area->Fields[n - 1].Length;
    }
  std::vector<uint8_t> texts;
  int32_t failed = 0;
  if (!db::MemoFieldTexts(&texts, &failed)) {
    uint16_t code = kernel::Core.ErrorCode ? kernel::Core.ErrorCode : uint16_t(100);
    DropPackFile();
    MemoError(code, db::DbfName() + " Record # " + std::to_string(failed) + " [PackMemoFile]");
    return;
  }
  // A change: the field's new text goes in; the old one is at textAt.
  struct Change {
    int32_t record;
    uint8_t field;
    int32_t fresh;
    size_t textAt;
  };
  std::vector<Change> changes;
  MovedBlocks moved(pack.oldSize, texts.size() / 10 + 1);
  std::vector<int32_t> dropped;
  int32_t count = area->RecordCount;
  std::string text, newText;
  size_t at = 0;
  for (int32_t r = 1; r <= count && at + perRecord <= texts.size(); ++r) {
    for (uint8_t n : memoFields) {
      const db::FieldDef& f = area->Fields[n - 1];
      const size_t textAt = at;
      at += f.Length;
      text.assign(reinterpret_cast<const char*>(texts.data() + textAt), f.Length);
      int32_t block = MemoFieldBlock(text);
      if (block <= 0) continue;
      int32_t fresh = moved.Find(block);
      if (fresh < 0) {
        fresh = PackCopyMemo(block, r);
        if (fresh < 0) {
          DropPackFile();
          return;
        }
        moved.Set(block, fresh);
      }
      if (fresh == 0 && (dropped.empty() || dropped.back() != r)) dropped.push_back(r);
      newText = fresh == 0 ? std::string(f.Length, ' ') : db::FormatInt(fresh, f.Length, true);
      if (newText != text) changes.push_back({r, n, fresh, textAt});
    }
  }
  if (!FinishPackFile()) return;

  // The new file is complete and on disk: the new numbers go into the
  // staged copy of the table, then both files take their places at once.
  if (!changes.empty() && !db::StageTableCopy()) {
    DropPackFile();
    MemoError(kMemoWriteError, db::DbfName() + " [PackMemoFile]");
    return;
  }
  // All of them in large writes; after a failure every field gets its old
  // text back (any of them may have been written).
  std::vector<db::FieldText> fresh;
  fresh.reserve(changes.size());
  for (const Change& c : changes) {
    const uint8_t length = area->Fields[c.field - 1].Length;
    fresh.push_back(
        {c.record, c.field,
         c.fresh == 0 ? std::string(length, ' ') : db::FormatInt(c.fresh, length, true)});
  }
  db::PokeAll(fresh);
  if (kernel::Core.ErrorCode != 0) {
    uint16_t code = kernel::Core.ErrorCode;
    for (const Change& c : changes)
      db::Poke(std::string(reinterpret_cast<const char*>(texts.data() + c.textAt),
                           area->Fields[c.field - 1].Length),
               c.field, c.record);
    DropPackFile();
    MemoError(code, db::DbfName() + " [PackMemoFile]");
    return;
  }
  CloseMemoFile();
  db::StagePackRename(pack.tempName, memoName);
  rc = db::CommitPackRenames();
  pack.tempName.clear();
  kernel::Core.ErrorCode = 0;
  OpenMemoFile(base);
  if (rc != 0) {
    MemoError(uint16_t(rc), memoName + " [PackMemoFile]");
    return;
  }
  if (kernel::Core.ErrorCode != 0) return;
  PackDroppedRecords = dropped;
  if (!dropped.empty() && MemoNotice) MemoNotice(DroppedMemosNotice(memoName, dropped));
}

std::string DroppedMemosNotice(const std::string& memoName, const std::vector<int32_t>& dropped) {
  std::string text = FitLine({Name(memoName)}) + ";notes referred past the end of the file;";
  std::string line = "were removed from record(s) ";
  int numberLines = 1;
  for (size_t i = 0; i < dropped.size(); ++i) {
    bool last = i + 1 == dropped.size();
    std::string item = std::to_string(dropped[i]) + (last ? "" : ",");
    // room kept on a last line for the "..." of the numbers left out
    size_t room = numberLines == 4 && !last ? kBoxLine - 4 : kBoxLine;
    if (line.size() + item.size() > room) {
      if (numberLines == 4) {
        line += "...";
        break;
      }
      line.pop_back();  // the blank after the comma
      text += line + ";";
      line.clear();
      ++numberLines;
    }
    line += item + (last ? "" : " ");
  }
  return text + line;
}

}  // namespace editor
