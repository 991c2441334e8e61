// The scrolling pick list and the file picker.
//
// PickList shows a framed list of numbered items, whose texts the caller's
// fetch procedure delivers, and returns the number chosen. PickFile builds
// such a list from a directory scan and returns the chosen path.
//
// PickWindow holds rows and columns counted from 0: the frame stands on
// screen rows top + 1 and bottom + 1 and screen columns left + 1 and
// right + 1; items fill the rows between, from screen column left + 2; the
// visible rows are bottom - top - 1. Frame style bit 7 adds a shadow.
//
// Callers may rely on:
//  - ZeroBased is on while the list runs and put back on every way out.
//  - The saved and drawn cells stay on the screen (a window at the edge is
//    cut there).
//  - PickFile leaves PickWindow as it found it, keeps the chosen name whole
//    (its case and blanks), matches the mask without regard to case, takes
//    "\" and "/" as directory separators, and lists names case-folded in
//    order (plain names before bracketed directories).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace screen {

struct PickWindowSettings {
  uint8_t top = 10, bottom = 20, left = 10, right = 30;  // counted from 0
  uint8_t itemFg = 7, itemBg = 0;
  uint8_t barFg = 0, barBg = 7;
  uint8_t frameStyle = 1;  // DrawBox style; bit 7 shadow
  std::string title;       // up to 80 characters
  uint16_t innerWidth = 19;
};

// The settings block, published so that a caller can save, change and
// restore it.
extern PickWindowSettings PickWindow;
PickWindowSettings& PickWindowRef();

// Puts the text of item number `item` into `text`.
using PickFetchProc = std::function<void(std::string& text, int32_t item)>;

// The chosen item's number on Enter, 0 on Esc (or for a window without a
// visible row), -3 when the screen under the list cannot be saved.
int32_t PickList(const PickFetchProc& fetch, int32_t first, int32_t last, int32_t start);

// spec: a DOS mask, then option words: NOEXTENSION, READONLY, HIDDEN,
// SYSTEM, DIRECTORY, ANYFILE, NORMAL, SEED=name, ADDDIRECTORIES. The result
// is the chosen path, "" on Esc or when nothing matches.
void PickFile(std::string& result, const std::string& spec);

// Corners as the kernel's coordinate convention gives them (columns and rows
// from 1, or rows and columns from 0 while ZeroBased is on).
void SetPickWindow(int x1, int y1, int x2, int y2, uint8_t frameStyle, const std::string& title);
void SetPickColors(uint8_t itemFg, uint8_t itemBg, uint8_t barFg, uint8_t barBg);
void PickerInit();

}  // namespace screen
