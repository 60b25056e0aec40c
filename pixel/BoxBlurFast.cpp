// Vector forms of the plain box blur's column update and row passes (the
// passes that the kernel table holds), giving the plain forms' sums and
// means: the four channel sums of a pixel sit in one register, the column
// sums of many columns in one pass.
#include "pixel/BoxBlur.h"

#include "pixel/PixelKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// Functions marked with this may use SSE4.1 instructions, so they may only run where
// BlurRowsFastUsable holds, which UseFastBlurRows checks before installing them.
#define VESK_SSE41_FN __attribute__((target("sse4.1")))

// Four pixels (16 bytes) per step: unpacking with zero widens the bytes to 16-bit lanes, lo
// holding the records of pixels i and i + 1, hi those of i + 2 and i + 3, in the sums' B, G, R, A
// order. The 16-bit subtraction and addition wrap as the portable cast does. Only SSE2 is used,
// which every x86-64 processor has; fewer than four remaining columns go to the portable form.
void ColumnUpdate16Sse2(uint16_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t columns) {
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; columns - i >= 4; i += 4) {
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + i));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + i));
        __m128i* s = reinterpret_cast<__m128i*>(sums + 4 * i);
        const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(e, zero), _mm_unpacklo_epi8(l, zero));
        const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(e, zero), _mm_unpackhi_epi8(l, zero));
        _mm_storeu_si128(s, _mm_add_epi16(_mm_loadu_si128(s), lo));
        _mm_storeu_si128(s + 1, _mm_add_epi16(_mm_loadu_si128(s + 1), hi));
    }
    if (i < columns) BlurColumnUpdate16(sums + 4 * i, entering + i, leaving + i, columns - i);
}

// Two pixels (8 bytes) per step, widened from 8 to 16 to 32 bits: dLo holds pixel i's four lane
// differences, dHi those of pixel i + 1; an odd last column goes to the portable form.
void ColumnUpdate32Sse2(uint32_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t columns) {
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; columns - i >= 2; i += 2) {
        const __m128i e = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(entering + i)), zero);
        const __m128i l = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(leaving + i)), zero);
        __m128i* s = reinterpret_cast<__m128i*>(sums + 4 * i);
        const __m128i dLo = _mm_sub_epi32(_mm_unpacklo_epi16(e, zero), _mm_unpacklo_epi16(l, zero));
        const __m128i dHi = _mm_sub_epi32(_mm_unpackhi_epi16(e, zero), _mm_unpackhi_epi16(l, zero));
        _mm_storeu_si128(s, _mm_add_epi32(_mm_loadu_si128(s), dLo));
        _mm_storeu_si128(s + 1, _mm_add_epi32(_mm_loadu_si128(s + 1), dHi));
    }
    if (i < columns) BlurColumnUpdate32(sums + 4 * i, entering + i, leaving + i, columns - i);
}

// Eight lanes (two pixels) per step.
__attribute__((target("avx2"))) void ColumnUpdate32Avx2(uint32_t* sums, const uint32_t* entering, const uint32_t* leaving,
                                                        int32_t columns) {
    // _mm256_cvtepu8_epi32 widens the eight bytes of two pixels straight to eight 32-bit lanes,
    // two consecutive column records; an odd last column goes to the portable form.
    int32_t i = 0;
    for (; columns - i >= 2; i += 2) {
        const __m256i e = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(entering + i)));
        const __m256i l = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(leaving + i)));
        __m256i* s = reinterpret_cast<__m256i*>(sums + 4 * i);
        _mm256_storeu_si256(s, _mm256_add_epi32(_mm256_loadu_si256(s), _mm256_sub_epi32(e, l)));
    }
    if (i < columns) BlurColumnUpdate32(sums + 4 * i, entering + i, leaving + i, columns - i);
}

// Narrows four 32-bit means to bytes with two saturating packs and keeps the low 32 bits, B
// lowest. Means never pass 255, so saturation leaves them unchanged and the result equals
// OutputPixel's plain packing; no unpremultiply is done, so these passes give plain-mode pixels.
inline uint32_t PackMeans(__m128i m) {
    const __m128i w = _mm_packs_epi32(m, m);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
}

// Mean ((s + n / 2) * floor(65536 / n)) >> 16 on the four sums.
VESK_SSE41_FN void RowPass16Sse41(uint32_t* out, uint32_t* runningSums, const uint16_t* entering, const uint16_t* leaving,
                                  uint32_t n, int32_t count) {
    // The four running sums sit in one register; _mm_mullo_epi32 (SSE4.1) keeps the low 32 bits of
    // each product, as the portable uint32 arithmetic does. Each step loads the 8 bytes of one
    // 16-bit column record and widens them to 32 bits.
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runningSums));
    const __m128i half = _mm_set1_epi32(int32_t(n / 2)), recip = _mm_set1_epi32(int32_t(65536 / n));
    for (int32_t i = 0; i < count; ++i) {
        const __m128i m = _mm_srli_epi32(_mm_mullo_epi32(_mm_add_epi32(s, half), recip), 16);
        out[i] = PackMeans(m);
        const __m128i e = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(entering + 4 * i)));
        const __m128i l = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(leaving + 4 * i)));
        s = _mm_add_epi32(s, _mm_sub_epi32(e, l));
    }
    // The final sums go back to runningSums, where the driver's right edge run reads them.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(runningSums), s);
}

// Mean ((s + n / 2) * floor(2^32 / n)) >> 32 on the four sums.
void RowPass32ReciprocalSse2(uint32_t* out, uint32_t* runningSums, const uint32_t* entering, const uint32_t* leaving,
                             uint32_t n, int32_t count) {
    // _mm_mul_epu32 multiplies only lanes 0 and 2 (the low word of each 64-bit half), and the
    // products' upper words are the means; shifting right by 32 puts lanes 0 and 2 in place. Lanes
    // 1 and 3 are shifted down first, so their products' upper words already sit in lanes 1 and 3,
    // kept by the mask high; OR joins all four.
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runningSums));
    const __m128i half = _mm_set1_epi32(int32_t(n / 2));
    const __m128i recip = _mm_set1_epi64x(int64_t((uint64_t{1} << 32) / n));
    const __m128i high = _mm_set_epi32(-1, 0, -1, 0);
    for (int32_t i = 0; i < count; ++i) {
        const __m128i a = _mm_add_epi32(s, half);
        const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, recip), 32);
        const __m128i odd = _mm_and_si128(_mm_mul_epu32(_mm_srli_epi64(a, 32), recip), high);
        out[i] = PackMeans(_mm_or_si128(even, odd));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + 4 * i));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + 4 * i));
        s = _mm_add_epi32(s, _mm_sub_epi32(e, l));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(runningSums), s);
}

// Two pixels per step: the sums of pixel i in the low half of a register,
// those of pixel i + 1 in the high half.
#define VESK_AVX2_FN __attribute__((target("avx2")))
// AVX2 packs work within each 128-bit half, so after both packs the low half's first dword holds
// pixel i's bytes and the high half's first dword pixel i + 1's.
VESK_AVX2_FN inline void StorePair(uint32_t* out, __m256i m) {
    const __m256i w = _mm256_packs_epi32(m, m);
    const __m256i b = _mm256_packus_epi16(w, w);
    out[0] = uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(b)));
    out[1] = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(b, 1)));
}

VESK_AVX2_FN void RowPass16Avx2(uint32_t* out, uint32_t* runningSums, const uint16_t* entering, const uint16_t* leaving,
                                uint32_t n, int32_t count) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runningSums));
    const __m256i half = _mm256_set1_epi32(int32_t(n / 2)), recip = _mm256_set1_epi32(int32_t(65536 / n));
    int32_t i = 0;
    for (; count - i >= 2; i += 2) {
        // Sixteen bytes are two 16-bit column records, widened to eight 32-bit lanes: delta's low
        // half is column i's change, its high half column i + 1's. s is pixel i's sums and s1
        // pixel i + 1's; both go into one register for one multiply, and s then moves on by both
        // deltas.
        const __m256i e = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + 4 * i)));
        const __m256i l = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + 4 * i)));
        const __m256i delta = _mm256_sub_epi32(e, l);
        const __m128i s1 = _mm_add_epi32(s, _mm256_castsi256_si128(delta));
        const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(s), s1, 1);
        StorePair(out + i, _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_add_epi32(both, half), recip), 16));
        s = _mm_add_epi32(s1, _mm256_extracti128_si256(delta, 1));
    }
    // The sums must be stored before the tail call, which loads its starting sums from
    // runningSums; an odd last pixel is done by the SSE4.1 form.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(runningSums), s);
    if (i < count) RowPass16Sse41(out + i, runningSums, entering + 4 * i, leaving + 4 * i, n, count - i);
}

// Pairs pixels as RowPass16Avx2 does, loading 32-bit column records whole (32 bytes for two
// columns) and taking the reciprocal mean as RowPass32ReciprocalSse2 does, over four 64-bit
// halves; an odd last pixel goes to that SSE2 form after the sums are stored.
VESK_AVX2_FN void RowPass32ReciprocalAvx2(uint32_t* out, uint32_t* runningSums, const uint32_t* entering,
                                          const uint32_t* leaving, uint32_t n, int32_t count) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runningSums));
    const __m256i half = _mm256_set1_epi32(int32_t(n / 2));
    const __m256i recip = _mm256_set1_epi64x(int64_t((uint64_t{1} << 32) / n));
    const __m256i high = _mm256_set_epi32(-1, 0, -1, 0, -1, 0, -1, 0);
    int32_t i = 0;
    for (; count - i >= 2; i += 2) {
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entering + 4 * i));
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(leaving + 4 * i));
        const __m256i delta = _mm256_sub_epi32(e, l);
        const __m128i s1 = _mm_add_epi32(s, _mm256_castsi256_si128(delta));
        const __m256i a = _mm256_add_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(s), s1, 1), half);
        const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(a, recip), 32);
        const __m256i odd = _mm256_and_si256(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), recip), high);
        StorePair(out + i, _mm256_or_si256(even, odd));
        s = _mm_add_epi32(s1, _mm256_extracti128_si256(delta, 1));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(runningSums), s);
    if (i < count) RowPass32ReciprocalSse2(out + i, runningSums, entering + 4 * i, leaving + 4 * i, n, count - i);
}

}  // namespace

// The file's own shorthands end with it.
#undef VESK_SSE41_FN
#undef VESK_AVX2_FN

// SSE2 column updates, the SSE4.1 16-bit row pass and the SSE2 reciprocal 32-bit row pass; one
// SSE4.1 check covers the set.
const BlurFastSet BlurRowsFast = {ColumnUpdate16Sse2, ColumnUpdate32Sse2, RowPass16Sse41, RowPass32ReciprocalSse2};
// __builtin_cpu_supports tests the running processor, not the build target.
bool BlurRowsFastUsable() { return __builtin_cpu_supports("sse4.1"); }
bool BlurRowsAVX2Usable() { return __builtin_cpu_supports("avx2"); }
const BlurColumnUpdate32Fn BlurColumnUpdate32AVX2 = ColumnUpdate32Avx2;
const BlurRowPass16Fn BlurRowPass16AVX2 = RowPass16Avx2;
const BlurRowPass32Fn BlurRowPass32AVX2 = RowPass32ReciprocalAvx2;

#else

// Without x86-64 every name refers to a portable kernel and both checks are false, so
// UseFastBlurRows returns at once.
const BlurFastSet BlurRowsFast = {BlurColumnUpdate16, BlurColumnUpdate32, BlurRowPass16, BlurRowPass32MMXPrefetch};
bool BlurRowsFastUsable() { return false; }
bool BlurRowsAVX2Usable() { return false; }
const BlurColumnUpdate32Fn BlurColumnUpdate32AVX2 = BlurColumnUpdate32;
const BlurRowPass16Fn BlurRowPass16AVX2 = BlurRowPass16;
const BlurRowPass32Fn BlurRowPass32AVX2 = BlurRowPass32MMXPrefetch;

#endif

// Replaces only plain-mode entries still holding their portable defaults, so an entry set to
// anything else is kept and the alpha entries are never touched. Nothing changes unless simd is
// set and SSE4.1 is present; AVX2 forms are then preferred where the processor has them.
void UseFastBlurRows(BlendFunctions& t, bool simd) {
    if (!simd || !BlurRowsFastUsable()) return;
    if (t.blurColumnUpdate16 == BlurColumnUpdate16) t.blurColumnUpdate16 = BlurRowsFast.columnUpdate16;
    if (t.blurColumnUpdate32 == BlurColumnUpdate32)
        t.blurColumnUpdate32 = BlurRowsAVX2Usable() ? BlurColumnUpdate32AVX2 : BlurRowsFast.columnUpdate32;
    const bool avx2 = BlurRowsAVX2Usable();
    if (t.blurRowPass16 == BlurRowPass16) t.blurRowPass16 = avx2 ? BlurRowPass16AVX2 : BlurRowsFast.rowPass16;
    // The 32-bit row pass is replaced only when the table holds the reciprocal pass, whose mean
    // the vector forms reproduce; an exact-division entry stays.
    if (t.blurRowPass32 == BlurRowPass32MMXPrefetch) t.blurRowPass32 = avx2 ? BlurRowPass32AVX2 : BlurRowsFast.rowPass32;
}
