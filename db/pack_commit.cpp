// The pack commit: a pack replaces the table and its memo file together or
// not at all, whatever moment the program is killed at.
//
// Each part is built beside its file: the packed table as name.PK$ (the
// area works on it from then on, so that the memo pack writes its new block
// numbers into it, not into the table in use), the packed memo file as
// name.$$$, committed to disk once it is complete. The renames that put
// them in place are staged and made by CommitPackRenames, which first
// commits the packed table (once, with the new block numbers in it: both
// files are on disk before anything else), then writes the journal
// name.PJ$ beside the table and commits it:
//
//   line 1   "FA PACK JOURNAL 1"
//   line 2   the number of renames n
//   n lines  from TAB to: last name parts, in the journal's own folder
//   last     "END " + FNV-1a hash (32-bit, hex) of every byte before "END"
//
// A journal whose last line is missing or does not match was being written
// when the program died: no rename had begun, and it is dropped. A whole
// journal is finished: every rename whose source is still there is made (a
// missing source was renamed already), then the journal is removed. The
// journal is held locked while its commit runs, so a second program never
// finishes renames that the first is still making.
//
// RecoverPack runs when a table is opened, before the file is; once the
// table is open and locked (owned), the leftovers of an interrupted run
// beside it are removed: name.PK$, name.$$$, name.IND~n and the index
// build's spill file (in the current folder), each only when no process
// holds it.
#include <array>
#include <cstring>
#include <vector>

#include "db/index.h"
#include "db/record.h"
#include "db/table.h"
#include "db/table_internal.h"
#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/file_release.h"

namespace db {

namespace {

constexpr const char* kJournalTitle = "FA PACK JOURNAL 1";

struct Rename {
  std::string from, to;
};

// The pack being committed.
struct Staging {
  WorkArea* area = nullptr;
  platform::FileHandle oldFile = platform::kNoFile;  // the table in use (keeps its lock)
  std::array<uint8_t, 32> oldHeader{};
  int32_t oldCount = 0;
  uint8_t oldState = 0;
  std::string tableTemp;
  std::vector<Rename> renames;
};
Staging staged;

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LastPart(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint32_t Fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char ch : s) {
    h ^= ch;
    h *= 16777619u;
  }
  return h;
}

std::string Hex(uint32_t v) {
  static const char* digits = "0123456789ABCDEF";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) s[size_t(i)] = digits[v & 15];
  return s;
}

std::string JournalText(const std::vector<Rename>& renames) {
  std::string body = std::string(kJournalTitle) + "\n" + std::to_string(renames.size()) + "\n";
  for (const Rename& r : renames) body += LastPart(r.from) + "\t" + LastPart(r.to) + "\n";
  return body + "END " + Hex(Fnv1a(body)) + "\n";
}

// The renames of a whole journal; false when it is not whole.
bool ParseJournal(const std::string& text, std::vector<Rename>* out) {
  size_t end = text.rfind("END ");
  if (end == std::string::npos || text.size() != end + 13 || text.back() != '\n') return false;
  std::string body = text.substr(0, end);
  if (text.substr(end + 4, 8) != Hex(Fnv1a(body))) return false;
  std::vector<std::string> lines;
  for (size_t at = 0; at < body.size();) {
    size_t nl = body.find('\n', at);
    if (nl == std::string::npos) return false;
    lines.push_back(body.substr(at, nl - at));
    at = nl + 1;
  }
  if (lines.size() < 2 || lines[0] != kJournalTitle) return false;
  int32_t n = 0;
  if (!ParseInt32(lines[1], &n) || n < 0 || size_t(n) + 2 != lines.size()) return false;
  for (size_t i = 2; i < lines.size(); ++i) {
    size_t tab = lines[i].find('\t');
    if (tab == std::string::npos) return false;
    Rename r{lines[i].substr(0, tab), lines[i].substr(tab + 1)};
    // Names in the journal's own folder only.
    if (r.from.empty() || r.to.empty() || r.from.find_first_of("/\\") != std::string::npos ||
        r.to.find_first_of("/\\") != std::string::npos)
      return false;
    out->push_back(r);
  }
  return true;
}

int WriteJournal(const std::string& name, const std::vector<Rename>& renames,
                 platform::FileHandle* h) {
  int rc = platform::FileCreateTemp(name, h);
  if (rc != 0) return rc;
  std::string text = JournalText(renames);
  rc = platform::FileWrite(*h, text.data(), text.size());
  if (rc == 0) rc = platform::FileCommit(*h);
  if (rc == 0) rc = platform::CommitFolderOf(name);
  if (rc != 0) {
    platform::FileErase(name);
    platform::FileClose(*h);
    *h = platform::kNoFile;
  }
  return rc;
}

// Makes the renames; the first error, all the same going on with the rest.
// The files the renames replace have their blocks freed in the background.
int MakeRenames(const std::string& folder, const std::vector<Rename>& renames) {
  int first = 0;
  for (const Rename& r : renames) {
    std::string from = folder + LastPart(r.from), to = folder + LastPart(r.to);
    if (!platform::FileExistsDos(from) || platform::IsLinkDos(from)) continue;  // made already
    int rc = platform::FileRenameInBackground(from, to);
    if (rc != 0 && first == 0) first = rc;
  }
  int rc = platform::CommitFolderOf(folder + "x");
  return first != 0 ? first : rc;
}

void SwitchAreaFile(WorkArea& a, platform::FileHandle h) {
  a.File = h;
  DropReadAhead(a);
  a.SnapValid = false;
  a.WriteBackFrom = 0;
}

}  // namespace

std::string PackJournalName(const std::string& table) {
  return ForceExt(DefaultExt(table, "DBF"), "PJ$");
}

void StagePackedTable(WorkArea& a, platform::FileHandle packed, const std::string& tempName) {
  staged.area = &a;
  staged.oldFile = a.File;
  staged.oldHeader = a.Header;
  staged.oldCount = a.RecordCount;
  staged.oldState = a.State;
  staged.tableTemp = tempName;
  SwitchAreaFile(a, packed);
  staged.renames.insert(staged.renames.begin(), Rename{tempName, a.FileName});
}

bool StageTableCopy() {
  WorkArea* a = CurrentWorkArea();
  if (!a) return false;
  if (staged.area == a && !staged.tableTemp.empty()) return true;
  std::string temp = ForceExt(a->FileName, "PK$");
  platform::FileHandle t = platform::kNoFile;
  unsigned mode = platform::FileModeBits(a->File);
  int rc = platform::FileCreateTemp(temp, &t, mode);
  if (rc != 0) return false;
  if (rc == 0) rc = platform::FileSetModeBits(t, mode);
  uint64_t size = 0;
  if (rc == 0) rc = platform::FileSize(a->File, &size);
  std::vector<uint8_t> chunk(1 << 16);
  for (uint64_t done = 0; rc == 0 && done < size;) {
    size_t n = size_t(std::min<uint64_t>(chunk.size(), size - done)), got = 0;
    rc = AreaRead(*a, done, chunk.data(), n, &got);
    if (rc == 0 && got < n) rc = 100;
    if (rc == 0) rc = platform::FileWrite(t, chunk.data(), n);
    done += n;
  }
  if (rc != 0) {
    platform::FileErase(temp);
    platform::FileClose(t);
    return false;
  }
  StagePackedTable(*a, t, temp);
  return true;
}

void StagePackRename(const std::string& from, const std::string& to) {
  staged.renames.push_back(Rename{from, to});
}

bool PackStaged() { return !staged.renames.empty(); }

void DropPackRenames() {
  if (staged.area && staged.oldFile != platform::kNoFile) {
    platform::FileHandle copy = staged.area->File;
    SwitchAreaFile(*staged.area, staged.oldFile);
    staged.area->Header = staged.oldHeader;
    staged.area->RecordCount = staged.oldCount;
    staged.area->State = staged.oldState;
    platform::FileErase(staged.tableTemp);
    platform::FileClose(copy);
  }
  for (const Rename& r : staged.renames)
    if (r.from != staged.tableTemp) platform::FileErase(r.from);
  staged = Staging{};
}

int CommitPackRenames() {
  if (staged.renames.empty()) return 0;
  const std::string table = staged.area ? staged.area->FileName : staged.renames.front().to;
  int rc = staged.area ? platform::FileCommit(staged.area->File) : 0;
  std::string journal = PackJournalName(table);
  platform::FileHandle j = platform::kNoFile;
  if (rc == 0) rc = WriteJournal(journal, staged.renames, &j);
  if (rc != 0) {
    DropPackRenames();
    return rc;
  }
  // From here on the journal stands for the renames: a failure leaves it
  // for the next open to finish.
  rc = MakeRenames(FolderOf(table), staged.renames);
  if (rc == 0) platform::FileErase(journal);  // a journal left behind finds nothing more to do
  platform::FileClose(j);
  // The table replaced: its blocks are freed in the background.
  if (staged.oldFile != platform::kNoFile) platform::CloseInBackground(staged.oldFile);
  staged = Staging{};
  return rc;
}

void RecoverPack(const std::string& table) {
  std::string journal = PackJournalName(table);
  if (!platform::FileExistsDos(journal) && !platform::IsLinkDos(journal)) return;
  platform::FileHandle h = platform::kNoFile;
  if (platform::IsLinkDos(journal) ||
      platform::FileOpen(journal, platform::OpenMode::Read, &h) != 0) {
    platform::FileEraseStale(journal);
    return;
  }
  if (platform::FileLock(h) != 0) {  // its commit is running in another program
    platform::FileClose(h);
    return;
  }
  std::string text;
  char buf[4096];
  for (size_t got = 0;;) {
    if (platform::FileRead(h, buf, sizeof buf, &got) != 0 || got == 0) break;
    text.append(buf, got);
    if (text.size() > (1u << 20)) break;
  }
  std::vector<Rename> renames;
  if (ParseJournal(text, &renames)) MakeRenames(FolderOf(ForceExt(table, "PJ$")), renames);
  platform::FileErase(journal);
  platform::CommitFolderOf(journal);
  platform::FileClose(h);
}

void RemovePackLeftovers(const std::string& table) {
  for (const char* ext : {"PK$", "$$$"}) platform::FileEraseStale(ForceExt(table, ext));
  std::string folder = FolderOf(table);
  platform::SearchRec rec;
  for (int rc = platform::FindFirst(ForceExt(table, "IND~*"), 0x27, &rec); rc == 0;
       rc = platform::FindNext(&rec))
    platform::FileEraseStale(folder + rec.name);
  platform::FileEraseStale(kSpillFileName);  // the build's, in the current folder
}

}  // namespace db
