#include "screens/mv_ip.h"

#include "kernel/FloatToInt.h"

// Eases out along a curve and moves an integer between two ends along any mv_base curve.
float mv_ip::Evaluate(float x)
{
    const float rest = 1.0f - x;
    return 1.0f - rest * rest;
}

int32_t EvalMotionCurve(mv_base* curve, int32_t duration, int32_t elapsed, int32_t from, int32_t to)
{
    if (from == to)
        return from;
    if (elapsed >= duration)
        return to;
    if (elapsed < 0 || curve == nullptr)
        return from;
    const float x = float(elapsed) / float(duration);
    // At half time the curve gives 0.75, so 0 to 100 yields 75. The 64-bit difference keeps to -
    // from from overflowing.
    const float value = curve->Evaluate(x) * float(int64_t(to) - int64_t(from)) + float(from);
    return TruncToInt32(value);
}
