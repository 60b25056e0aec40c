// The suspended game: the automatic save of kind "abort" that leaving a
// running game writes. The player keeps one, but a program ended between
// writing a new one and deleting the old leaves two, and the listing gives
// them in name order; the newest is the game to resume. Used by the menu
// bar's quick-load list and the title's "continue" (which take the newest),
// by the game's start-up (which deletes the others) and by the suspend
// itself (which writes none beside a suspended game that cannot be read).
#pragma once

#include <string>

#include "platform/Win32Types.h"

struct IGScPlayer;

// The local time an automatic save's name records: the fourteen digits
// (year to second) after its kind's prefix, as the player names them
// ("abort" + "YYYYMMDDhhmmss" + attempt digit + ".sav"); with the attempt
// digit, fifteen in all. Empty for any other name. The file name alone, or
// a path.
std::string SuspendSaveStamp(const std::string& fileName);

// Whether suspend save a is newer than b. The time each name records
// decides, not the file's time, which copying or touching the file
// changes; a name recording a time later than now (the local time as
// "YYYYMMDDhhmmss") was written under a clock that ran ahead and counts as
// older than every name up to now; a name recording none counts as older
// than both. Otherwise the name order decides.
bool IsNewerSuspendSave(const std::string& a, const std::string& b, const std::string& now);

// The newest suspend save in the player's save folder (full path), with
// its last write time in *time when time is not null; empty when there is
// none.
std::string NewestSuspendSave(IGScPlayer* player, FILETIME* time);

// The suspended game that a suspend in another folder would replace, for
// the settings sheet that moves the save folder there: the newest (as
// above) of the folder's suspend saves of this application under a name
// the game gives one, which the surplus deletion of the next suspend
// there removes. Full path; empty when there is none. folder: a save
// folder's path with its separator.
std::string NewestSuspendSaveIn(IGScPlayer* player, const std::string& folder);

// The suspended game of a save folder when this account cannot read it:
// the newest (as IsNewerSuspendSave ranks them) of the folder's files under
// a name the game gives a suspend save and of this application's suspend
// saves there is one that cannot be opened for reading (mode 000 or 200).
// Its full path; empty when the newest reads, or there is none. Such a file
// may well be the game the player means to resume, once its mode is
// mended: no suspend save is written beside it (the new one would make it
// the older, and the deletion of the older ones would take it once it
// reads again), and the quick-load list tells of it. folder: a save
// folder's path with its separator.
std::string UnreadableSuspendedGameIn(IGScPlayer* player, const std::string& folder);

// Deletes every suspend save of the player's save folder that bears a name
// the game gives one (SuspendSaveStamp) but the newest of them; how many
// were deleted. A suspend save under any other name stays. Each deletion
// goes to the system log.
int DeleteOlderSuspendSaves(IGScPlayer* player);
