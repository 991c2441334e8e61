#include "db/record.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace db {
namespace {

TEST(Real48, KnownBytes) {
  // The bytes follow from the format: -2.5 is -1.25 * 2^1, so byte 0 is 129 + 1 = 0x82, and byte 5
  // holds the sign bit 0x80 plus 0x20 for the fraction 0.25.
  struct Case {
    double v;
    uint8_t bytes[6];
  } cases[] = {
      {0.0, {0, 0, 0, 0, 0, 0}},
      {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-2.5, {0x82, 0, 0, 0, 0, 0xA0}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint8_t out[6];
    ASSERT_TRUE(DoubleToReal48(c.v, out));
    EXPECT_EQ(0, std::memcmp(out, c.bytes, 6)) << c.v;
    EXPECT_EQ(Real48ToDouble(c.bytes), c.v);
  }
}

TEST(Real48, RoundTripAndRange) {
  for (double v : {123.456, -987654.321, 1e-30, 1e30, 0.01, 99999999.99, 1.7e38}) {
    uint8_t out[6];
    ASSERT_TRUE(DoubleToReal48(v, out)) << v;
    double back = Real48ToDouble(out);
    // The 39 stored mantissa bits give a relative error of at most 2^-40, about 9e-13, so 1e-11
    // leaves some margin.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-11) << v;
    uint8_t again[6];
    DoubleToReal48(back, again);
    EXPECT_EQ(0, std::memcmp(out, again, 6)) << "a 6-byte real is exact as a double";
  }
  uint8_t out[6];
  EXPECT_FALSE(DoubleToReal48(1e39, out));
  EXPECT_FALSE(DoubleToReal48(-1e39, out));
  EXPECT_FALSE(DoubleToReal48(NAN, out));
  EXPECT_TRUE(DoubleToReal48(1e-45, out));  // too small: 0
  EXPECT_EQ(Real48ToDouble(out), 0.0);
}

// The 6-byte real of v worked out another way, from the mantissa that frexp
// gives rounded to 40 bits (ties to even, the default rounding) and its
// exponent.
bool ReferenceReal48(double v, uint8_t out[6]) {
  std::memset(out, 0, 6);
  if (std::isnan(v) || std::isinf(v)) return false;
  if (v == 0 || std::fpclassify(v) == FP_SUBNORMAL) return true;
  int e = 0;
  const double m = std::frexp(std::fabs(v), &e);  // |v| = m * 2^e, 0.5 <= m < 1
  uint64_t mant = uint64_t(std::nearbyint(std::ldexp(m, 40)));
  int biased = e + 128;
  if (mant == uint64_t(1) << 40) {
    mant >>= 1;
    ++biased;
  }
  if (biased > 255) return false;
  if (biased < 1) return true;
  mant -= uint64_t(1) << 39;
  out[0] = uint8_t(biased);
  for (int i = 0; i < 5; ++i) out[1 + i] = uint8_t(mant >> (8 * i));
  if (std::signbit(v)) out[5] |= 0x80;
  return true;
}

TEST(Real48, AgreesWithTheFrexpWay) {
  std::vector<double> values = {
      1.0,
      -1.0,
      0.1,
      -0.0,
      kReal48Max,
      -kReal48Max,
      std::nextafter(kReal48Max, 1e300),              // rounds down to the largest
      1.7014118346046923e38,                          // 2^127: too large
      std::ldexp(1.0, -128),                          // the smallest real
      std::ldexp(1.0, -129),                          // below it: 0
      std::ldexp(1.99999999999999, -129),             // rounds up into the smallest
      std::ldexp(1.0 + std::ldexp(1.0, -40), 0),      // a tie, kept even
      std::ldexp(1.0 + 3 * std::ldexp(1.0, -40), 0),  // a tie, rounded up to even
      std::ldexp(2.0 - std::ldexp(1.0, -41), 0),      // a carry out of the mantissa
      std::ldexp(2.0 - std::ldexp(1.0, -41), 127),    // the carry past the largest
      std::ldexp(2.0 - std::ldexp(1.0, -41), -129),   // the carry into the smallest
      std::ldexp(1.0 + std::ldexp(1.0, -40) + std::ldexp(1.0, -52), 0),  // just past a tie
      5e-324,
      2.2250738585072014e-308,
      1e300,
      -1e-300,
      INFINITY,
      -INFINITY,
      NAN,
  };
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Any bits, with the exponent kept near the reals' range most of the time.
    uint64_t bits = random();
    if (i % 4 != 0) bits = (bits & ~(uint64_t(0x7FF) << 52)) | uint64_t(760 + i % 280) << 52;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
  }
  for (double v : values) {
    uint8_t want[6], got[6];
    std::memset(got, 0xEE, sizeof got);
    const bool fits = ReferenceReal48(v, want);
    EXPECT_EQ(DoubleToReal48(v, got), fits) << v;
    ASSERT_EQ(0, std::memcmp(want, got, 6)) << v;
    // Every 6-byte real is a double that gives the same bytes back.
    uint8_t again[6];
    EXPECT_TRUE(DoubleToReal48(Real48ToDouble(got), again));
    EXPECT_EQ(0, std::memcmp(got, again, 6)) << v;
  }
}

TEST(FieldText, FormatReal) {
  struct {
    double v;
    int w, d;
    const char* text;
  } cases[] = {
      {123.456, 6, 2, "123.46"},      {12345.6, 6, 2, "******"},
      {2.675, 6, 2, "  2.68"},        {0.125, 5, 2, " 0.13"},
      {-0.001, 6, 2, "  0.00"},       {-1234.5, 8, 1, " -1234.5"},
      {0, 8, 2, "    0.00"},          {99.995, 6, 2, "100.00"},
      {1e20, 8, 2, "********"},       {5, 4, 0, "   5"},
      {1234.56, 10, 2, "   1234.56"}, {-1234.565, 10, 2, "  -1234.57"},
      {0.0049999, 6, 2, "  0.00"},    {12345678901.25, 14, 2, "12345678901.25"},
      {1e-9, 6, 3, " 0.000"},         {999.995, 8, 2, " 1000.00"},
      {-0.004, 6, 2, "  0.00"},
  };
  for (const auto& c : cases) {
    uint8_t r[6];
    // The result can be ignored because every case lies within the range of a 6-byte real.
    DoubleToReal48(c.v, r);  // the value as the typed record holds it
    EXPECT_EQ(FormatReal(Real48ToDouble(r), c.w, c.d), c.text) << c.v;
  }
  EXPECT_EQ(FormatInt(-5, 4), "  -5");
  EXPECT_EQ(FormatInt(123456, 5), "*****");
}

// The quick way of the number texts gives the general way's text, and the
// 6-byte real that text reads as: values at and near rounding ties,
// negatives, texts one character too long for their width, every count of
// decimals, the largest values the quick way takes and the smallest.
TEST(FieldText, QuickTextsAgreeWithTheGeneralWay) {
  std::vector<double> values = {0,
                                0.5,
                                1.5,
                                2.5,
                                -0.5,
                                0.125,
                                2.675,
                                1.005,
                                -1.005,
                                99.995,
                                999.995,
                                -999.995,
                                0.0049999,
                                -0.004,
                                0.045,
                                1234.565,
                                -1234.565,
                                9.5,
                                -9.5,
                                99999.5,
                                1e-9,
                                -1e-12,
                                0.1,
                                0.3,
                                12345678901.25,
                                1e14,
                                999999999999999.0,
                                9.9999999999995e13,
                                -4.35,
                                1e15,
                                1e20,
                                -1e20,
                                1000.01,
                                123.456,
                                7.0,
                                -7.0,
                                0.05,
                                0.95};
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> digits(0, 15);
  for (int i = 0; i < 1000; ++i) {
    const double v = std::pow(10.0, digits(random) - 6) * (i % 2 ? -1 : 1);
    values.push_back(v);
    values.push_back(std::round(v * 100) / 100 + (i % 3 == 0 ? 0.005 : 0));  // ties at 2 places
  }
  for (double raw : values) {
    uint8_t r[6];
    DoubleToReal48(raw, r);
    for (double v : {raw, Real48ToDouble(r)}) {
      for (int d = 0; d <= 16; ++d) {
        for (int w : {1, 2, 3, 5, 8, 10, 12, 16, 20, 40, 41}) {
          const std::string want = FormatRealGeneral(v, w, d);
          std::string got(size_t(w), '?');
          uint8_t back[6];
          std::memset(back, 0xEE, sizeof back);
          const bool known = FormatRealAndRead(got.data(), v, w, d, back);
          ASSERT_EQ(got, want) << v << " " << w << " " << d;
          if (known) {
            double read = 0;
            uint8_t wantBack[6];
            if (!ParseReal(want, &read)) read = 0;
            DoubleToReal48(read, wantBack);
            ASSERT_EQ(0, std::memcmp(back, wantBack, 6)) << v << " " << w << " " << d;
          }
        }
      }
    }
  }
}

TEST(FieldText, Parse) {
  double d = -1;
  EXPECT_TRUE(ParseReal("   12.50", &d));
  EXPECT_EQ(d, 12.5);
  EXPECT_TRUE(ParseReal("-3", &d));
  EXPECT_EQ(d, -3);
  EXPECT_TRUE(ParseReal("12.5  ", &d));
  for (const char* bad : {"", "     ", "1,5", "abc", "1.2.3", "--1", "1e"})
    EXPECT_FALSE(ParseReal(bad, &d)) << bad;
  int32_t i = 0;
  EXPECT_TRUE(ParseInt32("  -42", &i));
  EXPECT_EQ(i, -42);
  for (const char* bad : {"", "4.5", "99999999999", "x1"}) EXPECT_FALSE(ParseInt32(bad, &i)) << bad;
}

// The common shapes of number texts read as the general reader (the C++
// library's, on the text without its blanks) reads them, to the bit.
TEST(FieldText, ParseAgreesWithTheGeneralReader) {
  const char* texts[] = {"0.5",
                         "-0.5",
                         "2.675",
                         "  12.50  ",
                         "-0",
                         "-0.00",
                         "0.1",
                         "0.3",
                         "1.15",
                         "-4.35",
                         "999999999999999",
                         "99999999999999.9",
                         "0.00000000000001",
                         "123456789012.345",
                         "1234567890123456",
                         "9007199254740993",
                         "         1000.01",
                         "2147483647",
                         "2147483648",
                         "-2147483648",
                         "-2147483649",
                         "        42"};
  for (const char* t : texts) {
    std::string_view trimmed = t;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
    double want = 0, got = 0;
    std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), want);
    ASSERT_TRUE(ParseReal(t, &got)) << t;
    EXPECT_EQ(0, std::memcmp(&want, &got, sizeof want)) << t << ": " << got << " " << want;
    int64_t whole = 0;
    const bool isWhole =
        std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), whole).ptr ==
            trimmed.data() + trimmed.size() &&
        whole >= INT32_MIN && whole <= INT32_MAX;
    int32_t n = 0;
    EXPECT_EQ(ParseInt32(t, &n), isWhole) << t;
    if (isWhole) {
      EXPECT_EQ(n, whole) << t;
    }
  }
}

TEST(Members, BoundedByTheirSize) {
  uint8_t rec[16];
  std::memset(rec, 0xEE, sizeof rec);
  // With maxLen 4 the member covers rec[1] to rec[5], so rec[6] must keep its marker.
  PutString(rec, 1, "ABCDEFGH", 4);
  EXPECT_EQ(rec[1], 4);
  EXPECT_EQ(rec[6], 0xEE) << "nothing written past the member";
  EXPECT_EQ(GetString(rec, 1, 4), "ABCD");
  rec[1] = 200;  // a damaged length byte
  EXPECT_EQ(GetString(rec, 1, 4), "ABCD");
  PutInt32(rec, 8, -2);
  EXPECT_EQ(GetInt32(rec, 8), -2);
  EXPECT_EQ(rec[8], 0xFE);
  PutBool(rec, 12, true);
  EXPECT_TRUE(GetBool(rec, 12));
  // This real covers bytes 0 to 5 and overwrites the string member, so it has to come after the
  // string checks.
  EXPECT_TRUE(PutReal(rec, 0, 3.25));
  EXPECT_EQ(GetReal(rec, 0), 3.25);
}

}  // namespace
}  // namespace db
