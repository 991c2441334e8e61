// Linked screen libraries (SlLibrary) and SQZ screen images.
//
// SlLibrary (multi-byte numbers little-endian, offsets from the library start):
//   0     4   signature 02h 53h 4Ch 02h
//   4     18  build stamp: length byte 17, "MM/DD/YY hh:mm" + "am"/"pm"
//   22    2   number of screens
//   24    3   total size of the library, packed BCD
//   27    1   46, offset of the directory
//   28    2   1500, size of the directory
//   30    16  zero
//   46    1500 directory: 100 SlDirEntry slots of 15 bytes
//   1546  ...  the screens, in directory order
// SlDirEntry: name (8, upper case, blank-filled), offset of the screen (3,
// packed BCD: six digits, most significant byte first, high nibble first),
// size of the screen (4). Used slots come first, sorted by name in ascending
// byte order; the others are all zero. The reader uses only the count, the
// names and the offsets.
//
// SqzScreen format 3:
//   0 "S"  1 3  2 top  3 left  4 bottom  5 right  6 border colour
//   7 menu bar colour (0 = derive)  8 CGA mode byte (29h blink, 09h bright)
//   9 2 zero  11 flags (bit 0: menu)  12 cell data
//   then, with a menu, 4 bytes: menu top, left, bottom, right.
// An image of exactly 1920 cells is the full-screen type, shown on rows 2-25;
// any other image is a rectangle at its own rows and columns.
// SqzScreen format 4: 0 "S" 1 4, 2 (word) cell data offset, 6 (word) GET area
// offset, 8 (word) GET area size, 21 type (0 rectangle, 1 1920, 2 2000,
// 3 3440, 4 4000, 6 5280 cells), 22-25 top left bottom right, 26 border,
// 27 bright backgrounds when not 0, 28-31 menu top left bottom right, 32 menu
// when not 0, 33 menu bar colour.
//
// Cell data: 16-bit items, low byte first. High byte FFh: repeat, low byte n
// is a count and the next item is written n times. High byte 00h: literal
// run, low byte n and the next n items written as they stand. Any other item
// is one cell (character low, attribute high).
//
// Rules the decoder keeps: it never reads past the image's size (a short
// image is error 13); in a rectangle a run that crosses the row end is cut
// there and its rest dropped (the next row starts with the next item); cells
// past column 80 or the last screen row are not written.
#include "screen/sqz.h"

#include <algorithm>
#include <vector>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/runtime.h"
#include "screen/menu.h"
#include "screen/video.h"
#include "screen/window.h"

namespace screen {

uint8_t ScreenType = 0;
bool MenuFlag = false;
SqzGetProc SqzGetHook;

namespace {

const char kBadFormat[] = "Invalid Saywhat SQZ Format ";
int exitToken = -1;

// Reads items of an image's cell data, never past its end.
struct ItemReader {
  const uint8_t* image;
  size_t size;
  size_t pos;
  bool failed = false;

  bool Next(uint16_t* item) {
    if (pos + 2 > size) {
      failed = true;
      return false;
    }
    *item = uint16_t(image[pos] | (image[pos + 1] << 8));
    pos += 2;
    return true;
  }

  // The cells of the next item (0 or more); false when the data ran out.
  bool Run(std::vector<uint8_t>* cells) {
    cells->clear();
    uint16_t item;
    if (!Next(&item)) return false;
    uint8_t hi = item >> 8, n = item & 0xFF;
    if (hi == 0xFF) {
      uint16_t cell;
      if (!Next(&cell)) return false;
      for (int i = 0; i < n; ++i) {
        cells->push_back(cell & 0xFF);
        cells->push_back(cell >> 8);
      }
    } else if (hi == 0x00) {
      for (int i = 0; i < n; ++i) {
        uint16_t cell;
        if (!Next(&cell)) return false;
        cells->push_back(cell & 0xFF);
        cells->push_back(cell >> 8);
      }
    } else {
      cells->push_back(item & 0xFF);
      cells->push_back(item >> 8);
    }
    return true;
  }
};

// Writes cells [0, n) of a run at a screen position, within columns 1-80 and
// the screen's rows.
void PutRun(const std::vector<uint8_t>& cells, int n, int row, int column) {
  if (n <= 0 || row < 1 || row > platform::VideoRows()) return;
  int first = column < 1 ? 1 - column : 0;
  int last = column + n - 1 > 80 ? 80 - column + 1 : n;  // cells before this index
  if (last <= first) return;
  WriteCells(BufferAt(const_cast<uint8_t*>(cells.data()), first * 2),
             ScreenAt(((row - 1) * 80 + column + first - 1) * 2), last - first);
}

bool DecodeRect(ItemReader& in, int top, int left, int bottom, int right) {
  std::vector<uint8_t> cells;
  int width = right - left + 1;
  for (int row = top; row <= bottom; ++row) {
    int done = 0;
    while (done < width) {
      if (!in.Run(&cells)) return false;
      int n = int(cells.size() / 2);
      if (n > width - done) n = width - done;  // the rest of the run is dropped
      PutRun(cells, n, row, left + done);
      done += n;
    }
  }
  return true;
}

int FullScreenCells(uint8_t type) {
  switch (type) {
    case 1:
      return 1920;
    case 2:
      return 2000;
    case 3:
      return 3440;
    case 4:
      return 4000;
    case 6:
      return 5280;
    default:
      return 0;
  }
}

// Consecutive cells from the first cell of startRow; runs may cross row ends.
bool DecodeFullScreen(ItemReader& in, int startRow) {
  int count = FullScreenCells(ScreenType);
  if (count == 0) {
    kernel::SignalError(ScreenType, "Unknown Screen Type in SQZ file.");
    return false;
  }
  std::vector<uint8_t> cells;
  int base = (startRow - 1) * 160;
  int done = 0;
  while (done < count) {
    if (!in.Run(&cells)) return false;
    int n = int(cells.size() / 2);
    if (n > count - done) n = count - done;
    // Video memory clips whatever lies past the screen's last row.
    if (n > 0) WriteCells(BufferAt(cells.data()), ScreenAt(base + done * 2), n);
    done += n;
  }
  return true;
}

void TellMultitasker(int cells) {
  if (!WindowVideo.ShadowBufferActive) return;
  platform::Regs r;
  r.ax = 0xFF00;
  r.cx = uint16_t(cells);
  r.es = WindowVideo.segment;
  r.di = WindowVideo.offset;
  platform::VideoBios(r);
}

void ReadSqzGetArea(const uint8_t* image, size_t size) {
  uint16_t offset = uint16_t(image[6] | (image[7] << 8));
  uint16_t bytes = uint16_t(image[8] | (image[9] << 8));
  if (bytes == 0) return;
  if (bytes % 146 != 0) {
    kernel::SignalError(13,
                        "The SQZ file has the wrong size GET area. Cannot read the GET records.");
    return;
  }
  if (size_t(offset) + bytes > size) {
    kernel::SignalError(13, kBadFormat);
    return;
  }
  for (int i = 0; i < bytes / 146; ++i) {
    uint8_t record[146];
    for (int j = 0; j < 146; ++j) record[j] = image[offset + i * 146 + j];
    SqzGetHook(record);
  }
}

void DisplayFormat3(const uint8_t* image, size_t size) {
  if (size < 12) {
    kernel::SignalError(13, kBadFormat);
    return;
  }
  MenuFlag = (image[11] & 1) != 0;
  MenuBarColor = image[7];
  int top = image[2], left = image[3], bottom = image[4], right = image[5];
  if (bottom < top || right < left) {
    MenuFlag = false;
    kernel::SignalError(13, kBadFormat);
    return;
  }
  int cells = (bottom - top + 1) * (right - left + 1);
  ScreenType = cells == 1920 ? 1 : 0;
  ItemReader in{image, size, 12};
  bool ok = ScreenType == 1 ? DecodeFullScreen(in, 2) : DecodeRect(in, top, left, bottom, right);
  if (!ok || (MenuFlag && in.pos + 4 > size)) {
    MenuFlag = false;
    kernel::SignalError(13, kBadFormat);
    return;
  }
  if (ScreenType == 1) FillSpareRow(image[6]);
  SetBlinkMode(image[8]);
  TellMultitasker(cells);
  if (MenuFlag) {
    const uint8_t* m = image + in.pos;
    RunScreenMenu(m[1], m[0], m[3], m[2]);
  }
}

void DisplayFormat4(const uint8_t* image, size_t size) {
  if (size < 34) {
    kernel::SignalError(13, kBadFormat);
    return;
  }
  MenuFlag = image[32] != 0;
  MenuBarColor = image[33];
  ScreenType = image[21];
  int top = image[22], left = image[23], bottom = image[24], right = image[25];
  int cells = (bottom - top + 1) * (right - left + 1);
  ItemReader in{image, size, size_t(image[2] | (image[3] << 8))};
  bool ok;
  if (ScreenType != 0) {
    if (FullScreenCells(ScreenType) == 0) {
      MenuFlag = false;
      kernel::SignalError(ScreenType, "Unknown Screen Type in SQZ file.");
      return;
    }
    ok = DecodeFullScreen(in, ScreenType == 1 ? 2 : 1);
    if (ok) FillSpareRow(image[26]);
  } else {
    ok = bottom >= top && right >= left && DecodeRect(in, top, left, bottom, right);
  }
  if (!ok) {
    MenuFlag = false;
    kernel::SignalError(13, kBadFormat);
    return;
  }
  SetBlinkMode(image[27] ? 0x09 : 0x29);
  if (cells > 0) TellMultitasker(cells);
  if (MenuFlag) RunScreenMenu(image[29], image[28], image[31], image[30]);
  if (SqzGetHook) ReadSqzGetArea(image, size);
}

}  // namespace

uint32_t Bcd3ToLong(const uint8_t bcd[3]) {
  uint32_t v = 0;
  for (int i = 0; i < 3; ++i) v = v * 100 + (bcd[i] >> 4) * 10 + (bcd[i] & 0x0F);
  return v;
}

void PopObjLib(const LinkedLibrary& library, const std::string& name) {
  std::string key = name.substr(0, 8);
  for (char& c : key) c = UpCaseIntl(c);
  key.resize(8, ' ');

  const uint8_t* lib = library.bytes;
  size_t libSize = lib ? library.size : 0;
  int n = libSize >= 24 ? lib[22] | (lib[23] << 8) : 0;
  if (n > kSlMaxScreens) n = kSlMaxScreens;
  // Entry i (from 1) of the directory; slots past the directory or the
  // library's end read as zero, below every key.
  auto entry = [&](int i) -> const uint8_t* {
    size_t at = size_t(kSlDirOffset) + size_t(i - 1) * kSlDirEntrySize;
    if (i < 1 || i > kSlMaxScreens || at + kSlDirEntrySize > libSize) return nullptr;
    return lib + at;
  };
  auto keyBelow = [&](int i) {  // key < name of entry i
    const uint8_t* e = entry(i);
    for (int j = 0; j < 8; ++j) {
      uint8_t a = uint8_t(key[j]), b = e ? e[j] : 0;
      if (a != b) return a < b;
    }
    return false;
  };

  int lo = 1, hi = n + 1, mid = -1, prev;
  do {
    prev = mid;
    mid = (lo + hi + 1) / 2;
    if (keyBelow(mid))
      hi = mid;
    else
      lo = mid;
  } while (mid != prev);

  const uint8_t* found = entry(mid - 1);
  if (found && std::equal(key.begin(), key.end(), found,
                          [](char a, uint8_t b) { return uint8_t(a) == b; })) {
    uint32_t offset = Bcd3ToLong(found + 8);
    if (offset >= libSize) {
      kernel::SignalError(13, kBadFormat);
      return;
    }
    DisplaySqz(lib + offset, libSize - offset);
    return;
  }
  kernel::SignalError(
      2, "ERROR: Screen " + key + " not found in linked screen library" + " [PopObjLib]");
}

void DisplaySqz(const uint8_t* image, size_t size) {
  if (!image || size < 2 || image[0] != 'S' || (image[1] != 3 && image[1] != 4)) {
    kernel::SignalError(13, kBadFormat);
    return;
  }
  if (image[1] == 3)
    DisplayFormat3(image, size);
  else
    DisplayFormat4(image, size);
}

void FillSpareRow(uint8_t borderColour) {
  uint8_t cls = uint8_t(DetectVideoAdapter() >> 8);
  uint16_t fill = 0x0720;
  if (cls == 3 || cls == 5 || cls == 6) {
    platform::Regs r;
    r.ax = 0x0B00;
    r.bx = borderColour;
    platform::VideoBios(r);
    fill = uint16_t(borderColour * 0x1000 + 0x20);
  }
  if (ScreenType != 1) return;
  uint16_t row[80];
  FillWords(row, 80, fill);
  uint8_t bytes[160];
  for (int i = 0; i < 80; ++i) {
    bytes[i * 2] = row[i] & 0xFF;
    bytes[i * 2 + 1] = row[i] >> 8;
  }
  WriteCells(BufferAt(bytes), ScreenAt(0), 80);
}

void ScreenModuleInit() {
  WindowVideoSetup();
  ScreenType = 0;
  MenuFlag = false;
  if (exitToken < 0)
    exitToken = platform::AddExitProc([] {
      exitToken = -1;
      ScreenModuleExit();
    });
}

void ScreenModuleExit() {
  // No file-library slot is ever opened; only the exit chain is restored.
  if (exitToken >= 0) {
    platform::RemoveExitProc(exitToken);
    exitToken = -1;
  }
}

}  // namespace screen
