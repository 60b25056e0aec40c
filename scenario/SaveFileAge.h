// The age of a save file, by the time it was last written, for the
// automatic saves' surplus deletion and for every list of saves ordered by
// time (the load screen's automatic page, the data tool's slot listing).
// A time later than the present is not believed: such a file (written
// while the clock ran ahead and then set back, or copied from another
// machine) counts as older than every file written up to now, so that it
// neither outlives the saves being made now nor heads a list of them.
//
// Also the names the game gives its automatic saves: the prefix of the
// kind ("auto", "abort" or "etc"), fourteen digits of the local time of
// the writing (year to second), one attempt digit and ".sav". Only such
// names are the game's own: a save the player copied or renamed is never
// counted, pruned or deleted as one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Win32Types.h"

// A file time as one count of 100-nanosecond steps.
uint64_t SaveFileTimeValue(const FILETIME& time);

// True when a file written at a counts as older than one written at b, with
// now the present (all three as SaveFileTimeValue gives them): every time
// later than now comes before every time up to now, and on each side the
// earlier time is the older. Equal times are neither.
bool SaveFileOlder(uint64_t a, uint64_t b, uint64_t now);

// The fifteen digits (time and attempt) of an automatic save's name with
// the given prefix, or with any of the three when prefix is null; the
// letters exactly as the game writes them (small), though the file layer
// matches names in any case: a name in other letters is the player's. The
// file name alone or a path. Empty for any other name.
std::string AutoSaveNameStamp(const std::string& fileName, const char* prefix = nullptr);

// The local time as an automatic save's name records it: "YYYYMMDDhhmmss".
std::string AutoSaveTimeNow();

// One save file a listing found: its last write time (SaveFileTimeValue)
// and its path.
struct FoundSaveFile {
    uint64_t lastWrite = 0;
    std::string path;
};

// The present that every list of saves and the surplus deletion age the
// files against: the clock's time (clockNow), raised to the time the file
// system gave the save written last when that is later. That save is, of
// the game's own automatic saves among the files, the one whose name
// records the latest time up to localNow (AutoSaveTimeNow): its name comes
// from this machine's clock, its file time from the disk's, which on a
// file server may run a little ahead; files the disk stamped just now then
// stay the newest. A name recording a later time was written under a clock
// that ran ahead and is not taken.
uint64_t SaveFilesNow(const std::vector<FoundSaveFile>& files, uint64_t clockNow, const std::string& localNow);
