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

// Ends the print job of a BIOS printer (platform/printer.h): its output is
// closed and a spool command waited for.
// The text for the error box when the command ended with a non-zero status
// or by a signal, naming the printer and the status; empty otherwise.
std::string EndPrinterJob(uint16_t port);

// The alternate file: opened (created) under Core.AlternateFileName. Returns
// the DOS result; nothing in the programs calls it.
int OpenAlternateFile();
void CloseAlternateFile();

}  // namespace kernel
