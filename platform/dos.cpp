// DOS services on POSIX: names resolved case-insensitively, files with DOS
// error codes, directory search, clock, country, environment, memory budget.
#include "platform/dos.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>

#include "platform/bios.h"
#include "platform/first_page.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

namespace platform {

// Several errno values fold into one DOS code, and callers here test the exact numbers.
// FileCreateTemp goes round again on 80, FileReplace and FileOpenAppendNoLink turn the 3 that
// ELOOP gives under O_NOFOLLOW into 5, and WriteThrough takes 31, the code for anything unlisted,
// and reports 101 instead. A changed number here has to be changed in those tests too.
int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
      return 5;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EXDEV:
      return 17;
    case EROFS:
      return 150;
    case EAGAIN:
    case EBUSY:
      return 32;
    case EEXIST:
      return 80;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;
    case EIO:
      return 162;
    default:
      return 31;
  }
}

// ---- names ------------------------------------------------------------------
namespace {

// The drive letter is dropped, not mapped: C:\DATA\X.DBF gives DATA and X.DBF with *absolute true,
// while C:X.DBF gives X.DBF as a relative name. Empty parts vanish, so A//B and A/B/ both give A
// and B.
std::vector<std::string> SplitParts(const std::string& s, bool* absolute) {
  std::string n = s;
  if (n.size() >= 2 && n[1] == ':' && isalpha(static_cast<unsigned char>(n[0]))) n = n.substr(2);
  std::replace(n.begin(), n.end(), '\\', '/');
  *absolute = !n.empty() && n[0] == '/';
  std::vector<std::string> parts;
  std::string cur;
  for (char c : n) {
    if (c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// An empty dir stands for the current directory and adds no prefix, so relative names stay
// relative. The root has its own case, or "/" and "X" would give "//X".
std::string Join(const std::string& dir, const std::string& part) {
  if (dir.empty()) return part;
  if (dir == "/") return "/" + part;
  return dir + "/" + part;
}

// Finds a directory entry of dir matching part case-insensitively; exact
// match preferred.
bool FindEntry(const std::string& dir, const std::string& part, std::string* real) {
  std::string path = Join(dir.empty() ? "." : dir, part);
  struct stat st;
  // lstat does not follow links, so a link whose target is missing still counts as the entry asked
  // for. An exact hit also saves reading the directory.
  if (lstat(path.c_str(), &st) == 0) {
    *real = part;
    return true;
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  std::vector<std::string> hits;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, part.c_str()) == 0) hits.push_back(e->d_name);
  }
  closedir(d);
  if (hits.empty()) return false;
  // Entries can differ in case alone, and readdir gives them in no fixed order. Sorting makes the
  // choice repeatable: asked for data.dbf with Data.dbf and DATA.DBF present, the result is
  // DATA.DBF, because capitals sort first.
  std::sort(hits.begin(), hits.end());
  *real = hits.front();
  return true;
}

// Touches a-z alone, whatever the locale, so the bytes of a UTF-8 name above 7Fh come through
// unchanged.
std::string UpperAscii(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

bool newNamesAsWritten = false;

}  // namespace

// A scope guard: it keeps the value it found and puts that back at the end, so guards can nest and
// the flag drops only when the outermost one goes.
NewNamesAsWritten::NewNamesAsWritten() : before_(newNamesAsWritten) { newNamesAsWritten = true; }
NewNamesAsWritten::~NewNamesAsWritten() { newNamesAsWritten = before_; }

std::string ResolveName(const std::string& dosName) {
  bool abs = false;
  auto parts = SplitParts(dosName, &abs);
  std::string dir = abs ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    std::string real;
    if (p == "." || p == "..") {
      real = p;
    } else if (!FindEntry(dir, p, &real)) {
      // Only a missing last part, the name about to be created, is put in capitals. A missing
      // directory in the middle keeps its spelling.
      real = (i + 1 == parts.size() && !newNamesAsWritten) ? UpperAscii(p) : p;
    }
    dir = Join(dir, real);
  }
  // An empty name or a bare drive such as "C:" has no parts and means the current directory.
  if (dir.empty()) return ".";
  return dir;
}

// Puts the current directory before a relative result. This is text work only: ".." parts stay in
// the path as they are.
std::string DiskPath(const std::string& dosName) {
  std::string path = ResolveName(dosName);
  if (!path.empty() && path[0] == '/') return path;
  std::string dir = CurrentDir();
  if (path == ".") return dir;
  // Searching backwards from position 0 can only match at the start, so this is a starts-with
  // test.
  if (path.rfind("./", 0) == 0) path.erase(0, 2);
  return dir + (dir.back() == '/' ? "" : "/") + path;
}

// stat follows links, so a link to a regular file counts as a file. A directory, a device or a
// name that can't be examined gives false.
bool FileExistsDos(const std::string& dosName) {
  struct stat st;
  return stat(ResolveName(dosName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirExistsDos(const std::string& dosName) {
  struct stat st;
  return stat(ResolveName(dosName).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Equal device and inode numbers mean the same file, however the two names are spelled or linked.
// On false *id is left as it was.
bool GetFileIdentity(const std::string& dosName, FileIdentity* id) {
  struct stat st;
  if (stat(ResolveName(dosName).c_str(), &st) != 0) return false;
  id->dev = st.st_dev;
  id->ino = st.st_ino;
  return true;
}

std::string CurrentDir() {
  char buf[4096];
  // getcwd fails when the directory has been removed or its path does not fit the buffer; "."
  // still works as a prefix for relative names.
  if (!getcwd(buf, sizeof buf)) return ".";
  return buf;
}

// ---- test hook: file faults -------------------------------------------------
namespace {

// calls counts just the calls that pass the fault's filters. envRead keeps the environment from
// being read twice, and SetFileFault sets it so that a fault set in code is not replaced from
// there.
struct FaultState {
  FileFault fault;
  uint64_t calls = 0;
  bool envRead = false;
};
FaultState& Faults() {
  static FaultState f;
  return f;
}
// The name each open handle was opened under, for the fault's name filter.
std::vector<std::string>& HandleNames() {
  static std::vector<std::string> names;
  return names;
}
// Indexed by descriptor number. The system hands out the lowest free number, so the table stays
// short, and a number used again overwrites the name of the handle before it.
void NoteHandle(int fd, const std::string& path) {
  auto& n = HandleNames();
  if (fd < 0) return;
  if (size_t(fd) >= n.size()) n.resize(size_t(fd) + 1);
  n[size_t(fd)] = path;
}
// The reference points into the table, so it holds only until NoteHandle next changes it. An
// unknown handle gives an empty name.
const std::string& HandleName(int fd) {
  static const std::string none;
  auto& n = HandleNames();
  return fd >= 0 && size_t(fd) < n.size() ? n[size_t(fd)] : none;
}

bool ContainsNoCase(const std::string& hay, const std::string& needle) {
  // A fault without a name filter applies to every file.
  if (needle.empty()) return true;
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
    return tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b));
  });
  return it != hay.end();
}

// Compares whole items of a list joined with '+': "read+write" lists read and write, but not
// "writ". An empty list stands for every operation.
bool OpListed(const std::string& ops, const char* op) {
  if (ops.empty()) return true;
  size_t start = 0;
  while (start <= ops.size()) {
    size_t end = ops.find('+', start);
    if (end == std::string::npos) end = ops.size();
    if (ops.compare(start, end - start, op) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Either setting alone is enough: nth makes a call fail, slowMs only delays.
bool Armed(const FileFault& f) { return f.nth != 0 || f.slowMs != 0; }

// The fault FA_FILE_FAULT arms, read at the first counted call.
void ReadFaultFromEnv(FaultState& f) {
  f.envRead = true;
  FileFault env;
  // A fault already armed wins over the environment, and text that doesn't parse leaves the state
  // unarmed.
  if (!Armed(f.fault) && ParseFileFault(GetEnv("FA_FILE_FAULT"), &env)) f.fault = env;
}

// True when this call is to fail (*rc its code); ends the process when the
// fault says so. A slow disk makes the call wait first.
bool Faulted(const char* op, const std::string& path, int* rc) {
  FaultState& f = Faults();
  if (!f.envRead) ReadFaultFromEnv(f);
  if (!Armed(f.fault)) return false;
  if (!OpListed(f.fault.ops, op) || !ContainsNoCase(path, f.fault.name)) return false;
  // Counted after the filters, so nth=3 with ops=write means the third write, whatever reads come
  // between.
  ++f.calls;
  if (f.fault.slowMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.fault.slowMs));
  // A fault with slowMs but no nth delays matching calls and never fails them.
  if (f.fault.nth == 0) return false;
  // With nth=3, calls 1 and 2 go through and call 3 fails. Call 4 goes through again unless the
  // fault is sticky, in which case every later match fails too.
  if (f.calls < f.fault.nth || (f.calls > f.fault.nth && !f.fault.sticky)) return false;
  if (f.fault.kill) {
    ::kill(::getpid(), SIGKILL);
    // SIGKILL ends the process without exit handlers or flushed buffers, as a crash would. The
    // exit code is 128 plus signal 9, the value a shell shows for a process killed that way.
    _exit(137);
  }
  *rc = f.fault.code;
  return true;
}

// ---- test hook: the file-call log ----------------------------------------------
// With FA_FILE_LOG naming a file, every call that changes what the disk
// holds is appended to it, one line a call (see dos.h).
int LogFd() {
  // -2 means not tried yet and -1 means no log, so the environment is read once and a failed open
  // is not repeated. O_APPEND puts each write at the end of the log even when several processes
  // share it.
  static int fd = -2;
  if (fd == -2) {
    const std::string path = GetEnv("FA_FILE_LOG");
    fd = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  return fd;
}

// Whether a file call has anything to do for the two hooks: a fault armed
// (counted or slow) or the log open. Known once the environment has been
// read, and again after each SetFileFault; while both are idle the reads,
// writes and stores pass the hooks by at the cost of a load.
enum class Hooks : uint8_t { Unknown, Idle, Busy };
Hooks hooks = Hooks::Unknown;

// Works out the state again from the armed fault and the log, opening the log if it is named.
// SetFileFault has to call it, or an earlier Idle would let reads and writes pass a newly armed
// fault.
void ReadHooks() {
  FaultState& f = Faults();
  if (!f.envRead) ReadFaultFromEnv(f);
  hooks = Armed(f.fault) || LogFd() >= 0 ? Hooks::Busy : Hooks::Idle;
}

inline bool HooksIdle() {
  if (hooks == Hooks::Unknown) ReadHooks();
  return hooks == Hooks::Idle;
}

// Calls write(2) directly, not FileWrite, so log lines neither count towards a fault nor log
// themselves. A log that can't be written is given up quietly and the file call goes on.
void LogLine(const std::string& line) {
  const int fd = LogFd();
  if (fd < 0) return;
  for (size_t done = 0; done < line.size();) {
    ssize_t r = ::write(fd, line.data() + done, line.size() - done);
    if (r <= 0) return;
    done += size_t(r);
  }
}

// The inode number ties log lines to one file even after it is renamed. "0" stands for a handle
// that can't be examined.
std::string InodeOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? std::to_string(st.st_ino) : "0";
}

void LogOpen(int fd, const std::string& path, bool truncated) {
  if (LogFd() < 0) return;
  LogLine("open " + InodeOf(fd) + " " + (truncated ? "1 " : "0 ") + path + "\n");
}

void LogWrite(int fd, uint64_t pos, const void* buf, size_t n) {
  // Checked here as well as in LogLine, so that without a log no fstat is made and no line is
  // built.
  if (LogFd() < 0) return;
  static const char* digits = "0123456789abcdef";
  std::string line = "write " + InodeOf(fd) + " " + std::to_string(pos) + " ";
  // Two hex digits a byte, high half first: the bytes 0Ah FFh become "0aff". The extra one is for
  // the line end.
  line.reserve(line.size() + 2 * n + 1);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = static_cast<const uint8_t*>(buf)[i];
    line += digits[b >> 4];
    line += digits[b & 15];
  }
  LogLine(line + "\n");
}

// Calls made on a name have no handle; they pass -1 and log inode 0.
void LogCall(const char* what, int fd, const std::string& rest) {
  if (LogFd() < 0) return;
  LogLine(std::string(what) + " " + (fd >= 0 ? InodeOf(fd) : "0") + " " + rest + "\n");
}

}  // namespace

// Reads items separated by commas: "nth=3,ops=write+commit,code=5" makes the third matching write
// or commit fail with code 5. An unknown key, or text that arms nothing, returns false and leaves
// *fault untouched.
bool ParseFileFault(const std::string& text, FileFault* fault) {
  if (text.empty()) return false;
  FileFault f;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    std::string key = item.substr(0, item.find('='));
    std::string value = item.find('=') == std::string::npos ? "" : item.substr(item.find('=') + 1);
    if (key == "nth") {
      f.nth = strtoull(value.c_str(), nullptr, 10);
    } else if (key == "kill") {
      f.kill = true;
    } else if (key == "sticky") {
      f.sticky = true;
    } else if (key == "code") {
      f.code = atoi(value.c_str());
    } else if (key == "ops") {
      f.ops = value;
    } else if (key == "name") {
      f.name = value;
    } else if (key == "slow") {
      f.slowMs = unsigned(strtoul(value.c_str(), nullptr, 10));
    } else {
      return false;
    }
    start = end + 1;
  }
  // "kill" or "sticky" alone says what happens but not when, so without nth or slow the text is
  // refused.
  if (!Armed(f)) return false;
  *fault = f;
  return true;
}

// Starts the count again from zero, so nth is counted from this call on.
void SetFileFault(const FileFault& fault) {
  Faults().envRead = true;
  Faults().fault = fault;
  Faults().calls = 0;
  ReadHooks();
}

void ClearFileFault() { SetFileFault(FileFault{}); }

uint64_t FileFaultCalls() { return Faults().calls; }

// ---- files ------------------------------------------------------------------
namespace {
// Every open and create comes through here, so fault check, name table and log stay in step. *h is
// kNoFile until everything has succeeded, so a failed call leaves no old handle number with the
// caller. O_CLOEXEC keeps the handle from programs started later.
int OpenWith(const char* op, const std::string& dosName, int flags, unsigned mode, FileHandle* h) {
  *h = kNoFile;
  std::string path = ResolveName(dosName);
  int rc = 0;
  if (Faulted(op, path, &rc)) return rc;
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return DosErrorFromErrno(errno);
  struct stat st;
  // open(2) accepts a directory for reading. It is refused here with 5, the same code EISDIR gives
  // when a directory is opened for writing.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return 5;
  }
  DropFirstPage(fd);  // a mapping left by a handle of this number closed elsewhere
  NoteHandle(fd, path);
  LogOpen(fd, path, (flags & O_TRUNC) != 0);
  *h = fd;
  return 0;
}

bool IsLinkPath(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
}  // namespace

int FileOpen(const std::string& dosName, OpenMode mode, FileHandle* h) {
  int flags = mode == OpenMode::Read ? O_RDONLY : mode == OpenMode::Write ? O_WRONLY : O_RDWR;
  return OpenWith("open", dosName, flags, 0, h);
}

// O_TRUNC empties an existing file during the open itself, before a lock can be asked for.
// FileReplace is the call that locks first.
int FileCreate(const std::string& dosName, FileHandle* h, unsigned mode_bits) {
  return OpenWith("create", dosName, O_RDWR | O_CREAT | O_TRUNC, mode_bits, h);
}

// O_EXCL makes the existence test and the creation one step: of two processes trying at once, one
// gets the file and the other gets 80. A link at that name counts as existing.
int FileCreateNew(const std::string& dosName, FileHandle* h, unsigned mode_bits) {
  return OpenWith("create", dosName, O_RDWR | O_CREAT | O_EXCL, mode_bits, h);
}

int FileOpenOrCreate(const std::string& dosName, FileHandle* h, unsigned mode_bits) {
  return OpenWith("create", dosName, O_RDWR | O_CREAT, mode_bits, h);
}

// Creates the file exclusively and returns it locked. On 80 it clears away what stands there and
// tries again, four times at most, since another process may put a new file there between the
// erase and the create.
int FileCreateTemp(const std::string& dosName, FileHandle* h, unsigned mode_bits) {
  *h = kNoFile;
  const std::string path = ResolveName(dosName);
  for (int tries = 0; tries < 4; ++tries) {
    int rc = OpenWith("create", path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode_bits, h);
    if (rc == 0) {
      // The lock marks the file as in use: FileEraseStale in another process tries the same lock
      // and leaves the file alone with 32.
      rc = FileLock(*h);
      if (rc != 0) {
        FileClose(*h);
        *h = kNoFile;
      }
      return rc;
    }
    if (rc != 80) return rc;
    // Something stands there: a link or a stale file goes; a file that
    // another process holds locked stays.
    rc = FileEraseStale(path);
    if (rc != 0) return rc;
  }
  return 80;
}

// Returns 0 when nothing stands at the name. lstat and unlink both act on a link itself, so its
// target is not touched.
int FileEraseStale(const std::string& dosName) {
  const std::string path = ResolveName(dosName);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return 5;
  if (S_ISREG(st.st_mode)) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      // Asks for the lock without waiting, just to learn whether someone else has it; the close
      // gives it back.
      bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
      ::close(fd);
      if (held) return 32;
    }
  }
  // ENOENT means another process erased it first, which leaves the state wanted here.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return DosErrorFromErrno(errno);
  LogCall("erase", -1, path);
  return 0;
}

// Opens without O_TRUNC, locks, and only then cuts to zero, so a file another process holds locked
// gives 32 and keeps its contents. A link at the name is erased first, so the new data goes into a
// file of its own and not into the link's target.
int FileReplace(const std::string& dosName, FileHandle* h, unsigned mode_bits) {
  *h = kNoFile;
  const std::string path = ResolveName(dosName);
  if (IsLinkPath(path)) {
    if (::unlink(path.c_str()) != 0) return DosErrorFromErrno(errno);
    LogCall("erase", -1, path);
  }
  int rc = OpenWith("create", path, O_RDWR | O_CREAT | O_NOFOLLOW, mode_bits, h);
  if (rc == 3) rc = 5;  // a link put back in the meantime
  if (rc == 0) rc = FileLock(*h);
  if (rc == 0) rc = FileTruncate(*h, 0);
  // The open worked but the lock or the cut did not: the handle is closed here, so the caller has
  // nothing to close on an error.
  if (rc != 0 && *h != kNoFile) {
    FileClose(*h);
    *h = kNoFile;
  }
  return rc;
}

int FileOpenAppendNoLink(const std::string& dosName, FileHandle* h, unsigned mode_bits) {
  int rc = OpenWith("create", dosName, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, mode_bits, h);
  // Code 3 also stands for a bad path, so the name is looked at again to tell a refused link,
  // which becomes 5, from that.
  return rc == 3 && IsLinkPath(ResolveName(dosName)) ? 5 : rc;
}

int FileClose(FileHandle h) {
  if (h < 0) return 6;
  // Done while the number still belongs to this file; after the close the system may give it to
  // another one.
  DropFirstPage(h);
  int rc = 0;
  if (Faulted("close", HandleName(h), &rc)) {
    ::close(h);  // the handle is gone all the same
    return rc;
  }
  return ::close(h) == 0 ? 0 : DosErrorFromErrno(errno);
}

namespace {
// The transfer loops of the reads and writes: `io`(pointer, count, done so
// far) is one read(2) or write(2) of the rest, at the file position or at an
// offset. A read stops at the end of the file; a write that moves nothing is
// a full disk (101).
template <typename Io>
int ReadAll(FileHandle h, void* buf, size_t n, size_t* got, Io io) {
  LiveCheck();  // a frame when the live output is due (frontend.h)
  int rc = 0;
  if (!HooksIdle() && Faulted("read", HandleName(h), &rc)) {
    if (got) *got = 0;
    return rc;
  }
  size_t done = 0;
  auto* p = static_cast<uint8_t*>(buf);
  while (done < n) {
    ssize_t r = io(p + done, n - done, done);
    if (r < 0) {
      // A signal arrived before anything was moved; the same request is made again.
      if (errno == EINTR) continue;
      if (got) *got = done;
      // Errors other than a bad handle all become 100. *got still tells how many bytes arrived
      // before the error.
      return errno == EBADF ? 6 : 100;
    }
    // Reaching the end of the file is no error: the call returns 0 with *got smaller than n, and a
    // caller that needs all n bytes has to compare.
    if (r == 0) break;
    done += size_t(r);
  }
  if (got) *got = done;
  return 0;
}

// The loop of a write alone, after its fault check and its log line.
template <typename Io>
int WriteThrough(const void* buf, size_t n, Io io) {
  size_t done = 0;
  auto* p = static_cast<const uint8_t*>(buf);
  while (done < n) {
    ssize_t r = io(p + done, n - done, done);
    if (r < 0) {
      if (errno == EINTR) continue;
      // An errno without a DOS code of its own is reported as 101: EINVAL maps to 31 and so gives
      // 101, while EIO keeps 162.
      return errno == EBADF ? 6 : DosErrorFromErrno(errno) == 31 ? 101 : DosErrorFromErrno(errno);
    }
    if (r == 0) return 101;
    done += size_t(r);
  }
  return 0;
}

// A write's fault check and log line, for n bytes at `at` (-1: at the file
// position): true when the write is to fail, *rc its code.
bool WriteHooked(FileHandle h, const void* buf, size_t n, int64_t at, int* rc) {
  if (Faulted("write", HandleName(h), rc)) return true;
  if (LogFd() >= 0) {
    // Where the bytes go: the offset given, the file position, or the end
    // of a file opened for appending.
    uint64_t pos = at >= 0 ? uint64_t(at) : uint64_t(lseek(h, 0, SEEK_CUR));
    struct stat st;
    // In append mode the system writes at the end of the file whatever the position says, so the
    // log takes the size instead.
    if ((fcntl(h, F_GETFL) & O_APPEND) != 0 && fstat(h, &st) == 0) pos = uint64_t(st.st_size);
    // Logged before the bytes are written, and after the fault check, so a write made to fail
    // leaves no line.
    LogWrite(h, pos, buf, n);
  }
  return false;
}

template <typename Io>
int WriteAll(FileHandle h, const void* buf, size_t n, Io io, int64_t at) {
  LiveCheck();  // a frame when the live output is due (frontend.h)
  int rc = 0;
  if (!HooksIdle() && WriteHooked(h, buf, n, at, &rc)) return rc;
  return WriteThrough(buf, n, io);
}

// One pwrite(2) of the rest of a transfer at pos.
auto PwriteAt(FileHandle h, uint64_t pos) {
  // Adding done lets a partial write go on where it stopped: with pos 1000 and 512 bytes already
  // written, the next call starts at 1512.
  return [h, pos](const uint8_t* p, size_t k, size_t done) {
    return ::pwrite(h, p, k, off_t(pos + done));
  };
}
}  // namespace

// Reads at the file position and moves it on. FileReadAt uses pread, which leaves the position
// alone, so the two can be mixed on one handle.
int FileRead(FileHandle h, void* buf, size_t n, size_t* got) {
  return ReadAll(h, buf, n, got, [h](uint8_t* p, size_t k, size_t) { return ::read(h, p, k); });
}

int FileWrite(FileHandle h, const void* buf, size_t n) {
  return WriteAll(
      h, buf, n, [h](const uint8_t* p, size_t k, size_t) { return ::write(h, p, k); }, -1);
}

int FileReadAt(FileHandle h, uint64_t pos, void* buf, size_t n, size_t* got) {
  return ReadAll(h, buf, n, got, [h, pos](uint8_t* p, size_t k, size_t done) {
    return ::pread(h, p, k, off_t(pos + done));
  });
}

int FileWriteAt(FileHandle h, uint64_t pos, const void* buf, size_t n) {
  return WriteAll(h, buf, n, PwriteAt(h, pos), int64_t(pos));
}

// Like FileWriteAt, but offers the bytes to StoreInFirstPage first and calls pwrite only when that
// declines. Faults and log see it as a "write" either way.
int FileStoreAt(FileHandle h, uint64_t pos, const void* buf, size_t n) {
  LiveCheck();  // a frame when the live output is due (frontend.h)
  int rc = 0;
  if (!HooksIdle() && WriteHooked(h, buf, n, int64_t(pos), &rc)) return rc;
  if (StoreInFirstPage(h, pos, buf, n)) return 0;
  return WriteThrough(buf, n, PwriteAt(h, pos));
}

int FileSeek(FileHandle h, uint64_t pos) {
  return lseek(h, off_t(pos), SEEK_SET) < 0 ? DosErrorFromErrno(errno) : 0;
}

int FileTell(FileHandle h, uint64_t* pos) {
  off_t p = lseek(h, 0, SEEK_CUR);
  if (p < 0) return DosErrorFromErrno(errno);
  *pos = uint64_t(p);
  return 0;
}

int FileSize(FileHandle h, uint64_t* size) {
  struct stat st;
  if (fstat(h, &st) != 0) return DosErrorFromErrno(errno);
  *size = uint64_t(st.st_size);
  return 0;
}

// Moves the file position to the end as well as giving the size; FileSize leaves the position
// where it was.
int FileEnd(FileHandle h, uint64_t* size) {
  const off_t end = lseek(h, 0, SEEK_END);
  if (end < 0) return DosErrorFromErrno(errno);
  *size = uint64_t(end);
  return 0;
}

int FileTruncate(FileHandle h, uint64_t size) {
  int rc = 0;
  if (Faulted("truncate", HandleName(h), &rc)) return rc;
  // Touching a mapped page that lies wholly beyond the end of its file raises SIGBUS, so the
  // mapping has to be dealt with before the file shrinks.
  DropFirstPageIfCut(h, size);
  if (ftruncate(h, off_t(size)) != 0) return DosErrorFromErrno(errno);
  LogCall("truncate", h, std::to_string(size));
  return 0;
}

// fsync returns once the system has passed the file's data and size to the disk. The log line
// follows success, so it marks a point the writes before it have reached.
int FileCommit(FileHandle h) {
  int rc = 0;
  if (Faulted("commit", HandleName(h), &rc)) return rc;
  if (fsync(h) != 0) return DosErrorFromErrno(errno);
  LogCall("commit", h, "");
  return 0;
}

// Only starts writing the range out: it doesn't wait, doesn't cover the file's size or other
// metadata, and drops any error. FileCommit is still needed before the data can be counted on.
void FileStartCommit(FileHandle h, uint64_t pos, uint64_t n) {
  sync_file_range(h, off_t(pos), off_t(n), SYNC_FILE_RANGE_WRITE);
}

// An flock lock belongs to the open file, not to the process, so a second open of the same file
// conflicts even within one program. It never waits: a lock held elsewhere gives 32 at once.
int FileLock(FileHandle h) {
  if (flock(h, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno == EWOULDBLOCK) return 32;
  return DosErrorFromErrno(errno);
}

// Any number of handles can hold the shared lock together; it keeps out the exclusive one from
// FileLock.
int FileLockShared(FileHandle h) {
  if (flock(h, LOCK_SH | LOCK_NB) == 0) return 0;
  if (errno == EWOULDBLOCK) return 32;
  return DosErrorFromErrno(errno);
}

int FileUnlock(FileHandle h) { return flock(h, LOCK_UN) == 0 ? 0 : DosErrorFromErrno(errno); }

// The mask keeps the permission bits and drops the file type. A handle that can't be examined
// gives the usual bits for a new file.
unsigned FileModeBits(FileHandle h) {
  struct stat st;
  if (fstat(h, &st) != 0) return 0666;
  return unsigned(st.st_mode & 07777);
}

// fchmod sets the bits exactly as given, while bits passed to a create are first reduced by the
// umask.
int FileSetModeBits(FileHandle h, unsigned mode_bits) {
  return fchmod(h, mode_t(mode_bits)) == 0 ? 0 : DosErrorFromErrno(errno);
}

int FileErase(const std::string& dosName) {
  std::string path = ResolveName(dosName);
  int rc = 0;
  if (Faulted("erase", path, &rc)) return rc;
  if (::unlink(path.c_str()) != 0) return DosErrorFromErrno(errno);
  LogCall("erase", -1, path);
  return 0;
}

// rename(2) replaces an existing file of the new name in one step, so other processes see either
// the old file or the new one.
int FileRename(const std::string& oldDos, const std::string& newDos) {
  std::string from = ResolveName(oldDos);
  std::string to = ResolveName(newDos);
  int rc = 0;
  // Both names go into the text that is searched, so a fault's name filter can match either; the
  // line break keeps them apart.
  if (Faulted("rename", from + "\n" + to, &rc)) return rc;
  if (::rename(from.c_str(), to.c_str()) != 0) return DosErrorFromErrno(errno);
  LogCall("rename", -1, from + "\t" + to);
  return 0;
}

uint64_t DiskFree(const std::string& dosDir) {
  struct statvfs vfs;
  if (statvfs(ResolveName(dosDir).c_str(), &vfs) != 0) return 0;
  // f_bavail counts the blocks open to ordinary users, without the reserve for root. The cast
  // comes before the multiplication so that large disks are worked out in 64 bits.
  return uint64_t(vfs.f_bavail) * vfs.f_frsize;
}

int MakeDir(const std::string& dosName) {
  return ::mkdir(ResolveName(dosName).c_str(), 0777) == 0 ? 0 : DosErrorFromErrno(errno);
}

// A new, renamed or erased name is an entry in its folder, and syncing the file alone need not
// save that entry. The folder of X.DBF is ".", of /X.DBF it is "/", and of A/X.DBF it is A.
int CommitFolderOf(const std::string& dosName) {
  std::string path = ResolveName(dosName);
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno);
  int rc = fsync(fd) == 0 ? 0 : DosErrorFromErrno(errno);
  ::close(fd);
  if (rc == 0) LogCall("commitdir", -1, dir);
  return rc;
}

bool IsLinkDos(const std::string& dosName) { return IsLinkPath(ResolveName(dosName)); }

// ---- directory search -------------------------------------------------------
bool DosWildcardMatch(const std::string& mask, const std::string& name) {
  // As in DOS, *.* takes names without a dot too; the general match below would handle them only
  // through its special endings.
  if (mask == "*.*" || mask == "*") return true;
  std::string m = mask, n = name;
  // "NAME." matches names without an extension.
  if (!m.empty() && m.back() == '.' && m.find('.') == m.size() - 1) {
    // README. matches README but not README.TXT.
    if (n.find('.') != std::string::npos) return false;
    m.pop_back();
  }
  // Iterative glob with * and ?, case-insensitive.
  size_t mi = 0, ni = 0, star = std::string::npos, back = 0;
  auto eq = [](char a, char b) { return tolower((unsigned char)a) == tolower((unsigned char)b); };
  while (ni < n.size()) {
    if (mi < m.size() && (m[mi] == '?' || eq(m[mi], n[ni]))) {
      ++mi;
      ++ni;
    } else if (mi < m.size() && m[mi] == '*') {
      star = mi++;
      back = ni;
    } else if (star != std::string::npos) {
      // A mismatch after a star goes back and lets that star take one more character. A*C against
      // ABCC first tries C on B, then on the first C, then on the last, where both run out
      // together. Only the latest star has to be remembered.
      mi = star + 1;
      ni = ++back;
    } else {
      return false;
    }
  }
  while (mi < m.size() && (m[mi] == '*' || m[mi] == '?')) ++mi;
  // The name is used up and only an extension pattern is left, so NAME.* also matches NAME.
  if (mi < m.size() && m.substr(mi) == ".*") return true;
  if (mi < m.size() && m.substr(mi) == ".") return true;
  return mi == m.size();
}

namespace {
// Date in the high word, time in the low, so packed values compare in order of time. 15 March
// 2024, 10:30:20 gives 44, 3 and 15 as 586Fh, and 10, 30 and 10 as 53CAh. Seconds are halved to
// fit five bits, so odd ones are lost.
uint32_t DosPackedTime(time_t t) {
  struct tm lt;
  localtime_r(&t, &lt);
  uint32_t date = uint32_t(((lt.tm_year - 80) & 0x7F) << 9 | (lt.tm_mon + 1) << 5 | lt.tm_mday);
  uint32_t tim = uint32_t(lt.tm_hour << 11 | lt.tm_min << 5 | lt.tm_sec / 2);
  return date << 16 | tim;
}

// Takes names off the front of pending until one passes the attribute filter, and returns 18 when
// none is left. Each file is examined only now, so sizes and times are current and a file erased
// since FindFirst is skipped.
int FillNext(SearchRec* rec) {
  while (!rec->pending.empty()) {
    std::string name = rec->pending.front();
    rec->pending.erase(rec->pending.begin());
    std::string path = Join(rec->dir.empty() ? "." : rec->dir, name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    uint8_t attr = 0;
    if (S_ISDIR(st.st_mode))
      attr |= 0x10;
    else if (!S_ISREG(st.st_mode))
      continue;
    if (name[0] == '.' && name != "." && name != "..") attr |= 0x02;
    if (access(path.c_str(), W_OK) != 0) attr |= 0x01;
    if (!(attr & 0x10)) attr |= 0x20;
    // Directories and hidden names are given only when asked for. The read-only bit is reported
    // but filters nothing.
    if ((attr & 0x10) && !(rec->wantAttr & 0x10)) continue;
    if ((attr & 0x02) && !(rec->wantAttr & 0x02)) continue;
    rec->name = name;
    rec->attr = attr;
    rec->size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    rec->time = DosPackedTime(st.st_mtime);
    return 0;
  }
  return 18;
}
}  // namespace

// Reads and sorts all matching names at once into rec->pending. A caller can therefore erase or
// create files between FindNext calls without upsetting the search. A directory that can't be
// opened gives 3.
int FindFirst(const std::string& mask, uint8_t attr, SearchRec* rec) {
  std::string m = mask;
  std::replace(m.begin(), m.end(), '\\', '/');
  if (m.size() >= 2 && m[1] == ':') m = m.substr(2);
  size_t slash = m.rfind('/');
  std::string dirPart = slash == std::string::npos ? "" : m.substr(0, slash + 1);
  std::string namePart = slash == std::string::npos ? m : m.substr(slash + 1);
  // A mask that ends in a slash, such as DATA\, lists the whole directory.
  if (namePart.empty()) namePart = "*.*";
  std::string dir = dirPart.empty() ? "" : ResolveName(dirPart);
  if (dirPart == "/") dir = "/";
  rec->dir = dir;
  rec->mask = namePart;
  rec->wantAttr = attr;
  rec->pending.clear();
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return 3;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if ((n == "." || n == "..")) {
      // The two dot entries are directories, so they need attribute 10h, and the root shows
      // neither.
      if (dir == "/" || !(attr & 0x10)) continue;
      if (namePart != "*.*" && namePart != "*" && namePart != n) continue;
      names.push_back(n);
      continue;
    }
    if (DosWildcardMatch(namePart, n)) names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  rec->pending = names;
  return FillNext(rec);
}

int FindNext(SearchRec* rec) { return FillNext(rec); }

// ---- clock ------------------------------------------------------------------
// Tables stamp the date on every write: the date is worked out at most once
// a second.
namespace {
struct FixedClock {
  bool set = false;
  DosDate date{};
  DosTime time{};
};
FixedClock fixedClock;
}  // namespace

// Sets the BIOS tick count to the same time of day, so code that reads ticks agrees with code that
// asks for the DOS time.
void SetFixedClock(const DosDate& date, const DosTime& time) {
  fixedClock = {true, date, time};
  double secs = time.hour * 3600.0 + time.minute * 60.0 + time.second + time.hundredths / 100.0;
  SetBiosTicks(uint32_t(secs * kTicksPerSecond));
}

// The DOS date and time follow the system clock again; the tick count is not touched here.
void ClearFixedClock() { fixedClock = FixedClock{}; }

bool ClockFixed() { return fixedClock.set; }

DosDate GetDosDate() {
  if (fixedClock.set) return fixedClock.date;
  // One cache for each thread, so no lock is needed. The date is worked out again as soon as
  // time() gives another second, so midnight is not missed.
  static thread_local time_t known = -1;
  static thread_local DosDate date;
  time_t t = time(nullptr);
  if (t != known) {
    struct tm lt;
    localtime_r(&t, &lt);
    date = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_wday};
    known = t;
  }
  return date;
}

DosTime GetDosTime() {
  if (fixedClock.set) return fixedClock.time;
  // Seconds and hundredths come from this one reading, so they can't fall on two sides of a
  // second. A remainder of 567 ms gives 56 hundredths.
  auto now = std::chrono::system_clock::now();
  time_t t = std::chrono::system_clock::to_time_t(now);
  struct tm lt;
  localtime_r(&t, &lt);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return {lt.tm_hour, lt.tm_min, lt.tm_sec, int((ms % 1000) / 10)};
}

void Delay(unsigned milliseconds) {
  BeforeWait();
  if (HeadlessActive()) return;  // tests don't wait
  if (TerminalActive()) {
    // Sleep on the terminal: keys typed meanwhile are taken into the ring.
    Render();
    uint64_t deadline = MonotonicMs() + milliseconds;
    for (uint64_t now = MonotonicMs(); now < deadline; now = MonotonicMs()) {
      if (KbdRingFull()) {
        // With no room for more keys the rest of the delay is slept in one go.
        std::this_thread::sleep_for(std::chrono::milliseconds(deadline - now));
        break;
      }
      // The loop condition keeps the difference above zero. If the call comes back early, the loop
      // works out what is left and waits again.
      PumpInput(int(deadline - now));
    }
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The steady clock doesn't jump when the system time is set, so deadlines hold. Only differences
// between two readings mean anything.
uint64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ---- version, country, environment ------------------------------------------
int DosMajorVersion() { return 6; }
int DosMinorVersion() { return 22; }

namespace {
int countryOverride = -1;
// FA_COUNTRY wins, then the first locale variable that isn't empty. de_DE.UTF-8 gives DE and so
// 49; names without a territory, such as C, and territories not in the table give 1.
int CountryFromLocale() {
  std::string env = GetEnv("FA_COUNTRY");
  if (!env.empty()) return atoi(env.c_str());
  const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string loc;
  for (auto* v : vars) {
    const char* s = getenv(v);
    if (s && *s) {
      loc = s;
      break;
    }
  }
  size_t us = loc.find('_');
  // Two letters must follow the underscore: de_D has length 4, and 2 + 3 is more than that, so it
  // gives 1.
  if (us == std::string::npos || us + 3 > loc.size()) return 1;
  std::string terr = loc.substr(us + 1, 2);
  static const std::map<std::string, int> codes = {
      {"US", 1},   {"CA", 2},   {"NL", 31},  {"BE", 32},  {"FR", 33}, {"ES", 34}, {"HU", 36},
      {"IT", 39},  {"CH", 41},  {"CZ", 42},  {"AT", 43},  {"GB", 44}, {"DK", 45}, {"SE", 46},
      {"NO", 47},  {"PL", 48},  {"DE", 49},  {"MX", 52},  {"AR", 54}, {"BR", 55}, {"AU", 61},
      {"NZ", 64},  {"JP", 81},  {"KR", 82},  {"CN", 86},  {"TR", 90}, {"IN", 91}, {"PT", 351},
      {"IE", 353}, {"IS", 354}, {"FI", 358}, {"IL", 972}, {"RU", 7},  {"ZA", 27}, {"GR", 30}};
  auto it = codes.find(terr);
  return it == codes.end() ? 1 : it->second;
}
std::vector<std::string> params;
}  // namespace

int DosCountry() { return countryOverride >= 0 ? countryOverride : CountryFromLocale(); }
// A negative code removes the override, and DosCountry goes back to the locale.
void SetDosCountry(int code) { countryOverride = code; }

// An unset variable and an empty one look the same to callers, which is why tests can clear one by
// setting it to an empty value.
std::string GetEnv(const std::string& name) {
  const char* v = getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

void SetEnvForTest(const std::string& name, const std::string& value) {
  if (value.empty())
    unsetenv(name.c_str());
  else
    setenv(name.c_str(), value.c_str(), 1);
}

void SetParams(int argc, char** argv) {
  params.clear();
  for (int i = 0; i < argc; ++i) params.push_back(argv[i] ? argv[i] : "");
}
// The first entry is the program name and isn't counted, so the arguments are ParamStr(1) to
// ParamStr(ParamCount()).
int ParamCount() { return params.empty() ? 0 : int(params.size()) - 1; }
std::string ParamStr(int i) {
  // An index out of range gives an empty string, not an error.
  if (i < 0 || i >= int(params.size())) return {};
  return params[size_t(i)];
}

// ---- memory -----------------------------------------------------------------
namespace {
uint32_t budget = 0;
uint32_t used = 0;
bool budgetSet = false;
// FA_MEMORY is read at the first question, unless SetMemoryBudget came before it. Without it the
// budget is 600 * 1024 = 614400 bytes.
uint32_t Budget() {
  if (!budgetSet) {
    budgetSet = true;
    std::string env = GetEnv("FA_MEMORY");
    budget = env.empty() ? 600u * 1024u : uint32_t(strtoul(env.c_str(), nullptr, 10));
  }
  return budget;
}
}  // namespace

// The figures are unsigned, so a budget below what is in use has to give 0 here and not wrap to a
// huge number.
uint32_t MaxAvail() { return Budget() > used ? Budget() - used : 0; }
uint32_t MemAvail() { return MaxAvail(); }
// Also forgets what was in use, so the whole new budget is free at once.
void SetMemoryBudget(uint32_t bytes) {
  budgetSet = true;
  budget = bytes;
  used = 0;
}
// Only keeps count; no memory is handed out. Comparing with what is left avoids the sum used +
// bytes, which could overflow. A refused request changes nothing.
bool Allocate(uint32_t bytes) {
  if (bytes > MaxAvail()) return false;
  used += bytes;
  return true;
}
// Giving back more than is in use stops at 0, as can happen for amounts taken before
// SetMemoryBudget cleared the count.
void Release(uint32_t bytes) { used = bytes > used ? 0 : used - bytes; }

}  // namespace platform
