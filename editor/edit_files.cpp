// The editor's files and devices: reading a text file as a block or as the
// document, writing the block or the document (through a temporary file,
// with the BAK backup), the file-name prompts, the default directory and
// extension, printing, the printer settings form and the help viewer.
#include <algorithm>

#include "editor/box_line.h"
#include "editor/edit.h"
#include "editor/edit_internal.h"
#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "screen/helpers.h"
#include "screen/msgbox.h"
#include "screen/picklist.h"
#include "screen/printjob.h"
#include "screen/sayget.h"
#include "screen/video.h"
#include "screen/window.h"

namespace editor {

// DefaultDir is put directly in front of a file name, so when it is not empty it has to end in a
// separator; SetDefaultDirectory sees to that.
std::string DefaultDir, DefaultExt = "TXT", BlockFileName, LastSavedName,
                        HelpFileName = "EDITOR.HLP", BakName;
// Only the first character counts. PrintText limits its digit to 1 to 4, the settings form to 1 to
// 3.
std::string PrinterPort = "1";
int TopMargin = 6, LeftMargin = 10, LinesPerPage = 54;

using namespace internal;

namespace {

const std::string kReadError = "Disk read error reading file";

// Lines of a text file, read piece by piece: CR LF, a lone CR or a lone LF
// end a line. A reader for the help file cuts lines at `limit` characters.
// A reader for text (ForText) instead drops NUL and 1Ah, which a memo
// cannot hold, takes 8Dh before a line end as a soft line end (8Dh CR LF as
// the editor writes one, 8Dh LF as a memo holds one; an 8Dh before any other
// byte is the letter), and splits a line over 254
// characters as the memo reader does: pieces of 253 with soft line ends.
class TextReader {
 public:
  explicit TextReader(size_t limit, bool forText = false) : text_(forText), limit_(limit) {}
  ~TextReader() { Close(); }
  int Open(const std::string& name) {
    return platform::FileOpen(name, platform::OpenMode::Read, &h_);
  }
  void Close() {
    if (h_ != platform::kNoFile) platform::FileClose(h_);
    h_ = platform::kNoFile;
  }
  int error = 0;
  bool split = false;  // a line was split (text reader)
  // The soft line end mark of the line Next gave last (text reader).
  bool softEnd = false;
  // false at the end of the file or after a read error (error set)
  bool Next(std::string& line) {
    line.swap(carry_);
    carry_.clear();
    softEnd = false;
    bool any = !line.empty();
    for (;;) {
      int c = Byte();
      if (c < 0) {
        if (pending8D_) {
          pending8D_ = false;
          Add(line, char(SoftReturn));
          any = true;
        }
        return error == 0 && any;
      }
      if (skipLf_) {
        skipLf_ = false;
        if (c == '\n') continue;
      }
      if (pending8D_) {
        pending8D_ = false;
        if (c == '\n' || c == '\r') {
          softEnd = true;
          skipLf_ = c == '\r';
          return true;
        }
        any = true;
        if (!Add(line, char(SoftReturn))) {
          --pos_;  // c starts the next piece
          return true;
        }
      }
      if (c == '\r' || c == '\n') {
        skipLf_ = c == '\r';
        return true;
      }
      if (text_) {
        if (c == 0 || c == 0x1A) continue;
        if (c == SoftReturn) {
          pending8D_ = true;
          continue;
        }
      }
      any = true;
      if (!Add(line, char(c))) return true;
    }
  }

 private:
  // The next byte of the file, -1 at its end or after a read error.
  int Byte() {
    if (pos_ >= got_) {
      if (eof_) return -1;
      size_t n = 0;
      int e = platform::FileRead(h_, buf_, sizeof buf_, &n);
      if (e != 0) {
        error = e;
        return -1;
      }
      got_ = n;
      pos_ = 0;
      // A short read is taken as the end of the file, which saves one more read.
      if (n < sizeof buf_) eof_ = true;
      if (n == 0) return -1;
    }
    // The cast keeps bytes from 128 up positive, so that they cannot be mistaken for the -1 at the
    // end.
    return uint8_t(buf_[pos_++]);
  }
  // Adds c to line; false when the line is complete as a split piece (the
  // rest is carried over to the next line).
  bool Add(std::string& line, char c) {
    if (!text_) {
      // The help reader drops what goes beyond the limit but reads on to the real line end, so its
      // line numbers match those of the file.
      if (line.size() < limit_) line += c;
      return true;
    }
    line += c;
    if (line.size() <= size_t(kMaxLineLength)) return true;
    // Splits when the 255th character arrives: 253 stay in the line and 2 start the next piece.
    carry_ = line.substr(size_t(kMaxLineLength - 1));
    line.resize(size_t(kMaxLineLength - 1));
    softEnd = true;
    split = true;
    return false;
  }

  platform::FileHandle h_ = platform::kNoFile;
  char buf_[4096];
  size_t got_ = 0, pos_ = 0;
  // These flags last from one call of Next to the next, since a line end or a lone 8Dh can fall on
  // a call or buffer boundary.
  bool eof_ = false, skipLf_ = false, pending8D_ = false, text_ = false;
  size_t limit_;
  std::string carry_;  // the start of the next piece of a split line
};

void Notice(const std::string& text) { screen::MsgBox(text + PressAnyKeySuffix, ""); }

// Without a status line the message takes the top row of the window itself. ReadBlockFile
// therefore saves this row before writing to it and restores it afterwards.
int StatusRow() { return Ed.NoStatus ? EditWindow.top : EditWindow.top - 1; }

void StatusMessage(const std::string& text) {
  std::string t = text.substr(0, size_t(std::max(Ed.TextCols, 0)));
  // Filled to the full width so that nothing of a longer text before it remains.
  PadRight(t, Ed.TextCols);
  PutCells(EditWindow.left, StatusRow(), t, PairAttr(1));
}

bool SlotEmpty(int n) { return !HasSlot(n) || !LineTable[size_t(n)]; }

std::string DirectoryPart(const std::string& path) {
  size_t sep = path.find_last_of("\\/:");
  // The separator stays on: "C:TEXT\A.TXT" gives "C:TEXT\", and a bare name gives an empty string.
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

bool IsAbsolute(const std::string& path) {
  return !path.empty() &&
         (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

// A name of the user's that names one plain file: no wild cards or
// characters DOS does not allow in a name.
bool PlainFileName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c < 32 || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
      return false;
  size_t sep = name.find_last_of("\\/:");
  // A name that ends in a separator has no file part and is refused.
  return sep == std::string::npos || sep + 1 < name.size();
}

bool CanCreate(const std::string& name) {
  platform::NewNamesAsWritten asTyped;
  platform::FileHandle h;
  if (platform::FileCreateNew(name, &h) != 0) return false;
  platform::FileClose(h);
  platform::FileErase(name);
  return true;
}

}  // namespace

// Moves the cursor to the new empty slot. When the text is full it returns without moving, so a
// caller that goes on to fill CurLine has to check LineCount first, as ReadBlockFile does.
void OpenLineBelow() {
  if (Ed.CurLine > LineCount) LineCount = int16_t(Ed.CurLine);
  if (LineCount >= MaxLines) return;
  ++Ed.CurLine;
  for (int i = LineCount; i >= Ed.CurLine; --i)
    LineTable[size_t(i + 1)] = std::move(LineTable[size_t(i)]);
  LineTable[size_t(Ed.CurLine)].reset();
  ++LineCount;
}

void ReadBlockFile(const std::string& name) {
  int rememberedLine = Ed.CurLine;
  TextReader r(size_t(kMaxLineLength), true);
  if (r.Open(name) != 0) {
    screen::MsgBox(kReadError, std::string(1, '\x1b'));
    return;
  }
  std::string first;
  bool any = r.Next(first);
  if (!any && r.error == 0) return;  // an empty file changes nothing
  screen::PushWindow(EditWindow.left, uint8_t(StatusRow()), EditWindow.right, uint8_t(StatusRow()));
  StatusMessage("Reading  " + platform::DiskPath(name));
  ClearBlock();
  std::string line = SlotEmpty(Ed.CurLine) ? "" : LineText(Ed.CurLine);
  bool lineSoft = SoftLineEnd(Ed.CurLine);
  std::string head = line.substr(0, std::min(line.size(), size_t(Ed.CurCol - 1)));
  PadRight(head, Ed.CurCol - 1);
  std::string tail = size_t(Ed.CurCol - 1) < line.size() ? line.substr(size_t(Ed.CurCol - 1)) : "";
  Ed.BlockBeginLine = Ed.CurLine;
  Ed.BlockBeginCol = Ed.CurCol;
  // The file's lines are gathered first, as many as the text and the
  // memory can take; the text after the cursor always keeps a place, and so
  // does the second piece of a first line too long for the head.
  std::vector<StoredLine> got;
  if (any) got.push_back(StoredLine{first, r.softEnd});
  bool failed = r.error != 0, more = false, lowMemory = false;
  uint32_t need = LineBlockSize(head.size() + first.size());
  uint32_t avail = platform::MemAvail();
  int room = MaxLines - LineCount;  // new slots free
  int reserve = (tail.empty() ? 0 : 1) + (head.size() + first.size() > size_t(kMaxLineLength));
  std::string next;
  while (!failed) {
    if (!r.Next(next)) {
      failed = r.error != 0;
      break;
    }
    uint32_t cost = LineBlockSize(next.size());
    if (int(got.size()) - 1 + 1 + reserve > room) {
      more = true;
      break;
    }
    if (avail <= 1000 + need + cost + LineBlockSize(tail.size())) {
      more = lowMemory = true;
      break;
    }
    need += cost;
    got.push_back(StoredLine{next, r.softEnd});
  }
  r.Close();
  if (failed) {
    screen::MsgBox(kReadError, std::string(1, '\x1b'));
    screen::PopWindow();
    return;
  }
  // The lines as they go into the text: the first joins the head, the
  // text after the cursor joins the last or follows on a line of its own,
  // with the cursor line's own line end.
  std::vector<StoredLine> in = got;
  in[0].text = head + in[0].text;
  size_t endLine = in.size() - 1, endCol = in.back().text.size() + 1;  // the block's end
  bool tailJoins = got.size() == 1 && in[0].text.size() + tail.size() <= size_t(kMaxLineLength);
  if (tailJoins) {
    in[0].text += tail;
    in[0].softEnd = lineSoft;
  } else if (!tail.empty()) {
    in.push_back(StoredLine{tail, lineSoft});
  }
  // A line over 254 characters (the first one with the head) is split as
  // the reader splits one.
  bool split = r.split;
  if (in[0].text.size() > size_t(kMaxLineLength)) {
    split = true;
    std::string rest = in[0].text.substr(size_t(kMaxLineLength - 1));
    in[0].text.resize(size_t(kMaxLineLength - 1));
    in.insert(in.begin() + 1, StoredLine{rest, in[0].softEnd});
    in[0].softEnd = true;
    if (endLine == 0 && endCol > size_t(kMaxLineLength - 1)) {
      endCol -= size_t(kMaxLineLength - 1);
      endLine = 1;
    } else if (endLine > 0) {
      ++endLine;
    }
  }
  if (more) {
    if (lowMemory) {
      LowMemory = true;
      Notice("Insufficient memory to read file. ");
    } else {
      std::string t;
      if (LineCount + int(got.size()) - 1 + (tail.empty() ? 0 : 1) >= MaxLines)
        t = "Maximum of " + std::to_string(MaxLines) + " lines allowed;";
      screen::MsgBox(t + "Entire file not loaded.;" + "Press any key..." + "CENTERTEXT", "");
    }
  }
  if (split) Notice(" Line too long... split at 254 characters.");
  int n = Ed.CurLine;
  if (Ed.CurLine > LineCount) LineCount = int16_t(Ed.CurLine);
  SetLine(n, in[0].text);
  SetSoftLineEnd(n, in[0].softEnd);
  for (size_t i = 1; i < in.size() && LineCount < MaxLines; ++i) {
    OpenLineBelow();
    SetLine(Ed.CurLine, in[i].text);
    SetSoftLineEnd(Ed.CurLine, in[i].softEnd);
  }
  Ed.BlockEndLine = n + int(endLine);
  Ed.BlockEndCol = int(std::min<size_t>(endCol, 255));
  ComputeBlockTexts();
  screen::PopWindow();
  Ed.Modified = true;
  Ed.ChangedByKey = true;
  Ed.CurLine = rememberedLine;
  while (LineCount > 1 && SlotEmpty(LineCount)) --LineCount;
}

void LoadDocument(const std::string& name) {
  FreeAllLines(false);
  Ed.CurLine = 1;
  LineCount = 1;
  CursorHome();
  // The document is read as a block inserted into an empty text. That leaves it marked as a block
  // and flagged as changed, so the lines below have to undo both afterwards.
  ReadBlockFile(name);
  Ed.DocName = name.substr(0, 79);
  MakeDisplayName(Ed.DocName, Ed.DisplayName);
  Ed.Modified = false;
  Ed.ChangedByKey = false;
  ClearBlock();
  Ed.CurLine = 1;
  Ed.ScreenRow = 1;
  CursorHome();
  EditCursorOn();
}

bool IsValidNewName(const std::string& name) {
  if (!PlainFileName(name)) return false;
  // An existing file is accepted without a trial, because CanCreate would fail on it. Asking
  // whether it may be overwritten is up to AskFileName.
  if (platform::FileExistsDos(name)) return true;
  if (platform::DirExistsDos(name)) return false;
  return CanCreate(name);
}

void AskFileName(std::string& result, const std::string& proposal, int kind) {
  result.clear();
  if (Ed.NoCreate) {
    Notice("File creation not permitted.");
    return;
  }
  std::string answer = kernel::TrimRight(proposal);
  const std::string prompt = kind == 0 ? "Save Block To:" : "Save to File:";
  for (;;) {
    EditPrompt(prompt, answer);
    if (answer.empty()) return;
    std::string name =
        kernel::DefaultExtension(kernel::TrimRight(screen::LTrim(answer)), DefaultExt);
    if (name.empty()) return;
    std::string full = name, shown;
    MakeDisplayName(full, shown);
    if (!IsValidNewName(full)) {
      screen::MsgBox(name + ";not a valid DOS filename, or conflicts with a directory.", "");
      continue;
    }
    if (shown == "NONAME.TXT  ") {
      screen::MsgBox(shown + ";is a reserved name.", "");
      continue;
    }
    if (platform::FileExistsDos(full)) {
      uint8_t k = screen::MsgBox(
          FitLine({"File ", Name(platform::DiskPath(full)), " exists. Overwrite [Y/N] ?"}),
          std::string("YN\x1b"));
      if (k != 'Y') continue;
    }
    result = full;
    return;
  }
}

bool SaveText(int kind) {
  if (kind == 2 && !MemoMode && !Ed.Modified) return true;
  // A new file gets the name as the user typed it; an existing one is found
  // whatever the case of its name.
  platform::NewNamesAsWritten asTyped;
  std::string target;
  if (kind == 0)
    AskFileName(target, "", 0);
  else if (kind == 2 && Ed.DocName != "NONAME.TXT  ")
    target = kernel::TrimRight(Ed.DocName);
  else
    AskFileName(target, kind == 1 ? Ed.DocName : "", kind);
  if (target.empty()) return true;
  EditCursorOff();
  int first = 1, last = LineCount;
  if (kind == 0) {
    ComputeBlockTexts();
    if (!Ed.BlockShown) return true;
    first = Ed.BlockBeginLine;
    last = Ed.BlockEndLine;
    BlockFileName = target;
  }
  std::vector<std::string> out;
  uint64_t needed = 0;
  for (int n = first; n <= last; ++n) {
    std::string s = LineText(n);
    // A soft line end that the written piece reaches is written as an 8Dh
    // before the CR LF (the bytes such a line end has always been written
    // with); the text's own 8Dh letters go out as they stand.
    bool soft = SoftLineEnd(n);
    size_t textLength = s.size();
    if (kind == 0) {
      if (n == Ed.BlockBeginLine) {
        s = Ed.BlockFirstText;
        if (Ed.BlockBeginLine == Ed.BlockEndLine && Ed.BlockEndCol != 255)
          soft = soft && size_t(Ed.BlockEndCol - 1) > textLength;
      } else if (n == Ed.BlockEndLine && Ed.BlockEndCol != 255) {
        s = s.substr(0, std::min(s.size(), size_t(Ed.BlockEndCol - 1)));
        soft = soft && size_t(Ed.BlockEndCol - 1) > textLength;
      }
    }
    if (soft) s += char(SoftReturn);
    s = kernel::TrimRight(s);
    needed += s.size() + 2;
    out.push_back(s + "\r\n");
  }
  std::string dir = DirectoryPart(target);
  if (platform::DiskFree(dir.empty() ? "." : dir) <= needed) {
    Notice("Insufficient disk space.");
    EditCursorOn();
    return false;
  }
  StatusMessage("Writing " + platform::DiskPath(target));
  // The text goes into a file beside the target, which takes the target's
  // name only when it is complete and on the disk.
  std::string temp = kernel::ForceExtension(target, "$$$");
  if (Upper(temp) == Upper(target)) temp = kernel::ForceExtension(target, "$$E");
  unsigned modeBits = 0666;  // the new file keeps the permissions of the one it replaces
  platform::FileHandle old;
  if (platform::FileOpen(target, platform::OpenMode::Read, &old) == 0) {
    modeBits = platform::FileModeBits(old);
    platform::FileClose(old);
  }
  platform::FileHandle h;
  int e = platform::FileCreateTemp(temp, &h, modeBits);  // never through a link
  auto fail = [&](int code) {
    kernel::Core.ErrorCode = uint16_t(code);
    kernel::Core.ErrorMsg = (target + " [SaveText]").substr(0, 255);
    if (h != platform::kNoFile) platform::FileClose(h);
    platform::FileErase(temp);
    ShowStatus();
    EditCursorOn();
    return false;
  };
  if (e != 0) {
    h = platform::kNoFile;
    return fail(e);
  }
  for (const auto& s : out)
    if ((e = platform::FileWrite(h, s.data(), s.size())) != 0) return fail(e);
  if ((e = platform::FileCommit(h)) != 0) return fail(e);
  e = platform::FileClose(h);
  h = platform::kNoFile;
  if (e != 0) return fail(e);
  bool backedUp = false;
  if (kind != 0 && Ed.Backup && platform::FileExistsDos(target)) {
    BakName = kernel::ForceExtension(target, "BAK");
    if (Upper(BakName) != Upper(target)) {
      if (platform::FileExistsDos(BakName)) platform::FileErase(BakName);
      backedUp = platform::FileRename(target, BakName) == 0;
    }
  }
  if ((e = platform::FileRename(temp, target)) != 0) {
    if (backedUp) platform::FileRename(BakName, target);
    return fail(e);
  }
  // The saved file's name reaches the disk, so that a power cut never
  // brings back the text it replaced.
  if ((e = platform::CommitFolderOf(target)) != 0) return fail(e);
  LastSavedName = target;
  if (kind != 0) {
    Ed.Modified = false;
    Ed.ChangedByKey = false;
    Ed.DocName = target.substr(0, 79);
    MakeDisplayName(Ed.DocName, Ed.DisplayName);
  }
  ShowStatus();
  EditCursorOn();
  return true;
}

void LoadFileCommand(bool block) {
  std::string answer = kernel::TrimRight(block ? BlockFileName : Ed.DocName);
  EditPrompt(block ? "Load Block:" : "Load File:", answer);
  auto finish = [] {
    ShowStatus();
    RedrawText();
  };
  if (answer.empty()) return finish();
  std::string name = kernel::DefaultExtension(kernel::TrimRight(screen::LTrim(answer)), DefaultExt);
  std::string dir = DirectoryPart(name);
  if (dir.empty()) dir = DefaultDir;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += "/";
  std::string full = IsAbsolute(name) || !DirectoryPart(name).empty() ? name : DefaultDir + name;
  std::string chosen;
  if (name.find_first_of("*?") != std::string::npos) {
    screen::PickFile(chosen, full);
  } else if (block && !platform::FileExistsDos(full)) {
    uint8_t k =
        screen::MsgBox(FitLine({Name(name), " not found."}) + ";" +
                           "Do you want a list of all files in the current directory? [Y/N]",
                       std::string("YN\x1b"));
    if (k == 'Y') screen::PickFile(chosen, dir + "*.*");
  } else {
    chosen = full;
  }
  if (chosen.empty()) return finish();
  if (!PlainFileName(chosen)) {
    ShowInvalidFileName(chosen);
    return finish();
  }
  if (Ed.NoCreate && Upper(chosen) != Upper(kernel::TrimRight(Ed.DocName))) {
    Notice(FitLine({"Cannot create file other than ", Name(Ed.DocName)}));
    return finish();
  }
  if (!block) {
    if (Ed.Modified) {
      uint8_t k = screen::MsgBox("Save File:" + Ed.DisplayName + "? [Y/N]", std::string("YN\x1b"));
      if (k == 27) return finish();
      if (k == 'Y' && !SaveText(2)) {
        // the changes stay in the editor: nothing is loaded over them
        Notice("Error writing " + Ed.DisplayName);
        return finish();
      }
    }
    if (platform::FileExistsDos(chosen)) {
      LoadDocument(chosen);
    } else {
      uint8_t k = screen::MsgBox(
          FitLine({Name(chosen), " not found"}) + ";" + "Create a new file? [Y/N]" + " CENTERTEXT",
          "YN");
      if (k == 'Y') {
        if (!CanCreate(chosen)) {
          ShowInvalidFileName(chosen);
        } else {
          DeleteAllText(false);
          Ed.DocName = chosen.substr(0, 79);
          MakeDisplayName(Ed.DocName, Ed.DisplayName);
        }
      }
    }
  } else if (platform::FileExistsDos(chosen)) {
    ReadBlockFile(chosen);
  }
  finish();
}

// ---- printing -----------------------------------------------------------------------------------

namespace {
// Writes text from pos on; false, with pos at the character the printer did
// not take, when it took not all of it.
bool WriteToPrinter(int printer, const std::string& text, size_t& pos) {
  for (; pos < text.size(); ++pos) {
    uint8_t st = platform::PrinterWrite(printer, uint8_t(text[pos]));
    if (st & 0x09) return false;  // time-out (busy) or I/O error
  }
  return true;
}

// Asks whether to try the printer again; false (the job cancelled) on Abort.
bool RetryPrinter(int printer) {
  uint8_t k = screen::MsgBox("Printer not ready.;Retry or Abort?", "RA");
  if (k != 'A') return true;
  screen::FinishPrintJob(uint16_t(printer), true);
  return false;
}

// A printed note or block is one print job: what it holds goes out, asking
// as a line does while the printer does not take it, then its end closes
// the printer's output, and a spool command that failed is told in the
// error box.
void FinishPrintJob(int printer) {
  while (kernel::PrintJobFlushStatus(uint16_t(printer)) != kernel::kPrinterReady)
    if (!RetryPrinter(printer)) return;
  screen::FinishPrintJob(uint16_t(printer), false);
}
}  // namespace

bool PrintLine(int printer, const std::string& text) {
  // Again after Retry from the first character the printer did not take:
  // what it took is not printed twice.
  std::string line = text + "\r\n";
  size_t pos = 0;
  while (!WriteToPrinter(printer, line, pos))
    if (!RetryPrinter(printer)) return false;
  return true;
}

void PrintText(bool block) {
  for (;;) {
    uint8_t k = screen::MsgBox(block ? "Print marked block? [Y/N]" : "Print document? [Y/N]",
                               std::string("YN\x1b"));
    if (k == 'N' || k == 27) return;
    if (k == 'Y') break;
  }
  int port = PrinterPort.empty() ? 1 : std::clamp(PrinterPort[0] - '0', 1, 4);
  int printer = port - 1;
  bool boxOpen = false;
  bool closed = false;
  if (!screen::PrinterReady(port)) {
    Notice("Printer not ready.");
    screen::FinishPrintJob(uint16_t(printer), true);
    closed = true;
  } else {
    std::string margin(size_t(std::clamp(LeftMargin, 0, 255)), ' ');
    screen::MsgBox("Press ESCape to stop printing.", std::string(1, '\0'));
    boxOpen = true;
    int first = 1, last = LineCount;
    if (block) ComputeBlockTexts();
    if (block && Ed.BlockShown) {
      first = Ed.BlockBeginLine;
      last = std::min<int>(Ed.BlockEndLine, LineCount);
    }
    int perPage = std::max(LinesPerPage, 1);
    int top = std::max(TopMargin, 0);
    bool ok = true;
    for (int i = 0; i < top && ok; ++i) ok = PrintLine(printer, "");
    int count = 0;
    for (int n = first; n <= last && ok; ++n) {
      if (kernel::KeyWaiting()) {
        uint8_t c = kernel::GetKey();
        if (c == 0)
          kernel::GetKey();
        else if (c == 27)
          last = n;
      }
      ok = PrintLine(printer, margin + LineText(n));
      ++count;
      if (ok && (count % perPage == 0 || n == last)) {
        ok = PrintLine(printer, "\f");
        for (int i = 0; i < top && ok; ++i) ok = PrintLine(printer, "");
      }
    }
    closed = !ok;
  }
  if (!closed) FinishPrintJob(printer);
  if (boxOpen) screen::PopMsgBox();
  ShowStatus();
  RedrawText();
}

void PrinterSettings() {
  std::string left = screen::LeftDelimiter, right = screen::RightDelimiter;
  // The form draws its fields without delimiters. The old ones are put back at the end, so a new
  // way out of this function has to restore them as well.
  screen::LeftDelimiter.clear();
  screen::RightDelimiter.clear();
  uint8_t port = uint8_t(PrinterPort.empty() ? 1 : std::clamp(PrinterPort[0] - '0', 1, 3));
  screen::MsgBox(std::string(30, ' ') + ";;;", std::string(1, '\0'));
  int wl, wt, wr, wb;
  platform::WindowBounds(&wl, &wt, &wr, &wb);
  // The fields are placed in whole-screen coordinates, so the window is widened to the full screen
  // and its old bounds are restored later.
  platform::Window(1, 1, 80, screen::ScreenRows());
  screen::PushColors();
  const ColorPair& p = EditColors[5];
  screen::SetColors(p.fg, p.bg, p.fg, p.bg);
  screen::SetActiveColor(p.fg, p.bg);
  int top = screen::MsgBoxTopRow;
  std::string title = "Printer Settings";
  PutCells(40 - int(title.size()) / 2, top, title, PairAttr(5));
  // The form edits copies of the matching 16-bit type. The settings take their values only after
  // the range checks below.
  int16_t topMargin = int16_t(TopMargin), leftMargin = int16_t(LeftMargin),
          lines = int16_t(LinesPerPage);
  screen::PushGetLevel();
  screen::SayGet(27, top + 1, "LPT Printer Port........: ", &port, screen::_BYTE, 1, 0);
  screen::SetGetRange("1", "3");
  screen::SayGet(27, top + 2, "Top Margin (lines)......: ", &topMargin, screen::_INTEGER, 2, 0);
  screen::SayGet(27, top + 3, "Left Margin (characters): ", &leftMargin, screen::_INTEGER, 2, 0);
  screen::SayGet(27, top + 4, "Lines per Page..........: ", &lines, screen::_INTEGER, 2, 0);
  screen::SetGetRange("1", "99");
  bool escape = kernel::Core.EscapeEnabled;
  kernel::Core.EscapeEnabled = true;
  screen::ReadGets();
  screen::PopGetLevel();
  if (port < 1 || port > 3) port = 1;
  PrinterPort = std::string(1, char('0' + port));
  // Limited once more here, so whatever the fields return, margins stay within 0 to 99 and a page
  // has at least 1 line.
  TopMargin = std::clamp<int>(topMargin, 0, 99);
  LeftMargin = std::clamp<int>(leftMargin, 0, 99);
  LinesPerPage = std::clamp<int>(lines, 1, 99);
  screen::PopColors();
  platform::Window(wl, wt, wr, wb);
  kernel::Core.EscapeEnabled = escape;
  screen::PopMsgBox();
  screen::LeftDelimiter = left;
  screen::RightDelimiter = right;
}

// ---- directory and extension --------------------------------------------------------------------

void SetDefaultDirectory() {
  std::string remembered = DefaultDir;
  std::string shown = DefaultDir;
  // The closing separator is hidden while editing, except in a text of up to 3 characters such as
  // "C:\", where it is part of the root.
  if (shown.size() > 3 && (shown.back() == '\\' || shown.back() == '/')) shown.pop_back();
  EditPrompt("Default Directory:", shown);
  if (shown.empty()) {
    DefaultDir.clear();
    return;
  }
  std::string name = shown;
  if (name.size() > 3 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
  // A relative answer is taken as a directory below the old default.
  std::string check = IsAbsolute(name) ? name : remembered + name;
  // An unchanged answer must stop here. With "TEXT/" as default the prompt shows "TEXT"; confirmed
  // as it is, it would otherwise be looked up as "TEXT/TEXT".
  if (name == kernel::TrimRight(remembered) ||
      (remembered.size() > 1 && name == remembered.substr(0, remembered.size() - 1)))
    return;
  if (!platform::DirExistsDos(check)) {
    screen::MsgBox("Invalid Directory:;" + name + " CENTERTEXT", "");
    DefaultDir = remembered;
    return;
  }
  DefaultDir = check;
  if (DefaultDir.back() != '\\' && DefaultDir.back() != '/') DefaultDir += "/";
}

void SetDefaultExtension() {
  std::string remembered = DefaultExt;
  std::string answer = DefaultExt;
  EditPrompt("Default Extension:", answer, 3);
  DefaultExt = answer;
  // An empty answer is accepted and leaves no default extension.
  if (answer.empty() || answer == remembered) return;
  if (answer.find_first_of(".,;:><|*") != std::string::npos) {
    screen::MsgBox("Invalid extension...", "");
    DefaultExt = remembered;
  }
}

void HelpFilePrompt() { EditPrompt("Help File:", HelpFileName); }

// ---- the editor's own help file -----------------------------------------------------------------

extern const unsigned char kHelpFileBytes[];
extern const size_t kHelpFileSize;

std::string HelpFileText() {
  std::string out;
  for (size_t i = 0; i < kHelpFileSize; ++i) {
    char c = char(kHelpFileBytes[i]);
    // Every CR is dropped and a new one put before each LF, so the result has CR LF line ends
    // whichever of the two forms the stored bytes use.
    if (c == '\r') continue;
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool InstallHelpFile(const std::string& path) {
  // A file already there is left untouched and counts as success.
  if (platform::FileExistsDos(path)) return true;
  platform::FileHandle h;
  if (platform::FileCreateNew(path, &h) != 0) return false;
  std::string text = HelpFileText();
  int e = platform::FileWrite(h, text.data(), text.size());
  if (e == 0) e = platform::FileCommit(h);
  // Closed even after a failed write. A failure on closing counts too, and then the incomplete
  // file is removed so that a later call does not take it for a finished one.
  int c = platform::FileClose(h);
  if (e != 0 || c != 0) {
    platform::FileErase(path);
    return false;
  }
  return true;
}

// ---- help viewer --------------------------------------------------------------------------------

std::string FindHelpFile() {
  if (HelpFileName.empty()) return "";
  if (platform::FileExistsDos(HelpFileName)) return HelpFileName;
  size_t sep = HelpFileName.find_last_of("\\/:");
  std::string file = sep == std::string::npos ? HelpFileName : HelpFileName.substr(sep + 1);
  std::string path = platform::GetEnv("PATH");
  // PATH entries are divided by semicolons on some systems and by colons on others; one semicolon
  // anywhere decides for the first form.
  char delim = path.find(';') != std::string::npos ? ';' : ':';
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(delim, start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    if (dir.back() != '/' && dir.back() != '\\') dir += "/";
    if (platform::FileExistsDos(dir + file)) return dir + file;
  }
  return "";
}

namespace {
struct HelpTopic {
  std::string title;
  // Number of the title line in the file, counted from 1. Only titles are kept in memory; the text
  // of a topic is read from the file again when it is shown.
  int line = 0;
};

// A topic whose title starts with "[FILE]" is one of the file editor's only,
// one with "[NOTES]" one of a memo's (notes) only; the mark is taken off the
// title shown. Other topics are shown in both.
bool TopicForThisMode(std::string& title) {
  for (const auto& [mark, memo] :
       {std::pair<std::string, bool>{"[FILE]", false}, {"[NOTES]", true}})
    if (title.rfind(mark, 0) == 0) {
      title.erase(0, mark.size());
      return MemoMode == memo;
    }
  return true;
}
}  // namespace

void HelpViewer() {
  int rows = std::min<int>(screen::ScreenRows(), 50);
  if (platform::MemAvail() < 4150) {
    Notice("Insufficient memory to access help file.");
    return;
  }
  std::vector<HelpTopic> topics;
  uint8_t style = EditWindow.frameStyle;
  EditWindow.frameStyle = uint8_t(style & ~0x40);
  int wl, wt, wr, wb;
  platform::WindowBounds(&wl, &wt, &wr, &wb);
  auto finish = [&] {
    EditWindow.frameStyle = style;
    platform::Window(wl, wt, wr, wb);
    EditCursorOn();
  };
  std::string found = FindHelpFile();
  if (found.empty()) {
    screen::MsgBox(FitLine({"Could not find the Help File named: ", Name(HelpFileName)}), "");
    return finish();
  }
  HelpFileName = found;
  int maxTopics = rows - 2;
  int menuWidth = 0, widest = 0, largestBody = 0;
  {
    TextReader r(80);
    if (int e = r.Open(HelpFileName); e != 0) {
      screen::MsgBox("Could not open the Help File, Error # " + std::to_string(e), "");
      return finish();
    }
    std::string line;
    int lineNo = 0, body = 0;
    bool inTopic = false, shown = true;
    while (r.Next(line)) {
      ++lineNo;
      if (!inTopic) {
        if (!line.empty() && line[0] == '*') {
          std::string title = line.substr(1, 80);
          shown = TopicForThisMode(title);
          inTopic = true;
          body = 0;
          if (!shown) continue;
          if (int(topics.size()) >= maxTopics) break;
          topics.push_back(HelpTopic{title, lineNo});
          menuWidth = std::max(menuWidth, int(title.size()) + 1);
        }
      } else if (!line.empty() && line[0] == '#') {
        if (shown) {
          widest = std::max(widest, int(line.size()));
          largestBody = std::max(largestBody, body);
        }
        inTopic = false;
      } else if (shown) {
        ++body;
        widest = std::max(widest, int(line.size()));
      }
    }
    if (inTopic) largestBody = std::max(largestBody, body);
    if (r.error != 0) {
      screen::MsgBox("Could not read from the Editor Help file, Error # " + std::to_string(r.error),
                     "");
      return finish();
    }
  }
  if (topics.empty()) {
    screen::MsgBox(FitLine({"The Help File ", Name(HelpFileName), " holds no topics."}), "");
    return finish();
  }
  int h = std::min(largestBody + 1, rows - 2);
  int w = std::clamp(widest, 18, 76);
  int hx1 = (76 - w) / 2 + 1, hx2 = hx1 + w + 3;
  int hy1 = (rows - h - 2) / 2 + 1, hy2 = hy1 + h + 1;
  int n = std::min<int>(int(topics.size()), rows - 2);
  int m = std::min(menuWidth + 4, 76);
  int mc = (78 - m) / 2 + 1, mr = (rows - n - 2) / 2 + 1;
  for (;;) {
    screen::PickWindowSettings savedPick = screen::PickWindow;
    bool zb = kernel::Core.ZeroBased;
    kernel::Core.ZeroBased = false;
    screen::SetPickWindow(mc, mr, mc + m + 1, mr + n + 1, 129, "EDITOR HELP MENU");
    kernel::Core.ZeroBased = zb;
    const ColorPair& hp = EditColors[9];
    screen::SetPickColors(hp.fg, hp.bg, hp.bg, hp.fg);
    int inner = m;
    int32_t choice = screen::PickList(
        [&](std::string& text, int32_t item) {
          const std::string& t = topics[size_t(item - 1)].title;
          int pad = std::max((inner - int(t.size())) / 2, 0);
          text = std::string(size_t(pad), ' ') + t;
        },
        1, n, 1);
    screen::PickWindow = savedPick;
    if (choice <= 0) break;
    const HelpTopic& topic = topics[size_t(choice - 1)];
    TextReader r(80);
    if (int e = r.Open(HelpFileName); e != 0) {
      screen::MsgBox("Could not open the Help File, Error # " + std::to_string(e), "");
      break;
    }
    std::string line;
    int lineNo = 0;
    bool ok = true;
    while (lineNo < topic.line && (ok = r.Next(line))) ++lineNo;
    if (!ok && r.error != 0) {
      screen::MsgBox("Could not read from the Editor Help file, Error # " + std::to_string(r.error),
                     "");
      break;
    }
    screen::PushWindow(uint8_t(hx1), uint8_t(hy1), uint8_t(std::min(hx2 + 2, 80)),
                       uint8_t(std::min(hy2 + 1, int(screen::ScreenRows()))));
    ColorPair frame = EditColors[2];
    EditColors[2] = EditColors[8];
    // A title wider than the window is cut to the frame between its corners.
    int innerWidth = hx2 - hx1 - 1;
    std::string title = " " + topic.title + " ";
    DrawEditFrame(hx1, hy1, hx2, hy2, EditWindow.frameStyle,
                  title.substr(0, size_t(std::max(innerWidth, 0))));
    EditColors[2] = frame;
    uint8_t attr = PairAttr(9);
    for (int row = hy1 + 1; row < hy2; ++row)
      PutCells(hx1 + 1, row, std::string(size_t(std::max(innerWidth, 0)), ' '), attr);
    int row = hy1 + 1;
    int shown = 0;
    while (shown < h - 1 && r.Next(line)) {
      if (!line.empty() && line[0] == '#') break;
      PutCells(hx1 + 2, row++, line.substr(0, size_t(std::max(innerWidth - 2, 0))), attr);
      ++shown;
    }
    r.Close();
    row = hy1 + h;
    PutCells(hx1 + 2, row, std::string(size_t(std::max((w - 16) / 2, 0)), ' ') + "Press any key...",
             attr);
    if (kernel::GetKey() == 0) kernel::GetKey();
    screen::PopWindow();
  }
  finish();
}

}  // namespace editor
