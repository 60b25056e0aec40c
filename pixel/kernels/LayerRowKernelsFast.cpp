// SSE2 and AVX2 forms of the vector-family layer rows: the same bytes as
// the plain integer forms in LayerRowKernels.cpp, 4 or 8 pixels at a time,
// each byte in a signed 16-bit lane (the table modes look their values up
// byte by byte). The rest of a row goes to the plain form.
#include "pixel/kernels/LayerRowKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// SSE2 is part of every x86-64 processor, so the SSE2 helpers need no target attribute and compile
// under the file's default flags.
#define VESK_SSE2_FN inline
// The AVX2 helpers carry their own target, so only they contain AVX2 instructions; anything
// reached through them may run only where LayerRowsAVX2Usable returns true.
#define VESK_AVX2_FN __attribute__((target("avx2"))) inline

// Gives the block body one vocabulary over 128-bit registers. After Lo8 or Hi8 widening, Lo8
// covers pixels 0 and 1 and Hi8 pixels 2 and 3, each pixel as four 16-bit lanes with its alpha
// byte in the top lane.
struct Sse2 {
    using R = __m128i;
    // Four 32-bit pixels per register; a row's tail shorter than this goes to the plain rows.
    static constexpr int N = 4;
    // Unaligned loads and stores, so a row may start at any 4-byte address.
    VESK_SSE2_FN static R Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const R*>(p)); }
    VESK_SSE2_FN static void Store(uint32_t* p, R v) { _mm_storeu_si128(reinterpret_cast<R*>(p), v); }
    VESK_SSE2_FN static R Zero() { return _mm_setzero_si128(); }
    VESK_SSE2_FN static R Set16(int16_t v) { return _mm_set1_epi16(v); }
    // Only used for the KeepAlpha colour mask, whose zero top 16 bits fall on the alpha lane of
    // each widened pixel.
    VESK_SSE2_FN static R Set64(uint64_t v) { return _mm_set1_epi64x(int64_t(v)); }
    // Zero-extends the low eight bytes to 16-bit lanes, so every lane starts in 0-255 and the
    // signed arithmetic below has room for negatives.
    VESK_SSE2_FN static R Lo8(R a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
    VESK_SSE2_FN static R Hi8(R a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
    // Duplicates each of the two low 32-bit words, giving w0, w0, w1, w1; with a weight in both
    // halves of each word, a pixel's weight fills the four lanes that Lo8 gives that pixel.
    VESK_SSE2_FN static R Lo32(R a) { return _mm_unpacklo_epi32(a, a); }
    VESK_SSE2_FN static R Hi32(R a) { return _mm_unpackhi_epi32(a, a); }
    // Signed 16-bit lanes to bytes with unsigned saturation: a negative lane becomes 0 and one
    // above 255 becomes 255, which is the only clamping the blended lanes get.
    VESK_SSE2_FN static R Pack(R lo, R hi) { return _mm_packus_epi16(lo, hi); }
    VESK_SSE2_FN static R Add(R a, R b) { return _mm_add_epi16(a, b); }
    VESK_SSE2_FN static R Sub(R a, R b) { return _mm_sub_epi16(a, b); }
    // Keeps the low 16 bits of each product; a product of two bytes stays below 65536, so read
    // with a logical shift it is exact.
    VESK_SSE2_FN static R Mul(R a, R b) { return _mm_mullo_epi16(a, b); }
    // Arithmetic shift for the signed (x - d) * w terms, which therefore round toward minus
    // infinity.
    VESK_SSE2_FN static R Srai(R a, int n) { return _mm_srai_epi16(a, n); }
    // Logical shift for byte products: Multiply takes prod >> 8, and Exclusion takes s + d - (prod
    // >> 7), so s 200 and d 100 give 300 - 156 = 144.
    VESK_SSE2_FN static R Srli(R a, int n) { return _mm_srli_epi16(a, n); }
    // With a count of 25 it turns each pixel word into floor(sa / 2), 0-127, with the colour bytes
    // shifted out.
    VESK_SSE2_FN static R Srli32(R a, int n) { return _mm_srli_epi32(a, n); }
    VESK_SSE2_FN static R Slli32(R a, int n) { return _mm_slli_epi32(a, n); }
    VESK_SSE2_FN static R And(R a, R b) { return _mm_and_si128(a, b); }
    VESK_SSE2_FN static R Or(R a, R b) { return _mm_or_si128(a, b); }
    // Bitwise choice; correct only for masks whose lanes are all ones or all zeros, as Gt
    // produces.
    VESK_SSE2_FN static R Select(R mask, R a, R b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
    // Picks the upper Overlay and HardLight formula when the destination byte (Overlay) or source
    // byte (HardLight) exceeds 127: low = prod >> 7, high = 2 * (s + d) - low - 255, so Overlay
    // with s 100 and d 200 gives low 156 and high 600 - 156 - 255 = 189, and takes 189.
    VESK_SSE2_FN static R Gt(R a, R b) { return _mm_cmpgt_epi16(a, b); }
    // Signed maximum; max(x, -x) gives DifferencePremul the absolute value of a lane.
    VESK_SSE2_FN static R Max16(R a, R b) { return _mm_max_epi16(a, b); }
    // The saturating byte operations work on packed pixels without widening, alpha byte included,
    // so Add, LinearBurn, Lighten, Darken and Difference also produce an alpha blend value.
    VESK_SSE2_FN static R AddsU8(R a, R b) { return _mm_adds_epu8(a, b); }
    VESK_SSE2_FN static R SubsU8(R a, R b) { return _mm_subs_epu8(a, b); }
    VESK_SSE2_FN static R MaxU8(R a, R b) { return _mm_max_epu8(a, b); }
    VESK_SSE2_FN static R MinU8(R a, R b) { return _mm_min_epu8(a, b); }
    // All bits flipped, so for a byte Not(d) is 255 - d and LinearBurn's SubsU8(s, Not(d)) is
    // max(s + d - 255, 0).
    VESK_SSE2_FN static R Not(R a) { return _mm_xor_si128(a, _mm_set1_epi32(-1)); }
};

// The same vocabulary over 256-bit registers. The AVX2 unpack and pack instructions work inside
// each 128-bit half, so Lo8 takes pixels 0, 1, 4, 5 and Hi8 pixels 2, 3, 6, 7; Lo32 and Hi32 split
// the weights the same way, and Pack puts the eight pixels back in order.
struct Avx2 {
    using R = __m256i;
    // Eight pixels per register, so a tail of up to seven pixels goes to the plain rows.
    static constexpr int N = 8;
    VESK_AVX2_FN static R Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const R*>(p)); }
    VESK_AVX2_FN static void Store(uint32_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<R*>(p), v); }
    VESK_AVX2_FN static R Zero() { return _mm256_setzero_si256(); }
    VESK_AVX2_FN static R Set16(int16_t v) { return _mm256_set1_epi16(v); }
    VESK_AVX2_FN static R Set64(uint64_t v) { return _mm256_set1_epi64x(int64_t(v)); }
    VESK_AVX2_FN static R Lo8(R a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
    VESK_AVX2_FN static R Hi8(R a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
    VESK_AVX2_FN static R Lo32(R a) { return _mm256_unpacklo_epi32(a, a); }
    VESK_AVX2_FN static R Hi32(R a) { return _mm256_unpackhi_epi32(a, a); }
    VESK_AVX2_FN static R Pack(R lo, R hi) { return _mm256_packus_epi16(lo, hi); }
    VESK_AVX2_FN static R Add(R a, R b) { return _mm256_add_epi16(a, b); }
    VESK_AVX2_FN static R Sub(R a, R b) { return _mm256_sub_epi16(a, b); }
    VESK_AVX2_FN static R Mul(R a, R b) { return _mm256_mullo_epi16(a, b); }
    VESK_AVX2_FN static R Srai(R a, int n) { return _mm256_srai_epi16(a, n); }
    VESK_AVX2_FN static R Srli(R a, int n) { return _mm256_srli_epi16(a, n); }
    VESK_AVX2_FN static R Srli32(R a, int n) { return _mm256_srli_epi32(a, n); }
    VESK_AVX2_FN static R Slli32(R a, int n) { return _mm256_slli_epi32(a, n); }
    VESK_AVX2_FN static R And(R a, R b) { return _mm256_and_si256(a, b); }
    VESK_AVX2_FN static R Or(R a, R b) { return _mm256_or_si256(a, b); }
    // Chooses by the top bit of each mask byte; with Gt masks every byte is 0x00 or 0xFF, so it
    // matches the SSE2 form.
    VESK_AVX2_FN static R Select(R mask, R a, R b) { return _mm256_blendv_epi8(b, a, mask); }
    VESK_AVX2_FN static R Gt(R a, R b) { return _mm256_cmpgt_epi16(a, b); }
    VESK_AVX2_FN static R Max16(R a, R b) { return _mm256_max_epi16(a, b); }
    VESK_AVX2_FN static R AddsU8(R a, R b) { return _mm256_adds_epu8(a, b); }
    VESK_AVX2_FN static R SubsU8(R a, R b) { return _mm256_subs_epu8(a, b); }
    VESK_AVX2_FN static R MaxU8(R a, R b) { return _mm256_max_epu8(a, b); }
    VESK_AVX2_FN static R MinU8(R a, R b) { return _mm256_min_epu8(a, b); }
    VESK_AVX2_FN static R Not(R a) { return _mm256_xor_si256(a, _mm256_set1_epi32(-1)); }
};

// Blend values of the table modes: looked up byte by byte, the source alpha
// in the alpha byte.
inline uint32_t TableValue(const uint8_t* table, uint32_t s, uint32_t d) {
    // The source byte picks the row and the destination byte the column: a source byte of 200 over
    // a destination byte of 10 reads table[200 * 256 + 10]. Each of the three colour bytes is
    // looked up on its own.
    return table[(s & 0xFF) * 256 + (d & 0xFF)] | uint32_t(table[((s >> 8) & 0xFF) * 256 + ((d >> 8) & 0xFF)]) << 8 |
           uint32_t(table[((s >> 16) & 0xFF) * 256 + ((d >> 16) & 0xFF)]) << 16 | (s & 0xFF000000u);
}

// One block of V::N pixels of mode M. The body is written once as a macro
// so that each instruction set compiles it under its own target.
#define VESK_LAYER_BLOCK(V, FN)                                                                                        \
    template <int M, bool Keep, bool Full>                                                                             \
    FN void LayerBlock##V(uint32_t* dp, const uint32_t* sp, uint32_t o) {                                              \
        using R = V::R;                                                                                                \
        const R s = V::Load(sp), d = V::Load(dp);                                                                      \
        /* Weight per pixel in both 16-bit halves of its word. */                                                     \
        R v = V::Srli32(s, 25);                                                                                        \
        if constexpr (!Full) v = V::Srli(V::Mul(v, V::Set16(int16_t(o & 0xFF))), 8);                                   \
        v = V::Or(v, V::Slli32(v, 16));                                                                                \
        R vLo = V::Lo32(v), vHi = V::Hi32(v);                                                                          \
        [[maybe_unused]] const R vLoAll = vLo, vHiAll = vHi;                                                           \
        if constexpr (Keep) {                                                                                          \
            const R colour = V::Set64(0x0000FFFFFFFFFFFFull);                                                          \
            vLo = V::And(vLo, colour);                                                                                 \
            vHi = V::And(vHi, colour);                                                                                 \
        }                                                                                                              \
        R xb = s; /* blend value bytes for the modes that have them */                                                \
        if constexpr (M == kLayerAdd) xb = V::AddsU8(s, d);                                                            \
        if constexpr (M == kLayerLinearBurn) xb = V::SubsU8(s, V::Not(d));                                             \
        if constexpr (M == kLayerLighten) xb = V::MaxU8(s, d);                                                         \
        if constexpr (M == kLayerDarken) xb = V::MinU8(s, d);                                                          \
        if constexpr (M == kLayerDifference) xb = V::Or(V::SubsU8(s, d), V::SubsU8(d, s));                             \
        if constexpr (M == kLayerSoftLight || M == kLayerColorDodge || M == kLayerColorBurn) {                         \
            alignas(32) uint32_t sv[V::N], dv[V::N], xv[V::N];                                                         \
            V::Store(sv, s);                                                                                           \
            V::Store(dv, d);                                                                                           \
            const uint8_t* table = M == kLayerSoftLight ? SoftLightTable : M == kLayerColorDodge ? ColorDodgeTable     \
                                                                                                 : ColorBurnTable;     \
            for (int k = 0; k < V::N; ++k) xv[k] = TableValue(table, sv[k], dv[k]);                                    \
            xb = V::Load(xv);                                                                                          \
        }                                                                                                              \
        if constexpr (M == kLayerColorDodgePremul) {                                                                   \
            /* p = floor(s * v / 128) in every lane (at most 254), then one look-up per colour byte. */               \
            const R p = V::Pack(V::Srli(V::Mul(V::Lo8(s), vLoAll), 7), V::Srli(V::Mul(V::Hi8(s), vHiAll), 7));        \
            alignas(32) uint32_t pv[V::N], dv[V::N];                                                                   \
            V::Store(pv, p);                                                                                           \
            V::Store(dv, d);                                                                                           \
            for (int k = 0; k < V::N; ++k) {                                                                           \
                const uint32_t q = pv[k], e = dv[k];                                                                   \
                pv[k] = ColorDodgeTable[(q & 0xFF) * 256 + (e & 0xFF)] |                                               \
                        uint32_t(ColorDodgeTable[((q >> 8) & 0xFF) * 256 + ((e >> 8) & 0xFF)]) << 8 |                  \
                        uint32_t(ColorDodgeTable[((q >> 16) & 0xFF) * 256 + ((e >> 16) & 0xFF)]) << 16 |               \
                        ((Keep ? e : q) & 0xFF000000u);                                                                \
            }                                                                                                          \
            V::Store(dp, V::Load(pv));                                                                                 \
            return;                                                                                                    \
        }                                                                                                              \
        R half[2];                                                                                                     \
        for (int h = 0; h < 2; ++h) {                                                                                  \
            const R s16 = h ? V::Hi8(s) : V::Lo8(s), d16 = h ? V::Hi8(d) : V::Lo8(d);                                  \
            const R w = h ? vHi : vLo;                                                                                 \
            if constexpr (M == kLayerDifferencePremul) {                                                               \
                const R diff = V::Sub(d16, V::Srai(V::Mul(s16, w), 7));                                                \
                half[h] = V::Max16(diff, V::Sub(V::Zero(), diff));                                                     \
                continue;                                                                                              \
            }                                                                                                          \
            R x = h ? V::Hi8(xb) : V::Lo8(xb);                                                                         \
            if constexpr (M == kLayerMultiply || M == kLayerScreen || M == kLayerOverlay || M == kLayerHardLight ||    \
                          M == kLayerExclusion) {                                                                      \
                const R prod = V::Mul(s16, d16);                                                                       \
                const R sum = V::Add(s16, d16);                                                                        \
                if constexpr (M == kLayerMultiply) x = V::Srli(prod, 8);                                               \
                if constexpr (M == kLayerScreen) x = V::Sub(sum, V::Srli(prod, 8));                                    \
                if constexpr (M == kLayerExclusion) x = V::Sub(sum, V::Srli(prod, 7));                                 \
                if constexpr (M == kLayerOverlay || M == kLayerHardLight) {                                            \
                    const R low = V::Srli(prod, 7);                                                                    \
                    const R high = V::Sub(V::Sub(V::Add(sum, sum), low), V::Set16(255));                               \
                    const R upper = V::Gt(M == kLayerOverlay ? d16 : s16, V::Set16(127));                              \
                    x = V::Select(upper, high, low);                                                                   \
                }                                                                                                      \
            }                                                                                                          \
            half[h] = V::Add(d16, V::Srai(V::Mul(V::Sub(x, d16), w), 7));                                              \
        }                                                                                                              \
        V::Store(dp, V::Pack(half[0], half[1]));                                                                       \
    }                                                                                                                  \
    template <int M, bool Keep, bool Full>                                                                             \
    FN void LayerRows##V(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {                                      \
        int32_t i = 0;                                                                                                 \
        for (; n - i >= V::N; i += V::N) LayerBlock##V<M, Keep, Full>(d + i, s + i, o);                                \
        if (i < n) {                                                                                                   \
            const LayerRowSet& rest = LayerRowsMMX(M);                                                                 \
            if (Full) (Keep ? rest.fullKeepAlpha : rest.full)(d + i, s + i, n - i);                                    \
            else (Keep ? rest.opacityKeepAlpha : rest.opacity)(d + i, s + i, n - i, o);                                \
        }                                                                                                              \
    }

// Per pixel the weight is v = floor(sa / 2); below full opacity v = (v * o) >> 8, so sa 200 at o
// 128 gives 100, then 50. KeepAlpha zeroes the alpha lane's weight, so that lane ends as d. Each
// lane then becomes d + ((x - d) * v) >> 7, clamped by Pack: d 100, x 200, v 64 give 150.
// ColorDodgePremul instead stores its look-ups unweighted, and DifferencePremul stores |d -
// floor(s * v / 128)|. Rows run whole blocks and pass the rest to LayerRowsMMX.
VESK_LAYER_BLOCK(Sse2, VESK_SSE2_FN)
VESK_LAYER_BLOCK(Avx2, VESK_AVX2_FN)

template <int M>
constexpr LayerRowSet Sse2Rows() {
    // Full forms pass 255 as o, which a Full block never reads. Each lambda walks the row through
    // LayerRowsSse2; a tail of fewer than four pixels, or a whole row shorter than four, goes to
    // the matching LayerRowsMMX kernel, and n of zero or less does nothing.
    return LayerRowSet{[](uint32_t* d, const uint32_t* s, int32_t n) { LayerRowsSse2<M, false, true>(d, s, n, 255); },
                       [](uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) { LayerRowsSse2<M, false, false>(d, s, n, o); },
                       [](uint32_t* d, const uint32_t* s, int32_t n) { LayerRowsSse2<M, true, true>(d, s, n, 255); },
                       [](uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) { LayerRowsSse2<M, true, false>(d, s, n, o); }};
}

// Named wrappers compiled for AVX2, one per kernel shape; their pointers fill the AVX2 table, so
// they may only be called once LayerRowsAVX2Usable has returned true.
template <int M>
__attribute__((target("avx2"))) void Avx2Full(uint32_t* d, const uint32_t* s, int32_t n) { LayerRowsAvx2<M, false, true>(d, s, n, 255); }
template <int M>
__attribute__((target("avx2"))) void Avx2Opacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) { LayerRowsAvx2<M, false, false>(d, s, n, o); }
template <int M>
__attribute__((target("avx2"))) void Avx2FullKeep(uint32_t* d, const uint32_t* s, int32_t n) { LayerRowsAvx2<M, true, true>(d, s, n, 255); }
template <int M>
__attribute__((target("avx2"))) void Avx2OpacityKeep(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) { LayerRowsAvx2<M, true, false>(d, s, n, o); }

template <int M>
constexpr LayerRowSet Avx2Rows() {
    return LayerRowSet{Avx2Full<M>, Avx2Opacity<M>, Avx2FullKeep<M>, Avx2OpacityKeep<M>};
}

// Indexed by mode number: entry k instantiates the kernels with M equal to k, so the order must
// follow the kLayer enumeration from kLayerNormal (0) to kLayerExclusion (15).
const LayerRowSet kSse2[kLayerModeCount] = {Sse2Rows<0>(),  Sse2Rows<1>(),  Sse2Rows<2>(),  Sse2Rows<3>(),
                                            Sse2Rows<4>(),  Sse2Rows<5>(),  Sse2Rows<6>(),  Sse2Rows<7>(),
                                            Sse2Rows<8>(),  Sse2Rows<9>(),  Sse2Rows<10>(), Sse2Rows<11>(),
                                            Sse2Rows<12>(), Sse2Rows<13>(), Sse2Rows<14>(), Sse2Rows<15>()};
// Filling this table runs no AVX2 instruction; only calling one of its entries does.
const LayerRowSet kAvx2[kLayerModeCount] = {Avx2Rows<0>(),  Avx2Rows<1>(),  Avx2Rows<2>(),  Avx2Rows<3>(),
                                            Avx2Rows<4>(),  Avx2Rows<5>(),  Avx2Rows<6>(),  Avx2Rows<7>(),
                                            Avx2Rows<8>(),  Avx2Rows<9>(),  Avx2Rows<10>(), Avx2Rows<11>(),
                                            Avx2Rows<12>(), Avx2Rows<13>(), Avx2Rows<14>(), Avx2Rows<15>()};

}  // namespace

// The file's own shorthands end with it.
#undef VESK_SSE2_FN
#undef VESK_AVX2_FN
#undef VESK_LAYER_BLOCK

// mode must lie in 0 to kLayerModeCount - 1; the index is not checked.
const LayerRowSet& LayerRowsSSE2(int32_t mode) { return kSse2[mode]; }
const LayerRowSet& LayerRowsAVX2(int32_t mode) { return kAvx2[mode]; }
// Asks the running processor, through the GCC and Clang builtin, whether it reports AVX2.
bool LayerRowsAVX2Usable() { return __builtin_cpu_supports("avx2"); }

#else

// Without x86-64 both fast names give the MMX-shaped rows, so UseFastLayerRows writes back the set
// an entry already holds.
const LayerRowSet& LayerRowsSSE2(int32_t mode) { return LayerRowsMMX(mode); }
const LayerRowSet& LayerRowsAVX2(int32_t mode) { return LayerRowsMMX(mode); }
// AVX2 is never chosen on these builds.
bool LayerRowsAVX2Usable() { return false; }

#endif

// Expects t to be filled already; an entry counts as holding the vector family when its full
// kernel is the one LayerRowsMMX gives for that mode. On x86-64 a second call changes nothing,
// since replaced entries no longer match.
void UseFastLayerRows(LayerRowEntries& t, bool simd) {
    // With simd false every entry keeps the kernels it had.
    if (!simd) return;
    // Asked once per call, so every replaced mode gets the same instruction set.
    const bool avx2 = LayerRowsAVX2Usable();
    for (int32_t m = 0; m < kLayerModeCount; ++m) {
        // Only entries that hold the vector family change.
        if (t.mode[m].full != LayerRowsMMX(m).full) continue;
        // All four kernels of the mode are replaced together, so the full, opacity and KeepAlpha
        // forms always come from one family.
        t.mode[m] = avx2 ? LayerRowsAVX2(m) : LayerRowsSSE2(m);
    }
}
