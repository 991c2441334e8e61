// The error path: the code-to-text table, SignalError and the error screen.
//
// The error screen (no line ends in the message, no key wait):
//   row 1  empty
//   row 2  "Program halted."
//   row 3  "Error # 220 (Invalid parameter)"   code right-aligned in 3
//   row 4  the message
//   row 5  80 dashes
//   row 6  empty, the last row of the window
// yellow on black in a console window of columns 1-80 from row 1, cleared
// first; the cursor is left on the row below the window and the program
// halts with the code's exit status.
//
// The window is as high as the lines written really take: a line longer
// than 80 columns wraps onto further rows and counts them, so nothing
// scrolls "Program halted." out of the window. The window never goes below
// the screen's last row: message rows that would not fit are left out.
#include "kernel/errors.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kernel/keys.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"

namespace kernel {

namespace {

struct CodeText {
  uint16_t code;
  const char* text;
};

// Every code the table knows. Codes 1203..1299 are one range ("Network Error")
// handled in ErrorText; every code not found is "Undefined error".
constexpr CodeText kErrorTexts[] = {
    // DOS function results
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {9, "Memory block address invalid"},
    {10, "Environment invalid"},
    {11, "Format invalid"},
    {12, "Invalid file access code"},
    {13, "Data invalid"},
    {14, "Unknown unit"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "Too many open files"},
    {19, "Disk write-protected"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {22, "Unknown command"},
    {23, "CRC error in data"},
    {24, "Bad drive request structure length"},
    {25, "Disk seek error"},
    {26, "Unknown media type"},
    {27, "Disk sector not found"},
    {28, "Printer out of paper"},
    {29, "Device write fault"},
    {30, "Device read fault"},
    {31, "General failure"},
    {32, "File sharing violation"},
    {33, "File lock violation"},
    {34, "Disk change invalid"},
    {35, "File Control Block unavailable"},
    {36, "File sharing buffer overflow"},
    // network (DOS)
    {50, "Unsupported network request"},
    {51, "Remote machine not listening"},
    {52, "Duplicate name on network"},
    {53, "Network name not found"},
    {54, "Network busy"},
    {55, "Device no longer exists on network"},
    {56, "Net-Bios command limit exceeded"},
    {57, "Error in network adapter hardware"},
    {58, "Incorrect response from network"},
    {59, "Unexpected network error"},
    {60, "Remote adapter incompatible"},
    // file input and output
    {100, "Disk read error"},
    {101, "Disk write error (probable cause: not enough space on disk)."},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    // critical device errors
    {150, "Disk write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Disk sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "File already open or hardware failure"},
    // run-time faults
    {200, "Division by zero error"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay-manager not installed"},
    {209, "Overlay file read error"},
    // database and screen modules
    {210, "Not a dBASE data file"},
    {211, "Invalid database field type encountered"},
    {212, "Request beyond range"},
    {213, "End of file found unexpectedly"},
    {214, "File already in use"},
    {215, "No database in use"},
    {216, "Invalid size"},
    {217, "Insufficient memory"},
    {218, "Invalid pointer specified"},
    {219, "Cannot duplicate file handle"},
    {220, "Invalid parameter"},
    {221, "Index file not open"},
    {222, "Corrupted index file"},
    {223, "Index version mismatch"},
    {224, "Cyclical relationship detected"},
    {225, "Exclusive Use() required"},
    {226, "BROWSE not active"},
    {227, "Insufficient disk space "},
    // times
    {239, "Missing colon in time"},
    {240, "Non-numeric character in time"},
    {241, "Invalid time specified"},
    {242, "Negative time specified"},
    {243, "TimeDiff result negative"},
    // internal
    {254, "Dedur internal error"},
    // memo files
    {1003, "Invalid memo address"},
    {1004, "Disk full"},
    {1005, "Memo file write error"},
    {1007, "Memo file is already open"},
    {1012, "Insufficient disk space to pack memo file"},
    {1017, "Cannot lock memo file"},
    {1018, "Cannot unlock memo file"},
    {1019, "Invalid memo operation: database not open or no memo field in database"},
    // in-memory lists and files
    {1100, "Not a valid operation on Linked List"},
    {1101, "Virtual File Manager Unit not Linked in"},
    {1102, "Virtual File Memory Management Error"},
    {1103, "Invalid Operation "},
    // sharing and network locks
    {1200, "Record not locked"},
    {1201, "File not locked"},
    {1202, "Semaphore file error"},
    {1300, "File format not supported"},
};

constexpr int kScreenWidth = 80;
constexpr uint8_t kErrorAttr = 14 + 16 * 0;  // yellow on black
constexpr size_t kMaxMessage = 255;

// The console's cursor as ConsoleWrite moves it in a window 80 columns wide
// with no bottom: CR to column 1, LF one row down (column kept), BS back one
// column, BEL nothing; any other character takes a cell and wraps after
// column 80.
struct RowCounter {
  int col = 1;
  int row = 1;
  void Write(const std::string& text) {
    for (unsigned char ch : text) {
      switch (ch) {
        case 13:
          col = 1;
          break;
        case 10:
          ++row;
          break;
        case 8:
          if (col > 1) --col;
          break;
        case 7:
          break;
        default:
          if (++col > kScreenWidth) {
            col = 1;
            ++row;
          }
      }
    }
  }
  void WriteLn(const std::string& text) { Write(text + "\r\n"); }
};

std::string RightAligned(unsigned value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// text with every line longer than the screen broken before its 81st
// column: after the last blank or path separator ("/", "\\") within the
// first 80 characters, where a line end is put in; a line with none, or
// whose break falls at column 80, goes on on the next row as the screen
// wraps it.
std::string BreakLongLines(const std::string& text) {
  std::string out;
  size_t lineStart = 0;  // in out
  for (char ch : text) {
    out += ch;
    if (ch == '\r' || ch == '\n') {
      lineStart = out.size();
      continue;
    }
    if (out.size() - lineStart <= size_t(kScreenWidth)) continue;
    // the row is full and this character would start the next one
    size_t rowEnd = lineStart + kScreenWidth;  // first character of the next row
    size_t cut = rowEnd;
    for (size_t i = rowEnd; i-- > lineStart;)
      if (out[i] == ' ' || out[i] == '/' || out[i] == '\\') {
        cut = i + 1;
        break;
      }
    if (cut == rowEnd) {
      lineStart = rowEnd;  // the screen's own wrap
    } else {
      out.insert(cut, "\r\n");
      lineStart = cut + 2;
    }
  }
  return out;
}

// The longest start of msg that, written (with its line end) from the
// cursor of counter c, leaves the cursor no lower than row lastRow.
std::string FitMessage(const std::string& msg, RowCounter c, int lastRow) {
  RowCounter whole = c;
  whole.WriteLn(msg);
  if (whole.row <= lastRow) return msg;
  std::string kept;
  for (char ch : msg) {
    RowCounter trial = c;
    trial.WriteLn(kept + ch);
    if (trial.row > lastRow) break;
    kept += ch;
  }
  return kept;
}

void DiscardWaitingKeys() {
  while (KeyWaiting()) GetKey();
}

}  // namespace

std::string ErrorText(uint16_t code) {
  if (code >= 1203 && code <= 1299) return "Network Error";
  for (const CodeText& e : kErrorTexts)
    if (e.code == code) return e.text;
  return "Undefined error";
}

std::string TakeErrorMessage() {
  std::string m = std::move(Core.ErrorMsg);
  Core.ErrorMsg.clear();
  return m;
}

void SignalError(uint16_t code, const std::string& msg) {
  Core.ErrorCode = code;
  Core.ErrorMsg = msg.substr(0, kMaxMessage);
  if (Core.HaltOnError) ShowErrorAndHalt();
}

void ShowErrorAndHalt() {
  if (Core.UserErrorHandler) {
    Core.UserErrorHandler();
    return;
  }
  if (Core.ErrorCode == 0) return;
  const uint16_t code = Core.ErrorCode;
  const std::string errorLine =
      BreakLongLines("Error # " + RightAligned(code, 3) + " (" + ErrorText(code) + ")");

  // The beep, at the cursor's current place.
  platform::ConsoleWrite("\a\r\n");

  // Rows of the window: everything that is written, counted as it wraps.
  // The last row is the one the cursor reaches after the 80 dashes.
  const int screenRows = platform::VideoRows();
  const std::string waitLine = "Press any key to continue.";
  const std::string dashes(kScreenWidth, '-');
  RowCounter head;
  head.WriteLn("");
  head.WriteLn("Program halted.");
  head.WriteLn(errorLine);
  RowCounter tail;  // rows after the message, from column 1
  if (Core.ErrorWaitKey) tail.WriteLn(waitLine);
  tail.Write(dashes);
  const int tailRows = tail.row;  // dashes end by wrapping onto a new row
  // The message may leave the cursor on any row from which the tail still
  // ends on the screen's last row.
  const int lastMessageRow = std::max(head.row, screenRows - tailRows + 1);
  std::string msg = FitMessage(BreakLongLines(TakeErrorMessage()), head, lastMessageRow);
  RowCounter all = head;
  all.WriteLn(msg);
  int bottom = all.row - 1 + tailRows;
  bottom = std::min(bottom, screenRows);

  platform::Window(1, 1, kScreenWidth, bottom);
  platform::SetTextAttr(kErrorAttr);
  platform::ClrScr();
  platform::ConsoleWriteLn("");
  platform::ConsoleWriteLn("Program halted.");
  platform::ConsoleWriteLn(errorLine);
  platform::ConsoleWriteLn(msg);
  if (Core.ErrorWaitKey) {
    platform::ConsoleWriteLn(waitLine);
    platform::ConsoleWrite(dashes);
    DiscardWaitingKeys();
    while (!KeyWaiting()) KeyWait(-1);
    DiscardWaitingKeys();
  } else {
    platform::ConsoleWrite(dashes);
  }

  platform::Window(1, 1, kScreenWidth, screenRows);
  platform::GotoXY(1, std::min(bottom + 1, screenRows));
  platform::KeepCursorAtStop();  // the shell's prompt under the error text
  platform::Halt(platform::ExitStatusFor(code));
}

}  // namespace kernel
