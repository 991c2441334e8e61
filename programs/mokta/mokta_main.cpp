// mokta N: the account master of the company in record N of CONFIG.DBF.
#include "platform/runtime.h"
#include "programs/mokta/mokta.h"

int main(int argc, char **argv) { return platform::RunProgram(argc, argv, mokta::Run); }
