// The "stx" commands of vesk-data: character files.
//
//   vesk-data stx pack OUT INFO.json DIR
//       an STX file: entry "info" the tree INFO.json describes (as for
//       "cdb build"), every file under DIR an entry named by its relative
//       path; refused when the tree has no "StxInfo" node or a layer's
//       "filename" names no entry.
//   vesk-data stx info FILE
//       tab-separated lines in tree order:
//         frame L T R B              the stand's frame rectangle
//         face F D                   face F uses base D
//         cloth D NAME LAYER         the body layer of base D in a cloth
//         faces D F LAYER...         the face layers of base D, face F
//         layer NAME ENTRY L T R B OPTION
//   vesk-data stx compose FILE CLOTH FACE OUT [--frame N]
//       composes the cloth and face; prints "base L T R B" and a line
//       "frame I L T R B" per frame, and writes the base picture (or frame
//       N) as "image decode" writes.
//
// Names are UTF-8 here and Shift-JIS inside. Exit status 1 for a refused
// file, 2 for a bad command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// args starts with "stx".
int RunStxCommand(const std::vector<std::string>& args, std::ostream& out);
