// Whole-table operations: Pack and CopyTo, and the small file utilities.
//
// Pack never rewrites the table in place. Up to the first deleted record
// nothing changes, so nothing is done when no record is deleted but the
// header stamp. Otherwise the packed table is built in a temporary file in
// the table's folder (the header copied as it stands, the file's mode kept,
// locked like the table): the bytes before the first deleted record in
// large pieces, then every later live record, the end mark and the new
// header; the area works on it, its rename over the table staged
// (pack_commit.cpp). The memo pack writes its new block numbers into that
// file and stages its own rename; then the file is committed to disk (once)
// and both renames are made through the journal, so the table and its memo
// file are replaced together. Any failure or an abort before the commit leaves
// the table untouched and removes the temporary file.
//
// CopyTo copies the records as they are stored (with the memo block numbers
// CopyMemo gives) through the engine's area 35, and always leaves area 35
// empty and the source area current, also when it fails. Bytes go across
// only when the target lays its records out as the source does; otherwise
// each record goes through its typed form, field by field.
#include <algorithm>
#include <cstring>
#include <utility>

#include "db/table.h"
#include "db/table_internal.h"
#include "kernel/kernel.h"
#include "platform/file_release.h"
#include "platform/runtime.h"

namespace db {

namespace {

kernel::CoreSettings& C() { return kernel::Core; }

// Reads keys until one is Y or N (either case); true for Y.
bool AskYesNo() {
  for (;;) {
    uint8_t k = kernel::GetKey();
    if (k == 0) {
      kernel::GetKey();
      continue;
    }
    if (k == 'Y' || k == 'y') return true;
    if (k == 'N' || k == 'n') return false;
  }
}

std::string PackTempName(const std::string& table) { return ForceExt(table, "PK$"); }

constexpr size_t kPackWriteBytes = 128 * 1024, kPackReadBytes = 128 * 1024;

// Runs op with HaltOnError off; gives back the code and message it left.
template <typename F>
uint16_t Quietly(F op, std::string* msg) {
  bool halt = C().HaltOnError;
  C().HaltOnError = false;
  op();
  C().HaltOnError = halt;
  *msg = C().ErrorMsg;
  return C().ErrorCode;
}

// The block number a memo field's text gives, as the typed record has it.
int32_t MemoBlockOfText(const uint8_t* text, uint8_t length) {
  if (std::all_of(text, text + length, [](uint8_t c) { return c == ' '; })) return 0;
  int32_t v = 0;
  if (!ParseInt32(std::string_view(reinterpret_cast<const char*>(text), length), &v)) v = 0;
  return v;
}

// Do the two tables store their records alike, byte for byte: the same
// record length and every field at the same place, of the same type, width
// and decimals? Only then can a record's bytes go from one to the other.
bool SameRecordLayout(const WorkArea& a, const WorkArea& b) {
  if (a.RecordLength != b.RecordLength || a.Fields.size() != b.Fields.size()) return false;
  for (size_t i = 0; i < a.Fields.size(); ++i) {
    const FieldDef &f = a.Fields[i], &g = b.Fields[i];
    if (f.FieldType != g.FieldType || f.Length != g.Length || f.Decimals != g.Decimals ||
        f.Offset != g.Offset)
      return false;
  }
  return true;
}

// The target's record made from the source's typed record, field by field:
// a member of the same size as it is, a text cut or padded to the target's
// width; the record's bytes are then converted from it.
void TypedToTarget(const WorkArea& src, const uint8_t* typed, WorkArea& dst) {
  uint8_t* out = dst.TypedRec;
  out[0] = typed[0];
  size_t from = 1, to = 1;
  for (size_t i = 0; i < src.Fields.size() && i < dst.Fields.size(); ++i) {
    const FieldDef &f = src.Fields[i], &g = dst.Fields[i];
    const uint16_t fs = MemberSize(f), gs = MemberSize(g);
    if (fs == gs)
      std::memcpy(out + to, typed + from, gs);
    else if (g.FieldType == 'C' || g.FieldType == 'D')
      PutString(out, to, GetString(typed, from, uint8_t(fs - 1)), uint8_t(gs - 1));
    else
      std::memset(out + to, 0, gs);
    from += fs;
    to += gs;
  }
  dst.RecordBuffer.assign(dst.RecordLength, ' ');
  dst.SnapValid = false;
  BufferToRecord(dst);
}

// The memo fields of a table, in their order.
std::vector<const FieldDef*> MemoFields(const WorkArea& a) {
  std::vector<const FieldDef*> v;
  for (size_t i = 0; i < a.Fields.size() && i < a.NumFields; ++i)
    if (a.Fields[i].FieldType == 'M') v.push_back(&a.Fields[i]);
  return v;
}

// Reads whole records from record first on into buf (up to n of them); the
// number read in *whole, the DOS code or 0 (213: the file ends before n).
int ReadRecordStretch(WorkArea& a, int32_t first, int32_t n, std::vector<uint8_t>& buf,
                      int32_t* whole) {
  buf.resize(size_t(n) * a.RecordLength);
  size_t got = 0;
  const uint64_t pos = uint64_t(a.HeaderLength) + uint64_t(first - 1) * a.RecordLength;
  int rc = AreaRead(a, pos, buf.data(), buf.size(), &got);
  *whole = rc == 0 ? int32_t(got / a.RecordLength) : 0;
  if (rc == 0 && *whole < n) rc = 213;
  return rc;
}

// CopyTo's loop for a source shown in file order: every visible record's
// bytes (memo numbers made the target's) go to the target, whole records a
// batch at a time; the source ends as SKIP leaves it past its last record.
// Each batch is a stretch of records read straight into it, the hidden
// ones taken out again.
void CopyInFileOrder(WorkArea& src, uint8_t srcArea, WorkArea& dst,
                     const std::function<void()>& copied) {
  constexpr size_t kBatchBytes = 128 * 1024;
  const size_t len = src.RecordLength;
  const int32_t per = int32_t(std::max<size_t>(1, kBatchBytes / len));
  const std::vector<const FieldDef*> memoFields =
      src.HasMemo ? MemoFields(src) : std::vector<const FieldDef*>{};
  std::vector<uint8_t> batch;
  size_t kept = 0;      // the bytes of the batch's visible records
  int32_t current = 0;  // the last record read, as GetDbfRecord leaves it
  auto flush = [&] {
    if (kept > 0) AppendDbfRecords(dst, batch.data(), int32_t(kept / len));
    kept = 0;
  };
  // The source's record buffer with the last record read, as it is stored.
  auto standOnCurrent = [&] {
    if (current == 0) return;
    std::vector<uint8_t> one;
    int32_t whole = 0;
    if (ReadRecordStretch(src, current, 1, one, &whole) == 0) {
      std::memcpy(src.RecordBuffer.data(), one.data(), len);
      src.RecordNumber = current;
    }
  };
  // On an error the records before the failing one are in the target and
  // the source stands on the last record read, as the copy through SKIP
  // leaves them.
  auto stop = [&] {
    uint16_t code = C().ErrorCode;
    std::string msg = C().ErrorMsg;
    flush();
    standOnCurrent();
    RecordToBuffer(src);
    C().ErrorCode = code;
    C().ErrorMsg = msg;
  };
  if (src.RecordCount == 0) return;
  for (int32_t first = 1; first <= src.RecordCount; first += per) {
    const int32_t n = std::min(per, src.RecordCount - first + 1);
    int32_t whole = 0;
    const int rc = ReadRecordStretch(src, first, n, batch, &whole);
    kept = 0;
    for (int32_t i = 0; i < n; ++i) {
      BusyTick();
      if (kernel::Core.RecordReadHook) kernel::Core.RecordReadHook();
      src.AtEof = src.AtBof = false;
      if (i >= whole) {
        kernel::SignalError(uint16_t(rc), "File:  " + src.FileName + "  [GetDbfRecord]");
        return stop();
      }
      current = first + i;
      uint8_t* rec = batch.data() + size_t(i) * len;
      if (current == src.RecordCount) {  // the source is left on it, as it is stored
        std::memcpy(src.RecordBuffer.data(), rec, len);
        src.RecordNumber = current;
      }
      if (C().DeletedHidden && rec[0] == '*') continue;
      uint8_t* out = batch.data() + kept;
      if (out != rec) std::memmove(out, rec, len);
      for (const FieldDef* f : memoFields) {
        uint8_t* text = out + f->Offset;
        const int32_t stored = MemoBlockOfText(text, f->Length);
        if (stored == 0) continue;  // no memo: CopyMemo gives 0 back, the text stays
        int32_t block = stored;
        SetCurrentArea(kCopyToArea);
        uint8_t from = srcArea;
        int32_t nb = MemoHooks.CopyMemo(from, block);
        SetCurrentArea(srcArea);
        if (C().ErrorCode != 0) return stop();
        if (nb != stored) {  // else the stored text stays as it is
          std::string t = nb == 0 ? std::string(f->Length, ' ') : FormatInt(nb, f->Length);
          std::memcpy(text, t.data(), f->Length);
        }
      }
      kept += len;
      BusyTick();
      copied();
    }
    flush();
    if (C().ErrorCode != 0) {
      standOnCurrent();
      return RecordToBuffer(src);
    }
  }
  if (C().ErrorCode != 0) return;
  ClearRecord(src);
  src.RecordNumber = src.RecordCount + 1;
  src.AtEof = true;
  src.AtBof = false;
}

// Esc typed while escape is enabled asks "Abort Pack?"; true when answered y.
bool PackAbortAsked() {
  if (!C().EscapeEnabled || !kernel::KeyWaiting()) return false;
  uint8_t k = kernel::GetKey();
  if (k == 0) k = kernel::GetKey();
  if (k != 27) return false;
  platform::GotoXY(1, C().MessageRow);
  platform::ConsoleWriteLn();
  platform::ConsoleWrite("Abort Pack? [y/n] ");
  return AskYesNo();
}

// "NNN% complete." at the place the pack started from, for record r of count.
void ShowPackProgress(int cx, int cy, int32_t r, int32_t count) {
  platform::GotoXY(cx, cy);
  std::string pct = std::to_string((int64_t(r) * 100 + count / 2) / count);
  platform::ConsoleWrite(std::string(pct.size() < 3 ? 3 - pct.size() : 0, ' ') + pct +
                         "% complete.");
}

// The table after its records were packed: its first record read in (or
// none left), the memo pack, the commit of what is still staged, the index
// rebuild and the relations.
void FinishPack(WorkArea& a) {
  if (a.RecordCount > 0) {
    std::string msg;
    uint16_t code = Quietly([&] { ReadAndConvert(a, 1); }, &msg);
    if (code != 0) {
      DropPackRenames();
      kernel::SignalError(code, msg);
      return;
    }
    a.RecordNumber = 1;
    a.AtEof = a.AtBof = false;
  } else {
    ClearRecord(a);
    a.AtEof = a.AtBof = true;
    a.RecordNumber = 0;
  }
  // The memo pack runs first; the indexes are rebuilt whatever it gave,
  // since the record numbers have moved. Its error is reported afterwards.
  std::string memoMsg;
  uint16_t memoCode = 0;
  if (a.HasMemo && MemoHooks.PackMemo) memoCode = Quietly([] { MemoHooks.PackMemo(); }, &memoMsg);
  // What the memo pack did not commit with its own file (the table alone,
  // when it failed or had nothing to change) is committed now.
  int commit = CommitPackRenames();
  if (commit != 0) {
    kernel::SignalError(uint16_t(commit), "Error packing " + a.FileName);
    return;
  }
  C().ErrorCode = 0;
  if (C().IndexLayerLinked && Indexed() && kernel::Hooks.REINDEX) kernel::Hooks.REINDEX();
  if (memoCode != 0) {
    kernel::SignalError(memoCode, memoMsg);
    return;
  }
  if (C().ErrorCode == 0) FollowRelations();
}

// The notes of the record's memo fields copied into the target's memo
// file: each new block number goes into the typed record and, with the same
// layout, into the target's record bytes. False on an error.
bool CopyMemoFields(const WorkArea& src, uint8_t srcArea, WorkArea& dst,
                    std::vector<uint8_t>& typed, bool sameLayout) {
  size_t off = 1;
  for (const FieldDef& f : src.Fields) {
    if (f.FieldType == 'M') {
      const int32_t stored = GetInt32(typed.data(), off);
      int32_t block = stored;
      SetCurrentArea(kCopyToArea);
      uint8_t from = srcArea;
      int32_t nb = MemoHooks.CopyMemo(from, block);
      SetCurrentArea(srcArea);
      if (C().ErrorCode != 0) return false;
      PutInt32(typed.data(), off, nb);
      if (sameLayout && nb != stored) {  // else the stored text stays as it is
        std::string text = nb == 0 ? std::string(f.Length, ' ') : FormatInt(nb, f.Length);
        std::memcpy(dst.RecordBuffer.data() + f.Offset, text.data(), f.Length);
      }
    }
    off += MemberSize(f);
  }
  return true;
}

// The source's current record appended to the target (area 35), its notes
// copied along; the source stays current. False on an error.
bool AppendCopyOfRecord(const WorkArea& src, uint8_t srcArea, WorkArea& dst, bool sameLayout) {
  std::vector<uint8_t> typed(src.TypedRec, src.TypedRec + src.TypedSize);
  if (sameLayout) dst.RecordBuffer = src.RecordBuffer;
  if (src.HasMemo && !CopyMemoFields(src, srcArea, dst, typed, sameLayout)) return false;
  if (sameLayout) {
    std::memcpy(dst.TypedRec, typed.data(), std::min<size_t>(typed.size(), dst.TypedSize));
    dst.SnapValid = false;
  } else {
    TypedToTarget(src, typed.data(), dst);
  }
  SetCurrentArea(kCopyToArea);
  AppendDbfRecord(dst);
  SetCurrentArea(srcArea);
  return C().ErrorCode == 0;
}

// The temporary file a pack builds the packed table in, and how far it got.
struct PackFile {
  PackFile(WorkArea& area, std::string name) : a(area), temp(std::move(name)) {}

  WorkArea& a;
  std::string temp;
  platform::FileHandle t = platform::kNoFile;
  int32_t live = 0;
  bool deletedSeen = false;
  int ioError = 0;
  // The live records behind the first deleted one, gathered for large writes.
  std::vector<uint8_t> pending;

  // Drops the temporary file; the table stays as it was.
  void Drop() {
    if (t != platform::kNoFile) {
      platform::FileClose(t);
      platform::FileErase(temp);
      t = platform::kNoFile;
    }
  }

  // Starts the temporary file with everything before record r.
  int Start(int32_t r) {
    unsigned mode = platform::FileModeBits(a.File);
    int rc = platform::FileCreateTemp(temp, &t, mode);
    if (rc != 0) {
      t = platform::kNoFile;
      return rc;
    }
    rc = platform::FileSetModeBits(t, mode);
    uint64_t prefix = uint64_t(a.HeaderLength) + uint64_t(r - 1) * a.RecordLength;
    std::vector<uint8_t> chunk(1 << 16);
    for (uint64_t done = 0; rc == 0 && done < prefix;) {
      size_t n = size_t(std::min<uint64_t>(chunk.size(), prefix - done)), got = 0;
      rc = AreaRead(a, done, chunk.data(), n, &got);
      if (rc == 0 && got < n) rc = 213;
      if (rc == 0) rc = platform::FileWrite(t, chunk.data(), n);
      done += n;
    }
    return rc;
  }

  // The gathered records written to the temporary file.
  void WritePending() {
    if (ioError == 0 && !pending.empty())
      ioError = platform::FileWrite(t, pending.data(), pending.size());
    pending.clear();
  }
};

// How the pack's pass over the records ended.
enum class PackPass { kDone, kAborted, kReadFailed };

// The stored texts of the memo fields of the table the pass left (the live
// records, in order), gathered by the pass for the memo pack that follows.
struct GatheredMemoTexts {
  const WorkArea* area = nullptr;
  int32_t count = 0;
  std::vector<uint8_t> texts;
};
GatheredMemoTexts gathered;

// The pass over the records, read a stretch at a time: the temporary file
// started at the first deleted one, every later live record written to it,
// and the memo fields of the live records gathered when a memo pack
// follows. A record that cannot be read ends the pass with its code and
// message; an I/O error of the temporary file ends it early, kept in the
// file's ioError. The last record read stands in the record buffer.
PackPass CopyLiveRecords(PackFile& p, int cx, int cy, uint16_t* code, std::string* msg) {
  WorkArea& a = p.a;
  const size_t len = a.RecordLength;
  const int32_t per = int32_t(std::max<size_t>(1, kPackReadBytes / len));
  const bool memos = a.HasMemo && MemoHooks.PackMemo;
  const std::vector<const FieldDef*> memoFields =
      memos ? MemoFields(a) : std::vector<const FieldDef*>{};
  gathered = GatheredMemoTexts{};
  std::vector<uint8_t> stretch;
  int32_t lastRead = 0;
  const uint8_t* last = nullptr;
  auto leave = [&](PackPass how) {
    if (last) {
      std::memcpy(a.RecordBuffer.data(), last, len);
      a.RecordNumber = lastRead;
    }
    return how;
  };
  for (int32_t first = 1; first <= a.RecordCount; first += per) {
    const int32_t n = std::min(per, a.RecordCount - first + 1);
    int32_t whole = 0;
    const int rc = ReadRecordStretch(a, first, n, stretch, &whole);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t r = first + i;
      if (PackAbortAsked()) return leave(PackPass::kAborted);
      if (C().ProgressMessages) ShowPackProgress(cx, cy, r, a.RecordCount);
      BusyTick();
      if (kernel::Core.RecordReadHook) kernel::Core.RecordReadHook();
      a.AtEof = a.AtBof = false;
      if (i >= whole) {
        *code = uint16_t(rc);
        *msg = "File:  " + a.FileName + "  [GetDbfRecord]";
        return leave(PackPass::kReadFailed);
      }
      const uint8_t* rec = stretch.data() + size_t(i) * len;
      lastRead = r;
      last = rec;
      if (rec[0] == '*') {
        if (!p.deletedSeen) {
          p.deletedSeen = true;
          p.ioError = p.Start(r);
        }
        continue;
      }
      ++p.live;
      for (const FieldDef* f : memoFields)
        gathered.texts.insert(gathered.texts.end(), rec + f->Offset, rec + f->Offset + f->Length);
      if (p.deletedSeen && p.ioError == 0) {
        if (p.pending.empty()) p.pending.reserve(kPackWriteBytes + len);
        p.pending.insert(p.pending.end(), rec, rec + len);
        if (p.pending.size() >= kPackWriteBytes) p.WritePending();
      }
      if (p.ioError != 0) {
        p.WritePending();
        return leave(PackPass::kDone);
      }
    }
    // The record buffer is filled from the stretch before it is read over.
    if (last) {
      std::memcpy(a.RecordBuffer.data(), last, len);
      a.RecordNumber = lastRead;
      last = nullptr;
    }
  }
  p.WritePending();
  if (memos) {
    gathered.area = &a;
    gathered.count = p.live;
  }
  return leave(PackPass::kDone);
}

// The temporary file completed (end mark, the new header with the live
// count and today's date) and staged to replace the table, which the area
// then works on. It reaches the disk once, at the commit of the renames,
// after the memo pack has written its new block numbers into it. False on
// an I/O error, kept in the file's ioError; the temporary file is then
// still open.
bool CommitPackFile(PackFile& p) {
  WorkArea& a = p.a;
  if (p.ioError == 0) {
    uint8_t eof = 0x1A;
    p.ioError = platform::FileWrite(p.t, &eof, 1);
  }
  WorkArea packed = {};
  if (p.ioError == 0) {
    packed.Header = a.Header;
    packed.IsDbase2 = a.IsDbase2;
    packed.RecordCount = p.live;
    const bool marked = SetHeaderStamp(packed);
    p.ioError = platform::FileSeek(p.t, 0);
    if (p.ioError == 0) p.ioError = platform::FileWrite(p.t, packed.Header.data(), 8);
    if (p.ioError == 0 && marked) p.ioError = platform::FileWriteAt(p.t, 29, &packed.Header[29], 1);
  }
  if (p.ioError != 0) return false;
  // The indexes are rebuilt after the commit; until then they are marked,
  // so that a run killed in between has them rebuilt at its next start.
  if (C().IndexLayerLinked && Indexed() && kernel::Hooks.PrepareKeys) kernel::Hooks.PrepareKeys();
  StagePackedTable(a, p.t, p.temp);
  p.t = platform::kNoFile;
  a.Header = packed.Header;
  a.RecordCount = p.live;
  a.State = kStateClean;
  return true;
}

// The target CopyTo is given: the file name spec starts with.
std::string CopyTargetName(const std::string& spec) {
  return kernel::LeadingFileName(kernel::TrimRight(spec));
}

// May CopyTo write the file name? Not a file an area holds (the source among
// them), which is never replaced; an existing file only when the user agrees
// where overwriting is to be confirmed.
bool CopyTargetFree(const std::string& name) {
  for (int i = 1; i <= kMaxAreas; ++i) {
    WorkArea* w = Area(i);
    if (w && SameFile(w->FileName, name)) {
      kernel::SignalError(
          214, "File: " + platform::DiskPath(name) + " is already in use." + " [CopyTo]");
      return false;
    }
  }
  if (C().PackConfirm && DbfFileExists(name)) {
    platform::ConsoleWrite("Overwrite " + name + " ?  [y/n] ");
    if (!AskYesNo()) return false;
    platform::ConsoleWriteLn();
  }
  return true;
}

}  // namespace

void Pack() {
  C().ErrorCode = 0;
  if (NoDatabaseInUse("Pack")) return;
  WorkArea* ap = CurrentWorkArea();
  WorkArea& a = *ap;
  // The pack rewrites the header: what another tool appended is packed too.
  TakeInPeerAppends(a);
  if (C().ErrorCode != 0 || a.RecordCount == 0) return;
  int cx = platform::WhereX(), cy = platform::WhereY();
  if (C().PackConfirm) {
    platform::ConsoleWriteLn();
    platform::ConsoleWrite("Pack " + a.FileName + " ?  [y/n] ");
    if (!AskYesNo()) return;
  }
  if (C().ProgressMessages) {
    platform::GotoXY(cx, cy);
    platform::ConsoleWrite("% complete.");
  }
  bool savedFlush = FlushSwitch();
  std::function<void()> savedRelation = a.Relation;
  SetFlushSwitch(false);
  a.Relation = nullptr;
  auto restore = [&] {
    SetFlushSwitch(savedFlush);
    a.Relation = savedRelation;
  };

  PackFile p(a, PackTempName(a.FileName));
  // What the pass gathers for the memo pack is let go on every way out.
  struct DropGathered {
    ~DropGathered() { gathered = GatheredMemoTexts{}; }
  } dropGathered;
  uint16_t code = 0;
  std::string msg;
  PackPass pass = CopyLiveRecords(p, cx, cy, &code, &msg);
  if (pass != PackPass::kDone) {
    p.Drop();
    restore();
    if (pass == PackPass::kAborted)
      GoBottom();
    else
      kernel::SignalError(code, msg);
    return;
  }
  if (C().ProgressMessages) platform::ConsoleWriteLn();
  a.SnapValid = false;

  if (!p.deletedSeen) {
    // Nothing to move: end mark and header stamp only.
    restore();
    a.State = kStateAppended;
    UpdateHeader(a);
    if (C().ErrorCode != 0) {
      code = C().ErrorCode;
      kernel::SignalError(code, "Error packing " + a.FileName);
      return;
    }
  } else {
    if (!CommitPackFile(p)) {
      p.Drop();
      restore();
      kernel::SignalError(uint16_t(p.ioError), "Error packing " + a.FileName);
      return;
    }
    restore();
  }

  FinishPack(a);
}

void CopyTo(const std::string& spec, const std::function<bool()>& condition) {
  C().ErrorCode = 0;
  if (NoDatabaseInUse("CopyTo")) return;
  uint8_t srcArea = CurrentAreaNumber();
  WorkArea* src = CurrentWorkArea();
  if (src->HasMemo && !MemoHooks.CopyMemo) {
    kernel::SignalError(220, "Memo unit MEMO not linked into program. [CopyTo(" + spec + ")]");
    return;
  }
  std::string fullPath = CopyTargetName(spec);
  std::string name = DefaultExt(fullPath, "DBF");
  if (!CopyTargetFree(name)) return;
  int cx = platform::WhereX(), cy = platform::WhereY();
  // The old target (and then its memo file, which the create replaces too)
  // goes first, its blocks freed in the background rather than by the
  // create's cut; a table that cannot go (another program holds it) is left
  // to the create, which reports it and leaves its memo file alone.
  if (DbfFileExists(name) && platform::FileEraseInBackground(name) == 0 && src->HasMemo)
    platform::FileEraseInBackground(ForceExt(name, "DBT"));
  std::vector<FieldDef> fields = src->Fields;
  CreateDbf(fields, name);
  if (C().ErrorCode != 0) return;

  // Area 35 is closed and the source made current on every way out.
  auto closeTarget = [&] {
    SetCurrentArea(kCopyToArea);
    CloseArea();
    SetCurrentArea(srcArea);
  };
  SetCurrentArea(kCopyToArea);
  std::string msg;
  uint16_t code = Quietly([&] { USE(fullPath + " ALIAS ?COPYTO?", nullptr, 0); }, &msg);
  if (code != 0) {
    closeTarget();
    kernel::SignalError(code, msg);
    return;
  }
  SetCurrentArea(srcArea);
  WorkArea* dst = Area(kCopyToArea);
  int32_t count = 0;
  auto progress = [&] {
    if (!C().ProgressMessages) return;
    platform::GotoXY(cx, cy);
    platform::ConsoleWrite(std::to_string(count) + " Records copied.");
  };
  progress();
  // Without a condition, filter, scope, relation or index the records are
  // taken in file order straight from their bytes, nothing converted, and
  // written to the target a batch at a time.
  // The target's layout differs from the source's when the source's header
  // gives a longer record than its fields fill, or a width the target
  // stores otherwise: then every record goes through its typed form.
  const bool sameLayout = SameRecordLayout(*src, *dst);
  if (sameLayout && !condition && !src->Filter && !src->Scope && !src->Relation && !Indexed()) {
    code =
        Quietly([&] { CopyInFileOrder(*src, srcArea, *dst, [&] { ++count, progress(); }); }, &msg);
  } else {
    code = Quietly(
        [&] {
          if (!condition) GoTop();
          if (C().ErrorCode != 0) return;
          while ((!condition || condition()) && !dEOF()) {
            if (!AppendCopyOfRecord(*src, srcArea, *dst, sameLayout)) return;
            ++count;
            progress();
            SKIP(1);
            if (C().ErrorCode != 0) return;
          }
        },
        &msg);
  }
  if (C().ProgressMessages) platform::ConsoleWriteLn();
  SetCurrentArea(srcArea);
  if (code != 0) {
    closeTarget();
    kernel::SignalError(code, msg);
    return;
  }
  closeTarget();
}

bool MemoFieldTexts(std::vector<uint8_t>* texts, int32_t* failedRecord) {
  texts->clear();
  WorkArea* a = CurrentWorkArea();
  if (!a) return true;
  if (gathered.area == a && gathered.count == a->RecordCount) {
    texts->swap(gathered.texts);
    gathered = GatheredMemoTexts{};
    return true;
  }
  const std::vector<const FieldDef*> fields = MemoFields(*a);
  if (fields.empty()) return true;
  const int32_t per = int32_t(std::max<size_t>(1, kPackReadBytes / a->RecordLength));
  std::vector<uint8_t> stretch;
  for (int32_t first = 1; first <= a->RecordCount; first += per) {
    const int32_t n = std::min(per, a->RecordCount - first + 1);
    int32_t whole = 0;
    const int rc = ReadRecordStretch(*a, first, n, stretch, &whole);
    for (int32_t i = 0; i < whole; ++i) {
      BusyTick();
      const uint8_t* rec = stretch.data() + size_t(i) * a->RecordLength;
      for (const FieldDef* f : fields)
        texts->insert(texts->end(), rec + f->Offset, rec + f->Offset + f->Length);
    }
    if (rc != 0) {
      C().ErrorCode = uint16_t(rc == 213 ? 100 : rc);
      *failedRecord = first + whole;
      return false;
    }
  }
  return true;
}

bool DbfFileExists(const std::string& name) {
  platform::SearchRec rec;
  return platform::FindFirst(name, 0x27, &rec) == 0;
}

void EraseFile(const std::string& name) {
  int rc = platform::FileErase(name);
  if (rc != 0) kernel::SignalError(uint16_t(rc), "Error erasing " + platform::DiskPath(name));
}

bool ValidFileName(const std::string& nameIn) {
  std::string name = kernel::TrimRight(StripLeading(nameIn));
  if (name.size() > 2 && name[1] == ':') name = name.substr(2);
  if (name.empty() || name.find(' ') != std::string::npos) return false;
  if (DbfFileExists(name)) return true;
  size_t cut = name.find_last_of("/\\");
  if (cut != std::string::npos && cut > 0) {
    // A folder that does not exist cannot hold the file.
    if (!platform::DirExistsDos(name.substr(0, cut))) return false;
  }
  platform::FileHandle h = platform::kNoFile;
  if (platform::FileCreateNew(name, &h) != 0) return false;
  if (platform::FileClose(h) != 0) return false;
  C().ErrorCode = 0;
  EraseFile(name);
  return C().ErrorCode == 0;
}

void ProgressOff() { C().ProgressMessages = false; }

}  // namespace db
