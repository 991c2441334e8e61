// The emulated PC: video buffer, BIOS data area, video/keyboard/printer BIOS,
// status ports, timer tick and speaker.
#include "platform/bios.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

extern char** environ;

namespace platform {

// Internal hooks of the headless front end (headless.cpp).
bool HeadlessPumpForPeek();
bool HeadlessPumpForRead();

namespace {

constexpr int kRingStart = 0x1E;
constexpr int kRingEnd = 0x3E;  // one past the last slot

struct Machine {
  Adapter adapter = Adapter::Vga;
  int rows = 25;
  std::vector<uint8_t> video = std::vector<uint8_t>(25 * 160, 0);
  std::array<uint8_t, 256> bios{};
  bool blink = true;
  uint8_t border = 0;
  int beeps = 0;
  // tick count = base + elapsed real time since base_ms
  uint32_t tickBase = 0;
  uint64_t tickBaseMs = 0;
  bool ready = false;
};

Machine& M() {
  static Machine m;
  if (!m.ready) {
    m.ready = true;
    MachineReset(m.adapter, m.rows);
  }
  return m;
}

uint64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t TicksFromLocalClock() {
  time_t t = time(nullptr);
  struct tm lt;
  localtime_r(&t, &lt);
  double secs = lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec;
  return uint32_t(secs * kTicksPerSecond) % kTicksPerDay;
}

// ---- printers ---------------------------------------------------------------
struct Printer {
  int testStatus = -1;
  std::string testOutput;
  int fd = -1;       // open destination (file or pipe)
  pid_t child = -1;  // spool command
  std::string openedFor;
};
std::array<Printer, 4> printers;

std::string PrinterSetting(int n) { return GetEnv("LPT" + std::to_string(n + 1)); }

void ClosePrinter(Printer& p) {
  if (p.fd >= 0) ::close(p.fd);
  p.fd = -1;
  if (p.child > 0) {
    int st;
    waitpid(p.child, &st, 0);
  }
  p.child = -1;
  p.openedFor.clear();
}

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

bool OpenPrinter(int n) {
  Printer& p = printers[n];
  std::string dest = PrinterSetting(n);
  if (p.fd >= 0 && p.openedFor == dest) return true;
  ClosePrinter(p);
  if (!dest.empty() && dest[0] == '|') {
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
    if (args.empty()) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    // The terminal belongs to the program's screen: whatever the spool
    // command says would land between the drawn cells and stay there.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[0]);
    if (rc != 0) {
      ::close(fds[1]);
      return false;
    }
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    p.fd = fds[1];
    p.child = pid;
  } else {
    std::string path =
        dest.empty() ? ResolveName("LPT" + std::to_string(n + 1) + ".PRN") : PrinterFilePath(dest);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    p.fd = fd;
  }
  p.openedFor = dest;
  return true;
}

}  // namespace

// ---- machine ---------------------------------------------------------------
void MachineReset(Adapter adapter, int rows) {
  Machine& m = M();
  if (rows < 25) rows = 25;
  if (rows > 60) rows = 60;
  m.adapter = adapter;
  m.rows = rows;
  m.video.assign(size_t(rows) * 160, 0);
  for (size_t i = 0; i < m.video.size(); i += 2) {
    m.video[i] = ' ';
    m.video[i + 1] = 0x07;
  }
  m.bios.fill(0);
  bool mono = adapter == Adapter::Mono;
  m.bios[0x10] = mono ? 0x30 : 0x20;  // equipment: initial video mode
  m.bios[0x49] = mono ? 7 : 3;
  m.bios[0x4A] = 80;
  m.bios[0x4C] = uint8_t((rows * 160) & 0xFF);
  m.bios[0x4D] = uint8_t((rows * 160) >> 8);
  uint16_t shape = mono ? 0x0B0C : 0x0607;
  m.bios[0x60] = shape & 0xFF;
  m.bios[0x61] = shape >> 8;
  uint16_t crt = mono ? 0x3B4 : 0x3D4;
  m.bios[0x63] = crt & 0xFF;
  m.bios[0x64] = crt >> 8;
  m.bios[0x84] = uint8_t(rows - 1);
  m.bios[0x85] = 16;
  m.bios[0x87] = mono ? 0 : 0x60;
  m.bios[0x88] = mono ? 0 : 0x09;
  m.bios[0x96] = 0x10;  // enhanced keyboard
  m.bios[0x80] = kRingStart;
  m.bios[0x82] = kRingEnd;
  m.bios[0x1A] = kRingStart;
  m.bios[0x1C] = kRingStart;
  m.blink = true;
  m.border = 0;
  m.beeps = 0;
  for (auto& p : printers) {
    p.testStatus = -1;
    p.testOutput.clear();
  }
  SetBiosTicks(TicksFromLocalClock());
  VideoTouched();
}

Adapter MachineAdapter() { return M().adapter; }

// ---- video memory -----------------------------------------------------------
uint8_t* VideoMemory() { return M().video.data(); }
int VideoRows() { return M().rows; }
int VideoBytes() { return int(M().video.size()); }

namespace {
uint64_t videoGeneration = 1;
}
uint64_t VideoGeneration() { return videoGeneration; }
void VideoTouched() { ++videoGeneration; }

uint8_t VideoPeek(int offset) {
  Machine& m = M();
  if (offset < 0 || offset >= int(m.video.size())) return 0;
  return m.video[offset];
}

void VideoPoke(int offset, uint8_t value) {
  Machine& m = M();
  if (offset < 0 || offset >= int(m.video.size())) return;
  m.video[offset] = value;
  VideoTouched();
}

void VideoRead(int offset, void* dest, int n) {
  Machine& m = M();
  auto* d = static_cast<uint8_t*>(dest);
  for (int i = 0; i < n; ++i) {
    int o = offset + i;
    d[i] = (o >= 0 && o < int(m.video.size())) ? m.video[o] : 0;
  }
}

void VideoWrite(int offset, const void* src, int n) {
  Machine& m = M();
  auto* s = static_cast<const uint8_t*>(src);
  for (int i = 0; i < n; ++i) {
    int o = offset + i;
    if (o >= 0 && o < int(m.video.size())) m.video[o] = s[i];
  }
  VideoTouched();
}

// ---- BIOS data area ---------------------------------------------------------
uint8_t* BiosData() { return M().bios.data(); }
uint8_t BiosByte(int offset) {
  if (offset == 0x6C || offset == 0x6D || offset == 0x6E || offset == 0x6F) BiosTicks();
  return (offset >= 0 && offset < 256) ? M().bios[offset] : 0;
}
uint16_t BiosWord(int offset) { return uint16_t(BiosByte(offset) | (BiosByte(offset + 1) << 8)); }
void SetBiosByte(int offset, uint8_t v) {
  if (offset >= 0 && offset < 256) M().bios[offset] = v;
}
void SetBiosWord(int offset, uint16_t v) {
  SetBiosByte(offset, v & 0xFF);
  SetBiosByte(offset + 1, v >> 8);
}

// ---- video BIOS ---------------------------------------------------------------
void VideoBios(Regs& r) {
  Machine& m = M();
  bool mono = m.adapter == Adapter::Mono;
  switch (r.ah()) {
    case 0x00: {  // set mode
      uint8_t mode = r.al() & 0x7F;
      m.bios[0x49] = mode;
      if (!(r.al() & 0x80))
        for (size_t i = 0; i < m.video.size(); i += 2) {
          m.video[i] = ' ';
          m.video[i + 1] = 0x07;
        }
      VideoTouched();
      break;
    }
    case 0x01:  // cursor shape
      SetBiosWord(0x60, r.cx);
      VideoTouched();
      break;
    case 0x02: {  // cursor position
      int page = r.bh() & 7;
      m.bios[0x50 + page * 2] = r.dl();
      m.bios[0x51 + page * 2] = r.dh();
      VideoTouched();
      break;
    }
    case 0x03: {
      int page = r.bh() & 7;
      r.cx = BiosWord(0x60);
      r.set_dl(m.bios[0x50 + page * 2]);
      r.set_dh(m.bios[0x51 + page * 2]);
      break;
    }
    case 0x0B:
      if (r.bh() == 0) {
        m.border = r.bl() & 0x0F;
        VideoTouched();
      }
      break;
    case 0x0F:
      r.set_al(m.bios[0x49]);
      r.set_ah(80);
      r.set_bh(0);
      break;
    case 0x10:
      if (!mono && r.al() == 0x03) {
        m.blink = r.bl() != 0;
        VideoTouched();
      }
      break;
    case 0x12:
      if (!mono && r.bl() == 0x10) {
        r.set_bh(0);    // colour
        r.set_bl(3);    // 256 KiB
        r.cx = 0x0009;  // switch settings
      }
      break;
    case 0x1A:
      if (!mono && r.al() == 0x00) {
        r.set_al(0x1A);
        r.set_bl(0x08);  // VGA with colour display
        r.set_bh(0x00);
      }
      break;
    default:  // FEh/FFh (no multitasker) and everything else: unchanged
      break;
  }
}

bool BlinkEnabled() { return M().blink; }
uint8_t BorderColour() { return M().border; }
int CursorColumn() { return M().bios[0x50] + 1; }
int CursorRow() { return M().bios[0x51] + 1; }
uint16_t CursorShape() { return uint16_t(M().bios[0x60] | (M().bios[0x61] << 8)); }

// ---- ports ------------------------------------------------------------------
uint8_t PortIn(uint16_t port) {
  switch (port) {
    case 0x3DA:
    case 0x3BA:
      return 0x09;  // in vertical retrace; bit 7 steady (no Hercules)
    default:
      return 0xFF;
  }
}
void PortOut(uint16_t, uint8_t) {}

// ---- keyboard ---------------------------------------------------------------
namespace {
uint16_t RingHead() { return uint16_t(M().bios[0x1A] | (M().bios[0x1B] << 8)); }
uint16_t RingTail() { return uint16_t(M().bios[0x1C] | (M().bios[0x1D] << 8)); }
uint16_t RingNext(uint16_t p) {
  p += 2;
  if (p >= kRingEnd || p < kRingStart) p = kRingStart;
  return p;
}
bool RingEmpty() { return RingHead() == RingTail(); }
uint16_t RingFront() {
  uint16_t h = RingHead();
  if (h < kRingStart || h >= kRingEnd) h = kRingStart;
  return uint16_t(M().bios[h] | (M().bios[h + 1] << 8));
}
void RingPop() { SetBiosWord(0x1A, RingNext(RingHead())); }

void CheckTermination() {
  if (TerminalActive() && TerminationRequested()) Halt(143);
}
}  // namespace

bool KbdStuff(uint16_t key) {
  uint16_t t = RingTail();
  if (t < kRingStart || t >= kRingEnd) t = kRingStart;
  uint16_t n = RingNext(t);
  if (n == RingHead()) return false;
  M().bios[t] = key & 0xFF;
  M().bios[t + 1] = key >> 8;
  SetBiosWord(0x1C, n);
  return true;
}

bool KbdRingFull() {
  uint16_t t = RingTail();
  if (t < kRingStart || t >= kRingEnd) t = kRingStart;
  return RingNext(t) == RingHead();
}

void KbdFlush() { SetBiosWord(0x1C, RingHead()); }

bool KbdPeek(uint16_t* key) {
  if (RingEmpty()) {
    if (HeadlessActive()) {
      HeadlessPumpForPeek();
    } else if (TerminalActive()) {
      CheckTermination();
      PumpInput(0);
    }
  }
  if (RingEmpty()) return false;
  if (key) *key = RingFront();
  return true;
}

uint16_t KbdRead() {
  while (RingEmpty()) {
    if (HeadlessActive()) {
      HeadlessPumpForRead();  // throws ScriptDry when nothing is left
    } else if (TerminalActive()) {
      CheckTermination();
      Render();
      PumpInput(1000);
    } else {
      // No front end at all: nothing can ever arrive.
      Halt(162);
    }
  }
  uint16_t k = RingFront();
  RingPop();
  return k;
}

uint8_t ShiftFlags() { return M().bios[0x17]; }

// ---- timer ------------------------------------------------------------------
uint32_t BiosTicks() {
  Machine& m = M();
  uint64_t elapsed = NowMs() - m.tickBaseMs;
  uint64_t t = m.tickBase + uint64_t(double(elapsed) * kTicksPerSecond / 1000.0);
  uint32_t ticks = uint32_t(t % kTicksPerDay);
  m.bios[0x6C] = ticks & 0xFF;
  m.bios[0x6D] = (ticks >> 8) & 0xFF;
  m.bios[0x6E] = (ticks >> 16) & 0xFF;
  m.bios[0x6F] = (ticks >> 24) & 0xFF;
  return ticks;
}

void SetBiosTicks(uint32_t ticks) {
  Machine& m = M();
  m.tickBase = ticks % kTicksPerDay;
  m.tickBaseMs = NowMs();
  BiosTicks();
}

// ---- speaker ----------------------------------------------------------------
void Beep() {
  ++M().beeps;
  if (TerminalActive()) TerminalBell();
}
int BeepCount() { return M().beeps; }

// ---- printers -----------------------------------------------------------------
uint8_t PrinterStatus(int printer) {
  if (printer < 0 || printer > 3) return 0x08 | 0x01;
  Printer& p = printers[printer];
  if (p.testStatus >= 0) return uint8_t(p.testStatus);
  return OpenPrinter(printer) ? 0x90 : 0x08;
}

uint8_t PrinterWrite(int printer, uint8_t ch) {
  if (printer < 0 || printer > 3) return 0x08 | 0x01;
  Printer& p = printers[printer];
  if (p.testStatus >= 0) {
    p.testOutput += char(ch);
    return uint8_t(p.testStatus);
  }
  if (!OpenPrinter(printer)) return 0x08;
  ssize_t rc = ::write(p.fd, &ch, 1);
  if (rc != 1) {
    ClosePrinter(p);
    return 0x08;
  }
  return 0x90;
}

void SetTestPrinterStatus(int printer, int status) {
  if (printer < 0 || printer > 3) return;
  printers[printer].testStatus = status;
  if (status < 0) printers[printer].testOutput.clear();
}

std::string TestPrinterOutput(int printer) {
  if (printer < 0 || printer > 3) return {};
  return printers[printer].testOutput;
}

void ClosePrinters() {
  for (auto& p : printers) ClosePrinter(p);
}

}  // namespace platform
