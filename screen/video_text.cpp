// National case of code page 437, the text and number conversions, the
// country letters and separators, FileExists and PrinterReady.
//
// Texts are CP437 bytes of at most 255 characters (Pascal strings); results
// are cut to 255.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "screen/video.h"

namespace screen {

// These three start as the letters of country 0. SetCountry replaces them together, so that the
// accepted input letters stay in step with the true and false sets.
std::string TrueLetters = "TY";
std::string FalseLetters = " FN";
std::string LogicalInputLetters = "FNTYfnty";

namespace {

constexpr size_t kMaxText = 255;

// The eight national letters: lower case, upper case.
constexpr uint8_t kNational[8][2] = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0xA4, 0xA5},
                                     {0x82, 0x90}, {0x86, 0x8F}, {0x87, 0x80}, {0x91, 0x92}};

// The byte is compared unsigned: where char is signed, the national letters from 80h up would be
// negative and never match the table. Bytes without an upper case come back unchanged.
char UpCase437(char ch) {
  uint8_t c = uint8_t(ch);
  if (c >= 'a' && c <= 'z') return char(c - 32);
  for (const auto& p : kNational)
    if (c == p[0]) return char(p[1]);
  return ch;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "-"? digits: a whole decimal number, as the run time's Val accepts it.
bool ParseWhole(const std::string& s, int64_t* out) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && s[i] == '-') {
    neg = true;
    ++i;
  }
  // An empty text or a lone "-" has no digits and is refused.
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
    // The limit is one above the largest positive value so that -2147483648 can pass; the sign is
    // applied later. Testing after each digit also keeps v from overflowing on long texts.
    if (v > 0x80000000LL) return false;  // not a 32-bit number
  }
  v = neg ? -v : v;
  // Refuses +2147483648, which the loop let through for the sake of the negative limit.
  if (v > 0x7FFFFFFFLL) return false;
  *out = v;
  return true;
}

// "-"? digits ("." digits)?
bool ParseReal(const std::string& s, double* out) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  size_t digits = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  // Digits are required before the point, and below also after it, so ".5" and "12." fail here.
  // StrToReal adds the leading zero or drops the last point beforehand.
  if (i == digits) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t frac = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == frac) return false;
  }
  if (i != s.size()) return false;
  *out = std::strtod(s.c_str(), nullptr);
  return true;
}

void EraseAll(std::string& s, char c) { std::erase(s, c); }

}  // namespace

// ---- national case ---------------------------------------------------------

char UpCaseIntl(char c) { return UpCase437(c); }
char UpCaseNational(char c) { return UpCase437(c); }

char LowCaseNational(char ch) {
  uint8_t c = uint8_t(ch);
  if (c >= 'A' && c <= 'Z') return char(c + 32);
  for (const auto& p : kNational)
    if (c == p[1]) return char(p[0]);
  return ch;
}

void UpperNational(std::string& text) {
  for (char& c : text) c = UpCaseNational(c);
  // Done in a second string because each ß grows to two letters. A text of 255 characters with one
  // ß becomes 256 and loses its last character.
  if (kernel::Core.CountryCode == 5) {
    std::string out;
    for (char c : text) {
      if (uint8_t(c) == 0xE1)
        out += "SS";
      else
        out += c;
    }
    if (out.size() > kMaxText) out.resize(kMaxText);
    text = out;
  }
}

std::string UpperStr(const std::string& text) {
  std::string s = text;
  UpperNational(s);
  return s;
}

void LowerNational(std::string& text) {
  // Works byte by byte, so an "SS" that came from ß becomes "ss" and not ß again.
  for (char& c : text) c = LowCaseNational(c);
}

// ---- texts -----------------------------------------------------------------

uint8_t CharCount(char c, const std::string& text) {
  int n = 0;
  for (char t : text)
    if (t == c) ++n;
  // Stops at 255, where a plain conversion to a byte would wrap 256 round to 0.
  return uint8_t(n > 255 ? 255 : n);
}

uint8_t CharPosN(int n, char c, const std::string& text) {
  if (n < 1) return 0;
  int seen = 0;
  // The bound keeps i + 1 within a byte. The count rises only on a match, as the second test is
  // skipped otherwise.
  for (size_t i = 0; i < text.size() && i < kMaxText; ++i)
    if (text[i] == c && ++seen == n) return uint8_t(i + 1);
  return 0;
}

std::string StringOfChar(char c, int n) {
  if (n <= 0) return std::string();
  if (n > int(kMaxText)) n = int(kMaxText);
  return std::string(size_t(n), c);
}

std::string Spaces(int n) { return StringOfChar(' ', n); }

std::string LTrim(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : text.substr(i);
}

std::string RTrim(const std::string& text) {
  size_t i = text.find_last_not_of(' ');
  return i == std::string::npos ? std::string() : text.substr(0, i + 1);
}

// ---- numbers ---------------------------------------------------------------

int16_t StrToInt(const std::string& text) {
  if (text.empty()) return 0;
  std::string s = LTrim(text);
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  // Trimmed again because blanks may follow the plus: "+ 5" gives 5.
  s = LTrim(s);
  // The separator to drop is derived from DecimalChar, not read from ThousandsChar. The decimal
  // character itself stays and ends the number below, so with '.' the text "12.9" gives 12.
  EraseAll(s, kernel::Core.DecimalChar == '.' ? ',' : '.');
  size_t dollar = s.find('$');
  if (dollar != std::string::npos) s.erase(dollar, 1);
  size_t blank = s.find(' ');
  if (blank != std::string::npos) s.resize(blank);
  // Minus signs are kept anywhere in the run, so a misplaced one reaches ParseWhole and makes the
  // result 0 instead of cutting the number short.
  size_t i = 0;
  while (i < s.size() && (IsDigit(s[i]) || s[i] == '-')) ++i;
  s.resize(i);
  if (s.empty()) return 0;
  int64_t v = 0;
  if (!ParseWhole(s, &v)) return 0;
  if (v > 32767) v = 32767;
  if (v < -32768) v = -32768;
  return int16_t(v);
}

double StrToReal(const std::string& text) {
  if (text.empty()) return 0;
  const char dec = kernel::Core.DecimalChar;
  std::string s = text;
  EraseAll(s, '$');
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '+')) ++i;
  s.erase(0, i);
  // Blanks and further signs after the minus are skipped and one minus is put back, so "- 7"
  // becomes "-7". The zero must go in before the sign does: with '.', "-.5" turns into ".5", "0.5"
  // and then "-0.5".
  if (!s.empty() && s[0] == '-') {
    i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '+' || s[i] == '-')) ++i;
    s.erase(0, i);
    if (s.empty()) return 0;
    if (s[0] == dec) s = "0" + s;
    s = "-" + s;
  }
  if (dec == '.') {
    EraseAll(s, ',');
  } else {
    // Points must go before the decimal character becomes one, or the decimal point would be
    // erased too: "1.234,56" becomes "1234,56" and then "1234.56".
    EraseAll(s, '.');
    size_t p = s.find(dec);
    if (p != std::string::npos) s[p] = '.';
  }
  if (s.empty()) return 0;
  if (s[0] == '.') s = "0" + s;
  size_t blank = s.find(' ');
  if (blank != std::string::npos) s.resize(blank);
  if (s.empty()) return 0;
  // A minus counts only in first place and ends the number elsewhere. Points are all kept, leaving
  // ParseReal to refuse a text with two.
  i = 0;
  while (i < s.size() && (IsDigit(s[i]) || s[i] == '.' || (s[i] == '-' && i == 0))) ++i;
  s.resize(i);
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s.empty()) return 0;
  double v = 0;
  if (!ParseReal(s, &v)) return 0;
  return v;
}

int32_t StrToLong(const std::string& text) {
  double v = StrToReal(text);
  // Both limits are tested before the cast, since converting a double that does not fit an int32_t
  // is undefined. What remains is cut towards zero: -12.9 gives -12.
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return int32_t(-2147483647 - 1);
  return int32_t(std::trunc(v));
}

std::string RealToStr(double value, int width, int decimals) {
  std::string s = RealToPointStr(value, width, decimals);
  if (kernel::Core.DecimalChar != '.' && decimals > 0) {
    size_t p = s.find('.');
    if (p != std::string::npos) s[p] = kernel::Core.DecimalChar;
  }
  return s;
}

std::string RealToPointStr(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  if (width < 0) width = 0;
  if (width > 255) width = 255;
  // Halves round away from zero, as the run time's Str does.
  double scale = std::pow(10.0, decimals);
  double rounded = std::round(value * scale) / scale;
  if (std::isfinite(rounded)) value = rounded;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
  std::string s = buf;
  if (s.size() > kMaxText) s.resize(kMaxText);
  return s;
}

std::string LongToStr(int32_t value, int width) {
  if (width < 0) width = 0;
  if (width > 255) width = 255;
  // The digits from the right (a report prints two numbers a line).
  char digits[12];
  int n = 0;
  int64_t v = value;
  bool negative = v < 0;
  if (negative) v = -v;
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) digits[n++] = '-';
  std::string out(size_t(std::max(width - n, 0)), ' ');
  while (n > 0) out += digits[--n];
  return out;
}

// ---- country ---------------------------------------------------------------

void SetDateFormat(int code) {
  kernel::Core.DateStyle = uint8_t(code >= 0 && code <= 6 ? code : 0);
}

void SetCountry(int code) {
  if (code < 0 || code > 6) code = 0;
  kernel::Core.CountryCode = uint8_t(code);
  // Comes before the early return below, so code 1 still sets the country code and the date style
  // although it leaves letters and separators alone.
  SetDateFormat(code);
  struct Row {
    char no, yes;
    const char *t, *f, *input;
    char dec, thou;
  };
  static const Row rows[7] = {
      {'N', 'Y', "TY", " FN", "FNTYfnty", '.', ','},
      {0, 0, nullptr, nullptr, nullptr, 0, 0},  // code 1 changes none of them
      {'N', 'Y', "TY", " FN", "FNTYfnty", '.', ','},
      {'N', 'S', "SV", " IN", "INSVinsv", ',', '.'},
      {'N', 'O', "OV", " IN", "INOVinov", ',', '.'},
      {'N', 'J', "JR", " FN", "FJNRfjnr", ',', '.'},
      {'N', 'S', "SV", " FN", "FNSVfnsv", ',', '.'},
  };
  const Row& r = rows[code];
  if (!r.t) return;
  // Index 0 holds the "no" letter and index 1 the "yes" letter.
  kernel::Core.LogicalLetters = {r.no, r.yes};
  TrueLetters = r.t;
  FalseLetters = r.f;
  LogicalInputLetters = r.input;
  kernel::Core.DecimalChar = r.dec;
  kernel::Core.ThousandsChar = r.thou;
}

// ---- files and printers ----------------------------------------------------

bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  platform::SearchRec rec;
  // The mask takes in read-only, hidden, system and archive files. An entry whose attribute has
  // the label bit 08h or the folder bit 10h still gives false.
  if (platform::FindFirst(name, 0x27, &rec) != 0) return false;
  return (rec.attr & 0x18) == 0;
}

bool PrinterReady(int printer) {
  if (printer < 1 || printer > 4) printer = 1;
  uint8_t status = platform::PrinterStatus(printer - 1);
  // Ready means selected (10h) and not out of paper (20h): 90h passes, 30h does not.
  return (status & 0x10) && !(status & 0x20);
}

}  // namespace screen
