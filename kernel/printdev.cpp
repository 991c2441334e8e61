// The printer-status output device.
//
// PrintDevice is a text output with a 128-character buffer and four device
// operations: open (marks it open), in-out (sends the buffer to the chosen
// destinations), flush (as in-out) and close (nothing; the buffer is written
// out first). Every write ends with a flush, as for a device text file.
//
// Printer status byte (INT 17h): bit 3 I/O error, bit 4 selected, bit 5 out
// of paper.
#include "kernel/printdev.h"

#include <cstring>

#include "kernel/errors.h"
#include "kernel/keys.h"
#include "kernel/settings.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace kernel {

uint16_t PrintDevicePort = 0;
uint8_t PrinterWaitCode = 0;

namespace {

constexpr size_t kBufferSize = 128;
constexpr uint8_t kIoError = 0x08, kSelected = 0x10, kPaperOut = 0x20;

std::string buffer;
bool deviceOpen = false;
int exitToken = 0;
platform::FileHandle alternate = platform::kNoFile;
int pendingIoResult = 0;  // the run time's I/O result: first failure, read once

int TakeIoResult() {
  int r = pendingIoResult;
  pendingIoResult = 0;
  return r;
}

void WriteAlternate(char ch) {
  if (alternate == platform::kNoFile) {
    if (pendingIoResult == 0) pendingIoResult = 103;  // file not open
    return;
  }
  int rc = platform::FileWrite(alternate, &ch, 1);
  if (rc != 0 && pendingIoResult == 0) pendingIoResult = rc;
}

void PrnStatExitProc() {
  exitToken = 0;
  PrintDeviceClose();
  CloseAlternateFile();
  TakeIoResult();
}

}  // namespace

namespace {
uint8_t StatusValue(uint8_t s) {
  bool io = s & kIoError, sel = s & kSelected, paper = s & kPaperOut;
  if (sel && !io && !paper) return kPrinterReady;
  if (io && !paper) return kPrinterIoError;
  if (io && paper) return kPrinterPaperOut;
  return kPrinterNotSelected;
}
}  // namespace

uint8_t PrintDeviceStatus(uint16_t port) { return StatusValue(platform::PrinterStatus(port)); }

uint8_t PrintJobFlushStatus(uint16_t port) { return StatusValue(platform::PrinterFlush(port)); }

void ClosePrinterOutput(uint16_t port, bool drop) { platform::ClosePrintOutput(port, drop); }

bool PrintCommandEnded(uint16_t port, int ms) { return platform::PrintCommandEnded(port, ms); }

void WaitForPrinter() {
  if (PrinterWaitCode == 0) return;
  uint8_t status = PrintDeviceStatus(PrintDevicePort);
  int col = platform::WhereX(), row = platform::WhereY();
  // The top screen row, characters and attributes, from the video segment
  // of the current mode (B000h in mode 7, else B800h: one buffer here).
  platform::Regs r;
  r.set_ah(0x0F);
  platform::VideoBios(r);
  (void)r.al();
  uint8_t saved[160];
  platform::VideoRead(0, saved, sizeof saved);

  platform::GotoXY(1, 1);
  platform::ClrEol();
  switch (status) {
    case kPrinterIoError:
      platform::ConsoleWrite("Printer NOT selected.");
      break;
    case kPrinterPaperOut:
      platform::ConsoleWrite("Paper OUT.");
      break;
    case kPrinterNotSelected:
      platform::ConsoleWrite("Not Selected or Paper Out.");
      break;
    default:
      break;
  }
  platform::ConsoleWrite(" Waiting for printer.  Press <Esc> to abort.");

  int key;
  do {
    key = -1;
    if (KeyWaiting()) key = GetKey();
    if (key == -1) platform::Delay(10);
  } while (PrintDeviceStatus(PrintDevicePort) != kPrinterReady && key != 27);

  platform::VideoWrite(0, saved, sizeof saved);
  if (key == 27) {
    SignalError(160, "Program Aborted by User due to Printer Error.");
  } else {
    Core.ErrorCode = 0;
  }
  platform::GotoXY(col, row);
}

int PrintDeviceInOut() {
  if (buffer.empty()) return 0;
  if (Core.ConsoleEcho) platform::ConsoleWrite(buffer);
  if (Core.PrinterEcho) {
    if (Core.ErrorCode == 160) {
      buffer.clear();
      return 0;
    }
    for (char ch : buffer) {
      PrinterWaitCode = PrintDeviceStatus(PrintDevicePort) == kPrinterReady ? 0 : 160;
      do {
        WaitForPrinter();
        if (Core.ErrorCode == 160) {
          buffer.clear();
          return 0;
        }
        uint8_t s = platform::PrinterWrite(PrintDevicePort, uint8_t(ch));
        bool io = s & kIoError, sel = s & kSelected, paper = s & kPaperOut;
        if (sel && !io && !paper) {
          PrinterWaitCode = 0;
        } else if (io && paper) {
          PrinterWaitCode = 159;
        } else {
          PrinterWaitCode = 160;
        }
      } while (PrinterWaitCode != 0);
    }
  }
  if (Core.AlternateEcho)
    for (char ch : buffer) WriteAlternate(ch);
  Core.ErrorCode = uint16_t(TakeIoResult());
  if (Core.ErrorCode != 0) {
    buffer.clear();
    SignalError(Core.ErrorCode, "Output error, alternate file: " + Core.AlternateFileName);
  }
  buffer.clear();
  return 0;
}

bool PrintDeviceOpen() {
  deviceOpen = true;
  buffer.clear();
  return true;
}

void PrintDeviceWrite(const std::string& text) {
  if (!deviceOpen) {
    SignalError(103, "PrintDevice [PrintDeviceWrite]");
    return;
  }
  for (char ch : text) {
    buffer += ch;
    if (buffer.size() >= kBufferSize) PrintDeviceInOut();
  }
  PrintDeviceFlush();
}

void PrintDeviceWriteLn(const std::string& text) { PrintDeviceWrite(text + "\r\n"); }

void PrintDeviceFlush() {
  if (deviceOpen) PrintDeviceInOut();
}

void PrintDeviceClose() {
  if (!deviceOpen) return;
  PrintDeviceInOut();
  deviceOpen = false;
  if (!Core.PrinterEcho) return;
  // What the job holds goes out before it ends, waiting for the printer as
  // a write does.
  while (Core.ErrorCode != 160 && PrintJobFlushStatus(PrintDevicePort) != kPrinterReady) {
    PrinterWaitCode = 160;
    WaitForPrinter();
  }
  PrinterWaitCode = 0;
  ClosePrinterOutput(PrintDevicePort, Core.ErrorCode == 160);
  EndPrinterJob(PrintDevicePort);
}

std::string EndPrinterJob(uint16_t port, std::string* detail) {
  platform::PrintJobEnd end = platform::EndPrintJob(port);
  if (detail) detail->clear();
  bool failed = end.exitStatus != 0 || end.signal != 0 || end.unread;
  if (!end.spooled || end.running || !failed) return {};
  std::string program = end.command.substr(end.command.find_last_of('/') + 1);
  std::string name = program.substr(0, 12);
  std::string how = end.signal != 0       ? "was ended by signal " + std::to_string(end.signal)
                    : end.exitStatus != 0 ? "ended with status " + std::to_string(end.exitStatus)
                                          : "left part of the job unread";
  if (detail) {
    // "lp: Destination ... is not accepting jobs." says the name twice.
    std::string line = end.errorLine;
    if (line.compare(0, program.size() + 2, program + ": ") == 0) line.erase(0, program.size() + 2);
    *detail = line;
  }
  return "LPT" + std::to_string(port + 1) + ": print command " + name + " " + how;
}

void PrnStatInit() {
  // A second start (tests start the modules again): the alternate file an
  // earlier start left open is closed, and its I/O result dropped.
  CloseAlternateFile();
  TakeIoResult();
  if (exitToken != 0) platform::RemoveExitProc(exitToken);
  exitToken = platform::AddExitProc(PrnStatExitProc);
  PrintDeviceOpen();
}

int OpenAlternateFile() {
  CloseAlternateFile();
  return platform::FileCreate(Core.AlternateFileName, &alternate);
}

void CloseAlternateFile() {
  if (alternate == platform::kNoFile) return;
  int rc = platform::FileClose(alternate);
  if (rc != 0 && pendingIoResult == 0) pendingIoResult = rc;
  alternate = platform::kNoFile;
}

}  // namespace kernel
