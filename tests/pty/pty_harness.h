// A pseudo-terminal harness for end-to-end tests: starts a real program on a
// pty (forkpty) behind a libvterm screen of 80 x 25 with TERM=xterm-256color,
// sends keys as a terminal sends them, and waits, with a time-out, for what
// the program shows. Rows and columns are 1-based.
//
// The child gets LANG=C.UTF-8 with the LC_* variables and FA_HEADLESS removed,
// then the caller's own settings ("NAME=value" sets, "NAME" removes). The
// child is killed when the harness is destroyed.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace pty {

struct Options {
  std::string path;               // program to run
  std::vector<std::string> args;  // arguments after the program name
  std::string cwd;                // working folder ("" keeps ours)
  std::vector<std::string> env;   // "NAME=value" or "NAME" (removed)
  int rows = 25, cols = 80;
};

struct Cell {
  std::string text;      // the glyph as UTF-8 (" " for an empty cell)
  int fg = -1, bg = -1;  // palette index 0-255; -1 the default colour; -2 RGB
  bool bold = false, underline = false, blink = false, reverse = false;
};

class Harness {
 public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Starts the program; false (with Error()) when the pty or fork fails.
  bool Start(const Options& options);
  // Runs body in a forked child on the pty instead of a program (path is
  // ignored); the child ends with body's result. For in-process front-end
  // tests: module state is the child's own.
  bool StartFunction(const Options& options, const std::function<int()>& body);
  const std::string& Error() const { return error_; }
  pid_t Pid() const { return pid_; }

  // Bytes as the terminal would send them (see the key helpers below).
  void Send(const std::string& bytes);

  // Reads what the program wrote for up to ms milliseconds (less when it
  // writes nothing more for quiet_ms, when quiet_ms > 0).
  void Pump(int ms, int quiet_ms = 0);
  // Waits until the text stands at row, col / in any row, or ms pass.
  bool WaitText(int row, int col, const std::string& text, int ms = 5000);
  bool WaitAnyRow(const std::string& text, int ms = 5000);
  // Waits until done() holds (checked after every read), or ms pass.
  bool WaitFor(const std::function<bool()>& done, int ms = 5000);
  // Waits until the program has taken every byte sent and sleeps again in
  // a poll after being woken for them: in a wait for a key, the keys sent
  // have been read and acted on. For keys that show nothing (in a message
  // box that only Esc closes); not for a program that sleeps with keys in
  // hand, as in a timed pause. False when it ends first or ms pass.
  bool WaitKeysTaken(int ms = 5000);
  // Waits for the program to end; its exit status (128 + signal when it was
  // killed), or -1 when it still runs after ms.
  int WaitExit(int ms = 5000);
  bool Running() const { return pid_ > 0 && !exited_; }

  std::string Row(int row) const;  // the row as UTF-8, trailing blanks kept
  std::string ScreenDump() const;  // every row, numbered
  Cell CellAt(int row, int col) const;
  int CursorRow() const;
  int CursorCol() const;
  bool CursorVisible() const { return cursorVisible_; }
  int CursorShape() const { return cursorShape_; }  // 1 block, 2 underline, 3 bar
  int Bells() const { return bells_; }
  uint64_t BytesRead() const { return bytesRead_; }
  const std::string& Output() const { return output_; }  // every byte read
  // Terminal modes of the pty (the slave's, as seen through the master), and
  // those it was started with.
  bool Modes(termios* t) const;
  const termios& StartModes() const { return startModes_; }
  // Changes the terminal's size (the program gets SIGWINCH).
  void Resize(int rows, int cols);
  int MasterFd() const { return master_; }

  // used by the screen callbacks
  void OnBell() { ++bells_; }
  void OnProp(int prop, int value);

 private:
  bool ReadSome(int ms);
  bool Launch(const Options& o, const std::function<int()>* body);
  std::string error_;
  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  int status_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_ = 25, cols_ = 80;
  bool cursorVisible_ = true;
  int cursorShape_ = 1;
  int bells_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t waitsAtSend_ = 0;  // the program's sleeps when keys were last sent
  termios startModes_{};
  std::string output_;
};

// What an xterm sends for keys. mods: 0 none, else xterm's 1 + (1 Shift,
// 2 Alt, 4 Ctrl).
namespace keys {
constexpr int kShift = 2, kAlt = 3, kCtrl = 5;
std::string F(int n, int mods = 0);  // F1..F12
std::string Up(int mods = 0);
std::string Down(int mods = 0);
std::string Right(int mods = 0);
std::string Left(int mods = 0);
std::string Home(int mods = 0);
std::string End(int mods = 0);
std::string PgUp(int mods = 0);
std::string PgDn(int mods = 0);
std::string Ins(int mods = 0);
std::string Del(int mods = 0);
inline const std::string ShiftTab = "\x1b[Z";
inline const std::string Backspace = "\x7f";
inline const std::string Enter = "\r";
inline const std::string Tab = "\t";
inline const std::string Esc = "\x1b";
std::string Alt(char c);

// What tmux sends to the program inside it (TERM=tmux-256color or screen).
namespace tmux {
std::string F(int n);
inline const std::string Home = "\x1b[1~";
inline const std::string End = "\x1b[4~";
inline const std::string PgUp = "\x1b[5~";
inline const std::string PgDn = "\x1b[6~";
inline const std::string ShiftTab = "\x1b[Z";
inline const std::string CtrlLeft = "\x1b[1;5D";
inline const std::string CtrlRight = "\x1b[1;5C";
inline const std::string Backspace = "\x7f";
inline const std::string Enter = "\r";
}  // namespace tmux
}  // namespace keys

}  // namespace pty
