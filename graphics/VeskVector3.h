// VeskVector3: a point or vector of three floats, as sprites keep their
// positions, origins, pivots and screen corners.
#pragma once

#include "kernel/FloatToInt.h"
#include "platform/Win32Types.h"

struct VeskVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // x and y truncated toward zero (saturating; NaN gives 0).
    POINT ToPoint() const { return POINT{TruncToInt32(x), TruncToInt32(y)}; }
};
