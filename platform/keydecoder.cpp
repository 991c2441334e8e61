// Terminal input bytes to BIOS keys (scan code << 8 | character).
//
// The decoder knows the sequences real terminals send by itself (xterm and
// its kin, the Linux console, rxvt, tmux and GNU screen); terminfo's key
// tables are not consulted, as they miss much of what multiplexers send.
//
//   ESC [ params final     CSI: arrows, Home/End, editing keys, F-keys, with
//                          xterm modifiers "1;m" (m-1: 1 Shift, 2 Alt, 4 Ctrl)
//                          and rxvt's "$" (Shift) "^" (Ctrl) "@" (Ctrl-Shift)
//   ESC [ [ A..E           Linux console F1-F5
//   ESC O [m] final        SS3: F1-F4, arrows, Home/End, keypad
//   ESC c                  Alt-c (Alt-letters give their scan code, char 0)
//   ESC alone              Esc, once the short time-out has passed (Flush)
//
// By the terminal's family (TerminalKindFor, from TERM): the Linux console
// and rxvt send the same "ESC [ 23 ~" and "ESC [ 24 ~" for F11 and F12 as for
// Shift-F1 and Shift-F2; there they are read as Shift-F1 and Shift-F2, the
// keys the programs use. The Linux console also sends "ESC [ G" for the
// keypad's centre key (kept as 4C00h, the stand-in for Scroll Lock there) and
// "ESC TAB" for Shift-Tab.
//   DEL 127, BS 8          Backspace 0E08h; CR 13 Enter 1C0Dh; TAB 0F09h
//   UTF-8                  the CP437 byte (scan 0); no CP437 form: a beep.
//                          A byte that is no valid UTF-8 counts as Latin-1.
// Sequences that name no PC key (focus reports, keypad centre, mouse) are
// dropped whole.
#include <array>
#include <vector>

#include "platform/cp437.h"
#include "platform/frontend.h"

namespace platform {

namespace {

constexpr char kEsc = 0x1B;
constexpr uint16_t kKeypadCentre = 0x4C00;

// PC scan code of each ASCII character 00h-7Fh on a US keyboard.
constexpr std::array<uint8_t, 128> kScan = {
    // 00h-1Fh: Ctrl-@ Ctrl-A .. Ctrl-Z, Esc, Ctrl-\ Ctrl-] Ctrl-^ Ctrl-_
    0x03,
    0x1E,
    0x30,
    0x2E,
    0x20,
    0x12,
    0x21,
    0x22,
    0x0E,
    0x0F,
    0x1C,
    0x25,
    0x26,
    0x1C,
    0x31,
    0x18,
    0x19,
    0x10,
    0x13,
    0x1F,
    0x14,
    0x16,
    0x2F,
    0x11,
    0x2D,
    0x15,
    0x2C,
    0x01,
    0x2B,
    0x1B,
    0x07,
    0x0C,
    // 20h-2Fh: space ! " # $ % & ' ( ) * + , - . /
    0x39,
    0x02,
    0x28,
    0x04,
    0x05,
    0x06,
    0x08,
    0x28,
    0x0A,
    0x0B,
    0x09,
    0x0D,
    0x33,
    0x0C,
    0x34,
    0x35,
    // 30h-3Fh: 0-9 : ; < = > ?
    0x0B,
    0x02,
    0x03,
    0x04,
    0x05,
    0x06,
    0x07,
    0x08,
    0x09,
    0x0A,
    0x27,
    0x27,
    0x33,
    0x0D,
    0x34,
    0x35,
    // 40h-5Fh: @ A-Z [ \ ] ^ _
    0x03,
    0x1E,
    0x30,
    0x2E,
    0x20,
    0x12,
    0x21,
    0x22,
    0x23,
    0x17,
    0x24,
    0x25,
    0x26,
    0x32,
    0x31,
    0x18,
    0x19,
    0x10,
    0x13,
    0x1F,
    0x14,
    0x16,
    0x2F,
    0x11,
    0x2D,
    0x15,
    0x2C,
    0x1A,
    0x2B,
    0x1B,
    0x07,
    0x0C,
    // 60h-7Fh: ` a-z { | } ~ DEL
    0x29,
    0x1E,
    0x30,
    0x2E,
    0x20,
    0x12,
    0x21,
    0x22,
    0x23,
    0x17,
    0x24,
    0x25,
    0x26,
    0x32,
    0x31,
    0x18,
    0x19,
    0x10,
    0x13,
    0x1F,
    0x14,
    0x16,
    0x2F,
    0x11,
    0x2D,
    0x15,
    0x2C,
    0x1A,
    0x2B,
    0x1B,
    0x29,
    0x0E,
};

uint16_t Word(uint8_t scan, uint8_t ch) { return uint16_t(scan << 8 | ch); }

// A character typed on its own.
uint16_t CharKey(uint8_t c) {
  switch (c) {
    case 0x7F:
    case 0x08:
      return 0x0E08;  // Backspace, whichever the terminal sends
    case 0x0A:
      return 0x1C0A;  // Ctrl-Enter
    case 0x00:
      return 0x0300;  // Ctrl-@ (Ctrl-Space)
  }
  return c < 0x80 ? Word(kScan[c], c) : Word(0, c);
}

// Alt with a character key (ESC prefix); 0 when the PC has no such key.
uint16_t AltKey(uint8_t c) {
  if (c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return Word(kScan[c], 0);
  if (c >= '1' && c <= '9') return Word(uint8_t(0x78 + c - '1'), 0);
  switch (c) {
    case '0':
      return 0x8100;
    case '-':
      return 0x8200;
    case '=':
      return 0x8300;
    case 0x7F:
    case 0x08:
      return 0x0E00;  // Alt-Backspace
    case 0x0D:
      return 0x1C00;  // Alt-Enter
    case 0x09:
      return 0xA500;  // Alt-Tab
    case '[':
    case ']':
    case ';':
    case '\'':
    case '`':
    case '\\':
    case ',':
    case '.':
    case '/':
      return Word(kScan[c], 0);
  }
  return 0;
}

// Keys that are not characters.
enum Named { kNone, kUp, kDown, kRight, kLeft, kHome, kEnd, kIns, kDel, kPgUp, kPgDn, kF1 };
// kF1 + 0 .. kF1 + 11 are F1 .. F12.

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

uint16_t NamedKey(int k, int mods) {
  if (k >= kF1) {
    int f = k - kF1;  // 0..11
    if (f < 10) {
      uint8_t base = (mods & kAlt) ? 0x68 : (mods & kCtrl) ? 0x5E : (mods & kShift) ? 0x54 : 0x3B;
      return Word(uint8_t(base + f), 0);
    }
    uint8_t base = (mods & kAlt) ? 0x8B : (mods & kCtrl) ? 0x89 : (mods & kShift) ? 0x87 : 0x85;
    return Word(uint8_t(base + f - 10), 0);
  }
  // {plain, Ctrl, Alt}; Shift leaves the grey keys as they are.
  static constexpr uint8_t kTable[][3] = {
      {0, 0, 0},          {0x48, 0x8D, 0x98},  // Up
      {0x50, 0x91, 0xA0},                      // Down
      {0x4D, 0x74, 0x9D},                      // Right
      {0x4B, 0x73, 0x9B},                      // Left
      {0x47, 0x77, 0x97},                      // Home
      {0x4F, 0x75, 0x9F},                      // End
      {0x52, 0x92, 0xA2},                      // Ins
      {0x53, 0x93, 0xA3},                      // Del
      {0x49, 0x84, 0x99},                      // PgUp
      {0x51, 0x76, 0xA1},                      // PgDn
  };
  if (k <= kNone || k > kPgDn) return 0;
  int col = (mods & kCtrl) ? 1 : (mods & kAlt) ? 2 : 0;
  return Word(kTable[k][col], 0);
}

// xterm's modifier parameter (1 + bits) to our bits.
int XtermMods(int param) { return param > 1 ? (param - 1) & 7 : 0; }

// The number key of "ESC [ n ~" (vt220 and Linux console numbering).
int TildeKey(int n, int* mods) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kIns;
    case 3:
      return kDel;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPgUp;
    case 6:
      return kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kF1 + n - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kF1 + 5 + n - 17;
    case 23:
      return kF1 + 10;  // F11 (rxvt and the Linux console: also Shift-F1)
    case 24:
      return kF1 + 11;  // F12 (also Shift-F2)
    // rxvt and the Linux console send Shift-F3 .. Shift-F10 as F13 .. F20.
    case 25:
    case 26:
      *mods |= kShift;
      return kF1 + 2 + n - 25;
    case 28:
    case 29:
      *mods |= kShift;
      return kF1 + 4 + n - 28;
    case 31:
    case 32:
    case 33:
    case 34:
      *mods |= kShift;
      return kF1 + 6 + n - 31;
  }
  return kNone;
}

// A character with xterm's modifyOtherKeys / CSI u modifiers.
uint16_t ModifiedChar(int code, int mods) {
  if (code < 0 || code > 0x7F) {
    uint8_t c;
    if (code > 0 && UnicodeToCp437(char32_t(code), &c)) return CharKey(c);
    return 0;
  }
  uint8_t c = uint8_t(code);
  if (code == 9 && (mods & kShift)) return 0x0F00;
  if (mods & kAlt) return AltKey(c);
  if ((mods & kCtrl) && ((c >= '@' && c <= '_') || (c >= 'a' && c <= 'z'))) {
    return CharKey(uint8_t(c & 0x1F));
  }
  return CharKey(c);
}

// Result of decoding at the start of the buffer.
struct Step {
  size_t used = 0;    // bytes consumed; 0: the sequence is not complete yet
  uint16_t key = 0;   // 0: nothing to deliver (a dropped sequence)
  bool beep = false;  // a character with no CP437 form
};

Step Csi(const std::string& s, TerminalKind kind) {
  // s[0] ESC, s[1] '['
  size_t n = s.size();
  if (n < 3) return {};
  if (s[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (n < 4) return {};
    char c = s[3];
    if (c >= 'A' && c <= 'E') return {4, NamedKey(kF1 + c - 'A', 0)};
    return {4, 0};
  }
  std::vector<int> params;
  int cur = -1;
  char priv = 0;
  size_t i = 2;
  for (; i < n; ++i) {
    unsigned char c = s[i];
    if (c >= '0' && c <= '9') {
      cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
      if (cur > 100000) cur = 100000;
    } else if (c == ';' || c == ':') {
      params.push_back(cur);
      cur = -1;
    } else if (c >= '<' && c <= '?') {
      if (i == 2) priv = char(c);
    } else if (c == '$' && i > 2) {
      break;  // rxvt's Shift marker ends the sequence
    } else if (c >= 0x20 && c <= 0x2F) {
      // intermediate byte: kept going
    } else if (c >= 0x40 && c <= 0x7E) {
      break;
    } else {
      return {i, 0};  // broken sequence: drop what came before the stray byte
    }
    if (i > 40) return {i + 1, 0};  // nothing sends this much
  }
  if (i >= n) return {};
  if (cur >= 0 || !params.empty()) params.push_back(cur);
  char final = s[i];
  size_t used = i + 1;
  auto param = [&](size_t k, int def) {
    return k < params.size() && params[k] >= 0 ? params[k] : def;
  };
  if (priv) return {used, 0};            // mouse reports and other private replies
  if (final == 'M' && params.empty()) {  // X10 mouse report: three more bytes
    if (n < used + 3) return {};
    return {used + 3, 0};
  }
  int mods = XtermMods(param(1, 1));
  switch (final) {
    case 'A':
      return {used, NamedKey(kUp, mods)};
    case 'B':
      return {used, NamedKey(kDown, mods)};
    case 'C':
      return {used, NamedKey(kRight, mods)};
    case 'D':
      return {used, NamedKey(kLeft, mods)};
    case 'H':
      return {used, NamedKey(kHome, mods)};
    case 'F':
      return {used, NamedKey(kEnd, mods)};
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return {used, NamedKey(kF1 + final - 'P', mods)};
    case 'G':  // the keypad's centre key
      return {used, uint16_t(kind == TerminalKind::Linux ? kKeypadCentre : 0)};
    case 'Z':
      return {used, uint16_t(mods & kAlt ? 0xA500 : 0x0F00)};  // Shift-Tab
    case 'a':
      return {used, NamedKey(kUp, kShift)};  // rxvt Shift-arrows
    case 'b':
      return {used, NamedKey(kDown, kShift)};
    case 'c':
      return {used, NamedKey(kRight, kShift)};
    case 'd':
      return {used, NamedKey(kLeft, kShift)};
    case 'u':
      return {used, ModifiedChar(param(0, -1), mods)};
    case '~':
    case '$':
    case '^':
    case '@': {
      int first = param(0, -1);
      if (final == '~' && first == 27) return {used, ModifiedChar(param(2, -1), mods)};
      if (final == '~' && kind != TerminalKind::Xterm && (first == 23 || first == 24))
        return {used, NamedKey(kF1 + first - 23, mods | kShift)};  // Shift-F1, Shift-F2
      if (final == '$') mods |= kShift;
      if (final == '^') mods |= kCtrl;
      if (final == '@') mods |= kCtrl | kShift;
      int k = TildeKey(first, &mods);
      return {used, k == kNone ? uint16_t(0) : NamedKey(k, mods)};
    }
  }
  return {used, 0};
}

Step Ss3(const std::string& s) {
  // s[0] ESC, s[1] 'O'
  size_t n = s.size();
  if (n < 3) return {};
  size_t i = 2;
  int mods = 0;
  if (s[2] >= '0' && s[2] <= '9') {  // old xterm: ESC O 5 P
    if (n < 4) return {};
    mods = XtermMods(s[2] - '0');
    i = 3;
  }
  char c = s[i];
  size_t used = i + 1;
  switch (c) {
    case 'A':
      return {used, NamedKey(kUp, mods)};
    case 'B':
      return {used, NamedKey(kDown, mods)};
    case 'C':
      return {used, NamedKey(kRight, mods)};
    case 'D':
      return {used, NamedKey(kLeft, mods)};
    case 'H':
      return {used, NamedKey(kHome, mods)};
    case 'F':
      return {used, NamedKey(kEnd, mods)};
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return {used, NamedKey(kF1 + c - 'P', mods)};
    case 'a':
      return {used, NamedKey(kUp, kCtrl)};  // rxvt Ctrl-arrows
    case 'b':
      return {used, NamedKey(kDown, kCtrl)};
    case 'c':
      return {used, NamedKey(kRight, kCtrl)};
    case 'd':
      return {used, NamedKey(kLeft, kCtrl)};
    case 'M':
      return {used, 0x1C0D};  // keypad Enter
    case 'j':
      return {used, CharKey('*')};
    case 'k':
      return {used, CharKey('+')};
    case 'l':
      return {used, CharKey(',')};
    case 'm':
      return {used, CharKey('-')};
    case 'n':
      return {used, CharKey('.')};
    case 'o':
      return {used, CharKey('/')};
    case 'X':
      return {used, CharKey('=')};
  }
  if (c >= 'p' && c <= 'y') return {used, CharKey(uint8_t('0' + c - 'p'))};
  return {used, 0};
}

// One UTF-8 character (or a Latin-1 byte where the bytes are no UTF-8).
Step Utf8(const std::string& s, bool timeout) {
  unsigned char b = s[0];
  int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  char32_t u = b;
  size_t used = 1;
  if (len > 0 && b != 0xC0 && b != 0xC1 && b < 0xF5) {
    char32_t v = b & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      if (size_t(k) >= s.size()) {
        if (!timeout) return {};
        ok = false;
        break;
      }
      unsigned char cb = s[k];
      if ((cb & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      v = (v << 6) | (cb & 0x3F);
    }
    if (ok) {
      u = v;
      used = size_t(len);
    }
  }
  uint8_t c;
  if (UnicodeToCp437(u, &c)) return {used, CharKey(c)};
  Step st{used, 0};
  st.beep = true;
  return st;
}

Step DecodeOne(const std::string& s, bool timeout, TerminalKind kind) {
  unsigned char b = s[0];
  if (b >= 0x80) return Utf8(s, timeout);
  if (b != kEsc) return {1, CharKey(b)};
  if (s.size() < 2) return timeout ? Step{1, 0x011B} : Step{};
  unsigned char c = s[1];
  Step st;
  if (c == '[') {
    st = Csi(s, kind);
  } else if (c == 'O') {
    st = Ss3(s);
  } else if (c == '\t' && kind == TerminalKind::Linux) {
    return {2, 0x0F00};  // Shift-Tab
  } else if (c == kEsc || c >= 0x80) {
    return {1, 0x011B};  // Esc, then whatever follows on its own
  } else {
    uint16_t k = AltKey(c);
    if (k) return {2, k};
    return {1, 0x011B};
  }
  if (st.used == 0 && timeout) {
    // "ESC [" or "ESC O" and nothing more: Alt with that key; a longer
    // unfinished sequence: Esc, then the rest as typed.
    uint16_t k = s.size() == 2 ? AltKey(c) : 0;
    return k ? Step{2, k} : Step{1, 0x011B};
  }
  return st;
}

}  // namespace

TerminalKind TerminalKindFor(const std::string& term) {
  if (term.rfind("linux", 0) == 0) return TerminalKind::Linux;
  if (term.rfind("rxvt", 0) == 0) return TerminalKind::Rxvt;
  return TerminalKind::Xterm;
}

StandInKeys StandInsFor(TerminalKind kind) {
  switch (kind) {
    case TerminalKind::Linux:
      return {kKeypadCentre, 0x5400, 0x5500};  // keypad 5; F11/Shift-F1, F12/Shift-F2
    case TerminalKind::Rxvt:
      return {0x8800, 0x8700, 0x8A00};  // Shift-F12; Shift-F11, Ctrl-F12
    case TerminalKind::Xterm:
      break;
  }
  return {0x8600, 0x8800, 0x8A00};  // F12; Shift-F12, Ctrl-F12
}

void KeyDecoder::Feed(const std::string& bytes) {
  buf_ += bytes;
  Decode(false);
}

std::vector<uint16_t> KeyDecoder::Take() {
  std::vector<uint16_t> keys;
  keys.swap(out_);
  return keys;
}

bool KeyDecoder::Pending() const { return !buf_.empty(); }

void KeyDecoder::Flush() { Decode(true); }

void KeyDecoder::Decode(bool timeout) {
  size_t pos = 0;
  while (pos < buf_.size()) {
    std::string rest = buf_.substr(pos, 64);
    Step st = DecodeOne(rest, timeout, kind_);
    if (st.used == 0) break;
    pos += st.used;
    if (st.key) out_.push_back(st.key);
    if (st.beep) ++beeps;
  }
  buf_.erase(0, pos);
}

namespace keys {
// A character key as the PC keyboard gives it: the decoder's own table.
uint16_t Char(uint8_t c) { return CharKey(c); }
}  // namespace keys

}  // namespace platform
