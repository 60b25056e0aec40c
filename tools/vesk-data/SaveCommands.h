// vesk-data save: looking into save files.
//
//   vesk-data save header FILE          "name: value" lines of the header
//   vesk-data save tree FILE info|body  that tree as "cdb dump" prints it
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Runs "save ..." (args from the word "save" on). Returns the exit status;
// on failure *error holds the one-line reason.
int RunSaveCommand(const std::vector<std::string>& args, std::ostream& out, std::string* error);
