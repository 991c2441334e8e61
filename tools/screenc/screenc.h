// The screen compiler: readable screen sources (one screen a file, format in
// screenc.cpp and README.md) compiled into one SlLibrary of SQZ format-3
// screens, emitted as a C++ source holding the bytes as a
// screen::LinkedLibrary (screen/sqz.h).
//
// Callers may rely on:
//  - Every failure comes back as false with a message "file:line: text";
//    nothing is half-written.
//  - Attributes are kept exactly; runs never cross a row end; cells with
//    attribute 00h or FFh travel only inside literal runs; the directory is
//    sorted by name in ascending byte order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace screenc {

struct SourceScreen {
  std::string file;  // for messages
  std::string name;  // upper case, 1-8 characters
  int top = 0, left = 0, bottom = 0, right = 0;
  uint8_t border = 0;
  uint8_t blink = 0x29;
  uint8_t menuBar = 0;
  bool hasMenu = false;
  int menuTop = 0, menuLeft = 0, menuBottom = 0, menuRight = 0;
  // (bottom - top + 1) * (right - left + 1) cells, rows top to bottom.
  std::vector<uint8_t> chars, attrs;

  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  int Cells() const { return Width() * Height(); }
  bool FullScreen() const { return Cells() == 1920; }
};

// The screens' national upper case of code page 437: the same table as
// screen::UpCaseIntl (a test holds the two together); kept here so that the
// compiler stands on the platform layer alone and builds before the screens.
uint8_t UpCaseIntl(uint8_t c);

// Parses one screen source.
bool ParseScreen(const std::string& text, const std::string& file, SourceScreen* out,
                 std::string* error);
// The menu scan of the screen menus finds at least one choice.
bool MenuHasChoices(const SourceScreen& s);
// The SQZ format-3 image of one screen.
std::vector<uint8_t> EncodeSqz(const SourceScreen& s);
// The SlLibrary of the screens (at most 100, names unique). stamp: 17
// characters "MM/DD/YY hh:mm am".
bool BuildLibrary(const std::vector<SourceScreen>& screens, const std::string& stamp,
                  std::vector<uint8_t>* library, std::string* error);
// C++ source defining `symbol` (may be qualified, a::b::Name) as a
// screen::LinkedLibrary over the bytes.
std::string EmitCpp(const std::vector<uint8_t>& library, const std::string& symbol,
                    const std::vector<std::string>& sources);

}  // namespace screenc
