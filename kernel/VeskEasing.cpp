#include "kernel/VeskEasing.h"

#include <cmath>
#include <cstdint>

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

namespace {
// The curve weight of EaseByte and EaseValue, stored in single precision;
// false for a curve number outside 0-4. Only called with 0 <= elapsed <
// duration.
bool ExtendedWeight(int32_t curve, int32_t duration, int32_t elapsed, float* weight)
{
    const float t = float(elapsed) / float(duration);
    const long double pi = 3.141592L;
    const long double lt = t;
    switch (curve) {
    case 0:
        *weight = t;
        return true;
    case 1: {
        // 1 - (elapsed - duration)^2 / duration^2; the squares do not fit in
        // 32 bits for long durations.
        const long double d = (long double)elapsed - (long double)duration;
        const long double n = (long double)duration;
        *weight = float(1.0L - (d * d) / (n * n));
        return true;
    }
    case 2:
        *weight = float(std::sin(lt * pi * 0.5L));
        return true;
    case 3:
        *weight = float(1.0L - std::cos(lt * pi * 0.5L));
        return true;
    case 4:
        *weight = float((std::cos(pi - lt * pi) + 1.0L) * 0.5L);
        return true;
    default:
        return false;
    }
}

// from * (1 - w) + to * w in extended precision, truncated toward zero and
// kept inside the 32-bit range (the weight stays within 0..1, so only
// rounding at the ends could step outside).
long double Mix(long double from, long double to, float weight)
{
    const long double w = weight;
    return from * (1.0L - w) + to * w;
}

int32_t TruncateToInt32(long double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0L)
        return INT32_MAX;
    if (value <= -2147483648.0L)
        return INT32_MIN;
    return int32_t(value);
}
} // namespace

int32_t EaseValue(int32_t curve, int32_t duration, int32_t elapsed, int32_t from, int32_t to)
{
    if (from == to)
        return from;
    if (elapsed >= duration)
        return to;
    if (elapsed < 0)
        return from;
    float w;
    if (!ExtendedWeight(curve, duration, elapsed, &w))
        return from;
    return TruncateToInt32(Mix(from, to, w));
}

uint32_t EaseUInt(int32_t curve, uint32_t duration, int32_t elapsed, uint32_t from, uint32_t to)
{
    if (from == to)
        return from;
    // The elapsed time is compared as a 64-bit number, so a duration above
    // INT32_MAX is never reached by a negative-looking elapsed time.
    if (int64_t(elapsed) >= int64_t(duration))
        return to;
    if (elapsed < 0)
        return from;
    float w;
    if (!ExtendedWeight(curve, int32_t(duration > uint32_t(INT32_MAX) ? INT32_MAX : duration), elapsed, &w))
        return from;
    const long double v = Mix((long double)from, (long double)to, w);
    if (!(v == v) || v <= 0.0L)
        return 0;
    if (v >= 4294967295.0L)
        return UINT32_MAX;
    return uint32_t(uint64_t(v));
}

// A byte eases as a value and keeps its low eight bits.
uint8_t EaseByte(int32_t curve, int32_t duration, int32_t elapsed, uint8_t from, uint8_t to)
{
    return uint8_t(uint32_t(EaseValue(curve, duration, elapsed, from, to)) & 0xFF);
}
