// The window toolkit's string, keyboard and screen-writing operations, on the
// platform's video buffer and keyboard ring.
//
// Screen writes go cell by cell through VideoWrite and are clipped to the
// screen (80 columns, VideoRows() rows); nothing wraps. Numbers are read and
// written with "." as the decimal point whatever the locale.
#include "platform/toolkit.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/bios.h"

namespace toolkit {

namespace {

int status = 0;

// Faults of the toolkit itself: recorded, never acted on.
constexpr int kBadArea = 1;

// The sum is cut to one byte: foreground 14 on background 1 gives 14 + 16 = 0x1E, and a background
// of 8 or more sets the top bit.
uint8_t Attr(int fg, int bg) { return uint8_t((fg + 16 * bg) & 0xFF); }

bool OnScreen(int col, int row) {
  return col >= 1 && col <= 80 && row >= 1 && row <= platform::VideoRows();
}

// Rows lie one after another, 160 bytes each, with a character byte and then its attribute byte
// per cell. Column 78 of row 3 is at 2 * 160 + 77 * 2 = 474. The result means something only for a
// position that OnScreen accepts.
int Offset(int col, int row) { return (row - 1) * 160 + (col - 1) * 2; }

// The clipping of PutText and BoxWindow happens here, cell by cell, so they may pass positions
// outside the screen, negative ones included.
void PutCell(int col, int row, uint8_t ch, uint8_t attr) {
  if (!OnScreen(col, row)) return;
  uint8_t cell[2] = {ch, attr};
  platform::VideoWrite(Offset(col, row), cell, 2);
}

std::string Trimmed(const std::string& text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

// Whole text as a decimal integer (optional sign, blanks around allowed).
bool ParseLong(const std::string& text, int64_t* v) {
  std::string t = Trimmed(text);
  if (t.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    i = 1;
  }
  // A sign with no digit after it is not a number.
  if (i >= t.size()) return false;
  int64_t r = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    r = r * 10 + (t[i] - '0');
    // Checked after each digit, so r is at most 2^33 before the next multiplication and cannot
    // overflow 64 bits. The bound lies well above the 32-bit range, so the callers' own range
    // checks still decide about values such as -2147483648.
    if (r > (int64_t(1) << 33)) return false;
  }
  *v = neg ? -r : r;
  return true;
}

// The BIOS data area keeps the current video mode at offset 49h; mode 7 is monochrome text.
bool IsMono() { return platform::BiosByte(0x49) == 7; }

// Video BIOS function 01h takes the cursor's first scan line in the high byte of cx and its last
// in the low byte.
void SetCursorShape(uint16_t shape) {
  platform::Regs r;
  r.set_ah(0x01);
  r.cx = shape;
  platform::VideoBios(r);
}

// Scan codes that come back as 128 + scan.
bool ListedScan(int s) {
  // The gaps matter: a scan code outside these ranges, such as 74, 76 or 132, makes ReadKeyCode
  // wait for another key. The upper limit of 127 keeps 128 + scan within 255.
  return (s >= 15 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50) ||
         (s >= 59 && s <= 68) || (s >= 71 && s <= 73) || s == 75 || s == 77 ||
         (s >= 79 && s <= 127);
}

}  // namespace

// ---- strings ----------------------------------------------------------------------
std::string CentrePad(const std::string& text, int width, char fill) {
  if (width <= 0) return {};
  int len = int(text.size());
  // Too long a text loses characters at both ends, the odd one at the back: "abcdefg" in width 4
  // skips 3 / 2 = 1 in front and gives "bcde".
  if (len >= width) return text.substr(size_t((len - width) / 2), size_t(width));
  // An odd blank goes behind the text: "abc" in width 6 gets one fill character in front and two
  // behind.
  int front = (width - len) / 2;
  return std::string(size_t(front), fill) + text + std::string(size_t(width - len - front), fill);
}

std::string UpCaseText(const std::string& text) {
  std::string s = text;
  // Only the letters a to z change; accented characters of the code page keep their bytes.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string StripChar(char mode, char ch, const std::string& text) {
  switch (mode) {
    case 'L':
    case 'l': {
      size_t b = text.find_first_not_of(ch);
      return b == std::string::npos ? std::string() : text.substr(b);
    }
    case 'R':
    case 'r': {
      size_t e = text.find_last_not_of(ch);
      return e == std::string::npos ? std::string() : text.substr(0, e + 1);
    }
    case 'B':
    case 'b':
      return StripChar('R', ch, StripChar('L', ch, text));
    case 'A':
    case 'a': {
      std::string s;
      for (char c : text)
        if (c != ch) s += c;
      return s;
    }
  }
  // An unknown mode leaves the text as it is.
  return text;
}

std::string LongToText(int32_t value) { return std::to_string(value); }

int32_t TextToLong(const std::string& text) {
  int64_t v;
  // The order of the tests matters: v is set only when ParseLong succeeds, so the range may be
  // looked at only after that.
  if (!ParseLong(text, &v) || v < INT32_MIN || v > INT32_MAX) return 0;
  return int32_t(v);
}

int16_t TextToInt(const std::string& text) {
  int64_t v;
  if (!ParseLong(text, &v) || v < INT16_MIN || v > INT16_MAX) return 0;
  return int16_t(v);
}

double TextToReal(const std::string& text) {
  std::string t = Trimmed(text);
  // std::from_chars takes a leading minus but no plus, so the plus is removed first.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return 0;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The number must use up the whole text: "1,5" stops at the comma and gives 0. The finite test
  // is needed because from_chars also reads "inf" and "nan".
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return 0;
  return v;
}

std::string RealToText(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 20) decimals = 20;
  if (!std::isfinite(value)) value = 0;
  // Room for the longest result: 309 digits before the point, a sign, the point and 20 decimals.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  std::string s(buf, end);
  // "-0.00" reads as 0
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

int LastCharPos(const std::string& text, char ch) {
  size_t p = text.rfind(ch);
  return p == std::string::npos ? 0 : int(p) + 1;
}

// ---- screen -------------------------------------------------------------------------
void PutText(int col, int row, int fg, int bg, const std::string& text) {
  uint8_t attr = Attr(fg, bg);
  // Clipping on the left drops characters rather than shifting the text: from column -1, "abc"
  // shows only its "c", in column 1.
  for (size_t i = 0; i < text.size(); ++i) PutCell(col + int(i), row, uint8_t(text[i]), attr);
}

void PutTextCentred(int firstCol, int lastCol, int row, int fg, int bg, const std::string& text) {
  int width = lastCol - firstCol + 1;
  int len = int(text.size());
  // A text that fills or exceeds the range starts at firstCol and may run on past lastCol; only
  // the screen edge cuts it.
  int col = len >= width ? firstCol : firstCol + (width - len) / 2;
  PutText(col, row, fg, bg, text);
}

void BoxWindow(int left, int top, int right, int bottom, int fg, int bg, int style) {
  if (left > right || top > bottom) {
    status = kBadArea;
    return;
  }
  // corners top-left, top-right, bottom-left, bottom-right; horizontal; vertical
  static constexpr uint8_t kSingle[6] = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
  static constexpr uint8_t kDouble[6] = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
  // Any style other than 2 draws the single line.
  const uint8_t* f = style == 2 ? kDouble : kSingle;
  uint8_t attr = Attr(fg, bg);
  // Each cell of the rectangle is written, the inside as blanks in the box's colours, so whatever
  // stood there is lost unless the caller saved it.
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      uint8_t ch = ' ';
      bool edgeRow = r == top || r == bottom, edgeCol = c == left || c == right;
      if (edgeRow && edgeCol) {
        ch = r == top ? (c == left ? f[0] : f[1]) : (c == left ? f[2] : f[3]);
      } else if (edgeRow) {
        ch = f[4];
      } else if (edgeCol) {
        ch = f[5];
      }
      PutCell(c, r, ch, attr);
    }
  }
}

int PromptLine(int col, int row, int fg, int bg, const std::string& text) {
  // The right corner is inclusive. An empty text would put it left of col, an inverted area that
  // sets the status, hence the two tests for empty text below.
  int right = col + int(text.size()) - 1;
  std::vector<uint8_t> under;
  if (!text.empty()) under = SaveTextArea(col, row, right, row);
  PutText(col, row, fg, bg, text);
  int key = ReadKeyCode();
  if (!text.empty()) RestoreTextArea(col, row, right, row, under);
  return key;
}

void CursorTo(int col, int row) {
  platform::Regs r;
  // Video BIOS function 02h counts from 0, so column 10, row 5 goes out as 9 and 4; bh chooses
  // display page 0.
  r.set_ah(0x02);
  r.set_bh(0);
  r.set_dl(uint8_t(col - 1));
  r.set_dh(uint8_t(row - 1));
  platform::VideoBios(r);
}

void BlockCursor() { SetCursorShape(IsMono() ? 0x000D : 0x0007); }

void LineCursor() { SetCursorShape(IsMono() ? 0x0B0C : 0x0607); }

std::vector<uint8_t> SaveTextArea(int left, int top, int right, int bottom) {
  std::vector<uint8_t> cells;
  if (left > right || top > bottom) {
    status = kBadArea;
    return cells;
  }
  cells.reserve(size_t(right - left + 1) * size_t(bottom - top + 1) * 2);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      // Cells outside the screen are stored as blanks with attribute 7, so the buffer always has
      // two bytes per cell, row by row, as RestoreTextArea expects. On the way back PutCell drops
      // them.
      bool on = OnScreen(c, r);
      cells.push_back(on ? platform::VideoPeek(Offset(c, r)) : uint8_t(' '));
      cells.push_back(on ? platform::VideoPeek(Offset(c, r) + 1) : uint8_t(0x07));
    }
  return cells;
}

void RestoreTextArea(int left, int top, int right, int bottom, const std::vector<uint8_t>& cells) {
  if (left > right || top > bottom) {
    status = kBadArea;
    return;
  }
  size_t need = size_t(right - left + 1) * size_t(bottom - top + 1) * 2;
  if (cells.size() < need) status = kBadArea;  // restores what the buffer holds
  // i runs through the buffer in step with the cells; the test on i + 1 in the inner loop ends the
  // writing at the last whole pair of a short buffer.
  size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right && i + 1 < cells.size(); ++c, i += 2)
      PutCell(c, r, cells[i], cells[i + 1]);
}

// ---- keyboard ---------------------------------------------------------------------
int ReadKeyCode() {
  for (;;) {
    uint16_t k = platform::KbdRead();
    int ch = k & 0xFF, scan = k >> 8;
    // The low byte is the character, the high byte the scan code. Extended keys have character 0,
    // or E0h for the separate cursor keys of an enhanced keyboard. E0h with scan code 0 is a typed
    // character and goes on to the beep below.
    if (ch == 0 || (ch == 0xE0 && scan != 0)) {
      if (ListedScan(scan)) return 128 + scan;
      continue;  // an extended key the toolkit does not report
    }
    if (ch >= 128) {
      platform::Beep();  // would be taken for a command key
      continue;
    }
    return ch;
  }
}

// No function here sets the status back to 0, so a fault stays visible after later calls that
// succeed.
int Status() { return status; }

}  // namespace toolkit
