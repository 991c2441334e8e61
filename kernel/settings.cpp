// Settings, country conventions, kernel start-up and exit, text and
// file-name helpers.
#include "kernel/settings.h"

#include <cctype>

#include "kernel/errors.h"
#include "kernel/hooks.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace kernel {

CoreSettings Core;
Procedure TimerTickVector;

namespace {

constexpr size_t kMaxPath = 79;
constexpr size_t kMaxExt = 3;

// Holds the slot's content from CoreInit until CoreExitProc puts it back.
Procedure savedTimerTick;
int exitToken = 0;  // 0: CoreExitProc not linked

std::string DeleteAll(std::string s, char c) {
  std::string out;
  for (char ch : s)
    if (ch != c) out += ch;
  return out;
}

// Decimal value of a text of digits only; false when it is empty or holds
// anything else.
bool DecimalValue(const std::string& s, int* value) {
  if (s.empty()) return false;
  // Built in a local, so the caller's value stays untouched on failure. SetupCountry passes at
  // most three characters, so v cannot exceed 999.
  int v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  *value = v;
  return true;
}

struct PathParts {
  std::string dir, name, ext;  // ext includes its dot
};

// Splits as DOS does: directory through the last "\", "/" or ":", name,
// extension from the last "." of the name part.
PathParts SplitPath(const std::string& path) {
  PathParts p;
  size_t cut = path.find_last_of("\\/:");
  size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
  p.dir = path.substr(0, nameStart);
  std::string rest = path.substr(nameStart);
  // Searching only the name part keeps a dot in the directory from counting: "A.B\NAME" has no
  // extension. A name whose only dot comes first, such as ".X", is all extension.
  size_t dot = rest.rfind('.');
  if (dot == std::string::npos) {
    p.name = rest;
  } else {
    p.name = rest.substr(0, dot);
    p.ext = rest.substr(dot);
  }
  return p;
}

// A path or result above 79 characters would name another file once cut.
bool PathTooLong(const std::string& path, const char* proc) {
  if (path.size() <= kMaxPath) return false;
  // With HaltOnError on this does not return; otherwise the caller gets true and hands back an
  // empty path.
  SignalError(220, "File name longer than 79 characters: " + path + " [" + proc + "]");
  return true;
}

}  // namespace

void SetupCountry() {
  int code = platform::DosCountry();
  if (code < 0) code = 0;
  // A COUNTRY setting replaces the system's country, even when it is no
  // number: its blanks dropped, the first three characters without their
  // leading zeros are the code (0 when nothing or no number is left).
  const std::string value = platform::GetEnv("COUNTRY");
  if (!value.empty()) {
    std::string digits = DeleteAll(value, ' ').substr(0, 3);
    size_t lead = digits.find_first_not_of('0');
    digits = lead == std::string::npos ? std::string() : digits.substr(lead);
    if (!DecimalValue(digits, &code)) code = 0;
  }
  uint8_t country;
  switch (code) {
    case 33:
      country = 4;
      break;
    case 34:
      country = 6;
      break;
    case 39:
      country = 3;
      break;
    case 44:
      country = 2;
      break;
    case 49:
      country = 5;
      break;
    default:
      country = 0;
  }
  Core.CountryCode = country;
  Core.DateStyle = country;
  if (country >= 3 && country <= 6) {
    Core.DecimalChar = ',';
    Core.ThousandsChar = '.';
  } else {
    Core.DecimalChar = '.';
    Core.ThousandsChar = ',';
  }
}

void CoreInit() {
  // Must come before ErrorDisplay and CurrentArea are set below, or it would wipe them.
  ClearHooks();
  savedTimerTick = TimerTickVector;
  // On a repeated start the earlier link is dropped, so the exit procedure is chained only once.
  if (exitToken != 0) platform::RemoveExitProc(exitToken);
  exitToken = platform::AddExitProc(CoreExitProc);
  SetupCountry();
  Hooks.ErrorDisplay = ShowErrorAndHalt;
  Hooks.CurrentArea = 1;
}

void CoreExitProc() {
  if (exitToken != 0) {
    platform::RemoveExitProc(exitToken);  // a no-op when the chain unlinked it
    exitToken = 0;
  }
  TimerTickVector = savedTimerTick;
}

std::string TrimRight(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return s.substr(0, end);
}

std::string CenturyDigits() {
  int century = platform::GetDosDate().year / 100;
  // Year 2026 gives 20; a one-digit result is padded with a zero on the left.
  std::string s = std::to_string(century % 100);
  if (s.size() < 2) s.insert(0, 1, '0');
  return s;
}

std::string StripExtension(const std::string& path) {
  if (PathTooLong(path, "StripExtension")) return {};
  PathParts p = SplitPath(path);
  return p.dir + p.name;
}

std::string DefaultExtension(const std::string& path, const std::string& ext) {
  if (PathTooLong(path, "DefaultExtension")) return {};
  PathParts p = SplitPath(path);
  if (!p.ext.empty()) return path;
  std::string result = path + "." + ext.substr(0, kMaxExt);
  // The input may fit while the result does not: 77 characters plus ".DBF" make 81.
  if (PathTooLong(result, "DefaultExtension")) return {};
  return result;
}

std::string ForceExtension(const std::string& path, const std::string& ext) {
  if (PathTooLong(path, "ForceExtension")) return {};
  PathParts p = SplitPath(path);
  // The old extension is dropped with its dot, so "DATA." and "DATA.OLD" both become "DATA.IND"
  // for "IND".
  std::string result = p.dir + p.name + "." + ext.substr(0, kMaxExt);
  if (PathTooLong(result, "ForceExtension")) return {};
  return result;
}

std::string LeadingFileName(const std::string& text) {
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return text;
  // The longest folder part holding the blank that names a folder on the disk.
  for (size_t sep = text.find_last_of("/\\"); sep != std::string::npos && sep > blank;
       sep = text.find_last_of("/\\", sep - 1))
    if (platform::DirExistsDos(text.substr(0, sep + 1))) return text.substr(0, text.find(' ', sep));
  return text.substr(0, blank);
}

}  // namespace kernel
