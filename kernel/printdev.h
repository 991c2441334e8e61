// The printer-status output device: a text output that copies what is
// written to it to the console, the printer (BIOS printer PrintDevicePort)
// and an alternate text file, as chosen by Core.ConsoleEcho,
// Core.PrinterEcho and Core.AlternateEcho. While the printer is not ready it
// shows the reason on the top screen row and waits for the printer or Esc
// (error 160 "Program Aborted by User due to Printer Error.").
//
// Writes collect in a 128-character buffer; the buffer goes out
// (PrintDeviceInOut) when it is full, on PrintDeviceFlush and on close.
// After an Esc with HaltOnError off, ErrorCode stays 160 and later write-outs
// drop their printer and alternate-file copies until ErrorCode changes.
#pragma once
#include <cstdint>
#include <string>

namespace kernel {

// Status values of PrintDeviceStatus.
enum : uint8_t {
  kPrinterReady = 16,
  kPrinterIoError = 0,       // I/O error without paper out
  kPrinterPaperOut = 32,     // I/O error with paper out
  kPrinterNotSelected = 64,  // any other state
};

extern uint16_t PrintDevicePort;  // BIOS printer number, 0 = LPT1
extern uint8_t PrinterWaitCode;   // 0 ready; 160 or 159 while waiting

// Start-up: chains the device's exit procedure, binds and opens PrintDevice.
void PrnStatInit();
uint8_t PrintDeviceStatus(uint16_t port);
void WaitForPrinter();

// The device as a text file: write, write with line end, flush, close.
void PrintDeviceWrite(const std::string& text);
void PrintDeviceWriteLn(const std::string& text = "");
void PrintDeviceFlush();
void PrintDeviceClose();
bool PrintDeviceOpen();
// Sends the buffered characters to the chosen destinations; returns 0.
int PrintDeviceInOut();

// The end of a print job of a BIOS printer (platform/printer.h), in the
// steps a caller that shows them takes:
//  - PrintJobFlushStatus sends what the job holds as far as the printer takes
//    it now; a status value as PrintDeviceStatus gives, ready only once
//    nothing is held (a caller waits for the printer while it is not);
//  - ClosePrinterOutput closes the job's output (drop: what is held and
//    not yet read is thrown away, for a cancelled job);
//  - PrintCommandEnded waits up to ms for the job's spool command;
//  - EndPrinterJob ends the job: the text for the error box when the
//    command ended with a non-zero status, by a signal or with output left
//    unread, naming the printer and the command; empty otherwise. detail
//    gets the last line of the command's error text (without the command's
//    name in front), empty when it wrote none.
uint8_t PrintJobFlushStatus(uint16_t port);
void ClosePrinterOutput(uint16_t port, bool drop);
bool PrintCommandEnded(uint16_t port, int ms);
std::string EndPrinterJob(uint16_t port, std::string* detail = nullptr);

// The alternate file: opened (created) under Core.AlternateFileName. Returns
// the DOS result; nothing in the programs calls it.
int OpenAlternateFile();
void CloseAlternateFile();

}  // namespace kernel
