// The screen compiler.
//
// Source format, one screen a file (UTF-8 text; see also README.md):
//
//   # a comment (whole lines starting with #, outside the text and attr blocks)
//   screen  NAME                 1-8 characters, no blanks; stored upper-cased
//   rect    TOP LEFT BOTTOM RIGHT
//                                rows 1-50, columns 1-80, from 1; a rectangle of
//                                1920 cells must be rows 2-25, columns 1-80 (the
//                                full-screen type, shown below the free row 1)
//   border  N                    border colour 0-15 (default 0)
//   blink   29 | 09              CGA mode byte in hex: 29 blinking, 09 bright
//                                backgrounds (default 29)
//   menubar XX                   menu highlight attribute in hex, 00 = derived
//                                (default 00)
//   menu    TOP LEFT BOTTOM RIGHT
//                                optional menu rectangle, in screen rows and
//                                columns; TOP = BOTTOM is a bar menu
//   palette L=XX [L=XX ...]      attribute letters: one character (not a blank,
//                                "|" or "=") for a hex attribute; may repeat
//   default L                    the letter of every cell when there is no attr
//                                block
//   text                         then one line per row of the rectangle:
//   |cells|                      everything between the first and the last "|"
//                                is the row, exactly as wide as the rectangle.
//                                A character is itself (Unicode, through the
//                                code page 437 table), or {XX}: the hex byte XX.
//                                00h and FFh look blank and must be written as
//                                {00} and {FF}; a blank is 20h (also {20}); "{"
//                                itself is {7B}; control characters only as hex.
//   attr                         optional: one line per row, one palette letter a
//   |letters|                    cell, between "|" as in the text block
//   end                          ends the screen; nothing may follow but comments
//
// The build fails (exit status 1, "file:line: message") on anything else: an
// unknown or repeated keyword, a missing screen/rect/text, a row of the wrong
// width or count, an unknown palette letter, a name longer than 8 characters,
// a duplicate name, more than 100 screens, or a menu in which the screens'
// menu scan would find no choice.
//
// Encoding (SQZ format 3, the layout is described in screen/sqz.cpp): each row
// is encoded on its own, so no run crosses a row end. Three or more equal
// cells become a repeat item (up to 255 cells); cells whose attribute is 00h
// or FFh, which a plain item cannot carry, go into literal runs (up to 255
// cells); every other cell is a plain item.
#include "tools/screenc/screenc.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "platform/cp437.h"

namespace screenc {

uint8_t UpCaseIntl(uint8_t c) {
  static const uint8_t kPairs[8][2] = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0xA4, 0xA5},
                                       {0x82, 0x90}, {0x86, 0x8F}, {0x87, 0x80}, {0x91, 0x92}};
  if (c >= 'a' && c <= 'z') return uint8_t(c - 32);
  for (const auto& p : kPairs)
    if (c == p[0]) return p[1];
  return c;
}

namespace {

std::string Where(const std::string& file, int line) {
  return file + ":" + std::to_string(line) + ": ";
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  std::string s;
  while (in >> s) w.push_back(s);
  return w;
}

bool ParseInt(const std::string& s, int lo, int hi, int* out) {
  if (s.empty() || s.size() > 4) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHexByte(const std::string& s, uint8_t* out) {
  if (s.size() != 2 || HexDigit(s[0]) < 0 || HexDigit(s[1]) < 0) return false;
  *out = uint8_t(HexDigit(s[0]) * 16 + HexDigit(s[1]));
  return true;
}

// Next UTF-8 code point of s at i; false on a malformed sequence.
bool NextCodePoint(const std::string& s, size_t* i, char32_t* out) {
  if (*i >= s.size()) return false;
  uint8_t b = uint8_t(s[*i]);
  int n;
  char32_t u;
  if (b < 0x80) {
    n = 0, u = b;
  } else if ((b & 0xE0) == 0xC0) {
    n = 1, u = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 2, u = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 3, u = b & 0x07;
  } else {
    return false;
  }
  for (int k = 1; k <= n; ++k) {
    if (*i + k >= s.size()) return false;
    uint8_t c = uint8_t(s[*i + k]);
    if ((c & 0xC0) != 0x80) return false;
    u = (u << 6) | (c & 0x3F);
  }
  *i += size_t(n) + 1;
  *out = u;
  return true;
}

// The part of a block line between its first and last "|".
bool RowBody(const std::string& line, std::string* body) {
  size_t a = line.find('|'), b = line.rfind('|');
  if (a == std::string::npos || b == a) return false;
  for (size_t i = 0; i < a; ++i)
    if (line[i] != ' ') return false;
  for (size_t i = b + 1; i < line.size(); ++i)
    if (line[i] != ' ' && line[i] != '\r') return false;
  *body = line.substr(a + 1, b - a - 1);
  return true;
}

bool DecodeTextRow(const std::string& body, std::vector<uint8_t>* cells, std::string* why) {
  for (size_t i = 0; i < body.size();) {
    if (body[i] == '{') {
      size_t close = body.find('}', i);
      uint8_t b;
      if (close == std::string::npos || !ParseHexByte(body.substr(i + 1, close - i - 1), &b)) {
        *why = "a \"{\" must start a hex byte {XX}";
        return false;
      }
      cells->push_back(b);
      i = close + 1;
      continue;
    }
    char32_t u;
    if (!NextCodePoint(body, &i, &u)) {
      *why = "malformed UTF-8";
      return false;
    }
    uint8_t c;
    if (u < 0x20 || u == 0x7F) {
      *why = "a control character must be written in hex";
      return false;
    }
    if (!platform::UnicodeToCp437(u, &c)) {
      *why = "a character without a code page 437 form";
      return false;
    }
    if (c == 0x00 || c == 0xFF) {
      *why = "00h and FFh must be written as {00} and {FF}";
      return false;
    }
    cells->push_back(c);
  }
  return true;
}

// Cell (row, column) of the screen as the image puts it there; blank elsewhere.
struct Placed {
  const SourceScreen& s;
  int rowShift;  // screen row - source row
  uint8_t Char(int row, int col) const {
    int r = row - rowShift - s.top, c = col - s.left;
    if (r < 0 || r >= s.Height() || c < 0 || c >= s.Width()) return ' ';
    return s.chars[size_t(r * s.Width() + c)];
  }
};

bool StartsItem(uint8_t c) {
  uint8_t u = UpCaseIntl(c);
  return (u >= 0x21 && u <= 0xA8) || (u >= 0xE0 && u <= 0xF0);
}

void PutBcd3(uint8_t* p, uint32_t v) {
  for (int i = 2; i >= 0; --i) {
    uint32_t two = v % 100;
    v /= 100;
    p[i] = uint8_t((two / 10) << 4 | (two % 10));
  }
}

void PutWord(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8);
}

}  // namespace

bool ParseScreen(const std::string& text, const std::string& file, SourceScreen* out,
                 std::string* error) {
  SourceScreen s;
  s.file = file;
  std::map<std::string, bool> seen;
  std::map<uint32_t, uint8_t> palette;  // code point of the letter -> attribute
  bool haveDefault = false;
  uint32_t defaultLetter = 0;
  std::vector<std::string> lines;
  {
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
  }
  std::vector<uint32_t> letters;  // attr block letters
  bool haveText = false, haveAttr = false, ended = false;
  auto fail = [&](int line, const std::string& msg) {
    *error = Where(file, line) + msg;
    return false;
  };
  auto needRect = [&](int line) {
    if (!seen.count("rect")) return fail(line, "\"rect\" must come before the blocks");
    return true;
  };

  size_t i = 0;
  while (i < lines.size()) {
    int ln = int(i) + 1;
    const std::string& line = lines[i++];
    std::vector<std::string> w = Words(line);
    if (w.empty() || w[0][0] == '#') continue;
    if (ended) return fail(ln, "text after \"end\"");
    const std::string& key = w[0];
    if (key != "palette" && seen.count(key)) return fail(ln, "\"" + key + "\" given twice");
    seen[key] = true;
    if (key == "screen") {
      if (w.size() != 2) return fail(ln, "\"screen\" takes one name");
      if (w[1].size() > 8) return fail(ln, "screen name longer than 8 characters");
      s.name.clear();
      for (char c : w[1]) {
        if (uint8_t(c) < 0x21 || uint8_t(c) > 0x7E)
          return fail(ln, "screen name of printable ASCII characters");
        s.name += char(UpCaseIntl(uint8_t(c)));
      }
    } else if (key == "rect" || key == "menu") {
      int v[4];
      if (w.size() != 5 || !ParseInt(w[1], 1, 50, &v[0]) || !ParseInt(w[2], 1, 80, &v[1]) ||
          !ParseInt(w[3], 1, 50, &v[2]) || !ParseInt(w[4], 1, 80, &v[3]))
        return fail(ln, "\"" + key + "\" takes TOP LEFT BOTTOM RIGHT (rows 1-50, columns 1-80)");
      if (v[2] < v[0] || v[3] < v[1]) return fail(ln, "\"" + key + "\" corners swapped");
      if (key == "rect") {
        s.top = v[0], s.left = v[1], s.bottom = v[2], s.right = v[3];
        if (s.FullScreen() && (s.top != 2 || s.bottom != 25 || s.left != 1 || s.right != 80))
          return fail(ln, "a 1920-cell screen must be rect 2 1 25 80");
      } else {
        if (v[2] > 25) return fail(ln, "a menu must lie on rows 1-25");
        s.hasMenu = true;
        s.menuTop = v[0], s.menuLeft = v[1], s.menuBottom = v[2], s.menuRight = v[3];
      }
    } else if (key == "border") {
      int v;
      if (w.size() != 2 || !ParseInt(w[1], 0, 15, &v)) return fail(ln, "\"border\" takes 0-15");
      s.border = uint8_t(v);
    } else if (key == "blink") {
      if (w.size() != 2 || !ParseHexByte(w[1], &s.blink) || (s.blink != 0x29 && s.blink != 0x09))
        return fail(ln, "\"blink\" takes 29 or 09");
    } else if (key == "menubar") {
      if (w.size() != 2 || !ParseHexByte(w[1], &s.menuBar))
        return fail(ln, "\"menubar\" takes a hex attribute");
    } else if (key == "palette") {
      if (w.size() < 2) return fail(ln, "\"palette\" takes L=XX pairs");
      for (size_t k = 1; k < w.size(); ++k) {
        const std::string& p = w[k];
        size_t eq = p.rfind('=');
        size_t pos = 0;
        char32_t u;
        uint8_t attr;
        if (eq == std::string::npos || !NextCodePoint(p, &pos, &u) || pos != eq ||
            !ParseHexByte(p.substr(eq + 1), &attr) || u == '|')
          return fail(ln, "bad palette entry \"" + p + "\" (want L=XX)");
        if (palette.count(u)) return fail(ln, "palette letter given twice");
        palette[u] = attr;
      }
    } else if (key == "default") {
      size_t pos = 0;
      char32_t u;
      if (w.size() != 2 || !NextCodePoint(w[1], &pos, &u) || pos != w[1].size())
        return fail(ln, "\"default\" takes one palette letter");
      haveDefault = true;
      defaultLetter = u;
    } else if (key == "text" || key == "attr") {
      if (w.size() != 1) return fail(ln, "\"" + key + "\" stands alone on its line");
      if (!needRect(ln)) return false;
      for (int r = 0; r < s.Height(); ++r) {
        int rl = int(i) + 1;
        if (i >= lines.size()) return fail(rl, "the block has fewer rows than the rectangle");
        std::string body;
        if (!RowBody(lines[i++], &body)) return fail(rl, "a row must be written |...|");
        if (key == "text") {
          std::vector<uint8_t> cells;
          std::string why;
          if (!DecodeTextRow(body, &cells, &why)) return fail(rl, why);
          if (int(cells.size()) != s.Width())
            return fail(rl, "row of " + std::to_string(cells.size()) + " cells, the rectangle is " +
                                std::to_string(s.Width()) + " wide");
          s.chars.insert(s.chars.end(), cells.begin(), cells.end());
        } else {
          int n = 0;
          for (size_t k = 0; k < body.size(); ++n) {
            char32_t u;
            if (!NextCodePoint(body, &k, &u)) return fail(rl, "malformed UTF-8");
            letters.push_back(u);
          }
          if (n != s.Width())
            return fail(rl, "row of " + std::to_string(n) + " letters, the rectangle is " +
                                std::to_string(s.Width()) + " wide");
        }
      }
      (key == "text" ? haveText : haveAttr) = true;
    } else if (key == "end") {
      if (w.size() != 1) return fail(ln, "\"end\" stands alone on its line");
      ended = true;
    } else {
      return fail(ln, "unknown keyword \"" + key + "\"");
    }
  }
  int last = int(lines.size());
  if (s.name.empty()) return fail(last, "no \"screen\" name");
  if (!seen.count("rect")) return fail(last, "no \"rect\"");
  if (!haveText) return fail(last, "no \"text\" block");
  if (!ended) return fail(last, "no \"end\"");
  if (!haveAttr) {
    if (!haveDefault) return fail(last, "no \"attr\" block and no \"default\" letter");
    letters.assign(size_t(s.Cells()), defaultLetter);
  }
  for (uint32_t u : letters) {
    auto it = palette.find(u);
    if (it == palette.end()) {
      std::string l = platform::Cp437ToUtf8(std::string(1, char(u < 0x80 ? u : '?')));
      return fail(last, "attribute letter \"" + l + "\" not in the palette");
    }
    s.attrs.push_back(it->second);
  }
  if (s.hasMenu && !MenuHasChoices(s)) return fail(last, "the menu rectangle holds no choice");
  *out = s;
  return true;
}

bool MenuHasChoices(const SourceScreen& s) {
  Placed p{s, 0};  // a full-screen image (rect 2 1 25 80) lands on its own rows
  if (s.menuTop == s.menuBottom) {
    for (int col = s.menuLeft; col <= s.menuRight; ++col)
      if (StartsItem(p.Char(s.menuTop, col))) return true;
    return false;
  }
  // Vertical: a selectable row among rows 1-24 (row 25 never counts first).
  for (int row = s.menuTop; row <= s.menuBottom && row <= 24; ++row)
    for (int col = s.menuLeft; col <= s.menuRight; ++col) {
      uint8_t c = p.Char(row, col);
      if (UpCaseIntl(c) == 0x10 || StartsItem(c)) return true;
    }
  return false;
}

std::vector<uint8_t> EncodeSqz(const SourceScreen& s) {
  std::vector<uint8_t> out = {'S',
                              3,
                              uint8_t(s.top),
                              uint8_t(s.left),
                              uint8_t(s.bottom),
                              uint8_t(s.right),
                              s.border,
                              s.menuBar,
                              s.blink,
                              0,
                              0,
                              uint8_t(s.hasMenu ? 1 : 0)};
  int w = s.Width();
  auto cell = [&](int i) { return uint16_t(s.chars[size_t(i)] | (s.attrs[size_t(i)] << 8)); };
  auto plain = [&](int i) { return s.attrs[size_t(i)] != 0x00 && s.attrs[size_t(i)] != 0xFF; };
  for (int r = 0; r < s.Height(); ++r) {
    int start = r * w, end = start + w;
    int i = start;
    auto equalRun = [&](int at) {
      int n = 1;
      while (at + n < end && n < 255 && cell(at + n) == cell(at)) ++n;
      return n;
    };
    while (i < end) {
      int n = equalRun(i);
      if (n >= 3 && plain(i)) {
        PutWord(out, uint16_t(0xFF00 | n));
        PutWord(out, cell(i));
        i += n;
      } else if (!plain(i)) {
        // A literal run: on until a repeat is worth starting or 255 cells.
        int j = i;
        while (j < end && j - i < 255) {
          if (plain(j) && equalRun(j) >= 3) break;
          ++j;
        }
        PutWord(out, uint16_t(j - i));
        for (int k = i; k < j; ++k) PutWord(out, cell(k));
        i = j;
      } else {
        PutWord(out, cell(i));
        ++i;
      }
    }
  }
  if (s.hasMenu) {
    out.push_back(uint8_t(s.menuTop));
    out.push_back(uint8_t(s.menuLeft));
    out.push_back(uint8_t(s.menuBottom));
    out.push_back(uint8_t(s.menuRight));
  }
  return out;
}

bool BuildLibrary(const std::vector<SourceScreen>& screens, const std::string& stamp,
                  std::vector<uint8_t>* library, std::string* error) {
  if (screens.size() > 100) {
    *error = "more than 100 screens (" + std::to_string(screens.size()) + ")";
    return false;
  }
  std::vector<const SourceScreen*> order;
  for (const auto& s : screens) order.push_back(&s);
  auto key = [](const SourceScreen* s) {
    std::string k = s->name;
    k.resize(8, ' ');
    return k;
  };
  std::sort(order.begin(), order.end(), [&](const SourceScreen* a, const SourceScreen* b) {
    std::string ka = key(a), kb = key(b);
    return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end(),
                                        [](char x, char y) { return uint8_t(x) < uint8_t(y); });
  });
  for (size_t k = 1; k < order.size(); ++k)
    if (key(order[k]) == key(order[k - 1])) {
      *error =
          order[k]->file + ": screen name " + order[k]->name + " also in " + order[k - 1]->file;
      return false;
    }

  std::vector<uint8_t> lib(1546, 0);
  lib[0] = 0x02, lib[1] = 'S', lib[2] = 'L', lib[3] = 0x02;
  std::string st = stamp;
  st.resize(17, ' ');
  lib[4] = 17;
  for (int k = 0; k < 17; ++k) lib[size_t(5 + k)] = uint8_t(st[size_t(k)]);
  lib[22] = uint8_t(order.size() & 0xFF);
  lib[23] = uint8_t(order.size() >> 8);
  lib[27] = 46;
  lib[28] = 1500 & 0xFF;
  lib[29] = 1500 >> 8;
  for (size_t k = 0; k < order.size(); ++k) {
    std::vector<uint8_t> image = EncodeSqz(*order[k]);
    uint8_t* e = &lib[46 + k * 15];
    std::string name = key(order[k]);
    for (int j = 0; j < 8; ++j) e[j] = uint8_t(name[size_t(j)]);
    uint32_t offset = uint32_t(lib.size());
    if (offset + image.size() > 999999) {
      *error = "library larger than 999999 bytes";
      return false;
    }
    e = &lib[46 + k * 15];
    PutBcd3(e + 8, offset);
    for (int j = 0; j < 4; ++j) e[11 + j] = uint8_t(image.size() >> (8 * j));
    lib.insert(lib.end(), image.begin(), image.end());
  }
  PutBcd3(&lib[24], uint32_t(lib.size()));
  *library = std::move(lib);
  return true;
}

std::string EmitCpp(const std::vector<uint8_t>& library, const std::string& symbol,
                    const std::vector<std::string>& sources) {
  std::vector<std::string> parts;
  for (size_t a = 0;;) {
    size_t b = symbol.find("::", a);
    parts.push_back(symbol.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (b == std::string::npos) break;
    a = b + 2;
  }
  std::string name = parts.back();
  parts.pop_back();
  std::string out = "// Generated by screenc from:";
  for (const auto& s : sources) out += "\n//   " + s;
  out += "\n// Do not edit: change the screen sources.\n#include \"screen/sqz.h\"\n\n";
  for (const auto& p : parts) out += "namespace " + p + " {\n";
  out +=
      "namespace {\nconst uint8_t kScreenLibraryBytes[" + std::to_string(library.size()) + "] = {";
  char buf[8];
  for (size_t k = 0; k < library.size(); ++k) {
    if (k % 16 == 0) out += "\n   ";
    std::snprintf(buf, sizeof buf, " 0x%02X,", library[k]);
    out += buf;
  }
  out += "\n};\n}  // namespace\n";
  out += "extern const screen::LinkedLibrary " + name + ";\n";
  out += "const screen::LinkedLibrary " + name +
         " = {kScreenLibraryBytes, sizeof kScreenLibraryBytes};\n";
  for (size_t k = parts.size(); k-- > 0;) out += "}  // namespace " + parts[k] + "\n";
  return out;
}

}  // namespace screenc
