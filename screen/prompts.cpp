// One-key prompts.
#include "screen/prompts.h"

#include "kernel/kernel.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace screen {

namespace {

// One key, both halves of an extended one.
void ReadWholeKey() {
  // A first half of 0 announces a second one; left unread, it would later be taken for a key of
  // its own.
  if (kernel::GetKey() == 0) kernel::GetKey();
}

}  // namespace

void WaitKeyPrompt(const std::string& prompt) {
  if (!prompt.empty()) platform::ConsoleWrite(prompt);
  kernel::Core.HelpContext = kernel::kHelpOneKeyPrompt;
  while (!kernel::KeyWaiting()) kernel::KeyWait(-1);
  ReadWholeKey();
  while (kernel::KeyWaiting()) ReadWholeKey();
  kernel::Core.HelpContext = kernel::kHelpNone;
}

void ReadKeyPrompt(const std::string& prompt, char& key) {
  if (!prompt.empty()) platform::ConsoleWrite(prompt);
  kernel::Core.HelpContext = kernel::kHelpOneKeyPrompt;
  key = static_cast<char>(kernel::GetKey());
  // The second half is read after key is set, so the caller sees 0 and the next read starts at a
  // fresh key.
  if (key == 0) kernel::GetKey();
  kernel::Core.HelpContext = kernel::kHelpNone;
}

}  // namespace screen
