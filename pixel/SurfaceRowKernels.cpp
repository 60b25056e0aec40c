// Plain and SSE2 versions of the surface row loops.
#include "pixel/SurfaceRowKernels.h"

#include "pixel/AlphaTables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

uint32_t BlendXRGBPixel(uint32_t d, uint32_t s) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s & 0x00FFFFFF;
    return lanes::HiAdd(s, a * 0x010101u, d, (256 - a) * 0x010101u);
}

uint32_t BlendXRGBOpacityPixel(uint32_t d, uint32_t s, uint32_t o) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    const uint32_t w = a == 255 ? o : (o * a) >> 8;
    return lanes::HiAdd(s, w * 0x010101u, d, (255 - w) * 0x010101u);
}

namespace {

void BlendRowPlain(uint32_t* d, const uint32_t* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) d[i] = BlendXRGBPixel(d[i], s[i]);
}

void BlendOpacityRowPlain(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    for (int32_t i = 0; i < n; ++i) d[i] = BlendXRGBOpacityPixel(d[i], s[i], o);
}

void FadeRowPlain(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    for (int32_t i = 0; i < n; ++i) d[i] = lanes::Fade(d[i], s[i], o);
}

void FillOpacityRowPlain(uint32_t* d, int32_t n, uint32_t c, uint32_t o) {
    const uint8_t* mul = &AlphaMulTable[o << 8];
    const uint8_t* inv = &AlphaInvMulTable[o << 8];
    const uint32_t add = (uint32_t{mul[(c >> 16) & 0xFF]} << 16) |
                         (uint32_t{mul[(c >> 8) & 0xFF]} << 8) | mul[c & 0xFF];
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = d[i];
        d[i] = (p & 0xFF000000u) + add + (uint32_t{inv[(p >> 16) & 0xFF]} << 16) +
               (uint32_t{inv[(p >> 8) & 0xFF]} << 8) + inv[p & 0xFF];
    }
}

}  // namespace

const SurfaceRowKernels SurfaceRowKernelsPlain = {BlendRowPlain, BlendOpacityRowPlain,
                                                  FadeRowPlain, FillOpacityRowPlain};

#if defined(__SSE2__)
namespace {

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Alpha of each pixel of a 2-pixel 16-bit vector, spread over its 4 lanes.
inline __m128i SpreadAlpha(__m128i p16) {
    p16 = _mm_shufflelo_epi16(p16, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_shufflehi_epi16(p16, _MM_SHUFFLE(3, 3, 3, 3));
}

// hi(s * ws) + hi(d * wd) per 16-bit lane, all operands below 65536.
inline __m128i HiAdd16(__m128i s16, __m128i ws, __m128i d16, __m128i wd) {
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s16, ws), 8),
                         _mm_srli_epi16(_mm_mullo_epi16(d16, wd), 8));
}

void BlendRowSSE2(uint32_t* d, const uint32_t* s, int32_t n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c256 = _mm_set1_epi16(256);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i alpha255 = _mm_set1_epi32(255);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = Load(s + i);
        const __m128i as = _mm_srli_epi32(sv, 24);
        const __m128i opaque = _mm_cmpeq_epi32(as, alpha255);
        const __m128i clear = _mm_cmpeq_epi32(as, zero);
        const int opaqueMask = _mm_movemask_epi8(opaque);
        if (opaqueMask == 0xFFFF) {
            Store(d + i, _mm_and_si128(sv, colour));
            continue;
        }
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        const __m128i dv = Load(d + i);
        const __m128i slo = _mm_unpacklo_epi8(sv, zero), shi = _mm_unpackhi_epi8(sv, zero);
        const __m128i dlo = _mm_unpacklo_epi8(dv, zero), dhi = _mm_unpackhi_epi8(dv, zero);
        const __m128i alo = SpreadAlpha(slo), ahi = SpreadAlpha(shi);
        const __m128i rlo = HiAdd16(slo, alo, dlo, _mm_sub_epi16(c256, alo));
        const __m128i rhi = HiAdd16(shi, ahi, dhi, _mm_sub_epi16(c256, ahi));
        __m128i r = _mm_and_si128(_mm_packus_epi16(rlo, rhi), colour);
        r = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(opaque, clear), r),
                         _mm_or_si128(_mm_and_si128(opaque, _mm_and_si128(sv, colour)),
                                      _mm_and_si128(clear, dv)));
        Store(d + i, r);
    }
    BlendRowPlain(d + i, s + i, n - i);
}

void BlendOpacityRowSSE2(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i o16 = _mm_set1_epi16(static_cast<short>(o));
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = Load(s + i);
        const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(sv, 24), zero);
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        const __m128i dv = Load(d + i);
        const __m128i slo = _mm_unpacklo_epi8(sv, zero), shi = _mm_unpackhi_epi8(sv, zero);
        const __m128i dlo = _mm_unpacklo_epi8(dv, zero), dhi = _mm_unpackhi_epi8(dv, zero);
        const __m128i alo = SpreadAlpha(slo), ahi = SpreadAlpha(shi);
        // W = o * a >> 8, but o itself for a = 255.
        const __m128i olo = _mm_cmpeq_epi16(alo, c255), ohi = _mm_cmpeq_epi16(ahi, c255);
        const __m128i wlo = _mm_or_si128(_mm_andnot_si128(olo, _mm_srli_epi16(_mm_mullo_epi16(alo, o16), 8)),
                                         _mm_and_si128(olo, o16));
        const __m128i whi = _mm_or_si128(_mm_andnot_si128(ohi, _mm_srli_epi16(_mm_mullo_epi16(ahi, o16), 8)),
                                         _mm_and_si128(ohi, o16));
        const __m128i rlo = HiAdd16(slo, wlo, dlo, _mm_sub_epi16(c255, wlo));
        const __m128i rhi = HiAdd16(shi, whi, dhi, _mm_sub_epi16(c255, whi));
        const __m128i r = _mm_and_si128(_mm_packus_epi16(rlo, rhi), colour);
        Store(d + i, _mm_or_si128(_mm_andnot_si128(clear, r), _mm_and_si128(clear, dv)));
    }
    BlendOpacityRowPlain(d + i, s + i, n - i, o);
}

void FadeRowSSE2(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k = _mm_set1_epi16(static_cast<short>(o * 128));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = Load(s + i), dv = Load(d + i);
        const __m128i dlo = _mm_unpacklo_epi8(dv, zero), dhi = _mm_unpackhi_epi8(dv, zero);
        const __m128i tlo = _mm_mulhi_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(sv, zero), dlo), k);
        const __m128i thi = _mm_mulhi_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(sv, zero), dhi), k);
        Store(d + i, _mm_packus_epi16(_mm_add_epi16(dlo, _mm_add_epi16(tlo, tlo)),
                                      _mm_add_epi16(dhi, _mm_add_epi16(thi, thi))));
    }
    FadeRowPlain(d + i, s + i, n - i, o);
}

void FillOpacityRowSSE2(uint32_t* d, int32_t n, uint32_t c, uint32_t o) {
    const __m128i zero = _mm_setzero_si128();
    const short inv = static_cast<short>(255 - o);
    // Colour lanes weigh the destination by 255 - o; the top lane by 255,
    // which gives the top byte back unchanged after the division by 255.
    const __m128i w = _mm_set_epi16(255, inv, inv, inv, 255, inv, inv, inv);
    const uint32_t cb = AlphaMulTable[(o << 8) | (c & 0xFF)];
    const uint32_t cg = AlphaMulTable[(o << 8) | ((c >> 8) & 0xFF)];
    const uint32_t cr = AlphaMulTable[(o << 8) | ((c >> 16) & 0xFF)];
    const __m128i add = _mm_set_epi16(0, static_cast<short>(cr), static_cast<short>(cg), static_cast<short>(cb),
                                      0, static_cast<short>(cr), static_cast<short>(cg), static_cast<short>(cb));
    const __m128i magic = _mm_set1_epi16(static_cast<short>(0x8081));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i dv = Load(d + i);
        // floor(x / 255) = (x * 0x8081) >> 23 for every x below 65536.
        const __m128i lo = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), w), magic), 7);
        const __m128i hi = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), w), magic), 7);
        Store(d + i, _mm_packus_epi16(_mm_add_epi16(lo, add), _mm_add_epi16(hi, add)));
    }
    FillOpacityRowPlain(d + i, n - i, c, o);
}

}  // namespace

const SurfaceRowKernels SurfaceRowKernelsSSE2 = {BlendRowSSE2, BlendOpacityRowSSE2, FadeRowSSE2,
                                                 FillOpacityRowSSE2};
#else
const SurfaceRowKernels SurfaceRowKernelsSSE2 = SurfaceRowKernelsPlain;
#endif

const SurfaceRowKernels* g_SurfaceRows = &SurfaceRowKernelsSSE2;

void UseSurfaceRowKernels(bool simd) {
    g_SurfaceRows = simd ? &SurfaceRowKernelsSSE2 : &SurfaceRowKernelsPlain;
}
