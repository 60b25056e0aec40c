// SSE2 forms of the installed bilinear stretch rows and an unrolled nearest
// copy, giving the bytes of the plain forms. The interpolation
// a + floor((b - a) * w / 256) is computed as (a * (256 - w) + b * w) >> 8,
// which is the same value and never leaves an unsigned 16-bit lane.
#include "pixel/kernels/StretchRowKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// Two bilinear samples (destination pixels at x and x + dx) as 16-bit lanes,
// first pixel in the low half.
inline __m128i SamplePair(const uint32_t* upper, const uint32_t* lower, uint32_t x, uint32_t dx, __m128i wy, __m128i wyInv) {
    // x2 wraps like the scalar walk; BilinearPairs passes dx 0 for a lone last pixel, which makes
    // both samples the same.
    const uint32_t x2 = x + dx;
    const int32_t c1 = int32_t(x) >> 16, c2 = int32_t(x2) >> 16;
    const uint32_t f1 = (x >> 8) & 255, f2 = (x2 >> 8) & 255;
    const __m128i zero = _mm_setzero_si128();
    // Loads two adjacent pixels, c and c + 1, at each column, so as in the portable kernel the row
    // must hold the pixel right of the last column.
    auto columns = [&](const uint32_t* row, __m128i& left, __m128i& right) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c1));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c2));
        // unpacklo gives the dwords left1, right1, left2, right2; the shuffle reorders them to
        // left1, left2, right1, right2, so widening the low half yields both left pixels and the
        // high half both right pixels, first pixel in the low four lanes.
        const __m128i t = _mm_shuffle_epi32(_mm_unpacklo_epi64(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        left = _mm_unpacklo_epi8(t, zero);
        right = _mm_unpackhi_epi8(t, zero);
    };
    // Each fraction fills the four lanes of its own pixel, f1 low and f2 high, matching the layout
    // of left and right.
    const __m128i fx = _mm_unpacklo_epi64(_mm_set1_epi16(short(f1)), _mm_set1_epi16(short(f2)));
    const __m128i fxInv = _mm_sub_epi16(_mm_set1_epi16(256), fx);
    __m128i ul, ur, ll, lr;
    columns(upper, ul, ur);
    columns(lower, ll, lr);
    // a * (256 - w) + b * w is at most 255 * 256 = 65280, so the 16-bit multiplies and add never
    // wrap and the logical shift gives exact bytes; a 10, b 20, w 128 gives 3840 >> 8 = 15, as
    // Lerp4 does.
    const __m128i u = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(ul, fxInv), _mm_mullo_epi16(ur, fx)), 8);
    const __m128i l = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(ll, fxInv), _mm_mullo_epi16(lr, fx)), 8);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(u, wyInv), _mm_mullo_epi16(l, wy)), 8);
}

template <class Combine>
inline void BilinearPairs(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy, int32_t x0,
                          int32_t dx, Combine combine) {
    const uint32_t w = fy + (fy >> 7);
    // fy 255 gives w 256 and wyInv 0, so the lower row comes through exactly; 256 still fits a
    // 16-bit lane.
    const __m128i wy = _mm_set1_epi16(short(w)), wyInv = _mm_set1_epi16(short(256 - w));
    uint32_t x = uint32_t(x0);
    int32_t i = 0;
    // Two pixels per step, with x advancing by 2 * dx and the same 32-bit wrap as the scalar walk.
    for (; n - i >= 2; i += 2, x += 2 * uint32_t(dx)) {
        const __m128i p = SamplePair(upper, lower, x, uint32_t(dx), wy, wyInv);
        // The two destination pixels are widened to 16-bit lanes for combine, which must return
        // its result packed to bytes in the low 64 bits.
        const __m128i dv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i)), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), combine(dv, p));
    }
    if (i < n) {
        // The last pixel: a pair whose second sample repeats the first.
        const __m128i p = SamplePair(upper, lower, x, 0, wy, wyInv);
        // Only d[i] is loaded and stored, so nothing past the row end is written; combine sees a
        // pair whose upper pixel is zeros, and that half of its result is dropped.
        const __m128i dv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(d[i])), _mm_setzero_si128());
        d[i] = uint32_t(_mm_cvtsi128_si32(combine(dv, p)));
    }
}

// A row across, two pixels at a time.
void CopyAcrossSse2(uint32_t* h, int32_t n, const uint32_t* src, int32_t x0, int32_t dx) {
    const __m128i zero = _mm_setzero_si128();
    uint32_t x = uint32_t(x0);
    int32_t i = 0;
    for (; n - i >= 2; i += 2, x += 2 * uint32_t(dx)) {
        const uint32_t x2 = x + uint32_t(dx);
        // The same gather as SamplePair's columns, for a single row, reading columns c and c + 1.
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + (int32_t(x) >> 16)));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + (int32_t(x2) >> 16)));
        const __m128i t = _mm_shuffle_epi32(_mm_unpacklo_epi64(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i left = _mm_unpacklo_epi8(t, zero), right = _mm_unpackhi_epi8(t, zero);
        const __m128i fx = _mm_unpacklo_epi64(_mm_set1_epi16(short((x >> 8) & 255)), _mm_set1_epi16(short((x2 >> 8) & 255)));
        const __m128i u = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(left, _mm_sub_epi16(_mm_set1_epi16(256), fx)), _mm_mullo_epi16(right, fx)), 8);
        // Packing u with itself puts both pixels' bytes in the low 64 bits, which storel writes.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(h + i), _mm_packus_epi16(u, u));
    }
    // An odd last pixel goes to the portable kernel, starting at the current x; its bytes equal
    // these.
    if (i < n) StretchRowCopyAcross(h + i, n - i, src, int32_t(x), dx);
}

// Two rows down, four pixels at a time.
void CopyDownSse2(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy) {
    const uint32_t w = fy + (fy >> 7);
    const __m128i zero = _mm_setzero_si128();
    const __m128i wy = _mm_set1_epi16(short(w)), wyInv = _mm_set1_epi16(short(256 - w));
    int32_t i = 0;
    // Four pixels per step with unaligned loads, so the rows need no alignment.
    for (; n - i >= 4; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i));
        // The low half holds pixels 0 and 1 and the high half pixels 2 and 3; packus of lo then hi
        // restores that order, and since values are 0..255 the saturation changes nothing.
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wyInv),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wy)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wyInv),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wy)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
    }
    // Fewer than four remaining pixels go to the portable kernel, with the pointers advanced to i.
    if (i < n) StretchRowCopyDown(d + i, n - i, upper + i, lower + i, fy);
}

void CopyBilinearSse2(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy, int32_t x, int32_t dx) {
    // The destination lanes are ignored; the sample is packed and written as it is.
    BilinearPairs(d, n, upper, lower, fy, x, dx, [](__m128i, __m128i p) { return _mm_packus_epi16(p, p); });
}

void CopyBilinearOpacitySse2(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy, int32_t x,
                             int32_t dx, uint32_t o) {
    // Widened as in StretchRowCopyBilinearOpacity; (dv * (256 - w) + p * w) >> 8 equals its
    // Lerp4(dp, p, wide).
    const uint32_t w = o + (o >> 7);
    const __m128i wo = _mm_set1_epi16(short(w)), woInv = _mm_set1_epi16(short(256 - w));
    BilinearPairs(d, n, upper, lower, fy, x, dx, [wo, woInv](__m128i dv, __m128i p) {
        const __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(dv, woInv), _mm_mullo_epi16(p, wo)), 8);
        return _mm_packus_epi16(r, r);
    });
}

// Every byte sat(d - floor(d * pa / 256) + p).
void PremulOverColorBilinearVectorSse2(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy,
                                       int32_t x, int32_t dx) {
    BilinearPairs(d, n, upper, lower, fy, x, dx, [](__m128i dv, __m128i p) {
        // Copies lane 3 of each pixel, its alpha, into all four of its lanes: shufflelo for the
        // first pixel, shufflehi for the second.
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        // d * a is at most 255 * 255, and keep never falls below zero because floor(d * a / 256)
        // is at most d.
        const __m128i keep = _mm_sub_epi16(dv, _mm_srli_epi16(_mm_mullo_epi16(dv, a), 8));
        // The saturating byte add supplies the cap at 255, so the result equals the PremulOverAll
        // of StretchRowPremulOverColorBilinearMMX, the kernel that UseFastStretchRows replaces
        // with this one.
        const __m128i r = _mm_adds_epu8(_mm_packus_epi16(keep, keep), _mm_packus_epi16(p, p));
        return r;
    });
}


// Four samples at a time (AVX2): two pairs side by side, first pair in the
// low 128 bits; the same arithmetic as SamplePair.
#define VESK_AVX2_FN __attribute__((target("avx2")))
VESK_AVX2_FN inline void QuadColumns(const uint32_t* row, const int32_t* c, __m256i& left, __m256i& right) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c[0]));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c[1]));
    const __m128i e = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c[2]));
    const __m128i f = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c[3]));
    // Each 128-bit half holds one pair as left, right, left, right; the in-lane shuffle reorders
    // both halves to left, left, right, right, so after widening, pixels 0 and 1 sit in the low
    // half and 2 and 3 in the high half.
    const __m256i t = _mm256_shuffle_epi32(
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(a, b)), _mm_unpacklo_epi64(e, f), 1),
        _MM_SHUFFLE(3, 1, 2, 0));
    left = _mm256_unpacklo_epi8(t, _mm256_setzero_si256());
    right = _mm256_unpackhi_epi8(t, _mm256_setzero_si256());
}
__attribute__((target("avx2"), always_inline)) inline __m256i SampleQuad(const uint32_t* upper, const uint32_t* lower, __m128i xv, __m256i wy,
                                       __m256i wyInv) {
    alignas(16) int32_t c[4];
    // An arithmetic shift of the four positions gives the same signed columns as int32_t(x) >> 16;
    // c is aligned for the aligned store.
    _mm_store_si128(reinterpret_cast<__m128i*>(c), _mm_srai_epi32(xv, 16));
    // Horizontal fractions, each spread over the four lanes of its pixel.
    const __m128i f32 = _mm_and_si128(_mm_srli_epi32(xv, 8), _mm_set1_epi32(255));
    // The fractions are 0..255, so the signed saturating pack leaves them unchanged; the unpacks
    // then spread f0 and f1 over the low half and f2 and f3 over the high half, four lanes each.
    const __m128i f16 = _mm_packs_epi32(f32, f32);
    const __m128i f2 = _mm_unpacklo_epi16(f16, f16);
    const __m256i fx = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi32(f2, f2)), _mm_unpackhi_epi32(f2, f2), 1);
    const __m256i fxInv = _mm256_sub_epi16(_mm256_set1_epi16(256), fx);
    __m256i ul, ur, ll, lr;
    QuadColumns(upper, c, ul, ur);
    QuadColumns(lower, c, ll, lr);
    const __m256i u = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(ul, fxInv), _mm256_mullo_epi16(ur, fx)), 8);
    const __m256i l = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(ll, fxInv), _mm256_mullo_epi16(lr, fx)), 8);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(u, wyInv), _mm256_mullo_epi16(l, wy)), 8);
}

// Packs four pixels of 16-bit lanes (pairs in the two halves) into 16 bytes.
VESK_AVX2_FN inline __m128i PackQuad(__m256i v) {
    // packus works within each 128-bit half, leaving the 64-bit blocks as pixels 0-1, 0-1, 2-3,
    // 2-3; the permute picks blocks 0 and 2, so the low 128 bits hold pixels 0 to 3 in order.
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), _MM_SHUFFLE(3, 1, 2, 0)));
}

template <class Combine4, class Combine2>
VESK_AVX2_FN inline void BilinearQuads(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy,
                                       int32_t x0, int32_t dx, Combine4 combine4, Combine2 combine2) {
    const uint32_t w = fy + (fy >> 7);
    const __m256i wy = _mm256_set1_epi16(short(w)), wyInv = _mm256_set1_epi16(short(256 - w));
    uint32_t x = uint32_t(x0);
    // Lane k starts at x + k * dx; the 32-bit multiply and add wrap like the scalar walk.
    __m128i xv = _mm_add_epi32(_mm_set1_epi32(int32_t(x)), _mm_mullo_epi32(_mm_set1_epi32(dx), _mm_setr_epi32(0, 1, 2, 3)));
    const __m128i step = _mm_set1_epi32(int32_t(4 * uint32_t(dx)));
    int32_t i = 0;
    // The scalar x advances alongside xv, so the remainder starts at the right position.
    for (; n - i >= 4; i += 4, x += 4 * uint32_t(dx), xv = _mm_add_epi32(xv, step)) {
        const __m256i p = SampleQuad(upper, lower, xv, wy, wyInv);
        // Widening 16 destination bytes puts pixels 0 and 1 in the low half and 2 and 3 in the
        // high half, the layout that SampleQuad produces.
        const __m256i dv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), PackQuad(combine4(dv, p)));
    }
    // Up to three remaining pixels go to the SSE2 pair loop with the pair combine, which returns
    // packed bytes rather than lanes.
    if (i < n) BilinearPairs(d + i, n - i, upper, lower, fy, int32_t(x), dx, combine2);
}

struct CopyQuad {
    // Returns unpacked lanes; BilinearQuads packs them with PackQuad, while the pair combines pack
    // for themselves.
    VESK_AVX2_FN __m256i operator()(__m256i, __m256i p) const { return p; }
};
struct CopyPair {
    __m128i operator()(__m128i, __m128i p) const { return _mm_packus_epi16(p, p); }
};
struct FadeQuad {
    uint32_t w;
    VESK_AVX2_FN __m256i operator()(__m256i dv, __m256i p) const {
        const __m256i wo = _mm256_set1_epi16(short(w)), woInv = _mm256_set1_epi16(short(256 - w));
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(dv, woInv), _mm256_mullo_epi16(p, wo)), 8);
    }
};
struct FadePair {
    uint32_t w;
    __m128i operator()(__m128i dv, __m128i p) const {
        const __m128i wo = _mm_set1_epi16(short(w)), woInv = _mm_set1_epi16(short(256 - w));
        const __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(dv, woInv), _mm_mullo_epi16(p, wo)), 8);
        return _mm_packus_epi16(r, r);
    }
};
// Every byte sat(d - floor(d * pa / 256) + p): the sum in 16-bit lanes
// capped at 255 gives the bytes of the saturating byte add.
struct PremulOverQuad {
    // The shuffles work within each 128-bit half, so lanes 3 and 7 of both halves spread the
    // alphas of all four pixels.
    VESK_AVX2_FN __m256i operator()(__m256i dv, __m256i p) const {
        const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        const __m256i keep = _mm256_sub_epi16(dv, _mm256_srli_epi16(_mm256_mullo_epi16(dv, a), 8));
        return _mm256_min_epi16(_mm256_add_epi16(keep, p), _mm256_set1_epi16(255));
    }
};
struct PremulOverPair {
    __m128i operator()(__m128i dv, __m128i p) const {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i keep = _mm_sub_epi16(dv, _mm_srli_epi16(_mm_mullo_epi16(dv, a), 8));
        return _mm_adds_epu8(_mm_packus_epi16(keep, keep), _mm_packus_epi16(p, p));
    }
};

// A row across, four pixels at a time.
VESK_AVX2_FN void CopyAcrossAvx2(uint32_t* h, int32_t n, const uint32_t* src, int32_t x0, int32_t dx) {
    uint32_t x = uint32_t(x0);
    // The same lane positions and fraction spreading as BilinearQuads and SampleQuad, applied to
    // one row.
    __m128i xv = _mm_add_epi32(_mm_set1_epi32(int32_t(x)), _mm_mullo_epi32(_mm_set1_epi32(dx), _mm_setr_epi32(0, 1, 2, 3)));
    const __m128i step = _mm_set1_epi32(int32_t(4 * uint32_t(dx)));
    int32_t i = 0;
    for (; n - i >= 4; i += 4, x += 4 * uint32_t(dx), xv = _mm_add_epi32(xv, step)) {
        alignas(16) int32_t c[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(c), _mm_srai_epi32(xv, 16));
        const __m128i f32 = _mm_and_si128(_mm_srli_epi32(xv, 8), _mm_set1_epi32(255));
        const __m128i f16 = _mm_packs_epi32(f32, f32);
        const __m128i f2 = _mm_unpacklo_epi16(f16, f16);
        const __m256i fx = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi32(f2, f2)), _mm_unpackhi_epi32(f2, f2), 1);
        const __m256i fxInv = _mm256_sub_epi16(_mm256_set1_epi16(256), fx);
        __m256i left, right;
        QuadColumns(src, c, left, right);
        const __m256i u = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(left, fxInv), _mm256_mullo_epi16(right, fx)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(h + i), PackQuad(u));
    }
    // The remainder goes to the SSE2 form, which passes any odd pixel on to the portable one, so
    // every path gives the same bytes.
    if (i < n) CopyAcrossSse2(h + i, n - i, src, int32_t(x), dx);
}

// Two rows down, eight pixels at a time.
VESK_AVX2_FN void CopyDownAvx2(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy) {
    const uint32_t w = fy + (fy >> 7);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wy = _mm256_set1_epi16(short(w)), wyInv = _mm256_set1_epi16(short(256 - w));
    int32_t i = 0;
    for (; n - i >= 8; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i));
        // Unpack and pack both work within 128-bit halves, so their reorderings cancel and the
        // eight pixels are stored in order without a permute.
        const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), wyInv),
                                                              _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), wy)), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), wyInv),
                                                              _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), wy)), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
    }
    // Fewer than eight remaining pixels go to the SSE2 form, which takes four at a time before its
    // portable tail.
    if (i < n) CopyDownSse2(d + i, n - i, upper + i, lower + i, fy);
}

VESK_AVX2_FN void CopyBilinearAvx2(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy,
                                   int32_t x, int32_t dx) {
    BilinearQuads(d, n, upper, lower, fy, x, dx, CopyQuad{}, CopyPair{});
}

VESK_AVX2_FN void CopyBilinearOpacityAvx2(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy,
                                          int32_t x, int32_t dx, uint32_t o) {
    const uint32_t w = o + (o >> 7);
    // Widened as the portable opacity kernel does, and the same weight goes to both the quad and
    // the pair combine.
    BilinearQuads(d, n, upper, lower, fy, x, dx, FadeQuad{w}, FadePair{w});
}

VESK_AVX2_FN void PremulOverColorBilinearVectorAvx2(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower,
                                                    uint32_t fy, int32_t x, int32_t dx) {
    BilinearQuads(d, n, upper, lower, fy, x, dx, PremulOverQuad{}, PremulOverPair{});
}

// Four positions per step from x with the same 32-bit wrap, so the bytes equal those of
// StretchRowCopy.
void CopyNearestUnrolled(uint32_t* d, int32_t n, const uint32_t* src, int32_t x0, int32_t dx) {
    uint32_t x = uint32_t(x0);
    const uint32_t step = uint32_t(dx);
    int32_t i = 0;
    for (; n - i >= 4; i += 4) {
        const uint32_t x1 = x + step, x2 = x1 + step, x3 = x2 + step;
        d[i] = src[int32_t(x) >> 16];
        d[i + 1] = src[int32_t(x1) >> 16];
        d[i + 2] = src[int32_t(x2) >> 16];
        d[i + 3] = src[int32_t(x3) >> 16];
        x = x3 + step;
    }
    for (; i < n; ++i, x += step) d[i] = src[int32_t(x) >> 16];
}

}  // namespace

// The file's own shorthands end with it.
#undef VESK_AVX2_FN

const StretchRowFastSet StretchRowsSSE2 = {CopyNearestUnrolled, CopyBilinearSse2, CopyAcrossSse2, CopyDownSse2,
                                           CopyBilinearOpacitySse2, PremulOverColorBilinearVectorSse2};

const StretchRowFastSet StretchRowsAVX2 = {CopyNearestUnrolled, CopyBilinearAvx2, CopyAcrossAvx2, CopyDownAvx2,
                                           CopyBilinearOpacityAvx2, PremulOverColorBilinearVectorAvx2};
// A runtime check of the processor; the AVX2 functions carry that target one by one and are
// reached through UseFastStretchRows when this returns true.
bool StretchRowsAVX2Usable() { return __builtin_cpu_supports("avx2"); }

#else

// Off x86-64, both sets hold the very kernels that UseFastStretchRows compares against, with the
// MMX twin for premulOverColorBilinear, so replacing an entry leaves it as it was.
const StretchRowFastSet StretchRowsSSE2 = {StretchRowCopy, StretchRowCopyBilinear, StretchRowCopyAcross,
                                           StretchRowCopyDown, StretchRowCopyBilinearOpacity,
                                           StretchRowPremulOverColorBilinearMMX};
const StretchRowFastSet StretchRowsAVX2 = StretchRowsSSE2;
bool StretchRowsAVX2Usable() { return false; }

#endif

// An entry is replaced only while it still holds the kernel that the fast form reproduces, so
// entries set otherwise are kept; the AVX2 set is chosen whenever the processor has AVX2.
void UseFastStretchRows(StretchRowEntries& t, bool simd) {
    if (!simd) return;
    const StretchRowFastSet& f = StretchRowsAVX2Usable() ? StretchRowsAVX2 : StretchRowsSSE2;
    // copy through copyBilinearOpacity are compared with the portable kernels, none of which
    // SelectStretchRows changes.
    if (t.copy == StretchRowCopy) t.copy = f.copy;
    if (t.copyBilinear == StretchRowCopyBilinear) t.copyBilinear = f.copyBilinear;
    if (t.copyAcross == StretchRowCopyAcross) t.copyAcross = f.copyAcross;
    if (t.copyDown == StretchRowCopyDown) t.copyDown = f.copyDown;
    if (t.copyBilinearOpacity == StretchRowCopyBilinearOpacity) t.copyBilinearOpacity = f.copyBilinearOpacity;
    // The vector premul arithmetic matches the MMX twin rather than
    // StretchRowPremulOverColorBilinear, so this entry changes only when SelectStretchRows has
    // installed that twin beforehand.
    if (t.premulOverColorBilinear == StretchRowPremulOverColorBilinearMMX)
        t.premulOverColorBilinear = f.premulOverColorBilinear;
}
