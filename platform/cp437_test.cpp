// The CP437 table: every byte has a printable glyph and comes back.
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Checks the code page table from three sides: properties that must hold for whole ranges of
// bytes, single pairs that pin particular glyphs, and conversion there and back. The loops catch
// gaps in the table, while the fixed pairs catch entries that are printable but wrong.
TEST(Cp437, EveryByteHasAGlyphThatIsNoControlCode) {
  for (int c = 0; c < 256; ++c) {
    char32_t u = Cp437ToUnicode(uint8_t(c));
    EXPECT_GE(u, 0x20u) << c;
    // Unicode keeps 7Fh-9Fh for DEL and the C1 controls, so a byte passed through unchanged fails
    // here.
    EXPECT_FALSE(u >= 0x7F && u < 0xA0) << c;
    char a = Cp437ToAscii(uint8_t(c));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << c;
  }
}

TEST(Cp437, KnownGlyphs) {
  struct {
    uint8_t c;
    char32_t u;
  } cases[] = {{0x01, 0x263A}, {0x0D, 0x266A}, {0x1B, 0x2190}, {0x7F, 0x2302},
               {0x80, 0x00C7}, {0x9E, 0x20A7}, {0xB3, 0x2502}, {0xC9, 0x2554},
               {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xFE, 0x25A0}, {0xFF, 0x00A0}};
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.c), c.u) << int(c.c);
}

TEST(Cp437, RoundTripOfEveryByte) {
  // Starts at 1, so byte 0 takes no part in the round trip.
  for (int c = 1; c < 256; ++c) {
    uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp437(Cp437ToUnicode(uint8_t(c)), &back)) << c;
    EXPECT_EQ(back, c);  // control pictures included
  }
  uint8_t x;
  EXPECT_FALSE(UnicodeToCp437(0x20AC, &x));  // euro sign
  std::string all;
  for (int c = 1; c < 256; ++c) all += char(c);
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
}

TEST(Cp437, AsciiLookAlikes) {
  EXPECT_EQ(Cp437ToAscii(0xC4), '-');
  EXPECT_EQ(Cp437ToAscii(0xCD), '=');
  EXPECT_EQ(Cp437ToAscii(0xB3), '|');
  EXPECT_EQ(Cp437ToAscii(0xC9), '+');
  EXPECT_EQ(Cp437ToAscii(0x82), 'e');
  EXPECT_EQ(Cp437ToAscii('A'), 'A');
}

}  // namespace
}  // namespace platform
