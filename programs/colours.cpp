/*
 * Picks one of two colour tables by adapter, keeps it in c, and sets the screen's colours from it
 * by role. The routines that write text switch to their role first and end in the normal colours.
 */
#include "programs/colours.h"

#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/toolkit.h"
#include "screen/video.h"

namespace programs {

namespace {

uint8_t c[10] = {};  // c1..c9; c[0] unused

}  // namespace

void ChooseColours() {
  static const uint8_t colour[10] = {0, 1, 7, 14, 6, 11, 5, 0, 2, 12};
  static const uint8_t mono[10] = {0, 0, 7, 15, 0, 0, 7, 15, 0, 15};
  const uint8_t* set = screen::IsColorAdapter() ? colour : mono;
  for (int i = 0; i < 10; ++i) c[i] = set[i];
}

// A number outside 1 to 9 gives 0, so Colour(10) does not read past c.
uint8_t Colour(int n) { return n >= 1 && n <= 9 ? c[n] : 0; }

void NormalColours() { screen::SetColors(c[1], c[2], c[5], c[6]); }
void MessageColours() { screen::SetColors(c[9], c[7], c[3], c[4]); }
void ExitColours() { screen::SetColors(c[9], c[7], c[7], c[8]); }
void TitleColours() { screen::SetColors(c[3], c[1], c[5], c[6]); }

void Message(int col, int row, const std::string& text) {
  MessageColours();
  screen::SayAt(col, row, text);
  NormalColours();
}

void Notice(int col, int row, const std::string& text) {
  Message(col, row, text);
  platform::Delay(1000);
  // One blank for each character: a text of 5 blanks 5 columns, and what stood there before is not
  // brought back.
  Message(col, row, std::string(text.size(), ' '));
}

void Refusal(int col, int row, const std::string& text) {
  Message(col, row, text);
  if (kernel::GetKey() == 0) kernel::GetKey();  // both halves of an extended key
  Message(col, row, std::string(text.size(), ' '));
}

void ShowCompanyName(const ConfigRec& company) {
  TitleColours();
  screen::SayAt(1, 1, toolkit::CentrePad(kernel::TrimRight(company.company()), 80, ' '));
  NormalColours();
}

}  // namespace programs
