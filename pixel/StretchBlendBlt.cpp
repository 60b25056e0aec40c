// Stretch blend blit and its row drivers.
#include "pixel/StretchBlendBlt.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "pixel/BlendBlt.h"
#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"
#include "pixel/kernels/RowKernelTypes.h"

namespace {

// Moves by pitch counted in bytes, not pixels; every row driver advances its destination pointer
// with it once per row.
inline uint32_t* NextRow(uint32_t* row, int32_t pitch) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(row) + pitch);
}

// Guards narrowing: the unscaled path computes source edges in 64 bits and returns false rather
// than truncating one that has left the int32 range.
inline bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Edge pixel of a bilinear row: the column interpolated between the two rows
// by the unwidened fraction, all four bytes.
inline uint32_t EdgeSample(const uint32_t* upper, const uint32_t* lower, int32_t column, uint32_t fy) {
    // Nothing is mixed horizontally here, since the edge column is clamped; only the vertical
    // fraction fy, from 0 to 255, blends the upper and lower rows, byte by byte.
    return rowk::AllFour(upper[column], lower[column], [fy](uint32_t a, uint32_t b) {
        return uint32_t(rowk::Mix(int32_t(a), int32_t(b), int32_t(fy)));
    });
}

// Walks the bilinear rows; `edge` combines an edge sample with a
// destination pixel, `run` calls the kernel on the middle run.
template <class Edge, class Run>
void BilinearRows(const StretchWalk& w, const PixelBufferView& source, const SampleBounds& b, Edge edge, Run run) {
    // L and R are the 16.16 positions of the first and last permitted columns. A position at or
    // past R would need column b.right, so it also counts as an edge. With left 0 and right 10, R
    // is 9 * 65536 = 589824, and a sample exactly on column 9 is an edge that takes column 9
    // unmixed.
    const int64_t L = int64_t(b.left) * 65536, R = int64_t(b.right - 1) * 65536;
    uint32_t* dst = w.dstRow;
    uint32_t y = uint32_t(w.y);
    // y is unsigned, so adding a negative (mirrored) yStep wraps modulo 2^32 the way the kernels'
    // walk does; the cast back to int32 restores the signed position.
    for (int32_t r = 0; r < w.rows; ++r, y += uint32_t(w.yStep), dst = NextRow(dst, w.dstPitch)) {
        // The arithmetic shift keeps a position above the first row negative. The clamps below
        // pull it and its lower neighbour into the bounds, so the top and bottom rows repeat
        // instead of being read outside the bounds.
        const int32_t j = int32_t(y) >> 16;
        const int32_t upperRow = std::clamp(j, b.top, b.bottom - 1);
        const int32_t lowerRow = std::clamp(j + 1, b.top, b.bottom - 1);
        const uint32_t* upper = source.Row(upperRow);
        const uint32_t* lower = source.Row(lowerRow);
        // fy is the top byte of the fraction: y = 0x00038000 gives row 3 and fy 128, halfway
        // toward row 4. At the last row both row pointers are equal, so fy has no effect.
        const uint32_t fy = (y >> 8) & 255;
        // Computed in 64 bits so that k * xStep cannot overflow before it is compared with L and
        // R.
        auto position = [&w](int32_t k) { return int64_t(w.x) + int64_t(k) * w.xStep; };
        auto isEdge = [&](int32_t k) { return position(k) < L || position(k) >= R; };
        auto fill = [&](int32_t k) {
            const int32_t column = position(k) < L ? b.left : b.right - 1;
            dst[k] = edge(dst[k], EdgeSample(upper, lower, column, fy));
        };
        // Positions move one way along the row, so edge pixels form a prefix and a suffix. The
        // right end is trimmed first, and the left scan stops at last. A row that is all edge
        // therefore has each pixel filled once, and the kernel is not called.
        int32_t last = w.count - 1;
        while (last >= 0 && isEdge(last)) fill(last--);
        int32_t first = 0;
        while (first <= last && isEdge(first)) fill(first++);
        // The kernel gets only the middle run, with its own 16.16 start narrowed back to int32,
        // and steps by xStep from there.
        if (first <= last) run(dst + first, last - first + 1, upper, lower, fy, int32_t(position(first)));
    }
}

// The bilinear copy with each source row interpolated across once: a
// destination row takes its two rows across (kept while later rows use
// them) and mixes them down; edge pixels as in BilinearRows. The middle
// run's columns are the same on every row.
void BilinearCopyRowsAcross(const StretchWalk& w, const PixelBufferView& source, const SampleBounds& b,
                            StretchAcrossFn across, StretchDownFn down) {
    // The horizontal walk is the same on every row, so the edge split and the middle run are
    // worked out once here rather than per row.
    const int64_t L = int64_t(b.left) * 65536, R = int64_t(b.right - 1) * 65536;
    auto position = [&w](int32_t k) { return int64_t(w.x) + int64_t(k) * w.xStep; };
    auto isEdge = [&](int32_t k) { return position(k) < L || position(k) >= R; };
    int32_t last = w.count - 1;
    while (last >= 0 && isEdge(last)) --last;
    int32_t first = 0;
    while (first <= last && isEdge(first)) ++first;
    const int32_t n = first <= last ? last - first + 1 : 0;
    // Two buffers of n pixels, each holding one source row already interpolated across the middle
    // run's columns.
    std::vector<uint32_t> rows[2] = {std::vector<uint32_t>(size_t(n)), std::vector<uint32_t>(size_t(n))};
    // kept names the source row held in each buffer; INT32_MIN marks an empty buffer, which no
    // clamped row index matches.
    int32_t kept[2] = {INT32_MIN, INT32_MIN};
    // Returns a cached row when one is present. Otherwise it writes into the buffer that does not
    // hold `keep`, so fetching the lower row never evicts the upper row just returned. Example:
    // the buffers hold rows 3 and 4 and the next pair is 4 and 5. Row 4 is a hit; row 5 sees
    // kept[0] = 3, not 4, and replaces slot 0. When upper equals lower at the bottom, the lower
    // fetch is a hit.
    auto acrossRow = [&](int32_t row, int32_t keep) -> const uint32_t* {
        for (int k = 0; k < 2; ++k)
            if (kept[k] == row) return rows[k].data();
        const int slot = kept[0] == keep ? 1 : 0;
        // across fills n pixels from the source row, starting at the middle run's first position
        // and stepping by xStep.
        across(rows[slot].data(), n, source.Row(row), int32_t(position(first)), w.xStep);
        kept[slot] = row;
        return rows[slot].data();
    };
    uint32_t* dst = w.dstRow;
    uint32_t y = uint32_t(w.y);
    for (int32_t r = 0; r < w.rows; ++r, y += uint32_t(w.yStep), dst = NextRow(dst, w.dstPitch)) {
        const int32_t j = int32_t(y) >> 16;
        const int32_t upperRow = std::clamp(j, b.top, b.bottom - 1);
        const int32_t lowerRow = std::clamp(j + 1, b.top, b.bottom - 1);
        const uint32_t fy = (y >> 8) & 255;
        // Edge pixels are written straight from EdgeSample with no blend, because this path is
        // reached only for code 0 at full opacity.
        for (int32_t k = 0; k < w.count; ++k) {
            // Reaching the middle run jumps k to last, and the loop's increment resumes at last +
            // 1; `down` fills the run below.
            if (k == first && n > 0) {
                k = last;
                continue;
            }
            const int32_t column = position(k) < L ? b.left : b.right - 1;
            dst[k] = EdgeSample(source.Row(upperRow), source.Row(lowerRow), column, fy);
        }
        if (n > 0) {
            const uint32_t* upper = acrossRow(upperRow, -1);
            const uint32_t* lower = acrossRow(lowerRow, upperRow);
            // down mixes the two across rows into the middle run by fy.
            down(dst + first, n, upper, lower, fy);
        }
    }
}

}  // namespace

// The source row is the integer part of y with no clamp, so y and yStep must keep every visited
// row inside the source.
void StretchRowsNearest(const StretchWalk& w, const PixelBufferView& source, StretchRowFn kernel) {
    uint32_t* dst = w.dstRow;
    uint32_t y = uint32_t(w.y);
    for (int32_t r = 0; r < w.rows; ++r, y += uint32_t(w.yStep), dst = NextRow(dst, w.dstPitch))
        kernel(dst, w.count, source.Row(int32_t(y) >> 16), w.x, w.xStep);
}

// Same walk as StretchRowsNearest, with opacity passed unchanged to each kernel call.
void StretchRowsNearestOpacity(const StretchWalk& w, const PixelBufferView& source, StretchRowOpacityFn kernel,
                               uint32_t opacity) {
    uint32_t* dst = w.dstRow;
    uint32_t y = uint32_t(w.y);
    for (int32_t r = 0; r < w.rows; ++r, y += uint32_t(w.yStep), dst = NextRow(dst, w.dstPitch))
        kernel(dst, w.count, source.Row(int32_t(y) >> 16), w.x, w.xStep, opacity);
}

void StretchRowsBilinear(const StretchWalk& w, const PixelBufferView& source, const SampleBounds& b, StretchBilinearFn kernel) {
    // The edge combiner discards the destination pixel, so edges are copied.
    BilinearRows(w, source, b, [](uint32_t, uint32_t c) { return c; },
                 [&](uint32_t* d, int32_t n, const uint32_t* u, const uint32_t* l, uint32_t fy, int32_t x) {
                     kernel(d, n, u, l, fy, x, w.xStep);
                 });
}

void StretchRowsBilinearOpacity(const StretchWalk& w, const PixelBufferView& source, const SampleBounds& b,
                                StretchBilinearOpacityFn kernel, uint32_t opacity) {
    // Edge pixels are mixed with the destination by opacity through Lerp4, matching the opacity
    // kernel used on the middle run.
    BilinearRows(w, source, b, [opacity](uint32_t d, uint32_t c) { return Lerp4(d, c, opacity); },
                 [&](uint32_t* d, int32_t n, const uint32_t* u, const uint32_t* l, uint32_t fy, int32_t x) {
                     kernel(d, n, u, l, fy, x, w.xStep, opacity);
                 });
}

void StretchRowsBilinearPremulOverColor(const StretchWalk& w, const PixelBufferView& source, const SampleBounds& b,
                                        StretchBilinearFn kernel) {
    // Edge samples are composited over the destination pixel rather than copied.
    BilinearRows(w, source, b, [](uint32_t d, uint32_t c) { return PremulOverColorPixel(c, d); },
                 [&](uint32_t* d, int32_t n, const uint32_t* u, const uint32_t* l, uint32_t fy, int32_t x) {
                     kernel(d, n, u, l, fy, x, w.xStep);
                 });
}

void StretchRowsBilinearPremulOverColorOpacity(const StretchWalk& w, const PixelBufferView& source, const SampleBounds& b,
                                               StretchBilinearOpacityFn kernel, uint32_t opacity) {
    // The same edge composite, with opacity passed in.
    BilinearRows(w, source, b, [opacity](uint32_t d, uint32_t c) { return PremulOverColorOpacityPixel(c, opacity, d); },
                 [&](uint32_t* d, int32_t n, const uint32_t* u, const uint32_t* l, uint32_t fy, int32_t x) {
                     kernel(d, n, u, l, fy, x, w.xStep, opacity);
                 });
}

bool StretchBlendBlt(const PixelBufferView& dst, RECT clip, RECT dstRect, const PixelBufferView& source, RECT srcRect,
                     int32_t code, int32_t opacity, uint8_t keepAlpha, int32_t flags) {
    // Extents and clip arithmetic in 64 bits: far positions must not wrap.
    int64_t W = int64_t(dstRect.right) - dstRect.left, H = int64_t(dstRect.bottom) - dstRect.top;
    // W, H, SW and SH keep their signs here; a negative one mirrors its axis below.
    int64_t SW = int64_t(srcRect.right) - srcRect.left, SH = int64_t(srcRect.bottom) - srcRect.top;
    // A zero extent returns before any division by W or H below.
    if (W == 0 || H == 0 || SW == 0 || SH == 0) return false;

    // Equal extents go unscaled. Clipping on the left or top moves the source start by the same
    // amount: dstRect.left -5 with clip.left 0 adds 5 to sl and sets dl to 0. Overhang on the
    // right or bottom is taken off the source's far edge. BlendBlt gets the clipped destination
    // position and the trimmed source.
    if (W == SW && H == SH) {
        int64_t sl = srcRect.left, st = srcRect.top, sr = srcRect.right, sb = srcRect.bottom;
        int64_t dl = dstRect.left, dt = dstRect.top;
        if (clip.left > dl) {
            sl += clip.left - dl;
            dl = clip.left;
        }
        if (clip.top > dt) {
            st += clip.top - dt;
            dt = clip.top;
        }
        if (dstRect.right > clip.right) sr -= int64_t(dstRect.right) - clip.right;
        if (dstRect.bottom > clip.bottom) sb -= int64_t(dstRect.bottom) - clip.bottom;
        // The shifted edges are 64-bit; any of them outside int32 ends the call with false rather
        // than being narrowed.
        if (!FitsInt32(sl) || !FitsInt32(st) || !FitsInt32(sr) || !FitsInt32(sb)) return false;
        return BlendBlt(dst, int32_t(dl), int32_t(dt), source, RECT{int32_t(sl), int32_t(st), int32_t(sr), int32_t(sb)},
                        code, opacity, keepAlpha);
    }

    // The clip is limited to the destination view, which keeps c0, r0, count and rows inside it.
    const int64_t clipL = std::max<int64_t>(clip.left, 0), clipT = std::max<int64_t>(clip.top, 0);
    const int64_t clipR = std::min<int64_t>(clip.right, dst.width), clipB = std::min<int64_t>(clip.bottom, dst.height);

    int64_t dl = dstRect.left, dr = dstRect.right, dt = dstRect.top, db = dstRect.bottom;
    int64_t sl = srcRect.left, sr = srcRect.right, st = srcRect.top, sb = srcRect.bottom;
    bool mirrorX = false, mirrorY = false;
    // Each negative extent swaps its two edges and toggles its axis's mirror flag, so negatives on
    // both sides cancel. W = -100 with SW = 50 sets mirrorX; W = -100 with SW = -50 leaves it
    // false.
    if (W < 0) W = -W, std::swap(dl, dr), mirrorX = !mirrorX;
    if (H < 0) H = -H, std::swap(dt, db), mirrorY = !mirrorY;
    if (SW < 0) SW = -SW, std::swap(sl, sr), mirrorX = !mirrorX;
    if (SH < 0) SH = -SH, std::swap(st, sb), mirrorY = !mirrorY;
    if (sl >= sr || st >= sb) return false;
    // The scaled path samples the source rectangle without clipping it: it
    // must lie inside the source view and inside the 16.16 range.
    if (sl < 0 || st < 0 || sr > source.width || sb > source.height || sr > 32767 || sb > 32767) return false;

    // By default, bilinear samples are clamped to the source rectangle; the flag widens them to
    // the whole source, which is also capped at 32767.
    SampleBounds bounds{int32_t(sl), int32_t(st), int32_t(sr), int32_t(sb)};
    if (flags & StretchBoundsWholeSource) {
        if (source.width > 32767 || source.height > 32767) return false;
        bounds = SampleBounds{0, 0, source.width, source.height};
    }

    // Source pixels per destination pixel in 16.16, truncated: SW 50 into W 100 gives 32768, half
    // a source pixel. SW is at most 32767 and W at least 1, so a step stays at or below 32767 *
    // 65536 = 2147418112 and fits the int32 fields.
    int64_t xStep = SW * 65536 / W, yStep = SH * 65536 / H;
    // c0 and r0 are the first visible destination column and row; count and rows are what survives
    // the clip, and an empty result returns false.
    const int64_t c0 = std::max(dl, clipL), r0 = std::max(dt, clipT);
    const int64_t count = std::min(dr, clipR) - c0;
    if (count <= 0) return false;
    const int64_t rows = std::min(db, clipB) - r0;
    if (rows <= 0) return false;
    // c0 - dl < W here, so the products stay below SW * 65536.
    int64_t x, y;
    if (!mirrorX) {
        // The start skips the clipped-off columns: each destination column left of c0 advances the
        // position by one xStep.
        x = sl * 65536 + (c0 - dl) * xStep;
    } else {
        // When mirrored, the walk starts at the last fraction inside the source rectangle and
        // steps left: sr 50 gives x = 3276799, which is in column 49.
        x = sr * 65536 - 1 - (c0 - dl) * xStep;
        xStep = -xStep;
    }
    if (!mirrorY) {
        y = st * 65536 + (r0 - dt) * yStep;
    } else {
        y = sb * 65536 - 1 - (r0 - dt) * yStep;
        yStep = -yStep;
    }

    // Codes outside this list return true without drawing anything.
    const bool nearestCodes = code == 1 || code == 2 || code == 3 || code == 12 || code == 14 || code == 15;
    if (code != 0 && code != 11 && !nearestCodes) return true;

    const bool full = opacity == 255, keep = keepAlpha != 0;
    // Bilinear filtering applies only to codes 0 and 11, and never with keepAlpha; every other
    // case samples the nearest pixel.
    const bool bilinear = (flags & StretchFilterMask) != 0 && (code == 0 || code == 11) && !keep;
    StretchWalk w;
    // dst.Row(r0) plus c0 is the first clipped pixel; the clamped clip keeps both inside the view.
    w.dstRow = dst.Row(int32_t(r0)) + c0;
    w.dstPitch = dst.pitch;
    w.count = int32_t(count);
    w.rows = int32_t(rows);
    w.xStep = int32_t(xStep);
    w.yStep = int32_t(yStep);
    if (bilinear) {
        // Centre the grid on the destination pixels.
        if (xStep >= 0) x += (SW * 65536 - xStep * (W - 1) - 65536) / 2;
        else x += xStep - (xStep * (W - 1) + SW * 65536 - 65536) / 2;
        if (yStep >= 0) y += (SH * 65536 - yStep * (H - 1) - 65536) / 2;
        else y += yStep - (yStep * (H - 1) + SH * 65536 - 65536) / 2;
    }
    // Positions are 16.16 values that wrap like the kernels' walk.
    w.x = int32_t(uint32_t(uint64_t(x)));
    w.y = int32_t(uint32_t(uint64_t(y)));

    // The stretch entries of the blend function table supply every kernel chosen below.
    const StretchRowEntries& k = BlendFunctionTable.stretch;
    const uint32_t o = uint32_t(opacity);
    if (bilinear) {
        // Rows shared by destination rows (steps below two rows) are
        // interpolated across once.
        const bool shared = w.yStep > -2 * 65536 && w.yStep < 2 * 65536;
        // Consecutive destination rows can share a source row only below two rows per step; at
        // exactly two (yStep 131072), rows j and j + 1 are followed by j + 2 and j + 3. The shared
        // path also needs code 0, full opacity and both kernels present in the table; otherwise
        // every row is interpolated afresh.
        if (code == 0 && full && shared && k.copyAcross != nullptr && k.copyDown != nullptr)
            BilinearCopyRowsAcross(w, source, bounds, k.copyAcross, k.copyDown);
        else if (code == 0)
            full ? StretchRowsBilinear(w, source, bounds, k.copyBilinear)
                 : StretchRowsBilinearOpacity(w, source, bounds, k.copyBilinearOpacity, o);
        else full ? StretchRowsBilinearPremulOverColor(w, source, bounds, k.premulOverColorBilinear)
                  : StretchRowsBilinearPremulOverColorOpacity(w, source, bounds, k.premulOverColorBilinearOpacity, o);
        return true;
    }
    StretchRowFn nearest = nullptr;
    StretchRowOpacityFn nearestOpacity = nullptr;
    // keepAlpha changes the kernel only for codes 0, 2 and 11; the other codes ignore it.
    switch (code) {
    case 0:
        nearest = keep ? k.copyKeepAlpha : k.copy;
        nearestOpacity = keep ? k.copyOpacityKeepAlpha : k.copyOpacity;
        break;
    case 1:
        nearest = k.copyOpaque;
        nearestOpacity = k.copyOpaqueOpacity;
        break;
    case 2:
        nearest = keep ? k.blendKeepAlpha : k.blend;
        nearestOpacity = keep ? k.blendOpacityKeepAlpha : k.blendOpacity;
        break;
    case 3:
        nearest = k.over;
        nearestOpacity = k.overOpacity;
        break;
    case 11:
        nearest = keep ? k.premulOverColorKeepAlpha : k.premulOverColor;
        nearestOpacity = keep ? k.premulOverColorOpacityKeepAlpha : k.premulOverColorOpacity;
        break;
    case 12:
        nearest = k.premulOver;
        nearestOpacity = k.premulOverOpacity;
        break;
    case 14:
        nearest = k.straightOverPremul;
        nearestOpacity = k.straightOverPremulOpacity;
        break;
    // Only code 15 reaches this after the filter above: full opacity uses the opaque copy kernel,
    // and partial opacity uses premulOverOpacityAlpha.
    default:  // 15
        nearest = k.copyOpaque;
        nearestOpacity = k.premulOverOpacityAlpha;
        break;
    }
    // Full opacity selects the kernel that takes no opacity argument.
    if (full) StretchRowsNearest(w, source, nearest);
    else StretchRowsNearestOpacity(w, source, nearestOpacity, o);
    return true;
}
