/*
 * Fits a line in two passes: the first measures the parts and, when their sum is too long, grants
 * each user text its room; the second cuts each part to its room and joins them.
 */
#include "editor/box_line.h"

#include <algorithm>

namespace editor {

namespace {

const std::string kDots = "...";

std::string Shortened(const BoxPart& p, size_t room) {
  if (p.text.size() <= room) return p.text;
  // The dots count against the room; the test keeps the unsigned subtraction from wrapping below
  // 3.
  size_t keep = room > kDots.size() ? room - kDots.size() : 0;
  if (p.kind == BoxPart::Name) return kDots + p.text.substr(p.text.size() - keep);
  return p.text.substr(0, keep) + kDots;
}

}  // namespace

std::string FitLine(const std::vector<BoxPart>& parts) {
  size_t words = 0, texts = 0;
  std::vector<size_t> variable;  // the user's texts, shortest first
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].kind == BoxPart::Words) {
      words += parts[i].text.size();
    } else {
      texts += parts[i].text.size();
      variable.push_back(i);
    }
  }
  std::vector<size_t> room(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) room[i] = parts[i].text.size();
  if (words + texts > kBoxLine) {
    // Shortest first, so that room a short text leaves unused passes to the longer ones.
    std::stable_sort(variable.begin(), variable.end(), [&](size_t a, size_t b) {
      return parts[a].text.size() < parts[b].text.size();
    });
    size_t left = kBoxLine > words ? kBoxLine - words : 0;
    for (size_t n = 0; n < variable.size(); ++n) {
      size_t i = variable[n];
      // With 48 left for texts of 5 and 60, the first takes 5 and the second 43.
      room[i] = std::min(parts[i].text.size(), left / (variable.size() - n));
      left -= room[i];
    }
  }
  std::string line;
  for (size_t i = 0; i < parts.size(); ++i) line += Shortened(parts[i], room[i]);
  return line;
}

}  // namespace editor
