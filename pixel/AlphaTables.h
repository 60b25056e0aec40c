// The two 256 x 256 multiply tables of the surface drivers and the
// per-pixel operations that the rectangle, quad, fill and bilinear drivers
// apply to one destination pixel.
//
// Every formula is exact integer arithmetic on 8-bit channels; these inline
// functions are the reference that any vector version must equal bit for bit.
#pragma once

#include <cstdint>

// AlphaMulTable[j * 256 + i] = floor(i * j / 255);
// AlphaInvMulTable[j * 256 + i] = floor(i * (255 - j) / 255).
extern uint8_t AlphaMulTable[65536];
extern uint8_t AlphaInvMulTable[65536];

// Fills both tables. Called once from the engine's factory registration;
// the tables are also filled at program start, so calling it again only
// rewrites the same values.
void BuildAlphaTables();

namespace pixelops {

inline uint32_t Ch(uint32_t p, int shift) { return (p >> shift) & 0xFF; }
inline uint32_t Mul255(uint32_t j, uint32_t i) { return AlphaMulTable[(j << 8) | i]; }
inline uint32_t InvMul255(uint32_t j, uint32_t i) { return AlphaInvMulTable[(j << 8) | i]; }

// Straight-alpha over of src onto dst with source alpha sa.
inline void OverWithAlpha(uint32_t& d, uint32_t s, uint32_t sa) {
    // Exact shortcuts of the formula below: an opaque source gives its colour
    // and alpha 255, a transparent one leaves the pixel as it is.
    if (sa == 255) {
        d = s | 0xFF000000u;
        return;
    }
    if (sa == 0) return;
    const uint32_t da = d >> 24;
    const uint32_t dw = InvMul255(sa, da);
    const uint32_t a = sa + dw;
    if (a == 0) {
        d &= 0x00FFFFFF;
        return;
    }
    const uint32_t ws = 255 * sa / a;
    const uint32_t wd = 255 * dw / a;
    uint32_t out = a << 24;
    for (int sh = 0; sh < 24; sh += 8)
        out |= (Mul255(ws, Ch(s, sh)) + Mul255(wd, Ch(d, sh))) << sh;
    d = out;
}

// floor(s * w / 255) + floor(d * (255 - w) / 255) per colour channel; the
// destination's top byte kept.
inline uint32_t Mix(uint32_t d, uint32_t s, uint32_t w) {
    uint32_t out = d & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8)
        out |= (Mul255(w, Ch(s, sh)) + InvMul255(w, Ch(d, sh))) << sh;
    return out;
}

}  // namespace pixelops

// Straight-alpha over with the source's own alpha.
inline void PixelOver(uint32_t& d, uint32_t s) { pixelops::OverWithAlpha(d, s, s >> 24); }

// Over with source alpha floor(s.a * opacity / 255).
inline void PixelOverOpacity(uint32_t& d, uint32_t s, uint32_t opacity) {
    pixelops::OverWithAlpha(d, s, pixelops::Mul255(opacity, s >> 24));
}

// Over with the given alpha; the source's top byte is not read.
inline void PixelOverConstAlpha(uint32_t& d, uint32_t s, uint32_t alpha) {
    pixelops::OverWithAlpha(d, s, alpha);
}

// Source colour, alpha 255.
inline void PixelOpaque(uint32_t& d, uint32_t s) { d = s | 0xFF000000u; }

// Weighted mix by floor(s.a * opacity / 255); destination top byte kept.
inline void PixelBlendOpacity(uint32_t& d, uint32_t s, uint32_t opacity) {
    d = pixelops::Mix(d, s, pixelops::Mul255(opacity, s >> 24));
}

namespace pixelops {
inline void AddWeighted(uint32_t& d, uint32_t s, uint32_t w) {
    uint32_t out = d & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) {
        uint32_t v = Ch(d, sh) + Mul255(w, Ch(s, sh));
        out |= (v > 255 ? 255 : v) << sh;
    }
    d = out;
}
}  // namespace pixelops

// Saturating add of the source weighted by floor(s.a * opacity / 255).
inline void PixelAddOpacity(uint32_t& d, uint32_t s, uint32_t opacity) {
    pixelops::AddWeighted(d, s, pixelops::Mul255(opacity, s >> 24));
}

// Saturating add of the source weighted by the opacity.
inline void PixelAddConst(uint32_t& d, uint32_t s, uint32_t opacity) {
    pixelops::AddWeighted(d, s, opacity);
}

// 16-bit lane arithmetic of the vector drivers, written per lane. A lane
// difference times a weight f * 128, high half kept: floor(diff * f / 512).
namespace lanes {

inline int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// floor(diff * f / 512) for diff in -255..255 and f in 0..255.
inline int32_t HiMul512(int32_t diff, int32_t f) { return (diff * f) >> 9; }

// d + 2 * floor((s - d) * f / 512) in all four lanes, clamped.
inline uint32_t Fade(uint32_t d, uint32_t s, uint32_t f) {
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        const int32_t dc = (d >> sh) & 0xFF, sc = (s >> sh) & 0xFF;
        out |= static_cast<uint32_t>(Clamp255(dc + 2 * HiMul512(sc - dc, static_cast<int32_t>(f)))) << sh;
    }
    return out;
}

// min(255, hi(a * wa) + hi(b * wb)) per colour channel, with per-channel
// weights packed like pixels; top byte 0.
inline uint32_t HiAdd(uint32_t a, uint32_t wa, uint32_t b, uint32_t wb) {
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        uint32_t v = ((((a >> sh) & 0xFF) * ((wa >> sh) & 0xFF)) >> 8) +
                     ((((b >> sh) & 0xFF) * ((wb >> sh) & 0xFF)) >> 8);
        out |= (v > 255 ? 255 : v) << sh;
    }
    return out;
}

}  // namespace lanes
