// End-to-end tests of the terminal front end, driving build/bin/keyview on a
// pseudo-terminal: key decoding as xterm and tmux send keys, raw mode and its
// undoing, colours and glyphs, the last screen left readable, signals and
// resizing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "tests/pty/pty_harness.h"

namespace {

namespace k = pty::keys;

std::string KeyView() {
  const char* bin = getenv("FA_BIN");
  return std::string(bin ? bin : "bin") + "/keyview";
}

// keyview's rows
constexpr int kCodeRow = 10, kCountRow = 11, kLastRow = 12, kNoteRow = 14;

class KeyViewTest : public ::testing::Test {
 protected:
  void Run(std::vector<std::string> env = {}, int rows = 25) {
    pty::Options o;
    o.path = KeyView();
    o.env = std::move(env);
    o.rows = rows;
    ASSERT_TRUE(h.Start(o)) << h.Error();
  }
  // Waits for keyview's first screen, and for the rest of its frame: it is
  // drawn when keyview sleeps in its wait for a key.
  void Ready() {
    ASSERT_TRUE(h.WaitText(kCountRow, 14, "Keys read: 0")) << h.ScreenDump();
    ASSERT_TRUE(h.WaitKeysTaken()) << h.ScreenDump();
  }
  // Sends keys one at a time and waits until keyview has counted them all.
  void Type(const std::vector<std::string>& keys, int countAfter) {
    for (const auto& key : keys) h.Send(key);
    ASSERT_TRUE(h.WaitText(kCountRow, 14, "Keys read: " + std::to_string(countAfter)))
        << h.ScreenDump();
  }
  void EndWithEscTwice() {
    h.Send(k::Esc);
    ASSERT_TRUE(h.WaitText(kNoteRow, 14, "Esc again ends.")) << h.ScreenDump();
    h.Send(k::Esc);
    EXPECT_EQ(h.WaitExit(), 0) << h.ScreenDump();
  }
  pty::Harness h;
};

TEST_F(KeyViewTest, KeysAsXtermSendsThem) {
  Run();
  Ready();
  Type({k::F(1), k::Home(), k::PgDn(), k::ShiftTab, k::Left(k::kCtrl), k::Backspace, k::Enter}, 7);
  EXPECT_TRUE(h.WaitText(kLastRow, 14, "Last keys: 187 199 209 143 243 8 13 ")) << h.ScreenDump();
}

TEST_F(KeyViewTest, KeysAsTmuxSendsThem) {
  Run();
  Ready();
  namespace t = k::tmux;
  Type({t::F(1), t::Home, t::PgDn, t::ShiftTab, t::CtrlLeft, t::Backspace, t::Enter}, 7);
  EXPECT_TRUE(h.WaitText(kLastRow, 14, "Last keys: 187 199 209 143 243 8 13 ")) << h.ScreenDump();
}

TEST_F(KeyViewTest, OtherFormsControlKeysAndAlt) {
  Run();
  Ready();
  // Home and End in their other forms, F10, Ctrl-Right, Alt-D, Alt-E
  Type({"\x1b[1~", "\x1b[7~", "\x1bOH", "\x1b[4~", "\x1b[8~", "\x1bOF", k::F(10),
        k::Right(k::kCtrl), k::Alt('d'), k::Alt('e')},
       10);
  EXPECT_TRUE(h.WaitText(kLastRow, 14, "Last keys: 199 199 199 207 207 207 196 244 160 146"))
      << h.ScreenDump();
  // ^C ^S ^Q ^Z ^Y arrive as keys: raw mode, no signals, no flow control
  Type({"\x03", "\x13", "\x11", "\x1a", "\x19"}, 15);
  EXPECT_TRUE(h.WaitText(kLastRow, 14, "Last keys: 207 196 244 160 146 3 19 17 26 25"))
      << h.ScreenDump();
  // A typed character beyond ASCII shows its CP437 code, an extended key the
  // toolkit has no code for its own (Ctrl-PgUp 128 + 84h); an xterm that
  // was not set to send Alt as Esc sends Alt-X as the UTF-8 o-slash, which
  // stays a character (CP437 EDh).
  int bells = h.Bells();
  Type({"\xc3\xa9", k::PgUp(k::kCtrl), "\xc3\xb8"}, 18);
  EXPECT_TRUE(h.WaitText(kLastRow, 14, "Last keys: 160 146 3 19 17 26 25 130 260 237"))
      << h.ScreenDump();
  EXPECT_EQ(h.Bells(), bells);
  EndWithEscTwice();
}

// Positions of the Alt-key mode requests in what the program wrote: the
// save, the set, and the last restore (npos when missing).
struct AltModeRequests {
  size_t save, set, restore;
};
AltModeRequests FindAltModeRequests(const std::string& out) {
  return {out.find("\x1b[?1036;1039s"), out.find("\x1b[?1036;1039h"),
          out.rfind("\x1b[?1036;1039r")};
}

// xterm is asked to send Alt keys with an Esc before them (modes 1036 and
// 1039, saved first), and every way out puts the modes back.
TEST_F(KeyViewTest, AltKeyModesAreSetAtStartAndRestoredOnEveryExit) {
  for (int sig : {0, SIGHUP, SIGTERM}) {
    pty::Harness one;
    pty::Options o;
    o.path = KeyView();
    ASSERT_TRUE(one.Start(o));
    ASSERT_TRUE(one.WaitText(kCountRow, 14, "Keys read: 0")) << one.ScreenDump();
    AltModeRequests started = FindAltModeRequests(one.Output());
    ASSERT_NE(started.save, std::string::npos) << sig;
    ASSERT_NE(started.set, std::string::npos) << sig;
    EXPECT_LT(started.save, started.set) << sig;
    EXPECT_EQ(started.restore, std::string::npos) << sig;
    if (sig == 0) {
      one.Send(k::Esc);
      ASSERT_TRUE(one.WaitText(kNoteRow, 14, "Esc again ends.")) << one.ScreenDump();
      one.Send(k::Esc);
    } else {
      kill(one.Pid(), sig);
    }
    EXPECT_EQ(one.WaitExit(), sig == 0 ? 0 : 143) << sig;
    one.Pump(300, 50);
    AltModeRequests ended = FindAltModeRequests(one.Output());
    ASSERT_NE(ended.restore, std::string::npos) << sig;
    EXPECT_GT(ended.restore, ended.set) << sig;
  }
}

// The Linux console sends Alt keys with an Esc already: it is not asked.
TEST_F(KeyViewTest, TheLinuxConsoleIsNotAskedForAltKeyModes) {
  Run({"TERM=linux"});
  Ready();
  EndWithEscTwice();
  h.Pump(300, 50);
  EXPECT_EQ(h.Output().find("1036;1039"), std::string::npos);
}

TEST_F(KeyViewTest, RawWhileRunningModesRestoredAndLastScreenKept) {
  Run();
  Ready();
  termios running;
  ASSERT_TRUE(h.Modes(&running));
  EXPECT_EQ(running.c_lflag & (ICANON | ISIG | ECHO | IEXTEN), 0u);
  EXPECT_EQ(running.c_iflag & (IXON | ICRNL), 0u);
  Type({"a"}, 1);
  EndWithEscTwice();
  termios after;
  ASSERT_TRUE(h.Modes(&after));
  const termios& before = h.StartModes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  // the last screen stays: box, last code, the closing note
  EXPECT_EQ(h.CellAt(5, 10).text, "╔") << h.ScreenDump();
  EXPECT_TRUE(h.WaitText(kCodeRow, 14, "Key code:  27")) << h.ScreenDump();
  EXPECT_TRUE(h.WaitText(kNoteRow, 14, "Ended.")) << h.ScreenDump();
  EXPECT_TRUE(h.CursorVisible());
  EXPECT_GT(h.CursorRow(), 16);  // below the box, for the shell's prompt
}

TEST_F(KeyViewTest, ColoursAndGlyphs) {
  Run();
  Ready();
  // The box: yellow (DOS 14) on blue (DOS 1): terminal colours 11 and 4.
  pty::Cell corner = h.CellAt(5, 10);
  EXPECT_EQ(corner.text, "╔");
  EXPECT_EQ(corner.fg, 11);
  EXPECT_EQ(corner.bg, 4);
  EXPECT_EQ(h.CellAt(5, 70).text, "╗");
  EXPECT_EQ(h.CellAt(16, 10).text, "╚");
  EXPECT_EQ(h.CellAt(16, 11).text, "═");
  EXPECT_EQ(h.CellAt(6, 10).text, "║");
  // inside cleared in the box's colours; outside the screen's grey on black
  EXPECT_EQ(h.CellAt(15, 40).bg, 4);
  pty::Cell outside = h.CellAt(20, 40);
  EXPECT_EQ(outside.fg, 7);
  EXPECT_EQ(outside.bg, 0);
  // the title in bright white (DOS 15)
  EXPECT_TRUE(h.WaitText(5, 35, " Key codes ")) << h.ScreenDump();
  EXPECT_EQ(h.CellAt(5, 36).fg, 15);
}

TEST_F(KeyViewTest, CursorShownWhereTheProgramPutsIt) {
  Run();
  Ready();
  EXPECT_TRUE(h.CursorVisible());
  EXPECT_EQ(h.CursorRow(), 10);
  EXPECT_EQ(h.CursorCol(), 25);
  EXPECT_EQ(h.CursorShape(), 2);  // underline: the BIOS's default shape 0607h
}

TEST_F(KeyViewTest, EightColourTerminalShowsBrightAsBold) {
  Run({"TERM=xterm"});
  Ready();
  pty::Cell corner = h.CellAt(5, 10);
  EXPECT_EQ(corner.fg, 3);  // DOS 14 yellow: ANSI yellow, bold
  EXPECT_TRUE(corner.bold);
  EXPECT_EQ(corner.bg, 4);
}

class AsciiTest : public KeyViewTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AsciiTest, LookAlikes) {
  Run({GetParam()});
  Ready();
  EXPECT_EQ(h.CellAt(5, 10).text, "+");
  EXPECT_EQ(h.CellAt(5, 11).text, "=");
  EXPECT_EQ(h.CellAt(6, 10).text, "|");
}

INSTANTIATE_TEST_SUITE_P(Settings, AsciiTest, ::testing::Values("FA_ASCII=1", "LANG=C"));

TEST_F(KeyViewTest, MonochromeAdapterShowsNoColours) {
  Run({"FA_MONO=1"});
  Ready();
  pty::Cell corner = h.CellAt(5, 10);
  EXPECT_EQ(corner.text, "╔");
  EXPECT_EQ(corner.fg, -1);
  EXPECT_EQ(corner.bg, -1);
  EXPECT_TRUE(corner.bold);  // 1Eh: intense on an MDA
}

// SIGHUP and SIGTERM end the program through the exit chain; a fatal
// signal still puts the terminal back before the process dies.
TEST_F(KeyViewTest, SignalsEndItWithTheTerminalRestored) {
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const struct {
    int sig, status;
  } cases[] = {{SIGTERM, 143}, {SIGHUP, 143}, {SIGABRT, 128 + SIGABRT}};
  for (const auto& c : cases) {
    pty::Harness one;
    pty::Options o;
    o.path = KeyView();
    ASSERT_TRUE(one.Start(o));
    ASSERT_TRUE(one.WaitText(kCountRow, 14, "Keys read: 0")) << one.ScreenDump();
    kill(one.Pid(), c.sig);
    EXPECT_EQ(one.WaitExit(), c.status) << c.sig;
    termios after;
    ASSERT_TRUE(one.Modes(&after));
    EXPECT_EQ(after.c_lflag, one.StartModes().c_lflag) << c.sig;
    EXPECT_EQ(after.c_iflag, one.StartModes().c_iflag) << c.sig;
    EXPECT_EQ(one.CellAt(5, 10).text, "╔") << c.sig;
  }
}

TEST_F(KeyViewTest, SmallTerminalShowsANoticeUntilResized) {
  Run({}, 20);
  ASSERT_TRUE(h.WaitAnyRow("Please enlarge the window.")) << h.ScreenDump();
  h.Send(k::F(1));  // typed while the screen is hidden: dropped
  ASSERT_TRUE(h.WaitKeysTaken()) << h.ScreenDump();
  h.Resize(25, 80);
  Ready();
  EXPECT_EQ(h.CellAt(5, 10).text, "╔") << h.ScreenDump();
  Type({k::F(2)}, 1);
  EXPECT_TRUE(h.WaitText(kCodeRow, 14, "Key code: 188")) << h.ScreenDump();
  EXPECT_EQ(h.ScreenDump().find("187"), std::string::npos) << h.ScreenDump();
}

}  // namespace
