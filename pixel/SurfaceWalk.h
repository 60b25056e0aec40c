// The two nearest-neighbour walks of the surface drivers (private to pixel/).
#pragma once

#include <cstdint>

#include "pixel/SurfaceView.h"

namespace surfacewalk {

// One step of an error term: err gains rem, and once it reaches 0 the
// position moves on by one and err drops by den.
inline void Step(int32_t& err, int32_t& pos, int32_t rem, int32_t den) {
    err += rem;
    if (err >= 0) {
        ++pos;
        err -= den;
    }
}

// Unscaled: source and destination advance together. rowFn(d, s, n).
template <class RowFn>
void Rows(const SurfaceBase& dst, const SurfaceBase& src, const BlitClip& c, RowFn rowFn) {
    const int32_t w = c.dstRect.right - c.dstRect.left;
    for (int32_t r = 0; r < c.dstRect.bottom - c.dstRect.top; ++r)
        rowFn(dst.At(c.dstRect.left, c.dstRect.top + r), src.At(c.srcRect.left, c.srcRect.top + r), w);
}

// Unscaled, one pixel at a time: op(d, s).
template <class Op>
void Pixels(const SurfaceBase& dst, const SurfaceBase& src, const BlitClip& c, Op op) {
    Rows(dst, src, c, [&](uint32_t* d, const uint32_t* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i) op(d[i], s[i]);
    });
}

// Advance-first: the error terms advance before each row and each pixel.
template <class Op>
void AdvanceFirst(const SurfaceBase& dst, const SurfaceBase& src, const BlitClip& c, Op op) {
    const int32_t w = c.dstRect.right - c.dstRect.left;
    int32_t yErr = c.yError;
    int32_t sy = c.srcRect.top;
    for (int32_t y = c.dstRect.top; y < c.dstRect.bottom; ++y) {
        Step(yErr, sy, c.yRemainder, c.yDenominator);
        const uint32_t* srow = src.Row(sy);
        uint32_t* d = dst.At(c.dstRect.left, y);
        int32_t sx = c.srcRect.left;
        int32_t xErr = c.xError;
        for (int32_t i = 0; i < w; ++i) {
            Step(xErr, sx, c.xRemainder, c.xDenominator);
            op(d[i], srow[sx]);
            sx += c.xStep;
        }
        sy += c.yStep;
    }
}

// Sample-first: each pixel is drawn from the current source pixel, then the
// source advances.
template <class Op>
void SampleFirst(const SurfaceBase& dst, const SurfaceBase& src, const BlitClip& c, Op op) {
    const int32_t w = c.dstRect.right - c.dstRect.left;
    int32_t yErr = c.yError;
    int32_t sy = c.srcRect.top;
    for (int32_t y = c.dstRect.top; y < c.dstRect.bottom; ++y) {
        const uint32_t* srow = src.Row(sy);
        uint32_t* d = dst.At(c.dstRect.left, y);
        int32_t sx = c.srcRect.left;
        int32_t xErr = c.xError;
        for (int32_t i = 0; i < w; ++i) {
            op(d[i], srow[sx]);
            sx += c.xStep;
            Step(xErr, sx, c.xRemainder, c.xDenominator);
        }
        sy += c.yStep;
        Step(yErr, sy, c.yRemainder, c.yDenominator);
    }
}

}  // namespace surfacewalk
