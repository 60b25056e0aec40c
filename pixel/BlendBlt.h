// Unscaled blend blit and row copy of the generic drivers: a rectangle of
// one 32-bit image combined with another image at a position by one of 32
// blend codes, an opacity and a keep-alpha flag. Each clipped row goes to
// one row kernel of the kernel table. StretchBlendBlt hands equal sizes here.
#pragma once

#include <cstdint>

#include "pixel/SurfaceView.h"

enum class BlendMode : int32_t {
    Copy = 0,
    CopyOpaque = 1,
    Blend = 2,
    Over = 3,
    AddSaturate = 4,
    SumMinusMax = 5,
    MultiplyPlain = 6,
    DodgePlain = 7,
    DarkenPlain = 8,
    LightenPlain = 9,
    ScreenPlain = 10,
    PremulOverColor = 11,
    PremulOver = 12,
    // 13 draws nothing
    StraightOverPremul = 14,
    PremulOverOpacity = 15,
    Normal = 16,
    Add = 17,
    LinearBurn = 18,
    Multiply = 19,
    Screen = 20,
    Overlay = 21,
    HardLight = 22,
    SoftLight = 23,
    ColorDodge = 24,
    ColorDodgePremul = 25,
    ColorBurn = 26,
    Lighten = 27,
    Darken = 28,
    Difference = 29,
    DifferencePremul = 30,
    Exclusion = 31,
};

enum CopyMode : int32_t {
    CopyModeColor = 1,  // colour copied, destination alpha kept
    CopyModeAlpha = 2,  // alpha copied, destination colour kept
    CopyModeAll = 3,    // all four bytes
};

// Draws srcRect of source with its top-left at (x, y) of dst. false when the
// opacity is 0 or clipping leaves nothing; true otherwise, also for code 13
// and codes outside 0-31, which draw nothing. Rows run top to bottom except
// for the plain copy (code 0, opacity 255, no keep-alpha), which is CopyRows.
bool BlendBlt(const PixelBufferView& dst, int32_t x, int32_t y, const PixelBufferView& source, RECT srcRect,
              int32_t code, int32_t opacity, uint8_t keepAlpha);

// Copies channels of srcRect to (x, y). Source and destination may share
// pixel memory: when the destination lies after the source in memory the
// rows are copied from the far end first. Other modes draw nothing and
// return true; false when clipping leaves nothing.
bool CopyRows(const PixelBufferView& dst, int32_t x, int32_t y, const PixelBufferView& source, RECT srcRect,
              int32_t mode);

// The clipped placement of a blit (both views), shared with the stretch
// driver's tests.
struct RowPlacement {
    int32_t srcX = 0, srcY = 0, dstX = 0, dstY = 0, count = 0, rows = 0;
};
bool ClipRowPlacement(const PixelBufferView& dst, int32_t x, int32_t y, const PixelBufferView& source,
                      const RECT& srcRect, RowPlacement& out);
