// Typed records: the program's own image of one table row, packed without
// gaps, exchanged with USE, Append and Replace.
//
// Layout (byte 0 first):
//   Deleted        1 byte, 0 or 1
//   then one member per field, in the table's field order:
//   C, length L    L + 1 bytes: length byte, then up to L characters
//   D, length L    L + 3 bytes: length byte, then the date as display text in
//                  the current date style (8 characters, 10 with Century on)
//   N/F, dec > 0   6 bytes: 6-byte real
//   N/F, dec = 0   4 bytes: 32-bit signed integer, little-endian
//   M              4 bytes: 32-bit signed memo block number, little-endian
//   L              1 byte: Boolean, 0 or 1
//
// 6-byte real: byte 0 is the exponent biased by 129 (0: the value 0); bytes
// 1..5 are the mantissa, least significant byte first, with an implicit
// leading 1 bit; the top bit of byte 5 is the sign. Value:
// (-1)^sign * 1.mantissa * 2^(exponent - 129). Every 6-byte real is exactly a
// double; a double is rounded to the nearest 6-byte real (ties to even).
//
// The helpers below read and write one member at a byte offset of a typed
// record buffer. A program declares its record as a byte array of the
// table's TypedRecordSize and names the offsets of its members, e.g.
//
//   struct MasterRec { std::array<uint8_t, 46> bytes{}; };
//   constexpr uint16_t kAcctNo = 1;  // C 6 -> 7 bytes
//   std::string acct = db::GetString(rec.bytes.data(), kAcctNo, 6);
//
// Callers rely on: no helper reads or writes outside [off, off + member size).
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace db {

// Member sizes of the typed record, per field type.
constexpr uint16_t StringMemberSize(uint8_t length) { return uint16_t(length) + 1; }
constexpr uint16_t DateMemberSize(uint8_t length) { return uint16_t(length) + 3; }
constexpr uint16_t kRealMemberSize = 6;
constexpr uint16_t kIntMemberSize = 4;
constexpr uint16_t kBoolMemberSize = 1;

// Largest magnitude a 6-byte real holds (2^127 * (2 - 2^-39)).
constexpr double kReal48Max = 1.7014118346015974e38;

// ---- 6-byte reals --------------------------------------------------------
// Rounds v to the nearest 6-byte real. False (out set to 0) when |v| is too
// large for the format or v is not a number; values too small become 0.
inline bool DoubleToReal48(double v, uint8_t out[6]);
inline double Real48ToDouble(const uint8_t in[6]);

// ---- members at a byte offset of a typed record --------------------------
// Pascal string of at most maxLen characters (length byte at off). Put cuts
// s to maxLen and zero-fills the unused characters; Get bounds the stored
// length byte by maxLen.
void PutString(uint8_t* rec, size_t off, std::string_view s, uint8_t maxLen);
std::string GetString(const uint8_t* rec, size_t off, uint8_t maxLen);
// 6-byte real; Put stores 0 and returns false when v is out of range.
inline bool PutReal(uint8_t* rec, size_t off, double v);
inline double GetReal(const uint8_t* rec, size_t off);
inline void PutInt32(uint8_t* rec, size_t off, int32_t v);
inline int32_t GetInt32(const uint8_t* rec, size_t off);
void PutBool(uint8_t* rec, size_t off, bool v);
bool GetBool(const uint8_t* rec, size_t off);
// n bytes from src to dst, which do not overlap. Up to 32 of them go in
// two moves of a fixed size that may overlap, which become plain loads and
// stores; a copy of any length becomes string instructions, slow to start
// for a short text.
[[gnu::always_inline]] inline void CopyShort(void* dst, const void* src, size_t n);

// ---- field texts (locale-independent) --------------------------------------
// Reads a field text as the conversions do: leading and trailing blanks are
// ignored; an optional sign, digits, an optional "." and digits, an optional
// exponent. False for anything else (a blank text among them).
bool ParseReal(std::string_view text, double* v);
// The same, for a whole number that fits in 32 bits.
bool ParseInt32(std::string_view text, int32_t* v);
// v as right-aligned text of width w with exactly d decimals, rounded half
// away from zero on the shortest decimal form of v; longer than w: w "*".
std::string FormatReal(double v, int w, int d);
// v as right-aligned text of width w; longer than w: w "*" (unless overflow
// is allowed, as for memo block numbers, when the text is returned whole).
std::string FormatInt(int64_t v, int w, bool allowOverflow = false);
// The two above (without overflow) written into out, which receives
// exactly w characters (none when w <= 0). FormatIntTo: false when the text
// is w "*" or empty. FormatRealAndRead also gives the 6-byte real its text
// reads as (ParseReal of it, 0 for a text that is not a number), when that
// is known without reading the text: true then, back filled (unless null).
bool FormatRealAndRead(char* out, double v, int w, int d, uint8_t back[6]);
bool FormatIntTo(char* out, int64_t v, int w);
// FormatReal the general way alone, without the quick way that FormatReal
// and FormatRealAndRead take for the common values (their results are the
// same; the tests hold the two ways together).
std::string FormatRealGeneral(double v, int w, int d);

// ---- inline definitions ----------------------------------------------------
// The conversions work on the bits of the double: a normal double is
// 1.F * 2^(E-1023) with a 52-bit F, a real 1.f * 2^(e-129) with a 39-bit f,
// so e = E - 894 and f is F rounded to 39 bits, ties to even. The exponent
// and the fraction are rounded as one number, so that a carry out of the
// fraction raises the exponent; an infinite or NaN double (E = 2047) and one
// that rounds past e = 255 do not fit, and E = 0 (0, subnormals) or one
// below e = 1 gives 0.
inline bool DoubleToReal48(double v, uint8_t out[6]) {
  constexpr int kDropped = 52 - 39;
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const uint64_t magnitude = bits & ~(uint64_t(1) << 63);
  const uint64_t rounded =
      (magnitude + ((uint64_t(1) << (kDropped - 1)) - 1) + ((magnitude >> kDropped) & 1)) >>
      kDropped;
  const int64_t biased = int64_t(rounded >> 39) - 894;
  const bool fits = biased <= 255;
  const uint64_t real =
      fits && biased >= 1
          ? uint64_t(biased) | (rounded & ((uint64_t(1) << 39) - 1)) << 8 | (bits >> 63) << 47
          : 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &real, 6);
  } else {
    for (int i = 0; i < 6; ++i) out[i] = uint8_t(real >> (8 * i));
  }
  return fits;
}

inline double Real48ToDouble(const uint8_t in[6]) {
  if (in[0] == 0) return 0;
  const uint64_t mantissa = uint64_t(in[1]) | uint64_t(in[2]) << 8 | uint64_t(in[3]) << 16 |
                            uint64_t(in[4]) << 24 | uint64_t(in[5] & 0x7F) << 32;
  const uint64_t bits =
      uint64_t(in[5] >> 7) << 63 | uint64_t(in[0] + 894) << 52 | mantissa << (52 - 39);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline bool PutReal(uint8_t* rec, size_t off, double v) { return DoubleToReal48(v, rec + off); }

inline double GetReal(const uint8_t* rec, size_t off) { return Real48ToDouble(rec + off); }

// 32-bit members are little-endian.
inline void PutInt32(uint8_t* rec, size_t off, int32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(rec + off, &v, sizeof v);
  } else {
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) rec[off + i] = uint8_t(u >> (8 * i));
  }
}

inline int32_t GetInt32(const uint8_t* rec, size_t off) {
  if constexpr (std::endian::native == std::endian::little) {
    int32_t v;
    std::memcpy(&v, rec + off, sizeof v);
    return v;
  }
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t(rec[off + i]) << (8 * i);
  return int32_t(u);
}

[[gnu::always_inline]] inline void CopyShort(void* dst, const void* src, size_t n) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (n >= 16 && n <= 32) {
    std::memcpy(d, s, 16);
    std::memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8 && n < 16) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n < 4) {
    if (n > 0) d[0] = s[0], d[n / 2] = s[n / 2], d[n - 1] = s[n - 1];
  } else {
    std::memcpy(d, s, n);
  }
}

}  // namespace db
