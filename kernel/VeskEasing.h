// Easing of a value over time. EaseFloat moves from `from` to `to` over
// `duration` ms along one of five curves; the sound streams' volume fades,
// the screen shake and the memory screen use it. Every intermediate result
// is kept in single precision so the curves come out the same everywhere.
#pragma once

#include <cstdint>

// Curves: 0 linear, 1 quadratic ease-out, 2 sine quarter, 3 cosine quarter
// (ease-in), 4 S-curve. Any other number answers from.
float EaseFloat(int32_t curve, int32_t duration, int32_t elapsed, float from, float to);
