// The line store: one heap block per line, counted against the heap budget.
#include "editor/text_store.h"

#include "platform/dos.h"

namespace editor {

std::vector<std::optional<StoredLine>> LineTable;
uint16_t MaxLines = kDefaultMaxLines;
int16_t LineCount = 0;
bool LineTableReady = false;
bool MemoMode = false;
bool LowMemory = false;
uint16_t EditResult = 1;
bool WrapOn = false;
bool ShowOnly = false;
std::function<bool()> MemoStore;

namespace {
// Slots the table was allocated with (MaxLines may change while it exists).
uint32_t allocatedSlots = 0;
constexpr uint32_t kLowMemoryLimit = 1000;
}  // namespace

// Integer division rounds down after 16 is added, so a block is at least one byte longer than its
// text: length 15 gives 31 / 16 = 1 step, length 16 gives 2 steps or 32 bytes.
uint32_t LineBlockSize(size_t length) { return uint32_t((length + 16) / 16 * 16); }

bool AllocLineTable() {
  // The old table goes back to the budget first, so its bytes are free again before the new size
  // is asked for.
  if (LineTableReady) FreeAllLines(true);
  uint32_t bytes = uint32_t(MaxLines) * 4;
  if (!platform::Allocate(bytes)) return false;
  allocatedSlots = MaxLines;
  LineTable.assign(size_t(MaxLines) + 1, std::nullopt);
  LineTableReady = true;
  return true;
}

bool StoreLine(const std::string& text, int n) {
  if (!LineTableReady || n < 1 || size_t(n) >= LineTable.size()) return false;
  std::string line = text.size() > size_t(kMaxLineLength) ? text.substr(0, kMaxLineLength) : text;
  uint32_t block = LineBlockSize(line.size());
  // The test runs while the old line still holds its block, so replacing a line needs room for
  // both; on failure the old line stays in the slot.
  if (platform::MemAvail() <= kLowMemoryLimit || !platform::Allocate(block)) {
    LowMemory = true;
    return false;
  }
  // The mark must be read before the assignment below replaces the whole StoredLine.
  bool softEnd = LineTable[n] && LineTable[n]->softEnd;
  if (LineTable[n]) platform::Release(LineBlockSize(LineTable[n]->text.size()));
  LineTable[n] = StoredLine{std::move(line), softEnd};
  return true;
}

bool StoreLine(const std::string& text, int n, bool softEnd) {
  if (!StoreLine(text, n)) return false;
  LineTable[n]->softEnd = softEnd;
  return true;
}

void FreeLine(int n) {
  if (n < 1 || size_t(n) >= LineTable.size() || !LineTable[n]) return;
  // The size is worked out again from the stored text, which holds because the text does not
  // change while it is in the slot.
  platform::Release(LineBlockSize(LineTable[n]->text.size()));
  LineTable[n].reset();
  LowMemory = platform::MemAvail() < kLowMemoryLimit;
}

void FreeAllLines(bool alsoTable) {
  // Slots must be emptied before LineTable is cleared, or their blocks would stay counted.
  for (int n = int(LineTable.size()) - 1; n >= 1; --n) FreeLine(n);
  if (alsoTable) {
    if (LineTableReady) platform::Release(allocatedSlots * 4);
    allocatedSlots = 0;
    LineTable.clear();
    LineTableReady = false;
  }
}

std::string LineText(int n) {
  if (n < 1 || size_t(n) >= LineTable.size() || !LineTable[n]) return std::string();
  return LineTable[n]->text;
}

bool SoftLineEnd(int n) {
  return n >= 1 && size_t(n) < LineTable.size() && LineTable[n] && LineTable[n]->softEnd;
}

void SetSoftLineEnd(int n, bool softEnd) {
  if (n >= 1 && size_t(n) < LineTable.size() && LineTable[n]) LineTable[n]->softEnd = softEnd;
}

void PadRight(std::string& text, int width) {
  if (width < 1 || width > 255) return;
  if (text.size() < size_t(width)) text.append(size_t(width) - text.size(), ' ');
}

}  // namespace editor
