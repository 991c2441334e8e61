// Moving, growing and shrinking the editor window while Scroll Lock is on.
// The cells a smaller or moved window uncovers come back from the copy of
// the screen taken when the editor started.
#include <algorithm>

#include "editor/edit.h"
#include "editor/edit_internal.h"
#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "screen/msgbox.h"
#include "screen/video.h"
#include "screen/window.h"

namespace editor {

using namespace internal;

namespace {

// Reads keys while Scroll Lock is on and turns each arrow into a one-cell change of EditWindow's
// corners, then derives the text area again and redraws frame and text. Act does the change: it
// first repairs the cells about to be uncovered, through helpers that restore or shade spans of
// the screen. Those helpers read the corners from EditWindow itself, so they must run before the
// corners change. WindowModeLoop drives it all, switches some screen settings for its duration and
// puts them back at the end.
int Rows() { return screen::ScreenRows(); }

// Writes character and attribute, two bytes a cell. Spans are clipped at column 80: col 79 with
// count 5 restores 2 cells. A start off the screen, or a span reaching past the end of the copy,
// restores nothing.
void RestoreCells(int row, int col, int count) {
  if (row < 1 || row > Rows() || col < 1 || col > 80 || count <= 0) return;
  count = std::min(count, 80 - col + 1);
  int off = screen::CellOffset(row, col);
  if (size_t(off + count * 2) > ScreenCopy.size()) return;
  platform::VideoWrite(off, ScreenCopy.data() + off, count * 2);
}

// Changes only the attribute byte, at offset + 1 of each cell, so the character below stays
// readable in the shadow.
void ShadowCells(int row, int col, int count) {
  if (row < 1 || row > Rows() || col < 1 || col > 80 || count <= 0) return;
  count = std::min(count, 80 - col + 1);
  for (int i = 0; i < count; ++i)
    platform::VideoPoke(screen::CellOffset(row, col + i) + 1, kernel::Core.ShadowAttr);
}

const EditWindowRec& W() { return EditWindow; }

void RestoreRowSpan(int r) {
  if (r < 1 || r > Rows()) return;
  // Takes in the first shadow column when there is one: x1 = 10 and x2 = 50 give 42 cells, columns
  // 10 to 51.
  int n = W().x2 - W().x1 + 1 + ((FrameShadow && W().x2 < 80) ? 1 : 0);
  RestoreCells(r, W().x1, n);
}

void RestoreColumnSpan(int c) {
  if (c < 1 || c > 80) return;
  int last = W().y2 + ((FrameShadow && W().y2 < Rows()) ? 1 : 0);
  for (int r = W().y1; r <= last; ++r) RestoreCells(r, c, 1);
}

void RestoreShadowRow(int r) {
  if (!FrameShadow || r < 1 || r > Rows()) return;
  // The bottom shadow is shifted two columns right of the window, x1 + 2 to x2 + 2, cut at column
  // 80.
  int from = W().x1 + 2, to = std::min(W().x2 + 2, 80);
  RestoreCells(r, from, to - from + 1);
}

void RestoreShadowColumns(int c) {
  if (!FrameShadow || c < 1 || c > 80) return;
  int last = std::min(W().y2 + 1, Rows());
  // The side shadow is two columns wide and starts one row below the top edge; at c = 80 only one
  // column is left.
  for (int r = W().y1 + 1; r <= last; ++r) RestoreCells(r, c, std::min(2, 80 - c + 1));
}

void RestoreShadowBottomStart(int n) {
  if (!FrameShadow || W().y2 >= Rows()) return;
  RestoreCells(W().y2 + 1, W().x1 + 2, n);
}

void RestoreShadowRightTop(int n) {
  if (!FrameShadow) return;
  int from = W().x2 + 1, to = std::min(W().x2 + n, 80);
  RestoreCells(W().y1 + 1, from, to - from + 1);
}

void PaintShadowRow(int r) {
  if (!FrameShadow || r < 1 || r > Rows()) return;
  int from = W().x1 + 2, to = std::min(W().x2 + 2, 80);
  ShadowCells(r, from, to - from + 1);
}

void PaintShadowColumns(int c) {
  if (!FrameShadow || c < 1 || c > 80) return;
  int last = std::min(W().y2 + 1, Rows());
  for (int r = W().y1 + 1; r <= last; ++r) ShadowCells(r, c, std::min(2, 80 - c + 1));
}

bool ScrollLockOn() { return (platform::BiosByte(0x17) & 0x10) != 0; }

// Scan codes 72, 80, 75 and 77 are up, down, left and right. Other values, and mode 0, change
// nothing.
void Act(uint8_t mode, uint8_t scan) {
  EditWindowRec& w = EditWindow;
  int last = Rows();
  switch (mode) {
    // Growing uncovers no cell, so nothing is restored; the redraw that follows covers the new
    // area.
    case 1:  // Grow
      if (scan == 72 && w.y1 > 1) --w.y1;
      if (scan == 80 && w.y2 < last) ++w.y2;
      if (scan == 75 && w.x1 > 1) --w.x1;
      if (scan == 77 && w.x2 < 80) ++w.x2;
      break;
    case 2:  // Shrink
      // The arrow gives the direction in which the opposite edge moves: up raises the bottom edge,
      // left pulls in the right one. The size limits test TextRows and TextCols as last computed,
      // so ComputeTextArea must run between two calls.
      if (scan == 72 && Ed.TextRows > 2) {
        RestoreRowSpan(w.y2);
        RestoreShadowRow(w.y2 + 1);
        // Shading comes after restoring, because a restore also rewrites the attributes. The old
        // bottom row becomes the new shadow row.
        PaintShadowRow(w.y2);
        RestoreShadowBottomStart(1);
        --w.y2;
      } else if (scan == 80 && Ed.TextRows > 2) {
        RestoreRowSpan(w.y1);
        RestoreShadowRightTop(2);
        ++w.y1;
      } else if (scan == 75 && Ed.TextCols > Ed.MinWindowWidth) {
        RestoreColumnSpan(w.x2);
        RestoreShadowColumns(w.x2 + 1);
        PaintShadowColumns(w.x2);
        RestoreShadowRightTop(1);
        --w.x2;
      } else if (scan == 77 && Ed.TextCols > Ed.MinWindowWidth) {
        RestoreColumnSpan(w.x1);
        RestoreShadowBottomStart(1);
        ++w.x1;
      }
      break;
    case 3:  // Move
      if (scan == 72 && w.y1 > 1) {
        RestoreRowSpan(w.y2);
        RestoreShadowRow(w.y2 + 1);
        PaintShadowRow(w.y2);
        RestoreShadowBottomStart(2);
        --w.y1;
        --w.y2;
      } else if (scan == 80 && w.y2 < last) {
        RestoreRowSpan(w.y1);
        // Still the old y2: the shadow now at y2 + 1 will lie at y2 + 2 once the window has moved
        // down.
        PaintShadowRow(w.y2 + 2);
        RestoreShadowRightTop(2);
        ++w.y1;
        ++w.y2;
      } else if (scan == 75 && w.x1 > 1) {
        RestoreColumnSpan(w.x2);
        RestoreShadowColumns(w.x2 + 1);
        PaintShadowColumns(w.x2);
        RestoreShadowRightTop(1);
        --w.x1;
        --w.x2;
      } else if (scan == 77 && w.x2 < 80) {
        RestoreColumnSpan(w.x1);
        PaintShadowColumns(w.x2 + 2);
        RestoreShadowBottomStart(1);
        ++w.x1;
        ++w.x2;
      }
      break;
    default:
      break;
  }
}

}  // namespace

void ShowModeText() {
  if (Ed.NoStatus) return;
  const char* text = Ed.WindowMode == 1   ? "Grow Mode   "
                     : Ed.WindowMode == 2 ? "Shrink Mode "
                                          : "Move Mode   ";
  // The maximum keeps a negative width from turning into a huge size_t, which would let the whole
  // text through.
  std::string t = std::string(text).substr(0, size_t(std::max(Ed.TextCols, 0)));
  PutCells(EditWindow.left, EditWindow.top - 1, t, PairAttr(3));
}

void WindowModeLoop() {
  if (Ed.NoResize || !HasScreenCopy) return;
  int textCols = Ed.TextCols;
  bool clearInside = screen::BoxClearInside;
  uint8_t explodeMode = screen::ExplodeMode;
  screen::BoxClearInside = false;
  screen::ExplodeMode = 1;  // never
  bool explodeBit = (EditWindow.frameStyle & 0x40) != 0;
  // Cleared for the repeated redraws and set again before EditWindow is copied to the template, so
  // the template keeps the bit.
  EditWindow.frameStyle = uint8_t(EditWindow.frameStyle & ~0x40);
  Ed.WindowMode = 3;
  ShowStatus();
  EditCursorOff();
  bool esc = false;
  for (;;) {
    bool key = false;
    // Ends with key true when a key waits, or with key false when Scroll Lock has gone off.
    while (!(key = kernel::KeyWaiting())) {
      uint8_t flags = platform::BiosByte(0x17);
      Ed.WindowMode = 3;
      if (flags & 0x02) Ed.WindowMode = 2;
      // Tested last, so the right Shift (grow) wins when both Shift keys are down.
      if (flags & 0x01) Ed.WindowMode = 1;
      ShowModeText();
      if (!ScrollLockOn()) break;
      kernel::KeyWait(-1);  // a key, or a Shift stand-in changing the mode
    }
    uint8_t mode = Ed.WindowMode, scan = 0;
    if (key) {
      uint8_t c = kernel::GetKey();
      if (c == 27) esc = true;
      if (c == 0) {
        scan = kernel::GetKey();
      } else if (mode == 1 || mode == 2) {
        // With Shift held the keypad can deliver digits instead of scan codes, so 8, 2, 4 and 6
        // stand for the arrows.
        scan = c == '8' ? 72 : c == '2' ? 80 : c == '4' ? 75 : c == '6' ? 77 : 0;
      } else {
        mode = 0;
      }
    } else {
      mode = 0;
    }
    Act(mode, scan);
    ComputeTextArea();
    Ed.LeftCol = 1;
    Ed.ScreenCol = Ed.CurCol;
    if (Ed.ScreenRow > Ed.TextRows) Ed.ScreenRow = Ed.TextRows;
    if (Ed.CurCol > Ed.TextCols) {
      // Scrolls so that the cursor sits in the last text column: CurCol 100 with TextCols 70 gives
      // LeftCol 31 and ScreenCol 70.
      Ed.LeftCol = Ed.CurCol - Ed.TextCols + 1;
      Ed.ScreenCol = Ed.TextCols;
    }
    const EditWindowRec& w = EditWindow;
    DrawEditFrame(w.x1, w.y1, w.x2, w.y2, w.frameStyle, w.title);
    RedrawText();
    ShowStatus();
    EditCursorOff();
    if (!ScrollLockOn() || esc) break;
  }
  // Esc leaves with Scroll Lock still set, so its bit is cleared here and the other keyboard flags
  // are kept.
  if (esc) platform::SetBiosByte(0x17, uint8_t(platform::BiosByte(0x17) & ~0x10));
  Ed.WindowMode = 0;
  if (explodeBit) EditWindow.frameStyle = uint8_t(EditWindow.frameStyle | 0x40);
  ModeTemplate() = EditWindow;
  ShowStatus();
  screen::BoxClearInside = clearInside;
  screen::ExplodeMode = explodeMode;
  // Only a changed width can call for new line breaks; a move or a change of height asks nothing.
  if (Ed.TextCols != textCols && WrapOn) {
    if (screen::MsgBox("Reformat text? y/N", "YN") == 'Y') {
      Ed.WrapWidth = Ed.TextCols;
      ReformatParagraph(Ed.TextCols);
    }
  }
  EditCursorOn();
}

}  // namespace editor
