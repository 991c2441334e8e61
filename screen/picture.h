// The typing rules and checks of READ over the edit text of one GET: picture
// placeholders and literals, the characters each type accepts, the value text
// of a GET as it is shown, the date, time and range checks.
//
// Positions count from 1 at the GET's value column; an edit text holds exactly
// width characters. Used by sayget.cpp (display) and read.cpp (the editor).
#pragma once
#include <cstdint>
#include <string>

#include "screen/sayget.h"

namespace screen {

// 9 # L Y A a X x ! accept input; any other picture character is a literal.
bool IsPlaceholder(char c);
// True when the GET has a picture and position pos of it is a literal.
bool IsLiteralAt(const GetRecord& g, int pos);
// A to Z, a to z and the code page 437 letters 128-154 and 160-167.
bool IsGetLetter(uint8_t c);

// The value text of a GET as DisplayGet shows it (width times "*" when the
// value does not fit; *overflow tells so).
std::string GetValueText(const GetRecord& g, bool* overflow = nullptr);
// Blanks with the picture's literals in place.
std::string BlankEditText(const GetRecord& g);
// Puts the picture's literals back into the text.
void ApplyLiterals(const GetRecord& g, std::string& text);

// Character tests of typing: by type, by the placeholder at a position, by the
// printable-character restriction. PictureCase upper-cases where the
// placeholder says so.
bool AcceptByType(uint8_t type, uint8_t c);
bool AcceptByPlaceholder(char placeholder, uint8_t c);
bool AcceptByRestriction(uint8_t c);
uint8_t PictureCase(char placeholder, uint8_t c);

// Checks made when a field is left. DateCheck may rewrite the text (four-digit
// year when Century is on); TimeCheck turns blanks into zeros.
bool DateCheck(std::string& text);
bool TimeCheck(std::string& text);
// Range check of the edit text against the GET's low and high.
bool InRange(const GetRecord& g, const std::string& text);

}  // namespace screen
