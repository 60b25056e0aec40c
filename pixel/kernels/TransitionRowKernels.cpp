// Transition row kernels and the ramp builders.
#include "pixel/kernels/TransitionRowKernels.h"

#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"
#include "pixel/kernels/RowKernelTypes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Mixes a and b at level t: rowk::Mix is applied to each byte pair that rowk::Colour hands to the
// lambda, and the alpha argument goes to rowk::Colour beside it (the XRGB rows pass 0).
inline uint32_t MixColour(uint32_t a, uint32_t b, int32_t t, uint32_t alpha) {
    return rowk::Colour(a, b, alpha, [t](uint32_t x, uint32_t y) { return uint32_t(rowk::Mix(int32_t(x), int32_t(y), t)); });
}
// Uses the same per-byte rowk::Mix as MixColour, but through rowk::AllFour, so the alpha byte is
// mixed at level t like the colour bytes.
inline uint32_t MixAll(uint32_t a, uint32_t b, int32_t t) {
    return rowk::AllFour(a, b, [t](uint32_t x, uint32_t y) { return uint32_t(rowk::Mix(int32_t(x), int32_t(y), t)); });
}

// B faded by t over A faded by 256 - t; `over` takes the alpha of the over
// composite instead of the linear one. The level is clamped to 0..256: the
// rows index the 64 KB blend tables with it, and a ramp filled by the other
// builder (weights up to 32640) would read far past them.
inline uint32_t StraightFade(uint32_t a, uint32_t b, int32_t level, bool over) {
    const int32_t t = level < 0 ? 0 : level > 256 ? 256 : level;
    const int32_t aa = int32_t(a >> 24), ba = int32_t(b >> 24);
    // Both alphas are scaled down to 0..255, so i stays within 0..65535. For example, a alpha 255,
    // b alpha 128 and t = 64 give row = 8192 >> 8 = 32, col = 48960 >> 8 = 191 and i = 32 * 256 +
    // 191 = 8383.
    const int32_t row = (ba * t) >> 8, col = (aa * (256 - t)) >> 8;
    const int32_t i = row * 256 + col;
    // With over false, the alpha is the plain Mix of the two alphas at t; with over true, it is
    // read from OverAlphaTable at the same index.
    const uint32_t alpha = over ? OverAlphaTable[i] : uint32_t(rowk::Mix(aa, ba, t));
    // The colour bytes are mixed by the table weight for this alpha pair, not by t itself, so two
    // pixels at the same level but with different alphas get different colour weights.
    return MixColour(a, b, OverWeightTable[i], alpha);
}

// The vector rule formula: every byte clamp(B + 2 * floor((A - B) * u / 65536)).
inline uint32_t WeightedA(uint32_t a, uint32_t b, int32_t u) {
    return rowk::AllFour(a, b, [u](uint32_t x, uint32_t y) {
        // Worked: x = 200, y = 100, u = 32640 gives (100 * 32640) >> 16 = 49 and v = 198, so the
        // top weight does not reach A exactly. x = 0, y = 255 at the same u floors -8323200 >> 16
        // to -128, and v = -1 clamps to 0.
        const int32_t v = int32_t(y) + 2 * ((int32_t(x) - int32_t(y)) * u >> 16);
        return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
    });
}

// Rule bytes at or above high copy A, bytes below low copy B, and only the middle band calls
// inside, which also gets the rule byte. High is tested first, so if high <= low, a byte in both
// bands copies A.
template <class Inside>
inline void Banded(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n, int32_t high,
                   int32_t low, Inside inside) {
    for (int32_t i = 0; i < n; ++i) {
        if (rule[i] >= high) d[i] = a[i];
        else if (rule[i] < low) d[i] = b[i];
        else d[i] = inside(a[i], b[i], rule[i]);
    }
}

}  // namespace

// Every pixel gets MixColour at the one level t, with alpha argument 0.
void CrossFadeRowXRGB(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n, int32_t t) {
    for (int32_t i = 0; i < n; ++i) d[i] = MixColour(a[i], b[i], t, 0);
}
// All four bytes, alpha included, mix at the one level t.
void CrossFadeRowLinear(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n, int32_t t) {
    for (int32_t i = 0; i < n; ++i) d[i] = MixAll(a[i], b[i], t);
}
// Scalar form of CrossFadeRowMMX, which hands it the tail, or the whole row when its vector path
// does not run.
void CrossFadeRowMMXPlain(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n, int32_t t) {
    CrossFadeRowLinear(d, a, b, n, t);
}
// Runs four pixels per SSE2 step only for t in 0..256; any other t, or a build without SSE2,
// leaves i at 0 so the plain row does all of it.
void CrossFadeRowMMX(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n, int32_t t) {
    int32_t i = 0;
#if defined(__SSE2__)
    // For t in 0..256, x + floor((y - x) * t / 256) = (x * (256 - t) + y * t) >> 8,
    // whose sum never leaves 0..65280: exact in unsigned 16-bit lanes.
    if (t >= 0 && t <= 256) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - t)), wb = _mm_set1_epi16(static_cast<short>(t));
        // Each step loads four whole pixels (16 bytes) with unaligned loads, so the rows need no
        // alignment; the loop stops before a partial group, which is left for the plain row.
        for (; i + 4 <= n; i += 4) {
            const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            // Unpacking against zero widens pixels 0 and 1 (lo) and pixels 2 and 3 (hi) to 16-bit
            // words. The logical shift right by 8 is the divide, and packus returns the words,
            // each at most 255 after the shift, to bytes in their original order.
            const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(av, zero), wa),
                                                            _mm_mullo_epi16(_mm_unpacklo_epi8(bv, zero), wb)), 8);
            const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(av, zero), wa),
                                                            _mm_mullo_epi16(_mm_unpackhi_epi8(bv, zero), wb)), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
        }
    }
#endif
    // Finishes from i: either the tail of fewer than four pixels, or every pixel when the SSE2
    // loop did not run. With n - i at 0, the call writes nothing.
    CrossFadeRowMMXPlain(d + i, a + i, b + i, n - i, t);
}
void CrossFadeRowARGB(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n, int32_t t) {
    // Widened without overflow: any level past 255 ends at 256 in the fade.
    const int32_t wide = t > 127 ? (t < 256 ? t + 1 : 256) : t;
    for (int32_t i = 0; i < n; ++i) d[i] = StraightFade(a[i], b[i], wide, false);
}

// The rule byte, 0..255, always indexes inside the 256 ramp slots, and the slot value is used
// directly as the level.
void RuleFadeRowXRGB(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp, int32_t n) {
    for (int32_t i = 0; i < n; ++i) d[i] = MixColour(a[i], b[i], ramp->value[rule[i]], 0);
}
void RuleFadeRowXRGBBanded(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp,
                           int32_t n, int32_t high, int32_t low) {
    // Middle-band pixels use the same MixColour as RuleFadeRowXRGB; the rest are straight copies.
    Banded(d, a, b, rule, n, high, low, [ramp](uint32_t x, uint32_t y, uint8_t r) { return MixColour(x, y, ramp->value[r], 0); });
}
// Ramp slots pass through StraightFade, which clamps them to 0..256 and uses the linear alpha.
void RuleFadeRowARGB(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp, int32_t n) {
    for (int32_t i = 0; i < n; ++i) d[i] = StraightFade(a[i], b[i], ramp->value[rule[i]], false);
}
// Works like RuleFadeRowARGB in the middle band, but the alpha comes from the over composite
// table.
void RuleFadeRowARGBOverBanded(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp,
                               int32_t n, int32_t high, int32_t low) {
    Banded(d, a, b, rule, n, high, low,
           [ramp](uint32_t x, uint32_t y, uint8_t r) { return StraightFade(x, y, ramp->value[r], true); });
}
// Each ramp slot serves as the level for all four bytes, alpha included.
void RuleFadeRowLinear(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp, int32_t n) {
    for (int32_t i = 0; i < n; ++i) d[i] = MixAll(a[i], b[i], ramp->value[rule[i]]);
}
void RuleFadeRowLinearBanded(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp,
                             int32_t n, int32_t high, int32_t low) {
    Banded(d, a, b, rule, n, high, low, [ramp](uint32_t x, uint32_t y, uint8_t r) { return MixAll(x, y, ramp->value[r]); });
}

// Reads each slot as the weight of A in WeightedA, the meaning BuildRuleRampTable stores, not as a
// level.
void RuleFadeRowMMXPlain(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp,
                        int32_t n) {
    for (int32_t i = 0; i < n; ++i) d[i] = WeightedA(a[i], b[i], ramp->value[rule[i]]);
}

#if defined(__SSE2__)
namespace {
// This is the signed 16-bit range. WeightedA4 packs the weights into 16-bit words with saturation
// and multiplies them as signed words, so only weights in this range give the same result as
// WeightedA.
inline bool Fits16(int32_t u) { return u >= -32768 && u <= 32767; }
// Four pixels of the vector rule formula; every weight must fit 16 bits.
// The high half of the signed product is floor(diff * u / 65536), and the
// signed-to-unsigned pack is the clamp to 0..255.
inline __m128i WeightedA4(const uint32_t* a, const uint32_t* b, int32_t u0, int32_t u1, int32_t u2, int32_t u3) {
    const __m128i zero = _mm_setzero_si128();
    // u0 u1 u2 u3 as 16-bit words, each then spread over its pixel's four lanes.
    const __m128i u16 = _mm_packs_epi32(_mm_set_epi32(u3, u2, u1, u0), zero);
    // pairs holds u0 u0 u1 u1 u2 u2 u3 u3. Unpacking it again by 32 bits gives wlo as four copies
    // of u0 then four of u1 (pixels 0 and 1), and whi the same for u2 and u3 (pixels 2 and 3).
    const __m128i pairs = _mm_unpacklo_epi16(u16, u16);
    const __m128i wlo = _mm_unpacklo_epi32(pairs, pairs), whi = _mm_unpackhi_epi32(pairs, pairs);
    const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i blo = _mm_unpacklo_epi8(bv, zero), bhi = _mm_unpackhi_epi8(bv, zero);
    // A minus B per byte lies in -255..255, so the signed subtraction and the signed high-half
    // multiply cannot overflow a word; the product is then doubled and added to B, as in
    // WeightedA.
    const __m128i mlo = _mm_mulhi_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(av, zero), blo), wlo);
    const __m128i mhi = _mm_mulhi_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(av, zero), bhi), whi);
    return _mm_packus_epi16(_mm_add_epi16(blo, _mm_add_epi16(mlo, mlo)), _mm_add_epi16(bhi, _mm_add_epi16(mhi, mhi)));
}
}  // namespace
#endif

void RuleFadeRowMMX(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp, int32_t n) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Each group of four pixels looks up its four weights and takes the vector path only if all
    // four fit 16 bits. Otherwise just that group goes through the scalar row, and the next group
    // tries the vector path again.
    for (; i + 4 <= n; i += 4) {
        const int32_t u0 = ramp->value[rule[i]], u1 = ramp->value[rule[i + 1]];
        const int32_t u2 = ramp->value[rule[i + 2]], u3 = ramp->value[rule[i + 3]];
        if (Fits16(u0) && Fits16(u1) && Fits16(u2) && Fits16(u3))
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), WeightedA4(a + i, b + i, u0, u1, u2, u3));
        else
            RuleFadeRowMMXPlain(d + i, a + i, b + i, rule + i, ramp, 4);
    }
#endif
    // Handles the last n % 4 pixels, or every pixel without SSE2.
    RuleFadeRowMMXPlain(d + i, a + i, b + i, rule + i, ramp, n - i);
}

#if defined(__x86_64__) || defined(__i386__)
namespace {
// The uniform row eight pixels per register: the byte unpacks and the pack
// work inside each 128-bit half, so the words come back in their places.
__attribute__((target("avx2"))) int32_t UniformRowAvx2(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t u,
                                                       int32_t n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i w = _mm256_set1_epi16(static_cast<short>(u));
    int32_t i = 0;
    // Eight pixels (32 bytes) per step; pixels past the last multiple of eight are left for the
    // caller.
    for (; i + 8 <= n; i += 8) {
        const __m256i av = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i bv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i blo = _mm256_unpacklo_epi8(bv, zero), bhi = _mm256_unpackhi_epi8(bv, zero);
        const __m256i mlo = _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(av, zero), blo), w);
        const __m256i mhi = _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(av, zero), bhi), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                            _mm256_packus_epi16(_mm256_add_epi16(blo, _mm256_add_epi16(mlo, mlo)),
                                                _mm256_add_epi16(bhi, _mm256_add_epi16(mhi, mhi))));
    }
    // Returns the count of pixels written, a multiple of eight, so the caller resumes from it.
    return i;
}
bool UniformRowAvx2Usable() {
    // Computed once, on the first call; the comma operator makes __builtin_cpu_init run before
    // __builtin_cpu_supports.
    static const bool usable = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return usable;
}
}  // namespace
#endif

void RuleFadeRowMMXUniform(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t u, int32_t n) {
    int32_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    // The AVX2 path needs the weight in signed 16-bit range and a CPU that reports AVX2 at run
    // time; the target attribute lets that function build without AVX2 being enabled for the whole
    // file.
    if (u >= -32768 && u <= 32767 && UniformRowAvx2Usable()) i = UniformRowAvx2(d, a, b, u, n);
#endif
#if defined(__SSE2__)
    // One weight for the whole row: it is spread once, and four pixels go
    // through the formula of WeightedA4 per step (the tail after the AVX2
    // part, or the whole row without AVX2).
    if (Fits16(u)) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i w = _mm_set1_epi16(static_cast<short>(u));
        const auto four = [&](int32_t k) {
            const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
            const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
            const __m128i blo = _mm_unpacklo_epi8(bv, zero), bhi = _mm_unpackhi_epi8(bv, zero);
            const __m128i mlo = _mm_mulhi_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(av, zero), blo), w);
            const __m128i mhi = _mm_mulhi_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(av, zero), bhi), w);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k),
                             _mm_packus_epi16(_mm_add_epi16(blo, _mm_add_epi16(mlo, mlo)),
                                              _mm_add_epi16(bhi, _mm_add_epi16(mhi, mhi))));
        };
        // Continues from wherever the AVX2 part stopped, four pixels per step.
        for (; i + 4 <= n; i += 4)
            four(i);
    }
#endif
    // Scalar pixels finish the row: the last n % 4 pixels, or all of them when u does not fit 16
    // bits or SSE2 is absent.
    for (; i < n; ++i) d[i] = WeightedA(a[i], b[i], u);
}

void RuleFadeRowBandedMMX(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp,
                          int32_t n, int32_t high, int32_t low) {
    // Pairs from the row start decide together, the second rule byte first.
    int32_t i = 0;
    // A pixel pair copies a source only when both rule bytes fall in the same outer band: r1 picks
    // the band and r0 must agree, otherwise both pixels are weighted. With high 200 and low 50,
    // bytes (210, 220) copy A, while (100, 220) weights both, even the one at 220.
    for (; n - i >= 2; i += 2) {
        const int32_t r0 = rule[i], r1 = rule[i + 1];
        const uint32_t* copy = nullptr;
        if (r1 >= high) copy = r0 >= high ? a : nullptr;
        else if (r1 < low) copy = r0 < low ? b : nullptr;
        for (int32_t k = i; k < i + 2; ++k) d[k] = copy ? copy[k] : WeightedA(a[k], b[k], ramp->value[rule[k]]);
    }
    // With odd n, the last pixel is always weighted, never copied, whatever its rule byte.
    if (i < n) d[i] = WeightedA(a[i], b[i], ramp->value[rule[i]]);
}

// Builds a level of B that falls as the rule byte rises: 255 below p - w, 0 from p on, and a line
// between. With p = 100, w = 20: slot 80 is 255, slot 90 is 255 + (-2550 / 20) = 128 (the division
// truncates), slot 99 is 13 and slot 100 is 0. When w <= 0, every byte meets one of the first two
// tests, so the division never runs with w at zero.
void BuildRuleRamp(RuleRamp* ramp, int32_t p, int32_t w) {
    // In 64 bits: thresholds and widths far outside 0..255 must not wrap.
    const int64_t start = int64_t(p) - w;
    for (int64_t i = 0; i < 256; ++i) {
        int64_t t;
        if (i < start) t = 255;
        else if (i >= p) t = 0;
        else t = 255 + (start - i) * 255 / w;
        ramp->value[i] = int32_t(t < 0 ? 0 : t > 255 ? 255 : t);
    }
}

// Builds a weight of A that rises with the rule byte: 0 below p - w, 32640 from p + w on, and 128
// * q between, with q clamped to 0..255. With p = 100, w = 20, slot 90 gives q = 2550 / 20 = 127
// and 16256. From slot 100, q is already 255, so slots 100..119 hold 32640 like those past end. w
// <= 0 sends every byte to one of the first two branches, so no division by zero occurs.
void BuildRuleRampTable(RuleRamp* ramp, int32_t p, int32_t w) {
    const int64_t start = int64_t(p) - w, end = int64_t(p) + w;
    for (int64_t i = 0; i < 256; ++i) {
        int64_t u;
        if (i < start) u = 0;
        else if (i >= end) u = 32640;
        else {
            const int64_t q = (i - start) * 255 / w;
            u = 128 * (q < 0 ? 0 : q > 255 ? 255 : q);
        }
        ramp->value[i] = int32_t(u);
    }
}

// Every entry gets its portable kernel, and all three builder entries get BuildRuleRamp, so every
// ramp holds levels of B until SelectTransitionRows changes the XRGB set.
void InstallPortableTransitionRows(TransitionRowEntries& t) {
    t.crossFadeRowXRGB = CrossFadeRowXRGB;
    t.crossFadeRowLinear = CrossFadeRowLinear;
    t.crossFadeRowARGB = CrossFadeRowARGB;
    t.ruleFadeRowXRGB = RuleFadeRowXRGB;
    t.ruleFadeRowXRGBBanded = RuleFadeRowXRGBBanded;
    t.ruleFadeRowARGB = RuleFadeRowARGB;
    t.ruleFadeRowARGBOverBanded = RuleFadeRowARGBOverBanded;
    t.ruleFadeRowLinear = RuleFadeRowLinear;
    t.ruleFadeRowLinearBanded = RuleFadeRowLinearBanded;
    t.buildRuleRampXRGB = BuildRuleRamp;
    t.buildRuleRamp = BuildRuleRamp;
    t.buildRuleRampForward = BuildRuleRamp;
}

// Without the MMX bit, the portable entries stay. With it, the XRGB cross-fade, both XRGB rule
// rows and the XRGB ramp builder are replaced together, because the replacement rule rows read
// weights of A, which BuildRuleRampTable produces.
void SelectTransitionRows(TransitionRowEntries& t, uint32_t features) {
    // The prefetching twins compute what the MMX twins compute.
    if (!(features & CPU_MMX)) return;
    t.crossFadeRowXRGB = CrossFadeRowMMX;
    t.ruleFadeRowXRGB = RuleFadeRowMMX;
    t.ruleFadeRowXRGBBanded = RuleFadeRowBandedMMX;
    t.buildRuleRampXRGB = BuildRuleRampTable;
}
