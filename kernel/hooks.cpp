/*
 * Holds the shared hook table and help procedure, and resets both.
 */
#include "kernel/hooks.h"

namespace kernel {
HookTable Hooks;
HelpProcType HelpProc;
void ClearHooks() {
  Hooks = HookTable{};
  HelpProc = nullptr;
}
}  // namespace kernel
