// Window stack and screen save of the window, menu and screen-library module.
//
// Every pop-up saves the cells it is about to cover and puts them back when it
// closes: either in the caller's own record (`SaveRect`, `RestoreRect`) or on
// the one window stack (`PushWindow`, `PopWindow`). All cell access goes
// through MoveCells/WriteCells (video.h) and is clipped to video memory.
//
// Callers may rely on:
//  - A saved buffer holds the rows top to bottom, (right - left + 1) cells of
//    two bytes each: size = (right - left + 1) * 2 * (bottom - top + 1).
//  - Any coordinate FFh in SaveRect/PushWindow means the console's current
//    window.
//  - A failed SaveRect/PushWindow (error 217 on the kernel's error path)
//    leaves a record without cells and the stack unchanged; restoring such a
//    record does nothing. PopWindow on an empty stack reports error 218.
//  - A rectangle with right < left or bottom < top saves nothing (error 217
//    is not reported; the record simply holds no cells).
#pragma once
#include <cstdint>
#include <vector>

namespace screen {

struct WindowRec {
  uint8_t left = 0, top = 0, right = 0, bottom = 0;  // absolute, from 1
  std::vector<uint8_t> cells;                        // empty: nothing saved (the "null" buffer)
  uint16_t size = 0;                                 // byte size of cells
  bool keep = false;                                 // RestoreRect keeps the buffer
  WindowRec* next = nullptr;                         // next older record (window stack only)
};

extern WindowRec* WindowStackTop;

void SaveRect(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, WindowRec& rec);
void RestoreRect(WindowRec& rec);
void PushWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void PopWindow();
int WindowStackDepth();  // number of records on the stack

// Whole screen: the 2000 cells of rows 1-25 (4000 bytes) in the caller's buffer.
constexpr int kScreenSaveBytes = 4000;
void SaveScreen(uint8_t* buffer);
void RestoreScreen(const uint8_t* buffer);

uint8_t ScreenRows();  // BIOS 0040:0084 + 1 when above 25, else 25
uint8_t WhereXAbs();
uint8_t WhereYAbs();
uint16_t CellOffset(int row, int column);  // (row - 1) * 160 + (column - 1) * 2
void FillWords(uint16_t* buffer, int count, uint16_t value);

// 29h: attribute bit 7 blinks; 09h: bit 7 gives a bright background.
void SetBlinkMode(uint8_t mode);
extern bool VgaBlinkControl;  // off: a VGA keeps its mode

// Relocation point of RestoreRect (FFh = unset; nothing sets it).
extern uint8_t RelocationRow, RelocationCol;

}  // namespace screen
