// The "fade" command of vesk-data: one frame of a scene transition.
//
//   vesk-data fade TYPE TOTAL ELAPSED OLD NEW OUT [NAME=VALUE]...
//       the plug-in the director makes for a page whose transition is TYPE
//       with the parameters NAME=VALUE, run over TOTAL ms from the picture
//       OLD to the picture NEW: Begin, BeginEx, Update at ELAPSED, then
//       Draw on a black opaque target of NEW's size, written as "image
//       decode" writes OUT. Besides the page's parameters:
//         file=PATH         (cross) the rule: a host file, an alpha map or
//                           an image
//         from=X,Y,ZX,ZY    (zoom) placement of OLD: offset and zoom in
//         to=X,Y,ZX,ZY      1/4096 (default 0,0,4096,4096), and of NEW
//         seed=N            (block) the random sequence, 1 by default
//
// Exit status 1 for files that do not load or pictures of unequal sizes,
// 2 for a bad command line.
#pragma once

#include <string>
#include <vector>

// args starts with "fade".
int RunFadeCommand(const std::vector<std::string>& args);
