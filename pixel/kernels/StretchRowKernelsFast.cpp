// SSE2 forms of the installed bilinear stretch rows and an unrolled nearest
// copy, giving the bytes of the plain forms. The interpolation
// a + floor((b - a) * w / 256) is computed as (a * (256 - w) + b * w) >> 8,
// which is the same value and never leaves an unsigned 16-bit lane.
#include "pixel/kernels/StretchRowKernels.h"

#if defined(__x86_64__)
#include <emmintrin.h>

namespace {

// Two bilinear samples (destination pixels at x and x + dx) as 16-bit lanes,
// first pixel in the low half.
inline __m128i SamplePair(const uint32_t* upper, const uint32_t* lower, uint32_t x, uint32_t dx, __m128i wy, __m128i wyInv) {
    const uint32_t x2 = x + dx;
    const int32_t c1 = int32_t(x) >> 16, c2 = int32_t(x2) >> 16;
    const uint32_t f1 = (x >> 8) & 255, f2 = (x2 >> 8) & 255;
    const __m128i zero = _mm_setzero_si128();
    auto columns = [&](const uint32_t* row, __m128i& left, __m128i& right) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c1));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c2));
        const __m128i t = _mm_shuffle_epi32(_mm_unpacklo_epi64(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        left = _mm_unpacklo_epi8(t, zero);
        right = _mm_unpackhi_epi8(t, zero);
    };
    const __m128i fx = _mm_unpacklo_epi64(_mm_set1_epi16(short(f1)), _mm_set1_epi16(short(f2)));
    const __m128i fxInv = _mm_sub_epi16(_mm_set1_epi16(256), fx);
    __m128i ul, ur, ll, lr;
    columns(upper, ul, ur);
    columns(lower, ll, lr);
    const __m128i u = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(ul, fxInv), _mm_mullo_epi16(ur, fx)), 8);
    const __m128i l = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(ll, fxInv), _mm_mullo_epi16(lr, fx)), 8);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(u, wyInv), _mm_mullo_epi16(l, wy)), 8);
}

template <class Combine>
inline void BilinearPairs(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy, int32_t x0,
                          int32_t dx, Combine combine) {
    const uint32_t w = fy + (fy >> 7);
    const __m128i wy = _mm_set1_epi16(short(w)), wyInv = _mm_set1_epi16(short(256 - w));
    uint32_t x = uint32_t(x0);
    int32_t i = 0;
    for (; n - i >= 2; i += 2, x += 2 * uint32_t(dx)) {
        const __m128i p = SamplePair(upper, lower, x, uint32_t(dx), wy, wyInv);
        const __m128i dv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i)), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), combine(dv, p));
    }
    if (i < n) {
        // The last pixel: a pair whose second sample repeats the first.
        const __m128i p = SamplePair(upper, lower, x, 0, wy, wyInv);
        const __m128i dv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(d[i])), _mm_setzero_si128());
        d[i] = uint32_t(_mm_cvtsi128_si32(combine(dv, p)));
    }
}

void CopyBilinearSse2(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy, int32_t x, int32_t dx) {
    BilinearPairs(d, n, upper, lower, fy, x, dx, [](__m128i, __m128i p) { return _mm_packus_epi16(p, p); });
}

void CopyBilinearOpacitySse2(uint32_t* d, int32_t n, const uint32_t* upper, const uint32_t* lower, uint32_t fy, int32_t x,
                             int32_t dx, uint32_t o) {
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
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i keep = _mm_sub_epi16(dv, _mm_srli_epi16(_mm_mullo_epi16(dv, a), 8));
        const __m128i r = _mm_adds_epu8(_mm_packus_epi16(keep, keep), _mm_packus_epi16(p, p));
        return r;
    });
}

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

const StretchRowFastSet StretchRowsSSE2 = {CopyNearestUnrolled, CopyBilinearSse2, CopyBilinearOpacitySse2,
                                           PremulOverColorBilinearVectorSse2};

#else

const StretchRowFastSet StretchRowsSSE2 = {StretchRowCopy, StretchRowCopyBilinear, StretchRowCopyBilinearOpacity,
                                           StretchRowPremulOverColorBilinearMMX};

#endif

void UseFastStretchRows(StretchRowEntries& t, bool simd) {
    if (!simd) return;
    if (t.copy == StretchRowCopy) t.copy = StretchRowsSSE2.copy;
    if (t.copyBilinear == StretchRowCopyBilinear) t.copyBilinear = StretchRowsSSE2.copyBilinear;
    if (t.copyBilinearOpacity == StretchRowCopyBilinearOpacity) t.copyBilinearOpacity = StretchRowsSSE2.copyBilinearOpacity;
    if (t.premulOverColorBilinear == StretchRowPremulOverColorBilinearMMX)
        t.premulOverColorBilinear = StretchRowsSSE2.premulOverColorBilinear;
}
