// screenc: compiles screen sources into a linked screen library.
//
//   screenc -o OUT.CPP -n SYMBOL [-s "MM/DD/YY hh:mm am"] a.scr b.scr ...
//
// The source format is described at the top of screenc.cpp and in README.md.
// Exit status 0 when OUT was written, 1 with "file:line: message" on stderr
// when a source is malformed or the library cannot be built.
#include <iostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tools/screenc/screenc.h"

namespace {

bool ReadWhole(const std::string& name, std::string* text) {
  platform::FileHandle h;
  if (platform::FileOpen(name, platform::OpenMode::Read, &h) != 0) return false;
  text->clear();
  char buf[4096];
  size_t got = 0;
  int rc;
  while ((rc = platform::FileRead(h, buf, sizeof buf, &got)) == 0 && got > 0)
    text->append(buf, got);
  platform::FileClose(h);
  return rc == 0;
}

bool WriteWhole(const std::string& name, const std::string& text) {
  platform::FileHandle h;
  if (platform::FileCreate(name, &h) != 0) return false;
  int rc = platform::FileWrite(h, text.data(), text.size());
  int rc2 = platform::FileClose(h);
  return rc == 0 && rc2 == 0;
}

std::string Stamp() {
  platform::DosDate d = platform::GetDosDate();
  platform::DosTime t = platform::GetDosTime();
  int hour = t.hour % 12 == 0 ? 12 : t.hour % 12;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d %s", d.month, d.day, d.year % 100, hour,
                t.minute, t.hour < 12 ? "am" : "pm");
  return buf;
}

int Usage() {
  std::cerr << "usage: screenc -o OUT.CPP -n SYMBOL [-s STAMP] SOURCE.scr...\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, symbol, stamp;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "-o" || a == "-n" || a == "-s") && i + 1 < argc) {
      (a == "-o" ? out : a == "-n" ? symbol : stamp) = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      sources.push_back(a);
    }
  }
  if (out.empty() || symbol.empty()) return Usage();
  if (stamp.empty()) stamp = Stamp();

  std::vector<screenc::SourceScreen> screens;
  for (const auto& src : sources) {
    std::string text, error;
    if (!ReadWhole(src, &text)) {
      std::cerr << src << ": cannot read\n";
      return 1;
    }
    screenc::SourceScreen s;
    if (!screenc::ParseScreen(text, src, &s, &error)) {
      std::cerr << error << "\n";
      return 1;
    }
    screens.push_back(std::move(s));
  }
  std::vector<uint8_t> library;
  std::string error;
  if (!screenc::BuildLibrary(screens, stamp, &library, &error)) {
    std::cerr << "screenc: " << error << "\n";
    return 1;
  }
  if (!WriteWhole(out, screenc::EmitCpp(library, symbol, sources))) {
    std::cerr << out << ": cannot write\n";
    return 1;
  }
  return 0;
}
