// What the programs' forms do alike: the main loop of the asset register
// and the account master, the whole screen saved around a help box or menu,
// and a field copied from the previous record being accepted.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace programs {

// The main loop: the input from field 1; then, as long as nextField is not
// 1, the exit when it is 0 (exitProgram returns only when the save at the
// exit was refused, and the loop starts again at field 1), otherwise the
// input from nextField; the exit when quitRequested. Never returns.
[[noreturn]] void RunFormLoop(const uint16_t& nextField, const bool& quitRequested,
                              const std::function<void()>& exitProgram);

// The whole screen, saved for RestoreWholeScreen.
std::vector<uint8_t> SaveWholeScreen();
void RestoreWholeScreen(const std::vector<uint8_t>& saved);

// After a field was copied from the previous record: every field redrawn,
// and an Enter alone in the keyboard buffer, so that the loop accepts the
// field and moves on.
void AcceptCopiedField();

}  // namespace programs
