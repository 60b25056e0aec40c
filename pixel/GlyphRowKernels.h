// Glyph-mask row kernels: one colour painted through a row of coverage
// bytes, in two mask scales (256 levels, weight m / 256; 65 levels, weight
// m / 64) and four ways of combining (colour only with alpha cleared or
// kept, straight-alpha over through the over tables, premultiplied over),
// each with and without an opacity. The kernel table holds them; three
// 65-level entries hold the twins of the installed processor set, whose
// results differ where the portable kernels' do (zero mask pairs are left
// untouched, the premultiplied twin keeps d - d * m / 64 of the
// destination).
#pragma once

#include <cstdint>

using GlyphRowFn = void (*)(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
using GlyphRowOpacityFn = void (*)(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour,
                                   uint32_t opacity);

struct GlyphRowFunctions {
    GlyphRowFn xrgb;
    GlyphRowOpacityFn xrgbOpacity;
    GlyphRowFn xrgbKeepAlpha;
    GlyphRowOpacityFn xrgbOpacityKeepAlpha;
    GlyphRowFn xrgb65;
    GlyphRowOpacityFn xrgb65Opacity;
    GlyphRowFn xrgb65KeepAlpha;
    GlyphRowOpacityFn xrgb65OpacityKeepAlpha;
    GlyphRowFn over;
    GlyphRowOpacityFn overOpacity;
    GlyphRowFn over65;
    GlyphRowOpacityFn over65Opacity;
    GlyphRowFn premulOver;
    GlyphRowOpacityFn premulOverOpacity;
    GlyphRowFn premulOver65;
    GlyphRowOpacityFn premulOver65Opacity;
};

void GlyphRowXRGB(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void GlyphRowXRGBOpacity(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour, uint32_t opacity);
void GlyphRowXRGBKeepAlpha(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void GlyphRowXRGBOpacityKeepAlpha(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour,
                                  uint32_t opacity);
void GlyphRow65XRGB(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void GlyphRow65XRGBOpacity(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour, uint32_t opacity);
void GlyphRow65XRGBKeepAlpha(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void GlyphRow65XRGBOpacityKeepAlpha(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour,
                                    uint32_t opacity);
void GlyphRowOver(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void GlyphRowOverOpacity(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour, uint32_t opacity);
void GlyphRow65Over(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void GlyphRow65OverOpacity(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour, uint32_t opacity);
void GlyphRowPremulOver(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void GlyphRowPremulOverOpacity(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour,
                               uint32_t opacity);
void GlyphRow65PremulOver(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void GlyphRow65PremulOverOpacity(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour,
                                 uint32_t opacity);

// The twins, written as scalar code with their results (the Prefetch forms
// differ only by a prefetch hint and give the same pixels).
void GlyphRow65XRGBMMX(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void GlyphRow65OverMMX(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void GlyphRow65PremulOverMMX(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void GlyphRow65XRGBMMXPrefetch(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void GlyphRow65OverMMXPrefetch(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void GlyphRow65PremulOverMMXPrefetch(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);

// The table's glyph entries: all portable, then the twins for the feature
// word (CPU_MMX; the Prefetch forms with CPU_MMX_EXT as well).
void InstallPortableGlyphRowKernels(GlyphRowFunctions& table);
void SelectSimdGlyphRowKernels(GlyphRowFunctions& table, uint32_t features);
