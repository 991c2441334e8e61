// Screen menus read off the cells and attributes of the screen just shown.
//
// Vertical menu (rectangle more than one row high): each rectangle row with a
// qualifying character is a choice; its hot key is its first such character,
// or the one later character drawn in another attribute when there is exactly
// one. Bar menu (one row): each word is a choice, its hot key found the same
// way against the attribute of the cell left of the word.
//
// A character qualifies as the start of a choice when, upper-cased, it lies in
// 21h-A8h or E0h-F0h (a vertical row may also start with 10h). Row 25 of the
// screen is never the first or last choice of a vertical menu.
#include "screen/menu.h"

#include <vector>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "screen/sqz.h"
#include "screen/video.h"
#include "screen/window.h"

namespace screen {

// Runs a modal keyboard menu over text already in video memory. RunScreenMenu picks the bar or the
// vertical form by the height of the rectangle; that runner scans the cells into choices, lights
// one with Highlight and loops on MenuGetKey. Each key may move the highlight, then the results
// are written to these globals before a hook is called, so hooks can read them. MenuStart and the
// hooks outlive a menu and shape the next one. The cursor stays hidden while the loop runs and is
// restored at the end.
uint16_t MenuChoice = 0;
char MenuHotKey = ' ';
std::string MenuChoiceText;
uint16_t MenuStart = 1;
uint8_t MenuExitKey = 0;
uint8_t MenuBarColor = 0;
MenuProc MenuMoveHook;
MenuProc MenuIdleHook;
MenuProc MenuKeyHook;
std::string MenuExtraKeys;
bool MenuEndRequest = false;
unsigned MenuTimeout = 0;

void SetMenuMoveHook(MenuProc proc) { MenuMoveHook = std::move(proc); }

namespace {

// Marks a row without a choice. It cannot clash with a real hot key, because Scan stores only 10h
// or characters from 21h up.
constexpr char kNoChoice = 0x01;
constexpr uint16_t kHiddenCursor = 0x2020;
const char kNoChoices[] = "ERROR: No menu choices found.";

enum class Move { Nothing, Next, Prev, Enter, Esc, Code };
struct MenuKey {
  Move move = Move::Nothing;
  uint8_t code = 0;  // the menu code (Code, Enter's hot key, Esc 27)
  // Set for a scan code listed in MenuExtraKeys. It keeps the code from being taken for a hot key
  // or an end code: F1 has scan code 3Bh, which is also the character ';'.
  bool extra = false;
};

// Rows and columns count from 1, with two bytes a cell and 80 cells a row. Row 2, column 3 gives
// 160 + 4 = 164 for the character and 165 for its attribute.
uint8_t CharAt(int row, int col) { return platform::VideoPeek((row - 1) * 160 + (col - 1) * 2); }
uint8_t AttrAt(int row, int col) {
  return platform::VideoPeek((row - 1) * 160 + (col - 1) * 2 + 1);
}

bool StartsItem(uint8_t c) {
  uint8_t u = uint8_t(UpCaseIntl(char(c)));
  return (u >= 0x21 && u <= 0xA8) || (u >= 0xE0 && u <= 0xF0);
}
// Wider than StartsItem: A9h-AFh and F1h-FFh may stand inside a word but not begin one. A blank or
// a byte in B0h-DFh, where the line-drawing characters lie, ends the word.
bool ContinuesItem(uint8_t c) { return (c >= 0x21 && c <= 0xAF) || c >= 0xE0; }
char Up(uint8_t c) { return UpCaseIntl(char(c)); }

// ---- cursor ----------------------------------------------------------------

void SetShape(uint16_t shape) {
  platform::Regs r;
  r.ax = 0x0100;
  r.cx = shape;
  platform::VideoBios(r);
}

void HideMenuCursor() {
  uint16_t shape = platform::BiosWord(0x60);
  // This also runs in mid-menu, when the cursor is usually hidden already. Saving the hidden shape
  // then would make RestoreMenuCursor leave the cursor invisible.
  if (shape != kHiddenCursor) SavedCursorShape = shape;
  SetShape(kHiddenCursor);
}

void RestoreMenuCursor() {
  uint16_t shape = SavedCursorShape;
  if (GetVideoMode() == 7 && shape == 0x0607) shape = 0x0C0D;
  SetShape(shape);
}

// ---- highlight -------------------------------------------------------------

// Each call alternately draws and removes the highlight of cells
// [first, last] on a row; drawing saves the cells, removing puts them back.
struct Highlight {
  bool drawn = false;
  int row = 0, first = 0, last = 0;
  std::vector<uint8_t> saved;
  int attrSource = 0;  // column whose attribute XOR 77h is used when no bar colour

  // Removing writes the saved cells to whatever row and columns are set now. Callers must
  // therefore toggle the old highlight off before they change the position.
  void Toggle() {
    // Kept on the row: a rectangle past column 80 does not wrap.
    if (first < 1) first = 1;
    if (last > 80) last = 80;
    int n = last - first + 1;
    // An empty range touches no cell and leaves drawn as it was.
    if (n <= 0) return;
    int offset = (row - 1) * 160 + (first - 1) * 2;
    if (drawn) {
      WriteCells(BufferAt(saved.data()), ScreenAt(offset), n);
      drawn = false;
      return;
    }
    saved.assign(size_t(n) * 2, 0);
    MoveCells(ScreenAt(offset), BufferAt(saved.data()), n);
    // XOR 77h flips the three colour bits of foreground and background and leaves bits 3 and 7
    // alone: 1Fh becomes 68h. The one attribute covers the whole range, so a letter in its own
    // colour loses it until the saved cells go back.
    uint8_t attr = MenuBarColor ? MenuBarColor : uint8_t(AttrAt(row, attrSource) ^ 0x77);
    std::vector<uint8_t> lit = saved;
    for (int i = 0; i < n; ++i) lit[size_t(i) * 2 + 1] = attr;
    WriteCells(BufferAt(lit.data()), ScreenAt(offset), n);
    drawn = true;
  }
};

// ---- keys ------------------------------------------------------------------

MenuKey MenuGetKey(bool bar) {
  // The time limit starts afresh with each call, so it measures the wait for one key, not the life
  // of the menu.
  uint32_t start = platform::BiosTicks();
  bool timeUp = false;
  for (;;) {
    if (MenuIdleHook) {
      uint8_t colour = MenuBarColor, ctx = kernel::Core.HelpContext;
      kernel::Core.HelpContext = 0;
      MenuIdleHook();
      kernel::Core.HelpContext = ctx;
      MenuBarColor = colour;
    }
    // Bit 5 is Num Lock. Clearing it on each pass makes the keypad send cursor keys even if the
    // user switches it on during the menu.
    if (!EnhancedKeyboard) platform::SetBiosByte(0x17, platform::BiosByte(0x17) & ~0x20);
    // Counts 18 ticks as a second and needs the quotient to exceed the limit. With MenuTimeout 5
    // it must reach 6, which happens at 108 ticks.
    if (MenuTimeout > 0 && (platform::BiosTicks() - start) / 18 > MenuTimeout) {
      timeUp = true;
      break;
    }
    if (kernel::KeyWaiting()) break;
    // Nothing to do while idle: let GetKey wait for the key without polling.
    if (!MenuIdleHook && MenuTimeout == 0) break;
    int wait = 10;  // the idle procedure runs as often as before
    if (!MenuIdleHook) {
      // Asleep until the tick at which the time is up.
      int64_t ticksLeft = int64_t(18) * (MenuTimeout + 1) - int64_t(platform::BiosTicks() - start);
      // Turns ticks into milliseconds: 108 ticks left give 6000 + 1. The minimum of one tick keeps
      // the wait positive, and the added millisecond makes up for the division rounding down.
      wait = int(std::max<int64_t>(1, ticksLeft) * 1000 / 18) + 1;
    }
    kernel::KeyWait(wait);
  }
  MenuKey k;
  // Running out of time is reported as Esc, so the runners clear the results and set MenuExitKey
  // to 27 just as for the key itself.
  if (timeUp) {
    k.move = Move::Esc;
    k.code = 27;
    return k;
  }
  uint8_t ch = kernel::GetKey();
  // An extended key arrives as a zero and then its scan code. Both must be read here, or the scan
  // code would pass for a character at the next call.
  if (ch == 0) {
    uint8_t scan = kernel::GetKey();
    // Tested before the switch, so listing a cursor key here takes away its usual movement.
    if (MenuExtraKeys.find(char(scan)) != std::string::npos) {
      k.move = Move::Code;
      k.code = scan;
      k.extra = true;
      return k;
    }
    auto code = [&](uint8_t c) {
      k.move = Move::Code;
      k.code = c;
    };
    switch (scan) {
      case 0x48:  // Up
        if (bar)
          code(kMenuCtrlE);
        else
          k.move = Move::Prev;
        break;
      case 0x50:  // Down
        if (bar)
          code(kMenuCtrlX);
        else
          k.move = Move::Next;
        break;
      case 0x0F:  // Shift-Tab
        k.move = Move::Prev;
        break;
      case 0x4B:  // Left
        if (bar)
          k.move = Move::Prev;
        else
          code(kMenuCtrlS);
        break;
      case 0x4D:  // Right
        if (bar)
          k.move = Move::Next;
        else
          code(kMenuCtrlD);
        break;
      case 0x49:  // PgUp
        if (bar) code(kMenuCtrlR);
        break;
      case 0x51:  // PgDn
        if (bar) code(kMenuCtrlC);
        break;
      case 0x47:  // Home
        if (bar) code(kMenuCtrlA);
        break;
      case 0x4F:  // End
        if (bar) code(kMenuCtrlZ);
        break;
      // Other extended keys return Move::Nothing. The runner still rewrites the results and calls
      // the move hook for them.
      default:
        break;
    }
    return k;
  }
  switch (ch) {
    case 13:
      k.move = Move::Enter;
      break;
    case 27:
      k.move = Move::Esc;
      k.code = 27;
      break;
    case ' ':
    case 9:
      k.move = Move::Next;
      break;
    default:
      k.move = Move::Code;
      // Hot keys are stored upper-cased, so the typed character must be too.
      k.code = uint8_t(Up(ch));
      break;
  }
  return k;
}

// Runs a hook with HelpContext 0, putting back the bar colour afterwards.
void CallHook(const MenuProc& hook) {
  // Calling an empty std::function throws, so an unset hook has to be skipped.
  if (!hook) return;
  uint8_t colour = MenuBarColor, ctx = kernel::Core.HelpContext;
  kernel::Core.HelpContext = 0;
  hook();
  kernel::Core.HelpContext = ctx;
  MenuBarColor = colour;
}

void ClearResults() {
  MenuChoice = 0;
  MenuHotKey = ' ';
  MenuChoiceText.clear();
}

// ---- vertical menu ---------------------------------------------------------

struct VerticalMenu {
  int left, top, right, bottom;
  std::string hotKeys = std::string(25, kNoChoice);  // rows 1-25
  int firstRow = 0, lastRow = 0;

  // The range test comes first, so a row outside 1-25 is simply not selectable and never indexes
  // the string.
  bool Selectable(int row) const { return row >= 1 && row <= 25 && hotKeys[row - 1] != kNoChoice; }

  // Fills hotKeys for the part of the rectangle within rows 1-25, then finds the end rows. It
  // returns false when no row from 1 to 24 holds a choice.
  bool Scan() {
    for (int row = top; row <= bottom && row <= 25; ++row) {
      if (row < 1) continue;
      int firstCol = 0;
      for (int col = left; col <= right; ++col) {
        uint8_t u = uint8_t(Up(CharAt(row, col)));
        if (u == 0x10 || StartsItem(CharAt(row, col))) {
          firstCol = col;
          break;
        }
      }
      if (!firstCol) continue;
      char hot = Up(CharAt(row, firstCol));
      uint8_t attr = AttrAt(row, firstCol);
      int others = 0;
      char other = 0;
      for (int col = firstCol + 1; col <= right; ++col)
        if (AttrAt(row, col) != attr && StartsItem(CharAt(row, col))) {
          ++others;
          other = Up(CharAt(row, col));
        }
      // In "Add" with a single d in another attribute the count is 1 and the hot key is D. In
      // "Print all" with the whole second word in another attribute the count is 3, so P stays.
      if (others == 1) hot = other;
      hotKeys[row - 1] = hot;
    }
    for (int row = 1; row <= 24 && !firstRow; ++row)
      if (Selectable(row)) firstRow = row;
    for (int row = 24; row >= 1 && !lastRow; --row)
      if (Selectable(row)) lastRow = row;
    return firstRow != 0;
  }

  // Counts the choices down to and including the row. With choices on rows 9, 10, 12 and 13, row
  // 12 gives 3.
  int Ordinal(int row) const {
    int n = 0;
    for (int r = 1; r <= row; ++r)
      if (Selectable(r)) ++n;
    return n;
  }

  // The inverse of Ordinal. A number past the last choice gives lastRow.
  int NthRow(int n) const {
    int seen = 0, row = 0;
    for (int r = 1; r <= 25; ++r)
      if (Selectable(r)) {
        row = r;
        if (++seen == n) return r;
      }
    return lastRow ? lastRow : row;
  }

  // A choice on row 25 can be reached from above, but moving up from the first row wraps to
  // lastRow, which is at most 24.
  int Next(int row) const {
    for (int r = row + 1; r <= bottom && r <= 25; ++r)
      if (Selectable(r)) return r;
    return firstRow;
  }

  int Prev(int row) const {
    for (int r = row - 1; r >= top && r >= 1; --r)
      if (Selectable(r)) return r;
    return lastRow;
  }

  // Takes one word, up to the next blank, so "Print all" gives PRINT. A leading 10h is skipped,
  // since StartsItem does not accept it. The highlight changes attributes only, so reading lit
  // cells gives the same text.
  std::string Text(int row) const {
    std::string text;
    int col = left;
    while (col <= 80 && !StartsItem(CharAt(row, col))) ++col;
    for (; col <= 80 && text.size() <= 80; ++col) {
      uint8_t c = CharAt(row, col);
      if (c == ' ') break;
      text += Up(c);
    }
    return text;
  }

  void SetResults(int row) {
    MenuChoice = uint16_t(Ordinal(row));
    MenuHotKey = hotKeys[row - 1];
    MenuChoiceText = Text(row);
  }
};

void RunVerticalMenu(int left, int top, int right, int bottom) {
  ClearResults();
  MenuEndRequest = false;
  VerticalMenu m{left, top, right, bottom};
  if (!m.Scan()) {
    kernel::SignalError(254, kNoChoices);
    return;
  }
  int current = m.firstRow;
  if (MenuStart > 0) {
    if (MenuStart > m.lastRow) MenuStart = uint16_t(m.lastRow);
    // With choices on rows 10 and 12, a MenuStart of 3 left by a longer menu lands on row 12.
    current = m.NthRow(MenuStart);
  }
  Highlight hl;
  // Call this only while no highlight is drawn; otherwise Toggle would put the old row's cells
  // onto the new row.
  auto lightRow = [&](int row) {
    hl.row = row;
    hl.first = left;
    hl.last = right;
    hl.attrSource = left;
    hl.Toggle();
  };
  HideMenuCursor();
  lightRow(current);
  m.SetResults(current);
  if (MenuMoveHook) {
    CallHook(MenuMoveHook);
    // The hook may have shown the cursor. Hiding it again also saves the shape the hook set, which
    // is then the one restored at the end.
    HideMenuCursor();
  }

  bool chosen = false, esc = false;
  for (;;) {
    MenuKey k = MenuGetKey(false);
    // Set before the hooks run, so the key hook can tell which extra key was pressed. Moves leave
    // it 0.
    MenuExitKey = k.move == Move::Code || k.move == Move::Esc ? k.code : 0;
    int target = current;
    if (k.move == Move::Next) target = m.Next(current);
    if (k.move == Move::Prev) target = m.Prev(current);
    if (k.move == Move::Esc) esc = true;
    if (k.move == Move::Enter) {
      chosen = true;
      MenuExitKey = 13;
    } else if (k.move == Move::Code && (k.code == kMenuCtrlS || k.code == kMenuCtrlD) && !k.extra) {
      // Left and Right end the menu with the highlighted row as the choice; MenuExitKey tells the
      // program which one it was.
      chosen = true;
    } else if (k.move == Move::Code && !k.extra) {
      // The topmost row wins when several share a hot key; the lower ones can be reached only by
      // moving the highlight.
      for (int r = 1; r <= 25; ++r)
        if (m.Selectable(r) && uint8_t(m.hotKeys[r - 1]) == k.code) {
          target = r;
          chosen = true;
          break;
        }
    }
    if (target != current) {
      hl.Toggle();
      current = target;
      lightRow(current);
    }
    m.SetResults(current);
    // The move hook runs here even if the highlight did not move. A key that ends the menu skips
    // it, because the code after the loop makes that call.
    if (!chosen && !esc) {
      CallHook(MenuMoveHook);
      if (k.extra && MenuKeyHook) {
        CallHook(MenuKeyHook);
        if (MenuEndRequest) chosen = true;
      }
    }
    // A request made by the move or idle hook ends the menu as well. With esc false it is treated
    // as a choice of the current row.
    if (chosen || esc || MenuEndRequest) break;
  }
  // Taking the highlight off first lets the final one be built from the original cells and the
  // present MenuBarColor. After Esc nothing is drawn again.
  if (hl.drawn) hl.Toggle();
  if (esc) {
    ClearResults();
  } else {
    lightRow(current);
    m.SetResults(current);
    MenuStart = MenuChoice;
    CallHook(MenuMoveHook);
  }
  RestoreMenuCursor();
}

// ---- bar menu --------------------------------------------------------------

struct BarChoice {
  uint16_t start = 0, end = 0;
  char hotKey = ' ';
};

// Collects at most 24 words; start and end are inclusive columns.
bool ScanBarMenu(int row, int left, int right, std::vector<BarChoice>* items) {
  int col = left;
  for (int round = 0; round < 24 && col <= right; ++round) {
    while (col <= right && !StartsItem(CharAt(row, col))) ++col;
    if (col > right) break;
    BarChoice item;
    item.start = uint16_t(col);
    while (col < right && ContinuesItem(CharAt(row, col + 1))) ++col;
    item.end = uint16_t(col);
    uint8_t leftAttr = AttrAt(row, item.start - 1);
    item.hotKey = Up(CharAt(row, item.start));
    int others = 0;
    char other = 0;
    // Begins at the first letter itself, because the comparison is with the cell outside the word.
    // In "Change" on 70h with only the h in 74h the count is 1 and the hot key is H; a word wholly
    // in another colour keeps its first letter.
    for (int c = item.start; c <= item.end; ++c)
      if (AttrAt(row, c) != leftAttr && StartsItem(CharAt(row, c))) {
        ++others;
        other = Up(CharAt(row, c));
      }
    if (others == 1) item.hotKey = other;
    items->push_back(item);
    ++col;
  }
  return !items->empty();
}

void RunBarMenu(int left, int row, int right) {
  MenuEndRequest = false;
  std::vector<BarChoice> items;
  if (!ScanBarMenu(row, left, right, &items)) {
    // Unlike the vertical menu, this returns with the results of the previous menu still in place.
    kernel::SignalError(254, kNoChoices);
    return;
  }
  int count = int(items.size());
  // Brings the start into 1..count: 0 gives the first item, and 9 with four items gives the
  // fourth.
  int current = MenuStart == 0 ? 1 : (MenuStart > count ? count : MenuStart);
  auto setResults = [&](int n) {
    const BarChoice& it = items[size_t(n - 1)];
    MenuChoice = uint16_t(n);
    MenuHotKey = it.hotKey;
    MenuChoiceText.clear();
    for (int c = it.start; c <= it.end; ++c) MenuChoiceText += Up(CharAt(row, c));
  };
  Highlight hl;
  auto lightItem = [&](int n) {
    const BarChoice& it = items[size_t(n - 1)];
    hl.row = row;
    // Adds a margin of one cell on each side unless the item touches the rectangle's edge. A word
    // in columns 48-53 is lit from 47 to 54, and its colour is taken from column 48.
    hl.first = it.start == left ? it.start : it.start - 1;
    hl.last = it.end == right ? it.end : it.end + 1;
    hl.attrSource = hl.first + 1;
    hl.Toggle();
  };
  HideMenuCursor();
  lightItem(current);
  if (MenuMoveHook) {
    setResults(current);
    CallHook(MenuMoveHook);
  }

  bool chosen = false, esc = false, endCode = false;
  for (;;) {
    MenuKey k = MenuGetKey(true);
    MenuExitKey = k.move == Move::Code || k.move == Move::Esc ? k.code : 0;
    int target = current;
    if (k.move == Move::Next) target = current == count ? 1 : current + 1;
    if (k.move == Move::Prev) target = current == 1 ? count : current - 1;
    if (k.move == Move::Esc) esc = true;
    if (k.move == Move::Enter) {
      chosen = true;
      MenuExitKey = 13;
    } else if (k.move == Move::Code && !k.extra &&
               (k.code == kMenuCtrlE || k.code == kMenuCtrlX || k.code == kMenuCtrlR ||
                k.code == kMenuCtrlC || k.code == kMenuCtrlA || k.code == kMenuCtrlZ)) {
      // These keys end the menu on the current item, but endCode later skips storing MenuStart and
      // the last call of the move hook.
      chosen = endCode = true;
    } else if (k.move == Move::Code && !k.extra) {
      for (int n = 1; n <= count; ++n)
        if (uint8_t(items[size_t(n - 1)].hotKey) == k.code) {
          target = n;
          chosen = true;
          break;
        }
    }
    if (target != current) {
      hl.Toggle();
      current = target;
      lightItem(current);
    }
    setResults(current);
    // Here the move hook also runs for the key that ends the menu, so Enter calls it once in the
    // loop and once more after it.
    if (!esc) {
      CallHook(MenuMoveHook);
      if (k.extra && MenuKeyHook) {
        CallHook(MenuKeyHook);
        HideMenuCursor();
        if (MenuEndRequest) chosen = true;
      }
    }
    if (chosen || esc) break;
  }
  if (hl.drawn) hl.Toggle();
  if (esc) {
    ClearResults();
  } else if (endCode) {
    lightItem(current);
    setResults(current);
  } else {
    lightItem(current);
    setResults(current);
    MenuStart = uint16_t(current);
    CallHook(MenuMoveHook);
  }
  RestoreMenuCursor();
}

}  // namespace

void RunScreenMenu(int left, int top, int right, int bottom) {
  // MenuFlag must be set for a menu to run. It is cleared at the end, so one request runs one
  // menu.
  if (!MenuFlag) return;
  uint8_t savedContext = kernel::Core.HelpContext;
  // Help context 1 applies while the menu waits for keys; the hooks see 0 instead, and the
  // caller's value returns at the end.
  kernel::Core.HelpContext = 1;
  MenuEndRequest = false;
  // Keeps the lock and insert states, because MenuGetKey clears Num Lock. The low four bits, for
  // shift keys held down, are masked off.
  uint8_t lockBits = platform::BiosByte(0x17) & 0xF0;
  if (top == bottom)
    RunBarMenu(left, top, right);
  else
    RunVerticalMenu(left, top, right, bottom);
  if (!EnhancedKeyboard) platform::SetBiosByte(0x17, lockBits);
  MenuFlag = false;
  kernel::Core.HelpContext = savedContext;
}

}  // namespace screen
