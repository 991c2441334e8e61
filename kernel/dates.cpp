#include "kernel/dates.h"

namespace kernel {
std::string DateFrom(int16_t, int8_t, int8_t) { return ""; }
std::string TodayText() { return ""; }
std::string TimeNowText() { return ""; }
bool CheckDateText(const std::string&) { return false; }
void NormalizeDateText(std::string&) {}
void StyleDateText(std::string&) {}
std::string DurationText(double, int) { return ""; }
bool IsLeapYear(int) { return false; }
uint16_t CurrentCentury() { return 2000; }
void ZeroFillBlanks(std::string&) {}
void SyncBiosClock() {}
void DateModuleInit() {}
}  // namespace kernel
