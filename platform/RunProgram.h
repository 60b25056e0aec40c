// Running another program to its end, for the build tools: the arguments
// are passed as they are (no shell); standard input and output are the
// files named (an empty name: /dev/null for input, the caller's output),
// standard error is the caller's.
#pragma once

#include <string>
#include <vector>

// argv[0] is the program's path. Returns its exit status, or -1 when it
// could not be started or ended by a signal; *why then says which.
int RunProgram(const std::vector<std::string>& argv, const std::string& input, const std::string& output,
               std::string* why);
