// mv_ip: the memory screen's motion curve, an ease-out 1 - (1 - x)^2 in
// single precision, and EvalMotionCurve, which moves a value from one end
// to the other along any motion curve over a time. The picture viewer
// scrolls with them.
#pragma once

#include <cstdint>

#include "director/VeskStandMng.h"  // mv_base

class mv_ip final : public mv_base {
public:
    float Evaluate(float x) override;
};

// from when from equals to; to once elapsed reaches duration; from before
// 0; else curve(float(elapsed) / duration) x (to - from) + from, truncated
// toward zero.
int32_t EvalMotionCurve(mv_base* curve, int32_t duration, int32_t elapsed, int32_t from, int32_t to);
