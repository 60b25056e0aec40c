#include "kernel/VeskEasing.h"

#include <cmath>

namespace {
// The curves use this value of pi, not the full one.
constexpr float kPi = 3.141592f;
} // namespace

float EaseFloat(int32_t curve, int32_t duration, int32_t elapsed, float from, float to)
{
    if (from == to)
        return from;
    if (elapsed >= duration)
        return to;
    if (elapsed < 0)
        return from;
    const float t = float(elapsed) / float(duration);
    float f;
    switch (curve) {
    case 0:
        f = t;
        break;
    case 1: {
        const float d = float(elapsed - duration);
        const float square = d * d;
        const float inverse = 1.0f / (float(duration) * float(duration));
        f = 1.0f - square * inverse;
        break;
    }
    case 2:
        f = std::sin(t * kPi * 0.5f);
        break;
    case 3:
        f = 1.0f - std::cos(t * kPi * 0.5f);
        break;
    case 4:
        f = (std::cos(kPi - t * kPi) + 1.0f) * 0.5f;
        break;
    default:
        return from;
    }
    const float a = from * (1.0f - f);
    const float b = to * f;
    return a + b;
}
