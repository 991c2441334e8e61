// Dates and times of day as text, in the date style of Core.DateStyle and
// Core.Century, and the BIOS tick clock.
//
// Internally dates use the neutral form MM/DD/YY (MM/DD/YYYY for four-digit
// years). A two-digit year means a year of CurrentCentury(). Date texts are at
// most 10 characters, time texts exactly 8 (HH:MM:SS). No state is kept
// between calls.
#pragma once
#include <cstdint>
#include <string>

namespace kernel {

// Date text of year, month, day in the current style; returned even for an
// impossible date. Sets Core.ErrorCode: 0 for a valid date, else 220 with
// "[DateFrom(y,mm,dd)]" (halting while HaltOnError is on).
std::string DateFrom(int16_t year, int8_t month, int8_t day);
std::string TodayText();
std::string TimeNowText();  // from the BIOS tick count
// True when the typed text (current style, any of "-", ".", "/" as
// separator) names a real calendar date; every digit position must be a digit.
bool CheckDateText(const std::string& text);
void NormalizeDateText(std::string& text);  // typed style -> neutral form
void StyleDateText(std::string& text);      // neutral form -> current style
// Quantity in unit 0 hours, 1 minutes, 2 seconds, 3 BIOS ticks as HH:MM:SS;
// "  :  :  " for a negative quantity.
std::string DurationText(double quantity, int unit);
bool IsLeapYear(int year);
uint16_t CurrentCentury();  // 2000 for 2000..2099
void ZeroFillBlanks(std::string& text);
// Sets the BIOS tick count from the DOS time of day.
void SyncBiosClock();
void DateModuleInit();  // runs SyncBiosClock once

}  // namespace kernel
