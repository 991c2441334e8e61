/*
 * Drives a form from field to field until the program exits, and holds the screen and keyboard
 * steps that form hooks share.
 */
#include "programs/formloop.h"

#include "forms/fields.h"
#include "screen/helpers.h"
#include "screen/window.h"

namespace programs {

// The first two are references because hooks change them during Run_Fields; copies would never
// show a move or a quit.
void RunFormLoop(const uint16_t& nextField, const bool& quitRequested,
                 const std::function<void()>& exitProgram) {
  for (;;) {
    forms::Run_Fields(1);
    while (nextField != 1) {
      if (nextField == 0) {
        exitProgram();  // returns only when the save at the exit was refused
        // Leaves the inner loop only; the quit test still runs.
        break;
      }
      forms::Run_Fields(nextField);
    }
    if (quitRequested) exitProgram();
  }
}

std::vector<uint8_t> SaveWholeScreen() {
  std::vector<uint8_t> saved(size_t(screen::ScreenRows()) * 160);
  screen::SaveScreen(saved.data());
  return saved;
}

void RestoreWholeScreen(const std::vector<uint8_t>& saved) { screen::RestoreScreen(saved.data()); }

void AcceptCopiedField() {
  forms::Redraw_Fields();
  screen::FlushKeyboard();
  screen::StuffKey(char(13));  // Enter
}

}  // namespace programs
