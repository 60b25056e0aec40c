// Stretch row kernels: one destination row drawn from one source row
// sampled on a 16.16 grid (nearest), or from two source rows with a
// vertical fraction (bilinear), combined by the arithmetic of the plain row
// kernel of the same blend code. StretchBlendBlt calls them through the
// kernel table; the table also offers width doubling, row averaging and
// three affine copies that no driver calls.
#pragma once

#include <cstdint>

// Nearest: destination pixel i combines with source[(x + i * dx) >> 16].
using StretchRowFn = void (*)(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
using StretchRowOpacityFn = void (*)(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o);
// Bilinear: upper and lower source rows, vertical fraction fy 0..255.
using StretchBilinearFn = void (*)(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy,
                                   int32_t x, int32_t dx);
using StretchBilinearOpacityFn = void (*)(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower,
                                          uint32_t fy, int32_t x, int32_t dx, uint32_t o);
// The bilinear copy in two steps, with StretchRowCopyBilinear's bytes: a
// source row interpolated across (h[i] := Lerp4(src[c], src[c + 1], fx) at
// the columns of x + i * dx), then two such rows down by the widened
// vertical fraction. A row across serves every destination row that
// samples it.
using StretchAcrossFn = void (*)(uint32_t* h, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
using StretchDownFn = void (*)(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy);
using DoubleRowFn = void (*)(uint32_t* d, int32_t n, const uint32_t* src);
using AverageRowsFn = void (*)(uint32_t* d, int32_t n, const uint32_t* a, const uint32_t* b);
// Affine: the source pixel at byte address base + pitch * (y >> 16) + 4 * (x >> 16).
using AffineRowFn = void (*)(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy,
                             int32_t pitch);
using AffineRowOpacityFn = void (*)(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx,
                                    int32_t dy, int32_t pitch, uint32_t o);

struct StretchRowEntries {
    StretchRowFn copy;
    StretchBilinearFn copyBilinear;
    StretchAcrossFn copyAcross;
    StretchDownFn copyDown;
    StretchRowFn copyKeepAlpha;
    StretchRowOpacityFn copyOpacity;
    StretchBilinearOpacityFn copyBilinearOpacity;
    StretchRowOpacityFn copyOpacityKeepAlpha;
    StretchRowFn copyOpaque;
    StretchRowOpacityFn copyOpaqueOpacity;
    StretchRowFn blend, blendKeepAlpha;
    StretchRowOpacityFn blendOpacity, blendOpacityKeepAlpha;
    StretchRowFn over;
    StretchRowOpacityFn overOpacity;
    StretchRowFn premulOverColor;
    StretchBilinearFn premulOverColorBilinear;
    StretchRowFn premulOverColorKeepAlpha;
    StretchRowOpacityFn premulOverColorOpacity;
    StretchBilinearOpacityFn premulOverColorBilinearOpacity;
    StretchRowOpacityFn premulOverColorOpacityKeepAlpha;
    StretchRowFn premulOver;
    StretchRowOpacityFn premulOverOpacity;
    StretchRowFn straightOverPremul;
    StretchRowOpacityFn straightOverPremulOpacity;
    StretchRowOpacityFn premulOverOpacityAlpha;
    DoubleRowFn doubleRowWidth, doubleRowWidthMirrored;
    AverageRowsFn averageTwoRows;
    AffineRowFn affineRowCopy, affineRowCopyKeepAlpha, affineRowCopyBilinear;
};

void InstallPortableStretchRows(StretchRowEntries& t);
void SelectStretchRows(StretchRowEntries& t, uint32_t features);

// a + floor((b - a) * w / 256) in all four bytes, w 0..256.
uint32_t Lerp4(uint32_t a, uint32_t b, uint32_t w);

void StretchRowCopy(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowCopyBilinear(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy, int32_t x, int32_t dx);
void StretchRowCopyAcross(uint32_t* h, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowCopyDown(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy);
void StretchRowCopyKeepAlpha(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowCopyOpacity(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o);
void StretchRowCopyBilinearOpacity(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy, int32_t x, int32_t dx, uint32_t o);
void StretchRowCopyOpacityKeepAlpha(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o);
void StretchRowCopyOpaque(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowCopyOpaqueOpacity(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o);
void StretchRowBlend(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowBlendKeepAlpha(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowBlendOpacity(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o);
void StretchRowBlendOpacityKeepAlpha(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o);
void StretchRowOver(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowOverOpacity(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o);
void StretchRowPremulOverColor(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowPremulOverColorBilinear(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy, int32_t x, int32_t dx);
void StretchRowPremulOverColorKeepAlpha(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowPremulOverColorOpacity(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o);
void StretchRowPremulOverColorBilinearOpacity(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy, int32_t x, int32_t dx, uint32_t o);
void StretchRowPremulOverColorOpacityKeepAlpha(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o);
void StretchRowPremulOver(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowPremulOverOpacity(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o);
void StretchRowStraightOverPremul(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowStraightOverPremulOpacity(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o);
void StretchRowPremulOverOpacityAlpha(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o);
void DoubleRowWidth(uint32_t* d, int32_t n, const uint32_t* src);
void DoubleRowWidthMirrored(uint32_t* d, int32_t n, const uint32_t* src);
void AverageTwoRows(uint32_t* d, int32_t n, const uint32_t* a, const uint32_t* b);
void AffineRowCopy(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t pitch);
void AffineRowCopyKeepAlpha(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t pitch);
void AffineRowCopyBilinear(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t pitch);

// Twins with results of their own.
void StretchRowCopyOpacityMMX(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx, uint32_t o);
void StretchRowBlendMMX(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowPremulOverColorMMX(uint32_t* d, int32_t n, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowPremulOverColorBilinearMMX(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy, int32_t x, int32_t dx);
void StretchRowPremulOverColorBilinearOpacityMMX(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy, int32_t x, int32_t dx, uint32_t o);
void AffineRowCopyBilinearMMX(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t pitch);

// SSE2 and AVX2 forms with the bytes of the installed kernels they stand
// for; UseFastStretchRows puts them into those entries when `simd` is set
// (AVX2 where the processor has it).
struct StretchRowFastSet {
    StretchRowFn copy;
    StretchBilinearFn copyBilinear;
    StretchAcrossFn copyAcross;
    StretchDownFn copyDown;
    StretchBilinearOpacityFn copyBilinearOpacity;
    StretchBilinearFn premulOverColorBilinear;  // the vector-family arithmetic
};
extern const StretchRowFastSet StretchRowsSSE2;
extern const StretchRowFastSet StretchRowsAVX2;  // four samples at a time
bool StretchRowsAVX2Usable();
void UseFastStretchRows(StretchRowEntries& t, bool simd);

// Sampling helpers shared with the affine family.
namespace sampling {
inline const uint32_t* AffineAt(const uint32_t* base, uint32_t x, uint32_t y, int32_t pitch) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(base) +
                                             static_cast<intptr_t>(pitch) * (static_cast<int32_t>(y) >> 16)) +
           (static_cast<int32_t>(x) >> 16);
}
}  // namespace sampling
