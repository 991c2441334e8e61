// Standard input and output of command-line tools (the data initializer):
// lines written to stdout / stderr, and a line read from stdin, without echo
// when stdin is a terminal.
#pragma once
#include <string>

namespace platform {

bool StdinIsTerminal();
// Reads one line (without its line end) from standard input; with echo off
// and stdin a terminal, typed characters are not shown. False at end of input.
bool ReadStdinLine(std::string* line, bool echo = true);
void WriteStdout(const std::string& text);  // as given; add "\n" yourself
void WriteStderr(const std::string& text);

}  // namespace platform
