// Stretch blend blit of the generic drivers: a source rectangle drawn into a
// destination rectangle of another size inside a clip rectangle, sampled
// on a 16.16 grid (nearest, or bilinear for codes 0 and 11), each row handed
// to a stretch row kernel of the kernel table. Equal sizes go to BlendBlt. A
// negative extent mirrors its axis. The software image's overlay blit uses
// it.
#pragma once

#include <cstdint>

#include "pixel/SurfaceView.h"
#include "pixel/kernels/StretchRowKernels.h"

enum : int32_t {
    StretchFilterMask = 0x0F,          // 0 nearest, any other value bilinear
    StretchBoundsWholeSource = 0x10,   // bilinear samples clamp to the whole source, not the rectangle
};

// false when an extent is 0, clipping leaves nothing, or a scaled source
// rectangle does not lie inside the source view (or reaches past 32767
// pixels); true otherwise, also for codes that are not scaled (4-10, 13,
// 16-31), which then draw nothing. Equal sizes return BlendBlt's result.
bool StretchBlendBlt(const PixelBufferView& dst, RECT clip, RECT dstRect, const PixelBufferView& source, RECT srcRect,
                     int32_t code, int32_t opacity, uint8_t keepAlpha, int32_t flags);

// The row drivers: each walks `rows` destination rows from `dstRow` (one
// pitch apart), the vertical 16.16 position starting at y and stepping by
// yStep, and calls the kernel once per row.
struct StretchWalk {
    uint32_t* dstRow = nullptr;  // first destination pixel of the first row
    int32_t dstPitch = 0;
    int32_t count = 0, rows = 0;
    int32_t x = 0, xStep = 0, y = 0, yStep = 0;
};
struct SampleBounds {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
void StretchRowsNearest(const StretchWalk& w, const PixelBufferView& source, StretchRowFn kernel);
void StretchRowsNearestOpacity(const StretchWalk& w, const PixelBufferView& source, StretchRowOpacityFn kernel, uint32_t opacity);
void StretchRowsBilinear(const StretchWalk& w, const PixelBufferView& source, const SampleBounds& b, StretchBilinearFn kernel);
void StretchRowsBilinearOpacity(const StretchWalk& w, const PixelBufferView& source, const SampleBounds& b,
                                StretchBilinearOpacityFn kernel, uint32_t opacity);
void StretchRowsBilinearPremulOverColor(const StretchWalk& w, const PixelBufferView& source, const SampleBounds& b,
                                        StretchBilinearFn kernel);
void StretchRowsBilinearPremulOverColorOpacity(const StretchWalk& w, const PixelBufferView& source, const SampleBounds& b,
                                               StretchBilinearOpacityFn kernel, uint32_t opacity);
