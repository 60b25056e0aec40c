// Quad mapping drivers: a source quadrilateral mapped onto a destination
// quadrilateral with nearest sampling.
#include "pixel/AlphaTables.h"
#include "pixel/QuadWalk.h"
#include "pixel/SurfaceDrivers.h"

namespace {

// Returns 0 on every path, refusals included. quadwalk::Walk produces the rows, and each row's
// span is clipped and sampled here, so op runs once for each destination pixel whose nearest
// source sample lies inside src.
template <class Op>
int QuadBlit(const SurfaceBase& dst, const SurfaceBase& src, const POINT srcPts[4], const POINT dstPts[4],
             const RECT* clipRect, bool exclusiveSpanEnd, Op op) {
    // Positions are 13.19 fixed point: coordinates beyond that range are
    // refused rather than wrapped.
    if (!quadwalk::InRange(srcPts) || !quadwalk::InRange(dstPts)) return 0;
    RECT clip = clipRect ? *clipRect : *dst.GetRect();
    // An empty intersection of the clip with the destination's own rectangle draws nothing; this
    // keeps every written x and y inside dst.
    if (!IntersectRects(&clip, &clip, dst.GetRect())) return 0;
    const int32_t srcW = src.Width(), srcH = src.Height();
    quadwalk::Walk(dstPts, srcPts, [&](int32_t y, const quadwalk::Edge& L, const quadwalk::Edge& R) {
        // The shift truncates the edges' 13.19 x positions toward minus infinity, so the span
        // covers pixels xl to xr - 1.
        int32_t xl = int32_t(L.dx >> quadwalk::kFrac);
        const int32_t xr = int32_t(R.dx >> quadwalk::kFrac);
        const int32_t n = xr - xl;
        if (n <= 0 || y < clip.top || y >= clip.bottom) return;
        int64_t stepX = 0, stepY = 0;
        // A one-pixel span keeps zero steps and samples the left edge only.
        if (n > 1) {
            // With exclusiveSpanEnd the right edge's sample lies one pixel past the last pixel;
            // otherwise the last pixel lands on it. For n = 4, L.sx = 0 and R.sx = 3.0, the plain
            // form steps by 1.0 and reads u = 0, 1, 2, 3, while the exclusive form steps by 0.75
            // and reads 0, 0, 1, 2.
            const int64_t S = int64_t(exclusiveSpanEnd ? n : n - 1) << quadwalk::kFrac;
            stepX = ((L.sx - R.sx) * (int64_t{1} << quadwalk::kFrac)) / S;
            stepY = ((L.sy - R.sy) * (int64_t{1} << quadwalk::kFrac)) / S;
        }
        const int32_t end = std::min(xr, clip.right);
        if (xl >= end) return;
        int64_t sx = L.sx, sy = L.sy;
        // Pixels left of the clip are skipped by moving the source position k steps at once, as if
        // the loop had run over them.
        if (xl < clip.left) {
            const int64_t k = clip.left - xl;
            sx -= k * stepX;
            sy -= k * stepY;
            xl = clip.left;
        }
        uint32_t* d = dst.Row(y);
        for (int32_t x = xl; x < end; ++x, sx -= stepX, sy -= stepY) {
            const int64_t u = sx >> quadwalk::kFrac, v = sy >> quadwalk::kFrac;
            // A sample outside the source leaves its destination pixel unchanged.
            if (u < 0 || v < 0 || u >= srcW || v >= srcH) continue;
            op(d[x], src.Row(int32_t(v))[u]);
        }
    });
    return 0;
}

}  // namespace

// The drivers below share this parameter list; QuadBltOverARGB, QuadBltOpaqueOverARGB,
// QuadBltCopyXRGB and QuadBltBlendXRGB ignore opacity.
#define QUAD_ARGS(DstView, SrcView)                                                                    \
    const DstView& dst, const SrcView& src, const POINT srcPts[4], const POINT dstPts[4], uint8_t opacity, \
        const RECT* clipRect, bool exclusiveSpanEnd
#define QUAD_CALL(op) QuadBlit(dst, src, srcPts, dstPts, clipRect, exclusiveSpanEnd, op)

int QuadBltOverARGB(QUAD_ARGS(ARGBView, ARGBView)) {
    (void)opacity;
    return QUAD_CALL([](uint32_t& d, uint32_t s) { PixelOver(d, s); });
}
int QuadBltOverARGBOpacity(QUAD_ARGS(ARGBView, ARGBView)) {
    return QUAD_CALL([opacity](uint32_t& d, uint32_t s) { PixelOverOpacity(d, s, opacity); });
}
int QuadBltOpaqueOverARGB(QUAD_ARGS(ARGBView, XRGBView)) {
    (void)opacity;
    return QUAD_CALL([](uint32_t& d, uint32_t s) { PixelOpaque(d, s); });
}
int QuadBltOpaqueOverARGBOpacity(QUAD_ARGS(ARGBView, XRGBView)) {
    return QUAD_CALL([opacity](uint32_t& d, uint32_t s) { PixelOverConstAlpha(d, s, opacity); });
}
int QuadBltCopyXRGB(QUAD_ARGS(XRGBView, XRGBView)) {
    (void)opacity;
    return QUAD_CALL([](uint32_t& d, uint32_t s) { d = s; });
}
int QuadBltCopyXRGBOpacity(QUAD_ARGS(XRGBView, XRGBView)) {
    return QUAD_CALL([opacity](uint32_t& d, uint32_t s) { d = pixelops::Mix(d, s, opacity); });
}
int QuadBltBlendXRGB(QUAD_ARGS(XRGBView, ARGBView)) {
    (void)opacity;
    // The source's own top byte is the weight of the fade toward it.
    return QUAD_CALL([](uint32_t& d, uint32_t s) { d = lanes::Fade(d, s, s >> 24); });
}
int QuadBltBlendXRGBOpacity(QUAD_ARGS(XRGBView, ARGBView)) {
    return QUAD_CALL([opacity](uint32_t& d, uint32_t s) { PixelBlendOpacity(d, s, opacity); });
}
int QuadBltAddARGB(QUAD_ARGS(XRGBView, ARGBView)) {
    return QUAD_CALL([opacity](uint32_t& d, uint32_t s) { PixelAddOpacity(d, s, opacity); });
}
int QuadBltAddXRGB(QUAD_ARGS(XRGBView, XRGBView)) {
    return QUAD_CALL([opacity](uint32_t& d, uint32_t s) { PixelAddConst(d, s, opacity); });
}

// The file's own shorthands end with it.
#undef QUAD_ARGS
#undef QUAD_CALL
