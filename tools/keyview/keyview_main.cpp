// keyview: shows the code of every key it receives, as the toolkit's
// ReadKeyCode numbers keys (characters as themselves, extended keys as 128 +
// scan code), also those the toolkit drops: characters above 127 (an
// accented letter) and extended keys it has no code for (Ctrl-PgUp, 260).
// Esc twice in a row ends it.
#include <string>

#include "platform/bios.h"
#include "platform/runtime.h"
#include "platform/toolkit.h"

namespace {

// Reads keys in a loop and shows the latest code, the count and the last ten codes in a boxed
// window. RunProgram starts KeyView, which draws the labels once; Show then overwrites whole rows,
// since Padded fills them with blanks.
constexpr int kLeft = 10, kTop = 5, kRight = 70, kBottom = 16;
constexpr int kFg = 14, kBg = 1;  // yellow on blue
constexpr int kHistory = 10;

std::string Padded(const std::string& s, int width) {
  return s.size() >= size_t(width) ? s : s + std::string(size_t(width) - s.size(), ' ');
}

void Show(int row, const std::string& text) {
  // 70 - 10 - 7 = 53 columns from column 14, so the padding ends at 66, inside the frame.
  toolkit::PutText(kLeft + 4, row, kFg, kBg, Padded(text, kRight - kLeft - 7));
}

// The next key's code, whatever key it is.
int ReadAnyKey() {
  uint16_t k = platform::KbdRead();
  int ch = k & 0xFF, scan = k >> 8;
  if (ch == 0 || (ch == 0xE0 && scan != 0)) return 128 + scan;
  return ch;
}

void KeyView() {
  toolkit::BoxWindow(kLeft, kTop, kRight, kBottom, kFg, kBg, 2);
  toolkit::PutTextCentred(kLeft, kRight, kTop, 15, kBg, " Key codes ");
  Show(7, "Press a key to see its code.");
  Show(8, "Esc twice ends.");
  std::string history;
  int count = 0, escapes = 0;
  Show(10, "Key code:");
  Show(11, "Keys read: 0");
  Show(12, "Last keys:");
  for (;;) {
    toolkit::CursorTo(kLeft + 15, 10);
    int key = ReadAnyKey();
    ++count;
    std::string code = std::to_string(key);
    Show(10, "Key code: " + std::string(3 - std::min<size_t>(3, code.size()), ' ') + code);
    Show(11, "Keys read: " + std::to_string(count));
    history += (history.empty() ? "" : " ") + code;
    int n = 0;
    for (size_t i = history.size(); i-- > 0;)
      if (history[i] == ' ' && ++n == kHistory) {
        history.erase(0, i + 1);
        break;
      }
    Show(12, "Last keys: " + history);
    escapes = key == 27 ? escapes + 1 : 0;
    Show(14, escapes == 1 ? "Esc again ends." : "");
    if (escapes == 2) break;
  }
  Show(14, "Ended.");
}

}  // namespace

int main(int argc, char** argv) { return platform::RunProgram(argc, argv, KeyView); }
