// tremoc: the configuration program (companies in CONFIG.DBF).
#include "platform/runtime.h"
#include "programs/tremoc/tremoc.h"

int main(int argc, char **argv) { return platform::RunProgram(argc, argv, tremoc::Run); }
