// Nearest-neighbour rectangle drivers, their clip routine and the weight
// caches of the two table-driven drivers.
#include <algorithm>
#include <cstring>

#include "pixel/AlphaTables.h"
#include "pixel/SurfaceDrivers.h"
#include "pixel/SurfaceRowKernels.h"
#include "pixel/SurfaceWalk.h"

// The result is built in a local before out is written, so out may alias a or b, as it does in
// ClipBlitView. An empty or inverted overlap stores an all-zero rectangle and returns false.
bool IntersectRects(RECT* out, const RECT* a, const RECT* b) {
    const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    if (r.left < r.right && r.top < r.bottom) {
        *out = r;
        return true;
    }
    *out = RECT{0, 0, 0, 0};
    return false;
}

bool ClipBlitView(BlitClip& out, const SurfaceBase& dst, const SurfaceBase& src, int32_t x, int32_t y,
                  const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) {
    // A null srcRect means the whole source, and a null clipRect means the whole destination.
    const RECT s = srcRect ? *srcRect : *src.GetRect();
    RECT clip = clipRect ? *clipRect : *dst.GetRect();
    // The clip comes from callers and, later, from data files: keep it on
    // the destination.
    if (!IntersectRects(&clip, &clip, dst.GetRect())) return false;
    // 64-bit so that far-off positions cannot overflow.
    int64_t sl = s.left, st = s.top, sr = s.right, sb = s.bottom;
    const int64_t sw = sr - sl, sh = sb - st;
    const int64_t srcW = src.Width(), srcH = src.Height();

    // No size, or a size equal to the source extents, takes the unscaled path.
    if (!dstSize || (dstSize->cx == sw && dstSize->cy == sh)) {
        out.unscaled = 1;
        int64_t dl = x, dt = y, dr = int64_t{x} + sw, db = int64_t{y} + sh;
        // When the clip cuts a destination edge, the matching source edge moves by the same count,
        // so the pixels stay paired as before.
        if (clip.left - dl > 0) { sl += clip.left - dl; dl = clip.left; }
        if (clip.top - dt > 0) { st += clip.top - dt; dt = clip.top; }
        if (dr - clip.right > 0) { sr -= dr - clip.right; dr = clip.right; }
        if (db - clip.bottom > 0) { sb -= db - clip.bottom; db = clip.bottom; }
        // The source rectangle is cut to the source image as well.
        if (sl < 0) { dl -= sl; sl = 0; }
        if (st < 0) { dt -= st; st = 0; }
        if (sr > srcW) { dr -= sr - srcW; sr = srcW; }
        if (sb > srcH) { db -= sb - srcH; sb = srcH; }
        if (sl >= sr || st >= sb) return false;
        out.srcRect = RECT{int32_t(sl), int32_t(st), int32_t(sr), int32_t(sb)};
        out.dstRect = RECT{int32_t(dl), int32_t(dt), int32_t(dr), int32_t(db)};
        return true;
    }

    out.unscaled = 0;
    // The denominators are stored before the sign check, so a failed call can still leave them
    // set.
    const int64_t W = dstSize->cx, H = dstSize->cy;
    out.xDenominator = int32_t(W);
    out.yDenominator = int32_t(H);
    if (W <= 0 || H <= 0) return false;
    // A scaled source must lie inside its image.
    if (sw <= 0 || sh <= 0 || sl < 0 || st < 0 || sr > srcW || sb > srcH) return false;
    int64_t dl = x, dt = y, dr = int64_t{x} + W, db = int64_t{y} + H;
    // With nothing clipped, the error terms start at minus the destination extent.
    int64_t xErr = -W, yErr = -H;
    // Clipping on the left adds sw to the error for each skipped destination column. Once the
    // error is positive, the source start advances k columns and the error drops by k * W.
    // Example: W 10, sw 4 and six columns clipped give xErr = -10 + 24 = 14, so k = 2, sl grows by
    // 2 and xErr becomes -6.
    if (clip.left - dl > 0) {
        xErr = -W + sw * (clip.left - dl);
        if (xErr > 0) {
            const int64_t k = xErr / W + 1;
            sl += k;
            xErr -= W * k;
        }
        dl = clip.left;
    }
    if (clip.top - dt > 0) {
        yErr = -H + sh * (clip.top - dt);
        if (yErr > 0) {
            const int64_t k = yErr / H + 1;
            st += k;
            yErr -= H * k;
        }
        dt = clip.top;
    }
    // Right and bottom clipping only shrinks the destination; the source rectangle keeps its far
    // edges.
    dr = std::min<int64_t>(dr, clip.right);
    db = std::min<int64_t>(db, clip.bottom);
    if (sl >= sr || st >= sb || dl >= dr || dt >= db) return false;
    out.srcRect = RECT{int32_t(sl), int32_t(st), int32_t(sr), int32_t(sb)};
    out.dstRect = RECT{int32_t(dl), int32_t(dt), int32_t(dr), int32_t(db)};
    // Integer step and remainder per destination pixel: sw 25 into W 10 gives step 2 and remainder
    // 5.
    out.xStep = int32_t(sw / W);
    out.xRemainder = int32_t(sw % W);
    out.yStep = int32_t(sh / H);
    out.yRemainder = int32_t(sh % H);
    out.xError = int32_t(xErr - 1);
    out.yError = int32_t(yErr - 1);
    return true;
}

namespace {

// Returns 0 on every path, including a failed clip, so callers cannot tell whether anything was
// drawn. Unscaled blits go pixel by pixel, and scaled ones go through AdvanceFirst.
template <class Op>
int GenericBlit(const SurfaceBase& dst, const SurfaceBase& src, int32_t x, int32_t y, const RECT* srcRect,
                const SIZE* dstSize, const RECT* clipRect, Op op) {
    BlitClip c;
    if (!ClipBlitView(c, dst, src, x, y, srcRect, dstSize, clipRect)) return 0;
    if (c.unscaled) {
        surfacewalk::Pixels(dst, src, c, op);
    } else {
        surfacewalk::AdvanceFirst(dst, src, c, op);
    }
    return 0;
}

struct WeightCache {
    // Indexed by source alpha from 0 to 255; each entry packs a weight per colour byte into the
    // three low bytes and leaves the top byte zero.
    uint32_t first[256];
    uint32_t second[256];
    // The arguments the tables were last built for.
    uint32_t key0, key1;
    bool valid;
    // Counts rebuilds; the two counter functions below expose it.
    uint32_t builds;
};

// Process-wide, as the drivers keep them; drawing happens on one thread.
WeightCache blendOpacityCache{{}, {}, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0};
// Starts invalid, so the first call builds even for keys 0 and 0. blendOpacityCache instead starts
// valid, with keys that no 8-bit opacity produces, since o * 0x010101 is at most 0xFFFFFF.
WeightCache addCache{{}, {}, 0, 0, false, 0};

const WeightCache& BlendOpacityWeights(uint32_t o) {
    WeightCache& c = blendOpacityCache;
    // Both keys follow from o, so comparing them amounts to comparing o.
    const uint32_t k0 = o * 0x010101u, k1 = (255 - o) * 0x010101u;
    if (c.valid && c.key0 == k0 && c.key1 == k1) return c;
    uint32_t sum = 0;
    // Entry a weighs by a * o >> 8, accumulated rather than multiplied: o 128 and a 100 give sum
    // 12800, weight 50 and destination weight 205.
    for (uint32_t a = 0; a < 255; ++a, sum += o) {
        const uint32_t w = sum >> 8;
        c.first[a] = w * 0x010101u;
        c.second[a] = (255 - w) * 0x010101u;
    }
    sum += o;  // 256 * o: entry 255 weighs by o itself
    // A fully opaque source pixel gets exactly o here, whereas 255 * o >> 8 would be one lower for
    // every o from 1 to 255.
    c.first[255] = (sum >> 8) * 0x010101u;
    c.second[255] = (255 - (sum >> 8)) * 0x010101u;
    c.key0 = k0;
    c.key1 = k1;
    c.valid = true;
    ++c.builds;
    return c;
}

// For each colour byte, the first weight scales that byte of K by a / 256, and the second is 255
// minus (255 - C) scaled the same way; alpha 255 uses K and C exactly. Alpha 0 gives a first entry
// of 0 and a second of 0xFFFFFF.
const WeightCache& AddWeights(uint32_t C, uint32_t K) {
    WeightCache& c = addCache;
    if (c.valid && c.key0 == C && c.key1 == K) return c;
    for (uint32_t a = 0; a < 256; ++a) {
        uint32_t s = 0, d = 0;
        for (int sh = 0; sh < 24; sh += 8) {
            const uint32_t kc = (K >> sh) & 0xFF, cc = (C >> sh) & 0xFF;
            s |= (a == 255 ? kc : (kc * a) >> 8) << sh;
            d |= (a == 255 ? cc : 255 - (((255 - cc) * a) >> 8)) << sh;
        }
        c.first[a] = s;
        c.second[a] = d;
    }
    c.key0 = C;
    c.key1 = K;
    c.valid = true;
    ++c.builds;
    return c;
}

}  // namespace

// These build counters show how often each cache has been rebuilt.
uint32_t BlendOpacityCacheBuilds() { return blendOpacityCache.builds; }
uint32_t AddCacheBuilds() { return addCache.builds; }

// The opacity byte is ignored; GenericBlit supplies clipping and nearest scaling.
int BltOverARGB(const ARGBView& dst, const ARGBView& src, int32_t x, int32_t y, uint8_t,
                const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) {
    return GenericBlit(dst, src, x, y, srcRect, dstSize, clipRect,
                       [](uint32_t& d, uint32_t s) { PixelOver(d, s); });
}

int BltOverARGBOpacity(const ARGBView& dst, const ARGBView& src, int32_t x, int32_t y, uint8_t opacity,
                       const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) {
    return GenericBlit(dst, src, x, y, srcRect, dstSize, clipRect,
                       [opacity](uint32_t& d, uint32_t s) { PixelOverOpacity(d, s, opacity); });
}

// Draws an XRGB source over an ARGB destination through PixelOpaque.
int BltOpaqueOverARGB(const ARGBView& dst, const XRGBView& src, int32_t x, int32_t y, uint8_t,
                      const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) {
    return GenericBlit(dst, src, x, y, srcRect, dstSize, clipRect,
                       [](uint32_t& d, uint32_t s) { PixelOpaque(d, s); });
}

int BltOpaqueOverARGBOpacity(const ARGBView& dst, const XRGBView& src, int32_t x, int32_t y,
                             uint8_t opacity, const RECT* srcRect, const SIZE* dstSize,
                             const RECT* clipRect) {
    return GenericBlit(dst, src, x, y, srcRect, dstSize, clipRect,
                       [opacity](uint32_t& d, uint32_t s) { PixelOverConstAlpha(d, s, opacity); });
}

// Scaled copies assign sampled pixels, and unscaled ones move memory.
int BltCopyXRGB(const XRGBView& dst, const XRGBView& src, int32_t x, int32_t y, uint8_t,
                const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) {
    BlitClip c;
    if (!ClipBlitView(c, dst, src, x, y, srcRect, dstSize, clipRect)) return 0;
    if (!c.unscaled) {
        surfacewalk::SampleFirst(dst, src, c, [](uint32_t& d, uint32_t s) { d = s; });
        return 0;
    }
    const int32_t w = c.dstRect.right - c.dstRect.left, h = c.dstRect.bottom - c.dstRect.top;
    // A single memmove is used only when both images are exactly w pixels wide, with a pitch of w
    // * 4 bytes, and the clipped rows lie back to back in each. memmove also allows source and
    // destination to share memory.
    if (w == dst.Width() && w == src.Width() && dst.pitch == w * 4 && src.pitch == w * 4 &&
        dst.Row(c.dstRect.bottom - 1) == dst.Row(c.dstRect.top) + size_t(h - 1) * size_t(w) &&
        src.Row(c.srcRect.top + h - 1) == src.Row(c.srcRect.top) + size_t(h - 1) * size_t(w)) {
        // Whole rows of two gapless images: one block.
        std::memmove(dst.Row(c.dstRect.top), src.Row(c.srcRect.top), size_t(w) * size_t(h) * 4);
        return 0;
    }
    // Otherwise, one memmove per row.
    surfacewalk::Rows(dst, src, c, [](uint32_t* d, const uint32_t* s, int32_t n) {
        std::memmove(d, s, static_cast<size_t>(n) * 4);
    });
    return 0;
}

int BltCopyXRGBOpacity(const XRGBView& dst, const XRGBView& src, int32_t x, int32_t y, uint8_t opacity,
                       const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) {
    BlitClip c;
    if (!ClipBlitView(c, dst, src, x, y, srcRect, dstSize, clipRect)) return 0;
    if (c.unscaled) {
        // Unscaled rows use the fade of the active row kernel set, fetched once before the walk.
        const auto fade = g_SurfaceRows->fadeXRGB;
        surfacewalk::Rows(dst, src, c, [&](uint32_t* d, const uint32_t* s, int32_t n) { fade(d, s, n, opacity); });
    } else {
        surfacewalk::SampleFirst(dst, src, c,
                                 [opacity](uint32_t& d, uint32_t s) { d = lanes::Fade(d, s, opacity); });
    }
    return 0;
}

int BltBlendXRGB(const XRGBView& dst, const ARGBView& src, int32_t x, int32_t y, uint8_t,
                 const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) {
    BlitClip c;
    if (!ClipBlitView(c, dst, src, x, y, srcRect, dstSize, clipRect)) return 0;
    if (c.unscaled)
        surfacewalk::Rows(dst, src, c, g_SurfaceRows->blendXRGB);
    else
        surfacewalk::SampleFirst(dst, src, c, [](uint32_t& d, uint32_t s) { d = BlendXRGBPixel(d, s); });
    return 0;
}

int BltBlendXRGBOpacity(const XRGBView& dst, const ARGBView& src, int32_t x, int32_t y, uint8_t opacity,
                        const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) {
    BlitClip c;
    if (!ClipBlitView(c, dst, src, x, y, srcRect, dstSize, clipRect)) return 0;
    // The weights are rebuilt only when opacity differs from the one the cache was last built for.
    const WeightCache& wc = BlendOpacityWeights(opacity);
    auto op = [&wc](uint32_t& d, uint32_t s) {
        // Alpha 0 leaves the destination untouched; any other alpha picks its entry in each weight
        // table.
        const uint32_t a = s >> 24;
        if (a != 0) d = lanes::HiAdd(s, wc.first[a], d, wc.second[a]);
    };
    if (!c.unscaled) {
        surfacewalk::SampleFirst(dst, src, c, op);
    } else if (g_SurfaceRows == &SurfaceRowKernelsPlain) {
        surfacewalk::Pixels(dst, src, c, op);
    } else {
        const auto row = g_SurfaceRows->blendXRGBOpacity;
        surfacewalk::Rows(dst, src, c, [&](uint32_t* d, const uint32_t* s, int32_t n) { row(d, s, n, opacity); });
    }
    return 0;
}

// Takes a BlitClip that is already clipped; the two colours go to HiAdd as they are, with no
// per-alpha weighting.
int BltAddXRGB(const XRGBView& dst, const XRGBView& src, const BlitClip& c, uint32_t dstColour,
               uint32_t srcColour) {
    auto op = [dstColour, srcColour](uint32_t& d, uint32_t s) { d = lanes::HiAdd(s, srcColour, d, dstColour); };
    if (c.unscaled)
        surfacewalk::Pixels(dst, src, c, op);
    else
        surfacewalk::SampleFirst(dst, src, c, op);
    return 0;
}

int BltAddARGB(const XRGBView& dst, const ARGBView& src, const BlitClip& c, uint32_t dstColour,
               uint32_t srcColour) {
    // AddWeights takes the destination colour as C and the source colour as K, so first is passed
    // beside the source pixel and second beside the destination pixel.
    const WeightCache& wc = AddWeights(dstColour, srcColour);
    auto op = [&wc](uint32_t& d, uint32_t s) {
        const uint32_t a = s >> 24;
        if (a != 0) d = lanes::HiAdd(s, wc.first[a], d, wc.second[a]);
    };
    if (c.unscaled)
        surfacewalk::Pixels(dst, src, c, op);
    else
        surfacewalk::SampleFirst(dst, src, c, op);
    return 0;
}
