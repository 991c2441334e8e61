#include "db/record.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace db {
namespace {

TEST(Real48, KnownBytes) {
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
    DoubleToReal48(c.v, r);  // the value as the typed record holds it
    EXPECT_EQ(FormatReal(Real48ToDouble(r), c.w, c.d), c.text) << c.v;
  }
  EXPECT_EQ(FormatInt(-5, 4), "  -5");
  EXPECT_EQ(FormatInt(123456, 5), "*****");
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
  EXPECT_TRUE(PutReal(rec, 0, 3.25));
  EXPECT_EQ(GetReal(rec, 0), 3.25);
}

}  // namespace
}  // namespace db
