// The message box.
//
// Layout of a box of n lines, width w (the longest visible line, or the
// button bar, at least 18 for the press-any-key forms):
//   text column  tc = (76 - w) div 2 + 3
//   frame        columns tc - 2 .. tc + w + 1, rows top .. top + h + 1,
//                h = n (+ 3 with a button bar)
//   saved cells  columns tc - 2 .. tc + w + 3, rows top .. top + h + 2
//   line i       row top + i;  button bar: row top + n + 2
// A centred box has top = (screen rows - (h + 2)) div 2; a box whose bottom
// would pass the last row is moved up. Everything saved or written is cut at
// the screen's edges.
#include "screen/msgbox.h"

#include <algorithm>
#include <vector>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "screen/video.h"
#include "screen/window.h"

namespace screen {

MsgBoxSettings MsgBoxStyle;
int MsgBoxTopRow = 255;

namespace {

int openBoxes = 0;
// Open boxes whose window made it onto the stack (a failed save pushes none).
std::vector<bool> openPushed;
uint16_t savedCursorShape = 0x0607;
bool threeDButtons = false;

constexpr uint8_t kSelectedButton = 15 + 16 * 0;
constexpr uint8_t kButton = 0 + 16 * 7;
const std::string kPressAnyKey = " Press any key... ";

int Rows() { return ScreenRows(); }

// Writes text at an absolute position, keeping to the screen.
void PutClipped(int col, int row, const std::string& text, uint8_t attr) {
  if (row < 1 || row > Rows() || text.empty()) return;
  int first = std::max(col, 1);
  int last = std::min(col + static_cast<int>(text.size()) - 1, 80);
  if (last < first) return;
  WriteText(text.substr(first - col, last - first + 1), row, first, attr);
}

uint8_t Clip(int v, int hi) { return static_cast<uint8_t>(std::clamp(v, 1, hi)); }

bool IsCode(char c) { return static_cast<uint8_t>(c) <= 5; }

int VisibleLength(const std::string& line) {
  return static_cast<int>(
      std::count_if(line.begin(), line.end(), [](char c) { return !IsCode(c); }));
}

// A key as 128 + scan code when extended, else the character upper-cased.
uint8_t ReadKeyCode(bool* extended = nullptr) {
  uint8_t c = kernel::GetKey();
  if (extended) *extended = c == 0;
  if (c == 0) return static_cast<uint8_t>(128 + kernel::GetKey());
  return static_cast<uint8_t>(UpCaseNational(static_cast<char>(c)));
}

// Whether a key is one of the closing keys: characters compared upper-cased,
// extended keys as they are (128 + scan code could read as a national letter).
bool IsClosingKey(uint8_t key, bool extended, const std::string& keys) {
  for (char kc : keys) {
    uint8_t k = static_cast<uint8_t>(kc);
    if (extended ? k == key : static_cast<uint8_t>(UpCaseNational(kc)) == key) return true;
  }
  return false;
}

void PopBox(bool restoreCursor) {
  if (openBoxes > 0) {
    bool pushed = openPushed.empty() ? true : openPushed.back();
    if (!openPushed.empty()) openPushed.pop_back();
    if (pushed) PopWindow();
    --openBoxes;
  }
  if (restoreCursor) SetCursorShape(savedCursorShape);
}

// Takes the first occurrence of word (upper-case) out of the message.
bool TakeWord(std::string& message, const std::string& word, size_t* at) {
  size_t p = UpperStr(message).find(word);
  if (p == std::string::npos) return false;
  message.erase(p, word.size());
  if (at) *at = p;
  return true;
}

struct Button {
  std::string word;
  int offset = 0;  // in the bar text
  uint8_t hotKey = 0;
};

void DrawButton(const Button& b, int barCol, int row, bool selected, uint8_t textBg) {
  int col = barCol + b.offset;
  std::string face = " " + b.word + " ";
  PutClipped(col, row, face, selected ? kSelectedButton : kButton);
  if (!threeDButtons) return;
  int end = col + static_cast<int>(face.size());
  uint8_t shadowAttr = static_cast<uint8_t>(0 + 16 * (textBg & 7));
  uint8_t blankAttr = static_cast<uint8_t>(MsgBoxStyle.textFg + 16 * textBg);
  if (selected) {
    PutClipped(end, row, std::string(1, static_cast<char>(220)), shadowAttr);
    PutClipped(col + 1, row + 1, std::string(face.size(), static_cast<char>(223)), shadowAttr);
  } else {
    PutClipped(end, row, " ", blankAttr);
    PutClipped(col + 1, row + 1, std::string(face.size(), ' '), blankAttr);
  }
}

// Writes a line holding colour codes, one character at a time.
void WriteCodedLine(int col, int row, const std::string& line) {
  int pushed = 0;
  for (char ch : line) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c <= 5) {
      if (c == 0) {
        for (; pushed > 0; --pushed) PopColors();
        continue;
      }
      PushColors();
      ++pushed;
      uint8_t a = SayColor;
      switch (c) {
        case 1:
          a = static_cast<uint8_t>(a | 0x08);
          break;
        case 2:
          a = static_cast<uint8_t>(a & ~0x08);
          break;
        case 3:
          a = kernel::Core.ActiveGetColor;
          break;
        case 4:
          a = static_cast<uint8_t>(a | 0x80);
          break;
        case 5:
          a = static_cast<uint8_t>(((a & 0x0F) << 4) | (a >> 4));
          break;
      }
      SayColor = a;
      continue;
    }
    PutClipped(col, row, std::string(1, ch), SayColor);
    ++col;
  }
  for (; pushed > 0; --pushed) PopColors();  // codes never closed end with the line
}

}  // namespace

MsgBoxSettings& MsgBoxStyleRef() { return MsgBoxStyle; }
int MsgBoxesOpen() { return openBoxes; }

void MsgBoxInit() {
  // Boxes an earlier start left open (tests start the modules again) are
  // closed, so that their windows leave the stack and give back their heap.
  while (openBoxes > 0) PopBox(false);
  openPushed.clear();
  savedCursorShape = GetCursorShape();
  threeDButtons = IsColorAdapter();
}

void PopMsgBox() { PopBox(true); }

void SetMsgBoxStyle(uint8_t topRow, uint8_t frameStyle, const std::string& title) {
  if (kernel::Core.ZeroBased && topRow != 255) topRow = static_cast<uint8_t>(topRow + 1);
  MsgBoxStyle.topRow = topRow;
  MsgBoxStyle.frameStyle = frameStyle;
  MsgBoxStyle.title = title.substr(0, 80);
  MsgBoxTopRow = topRow;
}

void SetMsgBoxColors(uint8_t frameFg, uint8_t frameBg, uint8_t textFg, uint8_t textBg) {
  MsgBoxStyle.frameFg = frameFg;
  MsgBoxStyle.frameBg = frameBg;
  MsgBoxStyle.textFg = textFg;
  MsgBoxStyle.textBg = textBg;
}

uint8_t MsgBox(const std::string& messageIn, const std::string& keys) {
  // 1. One open box goes first.
  // A box left open with its cursor hidden keeps the shape it saved, so
  // that this box does not take the hidden shape for the caller's.
  bool replacesOpenBox = openBoxes > 0;
  if (replacesOpenBox) PopBox(false);

  // 2. Option words.
  std::string message = messageIn;
  bool centerText = TakeWord(message, "CENTERTEXT", nullptr);
  bool hasTimeout = false;
  int timeoutSecs = 0;
  size_t at = 0;
  if (TakeWord(message, "TIMEOUT=", &at)) {
    hasTimeout = true;
    size_t blank = message.find(' ', at);
    if (blank != std::string::npos && blank - at < 6) {
      timeoutSecs = StrToInt(message.substr(at, blank - at));
      message.erase(at, blank - at + 1);
    }
  }
  if (message.empty()) return 0;

  // 3. Button bar.
  std::vector<Button> buttons;
  std::string bar;
  if (UpperStr(keys.substr(0, 8)) == "BUTTONS=") {
    std::string rest = keys.substr(8);
    size_t i = 0;
    while (i < rest.size() && buttons.size() < 16 && bar.size() < 80) {
      while (i < rest.size() && rest[i] == ' ') ++i;
      size_t j = i;
      while (j < rest.size() && rest[j] != ' ') ++j;
      if (j > i) {
        Button b;
        b.word = rest.substr(i, j - i);
        b.offset = static_cast<int>(bar.size());
        b.hotKey = static_cast<uint8_t>(UpCaseNational(b.word[0]));
        bar += " " + b.word + (threeDButtons ? "   " : "  ");
        buttons.push_back(b);
      }
      i = j;
    }
    if (bar.size() > 80) bar.resize(80);
  }
  bool leaveOpen = keys.size() == 1 && (keys[0] == 0 || keys[0] == 1);
  bool pressAnyKey = (!keys.empty() && (keys[0] == 2 || keys[0] == 3)) || keys == "\x04";

  // 4. Coordinates are counted from 1 while the box works.
  bool zeroBased = kernel::Core.ZeroBased;
  kernel::Core.ZeroBased = false;

  // 5-7. Lines and size.
  std::vector<std::string> lines;
  {
    size_t start = 0;
    for (;;) {
      size_t semi = message.find(';', start);
      std::string line = message.substr(start, semi == std::string::npos ? semi : semi - start);
      lines.push_back(line.substr(0, 76));
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
  }
  int count = static_cast<int>(lines.size());
  int width = static_cast<int>(bar.size());
  for (auto& l : lines) width = std::max(width, VisibleLength(l));
  if (pressAnyKey) width = std::max(width, 18);
  int textCol = (76 - width) / 2 + 3;
  int height = count + (buttons.empty() ? 0 : 3);

  // 8. Position.
  int rows = Rows();
  int top = MsgBoxStyle.topRow == 255 ? (rows - (height + 2)) / 2 : MsgBoxStyle.topRow;
  int bottom = top + height + 1;
  if (bottom > rows) {
    top -= bottom - rows;
    bottom = rows;
  }
  MsgBoxTopRow = top - (zeroBased ? 1 : 0);

  // 9. Save and frame.
  PushColors();
  SayColor = static_cast<uint8_t>(MsgBoxStyle.frameFg + 16 * MsgBoxStyle.frameBg);
  platform::SetTextAttr(SayColor);
  int depth = WindowStackDepth();
  PushWindow(Clip(textCol - 2, 80), Clip(top, rows), Clip(textCol + width + 3, 80),
             Clip(bottom + 1, rows));
  bool pushed = WindowStackDepth() > depth;
  DrawBox(textCol - 2, top, textCol + width + 1, bottom, MsgBoxStyle.frameStyle, MsgBoxStyle.title);

  // 10. Cursor and output window.
  int wl, wt, wr, wb;
  platform::WindowBounds(&wl, &wt, &wr, &wb);
  int cursorX = platform::WhereX(), cursorY = platform::WhereY();
  if (!replacesOpenBox) savedCursorShape = GetCursorShape();
  HideCursor();
  platform::Window(1, 1, 80, rows);

  // 11. Lines.
  uint8_t textAttr = static_cast<uint8_t>(MsgBoxStyle.textFg + 16 * MsgBoxStyle.textBg);
  SayColor = textAttr;
  platform::SetTextAttr(SayColor);
  bool centring = centerText || count == 1;
  for (int i = 0; i < count; ++i) {
    const std::string& line = lines[i];
    int row = top + i + 1;
    int pad = centring ? std::max((width - VisibleLength(line)) / 2, 0) : 0;
    if (line.find('\0') != std::string::npos) {
      int codes = static_cast<int>(line.size()) - VisibleLength(line);
      PutClipped(textCol, row, std::string(pad, ' '), SayColor);
      WriteCodedLine(textCol + pad + (centerText ? codes / 2 : 0), row, line);
    } else {
      PutClipped(textCol, row, std::string(pad, ' ') + line, SayColor);
    }
  }

  // 12. Buttons.
  int barRow = top + count + 2;
  int barCol = textCol + (centring ? (width - static_cast<int>(bar.size())) / 2 : 0);
  for (auto& b : buttons) DrawButton(b, barCol, barRow, false, MsgBoxStyle.textBg);
  size_t selected = 0;
  if (!buttons.empty()) DrawButton(buttons[0], barCol, barRow, true, MsgBoxStyle.textBg);

  uint8_t result = 0;
  if (!leaveOpen) {
    // 13. Deadline and the press-any-key text.
    uint64_t deadline = platform::MonotonicMs() + static_cast<uint64_t>(timeoutSecs) * 1000;
    int anyCol = textCol + (width - 18) / 2;
    std::string anyText = kPressAnyKey;
    uint8_t frameAttr = static_cast<uint8_t>(MsgBoxStyle.frameFg + 16 * MsgBoxStyle.frameBg);
    uint8_t anyAttr = keys == "\x04" ? static_cast<uint8_t>(((MsgBoxStyle.frameBg + 8) & 0x0F) +
                                                            16 * (MsgBoxStyle.frameFg & 0x0F))
                                     : frameAttr;
    if (pressAnyKey) PutClipped(anyCol, bottom, anyText, anyAttr);

    uint8_t savedHelp = kernel::Core.HelpContext;
    kernel::Core.HelpContext = kernel::kHelpMsgBox;
    bool turning = !keys.empty() && keys[0] == 3;
    uint64_t lastTurn = platform::MonotonicMs();
    if (buttons.empty()) {
      // 14. Key wait.
      for (;;) {
        if (turning && platform::MonotonicMs() - lastTurn >= 165) {
          lastTurn = platform::MonotonicMs();
          std::rotate(anyText.begin(), anyText.begin() + 1, anyText.end());
          PutClipped(anyCol, bottom, anyText, anyAttr);
        }
        if (kernel::KeyWaiting()) {
          bool extended = false;
          uint8_t key = ReadKeyCode(&extended);
          if (keys.empty() || pressAnyKey || IsClosingKey(key, extended, keys)) {
            result = key;
            break;
          }
          continue;
        }
        // Asleep until a key, the next turn of the text or the deadline.
        uint64_t now = platform::MonotonicMs();
        if (hasTimeout && now >= deadline) break;
        int64_t wait = -1;
        if (turning) wait = std::max<int64_t>(0, int64_t(lastTurn + 165) - int64_t(now));
        if (hasTimeout) {
          int64_t left = int64_t(deadline - now);
          wait = wait < 0 ? left : std::min(wait, left);
        }
        kernel::KeyWait(int(wait));
      }
    } else {
      // 15. Button choice.
      for (;;) {
        uint8_t key = ReadKeyCode();
        size_t next = selected;
        if (key == 205 || key == ' ') {
          next = (selected + 1) % buttons.size();
        } else if (key == 203) {
          next = (selected + buttons.size() - 1) % buttons.size();
        } else if (key == 13) {
          result = buttons[selected].hotKey;
          break;
        } else if (key == 27) {
          result = 27;
          break;
        } else {
          auto hit = std::find_if(buttons.begin(), buttons.end(),
                                  [&](const Button& b) { return b.hotKey == key; });
          if (hit != buttons.end()) {
            result = hit->hotKey;
            break;
          }
          continue;
        }
        DrawButton(buttons[selected], barCol, barRow, false, MsgBoxStyle.textBg);
        selected = next;
        DrawButton(buttons[selected], barCol, barRow, true, MsgBoxStyle.textBg);
      }
    }
    kernel::Core.HelpContext = savedHelp;
  }

  // 16. Closing, or leaving the box open.
  platform::Window(wl, wt, wr, wb);
  bool keepHidden = keys.size() == 1 && keys[0] == 1;
  if (!keepHidden) SetCursorShape(savedCursorShape);
  platform::GotoXY(cursorX, cursorY);
  PopColors();
  kernel::Core.ZeroBased = zeroBased;
  if (leaveOpen) {
    ++openBoxes;
    openPushed.push_back(pushed);
  } else if (pushed) {
    PopWindow();
  }
  return result;
}

}  // namespace screen
