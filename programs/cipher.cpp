// screen.cik and the master-password gate (layout in cipher.h).
#include "programs/cipher.h"

#include <algorithm>
#include <random>

#include "kernel/kernel.h"
#include "platform/bios.h"
#include "platform/runtime.h"

namespace programs {

namespace {

// The volatile pointer keeps the compiler from dropping the writes as dead stores when the buffer
// is not read again.
void Wipe(uint8_t* p, size_t n) {
  volatile uint8_t* v = p;
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

// An input/output error ends the program, as the run time's I/O check does.
[[noreturn]] void IoFault(int code, const std::string& name) {
  platform::ConsoleWriteLn("I/O error " + std::to_string(code) + " on " + name);
  platform::Halt(code);
}

// A random permutation of 0..255: values drawn at random, skipping those
// already drawn, until all 256 are placed.
std::array<uint8_t, 256> DrawPermutation() {
  std::random_device device;
  std::seed_seq seed{uint32_t(platform::MonotonicMs()),
                     uint32_t(platform::BiosTicks()),
                     device(),
                     device(),
                     device(),
                     device()};
  std::mt19937 random(seed);
  std::array<uint8_t, 256> table{};
  std::array<bool, 256> drawn{};
  // placed advances only when a new value is stored, so a repeated draw costs another turn and
  // table ends with each value once. LoadCipherTable needs that to build a true inverse.
  for (int placed = 0; placed < 256;) {
    uint8_t v = uint8_t(random() & 0xFF);
    if (drawn[v]) continue;
    drawn[v] = true;
    table[size_t(placed++)] = v;
  }
  return table;
}

}  // namespace

// The zeros must go in before clear(), which only resets the length and would leave the characters
// in the buffer.
void WipeText(std::string& s) {
  if (!s.empty()) Wipe(reinterpret_cast<uint8_t*>(s.data()), s.size());
  s.clear();
  s.shrink_to_fit();
}

void OpenBlockFile(BlockFile& f, const std::string& name) {
  f = BlockFile{};
  f.name = name;
  if (platform::FileOpen(name, platform::OpenMode::Read, &f.file) != 0) {
    f.file = platform::kNoFile;
    platform::ConsoleWriteLn(name + " not found");
    platform::Halt(0);
  }
}

void ReadBlock(BlockFile& f, uint8_t* buffer, size_t& count) {
  count = 0;
  int rc = platform::FileRead(f.file, buffer, 512, &count);
  if (rc != 0) IoFault(rc, f.name);
  if (count == 0) f.eof = true;
}

void CloseBlockFile(BlockFile& f) {
  if (f.file != platform::kNoFile) {
    int rc = platform::FileClose(f.file);
    // Forgotten before the result is checked, so a second CloseBlockFile does nothing even after a
    // failed close.
    f.file = platform::kNoFile;
    if (rc != 0) IoFault(rc, f.name);
  }
}

void LoadCipherTable(CipherFile& f) {
  uint8_t buf[512];
  size_t got = 0;
  int rc = platform::FileRead(f.block.file, buf, 5, &got);
  if (rc != 0) IoFault(rc, f.block.name);
  if (got < 5 || !std::equal(buf, buf + 5, kCipherSignature.begin())) {
    platform::ConsoleWriteLn("File not encrypted");
    platform::Halt(1);
  }
  // The two reads together leave the file at offset 261, where the password starts;
  // MasterPasswordGate relies on this for its ReadBlock.
  rc = platform::FileRead(f.block.file, buf, 256, &got);
  if (rc != 0) IoFault(rc, f.block.name);
  if (got < 256) {
    platform::ConsoleWriteLn("Bad or Short encryption table found");
    platform::Halt(2);
  }
  // The inverse table deciphers (a table that is no permutation still gives
  // some inverse; only a real one gives the password back).
  for (int i = 0; i < 256; ++i) f.table[buf[i]] = uint8_t(i);
}

void TranslateBlock(uint8_t* buffer, size_t count, const CipherFile& f) {
  for (size_t i = 0; i < count; ++i) buffer[i] = f.table[buffer[i]];
}

void MasterPasswordGate(const std::string& name) {
  platform::ClrScr();
  int failed = 0;
  CipherFile cf;
  OpenBlockFile(cf.block, name);
  LoadCipherTable(cf);
  uint8_t buf[512];
  size_t got = 0;
  ReadBlock(cf.block, buf, got);
  TranslateBlock(buf, got, cf);
  CloseBlockFile(cf.block);
  Wipe(cf.table.data(), cf.table.size());
  // The block may bring up to 512 bytes; whatever follows the first 255 is ignored.
  size_t n = std::min<size_t>(got, 255);
  std::string password(reinterpret_cast<const char*>(buf), n);
  Wipe(buf, sizeof buf);

  while (true) {
    platform::GotoXY(5, 5);
    platform::ConsoleWrite("Enter Master Password: ");
    std::string typed;
    // Reserved up front so that push_back never moves the text to a new buffer and leaves an
    // unwiped copy in the old one.
    typed.reserve(n + 1);
    // Exactly n keys are taken without looking at them, so Backspace and Enter count as characters
    // too. An extended key arrives as 0 and then its scan code, filling two places.
    for (size_t i = 0; i < n; ++i) {
      typed.push_back(char(kernel::GetKey()));
      platform::ConsoleWrite("*");
    }
    // The Enter, or whatever key ends the entry: read whole, so that an
    // extended key leaves no scan code behind to answer a later question.
    if (kernel::GetKey() == 0) kernel::GetKey();
    bool match = typed == password;
    WipeText(typed);
    if (match) break;
    if (++failed >= 4) {
      // Wiped here because Halt does not return to the wipe after the loop.
      WipeText(password);
      platform::GotoXY(10, 10);
      platform::ConsoleWriteLn("A C C E S S    D E N I E D ");
      platform::Delay(600);
      platform::ClrScr();
      platform::Halt(0);
    }
  }
  WipeText(password);
}

int WriteCipherFile(const std::string& name, const std::string& password) {
  if (password.empty() || password.size() > 255) return 13;
  platform::FileHandle h = platform::kNoFile;
  // An existing file makes this fail and the function return before anything is written or erased,
  // so the erase below can only hit a file created here.
  int rc = platform::FileCreateNew(name, &h, 0600);
  if (rc != 0) return rc;
  std::array<uint8_t, 256> table = DrawPermutation();
  std::string bytes(kCipherSignature.begin(), kCipherSignature.end());
  bytes.append(table.begin(), table.end());
  for (char c : password) bytes.push_back(char(table[uint8_t(c)]));
  rc = platform::FileWrite(h, bytes.data(), bytes.size());
  if (rc == 0) rc = platform::FileCommit(h);
  // Closed even when the write or commit failed; the earliest error is the one returned.
  int rc2 = platform::FileClose(h);
  if (rc == 0) rc = rc2;
  WipeText(bytes);
  Wipe(table.data(), table.size());
  // A partly written file is removed, as it would otherwise make the next attempt fail as already
  // existing.
  if (rc != 0) platform::FileErase(name);
  return rc;
}

}  // namespace programs
