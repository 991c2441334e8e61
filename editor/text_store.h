// The text store shared by the memo layer and the editor: the LineTable of
// up to MaxLines lines and the line store that fills and empties its slots.
//
// Callers may rely on:
//  - Slots are numbered from 1 to MaxLines; a slot without a line (null) reads
//    as an empty line. LineText(n) gives the text of slot n, "" for an empty
//    slot or an n outside 1..MaxLines.
//  - A line holds at most kMaxLineLength (254) characters. Beside its text a
//    stored line keeps a soft line end mark: the break after it was made by
//    word wrap (a memo file holds such a line end as 8Dh 0Ah, the SoftReturn).
//    The mark is no character of the text: an 8Dh in a line is always the
//    letter it shows in code page 437.
//  - StoreLine keeps the mark of the line it replaces (an empty slot has
//    none); moving a slot moves its mark with it.
//  - Memory is counted against the platform's heap budget: the table takes
//    MaxLines x 4 bytes, each line a block of (length + 16) rounded down to a
//    multiple of 16 bytes, freed with the size it was allocated with.
//  - StoreLine stores nothing and sets LowMemory when 1000 bytes or less are
//    free; FreeLine on an empty slot changes nothing, not even LowMemory.
//
// REQUIRES for StoreLine and FreeLine: LineTableReady (AllocLineTable done).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace editor {

constexpr uint8_t SoftReturn = 0x8D;
constexpr int kMaxLineLength = 254;
constexpr uint16_t kDefaultMaxLines = 1024;

// One stored line: its text and its soft line end mark.
struct StoredLine {
  std::string text;
  bool softEnd = false;
  bool operator==(const StoredLine&) const = default;
};

// Slot n is LineTable[n]; LineTable[0] is never used. The vector has
// MaxLines + 1 entries while LineTableReady, none otherwise.
extern std::vector<std::optional<StoredLine>> LineTable;
extern uint16_t MaxLines;    // capacity, 1024 at start
extern int16_t LineCount;    // lines in the text, at least 1 while editing
extern bool LineTableReady;  // the table is allocated
extern bool MemoMode;        // the text is a memo held for the memo layer
extern bool LowMemory;       // the line store found 1000 bytes or less free
extern uint16_t EditResult;  // 0 save, 1 unchanged or abandoned, 2 all deleted
extern bool WrapOn;          // word wrap of the editor (initially off)
extern bool ShowOnly;        // the text is shown for viewing only
// Memo mode: stores the text when the editor is left with a save (the memo
// layer's EditMemo sets it for its call); false when it could not, and the
// editor then stays open with the text. Empty: the caller stores it after.
extern std::function<bool()> MemoStore;

// Heap bytes of the block that holds a line of this length.
uint32_t LineBlockSize(size_t length);

// Allocates MaxLines empty slots and sets LineTableReady; false (nothing
// allocated) when the heap cannot hold MaxLines x 4 bytes.
bool AllocLineTable();
// True when the line was stored.
bool StoreLine(const std::string& text, int n);
// StoreLine with the mark given.
bool StoreLine(const std::string& text, int n, bool softEnd);
void FreeLine(int n);
// Frees lines MaxLines down to 1; with alsoTable also the table itself,
// clearing LineTableReady.
void FreeAllLines(bool alsoTable);
// Text of slot n ("" for an empty slot or a number outside the table).
std::string LineText(int n);
// The soft line end mark of slot n (false for an empty slot); setting it on
// an empty slot does nothing.
bool SoftLineEnd(int n);
void SetSoftLineEnd(int n, bool softEnd);
// Appends blanks until text has width characters (widths 1 to 255 only).
void PadRight(std::string& text, int width);

}  // namespace editor
