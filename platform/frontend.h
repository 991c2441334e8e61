// Front ends: what shows the video buffer and delivers keys.
//
// The terminal front end (ncursesw for set-up and output, its own input
// decoder) renders the buffer whenever the program waits (key, delay, halt),
// at most every few tens of milliseconds while it polls, and every 50 ms
// while it works (live output, below), sending only changed cells. The headless front end serves
// unit tests: keys are scripted in, cells are read back; a wait for a key when the script has run
// dry throws ScriptDry (carrying a screen dump) instead of hanging.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// ---- terminal ---------------------------------------------------------------
// Settings read from the environment (documented in the README):
//   FA_ROWS   rows of the text screen (25 default; 25..60)
//   FA_MONO   "1": the machine answers as a monochrome adapter in mode 7
//   FA_ASCII  "1": ASCII look-alikes instead of Unicode glyphs
//   LPT1..4   printer destinations (bios.h)
//   FA_COUNTRY DOS country number (dos.h), FA_MEMORY memory budget in bytes
void TerminalStart();
void TerminalStop();  // restores the terminal; safe to call twice
bool TerminalActive();
// Shows changed cells now (called by waits; cheap when nothing changed).
void Render();
// Render() when the last frame is older than a few tens of milliseconds (for
// polls; PumpInput(0) calls it itself).
void RenderIfDue();
// Decodes waiting terminal input into the keyboard ring; when wait_ms > 0,
// blocks up to that long for input (without spinning). Returns true when at
// least one key was added or a stand-in key changed the keyboard flags. A
// request to end wakes the wait when it comes during it, or, with endWakes
// (a wait for a key), whenever it came.
bool PumpInput(int wait_ms, bool endWakes = false);
// Live output: while the program works, what it writes reaches the terminal
// within 50 ms. A timer sets LiveFrameDue every 50 ms while the program is
// not waiting in the front end; the platform's cheap places (video changes,
// file calls, tick reads) call LiveCheck, which costs a load until it is due.
// On from TerminalStart; the benchmark of its cost switches it off and on.
void SetLiveOutput(bool on);
extern std::atomic<bool> LiveFrameDue;
void LiveFrame();  // draws a frame when the screen changed
inline void LiveCheck() {
  if (LiveFrameDue.load(std::memory_order_relaxed)) LiveFrame();
}
// Set by SIGHUP/SIGTERM; the next key poll halts through the exit chain.
bool TerminationRequested();
// Rings the terminal's bell (the speaker's beep).
void TerminalBell();
// At the stop, the shell's prompt is to come where the program's cursor
// stands, with the rows below it cleared, instead of under the last row that
// shows anything (the error screen: its text stays in view).
void KeepCursorAtStop();

// The families of terminals whose keys differ, by TERM: "linux..." the Linux
// console, "rxvt..." rxvt and its kin, anything else as xterm.
enum class TerminalKind { Xterm, Linux, Rxvt };
TerminalKind TerminalKindFor(const std::string& term);

// Terminals send neither Scroll Lock nor a Shift key held on its own. These
// keys toggle the Scroll Lock state in the keyboard flags, and while it is on
// hold or let go the right and left Shift key (BIOS key words):
//   xterm and others  F12 (8600h); Shift-F12 (8800h), Ctrl-F12 (8A00h)
//   rxvt              Shift-F12; Shift-F11 (8700h), Ctrl-F12
//   Linux console     keypad centre (4C00h); F11 and F12, which arrive as
//                     Shift-F1 (5400h) and Shift-F2 (5500h)
struct StandInKeys {
  uint16_t scrollLock, rightShift, leftShift;
};
StandInKeys StandInsFor(TerminalKind kind);

// Decoder of terminal input bytes into BIOS keys (scan << 8 | char). Exposed
// for tests. Feeds bytes; complete keys come out of Take(). A lone Esc is
// delivered by Flush() after the short time-out.
class KeyDecoder {
 public:
  explicit KeyDecoder(TerminalKind kind = TerminalKind::Xterm) : kind_(kind) {}
  void Feed(const std::string& bytes);
  std::vector<uint16_t> Take();
  bool Pending() const;  // an incomplete sequence is held
  void Flush();          // time-out: a held lone Esc becomes the Esc key
  int beeps = 0;         // UTF-8 characters with no CP437 form

 private:
  TerminalKind kind_;
  std::string buf_;
  std::vector<uint16_t> out_;
  void Decode(bool timeout);
};

// ---- headless ---------------------------------------------------------------
struct ScriptDry {
  std::string dump;
};
void HeadlessStart(int rows = 25);
bool HeadlessActive();
// Script keys: BIOS key words (scan << 8 | char).
void HeadlessKeys(const std::vector<uint16_t>& keys);
// Keys before a pause count as typed before the program looked; a poll that
// meets a pause with nothing waiting finds no key (time passes) and the keys
// after it arrive on the next poll or read.
void HeadlessPause();
// Convenience: characters as typed (Enter "\r", Esc "\x1b", Backspace "\b").
void HeadlessType(const std::string& text);
size_t HeadlessKeysLeft();
// Drops every key not yet read: those of the script and those already in the
// keyboard ring, so that a new run (a fuzz input) starts with none.
void HeadlessClearKeys();
// Screen read-back, 1-based.
std::string ScreenText(int row, int col, int len);
std::string ScreenRowText(int row);  // 80 characters
uint8_t ScreenAttr(int row, int col);
std::string ScreenDump();  // every row as text, CP437 bytes as Unicode

// BIOS key words of common keys, for scripts and tests.
namespace keys {
constexpr uint16_t Enter = 0x1C0D, Esc = 0x011B, Backspace = 0x0E08, Tab = 0x0F09;
constexpr uint16_t ShiftTab = 0x0F00;
constexpr uint16_t F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00, F6 = 0x4000,
                   F7 = 0x4100, F8 = 0x4200, F9 = 0x4300, F10 = 0x4400;
constexpr uint16_t Home = 0x4700, Up = 0x4800, PgUp = 0x4900, Left = 0x4B00, Right = 0x4D00,
                   End = 0x4F00, Down = 0x5000, PgDn = 0x5100, Ins = 0x5200, Del = 0x5300;
constexpr uint16_t CtrlLeft = 0x7300, CtrlRight = 0x7400, CtrlEnd = 0x7500, CtrlPgDn = 0x7600,
                   CtrlHome = 0x7700, CtrlPgUp = 0x8400;
constexpr uint16_t AltD = 0x2000, AltE = 0x1200;
constexpr uint16_t Pause = 0xFFFF;  // script marker, see HeadlessPause
// A plain character key (scan code of its key where it matters: 0 otherwise).
uint16_t Char(uint8_t c);
}  // namespace keys

}  // namespace platform
