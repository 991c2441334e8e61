#include "kernel/keys.h"

namespace kernel {
bool KeyWaiting() { return false; }
uint8_t GetKey() { return 0; }
uint8_t LastKeyChar() { return 0; }
uint8_t LastKeyScan() { return 0; }
int KeyLockMatched() { return 0; }
}  // namespace kernel
