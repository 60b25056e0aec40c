// vesk-data: the command-line tool for the people who build a game's data.
//
//   vesk-data archive pack OUT DIR      a version 2.1 archive of a folder tree
//   vesk-data archive list ARCHIVE      one line per entry: path, tab, size
//   vesk-data archive cat ARCHIVE PATH  an entry's bytes to standard output
//   vesk-data archive extract ARCHIVE DIR
//   vesk-data cdb dump FILE             the text dump of a "CDBD" file
//   vesk-data cdb build FILE.json OUT   a "CDBD" file from a JSON description
//   vesk-data lzss encode|decode        standard input to standard output
//   vesk-data seal | unseal             the sealed form, likewise
//   vesk-data sound info|decode|mix     sounds (see SoundTool.h)
//   vesk-data save header FILE          a save file's header (SaveCommands.h)
//   vesk-data save tree FILE info|body  its info or body tree
//   vesk-data save thumbnail FILE OUT.png [OUT.jpg]  its thumbnail
//   vesk-data table dump FILE           the cells of a CSV or BCS table
//   vesk-data bcs encode|decode         CSV to BCS and back (ScenarioCommands.h)
//   vesk-data scenario tables|tablearchive|run ...   scenario tables and scripts
//   vesk-data stx pack|info|compose ...  character files (StxCommands.h)
//   vesk-data fade TYPE TOTAL ELAPSED OLD NEW OUT [NAME=VALUE]...
//                                       one frame of a scene transition
//                                       (FadeCommand.h)
//
// Names inside archives and CDB trees are Shift-JIS; on the command line, in
// file names and in JSON they are UTF-8 and converted at the boundary.
//
// JSON for "cdb build": the top value is an object, the root node. In any
// object that is a node, a member is
//   an object                a child node (its members are its content),
//   an integer               an integer item (32-bit),
//   a string                 a string item,
//   an array of integers     an integer array item ([] too),
//   an array of strings      a string array item,
//   {"$binary": "0a ff"}     a binary item (hexadecimal bytes, spaces allowed),
//   {"$long": 1}, {"$string": "x"}, {"$longs": [1]}, {"$strings": []}
//                            the same kinds written out explicitly.
// Member names are single keys: '/' and '\' are refused.
//
// Bad input gets one line on standard error and a non-zero exit status
// (1 for bad data or files, 2 for a bad command line). "vesk-data --help"
// prints the usage, one command a line, and exits 0; without a command, or
// with an unknown one, the usage goes to standard error (status 2).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Runs one command; args excludes the program name. Returns the exit status.
int RunDataTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err);
