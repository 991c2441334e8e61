// libFuzzer target: the bytes are a master-password file (screen.cik). The
// gate reads it, deciphers the password and takes four wrong entries; it
// must end in its own refusals (status 0, 1 or 2) or a granted entry,
// never in a crash, a read outside its buffers or a hang. Built only with
// -DFA_FUZZ=ON (clang).
//
// Seeds: programs/fuzz_seeds/SCREEN.CIK is the file `initdata DIR --demo`
// writes:
//   mkdir -p corpus && cp <source>/programs/fuzz_seeds/* corpus/
//   build-fuzz/bin/cipher_fuzz corpus -max_total_time=60 -timeout=10
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runtime.h"
#include "programs/cipher.h"

namespace {

// The file lives in a folder of its own, named by full path: the current
// folder stays where libFuzzer was started.
const std::string& Folder() {
  static std::string dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "fa_cipher_fuzz_XXXXXX").string();
    return std::string(mkdtemp(t.data())) + "/";
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    started = true;
    platform::HeadlessStart(25);
  }
  // A run the gate ended early leaves typed keys behind: each starts with none.
  platform::HeadlessClearKeys();
  kernel::Core = kernel::CoreSettings{};
  const std::string name = Folder() + "SCREEN.CIK";
  platform::FileHandle h;
  if (platform::FileCreate(name, &h) != 0) abort();
  platform::FileWrite(h, data, size);
  platform::FileClose(h);
  // Four wrong entries of any length the file may ask for, each ended.
  std::string typed;
  for (int i = 0; i < 4; ++i) typed += std::string(256, 'x') + "\r";
  platform::HeadlessType(typed);
  try {
    programs::MasterPasswordGate(name);
  } catch (platform::HaltSignal&) {
  } catch (platform::ScriptDry&) {
  }
  // A halt ends the program with the file still open, as the process ends
  // there; here the run goes on, so the handle is closed.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code le;
    if (std::filesystem::read_symlink(e.path(), le).string() == name)
      ::close(std::stoi(e.path().filename().string()));
  }
  return 0;
}
