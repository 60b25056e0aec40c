// Plain and SSE2 versions of the surface row loops.
#include "pixel/SurfaceRowKernels.h"

#include "pixel/AlphaTables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
// Every x86-64 build compiles the AVX2 rows through per-function target attributes. Whether they
// actually run is decided at run time by SurfaceRowKernelsAVX2Usable.
#define VESK_HAVE_AVX2_ROWS 1
#endif

uint32_t BlendXRGBPixel(uint32_t d, uint32_t s) {
    const uint32_t a = s >> 24;
    // A clear source pixel leaves the destination word unchanged, top byte included.
    if (a == 0) return d;
    // An opaque source pixel gives the source colour with its top byte cleared. It does not keep
    // the destination's top byte.
    if (a == 255) return s & 0x00FFFFFF;
    // The source weight a and the destination weight 256 - a are repeated into the three colour
    // bytes by the multiply with 0x010101. The two weights always sum to 256.
    return lanes::HiAdd(s, a * 0x010101u, d, (256 - a) * 0x010101u);
}

uint32_t BlendXRGBOpacityPixel(uint32_t d, uint32_t s, uint32_t o) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    // The weight is o for an opaque pixel and (o * a) >> 8 otherwise. For example, o = 128 and a =
    // 128 give w = 64 and a destination weight of 191. A clear pixel returns d for every opacity.
    const uint32_t w = a == 255 ? o : (o * a) >> 8;
    return lanes::HiAdd(s, w * 0x010101u, d, (255 - w) * 0x010101u);
}

namespace {

void BlendRowPlain(uint32_t* d, const uint32_t* s, int32_t n) {
    // This is the reference loop. The SSE2 and AVX2 rows also call it for the 0-3 pixels left
    // after their 4-pixel blocks.
    for (int32_t i = 0; i < n; ++i) d[i] = BlendXRGBPixel(d[i], s[i]);
}

void BlendOpacityRowPlain(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    for (int32_t i = 0; i < n; ++i) d[i] = BlendXRGBOpacityPixel(d[i], s[i], o);
}

void FadeRowPlain(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    for (int32_t i = 0; i < n; ++i) d[i] = lanes::Fade(d[i], s[i], o);
}

// The colour's part of a fill at opacity o, per channel, top byte 0.
uint32_t FillShare(uint32_t c, uint32_t o) {
    // Each opacity owns a 256-entry row of the table, starting at o << 8. That row is indexed by
    // each colour byte, and the top byte of the share stays 0.
    const uint8_t* mul = &AlphaMulTable[o << 8];
    return (uint32_t{mul[(c >> 16) & 0xFF]} << 16) | (uint32_t{mul[(c >> 8) & 0xFF]} << 8) | mul[c & 0xFF];
}

// floor(v * (255 - o) / 255) = (v * FillKeepWeight(o)) >> 16 for every byte v
// and o from 1 up: the destination's part of a fill, as a 16-bit multiplier.
inline short FillKeepWeight(uint32_t o) { return static_cast<short>(((255 - o) * 65536 + 254) / 255); }

void FillOpacityRowPlain(uint32_t* d, int32_t n, uint32_t c, uint32_t o) {
    // This is the same per-opacity row layout as FillShare, here in the keep table. Each of the
    // three colour bytes of the destination is looked up in it.
    const uint8_t* inv = &AlphaInvMulTable[o << 8];
    const uint32_t add = FillShare(c, o);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = d[i];
        // The destination's top byte is carried over untouched. Only the three colour channels are
        // rebuilt from the keep part plus the colour's share.
        d[i] = (p & 0xFF000000u) + add + (uint32_t{inv[(p >> 16) & 0xFF]} << 16) +
               (uint32_t{inv[(p >> 8) & 0xFF]} << 8) + inv[p & 0xFF];
    }
}

void AddRowPlain(uint32_t* d, int32_t n, uint32_t add) {
    // This is also the tail of AddRowSSE2, which hands over the full addend. AddXRGBPixel ignores
    // the addend's top byte anyway.
    for (int32_t i = 0; i < n; ++i) d[i] = AddXRGBPixel(d[i], add);
}

}  // namespace

uint32_t AddXRGBPixel(uint32_t d, uint32_t add) {
    // The result starts from d's top byte, so only bits 0-23 are summed.
    uint32_t out = d & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) {
        const uint32_t v = ((d >> sh) & 0xFF) + ((add >> sh) & 0xFF);
        // Each channel saturates. For example, 200 + 100 = 300 is stored as 255.
        out |= (v > 255 ? 255 : v) << sh;
    }
    return out;
}

// The initialiser order must follow the struct's fields: blend, blend with opacity, fade, fill
// with opacity, add.
const SurfaceRowKernels SurfaceRowKernelsPlain = {BlendRowPlain, BlendOpacityRowPlain,
                                                  FadeRowPlain, FillOpacityRowPlain, AddRowPlain};

#if defined(__SSE2__)
namespace {

// Loads are unaligned because rows start at any x and any pitch.
inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// A per-pixel weight held in the low 16 bits of each 32-bit lane, spread
// over the four 16-bit lanes of its pixel: lo for pixels 0-1, hi for 2-3.
inline void Spread(__m128i w32, __m128i& lo, __m128i& hi) {
    // The weight must sit only in the low 16 bits of its lane. The OR then puts it in both halves,
    // and any high bits would mix into the copy.
    const __m128i pair = _mm_or_si128(w32, _mm_slli_epi32(w32, 16));
    // Interleaving each 32-bit lane with itself gives pixel 0's weight in four words, then pixel
    // 1's. This matches the eight words that _mm_unpacklo_epi8 makes from those two pixels.
    lo = _mm_unpacklo_epi32(pair, pair);
    hi = _mm_unpackhi_epi32(pair, pair);
}

// hi(s * ws) + hi(d * wd) per 16-bit lane, all operands below 65536.
inline __m128i HiAdd16(__m128i s16, __m128i ws, __m128i d16, __m128i wd) {
    // mullo keeps the low 16 bits. A byte times a weight of at most 256 fits there, and the
    // logical shift takes the high byte. For example, s = 200 with ws = 128 gives 100, and d = 100
    // with wd = 128 gives 50, for 150 in total.
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s16, ws), 8),
                         _mm_srli_epi16(_mm_mullo_epi16(d16, wd), 8));
}

// min(255, hi(s * ws) + hi(d * wd)) for four pixels, top byte 0.
inline __m128i HiAddPixels(__m128i sv, __m128i ws32, __m128i dv, __m128i wd32) {
    const __m128i zero = _mm_setzero_si128();
    __m128i wslo, wshi, wdlo, wdhi;
    Spread(ws32, wslo, wshi);
    Spread(wd32, wdlo, wdhi);
    const __m128i rlo = HiAdd16(_mm_unpacklo_epi8(sv, zero), wslo, _mm_unpacklo_epi8(dv, zero), wdlo);
    const __m128i rhi = HiAdd16(_mm_unpackhi_epi8(sv, zero), wshi, _mm_unpackhi_epi8(dv, zero), wdhi);
    // packus clamps each word to 255, which gives the min in the comment above. The top byte was
    // weighed like a channel, so the mask clears it.
    return _mm_and_si128(_mm_packus_epi16(rlo, rhi), _mm_set1_epi32(0x00FFFFFF));
}

void BlendRowSSE2(uint32_t* d, const uint32_t* s, int32_t n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c256 = _mm_set1_epi32(256);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i alpha255 = _mm_set1_epi32(255);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = Load(s + i);
        const __m128i as = _mm_srli_epi32(sv, 24);
        const __m128i opaque = _mm_cmpeq_epi32(as, alpha255);
        const __m128i clear = _mm_cmpeq_epi32(as, zero);
        // A movemask of 0xFFFF means all sixteen bytes, that is all four lanes, matched. In that
        // case d is never read.
        if (_mm_movemask_epi8(opaque) == 0xFFFF) {
            Store(d + i, _mm_and_si128(sv, colour));
            continue;
        }
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        const __m128i dv = Load(d + i);
        // Blending with weights a and 256 - a is exact only for partial alpha. For an opaque lane,
        // s = 255 and d = 0 give (255 * 255) >> 8 = 254. Those lanes, and clear lanes (whose top
        // byte would be lost), are replaced below.
        __m128i r = HiAddPixels(sv, as, dv, _mm_sub_epi32(c256, as));
        const __m128i either = _mm_or_si128(opaque, clear);
        if (_mm_movemask_epi8(either) == 0) {
            Store(d + i, r);
            continue;
        }
        // Opaque lanes take the source colour and clear lanes take the whole destination word.
        // This matches BlendXRGBPixel lane by lane.
        r = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(opaque, clear), r),
                         _mm_or_si128(_mm_and_si128(opaque, _mm_and_si128(sv, colour)),
                                      _mm_and_si128(clear, dv)));
        Store(d + i, r);
    }
    // The 0-3 pixels left over go through the reference loop.
    BlendRowPlain(d + i, s + i, n - i);
}

void BlendOpacityRowSSE2(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi32(255);
    const __m128i o32 = _mm_set1_epi32(static_cast<int>(o));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = Load(s + i);
        const __m128i as = _mm_srli_epi32(sv, 24);
        const __m128i clear = _mm_cmpeq_epi32(as, zero);
        // Four clear source pixels leave the destination as it is, so the block is skipped without
        // a load.
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        const __m128i dv = Load(d + i);
        // W = o * a >> 8 (the product fits the low 16 bits), o itself for a = 255.
        const __m128i full = _mm_cmpeq_epi32(as, c255);
        const __m128i w = _mm_or_si128(_mm_andnot_si128(full, _mm_srli_epi32(_mm_mullo_epi16(as, o32), 8)),
                                       _mm_and_si128(full, o32));
        // The weights are w and 255 - w, as in BlendXRGBOpacityPixel. There is no opaque patch,
        // because the plain pixel uses the same formula for a = 255.
        const __m128i r = HiAddPixels(sv, w, dv, _mm_sub_epi32(c255, w));
        // Clear lanes keep the whole destination word, top byte included.
        Store(d + i, _mm_or_si128(_mm_andnot_si128(clear, r), _mm_and_si128(clear, dv)));
    }
    BlendOpacityRowPlain(d + i, s + i, n - i, o);
}

void FadeRowSSE2(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    const __m128i zero = _mm_setzero_si128();
    // k is o * 128 rather than o * 256, so that it fits a signed 16-bit word; o = 128 would
    // already give 32768. The product is shifted by 16 and then doubled.
    const __m128i k = _mm_set1_epi16(static_cast<short>(o * 128));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = Load(s + i), dv = Load(d + i);
        const __m128i dlo = _mm_unpacklo_epi8(dv, zero), dhi = _mm_unpackhi_epi8(dv, zero);
        // The difference s - d may be negative, so a signed high multiply is used. For example, s
        // = 200, d = 100 and o = 128 give (100 * 16384) >> 16 = 25, doubled to 50, so the result
        // is 150.
        const __m128i tlo = _mm_mulhi_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(sv, zero), dlo), k);
        const __m128i thi = _mm_mulhi_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(sv, zero), dhi), k);
        // packus clamps results that fall below 0. For example, s = 0, d = 1 and o = 255 give 1 +
        // 2 * (-1) = -1, which is stored as 0. The top byte is faded like a colour channel.
        Store(d + i, _mm_packus_epi16(_mm_add_epi16(dlo, _mm_add_epi16(tlo, tlo)),
                                      _mm_add_epi16(dhi, _mm_add_epi16(thi, thi))));
    }
    FadeRowPlain(d + i, s + i, n - i, o);
}

void FillOpacityRowSSE2(uint32_t* d, int32_t n, uint32_t c, uint32_t o) {
    // FillKeepWeight(0) would be 65536, which wraps to 0 as a short and would wipe every channel.
    if (o == 0) return;  // every channel stays
    const __m128i zero = _mm_setzero_si128();
    // The top lane is weighed 0 and put back afterwards.
    const short m = FillKeepWeight(o);
    // _mm_set_epi16 lists the highest word first, so each pixel's alpha word gets 0. Weights above
    // 32767, such as 65280 for o = 1, appear negative as short, so the unsigned high multiply
    // reads them correctly: 255 * 65280 >> 16 = 254.
    const __m128i w = _mm_set_epi16(0, m, m, m, 0, m, m, m);
    const __m128i add = _mm_set1_epi32(static_cast<int>(FillShare(c, o)));
    const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i dv = Load(d + i);
        const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(dv, zero), w);
        const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(dv, zero), w);
        // The two terms never sum past 255: a plain byte add.
        const __m128i r = _mm_add_epi8(_mm_packus_epi16(lo, hi), add);
        Store(d + i, _mm_or_si128(r, _mm_and_si128(dv, top)));
    }
    FillOpacityRowPlain(d + i, n - i, c, o);
}

void AddRowSSE2(uint32_t* d, int32_t n, uint32_t add) {
    // A zero top byte in the addend leaves the destination's top byte.
    const __m128i v = _mm_set1_epi32(static_cast<int>(add & 0x00FFFFFFu));
    int32_t i = 0;
    // Two blocks of four per pass; then one block of four, then the plain tail.
    for (; i + 8 <= n; i += 8) {
        Store(d + i, _mm_adds_epu8(Load(d + i), v));
        Store(d + i + 4, _mm_adds_epu8(Load(d + i + 4), v));
    }
    for (; i + 4 <= n; i += 4) Store(d + i, _mm_adds_epu8(Load(d + i), v));
    AddRowPlain(d + i, n - i, add);
}

}  // namespace

// The order is the same as SurfaceRowKernelsPlain.
const SurfaceRowKernels SurfaceRowKernelsSSE2 = {BlendRowSSE2, BlendOpacityRowSSE2, FadeRowSSE2,
                                                 FillOpacityRowSSE2, AddRowSSE2};
#else
// Without SSE2, the SSE2 set is a copy of the plain set, so callers can always name it.
const SurfaceRowKernels SurfaceRowKernelsSSE2 = SurfaceRowKernelsPlain;
#endif


#if defined(VESK_HAVE_AVX2_ROWS)
// The two blend rows eight pixels at a time. The byte unpacks and the pack
// work within each 128-bit half, so pixels keep their places end to end.
namespace {

// Only functions with this attribute may use AVX2 instructions. Each of them must run only where
// SurfaceRowKernelsAVX2Usable is true.
#define AVX2_FN __attribute__((target("avx2")))

AVX2_FN inline __m256i Load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
AVX2_FN inline void Store8(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

AVX2_FN inline void Spread8(__m256i w32, __m256i& lo, __m256i& hi) {
    const __m256i pair = _mm256_or_si256(w32, _mm256_slli_epi32(w32, 16));
    // The unpack works within each 128-bit half, so lo holds the weights of pixels 0, 1, 4 and 5.
    // This matches _mm256_unpacklo_epi8.
    lo = _mm256_unpacklo_epi32(pair, pair);
    hi = _mm256_unpackhi_epi32(pair, pair);
}

AVX2_FN inline __m256i HiAdd16x(__m256i s16, __m256i ws, __m256i d16, __m256i wd) {
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(s16, ws), 8),
                            _mm256_srli_epi16(_mm256_mullo_epi16(d16, wd), 8));
}

AVX2_FN inline __m256i HiAddPixels8(__m256i sv, __m256i ws32, __m256i dv, __m256i wd32) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i wslo, wshi, wdlo, wdhi;
    Spread8(ws32, wslo, wshi);
    Spread8(wd32, wdlo, wdhi);
    const __m256i rlo = HiAdd16x(_mm256_unpacklo_epi8(sv, zero), wslo, _mm256_unpacklo_epi8(dv, zero), wdlo);
    const __m256i rhi = HiAdd16x(_mm256_unpackhi_epi8(sv, zero), wshi, _mm256_unpackhi_epi8(dv, zero), wdhi);
    return _mm256_and_si256(_mm256_packus_epi16(rlo, rhi), _mm256_set1_epi32(0x00FFFFFF));
}

AVX2_FN void BlendRowAVX2(uint32_t* d, const uint32_t* s, int32_t n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c256 = _mm256_set1_epi32(256);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alpha255 = _mm256_set1_epi32(255);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = Load8(s + i);
        const __m256i as = _mm256_srli_epi32(sv, 24);
        const __m256i opaque = _mm256_cmpeq_epi32(as, alpha255);
        const __m256i clear = _mm256_cmpeq_epi32(as, zero);
        // A 256-bit movemask has 32 bits, and all set reads as -1.
        if (_mm256_movemask_epi8(opaque) == -1) {
            Store8(d + i, _mm256_and_si256(sv, colour));
            continue;
        }
        if (_mm256_movemask_epi8(clear) == -1) continue;
        const __m256i dv = Load8(d + i);
        __m256i r = HiAddPixels8(sv, as, dv, _mm256_sub_epi32(c256, as));
        const __m256i either = _mm256_or_si256(opaque, clear);
        // One masked merge handles opaque lanes (source colour) and clear lanes (whole destination
        // word), as in the SSE2 loop.
        if (_mm256_movemask_epi8(either) != 0)
            r = _mm256_or_si256(_mm256_andnot_si256(either, r),
                                _mm256_or_si256(_mm256_and_si256(opaque, _mm256_and_si256(sv, colour)),
                                                _mm256_and_si256(clear, dv)));
        Store8(d + i, r);
    }
    // The 0-7 pixels left over go through the SSE2 row, which finishes with the plain loop.
    BlendRowSSE2(d + i, s + i, n - i);
}

AVX2_FN void BlendOpacityRowAVX2(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi32(255);
    const __m256i o32 = _mm256_set1_epi32(static_cast<int>(o));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = Load8(s + i);
        const __m256i as = _mm256_srli_epi32(sv, 24);
        const __m256i clear = _mm256_cmpeq_epi32(as, zero);
        const int clearMask = _mm256_movemask_epi8(clear);
        if (clearMask == -1) continue;
        const __m256i dv = Load8(d + i);
        const __m256i full = _mm256_cmpeq_epi32(as, c255);
        const __m256i w = _mm256_or_si256(_mm256_andnot_si256(full, _mm256_srli_epi32(_mm256_mullo_epi16(as, o32), 8)),
                                          _mm256_and_si256(full, o32));
        __m256i r = HiAddPixels8(sv, w, dv, _mm256_sub_epi32(c255, w));
        // The merge is skipped when no lane is clear.
        if (clearMask != 0) r = _mm256_or_si256(_mm256_andnot_si256(clear, r), _mm256_and_si256(clear, dv));
        Store8(d + i, r);
    }
    BlendOpacityRowSSE2(d + i, s + i, n - i, o);
}

AVX2_FN void FillOpacityRowAVX2(uint32_t* d, int32_t n, uint32_t c, uint32_t o) {
    // This returns early for the same reason as the SSE2 fill: a weight of 65536 does not fit a
    // short.
    if (o == 0) return;
    const __m256i zero = _mm256_setzero_si256();
    const short m = FillKeepWeight(o);
    // The four-word pattern repeats for each pixel, so it fits both 128-bit halves.
    const __m256i w = _mm256_set_epi16(0, m, m, m, 0, m, m, m, 0, m, m, m, 0, m, m, m);
    const __m256i add = _mm256_set1_epi32(static_cast<int>(FillShare(c, o)));
    const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i dv = Load8(d + i);
        const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(dv, zero), w);
        const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(dv, zero), w);
        const __m256i r = _mm256_add_epi8(_mm256_packus_epi16(lo, hi), add);
        Store8(d + i, _mm256_or_si256(r, _mm256_and_si256(dv, top)));
    }
    FillOpacityRowSSE2(d + i, n - i, c, o);
}

}  // namespace

// The fade and add rows stay in their SSE2 versions.
const SurfaceRowKernels SurfaceRowKernelsAVX2 = {BlendRowAVX2, BlendOpacityRowAVX2, FadeRowSSE2, FillOpacityRowAVX2,
                                                 AddRowSSE2};

// This is a run-time check of the processor, so it is safe to call on any x86-64 machine.
bool SurfaceRowKernelsAVX2Usable() { return __builtin_cpu_supports("avx2"); }
#else
const SurfaceRowKernels SurfaceRowKernelsAVX2 = SurfaceRowKernelsSSE2;
// On other targets, the AVX2 set is the SSE2 set and is never reported as usable.
bool SurfaceRowKernelsAVX2Usable() { return false; }
#endif

// The file's own shorthands end with it.
#undef AVX2_FN
#undef VESK_HAVE_AVX2_ROWS

// The SSE2 set is the default until UseSurfaceRowKernels is called.
const SurfaceRowKernels* g_SurfaceRows = &SurfaceRowKernelsSSE2;

void UseSurfaceRowKernels(bool simd) {
    if (!simd)
        g_SurfaceRows = &SurfaceRowKernelsPlain;
    else
        g_SurfaceRows = SurfaceRowKernelsAVX2Usable() ? &SurfaceRowKernelsAVX2 : &SurfaceRowKernelsSSE2;
}
