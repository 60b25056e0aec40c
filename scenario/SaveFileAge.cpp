#include "scenario/SaveFileAge.h"

uint64_t SaveFileTimeValue(const FILETIME& time)
{
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool SaveFileOlder(uint64_t a, uint64_t b, uint64_t now)
{
    const bool aAhead = a > now;
    const bool bAhead = b > now;
    if (aAhead != bAhead)
        return aAhead;
    return a < b;
}
