// The terminal front end in a forked child on a pseudo-terminal: glyphs of
// all 256 codes, no control byte in the output, blink or bright background,
// monochrome renderings and the hidden cursor.
#include "platform/frontend.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/bios.h"
#include "platform/cp437.h"
#include "platform/runtime.h"
#include "tests/pty/pty_harness.h"

namespace {

int Run(const std::function<void()>& body) {
  static char name[] = "frontend";
  char* argv[] = {name, nullptr};
  return platform::RunProgram(1, argv, body);
}

void Cell(int row, int col, uint8_t ch, uint8_t attr) {
  platform::VideoPoke((row - 1) * 160 + (col - 1) * 2, ch);
  platform::VideoPoke((row - 1) * 160 + (col - 1) * 2 + 1, attr);
}

void Text(int row, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) Cell(row, int(i) + 1, uint8_t(text[i]), 0x07);
}

bool Start(pty::Harness& h, const std::function<void()>& body, std::vector<std::string> env = {},
           int rows = 25) {
  pty::Options o;
  o.env = std::move(env);
  o.rows = rows;
  if (!h.StartFunction(o, [body] { return Run(body); })) return false;
  if (!h.WaitText(10, 1, "READY")) return false;
  return h.WaitKeysTaken();  // the frame drawn: asleep in the wait for a key
}

// Control bytes outside escape sequences (CR and LF are allowed: they only
// move the cursor when the screen is set up and left).
int StrayControls(const std::string& out) {
  int stray = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char b = out[i];
    if (b == 0x1B && i + 1 < out.size()) {
      unsigned char n = out[++i];
      if (n == '[') {
        while (++i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) {
        }
      } else if (n == '(' || n == ')') {
        ++i;
      }
      continue;
    }
    if ((b < 0x20 && b != '\r' && b != '\n') || b == 0x7F) ++stray;
  }
  return stray;
}

TEST(Frontend, All256CodesShowTheirGlyphsAndNoControlByteIsSent) {
  pty::Harness h;
  ASSERT_TRUE(Start(h, [] {
    for (int c = 0; c < 256; ++c) Cell(c / 64 + 1, c % 64 + 1, uint8_t(c), 0x07);
    Text(10, "READY");
    platform::KbdRead();
  })) << h.ScreenDump();
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(h.CellAt(c / 64 + 1, c % 64 + 1).text, platform::Cp437ToUtf8(std::string(1, char(c))))
        << "code " << c;
  EXPECT_EQ(StrayControls(h.Output()), 0);
  h.Send("x");
  EXPECT_EQ(h.WaitExit(), 0);
}

// A program that ends with its screen full leaves the shell's prompt below
// it (the screen scrolls one row); one that asked to keep its cursor (the
// error screen) gets the prompt there, the text above it in place and the
// rows below cleared.
TEST(Frontend, StopPutsThePromptUnderTheScreenOrAtTheKeptCursor) {
  for (bool keep : {false, true}) {
    pty::Harness h;
    ASSERT_TRUE(Start(h, [keep] {
      for (int row = 1; row <= 25; ++row) Text(row, "row " + std::to_string(row));
      Text(10, "READY");
      platform::KbdRead();
      platform::GotoXY(1, 7);
      if (keep) platform::KeepCursorAtStop();
    })) << h.ScreenDump();
    h.Send("x");
    ASSERT_EQ(h.WaitExit(), 0) << h.ScreenDump();
    h.Pump(300, 50);
    if (keep) {
      EXPECT_EQ(h.Row(1).substr(0, 5), "row 1") << h.ScreenDump();
      EXPECT_EQ(h.Row(6).substr(0, 5), "row 6") << h.ScreenDump();
      EXPECT_EQ(h.Row(8).find_first_not_of(' '), std::string::npos) << h.ScreenDump();
      EXPECT_EQ(h.CursorRow(), 7);
    } else {
      EXPECT_EQ(h.Row(1).substr(0, 5), "row 2") << h.ScreenDump();
      EXPECT_EQ(h.Row(24).substr(0, 6), "row 25") << h.ScreenDump();
      EXPECT_EQ(h.CursorRow(), 25);
    }
  }
}

TEST(Frontend, BitSevenBlinksOrBrightensTheBackground) {
  pty::Harness h;
  ASSERT_TRUE(Start(h, [] {
    Cell(1, 1, 'B', 0x9E);
    Text(10, "READY");
    platform::KbdRead();
    platform::Regs r;
    r.set_ah(0x10);
    r.set_al(0x03);
    r.set_bl(0);  // bright backgrounds
    platform::VideoBios(r);
    r = platform::Regs();
    r.set_ah(0x01);
    r.cx = 0x2000;  // cursor off
    platform::VideoBios(r);
    Text(11, "BRIGHT");
    platform::KbdRead();
  })) << h.ScreenDump();
  pty::Cell c = h.CellAt(1, 1);
  EXPECT_TRUE(c.blink);
  EXPECT_EQ(c.fg, 11);
  EXPECT_EQ(c.bg, 4);
  EXPECT_TRUE(h.CursorVisible());
  h.Send("x");
  ASSERT_TRUE(h.WaitText(11, 1, "BRIGHT")) << h.ScreenDump();
  // The cell and the cursor change in the same rendering; wait for both
  // rather than for a quiet moment on the terminal.
  EXPECT_TRUE(h.WaitFor([&] {
    pty::Cell now = h.CellAt(1, 1);
    return !now.blink && now.bg == 12 && !h.CursorVisible();
  })) << h.ScreenDump();
  c = h.CellAt(1, 1);
  EXPECT_FALSE(c.blink);
  EXPECT_EQ(c.bg, 12);  // bright blue
  EXPECT_FALSE(h.CursorVisible());
  h.Send("x");
  EXPECT_EQ(h.WaitExit(), 0);
  EXPECT_TRUE(h.CursorVisible());  // given back at the end
}

// Attributes 07h 70h 01h 0Fh 00h 87h 30h 1Fh in columns 1-8, shown on a
// monochrome adapter and on a terminal without colours.
struct MonoCase {
  const char* name;
  const char* env;
  // per column: reverse, underline, bold, blink, hidden
  const char* want[8];
};

const MonoCase kMonoCases[] = {
    {"mda", "FA_MONO=1", {"", "R", "U", "B", "H", "K", "", "B"}},
    // black on cyan reads reversed, white on blue bright
    {"vt100", "TERM=vt100", {"", "R", "", "B", "", "K", "R", "B"}},
};

// Names the case in test listings (instead of the bytes of the struct).
void PrintTo(const MonoCase& mc, std::ostream* os) { *os << mc.name; }

class FrontendMono : public ::testing::TestWithParam<MonoCase> {};

TEST_P(FrontendMono, Attributes) {
  const MonoCase& mc = GetParam();
  pty::Harness h;
  ASSERT_TRUE(Start(h,
                    [] {
                      const uint8_t attrs[8] = {0x07, 0x70, 0x01, 0x0F, 0x00, 0x87, 0x30, 0x1F};
                      for (int i = 0; i < 8; ++i) Cell(1, i + 1, uint8_t('a' + i), attrs[i]);
                      Text(10, "READY");
                      platform::KbdRead();
                    },
                    {mc.env}))
      << h.ScreenDump();
  for (int i = 0; i < 8; ++i) {
    pty::Cell c = h.CellAt(1, i + 1);
    std::string want = mc.want[i];
    auto has = [&](char f) { return want.find(f) != std::string::npos; };
    EXPECT_EQ(c.reverse, has('R')) << mc.name << " column " << i + 1;
    EXPECT_EQ(c.underline, has('U')) << mc.name << " column " << i + 1;
    EXPECT_EQ(c.bold, has('B')) << mc.name << " column " << i + 1;
    EXPECT_EQ(c.blink, has('K')) << mc.name << " column " << i + 1;
    EXPECT_EQ(c.text, has('H') ? " " : std::string(1, char('a' + i))) << mc.name;
    EXPECT_EQ(c.fg, -1) << mc.name;
    EXPECT_EQ(c.bg, -1) << mc.name;
  }
  h.Send("x");
  EXPECT_EQ(h.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Renderings, FrontendMono, ::testing::ValuesIn(kMonoCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The overwrite shapes (two scan lines) show as an underline, the taller
// insert shapes as a block, so that the two editing modes look apart.
TEST(Frontend, CursorShapesShowAsUnderlineOrBlock) {
  pty::Harness h;
  ASSERT_TRUE(Start(h, [] {
    const uint16_t shapes[] = {0x0607, 0x0507, 0x0C0D, 0x070D};
    for (int i = 0; i < 4; ++i) {
      platform::Regs r;
      r.set_ah(0x01);
      r.cx = shapes[i];
      platform::VideoBios(r);
      Text(12 + i, "SHAPE" + std::to_string(i));
      if (i == 0) Text(10, "READY");
      platform::KbdRead();
    }
  })) << h.ScreenDump();
  const int expected[] = {2, 1, 2, 1};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(h.WaitText(12 + i, 1, "SHAPE" + std::to_string(i))) << h.ScreenDump();
    EXPECT_TRUE(h.WaitFor([&] { return h.CursorShape() == expected[i]; })) << i;
    h.Send("x");
  }
}

// FA_ROWS asks for the rows of the text screen, held to 25..60; the
// program's last row is the terminal's row of that number.
TEST(Frontend, RowsOfTheScreenHeldTo25To60) {
  const struct {
    const char* env;
    int rows;
  } cases[] = {{"FA_ROWS=70", 60}, {"FA_ROWS=10", 25}, {"FA_ROWS=43", 43}, {"FA_ROWS", 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    pty::Harness h;
    ASSERT_TRUE(Start(
        h,
        [] {
          Text(platform::VideoRows(), "LAST");
          Text(10, "READY " + std::to_string(platform::VideoRows()));
          platform::KbdRead();
        },
        {c.env}, 70))
        << h.ScreenDump();
    EXPECT_TRUE(h.WaitText(10, 1, "READY " + std::to_string(c.rows))) << h.ScreenDump();
    EXPECT_TRUE(h.WaitText(c.rows, 1, "LAST")) << h.ScreenDump();
    h.Send("x");
    EXPECT_EQ(h.WaitExit(), 0);
  }
}

}  // namespace
