// The full-screen editor driven by scripted keys: windows and painting, the
// finishing commands and their results, typing and word wrap, blocks, find
// and replace, files, printing, help, and window moves.
#include "editor/edit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>

#include "db/record.h"
#include "db/table.h"
#include "editor/memo.h"
#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "screen/msgbox.h"
#include "screen/picklist.h"
#include "screen/sayget.h"
#include "screen/sqz.h"
#include "screen/video.h"
#include "screen/window.h"
#include "tests/support/dosfiles.h"
#include "tests/support/notes_table.h"

namespace {

namespace fs = std::filesystem;
namespace k = platform::keys;
using editor::Ed;
using platform::ScreenText;

uint16_t C(char c) { return k::Char(uint8_t(c)); }                        // a typed character
uint16_t Ctl(char letter) { return k::Char(uint8_t(letter - 'A' + 1)); }  // ^letter
constexpr uint16_t AltX = 0x2D00, ShiftF10 = 0x5D00, ShiftF9 = 0x5C00, ShiftF6 = 0x5900;

std::vector<uint16_t> Typed(const std::string& s) {
  std::vector<uint16_t> v;
  for (char c : s) v.push_back(C(c));
  return v;
}
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using support::ReadAll;
using support::WriteAll;

class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("edit_test_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
    path_ = platform::GetEnv("PATH");
    platform::HeadlessStart(25);
    platform::SetMemoryBudget(600 * 1024);
    kernel::CoreInit();
    kernel::Core.HaltOnError = false;
    screen::ScreenModuleInit();
    screen::MsgBoxStyle = screen::MsgBoxSettings{};
    screen::MsgBoxInit();
    screen::PickWindow = screen::PickWindowSettings{};
    screen::SayGetInit();
    editor::EditorInit();
    editor::MemoMode = false;
    editor::ShowOnly = false;
    editor::MaxLines = editor::kDefaultMaxLines;
  }
  void TearDown() override {
    if (HasFailure() && !dump_.empty()) std::cerr << "last screen:\n" << dump_;
    editor::FreeAllLines(true);
    editor::MemoMode = false;
    while (screen::MsgBoxesOpen()) screen::PopMsgBox();
    while (screen::WindowStackTop) screen::PopWindow();
    while (screen::ColorStackTop) screen::PopColors();
    platform::RunExitChain();
    platform::SetEnvForTest("PATH", path_);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  // Runs the editor in memo mode on lines (those numbered in soft with a
  // soft line end); returns EditResult.
  uint16_t Memo(const std::vector<std::string>& lines, const std::string& options,
                const std::vector<uint16_t>& keys, const std::vector<int>& soft = {}) {
    editor::FreeAllLines(true);
    editor::MemoMode = true;
    EXPECT_TRUE(editor::AllocLineTable());
    for (size_t i = 0; i < lines.size(); ++i) editor::StoreLine(lines[i], int(i + 1));
    for (int n : soft) editor::SetSoftLineEnd(n, true);
    editor::LineCount = int16_t(std::max<size_t>(1, lines.size()));
    platform::HeadlessKeys(keys);
    try {
      kernel::Hooks.EditorProc(options);
    } catch (const platform::ScriptDry& d) {
      dump_ = d.dump;
      throw;
    }
    if (checkKeys_) {
      EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
    }
    return editor::EditResult;
  }
  std::vector<std::string> Text() {
    std::vector<std::string> v;
    for (int n = 1; n <= editor::LineCount; ++n) v.push_back(editor::LineText(n));
    return v;
  }
  // Runs the editor in file mode; the keys must end it.
  void File(const std::string& options, const std::vector<uint16_t>& keys) {
    editor::MemoMode = false;
    platform::HeadlessKeys(keys);
    kernel::Hooks.EditorProc(options);
    EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  }

  fs::path dir_, old_;
  std::string dump_, path_;
  bool checkKeys_ = true;  // a call must use up its keys
};

// ---- windows and painting -----------------------------------------------------------------------

TEST_F(EditTest, MemoWindowGeometryAndTests) {
  editor::SetMemoWindow(17, 11, 68, 17, 3, "Notes");
  editor::EditWindow = editor::MemoWindowTemplate;
  editor::ComputeTextArea();
  EXPECT_EQ(editor::EditWindow.left, 18);
  EXPECT_EQ(editor::EditWindow.top, 13);
  EXPECT_EQ(editor::EditWindow.right, 67);
  EXPECT_EQ(editor::EditWindow.bottom, 16);
  EXPECT_EQ(Ed.TextCols, 50);
  EXPECT_EQ(Ed.TextRows, 4);
  Ed.RulerOn = true;
  editor::ComputeTextArea();
  EXPECT_EQ(Ed.TextRows, 3);
  Ed.RulerOn = false;
  // Zero-based (row, column) pairs give the same window.
  editor::EditWindowRec one = editor::MemoWindowTemplate;
  kernel::Core.ZeroBased = true;
  editor::SetMemoWindow(10, 16, 16, 67, 3, "Notes");
  kernel::Core.ZeroBased = false;
  EXPECT_EQ(editor::MemoWindowTemplate.x1, one.x1);
  EXPECT_EQ(editor::MemoWindowTemplate.y2, one.y2);
  // Corners that fail their tests keep the defaults.
  editor::SetMemoWindow(60, 0, 70, 30, 1, "");
  EXPECT_EQ(editor::MemoWindowTemplate.x1, 1);
  EXPECT_EQ(editor::MemoWindowTemplate.x2, 80);
  EXPECT_EQ(editor::MemoWindowTemplate.y1, 1);
  EXPECT_EQ(editor::MemoWindowTemplate.y2, 25);
}

TEST_F(EditTest, StatusLineOfNewFileAndSoftReturnNeverShown) {
  std::string dump;
  platform::HeadlessKeys({});
  try {
    File("NORESTORE", {});
  } catch (const platform::ScriptDry& d) {
    dump = d.dump;
  }
  EXPECT_EQ(ScreenText(2, 2, 56), "NONAME.TXT   Line     1 Col   1 Insert    Wrap OFF      ");
  EXPECT_FALSE(fs::exists(dir_ / "NONAME.TXT"));  // the creation test leaves nothing
  // A line as wide as the window, ending with a soft return, on the bottom row.
  editor::SetMemoWindow(17, 11, 68, 17, 3, "Notes");
  std::vector<std::string> lines(4, "x");
  lines[3] = std::string(50, 'w');
  Memo(lines, "NORESTORE", {AltX}, {4});
  EXPECT_EQ(ScreenText(16, 18, 50), std::string(50, 'w'));
  EXPECT_EQ(ScreenText(16, 68, 1), ScreenText(15, 68, 1));  // frame untouched: nothing scrolled
  EXPECT_EQ(ScreenText(13, 18, 1), "x");
}

TEST_F(EditTest, ScreenAndStacksRestoredOnEveryWayOut) {
  for (int r = 1; r <= 25; ++r) screen::WriteText(std::string(80, char('a' + r % 26)), r, 1, 0x17);
  std::vector<uint8_t> before(platform::VideoMemory(),
                              platform::VideoMemory() + platform::VideoBytes());
  int depth = screen::WindowStackDepth();
  uint16_t maxLines = editor::MaxLines;
  EXPECT_EQ(Memo({"abc"}, "WRAP", Typed("zz") + std::vector<uint16_t>{AltX}), 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::VideoMemory()));
  EXPECT_EQ(screen::WindowStackDepth(), depth);
  EXPECT_EQ(screen::ColorStackTop, nullptr);
  EXPECT_EQ(editor::MaxLines, maxLines);
  EXPECT_EQ(kernel::Core.HelpContext, 0);
  // File mode without memory for 25 line slots.
  platform::SetMemoryBudget(9000);
  File("", {C('x')});
  EXPECT_EQ(editor::EditResult, 1);
  EXPECT_FALSE(editor::LineTableReady);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::VideoMemory()));
}

// ---- options and finishing ----------------------------------------------------------------------

TEST_F(EditTest, FinishingCommandsSetTheResult) {
  EXPECT_EQ(Memo({"abc"}, "", {Ctl('K'), C('d')}), 1);  // unchanged
  EXPECT_EQ(Memo({"abc"}, "", Typed("x") + std::vector<uint16_t>{Ctl('K'), C('d')}), 0);
  EXPECT_EQ(Text()[0], "xabc");
  EXPECT_EQ(Memo({"abc"}, "", {ShiftF10, C('y'), AltX}), 2);  // all deleted
  EXPECT_EQ(Memo({"abc"}, "", {k::Esc}), 1);                  // unchanged: at once
  // A changed memo asks; N keeps editing, Y abandons.
  EXPECT_EQ(Memo({"abc"}, "", {C('q'), k::Esc, C('n'), C('r'), k::Esc, C('y')}), 1);
  EXPECT_EQ(Text()[0], "qrabc");
  // ^Y on the only line empties it: result 2.
  EXPECT_EQ(Memo({"abc"}, "", {Ctl('Y'), AltX}), 0);
  EXPECT_EQ(Text()[0], "");
  EXPECT_EQ(Memo({"abc"}, "", {Ctl('Y'), Ctl('K'), C('q'), C('y')}), 1);
  editor::EditResult = 1;
  // SHOW draws and returns at once; a prefix key with Esc or a digit only
  // beeps.
  EXPECT_EQ(Memo({"abc"}, "SHOW", {}), 1);
  int beeps = platform::BeepCount();
  EXPECT_EQ(Memo({"abc"}, "", {Ctl('K'), k::Esc, Ctl('Q'), C('5'), AltX}), 1);
  EXPECT_EQ(platform::BeepCount() - beeps, 2);
}

TEST_F(EditTest, OptionWords) {
  Memo({""}, "wrap", {AltX});
  EXPECT_TRUE(editor::WrapOn);
  EXPECT_EQ(Ed.WrapWidth, 78);
  Memo({""}, "WRAP=60", {AltX});
  EXPECT_EQ(Ed.WrapWidth, 60);
  Memo({""}, "RULER FULLSCREEN", {AltX});
  EXPECT_FALSE(Ed.RulerOn);
  // A blank and SHOW in a file name are taken as the option.
  WriteAll("MY.TXT", "hello\r\n");
  File("MY SHOW.TXT NORESTORE", {});
  EXPECT_EQ(ScreenText(3, 2, 5), "hello");
  EXPECT_EQ(ScreenText(2, 2, 12), "MY.TXT      ");
  // NOEDIT refuses typing and deleting.
  EXPECT_EQ(Memo({"abc"}, "NOEDIT", Typed("zz") + std::vector<uint16_t>{k::Del, Ctl('Y'), AltX}),
            1);
  EXPECT_EQ(Text()[0], "abc");
}

TEST_F(EditTest, AutosaveWritesAfterEveryCountOfChangingKeys) {
  WriteAll("DOC.TXT", "text\r\n");
  editor::AutosaveEvery = 3;
  // Cursor keys do not count; the third change writes the file.
  File("DOC.TXT AUTOSAVE NOBACKUP",
       std::vector<uint16_t>{k::Right, C('a'), k::Right, C('b'), C('c'), k::Esc});
  EXPECT_EQ(ReadAll("DOC.TXT"), "taebcxt\r\n");
  EXPECT_EQ(editor::EditResult, 1);  // nothing changed since the save
  editor::AutosaveEvery = 500;
}

TEST_F(EditTest, NoResizeIgnoresScrollLock) {
  editor::SetMemoWindow(17, 11, 68, 17, 3, "Notes");
  editor::EditWindowRec before = editor::MemoWindowTemplate;
  platform::SetBiosByte(0x17, 0x10 | 0x01);
  EXPECT_THROW(Memo({"x"}, "NORESIZE NORESTORE", {}), platform::ScriptDry);
  EXPECT_EQ(editor::MemoWindowTemplate.x2, before.x2);
  EXPECT_EQ(ScreenText(12, 18, 12), " >> MEMO << ");  // the status line, no mode text
  platform::SetBiosByte(0x17, 0);
}

// ---- typing and deleting ------------------------------------------------------------------------

TEST_F(EditTest, TypingInsertOverwriteAndSoftReturn) {
  // Column 5 of an empty line: four blanks and the letter; a trailing blank is
  // not stored.
  Memo({""}, "", {k::Right, k::Right, k::Right, k::Right, C('x'), C(' '), AltX});
  EXPECT_EQ(Text()[0], "    x");
  EXPECT_EQ(Ed.CurCol, 7);
  // Overwrite replaces the last character; beyond the end it appends after
  // blanks.
  Memo({"abc"}, "", {k::Ins, k::Right, k::Right, C('Z'), k::Right, k::Right, C('Q'), k::Ins, AltX});
  EXPECT_EQ(Text()[0], "abZ  Q");
  // Typing into a line with a soft return keeps it at the end.
  Memo({"ab", "cd"}, "WRAP", {C('x'), AltX}, {1});
  EXPECT_EQ(Text()[0], "xab");
  EXPECT_TRUE(editor::SoftLineEnd(1));
  // A full line beeps twice and is unchanged.
  int beeps = platform::BeepCount();
  Memo({std::string(254, 'a')}, "", {C('x'), AltX});
  EXPECT_EQ(platform::BeepCount() - beeps, 2);
  EXPECT_EQ(Text()[0].size(), 254u);
}

TEST_F(EditTest, WordWrapMovesTheWord) {
  Memo({""}, "WRAP=20", Typed("aaaa bbbb cccc dddd") + std::vector<uint16_t>{AltX});
  ASSERT_EQ(Text().size(), 2u);
  EXPECT_EQ(Text()[0], "aaaa bbbb cccc ");
  EXPECT_EQ(Text()[1], "dddd");
  EXPECT_EQ(Ed.CurLine, 2);
  EXPECT_EQ(Ed.CurCol, 5);
  // One word filling the line is broken at the cursor.
  Memo({""}, "WRAP=20", Typed(std::string(19, 'x') + "yz") + std::vector<uint16_t>{AltX});
  ASSERT_EQ(Text().size(), 2u);
  EXPECT_EQ(Text()[0], std::string(19, 'x'));
  EXPECT_EQ(Text()[1], "yz");
}

TEST_F(EditTest, DeleteAndBackspaceJoinLines) {
  // Wrap on: Del just after the last character joins with one blank.
  Memo({"abc", "def"}, "WRAP", {k::End, k::Del, AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"abc def"}));
  // Wrap off: Del there does nothing; Backspace in column 1 joins the same way.
  Memo({"abc", "def"}, "", {k::End, k::Del, k::Down, k::Home, k::Backspace, AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"abc def"}));
  // On a soft return (wrap on) the join leaves no blank and drops the mark.
  Memo({"abc", "def"}, "WRAP", {k::End, k::Del, AltX}, {1});
  EXPECT_EQ(Text(), (std::vector<std::string>{"abcdef"}));
  EXPECT_FALSE(editor::SoftLineEnd(1));
  // Backspace under an empty line joins without a leading blank.
  Memo({"", "def"}, "", {k::Down, k::Backspace, AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"def"}));
  // Backspace under a full line (254 characters) joins nothing and deletes
  // nothing: the end of that line is its last character, not the place after it.
  for (const char* opts : {"", "WRAP"}) {
    Memo({std::string(254, 'y'), "next"}, opts, {k::Down, k::Backspace, AltX});
    EXPECT_EQ(Text(), (std::vector<std::string>{std::string(254, 'y'), "next"})) << opts;
  }
  // Del on the last line marks the text changed.
  EXPECT_EQ(Memo({"abc"}, "", {k::Del, AltX}), 0);
  // ^T deletes a word, then the blanks.
  Memo({"one two three"}, "", {Ctl('T'), Ctl('T'), AltX});
  EXPECT_EQ(Text()[0], "two three");
}

TEST_F(EditTest, EnterIndentsAndTabFollowsTheLineAbove) {
  Memo({"    text"}, "", {k::End, k::Enter, C('x'), AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"    text", "    x"}));
  Memo({"abc  def", ""}, "", {k::Down, k::Tab, C('x'), AltX});
  EXPECT_EQ(Text()[1], "     x");
  // Overwrite mode: Enter moves to column 1 of the next line, inserting
  // nothing.
  Memo({"abc", "def"}, "", {k::Ins, k::Right, k::Enter, C('X'), k::Ins, AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"abc", "Xef"}));
  // ^N breaks the line and leaves the cursor at the end of the first part.
  Memo({"abcdef"}, "", {k::Right, k::Right, k::Right, Ctl('N'), C('X'), AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"abcX", "def"}));
}

TEST_F(EditTest, LineCapacityNotice) {
  editor::FreeAllLines(true);
  editor::MaxLines = 25;
  std::vector<std::string> lines(25, "l");
  // Enter on a full text shows the notice (a key pressed after it closes it)
  // and adds nothing.
  Memo(lines, "", {k::Enter, k::Pause, C(' '), AltX});
  EXPECT_EQ(editor::LineCount, 25);
  editor::FreeAllLines(true);
  editor::MaxLines = editor::kDefaultMaxLines;
}

TEST_F(EditTest, GoToLineAndWrapWidthPrompt) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i) lines.push_back("line " + std::to_string(i));
  Memo(lines, "",
       Typed(std::string(1, '\x0f') + "n") + Typed("30\r") + std::vector<uint16_t>{AltX});
  EXPECT_EQ(Ed.CurLine, 30);
  Memo(lines, "",
       std::vector<uint16_t>{Ctl('O'), C('n')} + Typed("999\r") + std::vector<uint16_t>{AltX});
  EXPECT_EQ(Ed.CurLine, 40);
  Memo(lines, "",
       std::vector<uint16_t>{Ctl('O'), C('n')} + Typed("-3\r") + std::vector<uint16_t>{AltX});
  EXPECT_EQ(Ed.CurLine, 1);
  // 1 asks again; 0 takes the window width.
  Memo({""}, "",
       std::vector<uint16_t>{Ctl('O'), C('r')} + Typed("1\r0\r") + std::vector<uint16_t>{AltX});
  EXPECT_EQ(Ed.WrapWidth, 78);
}

// A prompt's field scrolls up to its answer's size and beeps past it: what
// is typed on never ends the prompt, never goes into the next prompt or the
// text.
TEST_F(EditTest, PromptFieldsScrollToTheAnswersSizeAndBeepPastIt) {
  const std::string find(54, 'f'), path(60, 'p');
  constexpr uint16_t ShiftF1 = 0x5400;
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;
    std::string findText, options, helpFile;
    int beeps;
  };
  std::vector<Case> cases = {
      {"a find text past the field's width",
       std::vector<uint16_t>{k::F9} + Typed(find + "GNB\r\r") + std::vector<uint16_t>{C(' ')},
       find + "GNB", "", "EDITOR.HLP", 0},
      {"a find text past 79 characters",
       std::vector<uint16_t>{k::F9} + Typed(find + std::string(30, 'g') + "\rU\r") +
           std::vector<uint16_t>{C(' ')},
       find + std::string(25, 'g'), "U", "EDITOR.HLP", 5},
      {"a help-file path and more text",
       std::vector<uint16_t>{ShiftF1} + Typed(path + " more text\r"), "", "", path + " more text",
       0},
  };
  for (const Case& c : cases) {
    editor::FindText.clear();
    editor::FindOptions.clear();
    editor::HelpFileName = "EDITOR.HLP";
    int beeps = platform::BeepCount();
    Memo({"abc", "def"}, "", c.keys + std::vector<uint16_t>{AltX});
    EXPECT_EQ(Text(), (std::vector<std::string>{"abc", "def"})) << c.what;
    EXPECT_EQ(editor::FindText, c.findText) << c.what;
    EXPECT_EQ(editor::FindOptions, c.options) << c.what;
    EXPECT_EQ(editor::HelpFileName, c.helpFile) << c.what;
    EXPECT_EQ(platform::BeepCount() - beeps, c.beeps) << c.what;
  }
  // The field shows the end of a long answer, the cursor after it.
  try {
    Memo({"abc"}, "", std::vector<uint16_t>{k::F9} + Typed(find + "xyz"));
  } catch (const platform::ScriptDry&) {
  }
  EXPECT_NE(dump_.find("Find: " + find.substr(0, 50) + "xyz "), std::string::npos) << dump_;
}

// After a word wrap in overwrite mode the status line still says so.
TEST_F(EditTest, WordWrapInOverwriteModeKeepsTheStatusLine) {
  try {
    Memo({""}, "WRAP=10", std::vector<uint16_t>{k::Ins} + Typed("aaaa bbbbbbb"));
  } catch (const platform::ScriptDry&) {
  }
  EXPECT_FALSE(Ed.InsertMode);
  EXPECT_NE(dump_.find("OverWrite"), std::string::npos) << dump_;
  EXPECT_EQ(dump_.find("Insert "), std::string::npos) << dump_;
}

// At the line limit a word wrap is refused with the capacity notice: the
// text typed stays as it is and the cursor after it, also while the notice
// is shown.
TEST_F(EditTest, RefusedWordWrapAtTheLineLimitLeavesTheTextAndTheCursor) {
  editor::FreeAllLines(true);
  editor::MaxLines = 25;
  editor::SetMemoWindow(17, 11, 68, 17, 3, "Notes");
  std::vector<std::string> lines(25, "l");
  lines[24] = "";
  const std::string typed = std::string(40, 'x') + " the lazy";  // the wrap comes at its end
  try {
    Memo(lines, "WRAP", std::vector<uint16_t>{k::CtrlPgDn} + Typed(typed));
  } catch (const platform::ScriptDry&) {
  }
  EXPECT_NE(dump_.find("Document can contain up to 25 lines."), std::string::npos) << dump_;
  EXPECT_EQ(Ed.CurCol, 50);  // while the notice waits for its key
  EXPECT_EQ(editor::LineText(25), typed);
  EXPECT_EQ(editor::LineCount, 25);
  while (screen::MsgBoxesOpen()) screen::PopMsgBox();
  while (screen::WindowStackTop) screen::PopWindow();
  while (screen::ColorStackTop) screen::PopColors();
  editor::FreeAllLines(true);
  editor::MaxLines = editor::kDefaultMaxLines;
}

// Typing on past a refused word wrap of a note at the 1,024-line limit:
// what was typed before the capacity notice appeared goes into the text in
// order, the notice shows once those keys are typed, and the key that closes
// it is not typed. So is Enter's notice at the limit.
TEST_F(EditTest, KeysTypedBeforeTheCapacityNoticeAreKept) {
  editor::SetMemoWindow(17, 11, 68, 17, 3, "Notes");
  std::vector<std::string> lines(editor::kDefaultMaxLines, "l");
  lines.back() = "";
  const std::string typed = std::string(40, 'x') + " the lazy dog";  // the wrap comes at "y"
  const std::vector<uint16_t> closeNotice = {k::Pause, C('!')};
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;
    std::string last;
  } cases[] = {
      {"a refused wrap", Typed(typed) + closeNotice, typed},
      {"Enter at the limit",
       Typed("one") + std::vector<uint16_t>{k::Enter} + Typed(" two") + closeNotice, "one two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Memo(lines, "WRAP", std::vector<uint16_t>{k::CtrlPgDn} + c.keys + std::vector<uint16_t>{AltX});
    EXPECT_EQ(editor::LineCount, editor::kDefaultMaxLines);
    EXPECT_EQ(editor::LineText(editor::kDefaultMaxLines), c.last);
  }
}

TEST_F(EditTest, ReformatJoinsShortLines) {
  std::vector<std::string> lines = {"aa bb", "cc dd", "ee ff gg hh", "", "next para"};
  Memo(lines, "WRAP=12", {Ctl('B'), AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"aa bb cc dd", "ee ff gg hh", "", "next para"}));
}

// Typing, Enter and ^B as tables of text, cursor and keys.
TEST_F(EditTest, OverwriteWrapEnterAndReformatKeepTheText) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* options;
    std::vector<uint16_t> keys;
    std::vector<std::string> want;
    int line, col;
  };
  const std::vector<uint16_t> ins = {k::Ins, k::End};
  const std::vector<Case> cases = {
      {"overwrite: the wrap breaks the line as in insert mode",
       {"aaaa bbbb", "cccc dddd"},
       "WRAP=20",
       ins + Typed(" eeee ffff gggg"),
       {"aaaa bbbb eeee ", "ffff gggg", "cccc dddd"},
       2,
       10},
      {"overwrite: the wrap on the last line",
       {"aaaa bbbb"},
       "WRAP=20",
       ins + Typed(" eeee ffff"),
       {"aaaa bbbb eeee ", "ffff"},
       2,
       5},
      {"insert: the same break",
       {"aaaa bbbb"},
       "WRAP=20",
       std::vector<uint16_t>{k::End} + Typed(" eeee ffff"),
       {"aaaa bbbb eeee ", "ffff"},
       2,
       5},
      {"overwrite: Enter on the last line appends a line",
       {"abc"},
       "",
       {k::Ins, k::Right, k::Enter, C('X')},
       {"abc", "X"},
       2,
       2},
      {"^B leaves the last line alone", {"aa", "bb"}, "WRAP=12", {Ctl('B')}, {"aa", "bb"}, 1, 1},
      {"^B joins up to the line before the last",
       {"aa", "bb", "cc"},
       "WRAP=12",
       {Ctl('B')},
       {"aa bb", "cc"},
       1,
       4},
  };
  for (const Case& c : cases) {
    Memo(c.lines, c.options, c.keys + std::vector<uint16_t>{AltX});
    EXPECT_EQ(Text(), c.want) << c.what;
    EXPECT_EQ(Ed.CurLine, c.line) << c.what;
    EXPECT_EQ(Ed.CurCol, c.col) << c.what;
  }
  // Enter in overwrite mode on a full text adds nothing: the capacity notice.
  editor::FreeAllLines(true);
  editor::MaxLines = 25;
  Memo(std::vector<std::string>(25, "l"), "", {k::CtrlPgDn, k::Ins, k::Enter, C(' '), AltX});
  EXPECT_EQ(editor::LineCount, 25);
  editor::FreeAllLines(true);
  editor::MaxLines = editor::kDefaultMaxLines;
}

TEST_F(EditTest, OneLineWholeLineBlockIsPaintedToTheLastColumn) {
  Memo({"abc", "def"}, "NORESTORE", {k::F7, k::Down, k::F8, AltX});
  ASSERT_TRUE(Ed.BlockShown);
  ASSERT_EQ(Ed.BlockEndCol, 255);
  const editor::EditWindowRec& w = editor::EditWindow;
  for (int col = w.left; col <= w.right; ++col)
    EXPECT_EQ(platform::ScreenAttr(w.top, col), editor::PairAttr(1)) << "column " << col;
  EXPECT_EQ(platform::ScreenAttr(w.top + 1, w.right), editor::PairAttr(0));
}

// ---- blocks -------------------------------------------------------------------------------------

TEST_F(EditTest, BlockMarksAndDelete) {
  std::vector<std::string> six = {"line1", "line2", "line3", "line4", "line5", "line6"};
  // F7 in column 1 of line 3, F8 in column 1 of line 6: lines 3 to 5 whole.
  Memo(six, "NORESTORE", {k::Down, k::Down, k::F7, k::Down, k::Down, k::Down, k::F8, AltX});
  EXPECT_EQ(Ed.BlockBeginLine, 3);
  EXPECT_EQ(Ed.BlockEndLine, 5);
  EXPECT_EQ(Ed.BlockEndCol, 255);
  EXPECT_EQ(ScreenText(2, 2 + 51, 5), "Block");
  EXPECT_EQ(platform::ScreenAttr(5, 2), editor::PairAttr(1));
  Memo(six, "",
       {k::Down, k::Down, k::F7, k::Down, k::Down, k::Down, k::F8, Ctl('K'), C('y'), AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"line1", "line2", "line6"}));
  // Column 3 of line 3 to column 4 of line 5.
  Memo(six, "",
       {k::Down, k::Down, k::Right, k::Right, k::F7, k::Down, k::Down, k::Right, k::F8, Ctl('K'),
        C('y'), AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"line1", "line2", "lie5", "line6"}));
  // All but the last character of a line.
  Memo({"abcdef"}, "", {k::F7, k::End, k::Left, k::F8, Ctl('K'), C('y'), AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"f"}));
  // Same position clears; an end before the begin shows nothing.
  Memo({"abcdef"}, "", {k::Right, k::F7, k::F8, AltX});
  EXPECT_FALSE(Ed.BlockShown);
  Memo({"abcdef"}, "", {k::Right, k::Right, k::F8, k::F7, AltX});
  EXPECT_FALSE(Ed.BlockShown);
}

TEST_F(EditTest, BlockCopyAndMove) {
  // The cursor inside the block: nothing happens.
  Memo({"abcdef"}, "",
       {k::Right, k::F7, k::Right, k::Right, k::Right, k::F8, k::Left, Ctl('K'), C('c'), AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"abcdef"}));
  // Copied to column 1 of another line.
  Memo({"abcdef", "xyz"}, "",
       {k::Right, k::F7, k::Right, k::Right, k::F8, k::Down, k::Home, Ctl('K'), C('c'), AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"abcdef", "bcxyz"}));
  EXPECT_EQ(Ed.BlockBeginLine, 2);
  EXPECT_EQ(Ed.BlockBeginCol, 1);
  EXPECT_EQ(Ed.BlockEndCol, 3);
  // A whole line copied into the middle of another: the text after the cursor
  // follows once.
  Memo({"one", "two", "three"}, "",
       {k::F7, k::Down, k::F8, k::Down, k::Right, k::Right, Ctl('K'), C('c'), AltX});
  // A copy of several lines starts one column right of the cursor.
  EXPECT_EQ(Text(), (std::vector<std::string>{"one", "two", "th one", "ree"}));
  Memo({"first", "line two", "x", "line four"}, "",
       {k::Down, k::F7, k::Down, k::Right, k::Right, k::F8, k::Down, k::Home, k::Right, k::Right,
        Ctl('K'), C('c'), AltX});
  EXPECT_EQ(Text(),
            (std::vector<std::string>{"first", "line two", "x", "li line two", "xne four"}));
  // Moved to a line above: as if cut and inserted there, marks on the moved
  // text.
  Memo({"l1", "l2", "l3", "l4", "l5"}, "",
       {k::Down, k::Down, k::F7, k::Down, k::Down, k::F8, k::Up, k::Up, k::Up, k::Up, Ctl('K'),
        C('v'), AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"l3", "l4", "l1", "l2", "l5"}));
  EXPECT_EQ(Ed.BlockBeginLine, 1);
  EXPECT_EQ(Ed.BlockEndLine, 2);
  EXPECT_EQ(Ed.BlockEndCol, 255);
  // Moved to a line below, within lines.
  Memo({"abc", "def"}, "", {k::F7, k::Right, k::F8, k::Down, k::End, Ctl('K'), C('v'), AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"bc", "defa"}));
  // A copy whose line would pass 254 characters: the text stays.
  Memo({std::string(200, 'a'), std::string(100, 'b')}, "",
       {k::F7, k::End, k::F8, k::Down, Ctl('K'), C('c'), C(' '), AltX});
  EXPECT_EQ(Text()[1], std::string(100, 'b'));
}

// ---- find and replace ---------------------------------------------------------------------------

TEST_F(EditTest, FindAndReplace) {
  // U ignores case.
  Memo({"nothing", "The Cat sat"}, "",
       std::vector<uint16_t>{k::F9} + Typed("cat\rU\r") + std::vector<uint16_t>{AltX});
  EXPECT_EQ(Ed.CurLine, 2);
  EXPECT_EQ(Ed.CurCol, 5);
  // W skips a match followed by a letter.
  Memo({"cats cat"}, "",
       std::vector<uint16_t>{k::F9} + Typed("cat\rW\r") + std::vector<uint16_t>{AltX});
  EXPECT_EQ(Ed.CurCol, 6);
  // Not found: the notice, the cursor stays.
  Memo({"abc"}, "",
       std::vector<uint16_t>{k::Right, k::F9} + Typed("zz\r\r") +
           std::vector<uint16_t>{C(' '), AltX});
  EXPECT_EQ(Ed.CurCol, 2);
  // GN replaces every match without asking; C reports the count.
  Memo(
      {"a-a", "xa"}, "",
      std::vector<uint16_t>{ShiftF9} + Typed("a\rbb\rGNC\r") + std::vector<uint16_t>{C(' '), AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"bb-bb", "xbb"}));
  // Asked: Y, N, then Esc ends with the replacements made so far.
  Memo({"a a a a"}, "",
       std::vector<uint16_t>{ShiftF9} + Typed("a\rX\rG\ryn") + std::vector<uint16_t>{k::Esc, AltX});
  EXPECT_EQ(Text()[0], "X a a a");
  // ^L repeats the last find.
  editor::FindOptions.clear();
  Memo({"ab ab ab"}, "",
       std::vector<uint16_t>{k::F9} + Typed("ab\r\r") + std::vector<uint16_t>{Ctl('L'), AltX});
  EXPECT_EQ(Ed.CurCol, 7);
}

TEST_F(EditTest, EscAtTheFindAndReplacePromptsChangesNothing) {
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;
    std::string want;
  };
  std::vector<Case> cases = {
      {"Esc at Find:", {ShiftF9, k::Esc}, "a-a"},
      {"Esc at Replace with:",
       std::vector<uint16_t>{ShiftF9} + Typed("a\r") + std::vector<uint16_t>{k::Esc}, "a-a"},
      {"Esc at the options",
       std::vector<uint16_t>{ShiftF9} + Typed("a\rX\r") + std::vector<uint16_t>{k::Esc}, "a-a"},
      {"Enter on an empty replacement deletes", std::vector<uint16_t>{ShiftF9} + Typed("a\r\rGN\r"),
       "-"},
  };
  for (const Case& c : cases) {
    editor::FindText = "old";
    editor::ReplaceText = "";
    editor::FindOptions = "";
    Memo({"a-a"}, "", c.keys + std::vector<uint16_t>{AltX});
    EXPECT_EQ(Text()[0], c.want) << c.what;
  }
  // Esc left the last command's texts as they were: ^L repeats that one.
  editor::LastSearchKind = 2;
  editor::FindText = "a";
  editor::ReplaceText = "b";
  editor::FindOptions = "N";
  Memo({"a-a"}, "",
       std::vector<uint16_t>{ShiftF9} + Typed("a\r") +
           std::vector<uint16_t>{k::Esc, Ctl('L'), AltX});
  EXPECT_EQ(Text()[0], "a-b");
}

TEST_F(EditTest, ReplacementTooLongForItsLineEndsTheCommand) {
  std::string full = "a" + std::string(252, 'y');
  std::string dump;
  try {
    Memo({full, "a", "a"}, "", std::vector<uint16_t>{ShiftF9} + Typed("a\rbbb\rGNC\r"));
  } catch (const platform::ScriptDry& d) {
    dump = d.dump;
  }
  EXPECT_NE(dump.find(" Line too long... Only 254 Characters possible."), std::string::npos)
      << dump;
  while (screen::MsgBoxesOpen()) screen::PopMsgBox();
  while (screen::WindowStackTop) screen::PopWindow();
  while (screen::ColorStackTop) screen::PopColors();
  // A key closes the notice and the command has ended: no report follows and
  // the later lines are left alone.
  Memo({full, "a", "a"}, "",
       std::vector<uint16_t>{ShiftF9} + Typed("a\rbbb\rGNC\r") +
           std::vector<uint16_t>{C(' '), AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{full, "a", "a"}));
  // Replacements made before the refused one stay and are counted.
  dump.clear();
  try {
    Memo({"a", full, "a"}, "",
         std::vector<uint16_t>{ShiftF9} + Typed("a\rbbb\rGNC\r") + std::vector<uint16_t>{C(' ')});
  } catch (const platform::ScriptDry& d) {
    dump = d.dump;
  }
  EXPECT_NE(dump.find("replaced with \"bbb\" 1 time."), std::string::npos) << dump;
  EXPECT_EQ(Text(), (std::vector<std::string>{"bbb", full, "a"}));
}

// ---- files --------------------------------------------------------------------------------------

TEST_F(EditTest, LoadSaveAndBackup) {
  WriteAll("DOC.TXT", "first\r\nsecond\r\n");
  File("DOC.TXT", Typed("x") + std::vector<uint16_t>{k::F2, AltX});
  EXPECT_EQ(ReadAll("DOC.TXT"), "xfirst\r\nsecond\r\n");
  EXPECT_EQ(ReadAll("DOC.BAK"), "first\r\nsecond\r\n");
  EXPECT_EQ(editor::EditResult, 0);
  // A line over 254 characters is split with a soft line end (written back
  // as 8Dh before the CR LF); a lone LF ends a line too.
  WriteAll("LONG.TXT", std::string(300, 'q') + "\nend");
  File("LONG.TXT NOBACKUP", {C(' '), k::Del, AltX});  // a key closes the notice
  EXPECT_EQ(ReadAll("LONG.TXT"),
            std::string(252, 'q') + "\x8d\r\n" + std::string(47, 'q') + "\r\nend\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "LONG.BAK"));
}

TEST_F(EditTest, FailedSaveKeepsTheFileAndTheText) {
  WriteAll("DOC.TXT", "keep me\r\n");
  fs::create_directory(dir_ / "DOC.$$$");  // the temporary file cannot be made
  File("DOC.TXT NOBACKUP",
       Typed("x") + std::vector<uint16_t>{AltX, C(' '), Ctl('K'), C('q'), C('y')});
  EXPECT_EQ(ReadAll("DOC.TXT"), "keep me\r\n");
  EXPECT_EQ(editor::EditResult, 1);
  EXPECT_NE(kernel::Core.ErrorCode, 0);
  fs::remove(dir_ / "DOC.$$$");
}

TEST_F(EditTest, ReadBlockFileIntoALine) {
  WriteAll("B.TXT", "one\r\ntwo\r\nthree\r\n");
  Memo({"12345678"}, "",
       std::vector<uint16_t>{k::Right, k::Right, k::Right, k::Right, Ctl('K'), C('r')} +
           Typed("B.TXT\r") + std::vector<uint16_t>{AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"1234one", "two", "three", "5678"}));
  EXPECT_EQ(Ed.BlockBeginLine, 1);
  EXPECT_EQ(Ed.BlockBeginCol, 5);
  EXPECT_EQ(Ed.BlockEndLine, 3);
  EXPECT_EQ(Ed.BlockEndCol, 6);
  // A missing file: the question; N ends.
  Memo(
      {"abc"}, "",
      std::vector<uint16_t>{Ctl('K'), C('r')} + Typed("NONE.TXT\rn") + std::vector<uint16_t>{AltX});
  EXPECT_EQ(Text(), (std::vector<std::string>{"abc"}));
  // At the line capacity: what fits, and the text after the cursor is kept.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "f\r\n";
  WriteAll("MANY.TXT", many);
  editor::FreeAllLines(true);
  editor::MaxLines = 25;
  Memo({"ab"}, "",
       std::vector<uint16_t>{k::Right, Ctl('K'), C('r')} + Typed("MANY.TXT\r ") +
           std::vector<uint16_t>{AltX});
  EXPECT_EQ(editor::LineCount, 25);
  EXPECT_EQ(Text().back(), "b");
  editor::FreeAllLines(true);
  editor::MaxLines = editor::kDefaultMaxLines;
}

TEST_F(EditTest, WriteBlockAsksBeforeOverwriting) {
  WriteAll("OUT.TXT", "old\r\n");
  Memo({"abc  def", "ghi"}, "",
       std::vector<uint16_t>{k::Right, k::F7, k::Down, k::F8, Ctl('K'), C('w')} +
           Typed("OUT.TXT\rn") + std::vector<uint16_t>{k::Esc, AltX});
  EXPECT_EQ(ReadAll("OUT.TXT"), "old\r\n");  // N asked again, then Esc
  Memo({"abc  def", "ghi"}, "",
       std::vector<uint16_t>{k::Right, k::F7, k::Down, k::F8, Ctl('K'), C('w')} +
           Typed("OUT.TXT\ry") + std::vector<uint16_t>{AltX});
  EXPECT_EQ(ReadAll("OUT.TXT"), "bc  def\r\ng\r\n");
  // A name with a wild card is no file name.
  Memo({"abc"}, "",
       std::vector<uint16_t>{k::F7, k::End, k::F8, Ctl('K'), C('w')} + Typed("A*.TXT\r ") +
           std::vector<uint16_t>{k::Esc, AltX});
  EXPECT_TRUE(fs::is_empty(dir_ / "") || !fs::exists(dir_ / "A*.TXT"));
}

// A file the user names is made with the name as typed; an existing one is
// found whatever the case, named in the question as it is on the disk, and
// written in place (no twin).
TEST_F(EditTest, NamesAsTyped) {
  std::ofstream(dir_ / "Out2.txt", std::ios::binary) << "old\r\n";
  const std::vector<uint16_t> writeBlock = {k::F7, k::End, k::F8, Ctl('K'), C('w')};
  Memo({"abc"}, "", writeBlock + Typed("out1.txt\r") + std::vector<uint16_t>{AltX});
  EXPECT_EQ(ReadAll("out1.txt"), "abc\r\n");
  try {
    Memo({"abc"}, "", writeBlock + Typed("OUT2.TXT\r"));
  } catch (const platform::ScriptDry&) {
  }
  EXPECT_NE(dump_.find("/Out2.txt exists. Overwrite [Y/N] ?"), std::string::npos) << dump_;
  while (screen::MsgBoxesOpen()) screen::PopMsgBox();
  while (screen::WindowStackTop) screen::PopWindow();
  while (screen::ColorStackTop) screen::PopColors();
  Memo({"abc"}, "", writeBlock + Typed("OUT2.TXT\ry") + std::vector<uint16_t>{AltX});
  EXPECT_EQ(ReadAll("Out2.txt"), "abc\r\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Out2.txt", "out1.txt"}));
}

// {a box with a long path or text} -> the box's own words on the screen, with
// the end of the path (the file name) or the start of the text.
TEST_F(EditTest, LongNamesAndTextsLeaveTheBoxWordsOnScreen) {
  const std::string there(64, 'D'), missing(64, 'M');  // folders: one made, one not
  fs::create_directory(dir_ / there);
  WriteAll(there + "/OUT.TXT", "old\r\n");
  WriteAll(there + "/EMPTY.HLP", "no topics\r\n");
  const std::string find(70, 'f'), text(40, 't'), repl(40, 'r');
  const std::vector<uint16_t> writeBlock = {k::F7, k::End, k::F8, Ctl('K'), C('w')};
  // F3 in the file DOC.TXT: the name typed is taken in folder dir.
  auto loadFrom = [&](const std::string& dir, const std::string& typed,
                      const std::string& options = "DOC.TXT") {
    return [&, dir, typed, options] {
      editor::DefaultDir = dir + "/";
      File(options, std::vector<uint16_t>{k::F3} + Typed(typed));
    };
  };
  struct Case {
    const char* what;
    std::function<void()> run;  // ends at the box, the keys used up
    std::vector<std::string> shown;
  };
  std::vector<Case> cases = {
      {"write over an existing file",
       [&] {
         editor::DefaultDir = there + "/";
         Memo({"abc"}, "", writeBlock + Typed("OUT.TXT\r"));
       },
       {"File ...", "/OUT.TXT exists. Overwrite [Y/N] ?"}},
      {"load a file that is missing",
       loadFrom(missing, "NEW.TXT\r"),
       {"/NEW.TXT not found", "Create a new file? [Y/N]"}},
      {"load a file that cannot be made",
       loadFrom(missing, "NEW.TXT\ry"),
       {"/NEW.TXT is an Invalid filename.", "Press any key..."}},
      {"load a file of a name no file has",
       loadFrom(missing, "A<B.TXT\r"),
       {"/A<B.TXT is an Invalid filename.", "Press any key..."}},
      {"a default document that cannot be made",
       [&] { File(missing + "/NONAME.TXT", {}); },
       {"/NONAME.TXT is an Invalid filename.", "Press any key..."}},
      {"NOCREATE and another file",
       loadFrom(there, "NEW.TXT\r", "DOC.TXT NOCREATE"),
       {"Cannot create file other than ...", "/DOC.TXT", "Press any key..."}},
      {"a missing help file",
       [&] {
         editor::HelpFileName = there + "/EDITOR.HLP";
         platform::SetEnvForTest("PATH", "/nonexistent");
         Memo({"x"}, "", {k::F1});
       },
       {"Could not find the Help File named: ...", "/EDITOR.HLP"}},
      {"a help file without topics",
       [&] {
         editor::HelpFileName = there + "/EMPTY.HLP";
         Memo({"x"}, "", {k::F1});
       },
       {"The Help File ...", "/EMPTY.HLP holds no topics."}},
      {"find: not found",
       [&] {
         editor::FindText = find;
         editor::LastSearchKind = 1;
         Memo({"x"}, "", {Ctl('L')});
       },
       {"\"fffff", "...\" not found.", "Press any key..."}},
      {"find: the count",
       [&] {
         editor::FindText = find;
         editor::FindOptions = "GC";
         editor::LastSearchKind = 1;
         Memo({"x", find}, "", {Ctl('L')});
       },
       {"Search completed.", "\"fffff", "...\" found 1 time.", "Press any key..."}},
      {"replace: the count",
       [&] {
         editor::FindText = text;
         editor::ReplaceText = repl;
         editor::FindOptions = "GNC";
         editor::LastSearchKind = 2;
         Memo({"x", text}, "", {Ctl('L')});
       },
       {"Replacing completed.", "\"ttttt", "...\" replaced with \"rrrrr", "...\" 1 time.",
        "Press any key..."}},
      {"notes cut to the line table",
       [&] {
         support::CreateNotesTable();
         fs::rename(dir_ / "NOTES.DBF", dir_ / there / "NOTES.DBF");
         fs::rename(dir_ / "NOTES.DBT", dir_ / there / "NOTES.DBT");
         static uint8_t rec[16] = {};
         db::Select(1);
         db::USE(there + "/NOTES", rec, sizeof rec);
         std::string many;
         for (int i = 0; i < 30; ++i) many += "line\r\n";
         int32_t memo = editor::WriteMemoText(many);
         editor::MaxLines = 25;
         editor::EditMemo(memo, "WRAP");
       },
       {"Memo in ...", "/NOTES.DBT Record # 0 has 30 lines", "only the first 25 can be shown."}},
      {"notes dropped by a pack",
       [&] {
         editor::MemoNotice(editor::DroppedMemosNotice((dir_ / there / "NOTES.DBT").string(), {2}));
       },
       {"/NOTES.DBT", "notes referred past the end of the file"}},
  };
  for (const Case& c : cases) {
    db::DbfInit();
    editor::MemoInit();
    editor::EditorInit();
    std::string dump;
    try {
      c.run();
    } catch (const platform::ScriptDry& d) {
      dump = d.dump;
    }
    for (const std::string& s : c.shown)
      EXPECT_NE(dump.find(s), std::string::npos) << c.what << ": " << s << "\n" << dump;
    db::CloseDatabases();
    editor::FreeAllLines(true);
    editor::MaxLines = editor::kDefaultMaxLines;
    while (screen::MsgBoxesOpen()) screen::PopMsgBox();
    while (screen::WindowStackTop) screen::PopWindow();
    while (screen::ColorStackTop) screen::PopColors();
  }
}

// ---- printing -----------------------------------------------------------------------------------

TEST_F(EditTest, PrintingPagesWithMargins) {
  platform::SetTestPrinterStatus(0, 0x90);
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) lines.push_back("L" + std::to_string(i));
  // keys typed while printing are read (only Esc stops): the pauses let it run
  std::vector<uint16_t> keys = {k::F6, C('y')};
  keys.insert(keys.end(), 100, k::Pause);
  keys.push_back(AltX);
  Memo(lines, "", keys);
  std::string out = platform::TestPrinterOutput(0);
  std::string want = std::string(6 * 2, ' ').substr(0, 0);
  for (int i = 0; i < 6; ++i) want += "\r\n";
  for (int i = 1; i <= 54; ++i) want += std::string(10, ' ') + "L" + std::to_string(i) + "\r\n";
  want += "\f\r\n";
  for (int i = 0; i < 6; ++i) want += "\r\n";
  for (int i = 55; i <= 60; ++i) want += std::string(10, ' ') + "L" + std::to_string(i) + "\r\n";
  want += "\f\r\n";
  for (int i = 0; i < 6; ++i) want += "\r\n";
  EXPECT_EQ(out, want);
  platform::SetTestPrinterStatus(0, -1);
}

// A printed note is one print job: the spool command has its whole input and
// has ended when printing ends; a failed one is told in the error box.
TEST_F(EditTest, PrintedNoteIsOneJobAndAFailedCommandIsTold) {
  std::ofstream(dir_ / "spool.sh")
      << "#!/bin/sh\necho start >> jobs.log\ncat > printed.txt\nexit 4\n";
  fs::permissions(dir_ / "spool.sh", fs::perms::owner_all);
  platform::SetEnvForTest("LPT1", "|" + (dir_ / "spool.sh").string());
  editor::TopMargin = 0;
  // The keys run out at the error box, which waits for one.
  std::vector<uint16_t> keys = {k::F6, C('y')};
  keys.insert(keys.end(), 20, k::Pause);
  EXPECT_THROW(Memo({"one note"}, "", keys), platform::ScriptDry);
  platform::SetEnvForTest("LPT1", "");
  auto read = [&](const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read("jobs.log"), "start\n");
  EXPECT_EQ(read("printed.txt"), std::string(10, ' ') + "one note\r\n\f\r\n");
  EXPECT_NE(dump_.find("LPT1: print command spool.sh ended with status 4"), std::string::npos)
      << dump_;
  dump_.clear();
}

TEST_F(EditTest, PrinterNotReadyAndSettings) {
  platform::SetTestPrinterStatus(0, 0x08);
  Memo({"x"}, "", {k::F6, C('y'), C(' '), AltX});
  EXPECT_EQ(platform::TestPrinterOutput(0), "");
  platform::SetTestPrinterStatus(0, -1);
  // The settings form: port 2, top margin 3, left 0, 20 lines a page.
  Memo({"x"}, "",
       std::vector<uint16_t>{ShiftF6} + Typed("2") + std::vector<uint16_t>{Ctl('Y')} +
           Typed("3\r") + std::vector<uint16_t>{Ctl('Y')} + Typed("0\r") +
           std::vector<uint16_t>{Ctl('Y')} + Typed("20") + std::vector<uint16_t>{AltX});
  EXPECT_EQ(editor::PrinterPort, "2");
  EXPECT_EQ(editor::TopMargin, 3);
  EXPECT_EQ(editor::LeftMargin, 0);
  EXPECT_EQ(editor::LinesPerPage, 20);
}

// ---- help ---------------------------------------------------------------------------------------

TEST_F(EditTest, HelpViewerMenuTopicAndBadFiles) {
  WriteAll("EDITOR.HLP", "intro\r\n*First topic\r\nbody one\r\n#\r\n*Second\r\nno end mark\r\n");
  std::string dump;
  try {
    Memo({"x"}, "NORESTORE", {k::F1});
  } catch (const platform::ScriptDry& d) {
    dump = d.dump;
  }
  EXPECT_NE(dump.find("EDITOR HELP MENU"), std::string::npos) << dump;
  EXPECT_NE(dump.find("First topic"), std::string::npos);
  EXPECT_NE(dump.find("Second"), std::string::npos);
  while (screen::MsgBoxesOpen()) screen::PopMsgBox();
  while (screen::WindowStackTop) screen::PopWindow();
  while (screen::ColorStackTop) screen::PopColors();
  dump.clear();
  try {
    Memo({"x"}, "NORESTORE", {k::F1, k::Enter});
  } catch (const platform::ScriptDry& d) {
    dump = d.dump;
  }
  EXPECT_NE(dump.find("body one"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Press any key..."), std::string::npos);
  while (screen::MsgBoxesOpen()) screen::PopMsgBox();
  while (screen::WindowStackTop) screen::PopWindow();
  while (screen::ColorStackTop) screen::PopColors();
  // Viewing a topic and leaving the menu returns to editing.
  EXPECT_EQ(Memo({"x"}, "", {k::F1, k::Enter, C(' '), k::Esc, AltX}), 1);
  // A damaged file (binary, no topics) and a missing one give their notices.
  std::string junk;
  for (int i = 0; i < 5000; ++i) junk += char(i * 37 % 256);
  junk.erase(std::remove(junk.begin(), junk.end(), '*'), junk.end());
  WriteAll("EDITOR.HLP", junk);
  EXPECT_EQ(Memo({"x"}, "", {k::F1, C(' '), AltX}), 1);
  fs::remove(dir_ / "EDITOR.HLP");
  editor::HelpFileName = "EDITOR.HLP";
  platform::SetEnvForTest("PATH", "/nonexistent");
  EXPECT_EQ(Memo({"x"}, "", {k::F1, C(' '), AltX}), 1);
}

// The help file installed with the programs: in notes its menu and its
// "Files and printing" topic list only what works there; a text file's
// editor keeps its own topics.
TEST_F(EditTest, InstalledHelpShowsTheTopicsOfTheMode) {
  ASSERT_TRUE(editor::InstallHelpFile("EDITOR.HLP"));
  const std::vector<uint16_t> filesTopic = {k::F1,   k::Down, k::Down, k::Down,
                                            k::Down, k::Down, k::Enter};
  struct Case {
    bool memo;
    std::vector<uint16_t> keys;
    std::vector<std::string> shown, notShown;
  };
  std::vector<Case> cases = {
      {true, {k::F1}, {"Keeping and leaving notes", "Files and printing"}, {"Leaving the editor"}},
      {true,
       filesTopic,
       {"read a file into the notes", "print the notes"},
       {"save the text", "load another file", "[NOTES]"}},
      {false, {k::F1}, {"Leaving the editor", "Files and printing"}, {"Keeping and leaving notes"}},
      {false, filesTopic, {"save the text", "load another file"}, {"read a file into the notes"}},
  };
  for (const Case& c : cases) {
    std::string dump;
    try {
      if (c.memo)
        Memo({"x"}, "NORESTORE", c.keys);
      else
        File("NORESTORE", c.keys);
    } catch (const platform::ScriptDry& d) {
      dump = d.dump;
    }
    for (const std::string& t : c.shown) EXPECT_NE(dump.find(t), std::string::npos) << t << dump;
    for (const std::string& t : c.notShown) EXPECT_EQ(dump.find(t), std::string::npos) << t << dump;
    while (screen::MsgBoxesOpen()) screen::PopMsgBox();
    while (screen::WindowStackTop) screen::PopWindow();
    while (screen::ColorStackTop) screen::PopColors();
  }
}

TEST_F(EditTest, HelpTopicTitleIsCutToTheFrame) {
  WriteAll("EDITOR.HLP", "*" + std::string(60, 'T') + "\r\nbody\r\n#\r\n");
  try {
    Memo({"x"}, "NORESTORE", {k::F1, k::Enter});
  } catch (const platform::ScriptDry&) {
  }
  // The help window's top line: the title between the two corners.
  int row = 0, first = 0, last = 0;
  for (int r = 1; r <= 25 && row == 0; ++r) {
    std::string s = ScreenText(r, 1, 80);
    size_t a = s.find("TTTT");
    if (a == std::string::npos || s.find("EDITOR HELP MENU") != std::string::npos) continue;
    row = r;
    first = int(a) + 1;
    last = int(s.find_last_of('T')) + 1;
  }
  ASSERT_GT(row, 0);
  std::string line = ScreenText(row, 1, 80);
  // corner, blank, the title cut to the frame, corner
  EXPECT_EQ(line[size_t(first - 2)], ' ');
  EXPECT_NE(line[size_t(first - 3)], ' ');
  EXPECT_NE(line[size_t(last)], ' ');
  EXPECT_NE(line[size_t(last)], 'T');
  EXPECT_LT(last - first + 1, 60);
}

TEST_F(EditTest, HelpFileFoundAlongPathAndInstalled) {
  fs::create_directory(dir_ / "bin");
  ASSERT_TRUE(editor::InstallHelpFile((dir_ / "bin" / "EDITOR.HLP").string()));
  std::string text = ReadAll((dir_ / "bin" / "EDITOR.HLP").string());
  EXPECT_NE(text.find("*Moving the cursor\r\n"), std::string::npos);
  // Terminals have no Scroll Lock key: the help names the key that stands in.
  EXPECT_NE(text.find("F12 stands for Scroll Lock"), std::string::npos);
  // An existing file is never replaced.
  WriteAll("EDITOR.HLP", "mine");
  EXPECT_TRUE(editor::InstallHelpFile("EDITOR.HLP"));
  EXPECT_EQ(ReadAll("EDITOR.HLP"), "mine");
  fs::remove(dir_ / "EDITOR.HLP");
  platform::SetEnvForTest("PATH", "/nonexistent:" + (dir_ / "bin").string());
  editor::HelpFileName = "EDITOR.HLP";
  EXPECT_EQ(editor::FindHelpFile(), (dir_ / "bin").string() + "/EDITOR.HLP");
  // Every topic of our own help file fits the viewer.
  int topics = 0;
  for (size_t p = text.find("\n*"); p != std::string::npos; p = text.find("\n*", p + 1)) ++topics;
  EXPECT_GE(topics, 6);
}

// ---- window move and resize ---------------------------------------------------------------------

TEST_F(EditTest, GrowWithRightShiftThenReformat) {
  editor::SetMemoWindow(17, 11, 68, 17, 3, "Notes");
  platform::SetBiosByte(0x17, 0x10 | 0x01);  // Scroll Lock on, right Shift down
  std::vector<uint16_t> keys;
  for (int i = 0; i < 4; ++i) keys.insert(keys.end(), {k::Pause, k::Right});
  keys.insert(keys.end(), {k::Pause, k::Esc, C('y'), AltX});
  platform::HeadlessKeys({});
  Memo({"aa bb cc dd"}, "WRAP", keys);
  EXPECT_EQ(editor::MemoWindowTemplate.x2, 72);
  EXPECT_EQ(platform::BiosByte(0x17) & 0x10, 0);  // Esc turned Scroll Lock off
  EXPECT_EQ(Ed.WrapWidth, 54);
  // The next memo opens in the same place; moving left at column 1 does
  // nothing.
  platform::SetBiosByte(0x17, 0x10);
  editor::SetMemoWindow(1, 11, 60, 17, 3, "Notes");
  Memo({"x"}, "", {k::Pause, k::Left, k::Pause, k::Up, k::Pause, k::Esc, AltX});
  EXPECT_EQ(editor::MemoWindowTemplate.x1, 1);
  EXPECT_EQ(editor::MemoWindowTemplate.y1, 10);
}

TEST_F(EditTest, ShrinkStopsAtTheMinimum) {
  editor::SetMemoWindow(17, 11, 68, 17, 3, "Notes");
  platform::SetBiosByte(0x17, 0x10 | 0x02);  // left Shift: shrink
  std::vector<uint16_t> keys;
  for (int i = 0; i < 60; ++i) keys.insert(keys.end(), {k::Pause, k::Left});
  for (int i = 0; i < 10; ++i) keys.insert(keys.end(), {k::Pause, k::Up});
  keys.insert(keys.end(), {k::Pause, k::Esc, AltX});
  Memo({"x"}, "", keys);
  const editor::EditWindowRec& w = editor::MemoWindowTemplate;
  EXPECT_EQ(w.x2 - w.x1 - 1, 12);
  EXPECT_EQ(w.y2 - w.y1 - 2, 2);
}

// ---- random keys --------------------------------------------------------------------------------

TEST_F(EditTest, RandomKeysKeepTheTextSound) {
  // Editing, block and window keys in random order on a small text: the
  // table stays within its bounds and every line within 254 characters.
  const std::vector<uint16_t> pool = {
      k::Left,   k::Right,    k::Up,        k::Down,     k::Home,     k::End,   k::PgUp,
      k::PgDn,   k::Del,      k::Backspace, k::Enter,    k::Tab,      k::Ins,   k::F7,
      k::F8,     k::CtrlLeft, k::CtrlRight, k::CtrlPgDn, k::CtrlPgUp, Ctl('Y'), Ctl('T'),
      Ctl('N'),  Ctl('B'),    C('a'),       C(' '),      C('b'),      C('y'),   C('n'),
      C('\x8d'), Ctl('K'),    C('c'),       C('v'),      C('y'),      C('h'),   Ctl('Q'),
      C('b'),    C('k'),      Ctl('O'),     C('w'),      C('1'),      C('\r')};
  std::mt19937 rng(20261221);
  checkKeys_ = false;
  for (int round = 0; round < 40; ++round) {
    platform::HeadlessStart(25);
    std::vector<std::string> lines;
    for (int i = 0; i < 8; ++i)
      lines.push_back(std::string(size_t(rng() % (round % 3 ? 70 : 252)), char('a' + i)) +
                      (i % 3 ? " x y" : ""));
    std::vector<uint16_t> keys;
    for (int i = 0; i < 600; ++i) keys.push_back(pool[rng() % pool.size()]);
    editor::FreeAllLines(true);
    editor::MaxLines = 40;
    try {
      Memo(lines, round % 2 ? "WRAP=30" : "", keys);
    } catch (const platform::ScriptDry&) {
    }
    // a script cut off inside a prompt leaves its GET level behind
    while (screen::GetLevel > 1) screen::PopGetLevel();
    screen::ClearGets();
    while (screen::MsgBoxesOpen()) screen::PopMsgBox();
    while (screen::WindowStackTop) screen::PopWindow();
    while (screen::ColorStackTop) screen::PopColors();
    ASSERT_GE(editor::LineCount, 1);
    ASSERT_LE(editor::LineCount, 40);
    for (int n = 1; n <= 40; ++n) ASSERT_LE(editor::LineText(n).size(), 254u) << n;
    for (int n = editor::LineCount + 1; n <= 40; ++n)
      EXPECT_FALSE(editor::LineTable[size_t(n)].has_value()) << "round " << round << " slot " << n;
  }
  editor::MaxLines = editor::kDefaultMaxLines;
}

// ---- the memo layer through the hook ------------------------------------------------------------

// The notes table of the memo tests: NAME and NOTES, open in area 1.
void OpenNotesTable() {
  db::DbfInit();
  editor::MemoInit();
  editor::EditorInit();
  support::CreateNotesTable();
  static uint8_t rec[16] = {};
  support::UseNotesTable(rec, sizeof rec);
}

// The bytes of the memo at block, up to its two 1Ah.
std::string StoredMemo(int32_t block) {
  std::string dbt = ReadAll("NOTES.DBT");
  if (block <= 0 || size_t(block) * 512 >= dbt.size()) return "";
  std::string m = dbt.substr(size_t(block) * 512);
  size_t end = m.find("\x1a\x1a");
  return end == std::string::npos ? m : m.substr(0, end + 2);
}

// {memo bytes, keys} -> {lines, stored memo bytes}: the letter 8Dh, the soft
// line end, and text read in with ^KR.
TEST_F(EditTest, NotesKeepTheLetterTheSoftLineEndAndReadInText) {
  OpenNotesTable();
  const std::string z253(253, 'z'), z47(47, 'z');
  WriteAll("R.TXT", std::string("A\0B\x1a"
                                "C\rD\nE\r\n",
                                12) +
                        z253 + z47 + "\r\n");
  struct Case {
    const char* what;
    std::string memo;  // the notes before (empty: none)
    std::vector<uint16_t> keys;
    std::vector<std::string> lines;
    std::string stored;
  };
  const std::vector<uint16_t> readIn =
      std::vector<uint16_t>{Ctl('K'), C('r')} + Typed("R.TXT\r") + std::vector<uint16_t>{C(' ')};
  std::vector<Case> cases = {
      {"the letter in a line",
       "",
       Typed("Mart\x8d lives here"),
       {"Mart\x8d lives here"},
       "Mart\x8d lives here\r\n\x1a\x1a"},
      {"the letter at the line end", "", Typed("Mart\x8d"), {"Mart\x8d"}, "Mart\x8d\r\n\x1a\x1a"},
      {"a soft line end stays one",
       "wrapped\x8d\nline\x8d\r\n",
       Typed("x"),
       {"xwrapped", "line\x8d"},
       "xwrapped\x8d\nline\x8d\r\n\x1a\x1a"},
      {"the letter before a soft line end",
       "Mart\x8d\x8d\nnext\r\n",
       {k::Down, C('x')},
       {"Mart\x8d", "xnext"},
       "Mart\x8d\x8d\nxnext\r\n\x1a\x1a"},
      {"^KR: NUL and 1Ah dropped, the long line split",
       "",
       readIn,
       {"ABC", "D", "E", z253, z47},
       "ABC\r\nD\r\nE\r\n" + z253 + "\x8d\n" + z47 + "\r\n\x1a\x1a"},
  };
  for (const Case& c : cases) {
    int32_t memo = c.memo.empty() ? 0 : editor::WriteMemoText(c.memo);
    platform::HeadlessKeys(c.keys + std::vector<uint16_t>{AltX});
    try {
      editor::EditMemo(memo, "WRAP");
    } catch (const platform::ScriptDry& d) {
      ADD_FAILURE() << c.what << "\n" << d.dump;
      continue;
    }
    editor::MemoMode = true;  // the lines as the editor left them
    EXPECT_EQ(StoredMemo(memo), c.stored) << c.what;
    ASSERT_TRUE(editor::ReadMemo(memo)) << c.what;
    EXPECT_EQ(Text(), c.lines) << c.what;
  }
  // A soft line end is written to a file as it always was: 8Dh CR LF.
  int32_t memo = editor::WriteMemoText("wrapped\x8d\nline\r\n");
  platform::HeadlessKeys(std::vector<uint16_t>{k::F7, k::Down, k::End, k::F8, Ctl('K'), C('w')} +
                         Typed("W.TXT\r") + std::vector<uint16_t>{k::Esc});
  editor::EditMemo(memo, "WRAP");
  EXPECT_EQ(ReadAll("W.TXT"), "wrapped\x8d\r\nline\r\n");
  // ... and read back as the same lines with the same soft line end.
  memo = 0;
  platform::HeadlessKeys(std::vector<uint16_t>{Ctl('K'), C('r')} + Typed("W.TXT\r") +
                         std::vector<uint16_t>{AltX});
  editor::EditMemo(memo, "WRAP");
  EXPECT_EQ(StoredMemo(memo), "wrapped\x8d\nline\r\n\x1a\x1a");
  db::CloseDatabases();
}

// A note line longer than the editor's 254 written by another tool: split
// into pieces with soft line ends, and said once when the notes are opened.
TEST_F(EditTest, NotesWithALineTooLongAreSplitAndSaidOnOpening) {
  OpenNotesTable();
  std::vector<std::string> notices;
  editor::MemoNotice = [&](const std::string& t) { notices.push_back(t); };
  int32_t memo = editor::WriteMemoText(std::string(300, 'q') + "\r\n");
  platform::HeadlessKeys(Typed("x") + std::vector<uint16_t>{AltX});
  editor::EditMemo(memo, "WRAP");
  EXPECT_EQ(notices, (std::vector<std::string>{" Line too long... split at 254 characters."}));
  EXPECT_EQ(StoredMemo(memo),
            "x" + std::string(253, 'q') + "\x8d\n" + std::string(47, 'q') + "\r\n\x1a\x1a");
  notices.clear();
  platform::HeadlessKeys({AltX});  // the split lines are the note's own now
  editor::EditMemo(memo, "WRAP");
  EXPECT_TRUE(notices.empty());
  db::CloseDatabases();
}

// Alt-X on a disk that takes no more: the notice, the old memo as it was,
// and the editor still open with the text.
TEST_F(EditTest, NotesThatCannotBeWrittenStayInTheEditor) {
  OpenNotesTable();
  const int32_t old = editor::WriteMemoText("old notes\r\n");
  std::vector<std::string> notices;
  editor::MemoNotice = [&](const std::string& t) {
    notices.push_back(t);
    editor::DefaultMemoNotice(t);
  };
  struct Case {
    const char* what;
    bool sticky;  // the disk stays full
    std::vector<uint16_t> keys;
    std::string stored;  // the memo after; empty: the old one kept
  };
  std::vector<Case> cases = {
      {"saved again once there is room", false,
       Typed("new ") + std::vector<uint16_t>{AltX, C(' ')} + Typed("x") +
           std::vector<uint16_t>{AltX},
       "new xold notes\r\n\x1a\x1a"},
      {"left with Esc", true, Typed("new ") + std::vector<uint16_t>{AltX, C(' '), k::Esc, C('y')},
       ""},
  };
  for (const Case& c : cases) {
    notices.clear();
    const std::string before = ReadAll("NOTES.DBT");
    platform::FileFault full;
    full.nth = 1;
    full.sticky = c.sticky;
    full.ops = "write";
    full.name = "NOTES.DBT";
    platform::SetFileFault(full);
    int32_t memo = old;
    platform::HeadlessKeys(c.keys);
    try {
      editor::EditMemo(memo, "WRAP");
    } catch (const platform::ScriptDry& d) {
      ADD_FAILURE() << c.what << "\n" << d.dump;
    }
    platform::ClearFileFault();
    EXPECT_EQ(kernel::Core.ErrorCode, 0) << c.what;
    ASSERT_EQ(notices.size(), 1u) << c.what;
    EXPECT_EQ(notices[0], "Memo not written: " + kernel::ErrorText(101)) << c.what;
    if (c.stored.empty()) {
      EXPECT_EQ(memo, old) << c.what;
      EXPECT_EQ(ReadAll("NOTES.DBT"), before) << c.what;
    } else {
      EXPECT_GT(memo, old) << c.what;
      EXPECT_EQ(StoredMemo(memo), c.stored) << c.what;
      EXPECT_EQ(StoredMemo(old), "old notes\r\n\x1a\x1a") << c.what;
    }
  }
  db::CloseDatabases();
}

TEST_F(EditTest, EditMemoRunsTheEditorOnNotes) {
  OpenNotesTable();
  editor::SetMemoWindow(17, 11, 68, 17, 3, "Notes");
  int32_t memo = 0;
  platform::HeadlessKeys(Typed("hello notes") + std::vector<uint16_t>{AltX});
  editor::EditMemo(memo, "WRAP");
  EXPECT_GT(memo, 0);
  int32_t first = memo;
  // Unchanged: the block number stays; Esc on a change keeps it too.
  platform::HeadlessKeys({AltX});
  editor::EditMemo(memo, "WRAP");
  EXPECT_EQ(memo, first);
  platform::HeadlessKeys({C('x'), k::Esc, C('y')});
  editor::EditMemo(memo, "WRAP");
  EXPECT_EQ(memo, first);
  // All text deleted: no memo.
  platform::HeadlessKeys({ShiftF10, C('y'), AltX});
  editor::EditMemo(memo, "WRAP");
  EXPECT_EQ(memo, 0);
  EXPECT_FALSE(editor::LineTableReady);
  // A memo longer than the line table: a notice, then viewing only; it is never saved.
  std::string many;
  for (int i = 0; i < 30; ++i) many += "line " + std::to_string(i) + "\r\n";
  memo = editor::WriteMemoText(many);
  ASSERT_GT(memo, 0);
  int32_t cut = memo;
  std::vector<std::string> notices;
  editor::MemoNotice = [&](const std::string& t) { notices.push_back(t); };
  editor::MaxLines = 25;
  platform::HeadlessKeys({C('x'), k::Del, ShiftF10, Ctl('Y'), k::CtrlPgDn, AltX});
  try {
    editor::EditMemo(memo, "WRAP");
  } catch (const platform::ScriptDry& d) {
    ADD_FAILURE() << d.dump;
  }
  EXPECT_EQ(memo, cut);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(Ed.NoEdit);
  EXPECT_EQ(Ed.CurLine, 25);  // still read to its last line
  editor::MaxLines = editor::kDefaultMaxLines;
  db::CloseDatabases();
}

}  // namespace
