// The window stack, rectangle saves, whole-screen saves and the blink switch.
//
// A saved rectangle's buffer: rows top to bottom, each (right - left + 1)
// cells of character and attribute. Row r starts on the screen at byte
// ((r - 1) * 80 + left - 1) * 2. Heap blocks (stack records and buffers) are
// counted against the platform's memory budget, so shortage is reported as
// error 217 instead of failing.
#include "screen/window.h"

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "screen/video.h"

namespace screen {

// Newest record first, linked through next. PushWindow allocates the records and PopWindow deletes
// them.
WindowRec* WindowStackTop = nullptr;
bool VgaBlinkControl = false;
uint8_t RelocationRow = 0xFF, RelocationCol = 0xFF;

namespace {

// The amount charged to the memory budget for each record, whatever sizeof(WindowRec) is. Both
// ways of dropping a record give back this same amount.
constexpr uint32_t kWindowRecBytes = 16;

void ResetRelocation() { RelocationRow = RelocationCol = 0xFF; }

// The release needs rec.size, so it comes before the reset. A second call finds no cells and
// releases nothing, which PopWindow relies on.
void FreeCells(WindowRec& rec) {
  if (!rec.cells.empty()) platform::Release(rec.size);
  rec.cells.clear();
  rec.cells.shrink_to_fit();
  rec.size = 0;
}

}  // namespace

void SaveRect(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, WindowRec& rec) {
  // One edge of FFh is enough to replace all four by the current window's bounds.
  if (left == 0xFF || top == 0xFF || right == 0xFF || bottom == 0xFF) {
    int l, t, r, b;
    platform::WindowBounds(&l, &t, &r, &b);
    left = uint8_t(l);
    top = uint8_t(t);
    right = uint8_t(r);
    bottom = uint8_t(b);
  }
  rec.left = left;
  rec.top = top;
  rec.right = right;
  rec.bottom = bottom;
  rec.cells.clear();
  rec.size = 0;
  rec.keep = false;
  if (right < left || bottom < top) return;  // an empty rectangle saves nothing
  uint32_t size = uint32_t(right - left + 1) * 2 * uint32_t(bottom - top + 1);
  // A full 80 by 25 screen needs 80 * 2 * 25 = 4000 bytes, and the largest free block must be
  // bigger than that. On failure rec.cells stays empty, which tells PushWindow that nothing was
  // saved.
  if (size >= platform::MaxAvail() || !platform::Allocate(size)) {
    kernel::SignalError(217, "Insufficient Memory to Push Window [PushWindow]");
    return;
  }
  rec.cells.resize(size);
  rec.size = uint16_t(size);
  int width = right - left + 1;
  for (int row = top; row <= bottom; ++row)
    MoveCells(ScreenAt(((row - 1) * 80 + left - 1) * 2),
              BufferAt(rec.cells.data(), (row - top) * width * 2), width);
}

void RestoreRect(WindowRec& rec) {
  if (rec.cells.empty() || rec.size == 0) return;
  int width = rec.right - rec.left + 1;
  for (int row = rec.top; row <= rec.bottom; ++row)
    MoveCells(BufferAt(rec.cells.data(), (row - rec.top) * width * 2),
              ScreenAt(((row - 1) * 80 + rec.left - 1) * 2), width);
  // With keep set, the cells stay and the same record can be restored again.
  if (!rec.keep) FreeCells(rec);
  ResetRelocation();
}

void PushWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  if (platform::MaxAvail() <= 15 || !platform::Allocate(kWindowRecBytes)) {
    kernel::SignalError(217, "Insufficient Memory [PushWindow]");
    return;
  }
  auto* rec = new WindowRec;
  rec->next = WindowStackTop;
  SaveRect(left, top, right, bottom, *rec);
  // Covers both a shortage and an empty rectangle. The record has not been linked yet, so the
  // stack stays as it was.
  if (rec->cells.empty()) {
    delete rec;
    platform::Release(kWindowRecBytes);
    return;
  }
  WindowStackTop = rec;
}

void PopWindow() {
  if (!WindowStackTop) {
    kernel::SignalError(218, "Empty Window Stack [PopWindow]");
    return;
  }
  WindowRec* rec = WindowStackTop;
  if (!rec->cells.empty()) {
    // Clearing keep makes RestoreRect free the cells as well; the later FreeCells then finds
    // nothing left to release.
    rec->keep = false;
    RestoreRect(*rec);
  }
  WindowStackTop = rec->next;
  FreeCells(*rec);
  delete rec;
  platform::Release(kWindowRecBytes);
}

int WindowStackDepth() {
  int n = 0;
  for (WindowRec* r = WindowStackTop; r; r = r->next) ++n;
  return n;
}

// Copies 2000 cells, 80 by 25, so the buffer must hold 4000 bytes even when the screen has more
// rows.
void SaveScreen(uint8_t* buffer) { MoveCells(ScreenAt(0), BufferAt(buffer), 2000); }

void RestoreScreen(const uint8_t* buffer) {
  // The cast is needed because CellRef holds a writable pointer; the buffer serves as the source
  // here.
  WriteCells(BufferAt(const_cast<uint8_t*>(buffer)), ScreenAt(0), 2000);
}

uint8_t ScreenRows() {
  uint8_t b = platform::BiosByte(0x84);
  // The BIOS byte is the number of rows less one, so 42 gives 43. Values up to 25 give 25.
  return b > 25 ? uint8_t(b + 1) : 25;
}

uint8_t WhereXAbs() {
  int l, t, r, b;
  platform::WindowBounds(&l, &t, &r, &b);
  // With a window starting at column 11, cursor column 3 is screen column 13.
  return uint8_t(platform::WhereX() + l - 1);
}

uint8_t WhereYAbs() {
  int l, t, r, b;
  platform::WindowBounds(&l, &t, &r, &b);
  return uint8_t(platform::WhereY() + t - 1);
}

uint16_t CellOffset(int row, int column) { return uint16_t((row - 1) * 160 + (column - 1) * 2); }

void FillWords(uint16_t* buffer, int count, uint16_t value) {
  for (int i = 0; i < count; ++i) buffer[i] = value;
}

void SetBlinkMode(uint8_t mode) {
  uint8_t cls = uint8_t(DetectVideoAdapter() >> 8);
  platform::Regs r;
  r.ax = 0x1003;
  // For INT 10h AX=1003h, 0 selects bright backgrounds and 1 blinking. Mode 09h thus means bright
  // backgrounds.
  r.bx = mode == 0x09 ? 0 : 1;
  switch (cls) {
    case 3:
      // A CGA takes the mode byte straight into its mode register; the EGA, MCGA and VGA branches
      // go through the BIOS, and VGA does so only while VgaBlinkControl is on.
      platform::PortOut(0x3D8, mode);
      break;
    case 4:
    case 6:
      platform::VideoBios(r);
      break;
    case 5:
      if (VgaBlinkControl) platform::VideoBios(r);
      break;
    default:
      break;
  }
}

}  // namespace screen
