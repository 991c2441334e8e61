// The notes table of the in-process memo tests: NOTES.DBF with a name and a
// memo field (NAME C 10, NOTES M 10) and its memo file NOTES.DBT, in the
// current folder, used in area 1. Its typed record is 16 bytes: the deleted
// flag, NAME (1 + 10), the NOTES block number as an int32 at offset 12.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "db/table.h"
#include "kernel/kernel.h"

namespace support {

// Creates NOTES.DBF and its empty memo file; a failure fails the test.
inline void CreateNotesTable() {
  std::vector<db::FieldDef> f(2);
  f[0].Name = "NAME";
  f[0].FieldType = 'C';
  f[0].Length = 10;
  f[1].Name = "NOTES";
  f[1].FieldType = 'M';
  f[1].Length = 10;
  db::CreateDbf(f, "NOTES.DBF");
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
}

// Opens NOTES.DBF in area 1 on the typed record rec (size bytes), with its
// memo file; a failure fails the test.
inline void UseNotesTable(uint8_t* rec, uint16_t size) {
  db::Select(1);
  db::USE("NOTES", rec, size);
  ASSERT_EQ(kernel::Core.ErrorCode, 0) << kernel::Core.ErrorMsg;
  ASSERT_NE(db::CurrentWorkArea()->MemoFile, nullptr);
}

}  // namespace support
