// vesk-data save slots: the load screen's seventy slots as the screen
// numbers and fills them, read from a save folder.
//
//   vesk-data save slots FOLDER [--app NAME]
//
// One tab-separated line per slot, pages 0-6 then slots 0-9: page, slot,
// number shown (0 on the automatic page), empty|used|unreadable|damaged
// (unreadable: a file the player may not read, as the screen tells it),
// file name, last write "MM/DD hh:mm" in local time, "page/plane/cg/no",
// title (UTF-8); "-" where there is none. The automatic page lists the
// folder's automatic saves newest first. With --app only saves of that
// application ("app/name") count; a file of another application reads as
// damaged. What the game's readers log (a save larger than the game reads)
// goes to standard error, once for each file. Exit 0; 1 when the folder
// cannot be read; 2 for a bad command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// args from the word "save" on; *error holds the reason when not 0.
int RunSaveSlotsCommand(const std::vector<std::string>& args, std::ostream& out, std::string* error);
