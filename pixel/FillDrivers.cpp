// Rectangle and quad fills, and the alpha-mask fill worker.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixel/AlphaTables.h"
#include "pixel/QuadWalk.h"
#include "pixel/SurfaceDrivers.h"
#include "pixel/SurfaceRowKernels.h"
#include "pixel/SurfaceWalk.h"

namespace {

// n words of p from d on: memset when the four bytes agree (black, white),
// else sixteen bytes per store where the build has SSE2.
void FillWords(uint32_t* d, int32_t n, uint32_t p) {
    // A count of zero or less writes nothing, so callers may pass an empty span.
    if (n <= 0) return;
    // The test holds only when all four bytes equal the low byte: 0xFFFFFFFF passes and memset
    // writes byte 0xFF over n * 4 bytes, while 0xFF102030 fails and takes the word loop.
    if (p == (p & 0xFFu) * 0x01010101u) {
        std::memset(d, int(p & 0xFFu), size_t(n) * sizeof(uint32_t));
        return;
    }
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(p));
    // The stores are unaligned, so d needs no 16-byte alignment; the scalar loop below writes the
    // 0 to 3 words left over, or all n words where SSE2 is absent.
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
#endif
    for (; i < n; ++i) d[i] = p;
}

// Starts from the whole surface and narrows it by clipRect, then by rect, when each is given (null
// means no narrowing). It then calls row once per line with the address of the left pixel and the
// width. The result is always 0, even when nothing is filled.
template <class RowFn>
int FillRectRows(const SurfaceBase& dst, const RECT* rect, const RECT* clipRect, RowFn row) {
    RECT area = *dst.GetRect();
    if (clipRect && !IntersectRects(&area, &area, clipRect)) return 0;
    if (rect && !IntersectRects(&area, &area, rect)) return 0;
    // Guards against an area that is empty or inverted, so row is never called with a width of
    // zero or less.
    if (area.left >= area.right || area.top >= area.bottom) return 0;
    for (int32_t y = area.top; y < area.bottom; ++y) row(dst.At(area.left, y), area.right - area.left);
    return 0;
}

// Per-pixel form of FillRectRows: op receives each destination word by reference and changes it in
// place.
template <class Op>
int FillRectPixels(const SurfaceBase& dst, const RECT* rect, const RECT* clipRect, Op op) {
    return FillRectRows(dst, rect, clipRect, [&](uint32_t* d, int32_t n) {
        for (int32_t i = 0; i < n; ++i) op(d[i]);
    });
}

// Adds the blue, green and red bytes of c to those of d, clamping each at 255, and keeps the top
// byte of d. For example, d 0x80F01020 plus c 0x00204060 gives 0x80FF5080.
inline uint32_t AddSaturate(uint32_t d, uint32_t c) {
    uint32_t out = d & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) {
        const uint32_t v = ((d >> sh) & 0xFF) + ((c >> sh) & 0xFF);
        out |= (v > 255 ? 255 : v) << sh;
    }
    return out;
}

// Walks the quad's scanlines through quadwalk::Walk, which hands each y its left and right edges
// in fixed point with kFrac fraction bits. The integer span [L, R) is cut to the clip, and op is
// applied to each pixel in it. Quads that fail InRange draw nothing, and the result is always 0.
template <class Op>
int FillQuadPixels(const SurfaceBase& dst, const POINT pts[4], const RECT* clipRect, Op op) {
    if (!quadwalk::InRange(pts)) return 0;
    // Only pixels of the image may be written, whatever clip is given.
    RECT clip = clipRect ? *clipRect : *dst.GetRect();
    // A clip that misses the surface leaves nothing to draw.
    if (!IntersectRects(&clip, &clip, dst.GetRect())) return 0;
    quadwalk::Walk(pts, nullptr, [&](int32_t y, const quadwalk::Edge& L, const quadwalk::Edge& R) {
        const int32_t xl = std::max(int32_t(L.dx >> quadwalk::kFrac), clip.left);
        const int32_t xr = std::min(int32_t(R.dx >> quadwalk::kFrac), clip.right);
        // Spans of zero or negative width are skipped before clipping: L at 10 and R at 10 draw
        // nothing.
        if (int32_t(R.dx >> quadwalk::kFrac) <= int32_t(L.dx >> quadwalk::kFrac)) return;
        if (y < clip.top || y >= clip.bottom) return;
        uint32_t* d = dst.Row(y);
        // After clipping, xl may lie past xr, and then the loop writes nothing.
        for (int32_t x = xl; x < xr; ++x) op(d[x]);
    });
    return 0;
}

}  // namespace

int FillRectARGB(const ARGBView& dst, uint32_t colour, uint8_t, const RECT* rect, const RECT* clipRect) {
    // The top byte is forced to 0xFF, so the filled pixels are opaque; the opacity argument is
    // ignored.
    const uint32_t p = colour | 0xFF000000u;
    return FillRectRows(dst, rect, clipRect, [p](uint32_t* d, int32_t n) { FillWords(d, n, p); });
}

int FillRectARGBOpacity(const ARGBView& dst, uint32_t colour, uint8_t opacity, const RECT* rect,
                        const RECT* clipRect) {
    const uint32_t p = colour | 0xFF000000u;
    // Each pixel is blended with the opaque colour at the constant opacity.
    return FillRectPixels(dst, rect, clipRect, [p, opacity](uint32_t& d) { PixelOverConstAlpha(d, p, opacity); });
}

int FillRectXRGB(const XRGBView& dst, uint32_t colour, uint8_t, const RECT* rect, const RECT* clipRect) {
    // The top byte is cleared, so the fill writes 0 into each pixel's top byte.
    const uint32_t p = colour & 0x00FFFFFFu;
    return FillRectRows(dst, rect, clipRect, [p](uint32_t* d, int32_t n) { FillWords(d, n, p); });
}

int FillRectXRGBOpacity(const XRGBView& dst, uint32_t colour, uint8_t opacity, const RECT* rect,
                        const RECT* clipRect) {
    // The row kernel is read once from the installed table, so this fill uses whichever kernel the
    // set-up selected.
    const auto row = g_SurfaceRows->fillXRGBOpacity;
    return FillRectRows(dst, rect, clipRect, [&](uint32_t* d, int32_t n) { row(d, n, colour, opacity); });
}

// The opacity is ignored: the colour is added at full strength through the table's addXRGB row.
int FillRectAdd(const XRGBView& dst, uint32_t colour, uint8_t, const RECT* rect, const RECT* clipRect) {
    const auto row = g_SurfaceRows->addXRGB;
    return FillRectRows(dst, rect, clipRect, [&](uint32_t* d, int32_t n) { row(d, n, colour); });
}

int FillRectAddOpacity(const XRGBView& dst, uint32_t colour, uint8_t opacity, const RECT* rect,
                       const RECT* clipRect) {
    // The weighed colour is the same for every pixel: the fill is a plain
    // saturating add of it.
    uint32_t add = 0;
    // Blue, green and red are each weighted by the opacity through Mul255 once, so the row kernel
    // only has to add.
    for (int sh = 0; sh < 24; sh += 8) add |= pixelops::Mul255(opacity, pixelops::Ch(colour, sh)) << sh;
    const auto row = g_SurfaceRows->addXRGB;
    return FillRectRows(dst, rect, clipRect, [&](uint32_t* d, int32_t n) { row(d, n, add); });
}

int FillQuadARGB(const ARGBView& dst, const POINT pts[4], uint32_t colour, uint8_t opacity, const RECT* clipRect) {
    // The top byte is forced to 0xFF, as in FillRectARGB.
    const uint32_t p = colour | 0xFF000000u;
    return FillQuadPixels(dst, pts, clipRect, [p, opacity](uint32_t& d) { PixelOverConstAlpha(d, p, opacity); });
}

int FillQuadXRGB(const XRGBView& dst, const POINT pts[4], uint32_t colour, uint8_t opacity, const RECT* clipRect) {
    // The colour is passed unmasked, with the opacity as Mix's weight.
    return FillQuadPixels(dst, pts, clipRect, [colour, opacity](uint32_t& d) { d = pixelops::Mix(d, colour, opacity); });
}

int FillQuadAdd(const XRGBView& dst, const POINT pts[4], uint32_t colour, uint8_t, const RECT* clipRect) {
    // A per-pixel saturating add; the opacity argument is ignored.
    return FillQuadPixels(dst, pts, clipRect, [colour](uint32_t& d) { d = AddSaturate(d, colour); });
}

int FillQuadAddOpacity(const XRGBView& dst, const POINT pts[4], uint32_t colour, uint8_t opacity,
                       const RECT* clipRect) {
    // The top byte is dropped before PixelAddConst weighs the colour by the opacity.
    const uint32_t p = colour & 0x00FFFFFFu;
    return FillQuadPixels(dst, pts, clipRect, [p, opacity](uint32_t& d) { PixelAddConst(d, p, opacity); });
}

int FillAlphaRect(const SurfaceBase& dst, const SurfaceBase& mask, const BlitClip& clip, uint32_t colour,
                  uint8_t opacity) {
    // Zero opacity changes nothing, so the walk is skipped.
    if (opacity == 0) return 0;
    const uint32_t c = colour & 0x00FFFFFFu;
    auto op = [c, opacity](uint32_t& d, uint32_t m) {
        // The mask's top byte is scaled by opacity / 256. With mask 255 and opacity 255, A = 254,
        // so d keeps a weight of 2 / 256 even at full coverage.
        const uint32_t A = ((m >> 24) * opacity) >> 8;
        uint32_t out = 0;  // top byte 0
        for (int sh = 0; sh < 24; sh += 8) {
            // Each channel is c * A / 256 plus d * (256 - A) / 256, each part truncated. The clamp
            // bounds the sum, and the result's top byte stays 0.
            const uint32_t v = ((((c >> sh) & 0xFF) * A) >> 8) + ((((d >> sh) & 0xFF) * (256 - A)) >> 8);
            out |= (v > 255 ? 255 : v) << sh;
        }
        d = out;
    };
    // An unscaled clip walks the mask and destination pixel for pixel; otherwise the walk goes
    // through surfacewalk::SampleFirst with the same op.
    if (clip.unscaled)
        surfacewalk::Pixels(dst, mask, clip, op);
    else
        surfacewalk::SampleFirst(dst, mask, clip, op);
    return 0;
}
