// screenapp: a full screen of text that one key changes by one cell ("1") or
// entirely ("f"); Esc ends it. Driven by bench_terminal.
#include <vector>

#include "platform/bios.h"
#include "platform/runtime.h"

namespace {

void Fill(int variant) {
  std::vector<uint8_t> cells(size_t(platform::VideoBytes()));
  for (int r = 0; r < platform::VideoRows(); ++r)
    for (int c = 0; c < 80; ++c) {
      cells[size_t(r * 160 + c * 2)] = uint8_t('A' + (r + c + variant) % 26);
      cells[size_t(r * 160 + c * 2 + 1)] = uint8_t(variant % 2 ? 0x1E : 0x70);
    }
  platform::VideoWrite(0, cells.data(), int(cells.size()));
}

void ScreenApp() {
  Fill(0);
  const char* ready = "READY";
  for (int i = 0; ready[i]; ++i) platform::VideoPoke(i * 2, uint8_t(ready[i]));
  int variant = 0;
  for (;;) {
    uint16_t key = platform::KbdRead();
    uint8_t ch = key & 0xFF;
    if (ch == 27) break;
    if (ch == '1') {  // one cell, row 12 column 40
      int off = 11 * 160 + 39 * 2;
      platform::VideoPoke(off, platform::VideoPeek(off) == '*' ? '#' : '*');
    } else if (ch == 'f') {
      Fill(++variant);
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return platform::RunProgram(argc, argv, ScreenApp); }
