// The emulated PC: video buffer, BIOS data area, video and keyboard BIOS,
// status ports, timer tick and speaker (the printer BIOS: printer.cpp).
#include "platform/bios.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

namespace platform {

// Internal hooks of the headless front end (headless.cpp).
bool HeadlessPumpForPeek();
bool HeadlessPumpForRead();
// Internal hook of the printers (printer.cpp).
void ResetPrinterTestPorts();

namespace {

// Offsets in the BIOS data area. The ring spans 32 bytes, 16 two-byte slots, but holds at most 15
// keys, because equal head and tail mean empty.
constexpr int kRingStart = 0x1E;
constexpr int kRingEnd = 0x3E;  // one past the last slot

// All state of the emulated PC. Cursor, shift flags, key ring and tick count have no fields of
// their own; they live in bios at their usual offsets, so programs that read that area directly
// see them.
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
    // Set before the reset, because MachineReset calls M() itself and would otherwise recurse
    // without end.
    m.ready = true;
    MachineReset(m.adapter, m.rows);
  }
  return m;
}

uint64_t NowMs() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is changed, so waits and ticks measure
  // real elapsed time.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t TicksFromLocalClock() {
  DosTime t = GetDosTime();
  double secs = t.hour * 3600.0 + t.minute * 60.0 + t.second;
  return uint32_t(secs * kTicksPerSecond) % kTicksPerDay;
}

}  // namespace

// ---- machine ---------------------------------------------------------------
void MachineReset(Adapter adapter, int rows) {
  Machine& m = M();
  if (rows < 25) rows = 25;
  if (rows > 60) rows = 60;
  m.adapter = adapter;
  m.rows = rows;
  // The buffer may move here, so a pointer taken from VideoMemory() is not valid beyond a reset.
  m.video.assign(size_t(rows) * 160, 0);
  for (size_t i = 0; i < m.video.size(); i += 2) {
    m.video[i] = ' ';
    m.video[i + 1] = 0x07;
  }
  // This also puts the cursor at the top left and clears the shift flags; the fields below are
  // filled in afterwards.
  m.bios.fill(0);
  bool mono = adapter == Adapter::Mono;
  m.bios[0x10] = mono ? 0x30 : 0x20;  // equipment: initial video mode
  m.bios[0x49] = mono ? 7 : 3;
  m.bios[0x4A] = 80;
  // Size of a screen page, low byte first: 25 rows give 4000, 0x0FA0, stored as A0 and 0F.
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
  // Head equals tail, so the ring starts empty. Their high bytes are already zero from the fill.
  m.bios[0x1A] = kRingStart;
  m.bios[0x1C] = kRingStart;
  m.blink = true;
  m.border = 0;
  m.beeps = 0;
  ResetPrinterTestPorts();
  // This must come after the fill, which would wipe the tick bytes it stores.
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
// Marks the screen as changed. Code that writes through the VideoMemory() pointer must call this
// itself, since nothing else notices such writes.
void VideoTouched() {
  ++videoGeneration;
  LiveCheck();
}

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

// Each byte is checked on its own, so a block may run over the end: 20 bytes from offset 3990 of a
// 25-row screen give 10 stored bytes and 10 zeros.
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
  // One change is counted for the whole block, where a loop of VideoPoke would count one per byte.
  VideoTouched();
}

// ---- BIOS data area ---------------------------------------------------------
uint8_t* BiosData() { return M().bios.data(); }
uint8_t BiosByte(int offset) {
  // No timer interrupt updates the tick count here, so its bytes are brought up to date when they
  // are read.
  if (offset == 0x6C || offset == 0x6D || offset == 0x6E || offset == 0x6F) BiosTicks();
  return (offset >= 0 && offset < 256) ? M().bios[offset] : 0;
}
uint16_t BiosWord(int offset) { return uint16_t(BiosByte(offset) | (BiosByte(offset + 1) << 8)); }
// Tick bytes written this way are overwritten at the next refresh; SetBiosTicks is the way to set
// the clock.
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
      // Bit 7 of the mode asks to keep the screen: 0x83 selects mode 3 without clearing, 0x03
      // clears.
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
      // Eight pages have two bytes each, column then row, from 0x50 on. CursorColumn and CursorRow
      // report page 0 only.
      int page = r.bh() & 7;
      SetBiosByte(0x50 + page * 2, r.dl());
      SetBiosByte(0x51 + page * 2, r.dh());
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
      // BL chooses what attribute bit 7 means: blinking text, or a bright background when it is 0.
      if (!mono && r.al() == 0x03) {
        m.blink = r.bl() != 0;
        VideoTouched();
      }
      break;
    case 0x12:
      // On a monochrome machine the registers stay as they were, which tells the caller that there
      // is no such adapter.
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
// The BIOS counts columns and rows from 0; the result counts from 1.
int CursorColumn() { return M().bios[0x50] + 1; }
int CursorRow() { return M().bios[0x51] + 1; }
uint16_t CursorShape() { return uint16_t(M().bios[0x60] | (M().bios[0x61] << 8)); }

// ---- ports ------------------------------------------------------------------
uint8_t PortIn(uint16_t port) {
  switch (port) {
    case 0x3DA:
    case 0x3BA:
      // With the retrace bits always set, a program that waits for retrace before writing to the
      // screen goes on at once.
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
  // The slot after 0x3C is 0x1E again. A pointer outside the ring, which a program could have
  // stored, is brought back to the start too.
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
  // When the next slot is the head the ring is full. The key is dropped, since moving the tail
  // onto the head would make all waiting keys vanish.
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

// The tail moves to the head, which empties the ring wherever the head stands.
void KbdFlush() { SetBiosWord(0x1C, RingHead()); }

bool KbdPeek(uint16_t* key) {
  // Input is fetched once without waiting, and only when no key is stored. The key found stays in
  // the ring for KbdRead.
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

namespace {
// KbdWait and KbdWaitFlags on the terminal.
bool WaitOnTerminal(int timeout_ms, bool keysWake) {
  CheckTermination();
  // The screen must be up to date before the program blocks, or the user would not see what it is
  // waiting for.
  Render();
  const uint8_t flags = M().bios[0x17];
  const uint64_t start = NowMs();
  for (;;) {
    int wait = 3600 * 1000;
    if (timeout_ms >= 0) {
      // The difference is signed, so a deadline already passed gives a negative number instead of
      // a huge wait.
      int64_t left = int64_t(start + uint64_t(timeout_ms)) - int64_t(NowMs());
      if (left <= 0) break;
      wait = int(std::min<int64_t>(left, wait));
    }
    PumpInput(wait, true);  // an end signal between the check above and here wakes it too
    // A changed shift key or an end request also ends the wait, so the result can be false before
    // the time is up.
    if ((keysWake && !RingEmpty()) || M().bios[0x17] != flags || TerminationRequested()) break;
  }
  return !RingEmpty();
}
}  // namespace

bool KbdWait(int timeout_ms) {
  if (!RingEmpty()) return true;
  BeforeWait();
  // Returns at once without sleeping, so scripted runs take no real time; the caller has to do its
  // own looping.
  if (HeadlessActive()) return false;
  if (TerminalActive()) return WaitOnTerminal(timeout_ms, true);
  if (timeout_ms < 0) Halt(162);  // no front end: nothing can ever arrive
  std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
  return false;
}

// Unlike KbdWait, this does not return early for keys already in the ring; on the terminal a
// shift-key change ends it.
void KbdWaitFlags(int timeout_ms) {
  BeforeWait();
  if (HeadlessActive()) return;
  if (TerminalActive()) {
    WaitOnTerminal(timeout_ms, false);
    return;
  }
  if (timeout_ms < 0) Halt(162);
  std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
}

uint16_t KbdRead() {
  if (RingEmpty())
    BeforeWait();
  else
    CountWait();
  while (RingEmpty()) {
    if (HeadlessActive()) {
      HeadlessPumpForRead();  // throws ScriptDry when nothing is left
    } else if (TerminalActive()) {
      // This can come back without a key, after a shift-key change for instance, so the loop tests
      // the ring again. After an end request the next round halts.
      KbdWait(-1);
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
  LiveCheck();
  Machine& m = M();
  uint64_t elapsed = ClockFixed() ? 0 : NowMs() - m.tickBaseMs;
  // Always worked out from the base, never added up from call to call, so rounding errors do not
  // accumulate. With a fixed clock the count stands still at the base.
  uint64_t t = m.tickBase + uint64_t(double(elapsed) * kTicksPerSecond / 1000.0);
  // The count starts again from 0 after a full day.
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
  // Counted even without a terminal, so BeepCount also works in headless runs.
  ++M().beeps;
  if (TerminalActive()) TerminalBell();
}
int BeepCount() { return M().beeps; }

}  // namespace platform
