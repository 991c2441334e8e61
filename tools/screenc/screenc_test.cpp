/*
 * Exercises the screen compiler from source text to finished library. Small sources built in
 * memory go through ParseScreen into a SourceScreen, which is then checked directly, encoded with
 * EncodeSqz or packed with others by BuildLibrary. The encoding is checked by decoding it again
 * and comparing every cell with the parsed screen, so the tests fix the format's rules and not one
 * exact byte sequence. Library offsets and upper-casing are compared through the screen code's own
 * functions, which keeps the compiler and that code in agreement.
 */
#include "tools/screenc/screenc.h"

#include <gtest/gtest.h>

#include "screen/sqz.h"
#include "screen/video.h"

namespace screenc {
namespace {

// A small valid source; tests replace one line of it.
std::string Source(const std::string& name = "ONE", const std::string& extra = "",
                   const std::string& rows = "|ab c|\n|{00}{FF}xy|\n") {
  // The rectangle spans rows 3 to 4 and columns 5 to 8, so replacement rows must give two lines of
  // four cells to stay valid. The extra lines land before "text", among the header keywords.
  return "# test\nscreen " + name + "\nrect 3 5 4 8\npalette a=1E b=00\n" + extra + "text\n" +
         rows + "attr\n|aaaa|\n|bbaa|\nend\n";
}

TEST(ScreencTest, ParsesTheSource) {
  SourceScreen s;
  std::string error;
  ASSERT_TRUE(
      ParseScreen(Source("one", "border 4\nblink 09\nmenubar 4E\nmenu 3 5 4 8\n"), "t", &s, &error))
      << error;
  // The source says "one"; names are stored in upper case.
  EXPECT_EQ(s.name, "ONE");
  EXPECT_EQ(s.Cells(), 8);
  EXPECT_EQ(s.chars, (std::vector<uint8_t>{'a', 'b', ' ', 'c', 0x00, 0xFF, 'x', 'y'}));
  // The second attr row is "bbaa", so cells 4 and 5 take b=00 and the rest a=1E.
  EXPECT_EQ(s.attrs, (std::vector<uint8_t>{0x1E, 0x1E, 0x1E, 0x1E, 0, 0, 0x1E, 0x1E}));
  EXPECT_EQ(s.border, 4);
  EXPECT_EQ(s.blink, 0x09);
  EXPECT_EQ(s.menuBar, 0x4E);
  EXPECT_TRUE(s.hasMenu);
  // Unicode through the code page 437 table.
  ASSERT_TRUE(ParseScreen(Source("U", "", "|╔═üa|\n|ß{7B}{20}░|\n"), "t", &s, &error)) << error;
  // A multi-byte UTF-8 character fills one cell, and {7B} is how a literal brace is written, since
  // a bare one opens a hex escape.
  EXPECT_EQ(s.chars, (std::vector<uint8_t>{0xC9, 0xCD, 0x81, 'a', 0xE1, '{', ' ', 0xB0}));
}

TEST(ScreencTest, MalformedSourcesFail) {
  struct {
    std::string text;
    // A fragment of the expected error, enough to prove that the intended rule refused the source
    // and not some earlier one.
    const char* message;
  } cases[] = {
      {Source("NINECHARS"), "longer than 8"},
      {Source("A", "frame 1\n"), "unknown keyword"},
      {Source("A", "border 16\n"), "border"},
      {Source("A", "blink 19\n"), "blink"},
      {Source("A", "rect 1 1 1 1\n"), "given twice"},
      {Source("A", "", "|ab c|\n|{00}{FF}x|\n"), "row of 3 cells"},
      {Source("A", "", "|ab c|\n"), "a row must be written"},
      {Source("A", "", "|ab c|\n|\xC2\xA0{FF}xy|\n"), "{00} and {FF}"},  // NBSP is FFh
      {Source("A", "", "|ab c|\n|\t{FF}xy|\n"), "control character"},
      {Source("A", "", "|ab c|\n|{0}{FF}xy|\n"), "hex byte"},
      {Source("A", "", "|ab c|\n|€{FF}xy|\n"), "code page 437"},
      {Source("A", "menu 3 5 3 8\n", "|    |\n|{00}{FF}xy|\n"), "no choice"},
      {Source("A", "menu 3 5 4 8\n", "|    |\n|    |\n"), "no choice"},
      {"screen A\nrect 3 5 3 6\ntext\n|ab|\nend\n", "no \"default\""},
      {"screen A\nrect 3 5 3 6\npalette a=07\ndefault a\ntext\n|ab|\n", "no \"end\""},
      {"screen A\nrect 3 5 3 6\npalette a=07\ndefault b\ntext\n|ab|\nend\n", "not in the palette"},
      {"screen A\nrect 3 5 3 6\npalette a=07\ndefault a\ntext\n|ab|\nend\nx\n", "after \"end\""},
      {"screen A\nrect 3 6 3 5\n", "swapped"},
      {"screen A\nrect 1 1 24 80\n", "rect 2 1 25 80"},
      {"rect 3 5 3 6\npalette a=07\ndefault a\ntext\n|ab|\nend\n", "no \"screen\""},
      {"screen A\npalette a=07\ndefault a\ntext\n|ab|\nend\n", "\"rect\" must come"},
  };
  for (const auto& c : cases) {
    SourceScreen s;
    std::string error;
    EXPECT_FALSE(ParseScreen(c.text, "bad.scr", &s, &error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Searching backwards from position 0 can match only at the very start, so this demands the
    // file name as prefix.
    EXPECT_EQ(error.rfind("bad.scr:", 0), 0u) << error;
  }
}

// Walks an image's items row by row, as the reader does, checking the rules.
void CheckEncoding(const SourceScreen& s, const std::vector<uint8_t>& img) {
  // ASSERT failures return from this helper only; the calling test carries on.
  ASSERT_EQ(img[0], 'S');
  ASSERT_EQ(img[1], 3);
  size_t pos = 12;
  // Items are little-endian words with the character low and the attribute high: bytes 61 1E are
  // an 'a' in 1E.
  auto item = [&] {
    uint16_t v = uint16_t(img[pos] | (img[pos + 1] << 8));
    pos += 2;
    return v;
  };
  for (int r = 0; r < s.Height(); ++r) {
    int done = 0;
    while (done < s.Width()) {
      ASSERT_LT(pos + 1, img.size());
      uint16_t it = item();
      std::vector<uint16_t> cells;
      // The high byte selects the form: FF06 1E2D repeats '-' in 1E six times, 0003 announces
      // three literal cells, and other words are one cell themselves. A lone cell with attribute
      // 00 or FF would therefore read as a count, so such cells must travel in literal runs.
      if (it >> 8 == 0xFF) {
        uint16_t c = item();
        EXPECT_NE(c >> 8, 0x00);  // 00h / FFh attributes never in repeats
        EXPECT_NE(c >> 8, 0xFF);
        cells.assign(it & 0xFF, c);
      } else if (it >> 8 == 0x00) {
        for (int k = 0; k < (it & 0xFF); ++k) cells.push_back(item());
      } else {
        cells.push_back(it);
      }
      // Checked before the cells are compared, because an overlong run would spill into the next
      // row's cells.
      ASSERT_LE(done + int(cells.size()), s.Width()) << "a run crosses the row end";
      for (uint16_t c : cells) {
        size_t i = size_t(r * s.Width() + done++);
        EXPECT_EQ(c & 0xFF, s.chars[i]);
        EXPECT_EQ(c >> 8, s.attrs[i]);
      }
    }
  }
  // Nothing may follow the last row except the four menu bytes.
  EXPECT_EQ(pos + (s.hasMenu ? 4 : 0), img.size());
}

TEST(ScreencTest, EncodingKeepsTheRules) {
  std::string rows;
  for (int r = 0; r < 24; ++r) rows += "|" + std::string(80, r % 3 ? '-' : 'x') + "|\n";
  std::string attrs;
  for (int r = 0; r < 24; ++r) {
    std::string a(80, 'a');
    // Every seventh cell, shifted by one each row, gets FF or 00 to break up the repeats. Row 1
    // ends and row 2 begins with the same '-' in 1E, which tempts an encoder to run across the row
    // end.
    for (int c = r; c < 80; c += 7) a[size_t(c)] = r % 2 ? 'z' : 'y';
    attrs += "|" + a + "|\n";
  }
  SourceScreen s;
  std::string error;
  ASSERT_TRUE(ParseScreen("screen FULL\nrect 2 1 25 80\npalette a=1E y=FF z=00\ntext\n" + rows +
                              "attr\n" + attrs + "end\n",
                          "t", &s, &error))
      << error;
  EXPECT_TRUE(s.FullScreen());
  CheckEncoding(s, EncodeSqz(s));
  ASSERT_TRUE(ParseScreen(Source("M", "menu 3 5 4 8\n"), "t", &s, &error)) << error;
  std::vector<uint8_t> img = EncodeSqz(s);
  CheckEncoding(s, img);
  // The menu rectangle closes the image in source order: top, left, bottom, right.
  EXPECT_EQ(std::vector<uint8_t>(img.end() - 4, img.end()), (std::vector<uint8_t>{3, 5, 4, 8}));
  EXPECT_EQ(img[11], 1);
}

TEST(ScreencTest, LibraryLayout) {
  std::vector<SourceScreen> screens;
  // Unsorted and in mixed case, so the directory order below shows both sorting and upper-casing.
  for (const char* name : {"zeta", "ALPHA", "mid", "A"}) {
    SourceScreen s;
    std::string error;
    ASSERT_TRUE(ParseScreen(Source(name), "t", &s, &error)) << error;
    screens.push_back(s);
  }
  std::vector<uint8_t> lib;
  std::string error;
  ASSERT_TRUE(BuildLibrary(screens, "12/21/26 07:51 pm", &lib, &error)) << error;
  EXPECT_EQ(std::vector<uint8_t>(lib.begin(), lib.begin() + 4),
            (std::vector<uint8_t>{0x02, 'S', 'L', 0x02}));
  EXPECT_EQ(lib[4], 17);
  EXPECT_EQ(std::string(lib.begin() + 5, lib.begin() + 22), "12/21/26 07:51 pm");
  EXPECT_EQ(lib[22] | lib[23] << 8, 4);
  EXPECT_EQ(screen::Bcd3ToLong(&lib[24]), lib.size());
  EXPECT_EQ(lib[27], 46);
  // The directory has a fixed size of 100 entries of 15 bytes, however few are used; starting at
  // 46, it puts the first image at 1546.
  EXPECT_EQ(lib[28] | lib[29] << 8, 1500);
  const char* order[] = {"A       ", "ALPHA   ", "MID     ", "ZETA    "};
  uint32_t next = 1546;
  for (int k = 0; k < 4; ++k) {
    // An entry is 8 name bytes padded with spaces, a 3-byte BCD offset and a 4-byte little-endian
    // length.
    const uint8_t* e = &lib[size_t(46 + 15 * k)];
    EXPECT_EQ(std::string(e, e + 8), order[k]);
    EXPECT_EQ(screen::Bcd3ToLong(e + 8), next);
    EXPECT_EQ(lib[next], 'S');
    // Adding each length gives the next expected offset, so images must lie in directory order
    // without gaps, and the last must end at the library's end.
    next += uint32_t(e[11] | e[12] << 8 | e[13] << 16 | e[14] << 24);
  }
  EXPECT_EQ(next, lib.size());
  // The 96 unused entries stay zero.
  for (size_t b = 46 + 15 * 4; b < 1546; ++b) ASSERT_EQ(lib[b], 0) << b;
}

TEST(ScreencTest, LibraryRefusesDuplicatesAndTooMany) {
  SourceScreen a, b;
  std::string error;
  ASSERT_TRUE(ParseScreen(Source("main"), "a.scr", &a, &error));
  ASSERT_TRUE(ParseScreen(Source("MAIN"), "b.scr", &b, &error));
  std::vector<uint8_t> lib;
  // The names differ only in case, so they collide once upper-cased.
  EXPECT_FALSE(BuildLibrary({a, b}, "", &lib, &error));
  EXPECT_NE(error.find("MAIN"), std::string::npos) << error;
  std::vector<SourceScreen> many;
  for (int k = 0; k < 101; ++k) {
    SourceScreen s;
    ASSERT_TRUE(ParseScreen(Source("S" + std::to_string(k)), "t", &s, &error));
    many.push_back(s);
  }
  EXPECT_FALSE(BuildLibrary(many, "", &lib, &error));
  EXPECT_NE(error.find("more than 100"), std::string::npos);
  // Dropping one leaves exactly 100, the largest count accepted.
  many.pop_back();
  EXPECT_TRUE(BuildLibrary(many, "", &lib, &error)) << error;
}

TEST(ScreencTest, EmitsAQualifiedSymbol) {
  // The qualifier becomes an enclosing namespace and only the last part names the object.
  std::string cpp = EmitCpp({1, 2, 255}, "zebur::Screens", {"a.scr"});
  EXPECT_NE(cpp.find("namespace zebur {"), std::string::npos);
  EXPECT_NE(cpp.find("kScreenLibraryBytes[3]"), std::string::npos);
  EXPECT_NE(cpp.find("0x01, 0x02, 0xFF,"), std::string::npos);
  EXPECT_NE(cpp.find("const screen::LinkedLibrary Screens ="), std::string::npos);
}

TEST(ScreencTest, UpperCaseAsTheScreens) {
  // An int counter can reach 256 and end the loop, which a uint8_t could not. Both results are
  // compared as uint8_t because plain char may be signed.
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(UpCaseIntl(uint8_t(c)), uint8_t(screen::UpCaseIntl(char(c)))) << c;
}

}  // namespace
}  // namespace screenc
