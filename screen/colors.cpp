// The SAY/GET module's colours and colour stack, positioned text, the cursor,
// and framed and exploding boxes.
//
// Rules every function here relies on:
//  - (x, y) are a column and a row of the console's current window, turned
//    into absolute positions with ToScreenCol/ToScreenRow; while the kernel's
//    ZeroBased is on, ColorArea, SayAt and ExplodeBox first pass them through
//    ZeroBasedToScreen.
//  - Boxes are clipped to the screen's columns 1-80 and rows: a box partly off
//    the screen draws the part that lies on it and never wraps into the next
//    row; a box with right < left or bottom < top draws nothing.
#include <cmath>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "screen/sayget.h"
#include "screen/video.h"
#include "screen/window.h"

namespace screen {

uint8_t SayColor = 0x07;
uint8_t GetColor = 0x70;
ColorSet* ColorStackTop = nullptr;

// Column order as DrawBox reads it: top left, bottom edge, top edge, top right, sides, bottom
// left, bottom right. The bottom edge comes before the top one, which matters in style 3, where
// they are 0xDC and 0xDF.
const uint8_t BoxChars[6][7] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  // style 0 draws no frame
    {0xDA, 0xC4, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9}, {0xC9, 0xCD, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
    {0xDB, 0xDC, 0xDF, 0xDB, 0xDB, 0xDB, 0xDB}, {0xD6, 0xC4, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD},
    {0xD5, 0xCD, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE},
};
bool BoxClearInside = true;
// 0 explodes every box, 2 only those whose style has bit 0x40 set, and other values none.
uint8_t ExplodeMode = 2;
unsigned ExplodeDelay = 20;

namespace {

constexpr uint32_t kColorSetBytes = 8;  // four bytes and the link
constexpr uint16_t kHiddenCursor = 0x2020;

// The console library's colour rule: bright/blink from a foreground of 16 up.
uint8_t ComposeColour(uint8_t fg, uint8_t bg) {
  // Foreground 30 on background 1 gives 14 + 16 = 30, and the rule for 16 and up adds 0x80, which
  // makes 0x9E. Masking the background to three bits keeps bit 7 free for that addition.
  uint8_t attr = (fg & 0x0F) + 16 * (bg & 7);
  if (fg >= 16) attr += 0x80;
  return attr;
}

// One cell of a box, kept on the screen's columns and rows.
void BoxCell(int row, int column, uint8_t ch, uint8_t attr) {
  if (column < 1 || column > 80 || row < 1 || row > platform::VideoRows()) return;
  WriteText(std::string(1, char(ch)), row, column, attr);
}

void BoxAttr(int row, int column, uint8_t attr) {
  if (column < 1 || column > 80 || row < 1 || row > platform::VideoRows()) return;
  FillAttr(1, row, column, attr);
}

platform::Regs Int10(uint16_t ax, uint16_t cx = 0) {
  platform::Regs r;
  r.ax = ax;
  r.cx = cx;
  platform::VideoBios(r);
  return r;
}

}  // namespace

// ---- colours ---------------------------------------------------------------

void SetColors(uint8_t sayFg, uint8_t sayBg, uint8_t getFg, uint8_t getBg) {
  GetColor = ComposeColour(getFg, getBg);
  SayColor = ComposeColour(sayFg, sayBg);
  platform::SetTextAttr(SayColor);
}

// Splits the bytes without undoing ComposeColour's blink rule, so 0x9E comes back as foreground 14
// and background 9.
void GetColors(uint8_t& sayFg, uint8_t& sayBg, uint8_t& getFg, uint8_t& getBg) {
  sayFg = SayColor & 0x0F;
  sayBg = SayColor >> 4;
  getFg = GetColor & 0x0F;
  getBg = GetColor >> 4;
}

void SetActiveColor(uint8_t fg, uint8_t bg) { kernel::Core.ActiveGetColor = uint8_t(fg + 16 * bg); }

void PushColors() {
  // The 8 bytes are charged to the memory budget before anything changes, so a refused push leaves
  // the stack as it was. Exactly 8 bytes free is refused too. The node itself comes from new.
  if (platform::MaxAvail() <= kColorSetBytes || !platform::Allocate(kColorSetBytes)) {
    kernel::SignalError(217, "[PushColors]");
    return;
  }
  auto* node = new ColorSet;
  node->say = SayColor;
  node->get = GetColor;
  node->activeGet = kernel::Core.ActiveGetColor;
  node->textAttr = platform::TextAttr();
  node->next = ColorStackTop;
  ColorStackTop = node;
}

void PopColors() {
  if (!ColorStackTop) {
    kernel::SignalError(217, "Empty Colors Stack [PopColors]");
    return;
  }
  ColorSet* node = ColorStackTop;
  SayColor = node->say;
  GetColor = node->get;
  kernel::Core.ActiveGetColor = node->activeGet;
  // Restored from its own copy, since the text attribute may have differed from SayColor at the
  // time of the push.
  platform::SetTextAttr(node->textAttr);
  ColorStackTop = node->next;
  delete node;
  // Must equal the amount PushColors charged, or the budget drifts with each push and pop.
  platform::Release(kColorSetBytes);
}

// ---- positions -------------------------------------------------------------

int ToScreenRow(int y) {
  int l, t, r, b;
  platform::WindowBounds(&l, &t, &r, &b);
  return y + t - 1;
}

int ToScreenCol(int x) {
  int l, t, r, b;
  platform::WindowBounds(&l, &t, &r, &b);
  return x + l - 1;
}

// Takes a zero-based row and column and hands back a one-based column and row in the same two
// variables: (4, 10) becomes (11, 5). Results are held to columns 1 to 80 and to the screen's
// rows. The copies are needed because a is overwritten before b is computed.
void ZeroBasedToScreen(int& a, int& b) {
  int row = a, column = b;
  a = column + 1;
  b = row + 1;
  if (b < 1) b = 1;
  if (a < 1) a = 1;
  if (a > 80) a = 80;
  if (b > ScreenRows()) b = ScreenRows();
}

void ColorArea(int x, int y, int count, uint8_t fg, uint8_t bg) {
  if (kernel::Core.ZeroBased) ZeroBasedToScreen(x, y);
  FillAttr(count, ToScreenRow(y), ToScreenCol(x), uint8_t(fg + 16 * bg));
}

void SayAt(int x, int y, const std::string& text) {
  if (kernel::Core.ZeroBased) ZeroBasedToScreen(x, y);
  if (y < 1) y = 1;
  WriteText(text, ToScreenRow(y), ToScreenCol(x), SayColor);
  platform::GotoXY(x + int(text.size()), y);
  UpdateShadowBuffer();
}

// ---- cursor ----------------------------------------------------------------

void HideCursor() { Int10(0x0100, kHiddenCursor); }

void ShowCursor() { SetCursorShape(GetInsertMode ? InsertCursorShape : OverwriteCursorShape); }

uint16_t GetCursorShape() {
  uint16_t shape = platform::BiosWord(0x60);
  if (SgScreenSegment == platform::kMonoSegment && shape == 0x0607) shape = 0x0C0D;
  return shape;
}

void SetCursorShape(uint16_t shape) { Int10(0x0100, shape); }

// Function 03h returns the cursor's start line in CH and its zero-based row and column in DH and
// DL. A start line past the cell, such as the 0x20 in kHiddenCursor, counts as hidden, and so does
// a position off the screen.
bool CursorVisible() {
  platform::Regs r = Int10(0x0300);
  uint8_t limit = GetVideoMode() == 7 ? 14 : 8;
  if (r.ch() >= limit) return false;
  if (r.dl() >= 81) return false;
  uint8_t rowsByte = platform::BiosByte(0x84);
  // BIOS byte 0x84 holds the number of rows less one: 49 gives a limit of 51, and values below 26
  // use 26.
  int rowLimit = rowsByte >= 26 ? rowsByte + 2 : 26;
  return r.dh() < rowLimit;
}

// ---- boxes -----------------------------------------------------------------

void DrawBox(int left, int top, int right, int bottom, uint8_t style, const std::string& title) {
  // Also keeps right - left from being negative where the title length is converted to size_t.
  if (right < left || bottom < top) return;
  int wl, wt, wr, wb;
  platform::WindowBounds(&wl, &wt, &wr, &wb);
  platform::SetTextAttr(SayColor);
  if (BoxClearInside)
    for (int row = top; row <= bottom; ++row)
      for (int col = left; col <= right; ++col) BoxCell(row, col, ' ', SayColor);
  platform::Window(1, 1, 80, ScreenRows());

  bool shadow = (style & 0x80) != 0;
  style &= 0x7F;
  // Bits other than 0x80 still count here: style 0x42 is above 5 and becomes 1, which is why
  // ExplodeBox removes 0x40 first.
  if (style > 5) style = 1;
  if (style != 0) {
    const uint8_t* c = BoxChars[style];
    for (int col = left; col <= right; ++col) BoxCell(top, col, c[2], SayColor);
    for (int col = left; col <= right; ++col) BoxCell(bottom, col, c[1], SayColor);
    for (int row = top; row <= bottom; ++row) BoxCell(row, left, c[4], SayColor);
    for (int row = top; row <= bottom; ++row) BoxCell(row, right, c[4], SayColor);
    // The edges run through the corner cells, so the corners have to be drawn after them.
    BoxCell(top, left, c[0], SayColor);
    BoxCell(top, right, c[3], SayColor);
    BoxCell(bottom, left, c[5], SayColor);
    BoxCell(bottom, right, c[6], SayColor);
  }

  if (shadow) {
    uint8_t attr = kernel::Core.ShadowAttr;
    int w = right == 80 ? 0 : right == 79 ? 1 : 2;
    if (w > 0)
      for (int row = top + 1; row <= bottom + 1; ++row) {
        if (row > ScreenRows()) continue;
        for (int i = 0; i < w; ++i) BoxAttr(row, right + 1 + i, attr);
      }
    // The lower strip starts two columns in and ends level with the right-hand shadow: left 10,
    // right 20 and w 2 give 11 cells, columns 12 to 22.
    int n = right - left - 1 + w;
    if (n > 0 && bottom < ScreenRows())
      for (int i = 0; i < n; ++i) BoxAttr(bottom + 1, left + 2 + i, attr);
  }

  if (!title.empty()) {
    std::string t = title.substr(0, size_t(right - left));
    // Centres the title between left + 1 and right: with left 10, right 20 and 4 characters it
    // takes columns 14 to 17.
    int col = left + 1 + ((right - left) - int(t.size())) / 2;
    for (size_t i = 0; i < t.size(); ++i) BoxCell(top, col + int(i), uint8_t(t[i]), SayColor);
  }

  platform::Window(wl, wt, wr, wb);
  UpdateShadowBuffer();
}

void ExplodeBox(int left, int top, int right, int bottom, uint8_t style, const std::string& title) {
  int cursorX = platform::WhereX(), cursorY = platform::WhereY();
  bool zeroBased = kernel::Core.ZeroBased;
  if (zeroBased) {
    ZeroBasedToScreen(left, top);
    ZeroBasedToScreen(right, bottom);
    kernel::Core.ZeroBased = false;
  }
  bool explode = ExplodeMode == 0 || (ExplodeMode == 2 && (style & 0x40));
  style &= uint8_t(~0x40);
  if (explode && right >= left && bottom >= top) {
    // Each step moves every side a twentieth of the box's size away from the centre, so columns 10
    // to 50 start as 28 to 32 and grow by 2 on each side. Nine partial boxes come before the full
    // one.
    double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    double dx = (right - left) / 20.0, dy = (bottom - top) / 20.0;
    double l = cx - dx, r = cx + dx, t = cy - dy, b = cy + dy;
    for (;;) {
      if (std::trunc(l) <= left && std::trunc(r) >= right && std::trunc(t) <= top &&
          std::trunc(b) >= bottom)
        break;
      // A side that has reached its final place is held there while the others catch up; without
      // this, fractional steps could draw past the box.
      if (l < left) l = left;
      if (r > right) r = right;
      if (t < top) t = top;
      if (b > bottom) b = bottom;
      DrawBox(int(std::trunc(l)), int(std::trunc(t)), int(std::trunc(r)), int(std::trunc(b)), style,
              title);
      platform::Delay(ExplodeDelay);
      l -= dx;
      r += dx;
      t -= dy;
      b += dy;
    }
  }
  DrawBox(left, top, right, bottom, style, title);
  platform::GotoXY(cursorX, cursorY);
  kernel::Core.ZeroBased = zeroBased;
}

}  // namespace screen
