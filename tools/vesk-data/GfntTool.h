// The "gfnt" commands of vesk-data: font files.
//   vesk-data gfnt make OUT FACE HEIGHT [SCALE]   a font file of a Windows
//                                                 font (FACE in UTF-8, SCALE 4)
//   vesk-data gfnt list FILE                      one tab-separated line per
//       record in file order: code (4 upper-case hex digits), advance, cell
//       height, ascent, black-box left, black-box width, offset, stored
//       size, flags
//   vesk-data gfnt glyph FILE CODE OUT.pgm        the coverage as a P5 PGM
//                                                 (CODE hex, "0x" optional)
// Exit status 0; 1 for a refused file, an absent code, nothing drawn or a
// failed write; 2 for a bad command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// args starts with "gfnt".
int RunGfntCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
