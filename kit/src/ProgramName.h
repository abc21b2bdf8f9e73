#pragma once
#include <string>

namespace kit {

// The running executable's path; empty when it cannot be read.
std::string ExecutablePath();
// The executable's file name, which the program's messages begin with; "korvanis" when it cannot be
// read. The text lives as long as the process (Qt keeps a reference to it).
char* ProgramName();

}  // namespace kit
