// initdata: sets up a data folder for the suite (see initdata.h).
#include <string>
#include <vector>

#include "tools/initdata/initdata.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return initdata::Main(args);
}
