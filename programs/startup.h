// What the three programs do alike at start-up and in their forms: the
// modules' initialisation order.
#pragma once

namespace programs {

// Every module's initialisation, in dependency order: the kernel, the
// printer-status device, the table and index layers, the SAY/GET module and
// the screen library, the modules the program links beside them, the pick
// list, the message box, the date module and last the field-input module.
// memoLayer, when given, is the memo layer's initialisation (only the asset
// register links it), run before the pick list's.
void InitModules(void (*memoLayer)() = nullptr);

}  // namespace programs
