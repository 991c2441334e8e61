#include "db/dbf_file.h"

namespace db {
void OpenDbf(WorkArea &) {}
void CreateDbf(FieldDef *, int, const std::string &) {}
void CreateDbf(std::vector<FieldDef> &fields, const std::string &name) {
  CreateDbf(fields.data(), int(fields.size()), name);
}
void GetDbfRecord(WorkArea &, int32_t) {}
void PutDbfRecord(WorkArea &, int32_t) {}
void AppendDbfRecord(WorkArea &) {}
void WriteDeleteFlag(WorkArea &, int32_t) {}
void StampHeader(WorkArea &) {}
void UpdateHeader(WorkArea &) {}
void CloseDbf(WorkArea &) {}
void FlushFile(platform::FileHandle) {}
bool FlushSwitch() { return false; }
void SetFlushSwitch(bool) {}
bool RecountSwitch() { return false; }
void SetRecountSwitch(bool) {}
void BusyOn() {}
void BusyOff() {}
void BusyTick() {}
bool BusyIsOn() { return false; }
void BusyInit() {}
void UpperCase(std::string &) {}
std::string StripLeading(const std::string &s) { return s; }
uint16_t HeaderWord(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
int32_t HeaderLong(const uint8_t *p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}
}  // namespace db
