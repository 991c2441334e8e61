// Terminal byte sequences to BIOS keys: one table, by terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/frontend.h"

namespace platform {
namespace {

using Keys = std::vector<uint16_t>;

// One row of the main table. Two tests read it, one feeding the bytes in one go and one a byte at
// a time, so a row's keys must not depend on how the input is cut up or on a time-out.
struct Case {
  const char* what;
  // A string rather than a char pointer so that a row can hold a NUL: Ctrl-Space passes its length
  // of 1, because a bare "\0" literal would convert to an empty string.
  std::string bytes;
  // In the order typed, scan code in the high byte and character in the low one: Enter is 0x1C0D,
  // scan code 1Ch with character 0Dh. Function and cursor keys have a low byte of 0; characters
  // from 80h up have a scan code of 0, as in 0x0082.
  Keys keys;
};

// These rows run on a default-constructed decoder; sequences whose meaning changes with the
// terminal are in ByTerminalType. Rows for dropped input mostly end in a plain x, so 0x2D78 alone
// shows that the whole sequence was swallowed and that decoding went on right after it. A hex
// escape takes every hex digit that follows, so a new row must not put a digit or a letter a to f
// straight after one.
const std::vector<Case> kCases = {
    // plain keys
    {"Enter", "\r", {0x1C0D}},
    {"Ctrl-J", "\n", {0x1C0A}},
    {"Tab", "\t", {0x0F09}},
    {"DEL is Backspace", "\x7f", {0x0E08}},
    {"BS is Backspace", "\x08", {0x0E08}},
    {"letters with scan codes", "aZ1 ~", {0x1E61, 0x2C5A, 0x0231, 0x3920, 0x297E}},
    {"control keys arrive", "\x03\x13\x11\x1a\x19", {0x2E03, 0x1F13, 0x1011, 0x2C1A, 0x1519}},
    {"Ctrl-Space", std::string("\0", 1), {0x0300}},
    // xterm
    {"xterm F1-F4", "\eOP\eOQ\eOR\eOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
    {"xterm F5-F10",
     "\e[15~\e[17~\e[18~\e[19~\e[20~\e[21~",
     {0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
    {"xterm F11 F12", "\e[23~\e[24~", {0x8500, 0x8600}},
    {"xterm Shift-F1 Shift-F10", "\e[1;2P\e[21;2~", {0x5400, 0x5D00}},
    {"xterm Ctrl-F1 Ctrl-F5", "\e[1;5P\e[15;5~", {0x5E00, 0x6200}},
    {"xterm Alt-F4 Alt-F10", "\e[1;3S\e[21;3~", {0x6B00, 0x7100}},
    {"xterm arrows", "\e[A\e[B\e[C\e[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"application arrows", "\eOA\eOB\eOC\eOD", {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"Home in every form", "\e[H\eOH\e[1~\e[7~", {0x4700, 0x4700, 0x4700, 0x4700}},
    {"End in every form", "\e[F\eOF\e[4~\e[8~", {0x4F00, 0x4F00, 0x4F00, 0x4F00}},
    {"PgUp PgDn Ins Del", "\e[5~\e[6~\e[2~\e[3~", {0x4900, 0x5100, 0x5200, 0x5300}},
    {"Shift-Tab", "\e[Z", {0x0F00}},
    {"Ctrl-Left Ctrl-Right", "\e[1;5D\e[1;5C", {0x7300, 0x7400}},
    {"Ctrl-Home Ctrl-End", "\e[1;5H\e[1;5F", {0x7700, 0x7500}},
    {"Ctrl-PgUp Ctrl-PgDn", "\e[5;5~\e[6;5~", {0x8400, 0x7600}},
    {"Shift-arrow is the arrow", "\e[1;2A", {0x4800}},
    {"Alt-Left", "\e[1;3D", {0x9B00}},
    {"old xterm modifier", "\eO5D\eO2P", {0x7300, 0x5400}},
    {"modifyOtherKeys Ctrl-A", "\e[27;5;97~", {0x1E01}},
    {"CSI u Alt-d", "\e[100;3u", {0x2000}},
    // Alt as an Esc prefix
    {"Alt-D", "\ed", {0x2000}},
    {"Alt-E", "\ee", {0x1200}},
    {"Alt-Shift-D", "\eD", {0x2000}},
    {"Alt-1 Alt-0 Alt-=", "\e1\e0\e=", {0x7800, 0x8100, 0x8300}},
    {"Alt-Backspace", "\e\x7f", {0x0E00}},
    // Linux console
    {"linux F1-F5", "\e[[A\e[[B\e[[C\e[[D\e[[E", {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
    {"linux Shift-F3 Shift-F10", "\e[25~\e[34~", {0x5600, 0x5D00}},
    // rxvt
    {"rxvt Shift-F1 via $", "\e[11$", {0x5400}},
    {"rxvt Ctrl-F1 Ctrl-PgUp", "\e[11^\e[5^", {0x5E00, 0x8400}},
    {"rxvt Ctrl-Home Ctrl-End", "\e[7^\e[8^", {0x7700, 0x7500}},
    {"rxvt Ctrl-arrows", "\eOd\eOc", {0x7300, 0x7400}},
    {"rxvt Shift-arrows", "\e[a\e[d", {0x4800, 0x4B00}},
    // tmux (TERM=tmux-256color / screen, xterm-keys on)
    {"tmux F1 F5 F10", "\eOP\e[15~\e[21~", {0x3B00, 0x3F00, 0x4400}},
    {"tmux Home End", "\e[1~\e[4~", {0x4700, 0x4F00}},
    {"tmux PgDn Shift-Tab Ctrl-Left BS Enter",
     "\e[6~\e[Z\e[1;5D\x7f\r",
     {0x5100, 0x0F00, 0x7300, 0x0E08, 0x1C0D}},
    {"tmux Shift-F1 Ctrl-F2", "\e[1;2P\e[1;5Q", {0x5400, 0x5F00}},
    // GNU screen
    {"screen F1 Home End", "\eOP\e[1~\e[4~", {0x3B00, 0x4700, 0x4F00}},
    {"screen arrows", "\eOA\eOD", {0x4800, 0x4B00}},
    // keypad in application mode
    {"keypad Enter and digits", "\eOM\eOp\eOy\eOk", {0x1C0D, 0x0B30, 0x0A39, 0x0D2B}},
    // UTF-8
    {"UTF-8 to CP437", "\xc3\xa9\xc3\x87\xe2\x94\x80", {0x0082, 0x0080, 0x00C4}},
    {"Latin-1 byte", "\xe9x", {0x0082, 0x2D78}},
    // dropped
    {"focus reports dropped", "\e[I\e[Ox", {0x2D78}},
    {"SGR mouse dropped", "\e[<0;10;5Mx", {0x2D78}},
    {"unknown CSI dropped", "\e[99~x", {0x2D78}},
    {"Esc Esc: first Esc at once", "\e\e[A", {0x011B, 0x4800}},
};

TEST(KeyDecoder, Table) {
  for (const Case& c : kCases) {
    // A new decoder for each row, so that bytes held back by one row cannot change the next.
    KeyDecoder d;
    d.Feed(c.bytes);
    EXPECT_EQ(d.Take(), c.keys) << c.what;
    // The right keys are not enough: a tail still held back would merge with the next input.
    EXPECT_FALSE(d.Pending()) << c.what;
  }
}

// The keys whose bytes mean something else by the terminal's family.
TEST(KeyDecoder, ByTerminalType) {
  // The same bytes are repeated under different terminals on purpose: "\e[23~" is F11 (0x8500) for
  // xterm but Shift-F1 (0x5400) for linux and rxvt.
  const struct {
    const char* term;
    std::string bytes;
    Keys keys;
  } cases[] = {
      {"xterm-256color", "\e[23~\e[24~", {0x8500, 0x8600}},  // F11 F12
      {"xterm", "\e[1;2P\e[1;2Q", {0x5400, 0x5500}},         // Shift-F1 Shift-F2
      {"screen", "\e[23~\e[24~", {0x8500, 0x8600}},
      {"tmux-256color", "\e[23~", {0x8500}},
      {"", "\e[23~", {0x8500}},
      {"linux", "\e[23~\e[24~", {0x5400, 0x5500}},  // Shift-F1 Shift-F2
      {"rxvt", "\e[23~\e[24~", {0x5400, 0x5500}},
      {"rxvt-unicode-256color", "\e[23~\e[24~", {0x5400, 0x5500}},
      {"rxvt", "\e[23$\e[24$\e[24^", {0x8700, 0x8800, 0x8A00}},  // Shift-F11 Shift-F12 Ctrl-F12
      {"rxvt", "\e[25~\e[11~", {0x5600, 0x3B00}},                // Shift-F3, F1 as before
      {"linux", "\e[G", {0x4C00}},                               // keypad centre
      {"xterm", "\e[Gx", {0x2D78}},                              // not a key there
      {"linux", "\e\t", {0x0F00}},                               // Shift-Tab
      {"xterm", "\e\t", {0xA500}},                               // Alt-Tab
      {"linux", "\e[[A\e[25~", {0x3B00, 0x5600}},                // F1, Shift-F3 as before
  };
  for (const auto& c : cases) {
    KeyDecoder d(TerminalKindFor(c.term));
    d.Feed(c.bytes);
    // Dropping the first byte keeps the leading Esc out of the failure message, where a terminal
    // could act on it. substr(1) throws on an empty string, so each row needs at least one byte.
    EXPECT_EQ(d.Take(), c.keys) << c.term << " " << c.bytes.substr(1);
    EXPECT_FALSE(d.Pending());
  }
}

// The keys that stand in for Scroll Lock and the two Shift keys, as each
// terminal sends them.
TEST(KeyDecoder, StandInsByTerminalType) {
  const struct {
    const char* term;
    std::string scrollLock, rightShift, leftShift;
  } cases[] = {
      {"xterm-256color", "\e[24~", "\e[24;2~", "\e[24;5~"},
      {"tmux-256color", "\e[24~", "\e[24;2~", "\e[24;5~"},
      {"rxvt-unicode", "\e[24$", "\e[23$", "\e[24^"},
      {"linux", "\e[G", "\e[23~", "\e[24~"},
  };
  for (const auto& c : cases) {
    TerminalKind kind = TerminalKindFor(c.term);
    StandInKeys si = StandInsFor(kind);
    auto key = [&](const std::string& bytes) {
      KeyDecoder d(kind);
      d.Feed(bytes);
      Keys k = d.Take();
      return k.size() == 1 ? k[0] : uint16_t(0);
    };
    EXPECT_EQ(key(c.scrollLock), si.scrollLock) << c.term;
    EXPECT_EQ(key(c.rightShift), si.rightShift) << c.term;
    EXPECT_EQ(key(c.leftShift), si.leftShift) << c.term;
  }
}

// A read from a terminal can end inside a sequence, so the decoder has to carry its state from one
// Feed to the next.
TEST(KeyDecoder, SplitAtEveryByteGivesTheSameKeys) {
  for (const Case& c : kCases) {
    KeyDecoder d;
    Keys got;
    for (char b : c.bytes) {
      // Built by count, so a NUL byte is still fed as one byte.
      d.Feed(std::string(1, b));
      // Take hands over the finished keys and removes them, so collecting after every byte repeats
      // none. For "\e\e[A" the second Esc releases 0x011B and the final A releases 0x4800.
      for (uint16_t k : d.Take()) got.push_back(k);
    }
    EXPECT_EQ(got, c.keys) << c.what;
  }
}

// Flush plays the part of the time-out, so the test needs no clock. Until then an Esc may still be
// the start of a sequence or an Alt prefix.
TEST(KeyDecoder, LoneEscWaitsForTheTimeOut) {
  KeyDecoder d;
  d.Feed("\e");
  EXPECT_TRUE(d.Take().empty());
  // An empty Take alone could also mean dropped input; Pending tells that a byte is being held.
  EXPECT_TRUE(d.Pending());
  d.Flush();
  EXPECT_EQ(d.Take(), Keys{0x011B});
  EXPECT_FALSE(d.Pending());
}

// The second Esc settles the first as a key of its own, but is itself held until Flush.
TEST(KeyDecoder, EscTwiceThenTimeOut) {
  KeyDecoder d;
  d.Feed("\e\e");
  EXPECT_EQ(d.Take(), Keys{0x011B});
  d.Flush();
  EXPECT_EQ(d.Take(), Keys{0x011B});
}

// A start cut short after one character becomes Alt with that character; a longer one is given
// back as Esc and its characters, so the four bytes of "\e[1;" make four keys.
TEST(KeyDecoder, TimedOutSequenceStarts) {
  const struct {
    std::string bytes;
    Keys keys;
  } cases[] = {
      {"\e[", {0x1A00}},                            // Alt-[
      {"\eO", {0x1800}},                            // Alt-O
      {"\e[1;", {0x011B, 0x1A5B, 0x0231, 0x273B}},  // Esc, then "[1;" as typed
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    d.Feed(c.bytes);
    // Nothing may come out before Flush, or keys already given would have to be taken back when
    // the rest arrived.
    EXPECT_TRUE(d.Take().empty()) << c.bytes.substr(1);
    d.Flush();
    EXPECT_EQ(d.Take(), c.keys) << c.bytes.substr(1);
    EXPECT_FALSE(d.Pending());
  }
}

TEST(KeyDecoder, CharacterWithoutCp437FormBeeps) {
  KeyDecoder d;
  // The literal is in two parts because "\xaca" would be read as a single hex escape.
  d.Feed(
      "\xe2\x82\xac"
      "a");  // euro sign
  EXPECT_EQ(d.Take(), Keys{0x1E61});
  // One beep for the character, not one for each of its three bytes, and the letter after it still
  // decodes.
  EXPECT_EQ(d.beeps, 1);
}

TEST(KeyDecoder, PartialUtf8WaitsForItsRest) {
  KeyDecoder d;
  d.Feed("\xe2\x94");
  EXPECT_TRUE(d.Take().empty());
  EXPECT_TRUE(d.Pending());
  // The last byte completes E2 94 90, which is 2000h + 500h + 10h = U+2510, with no Flush needed.
  d.Feed("\x90");
  EXPECT_EQ(d.Take(), Keys{0x00BF});  // U+2510 is BFh
}

}  // namespace
}  // namespace platform
