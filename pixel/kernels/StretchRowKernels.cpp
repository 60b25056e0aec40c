// Stretch row kernels. The nearest kernels gather their samples into a
// short run and hand it to the portable plain kernel of the same code, so
// the arithmetic is that kernel's by construction.
#include "pixel/kernels/StretchRowKernels.h"

#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"
#include "pixel/kernels/PlainRowKernels.h"
#include "pixel/kernels/RowKernelTypes.h"

// Each byte is mixed on its own, so nothing carries between channels. Example a byte 20, b byte
// 10, w 128: 20 + ((-10 * 128) >> 8) = 15; w 256 gives b exactly and w 0 gives a.
uint32_t Lerp4(uint32_t a, uint32_t b, uint32_t w) {
    return rowk::AllFour(a, b, [w](uint32_t x, uint32_t y) { return uint32_t(rowk::Mix(int32_t(x), int32_t(y), int32_t(w))); });
}

namespace {

// Size of the stack buffer that Nearest gathers into: 64 pixels, so a row of n pixels reaches the
// plain kernel in ceil(n / 64) calls.
constexpr int32_t kRun = 64;

// Samples source[(x >> 16)] for a run, stepping x with 32-bit wrap-around.
template <class Combine>
inline void Nearest(uint32_t* d, int32_t n, const uint32_t* src, int32_t x0, int32_t dx, Combine combine) {
    // x is unsigned so stepping by dx wraps modulo 2^32 without signed overflow; the int32_t cast
    // before the shift makes the column signed. Example x0 0x18000, dx 0x8000 samples columns 1,
    // 2, 2, 3.
    uint32_t x = uint32_t(x0);
    uint32_t run[kRun];
    for (int32_t i = 0; i < n; i += kRun) {
        // n 150 gives runs of 64, 64 and 22; x carries across runs, so the positions are those of
        // one unbroken walk. For n of 0 or less combine is never called.
        const int32_t m = n - i < kRun ? n - i : kRun;
        for (int32_t k = 0; k < m; ++k, x += uint32_t(dx)) run[k] = src[int32_t(x) >> 16];
        combine(d + i, run, m);
    }
}

// The bilinear sample: horizontal fraction unwidened, vertical widened.
template <class Combine>
inline void Bilinear(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy, int32_t x0,
                     int32_t dx, Combine combine) {
    // Widens fy from 0..255 to 0..256: 255 gives 256, so the lower row comes through exactly, 128
    // gives 129 and 127 stays 127. The horizontal fraction is not widened, so fx 255 still keeps
    // 1/256 of column c.
    const uint32_t wy = fy + (fy >> 7);
    uint32_t x = uint32_t(x0);
    for (int32_t i = 0; i < n; ++i, x += uint32_t(dx)) {
        // Both rows are read at c and c + 1, so each must hold the pixel right of the last sampled
        // column.
        const int32_t c = int32_t(x) >> 16;
        // The top eight bits of the 16-bit fraction: x 0x2C000 gives column 2 and fx 192.
        const uint32_t fx = (x >> 8) & 255;
        // Across in each row first, then down; StretchRowCopyAcross followed by StretchRowCopyDown
        // takes the same two steps.
        const uint32_t p = Lerp4(Lerp4(upper[c], upper[c + 1], fx), Lerp4(lower[c], lower[c + 1], fx), wy);
        d[i] = combine(d[i], p);
    }
}

// The first argument is ignored; every byte, alpha included, becomes floor(c * o / 256), so o 256
// keeps the sample and o 255 turns 255 into 254.
inline uint32_t ScaleAll(uint32_t s, uint32_t o) {
    return rowk::AllFour(0, s, [o](uint32_t, uint32_t c) { return rowk::Scale(c, o); });
}
// Every byte sat(d - floor(d * a / 256) + p).
inline uint32_t PremulOverAll(uint32_t dp, uint32_t p, uint32_t a) {
    // For a up to 255, x - floor(x * a / 256) cannot go below zero, so only the top needs Sat: d
    // 200, p 200, a 64 gives 200 - 50 + 200 = 350, capped to 255.
    return rowk::AllFour(dp, p, [a](uint32_t x, uint32_t y) { return rowk::Sat(x - ((x * a) >> 8) + y); });
}

}  // namespace

// Each nearest kernel hands its gathered runs as the source row to the named plain kernel, so its
// bytes are that kernel's for the sampled pixels; the opacity form passes o unchanged to every
// run.
#define VESK_NEAREST(Name, Plain)                                                                \
    void Name(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx) {              \
        Nearest(d, n, src, x, dx, [](uint32_t* dd, const uint32_t* s, int32_t m) { Plain(dd, s, m); }); \
    }
#define VESK_NEAREST_OPACITY(Name, Plain)                                                                    \
    void Name(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o) {              \
        Nearest(d, n, src, x, dx, [o](uint32_t* dd, const uint32_t* s, int32_t m) { Plain(dd, s, m, o); });  \
    }

VESK_NEAREST(StretchRowCopyKeepAlpha, CopyColorRow)
VESK_NEAREST_OPACITY(StretchRowCopyOpacity, PlainRowCopyOpacity)
VESK_NEAREST_OPACITY(StretchRowCopyOpacityKeepAlpha, PlainRowCopyOpacityKeepAlpha)
VESK_NEAREST(StretchRowCopyOpaque, PlainRowCopyOpaque)
VESK_NEAREST(StretchRowBlend, PlainRowBlend)
VESK_NEAREST(StretchRowBlendKeepAlpha, PlainRowBlendKeepAlpha)
VESK_NEAREST_OPACITY(StretchRowBlendOpacity, PlainRowBlendOpacity)
VESK_NEAREST_OPACITY(StretchRowBlendOpacityKeepAlpha, PlainRowBlendOpacityKeepAlpha)
VESK_NEAREST(StretchRowOver, PlainRowOver)
VESK_NEAREST_OPACITY(StretchRowOverOpacity, PlainRowOverOpacity)
VESK_NEAREST(StretchRowPremulOverColor, PlainRowPremulOverColor)
VESK_NEAREST(StretchRowPremulOverColorKeepAlpha, PlainRowPremulOverColorKeepAlpha)
VESK_NEAREST_OPACITY(StretchRowPremulOverColorOpacity, PlainRowPremulOverColorOpacity)
VESK_NEAREST_OPACITY(StretchRowPremulOverColorOpacityKeepAlpha, PlainRowPremulOverColorOpacityKeepAlpha)
VESK_NEAREST(StretchRowPremulOver, PlainRowPremulOver)
VESK_NEAREST_OPACITY(StretchRowPremulOverOpacity, PlainRowPremulOverOpacity)
VESK_NEAREST(StretchRowStraightOverPremul, PlainRowStraightOverPremul)
VESK_NEAREST_OPACITY(StretchRowStraightOverPremulOpacity, PlainRowStraightOverPremulOpacity)
VESK_NEAREST_OPACITY(StretchRowPremulOverOpacityAlpha, PlainRowPremulOverOpacityAlpha)
VESK_NEAREST_OPACITY(StretchRowCopyOpacityMMX, PlainRowCopyOpacityMMX)
#undef VESK_NEAREST
#undef VESK_NEAREST_OPACITY

void StretchRowCopy(uint32_t* d, int32_t n, const uint32_t* src, int32_t x0, int32_t dx) {
    // A copy reads no destination, so samples go straight to d without the run buffer, with the
    // same wrap-around stepping as Nearest.
    uint32_t x = uint32_t(x0);
    for (int32_t i = 0; i < n; ++i, x += uint32_t(dx)) d[i] = src[int32_t(x) >> 16];
}

// Code 1 below full opacity weighs the sample by its own alpha scaled by the
// opacity (widened above 128), then composites like straight over.
void StretchRowCopyOpaqueOpacity(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o) {
    // 255 becomes 256 and 129 becomes 130, but 128 stays 128, unlike the o + (o >> 7) of the
    // bilinear opacity kernels, which makes 128 into 129.
    const uint32_t wide = o > 128 ? o + 1 : o;
    Nearest(d, n, src, x, dx, [wide](uint32_t* dd, const uint32_t* s, int32_t m) {
        for (int32_t k = 0; k < m; ++k) {
            // e, the sample alpha scaled by the opacity, is at most (255 * 256) >> 8 = 255; i puts
            // e in the high byte and the destination alpha in the low one, so it runs from 0 to
            // 65535 for both tables.
            const uint32_t e = ((s[k] >> 24) * wide) >> 8, i = e * 256 + (dd[k] >> 24);
            const uint32_t w = OverWeightTable[i];
            dd[k] = rowk::Colour(dd[k], s[k], OverAlphaTable[i],
                                 [w](uint32_t a, uint32_t b) { return uint32_t(rowk::Mix(int32_t(a), int32_t(b), int32_t(w))); });
        }
    });
}

// Every byte, alpha included, moves toward the sample by the sample's alpha, unwidened, so alpha
// 255 gives d + floor((s - d) * 255 / 256) rather than s.
void StretchRowBlendMMX(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx) {
    Nearest(d, n, src, x, dx, [](uint32_t* dd, const uint32_t* s, int32_t m) {
        for (int32_t k = 0; k < m; ++k) dd[k] = Lerp4(dd[k], s[k], s[k] >> 24);
    });
}

void StretchRowPremulOverColorMMX(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx) {
    Nearest(d, n, src, x, dx, [](uint32_t* dd, const uint32_t* s, int32_t m) {
        for (int32_t k = 0; k < m; ++k) dd[k] = PremulOverAll(dd[k], s[k], s[k] >> 24);
    });
}

void StretchRowCopyBilinear(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy, int32_t x, int32_t dx) {
    Bilinear(d, n, upper, lower, fy, x, dx, [](uint32_t, uint32_t p) { return p; });
}

// h[i] is what Bilinear computes in one row before its vertical step, with the same unwidened
// fraction.
void StretchRowCopyAcross(uint32_t* h, int32_t n, const uint32_t* src, int32_t x0, int32_t dx) {
    uint32_t x = uint32_t(x0);
    for (int32_t i = 0; i < n; ++i, x += uint32_t(dx)) {
        const int32_t c = int32_t(x) >> 16;
        h[i] = Lerp4(src[c], src[c + 1], (x >> 8) & 255);
    }
}

// Columns align one to one and the widening matches Bilinear's, so Down on two Across rows equals
// StretchRowCopyBilinear byte for byte.
void StretchRowCopyDown(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy) {
    const uint32_t wy = fy + (fy >> 7);
    for (int32_t i = 0; i < n; ++i) d[i] = Lerp4(upper[i], lower[i], wy);
}

void StretchRowCopyBilinearOpacity(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy,
                                   int32_t x, int32_t dx, uint32_t o) {
    // o 255 gives 256 and writes the sample itself; o 0 leaves the destination unchanged.
    const uint32_t wide = o + (o >> 7);
    Bilinear(d, n, upper, lower, fy, x, dx, [wide](uint32_t dp, uint32_t p) { return Lerp4(dp, p, wide); });
}

void StretchRowPremulOverColorBilinear(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy,
                                       int32_t x, int32_t dx) {
    Bilinear(d, n, upper, lower, fy, x, dx, [](uint32_t dp, uint32_t p) { return PremulOverColorPixel(p, dp); });
}

void StretchRowPremulOverColorBilinearOpacity(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower,
                                              uint32_t fy, int32_t x, int32_t dx, uint32_t o) {
    // The opacity is not widened here, so o 255 still scales every byte of the sample by 255/256.
    Bilinear(d, n, upper, lower, fy, x, dx, [o](uint32_t dp, uint32_t p) { return PremulOverColorPixel(ScaleAll(p, o), dp); });
}

void StretchRowPremulOverColorBilinearMMX(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy,
                                          int32_t x, int32_t dx) {
    // All four bytes are composited with the sample's own alpha, whereas
    // StretchRowPremulOverColorBilinear calls PremulOverColorPixel.
    Bilinear(d, n, upper, lower, fy, x, dx, [](uint32_t dp, uint32_t p) { return PremulOverAll(dp, p, p >> 24); });
}

void StretchRowPremulOverColorBilinearOpacityMMX(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower,
                                                 uint32_t fy, int32_t x, int32_t dx, uint32_t o) {
    // Unlike StretchRowPremulOverColorBilinearOpacity, this twin widens o; the destination share
    // then follows the scaled sample's alpha.
    const uint32_t wide = o + (o >> 7);
    Bilinear(d, n, upper, lower, fy, x, dx, [wide](uint32_t dp, uint32_t p) {
        const uint32_t q = ScaleAll(p, wide);
        return PremulOverAll(dp, q, q >> 24);
    });
}

namespace {
// Floor of the mean in each byte; a sum is at most 510, so nothing carries between bytes.
inline uint32_t Mean4(uint32_t a, uint32_t b) {
    return rowk::AllFour(a, b, [](uint32_t x, uint32_t y) { return (x + y) >> 1; });
}
// Width doubling with the source walked by `step` (1 or -1).
inline void DoubleWidth(uint32_t* d, int32_t n, const uint32_t* src, int32_t step) {
    if (n <= 0) return;
    // n 7 gives b 3: the loop writes s0, mean(s0, s1), s1, mean(s1, s2), s2, mean(s2, s3), and the
    // tail puts s3 in d[6]. n 8 also gives 3, with s3 in d[6] and d[7]; n 1 or 2 copies s0.
    const int32_t b = n >= 3 ? (n - 1) / 2 : 0;
    int32_t i = 0;
    for (int32_t k = 0; k < b; ++k) {
        d[i++] = src[k * step];
        d[i++] = Mean4(src[k * step], src[(k + 1) * step]);
    }
    // The pairs leave one or two pixels, filled with the last source pixel reached, src[b * step].
    for (; i < n; ++i) d[i] = src[b * step];
}
}  // namespace

void DoubleRowWidth(uint32_t* d, int32_t n, const uint32_t* src) { DoubleWidth(d, n, src, 1); }
// With step -1 the reads go src[0], src[-1] down to src[-b], so src must point at the rightmost
// pixel of the mirrored run.
void DoubleRowWidthMirrored(uint32_t* d, int32_t n, const uint32_t* src) { DoubleWidth(d, n, src, -1); }

void AverageTwoRows(uint32_t* d, int32_t n, const uint32_t* a, const uint32_t* b) {
    for (int32_t i = 0; i < n; ++i) d[i] = Mean4(a[i], b[i]);
}

void AffineRowCopy(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t pitch) {
    // Both coordinates are 16.16 with 32-bit wrap; AffineAt adds pitch bytes per source row, so a
    // negative pitch walks upward in memory.
    uint32_t ux = uint32_t(x), uy = uint32_t(y);
    for (int32_t i = 0; i < n; ++i, ux += uint32_t(dx), uy += uint32_t(dy)) d[i] = *sampling::AffineAt(base, ux, uy, pitch);
}

void AffineRowCopyKeepAlpha(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy,
                            int32_t pitch) {
    uint32_t ux = uint32_t(x), uy = uint32_t(y);
    for (int32_t i = 0; i < n; ++i, ux += uint32_t(dx), uy += uint32_t(dy))
        d[i] = (d[i] & 0xFF000000u) | (*sampling::AffineAt(base, ux, uy, pitch) & 0x00FFFFFFu);
}

namespace {
// WidenX chooses whether the horizontal fraction gets the 0..256 widening that the vertical one
// always gets; the two entry points below differ only there.
template <bool WidenX>
void AffineBilinearCopy(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t pitch) {
    uint32_t ux = uint32_t(x), uy = uint32_t(y);
    for (int32_t i = 0; i < n; ++i, ux += uint32_t(dx), uy += uint32_t(dy)) {
        const uint32_t* p = sampling::AffineAt(base, ux, uy, pitch);
        // q is the pixel one pitch below p, so the source must hold row (y >> 16) + 1 and column
        // (x >> 16) + 1.
        const uint32_t* q = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(p) + pitch);
        uint32_t fx = (ux >> 8) & 255, fy = (uy >> 8) & 255;
        // fx 255 becomes 256, so the right column comes through exactly; unwidened, fx 255 keeps
        // 1/256 of the left one.
        if (WidenX) fx += fx >> 7;
        fy += fy >> 7;
        d[i] = Lerp4(Lerp4(p[0], p[1], fx), Lerp4(q[0], q[1], fx), fy);
    }
}
}  // namespace

void AffineRowCopyBilinear(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t pitch) {
    AffineBilinearCopy<true>(d, n, base, x, y, dx, dy, pitch);
}
// The horizontal fraction stays unwidened, as in the stretch Bilinear, so the bytes can differ
// from those of AffineRowCopyBilinear.
void AffineRowCopyBilinearMMX(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t pitch) {
    AffineBilinearCopy<false>(d, n, base, x, y, dx, dy, pitch);
}

// Sets every entry; SelectStretchRows and UseFastStretchRows only overwrite entries afterwards, so
// this must run first.
void InstallPortableStretchRows(StretchRowEntries& t) {
    t.copy = StretchRowCopy;
    t.copyBilinear = StretchRowCopyBilinear;
    t.copyAcross = StretchRowCopyAcross;
    t.copyDown = StretchRowCopyDown;
    t.copyKeepAlpha = StretchRowCopyKeepAlpha;
    t.copyOpacity = StretchRowCopyOpacity;
    t.copyBilinearOpacity = StretchRowCopyBilinearOpacity;
    t.copyOpacityKeepAlpha = StretchRowCopyOpacityKeepAlpha;
    t.copyOpaque = StretchRowCopyOpaque;
    t.copyOpaqueOpacity = StretchRowCopyOpaqueOpacity;
    t.blend = StretchRowBlend;
    t.blendKeepAlpha = StretchRowBlendKeepAlpha;
    t.blendOpacity = StretchRowBlendOpacity;
    t.blendOpacityKeepAlpha = StretchRowBlendOpacityKeepAlpha;
    t.over = StretchRowOver;
    t.overOpacity = StretchRowOverOpacity;
    t.premulOverColor = StretchRowPremulOverColor;
    t.premulOverColorBilinear = StretchRowPremulOverColorBilinear;
    t.premulOverColorKeepAlpha = StretchRowPremulOverColorKeepAlpha;
    t.premulOverColorOpacity = StretchRowPremulOverColorOpacity;
    t.premulOverColorBilinearOpacity = StretchRowPremulOverColorBilinearOpacity;
    t.premulOverColorOpacityKeepAlpha = StretchRowPremulOverColorOpacityKeepAlpha;
    t.premulOver = StretchRowPremulOver;
    t.premulOverOpacity = StretchRowPremulOverOpacity;
    t.straightOverPremul = StretchRowStraightOverPremul;
    t.straightOverPremulOpacity = StretchRowStraightOverPremulOpacity;
    t.premulOverOpacityAlpha = StretchRowPremulOverOpacityAlpha;
    t.doubleRowWidth = DoubleRowWidth;
    t.doubleRowWidthMirrored = DoubleRowWidthMirrored;
    t.averageTwoRows = AverageTwoRows;
    t.affineRowCopy = AffineRowCopy;
    t.affineRowCopyKeepAlpha = AffineRowCopyKeepAlpha;
    t.affineRowCopyBilinear = AffineRowCopyBilinear;
}

// With CPU_MMX, six entries switch to twins whose bytes differ from the portable kernels. This
// must run before UseFastStretchRows, which replaces premulOverColorBilinear only when it holds
// the twin set here.
void SelectStretchRows(StretchRowEntries& t, uint32_t features) {
    // Twins that give the portable results leave their entries alone.
    if (!(features & CPU_MMX)) return;
    t.copyOpacity = StretchRowCopyOpacityMMX;
    t.blend = StretchRowBlendMMX;
    t.premulOverColor = StretchRowPremulOverColorMMX;
    t.premulOverColorBilinear = StretchRowPremulOverColorBilinearMMX;
    t.premulOverColorBilinearOpacity = StretchRowPremulOverColorBilinearOpacityMMX;
    t.affineRowCopyBilinear = AffineRowCopyBilinearMMX;
}
