// Exit chain, halt and the text console on the video buffer.
#include "platform/runtime.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"

namespace platform {

// ---- halt and exit chain ------------------------------------------------------
namespace {
int exitCode = 0;
int nextToken = 1;
struct Linked {
  int token;
  ExitProc proc;
};
// Built on the first call, so an exit procedure can be added even while other files' static
// objects are still being constructed.
std::vector<Linked>& Chain() {
  static std::vector<Linked> chain;
  return chain;
}
}  // namespace

// Unwinds to RunProgram, or to RunExitChain when an exit procedure calls it. The code is stored
// before the throw, so destructors run by the unwinding already see it in ExitCode.
void Halt(int code) {
  exitCode = code;
  throw HaltSignal{code};
}

int ExitCode() { return exitCode; }
void SetExitCode(int code) { exitCode = code; }

int ExitStatusFor(int code) {
  int low = code & 0xFF;
  // A nonzero code whose low byte is zero would look like success: 256 gives 255, while 258 gives
  // 2 and -1 gives 255.
  if (code != 0 && low == 0) return 255;
  return low;
}

int AddExitProc(ExitProc proc) {
  int t = nextToken++;
  Chain().push_back({t, std::move(proc)});
  return t;
}

// A token that is unknown, or whose procedure has already been taken off the chain, changes
// nothing.
void RemoveExitProc(int token) {
  auto& c = Chain();
  for (auto it = c.begin(); it != c.end(); ++it)
    if (it->token == token) {
      c.erase(it);
      return;
    }
}

int ExitProcCount() { return int(Chain().size()); }

// printer.cpp: what the print jobs hold goes out before every wait.
void SendHeldPrinterOutput();

namespace {
std::function<void()> beforeWait;
bool inBeforeWait = false;
uint64_t waits = 0;
}  // namespace

void SetBeforeWait(std::function<void()> work) { beforeWait = std::move(work); }

uint64_t WaitCount() { return waits; }
void CountWait() { ++waits; }

void BeforeWait() {
  ++waits;
  // Work that itself waits comes back here: that wait is counted, but the work is not started
  // again inside itself.
  if (inBeforeWait) return;
  SendHeldPrinterOutput();
  if (!beforeWait) return;
  inBeforeWait = true;
  // Clears the flag even when the work throws, as Halt does; otherwise the work would never run
  // again.
  struct Reset {
    ~Reset() { inBeforeWait = false; }
  } reset;
  beforeWait();
}

void RunExitChain() {
  auto& c = Chain();
  while (!c.empty()) {
    // The last one added runs first. It is taken off the chain before it runs, so one that halts
    // is not run twice, and one that it adds runs next.
    ExitProc p = std::move(c.back().proc);
    c.pop_back();
    try {
      if (p) p();
    } catch (const HaltSignal& h) {
      // Halt inside an exit procedure replaces the exit code, and the remaining procedures still
      // run.
      exitCode = h.code;
    } catch (const ScriptDry&) {
      throw;
    } catch (...) {
      // An exit procedure that fails ends; the rest of the chain still runs.
    }
  }
}

int RunProgram(int argc, char** argv, const std::function<void()>& body) {
  SetParams(argc, argv);
  exitCode = 0;
  // Any value that is not empty counts, even "0".
  bool headless = !GetEnv("FA_HEADLESS").empty();
  if (headless) {
    HeadlessStart();
  } else {
    TerminalStart();
  }
  std::string fault;
  try {
    body();
  } catch (const HaltSignal& h) {
    exitCode = h.code;
  } catch (const ScriptDry&) {
    exitCode = 255;
  } catch (const std::exception& e) {
    // A run-time fault: stop as the run time does, through the exit chain.
    exitCode = 255;
    // Kept until TerminalStop has run, so that the message is not written while the terminal still
    // shows the program's screen.
    fault = e.what();
  }
  try {
    RunExitChain();
  } catch (...) {
  }
  // Comes after the exit chain, because exit procedures may still print.
  ClosePrinters();
  if (!headless) {
    Render();
    TerminalStop();
  }
  if (!fault.empty()) std::fprintf(stderr, "Runtime error: %s\n", fault.c_str());
  return ExitStatusFor(exitCode);
}

// ---- console ----------------------------------------------------------------
namespace {
int winLeft = 1, winTop = 1, winRight = 80, winBottom = 25;
uint8_t textAttr = 0x07;

int Rows() { return VideoRows(); }

void AbsCursor(int* col, int* row) {
  *col = BiosByte(0x50) + 1;
  *row = BiosByte(0x51) + 1;
}

void SetAbsCursor(int col, int row) {
  Regs r;
  r.set_ah(0x02);
  r.set_bh(0);
  r.set_dl(uint8_t(col - 1));
  r.set_dh(uint8_t(row - 1));
  VideoBios(r);
}

void PutCell(int col, int row, uint8_t ch, uint8_t attr) {
  if (col < 1 || col > 80 || row < 1 || row > Rows()) return;
  // Two bytes a cell, character then attribute, 160 a row: column 80 of row 25 is at 24 * 160 + 79
  // * 2 = 3998.
  int off = (row - 1) * 160 + (col - 1) * 2;
  uint8_t cell[2] = {ch, attr};
  VideoWrite(off, cell, 2);
}

void ScrollUp() {
  for (int r = winTop; r < winBottom; ++r) {
    for (int c = winLeft; c <= winRight; ++c) {
      // r counts from 1, so r * 160 is the start of the row below r. Going from the top down reads
      // each row before it is overwritten.
      int src = r * 160 + (c - 1) * 2;
      PutCell(c, r, VideoPeek(src), VideoPeek(src + 1));
    }
  }
  for (int c = winLeft; c <= winRight; ++c) PutCell(c, winBottom, ' ', textAttr);
}
}  // namespace

void Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > 80 || bottom > Rows() || left > right || top > bottom) return;
  winLeft = left;
  winTop = top;
  winRight = right;
  winBottom = bottom;
  SetAbsCursor(left, top);
}

void WindowBounds(int* left, int* top, int* right, int* bottom) {
  *left = winLeft;
  *top = winTop;
  *right = winRight;
  *bottom = winBottom;
}

uint8_t TextAttr() { return textAttr; }
void SetTextAttr(uint8_t attr) { textAttr = attr; }

void ClrScr() {
  for (int r = winTop; r <= winBottom; ++r)
    for (int c = winLeft; c <= winRight; ++c) PutCell(c, r, ' ', textAttr);
  SetAbsCursor(winLeft, winTop);
}

void ClrEol() {
  int col, row;
  AbsCursor(&col, &row);
  for (int c = col; c <= winRight; ++c) PutCell(c, row, ' ', textAttr);
}

void GotoXY(int col, int row) {
  // Positions are relative to the window: with winLeft 10, column 5 is screen column 14. One
  // outside the window leaves the cursor where it is.
  int c = winLeft + col - 1, r = winTop + row - 1;
  if (col < 1 || row < 1 || c > winRight || r > winBottom) return;
  SetAbsCursor(c, r);
}

int WhereX() {
  int col, row;
  AbsCursor(&col, &row);
  return col - winLeft + 1;
}

int WhereY() {
  int col, row;
  AbsCursor(&col, &row);
  return row - winTop + 1;
}

void ConsoleWrite(const std::string& text) {
  int col, row;
  AbsCursor(&col, &row);
  if (col < winLeft || col > winRight) col = winLeft;
  if (row < winTop || row > winBottom) row = winTop;
  // Keeps the column; only character 13 returns to the left edge, which is why ConsoleWriteLn
  // sends both.
  auto lineFeed = [&]() {
    if (row < winBottom) {
      ++row;
    } else {
      ScrollUp();
    }
  };
  for (unsigned char ch : text) {
    switch (ch) {
      case 13:
        col = winLeft;
        break;
      case 10:
        lineFeed();
        break;
      case 8:
        if (col > winLeft) --col;
        break;
      case 7:
        Beep();
        break;
      default:
        PutCell(col, row, ch, textAttr);
        // Wraps as soon as the last column is filled, so a character in the window's bottom right
        // cell scrolls it at once.
        if (++col > winRight) {
          col = winLeft;
          lineFeed();
        }
    }
  }
  SetAbsCursor(col, row);
}

void ConsoleWriteLn(const std::string& text) { ConsoleWrite(text + "\r\n"); }

std::string ConsoleReadLn() {
  std::string line;
  for (;;) {
    uint16_t k = KbdRead();
    uint8_t ch = k & 0xFF;
    if (ch == 13) break;
    if (ch == 8) {
      if (!line.empty()) {
        line.pop_back();
        // Character 8 only moves the cursor, so the blank erases the character and the second 8
        // steps back over it.
        ConsoleWrite("\b \b");
      }
      continue;
    }
    if (ch == 0 || ch < 32) continue;
    line += char(ch);
    ConsoleWrite(std::string(1, char(ch)));
  }
  ConsoleWrite("\r\n");
  return line;
}

}  // namespace platform
