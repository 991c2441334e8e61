// Linked screen libraries and SQZ screens.
//
// Each program carries its own screen library (an SlLibrary image compiled
// by tools/screenc and linked in as data) and shows a screen by name with
// `PopObjLib`: the name is looked up in the library's sorted directory, the
// image is decoded straight into video memory, the border colour and blink
// mode are set, and a screen with a menu runs it (menu.h) before returning.
// The byte layouts are described at the top of sqz.cpp.
//
// Callers may rely on:
//  - Failures go through kernel SignalError: 2 screen not found, 13 bad image,
//    the type value for an unknown full-screen type. Nothing more is drawn and
//    no menu runs.
//  - Reading never goes past the image's size: a truncated image is reported
//    as error 13 "Invalid Saywhat SQZ Format ".
//  - Cells outside a rectangle's row or outside the screen are not written;
//    the run they belong to is still consumed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace screen {

// A library linked into the program: its bytes and their number.
struct LinkedLibrary {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};

constexpr int kSlMaxScreens = 100;
constexpr int kSlDirOffset = 46;
constexpr int kSlDirEntrySize = 15;
constexpr int kSlScreensOffset = 1546;

extern uint8_t ScreenType;  // 0 rectangle, else the full-screen type shown
extern bool MenuFlag;       // the screen shown has a menu (cleared when it ends)
// MenuBarColor lives in menu.h.
using SqzGetProc = std::function<void(uint8_t (&record)[146])>;
extern SqzGetProc SqzGetHook;  // null: format-4 GET areas are ignored

void PopObjLib(const LinkedLibrary& library, const std::string& name);
void DisplaySqz(const uint8_t* image, size_t size);
uint32_t Bcd3ToLong(const uint8_t bcd[3]);
void FillSpareRow(uint8_t borderColour);

void ScreenModuleInit();
void ScreenModuleExit();

}  // namespace screen
