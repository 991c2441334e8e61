// The programs' colour set and the colours they write in: one set of nine
// colour numbers c1..c9, chosen at start-up by the adapter, used as
//   normal: SAY c1 on c2, GET c5 on c6;  title line: SAY c3 on c1, GET c5 on c6;
//   messages: SAY c9 on c7, GET c3 on c4;  the exit question: SAY c9 on c7,
//   GET c7 on c8;  form fields c1 on c2, field messages c3 on c4.
// REQUIRES: ChooseColours ran before any other call.
#pragma once
#include <cstdint>
#include <string>

#include "programs/records.h"

namespace programs {

// Chooses the set: (1, 7, 14, 6, 11, 5, 0, 2, 12) on a colour adapter,
// (0, 7, 15, 0, 0, 7, 15, 0, 15) otherwise.
void ChooseColours();
// Colour number c1..c9 of the set.
uint8_t Colour(int n);

void NormalColours();
void MessageColours();
void ExitColours();
void TitleColours();

// Text at a position in the message colours; normal colours afterwards.
void Message(int col, int row, const std::string& text);
// A short notice: the text at a position in the message colours for a
// second, then blanks over it.
void Notice(int col, int row, const std::string& text);
// A refusal: the text at a position in the message colours until a key is
// pressed (the key is taken), then blanks over it.
void Refusal(int col, int row, const std::string& text);
// The company name without trailing blanks, centred on row 1 in the title
// colours; normal colours afterwards.
void ShowCompanyName(const ConfigRec& company);

}  // namespace programs
