// What the programs' forms do alike: the main loop of the asset register
// and the account master, the whole screen saved around a help box or menu,
// and a field copied from the previous record being accepted.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "forms/fields.h"

namespace programs {

// The main loop: the input from field 1; then, as long as nextField is not
// 1, the exit when it is 0 (exitProgram returns only when the save at the
// exit was refused, having set nextField to where the input goes on),
// otherwise the input from nextField; the exit when quitRequested. Never
// returns.
[[noreturn]] void RunFormLoop(const uint16_t& nextField, const bool& quitRequested,
                              const std::function<void()>& exitProgram);

// The whole screen, saved for RestoreWholeScreen.
std::vector<uint8_t> SaveWholeScreen();
void RestoreWholeScreen(const std::vector<uint8_t>& saved);

// After a field was copied from the previous record: every field redrawn,
// and an Enter alone in the keyboard buffer, so that the loop accepts the
// field and moves on.
void AcceptCopiedField();

// The checks of leaving field id that a save runs on the text being typed
// there (never a look-up that loads another record). False when the field
// is refused: its message was shown and refresh says how the input goes on.
using TypedFieldCheck = std::function<bool(int id, forms::RefreshCode& refresh)>;

// A key that saves or asks to save what the form shows (a save question,
// the exit): the text being typed in the current field is stored into its
// variable and put through check. False when it was refused and the key is
// to do nothing more: a text the loop's own check refuses (a number that
// does not read or lies out of its range) becomes an Enter, so that the
// loop shows why and keeps the field. An empty field holds nothing typed
// to check: it is stored when it may be empty, and otherwise its variable
// keeps what was stored before.
bool TakeTypedText(forms::KeyCode& key, forms::RefreshCode& refresh, const TypedFieldCheck& check);

// F9: save() saves the values stored so far, the text being typed staying
// in its field; while that text is not stored the record still counts as
// changed, so that the next save question asks. save()'s result.
bool SaveStoredValues(bool& recordChanged, const std::function<bool()>& save);

}  // namespace programs
