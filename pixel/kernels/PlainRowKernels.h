// Row kernels of the plain blend codes 0-15 (Copy .. PremulOverOpacity) and
// three single-row kernels (flatten onto a colour, unpremultiply,
// premultiply). BlendBlt calls one of them per row through the kernel table.
//
// The portable kernels write 0 (or 255, or a computed value) into the alpha
// byte of a destination taken as colour-only; keep-alpha kernels keep it.
// The processor-specific twins are written here as plain integer code with
// the results of the vector kernels they stand for (they round differently
// in places and some group pixels by the destination address); the table
// holds them on every host.
#pragma once

#include <cstdint>

#include "pixel/kernels/RowKernelTypes.h"

using FlattenRowFn = void (*)(uint32_t* row, uint32_t colour, int32_t count);
using InPlaceRowFn = void (*)(uint32_t* row, int32_t count);

struct PlainRowEntries {
    BlendRowOpacityFn copyOpacity, copyOpacityKeepAlpha;
    BlendRowFn copyOpaque;
    BlendRowOpacityFn copyOpaqueOpacity;
    BlendRowFn blend, blendKeepAlpha;
    BlendRowOpacityFn blendOpacity, blendOpacityKeepAlpha;
    BlendRowFn over;
    BlendRowOpacityFn overOpacity;
    BlendRowFn addSaturate, addSaturateKeepAlpha;
    BlendRowOpacityFn addSaturateOpacity, addSaturateOpacityKeepAlpha;
    BlendRowFn sumMinusMax, sumMinusMaxKeepAlpha;
    BlendRowOpacityFn sumMinusMaxOpacity, sumMinusMaxOpacityKeepAlpha;
    BlendRowFn multiply, multiplyKeepAlpha;
    BlendRowOpacityFn multiplyOpacity, multiplyOpacityKeepAlpha;
    BlendRowFn dodge, dodgeKeepAlpha;
    BlendRowOpacityFn dodgeOpacity, dodgeOpacityKeepAlpha;
    BlendRowFn darken, darkenKeepAlpha;
    BlendRowOpacityFn darkenOpacity, darkenOpacityKeepAlpha;
    BlendRowFn lighten, lightenKeepAlpha;
    BlendRowOpacityFn lightenOpacity, lightenOpacityKeepAlpha;
    BlendRowFn screen, screenKeepAlpha;
    BlendRowOpacityFn screenOpacity, screenOpacityKeepAlpha;
    BlendRowFn premulOverColor, premulOverColorKeepAlpha;
    BlendRowOpacityFn premulOverColorOpacity, premulOverColorOpacityKeepAlpha;
    BlendRowFn premulOver;
    BlendRowOpacityFn premulOverOpacity;
    BlendRowFn straightOverPremul;
    BlendRowOpacityFn straightOverPremulOpacity;
    BlendRowOpacityFn premulOverOpacityAlpha;
    FlattenRowFn flattenRowOntoColor;
    InPlaceRowFn unpremultiplyRow, premultiplyRow;
};

void InstallPortablePlainRows(PlainRowEntries& t);
void SelectPlainRows(PlainRowEntries& t, uint32_t features);

// Portable kernels.
void PlainRowCopyOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowCopyOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowCopyOpaque(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowCopyOpaqueOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowBlend(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowBlendKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowBlendOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowBlendOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowOver(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowOverOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowAddSaturate(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowAddSaturateKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowAddSaturateOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowAddSaturateOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowSumMinusMax(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowSumMinusMaxKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowSumMinusMaxOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowSumMinusMaxOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowMultiply(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowMultiplyKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowMultiplyOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowMultiplyOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowDodge(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowDodgeKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowDodgeOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowDodgeOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowDarken(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowDarkenKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowDarkenOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowDarkenOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowLighten(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowLightenKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowLightenOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowLightenOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowScreen(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowScreenKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowScreenOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowScreenOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowPremulOverColor(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowPremulOverColorKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowPremulOverColorOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowPremulOverColorOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowPremulOver(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowPremulOverOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowStraightOverPremul(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowStraightOverPremulOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowPremulOverOpacityAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void FlattenRowOntoColor(uint32_t* row, uint32_t colour, int32_t n);
void UnpremultiplyRow(uint32_t* row, int32_t n);
void PremultiplyRow(uint32_t* row, int32_t n);

// Processor-specific twins whose results differ from the portable kernels
// (the others give the portable results and the table keeps the portable
// kernel). The prefetching forms compute exactly what these compute.
void PlainRowCopyOpacityMMX(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowBlendMMX(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowBlendOpacityMMX(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowOverMMX(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowMultiplyMMX(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowMultiplyOpacityMMX(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowScreenMMX(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowScreenOpacityMMX(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
void PlainRowPremulOverMMX(uint32_t* d, const uint32_t* s, int32_t n);  // codes 11 and 12
void PlainRowPremulOverColorKeepAlphaMMX(uint32_t* d, const uint32_t* s, int32_t n);
void PlainRowPremulOverColorOpacityMMX(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);

// SSE2 and AVX2 forms with the bytes of the installed kernels they stand
// for; UseFastPlainRows puts them into those entries when `simd` is set
// (AVX2 where the processor has it).
struct PlainRowFastSet {
    BlendRowFn addSaturate, addSaturateKeepAlpha, premulOver;
};
extern const PlainRowFastSet PlainRowsSSE2;
extern const PlainRowFastSet PlainRowsAVX2;
bool PlainRowsAVX2Usable();
void UseFastPlainRows(PlainRowEntries& t, bool simd);
