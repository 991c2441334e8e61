// One line of a message box built from the editor's own words and texts of
// the user's: a file name or path, a find or replace text.
//
// screen::MsgBox shows at most kBoxLine characters of a line and cuts the
// rest. A line that fits is returned exactly as its parts read. A longer one
// is made to fit by shortening the user's texts only, so that every word of
// the editor's stays on the screen:
//  - a name or path keeps its end, the file name: "..." and its last
//    characters;
//  - a find or replace text keeps its start: its first characters and "...".
// Texts of one line share the room the words leave them: none gets less than
// an equal part while another needs more.
//
// Callers may rely on: the words are never changed; a line of words only,
// or one that fits, comes back as it went in. The words of the editor's
// boxes leave their texts 30 columns or more (a whole file name and then
// some), so every box keeps its line layout; a line whose words alone passed
// kBoxLine would come back longer than kBoxLine.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace editor {

constexpr size_t kBoxLine = 76;  // characters of a line that screen::MsgBox shows

struct BoxPart {
  enum Kind { Words, Name, Typed };
  // Plain text is the editor's words.
  BoxPart(std::string words) : text(std::move(words)) {}
  BoxPart(const char* words) : text(words) {}
  BoxPart(std::string t, Kind k) : text(std::move(t)), kind(k) {}
  std::string text;
  Kind kind = Words;
};

inline BoxPart Name(const std::string& nameOrPath) { return {nameOrPath, BoxPart::Name}; }
inline BoxPart Typed(const std::string& text) { return {text, BoxPart::Typed}; }

// The parts joined, the user's texts shortened when the line passes kBoxLine.
// A part must not hold the ";" that ends a box line.
std::string FitLine(const std::vector<BoxPart>& parts);

}  // namespace editor
