// indcheck FILE.IND [RECORDS]: checks an index file against every rule of
// the format (db/ind_format.h) and prints what it finds. With RECORDS, also
// that the index matches a table of that many records. Exit status 0 only
// for a sound file, 1 for a broken one, 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/ind_format.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: indcheck FILE.IND [RECORDS]\n");
    return 2;
  }
  long long records = argc == 3 ? std::atoll(argv[2]) : -1;
  db::IndexCheck c = db::CheckIndexFile(argv[1], false, records);
  std::printf("%s: key length %d, %lld records, header count %d, first %d, last %d\n", argv[1],
              c.keyLength, static_cast<long long>(c.records), c.recordCount, c.first, c.last);
  std::printf("nodes reached %lld, free %lld\n", static_cast<long long>(c.reachable),
              static_cast<long long>(c.unreachable));
  for (const std::string& f : c.findings) std::printf("BROKEN: %s\n", f.c_str());
  std::printf("%s\n", c.sound ? "sound" : "NOT sound");
  return c.sound ? 0 : 1;
}
