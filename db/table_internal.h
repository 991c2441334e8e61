// Private to the table layer: helpers shared by its .cpp files.
#pragma once
#include <cstdint>
#include <string>

#include "db/table.h"

namespace db {

// Makes area n (1..35) current without Select's range check.
void SetCurrentArea(uint8_t n);
// The same file: equal stored paths, or the same device and inode.
bool SameFile(const std::string& a, const std::string& b);
// True when the index layer is present and the current area has a
// controlling index.
bool Indexed();
// Reads record n of the area and fills its typed record; false on an error.
bool ReadAndConvert(WorkArea& a, int32_t n);
// Size in the typed record of one field's member.
uint16_t MemberSize(const FieldDef& f);

}  // namespace db
