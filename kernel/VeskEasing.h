// Easing of a value over time: from `from` to `to` over `duration` ms along
// one of five curves. EaseFloat (the sound streams' volume fades, the screen
// shake, the memory screen) keeps every intermediate result in single
// precision. EaseByte and EaseValue (every fade, slide and move of the
// director, windows and screens) keep the curve weight in single precision
// and mix the end points in extended precision, truncating toward zero.
#pragma once

#include <cstdint>

// Curves: 0 linear, 1 quadratic ease-out, 2 sine quarter, 3 cosine quarter
// (ease-in), 4 S-curve. Any other number answers from.
float EaseFloat(int32_t curve, int32_t duration, int32_t elapsed, float from, float to);

// The same curves for bytes (alphas) and 32-bit values.
uint8_t EaseByte(int32_t curve, int32_t duration, int32_t elapsed, uint8_t from, uint8_t to);
int32_t EaseValue(int32_t curve, int32_t duration, int32_t elapsed, int32_t from, int32_t to);

// EaseValue over unsigned 32-bit end points and result (the shading-off
// fade's step times run up to the whole fade length).
uint32_t EaseUInt(int32_t curve, uint32_t duration, int32_t elapsed, uint32_t from, uint32_t to);
