/*
 * Runs a form's input from field to field and gives key handlers their means to steer it: an Enter
 * put in the buffer, or a changed key and refresh code.
 */
#include "programs/formloop.h"

#include "forms/fields.h"
#include "screen/helpers.h"
#include "screen/window.h"

namespace programs {

// Both flags are references because they change while the input or exitProgram runs; copies would
// hide that from the loop.
void RunFormLoop(const uint16_t& nextField, const bool& quitRequested,
                 const std::function<void()>& exitProgram) {
  for (;;) {
    forms::Run_Fields(1);
    while (nextField != 1) {
      if (nextField == 0) {
        // Returns only when the save at the exit was refused; the input
        // goes on where the refusal names.
        exitProgram();
        // Still 0: leaves the inner loop, so input restarts at field 1 unless quitRequested asks
        // for the exit again.
        if (nextField == 0) break;
        continue;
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
  // Flushed first, since flushing afterwards would drop the Enter too.
  screen::FlushKeyboard();
  screen::StuffKey(char(13));  // Enter
}

bool TakeTypedText(forms::KeyCode& key, forms::RefreshCode& refresh, const TypedFieldCheck& check) {
  const int id = forms::CurrentField();
  bool stored = forms::Store_Current_Field();
  // Tested before stored, so an empty field passes even when storing it failed.
  if (forms::FieldAt(id).inputText.empty()) return true;
  if (!stored) {
    key = 13;  // Enter
    return false;
  }
  forms::RefreshCode r = 0;
  if (!check || check(id, r)) return true;
  refresh = r;
  key = 0;
  return false;
}

bool SaveStoredValues(bool& recordChanged, const std::function<bool()>& save) {
  const bool typed = forms::Current_Field_Edited();
  const bool saved = save();
  // Set after save(), so a flag cleared there is raised again.
  if (typed) recordChanged = true;
  return saved;
}

}  // namespace programs
