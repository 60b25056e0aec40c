// The age of a save file, by the time it was last written, for the
// automatic saves' surplus deletion and for every list of saves ordered by
// time (the load screen's automatic page, the data tool's slot listing).
// A time later than the present is not believed: such a file (written
// while the clock ran ahead and then set back, or copied from another
// machine) counts as older than every file written up to now, so that it
// neither outlives the saves being made now nor heads a list of them.
#pragma once

#include <cstdint>

#include "platform/Win32Types.h"

// A file time as one count of 100-nanosecond steps.
uint64_t SaveFileTimeValue(const FILETIME& time);

// True when a file written at a counts as older than one written at b, with
// now the present (all three as SaveFileTimeValue gives them): every time
// later than now comes before every time up to now, and on each side the
// earlier time is the older. Equal times are neither.
bool SaveFileOlder(uint64_t a, uint64_t b, uint64_t now);
