#include "kernel/printdev.h"

namespace kernel {
uint16_t PrintDevicePort = 0;
uint8_t PrinterWaitCode = 0;
void PrnStatInit() {}
uint8_t PrintDeviceStatus(uint16_t) { return kPrinterReady; }
void WaitForPrinter() {}
void PrintDeviceWrite(const std::string&) {}
void PrintDeviceWriteLn(const std::string&) {}
void PrintDeviceFlush() {}
void PrintDeviceClose() {}
bool PrintDeviceOpen() { return true; }
int PrintDeviceInOut() { return 0; }
int OpenAlternateFile() { return 0; }
void CloseAlternateFile() {}
}  // namespace kernel
