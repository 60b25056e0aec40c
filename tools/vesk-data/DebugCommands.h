// vesk-data debug: talking to a game in its debug wait mode.
//
//   vesk-data debug send NAME FILE   sends FILE's bytes ("-": standard
//                                    input) unchanged as one copy-data
//                                    message to the endpoint NAME (the
//                                    game's is "VeskScenarioTest")
// Exit 0 when every byte was written, 1 when no endpoint answers, the file
// cannot be read or is over 1 MiB, 2 for a bad command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Runs "debug ..." (args from the word "debug" on). Returns the exit
// status; on failure *error holds the one-line reason.
int RunDebugCommand(const std::vector<std::string>& args, std::istream& in, std::string* error);
