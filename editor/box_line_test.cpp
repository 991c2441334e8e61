// Message box lines: the user's texts give way to the editor's words.
#include "editor/box_line.h"

#include <gtest/gtest.h>

namespace {

using editor::FitLine;
using editor::Name;
using editor::Typed;

TEST(BoxLine, TextsGiveWayToTheWords) {
  // The 36 d's bring the first case to exactly 76: 5 for "File ", 45 for the path, 26 for the
  // rest. One more n in the second case passes the limit.
  const std::string dir(36, 'd'), find(60, 'f'), repl(60, 'r');
  struct Case {
    const char* what;
    // Bare literals become Words parts through BoxPart's converting constructor.
    std::vector<editor::BoxPart> parts;
    std::string want;
  };
  // In both cases with two texts the words take 28 characters and leave 48, so two long texts get
  // 24 each: 21 of their own and the dots.
  std::vector<Case> cases = {
      {"76 characters stay as they are",
       {"File ", Name(dir + "/nnnn.TXT"), " exists. Overwrite [Y/N] ?"},
       "File " + dir + "/nnnn.TXT exists. Overwrite [Y/N] ?"},
      {"77: a path keeps its end",
       {"File ", Name(dir + "/nnnnn.TXT"), " exists. Overwrite [Y/N] ?"},
       "File ..." + std::string(32, 'd') + "/nnnnn.TXT exists. Overwrite [Y/N] ?"},
      {"a path longer than the whole line",
       {Name(dir + dir + "/" + dir + "/A.TXT"), " not found"},
       "..." + std::string(20, 'd') + "/" + dir + "/A.TXT not found"},
      {"a typed text keeps its start",
       {"\"", Typed(find), "\" found 12 times."},
       "\"" + std::string(55, 'f') + "...\" found 12 times."},
      {"two texts: the shorter whole, the longer the rest",
       {"\"", Typed(find), "\" replaced with \"", Typed("short"), "\" 2 times."},
       "\"" + std::string(40, 'f') + "...\" replaced with \"short\" 2 times."},
      {"two long texts: a half each",
       {"\"", Typed(find), "\" replaced with \"", Typed(repl), "\" 2 times."},
       "\"" + std::string(21, 'f') + "...\" replaced with \"" + std::string(21, 'r') +
           "...\" 2 times."},
  };
  for (const Case& c : cases) {
    std::string got = FitLine(c.parts);
    EXPECT_EQ(got, c.want) << c.what;
    // This holds only while a case's words leave its texts enough room; EXPECT lets the remaining
    // cases run after a failure.
    EXPECT_LE(got.size(), editor::kBoxLine) << c.what;
  }
}

}  // namespace
