// TruncToInt32: the one conversion of a floating-point coordinate to an
// integer. Truncates toward zero like a cast, but a value beyond the int32
// range gives the nearest end of it and NaN gives 0, so that geometry made
// from a degenerate transform (a zero w, a singular inverse) stays defined.
// Used by the sprites, the dirty lists and the root job's focus boxes.
#pragma once

#include <cstdint>

inline int32_t TruncToInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
