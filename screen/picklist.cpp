// The scrolling pick list and the file picker.
#include "screen/picklist.h"

#include <algorithm>
#include <vector>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "screen/video.h"
#include "screen/window.h"

namespace screen {

// Window shared by SetPickWindow, PickList and PickFile. SetPickWindow stores its edges counted
// from 0 whatever the caller's base, so code that draws adds 1.
PickWindowSettings PickWindow;

namespace {

// PickFile reserves this much from the platform's memory count for a listed name and releases the
// total at its end; the strings themselves live in a vector.
constexpr uint32_t kNodeBytes = 21;  // a name of 12, two links

int Rows() { return ScreenRows(); }

// Writes the part of the text that lies on the screen; col and row count from 1, and col may lie
// outside 1 to 80. With col 78 and 5 characters, last is 80 and three are written; with col -1,
// the first two are skipped.
void PutClipped(int col, int row, const std::string& text, uint8_t attr) {
  if (row < 1 || row > Rows() || text.empty()) return;
  int first = std::max(col, 1);
  int last = std::min(col + static_cast<int>(text.size()) - 1, 80);
  if (last < first) return;
  WriteText(text.substr(first - col, last - first + 1), row, first, attr);
}

void AttrClipped(int col, int row, int count, uint8_t attr) {
  if (row < 1 || row > Rows()) return;
  int first = std::max(col, 1);
  int last = std::min(col + count - 1, 80);
  if (last >= first) FillAttr(last - first + 1, row, first, attr);
}

// The upper bound must be at least 1, as std::clamp needs an ordered range.
uint8_t Clip(int v, int hi) { return static_cast<uint8_t>(std::clamp(v, 1, hi)); }

// An extended key arrives as 0 followed by its scan code, so a second read is needed: Up, scan
// code 72, becomes 200.
uint8_t ReadKeyCode() {
  uint8_t c = kernel::GetKey();
  if (c == 0) return static_cast<uint8_t>(128 + kernel::GetKey());
  return c;
}

void DiscardWaitingKeys() {
  while (kernel::KeyWaiting()) kernel::GetKey();
}

// One run of the list.
struct ListRun {
  // Points at the caller's procedure, which must outlive the run.
  const PickFetchProc* fetch = nullptr;
  // Once a page is set, first <= firstVis <= current <= lastVis <= last holds, and at most
  // "visible" items lie between firstVis and lastVis. Mark works out the bar's row from this.
  int32_t first = 0, last = 0, current = 0, firstVis = 0, lastVis = 0;
  int visible = 0;
  int col = 0, row0 = 0;  // screen column and row of the first visible item
  int inner = 0;
  uint8_t itemAttr = 0, barAttr = 0;

  // Fetches the text anew on each call and cuts it to one column less than the inner width. An
  // empty procedure or a blank text yields a single character 0, which no search letter equals.
  std::string ItemText(int32_t n) const {
    std::string text;
    if (*fetch) (*fetch)(text, n);
    int cut = std::clamp(inner - 1, 0, 80);
    if (static_cast<int>(text.size()) > cut) text.resize(cut);
    if (LTrim(text).empty()) text = std::string(1, '\0');
    return text;
  }
  void ClearArea() const {
    for (int i = 0; i < visible; ++i) PutClipped(col, row0 + i, std::string(inner, ' '), itemAttr);
  }
  // Changes only attributes, so no item is fetched again. The row comes from current and firstVis,
  // so the old bar must be cleared before either changes.
  void Mark(bool on) const {
    AttrClipped(col, row0 + (current - firstVis), inner, on ? barAttr : itemAttr);
  }
  void DrawPage() const {
    // An item shorter than the one it replaces would otherwise leave the old text's end behind,
    // and a page with too few items would keep old rows.
    ClearArea();
    for (int32_t n = firstVis; n <= lastVis; ++n)
      PutClipped(col, row0 + static_cast<int>(n - firstVis), ItemText(n), itemAttr);
    Mark(true);
  }
  // Sets the page limits without drawing. Near the end the page may be part empty: with 10 rows
  // and 20 items, starting on item 20 gives top 15 and shows 15 to 20.
  void PageFrom(int32_t top) {
    firstVis = std::max(top, first);
    lastVis = std::min<int32_t>(firstVis + visible - 1, last);
  }
  // Moves the bar down one item, or returns false at the last one with nothing changed. Within the
  // page just two rows change colour; past its end the page scrolls by one: from items 1 to 10,
  // moving to 11 shows 2 to 11.
  bool Next() {
    if (current >= last) return false;
    Mark(false);
    ++current;
    if (current > lastVis) {
      lastVis = current;
      firstVis = std::max<int32_t>(lastVis - visible + 1, first);
      DrawPage();
    } else {
      Mark(true);
    }
    return true;
  }
  bool Previous() {
    if (current <= first) return false;
    Mark(false);
    --current;
    if (current < firstVis) {
      // The item moved to becomes the top row, so the page scrolls up by one.
      PageFrom(current);
      DrawPage();
    } else {
      Mark(true);
    }
    return true;
  }
  void Home() {
    current = first;
    PageFrom(first);
    DrawPage();
  }
  // The key must be upper case already. Leading blanks are skipped, which matters for PickFile,
  // whose items begin with one.
  bool Matches(int32_t n, char key) const {
    std::string t = UpperStr(LTrim(ItemText(n)));
    return !t.empty() && t[0] == key;
  }
  // Searches by moving the visible bar, beginning with the item after the current one, so pressing
  // a letter again goes on to the next match. In Adam, Bob, Carl, Dan with the bar on Carl, "B"
  // tries Dan, goes Home to Adam and stops on Bob; a letter without a match ends on Carl again. A
  // key pressed meanwhile stops the search where it is and is thrown away.
  void LetterSearch(char key) {
    int32_t start = current;
    for (;;) {
      bool moved = Next();
      if (kernel::KeyWaiting()) {
        DiscardWaitingKeys();
        return;
      }
      if (Matches(current, key)) return;
      if (!moved || current == last) break;
    }
    Home();
    while (!Matches(current, key) && current != start) {
      if (!Next()) break;
      if (kernel::KeyWaiting()) {
        DiscardWaitingKeys();
        return;
      }
    }
  }
};

// Item colours as a box draws them: SayColor set for DrawBox.
void SetSayColour(uint8_t attr) {
  SayColor = attr;
  platform::SetTextAttr(attr);
}

std::string UpperName(const std::string& s) { return UpperStr(s); }

}  // namespace

PickWindowSettings& PickWindowRef() { return PickWindow; }

void PickerInit() {}

// The argument order depends on ZeroBased: when it is on, x1 and x2 are rows and y1 and y2
// columns, counted from 0; otherwise x is the column and y the row, counted from 1. So 10, 5, 40,
// 20 in the second form gives left 9, top 4, right 39, bottom 19 and an inner width of 29. Corners
// may come in either order and are clamped to the screen.
void SetPickWindow(int x1, int y1, int x2, int y2, uint8_t frameStyle, const std::string& title) {
  int left, top, right, bottom;
  if (kernel::Core.ZeroBased) {
    top = x1;
    left = y1;
    bottom = x2;
    right = y2;
  } else {
    left = x1 - 1;
    top = y1 - 1;
    right = x2 - 1;
    bottom = y2 - 1;
  }
  int lastRow = Rows() - 1;
  top = std::clamp(top, 0, lastRow);
  bottom = std::clamp(bottom, 0, lastRow);
  left = std::clamp(left, 0, 79);
  right = std::clamp(right, 0, 79);
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  PickWindow.top = static_cast<uint8_t>(top);
  PickWindow.bottom = static_cast<uint8_t>(bottom);
  PickWindow.left = static_cast<uint8_t>(left);
  PickWindow.right = static_cast<uint8_t>(right);
  PickWindow.frameStyle = frameStyle;
  PickWindow.title = title.substr(0, 80);
  PickWindow.innerWidth = static_cast<uint16_t>(std::max(right - left - 1, 0));
  // A title wider than the inside pushes the right edge out: left 9 and 35 characters give right
  // 45 and again 35 inner columns, unless column 79 stops it.
  if (static_cast<int>(PickWindow.title.size()) > PickWindow.innerWidth) {
    PickWindow.right =
        static_cast<uint8_t>(std::min(left + static_cast<int>(PickWindow.title.size()) + 1, 79));
    PickWindow.innerWidth = static_cast<uint16_t>(std::max(PickWindow.right - left - 1, 0));
  }
}

void SetPickColors(uint8_t itemFg, uint8_t itemBg, uint8_t barFg, uint8_t barBg) {
  PickWindow.itemFg = itemFg;
  PickWindow.itemBg = itemBg;
  PickWindow.barFg = barFg;
  PickWindow.barBg = barBg;
}

// Returns the number of the item chosen with Enter, 0 for Esc or a window without inner rows, and
// -3 if the screen below could not be saved. Numbering items from 1, as PickFile does, keeps them
// apart from these.
int32_t PickList(const PickFetchProc& fetch, int32_t first, int32_t last, int32_t start) {
  const PickWindowSettings& w = PickWindow;
  ListRun run;
  // Rows between the borders: top 4 and bottom 19 leave 14. The early return comes before anything
  // is changed, so nothing has to be put back.
  run.visible = w.bottom - w.top - 1;
  if (run.visible < 1) return 0;  // no row to show an item in

  // 1. Cursor, coordinates, colours, output window.
  int wl, wt, wr, wb;
  platform::WindowBounds(&wl, &wt, &wr, &wb);
  // Read while the caller's output window is still set, so restore sets that window first and the
  // cursor after it.
  int cursorX = platform::WhereX(), cursorY = platform::WhereY();
  bool zeroBased = kernel::Core.ZeroBased;
  // Stays on for the whole run, so the fetch procedure sees it on, whatever the caller had.
  kernel::Core.ZeroBased = true;
  PushColors();
  run.itemAttr = static_cast<uint8_t>(w.itemFg + 16 * w.itemBg);
  run.barAttr = static_cast<uint8_t>(w.barFg + 16 * w.barBg);
  // With equal colours the bar could not be seen, so it takes the item colours swapped: 7 on 1
  // (23) becomes 1 on 7 (113).
  if (run.barAttr == run.itemAttr) run.barAttr = static_cast<uint8_t>(w.itemBg + 16 * w.itemFg);
  SetSayColour(run.itemAttr);
  int rows = Rows();
  platform::Window(1, 1, 80, rows);

  // Shared by both ways out after this point, the failed save and the normal ending.
  auto restore = [&] {
    platform::Window(wl, wt, wr, wb);
    platform::GotoXY(cursorX, cursorY);
    PopColors();
    kernel::Core.ZeroBased = zeroBased;
  };

  // 2. Range and start.
  if (last < first) std::swap(first, last);
  run.fetch = &fetch;
  run.first = first;
  run.last = last;
  // A start outside the range goes to the nearest end, so 0 in a list from 1 begins at item 1.
  run.current = std::clamp(start, first, last);

  // 3. Save the screen under the list.
  bool shadow = (w.frameStyle & 0x80) != 0;
  WindowRec saved;
  // Must come before DrawBox, while the cells are still the caller's. A shadow adds three columns
  // on the right and one row below, cut at the screen's edge.
  SaveRect(Clip(w.left + 1, 80), Clip(w.top + 1, rows), Clip(w.right + 1 + (shadow ? 3 : 0), 80),
           Clip(w.bottom + 1 + (shadow ? 1 : 0), rows), saved);
  if (saved.cells.empty()) {
    restore();
    return -3;
  }

  // 4-7. Frame, first page, cursor.
  DrawBox(w.left + 1, w.top + 1, w.right + 1, w.bottom + 1, w.frameStyle, w.title);
  // One added for counting from 1 and one for the border.
  run.col = w.left + 2;
  run.row0 = w.top + 2;
  run.inner = w.innerWidth;
  // Puts the start item about mid-page when enough items precede it.
  run.PageFrom(run.current - run.visible / 2);
  run.DrawPage();
  // The shape has to be read before the cursor is hidden, or the hidden shape would be put back at
  // the end.
  uint16_t cursorShape = GetCursorShape();
  HideCursor();

  // 8. Keys.
  uint8_t style = w.frameStyle & 0x7F;
  // The frame's own side character, which replaces an arrow no longer needed. A style outside 1 to
  // 5 borrows that of style 1.
  uint8_t side = BoxChars[(style >= 1 && style <= 5) ? style : 1][4];
  int frameCol = w.right + 1;
  // Counted in 64 bits, because a range such as -2000000000 to 2000000000 has more items than an
  // int32_t can hold.
  bool arrows = static_cast<int64_t>(last) - first + 1 > run.visible;
  int32_t result = 0;
  uint8_t savedHelp = kernel::Core.HelpContext;
  for (;;) {
    // Arrows replace two cells of the right border: 24 (up) while items lie above the page, 25
    // (down) while some lie below. They are redrawn before each key, as any move may have changed
    // the page.
    if (arrows && style != 0) {
      bool atTop = run.current == run.first || run.firstVis == run.first;
      bool atEnd = run.current == run.last || run.lastVis == run.last;
      // Screen rows w.bottom - 1 and w.bottom: the last two inner rows.
      PutClipped(frameCol, w.bottom - 1, std::string(1, static_cast<char>(atTop ? side : 24)),
                 run.itemAttr);
      PutClipped(frameCol, w.bottom, std::string(1, static_cast<char>(atEnd ? side : 25)),
                 run.itemAttr);
    }
    // Set only around the key read, so the fetch procedure, called while the list moves, runs with
    // the caller's help context.
    kernel::Core.HelpContext = kernel::kHelpPickList;
    uint8_t key = ReadKeyCode();
    kernel::Core.HelpContext = savedHelp;
    if (key == 13) {
      result = run.current;
      break;
    }
    if (key == 27) {
      result = 0;
      break;
    }
    // Codes from 128 up are extended keys, such as 200 for Up; the small ones are control keys,
    // such as 5 for Ctrl-E.
    switch (key) {
      case 200:
      case 5:
        run.Previous();
        break;
      case 208:
      case 24:
        run.Next();
        break;
      case 201:
      case 18:
        // A page is moved in single steps, so it simply stops at the first item.
        for (int i = 0; i < run.visible; ++i) run.Previous();
        break;
      case 209:
      case 3:
        for (int i = 0; i < run.visible; ++i) run.Next();
        break;
      case 199:
      case 1:
        run.Home();
        break;
      // End runs down item by item until a key is waiting. Unlike in LetterSearch that key is
      // kept, and the loop handles it next.
      case 207:
        while (run.current < run.last && !kernel::KeyWaiting()) run.Next();
        break;
      default: {
        if (key >= 128 || !kernel::Core.PickLetterSearch) break;
        uint8_t up = static_cast<uint8_t>(UpCaseNational(static_cast<char>(key)));
        // Admits printable ASCII except the blank; 97 to 122 are left out because small letters
        // have become capitals by now ("q", 113, is 81).
        if ((up >= 33 && up <= 96) || (up >= 123 && up <= 126))
          run.LetterSearch(static_cast<char>(up));
        break;
      }
    }
  }

  // 9. Ending.
  RestoreRect(saved);
  SetCursorShape(cursorShape);
  restore();
  return result;
}

// Lists the files matching a mask and returns the chosen path, or an empty string for Esc or when
// nothing matches. The spec is the mask, a blank, then option words in any order and case. The
// result is cleared before the spec is read, so the two must not be the same string. PickWindow is
// fitted to the list meanwhile and put back at the end.
void PickFile(std::string& result, const std::string& specIn) {
  PickWindowSettings savedWindow = PickWindow;
  result.clear();

  // 1-2. Mask and option words.
  std::string spec = RTrim(LTrim(specIn));
  std::string mask = spec, rest;
  size_t blank = spec.find(' ');
  if (blank != std::string::npos) {
    mask = spec.substr(0, blank);
    rest = spec.substr(blank + 1);
  }
  std::string restUp = UpperStr(rest);
  auto has = [&](const std::string& word) { return restUp.find(word) != std::string::npos; };
  uint8_t attrMask = 0;
  bool noExtension = has("NOEXTENSION");
  // DOS attribute bits, added up: HIDDEN with SYSTEM gives 6. ANYFILE replaces the sum, so it has
  // to come last.
  if (has("READONLY")) attrMask += 1;
  if (has("HIDDEN")) attrMask += 2;
  if (has("SYSTEM")) attrMask += 4;
  if (has("DIRECTORY")) attrMask += 16;
  if (has("ANYFILE")) attrMask = 63;
  bool normal = has("NORMAL");
  bool addDirectories = has("ADDDIRECTORIES");
  std::string seed;
  if (size_t p = restUp.find("SEED="); p != std::string::npos) {
    // Cut from the text as typed, not the upper-cased copy; it ends at the next blank or at the
    // end of the spec.
    seed = rest.substr(p + 5);
    seed = seed.substr(0, seed.find(' '));
  }

  // 3. Directory part.
  size_t sep = mask.find_last_of("\\/");
  // Keeps its closing separator, so a name can be appended directly; a mask like "C:*.TXT" gives
  // "C:" below.
  std::string dir = sep == std::string::npos ? "" : mask.substr(0, sep + 1);
  if (dir.empty() && mask.size() >= 2 && mask[1] == ':') dir = mask.substr(0, 2);

  // 4-6. Scan.
  std::vector<std::string> names;
  uint32_t counted = 0;
  bool full = false;
  // When memory runs out, "full" ends both scans and the error is signalled once; if that call
  // returns, the names found so far are still offered.
  auto add = [&](const std::string& name) {
    if (full) return;
    if (platform::MaxAvail() <= kNodeBytes || !platform::Allocate(kNodeBytes)) {
      full = true;
      kernel::SignalError(217, "[PickFile]");
      return;
    }
    counted += kNodeBytes;
    names.push_back(name);
  };
  platform::SearchRec rec;
  for (int rc = platform::FindFirst(mask, attrMask, &rec); rc == 0 && !full;
       rc = platform::FindNext(&rec)) {
    // Drops "." but keeps "..", which sorts after it, so the parent directory can be chosen.
    if (!(rec.name > ".")) continue;
    // Leaves out the archive bit (32), so a file with only that bit counts as plain. Without
    // options only plain files are listed; otherwise a file must share a bit with the mask, or be
    // plain with NORMAL given.
    uint8_t a = rec.attr & 0x1F;
    bool listed = (attrMask == 0 && a == 0) || (attrMask & a) || (normal && a == 0);
    if (!listed) continue;
    add((rec.attr & 0x10) ? "[" + rec.name + "]" : rec.name);
  }
  if (addDirectories && !full) {
    platform::SearchRec drec;
    for (int rc = platform::FindFirst(dir + "*.*", 0x10, &drec); rc == 0 && !full;
         rc = platform::FindNext(&drec)) {
      // The attribute is tested again because a DOS search for directories also returns plain
      // files.
      if (drec.name > "." && (drec.attr & 0x10)) add("[" + drec.name + "]");
    }
  }

  // 7. Order, case-folded (bubble sort keeps equal names in scan order).
  for (size_t i = 0; i + 1 < names.size(); ++i)
    for (size_t j = 0; j + 1 < names.size() - i; ++j)
      if (UpperName(names[j + 1]) < UpperName(names[j])) std::swap(names[j], names[j + 1]);
  // The seed is compared with the full name, even when extensions are not shown; without a match
  // the list starts at its first item.
  int32_t startItem = 1;
  if (!seed.empty()) {
    for (size_t i = 0; i < names.size(); ++i)
      if (UpperName(names[i]) == UpperName(seed)) {
        startItem = static_cast<int32_t>(i) + 1;
        break;
      }
  }

  // Cuts at the last dot, so "README.TXT" shows as "README"; directories and names whose only dot
  // comes first stay whole.
  auto shown = [&](const std::string& name) {
    if (!noExtension || name.front() == '[') return name;
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  };

  PickWindowSettings& w = PickWindow;
  int rows = Rows();
  bool shadow = (w.frameStyle & 0x80) != 0;
  if (names.empty()) {
    // 9. Nothing matches.
    PushColors();
    SetSayColour(static_cast<uint8_t>(w.itemFg + 16 * w.itemBg));
    WindowRec saved;
    SaveRect(Clip(w.left + 1, 80), Clip(w.top + 1, rows), Clip(w.left + (shadow ? 16 : 14), 80),
             Clip(w.bottom + (shadow ? 2 : 1), rows), saved);
    DrawBox(w.left + 1, w.top + 1, w.left + 14, w.top + 3, w.frameStyle, "Press <Esc>");
    PutClipped(w.left + 2, w.top + 2, "No Files", SayColor);
    uint8_t savedHelp = kernel::Core.HelpContext;
    kernel::Core.HelpContext = kernel::kHelpPickList;
    // Any key but Esc is read and ignored.
    while (ReadKeyCode() != 27) {
    }
    kernel::Core.HelpContext = savedHelp;
    RestoreRect(saved);
    PopColors();
  } else {
    // 8. Fit the window to the list: as long as the list, as wide as its
    // longest name.
    int count = static_cast<int>(names.size());
    // Only shortens the window: with top 4, bottom 19 and 5 names, bottom becomes 10, which leaves
    // 5 inner rows. A longer list scrolls instead.
    if (count < w.bottom - w.top) w.bottom = static_cast<uint8_t>(w.top + count + 1);
    size_t longest = 0;
    for (auto& n : names) longest = std::max(longest, shown(n).size());
    int right = w.left + (noExtension ? 11 : 15);
    // Room for the name, a blank on either side and the border: 12 characters need left + 15,
    // which leaves 14 inner columns.
    right = std::max(right, w.left + static_cast<int>(longest) + 3);
    right = std::min(right, 79);
    int inner = right - w.left - 1;
    // The title needs more room than the names, so the right edge set before the fitting is used
    // again.
    if (static_cast<int>(w.title.size()) > inner) right = savedWindow.right;
    w.right = static_cast<uint8_t>(std::max(right, static_cast<int>(w.left)));
    w.innerWidth = static_cast<uint16_t>(std::max(w.right - w.left - 1, 0));

    // 10. The list.
    auto fetch = [&](std::string& text, int32_t n) {
      // Items count from 1, the vector from 0. ItemText later cuts the padded text to the inner
      // width less one.
      std::string t = " " + shown(names[n - 1]);
      if (static_cast<int>(t.size()) < w.innerWidth) t.resize(w.innerWidth, ' ');
      text = t + " ";
    };
    int32_t chosen = PickList(fetch, 1, count, startItem);

    // 11. The chosen path: the real name, whole.
    if (chosen > 0) {
      std::string name = names[chosen - 1];
      if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
      result = dir + name;
    }
  }

  // 12. Free and restore.
  if (counted) platform::Release(counted);
  // Undoes the fitting, so the next call starts from the caller's window.
  PickWindow = savedWindow;
}

}  // namespace screen
