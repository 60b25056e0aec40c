// Row loops of the busiest surface drivers, each in a plain version (the
// reference) and an SSE2 version that gives the same pixels. Which one runs
// is chosen once at start from the processor's features.
#pragma once

#include <cstdint>

struct SurfaceRowKernels {
    // Alpha blend of an ARGB row onto a row without alpha (BltBlendXRGB).
    void (*blendXRGB)(uint32_t* d, const uint32_t* s, int32_t n);
    // The same through the opacity's weights (BltBlendXRGBOpacity).
    void (*blendXRGBOpacity)(uint32_t* d, const uint32_t* s, int32_t n, uint32_t opacity);
    // Fade of a row without alpha towards the source (BltCopyXRGBOpacity).
    void (*fadeXRGB)(uint32_t* d, const uint32_t* s, int32_t n, uint32_t opacity);
    // Colour c at opacity o into a row without alpha, top bytes kept
    // (FillRectXRGBOpacity).
    void (*fillXRGBOpacity)(uint32_t* d, int32_t n, uint32_t colour, uint32_t opacity);
    // Saturating add of the three low bytes of `add` to each colour channel,
    // top bytes kept (FillRectAdd and FillRectAddOpacity once the colour is
    // weighed).
    void (*addXRGB)(uint32_t* d, int32_t n, uint32_t add);
};

extern const SurfaceRowKernels SurfaceRowKernelsPlain;
extern const SurfaceRowKernels SurfaceRowKernelsSSE2;  // the plain set where SSE2 is not built
// The blend and fill rows eight pixels at a time (AVX2), the fade as SSE2; only for
// a processor that has AVX2 (SurfaceRowKernelsAVX2Usable).
extern const SurfaceRowKernels SurfaceRowKernelsAVX2;
extern const SurfaceRowKernels* g_SurfaceRows;

bool SurfaceRowKernelsAVX2Usable();
// true: the fastest set the processor runs (AVX2, else SSE2); false: the
// plain set.
void UseSurfaceRowKernels(bool simd);

// Formula of one pixel of each row loop (the reference).
uint32_t BlendXRGBPixel(uint32_t d, uint32_t s);
uint32_t BlendXRGBOpacityPixel(uint32_t d, uint32_t s, uint32_t opacity);
uint32_t AddXRGBPixel(uint32_t d, uint32_t add);
