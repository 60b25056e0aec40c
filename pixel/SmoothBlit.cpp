// Bilinear drivers of the smooth blit type: 16.16 stepping, four source
// samples per destination pixel, all arithmetic in the 16-bit lane rules.
#include <algorithm>
#include <utility>
#include <vector>

#include "pixel/AlphaTables.h"
#include "pixel/SurfaceDrivers.h"
#include "pixel/SurfaceRowKernels.h"
#include "pixel/SurfaceWalk.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// Takes the byte lane at bit shift sh as a signed value, so that the difference of two lanes can
// be negative.
inline int32_t Lane(uint32_t p, int sh) { return static_cast<int32_t>((p >> sh) & 0xFF); }
// floor(v / 512) of a signed product.
inline int32_t Floor512(int32_t v) { return v >> 9; }
// Like Floor512, an arithmetic shift rounds toward minus infinity: Floor256(-300) is -2, where
// -300 / 256 would give -1.
inline int32_t Floor256(int32_t v) { return v >> 8; }

}  // namespace

// Moves each of the three low lanes of a toward b by about k / 256, as 2 * floor(diff * m / 256)
// with m = 255 * k / 512. For a lane of 0, b of 255 and k = 128, m is 63 and the lane becomes 2 *
// floor(16065 / 256) = 124. Each lane passes through lanes::Clamp255, and the result's top byte is
// 0.
void LerpPixel(uint32_t& a, uint32_t b, uint32_t k) {
    const int32_t m = static_cast<int32_t>(255 * k / 512);
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        const int32_t av = Lane(a, sh);
        out |= static_cast<uint32_t>(lanes::Clamp255(av + 2 * Floor256((Lane(b, sh) - av) * m))) << sh;
    }
    a = out;  // top byte cleared
}

namespace {
// Steps 1 and 2 of the fade: the bilinear sample, lanes not clamped.
inline int32_t BilinearLane(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, int32_t fx, int32_t fy, int sh) {
    // Horizontal step, twice floor(diff * fx / 512). With fx = 128, going from 0 to 255 gives 126,
    // and going from 255 to 0 gives 255 - 128 = 127, because the floor rounds negative products
    // down.
    const int32_t top = Lane(tl, sh) + 2 * Floor512((Lane(tr, sh) - Lane(tl, sh)) * fx);
    const int32_t bottom = Lane(bl, sh) + 2 * Floor512((Lane(br, sh) - Lane(bl, sh)) * fx);
    // Vertical step between the two unclamped row results; the callers clamp the lane afterward.
    return top + 2 * Floor512((bottom - top) * fy);
}
}  // namespace

// Fades dst toward the bilinear sample in all four lanes, top byte included, by opacity in the
// same halved form. At opacity 255, a destination lane of 0 and a sample lane of 255 give 2 *
// floor(65025 / 512) = 254.
void BilinearFadePixel(uint32_t& dst, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx,
                       uint32_t fy, uint32_t opacity) {
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        const int32_t v = BilinearLane(tl, tr, bl, br, int32_t(fx), int32_t(fy), sh);
        const int32_t d = Lane(dst, sh);
        out |= static_cast<uint32_t>(lanes::Clamp255(d + 2 * Floor512((v - d) * int32_t(opacity)))) << sh;
    }
    dst = out;
}

// Plain bilinear sample of four corners with every lane clamped; the SSE2 and AVX2 row forms below
// reproduce this lane rule.
uint32_t BilinearCopyPixel(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy) {
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8)
        out |= static_cast<uint32_t>(lanes::Clamp255(BilinearLane(tl, tr, bl, br, int32_t(fx), int32_t(fy), sh))) << sh;
    return out;
}

#if defined(__SSE2__)
// The same lanes four at a time: a difference times f * 128, high half kept,
// is floor(diff * f / 512); the final pack clamps to 0..255.
uint32_t BilinearCopyPixelSSE2(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy) {
    const __m128i zero = _mm_setzero_si128();
    // Lanes 0-3: the top pair, lanes 4-7: the bottom pair.
    const __m128i left = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(tl)), _mm_cvtsi32_si128(int(bl))), zero);
    const __m128i right = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(tr)), _mm_cvtsi32_si128(int(br))), zero);
    // fx * 128 fits a signed 16-bit lane for fx up to 255 (32640). The high half of the product is
    // floor(diff * fx * 128 / 65536), the same floor(diff * fx / 512) that BilinearLane takes.
    const __m128i t = _mm_mulhi_epi16(_mm_sub_epi16(right, left), _mm_set1_epi16(short(fx * 128)));
    const __m128i rows = _mm_add_epi16(left, _mm_add_epi16(t, t));
    // Moves the bottom row's lanes down to lanes 0-3 so they line up with the top row; only the
    // low four lanes of the result are kept.
    const __m128i bottom = _mm_unpackhi_epi64(rows, rows);
    const __m128i v = _mm_mulhi_epi16(_mm_sub_epi16(bottom, rows), _mm_set1_epi16(short(fy * 128)));
    // The unsigned saturating pack clamps each lane to 0..255, and the low 32 bits hold the pixel.
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_add_epi16(rows, _mm_add_epi16(v, v)), zero)));
}
#else
// Without SSE2 the same name runs the portable lane rule.
uint32_t BilinearCopyPixelSSE2(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy) {
    return BilinearCopyPixel(tl, tr, bl, br, fx, fy);
}
#endif

namespace {
// Fades d toward s through lanes::Fade, with s's own top byte as the weight.
inline uint32_t BlendBySelf(uint32_t d, uint32_t s) { return lanes::Fade(d, s, s >> 24); }

// Interpolates four already-composited pixels: both rows across by fx, then the top result toward
// the bottom one by fy. LerpPixel clears the top byte, so dst ends with a top byte of 0.
inline void BilinearCombine(uint32_t& dst, uint32_t ttl, uint32_t ttr, uint32_t tbl, uint32_t tbr,
                            uint32_t fx, uint32_t fy) {
    LerpPixel(ttl, ttr, fx);
    LerpPixel(tbl, tbr, fx);
    LerpPixel(ttl, tbl, fy);
    dst = ttl;
}
}  // namespace

// Composites every corner onto the same original destination pixel first, then interpolates the
// four results, rather than compositing one interpolated sample.
void BilinearBlendPixel(uint32_t& dst, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx,
                        uint32_t fy) {
    const uint32_t d = dst;
    BilinearCombine(dst, BlendBySelf(d, tl), BlendBySelf(d, tr), BlendBySelf(d, bl), BlendBySelf(d, br), fx, fy);
}

void BilinearBlendPixelOpacity(uint32_t& dst, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br,
                               uint32_t fx, uint32_t fy, uint32_t opacity) {
    // Four copies of the destination, each of which takes one corner at the given opacity.
    uint32_t t[4] = {dst, dst, dst, dst};
    PixelBlendOpacity(t[0], tl, opacity);
    PixelBlendOpacity(t[1], tr, opacity);
    PixelBlendOpacity(t[2], bl, opacity);
    PixelBlendOpacity(t[3], br, opacity);
    BilinearCombine(dst, t[0], t[1], t[2], t[3], fx, fy);
}

// Returns true with out filled for a scaled blit, returns true with unscaled = 1 when both extents
// match and the caller should use the unscaled driver, and returns false when nothing is drawn.
// The destination extent defaults to the destination image's size and the source to its image
// rectangle; a negative extent on either side mirrors that axis.
bool ClipBlitViewSmooth(BlitClip& out, const SurfaceBase& dst, const SurfaceBase& src, int32_t x, int32_t y,
                        const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) {
    RECT clip = clipRect ? *clipRect : *dst.GetRect();
    const RECT s = srcRect ? *srcRect : *src.GetRect();
    int64_t dl = x, dt = y;
    int64_t dr = int64_t{x} + (dstSize ? dstSize->cx : dst.Width());
    int64_t db = int64_t{y} + (dstSize ? dstSize->cy : dst.Height());
    int64_t sl = s.left, st = s.top, sr = s.right, sb = s.bottom;
    int64_t dw = dr - dl, dh = db - dt, sw = sr - sl, sh = sb - st;
    // A zero extent on either side draws nothing, before any clip is looked at.
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return false;
    // Equal signed extents, including both sides flipped the same way, count as unscaled, and no
    // clip is worked out for that case.
    if (dw == sw && dh == sh) {
        out.unscaled = 1;
        return true;
    }
    out.unscaled = 0;
    if (!IntersectRects(&clip, &clip, dst.GetRect())) return false;
    bool forwardX = true, forwardY = true;
    // Negative extents are swapped into low < high. Mirroring one side flips the direction, and
    // mirroring both sides cancels out.
    if (dw < 0) { std::swap(dl, dr); dw = -dw; forwardX = false; }
    if (sw < 0) { std::swap(sl, sr); sw = -sw; forwardX = !forwardX; }
    if (dh < 0) { std::swap(dt, db); dh = -dh; forwardY = false; }
    if (sh < 0) { std::swap(st, sb); sh = -sh; forwardY = !forwardY; }
    // A scaled source must lie inside its image; 16.16 positions hold
    // coordinates below 32768.
    if (sl < 0 || st < 0 || sr > src.Width() || sb > src.Height() || sr > 32767 || sb > 32767) return false;
    if (dw > (int64_t{1} << 30) || dh > (int64_t{1} << 30)) return false;

    // One axis of the walk: the first drawn destination coordinate, the number of pixels drawn,
    // and the 16.16 source position of the first pixel and step per pixel.
    struct Axis {
        int64_t start, drawn, pos, step;
    };
    auto axis = [](int64_t lo, int64_t hi, int64_t clipLo, int64_t clipHi, int64_t srcLo, int64_t srcHi,
                   int64_t dExt, int64_t sExt, bool forward) {
        Axis a;
        // A 100-pixel source drawn over 200 pixels gives a step of 32768, half a source pixel.
        a.step = sExt * 65536 / dExt;
        const bool clipped = lo < clipLo;
        // Only the low side is clipped by moving the start; the source position skips the clipped
        // pixels at the step's rate, which is negative when mirrored.
        a.start = clipped ? clipLo : lo;
        if (forward) {
            a.pos = srcLo * 65536 + (clipped ? (clipLo - lo) * a.step : 0);
        } else {
            a.step = -a.step;
            // A mirrored axis starts just below the source's high edge, at the largest fraction of
            // its last column, and walks down.
            a.pos = srcHi * 65536 - 1 + (clipped ? (clipLo - lo) * a.step : 0);
        }
        a.drawn = std::min(hi, clipHi) - a.start;
        return a;
    };
    Axis ax = axis(dl, dr, clip.left, clip.right, sl, sr, dw, sw, forwardX);
    if (ax.drawn <= 0) return false;
    Axis ay = axis(dt, db, clip.top, clip.bottom, st, sb, dh, sh, forwardY);
    if (ay.drawn <= 0) return false;
    // A step of 0 (an enlargement of more than 65536 times) cannot advance the walk, so such a
    // blit is refused.
    if (ax.step == 0 || ay.step == 0 || ax.step > INT32_MAX || ay.step > INT32_MAX) return false;

    out.dstRect = RECT{int32_t(ax.start), int32_t(ay.start), int32_t(ax.start + ax.drawn), int32_t(ay.start + ay.drawn)};
    out.srcRect = RECT{int32_t(ax.pos >> 16), int32_t(ay.pos >> 16),
                       int32_t((ax.pos >> 16) + ((ax.drawn * ax.step) >> 16) + 1),
                       int32_t((ay.pos >> 16) + ((ay.drawn * ay.step) >> 16) + 1)};
    // Splits a 16.16 step and position into the integer step, the step's fraction, and an error
    // equal to the position's fraction minus 65536 (-65536 to -1), which surfacewalk::Step uses. A
    // non-positive step is worked with the signs of the step and position flipped, while the
    // integer part keeps the floor: a step of -32768 gives step -1 and remainder 32768.
    auto fields = [](const Axis& a, int32_t& step, int32_t& rem, int32_t& err, int32_t& den) {
        int64_t stepFix = a.step, pos = a.pos;
        step = int32_t(stepFix >> 16);
        if (stepFix <= 0) {
            stepFix = -stepFix;
            pos = -pos;
        }
        rem = int32_t(stepFix & 0xFFFF);
        err = int32_t((pos & 0xFFFF) - 65536);
        den = 65536;
    };
    fields(ax, out.xStep, out.xRemainder, out.xError, out.xDenominator);
    fields(ay, out.yStep, out.yRemainder, out.yError, out.yDenominator);
    return true;
}

namespace {

// Horizontal sampling of one destination column: the left source column, its right-hand neighbour
// column and the fraction between them, 0..255.
struct Column {
    int32_t at, right;
    uint32_t fx;
};

// The horizontal walk restarts alike on every row: its columns and
// fractions are worked out once.
std::vector<Column> BilinearColumns(const SurfaceBase& src, const BlitClip& c) {
    const int32_t width = c.dstRect.right - c.dstRect.left;
    const int32_t srcW = src.Width();
    int32_t n = width;
    if (c.xRemainder != 0) {
        // With a fractional step, n counts the leading columns that may take the pixel to their
        // right. For srcW = 100, srcRect.left = 0, xError = -65536, xStep = 0 and xRemainder =
        // 32768 (a step of one half), num = 99 * 65536, den = 32768 and q = 198.
        const int64_t num = (int64_t{srcW} - c.srcRect.left - 2) * 65536 - c.xError;
        const int64_t den = int64_t{c.xRemainder} + int64_t{c.xStep} * 65536;
        const int64_t q = num / den;
        n = int32_t(std::max<int64_t>(0, std::min<int64_t>(width, q)));
    }
    std::vector<Column> columns(static_cast<size_t>(width));
    int32_t col = c.srcRect.left;
    int32_t xErr = c.xError;
    for (int32_t i = 0; i < width; ++i) {
        // surfacewalk::Step runs before the column is read, and fx is bits 8-15 of the error it
        // leaves; an error of -32768 gives fx = 128.
        surfacewalk::Step(xErr, col, c.xRemainder, 65536);
        // The right-hand neighbour: the sample itself from column N on, and
        // wherever it would lie outside the source. The clamp guards the last
        // columns, whose position can reach the source's width.
        const int32_t at = std::clamp(col, 0, srcW - 1);
        columns[size_t(i)] = Column{at, (i < n && at + 1 < srcW) ? at + 1 : at, (static_cast<uint32_t>(xErr) >> 8) & 0xFF};
        // The integer part of the step moves the column after each sample.
        col += c.xStep;
    }
    return columns;
}

// The vertical walk: rowFn(destination row, top source row, bottom source
// row, fy) for every destination row.
template <class RowFn>
void BilinearRows(const SurfaceBase& dst, const SurfaceBase& src, const BlitClip& c, RowFn rowFn) {
    // Rows follow the same error walk as the columns: the pair of source rows is read after Step,
    // and fy is bits 8-15 of the error.
    const int32_t lastRow = src.Height() - 1;
    int32_t row = c.srcRect.top;
    int32_t usedTop = c.srcRect.top;
    int32_t yErr = c.yError;
    for (int32_t y = c.dstRect.top; y < c.dstRect.bottom; ++y) {
        surfacewalk::Step(yErr, row, c.yRemainder, 65536);
        int32_t bottom;
        // From the last source row on, both rows are the most recent top row below it (srcRect.top
        // if there is none), so fy changes nothing. Rows reaching 7, 8, 9 of a 10-row source give
        // the pairs (7, 8), (8, 9), (8, 8).
        if (row >= lastRow) {
            bottom = usedTop;
        } else {
            usedTop = row;
            bottom = row + 1;
        }
        // Guards against damaged stepping; inside the image they change nothing.
        rowFn(dst.At(c.dstRect.left, y), std::clamp(usedTop, 0, lastRow), std::clamp(bottom, 0, lastRow),
              (static_cast<uint32_t>(yErr) >> 8) & 0xFF);
        row += c.yStep;
    }
}

// Portable walk: the column table is built once, and sample runs for every destination pixel of
// every row with the four corners and both fractions.
template <class Sample>
void BilinearWalk(const SurfaceBase& dst, const SurfaceBase& src, const BlitClip& c, Sample sample) {
    const std::vector<Column> columns = BilinearColumns(src, c);
    const int32_t width = int32_t(columns.size());
    BilinearRows(dst, src, c, [&](uint32_t* d, int32_t topRow, int32_t lowRow, uint32_t fy) {
        const uint32_t* top = src.Row(topRow);
        const uint32_t* low = src.Row(lowRow);
        for (int32_t i = 0; i < width; ++i) {
            const Column& k = columns[size_t(i)];
            sample(d[i], top[k.at], top[k.right], low[k.at], low[k.right], k.fx, fy);
        }
    });
}


#if defined(__x86_64__)
// Bilinear copy, AVX2: four destination pixels at a time, the lanes of
// BilinearCopyPixel step for step (16-bit lanes, a difference times f * 128
// with the high half kept is floor(diff * f / 512), the pack clamps).
// Shrinks by two or more take both rows of every destination row in one
// pass; smaller steps interpolate each source row once and reuse it.
struct alignas(32) Lanes256 {
    // Wrapped so that std::vector keeps the 32-byte alignment of the vector type.
    __m256i v;
};

__attribute__((target("avx2"), always_inline)) inline __m256i QuadSamples(const uint32_t* line, const Column* q,
                                                                         const uint8_t adjacent, __m256i weights) {
    __m128i left, right;
    // adjacent is set only when every column of the quad has right = at + 1, so that one 8-byte
    // load fetches both pixels of a column.
    if (adjacent) {
        // Each sample with its right-hand neighbour after it: four 8-byte
        // loads, split into the left and the right pixels.
        const __m128i ab = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + q[0].at)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + q[1].at)));
        const __m128i cd = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + q[2].at)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + q[3].at)));
        // The even 32-bit elements of the two pairs are the left pixels and the odd ones the right
        // pixels, in column order.
        left = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(ab), _mm_castsi128_ps(cd), _MM_SHUFFLE(2, 0, 2, 0)));
        right = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(ab), _mm_castsi128_ps(cd), _MM_SHUFFLE(3, 1, 3, 1)));
    } else {
        left = _mm_setr_epi32(int(line[q[0].at]), int(line[q[1].at]), int(line[q[2].at]), int(line[q[3].at]));
        right = _mm_setr_epi32(int(line[q[0].right]), int(line[q[1].right]), int(line[q[2].right]), int(line[q[3].right]));
    }
    // Widens the four pixels to sixteen 16-bit lanes. weights holds each column's fx * 128 across
    // its four lanes, so the high half of the product is floor(diff * fx / 512), as in
    // BilinearLane.
    const __m256i l = _mm256_cvtepu8_epi16(left), r = _mm256_cvtepu8_epi16(right);
    const __m256i t = _mm256_mulhi_epi16(_mm256_sub_epi16(r, l), weights);
    return _mm256_add_epi16(l, _mm256_add_epi16(t, t));
}

// Four pixels of the vertical step, packed to bytes: the first n stored.
__attribute__((target("avx2"), always_inline)) inline void StoreQuad(uint32_t* d, __m256i top, __m256i low, __m256i f,
                                                                     int32_t n) {
    const __m256i v = _mm256_mulhi_epi16(_mm256_sub_epi16(low, top), f);
    const __m256i px = _mm256_add_epi16(top, _mm256_add_epi16(v, v));
    // The 256-bit pack works within each 128-bit half, giving the 64-bit elements A, A, B, B,
    // where A is pixels 0-1 and B is pixels 2-3. The permute to A, B, A, B puts the four pixels in
    // order in the low half.
    const __m128i bytes = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(px, px), _MM_SHUFFLE(3, 1, 2, 0)));
    if (n >= 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), bytes);
        return;
    }
    // A partial quad goes through a local buffer, so nothing is written past the n pixels left in
    // the row.
    alignas(16) uint32_t four[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(four), bytes);
    for (int32_t i = 0; i < n; ++i) d[i] = four[i];
}

// One destination row of a shrink by two or more: both source rows.
__attribute__((target("avx2"))) void ShrinkRowAVX2(uint32_t* d, const uint32_t* top, const uint32_t* low,
                                                  const Column* columns, const Lanes256* weights,
                                                  const uint8_t* adjacent, int32_t width, uint32_t fy) {
    // Each quad interpolates both source rows across and stores the vertical result; width - 4 * q
    // is the number of pixels left in the row.
    const __m256i f = _mm256_set1_epi16(short(fy * 128));
    for (int32_t q = 0; 4 * q < width; ++q) {
        const Column* k = columns + 4 * q;
        StoreQuad(d + 4 * q, QuadSamples(top, k, adjacent[q], weights[q].v), QuadSamples(low, k, adjacent[q], weights[q].v),
                  f, width - 4 * q);
    }
}

// One source row's horizontal step, kept for the destination rows using it.
__attribute__((target("avx2"))) void HorizontalRowAVX2(Lanes256* out, const uint32_t* line, const Column* columns,
                                                      const Lanes256* weights, const uint8_t* adjacent, int32_t quads) {
    for (int32_t q = 0; q < quads; ++q) out[q].v = QuadSamples(line, columns + 4 * q, adjacent[q], weights[q].v);
}

__attribute__((target("avx2"))) void VerticalRowAVX2(uint32_t* d, const Lanes256* top, const Lanes256* low,
                                                    int32_t width, uint32_t fy) {
    const __m256i f = _mm256_set1_epi16(short(fy * 128));
    for (int32_t q = 0; 4 * q < width; ++q) StoreQuad(d + 4 * q, top[q].v, low[q].v, f, width - 4 * q);
}

// Each column's fraction times 128, repeated over that column's four 16-bit channel lanes.
__attribute__((target("avx2"))) void QuadWeights(const Column* k, Lanes256* weights) {
    auto w = [k](int i) { return short(k[i].fx * 128); };
    weights->v = _mm256_setr_epi16(w(0), w(0), w(0), w(0), w(1), w(1), w(1), w(1), w(2), w(2), w(2), w(2), w(3),
                                   w(3), w(3), w(3));
}

void BilinearCopyRowsAVX2(const SurfaceBase& dst, const SurfaceBase& src, const BlitClip& c) {
    std::vector<Column> columns = BilinearColumns(src, c);
    const int32_t width = int32_t(columns.size());
    const int32_t quads = (width + 3) / 4;
    // The last quad repeats the last column where the row runs out.
    columns.resize(size_t(quads) * 4, columns.back());
    std::vector<Lanes256> weights(static_cast<size_t>(quads));
    std::vector<uint8_t> adjacent(static_cast<size_t>(quads));
    for (int32_t q = 0; q < quads; ++q) {
        const Column* k = &columns[size_t(4 * q)];
        QuadWeights(k, &weights[size_t(q)]);
        adjacent[size_t(q)] = k[0].right == k[0].at + 1 && k[1].right == k[1].at + 1 &&
                              k[2].right == k[2].at + 1 && k[3].right == k[3].at + 1;
    }
    // With an integer step of 2 or more, consecutive destination rows start at least two source
    // rows apart, so both horizontal steps run directly for each destination row.
    if (c.yStep >= 2) {
        BilinearRows(dst, src, c, [&](uint32_t* d, int32_t topRow, int32_t lowRow, uint32_t fy) {
            ShrinkRowAVX2(d, src.Row(topRow), src.Row(lowRow), columns.data(), weights.data(), adjacent.data(), width, fy);
        });
        return;
    }
    // Two cached horizontal rows, each tagged with its source row; -1 marks an empty slot.
    std::vector<Lanes256> cache[2] = {std::vector<Lanes256>(size_t(quads)), std::vector<Lanes256>(size_t(quads))};
    int32_t cachedRow[2] = {-1, -1};
    auto horizontal = [&](int32_t r, int32_t keep) -> const Lanes256* {
        for (int k = 0; k < 2; ++k)
            if (cachedRow[k] == r) return cache[k].data();
        // A row not yet cached overwrites the slot not holding keep, so the top row fetched for
        // this destination row survives while the bottom row is filled. The rows (3, 4), (3, 4),
        // (4, 5) run the horizontal step once each for 3, 4 and 5.
        const int slot = cachedRow[0] == keep ? 1 : 0;
        HorizontalRowAVX2(cache[slot].data(), src.Row(r), columns.data(), weights.data(), adjacent.data(), quads);
        cachedRow[slot] = r;
        return cache[slot].data();
    };
    BilinearRows(dst, src, c, [&](uint32_t* d, int32_t topRow, int32_t lowRow, uint32_t fy) {
        const Lanes256* top = horizontal(topRow, -1);
        const Lanes256* low = horizontal(lowRow, topRow);
        VerticalRowAVX2(d, top, low, width, fy);
    });
}
#endif

#if defined(__SSE2__)
// Bilinear copy, vector form: each source row is interpolated horizontally
// once (lanes kept unclamped in 16 bits) and reused by every destination row
// that samples it; the vertical step then runs two pixels per vector. The
// arithmetic is the lane rule of BilinearCopyPixel step for step.
void BilinearCopyRowsSSE2(const SurfaceBase& dst, const SurfaceBase& src, const BlitClip& c) {
    const std::vector<Column> columns = BilinearColumns(src, c);
    const int32_t width = int32_t(columns.size());
    // Pixels are handled two per 128-bit vector; an odd width leaves a last pair with only one
    // real column.
    const int32_t pairs = (width + 1) / 2;
    const __m128i zero = _mm_setzero_si128();
    // Held in a wrapper: a vector of the bare vector type drops its alignment attribute.
    struct alignas(16) Lanes {
        __m128i v;
    };
    std::vector<Lanes> weights(static_cast<size_t>(pairs));
    for (int32_t p = 0; p < pairs; ++p) {
        const short f0 = short(columns[size_t(2 * p)].fx * 128);
        // _mm_set_epi16 lists lanes from high to low, so the first column's weight fills lanes 0-3
        // and the second column's fills lanes 4-7; a missing second column gets 0.
        const short f1 = 2 * p + 1 < width ? short(columns[size_t(2 * p + 1)].fx * 128) : 0;
        weights[size_t(p)].v = _mm_set_epi16(f1, f1, f1, f1, f0, f0, f0, f0);
    }
    std::vector<uint8_t> adjacent(static_cast<size_t>(pairs));
    for (int32_t p = 0; p < pairs; ++p) {
        const Column& a = columns[size_t(2 * p)];
        // A missing second column reuses the last column, so the loads stay inside the source.
        const Column& b = columns[size_t(std::min(2 * p + 1, width - 1))];
        adjacent[size_t(p)] = a.right == a.at + 1 && b.right == b.at + 1;
    }
    // The horizontal step of one pair of destination columns on one source row.
    auto pairAt = [&](const uint32_t* line, int32_t p) {
        const Column& a = columns[size_t(2 * p)];
        const Column& b = columns[size_t(std::min(2 * p + 1, width - 1))];
        __m128i left, right;
        if (adjacent[size_t(p)]) {
            // Both samples with their right-hand neighbours next to them:
            // two 8-byte loads instead of four single pixels.
            const __m128i both = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + a.at)),
                                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + b.at)));
            // The loads hold a.at, a.right, b.at and b.right; the shuffle reorders them to a.at,
            // b.at, a.right, b.right, so the low and high halves widen to the left and right
            // pixels.
            const __m128i t = _mm_shuffle_epi32(both, _MM_SHUFFLE(3, 1, 2, 0));
            left = _mm_unpacklo_epi8(t, zero);
            right = _mm_unpackhi_epi8(t, zero);
        } else {
            left = _mm_unpacklo_epi8(
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(line[a.at])), _mm_cvtsi32_si128(int(line[b.at]))), zero);
            right = _mm_unpacklo_epi8(
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(line[a.right])), _mm_cvtsi32_si128(int(line[b.right]))), zero);
        }
        const __m128i t = _mm_mulhi_epi16(_mm_sub_epi16(right, left), weights[size_t(p)].v);
        return _mm_add_epi16(left, _mm_add_epi16(t, t));
    };
    std::vector<Lanes> cache[2] = {std::vector<Lanes>(size_t(pairs)), std::vector<Lanes>(size_t(pairs))};
    int32_t cachedRow[2] = {-1, -1};
    // The same two-slot cache as the AVX2 form: the bottom row never evicts the top row that is
    // used with it.
    auto horizontal = [&](int32_t r, int32_t keep) -> const Lanes* {
        for (int k = 0; k < 2; ++k)
            if (cachedRow[k] == r) return cache[k].data();
        const int slot = cachedRow[0] == keep ? 1 : 0;
        const uint32_t* line = src.Row(r);
        Lanes* out = cache[slot].data();
        for (int32_t p = 0; p < pairs; ++p) out[p].v = pairAt(line, p);
        cachedRow[slot] = r;
        return out;
    };
    auto vertical = [&](__m128i top, __m128i low, __m128i f) {
        const __m128i v = _mm_mulhi_epi16(_mm_sub_epi16(low, top), f);
        return _mm_packus_epi16(_mm_add_epi16(top, _mm_add_epi16(v, v)), zero);
    };
    if (c.yStep >= 2) {
        // Every destination row samples two source rows no other row uses:
        // both horizontal steps and the vertical one in a single pass.
        BilinearRows(dst, src, c, [&](uint32_t* d, int32_t topRow, int32_t lowRow, uint32_t fy) {
            const uint32_t* top = src.Row(topRow);
            const uint32_t* low = src.Row(lowRow);
            const __m128i f = _mm_set1_epi16(short(fy * 128));
            int32_t p = 0;
            for (; 2 * p + 1 < width; ++p)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 2 * p), vertical(pairAt(top, p), pairAt(low, p), f));
            // An odd last pixel keeps only the low 32 bits of the pair.
            if (2 * p < width) d[2 * p] = uint32_t(_mm_cvtsi128_si32(vertical(pairAt(top, p), pairAt(low, p), f)));
        });
        return;
    }
    BilinearRows(dst, src, c, [&](uint32_t* d, int32_t topRow, int32_t lowRow, uint32_t fy) {
        const Lanes* top = horizontal(topRow, -1);
        const Lanes* low = horizontal(lowRow, topRow);
        const __m128i f = _mm_set1_epi16(short(fy * 128));
        int32_t p = 0;
        for (; 2 * p + 1 < width; ++p) {
            const __m128i v = _mm_mulhi_epi16(_mm_sub_epi16(low[p].v, top[p].v), f);
            const __m128i px = _mm_packus_epi16(_mm_add_epi16(top[p].v, _mm_add_epi16(v, v)), zero);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 2 * p), px);
        }
        // With an odd width, the last pair's second lane holds the zero-weight padding column and
        // is not stored.
        if (2 * p < width) {
            const __m128i v = _mm_mulhi_epi16(_mm_sub_epi16(low[p].v, top[p].v), f);
            d[2 * p] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_add_epi16(top[p].v, _mm_add_epi16(v, v)), zero)));
        }
    });
}
#endif

}  // namespace

// Unscaled cases forward the caller's original arguments to BltBlendXRGB; every path returns 0.
int BltSmoothBlendXRGB(const XRGBView& dst, const ARGBView& src, int32_t x, int32_t y, uint8_t opacity,
                       const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) {
    BlitClip c;
    if (!ClipBlitViewSmooth(c, dst, src, x, y, srcRect, dstSize, clipRect)) return 0;
    if (c.unscaled) return BltBlendXRGB(dst, src, x, y, opacity, srcRect, dstSize, clipRect);
    BilinearWalk(dst, src, c, [](uint32_t& d, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx,
                                 uint32_t fy) { BilinearBlendPixel(d, tl, tr, bl, br, fx, fy); });
    return 0;
}

int BltSmoothBlendXRGBOpacity(const XRGBView& dst, const ARGBView& src, int32_t x, int32_t y,
                              uint8_t opacity, const RECT* srcRect, const SIZE* dstSize,
                              const RECT* clipRect) {
    BlitClip c;
    if (!ClipBlitViewSmooth(c, dst, src, x, y, srcRect, dstSize, clipRect)) return 0;
    if (c.unscaled) return BltBlendXRGBOpacity(dst, src, x, y, opacity, srcRect, dstSize, clipRect);
    BilinearWalk(dst, src, c,
                 [opacity](uint32_t& d, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx,
                           uint32_t fy) { BilinearBlendPixelOpacity(d, tl, tr, bl, br, fx, fy, opacity); });
    return 0;
}

int BltSmoothCopyXRGB(const XRGBView& dst, const XRGBView& src, int32_t x, int32_t y, uint8_t opacity,
                      const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) {
    BlitClip c;
    if (!ClipBlitViewSmooth(c, dst, src, x, y, srcRect, dstSize, clipRect)) return 0;
    if (c.unscaled) return BltCopyXRGB(dst, src, x, y, opacity, srcRect, dstSize, clipRect);
    // Whole steps with no fraction (a shrink by 2, 3, ...): every sample
    // falls on its top-left source pixel, which the lane rules give back
    // unchanged (fractions 0 take nothing of the neighbours).
    if (c.xRemainder == 0 && c.yRemainder == 0 && ((c.xError >> 8) & 0xFF) == 0 && ((c.yError >> 8) & 0xFF) == 0) {
        const std::vector<Column> columns = BilinearColumns(src, c);
        BilinearRows(dst, src, c, [&](uint32_t* d, int32_t topRow, int32_t, uint32_t) {
            const uint32_t* top = src.Row(topRow);
            for (size_t i = 0; i < columns.size(); ++i) d[i] = top[columns[i].at];
        });
        return 0;
    }
#if defined(__x86_64__)
    // The vector forms are chosen by comparing g_SurfaceRows. The AVX2 table selects the AVX2
    // rows, any other table except the plain one selects the SSE2 rows, and the plain table
    // selects the per-pixel walk; each follows the lane rule of BilinearCopyPixel.
    if (g_SurfaceRows == &SurfaceRowKernelsAVX2)
        BilinearCopyRowsAVX2(dst, src, c);
    else
#endif
#if defined(__SSE2__)
    if (g_SurfaceRows != &SurfaceRowKernelsPlain)
        BilinearCopyRowsSSE2(dst, src, c);
    else
#endif
        BilinearWalk(dst, src, c, [](uint32_t& d, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx,
                                     uint32_t fy) { d = BilinearCopyPixel(tl, tr, bl, br, fx, fy); });
    return 0;
}

int BltSmoothCopyXRGBOpacity(const XRGBView& dst, const XRGBView& src, int32_t x, int32_t y,
                             uint8_t opacity, const RECT* srcRect, const SIZE* dstSize,
                             const RECT* clipRect) {
    BlitClip c;
    if (!ClipBlitViewSmooth(c, dst, src, x, y, srcRect, dstSize, clipRect)) return 0;
    if (c.unscaled) return BltCopyXRGBOpacity(dst, src, x, y, opacity, srcRect, dstSize, clipRect);
    // Samples all four lanes and fades the destination toward the sample by opacity.
    BilinearWalk(dst, src, c,
                 [opacity](uint32_t& d, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx,
                           uint32_t fy) { BilinearFadePixel(d, tl, tr, bl, br, fx, fy, opacity); });
    return 0;
}
