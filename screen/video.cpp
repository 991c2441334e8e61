// Adapter detection, the window/menu module's screen set-up, and cell access.
//
// Video memory is the platform's buffer (platform/bios.h): whatever segment a
// module thinks of (B000h in mode 7, else B800h), the cells are the same.
// Every access here goes through VideoRead/VideoWrite/VideoPeek/VideoPoke,
// which clip to the buffer, so a position off the screen writes nothing.
#include "screen/video.h"

#include <cstring>
#include <vector>

#include "platform/bios.h"
#include "screen/sayget.h"

namespace screen {

VideoState WindowVideo;
bool EnhancedKeyboard = false;
uint16_t SavedCursorShape = 0x0607;

namespace {

constexpr uint16_t kCgaStatusPort = 0x3DA;

// Waits for a moment in which the CGA does not read video memory.
void RetraceWait() {
  if (platform::PortIn(kCgaStatusPort) & 0x08) return;  // vertical retrace
  while (platform::PortIn(kCgaStatusPort) & 0x01) {
  }
  while (!(platform::PortIn(kCgaStatusPort) & 0x01)) {
  }
}

platform::Regs Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  platform::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  platform::VideoBios(r);
  return r;
}

// Reads count cells from a place into out (video memory clipped: 0 outside).
void ReadCells(CellRef from, uint8_t* out, int count) {
  if (from.buffer)
    std::memcpy(out, from.buffer + from.offset, size_t(count) * 2);
  else
    platform::VideoRead(from.offset, out, count * 2);
}

void StoreCells(CellRef to, const uint8_t* in, int count) {
  if (to.buffer)
    std::memcpy(to.buffer + to.offset, in, size_t(count) * 2);
  else
    platform::VideoWrite(to.offset, in, count * 2);
}

void CopyCells(CellRef source, CellRef dest, int count) {
  if (count <= 0) return;
  std::vector<uint8_t> cells(size_t(count) * 2);
  if (WindowVideo.SnowCheck && (!source.buffer || !dest.buffer)) {
    // One cell at a time, each access after the retrace wait.
    for (int i = 0; i < count; ++i) {
      if (!source.buffer) RetraceWait();
      ReadCells(CellRef{source.buffer, source.offset + i * 2}, &cells[size_t(i) * 2], 1);
      if (!dest.buffer) RetraceWait();
      StoreCells(CellRef{dest.buffer, dest.offset + i * 2}, &cells[size_t(i) * 2], 1);
    }
    return;
  }
  ReadCells(source, cells.data(), count);
  StoreCells(dest, cells.data(), count);
}

int ScreenOffset(int row, int column) { return (row - 1) * 160 + (column - 1) * 2; }

}  // namespace

// ---- adapters --------------------------------------------------------------

uint8_t GetVideoMode() { return Int10(0x0F00).al(); }

uint16_t DetectVideoAdapter() {
  platform::Regs r = Int10(0x1A00);
  if (r.al() == 0x1A) {
    switch (r.bl()) {
      case 0x0C:
        return kMcgaColour;
      case 0x0B:
        return kMcgaMono;
      case 0x08:
        return kVgaColour;
      default:
        return kVgaOther;
    }
  }
  r = Int10(0x1200, 0x0010);
  if (r.bl() != 0x10) return r.bh() == 0 ? kEgaColour : kEgaMono;
  if (platform::BiosWord(0x63) & 0x40) return kCga;
  uint8_t first = platform::PortIn(0x3BA) & 0x80;
  for (int i = 0; i < 0x4000; ++i) {
    if ((platform::PortIn(0x3BA) & 0x80) != first) {
      return (platform::PortIn(0x3BA) & 0x30) == 0x10 ? kHerculesPlus : kHercules;
    }
  }
  return kMda;
}

bool IsColorAdapter() {
  if (GetVideoMode() == 7) return false;
  uint16_t a = DetectVideoAdapter();
  return a == kCga || a == kEgaColour || a == kVgaColour || a == kMcgaColour;
}

bool EgaPresent() { return Int10(0x1200, 0x0010, 0xFFFF).cx != 0xFFFF; }

// ---- set-up of the window/menu module --------------------------------------

void WindowVideoSetup() {
  WindowVideo = VideoState{};
  WindowVideo.segment = GetVideoMode() == 7 ? platform::kMonoSegment : platform::kColourSegment;
  WindowVideo.offset = 0;
  WindowVideo.SnowCheck = (DetectVideoAdapter() >> 8) == 3;
  SavedCursorShape = platform::BiosWord(0x60);
  // Multitasker shadow buffer: INT 10h AH=FEh with ES:DI = the screen.
  platform::Regs r;
  r.ax = 0xFE00;
  r.es = WindowVideo.segment;
  r.di = WindowVideo.offset;
  platform::VideoBios(r);
  if (r.es != WindowVideo.segment || r.di != WindowVideo.offset) {
    // The cells themselves stay the platform's one buffer; only the address
    // and the switches are recorded as the multitasker asks.
    WindowVideo.segment = r.es;
    WindowVideo.offset = r.di;
    WindowVideo.SnowCheck = false;
    WindowVideo.ShadowBufferActive = true;
  }
  EnhancedKeyboard = (platform::BiosByte(0x96) & 0x10) != 0;
}

// ---- cell access -----------------------------------------------------------

void MoveCells(CellRef source, CellRef dest, int count) { CopyCells(source, dest, count); }

void WriteCells(CellRef source, CellRef dest, int count) { CopyCells(source, dest, count); }

void FillAttr(int count, int row, int column, uint8_t attr) {
  int offset = ScreenOffset(row, column);
  for (int i = 0; i < count; ++i) {
    if (SgSnowCheck) RetraceWait();
    platform::VideoPoke(offset + i * 2 + 1, attr);
  }
}

void WriteText(const std::string& text, int row, int column, uint8_t attr) {
  int offset = ScreenOffset(row, column);
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t cell[2] = {uint8_t(text[i]), attr};
    if (SgSnowCheck) RetraceWait();
    platform::VideoWrite(offset + int(i) * 2, cell, 2);
  }
}

void WriteChars(const std::string& text, int row, int column) {
  int offset = ScreenOffset(row, column);
  for (size_t i = 0; i < text.size(); ++i) {
    if (SgSnowCheck) RetraceWait();
    platform::VideoPoke(offset + int(i) * 2, uint8_t(text[i]));
  }
}

}  // namespace screen
