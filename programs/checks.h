// The checks the three forms put typed dates, amounts and counts through
// before they are stored, so that what a form accepts is exactly what the
// table holds and every dBASE reader reads back.
//
// Dates: a typed date that kernel::CheckDateText accepted may use any of the
// separators and one-digit parts ("1-5-15", "1.5.2015"); the typed record
// takes a date by position in the full form of the date style, so the text is
// rewritten into that form first. A four-digit year is taken as typed, a
// two-digit one as a year of the current century.
//
// Amounts and counts: each must fit the table's own field (its width, with
// the sign and the decimals counted) and, for an amount, the typed record's
// 6-byte real must hold it to the cent.
#pragma once
#include <cstdint>
#include <string>

namespace programs {

// ---- dates --------------------------------------------------------------------------------------
// True when the text holds nothing but blanks and separators ("-", ".", "/"):
// an empty date, stored as eight blanks.
bool IsEmptyDate(const std::string& text);
// The date text the typed record is given for a typed date: empty for an
// empty date; else the date in the current date style with two-digit month
// and day, the year with two digits while the Century switch is off and the
// year lies in the current century, with four digits otherwise (10
// characters, which the table layer takes as a four-digit year).
// REQUIRES: IsEmptyDate(typed) or kernel::CheckDateText(typed).
std::string StoredDateText(const std::string& typed);
// An accepted date as the form shows it once its field is left: as the
// typed record shows the date it will store (the same text a move to the
// record shows), when the year lies in the current century; a year of
// another century stays as typed until the save stores it.
// REQUIRES: kernel::CheckDateText(typed).
std::string ShownDateText(const std::string& typed);
// The date text the typed record is given for a date field that shows text
// and was loaded from (or copied from) the stored date `stored` (YYYYMMDD,
// blanks or empty for none): while the field shows that date as it was
// loaded, the stored date itself, with its four-digit year, so that a date
// of another century is never read back from its two-digit display; else
// StoredDateText(text).
std::string DateTextToStore(const std::string& text, const std::string& stored);

// ---- amounts and counts -------------------------------------------------------------------------
// From here on a 6-byte real no longer holds every cent: its 40-bit mantissa
// steps by 1/64 from 2^33 on.
constexpr double kCentLimit = 8589934592.0;

// Why the amount cannot be stored in field `field` (1-based) of the current
// work area's table exactly as typed; empty when it can. The reason names
// the field by its label on the form.
std::string AmountRefusal(const std::string& label, double value, int field);
// The same for a whole number (a numeric field without decimals).
std::string CountRefusal(const std::string& label, int64_t value, int field);

}  // namespace programs
