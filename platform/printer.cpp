// The printers LPT1 to LPT4 and their print jobs (see printer.h).
//
// A job reads its settings and opens its destination at its first status
// read or write, and keeps them until EndPrintJob: a file is opened for
// appending, a spool command is started with a pipe as its standard input
// and another as its standard error. The job keeps both ends of the input
// pipe: the writing end, which never blocks, and the reading end, so that
// what the command left unread can be counted once it has ended (and a
// command that ended early fills the pipe instead of raising SIGPIPE).
//
// Output collects in the job's hold (kHold bytes) and goes out in one write
// when the hold is full, before every wait of the program, on PrinterFlush
// and at the job's end. A full hold the destination does not take is a busy
// printer; a destination that could not be opened is an I/O error tried
// again at most once a second; one that failed after it opened is an I/O
// error until the job ends.
//
// A command still running at the job's end is put on the list of commands
// to reap: each job start and the exit reap those that have ended, without
// waiting for the others (they end on their own, and init reaps them when
// the program has gone).
#include "platform/printer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"

extern char** environ;

namespace platform {

namespace {

constexpr uint8_t kReady = 0x90, kIoError = 0x08, kBusy = 0x01;
constexpr size_t kHold = 4096;
constexpr size_t kErrorTail = 1024;  // what is kept of a command's standard error
constexpr uint64_t kRetryMs = 1000;

struct Printer {
  int testStatus = -1;
  std::string testOutput;
  bool inJob = false;
  bool utf8 = false;     // FA_PRINT_UTF8 as the job started
  std::string dest;      // LPTn as the job started
  bool opened = false;   // the destination is open
  bool failed = false;   // it failed after it opened
  bool lost = false;     // held output could not go out at the job's end
  uint64_t lastTry = 0;  // when opening was last tried
  int fd = -1;           // file, or the input pipe's writing end
  bool outputClosed = false;
  int readEnd = -1;  // the input pipe's reading end
  int errFd = -1;    // the command's standard error (reading end)
  std::string errTail;
  pid_t child = -1;
  bool childEnded = false;
  int childStatus = 0;
  std::string command;
  std::string hold;  // output not yet sent
};
std::array<Printer, 4> printers;
std::vector<pid_t> toReap;
uint64_t writeCalls = 0;

void ReapEnded() {
  toReap.erase(std::remove_if(toReap.begin(), toReap.end(),
                              [](pid_t pid) {
                                int st;
                                pid_t rc = waitpid(pid, &st, WNOHANG);
                                return rc == pid || (rc < 0 && errno == ECHILD);
                              }),
               toReap.end());
}

std::string PrinterSetting(int n) { return GetEnv("LPT" + std::to_string(n + 1)); }

// The file a printer setting names: an existing file found as names are
// (case-insensitively); a new one is made with its name as the user wrote it,
// since the setting is a path of the host, not a name the programs chose.
std::string PrinterFilePath(const std::string& dest) {
  std::string resolved = ResolveName(dest);
  if (FileExistsDos(dest)) return resolved;
  size_t cut = dest.find_last_of("/\\");
  std::string last = cut == std::string::npos ? dest : dest.substr(cut + 1);
  size_t rcut = resolved.find_last_of('/');
  return rcut == std::string::npos ? last : resolved.substr(0, rcut + 1) + last;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Starts "|command args" with pipes as its standard input and error; false
// when the command cannot be started.
bool StartSpoolCommand(Printer& p) {
  std::vector<std::string> args;
  std::string cur;
  for (size_t i = 1; i <= p.dest.size(); ++i) {
    if (i == p.dest.size() || p.dest[i] == ' ') {
      if (!cur.empty()) args.push_back(cur);
      cur.clear();
    } else {
      cur += p.dest[i];
    }
  }
  if (args.empty()) return false;
  p.command = args[0];
  int in[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(err, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  // The terminal belongs to the program's screen: what the command says
  // would land between the drawn cells. Its error text is kept for the
  // error box instead.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  // The program ignores SIGPIPE; the command gets the usual default.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t deflt;
  sigemptyset(&deflt);
  sigaddset(&deflt, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &deflt);
  // A process group of its own: the hang-up of the program's terminal is
  // not the command's, which ends on its own.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(err[1]);
  if (rc != 0) {
    ::close(in[0]);
    ::close(in[1]);
    ::close(err[0]);
    return false;
  }
  // Only the job's own ends go non-blocking: the reading end of the input
  // is the command's standard input and keeps its mode.
  fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
  fcntl(err[0], F_SETFL, fcntl(err[0], F_GETFL) | O_NONBLOCK);
  p.child = pid;
  p.fd = in[1];
  p.readEnd = in[0];
  p.errFd = err[0];
  return true;
}

void TryOpen(Printer& p, int n) {
  p.lastTry = MonotonicMs();
  if (!p.dest.empty() && p.dest[0] == '|') {
    p.opened = StartSpoolCommand(p);
    return;
  }
  // The default printer file never goes through a link planted in its
  // place (an I/O error of the printer); a path the user set is used as given.
  std::string path = p.dest.empty() ? ResolveName("LPT" + std::to_string(n + 1) + ".PRN")
                                    : PrinterFilePath(p.dest);
  // Not waiting, also for a named pipe or a device: one with no reader
  // cannot be opened yet, and one that takes no more is a busy printer.
  p.fd = ::open(
      path.c_str(),
      O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | (p.dest.empty() ? O_NOFOLLOW : 0),
      0666);
  p.opened = p.fd >= 0;
}

// Starts the job of printer n when none runs.
void StartJob(int n) {
  Printer& p = printers[n];
  if (p.inJob) return;
  ReapEnded();
  p.inJob = true;
  p.dest = PrinterSetting(n);
  p.utf8 = GetEnv("FA_PRINT_UTF8") == "1";
  if (p.testStatus >= 0) return;
  TryOpen(p, n);
}

void ReadErrors(Printer& p) {
  if (p.errFd < 0) return;
  char buf[512];
  for (;;) {
    ssize_t rc = ::read(p.errFd, buf, sizeof buf);
    if (rc > 0) {
      p.errTail.append(buf, size_t(rc));
      if (p.errTail.size() > kErrorTail) p.errTail.erase(0, p.errTail.size() - kErrorTail);
    } else if (rc < 0 && errno == EINTR) {
      continue;
    } else {
      if (rc == 0) CloseFd(p.errFd);  // the command and its children closed it
      return;
    }
  }
}

bool ChildEnded(Printer& p) {
  if (p.child <= 0 || p.childEnded) return true;
  int st = 0;
  pid_t rc = waitpid(p.child, &st, WNOHANG);
  if (rc == p.child) {
    p.childEnded = true;
    p.childStatus = st;
  } else if (rc < 0 && errno != EINTR) {
    p.childEnded = true;  // not ours to wait for any more
  }
  return p.childEnded;
}

// Sends the hold as far as the destination takes it now.
void Send(Printer& p) {
  size_t done = 0;
  while (done < p.hold.size() && !p.failed) {
    ++writeCalls;
    ssize_t rc = ::write(p.fd, p.hold.data() + done, p.hold.size() - done);
    if (rc > 0) {
      done += size_t(rc);
    } else if (rc < 0 && errno == EINTR) {
      continue;
    } else if (rc < 0 && errno == EAGAIN) {
      // A full pipe: the command is busy, or it has ended and never will
      // read what the pipe holds.
      if (p.child > 0 && ChildEnded(p)) p.failed = true;
      break;
    } else {
      p.failed = true;
    }
  }
  p.hold.erase(0, done);
  ReadErrors(p);
}

uint8_t Status(Printer& p, int n) {
  if (p.testStatus >= 0) return uint8_t(p.testStatus);
  if (!p.opened) {
    if (!p.outputClosed && MonotonicMs() - p.lastTry >= kRetryMs) TryOpen(p, n);
    if (!p.opened) return kIoError;
  }
  if (p.failed || p.outputClosed) return kIoError;
  if (p.hold.size() >= kHold) Send(p);
  if (p.failed) return kIoError;
  return p.hold.size() >= kHold ? kBusy : kReady;
}

void CloseOutput(Printer& p, bool drop) {
  if (p.outputClosed) return;
  p.outputClosed = true;
  if (p.testStatus >= 0 || !p.opened) return;
  if (drop) p.hold.clear();
  if (!p.hold.empty() && !p.failed) Send(p);
  if (!p.hold.empty()) p.lost = true;
  p.hold.clear();
  CloseFd(p.fd);
  if (drop && p.readEnd >= 0) {
    // With no writer left, the reads end at the pipe's end and never block.
    char buf[4096];
    while (::read(p.readEnd, buf, sizeof buf) > 0) {
    }
  }
}

void ResetJob(Printer& p) {
  CloseFd(p.fd);
  CloseFd(p.readEnd);
  CloseFd(p.errFd);
  p.child = -1;
  p.childEnded = false;
  p.childStatus = 0;
  p.command.clear();
  p.errTail.clear();
  p.hold.clear();
  p.dest.clear();
  p.inJob = p.opened = p.failed = p.lost = p.outputClosed = false;
  p.lastTry = 0;
}

// Adds one character to out: characters 128-255 as UTF-8 when the job
// asks for it, but never those of a control string (asByte).
void AddChar(const Printer& p, std::string& out, uint8_t ch, bool asByte) {
  if (p.utf8 && ch >= 0x80 && !asByte)
    out += Cp437ToUtf8(std::string(1, char(ch)));
  else
    out += char(ch);
}

// The last line of a command's error text that is not empty.
std::string LastLine(const std::string& text) {
  size_t end = text.size();
  while (end > 0) {
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    size_t start = text.find_last_of("\r\n", end == 0 ? 0 : end - 1);
    start = start == std::string::npos || end == 0 ? 0 : start + 1;
    std::string line = text.substr(start, end - start);
    if (line.find_first_not_of(" \t") != std::string::npos) return line;
    end = start;
  }
  return {};
}

PrintJobEnd EndJob(Printer& p) {
  PrintJobEnd end;
  if (!p.inJob) return end;
  CloseOutput(p, false);
  if (p.child > 0) {
    end.spooled = true;
    end.command = p.command;
    ReadErrors(p);
    if (ChildEnded(p)) {
      int st = p.childStatus;
      if (WIFEXITED(st)) end.exitStatus = WEXITSTATUS(st);
      if (WIFSIGNALED(st)) end.signal = WTERMSIG(st);
      int left = 0;
      end.unread = p.lost || (p.readEnd >= 0 && ioctl(p.readEnd, FIONREAD, &left) == 0 && left > 0);
    } else {
      end.running = true;
      toReap.push_back(p.child);
    }
    end.errorLine = LastLine(p.errTail);
  }
  ResetJob(p);
  return end;
}

}  // namespace

// Internal hook of the machine (bios.cpp): MachineReset returns every
// printer from its test port to its destination.
void ResetPrinterTestPorts() {
  for (auto& p : printers) {
    if (p.testStatus >= 0) EndJob(p);
    p.testStatus = -1;
    p.testOutput.clear();
  }
}

// Internal hook of the run time (runtime.cpp): before every wait, what the
// jobs hold goes out as far as it can.
void SendHeldPrinterOutput() {
  for (auto& p : printers)
    if (p.inJob && p.opened && !p.hold.empty() && !p.failed && !p.outputClosed) Send(p);
}

uint8_t PrinterStatus(int printer) {
  if (printer < 0 || printer > 3) return kIoError | kBusy;
  StartJob(printer);
  return Status(printers[printer], printer);
}

uint8_t PrinterWrite(int printer, uint8_t ch, bool asByte) {
  if (printer < 0 || printer > 3) return kIoError | kBusy;
  StartJob(printer);
  Printer& p = printers[printer];
  uint8_t s = Status(p, printer);
  if (p.testStatus >= 0) {
    AddChar(p, p.testOutput, ch, asByte);
    return s;
  }
  if (s != kReady) return s;
  AddChar(p, p.hold, ch, asByte);
  if (p.hold.size() >= kHold) Send(p);
  return p.failed ? kIoError : kReady;
}

size_t PrinterWriteText(int printer, const char* text, size_t n, bool asByte) {
  if (printer < 0 || printer > 3) return 0;
  StartJob(printer);
  Printer& p = printers[printer];
  if (p.testStatus >= 0) {
    uint8_t s = uint8_t(p.testStatus);
    if ((s & 0x38) != 0x10) return 0;  // not selected, I/O error or out of paper
    for (size_t i = 0; i < n; ++i) PrinterWrite(printer, uint8_t(text[i]), asByte);
    return n;
  }
  bool convert = p.utf8 && !asByte;
  size_t done = 0;
  while (done < n) {
    if (Status(p, printer) != kReady) break;
    // Up to a full hold at once; characters 128-255 one at a time when
    // they go as UTF-8.
    size_t room = kHold - p.hold.size(), take = std::min(room, n - done);
    if (convert) {
      size_t k = 0;
      while (k < take && uint8_t(text[done + k]) < 0x80) ++k;
      take = k;
    }
    if (take > 0) {
      p.hold.append(text + done, take);
    } else {
      AddChar(p, p.hold, uint8_t(text[done]), asByte);
      take = 1;
    }
    done += take;
    if (p.hold.size() >= kHold) Send(p);
    if (p.failed) break;
  }
  return done;
}

uint8_t PrinterFlush(int printer) {
  if (printer < 0 || printer > 3) return kIoError | kBusy;
  Printer& p = printers[printer];
  if (!p.inJob) return kReady;
  if (p.testStatus >= 0) return uint8_t(p.testStatus);
  uint8_t s = Status(p, printer);
  if (s == kIoError) return s;
  if (!p.hold.empty()) Send(p);
  if (p.failed) return kIoError;
  return p.hold.empty() ? kReady : kBusy;
}

void ClosePrintOutput(int printer, bool drop) {
  if (printer < 0 || printer > 3 || !printers[printer].inJob) return;
  CloseOutput(printers[printer], drop);
}

bool PrintCommandEnded(int printer, int ms) {
  if (printer < 0 || printer > 3) return true;
  Printer& p = printers[printer];
  if (!p.inJob || p.child <= 0) return true;
  uint64_t deadline = MonotonicMs() + uint64_t(std::max(ms, 0));
  for (;;) {
    ReadErrors(p);
    if (ChildEnded(p)) return true;
    uint64_t now = MonotonicMs();
    if (now >= deadline) return false;
    // Sleeps on the command's error pipe, so that a command that says much
    // there is never held up by a full pipe (once the pipe is closed, the
    // poll ignores it and only sleeps).
    struct pollfd pfd = {p.errFd, POLLIN, 0};
    poll(&pfd, 1, int(std::min<uint64_t>(deadline - now, 5)));
  }
}

PrintJobEnd EndPrintJob(int printer) {
  if (printer < 0 || printer > 3) return {};
  return EndJob(printers[printer]);
}

void ClosePrinters() {
  for (auto& p : printers) EndJob(p);
  ReapEnded();
}

void SetTestPrinterStatus(int printer, int status) {
  if (printer < 0 || printer > 3) return;
  // A job does not go on across the switch between port and destination.
  if ((status >= 0) != (printers[printer].testStatus >= 0)) EndJob(printers[printer]);
  printers[printer].testStatus = status;
  if (status < 0) printers[printer].testOutput.clear();
}

std::string TestPrinterOutput(int printer) {
  if (printer < 0 || printer > 3) return {};
  return printers[printer].testOutput;
}

uint64_t PrinterWriteCalls() { return writeCalls; }

}  // namespace platform
