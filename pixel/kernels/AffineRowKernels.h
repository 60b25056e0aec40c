// Affine sampling row kernels: the source position advances in x and y for
// every destination pixel (16.16 steps), so a row samples the source along
// a straight line; rotated, sheared or scaled drawing is one such row per
// destination line. Each combines its sample by the arithmetic of the plain
// row kernel of the same blend code. The kernel table offers them; no
// driver of the engine calls them.
#pragma once

#include <cstdint>

#include "pixel/kernels/StretchRowKernels.h"

struct AffineRowEntries {
    AffineRowFn blend, blendKeepAlpha;
    AffineRowOpacityFn blendOpacity, blendOpacityKeepAlpha;
    AffineRowFn over;
    AffineRowOpacityFn overOpacity;
    AffineRowFn straightOverPremul;
    AffineRowOpacityFn straightOverPremulOpacity;
    AffineRowFn premulOverColor, premulOverColorKeepAlpha, premulOverColorBilinear;
    AffineRowOpacityFn premulOverColorOpacity, premulOverColorOpacityKeepAlpha, premulOverColorBilinearOpacity;
    AffineRowFn premulOver;
    AffineRowOpacityFn premulOverOpacity;
    AffineRowFn copyOpaque;
    AffineRowOpacityFn copyOpaqueOpacity, copyOpacity, copyOpacityKeepAlpha, copyBilinearOpacity, premulOverOpacityAlpha;
};

void InstallPortableAffineRows(AffineRowEntries& t);
void SelectAffineRows(AffineRowEntries& t, uint32_t features);

#define VESK_AFFINE_ROW(Name) \
    void Name(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t pitch);
#define VESK_AFFINE_ROW_OPACITY(Name)                                                                                 \
    void Name(uint32_t* d, int32_t n, const uint32_t* base, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t pitch, \
              uint32_t o);
VESK_AFFINE_ROW(AffineRowBlend)
VESK_AFFINE_ROW(AffineRowBlendKeepAlpha)
VESK_AFFINE_ROW_OPACITY(AffineRowBlendOpacity)
VESK_AFFINE_ROW_OPACITY(AffineRowBlendOpacityKeepAlpha)
VESK_AFFINE_ROW(AffineRowOver)
VESK_AFFINE_ROW_OPACITY(AffineRowOverOpacity)
VESK_AFFINE_ROW(AffineRowStraightOverPremul)
VESK_AFFINE_ROW_OPACITY(AffineRowStraightOverPremulOpacity)
VESK_AFFINE_ROW(AffineRowPremulOverColor)
VESK_AFFINE_ROW(AffineRowPremulOverColorKeepAlpha)
VESK_AFFINE_ROW(AffineRowPremulOverColorBilinear)
VESK_AFFINE_ROW_OPACITY(AffineRowPremulOverColorOpacity)
VESK_AFFINE_ROW_OPACITY(AffineRowPremulOverColorOpacityKeepAlpha)
VESK_AFFINE_ROW_OPACITY(AffineRowPremulOverColorBilinearOpacity)
VESK_AFFINE_ROW(AffineRowPremulOver)
VESK_AFFINE_ROW_OPACITY(AffineRowPremulOverOpacity)
VESK_AFFINE_ROW(AffineRowCopyOpaque)
VESK_AFFINE_ROW_OPACITY(AffineRowCopyOpaqueOpacity)
VESK_AFFINE_ROW_OPACITY(AffineRowCopyOpacity)
VESK_AFFINE_ROW_OPACITY(AffineRowCopyOpacityKeepAlpha)
VESK_AFFINE_ROW_OPACITY(AffineRowCopyBilinearOpacity)
VESK_AFFINE_ROW_OPACITY(AffineRowPremulOverOpacityAlpha)
// Twins with results of their own.
VESK_AFFINE_ROW_OPACITY(AffineRowCopyOpacityMMX)
VESK_AFFINE_ROW_OPACITY(AffineRowCopyBilinearOpacityMMX)
VESK_AFFINE_ROW(AffineRowPremulOverColorBilinearMMX)
VESK_AFFINE_ROW_OPACITY(AffineRowPremulOverColorBilinearOpacityMMX)
#undef VESK_AFFINE_ROW
#undef VESK_AFFINE_ROW_OPACITY
