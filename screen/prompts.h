// One-key prompts: a prompt written to the console, then a wait for one key.
// Both mark the wait with HelpContext 10 and leave it 0 afterwards; keys come
// through the kernel's KeyWaiting and GetKey.
#pragma once
#include <string>

namespace screen {

// Writes a non-empty prompt, waits for a key and reads it (both halves of an
// extended key), then reads every key still waiting.
void WaitKeyPrompt(const std::string& prompt);
// Writes a non-empty prompt and reads one key into key: 0 for an extended
// key, whose second half is read and dropped.
void ReadKeyPrompt(const std::string& prompt, char& key);

}  // namespace screen
