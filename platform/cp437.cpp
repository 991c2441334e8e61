// Code page 437 as the PC's character generator draws it: every byte has a
// glyph, the control codes 00h-1Fh and 7Fh included. 00h and FFh are blanks.
#include "platform/cp437.h"

#include <array>

namespace platform {

namespace {

// Glyph of every byte 00h-FFh (00h shows as a blank, FFh as a no-break space).
constexpr std::array<char32_t, 256> kGlyph = {
    // 00h-0Fh
    0x0020,
    0x263A,
    0x263B,
    0x2665,
    0x2666,
    0x2663,
    0x2660,
    0x2022,
    0x25D8,
    0x25CB,
    0x25D9,
    0x2642,
    0x2640,
    0x266A,
    0x266B,
    0x263C,
    // 10h-1Fh
    0x25BA,
    0x25C4,
    0x2195,
    0x203C,
    0x00B6,
    0x00A7,
    0x25AC,
    0x21A8,
    0x2191,
    0x2193,
    0x2192,
    0x2190,
    0x221F,
    0x2194,
    0x25B2,
    0x25BC,
    // 20h-7Fh: ASCII, 7Fh the house
    0x20,
    0x21,
    0x22,
    0x23,
    0x24,
    0x25,
    0x26,
    0x27,
    0x28,
    0x29,
    0x2A,
    0x2B,
    0x2C,
    0x2D,
    0x2E,
    0x2F,
    0x30,
    0x31,
    0x32,
    0x33,
    0x34,
    0x35,
    0x36,
    0x37,
    0x38,
    0x39,
    0x3A,
    0x3B,
    0x3C,
    0x3D,
    0x3E,
    0x3F,
    0x40,
    0x41,
    0x42,
    0x43,
    0x44,
    0x45,
    0x46,
    0x47,
    0x48,
    0x49,
    0x4A,
    0x4B,
    0x4C,
    0x4D,
    0x4E,
    0x4F,
    0x50,
    0x51,
    0x52,
    0x53,
    0x54,
    0x55,
    0x56,
    0x57,
    0x58,
    0x59,
    0x5A,
    0x5B,
    0x5C,
    0x5D,
    0x5E,
    0x5F,
    0x60,
    0x61,
    0x62,
    0x63,
    0x64,
    0x65,
    0x66,
    0x67,
    0x68,
    0x69,
    0x6A,
    0x6B,
    0x6C,
    0x6D,
    0x6E,
    0x6F,
    0x70,
    0x71,
    0x72,
    0x73,
    0x74,
    0x75,
    0x76,
    0x77,
    0x78,
    0x79,
    0x7A,
    0x7B,
    0x7C,
    0x7D,
    0x7E,
    0x2302,
    // 80h-8Fh
    0x00C7,
    0x00FC,
    0x00E9,
    0x00E2,
    0x00E4,
    0x00E0,
    0x00E5,
    0x00E7,
    0x00EA,
    0x00EB,
    0x00E8,
    0x00EF,
    0x00EE,
    0x00EC,
    0x00C4,
    0x00C5,
    // 90h-9Fh
    0x00C9,
    0x00E6,
    0x00C6,
    0x00F4,
    0x00F6,
    0x00F2,
    0x00FB,
    0x00F9,
    0x00FF,
    0x00D6,
    0x00DC,
    0x00A2,
    0x00A3,
    0x00A5,
    0x20A7,
    0x0192,
    // A0h-AFh
    0x00E1,
    0x00ED,
    0x00F3,
    0x00FA,
    0x00F1,
    0x00D1,
    0x00AA,
    0x00BA,
    0x00BF,
    0x2310,
    0x00AC,
    0x00BD,
    0x00BC,
    0x00A1,
    0x00AB,
    0x00BB,
    // B0h-BFh
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    // C0h-CFh
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    // D0h-DFh
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    // E0h-EFh
    0x03B1,
    0x00DF,
    0x0393,
    0x03C0,
    0x03A3,
    0x03C3,
    0x00B5,
    0x03C4,
    0x03A6,
    0x0398,
    0x03A9,
    0x03B4,
    0x221E,
    0x03C6,
    0x03B5,
    0x2229,
    // F0h-FFh
    0x2261,
    0x00B1,
    0x2265,
    0x2264,
    0x2320,
    0x2321,
    0x00F7,
    0x2248,
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x207F,
    0x00B2,
    0x25A0,
    0x00A0,
};

// ASCII look-alikes of 00h-1Fh, 7Fh and 80h-FFh (20h-7Eh are themselves).
constexpr char kAsciiLow[33] = " oo****.#o#**!!*><|!PS_|^v><L-^v";
constexpr char kAsciiHigh[129] =
    "CueaaaaceeeiiiAA"   // 80h
    "EaAooouuyOUcLYPf"   // 90h
    "aiounNao?++%%!<>"   // A0h
    ":%#|++++++|+++++"   // B0h
    "++++-++++++++=++"   // C0h (C4h single, CDh double line)
    "+++++++++++#####"   // D0h
    "aBGpSsutFTOd8oen"   // E0h
    "=+><()/~o..Vn2# ";  // F0h

// Other code points that look like a CP437 glyph (typed input).
struct Alias {
  char32_t u;
  uint8_t c;
};
constexpr Alias kAliases[] = {
    {0x03B2, 0xE1},                                                  // beta as sharp s
    {0x2211, 0xE4},                                                  // n-ary sum as capital sigma
    {0x03BC, 0xE6},                                                  // mu as micro sign
    {0x2126, 0xEA},                                                  // ohm sign as omega
    {0x2205, 0xED},                                                  // empty set as phi
    {0x03D5, 0xED},                                                  // phi symbol
    {0x2208, 0xEE},                                                  // element of as epsilon
    {0x00F8, 0xED},                                                  // o with stroke as phi
    {0x2713, 0xFB},                                                  // check mark as square root
    {0x2014, 0xC4},                                                  // em dash as a line
    {0x2013, 0x2D},                                                  // en dash
    {0x2018, 0x27},                                                  // quotes
    {0x2019, 0x27}, {0x201C, 0x22}, {0x201D, 0x22}, {0x2400, 0x00},  // symbol for null
    {0x2302, 0x7F},
};

std::array<uint8_t, 0x10000> BuildReverse(std::array<bool, 0x10000>* known) {
  std::array<uint8_t, 0x10000> rev{};
  known->fill(false);
  for (const Alias& a : kAliases) {
    rev[a.u] = a.c;
    (*known)[a.u] = true;
  }
  // Bytes from FFh down, so that the lower byte wins a shared glyph (blank).
  for (int c = 255; c >= 0; --c) {
    char32_t u = kGlyph[c];
    rev[u] = uint8_t(c);
    (*known)[u] = true;
  }
  return rev;
}

struct Reverse {
  std::array<bool, 0x10000> known;
  std::array<uint8_t, 0x10000> byte;
  Reverse() { byte = BuildReverse(&known); }
};

const Reverse& Rev() {
  static const Reverse r;
  return r;
}

void AppendUtf8(std::string* out, char32_t u) {
  if (u < 0x80) {
    *out += char(u);
  } else if (u < 0x800) {
    *out += char(0xC0 | (u >> 6));
    *out += char(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    *out += char(0xE0 | (u >> 12));
    *out += char(0x80 | ((u >> 6) & 0x3F));
    *out += char(0x80 | (u & 0x3F));
  } else {
    *out += char(0xF0 | (u >> 18));
    *out += char(0x80 | ((u >> 12) & 0x3F));
    *out += char(0x80 | ((u >> 6) & 0x3F));
    *out += char(0x80 | (u & 0x3F));
  }
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t c) { return kGlyph[c]; }

bool UnicodeToCp437(char32_t u, uint8_t* c) {
  if (u < 0x80) {  // ASCII, control codes included, is itself
    *c = uint8_t(u);
    return true;
  }
  if (u >= 0x10000 || !Rev().known[u]) return false;
  *c = Rev().byte[u];
  return true;
}

char Cp437ToAscii(uint8_t c) {
  if (c >= 0x20 && c < 0x7F) return char(c);
  if (c < 0x20) return kAsciiLow[c];
  if (c == 0x7F) return '^';
  return kAsciiHigh[c - 0x80];
}

std::string Cp437ToUtf8(const std::string& cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (unsigned char c : cp437) AppendUtf8(&out, kGlyph[c]);
  return out;
}

std::string Utf8ToCp437(const std::string& utf8) {
  std::string out;
  size_t i = 0, n = utf8.size();
  while (i < n) {
    unsigned char b = utf8[i];
    char32_t u;
    int len;
    if (b < 0x80) {
      u = b, len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      u = b & 0x1F, len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      u = b & 0x0F, len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      u = b & 0x07, len = 4;
    } else {
      ++i;  // stray continuation or invalid lead byte
      continue;
    }
    if (i + len > n) break;
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char cb = utf8[i + k];
      if ((cb & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      u = (u << 6) | (cb & 0x3F);
    }
    if (!ok) {
      ++i;
      continue;
    }
    i += len;
    uint8_t c;
    if (UnicodeToCp437(u, &c)) out += char(c);
  }
  return out;
}

}  // namespace platform
