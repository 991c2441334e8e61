// The pseudo-terminal harness (see pty_harness.h).
#include "tests/pty/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

// The process environment, edited in place by the forked child in Launch; the parent's own copy is
// not touched.
extern char** environ;

namespace pty {

namespace {

// Deadlines use the steady clock, so a change of the system time cannot shorten or stretch a wait.
uint64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// How often the process has gone to sleep (its voluntary context switches),
// and whether it sleeps in a poll now; false when /proc cannot tell.
bool ProcessSleeps(pid_t pid, uint64_t* sleeps, bool* inPoll) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/";
  std::ifstream status(dir + "status");
  std::string line;
  bool found = false;
  // The match must be at the start of the line, which leaves out the "nonvoluntary_ctxt_switches:"
  // line. The name with its colon is 24 characters long, so the number is parsed from there.
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
      *sleeps = std::strtoull(line.c_str() + 24, nullptr, 10);
      found = true;
    }
  std::ifstream stat(dir + "stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The program name stands in parentheses and may itself hold spaces or a ')', so the last ')' is
  // the one to count from. In "42 (a b) S 1" the state letter is two characters after it.
  size_t close = text.rfind(')');
  std::ifstream wchanFile(dir + "wchan");
  std::string wchan;
  std::getline(wchanFile, wchan);
  // Where the kernel hides the wait channel ("0"), a sleep counts as one.
  const bool hidden = wchan.empty() || wchan == "0";
  *inPoll = close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S' &&
            (hidden || wchan.find("poll") != std::string::npos ||
             wchan.find("select") != std::string::npos);
  return found;
}

// Bytes sent to the program that it has not read yet.
int InputWaiting(int master) {
  // The slave side is opened because FIONREAD there counts input the program has yet to read. The
  // descriptor is closed again at once: while any slave descriptor is open, the master does not
  // report the hangup that ReadSome looks for. -1 means the count is unknown, which WaitKeysTaken
  // does not take for empty.
  const char* name = ptsname(master);
  if (!name) return -1;
  int fd = ::open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int n = -1;
  if (ioctl(fd, FIONREAD, &n) != 0) n = -1;
  ::close(fd);
  return n;
}

// Encodes one code point in one to four bytes. U+2554 takes the three-byte branch: 0xE0|2,
// 0x80|0x15, 0x80|0x14, which gives E2 95 94.
void AppendUtf8(std::string* out, uint32_t u) {
  if (u < 0x80) {
    *out += char(u);
  } else if (u < 0x800) {
    *out += char(0xC0 | (u >> 6));
    *out += char(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    *out += char(0xE0 | (u >> 12));
    *out += char(0x80 | ((u >> 6) & 0x3F));
    *out += char(0x80 | (u & 0x3F));
  } else {
    *out += char(0xF0 | (u >> 18));
    *out += char(0x80 | ((u >> 12) & 0x3F));
    *out += char(0x80 | ((u >> 6) & 0x3F));
    *out += char(0x80 | (u & 0x3F));
  }
}

int OnBellCb(void* user) {
  static_cast<Harness*>(user)->OnBell();
  return 1;
}

// The value is a union, so it is read only for the properties whose member is known here; others
// are passed on as 0 and OnProp ignores them.
int OnPropCb(VTermProp prop, VTermValue* val, void* user) {
  int v = 0;
  if (prop == VTERM_PROP_CURSORVISIBLE || prop == VTERM_PROP_CURSORBLINK) v = val->boolean;
  if (prop == VTERM_PROP_CURSORSHAPE) v = val->number;
  static_cast<Harness*>(user)->OnProp(int(prop), v);
  return 1;
}

// Replies of the emulated terminal (device attributes and the like) go back
// to the program as a real terminal's would.
void OnOutput(const char* s, size_t len, void* user) {
  // user points at master_ itself, not at a copy, because the callback is registered before
  // forkpty has filled it in.
  int fd = *static_cast<int*>(user);
  while (len > 0) {
    ssize_t w = ::write(fd, s, len);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    len -= size_t(w);
  }
}

// The entries are matched by position, so their order must stay that of libvterm's struct.
const VTermScreenCallbacks kCallbacks = {
    nullptr,   // damage
    nullptr,   // moverect
    nullptr,   // movecursor
    OnPropCb,  // settermprop
    OnBellCb,  // bell
    nullptr,   // resize
    nullptr,   // sb_pushline
    nullptr,   // sb_popline
};

// Turns UTF-8 into code points, so that WaitText can index by character and not by byte. C3 A9:
// the lead byte gives length 2 and, masked with 0x7F >> 2, the value 3; adding the low six bits of
// A9 makes 0xE9. A sequence cut off by the end of the string yields what bits it had.
std::vector<uint32_t> Decode(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = s[i];
    int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    uint32_t u = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len && i + k < s.size(); ++k) u = (u << 6) | (s[i + k] & 0x3F);
    out.push_back(u);
    i += size_t(len);
  }
  return out;
}

}  // namespace

Harness::Harness() {}

Harness::~Harness() {
  // Once exited_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled. SIGKILL cannot be caught, so the blocking waitpid ends and leaves no
  // zombie.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    int st;
    waitpid(pid_, &st, 0);
  }
  if (master_ >= 0) ::close(master_);
  // This frees the screen too, which belongs to the VTerm; screen_ needs no release of its own.
  if (vt_) vterm_free(vt_);
}

bool Harness::Start(const Options& o) { return Launch(o, nullptr); }

bool Harness::StartFunction(const Options& o, const std::function<int()>& body) {
  return Launch(o, &body);
}

// Sets up the emulator, forks, and in the child runs body, or the program at o.path when body is
// null. The child must never return from here, or a second copy of the test process would go on
// running. Call it once per Harness, since it overwrites vt_, master_ and pid_.
bool Harness::Launch(const Options& o, const std::function<int()>* body) {
  rows_ = o.rows;
  cols_ = o.cols;
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);
  vterm_output_set_callback(vt_, OnOutput, &master_);

  // A cooked terminal as a shell leaves it.
  termios t{};
  t.c_iflag = ICRNL | IXON | IUTF8;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD | CLOCAL;
  t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
  // Placed by index, so the order must match the platform's c_cc constants (VINTR, VQUIT, VERASE
  // and on). Slots past the end of the list stay zero.
  const cc_t cc[] = {3, 28, 127, 21, 4, 0, 1, 0, 17, 19, 26, 0, 18, 15, 23, 22};
  for (size_t i = 0; i < sizeof cc && i < NCCS; ++i) t.c_cc[i] = cc[i];
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  winsize ws{};
  ws.ws_row = uint16_t(rows_);
  ws.ws_col = uint16_t(cols_);

  std::vector<std::string> args = {o.path};
  for (const auto& a : o.args) args.push_back(a);
  // argv borrows pointers into args, so args must be complete first: adding to it later could move
  // the strings.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  startModes_ = t;
  // The child continues with the slave as its controlling terminal and standard streams, and with
  // copies of o and body; the parent gets the master.
  pid_ = forkpty(&master_, nullptr, &t, &ws);
  if (pid_ < 0) {
    error_ = std::string("forkpty: ") + strerror(errno);
    return false;
  }
  if (pid_ == 0) {
    // Start has already returned true in the parent by now, so a failure in the child shows only
    // as an exit status from WaitExit: 126 for the folder, 127 when the program cannot be
    // executed.
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    // unsetenv moves the later entries down, so e advances only past an entry that is kept;
    // stepping on after a removal would skip one.
    for (char** e = environ; *e;) {  // drop the locale and test settings
      if (strncmp(*e, "LC_", 3) == 0 || strncmp(*e, "FA_HEADLESS=", 12) == 0) {
        std::string name(*e, strchr(*e, '=') - *e);
        unsetenv(name.c_str());
      } else {
        ++e;
      }
    }
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    // Applied last, so that a caller can override the defaults above, as with "TERM=linux". The
    // split is at the first '=': "A=b=c" sets A to "b=c".
    for (const auto& kv : o.env) {
      size_t eq = kv.find('=');
      if (eq == std::string::npos) {
        unsetenv(kv.c_str());
      } else {
        setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
      }
    }
    if (body) {
      int rc = (*body)();
      // _exit does not flush stdio, so it is done by hand. _exit is used because exit would run
      // the handlers and static destructors inherited from the test process.
      fflush(nullptr);
      _exit(rc);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Non-blocking, so that a full pty gives Send an EAGAIN. Close-on-exec keeps programs started
  // later from holding this master open.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  return true;
}

void Harness::Send(const std::string& bytes) {
  bool inPoll = false;
  // The count must be taken before the write. Taken afterwards, it could include the very sleep
  // that follows the keys, and WaitKeysTaken would wait for one more.
  if (pid_ > 0) ProcessSleeps(pid_, &waitsAtSend_, &inPoll);
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0 && master_ >= 0) {
    ssize_t w = ::write(master_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pf{master_, POLLOUT, 0};
        ::poll(&pf, 1, 100);
        continue;
      }
      return;
    }
    p += w;
    n -= size_t(w);
  }
}

// Reads once, waiting up to ms; true when anything was read.
bool Harness::ReadSome(int ms) {
  if (master_ < 0) return false;
  pollfd pf{master_, POLLIN, 0};
  int n = ::poll(&pf, 1, ms);
  // A time-out and an interrupted poll both count as nothing read; callers loop on their own
  // deadlines.
  if (n <= 0) return false;
  char buf[8192];
  ssize_t r = ::read(master_, buf, sizeof buf);
  if (r > 0) {
    bytesRead_ += uint64_t(r);
    output_.append(buf, size_t(r));
    // Feeding the emulator can call OnOutput, which writes a reply to the master from inside this
    // read.
    vterm_input_write(vt_, buf, size_t(r));
    return true;
  }
  if (r < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  // EIO: every slave descriptor is closed (the program has ended)
  if (pf.revents & POLLHUP) {
    int st;
    // The child can be reaped only once, so whoever does it records both exited_ and status_.
    // Death by SIGABRT (6) becomes 134.
    if (!exited_ && waitpid(pid_, &st, WNOHANG) == pid_) {
      exited_ = true;
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    // After a hangup poll returns at once; without this pause the callers' loops would spin until
    // the child can be reaped.
    if (!exited_) ::poll(nullptr, 0, 5);
  }
  return false;
}

bool Harness::WaitKeysTaken(int ms) {
  uint64_t end = NowMs() + uint64_t(ms);
  for (;;) {
    if (!Running()) return false;
    uint64_t sleeps = 0;
    bool inPoll = false;
    // All the conditions are needed. A higher sleep count rules out the sleep the program was in
    // when the keys were sent, and an empty input queue rules out a wake-up for something else
    // with keys still unread. Before any Send the stored count is 0, so the first sleep in a poll
    // is enough.
    if (ProcessSleeps(pid_, &sleeps, &inPoll) && inPoll && sleeps > waitsAtSend_ &&
        InputWaiting(master_) == 0) {
      // what it drew before its wait may still be on its way through the
      // terminal: read until the terminal has been quiet for a moment
      while (NowMs() < end && ReadSome(20)) {
      }
      return true;
    }
    uint64_t now = NowMs();
    if (now >= end) return false;
    // Going to sleep raises no event on the master, so the state is looked at again at least every
    // 10 ms or so. Reading meanwhile keeps the program from blocking on a full pty.
    ReadSome(int(std::min<uint64_t>(end - now, 10)));
  }
}

void Harness::Pump(int ms, int quiet_ms) {
  uint64_t end = NowMs() + uint64_t(ms);
  // The quiet time counts from the call, so with Pump(300, 50) a silent program costs about 50 ms,
  // and one that keeps writing about 300.
  uint64_t lastData = NowMs();
  for (;;) {
    uint64_t now = NowMs();
    if (now >= end) break;
    if (quiet_ms > 0 && now - lastData >= uint64_t(quiet_ms)) break;
    int wait = int(end - now);
    if (quiet_ms > 0) wait = std::min<int>(wait, quiet_ms);
    if (ReadSome(wait)) lastData = NowMs();
  }
}

bool Harness::WaitText(int row, int col, const std::string& text, int ms) {
  uint64_t end = NowMs() + uint64_t(ms);
  std::vector<uint32_t> want = Decode(text);
  for (;;) {
    std::vector<uint32_t> have = Decode(Row(row));
    // The index counts code points, which matches the screen column as long as each cell before it
    // holds one single-width character. The col >= 1 test comes first in the condition, so a
    // wrapped index from col 0 is never used.
    size_t at = size_t(col - 1);
    if (col >= 1 && at + want.size() <= have.size() &&
        std::equal(want.begin(), want.end(), have.begin() + long(at)))
      return true;
    // The deadline is tested after the screen, so even ms = 0 checks what is already shown once.
    uint64_t now = NowMs();
    if (now >= end) return false;
    ReadSome(int(std::min<uint64_t>(end - now, 50)));
  }
}

bool Harness::WaitFor(const std::function<bool()>& done, int ms) {
  uint64_t end = NowMs() + uint64_t(ms);
  for (;;) {
    if (done()) return true;
    uint64_t now = NowMs();
    if (now >= end) return false;
    ReadSome(int(std::min<uint64_t>(end - now, 50)));
  }
}

// Each row is searched by itself as bytes, so text that wraps onto the next row is not found.
bool Harness::WaitAnyRow(const std::string& text, int ms) {
  uint64_t end = NowMs() + uint64_t(ms);
  for (;;) {
    for (int r = 1; r <= rows_; ++r)
      if (Row(r).find(text) != std::string::npos) return true;
    uint64_t now = NowMs();
    if (now >= end) return false;
    ReadSome(int(std::min<uint64_t>(end - now, 50)));
  }
}

int Harness::WaitExit(int ms) {
  uint64_t end = NowMs() + uint64_t(ms);
  // ReadSome may reap the child first; the loop then ends through exited_, and later calls return
  // the stored status at once.
  while (!exited_) {
    // Drain the output first, so that the last screen is read whole.
    while (ReadSome(0)) {
    }
    int st;
    pid_t w = waitpid(pid_, &st, WNOHANG);
    if (w == pid_) {
      exited_ = true;
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      // Output written just before the end can still be in the pty, so it is read until 20 ms pass
      // without any.
      while (ReadSome(20)) {
      }
      break;
    }
    uint64_t now = NowMs();
    if (now >= end) return -1;
    ReadSome(int(std::min<uint64_t>(end - now, 20)));
  }
  return status_;
}

// Cells without a character become spaces, so that positions are kept; a row outside the screen
// gives an empty string.
std::string Harness::Row(int row) const {
  std::string s;
  if (row < 1 || row > rows_) return s;
  for (int c = 0; c < cols_; ++c) {
    VTermScreenCell cell;
    VTermPos pos{row - 1, c};
    if (!vterm_screen_get_cell(screen_, pos, &cell) || cell.chars[0] == 0) {
      s += ' ';
      continue;
    }
    for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k]; ++k)
      AppendUtf8(&s, cell.chars[k]);
    // A wide glyph covers further cells that hold no text of their own; skipping them avoids a
    // false blank after it.
    if (cell.width > 1) c += cell.width - 1;
  }
  return s;
}

std::string Harness::ScreenDump() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) {
    std::string line = Row(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    char num[16];
    snprintf(num, sizeof num, "%2d|", r);
    out += num + line + "\n";
  }
  // The column is printed before the row: "cursor 25,10 visible" is row 10, column 25.
  out += "cursor " + std::to_string(CursorCol()) + "," + std::to_string(CursorRow()) +
         (cursorVisible_ ? " visible" : " hidden") + "\n";
  return out;
}

Cell Harness::CellAt(int row, int col) const {
  Cell out;
  VTermScreenCell cell;
  VTermPos pos{row - 1, col - 1};
  if (row < 1 || row > rows_ || col < 1 || col > cols_ ||
      !vterm_screen_get_cell(screen_, pos, &cell)) {
    // A position outside the screen looks like a blank cell in the default colours.
    out.text = " ";
    return out;
  }
  if (cell.chars[0] == 0) out.text = " ";
  for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k]; ++k)
    AppendUtf8(&out.text, cell.chars[k]);
  auto colour = [](const VTermColor& c, bool fg) {
    // The default mark is tested first, since a default colour also carries an indexed or RGB type
    // underneath.
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return int(c.indexed.idx);
    return -2;
  };
  out.fg = colour(cell.fg, true);
  out.bg = colour(cell.bg, false);
  out.bold = cell.attrs.bold;
  out.underline = cell.attrs.underline != 0;
  out.blink = cell.attrs.blink;
  out.reverse = cell.attrs.reverse;
  return out;
}

int Harness::CursorRow() const {
  VTermPos pos;
  // The position is asked of the emulator's state when needed, as no movecursor callback keeps it.
  // libvterm counts from 0, the harness from 1.
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int Harness::CursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

void Harness::OnProp(int prop, int value) {
  if (prop == VTERM_PROP_CURSORVISIBLE) cursorVisible_ = value != 0;
  if (prop == VTERM_PROP_CURSORSHAPE) cursorShape_ = value;
}

// The emulator is resized before the pty: the ioctl makes the program redraw, and that output must
// meet a screen of the new size. rows_ and cols_ also bound Row and CellAt.
void Harness::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = uint16_t(rows);
  ws.ws_col = uint16_t(cols);
  ioctl(master_, TIOCSWINSZ, &ws);
}

bool Harness::Modes(termios* t) const { return master_ >= 0 && tcgetattr(master_, t) == 0; }

// ---- keys ------------------------------------------------------------------------
namespace keys {

namespace {
std::string Csi(const std::string& body) { return "\x1b[" + body; }
// "ESC [ letter" or, modified, "ESC [ 1 ; m letter"
std::string Letter(char c, int mods) {
  return mods ? Csi("1;" + std::to_string(mods) + c) : Csi(std::string(1, c));
}
// Tilde(5, 0) gives "ESC [ 5 ~", and Tilde(5, 5) gives "ESC [ 5 ; 5 ~".
std::string Tilde(int n, int mods) {
  return Csi(std::to_string(n) + (mods ? ";" + std::to_string(mods) : "") + "~");
}
}  // namespace

// F1 to F4 use letters P to S: F(1) is "ESC O P", F(2, 2) is "ESC [ 1 ; 2 Q". A number outside 1
// to 12 gives an empty string, for which Send writes nothing.
std::string F(int n, int mods) {
  if (n >= 1 && n <= 4) {
    char c = char('P' + n - 1);
    return mods ? Letter(c, mods) : std::string("\x1bO") + c;
  }
  // The codes are not consecutive (16 and 22 are left out), hence a table and not a sum.
  static const int codes[] = {15, 17, 18, 19, 20, 21, 23, 24};  // F5..F12
  if (n >= 5 && n <= 12) return Tilde(codes[n - 5], mods);
  return {};
}
std::string Up(int mods) { return Letter('A', mods); }
std::string Down(int mods) { return Letter('B', mods); }
std::string Right(int mods) { return Letter('C', mods); }
std::string Left(int mods) { return Letter('D', mods); }
std::string Home(int mods) { return Letter('H', mods); }
std::string End(int mods) { return Letter('F', mods); }
std::string PgUp(int mods) { return Tilde(5, mods); }
std::string PgDn(int mods) { return Tilde(6, mods); }
std::string Ins(int mods) { return Tilde(2, mods); }
std::string Del(int mods) { return Tilde(3, mods); }
std::string Alt(char c) { return std::string("\x1b") + c; }

namespace tmux {
// The qualifier is needed: inside this namespace a plain F would find only this one-argument
// function.
std::string F(int n) { return keys::F(n, 0); }
}  // namespace tmux

}  // namespace keys

}  // namespace pty
