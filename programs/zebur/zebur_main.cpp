// zebur N: the asset register of the company in record N of CONFIG.DBF.
#include "platform/runtime.h"
#include "programs/zebur/zebur.h"

int main(int argc, char** argv) { return platform::RunProgram(argc, argv, zebur::Run); }
