// Report options and the output channel ReportOutput.
//
// Everything a report prints goes through OutText / OutLine (one write
// statement each, delivered at its end): the characters go to every chosen
// destination at once (screen, printer, text file), lines are counted once
// (by the screen, else the printer, else the file), full pages get a form
// feed and a new heading, and each delivery first looks for a key (pause).
// Control strings (OutCodes) are neither shown on the screen nor counted.
#include <algorithm>
#include <string_view>

#include "db/table.h"
#include "editor/memo.h"
#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "report/report_internal.h"
#include "screen/prompts.h"
#include "screen/video.h"
#include "screen/window.h"

namespace report {

namespace {

constexpr char kEsc = 27;
constexpr int kOutputBuffer = 128;

void EraseAll(std::string &s, const std::string &what, size_t keep) {
  for (size_t p; (p = s.find(what)) != std::string::npos;) s.erase(p + keep, 1);
}

// Removes key and the word after it; returns the word ("" when key is absent).
bool TakeKeyWord(std::string &s, const std::string &key, size_t maxLen, std::string &word) {
  size_t p = s.find(key);
  if (p == std::string::npos) return false;
  size_t w = p + key.size();
  size_t e = s.find(' ', w);
  if (e == std::string::npos) e = s.size();
  word = s.substr(w, std::min(e - w, maxLen));
  s.erase(p, e - p);
  return true;
}

bool TakeWord(std::string &s, const std::string &key) {
  size_t p = s.find(key);
  if (p == std::string::npos) return false;
  s.erase(p, key.size());
  return true;
}

// True when name is a file the run reads: the report definition, or a
// table or memo file open in a work area. Writing the report there would
// destroy it.
bool FileInUse(const std::string &name) {
  platform::FileIdentity out;
  if (!platform::GetFileIdentity(name, &out)) return false;
  auto same = [&](const std::string &other) {
    platform::FileIdentity id;
    return !other.empty() && platform::GetFileIdentity(other, &id) && id == out;
  };
  if (same(kernel::DefaultExtension(Run.ReportName, "RPT"))) return true;
  for (int n = 1; n <= db::kMaxAreas; ++n) {
    db::WorkArea *a = db::Area(n);
    if (a && (same(a->FileName) || (a->MemoFile && same(a->MemoFile->Name)))) return true;
  }
  return false;
}

uint8_t MessageAttr() { return Run.Blink ? 0xB1 : 0x1B; }

// The framed black-on-white box of the printer and file prompts.
void OpenPromptBox(int left, int right) {
  screen::PushColors();
  EraseStatusMessage();
  screen::PushWindow(uint8_t(left), 11, uint8_t(right), 14);
  screen::SayColor = 0x70;
  platform::SetTextAttr(0x70);
  screen::ExplodeBox(left, 11, right, 14, 2, "");
}

void BoxLine(int row, const std::string &text, bool blink) {
  int col = std::max((80 - int(text.size())) / 2, 1);
  screen::WriteText(text, row, col, blink ? 0xF0 : 0x70);
}

void DeliverToScreen(std::string_view chunk) {
  std::string shown;
  for (char ch : chunk) {
    if (ch == 12) continue;
    shown += ch;
    if (ch == 10) ++Run.LineNumber;
  }
  if (!shown.empty()) platform::ConsoleWrite(shown);
  if (platform::WhereY() >= int(Run.ScreenRows) - 2) {
    platform::GotoXY(1, Run.ScreenRows);
    char key = 0;
    screen::ReadKeyPrompt("Press any key for more or ESC to Quit...", key);
    if (key == kEsc) AbortReport();
    platform::ClrScr();
    platform::GotoXY(1, 1);
    if (!Run.ToPrinter && !Run.ToFile) {
      Run.LineNumber = Run.LastLine + 1;
      // The next page heading starts whole at the top of the new screen; a
      // heading the screen filled inside starts again whole there (one that
      // began at the top of a screen is longer than a screen and goes on).
      if (Run.InHeading && !Run.HeadingAtTop && !Run.NoPaging) Run.HeadingCut = true;
    }
  }
}

void DeliverToPrinter(std::string_view chunk) {
  for (size_t i = 0; i < chunk.size(); ++i) {
    // While the printer is ready its status read and write of each character
    // are one call for the characters it takes, in the same order.
    size_t taken = platform::PrinterWriteText(Run.Printer, chunk.data() + i, chunk.size() - i,
                                              Run.SendingCodes);
    if (!Run.ToScreen && !Run.SendingCodes)
      Run.LineNumber +=
          int(std::count(chunk.begin() + long(i), chunk.begin() + long(i + taken), '\n'));
    i += taken;
    if (i == chunk.size()) break;
    char ch = chunk[i];
    Run.LastPrinterStatus = PrinterStatus(Run.Printer);
    Run.PrinterWait = Run.LastPrinterStatus == kernel::kPrinterReady ? 0 : 1;
    do {
      ReportPrinterWait();
      // Control strings go as bytes, whatever the printer's character set.
      uint8_t s = platform::PrinterWrite(Run.Printer, uint8_t(ch), Run.SendingCodes);
      bool io = s & 0x08, selected = s & 0x10, paperOut = s & 0x20;
      Run.PrinterWait = (selected && !io && !paperOut) ? 0 : 1;
      if (Run.PrinterWait) Run.LastPrinterStatus = PrinterStatus(Run.Printer);
    } while (Run.PrinterWait != 0);
    if (ch == 10 && !Run.ToScreen && !Run.SendingCodes) ++Run.LineNumber;
  }
}

void DeliverToFile(std::string_view chunk) {
  int rc = platform::FileWrite(Run.OutputFile, chunk.data(), chunk.size());
  ReportWriteError(rc);
  if (!Run.ToScreen && !Run.ToPrinter && !Run.SendingCodes)
    Run.LineNumber += int(std::count(chunk.begin(), chunk.end(), '\n'));
}

// ReportOutputInOut: one delivery of collected characters.
void ReportOutputInOut(std::string_view chunk) {
  CheckReportPause();
  if (Run.ToScreen && !Run.SendingCodes) DeliverToScreen(chunk);
  if (Run.ToPrinter) DeliverToPrinter(chunk);
  if (Run.ToFile) DeliverToFile(chunk);
  // A heading longer than the page would start page after page without end:
  // a page break waits until the heading in progress is done.
  if (Run.LineNumber > Run.LastLine && !Run.NoPaging && !Run.InHeading) {
    NewReportPage();
  }
}

}  // namespace

std::string TranslateControlCodes(const std::string &textIn) {
  std::string text = kernel::TrimRight(textIn), out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '<') {
      out += text[i];
      continue;
    }
    std::string code;
    size_t j = i + 1;
    if (j < text.size()) code += text[j++];  // the first one always
    while (j < text.size() && text[j] != '>') code += text[j++];
    if (j >= text.size()) break;  // no closing ">": the collected characters are dropped
    out += char(uint8_t(screen::StrToInt(code)));
    i = j;
  }
  return out;
}

std::string ExtractOptionValue(std::string &s, const std::string &key) {
  size_t p = s.find(key);
  if (p == std::string::npos) return "";
  size_t v = p + key.size() + 1;  // the opening quote is skipped
  if (v > s.size()) {
    s.erase(p);
    return "";
  }
  size_t q = s.find('"', v);
  std::string value = q == std::string::npos ? std::string() : s.substr(v, q - v);
  size_t end = q == std::string::npos ? v : q + 1;
  s.erase(p, end - p);
  return value;
}

void ParseReportOptions(std::string &s) {
  if (s.size() > 255) s.resize(255);
  if (kernel::TrimRight(s).empty()) {
    kernel::SignalError(220, "RPT file not specified. (ReportForm)");
    AbortReport();
  }
  EraseAll(s, "  ", 0);
  EraseAll(s, " =", 0);
  EraseAll(s, "= ", 1);
  bool quoted = false;
  for (char &c : s) {
    if (c == '"')
      quoted = !quoted;
    else if (!quoted)
      c = screen::UpCaseNational(c);
  }
  s += ' ';
  size_t b = s.find(' ');
  Run.ReportName = s.substr(0, std::min<size_t>(b, 79));
  s.erase(0, b + 1);

  Run.MessageCol = screen::WhereXAbs();
  Run.MessageRow = screen::WhereYAbs();
  Run.StatusMessage = ExtractOptionValue(s, "MESSAGE=").substr(0, 80);
  Run.HeadingOption = ExtractOptionValue(s, "HEADING=");
  Run.PreCode = ExtractOptionValue(s, "PRECODE=");
  Run.PostCode = ExtractOptionValue(s, "POSTCODE=");
  Run.Blink = TakeWord(s, "BLINK");

  std::string word;
  Run.Printer = 0;
  if (TakeKeyWord(s, "PRINTER=", 10, word)) {
    int n = (word.size() >= 4 && word.compare(0, 3, "LPT") == 0) ? word[3] - '0' - 1 : 0;
    Run.Printer = uint16_t(n >= 0 && n <= 3 ? n : 0);
  }
  if (TakeWord(s, "TO PRINT")) Run.ToPrinter = true;
  if (TakeWord(s, "TO SCREEN")) Run.ToScreen = true;
  if (TakeKeyWord(s, "TO FILE ", 255, word) || TakeKeyWord(s, "TO FILE", 255, word)) {
    Run.ToFile = true;
    // No name at all is no file name (not a file called ".TXT").
    std::string name = word.empty() ? std::string() : kernel::DefaultExtension(word, "TXT");
    if (name.empty() || !db::ValidFileName(name)) {
      kernel::SignalError(220,
                          (name.empty() ? word : name) + " not a valid DOS filename (ReportForm)");
      AbortReport();
    }
    if (FileInUse(name)) {
      kernel::SignalError(214, "File: " + name + " is already in use. [ReportForm]");
      AbortReport();
    }
    Run.OutputFileName = name.substr(0, 79);
  }
  if (!Run.ToPrinter && !Run.ToScreen && !Run.ToFile) Run.ToScreen = true;
  if (Run.ToScreen) {
    platform::ClrScr();
    platform::GotoXY(1, 1);
  }
  Run.PageNumber = 1;
  if (TakeKeyWord(s, "PAGE=", 10, word)) Run.PageNumber = uint16_t(screen::StrToInt(word));
  if (Run.PageNumber == 0) Run.PageNumber = 1;
  Run.Copies = 1;
  if (TakeKeyWord(s, "COPIES=", 10, word)) Run.Copies = uint16_t(screen::StrToInt(word));
  if (Run.Copies == 0) Run.Copies = 1;
  if (TakeWord(s, " APPEND")) Run.Append = true;

  ReportOutputOpen();
  s = Run.ReportName;
}

void ReportOutputOpen() {
  kernel::Core.ErrorCode = 0;
  Run.OutputOpen = true;
  Run.PrinterJob = Run.ToPrinter;
  if (Run.OutputFileName.empty()) return;
  platform::FileHandle h = platform::kNoFile;
  int rc;
  if (Run.Append && screen::FileExists(Run.OutputFileName)) {
    rc = platform::FileOpen(Run.OutputFileName, platform::OpenMode::Write, &h);
    uint64_t size = 0;
    if (rc == 0) rc = platform::FileSize(h, &size);
    if (rc == 0) rc = platform::FileSeek(h, size);
  } else {
    rc = platform::FileCreate(Run.OutputFileName, &h);
  }
  if (rc == 0)
    Run.OutputFile = h;
  else if (h != platform::kNoFile)
    platform::FileClose(h);
  ReportWriteError(rc);
}

void ReportOutputClose() {
  if (Run.OutputFile != platform::kNoFile) platform::FileClose(Run.OutputFile);
  Run.OutputFile = platform::kNoFile;
  Run.OutputOpen = false;
}

void FlushPrinterJob() {
  if (!Run.ToPrinter) return;
  for (;;) {
    uint8_t status = kernel::PrintJobFlushStatus(Run.Printer);
    if (status == kernel::kPrinterReady) return;
    Run.LastPrinterStatus = status;
    Run.PrinterWait = 1;
    ReportPrinterWait(kernel::PrintJobFlushStatus);
  }
}

void OutText(const std::string &text) {
  if (!Run.OutputOpen || Run.HeadingCut) return;
  std::string_view all(text);
  for (size_t p = 0; p < all.size(); p += kOutputBuffer)
    ReportOutputInOut(all.substr(p, kOutputBuffer));
}

void OutLine(const std::string &text) { OutText(text + "\r\n"); }

void OutCodes(const std::string &text) {
  Run.SendingCodes = true;
  struct Reset {
    ~Reset() { Run.SendingCodes = false; }
  } reset;
  OutText(text);
}

uint8_t PrinterStatus(uint16_t printer) { return kernel::PrintDeviceStatus(printer); }

void CheckReportPause() {
  if (!kernel::KeyWaiting()) return;
  while (kernel::KeyWaiting()) kernel::GetKey();
  uint8_t rows = Run.ScreenRows;
  screen::WindowRec saved;
  screen::SaveRect(1, rows, 80, rows, saved);
  int x = platform::WhereX(), y = platform::WhereY();
  platform::GotoXY(1, rows);
  char key = 0;
  screen::ReadKeyPrompt(" PAUSED: Press <Esc> to Cancel report, any other key to continue...", key);
  screen::RestoreRect(saved);
  platform::GotoXY(x, y);
  if (key == kEsc) AbortReport();
}

void ReportPrinterWait(uint8_t (*poll)(uint16_t)) {
  if (Run.PrinterWait == 0) return;
  OpenPromptBox(7, 72);
  BoxLine(13, "Wait for printer-ready or press <Esc> to cancel report", false);
  std::string reason;
  switch (Run.LastPrinterStatus) {
    case 0:
      reason = "Printer NOT Selected";
      break;
    case 32:
    case 48:
      reason = "No paper in printer";
      break;
    case 64:
      reason = "Printer not selected or out of paper";
      break;
  }
  if (!reason.empty()) BoxLine(12, reason, true);
  int key = 0;
  do {
    key = 0;
    if (kernel::KeyWaiting())
      key = kernel::GetKey();
    else
      platform::Delay(10);
  } while (poll(Run.Printer) != kernel::kPrinterReady && key != kEsc);
  screen::PopWindow();
  if (key == kEsc) {
    screen::PopColors();
    AbortReport();
  }
  ShowStatusMessage();
  screen::PopColors();
}

void ReportWriteError(int code) {
  if (code == 0) return;
  OpenPromptBox(3, 76);
  BoxLine(12, "Error Writing Report to File. Press any key to cancel report.", false);
  std::string text;
  switch (code) {
    case 101:
      text = "Disk is full";
      break;
    case 150:
      text = "Disk is write protected";
      break;
    case 151:
      text = "Disk drive is an unknown unit";
      break;
    case 152:
      text =
          "Drive door not closed, no disk in drive, or disk not inserted "
          "properly";
      break;
    case 157:
      text = "Unknown media type";
      break;
    case 160:
      text = "Write Error";
      break;
    case 162:
      text = "Hardware failure";
      break;
  }
  if (!text.empty()) BoxLine(13, text, true);
  screen::HideCursor();
  screen::WaitKeyPrompt("");
  screen::ShowCursor();
  screen::PopWindow();
  screen::PopColors();
  // The failure is also left in ErrorCode, so that a caller testing it
  // after the cancelled run sees why.
  kernel::Core.ErrorCode = uint16_t(code);
  AbortReport();
}

void CenterOnScreen(const std::string &text) {
  screen::SayAt((80 - int(text.size())) / 2, platform::WhereY(), text);
}

void ShowStatusMessage() {
  if (Run.StatusMessage.empty()) return;
  screen::WriteText(Run.StatusMessage, Run.MessageRow, Run.MessageCol, MessageAttr());
  Run.MessageShown = true;
}

void EraseStatusMessage() {
  if (Run.StatusMessage.empty()) return;
  screen::WriteText(std::string(Run.StatusMessage.size(), ' '), Run.MessageRow, Run.MessageCol,
                    0x07);
}

}  // namespace report
