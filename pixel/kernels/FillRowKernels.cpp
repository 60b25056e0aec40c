// Fill, alpha and channel-copy row kernels and their twins.
#include "pixel/kernels/FillRowKernels.h"

#include <cstring>

#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"
#include "pixel/kernels/RowKernelTypes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Replaces the alpha byte and keeps the colour bytes; only the low 8 bits of a survive the shift
// into the top byte.
inline uint32_t WithAlpha(uint32_t p, uint32_t a) { return (p & 0x00FFFFFFu) | (a << 24); }
// A level above 127 counts one more, so that 255 scales like 256.
inline uint32_t Widen(uint32_t op) { return op + (op > 127 ? 1 : 0); }
}  // namespace

// Mixes each colour channel toward colour by a with a final shift by 8, and passes the
// destination's own alpha to rowk::Colour. At a = 255, c = 200 gives 51000 >> 8 = 199.
void FillRowBlend(uint32_t* row, int32_t n, uint32_t colour, uint32_t a) {
    for (int32_t i = 0; i < n; ++i)
        row[i] = rowk::Colour(row[i], colour, row[i] >> 24, [a](uint32_t d, uint32_t c) { return (d * (255 - a) + c * a) >> 8; });
}

void FillRowOver(uint32_t* row, int32_t n, uint32_t colour, uint32_t a) {
    for (int32_t i = 0; i < n; ++i) {
        // The channel weight comes from OverWeightTable at row a, column destination alpha. The
        // result alpha is the complement of the product of both transparencies, so da = 0 and a =
        // 128 give 255 - (255*127 >> 8) = 129.
        const uint32_t da = row[i] >> 24, w = OverWeightTable[a * 256 + da];
        row[i] = rowk::Colour(row[i], colour, 255 - (((255 - da) * (255 - a)) >> 8),
                              [w](uint32_t d, uint32_t c) { return uint32_t(rowk::Mix(d, c, w)); });
    }
}

void FillRowOverMMX(uint32_t* row, int32_t n, uint32_t colour, uint32_t a) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t da = row[i] >> 24, w = OverWeightTable[a * 256 + da];
        // Differs from FillRowOver only in taking the result alpha from OverAlphaTable instead of
        // computing it.
        row[i] = rowk::Colour(row[i], colour, OverAlphaTable[a * 256 + da],
                              [w](uint32_t d, uint32_t c) { return uint32_t(rowk::Mix(d, c, w)); });
    }
}

void FillRowPremulOver(uint32_t* row, int32_t n, uint32_t colour, uint32_t a) {
    for (int32_t i = 0; i < n; ++i) {
        // t is the union of both alphas and can reach 256 (da = a = 255 gives 256); t - (t >> 8)
        // brings that back to 255 and leaves 0..255 unchanged.
        const uint32_t da = row[i] >> 24, t = da + a - ((da * a) >> 8);
        row[i] = rowk::Colour(row[i], colour, t - (t >> 8),
                              [a](uint32_t d, uint32_t c) { return rowk::Sat(((c * a) >> 8) + ((d * (255 - a)) >> 8)); });
    }
}

void FillRowPremulOverMMX(uint32_t* row, int32_t n, uint32_t colour, uint32_t a) {
    // Widened level: a = 255 gives 256, so d - (d*256 >> 8) is 0 and each byte becomes exactly the
    // premultiplied colour lane.
    const uint32_t w = a + (a >> 7);
    // The colour is premultiplied by w once, outside the loop; the alpha lane is w itself, capped
    // at 255.
    const uint32_t lanes = rowk::Pack(rowk::Scale(rowk::Ch(colour, 0), w), rowk::Scale(rowk::Ch(colour, 1), w),
                                      rowk::Scale(rowk::Ch(colour, 2), w), w > 255 ? 255 : w);
    for (int32_t i = 0; i < n; ++i)
        row[i] = rowk::AllFour(row[i], lanes, [w](uint32_t d, uint32_t l) { return rowk::Sat(d - ((d * w) >> 8) + l); });
}

void FadeAlphaRow(uint32_t* row, int32_t n, uint32_t a) {
    // The colour bytes stay; the alpha is scaled by (255 - a)/256, so even a = 0 lowers 255 to
    // 254.
    for (int32_t i = 0; i < n; ++i) row[i] = WithAlpha(row[i], ((row[i] >> 24) * (255 - a)) >> 8);
}

void EraseAlphaRowMask(uint32_t* row, const uint8_t* mask, int32_t n) {
    for (int32_t i = 0; i < n; ++i) row[i] = WithAlpha(row[i], ((row[i] >> 24) * (255u - mask[i])) >> 8);
}

void EraseAlphaRowMaskOpacity(uint32_t* row, const uint8_t* mask, int32_t n, uint32_t op) {
    const uint32_t w = Widen(op & 0xFF);
    // w is at most 256 and a mask byte at most 255, so w*mask stays below 65535 and the factor
    // never goes negative. Full opacity with mask 255 leaves 255*255 >> 16 = 0.
    for (int32_t i = 0; i < n; ++i) row[i] = WithAlpha(row[i], ((row[i] >> 24) * (65535u - w * mask[i])) >> 16);
}

// A 65-level mask byte above 64 would make the factor negative; it counts
// as full coverage.
void EraseAlphaRowMask65(uint32_t* row, const uint8_t* mask, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t m = mask[i] > 64 ? 64 : mask[i];
        row[i] = WithAlpha(row[i], ((row[i] >> 24) * (64 - m)) >> 6);
    }
}

void EraseAlphaRowMask65Opacity(uint32_t* row, const uint8_t* mask, int32_t n, uint32_t op) {
    const uint32_t w = Widen(op & 0xFF);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t m = mask[i] > 64 ? 64 : mask[i];
        // w*m is at most 256*64 = 16384, so full opacity with full coverage gives 0, while w = 256
        // with m = 32 halves the alpha.
        row[i] = WithAlpha(row[i], ((row[i] >> 24) * (16384 - w * m)) >> 14);
    }
}

void ColorKeyToAlphaRow(uint32_t* row, int32_t n, uint32_t key) {
    // Pixels whose low 24 bits equal key become transparent and all others become opaque; a key
    // with any top-byte bit set matches no pixel.
    for (int32_t i = 0; i < n; ++i) row[i] = WithAlpha(row[i], (row[i] & 0x00FFFFFFu) == key ? 0 : 255);
}

void ColorKeyToAlphaRowCMOV(uint32_t* row, int32_t n, uint32_t key) {
    // Masks the key's top byte first, so such a key can still match here, unlike in the portable
    // kernel.
    ColorKeyToAlphaRow(row, n, key & 0x00FFFFFFu);
}

namespace {
// Overlapping rows of one image: forward when the destination lies below
// the source address, else backward, so each source pixel is read before
// it is overwritten.
template <class F>
inline void CopyChannel(uint32_t* dst, const uint32_t* src, int32_t n, F f) {
    // n of zero or less writes nothing; the direction choice below needs at least one pixel.
    if (n <= 0) return;
    if (dst < src) {
        for (int32_t i = 0; i < n; ++i) dst[i] = f(dst[i], src[i]);
    } else {
        for (int32_t i = n - 1; i >= 0; --i) dst[i] = f(dst[i], src[i]);
    }
}
}  // namespace

void CopyColorRow(uint32_t* dst, const uint32_t* src, int32_t n) {
    // Takes the colour bytes from src and keeps the destination's alpha.
    CopyChannel(dst, src, n, [](uint32_t d, uint32_t s) { return (d & 0xFF000000u) | (s & 0x00FFFFFFu); });
}

void CopyAlphaRow(uint32_t* dst, const uint32_t* src, int32_t n) {
    // The converse of CopyColorRow: alpha from src, colour bytes kept.
    CopyChannel(dst, src, n, [](uint32_t d, uint32_t s) { return (d & 0x00FFFFFFu) | (s & 0xFF000000u); });
}

void SetAlphaFromPlaneRow(uint32_t* row, const uint8_t* plane, int32_t n) {
    // Each plane byte becomes the alpha of its pixel; the colour bytes are kept.
    for (int32_t i = 0; i < n; ++i) row[i] = WithAlpha(row[i], plane[i]);
}

void FillRow(uint32_t* row, int32_t n, uint32_t word) {
    for (int32_t i = 0; i < n; ++i) row[i] = word;
}

void FillRowStreamSSE(uint32_t* row, int32_t n, uint32_t word) {
#if defined(__SSE2__)
    // Stores single words until row + i lies on a 64-byte boundary (at most 15 words) or the row
    // ends.
    int32_t i = 0;
    while (i < n && (reinterpret_cast<uintptr_t>(row + i) & 63)) row[i++] = word;
    const __m128i v = _mm_set1_epi32(int32_t(word));
    // Each pass streams 16 words, one 64-byte block, with non-temporal stores that bypass the
    // cache; fewer than 16 leftover words go to the scalar tail.
    for (; n - i >= 16; i += 16) {
        __m128i* p = reinterpret_cast<__m128i*>(row + i);
        _mm_stream_si128(p, v);
        _mm_stream_si128(p + 1, v);
        _mm_stream_si128(p + 2, v);
        _mm_stream_si128(p + 3, v);
    }
    for (; i < n; ++i) row[i] = word;
#else
    // Without SSE2 at build time this kernel is the plain fill.
    FillRow(row, n, word);
#endif
}

void SetColorRow(uint32_t* row, int32_t n, uint32_t colour) {
    // Keeps each alpha byte and sets the colour bytes from colour.
    for (int32_t i = 0; i < n; ++i) row[i] = (row[i] & 0xFF000000u) | (colour & 0x00FFFFFFu);
}

void SetAlphaRow(uint32_t* row, int32_t n, uint32_t a) {
    for (int32_t i = 0; i < n; ++i) row[i] = WithAlpha(row[i], a & 0xFF);
}

// Gives every entry a portable kernel, with fillRowStream set to the plain FillRow; SelectFillRows
// must run after this.
void InstallPortableFillRows(FillRowEntries& t) {
    t.fillRowBlend = FillRowBlend;
    t.fillRowOver = FillRowOver;
    t.fillRowPremulOver = FillRowPremulOver;
    t.fadeAlphaRow = FadeAlphaRow;
    t.eraseAlphaRowMask = EraseAlphaRowMask;
    t.eraseAlphaRowMaskOpacity = EraseAlphaRowMaskOpacity;
    t.eraseAlphaRowMask65 = EraseAlphaRowMask65;
    t.eraseAlphaRowMask65Opacity = EraseAlphaRowMask65Opacity;
    t.colorKeyToAlphaRow = ColorKeyToAlphaRow;
    t.copyColorRow = CopyColorRow;
    t.copyAlphaRow = CopyAlphaRow;
    t.setAlphaFromPlaneRow = SetAlphaFromPlaneRow;
    t.fillRow = FillRow;
    t.fillRowStream = FillRow;
    t.setColorRow = SetColorRow;
    t.setAlphaRow = SetAlphaRow;
}

void SelectFillRows(FillRowEntries& t, uint32_t features) {
    // The MMX fill, the cached SSE fill, the MMX blend fill and the MMX
    // colour set write the portable values: those entries keep the portable
    // kernels.
    if (features & CPU_MMX) {
        t.fillRowOver = FillRowOverMMX;
        t.fillRowPremulOver = FillRowPremulOverMMX;
    }
    // Each feature bit is tested on its own, so any mix of these overrides can result.
    if (features & CPU_SSE) t.fillRowStream = FillRowStreamSSE;
    if (features & CPU_CMOV) t.colorKeyToAlphaRow = ColorKeyToAlphaRowCMOV;
}
