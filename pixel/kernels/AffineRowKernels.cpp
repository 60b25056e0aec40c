// Affine sampling row kernels. The nearest kernels gather their samples
// into a short run and hand it to the portable plain kernel of the same
// code, so the arithmetic is that kernel's by construction.
#include "pixel/kernels/AffineRowKernels.h"

#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"
#include "pixel/kernels/PlainRowKernels.h"
#include "pixel/kernels/RowKernelTypes.h"

namespace {

// Nearest kernels gather at most this many samples before each hand-off, so a row of n pixels
// makes ceil(n/64) calls to the plain kernel; n = 150 gives runs of 64, 64 and 22.
constexpr int32_t kRun = 64;

// Steps x and y by dx and dy for every pixel and fetches each sample through sampling::AffineAt.
// Each filled run goes to combine together with its destination slice. The positions carry over
// from one run to the next, so splitting the row into runs does not change where any sample lands.
template <class Combine>
inline void Nearest(uint32_t* d, int32_t n, const uint32_t* base, int32_t x0, int32_t y0, int32_t dx, int32_t dy,
                    int32_t pitch, Combine combine) {
    // The positions are unsigned, so adding a negative step wraps by defined modular arithmetic
    // instead of overflowing a signed value.
    uint32_t x = uint32_t(x0), y = uint32_t(y0);
    uint32_t run[kRun];
    for (int32_t i = 0; i < n; i += kRun) {
        // The last run takes only what is left; for n of zero or less the loop does not run and
        // combine is never called.
        const int32_t m = n - i < kRun ? n - i : kRun;
        for (int32_t k = 0; k < m; ++k, x += uint32_t(dx), y += uint32_t(dy)) run[k] = *sampling::AffineAt(base, x, y, pitch);
        combine(d + i, run, m);
    }
}

// The bilinear sample. Portable: both fractions take the half-step
// increment (0..256). Vector twins: the horizontal fraction without it, the
// vertical one widened, integer parts by a logical shift.
template <bool Vector, class Combine>
inline void Bilinear(uint32_t* d, int32_t n, const uint32_t* base, int32_t x0, int32_t y0, int32_t dx, int32_t dy,
                     int32_t pitch, Combine combine) {
    // Unsigned for the same reason as in Nearest: negative steps wrap instead of overflowing.
    uint32_t x = uint32_t(x0), y = uint32_t(y0);
    for (int32_t i = 0; i < n; ++i, x += uint32_t(dx), y += uint32_t(dy)) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(base);
        const uint32_t* p;
        uint32_t fx, fy;
        if constexpr (Vector) {
            // Vector twin: the row offset is the integer part of y times pitch in bytes, and the
            // column is the integer part of x. Each fraction keeps only the top byte of its 16-bit
            // fraction, 0..255.
            p = reinterpret_cast<const uint32_t*>(row + static_cast<intptr_t>(pitch) * intptr_t(y >> 16)) + (x >> 16);
            fx = (x & 0xFFFF) >> 8;
            fy = (y & 0xFFFF) >> 8;
            // Only the vertical fraction is widened: 255 becomes 256 and 128 becomes 129. fx stays
            // at most 255, so the right-hand pixel never gets full weight.
            fy += fy >> 7;
        } else {
            p = sampling::AffineAt(base, x, y, pitch);
            // Portable: the top byte of the fraction plus its high bit, so a fraction of 0xFF00
            // gives 256, 0x8000 gives 129 and 0x4000 gives 64.
            fx = ((x >> 8) & 255) + ((x >> 15) & 1);
            fy = ((y >> 8) & 255) + ((y >> 15) & 1);
        }
        // q is the pixel below p, one pitch further on in bytes; the sample also reads p[1] and
        // q[1], so each position touches a 2x2 block of the source.
        const uint32_t* q = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(p) + pitch);
        // Blends both rows horizontally by fx, then blends between the two results by fy. The
        // destination pixel and that sample go to combine, and its return value replaces d[i].
        d[i] = combine(d[i], Lerp4(Lerp4(p[0], p[1], fx), Lerp4(q[0], q[1], fx), fy));
    }
}

// Scales all four bytes of s, alpha included, by o through rowk::Scale; the lambda ignores its 0
// first operand.
inline uint32_t ScaleAll(uint32_t s, uint32_t o) {
    return rowk::AllFour(0, s, [o](uint32_t, uint32_t c) { return rowk::Scale(c, o); });
}
// Every byte sat(s + d - floor(d * sa / 256)).
inline uint32_t PremulOverAll(uint32_t dp, uint32_t s) {
    // Only the source alpha weights the destination, so s is taken as premultiplied; with a = 255
    // a destination byte of 255 keeps 255 - 254 = 1.
    const uint32_t a = s >> 24;
    return rowk::AllFour(dp, s, [a](uint32_t x, uint32_t y) { return rowk::Sat(x - ((x * a) >> 8) + y); });
}

}  // namespace

// Defines one exported kernel of the AffineRowFn shape that runs Nearest with the named plain
// kernel as its combiner.
#define VESK_AFFINE_NEAREST(Name, Plain)                                                                              \
    void Name(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t pitch) { \
        Nearest(d, n, base, x, y, dx, dy, pitch, [](uint32_t* dd, const uint32_t* s, int32_t m) { Plain(dd, s, m); }); \
    }
// The same for the opacity shape: o is captured and passed unchanged as the plain kernel's last
// argument.
#define VESK_AFFINE_NEAREST_OPACITY(Name, Plain)                                                                        \
    void Name(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t pitch, \
              uint32_t o) {                                                                                              \
        Nearest(d, n, base, x, y, dx, dy, pitch, [o](uint32_t* dd, const uint32_t* s, int32_t m) { Plain(dd, s, m, o); }); \
    }
// Each line binds an affine kernel to its plain counterpart; the two names must match, or the
// affine kernel takes on another kernel's blend.
VESK_AFFINE_NEAREST(AffineRowBlend, PlainRowBlend)
VESK_AFFINE_NEAREST(AffineRowBlendKeepAlpha, PlainRowBlendKeepAlpha)
VESK_AFFINE_NEAREST_OPACITY(AffineRowBlendOpacity, PlainRowBlendOpacity)
VESK_AFFINE_NEAREST_OPACITY(AffineRowBlendOpacityKeepAlpha, PlainRowBlendOpacityKeepAlpha)
VESK_AFFINE_NEAREST(AffineRowOver, PlainRowOver)
VESK_AFFINE_NEAREST_OPACITY(AffineRowOverOpacity, PlainRowOverOpacity)
VESK_AFFINE_NEAREST(AffineRowStraightOverPremul, PlainRowStraightOverPremul)
VESK_AFFINE_NEAREST_OPACITY(AffineRowStraightOverPremulOpacity, PlainRowStraightOverPremulOpacity)
VESK_AFFINE_NEAREST(AffineRowPremulOverColor, PlainRowPremulOverColor)
VESK_AFFINE_NEAREST(AffineRowPremulOverColorKeepAlpha, PlainRowPremulOverColorKeepAlpha)
VESK_AFFINE_NEAREST_OPACITY(AffineRowPremulOverColorOpacity, PlainRowPremulOverColorOpacity)
VESK_AFFINE_NEAREST_OPACITY(AffineRowPremulOverColorOpacityKeepAlpha, PlainRowPremulOverColorOpacityKeepAlpha)
VESK_AFFINE_NEAREST(AffineRowPremulOver, PlainRowPremulOver)
VESK_AFFINE_NEAREST_OPACITY(AffineRowPremulOverOpacity, PlainRowPremulOverOpacity)
VESK_AFFINE_NEAREST(AffineRowCopyOpaque, PlainRowCopyOpaque)
VESK_AFFINE_NEAREST_OPACITY(AffineRowCopyOpaqueOpacity, PlainRowCopyOpaqueOpacity)
VESK_AFFINE_NEAREST_OPACITY(AffineRowCopyOpacity, PlainRowCopyOpacity)
VESK_AFFINE_NEAREST_OPACITY(AffineRowCopyOpacityKeepAlpha, PlainRowCopyOpacityKeepAlpha)
VESK_AFFINE_NEAREST_OPACITY(AffineRowPremulOverOpacityAlpha, PlainRowPremulOverOpacityAlpha)
VESK_AFFINE_NEAREST_OPACITY(AffineRowCopyOpacityMMX, PlainRowCopyOpacityMMX)
#undef VESK_AFFINE_NEAREST
#undef VESK_AFFINE_NEAREST_OPACITY

void AffineRowPremulOverColorBilinear(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx,
                                      int32_t dy, int32_t pitch) {
    // Composites the portable bilinear sample through PremulOverColorPixel, with the sample first
    // and the destination second.
    Bilinear<false>(d, n, base, x, y, dx, dy, pitch, [](uint32_t dp, uint32_t s) { return PremulOverColorPixel(s, dp); });
}
void AffineRowPremulOverColorBilinearOpacity(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx,
                                             int32_t dy, int32_t pitch, uint32_t o) {
    // Opacity 0..255 is widened to 0..256 by o + (o >> 7): 255 gives 256, 128 gives 129 and 127
    // stays 127. The filtered sample is scaled by this value before compositing.
    const uint32_t wide = o + (o >> 7);
    Bilinear<false>(d, n, base, x, y, dx, dy, pitch,
                    [wide](uint32_t dp, uint32_t s) { return PremulOverColorPixel(ScaleAll(s, wide), dp); });
}
void AffineRowCopyBilinearOpacity(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy,
                                  int32_t pitch, uint32_t o) {
    const uint32_t wide = o + (o >> 7);
    // Moves the destination toward the filtered sample through Lerp4 by wide, so o = 255 goes the
    // full way with weight 256.
    Bilinear<false>(d, n, base, x, y, dx, dy, pitch, [wide](uint32_t dp, uint32_t s) { return Lerp4(dp, s, wide); });
}
void AffineRowCopyBilinearOpacityMMX(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx,
                                     int32_t dy, int32_t pitch, uint32_t o) {
    const uint32_t wide = o + (o >> 7);
    // Same blend as the portable copy, but on the vector fractions, so the results can differ in
    // the low bits.
    Bilinear<true>(d, n, base, x, y, dx, dy, pitch, [wide](uint32_t dp, uint32_t s) { return Lerp4(dp, s, wide); });
}
void AffineRowPremulOverColorBilinearMMX(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx,
                                         int32_t dy, int32_t pitch) {
    // Composites with PremulOverAll instead of PremulOverColorPixel, on the vector fractions.
    Bilinear<true>(d, n, base, x, y, dx, dy, pitch, [](uint32_t dp, uint32_t s) { return PremulOverAll(dp, s); });
}
void AffineRowPremulOverColorBilinearOpacityMMX(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y,
                                                int32_t dx, int32_t dy, int32_t pitch, uint32_t o) {
    const uint32_t wide = o + (o >> 7);
    // Scales the sample, alpha byte included, by the widened opacity before PremulOverAll, so the
    // destination's weight also falls as o falls.
    Bilinear<true>(d, n, base, x, y, dx, dy, pitch,
                   [wide](uint32_t dp, uint32_t s) { return PremulOverAll(dp, ScaleAll(s, wide)); });
}

// Fills every entry of the table with a portable kernel. Call it before SelectAffineRows, which
// overwrites some entries and leaves the rest as set here.
void InstallPortableAffineRows(AffineRowEntries& t) {
    t.blend = AffineRowBlend;
    t.blendKeepAlpha = AffineRowBlendKeepAlpha;
    t.blendOpacity = AffineRowBlendOpacity;
    t.blendOpacityKeepAlpha = AffineRowBlendOpacityKeepAlpha;
    t.over = AffineRowOver;
    t.overOpacity = AffineRowOverOpacity;
    t.straightOverPremul = AffineRowStraightOverPremul;
    t.straightOverPremulOpacity = AffineRowStraightOverPremulOpacity;
    t.premulOverColor = AffineRowPremulOverColor;
    t.premulOverColorKeepAlpha = AffineRowPremulOverColorKeepAlpha;
    t.premulOverColorBilinear = AffineRowPremulOverColorBilinear;
    t.premulOverColorOpacity = AffineRowPremulOverColorOpacity;
    t.premulOverColorOpacityKeepAlpha = AffineRowPremulOverColorOpacityKeepAlpha;
    t.premulOverColorBilinearOpacity = AffineRowPremulOverColorBilinearOpacity;
    t.premulOver = AffineRowPremulOver;
    t.premulOverOpacity = AffineRowPremulOverOpacity;
    t.copyOpaque = AffineRowCopyOpaque;
    t.copyOpaqueOpacity = AffineRowCopyOpaqueOpacity;
    t.copyOpacity = AffineRowCopyOpacity;
    t.copyOpacityKeepAlpha = AffineRowCopyOpacityKeepAlpha;
    t.copyBilinearOpacity = AffineRowCopyBilinearOpacity;
    t.premulOverOpacityAlpha = AffineRowPremulOverOpacityAlpha;
}

void SelectAffineRows(AffineRowEntries& t, uint32_t features) {
    // Without the MMX bit the portable entries stay. With it, four entries switch to twins whose
    // arithmetic differs, so the output depends on the feature word.
    if (!(features & CPU_MMX)) return;
    t.copyOpacity = AffineRowCopyOpacityMMX;
    t.copyBilinearOpacity = AffineRowCopyBilinearOpacityMMX;
    t.premulOverColorBilinear = AffineRowPremulOverColorBilinearMMX;
    t.premulOverColorBilinearOpacity = AffineRowPremulOverColorBilinearOpacityMMX;
}
