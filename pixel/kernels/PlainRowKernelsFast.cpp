// SSE2 and AVX2 forms of the busiest installed plain rows (saturating add,
// premultiplied over), giving the bytes of the installed kernels: the
// premultiplied over keeps the pairing by the destination address and the
// copy of a pair of opaque source pixels.
#include "pixel/kernels/PlainRowKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

void AddSaturateSse2(uint32_t* d, const uint32_t* s, int32_t n) {
    int32_t i = 0;
    for (; n - i >= 4; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(a, b));
    }
    if (i < n) PlainRowAddSaturate(d + i, s + i, n - i);
}

void AddSaturateKeepAlphaSse2(uint32_t* d, const uint32_t* s, int32_t n) {
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    int32_t i = 0;
    for (; n - i >= 4; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), colour);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(a, b));
    }
    if (i < n) PlainRowAddSaturateKeepAlpha(d + i, s + i, n - i);
}

// sat(d - floor(d * sa / 256) + s) on every byte of 4 pixels, with the
// pairs (0, 1) and (2, 3) whose two source pixels are opaque copied whole.
inline __m128i PremulOverPairs4(__m128i d, __m128i s) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = _mm_srli_epi32(s, 24);
    a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    const __m128i aLo = _mm_unpacklo_epi32(a, a), aHi = _mm_unpackhi_epi32(a, a);
    const __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
    const __m128i keepLo = _mm_sub_epi16(dLo, _mm_srli_epi16(_mm_mullo_epi16(dLo, aLo), 8));
    const __m128i keepHi = _mm_sub_epi16(dHi, _mm_srli_epi16(_mm_mullo_epi16(dHi, aHi), 8));
    const __m128i formula = _mm_adds_epu8(_mm_packus_epi16(keepLo, keepHi), s);
    const __m128i opaque = _mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_set1_epi32(255));
    const __m128i both = _mm_and_si128(opaque, _mm_shuffle_epi32(opaque, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_or_si128(_mm_and_si128(both, s), _mm_andnot_si128(both, formula));
}

void PremulOverSse2(uint32_t* d, const uint32_t* s, int32_t n) {
    // The plain form decides the pairing by the destination address; the
    // blocks start where its pairs start and stop where they stop.
    if (n <= 2) return PlainRowPremulOverMMX(d, s, n);
    int32_t i = 0;
    if (reinterpret_cast<uintptr_t>(d) & 7) {
        PlainRowPremulOverMMX(d, s, 1);
        i = 1;
    }
    for (; n - i >= 5; i += 4) {
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), PremulOverPairs4(dv, sv));
    }
    // What is left starts on an 8-byte boundary and is longer than two
    // pixels unless it is the tail: the plain form pairs it the same way.
    PlainRowPremulOverMMX(d + i, s + i, n - i);
}

#define AVX2_FN __attribute__((target("avx2")))

AVX2_FN void AddSaturateAvx2(uint32_t* d, const uint32_t* s, int32_t n) {
    int32_t i = 0;
    for (; n - i >= 8; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_adds_epu8(a, b));
    }
    if (i < n) AddSaturateSse2(d + i, s + i, n - i);
}

AVX2_FN void AddSaturateKeepAlphaAvx2(uint32_t* d, const uint32_t* s, int32_t n) {
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    int32_t i = 0;
    for (; n - i >= 8; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i b = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), colour);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_adds_epu8(a, b));
    }
    if (i < n) AddSaturateKeepAlphaSse2(d + i, s + i, n - i);
}

AVX2_FN void PremulOverAvx2(uint32_t* d, const uint32_t* s, int32_t n) {
    if (n <= 2) return PlainRowPremulOverMMX(d, s, n);
    int32_t i = 0;
    if (reinterpret_cast<uintptr_t>(d) & 7) {
        PlainRowPremulOverMMX(d, s, 1);
        i = 1;
    }
    const __m256i zero = _mm256_setzero_si256();
    for (; n - i >= 9; i += 8) {
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        __m256i a = _mm256_srli_epi32(sv, 24);
        a = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        const __m256i aLo = _mm256_unpacklo_epi32(a, a), aHi = _mm256_unpackhi_epi32(a, a);
        const __m256i dLo = _mm256_unpacklo_epi8(dv, zero), dHi = _mm256_unpackhi_epi8(dv, zero);
        const __m256i keepLo = _mm256_sub_epi16(dLo, _mm256_srli_epi16(_mm256_mullo_epi16(dLo, aLo), 8));
        const __m256i keepHi = _mm256_sub_epi16(dHi, _mm256_srli_epi16(_mm256_mullo_epi16(dHi, aHi), 8));
        const __m256i formula = _mm256_adds_epu8(_mm256_packus_epi16(keepLo, keepHi), sv);
        const __m256i opaque = _mm256_cmpeq_epi32(_mm256_srli_epi32(sv, 24), _mm256_set1_epi32(255));
        const __m256i both = _mm256_and_si256(opaque, _mm256_shuffle_epi32(opaque, _MM_SHUFFLE(2, 3, 0, 1)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_blendv_epi8(formula, sv, both));
    }
    PlainRowPremulOverMMX(d + i, s + i, n - i);
}

}  // namespace

// The file's own shorthands end with it.
#undef AVX2_FN

const PlainRowFastSet PlainRowsSSE2 = {AddSaturateSse2, AddSaturateKeepAlphaSse2, PremulOverSse2};
const PlainRowFastSet PlainRowsAVX2 = {AddSaturateAvx2, AddSaturateKeepAlphaAvx2, PremulOverAvx2};
bool PlainRowsAVX2Usable() { return __builtin_cpu_supports("avx2"); }

#else

const PlainRowFastSet PlainRowsSSE2 = {PlainRowAddSaturate, PlainRowAddSaturateKeepAlpha, PlainRowPremulOverMMX};
const PlainRowFastSet PlainRowsAVX2 = PlainRowsSSE2;
bool PlainRowsAVX2Usable() { return false; }

#endif

void UseFastPlainRows(PlainRowEntries& t, bool simd) {
    if (!simd) return;
    const PlainRowFastSet& f = PlainRowsAVX2Usable() ? PlainRowsAVX2 : PlainRowsSSE2;
    // Only entries that hold the kernels these forms stand for change.
    if (t.addSaturate == PlainRowAddSaturate) t.addSaturate = f.addSaturate;
    if (t.addSaturateKeepAlpha == PlainRowAddSaturateKeepAlpha) t.addSaturateKeepAlpha = f.addSaturateKeepAlpha;
    if (t.premulOver == PlainRowPremulOverMMX) t.premulOver = f.premulOver;
    if (t.premulOverColor == PlainRowPremulOverMMX) t.premulOverColor = f.premulOver;
}
