// Typed-record members and the number texts of table fields.
//
// 6-byte real, 48 bits:
//   byte 0      exponent + 129 (0: the value 0)
//   bytes 1..5  39 mantissa bits (least significant byte first), then the
//               sign in bit 7 of byte 5
// Numbers are read and written without the C library's locale: field texts
// always use "." as their decimal point.
#include "db/record.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace db {

namespace {

// The first character of [p, e) that is not a blank (e when there is
// none). Words of 8 blanks are passed at a time; in a word that differs
// from them, the first byte that is not a blank is its lowest one that
// differs (the bytes in memory order).
const char* SkipBlanks(const char* p, const char* e) {
  constexpr uint64_t kBlanks = 0x2020202020202020;
  while (e - p >= 8) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    x ^= kBlanks;
    if (x == 0) {
      p += 8;
    } else {
      if constexpr (std::endian::native == std::endian::little) p += std::countr_zero(x) / 8;
      break;
    }
  }
  while (p < e && *p == ' ') ++p;
  return p;
}

std::string_view Trimmed(std::string_view t) {
  const char* b = SkipBlanks(t.data(), t.data() + t.size());
  const char* e = t.data() + t.size();
  while (e > b && e[-1] == ' ') --e;
  return std::string_view(b, size_t(e - b));
}

// The common shape of a number text without its blanks, read without the
// general reader: an optional "-", 1 to 15 digits with an optional "."
// followed by at least one of them. The value, the digits as a whole number
// divided by the power of ten of the decimals, is the double nearest the
// decimal (both numbers are exact and the division rounds once), which is
// what the general reader gives. False for any other text.
bool QuickNumber(std::string_view t, bool allowFraction, int64_t* whole, int* decimals,
                 bool* negative) {
  const char* p = t.data();
  const char* e = p + t.size();
  *negative = p < e && *p == '-';
  if (*negative) ++p;
  // The digits as a whole number; past 15 of them the value is not used.
  uint64_t v = 0;
  const char* first = p;
  for (unsigned c; p < e && (c = unsigned(*p - '0')) <= 9; ++p) v = v * 10 + c;
  const ptrdiff_t intDigits = p - first;
  ptrdiff_t dec = 0;
  if (p < e && *p == '.' && allowFraction && intDigits > 0) {
    const char* point = ++p;
    for (unsigned c; p < e && (c = unsigned(*p - '0')) <= 9; ++p) v = v * 10 + c;
    dec = p - point;
    if (dec == 0) return false;
  }
  if (intDigits == 0 || p != e || intDigits + dec > 15) return false;
  *whole = int64_t(v);
  *decimals = int(dec);
  return true;
}

constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Checks the shape [sign] digits [. digits] [e [sign] digits] with at least
// one mantissa digit; gives the text without a leading "+".
bool NumberShape(std::string_view t, bool allowFraction, std::string_view* out) {
  size_t i = 0;
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (i < t.size() && t[i] == '-') ++i;
  auto digit = [&](size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
  int digits = 0;
  while (digit(i)) ++i, ++digits;
  if (allowFraction) {
    if (i < t.size() && t[i] == '.') {
      ++i;
      while (digit(i)) ++i, ++digits;
    }
    if (digits > 0 && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
      int ed = 0;
      while (digit(i)) ++i, ++ed;
      if (ed == 0) return false;
    }
  }
  if (digits == 0 || i != t.size()) return false;
  *out = t;
  return true;
}

}  // namespace

void PutString(uint8_t* rec, size_t off, std::string_view s, uint8_t maxLen) {
  size_t n = s.size() < maxLen ? s.size() : maxLen;
  rec[off] = uint8_t(n);
  std::memcpy(rec + off + 1, s.data(), n);
  std::memset(rec + off + 1 + n, 0, maxLen - n);
}

std::string GetString(const uint8_t* rec, size_t off, uint8_t maxLen) {
  size_t n = rec[off] < maxLen ? rec[off] : maxLen;
  return std::string(reinterpret_cast<const char*>(rec + off + 1), n);
}

void PutBool(uint8_t* rec, size_t off, bool v) { rec[off] = v ? 1 : 0; }

bool GetBool(const uint8_t* rec, size_t off) { return rec[off] != 0; }

bool ParseReal(std::string_view text, double* v) {
  const std::string_view t = Trimmed(text);
  if (t.empty()) return false;
  int64_t whole;
  int dec;
  bool negative;
  if (QuickNumber(t, true, &whole, &dec, &negative)) {
    const double d = double(whole) / kPowersOfTen[dec];
    *v = negative ? -d : d;
    return true;
  }
  std::string_view s;
  if (!NumberShape(t, true, &s)) return false;
  double d = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), d);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  *v = d;
  return true;
}

bool ParseInt32(std::string_view text, int32_t* v) {
  const std::string_view t = Trimmed(text);
  if (t.empty()) return false;
  int64_t whole;
  int dec;
  bool negative;
  if (QuickNumber(t, false, &whole, &dec, &negative) && whole <= INT32_MAX) {
    *v = int32_t(negative ? -whole : whole);
    return true;
  }
  std::string_view s;
  if (!NumberShape(t, false, &s)) return false;
  int64_t n = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), n);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  if (n < INT32_MIN || n > INT32_MAX) return false;
  *v = int32_t(n);
  return true;
}

namespace {

// The two digits of each number 0..99.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[size_t(2 * i)] = char('0' + i / 10);
    t[size_t(2 * i + 1)] = char('0' + i % 10);
  }
  return t;
}();

// The decimal digits of m, ending at end (at least one); their count.
int PutDigits(uint64_t m, char* end) {
  char* p = end;
  while (m >= 100) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[size_t(m % 100) * 2], 2);
    m /= 100;
  }
  if (m >= 10) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[size_t(m) * 2], 2);
  } else {
    *--p = char('0' + m);
  }
  return int(end - p);
}

// The powers of ten as whole numbers, 10^0 to 10^15.
constexpr std::array<uint64_t, 16> kWholePowersOfTen = [] {
  std::array<uint64_t, 16> t{};
  uint64_t p = 1;
  for (uint64_t& x : t) {
    x = p;
    p *= 10;
  }
  return t;
}();

// Exactly n decimal digits of m (m < 10^n, zeros before it), ending at end.
void PutDigitsFixed(uint64_t m, char* end, int n) {
  char* p = end;
  for (; n >= 2; n -= 2) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[size_t(m % 100) * 2], 2);
    m /= 100;
  }
  if (n == 1) *--p = char('0' + m);
}

// FormatRealAndRead for the common case, without the digit search: when |v| *
// 10^d (below 10^15) lies clearly away from a rounding tie, the digits the
// full way finds (|v| to at least twelve significant digits, so nearer to
// |v| than 10^-11 of it) round to the same whole number of 10^-d as |v|
// itself. False when the value is too near a tie or too large: the full way
// decides. The text is put together from its end in a line of blanks, and
// its last w characters are the field's.
[[gnu::always_inline]] inline bool QuickFormatReal(double v, int w, int d, char* out,
                                                   uint8_t back[6]) {
  constexpr int kLine = 48;
  if (d > 15 || w < 1 || w > 40) return false;
  const double a = std::fabs(v);
  const double scaled = a * kPowersOfTen[d];
  if (!(scaled < 1e15)) return false;
  const double whole = double(int64_t(scaled));  // floor: scaled is not negative
  const double margin = scaled * 2e-11 + 1e-9;
  if (std::fabs(scaled - whole - 0.5) <= margin) return false;
  const uint64_t m = uint64_t(whole) + (scaled - whole > 0.5 ? 1 : 0);
  const bool minus = v < 0 && m != 0;
  char line[kLine];
  std::memset(line, ' ', sizeof line);
  char* p = line + kLine;
  uint64_t units = m;
  if (d == 2) {  // the common case of amounts of money: one pair
    units = m / 100;
    p -= 2;
    std::memcpy(p, &kDigitPairs[size_t(m - units * 100) * 2], 2);
    *--p = '.';
  } else if (d > 0) {
    units = m / kWholePowersOfTen[size_t(d)];
    PutDigitsFixed(m - units * kWholePowersOfTen[size_t(d)], p, d);
    p -= d;
    *--p = '.';
  }
  p -= PutDigits(units, p);
  if (minus) *--p = '-';
  if (line + kLine - p > w) {
    std::memset(out, '*', size_t(w));
    if (back) DoubleToReal48(0, back);  // stars read as 0
    return true;
  }
  CopyShort(out, line + kLine - w, size_t(w));
  // The text reads as the double nearest m / 10^d (both exact, the
  // division rounds once), as ParseReal reads it.
  if (back) {
    const double read = double(m) / kPowersOfTen[d];
    DoubleToReal48(minus ? -read : read, back);
  }
  return true;
}

// FormatReal the full way: the shortest decimal digits that give v's
// 6-byte real back, rounded half up to d decimals.
std::string FullFormatReal(double v, int w, int d) {
  std::string stars(size_t(w > 0 ? w : 0), '*');
  if (std::isnan(v) || std::isinf(v)) return stars;
  bool negative = v < 0;
  double a = std::fabs(v);
  // Decimal digits that give the same 6-byte real back.
  uint8_t want[6], got[6];
  DoubleToReal48(a, want);
  char buf[64];
  std::string digits;
  int exp10 = 0;
  if (a != 0) {
    // Twelve digits (what a 6-byte real carries) nearly always give the
    // value back; more only when they do not.
    for (int p = 12; p <= 17; ++p) {
      auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, p - 1);
      std::string sci(buf, r.ptr);
      double back = 0;
      std::from_chars(sci.data(), sci.data() + sci.size(), back);
      DoubleToReal48(back, got);
      if (std::memcmp(want, got, 6) == 0 || p == 17) {
        size_t epos = sci.find('e');
        for (size_t i = 0; i < epos; ++i)
          if (sci[i] != '.') digits += sci[i];
        exp10 = std::atoi(sci.c_str() + epos + 1);
        break;
      }
    }
  } else {
    digits = "0";
  }
  // digits d0 d1 d2 ... stand for d0.d1d2... * 10^exp10. Place them on a
  // fixed grid: integer part and d fraction digits, rounding half up.
  int intLen = exp10 + 1;  // digits before the point (may be <= 0)
  std::string fixed;       // all digits, the point after intDigits
  int intDigits = intLen > 0 ? intLen : 0;
  int total = intDigits + d;
  for (int i = 0; i < total; ++i) {
    int idx = i - intDigits + intLen;  // index into digits
    fixed += (idx >= 0 && idx < int(digits.size())) ? digits[idx] : '0';
  }
  int nextIdx = total - intDigits + intLen;
  bool roundUp = nextIdx >= 0 && nextIdx < int(digits.size()) && digits[nextIdx] >= '5';
  if (roundUp) {
    int i = int(fixed.size()) - 1;
    while (i >= 0 && fixed[i] == '9') fixed[i--] = '0';
    if (i >= 0) {
      ++fixed[i];
    } else {
      fixed.insert(fixed.begin(), '1');
      ++intDigits;
    }
  }
  std::string ip = fixed.substr(0, intDigits);
  std::string fp = fixed.substr(intDigits);
  size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
  bool zero = fixed.find_first_not_of('0') == std::string::npos;
  std::string text = (negative && !zero ? "-" : "") + ip + (d > 0 ? "." + fp : "");
  if (int(text.size()) > w) return stars;
  return std::string(size_t(w) - text.size(), ' ') + text;
}

}  // namespace

bool FormatRealAndRead(char* out, double v, int w, int d, uint8_t back[6]) {
  if (d < 0) d = 0;
  if (std::isfinite(v) && QuickFormatReal(v, w, d, out, back)) return true;
  const std::string text = FullFormatReal(v, w, d);
  std::memcpy(out, text.data(), text.size());
  return false;
}

std::string FormatRealGeneral(double v, int w, int d) {
  return FullFormatReal(v, w, d < 0 ? 0 : d);
}

std::string FormatReal(double v, int w, int d) {
  std::string text(size_t(w > 0 ? w : 0), ' ');
  FormatRealAndRead(text.data(), v, w, d, nullptr);
  return text;
}

bool FormatIntTo(char* out, int64_t v, int w) {
  if (w <= 0) return false;
  // The digits from the end, then the sign.
  char text[24];
  int pos = int(sizeof text) - PutDigits(v < 0 ? 0 - uint64_t(v) : uint64_t(v), text + sizeof text);
  if (v < 0) text[--pos] = '-';
  const int len = int(sizeof text) - pos;
  if (len > w) {
    std::memset(out, '*', size_t(w));
    return false;
  }
  std::memset(out, ' ', size_t(w - len));
  std::memcpy(out + (w - len), text + pos, size_t(len));
  return true;
}

std::string FormatInt(int64_t v, int w, bool allowOverflow) {
  std::string text = std::to_string(v);
  if (int(text.size()) > w) return allowOverflow ? text : std::string(size_t(w > 0 ? w : 0), '*');
  return std::string(size_t(w) - text.size(), ' ') + text;
}

}  // namespace db
