// Screen menus: a rectangle of the screen just shown whose rows (vertical
// menu) or words (bar menu, one row high) are the choices, read off the
// characters and attributes in video memory. The menu runs inside
// PopObjLib; the program reads the results afterwards.
//
// Callers may rely on:
//  - One `MenuStart` serves every menu: a choice stores its ordinal there.
//  - Esc ends a menu with MenuChoice 0, MenuHotKey blank, MenuChoiceText empty.
//  - A rectangle without a choice reports error 254 "ERROR: No menu choices
//    found." through SignalError and returns.
//  - The chosen item stays highlighted on the screen.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace screen {

extern uint16_t MenuChoice;         // ordinal of the choice, 0 after Esc
extern char MenuHotKey;             // hot key of the choice, blank after Esc
extern std::string MenuChoiceText;  // upper-cased; empty after Esc
extern uint16_t MenuStart;          // item highlighted first (starts at 1)
extern uint8_t MenuExitKey;         // 13, 27, a hot key or an end code
extern uint8_t MenuBarColor;        // highlight attribute; 0 = item XOR 77h

// Menu codes of the end keys.
constexpr uint8_t kMenuCtrlS = 0x13, kMenuCtrlD = 0x04, kMenuCtrlE = 0x05, kMenuCtrlX = 0x18,
                  kMenuCtrlR = 0x12, kMenuCtrlC = 0x03, kMenuCtrlA = 0x01, kMenuCtrlZ = 0x1A;

using MenuProc = std::function<void()>;
extern MenuProc MenuMoveHook;  // after the highlight settles on an item
extern MenuProc MenuIdleHook;  // before every keyboard poll
extern MenuProc MenuKeyHook;   // for an extended key listed in MenuExtraKeys
extern std::string MenuExtraKeys;
extern bool MenuEndRequest;
extern unsigned MenuTimeout;  // seconds, 0 none

void RunScreenMenu(int left, int top, int right, int bottom);
void SetMenuMoveHook(MenuProc proc);

}  // namespace screen
