// The DOS services the programs use: files named the DOS way, directory
// search, the clock, country, environment and memory.
//
// Names: a DOS-style name ("C:\DATA\ASSETS.DBF", "assets.dbf", "..\x.ind",
// "/tmp/a.dbf") resolves part by part, case-insensitively, to the real file;
// a drive letter is ignored and "\" and "/" both separate parts. A name that
// does not exist yet resolves to its folder (resolved the same way) plus the
// last part in upper case (the suite's own files), or as it is written while
// a NewNamesAsWritten lives (a file the user names is made with the name
// typed); a create that replaces an existing file reuses that file whatever
// the case of its name, never adding a twin.
//
// Every call returns a DOS error code: 0 success, 2 file not found, 3 path not
// found, 4 too many open files, 5 access denied, 6 invalid handle, 32 sharing
// violation (lock held by another process), 100 read past end (short read is
// not an error: see FileRead), 101 disk full, 103 file not open, 150 write
// protected, 162 hardware failure. errno values are mapped by DosErrorFromErrno.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

int DosErrorFromErrno(int err);

// ---- names ------------------------------------------------------------------
// Real path of a DOS name (see above). Never fails; an unresolvable folder
// part is kept as written.
std::string ResolveName(const std::string& dosName);
// While one lives, a name that does not exist yet keeps its last part as
// written (the editor's files, named by the user).
class NewNamesAsWritten {
 public:
  NewNamesAsWritten();
  ~NewNamesAsWritten();
  NewNamesAsWritten(const NewNamesAsWritten&) = delete;
  NewNamesAsWritten& operator=(const NewNamesAsWritten&) = delete;

 private:
  bool before_;
};
// The absolute path of a DOS name as it is on the disk: the real folder
// names and the real name of a file the look-up found, the last part as
// written for one that does not exist. Messages show a file by this path;
// upper case is for comparing names only.
std::string DiskPath(const std::string& dosName);
bool FileExistsDos(const std::string& dosName);  // a regular file
bool DirExistsDos(const std::string& dosName);
// Device and inode of the file a name resolves to; false when it does not exist.
struct FileIdentity {
  uint64_t dev = 0, ino = 0;
  bool operator==(const FileIdentity&) const = default;
};
bool GetFileIdentity(const std::string& dosName, FileIdentity* id);
std::string CurrentDir();  // real path of the current folder

// ---- files ------------------------------------------------------------------
using FileHandle = int;  // -1 is no file
constexpr FileHandle kNoFile = -1;
enum class OpenMode { Read, Write, ReadWrite };

int FileOpen(const std::string& dosName, OpenMode mode, FileHandle* h);
// Creates or truncates (read-write). mode_bits: the new file's permission bits
// (an existing file keeps its own).
int FileCreate(const std::string& dosName, FileHandle* h, unsigned mode_bits = 0666);
// Creates only when the name does not exist yet (105 -> 80 "file exists": we
// return 80 as DOS does for an existing file on exclusive create).
int FileCreateNew(const std::string& dosName, FileHandle* h, unsigned mode_bits = 0666);
// Opens read-write, creating the file (empty) when it does not exist; never
// truncates, so a caller can lock before it cuts the file.
int FileOpenOrCreate(const std::string& dosName, FileHandle* h, unsigned mode_bits = 0666);
// A temporary file: always a new file of our own, created exclusively and
// never through a link, returned locked (FileLock). A leftover of that name
// (a link, or a file no process holds locked) is removed first, never
// opened for writing; one that another process holds gives 32.
int FileCreateTemp(const std::string& dosName, FileHandle* h, unsigned mode_bits = 0666);
// Removes a leftover: a link (never what it points to), or a file that no
// process holds locked. 0 when removed or absent, 32 when it is held.
int FileEraseStale(const std::string& dosName);
// Creates or replaces a file of the suite's own (a table, a memo file): a
// link standing in its place is removed and a file made there, so nothing
// is written through the link. An existing regular file is opened and
// locked (32 when another process holds it) before it is cut.
int FileReplace(const std::string& dosName, FileHandle* h, unsigned mode_bits = 0666);
// Opens for appending, creating the file when missing; a link in its place
// is refused (5).
int FileOpenAppendNoLink(const std::string& dosName, FileHandle* h, unsigned mode_bits = 0666);
int FileClose(FileHandle h);
// Reads up to n bytes; *got tells how many were read (a short read at the end
// of the file returns 0 with *got < n).
int FileRead(FileHandle h, void* buf, size_t n, size_t* got);
// Writes all n bytes or reports the error (101 when the disk is full).
int FileWrite(FileHandle h, const void* buf, size_t n);
// The same at a file offset, leaving the file position where it was (one
// system call each when the transfer goes through whole); counted by the
// file-fault hook below as reads and writes.
int FileReadAt(FileHandle h, uint64_t pos, void* buf, size_t n, size_t* got);
int FileWriteAt(FileHandle h, uint64_t pos, const void* buf, size_t n);
// FileWriteAt of a few bytes in the file's first page (a header word
// rewritten after every append), as a store into a shared mapping of that
// page when one can be made: no system call, and the bytes are in the file
// at once all the same (another handle reads them, a kill loses nothing,
// FileCommit writes them). Counted, failed and logged as a write at pos.
// Where no mapping can be made (mmap refused, bytes beyond the first page
// or the file's end, a page another program cut from the file) the bytes
// are written with pwrite. The mapping goes with the handle's close.
int FileStoreAt(FileHandle h, uint64_t pos, const void* buf, size_t n);
int FileSeek(FileHandle h, uint64_t pos);
int FileTell(FileHandle h, uint64_t* pos);
int FileSize(FileHandle h, uint64_t* size);
// The file's size, found by moving the file position to the end: for a
// handle whose transfers all give their offset (FileReadAt, FileWriteAt).
// Unlike FileSize it does not ask for the file's times, which on a file
// system with fine-grained times makes the next write stamp them anew.
int FileEnd(FileHandle h, uint64_t* size);
int FileTruncate(FileHandle h, uint64_t size);  // cuts or extends at size
int FileCommit(FileHandle h);                   // fsync
// Starts writing the bytes [pos, pos + n) to the disk without waiting, so
// that a FileCommit later has less left to wait for; promises nothing.
void FileStartCommit(FileHandle h, uint64_t pos, uint64_t n);
// Exclusive advisory lock on the whole file, not waiting: 32 when another
// process holds it.
int FileLock(FileHandle h);
// Shared advisory lock on the whole file, not waiting: any number of
// processes hold it at once; 32 while another process holds the exclusive
// lock (and the exclusive lock gives 32 while any holds this one).
int FileLockShared(FileHandle h);
int FileUnlock(FileHandle h);
unsigned FileModeBits(FileHandle h);  // permission bits of an open file
int FileSetModeBits(FileHandle h, unsigned mode_bits);

int FileErase(const std::string& dosName);
// Renames old to new, replacing new when it exists (as rename(2)); new
// resolves as a create would.
int FileRename(const std::string& oldDos, const std::string& newDos);
// Free bytes on the disk that holds the current folder (or the named folder).
uint64_t DiskFree(const std::string& dosDir = ".");
int MakeDir(const std::string& dosName);
// Commits the folder that holds the named file (its entries: renames,
// creations), so that they reach the disk.
int CommitFolderOf(const std::string& dosName);
// True when the name is a symbolic link (whatever it points to).
bool IsLinkDos(const std::string& dosName);

// ---- test hook: file faults -------------------------------------------------
// A fault armed here makes the nth counted call of the file layer fail with
// `code` without doing anything (every counted call from the nth on when
// `sticky`, as a disk that stays full), or end the process at once, as a
// kill -9 would (no exit procedure runs, nothing more reaches the files).
// Counted calls: open, create, read, write, truncate, commit, close, rename
// and erase, of the kinds named in `ops` ("open create read write truncate
// commit close rename erase", any of them, separated by "+"; empty: all)
// whose file name contains `name` (case-insensitive; empty: every file).
// A slow disk is armed the same way: every counted call first waits
// `slowMs` milliseconds (with or without a fault to come).
// The environment variable FA_FILE_FAULT arms one when the program starts:
// "nth=N[,kill][,sticky][,code=C][,ops=write+rename][,name=.DBT][,slow=MS]"
// (nth may be left out when slow is given).
struct FileFault {
  uint64_t nth = 0;  // 0: no fault
  bool kill = false;
  bool sticky = false;
  int code = 101;
  std::string ops;
  std::string name;
  unsigned slowMs = 0;  // 0: calls take their own time
};
void SetFileFault(const FileFault& fault);
void ClearFileFault();
// Counted calls since the fault was armed.
uint64_t FileFaultCalls();
// Parses the FA_FILE_FAULT form; false when it does not parse.
bool ParseFileFault(const std::string& text, FileFault* fault);

// ---- test hook: the file-call log -------------------------------------------
// The environment variable FA_FILE_LOG names a file that every call of the
// file layer changing what the disk holds is appended to, one line each
// (I the file's inode number, paths as resolved):
//   open I T PATH          an open or create (T 1: the file was cut to 0)
//   write I POS HEX        the bytes written at POS, in hex
//   truncate I SIZE
//   commit I               the file's data reached the disk (fsync)
//   rename 0 FROM<tab>TO
//   erase 0 PATH
//   commitdir 0 FOLDER     the folder's entries reached the disk
// so that a test tool can rebuild the files as they stood after any prefix
// of a run's calls, and what of them a power cut would have kept.

// ---- directory search (find first / next) -----------------------------------
// DOS attributes: 01h read-only, 02h hidden, 04h system, 08h volume, 10h
// directory, 20h archive.
struct SearchRec {
  std::string name;  // the real name as stored (its own case)
  uint8_t attr = 0;
  uint32_t time = 0;  // DOS packed date and time
  uint64_t size = 0;
  // private
  std::vector<std::string> pending;
  std::string dir, mask;
  uint8_t wantAttr = 0;
};
// mask: a DOS path whose last part may hold * and ? (matched as DOS does,
// case-insensitively; "*.*" matches every name; "." and ".." are found in a
// folder other than the root). Files are always found; hidden (dot files),
// and directories only when their bit is in attr. Returns 0, 2 or 18 (no
// more files) as DOS.
int FindFirst(const std::string& mask, uint8_t attr, SearchRec* rec);
int FindNext(SearchRec* rec);
// DOS wildcard match of one name part (case-insensitive).
bool DosWildcardMatch(const std::string& mask, const std::string& name);

// ---- clock ------------------------------------------------------------------
struct DosDate {
  int year, month, day, dayOfWeek;
};  // dayOfWeek 0 = Sunday
struct DosTime {
  int hour, minute, second, hundredths;
};
DosDate GetDosDate();
DosTime GetDosTime();
// Test hook: a clock that stands still. While one is set, GetDosDate and
// GetDosTime answer it and the BIOS tick count stays at the ticks it was last
// set to (SetFixedClock sets it to the clock's time of day).
void SetFixedClock(const DosDate& date, const DosTime& time);
void ClearFixedClock();
bool ClockFixed();
// Renders the screen, then sleeps (no spinning).
void Delay(unsigned milliseconds);
// Monotonic milliseconds, for deadlines.
uint64_t MonotonicMs();

// ---- version, country, environment ------------------------------------------
// DOS version reported to the programs: 6.22.
int DosMajorVersion();
int DosMinorVersion();
// Country number from the locale's territory (LC_ALL, LC_MESSAGES, LANG:
// en_US 1, en_GB 44, de 49, fr 33, ...); 1 when nothing is known. Settable.
int DosCountry();
void SetDosCountry(int code);                 // -1 returns to the locale's
std::string GetEnv(const std::string& name);  // empty when unset
void SetEnvForTest(const std::string& name, const std::string& value);
int ParamCount();
std::string ParamStr(int i);  // 0 is the program name
void SetParams(int argc, char** argv);

// ---- memory -----------------------------------------------------------------
// The heap as the programs see it: a budget (default 600 KiB) that allocations
// made through Allocate/Release count against, so that tests can make it
// small and reach every "Insufficient memory" path.
uint32_t MaxAvail();  // largest free block
uint32_t MemAvail();  // total free
void SetMemoryBudget(uint32_t bytes);
// Counts a block against the budget; false (nothing counted) when it does not fit.
bool Allocate(uint32_t bytes);
void Release(uint32_t bytes);

}  // namespace platform
