// libFuzzer target: the bytes are a linked screen library (they begin with
// its signature 02h "SL" 02h) or one SQZ screen image (any other bytes).
// Looking screens up with PopObjLib and showing them with DisplaySqz,
// menus included, must end in a screen drawn or an error through the error
// path, never in a crash, a read outside the bytes or a hang. Built only
// with -DFA_FUZZ=ON (clang).
//
// Seeds: screen/fuzz_seeds/ holds the three programs' own libraries as the
// build links them (*.SL) and each of their screens on its own (*.SQZ):
//   mkdir -p corpus && cp <source>/screen/fuzz_seeds/* corpus/
//   build-fuzz/bin/sqz_fuzz corpus -max_total_time=60 -timeout=10
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "screen/menu.h"
#include "screen/sqz.h"

namespace {

// Keys for a menu the screen may run: moves, a hot key, Enter, then Esc.
const std::vector<uint16_t> kMenuKeys = {
    platform::keys::Down, platform::keys::Right, 0x1E41, platform::keys::Enter, platform::keys::Esc,
    platform::keys::Esc,  platform::keys::Esc};

template <class F>
void Guarded(F&& f) {
  // A screen that ended before its menu read the keys leaves them behind:
  // each look-up starts with only its own.
  platform::HeadlessClearKeys();
  platform::HeadlessKeys(kMenuKeys);
  kernel::Core.ErrorCode = 0;
  try {
    f();
  } catch (platform::ScriptDry&) {  // a menu that wanted more keys
  } catch (platform::HaltSignal&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    started = true;
    platform::HeadlessStart(25);
  }
  kernel::Core = kernel::CoreSettings{};
  kernel::Core.HaltOnError = false;
  screen::ScreenModuleInit();
  const bool library =
      size >= 4 && data[0] == 0x02 && data[1] == 'S' && data[2] == 'L' && data[3] == 0x02;
  if (library) {
    screen::LinkedLibrary lib{data, size};
    // The names in the directory (as far as the bytes hold it), and two
    // that sort before and after every name.
    std::vector<std::string> names = {"", "ZZZZZZZZ"};
    for (int i = 0; i < screen::kSlMaxScreens && names.size() < 8; ++i) {
      size_t at = size_t(screen::kSlDirOffset + i * screen::kSlDirEntrySize);
      if (at + 8 > size) break;
      names.emplace_back(reinterpret_cast<const char*>(data + at), 8);
    }
    for (const auto& n : names) Guarded([&] { screen::PopObjLib(lib, n); });
  } else {
    Guarded([&] { screen::DisplaySqz(data, size); });
  }
  screen::ScreenModuleExit();
  return 0;
}
