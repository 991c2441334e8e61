#include "kernel/settings.h"

namespace kernel {
CoreSettings Core;
Procedure TimerTickVector;
void SetupCountry() {}
void CoreInit() {}
void CoreExitProc() {}
std::string TrimRight(const std::string& s) { return s; }
std::string CenturyDigits() { return "20"; }
std::string StripExtension(const std::string& p) { return p; }
std::string DefaultExtension(const std::string& p, const std::string&) { return p; }
std::string ForceExtension(const std::string& p, const std::string&) { return p; }
}  // namespace kernel
