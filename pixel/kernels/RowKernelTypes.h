// Argument shapes of the row kernels reached through the kernel table, and
// small per-channel helpers that several kernel families share.
//
// Every kernel takes a signed pixel count and writes nothing for 0 or less;
// kernels allocate nothing and keep no state.
#pragma once

#include <cstdint>

// Blend rows: destination row combined with a source row in place.
using BlendRowFn = void (*)(uint32_t* dst, const uint32_t* src, int32_t count);
using BlendRowOpacityFn = void (*)(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);

namespace rowk {

inline uint32_t Ch(uint32_t p, int i) { return (p >> (8 * i)) & 0xFF; }
inline uint32_t Pack(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return b | (g << 8) | (r << 16) | (a << 24);
}
// d + floor((s - d) * w / 256); the shift of a negative product floors.
inline int32_t Mix(int32_t d, int32_t s, int32_t w) { return d + (((s - d) * w) >> 8); }
inline uint32_t Scale(uint32_t x, uint32_t w) { return (x * w) >> 8; }
inline uint32_t Sat(uint32_t x) { return x > 255 ? 255 : x; }

// Applies f(d, s, channel) to the three colour channels and puts alpha a.
template <class F>
inline uint32_t Colour(uint32_t d, uint32_t s, uint32_t a, F f) {
    return Pack(f(Ch(d, 0), Ch(s, 0)), f(Ch(d, 1), Ch(s, 1)), f(Ch(d, 2), Ch(s, 2)), a);
}
// Applies f to all four bytes.
template <class F>
inline uint32_t AllFour(uint32_t d, uint32_t s, F f) {
    return Pack(f(Ch(d, 0), Ch(s, 0)), f(Ch(d, 1), Ch(s, 1)), f(Ch(d, 2), Ch(s, 2)), f(Ch(d, 3), Ch(s, 3)));
}

}  // namespace rowk
