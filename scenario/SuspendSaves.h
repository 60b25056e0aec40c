// The suspended game: the automatic save of kind "abort" that leaving a
// running game writes. The player keeps one, but a program ended between
// writing a new one and deleting the old leaves two, and the listing gives
// them in name order; the newest is the game to resume. Only this
// account's own suspend saves that it can read are the suspended game: a
// save folder shared with other accounts holds theirs too, which are never
// offered, counted or deleted here, and one of the player's that cannot be
// read (mode 000 or 200) is never deleted either: it stays for the player
// to mend, and the quick-load list tells of it. Used by the menu bar's
// quick-load list and the title's "continue" (which take the newest), by
// the game's start-up (which deletes the others) and by the settings
// sheet's move of the save folder.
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

// The newest of this account's own suspend saves that it can read in the
// player's save folder (full path), with its last write time in *time when
// time is not null; empty when there is none.
std::string NewestSuspendSave(IGScPlayer* player, FILETIME* time);

// The suspended game that a suspend in another folder would replace, for
// the settings sheet that moves the save folder there: the newest (as
// above) of this account's own suspend saves of this application there
// under a name the game gives one, which the surplus deletion of the next
// suspend there removes. Full path; empty when there is none. folder: a save
// folder's path with its separator.
std::string NewestSuspendSaveIn(IGScPlayer* player, const std::string& folder);

// A suspend save of the player's that cannot be read: the newest (as
// IsNewerSuspendSave ranks them) of this account's own files in a save
// folder under a name the game gives a suspend save that cannot be opened
// for reading (mode 000 or 200: restored from a backup so, say). It may
// well be a game the player means to resume once its mode is mended: it is
// not the suspended game (a suspend writes its own beside it), but it is
// never deleted, pruned or counted against the limit, and the quick-load
// list tells of it beside the suspended game. Full path; empty when there
// is none. folder: a save folder's path with its separator.
std::string UnreadableSuspendSaveIn(const std::string& folder);

// Deletes every one of this account's own readable suspend saves in the
// player's save folder that bears a name the game gives one
// (SuspendSaveStamp) but the newest of them; how many were deleted. A
// suspend save under any other name, one that cannot be read and another
// account's file stay. Each deletion goes to the system log.
int DeleteOlderSuspendSaves(IGScPlayer* player);
