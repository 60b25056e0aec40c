// The glyph-mask row kernels and their installed twins.
#include "pixel/GlyphRowKernels.h"

#include <cstddef>

#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"

namespace {

// Returns the channel as a signed value, so MixColour's difference c - d may be negative.
inline int32_t Ch(uint32_t p, int shift) { return int32_t((p >> shift) & 0xFF); }

// d + floor((c - d) * w / 2^k) on red, green and blue.
inline uint32_t MixColour(uint32_t d, uint32_t c, int32_t w, int k)
{
    // With k = 8, d channel 100, c channel 200 and w 128 give 100 + (100 * 128 >> 8) = 150. With w
    // 255 the channel stops at 199, one short of c. Only the low three bytes are filled, so the
    // top byte is 0.
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t dc = Ch(d, shift);
        out |= uint32_t(dc + (((Ch(c, shift) - dc) * w) >> k)) << shift;
    }
    return out;
}

// Scales the mask by the opacity's low byte over 256: opacity 255 and m 64 give 63.
inline uint32_t OpacityWeight(uint32_t m, uint32_t opacity) { return ((opacity & 0xFF) * m) >> 8; }

inline uint32_t OverPixel(uint32_t d, uint32_t c, uint32_t r, const uint8_t* alphaTable,
                          const uint8_t* weightTable)
{
    // The tables are indexed with coverage r as the row and destination alpha as the column, 256
    // entries per row. alphaTable gives the new alpha, and weightTable gives the colour weight
    // over 256.
    const uint32_t i = r * 256 + (d >> 24);
    return uint32_t(alphaTable[i]) << 24 | MixColour(d, c, weightTable[i], 8);
}

// Premultiplied over with coverage a and source colour s.
inline uint32_t PremulPixel(uint32_t d, uint32_t c, uint32_t m, bool levels65)
{
    // For 65 levels m runs 0..64, so 4 * m reaches 256, and a -= a >> 8 brings that to 255.
    // Smaller values stay unchanged: m 32 gives 128.
    uint32_t a = levels65 ? 4 * m : m;
    if (levels65)
        a -= a >> 8;
    const uint32_t k = levels65 ? 6 : 8;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // The colour is scaled by m over 2^k, and the destination by (255 - a) / 256. For 256
        // levels with m 255, c 200 and d 100, the result is 199 + 0 = 199.
        const uint32_t s = (uint32_t(Ch(c, shift)) * m) >> k;
        const uint32_t v = s + ((uint32_t(Ch(d, shift)) * (255 - a)) >> 8);
        out |= (v > 255 ? 255u : v) << shift;
    }
    const uint32_t da = d >> 24;
    // New alpha is da + a - da * a / 256, then t - t / 256 keeps it within 255. For da 255 and a
    // 255: 255 + 255 - 254 = 256, reduced to 255.
    const uint32_t t = da + a - ((da * a) >> 8);
    return out | (t - (t >> 8)) << 24;
}

// Four pixels per pass, then the rest; every pixel is recomputed, including those with a zero
// mask.
template <class Pixel>
inline void Walk(uint32_t* dst, const uint8_t* mask, int32_t count, Pixel pixel)
{
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        dst[i] = pixel(dst[i], mask[i]);
        dst[i + 1] = pixel(dst[i + 1], mask[i + 1]);
        dst[i + 2] = pixel(dst[i + 2], mask[i + 2]);
        dst[i + 3] = pixel(dst[i + 3], mask[i + 3]);
    }
    for (; i < count; ++i)
        dst[i] = pixel(dst[i], mask[i]);
}

// The twins' walk: pairs of mask bytes, a zero pair left untouched, the
// remaining pixel computed alone. With alignFirst, a destination that is not
// 8-byte aligned has its first pixel computed alone.
template <class Pixel>
inline void PairWalk(uint32_t* dst, const uint8_t* mask, int32_t count, bool alignFirst, Pixel pixel)
{
    if (count <= 0)
        return;
    int32_t i = 0;
    // Only the destination address is checked, and the step moves the pair loop to index 1 for
    // both arrays.
    if (alignFirst && (reinterpret_cast<uintptr_t>(dst) & 7) != 0) {
        dst[0] = pixel(dst[0], mask[0]);
        i = 1;
    }
    for (; i + 2 <= count; i += 2) {
        // With m 0, PremulPixel would still scale d by 255 / 256, so skipping the pair makes this
        // walk's output differ from Walk's.
        if (mask[i] == 0 && mask[i + 1] == 0)
            continue;
        dst[i] = pixel(dst[i], mask[i]);
        dst[i + 1] = pixel(dst[i + 1], mask[i + 1]);
    }
    // An odd count, or an even count after the first pixel was taken alone, leaves one pixel.
    if (i < count)
        dst[i] = pixel(dst[i], mask[i]);
}

// Mixes all four bytes, alpha included, with weight m over 64. With m 64 the result is c exactly:
// d 0 and c 200 give 0 + (200 * 64 >> 6) = 200.
uint32_t XrgbMMXPixel(uint32_t d, uint32_t c, uint32_t m)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t dc = Ch(d, shift);
        out |= uint32_t(dc + (((Ch(c, shift) - dc) * int32_t(m)) >> 6)) << shift;
    }
    return out;
}

// Colour channels get d - d * m / 64 + c * m / 64, each part truncated: d 100, c 200, m 32 give
// 100 - 50 + 100 = 150. Alpha uses 256 as its source, so with m 64 it reaches 256 and clamps to
// 255.
uint32_t PremulMMXPixel(uint32_t d, uint32_t c, uint32_t m)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t dc = uint32_t(Ch(d, shift));
        const uint32_t cl = shift == 24 ? 256 : uint32_t(Ch(c, shift));
        const uint32_t v = dc - ((dc * m) >> 6) + ((cl * m) >> 6);
        out |= (v > 255 ? 255u : v) << shift;
    }
    return out;
}

} // namespace

void GlyphRowXRGB(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c)
{
    // A 256-level colour mix, with 0 in the top byte of each result.
    Walk(dst, mask, count, [c](uint32_t d, uint32_t m) { return MixColour(d, c, int32_t(m), 8); });
}

void GlyphRowXRGBOpacity(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c, uint32_t op)
{
    // The opacity scales the mask first, and then the same mix follows.
    Walk(dst, mask, count, [=](uint32_t d, uint32_t m) { return MixColour(d, c, int32_t(OpacityWeight(m, op)), 8); });
}

void GlyphRowXRGBKeepAlpha(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c)
{
    // Keeps the destination's top byte while mixing the colour bytes.
    Walk(dst, mask, count,
         [c](uint32_t d, uint32_t m) { return (d & 0xFF000000u) | MixColour(d, c, int32_t(m), 8); });
}

void GlyphRowXRGBOpacityKeepAlpha(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c, uint32_t op)
{
    Walk(dst, mask, count, [=](uint32_t d, uint32_t m) {
        return (d & 0xFF000000u) | MixColour(d, c, int32_t(OpacityWeight(m, op)), 8);
    });
}

void GlyphRow65XRGB(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c)
{
    // Weights are over 64, so m 64 replaces the colour outright.
    Walk(dst, mask, count, [c](uint32_t d, uint32_t m) { return MixColour(d, c, int32_t(m), 6); });
}

void GlyphRow65XRGBOpacity(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c, uint32_t op)
{
    Walk(dst, mask, count, [=](uint32_t d, uint32_t m) { return MixColour(d, c, int32_t(OpacityWeight(m, op)), 6); });
}

void GlyphRow65XRGBKeepAlpha(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c)
{
    Walk(dst, mask, count,
         [c](uint32_t d, uint32_t m) { return (d & 0xFF000000u) | MixColour(d, c, int32_t(m), 6); });
}

void GlyphRow65XRGBOpacityKeepAlpha(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c, uint32_t op)
{
    Walk(dst, mask, count, [=](uint32_t d, uint32_t m) {
        return (d & 0xFF000000u) | MixColour(d, c, int32_t(OpacityWeight(m, op)), 6);
    });
}

void GlyphRowOver(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c)
{
    // Straight-alpha over, looked up in the 256-level tables.
    Walk(dst, mask, count, [c](uint32_t d, uint32_t m) { return OverPixel(d, c, m, OverAlphaTable, OverWeightTable); });
}

void GlyphRowOverOpacity(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c, uint32_t op)
{
    Walk(dst, mask, count, [=](uint32_t d, uint32_t m) {
        return OverPixel(d, c, OpacityWeight(m, op), OverAlphaTable, OverWeightTable);
    });
}

void GlyphRow65Over(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c)
{
    // The same over, looked up in the 65-level tables.
    Walk(dst, mask, count,
         [c](uint32_t d, uint32_t m) { return OverPixel(d, c, m, OverAlphaTable65, OverWeightTable65); });
}

void GlyphRow65OverOpacity(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c, uint32_t op)
{
    Walk(dst, mask, count, [=](uint32_t d, uint32_t m) {
        return OverPixel(d, c, OpacityWeight(m, op), OverAlphaTable65, OverWeightTable65);
    });
}

void GlyphRowPremulOver(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c)
{
    // With levels65 false, the coverage is used as given and the colour shift is 8.
    Walk(dst, mask, count, [c](uint32_t d, uint32_t m) { return PremulPixel(d, c, m, false); });
}

void GlyphRowPremulOverOpacity(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c, uint32_t op)
{
    Walk(dst, mask, count,
         [=](uint32_t d, uint32_t m) { return PremulPixel(d, c, OpacityWeight(m, op), false); });
}

void GlyphRow65PremulOver(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c)
{
    // With levels65 true, coverage 0..64 is widened to the 0..255 alpha range inside PremulPixel.
    Walk(dst, mask, count, [c](uint32_t d, uint32_t m) { return PremulPixel(d, c, m, true); });
}

void GlyphRow65PremulOverOpacity(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c, uint32_t op)
{
    Walk(dst, mask, count,
         [=](uint32_t d, uint32_t m) { return PremulPixel(d, c, OpacityWeight(m, op), true); });
}

void GlyphRow65XRGBMMX(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c)
{
    // This twin has no aligned-first step.
    PairWalk(dst, mask, count, false, [c](uint32_t d, uint32_t m) { return XrgbMMXPixel(d, c, m); });
}

void GlyphRow65OverMMX(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c)
{
    PairWalk(dst, mask, count, false,
             [c](uint32_t d, uint32_t m) { return OverPixel(d, c, m, OverAlphaTable65, OverWeightTable65); });
}

void GlyphRow65PremulOverMMX(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c)
{
    // Only the premultiplied twin takes the aligned-first step.
    PairWalk(dst, mask, count, true, [c](uint32_t d, uint32_t m) { return PremulMMXPixel(d, c, m); });
}

void GlyphRow65XRGBMMXPrefetch(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c)
{
    // Forwards to the plain twin, so the pixels are identical.
    GlyphRow65XRGBMMX(dst, mask, count, c);
}

void GlyphRow65OverMMXPrefetch(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c)
{
    GlyphRow65OverMMX(dst, mask, count, c);
}

void GlyphRow65PremulOverMMXPrefetch(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t c)
{
    GlyphRow65PremulOverMMX(dst, mask, count, c);
}

void InstallPortableGlyphRowKernels(GlyphRowFunctions& t)
{
    // The initialisation is positional, so the order must match the field order of
    // GlyphRowFunctions: the fifth entry lands in xrgb65.
    t = {GlyphRowXRGB,         GlyphRowXRGBOpacity,      GlyphRowXRGBKeepAlpha,
         GlyphRowXRGBOpacityKeepAlpha, GlyphRow65XRGB,  GlyphRow65XRGBOpacity,
         GlyphRow65XRGBKeepAlpha, GlyphRow65XRGBOpacityKeepAlpha, GlyphRowOver,
         GlyphRowOverOpacity,  GlyphRow65Over,           GlyphRow65OverOpacity,
         GlyphRowPremulOver,   GlyphRowPremulOverOpacity, GlyphRow65PremulOver,
         GlyphRow65PremulOverOpacity};
}

void SelectSimdGlyphRowKernels(GlyphRowFunctions& t, uint32_t features)
{
    // Without MMX the portable entries stay.
    if (!(features & CPU_MMX))
        return;
    // CPU_MMX_EXT only chooses the Prefetch forms, which give the same pixels.
    const bool prefetch = (features & CPU_MMX_EXT) != 0;
    // Only xrgb65, over65 and premulOver65 are replaced; their opacity forms stay portable.
    t.xrgb65 = prefetch ? GlyphRow65XRGBMMXPrefetch : GlyphRow65XRGBMMX;
    t.over65 = prefetch ? GlyphRow65OverMMXPrefetch : GlyphRow65OverMMX;
    t.premulOver65 = prefetch ? GlyphRow65PremulOverMMXPrefetch : GlyphRow65PremulOverMMX;
}
