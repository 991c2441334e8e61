// The printers LPT1 to LPT4 and their print jobs (see printer.h).
//
// A job's destination is opened at the job's first status read or write and
// kept until EndPrintJob: a file is opened for appending, a spool command is
// started with a pipe as its standard input. A destination that could not be
// opened, or that stopped taking output, marks the job failed: the printer
// reports an I/O error until the job ends, and nothing is started again in
// between, so a waiting caller polling the status never starts a command in
// a loop.
#include "platform/printer.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"

extern char** environ;

namespace platform {

namespace {

constexpr uint8_t kReady = 0x90, kIoError = 0x08, kTimeOut = 0x01;

struct Printer {
  int testStatus = -1;
  std::string testOutput;
  bool inJob = false;
  bool failed = false;  // the destination could not be opened or written
  bool utf8 = false;    // FA_PRINT_UTF8 as the job started
  int fd = -1;          // open destination (file or pipe)
  pid_t child = -1;     // spool command
  std::string command;
  std::string openedFor;
};
std::array<Printer, 4> printers;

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

// Starts "|command args" with a pipe as its standard input; the pipe's
// writing end, or -1 when the command cannot be started.
int StartSpoolCommand(const std::string& dest, pid_t* child, std::string* command) {
  std::vector<std::string> args;
  std::string cur;
  for (size_t i = 1; i <= dest.size(); ++i) {
    if (i == dest.size() || dest[i] == ' ') {
      if (!cur.empty()) args.push_back(cur);
      cur.clear();
    } else {
      cur += dest[i];
    }
  }
  if (args.empty()) return -1;
  *command = args[0];
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
  // The terminal belongs to the program's screen: whatever the spool
  // command says would land between the drawn cells and stay there.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // The program ignores SIGPIPE; the command gets the usual default.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t deflt;
  sigemptyset(&deflt);
  sigaddset(&deflt, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &deflt);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return -1;
  }
  *child = pid;
  return fds[1];
}

PrintJobEnd EndJob(Printer& p) {
  PrintJobEnd end;
  if (p.fd >= 0) ::close(p.fd);
  p.fd = -1;
  if (p.child > 0) {
    int st = 0;
    while (waitpid(p.child, &st, 0) < 0 && errno == EINTR) {
    }
    end.spooled = true;
    end.command = p.command;
    if (WIFEXITED(st)) end.exitStatus = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) end.signal = WTERMSIG(st);
  }
  p.child = -1;
  p.command.clear();
  p.openedFor.clear();
  p.inJob = p.failed = false;
  return end;
}

// Starts the job of printer n when none runs: opens its destination once.
void StartJob(int n) {
  Printer& p = printers[n];
  std::string dest = PrinterSetting(n);
  if (p.inJob && p.openedFor == dest) return;
  if (p.inJob) EndJob(p);  // the setting changed under a job
  p.inJob = true;
  p.openedFor = dest;
  p.utf8 = GetEnv("FA_PRINT_UTF8") == "1";
  if (p.testStatus >= 0) return;
  if (!dest.empty() && dest[0] == '|') {
    p.fd = StartSpoolCommand(dest, &p.child, &p.command);
  } else {
    // The default printer file never goes through a link planted in its
    // place (an I/O error of the printer); a path the user set is used as given.
    std::string path =
        dest.empty() ? ResolveName("LPT" + std::to_string(n + 1) + ".PRN") : PrinterFilePath(dest);
    p.fd =
        ::open(path.c_str(),
               O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (dest.empty() ? O_NOFOLLOW : 0), 0666);
  }
  p.failed = p.fd < 0;
}

// Writes all bytes; false when the destination does not take them. A
// command that has stopped reading raises SIGPIPE, which is held back here
// and dropped, so the write fails with EPIPE whatever the signal's handling.
bool WriteAll(int fd, const std::string& bytes) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    ssize_t rc = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (rc > 0) {
      done += size_t(rc);
    } else if (!(rc < 0 && errno == EINTR)) {
      ok = false;
    }
  }
  if (!ok) {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE)) {
      struct timespec now = {0, 0};
      sigtimedwait(&pipeSet, nullptr, &now);
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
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

uint8_t PrinterStatus(int printer) {
  if (printer < 0 || printer > 3) return kIoError | kTimeOut;
  Printer& p = printers[printer];
  StartJob(printer);
  if (p.testStatus >= 0) return uint8_t(p.testStatus);
  return p.failed ? kIoError : kReady;
}

uint8_t PrinterWrite(int printer, uint8_t ch, bool asByte) {
  if (printer < 0 || printer > 3) return kIoError | kTimeOut;
  Printer& p = printers[printer];
  StartJob(printer);
  std::string bytes(1, char(ch));
  if (p.utf8 && ch >= 0x80 && !asByte) bytes = Cp437ToUtf8(bytes);
  if (p.testStatus >= 0) {
    p.testOutput += bytes;
    return uint8_t(p.testStatus);
  }
  if (p.failed) return kIoError;
  if (!WriteAll(p.fd, bytes)) {
    // The command stays to be waited for at the job's end.
    ::close(p.fd);
    p.fd = -1;
    p.failed = true;
    return kIoError;
  }
  return kReady;
}

PrintJobEnd EndPrintJob(int printer) {
  if (printer < 0 || printer > 3) return {};
  return EndJob(printers[printer]);
}

void ClosePrinters() {
  for (auto& p : printers) EndJob(p);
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

}  // namespace platform
