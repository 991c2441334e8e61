#include "db/record.h"

namespace db {
bool DoubleToReal48(double, uint8_t out[6]) {
  for (int i = 0; i < 6; ++i) out[i] = 0;
  return true;
}
double Real48ToDouble(const uint8_t[6]) { return 0; }
void PutString(uint8_t *, size_t, const std::string &, uint8_t) {}
std::string GetString(const uint8_t *, size_t, uint8_t) { return {}; }
bool PutReal(uint8_t *, size_t, double) { return true; }
double GetReal(const uint8_t *, size_t) { return 0; }
void PutInt32(uint8_t *, size_t, int32_t) {}
int32_t GetInt32(const uint8_t *, size_t) { return 0; }
void PutBool(uint8_t *, size_t, bool) {}
bool GetBool(const uint8_t *, size_t) { return false; }
bool ParseReal(const std::string &, double *) { return false; }
bool ParseInt32(const std::string &, int32_t *) { return false; }
std::string FormatReal(double, int w, int) { return std::string(w, ' '); }
std::string FormatInt(int64_t, int w, bool) { return std::string(w, ' '); }
}  // namespace db
