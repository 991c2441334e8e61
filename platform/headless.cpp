// The headless front end: scripted keys in, cells out.
#include <deque>
#include <string>

#include "platform/bios.h"
#include "platform/cp437.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

namespace platform {

namespace {
bool active = false;
std::deque<uint16_t> script;
// Polls in a row that found nothing with an empty script: a loop that waits
// for a key that will never come is cut off after this many.
long emptyPolls = 0;
constexpr long kMaxEmptyPolls = 200000;

// Moves scripted keys into the ring up to the next pause (or a full ring).
bool PumpUntilPause() {
  bool any = false;
  while (!script.empty() && script.front() != keys::Pause) {
    if (!KbdStuff(script.front())) break;
    script.pop_front();
    any = true;
  }
  return any;
}

[[noreturn]] void Dry() { throw ScriptDry{ScreenDump()}; }
}  // namespace

// Called by KbdPeek with an empty ring.
bool HeadlessPumpForPeek() {
  if (script.empty()) {
    if (++emptyPolls > kMaxEmptyPolls) {
      emptyPolls = 0;
      Dry();
    }
    return false;
  }
  emptyPolls = 0;
  if (script.front() == keys::Pause) {
    script.pop_front();  // time passes: nothing waiting on this poll
    return false;
  }
  return PumpUntilPause();
}

// Called by KbdRead with an empty ring: a read waits through pauses.
bool HeadlessPumpForRead() {
  emptyPolls = 0;
  while (!script.empty() && script.front() == keys::Pause) script.pop_front();
  if (script.empty()) Dry();
  return PumpUntilPause();
}

void HeadlessStart(int rows) {
  MachineReset(Adapter::Vga, rows);
  active = true;
  script.clear();
  emptyPolls = 0;
  Window(1, 1, 80, VideoRows());
  SetTextAttr(0x07);
}

bool HeadlessActive() { return active; }

void HeadlessKeys(const std::vector<uint16_t>& ks) {
  for (auto k : ks) script.push_back(k);
}

void HeadlessPause() { script.push_back(keys::Pause); }

void HeadlessType(const std::string& text) {
  for (unsigned char c : text) script.push_back(keys::Char(c));
}

size_t HeadlessKeysLeft() {
  size_t n = 0;
  for (auto k : script)
    if (k != keys::Pause) ++n;
  return n;
}

void HeadlessClearKeys() {
  script.clear();
  emptyPolls = 0;
  KbdFlush();
}

std::string ScreenText(int row, int col, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) {
    int c = col + i;
    if (c < 1 || c > 80 || row < 1 || row > VideoRows()) break;
    s += char(VideoPeek((row - 1) * 160 + (c - 1) * 2));
  }
  return s;
}

std::string ScreenRowText(int row) { return ScreenText(row, 1, 80); }

uint8_t ScreenAttr(int row, int col) {
  if (col < 1 || col > 80 || row < 1 || row > VideoRows()) return 0;
  return VideoPeek((row - 1) * 160 + (col - 1) * 2 + 1);
}

std::string ScreenDump() {
  std::string out;
  for (int r = 1; r <= VideoRows(); ++r) {
    std::string line = ScreenRowText(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    char num[16];
    snprintf(num, sizeof num, "%2d|", r);
    out += num + Cp437ToUtf8(line) + "\n";
  }
  out += "cursor " + std::to_string(CursorColumn()) + "," + std::to_string(CursorRow()) + "\n";
  return out;
}

}  // namespace platform
