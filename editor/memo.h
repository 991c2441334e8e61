// The memo layer: the free texts of memo fields (type M), kept in the .DBT
// file beside a table, read into and written from the LineTable
// (editor/text_store.h), copied between tables, packed with the table, and
// edited through the editor hook. The file format is described at the top
// of memo.cpp.
//
// The layer plugs into the table layer through db::MemoHooks and into
// SAY/GET through the hook table's MemoEdit entry (MemoInit fills them).
// All operations work on the current work area and its MemoFile; errors go
// through MemoError (the kernel's SignalError: with HaltOnError on, the
// program halts with the error screen).
//
// Callers may rely on:
//  - A block number is valid when it is at least 1 and its offset
//    (block x 512, computed in 64 bits) lies inside the file. Block 0 (and a
//    memo field holding blanks or "0") is "no memo".
//  - Every memo written or copied starts on a block boundary and ends with
//    1Ah 1Ah; nothing is ever appended below offset 512.
//  - ReadMemo stops at the first 1Ah. CR LF and 8Dh LF end a line (8Dh LF
//    sets the stored line's soft line end mark); a lone CR ends a line too;
//    8Dh not followed by LF is text (the letter). WriteMemo writes 8Dh LF
//    for a marked line, CR LF for any other, and the text as it stands. The empty piece after the
//    last line end is no line, so a memo read and written back unchanged is
//    byte for byte the same.
//  - Lines over 254 characters are split into lines of 253 joined by soft
//    line ends;
//    lines beyond MaxLines are dropped and LastMemoRead.cut is set. EditMemo
//    then shows a notice and opens the memo for viewing only, so that the
//    rest of the text is never lost by a save.
//  - PackMemoFile builds the whole new memo file first (fsynced), keeping the
//    old-to-new block numbers in memory; only then are the new numbers
//    written into the table and the new file renamed over the old one. A
//    failure before that leaves the table and the old memo file as they were.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/text_store.h"
#include "platform/dos.h"

namespace editor {

// The memo layer's record of one open memo file (WorkArea::MemoFile points
// to it; null means the table has no open memo file).
struct MemoFile {
  platform::FileHandle File = platform::kNoFile;  // open read/write
  std::string Name;                               // full path with ".DBT", <= 79
  // The file's size as the appends keep it (not part of the file), asked
  // of the file again when the program has waited since (platform's
  // WaitCount at EndWait) or it is not known.
  uint64_t End = 0;
  uint64_t EndWait = 0;
  bool EndKnown = false;
};

constexpr uint32_t kMemoBlockSize = 512;
constexpr uint8_t kMemoEnd = 0x1A;

// Error codes of the memo layer (texts in the kernel's table).
enum : uint16_t {
  kMemoBadAddress = 1003,
  kMemoDiskFull = 1004,
  kMemoWriteError = 1005,
  kMemoAlreadyOpen = 1007,
  kMemoPackNoSpace = 1012,
  kMemoNoMemoField = 1019,
};

// Number of 512-byte reads the last ReadMemo made (0 before the first and
// when it read no memo).
extern uint32_t MemoBlocksRead;

// What the last ReadMemo found besides the text.
struct MemoReadInfo {
  bool cut = false;           // lines beyond MaxLines were dropped
  bool split = false;         // a line over 254 characters was split
  bool unterminated = false;  // the file ended inside the memo (no 1Ah)
  uint32_t lines = 0;         // lines in the memo (stored or not)
};
extern MemoReadInfo LastMemoRead;

// How notices of the memo layer reach the user (a cut memo, references
// dropped by a pack). Set by every MemoInit to DefaultMemoNotice; a program
// or a test may replace it afterwards. Empty: no notice is shown.
extern std::function<void(const std::string& text)> MemoNotice;
// The notice MemoInit installs: the message box (screen::MsgBox), ";"
// separating its lines, " Press any key... " in its frame, closed by a key.
void DefaultMemoNotice(const std::string& text);

// The words that open the notice of an edited memo that could not be
// written (the error's text follows): "Memo not written: " after MemoInit;
// a program names its own memos (ZEBUR: its notes).
extern std::string MemoWriteFailText;
// The whole text of that notice for the error code, when a program words it
// itself (ZEBUR: through its error box's wording, so that it fits the box);
// empty after MemoInit: MemoWriteFailText and the code's text.
extern std::function<std::string(uint16_t code)> MemoWriteFailWording;

// Records whose memo reference was dropped by the last PackMemoFile.
extern std::vector<int32_t> PackDroppedRecords;
// The notice of those records for the memo file memoName: the record numbers
// on as many lines of the message box (76 characters) as they take, four at
// the most, "..." after the last when more were dropped.
std::string DroppedMemosNotice(const std::string& memoName, const std::vector<int32_t>& dropped);

// ---- module --------------------------------------------------------------
void MemoInit();
void MemoError(uint16_t code, const std::string& text);
bool CheckMemoField(const std::string& operation);
std::string MemoFileName();

// ---- files ---------------------------------------------------------------
void OpenMemoFile(const std::string& nameWithoutExt);
void CloseMemoFile();
void CreateMemoFile(const std::string& name);

// ---- memos ---------------------------------------------------------------
bool ReadMemo(int32_t block);
int32_t WriteMemo();
int32_t CopyMemo(uint8_t& sourceArea, int32_t& block);
int32_t WriteMemoText(const std::string& text);
// Where the next memo goes (block boundary, at least 512), padding the file
// with zeros to a multiple of 512 first; -1 after an error.
int64_t MemoAppendPosition();
// Next free block := file size in blocks rounded up; the abandoned-block
// count at offset 32 grows by abandoned.
bool UpdateMemoHeader(uint32_t abandoned);  // false after an error
// Block number from a memo field's text: leading blanks skipped, blanks,
// "0" and anything that is not a number give 0.
int32_t MemoFieldBlock(const std::string& fieldText);

// ---- editing and packing -------------------------------------------------
void EditMemo(int32_t& memo, const std::string& options);
void PackMemoFile();
// The steps of PackMemoFile; true when they succeeded.
bool CreatePackFile(const std::string& tempName);
int32_t PackCopyMemo(int32_t block, int32_t record);
bool FinishPackFile();

}  // namespace editor
