// vesk-data memory: what the memory screen would list for a game's data.
//
//   vesk-data memory ROOT [GSAVE]
//
// ROOT holds "scenario/" (a folder or an archive); GSAVE is a global save
// file, read as stored (without the application-name test); without it
// nothing is seen. Tab-separated UTF-8 lines, tab by tab (0-7):
//   tab T CODE cg|scene SEEN TOTAL PERCENT
//   entry T I N,N,... BITS locked|open|full      (picture tabs; BITS hex)
//   item T I N LABEL locked|open                 (scene tabs)
// then one "track N FILE VOLUME START TITLE" line per music track and last
// "opens N" or "opens none". Texts escape tab, CR, LF and backslash.
// Writes nothing. Exit 0; 1 bad tables or file; 2 bad command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Runs "memory ..." (args from the word "memory" on). Returns the exit
// status; on failure *error holds the one-line reason.
int RunMemoryCommand(const std::vector<std::string>& args, std::ostream& out, std::string* error);
