// The language run time as the programs use it: the chain of exit
// procedures, halting with an exit code, and the text console (window, text
// attribute, cursor, writes) on the video buffer.
//
// Halting: Halt(code) throws HaltSignal. It is never swallowed: module error
// boundaries that catch exceptions must catch their own types only (or rethrow
// HaltSignal). RunProgram() catches it, runs the exit chain newest first (each
// procedure unlinked before it runs; a Halt inside one ends that procedure and
// the rest still run), restores the terminal and returns the status: the low
// 8 bits of ExitCode(), 255 where a non-zero code has 0 there.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct HaltSignal {
  int code;
};
[[noreturn]] void Halt(int code);
// The exit status being ended with; an exit procedure may change it.
int ExitCode();
void SetExitCode(int code);
// The status the process ends with for a code: low 8 bits, 255 for a
// non-zero code whose low 8 bits are 0.
int ExitStatusFor(int code);

using ExitProc = std::function<void()>;
// Links a procedure at the head of the chain; returns a token for RemoveExitProc.
int AddExitProc(ExitProc proc);
void RemoveExitProc(int token);
// Procedures linked in the chain now (tests check that a module linked once).
int ExitProcCount();
// Runs (and unlinks) every procedure, newest first. Used by RunProgram and tests.
void RunExitChain();

// Work to be done whenever the program is about to wait (for a key, for
// time): the index layer writes out the changes it holds back, so that what
// was done is in the files before the program waits for its user (and the
// print jobs send what they hold, platform/printer.h). Run at
// the start of every wait of the keyboard and Delay, never inside itself;
// one piece of work at a time (setting it replaces the last).
void SetBeforeWait(std::function<void()> work);
void BeforeWait();
// Waits begun so far: every BeforeWait counts one, and so does every key
// read (a key typed ahead was typed while the program worked). A caller
// that keeps the count can tell whether the program has waited since.
uint64_t WaitCount();
void CountWait();

// Runs body with the process's arguments on the terminal front end (or the
// headless one when FA_HEADLESS is set in the environment, as tests do),
// catches a halt, runs the exit chain, restores the terminal, returns the status.
int RunProgram(int argc, char** argv, const std::function<void()>& body);

// ---- console (text window on the video buffer) ------------------------------
// Coordinates 1-based, absolute on the screen for Window; GotoXY/WhereX/WhereY
// relative to the window, as the run time's console unit.
void Window(int left, int top, int right, int bottom);
void WindowBounds(int* left, int* top, int* right, int* bottom);
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);
void ClrScr();
void ClrEol();
void GotoXY(int col, int row);
int WhereX();
int WhereY();
// Writes text at the cursor in TextAttr: CR to column 1, LF down a row
// (scrolling the window at its bottom), BS one column back, BEL beeps; other
// characters are written as CP437 glyphs; wraps after the window's right edge.
void ConsoleWrite(const std::string& text);
void ConsoleWriteLn(const std::string& text = "");
// Console input as the run time's ReadLn on the console (echoes; Enter ends).
std::string ConsoleReadLn();

}  // namespace platform
