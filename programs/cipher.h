// The master-password file screen.cik and the gate that guards the
// configuration program.
//
// screen.cik, read as bytes:
//   offset 0    5 bytes  signature: length byte 4, then the marker "FAC1"
//   offset 5  256 bytes  permutation table P (every value 0..255 once)
//   offset 261  n bytes  the master password, each byte stored as P[plain]
//                        (n at most 255)
// Deciphering uses the inverse Q of P: plain = Q[stored].
//
// Callers may rely on:
//  - The gate ends the program itself (platform::Halt): status 0 for a
//    missing file (its name and " not found") and after the fourth wrong
//    entry, 1 for a file without the signature, 2 for a short table. It
//    returns only when the password was typed.
//  - The deciphered password and the typed text are wiped from memory after
//    the comparison; nothing is written anywhere.
//  - WriteCipherFile creates screen.cik readable and writable by its owner
//    only (mode 0600) and never replaces an existing file.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace programs {

constexpr std::array<uint8_t, 5> kCipherSignature{4, 'F', 'A', 'C', '1'};
constexpr const char* kCipherFileName = "screen.cik";

// A file read as a stream of bytes.
struct BlockFile {
  platform::FileHandle file = platform::kNoFile;
  std::string name;
  bool eof = false;
};
// A block file with its translation table.
struct CipherFile {
  BlockFile block;
  std::array<uint8_t, 256> table{};
};

// Opens an existing file for reading; when it cannot be opened the console
// gets name + " not found" and the program ends with status 0. (A new file
// is written by WriteCipherFile, which reports its errors to its caller.)
void OpenBlockFile(BlockFile& f, const std::string& name);
// Reads up to 512 bytes (count: bytes read); a read of 0 sets eof.
void ReadBlock(BlockFile& f, uint8_t* buffer, size_t& count);
void CloseBlockFile(BlockFile& f);
// Reads the signature and the table and keeps its inverse (status 1 / 2 on
// a missing signature / short table).
void LoadCipherTable(CipherFile& f);
// Each of the first count bytes b becomes table[b].
void TranslateBlock(uint8_t* buffer, size_t count, const CipherFile& f);

// The gate: returns when the master password was typed (see above). The
// file is screen.cik in the current folder; tools and the fuzz target may
// name another.
void MasterPasswordGate(const std::string& name = kCipherFileName);

// Writes a new screen.cik (or the given name) holding password (1 to 255
// bytes). Returns 0 or the DOS code (80 when the file exists).
int WriteCipherFile(const std::string& name, const std::string& password);

// Overwrites the characters of s with zeros before emptying it.
void WipeText(std::string& s);

}  // namespace programs
