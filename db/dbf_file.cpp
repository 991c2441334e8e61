// dBASE table files. All integers are little-endian.
//
// dBASE III header, 32 bytes:
//   0   1  version: 03h (no memo), 83h (memo); 8Bh is read as 83h and kept.
//          A 03h table with an M field and its .DBT beside it is read as 83h
//          (another tool rewrote the header without the flag): its memo file
//          is opened and the next stamp writes 83h. A table whose .DBT is
//          missing opens without its memo file, whatever its version says
//   1   3  date of the last update: year - 1900, month, day
//   4   4  record count (signed 32-bit)
//   8   2  header length = file position of record 1
//   10  2  record length, delete flag included
//   12  17 zero; never read
//   29  1  code page mark: 01h (code page 437) in every table made here, so
//          readers that honour it decode the text. A stamp of a table whose
//          mark is 00h (none said) writes 01h, since the text written here is
//          CP437; any other mark is kept as it is (nothing is converted)
//   30  2  zero; never read
// Field descriptors, 32 bytes each from offset 32, ended by a 0Dh byte where
// the next descriptor would begin:
//   0 11 name, NUL-padded   11 1 type C D F L M N   16 1 length   17 1 decimals
// A table made here with n fields has its 0Dh at 32(n+1), header length
// 32(n+1)+1, and one zero byte behind the 0Dh.
//
// dBASE II header (version 02h): 1 2 count (16-bit), 3 month, 4 day,
// 5 year - 1900, 6 2 record length; 16-byte descriptors from offset 8 (0-10
// name, 11 type, 12 length, 15 decimals) ended by 0Dh; records at 521.
//
// Records: record k at header length + (k-1) * record length; byte 0 is " "
// (live) or "*" (deleted), the fields follow without gaps. One 1Ah end mark
// directly behind the last record.
//
// Rules every function relies on:
//  - A table is accepted only when its header is whole: the terminator lies
//    inside the header length, at most 128 fields, field lengths that fit the
//    record length, a count of 0 or more. So every field lies inside the
//    record buffer.
//  - An append writes the record and the end mark in one write, and only
//    then raises the count and stamps it into the header on disk, so the
//    file on disk always counts whole records only.
//  - Another tool may append while a table is open here (the lock keeps out
//    only this system's programs). Before every header stamp, and before an
//    append when the program has waited or read a record since the file's
//    end was last asked, the whole records the file holds beyond the count
//    are taken in (the count raised to them), so that none of them is
//    overwritten or lost.
//  - The header stamp (bytes 0-7, and 29 when the mark is given) is stored
//    into the file's mapped first page (platform::FileStoreAt): in the file
//    at once, as a write, after the record's write of the same append.
//  - Every open table file holds an exclusive advisory lock until closed.
//  - Error paths close or cut back what they opened before they signal,
//    since SignalError may halt.
#include "db/dbf_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "db/table_internal.h"
#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

namespace db {

namespace {

// Byte 29 of a new table: the dBASE code-page mark of code page 437.
constexpr uint8_t kCodePage437Mark = 0x01;

bool flushSwitch = false;
bool recountSwitch = false;

bool busyOn = false;
int busyIndex = 0;
uint16_t busySegment = platform::kColourSegment;
constexpr uint8_t kBusyGlyphs[4] = {0x10, 0x1F, 0x11, 0x1E};
constexpr int kBusyOffset = 0x9E;  // row 1, column 80

bool ValidType(char t) {
  return t == 'C' || t == 'D' || t == 'F' || t == 'L' || t == 'M' || t == 'N';
}

void PutWord(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void PutLong(uint8_t* p, int32_t v) {
  uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}

int WriteAt(platform::FileHandle h, uint64_t pos, const void* data, size_t n) {
  return platform::FileWriteAt(h, pos, data, n);
}

void NotDbase(platform::FileHandle h, const std::string& name) {
  platform::FileClose(h);
  kernel::SignalError(210, name + " is not a dBASE database.");
}

uint64_t RecordPos(const WorkArea& a, int32_t n) {
  return uint64_t(a.HeaderLength) + uint64_t(n - 1) * a.RecordLength;
}

// Writes the stamped bytes of the header copy: the first 8 and, when the
// stamp has just given the table its code page mark, byte 29. The code of
// the first write; a mark that could not be written is written again with
// the next stamp.
int WriteStamp(WorkArea& area, bool marked) {
  int rc = AreaStore(area, 0, area.Header.data(), 8);
  if (rc == 0 && marked && AreaStore(area, 29, &area.Header[29], 1) != 0) area.Header[29] = 0;
  return rc;
}

}  // namespace

bool FlushSwitch() { return flushSwitch; }
void SetFlushSwitch(bool on) { flushSwitch = on; }
bool RecountSwitch() { return recountSwitch; }
void SetRecountSwitch(bool on) { recountSwitch = on; }

void UpperCase(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}

std::string StripLeading(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

namespace {
// Position of the extension's "." in path, or npos.
size_t ExtDot(const std::string& path) {
  size_t dir = path.find_last_of("/\\:");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (dir != std::string::npos && dot < dir)) return std::string::npos;
  return dot;
}
}  // namespace

std::string StripExt(const std::string& path) {
  size_t dot = ExtDot(path);
  return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string DefaultExt(const std::string& path, const std::string& ext) {
  return ExtDot(path) == std::string::npos ? path + "." + ext : path;
}

std::string ForceExt(const std::string& path, const std::string& ext) {
  return StripExt(path) + "." + ext;
}

uint16_t HeaderWord(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

int32_t HeaderLong(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

// ---- busy indicator --------------------------------------------------------

void BusyInit() {
  busyOn = false;
  busyIndex = 0;
  busySegment = platform::BiosByte(0x49) == 7 ? platform::kMonoSegment : platform::kColourSegment;
}
void BusyOn() { busyOn = true; }
void BusyOff() { busyOn = false; }
bool BusyIsOn() { return busyOn; }

void BusyTick() {
  // A step of long work: with the glyph off, the screen is still brought up
  // to date here (the glyph's own write does it otherwise), so that text
  // written just before an in-memory stretch such as the key sort shows.
  if (!busyOn) return platform::LiveCheck();
  busyIndex = (busyIndex + 1) % 4;
  // Both segments name the one video buffer here.
  platform::VideoPoke(kBusyOffset, kBusyGlyphs[busyIndex]);
}

// ---- open ------------------------------------------------------------------

void OpenDbf(WorkArea& area) {
  std::string name = DefaultExt(area.FileName, "DBF");
  area.FileName = name;
  // A pack that an interrupted run left half committed is finished (or
  // dropped) before the table is read.
  RecoverPack(name);
  platform::FileHandle h = platform::kNoFile;
  // The lock is the suite's own rule among its programs: a table one of them
  // changes is its alone; one they only read is shared by its readers.
  int rc = platform::FileOpen(
      name, area.ReadShared ? platform::OpenMode::Read : platform::OpenMode::ReadWrite, &h);
  if (rc == 0) {
    rc = area.ReadShared ? platform::FileLockShared(h) : platform::FileLock(h);
    if (rc != 0) platform::FileClose(h);
  }
  if (rc != 0) {
    kernel::SignalError(uint16_t(rc), "Failure to open " + name + " [OpenDbf]");
    return;
  }
  RemovePackLeftovers(name);
  std::vector<uint8_t> hdr(kMaxHeaderRead, 0);
  size_t got = 0;
  rc = platform::FileRead(h, hdr.data(), hdr.size(), &got);
  if (rc != 0) {
    platform::FileClose(h);
    kernel::SignalError(uint16_t(rc), "Error reading " + name);
    return;
  }
  if (got < 1) return NotDbase(h, name);
  uint8_t version = hdr[0];
  bool dbase2 = version == 0x02;
  if (!dbase2 && version != 0x03 && version != 0x83 && version != 0x8B) return NotDbase(h, name);
  int32_t count;
  uint32_t headerLength, recordLength;
  if (dbase2) {
    if (got < 521) return NotDbase(h, name);
    count = HeaderWord(&hdr[1]);
    headerLength = 521;
    recordLength = HeaderWord(&hdr[6]);
  } else {
    if (got < 32) return NotDbase(h, name);
    count = HeaderLong(&hdr[4]);
    headerLength = HeaderWord(&hdr[8]);
    recordLength = HeaderWord(&hdr[10]);
    if (got < headerLength) return NotDbase(h, name);
  }
  if (count < 0 || recordLength < 1) return NotDbase(h, name);

  if (platform::MaxAvail() <= recordLength) {
    platform::FileClose(h);
    kernel::SignalError(217, "Not enough memory to open " + name);
    return;
  }

  // Descriptors up to the 0Dh, which must lie inside the header.
  const size_t first = dbase2 ? 8 : 32, step = dbase2 ? 16 : 32;
  std::vector<FieldDef> fields;
  size_t pos = first;
  uint32_t offset = 1;
  for (;;) {
    if (pos >= headerLength || pos >= got) return NotDbase(h, name);
    if (hdr[pos] == 0x0D) break;
    if (pos + step > headerLength || int(fields.size()) == kMaxFields) return NotDbase(h, name);
    const uint8_t* d = &hdr[pos];
    FieldDef f;
    size_t nameLen = 0;
    while (nameLen < 11 && d[nameLen] != 0) ++nameLen;
    if (nameLen > 10) nameLen = 10;
    f.Name.assign(reinterpret_cast<const char*>(d), nameLen);
    f.FieldType = char(d[11]);
    f.Length = dbase2 ? d[12] : d[16];
    f.Decimals = dbase2 ? d[15] : d[17];
    if (!ValidType(f.FieldType)) {
      platform::FileClose(h);
      kernel::SignalError(211, "Field: " + f.Name + " [" + std::string(1, f.FieldType) + "] in " +
                                   name + " is not a valid field type.");
      return;
    }
    f.Offset = uint16_t(offset);
    offset += f.Length;
    if (offset > recordLength) return NotDbase(h, name);  // fields beyond the record
    fields.push_back(f);
    pos += step;
  }
  if (fields.empty()) return NotDbase(h, name);

  if (recountSwitch) {
    uint64_t size = 0;
    if (platform::FileSize(h, &size) == 0 && size >= headerLength)
      count = int32_t((size - headerLength) / recordLength);
  }

  area.IsDbase2 = dbase2;
  area.HasMemo = false;
  if (!dbase2) {
    // The memo file is opened with the table when it is there; without it
    // the table opens without notes.
    bool memoField = false;
    for (const FieldDef& f : fields) memoField = memoField || f.FieldType == 'M';
    area.HasMemo = (version != 0x03 || memoField) && platform::FileExistsDos(ForceExt(name, "DBT"));
    if (version == 0x03 && area.HasMemo) hdr[0] = 0x83;  // written with the next stamp
  }
  area.HeaderLength = uint16_t(headerLength);
  area.RecordLength = uint16_t(recordLength);
  std::memcpy(area.Header.data(), hdr.data(), 32);
  area.NumFields = uint8_t(fields.size());
  area.Fields = std::move(fields);
  area.RecordBuffer.assign(recordLength, ' ');
  area.State = kStateClean;
  area.RecordCount = count;
  area.File = h;
  area.PeerAskFile = platform::kNoFile;
  DropReadAhead(area);
  if (count > 0) {
    area.RecordNumber = 1;
    area.AtEof = area.AtBof = false;
  } else {
    area.RecordNumber = 0;
    area.AtEof = area.AtBof = true;
  }
  area.SnapValid = false;
}

// ---- create ----------------------------------------------------------------

void CreateDbf(std::vector<FieldDef>& fields, const std::string& name) {
  CreateDbf(fields.data(), int(fields.size()), name);
}

void CreateDbf(FieldDef* fields, int count, const std::string& name) {
  kernel::Core.ErrorCode = 0;
  if (count < 1 || count > kMaxFields) {
    kernel::SignalError(
        220, "Invalid field count " + std::to_string(count) + " for " + name + ". [CreateDbf]");
    return;
  }
  uint32_t recordLength = 1;
  bool memo = false;
  for (int i = 0; i < count; ++i) {
    FieldDef& f = fields[i];
    UpperCase(f.Name);
    f.FieldType = (f.FieldType >= 'a' && f.FieldType <= 'z') ? char(f.FieldType - 32) : f.FieldType;
    if (f.FieldType == 'L') f.Length = 1;
    if (f.FieldType == 'M') f.Length = 10;
    if (f.FieldType == 'D') f.Length = 8;
    if (f.FieldType != 'N' && f.FieldType != 'F') f.Decimals = 0;
    f.Offset = uint16_t(recordLength);
    recordLength += f.Length;
    if (f.FieldType == 'M') memo = true;
  }
  for (int i = 0; i < count; ++i) {
    const FieldDef& f = fields[i];
    if (f.Name.empty() || f.Name.size() > 10) {
      kernel::SignalError(220,
                          "Invalid field name \"" + f.Name + "\" for " + name + ". [CreateDbf]");
      return;
    }
    if (!ValidType(f.FieldType)) {
      kernel::SignalError(211, "Field: " + f.Name + " [" + std::string(1, f.FieldType) + "] in " +
                                   name + " is not a valid field type.");
      return;
    }
  }
  std::vector<uint8_t> hdr(kMaxHeaderRead, 0);
  for (int i = 0; i < count; ++i) {
    uint8_t* d = &hdr[32 * (i + 1)];
    std::memcpy(d, fields[i].Name.data(), fields[i].Name.size());
    d[11] = uint8_t(fields[i].FieldType);
    d[16] = fields[i].Length;
    d[17] = fields[i].Decimals;
  }
  uint32_t headerLength = 32 * (count + 1) + 1;
  hdr[32 * (count + 1)] = 0x0D;
  PutWord(&hdr[8], uint16_t(headerLength));
  PutWord(&hdr[10], uint16_t(recordLength));
  hdr[0] = memo ? 0x83 : 0x03;
  hdr[29] = kCodePage437Mark;

  std::string file = DefaultExt(name, "DBF");
  // Lock before an existing file is cut, so that a table another program
  // holds open is never truncated under it.
  // A link standing in the table's place is replaced, never written through.
  platform::FileHandle h = platform::kNoFile;
  int rc = platform::FileReplace(file, &h);
  if (rc == 0) rc = WriteAt(h, 0, hdr.data(), headerLength + 1);
  if (rc != 0) {
    if (h != platform::kNoFile) platform::FileClose(h);
    kernel::SignalError(uint16_t(rc),
                        "Error writing " + platform::DiskPath(file) + ". [CreateDbf]");
    return;
  }
  if (platform::MaxAvail() <= recordLength) {
    platform::FileClose(h);
    platform::FileErase(file);
    kernel::SignalError(217,
                        "Not enough memory to create " + platform::DiskPath(file) + " [CreateDbf]");
    return;
  }
  WorkArea a;
  a.FileName = file;
  a.File = h;
  std::memcpy(a.Header.data(), hdr.data(), 32);
  a.HasMemo = memo;
  a.HeaderLength = uint16_t(headerLength);
  a.RecordLength = uint16_t(recordLength);
  a.NumFields = uint8_t(count);
  a.Fields.assign(fields, fields + count);
  a.RecordBuffer.assign(recordLength, ' ');
  a.State = kStateAppended;
  a.RecordCount = 0;
  CloseDbf(a);
  if (kernel::Core.ErrorCode != 0) return;

  if (memo) {
    std::string memoName = ForceExt(file, "DBT");
    platform::FileHandle m = platform::kNoFile;
    rc = platform::FileReplace(memoName, &m);
    if (rc != 0) {
      platform::FileErase(file);
      kernel::SignalError(
          uint16_t(rc), "Cannot create memo file " + platform::DiskPath(memoName) + " [CreateDbf]");
      return;
    }
    std::vector<uint8_t> block(513, 0);
    PutLong(&block[0], 1);
    block[512] = 0x1A;
    rc = platform::FileWrite(m, block.data(), block.size());
    int rc2 = platform::FileClose(m);
    if (rc == 0) rc = rc2;
    if (rc != 0) {
      platform::FileErase(memoName);
      platform::FileErase(file);
      kernel::SignalError(uint16_t(rc), platform::DiskPath(memoName) + " [CreateDbf]");
      return;
    }
  }
}

// ---- records ---------------------------------------------------------------

void GetDbfRecord(WorkArea& area, int32_t n) {
  kernel::Core.ErrorCode = 0;
  if (n < 1 || n > area.RecordCount) {
    kernel::SignalError(212, "Invalid record number = " + std::to_string(n) + " (" + area.FileName +
                                 ")  [GetDbfRecord]");
    return;
  }
  BusyTick();
  if (kernel::Core.RecordReadHook) kernel::Core.RecordReadHook();
  area.AtEof = area.AtBof = false;
  area.PeerAskFile = platform::kNoFile;  // the next append asks for peers' records
  size_t got = 0;
  int rc = AreaRead(area, RecordPos(area, n), area.RecordBuffer.data(), area.RecordLength, &got);
  if (rc == 0 && got < area.RecordLength) rc = 213;
  if (rc != 0) {
    // The buffer may hold part of record n over the record shown: the next
    // write takes every field from the typed record, not the buffer.
    area.SnapValid = false;
    kernel::SignalError(uint16_t(rc), "File:  " + area.FileName + "  [GetDbfRecord]");
    return;
  }
  area.RecordNumber = n;
}

bool SetHeaderStamp(WorkArea& area) {
  platform::DosDate d = platform::GetDosDate();
  uint8_t* h = area.Header.data();
  if (area.IsDbase2) {
    h[5] = uint8_t(d.year - 1900);
    h[3] = uint8_t(d.month);
    h[4] = uint8_t(d.day);
    PutWord(&h[1], uint16_t(area.RecordCount & 0xFFFF));
    return false;
  }
  h[1] = uint8_t(d.year - 1900);
  h[2] = uint8_t(d.month);
  h[3] = uint8_t(d.day);
  PutLong(&h[4], area.RecordCount);
  if (h[29] != 0) return false;
  h[29] = kCodePage437Mark;
  return true;
}

int32_t TakeInPeerRecords(WorkArea& area) {
  if (area.File == platform::kNoFile || area.RecordLength == 0) return 0;
  uint64_t size = 0;
  if (platform::FileEnd(area.File, &size) != 0) return 0;
  area.PeerAskWait = platform::WaitCount();
  area.PeerAskFile = area.File;
  const uint64_t end = RecordPos(area, area.RecordCount + 1);
  if (size <= end + 1) return 0;
  const uint64_t whole = (size - end) / area.RecordLength;
  const int64_t most = (area.IsDbase2 ? 0xFFFF : INT32_MAX) - int64_t(area.RecordCount);
  const int32_t more = int32_t(std::min<int64_t>(int64_t(whole), std::max<int64_t>(most, 0)));
  if (more <= 0) return 0;
  area.RecordCount += more;
  if (area.State != kStateAppended) area.State = kStateRewritten;
  return more;
}

int32_t TakeInPeerRecordsBeforeAppend(WorkArea& area) {
  if (area.PeerAskFile == area.File && area.PeerAskWait == platform::WaitCount()) return 0;
  return TakeInPeerRecords(area);
}

void StampHeader(WorkArea& area) {
  TakeInPeerRecords(area);
  bool marked = SetHeaderStamp(area);
  int rc = WriteStamp(area, marked);
  if (rc != 0) kernel::SignalError(uint16_t(rc), "File:  " + area.FileName + " [StampHeader]");
}

namespace {

// Cuts the file back to the records before pos and puts the end mark back.
void CutBackTo(WorkArea& area, uint64_t pos) {
  platform::FileTruncate(area.File, pos);
  DropReadAhead(area);
  uint8_t eof = 0x1A;
  AreaWrite(area, pos, &eof, 1);
}

// Records appended from pos on are counted in the header. When the header
// cannot be written they are taken out again: an append that reports its
// failure has not stored them.
void CountAppended(WorkArea& area, int32_t count, uint64_t pos) {
  const int32_t before = area.RecordCount, number = area.RecordNumber;
  const uint8_t state = area.State;
  const std::array<uint8_t, 32> header = area.Header;
  area.RecordCount += count;
  area.RecordNumber = area.RecordCount;
  area.State = kStateAppended;
  if (int rc = WriteStamp(area, SetHeaderStamp(area)); rc != 0) {
    area.RecordCount = before;
    area.RecordNumber = number;
    area.State = state;
    area.Header = header;
    CutBackTo(area, pos);
    kernel::SignalError(uint16_t(rc), "File:  " + area.FileName + " [StampHeader]");
    return;
  }
  if (flushSwitch) FlushFile(area.File);
}

// Writes the count records in buf after the last one, the end mark behind
// them in the same write, and only then counts them. A dBASE II table
// counts no more than 65535 records.
void WriteAppended(WorkArea& area, std::vector<uint8_t>& buf, int32_t count) {
  const char* where = " [Replace/Append/PutDbfRecord]";
  if (area.IsDbase2 && int64_t(area.RecordCount) + count > 0xFFFF) {
    kernel::SignalError(212, "File:  " + area.FileName +
                                 " holds 65535 records, the most a dBASE II table can count." +
                                 where);
    return;
  }
  const uint64_t pos = RecordPos(area, area.RecordCount + 1);
  buf.push_back(0x1A);
  int rc = AreaWrite(area, pos, buf.data(), buf.size());
  buf.pop_back();
  if (rc != 0) {
    CutBackTo(area, pos);
    kernel::SignalError(uint16_t(rc), "File:  " + area.FileName + where);
    return;
  }
  CountAppended(area, count, pos);
}

}  // namespace

void PutDbfRecord(WorkArea& area, int32_t n) {
  kernel::Core.ErrorCode = 0;
  if (n < 1) {
    kernel::SignalError(212, "Invalid record number = " + std::to_string(n) + " (" + area.FileName +
                                 ") [Replace/Append/PutDbfRecord]");
    return;
  }
  if (n <= area.RecordCount) {
    BusyTick();
    int rc = AreaWrite(area, RecordPos(area, n), area.RecordBuffer.data(), area.RecordLength);
    if (rc != 0) {
      kernel::SignalError(uint16_t(rc),
                          "File:  " + area.FileName + " [Replace/Append/PutDbfRecord]");
      return;
    }
    if (area.State != kStateAppended) area.State = kStateRewritten;
    if (flushSwitch) FlushFile(area.File);
    return;
  }
  // Records another tool appended meanwhile stay where they are.
  TakeInPeerRecordsBeforeAppend(area);
  AppendTakenInDbfRecord(area);
}

void AppendTakenInDbfRecord(WorkArea& area) {
  kernel::Core.ErrorCode = 0;
  BusyTick();
  WriteAppended(area, area.RecordBuffer, 1);
}

void AppendDbfRecord(WorkArea& area) { PutDbfRecord(area, area.RecordCount + 1); }

// A run of single appends (a user's entries, a program's loop of Append)
// has the disk start writing back each further stretch of this size as it
// is reached, so that a sync at the end (a commit, or the system's own
// write-back) finds little left to wait for. Only whole pages behind the
// first page are asked for: the last one is written again by the next
// append's end mark, the first holds the header stamp.
// Copies (the start-up copy, a pack's copy) do not: their files are work
// files that are seldom synced at all, and the system's own write-back
// takes them later in larger pieces, or never when they are erased first.
// A stretch much smaller than this makes the appends wait on the disk.
namespace {
constexpr uint64_t kWriteBackStretch = 1024 * 1024;
constexpr uint64_t kWriteBackPage = 4096;
}  // namespace

void StartAppendWriteBack(WorkArea& area) {
  const uint64_t end = RecordPos(area, area.RecordCount + 1) / kWriteBackPage * kWriteBackPage;
  if (area.WriteBackFrom == 0 || area.WriteBackFrom > end)
    area.WriteBackFrom = std::max(end, kWriteBackPage);
  if (end < area.WriteBackFrom + kWriteBackStretch) return;
  platform::FileStartCommit(area.File, area.WriteBackFrom, end - area.WriteBackFrom);
  area.WriteBackFrom = end;
}

void AppendDbfRecords(WorkArea& area, const uint8_t* bytes, int32_t count) {
  kernel::Core.ErrorCode = 0;
  if (count < 1) return;
  TakeInPeerRecordsBeforeAppend(area);
  const size_t size = size_t(count) * area.RecordLength;
  std::vector<uint8_t> out;
  out.reserve(size + 1);
  out.assign(bytes, bytes + size);
  WriteAppended(area, out, count);
}

void WriteDeleteFlag(WorkArea& area, int32_t n) {
  kernel::Core.ErrorCode = 0;
  if (n < 1) return;
  if (n > area.RecordCount) {
    // Only a record that is already in the file can be marked.
    kernel::SignalError(212, "Invalid record number = " + std::to_string(n) + " (" + area.FileName +
                                 ") [DeleteRec/RecallRec]");
    return;
  }
  if (area.State != kStateAppended) area.State = kStateRewritten;
  int rc = AreaWrite(area, RecordPos(area, n), area.RecordBuffer.data(), 1);
  if (rc != 0) {
    kernel::SignalError(uint16_t(rc), "File:  " + area.FileName + " [DeleteRec/RecallRec]");
    return;
  }
  if (flushSwitch) FlushFile(area.File);
}

void UpdateHeader(WorkArea& area) {
  kernel::Core.ErrorCode = 0;
  if (area.State == kStateRewritten || area.State == kStateAppended) {
    StampHeader(area);
    if (kernel::Core.ErrorCode == 0 && area.State == kStateAppended) {
      uint8_t eof = 0x1A;
      int rc = AreaWrite(area, RecordPos(area, area.RecordCount + 1), &eof, 1);
      if (rc != 0) kernel::Core.ErrorCode = uint16_t(rc);
    }
  }
  area.State = kStateClean;
  if (kernel::Core.ErrorCode == 0) FlushFile(area.File);
}

void CloseDbf(WorkArea& area) {
  kernel::Core.ErrorCode = 0;
  int rc = 0;
  // A handle that a failed close let go of has nothing more to write: its
  // header was stamped before that close.
  const bool open = area.File != platform::kNoFile;
  if (open && (area.State == kStateRewritten || area.State == kStateAppended)) {
    TakeInPeerRecords(area);
    rc = WriteStamp(area, SetHeaderStamp(area));
    if (rc == 0 && area.State == kStateAppended) {
      uint8_t eof = 0x1A;
      rc = AreaWrite(area, RecordPos(area, area.RecordCount + 1), &eof, 1);
    }
  }
  if (rc == 0 && open) {
    rc = platform::FileClose(area.File);
    area.File = platform::kNoFile;  // gone, whether or not the close succeeded
  }
  if (rc != 0) {
    kernel::SignalError(uint16_t(rc),
                        "File:  " + area.FileName + " [CloseDbf(" + area.FileName + ")]");
    return;
  }
  area.File = platform::kNoFile;
  DropReadAhead(area);
  area.ReadAhead.clear();
  area.ReadAhead.shrink_to_fit();
  area.State = kStateClosed;
  area.RecordBuffer.clear();
  area.RecordBuffer.shrink_to_fit();
  area.Fields.clear();
}

void DropReadAhead(WorkArea& area) {
  area.ReadAheadLen = 0;
  area.LastReadEnd = UINT64_MAX;
}

int AreaRead(WorkArea& area, uint64_t pos, void* buf, size_t n, size_t* got) {
  size_t have = 0;
  auto* out = static_cast<uint8_t*>(buf);
  const uint64_t bufferEnd = area.ReadAheadPos + area.ReadAheadLen;
  if (area.ReadAheadLen > 0 && pos >= area.ReadAheadPos && pos + n <= bufferEnd) {
    std::memcpy(out, area.ReadAhead.data() + (pos - area.ReadAheadPos), n);
    area.LastReadEnd = pos + n;
    if (got) *got = n;
    return 0;
  }
  const bool inOrder = area.LastReadEnd != UINT64_MAX && pos >= area.LastReadEnd &&
                       pos - area.LastReadEnd <= kReadAheadBytes / 4 && n <= kReadAheadBytes / 4;
  int rc;
  if (inOrder) {
    area.ReadAhead.resize(kReadAheadBytes);
    area.ReadAheadLen = 0;
    size_t filled = 0;
    rc = platform::FileReadAt(area.File, pos, area.ReadAhead.data(), kReadAheadBytes, &filled);
    if (rc == 0) {
      area.ReadAheadPos = pos;
      area.ReadAheadLen = filled;
      have = std::min(n, filled);
      std::memcpy(out, area.ReadAhead.data(), have);
    }
  } else {
    rc = platform::FileReadAt(area.File, pos, out, n, &have);
  }
  area.LastReadEnd = rc == 0 ? pos + have : UINT64_MAX;
  if (got) *got = have;
  return rc;
}

namespace {
// The read-ahead after a write of n bytes at pos with the code rc: the
// bytes it holds of them replaced, or dropped when the write failed (the
// file may hold part of it).
int KeepReadAheadInStep(WorkArea& area, int rc, uint64_t pos, const void* buf, size_t n) {
  if (rc != 0) {
    DropReadAhead(area);
    return rc;
  }
  const uint64_t bufferEnd = area.ReadAheadPos + area.ReadAheadLen;
  if (area.ReadAheadLen > 0 && pos < bufferEnd && pos + n > area.ReadAheadPos) {
    const uint64_t from = std::max(pos, area.ReadAheadPos);
    const uint64_t to = std::min(pos + n, bufferEnd);
    std::memcpy(area.ReadAhead.data() + (from - area.ReadAheadPos),
                static_cast<const uint8_t*>(buf) + (from - pos), size_t(to - from));
  }
  return 0;
}
}  // namespace

int AreaWrite(WorkArea& area, uint64_t pos, const void* buf, size_t n) {
  return KeepReadAheadInStep(area, platform::FileWriteAt(area.File, pos, buf, n), pos, buf, n);
}

int AreaStore(WorkArea& area, uint64_t pos, const void* buf, size_t n) {
  return KeepReadAheadInStep(area, platform::FileStoreAt(area.File, pos, buf, n), pos, buf, n);
}

void FlushFile(platform::FileHandle file) {
  if (!flushSwitch) return;
  int rc = platform::FileCommit(file);
  if (rc != 0) kernel::SignalError(uint16_t(rc), "Unable to flush file [FlushFile]");
}

}  // namespace db
