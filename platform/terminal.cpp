// The terminal front end: shows the video buffer on a real terminal and feeds
// the keyboard ring from it.
//
// Output. Terminfo (ncursesw's terminal set-up) gives the strings; the writer
// is our own and keeps a shadow of what the terminal shows, so a frame sends
// only the cells that changed, with a cursor move where it skips cells and an
// attribute change only where the pen differs. No alternate screen is used:
// when the program ends, its last screen stays on the terminal and the shell
// prompt comes below it.
//
//   DOS colour  0 black 1 blue 2 green 3 cyan 4 red 5 magenta 6 brown 7 grey
//   ANSI colour 0 black 4 blue 2 green 6 cyan 1 red 5 magenta 3 yellow 7 white
//   (8-15: the bright ones, both sides.) Bit 7 blinks or brightens the
//   background as BlinkEnabled() says. A terminal with 8 colours shows a bright
//   foreground as bold; one without colours, or a machine set up as a
//   monochrome adapter, gets underline / bold / reverse as an MDA shows them.
//
// Characters: the CP437 glyphs in Unicode in a UTF-8 locale, ASCII look-alikes
// in any other (or with FA_ASCII=1). No control byte reaches the terminal.
//
// Input. The terminal is in raw mode (no signals, no flow control, no CR/LF
// mapping); bytes are read when poll(2) says so and decoded by KeyDecoder. A
// lone Esc is delivered after kEscTimeoutMs. Decoded keys wait in a small queue
// while the ring is full, and the terminal is not read again until they are in.
//
// Live output. While the program works (it is not waiting in the front end
// for a key or a delay), an interval timer raises SIGALRM every kLiveMs; its
// handler only sets LiveFrameDue, which the platform looks at in its cheap
// places (every store into video memory, the file calls, the tick reads): a
// relaxed load, no system call. When it is set, a frame is drawn there, if
// the screen changed. Each wait renders itself and stops the timer until the
// wait is over, so a program that waits is not woken. Everything stays on the
// program's one thread (a second thread would cost the work its C library's
// single-thread fast paths: about 10 % on an index build).
//
// Alt keys: xterm in its default 8-bit meta mode sends Alt-X as the UTF-8
// form of a character (C3 B8), which would be typed. At start the program
// saves xterm's modes 1036 and 1039 (meta and Alt send Esc) and sets them, so
// Alt keys arrive Esc-prefixed; every way out (the normal end, the error
// screen's halt, SIGHUP, SIGTERM, a fatal signal) restores them. The Linux
// console, which always sends Esc-prefixed Alt keys, is not asked.
//
// Signals: SIGWINCH redraws (a terminal smaller than 80 x rows shows a notice
// until it is resized); SIGHUP, SIGTERM and SIGINT set TerminationRequested(),
// which the next key poll turns into a halt through the exit chain; SIGCONT
// puts raw mode back; SIGPIPE is ignored (a write to a closed pipe fails). Fatal signals restore
// the terminal before the process dies.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

// terminfo only: the curses screen layer is not used.
#include <ncursesw/term.h>

#include "platform/bios.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

namespace platform {

namespace {

constexpr int kEscTimeoutMs = 50;
constexpr int kPollRenderMs = 30;
constexpr int kLiveMs = 50;

// xterm's private modes 1036 and 1039: saved and set at start, restored at
// every exit.
constexpr char kAltModesSave[] = "\033[?1036;1039s";
constexpr char kAltModesSet[] = "\033[?1036;1039h";
constexpr char kAltModesRestore[] = "\033[?1036;1039r";

// ---- terminal strings ---------------------------------------------------------
struct Caps {
  std::string cup, sgr0, bold, blink, rev, smul, setaf, setab, civis, cnorm, ed, clear, ss, se;
  int colors = 0;
  bool am = true, xenl = false;
};

// Terminfo's padding ("$<5>", "$<2*/>") is for real serial lines: dropped,
// so that no pad character is ever sent.
std::string NoPadding(const char* s) {
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* e = strchr(p, '>');
      if (e) {
        p = e;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string Cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;  // templates keep their padding until Param(); see Fixed()
}

// A string without parameters, ready to send.
std::string Fixed(const char* name) { return NoPadding(Cap(name).c_str()); }

std::string Param(const std::string& tmpl, int a, int b = 0) {
  if (tmpl.empty()) return {};
  char* s = tiparm(tmpl.c_str(), a, b);
  return s ? NoPadding(s) : std::string();
}

// ---- state --------------------------------------------------------------------
struct Pen {             // what the terminal draws a cell with
  int fg = -1, bg = -1;  // terminal colour numbers, -1 the terminal's default
  bool bold = false, blink = false, rev = false, ul = false, hidden = false;
  bool operator==(const Pen&) const = default;
  bool plain() const { return !bold && !blink && !rev && !ul; }
};

struct State {
  bool active = false;
  int inFd = 0, outFd = 1, ttyFd = -1;
  termios saved{};
  bool savedOk = false;
  Caps caps;
  bool curTerm = false;
  bool utf8 = false;
  bool monoTerm = false;
  bool useSs = false;
  bool altModes = false;  // the Alt-key modes were asked for
  int termRows = 25, termCols = 80;
  bool tooSmall = false;
  bool keepCursor = false;  // KeepCursorAtStop
  // shadow of the terminal: one word per cell, kUnknown where not known
  std::vector<uint32_t> shadow;
  bool shadowBlink = true;
  Adapter shadowAdapter = Adapter::Vga;
  int penRow = -1, penCol = -1;  // 0-based; -1 unknown
  bool penKnown = false;
  Pen pen;
  int cursorVisible = -1;  // -1 unknown
  int cursorStyle = -1;
  uint64_t drawnGeneration = 0;  // VideoGeneration() of the last frame
  KeyDecoder decoder;
  StandInKeys standIns = StandInsFor(TerminalKind::Xterm);
  int decoderBeeps = 0;
  uint64_t lastByteMs = 0;
  std::deque<uint16_t> queued;  // decoded keys the ring had no room for
  bool inputDead = false;
  std::string out;
  std::string resetString;  // written by the fatal-signal handler
};

State st;
int sigPipe[2] = {-1, -1};
// Lock-free atomics: set by signal handlers.
std::atomic<int> winchFlag{0}, termFlag{0}, contFlag{0};
uint64_t lastFrameMs = 0;  // when the last frame was drawn
bool liveOn = false;       // the live output is switched on (SetLiveOutput)
bool liveArmed = false;    // the timer runs: the program works
bool inFrame = false;      // a frame is being drawn (no frame inside a frame)
struct sigaction oldActions[NSIG];
bool handlersInstalled = false;
constexpr uint32_t kUnknown = 0xFFFFFFFFu;

const int kTermSignals[] = {SIGHUP, SIGTERM, SIGINT};
const int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

uint64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pf{fd, POLLOUT, 0};
        ::poll(&pf, 1, 100);
        continue;
      }
      return;  // hung up: nothing more can be shown
    }
    p += w;
    n -= size_t(w);
  }
}

void FlushOut() {
  if (!st.out.empty()) WriteAll(st.outFd, st.out.data(), st.out.size());
  st.out.clear();
}

// ---- signals --------------------------------------------------------------------
void Wake() {
  if (sigPipe[1] >= 0) {
    char c = 0;
    ssize_t rc = ::write(sigPipe[1], &c, 1);
    (void)rc;
  }
}

void OnTermSignal(int) {
  termFlag = 1;
  Wake();
}
void OnWinch(int) {
  winchFlag = 1;
  Wake();
}
void OnCont(int) {
  contFlag = 1;
  Wake();
}
void OnAlarm(int) { LiveFrameDue.store(true, std::memory_order_relaxed); }

// Puts the terminal back as it was; only async-signal-safe calls.
void RestoreTtyNow() {
  if (!st.resetString.empty()) WriteAll(st.outFd, st.resetString.data(), st.resetString.size());
  if (st.savedOk) tcsetattr(st.inFd, TCSADRAIN, &st.saved);
}

void OnFatal(int sig) {
  if (st.active) RestoreTtyNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

void AtExit() {
  if (st.active) RestoreTtyNow();
}

void InstallHandlers() {
  if (handlersInstalled) return;
  handlersInstalled = true;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnTermSignal;
  for (int s : kTermSignals) sigaction(s, &sa, &oldActions[s]);
  sa.sa_handler = OnWinch;
  sigaction(SIGWINCH, &sa, &oldActions[SIGWINCH]);
  sa.sa_handler = OnCont;
  sigaction(SIGCONT, &sa, &oldActions[SIGCONT]);
  // The live output's timer: system calls it interrupts are restarted.
  struct sigaction alarm = sa;
  alarm.sa_handler = OnAlarm;
  alarm.sa_flags = SA_RESTART;
  sigaction(SIGALRM, &alarm, &oldActions[SIGALRM]);
  sa.sa_handler = OnFatal;
  for (int s : kFatalSignals) sigaction(s, &sa, &oldActions[s]);
  // A closed pipe (a spool command that ended) is a write error, not death.
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, &oldActions[SIGPIPE]);
}

void RemoveHandlers() {
  if (!handlersInstalled) return;
  handlersInstalled = false;
  for (int s : kTermSignals) sigaction(s, &oldActions[s], nullptr);
  sigaction(SIGWINCH, &oldActions[SIGWINCH], nullptr);
  sigaction(SIGCONT, &oldActions[SIGCONT], nullptr);
  sigaction(SIGALRM, &oldActions[SIGALRM], nullptr);
  for (int s : kFatalSignals) sigaction(s, &oldActions[s], nullptr);
  sigaction(SIGPIPE, &oldActions[SIGPIPE], nullptr);
}

void SetRawMode() {
  if (!st.savedOk) return;
  termios raw = st.saved;
  raw.c_iflag &=
      ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(st.inFd, TCSANOW, &raw);
}

// ---- pens -----------------------------------------------------------------------
constexpr int kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Brightness of the DOS colours, for a rendering without colours.
constexpr int kLuma[16] = {0, 1, 4, 5, 2, 3, 4, 9, 3, 6, 10, 12, 7, 8, 14, 15};

Pen PenFor(uint8_t attr) {
  Pen p;
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  bool bit7 = attr & 0x80;
  bool blink = bit7 && BlinkEnabled();
  if (MachineAdapter() == Adapter::Mono) {  // as an MDA shows the attribute
    int f = fg & 7;
    p.blink = blink;
    if (bg == 7 && f == 0) {
      p.rev = true;
    } else if (f == 0 && bg == 0) {
      p.hidden = true;
    } else {
      p.ul = f == 1;
      p.bold = fg & 8;
    }
    return p;
  }
  if (!blink && bit7) bg |= 8;
  if (st.monoTerm) {
    p.blink = blink;
    if (kLuma[bg] > kLuma[fg]) {
      p.rev = true;
    } else {
      p.bold = fg & 8;
    }
    return p;
  }
  p.blink = blink;
  if (st.caps.colors >= 16) {
    p.fg = kDosToAnsi[fg & 7] + (fg & 8);
    p.bg = kDosToAnsi[bg & 7] + (bg & 8);
  } else {
    p.fg = kDosToAnsi[fg & 7];
    p.bg = kDosToAnsi[bg & 7];
    p.bold = fg & 8;
  }
  return p;
}

void SetPen(const Pen& p) {
  if (st.penKnown && p == st.pen) return;
  const Caps& c = st.caps;
  bool reset = !st.penKnown || !st.pen.plain() || !p.plain() || (st.pen.fg < 0) != (p.fg < 0) ||
               (st.pen.bg < 0) != (p.bg < 0);
  if (reset) {
    st.out += c.sgr0;
    if (p.bold) st.out += c.bold;
    if (p.blink) st.out += c.blink;
    if (p.rev) st.out += c.rev;
    if (p.ul) st.out += c.smul;
  }
  if (p.fg >= 0 && (reset || p.fg != st.pen.fg)) st.out += Param(c.setaf, p.fg);
  if (p.bg >= 0 && (reset || p.bg != st.pen.bg)) st.out += Param(c.setab, p.bg);
  st.pen = p;
  st.penKnown = true;
}

void AppendGlyph(uint8_t ch, bool hidden) {
  if (hidden) ch = ' ';
  if (!st.utf8) {
    st.out += Cp437ToAscii(ch);
    return;
  }
  char32_t u = Cp437ToUnicode(ch);
  if (u < 0x80) {
    st.out += char(u);
  } else if (u < 0x800) {
    st.out += char(0xC0 | (u >> 6));
    st.out += char(0x80 | (u & 0x3F));
  } else {
    st.out += char(0xE0 | (u >> 12));
    st.out += char(0x80 | ((u >> 6) & 0x3F));
    st.out += char(0x80 | (u & 0x3F));
  }
}

void MoveTo(int row, int col) {
  if (st.penRow == row && st.penCol == col) return;
  st.out += Param(st.caps.cup, row, col);
  st.penRow = row;
  st.penCol = col;
}

// ---- the screen -----------------------------------------------------------------
void QuerySize() {
  winsize ws{};
  if (ioctl(st.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    st.termRows = ws.ws_row;
    st.termCols = ws.ws_col;
  } else {
    int l = st.curTerm ? tigetnum(const_cast<char*>("lines")) : -1;
    int c = st.curTerm ? tigetnum(const_cast<char*>("cols")) : -1;
    st.termRows = l > 0 ? l : VideoRows();
    st.termCols = c > 0 ? c : 80;
  }
}

void Invalidate() {
  st.shadow.assign(size_t(VideoRows()) * 80, kUnknown);
  st.penKnown = false;
  st.penRow = st.penCol = -1;
  st.cursorVisible = -1;
  st.cursorStyle = -1;
}

void ClearTerminal() {
  st.out += st.caps.sgr0;
  st.out += st.caps.clear;
  st.penKnown = false;
  st.penRow = st.penCol = 0;
}

void ShowCursor(bool visible) {
  if (st.cursorVisible == int(visible)) return;
  st.out += visible ? st.caps.cnorm : st.caps.civis;
  st.cursorVisible = visible;
}

void ShowTooSmall() {
  ClearTerminal();
  ShowCursor(false);
  const std::string notice[] = {
      "The terminal is too small: " + std::to_string(st.termCols) + " x " +
          std::to_string(st.termRows) + ".",
      "This program needs 80 x " + std::to_string(VideoRows()) + ".",
      "Please enlarge the window.",
  };
  // Each line cut at the terminal's width.
  int row = 0;
  for (const std::string& line : notice) {
    for (size_t i = 0; i < line.size() && row < st.termRows; i += size_t(st.termCols), ++row) {
      st.out += Param(st.caps.cup, row, 0);
      st.out += line.substr(i, size_t(st.termCols));
    }
  }
  st.penRow = st.penCol = -1;
}

// Applies a changed terminal size: notice, or a fresh full frame.
void Resized() {
  QuerySize();
  st.tooSmall = st.termCols < 80 || st.termRows < VideoRows();
  Invalidate();
  if (st.tooSmall) {
    ShowTooSmall();
  } else {
    ClearTerminal();
  }
}

void DrawCells() {
  const uint8_t* vm = VideoMemory();
  int rows = VideoRows();
  if (st.shadow.size() != size_t(rows) * 80 || st.shadowBlink != BlinkEnabled() ||
      st.shadowAdapter != MachineAdapter()) {
    Invalidate();
    st.shadowBlink = BlinkEnabled();
    st.shadowAdapter = MachineAdapter();
  }
  bool lastCellUnsafe = st.caps.am && !st.caps.xenl && st.termCols == 80 && st.termRows == rows;
  for (int r = 0; r < rows; ++r) {
    const uint8_t* line = vm + r * 160;
    uint32_t* sh = &st.shadow[size_t(r) * 80];
    int c = 0;
    while (c < 80) {
      uint32_t cell = uint32_t(line[2 * c]) | uint32_t(line[2 * c + 1]) << 8;
      if (sh[c] == cell) {
        ++c;
        continue;
      }
      if (lastCellUnsafe && r == rows - 1 && c == 79) break;
      // Going on from the pen: rewriting up to 3 unchanged cells of the same
      // pen is cheaper than moving.
      if (st.penRow == r && st.penCol >= 0 && st.penCol < c && c - st.penCol <= 3) {
        bool same = true;
        for (int k = st.penCol; k < c; ++k)
          if (sh[k] == kUnknown || !(PenFor(uint8_t(sh[k] >> 8)) == st.pen)) same = false;
        if (same)
          for (int k = st.penCol; k < c; ++k) AppendGlyph(uint8_t(sh[k]), st.pen.hidden);
        if (same) st.penCol = c;
      }
      MoveTo(r, c);
      Pen p = PenFor(uint8_t(cell >> 8));
      SetPen(p);
      AppendGlyph(uint8_t(cell), p.hidden);
      sh[c] = cell;
      ++c;
      st.penCol = c;
      if (c >= st.termCols) st.penRow = st.penCol = -1;  // pending wrap: position unsure
    }
  }
}

void DrawCursor() {
  int col = CursorColumn() - 1, row = CursorRow() - 1;
  uint16_t shape = CursorShape();
  int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
  bool visible =
      !(shape & 0x2000) && col >= 0 && col < 80 && row >= 0 && row < VideoRows() && start <= end;
  if (visible) {
    // Two scan lines or fewer (06-07, 0C-0D) read as an underline; anything
    // taller (the insert shapes 04-07, 05-07, 07-0D) as a block.
    int style = end - start >= 2 ? 1 : 3;  // blinking block : blinking underline
    if (st.useSs && st.cursorStyle != style) {
      st.out += Param(st.caps.ss, style);
      st.cursorStyle = style;
    }
    MoveTo(row, col);
  }
  ShowCursor(visible);
}

// A resize or a continue that came by signal.
void HandleSignalFlags() {
  if (contFlag.exchange(0)) {
    SetRawMode();
    winchFlag = 1;
  }
  if (winchFlag.exchange(0)) Resized();
}

void HandleSignals() {
  if (sigPipe[0] >= 0) {
    char buf[64];
    while (::read(sigPipe[0], buf, sizeof buf) > 0) {
    }
  }
  HandleSignalFlags();
}

void Frame() {
  inFrame = true;
  HandleSignals();
  st.drawnGeneration = VideoGeneration();
  if (!st.tooSmall) {
    DrawCells();
    DrawCursor();
  }
  FlushOut();
  lastFrameMs = NowMs();
  inFrame = false;
}

// ---- the live output's timer ----------------------------------------------------
void ArmTimer(bool on) {
  if (liveArmed == on) return;
  liveArmed = on;
  itimerval t{};
  if (on) t.it_interval.tv_usec = t.it_value.tv_usec = kLiveMs * 1000;
  setitimer(ITIMER_REAL, &t, nullptr);
  if (!on) LiveFrameDue.store(false, std::memory_order_relaxed);
}

// The program waits in the front end (it rendered first) / works again.
void LiveWaiting(bool waiting) {
  if (liveOn) ArmTimer(!waiting);
}

// ---- input ----------------------------------------------------------------------
bool StuffQueued() {
  bool added = false;
  while (!st.queued.empty()) {
    if (!KbdStuff(st.queued.front())) break;
    st.queued.pop_front();
    added = true;
  }
  return added;
}

// True when keys went into the ring or a stand-in changed the flags.
bool TakeDecoded() {
  std::vector<uint16_t> keys = st.decoder.Take();
  bool flagsChanged = false;
  // While the notice of a too-small terminal hides the screen, keys would act
  // unseen: they are dropped with a beep.
  if (st.tooSmall && !keys.empty()) {
    Beep();
    keys.clear();
  }
  for (uint16_t k : keys) {
    // The stand-ins of the terminal's kind (StandInsFor) toggle the Scroll
    // Lock state in the keyboard flags, and while it is on hold a right or
    // left Shift key (pressed again, the key is let go).
    uint8_t& flags = BiosData()[0x17];
    const StandInKeys& si = st.standIns;
    if (k == si.scrollLock) {
      flags ^= 0x10;
      if (!(flags & 0x10)) flags &= uint8_t(~0x03);
      flagsChanged = true;
      continue;
    }
    if ((k == si.rightShift || k == si.leftShift) && (flags & 0x10)) {
      uint8_t bit = k == si.rightShift ? 0x01 : 0x02;
      flags = uint8_t((flags & ~0x03) | ((flags & bit) ? 0 : bit));
      flagsChanged = true;
      continue;
    }
    st.queued.push_back(k);
  }
  while (st.decoderBeeps < st.decoder.beeps) {
    ++st.decoderBeeps;
    Beep();
  }
  return StuffQueued() || flagsChanged;
}

// Reads what the terminal has (the caller knows it is readable).
bool ReadTty() {
  char buf[512];
  ssize_t n = ::read(st.inFd, buf, sizeof buf);
  if (n > 0) {
    st.decoder.Feed(std::string(buf, size_t(n)));
    st.lastByteMs = NowMs();
    return TakeDecoded();
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    st.inputDead = true;  // the terminal has gone: end as on a hang-up
    termFlag = 1;
  }
  return false;
}

// Lone Esc (or a broken sequence) after the time-out.
bool EscTimeout(uint64_t now) {
  if (st.decoder.Pending() && now - st.lastByteMs >= uint64_t(kEscTimeoutMs)) {
    st.decoder.Flush();
    return TakeDecoded();
  }
  return false;
}

}  // namespace

// ---- public -----------------------------------------------------------------------
void TerminalStart() {
  if (st.active) return;
  // The machine holds the rows asked for to 25..60.
  MachineReset(GetEnv("FA_MONO") == "1" ? Adapter::Mono : Adapter::Vga,
               atoi(GetEnv("FA_ROWS").c_str()));
  Window(1, 1, 80, VideoRows());
  SetTextAttr(0x07);

  st = State();
  TerminalKind kind = TerminalKindFor(GetEnv("TERM"));
  st.decoder = KeyDecoder(kind);
  st.standIns = StandInsFor(kind);
  st.inFd = STDIN_FILENO;
  st.outFd = STDOUT_FILENO;
  if (!isatty(st.inFd) || !isatty(st.outFd)) {
    st.ttyFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (st.ttyFd >= 0) {
      if (!isatty(st.inFd)) st.inFd = st.ttyFd;
      if (!isatty(st.outFd)) st.outFd = st.ttyFd;
    }
  }

  setlocale(LC_CTYPE, "");
  const char* cs = nl_langinfo(CODESET);
  st.utf8 =
      cs && (strcmp(cs, "UTF-8") == 0 || strcmp(cs, "utf8") == 0) && GetEnv("FA_ASCII") != "1";

  int err = 0;
  st.curTerm = setupterm(nullptr, st.outFd, &err) == 0;
  Caps& c = st.caps;
  if (st.curTerm) {
    c.cup = Cap("cup");
    c.sgr0 = Fixed("sgr0");
    c.bold = Fixed("bold");
    c.blink = Fixed("blink");
    c.rev = Fixed("rev");
    c.smul = Fixed("smul");
    c.setaf = Cap("setaf");
    c.setab = Cap("setab");
    c.civis = Fixed("civis");
    c.cnorm = Fixed("cnorm");
    c.ed = Fixed("ed");
    c.clear = Fixed("clear");
    c.ss = Cap("Ss");
    c.se = Fixed("Se");
    c.colors = tigetnum(const_cast<char*>("colors"));
    c.am = tigetflag(const_cast<char*>("am")) > 0;
    c.xenl = tigetflag(const_cast<char*>("xenl")) > 0;
  }
  if (c.cup.empty()) {  // unknown terminal: plain ANSI
    c.cup = "\033[%i%p1%d;%p2%dH";
    c.sgr0 = "\033[m";
    c.bold = "\033[1m";
    c.blink = "\033[5m";
    c.rev = "\033[7m";
    c.smul = "\033[4m";
    c.setaf = "\033[3%p1%dm";
    c.setab = "\033[4%p1%dm";
    c.civis = "\033[?25l";
    c.cnorm = "\033[?25h";
    c.ed = "\033[J";
    c.clear = "\033[H\033[J";
    c.colors = 8;
    c.am = true;
    c.xenl = true;
  }
  if (c.setaf.empty() || c.setab.empty()) c.colors = 0;
  st.monoTerm = c.colors < 8;
  st.useSs = !c.ss.empty();
  st.altModes = kind != TerminalKind::Linux;
  st.resetString = c.sgr0 + c.cnorm + (st.useSs ? c.se : std::string()) +
                   (st.altModes ? kAltModesRestore : "") + "\r\n";

  if (tcgetattr(st.inFd, &st.saved) == 0) st.savedOk = true;
  if (sigPipe[0] < 0 && pipe(sigPipe) == 0) {
    for (int fd : sigPipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  winchFlag = 0;
  termFlag = 0;
  contFlag = 0;
  InstallHandlers();
  static bool atExitSet = false;
  if (!atExitSet) {
    atExitSet = true;
    atexit(AtExit);
  }
  SetRawMode();
  st.active = true;

  // What the shell showed goes up into the scroll-back, then a clean screen.
  if (st.altModes) {
    st.out += kAltModesSave;
    st.out += kAltModesSet;
  }
  QuerySize();
  st.out += Param(c.cup, st.termRows - 1, 0);
  st.out += std::string(size_t(st.termRows), '\n');
  lastFrameMs = 0;
  Resized();
  FlushOut();
  liveOn = true;
  ArmTimer(true);
}

void TerminalStop() {
  if (!st.active) return;
  liveOn = false;
  ArmTimer(false);
  HandleSignals();
  const Caps& c = st.caps;
  if (!st.tooSmall) {
    DrawCells();
    // The cursor goes below the last row that shows anything, so the shell's
    // prompt comes under the program's last screen.
    const uint8_t* vm = VideoMemory();
    int rows = VideoRows(), last = 0;
    for (int r = 0; r < rows; ++r)
      for (int col = 0; col < 80; ++col) {
        uint8_t ch = vm[r * 160 + col * 2], attr = vm[r * 160 + col * 2 + 1];
        if ((ch != ' ' && ch != 0 && ch != 0xFF) || (attr & 0x70)) last = r + 1;
      }
    st.out += c.sgr0;
    if (st.keepCursor) {
      int row = std::clamp(CursorRow(), 1, st.termRows);
      st.out += Param(c.cup, row - 1, 0);
      st.out += c.ed;
    } else if (last < st.termRows) {
      st.out += Param(c.cup, last, 0);
      st.out += c.ed;
    } else {
      st.out += Param(c.cup, st.termRows - 1, 0);
      st.out += "\r\n";
    }
  } else {
    // The screen could not be shown: leave its text in the scroll-back.
    st.out += c.sgr0;
    st.out += c.clear;
    for (int r = 1; r <= VideoRows(); ++r) {
      std::string line;
      for (int col = 0; col < 80; ++col) line += char(VideoPeek((r - 1) * 160 + col * 2));
      while (!line.empty() && (line.back() == ' ' || line.back() == 0)) line.pop_back();
      for (unsigned char ch : line) AppendGlyph(ch, false);
      st.out += "\r\n";
    }
  }
  st.out += c.cnorm;
  if (st.useSs) st.out += c.se;
  if (st.altModes) st.out += kAltModesRestore;
  FlushOut();
  if (st.savedOk) tcsetattr(st.inFd, TCSADRAIN, &st.saved);
  RemoveHandlers();
  if (st.curTerm && cur_term) {
    del_curterm(cur_term);
    cur_term = nullptr;
  }
  if (st.ttyFd >= 0) ::close(st.ttyFd);
  st.ttyFd = -1;
  st.active = false;
}

bool TerminalActive() { return st.active; }

void KeepCursorAtStop() { st.keepCursor = true; }

void SetLiveOutput(bool on) {
  if (!st.active) return;
  liveOn = on;
  ArmTimer(on);
}

std::atomic<bool> LiveFrameDue{false};

void LiveFrame() {
  LiveFrameDue.store(false, std::memory_order_relaxed);
  if (!st.active || !liveArmed || inFrame) return;
  if (st.drawnGeneration != VideoGeneration() || winchFlag || contFlag) Frame();
}

void Render() {
  if (!st.active) return;
  Frame();
}

void RenderIfDue() {
  if (!st.active) return;
  if (NowMs() - lastFrameMs >= uint64_t(kPollRenderMs) || winchFlag || contFlag) Frame();
}

bool PumpInput(int wait_ms, bool endWakes) {
  if (!st.active) return false;
  bool added = StuffQueued();
  if (!st.queued.empty()) return added;  // the ring is full
  uint64_t start = NowMs();
  // A poll that does not wait looks at the terminal at most once a
  // millisecond: a loop that polls at every step of its work (a report's
  // key check at every line) does not pay a system call for each.
  static uint64_t lastQuietPoll = 0;
  if (wait_ms <= 0 && !st.decoder.Pending() && start == lastQuietPoll) {
    RenderIfDue();
    return false;
  }
  if (wait_ms > 0) LiveWaiting(true);
  // Once ending has been asked for, a wait (a delay in an exit procedure)
  // still sleeps its time out instead of returning at once.
  bool endedBefore = !endWakes && termFlag != 0;
  auto endedNow = [&] { return termFlag != 0 && !endedBefore; };
  for (;;) {
    pollfd fds[2] = {{st.inFd, POLLIN, 0}, {sigPipe[0], POLLIN, 0}};
    uint64_t now = NowMs();
    int timeout = 0;
    if (!added && !endedNow() && wait_ms > 0) {
      int64_t left = int64_t(start + uint64_t(wait_ms)) - int64_t(now);
      if (left > 0) timeout = int(left);
      if (st.decoder.Pending()) {
        int64_t esc = int64_t(st.lastByteMs + kEscTimeoutMs) - int64_t(now);
        if (esc < timeout) timeout = esc > 0 ? int(esc) : 0;
      }
    }
    int n = st.inputDead ? ::poll(fds + 1, 1, timeout) : ::poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && (fds[1].revents & POLLIN)) Frame();  // resized, continued or ended
    if (n > 0 && fds[0].revents) {
      if (fds[0].revents & POLLIN) {
        added |= ReadTty();
      } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        st.inputDead = true;
        termFlag = 1;
      }
    }
    added |= EscTimeout(NowMs());
    if (added || endedNow() || !st.queued.empty()) break;
    if (wait_ms <= 0 || NowMs() - start >= uint64_t(wait_ms)) break;
  }
  if (wait_ms > 0) LiveWaiting(false);
  if (wait_ms <= 0) {
    if (!added) lastQuietPoll = start;
    RenderIfDue();
  }
  return added;
}

bool TerminationRequested() { return termFlag != 0; }

void TerminalBell() {
  if (st.active) WriteAll(st.outFd, "\a", 1);
}

}  // namespace platform
