// Program helper routines.
#include "screen/helpers.h"

#include <algorithm>
#include <map>

#include "platform/bios.h"
#include "platform/runtime.h"
#include "platform/toolkit.h"
#include "screen/window.h"

namespace screen {

namespace {

// JustifyText cuts its input to this length first, and the padding helpers do not fill beyond it.
constexpr size_t kMaxText = 255;

// Only ever lengthens a text within the limit. A zero or negative width changes nothing, because
// the comparison is signed, and a width of 300 fills up to 255.
void PadRight(std::string& t, int width) {
  if (static_cast<int>(t.size()) < width) t.resize(std::min<size_t>(width, kMaxText), ' ');
}

void PadLeft(std::string& t, int width) {
  int n = std::min<int>(width, kMaxText) - static_cast<int>(t.size());
  if (n > 0) t.insert(0, n, ' ');
}

// The last character stays even if it is a blank: three blanks become one, and an empty text stays
// empty.
void StripLeadingKeepOne(std::string& t) {
  size_t n = 0;
  while (n + 1 < t.size() && t[n] == ' ') ++n;
  t.erase(0, n);
}

// Built on the first call and kept afterwards. Codes absent from the table make ShowErrorText fall
// back on the caller's text.
const std::map<uint16_t, const char*>& ErrorTexts() {
  static const std::map<uint16_t, const char*> texts = {
      {1, "Invalid DOS function code"},
      {2, "File not found"},
      {3, "Path not found"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {6, "Invalid file handle"},
      {8, "Not enough memory"},
      {12, "Invalid file access code"},
      {15, "Invalid drive number"},
      {16, "Cannot remove current directory"},
      {17, "Cannot rename across drives"},
      {100, "Disk read error"},
      {101, "Disk write error"},
      {102, "File not assigned"},
      {103, "File not open"},
      {104, "File not open for input"},
      {105, "File not open for output"},
      {106, "Invalid numeric format"},
      {150, "Disk write protected"},
      {151, "Unknown unit"},
      {152, "Drive not ready"},
      {153, "Unknown command"},
      {154, "CRC error in data"},
      {155, "Bad drive request structure length"},
      {156, "Disk seek error"},
      {157, "Unknown media type"},
      {158, "Disk Sector not found"},
      {159, "Printer out of paper"},
      {160, "Device write fault"},
      {161, "Device read fault"},
      {162, "Hardware failure"},
      {200, "Division by zero error"},
      {201, "Range check error"},
      {202, "Stack overflow error"},
      {203, "Heap overflow error"},
      {204, "Invalid pointer operation"},
      {205, "Floating point overflow"},
      {206, "Floating point underflow"},
      {207, "Invalid floating point operation"},
      {208, "Overlay manager not installed"},
      {209, "Overlay file read error"},
      {210, "Not a dBASE data file"},
      {211, "Invalid field type encountered"},
      {212, "Request beyond range"},
      {213, "End of file found unexpectedly"},
      {214, "Database already in use"},
      {215, "No database in use"},
      {216, "Invalid size"},
      {217, "Insufficient memory"},
      {218, "Invalid pointer specified"},
      {219, "Cannot duplicate file handle"},
      {220, "Invalid parameter"},
      {221, "Index file not open"},
      {222, "Corrupted index file"},
      {223, "Index version mismatch"},
      {224, "Cyclical relation detected"},
      {225, "Exclusive Use Required"},
      {239, "Missing colon in time"},
      {240, "Non-numeric character in time"},
      {241, "Invalid time specified"},
      {242, "Negative time specified"},
      {243, "TimeDiff result negative"},
      {244, "LPT device number missing"},
      {245, "LPT device number out of range"},
      {246, "No print device found"},
      {247, "Insufficient number of parameters"},
      {248, "Invalid baud rate"},
      {249, "Invalid parity"},
      {250, "Invalid word length"},
      {251, "Invalid number of stop bits"},
      {252, "Unable to initialize serial port for print spooling"},
      {253, "Not enough memory for spooler buffer"},
      {254, "Dedur internal error"},
  };
  return texts;
}

}  // namespace

void JustifyText(char mode, int width, std::string& text) {
  if (text.size() > kMaxText) text.resize(kMaxText);
  switch (mode) {
    case 'C':
    case 'c': {
      StripLeadingKeepOne(text);
      // An odd blank goes to the right: "ab" in width 7 gets (7 - 2) / 2 = 2 blanks in front and 3
      // behind. Trailing blanks already in the text count as part of it.
      int n = (width - static_cast<int>(text.size())) / 2;
      if (n > 0) text.insert(0, n, ' ');
      // Also brings the text back to the limit when a width above 255 made the insert overshoot
      // it.
      PadRight(text, width);
      break;
    }
    case 'D':
    case 'd':
      // Only the letters A to Z change, whatever the locale; other bytes, accented letters
      // included, stay as they are.
      for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      break;
    case 'L':
    case 'l':
      StripLeadingKeepOne(text);
      PadRight(text, width);
      break;
    case 'N':
    case 'n':
      // The old text is dropped and replaced by zero characters, not blanks. Width 0 still gives
      // one of them, and 300 gives 255.
      text.assign(std::clamp<int>(width, 1, kMaxText), '\0');
      break;
    case 'P':
    case 'p':
      PadRight(text, width);
      break;
    case 'R':
    case 'r':
      while (text.size() > 1 && text.back() == ' ') text.pop_back();
      // With its trailing blanks gone, "ab  " in width 5 becomes three blanks and "ab".
      PadLeft(text, width);
      break;
    case 'S':
    case 's':
      // For a text of blanks the search returns npos, and the minimum turns that into the full
      // length, so the result is empty, where mode L would keep one blank.
      text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
      break;
    case 'T':
    case 't': {
      size_t last = text.find_last_not_of(' ');
      text.erase(last == std::string::npos ? 0 : last + 1);
      break;
    }
    case 'U':
    case 'u':
      for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      break;
    default:
      break;
  }
  if (text.size() > kMaxText) text.resize(kMaxText);
}

// An entry is two bytes, the character and then its scan code. The tail moves on only after both
// are written, so it does not point past a half-written key.
void StuffKey(char c) {
  uint16_t tail = platform::BiosWord(0x1C);
  platform::SetBiosByte(tail, static_cast<uint8_t>(c));
  platform::SetBiosByte(tail + 1, 1);
  tail = static_cast<uint16_t>(tail + 2);
  // The last entry starts at offset 60. From there the tail would become 62, so it wraps to 30,
  // the start of the ring.
  if (tail > 60) tail = 30;
  platform::SetBiosWord(0x1C, tail);
}

// Equal head and tail mean an empty ring, so moving the tail back to the head drops the waiting
// keys without touching their bytes.
void FlushKeyboard() { platform::SetBiosWord(0x1C, platform::BiosWord(0x1A)); }

void ErrorBox(const std::string& text) {
  int len = static_cast<int>(text.size());
  // Text starts at column 17, two in from the frame. Ten characters end at column 26 and the frame
  // stands at 29; at the limit of 80 there is room for 63.
  int right = std::min(len + 19, 80);  // a long text is cut, the box stays on screen
  toolkit::BoxWindow(15, 10, right, 14, 0, 4, 2);
  toolkit::PutTextCentred(15, right, 10, 0, 4, "E R R O R");
  toolkit::PutTextCentred(15, right, 14, 0, 4, "Press any key");
  toolkit::PutText(17, 12, 7, 4, text.substr(0, std::max(right - 17, 0)));
  platform::KbdRead();  // the whole key, both halves of an extended one
}

void ErrorBoxRestored(const std::string& text) {
  WindowRec saved;
  // Saves up to column 80, the widest the box can get, so the area need not be worked out from the
  // text.
  SaveRect(15, 10, 80, 14, saved);
  ErrorBox(text);
  RestoreRect(saved);
}

void ErrorBoxRestored(const std::string& text, const std::string& second) {
  if (second.empty()) {
    ErrorBoxRestored(text);
    return;
  }
  WindowRec saved;
  SaveRect(15, 10, 80, 14, saved);
  // The longer line sets the width: 10 and 30 characters put the right edge at 49.
  int len = static_cast<int>(std::max(text.size(), second.size()));
  int right = std::min(len + 19, 80);
  toolkit::BoxWindow(15, 10, right, 14, 0, 4, 2);
  toolkit::PutTextCentred(15, right, 10, 0, 4, "E R R O R");
  toolkit::PutTextCentred(15, right, 14, 0, 4, "Press any key");
  toolkit::PutText(17, 12, 7, 4, text.substr(0, std::max(right - 17, 0)));
  toolkit::PutText(17, 13, 7, 4, second.substr(0, std::max(right - 17, 0)));
  platform::KbdRead();
  RestoreRect(saved);
}

// The table wins over the caller's text: code 2 gives "File not found" whatever was passed, while
// 500, which has no entry, shows the given text.
std::string ShowErrorText(uint16_t code, const std::string& text) {
  auto it = ErrorTexts().find(code);
  return it != ErrorTexts().end() ? it->second : text;
}

void ShowError(uint16_t code, const std::string& text, bool fatal) {
  if (code == 0) return;
  ErrorBox(ShowErrorText(code, text));
  // Tested after the box, so the user has seen the message and pressed a key before the program
  // goes on. The box is left on the screen, since ErrorBox does not restore what was under it.
  if (code == 222) return;
  if (code == 500 && !fatal) return;
  // Colour and full-screen window are set before the clear, because ClrScr fills just the current
  // window with the current attribute.
  platform::SetTextAttr(0x07);
  platform::Window(1, 1, 80, platform::VideoRows());
  platform::ClrScr();
  platform::Halt(0);
}

void FormatAmount(double value, std::string& out) {
  out = toolkit::StripChar('A', ' ', toolkit::RealToText(value, 2));
  bool negative = !out.empty() && out[0] == '-';
  // Counts the characters without the sign: the integer digits plus three for the point and
  // decimals. So 7 means four integer digits, and s shifts the positions past a minus.
  int n = static_cast<int>(out.size()) - (negative ? 1 : 0);
  int s = negative ? 1 : 0;
  // Positions count from 1, and the comma goes in front of the character at pos.
  auto comma = [&](int pos) { out.insert(static_cast<size_t>(pos - 1), 1, ','); };
  switch (n) {
    case 7:
      comma(s + 2);
      break;
    case 8:
      comma(s + 3);
      break;
    case 9:
      comma(s + 4);
      break;
    case 10:
      // The right-hand comma goes in first, so the left position is still valid. For -1234567.89,
      // n is 10 and s is 1: position 6 gives -1234,567.89, then position 3 gives -1,234,567.89.
      comma(s + 5);
      comma(s + 2);
      break;
    case 11:
      comma(s + 6);
      comma(s + 3);
      break;
    case 12:
      comma(s + 7);
      comma(s + 4);
      break;
    default:
      break;
  }
}

void NormalCursor() {
  platform::Regs r;
  // Video BIOS function 01h sets the cursor shape from CX, first scan line in the high byte and
  // last in the low one; 6 to 7 is the usual underline.
  r.ax = 0x0100;
  r.cx = 0x0607;
  platform::VideoBios(r);
}

}  // namespace screen
