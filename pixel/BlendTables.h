// Lookup tables of the row kernels and the packed-pixel operations that
// several kernel families share.
//
// All tables are process-wide, built once by BuildBlendTables (from
// InstallPortableBlenders, before any kernel runs) and only read afterwards.
#pragma once

#include <algorithm>
#include <cstdint>

extern uint8_t OverWeightTable[256 * 256];    // [sa * 256 + da]
extern uint8_t OverAlphaTable[256 * 256];     // [sa * 256 + da]
extern uint8_t OverWeightTable65[65 * 256];   // [m * 256 + da]
extern uint8_t OverAlphaTable65[65 * 256];    // [m * 256 + da]
extern uint8_t UnpremultiplyTable[256 * 256]; // [a * 256 + v]
extern uint8_t Dither565Table[4 * 4 * 512];   // [(i * 4 + j) * 512 + k]
extern uint8_t Palette252LevelTables[3][4 * 4 * 256];  // red, green, blue; [j * 1024 + i * 256 + v]
extern uint8_t Palette252[3][256];            // blue, green, red
extern uint32_t ReciprocalTable[256];
extern uint16_t Reciprocal16Table[256];
extern uint8_t LowestSetBitTable[4096];
extern uint8_t RiceParameterTable[4 * 1024];  // [n * 4 + r]
extern const uint8_t DitherMatrix4x4[16];

void BuildBlendTables();
void BuildDitherTables();
void BuildLowestSetBitTable();
void BuildRiceParameterTable();

// Packed-pixel operations. sat() is a per-byte saturating add, scale(p, k)
// keeps (c * k) >> 8 of each colour channel with alpha 0.
namespace packed {
inline uint32_t Scale(uint32_t p, uint32_t k) {
    return ((((p >> 16) & 0xFF) * k >> 8) << 16) | ((((p >> 8) & 0xFF) * k >> 8) << 8) |
           ((p & 0xFF) * k >> 8);
}
inline uint32_t SatAdd(uint32_t x, uint32_t y) {
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        uint32_t v = ((x >> sh) & 0xFF) + ((y >> sh) & 0xFF);
        out |= (v > 255 ? 255u : v) << sh;
    }
    return out;
}
}  // namespace packed

inline uint32_t PremulOverColorPixel(uint32_t src, uint32_t dst) {
    const uint32_t sa = src >> 24;
    return (packed::SatAdd(packed::Scale(dst, 255 - sa), src & 0xFFFFFF) & 0xFFFFFF) | (sa << 24);
}

inline uint32_t PremulOverColorKeepAlphaPixel(uint32_t src, uint32_t dst) {
    const uint32_t sa = src >> 24;
    return (packed::SatAdd(packed::Scale(dst, 255 - sa), src & 0xFFFFFF) & 0xFFFFFF) |
           (dst & 0xFF000000u);
}

inline uint32_t PremulOverColorOpacityPixel(uint32_t src, uint32_t opacity, uint32_t dst) {
    uint32_t s2 = 0;
    for (int sh = 0; sh < 32; sh += 8) s2 |= ((((src >> sh) & 0xFF) * opacity) >> 8) << sh;
    return PremulOverColorPixel(s2, dst);
}

inline uint32_t PremulOverPixel(uint32_t src, uint32_t dst) {
    const uint32_t sa = src >> 24, da = dst >> 24;
    const uint32_t t = sa + da - ((sa * da) >> 8);
    return (packed::SatAdd(packed::Scale(dst, 255 - sa), src & 0xFFFFFF) & 0xFFFFFF) |
           ((t - (t >> 8)) << 24);
}

// The caller passes a colour with alpha byte 0; a nonzero alpha byte is
// added (saturating) into the result alpha.
inline uint32_t PremulOverWeightedPixel(uint32_t m, uint32_t dst, uint32_t c, uint32_t srcColour) {
    const uint32_t da = dst >> 24;
    const uint32_t t = da + c - ((da * c) >> 8);
    return (packed::SatAdd(packed::Scale(dst, m), srcColour) & 0xFFFFFF) |
           (std::min<uint32_t>(255, (t - (t >> 8)) + (srcColour >> 24)) << 24);
}

inline uint32_t StraightOverPremulOpacityPixel(uint32_t src, uint32_t opacity, uint32_t dst) {
    const uint32_t a = ((src >> 24) * opacity) >> 8;
    uint32_t s2 = a << 24;
    for (int sh = 0; sh < 24; sh += 8) s2 |= ((((src >> sh) & 0xFF) * a) >> 8) << sh;
    return PremulOverPixel(s2, dst);
}
