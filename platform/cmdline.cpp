#include "platform/cmdline.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool ReadStdinLine(std::string* line, bool echo) {
  line->clear();
  line->reserve(1024);  // one buffer: no stray copies of a password on the heap
  termios saved{};
  bool quiet = !echo && StdinIsTerminal() && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (quiet) {
    termios t = saved;
    t.c_lflag &= ~tcflag_t(ECHO);
    t.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &t);
  }
  bool any = false;
  int c;
  while ((c = std::getchar()) != EOF) {
    any = true;
    if (c == '\n') break;
    line->push_back(char(c));
  }
  if (quiet) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return any;
}

void WriteStdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void WriteStderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
